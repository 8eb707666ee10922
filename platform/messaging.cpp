// The process-wide window registry and message queue behind PostMessage.
#include "platform/messaging.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace platform {

namespace {

struct MessageBus {
    std::mutex mutex;  // guards everything below except the dispatcher
    std::condition_variable handlerDone;
    std::unordered_map<WindowHandle, MessageTarget*> targets;
    std::unordered_map<WindowHandle, int> inHandler;  // handlers running now, per handle
    std::thread::id deliveringThread;
    std::deque<PostedMessage> queue;
    WindowHandle lastHandle = 0;
    bool scheduled = false;  // a Schedule() is outstanding: no need to ask again

    // Held while calling Schedule() so that SetMessageDispatcher can wait for a running call.
    std::mutex dispatcherMutex;
    MessageDispatcher* dispatcher = nullptr;  // guarded by dispatcherMutex
};

MessageBus& Bus()
{
    static MessageBus bus;
    return bus;
}

void NotifyDispatcher(MessageBus& bus)
{
    std::lock_guard<std::mutex> lock(bus.dispatcherMutex);
    if (bus.dispatcher != nullptr) {
        bus.dispatcher->Schedule();
    } else {
        // Nobody to tell: let the next installed dispatcher or post try again.
        std::lock_guard<std::mutex> busLock(bus.mutex);
        bus.scheduled = false;
    }
}

}  // namespace

MessageTarget::~MessageTarget() = default;

WindowHandle RegisterWindow(MessageTarget* target)
{
    if (target == nullptr) {
        return 0;
    }
    MessageBus& bus = Bus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    const WindowHandle handle = ++bus.lastHandle;
    bus.targets.emplace(handle, target);
    return handle;
}

void UnregisterWindow(WindowHandle handle)
{
    if (handle == 0) {
        return;
    }
    MessageBus& bus = Bus();
    std::deque<PostedMessage> dropped;  // destroyed after the lock is released
    {
        std::unique_lock<std::mutex> lock(bus.mutex);
        bus.targets.erase(handle);
        for (auto it = bus.queue.begin(); it != bus.queue.end();) {
            if (it->target == handle) {
                dropped.push_back(std::move(*it));
                it = bus.queue.erase(it);
            } else {
                ++it;
            }
        }
        // A handler of this target on the delivering thread is finished only when it returns. When
        // the caller is that handler itself (or runs on the delivering thread), waiting would never end.
        if (std::this_thread::get_id() != bus.deliveringThread) {
            bus.handlerDone.wait(lock, [&] { return bus.inHandler.find(handle) == bus.inHandler.end(); });
        }
    }
}

bool IsWindowRegistered(WindowHandle handle)
{
    MessageBus& bus = Bus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    return bus.targets.find(handle) != bus.targets.end();
}

bool PostMessage(WindowHandle handle, uint32_t message, int64_t wParam, std::unique_ptr<MessagePayload> payload)
{
    MessageBus& bus = Bus();
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(bus.mutex);
        if (handle == 0 || bus.targets.find(handle) == bus.targets.end()) {
            // The payload is destroyed when this function returns, outside the lock.
            return false;
        }
        bus.queue.push_back(PostedMessage{handle, message, wParam, std::move(payload)});
        if (!bus.scheduled) {
            bus.scheduled = true;
            tell = true;
        }
    }
    if (tell) {
        NotifyDispatcher(bus);
    }
    return true;
}

void SetMessageDispatcher(MessageDispatcher* dispatcher)
{
    MessageBus& bus = Bus();
    {
        std::lock_guard<std::mutex> lock(bus.dispatcherMutex);
        bus.dispatcher = dispatcher;
    }
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(bus.mutex);
        if (dispatcher != nullptr && !bus.queue.empty()) {
            bus.scheduled = true;
            tell = true;
        } else if (dispatcher == nullptr) {
            bus.scheduled = false;
        }
    }
    if (tell) {
        NotifyDispatcher(bus);
    }
}

size_t DeliverPostedMessages()
{
    MessageBus& bus = Bus();
    size_t budget;
    std::thread::id outerThread;
    {
        std::lock_guard<std::mutex> lock(bus.mutex);
        // Clear first: a post from now on asks for another delivery, so nothing is left waiting.
        bus.scheduled = false;
        budget = bus.queue.size();
        outerThread = bus.deliveringThread;
        bus.deliveringThread = std::this_thread::get_id();
    }
    size_t delivered = 0;
    for (; budget > 0; --budget) {
        PostedMessage msg;
        MessageTarget* target = nullptr;
        {
            std::lock_guard<std::mutex> lock(bus.mutex);
            if (bus.queue.empty()) {
                break;  // a nested call already delivered the rest
            }
            msg = std::move(bus.queue.front());
            bus.queue.pop_front();
            auto it = bus.targets.find(msg.target);
            if (it != bus.targets.end()) {
                target = it->second;
                ++bus.inHandler[msg.target];
            }
        }
        if (target == nullptr) {
            continue;  // the window closed; msg and its payload are destroyed here, unlocked
        }
        // Marks the handler finished even if it throws, so an UnregisterWindow waiting on it returns.
        struct HandlerScope {
            MessageBus& bus;
            WindowHandle handle;
            ~HandlerScope()
            {
                {
                    std::lock_guard<std::mutex> lock(bus.mutex);
                    auto it = bus.inHandler.find(handle);
                    if (it != bus.inHandler.end() && --it->second == 0) {
                        bus.inHandler.erase(it);
                    }
                }
                bus.handlerDone.notify_all();
            }
        } scope{bus, msg.target};
        target->HandleMessage(msg.message, msg.wParam, std::move(msg.payload));
        ++delivered;
    }
    {
        std::lock_guard<std::mutex> lock(bus.mutex);
        bus.deliveringThread = outerThread;
    }
    return delivered;
}

size_t PendingMessageCount()
{
    MessageBus& bus = Bus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    return bus.queue.size();
}

}  // namespace platform
