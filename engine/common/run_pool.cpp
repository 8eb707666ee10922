#include "engine/common/run_pool.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int32_t> runThreadsOverride{0};

}  // namespace

int32_t RunThreads()
{
    const int32_t set = runThreadsOverride.load(std::memory_order_relaxed);
    if (set > 0) {
        return set;
    }
    const auto hardware = static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::clamp(hardware, 1, kRunThreadsCap);
}

void SetRunThreads(int32_t threads)
{
    runThreadsOverride.store(std::max(0, threads), std::memory_order_relaxed);
}

RunPool::RunPool(int32_t threads, std::stop_token stop) : threads_(std::max(1, threads))
{
    if (stop.stop_possible()) {
        outerStop_.emplace(std::move(stop), std::function<void()>([this] { Stop(); }));
    }
    helpers_.reserve(static_cast<size_t>(threads_ - 1));
    for (int32_t i = 1; i < threads_; ++i) {
        helpers_.emplace_back([this] { HelperLoop(); });
    }
}

RunPool::~RunPool()
{
    // First, so that the run's token can no longer reach this pool while it ends.
    outerStop_.reset();
    Stop();
    for (std::thread& helper : helpers_) {
        helper.join();
    }
}

void RunPool::Stop()
{
    stop_.request_stop();
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.clear();
    }
    signal_.notify_all();
}

void RunPool::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stop_.stop_requested()) {
            return;
        }
        queue_.push_back(std::move(task));
    }
    signal_.notify_all();
}

void RunPool::HelperLoop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> guard(lock_);
            signal_.wait(guard, [this] { return !queue_.empty() || stop_.stop_requested(); });
            if (stop_.stop_requested()) {
                return;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Tasks catch what their units throw; a task itself does not throw.
        task();
    }
}

bool RunPool::ForEach(size_t count, const std::function<void(size_t)>& unit)
{
    if (count == 0) {
        return !StopRequested();
    }
    if (Inline() || count == 1) {
        for (size_t i = 0; i < count; ++i) {
            if (StopRequested()) {
                return false;
            }
            unit(i);
        }
        return !StopRequested();
    }

    // Shared with the posted tasks, which may outlive this call when the pool stops before they start.
    struct State {
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        size_t started = 0;   // tasks that began, guarded by the pool's lock
        size_t finished = 0;  // tasks that ended, guarded by the pool's lock
        size_t errorIndex = 0;
        std::exception_ptr error;  // guarded by the pool's lock
    };
    auto state = std::make_shared<State>();
    // Claims indexes until none is left; what a unit throws is kept, and ends the claiming.
    const auto claim = [this, state, count, &unit] {
        for (;;) {
            if (state->failed.load(std::memory_order_relaxed) || StopRequested()) {
                return;
            }
            const size_t i = state->next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) {
                return;
            }
            try {
                unit(i);
            } catch (...) {
                std::lock_guard<std::mutex> guard(lock_);
                if (!state->error || i < state->errorIndex) {
                    state->error = std::current_exception();
                    state->errorIndex = i;
                }
                state->failed.store(true, std::memory_order_relaxed);
            }
        }
    };
    const size_t posted = std::min(helpers_.size(), count - 1);
    for (size_t t = 0; t < posted; ++t) {
        Post([this, state, claim] {
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (stop_.stop_requested()) {
                    return;
                }
                ++state->started;
            }
            claim();
            {
                std::lock_guard<std::mutex> guard(lock_);
                ++state->finished;
            }
            signal_.notify_all();
        });
    }
    claim();
    std::unique_lock<std::mutex> guard(lock_);
    // Every task that began has ended, and the others began too or never will (the pool stopped).
    signal_.wait(guard, [&] {
        return state->finished == state->started && (state->started == posted || stop_.stop_requested());
    });
    if (state->error) {
        std::rethrow_exception(std::exchange(state->error, nullptr));  // ends on this thread, not a task's
    }
    return !stop_.stop_requested();
}
