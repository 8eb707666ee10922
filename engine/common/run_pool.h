// A small pool of helper threads owned by one operation run.
//
// The run's worker stays the thread that reads, posts progress and completes; it hands units of work
// (cutting the keys of a segment, composing a block of rows, writing a block) to the pool and takes the
// results back in the order it handed them out (OrderedUnits), or spreads one loop over the pool and
// waits for it (ForEach). A pool of one thread has no helpers: every unit runs inline on the worker, at
// the moment it is handed out, so the single-thread path is the same code without a thread in between.
//
// Stopping: the run's stop token (or Stop()) stops the pool. Units not started are dropped, a worker
// waiting for a result returns at once, and units still running see StopToken() stopped and should
// return soon. An exception thrown by a unit is carried back to the worker and rethrown where it takes
// that unit's result.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// The threads a run may use when nothing else is set: the hardware's, at most kRunThreadsCap, at least 1.
// SetRunThreads overrides it for the whole process (the bench's --threads; 0 restores the hardware's).
inline constexpr int32_t kRunThreadsCap = 8;
int32_t RunThreads();
void SetRunThreads(int32_t threads);

class RunPool {
public:
    // `threads` counts the worker itself: threads - 1 helpers are started (none for 1 or less). `stop`
    // is the run's stop token; its stop stops the pool.
    explicit RunPool(int32_t threads, std::stop_token stop = {});
    // Stops the pool and joins the helpers (each finishes the unit it is running).
    ~RunPool();
    RunPool(const RunPool&) = delete;
    RunPool& operator=(const RunPool&) = delete;

    // The threads of the run: the worker and its helpers.
    int32_t Threads() const { return threads_; }
    // No helpers: units run inline on the calling thread.
    bool Inline() const { return helpers_.empty(); }

    // Stops the pool: units not started are dropped and waits return.
    void Stop();
    bool StopRequested() const { return stop_.stop_requested(); }
    // Stopped by Stop(), by the run's token or by the pool's end; long units poll it.
    std::stop_token StopToken() const { return stop_.get_token(); }

    // Runs unit(i) for every i in [0, count), spread over the helpers and the calling thread, and returns
    // when all are done: true, or false when the pool was stopped (some indexes may not have run). An
    // exception of a unit is rethrown here (the one of the lowest index when several threw) once the
    // others have ended; the indexes not started then are skipped. Called by the run's worker, never from
    // inside a unit (a helper waiting on its own pool could wait for ever).
    bool ForEach(size_t count, const std::function<void(size_t)>& unit);

    // Queues a task for a helper (internal to OrderedUnits and ForEach; runs nothing when Inline()).
    void Post(std::function<void()> task);

    // The lock and signal that unit results are announced with.
    std::mutex& Lock() { return lock_; }
    std::condition_variable_any& Signal() { return signal_; }

private:
    void HelperLoop();

    int32_t threads_ = 1;
    std::stop_source stop_;
    std::optional<std::stop_callback<std::function<void()>>> outerStop_;
    std::mutex lock_;
    std::condition_variable_any signal_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> helpers_;
};

// Stops a pool when it ends, unless Keep() was called: declared after a body's OrderedUnits, so ended
// before them, it has a loop left early (a stop, a failure) drop the units not started yet.
class StopPoolOnExit {
public:
    explicit StopPoolOnExit(RunPool& pool) : pool_(pool) {}
    ~StopPoolOnExit()
    {
        if (!kept_) {
            pool_.Stop();
        }
    }
    StopPoolOnExit(const StopPoolOnExit&) = delete;
    StopPoolOnExit& operator=(const StopPoolOnExit&) = delete;
    // The pool serves on after this (a run's own pool used again once the loop is done).
    void Keep() { kept_ = true; }

private:
    RunPool& pool_;
    bool kept_ = false;
};

// Units handed to a pool one by one, their results taken back in the order they were handed out.
// Used by one thread (the run's worker). R is the result of a unit; it must be movable.
template <typename R>
class OrderedUnits {
public:
    explicit OrderedUnits(RunPool& pool) : pool_(pool) {}
    // Waits for the units still running (so that nothing they use ends before them), dropping their
    // results here. A unit's task may hold its slot a little longer on its helper: a result dropped there
    // could hand back what it holds to something the caller has ended meanwhile.
    ~OrderedUnits()
    {
        {
            std::unique_lock<std::mutex> guard(pool_.Lock());
            for (const std::shared_ptr<Slot>& slot : slots_) {
                pool_.Signal().wait(guard, [&] { return slot->done || (!slot->started && pool_.StopRequested()); });
            }
        }
        // A unit not started by now never starts, and one done writes no more to its slot.
        for (const std::shared_ptr<Slot>& slot : slots_) {
            slot->value.reset();
            slot->error = nullptr;
        }
    }
    OrderedUnits(const OrderedUnits&) = delete;
    OrderedUnits& operator=(const OrderedUnits&) = delete;

    // Hands out a unit: a callable returning R. On an inline pool it runs now.
    template <typename F>
    void Submit(F&& unit)
    {
        auto slot = std::make_shared<Slot>();
        slots_.push_back(slot);
        if (pool_.Inline()) {
            Run(*slot, unit);
            slot->done = true;
            return;
        }
        // The task holds what it uses itself (the pool outlives it), so that a task dropped or skipped
        // after a stop touches nothing of this object.
        pool_.Post([&pool = pool_, slot, unit = std::forward<F>(unit)]() mutable {
            {
                std::lock_guard<std::mutex> guard(pool.Lock());
                if (pool.StopRequested()) {
                    return;
                }
                slot->started = true;
            }
            Run(*slot, unit);
            {
                std::lock_guard<std::mutex> guard(pool.Lock());
                slot->done = true;
            }
            pool.Signal().notify_all();
        });
    }

    // Units handed out and not taken back yet.
    size_t Pending() const { return slots_.size(); }

    // The result of the oldest unit not taken back, waiting for it; nothing when the pool was stopped
    // first (or nothing is pending). Rethrows what the unit threw.
    std::optional<R> Take()
    {
        if (slots_.empty()) {
            return std::nullopt;
        }
        std::shared_ptr<Slot> slot = slots_.front();
        {
            std::unique_lock<std::mutex> guard(pool_.Lock());
            pool_.Signal().wait(guard, [&] { return slot->done || pool_.StopRequested(); });
            // Once the run is stopped nothing more is handed back, even a unit that finished meanwhile.
            if (!slot->done || pool_.StopRequested()) {
                return std::nullopt;
            }
        }
        slots_.pop_front();
        if (slot->error) {
            // Taken out of the slot, so that the exception ends on this thread: the unit's task may drop
            // the slot's last reference on its own thread later.
            std::rethrow_exception(std::exchange(slot->error, nullptr));
        }
        return std::move(slot->value);
    }

private:
    struct Slot {
        std::optional<R> value;
        std::exception_ptr error;
        bool started = false;  // guarded by the pool's lock
        bool done = false;     // guarded by the pool's lock
    };

    template <typename F>
    static void Run(Slot& slot, F& unit)
    {
        try {
            slot.value.emplace(unit());
        } catch (...) {
            slot.error = std::current_exception();
        }
    }

    RunPool& pool_;
    std::deque<std::shared_ptr<Slot>> slots_;
};
