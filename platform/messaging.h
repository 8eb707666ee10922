// Window handles and posted messages with owned payloads: how workers report to the user interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// An opaque window id; 0 names no window. Ids are never reused, so a message posted to a window that
// has closed can never reach a later window.
using WindowHandle = uint64_t;

// Base of every message payload. The receiver owns what it is handed; an undeliverable payload is
// destroyed by the messaging layer.
struct MessagePayload {
    virtual ~MessagePayload() = default;
};

template <typename T>
struct ValuePayload : MessagePayload {
    ValuePayload() = default;
    explicit ValuePayload(T v) : value(std::move(v)) {}
    T value{};
};

struct StringPayload : MessagePayload {
    StringPayload() = default;
    explicit StringPayload(std::string t) : text(std::move(t)) {}
    std::string text;
};

struct StringListPayload : MessagePayload {
    StringListPayload() = default;
    explicit StringListPayload(std::vector<std::string> l) : lines(std::move(l)) {}
    std::vector<std::string> lines;
};

struct PostedMessage {
    WindowHandle target = 0;
    uint32_t message = 0;
    int64_t wParam = 0;
    std::unique_ptr<MessagePayload> payload;
};

// Something that receives posted messages (a frame, a view, a test's recorder). HandleMessage runs
// on the thread that calls DeliverPostedMessages (the UI thread), with no messaging lock held, so it
// may post, register, unregister and show dialogs.
class MessageTarget {
public:
    virtual ~MessageTarget();
    virtual void HandleMessage(uint32_t message, int64_t wParam, std::unique_ptr<MessagePayload> payload) = 0;
};

// Registers a target and returns its new handle (never 0, never one handed out before). The target
// must stay alive until UnregisterWindow(handle) has returned.
WindowHandle RegisterWindow(MessageTarget* target);

// Removes the registration: once this returns, nothing more is delivered to the target, and the
// messages still queued for it are destroyed with their payloads. Called from another thread while
// the UI thread is inside the target's handler, it waits for that handler to return (so never call
// it from a thread that the UI thread may be waiting for). Normally the UI thread calls it when the
// window closes. Unknown or 0 handles are ignored.
void UnregisterWindow(WindowHandle handle);

// Registers a target for the lifetime of this object (a member of the window it stands for).
class WindowRegistration {
public:
    explicit WindowRegistration(MessageTarget* target) : handle_(RegisterWindow(target)) {}
    ~WindowRegistration() { UnregisterWindow(handle_); }
    WindowRegistration(const WindowRegistration&) = delete;
    WindowRegistration& operator=(const WindowRegistration&) = delete;

    WindowHandle Handle() const { return handle_; }

private:
    WindowHandle handle_;
};

// Whether a target is registered under the handle now.
bool IsWindowRegistered(WindowHandle handle);

// Queues a message for the target registered under handle. Callable from any thread; never blocks on
// a handler. Returns false, and destroys the payload, when nothing is registered under the handle.
// Messages are delivered in the order they were posted.
bool PostMessage(WindowHandle handle, uint32_t message, int64_t wParam, std::unique_ptr<MessagePayload> payload = {});

// Told by PostMessage that messages are waiting. The GUI implements Schedule() by posting an event to
// its UI thread whose handler calls DeliverPostedMessages(). Schedule may be called from any thread;
// it must not call back into this messaging layer and should return quickly.
class MessageDispatcher {
public:
    virtual ~MessageDispatcher() = default;
    virtual void Schedule() = 0;
};

// Installs (or, with nullptr, removes) the dispatcher. When it returns, no Schedule() call on the old
// dispatcher is still running, so it may be destroyed. When messages are already waiting, the new
// dispatcher is told at once. Without a dispatcher (tests) messages wait for DeliverPostedMessages().
void SetMessageDispatcher(MessageDispatcher* dispatcher);

// Delivers the messages that were queued when the call began (messages posted meanwhile wait for the
// next call, so a target that posts to itself cannot starve the caller). Call it on the UI thread
// only. A message whose target was unregistered is dropped and its payload destroyed. Returns the
// number of messages handed to targets. Safe to re-enter from a handler (a modal loop): order is
// kept because every call takes messages from the front of the one queue.
size_t DeliverPostedMessages();

// Number of messages waiting to be delivered.
size_t PendingMessageCount();

}  // namespace platform
