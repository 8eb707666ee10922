// Event built on a mutex and a condition variable.
#include "platform/event.h"

namespace platform {

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet)
{
}

void Event::Set()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    // Auto-reset: wake one; the first waiter to see set_ consumes it, so at most one is released.
    if (manualReset_) {
        cv_.notify_all();
    } else {
        cv_.notify_one();
    }
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

void Event::Wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return set_; });
    if (!manualReset_) {
        set_ = false;
    }
}

bool Event::WaitFor(std::chrono::milliseconds timeout)
{
    // now() + milliseconds::max() would overflow the clock and end the wait at once.
    constexpr std::chrono::milliseconds kLongest = std::chrono::hours(24 * 365);
    if (timeout > kLongest) {
        timeout = kLongest;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [this] { return set_; })) {
        return false;
    }
    if (!manualReset_) {
        set_ = false;
    }
    return true;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

}  // namespace platform
