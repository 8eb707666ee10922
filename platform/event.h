// A waitable event with auto- or manual-reset semantics and a timed wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// An auto-reset event releases exactly one waiter per Set() and is then clear again (a Set() with
// nobody waiting stays pending for the next waiter). A manual-reset event stays set, releasing every
// waiter, until Reset(). All calls are thread-safe.
class Event {
public:
    explicit Event(bool manualReset, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    void Wait();
    // Waits at most the given time; true when the event was set (and, auto-reset, consumed).
    bool WaitFor(std::chrono::milliseconds timeout);
    // Whether the event is set now; does not consume an auto-reset event.
    bool IsSet() const;

private:
    const bool manualReset_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_;  // guarded by mutex_
};

}  // namespace platform
