// A small pool of helper threads owned by one operation run.
//
// The run's worker stays the thread that reads, posts progress and completes; it hands units of work
// (cutting the keys of a segment, composing a block of rows, writing a block) to the pool and takes the
// results back in the order it handed them out (RunInOrder, over OrderedUnits), or spreads one loop over
// the pool and waits for it (ForEach). A pool of one thread has no helpers: every unit runs inline on the
// worker, at the moment it is handed out, so the single-thread path is the same code without a thread in
// between.
//
// Stopping: the run's stop token (or Stop()) stops the pool. Units not started are dropped, a worker
// waiting for a result returns at once, and units still running see StopToken() stopped and should
// return soon. An exception thrown by a unit is carried back to the worker and rethrown where it takes
// that unit's result.
#pragma once

#include <algorithm>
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

#include "engine/common/spare_shelf.h"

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

// Units handed to a pool one by one, their results taken back in the order they were handed out.
// Used by one thread (the run's worker). R is the result of a unit; it must be movable.
// A stream of units handed out up to a lookahead is a RunInOrder loop (below), which owns what its units
// use in the safe order. Used on its own (rounds of units around a window, one unit read ahead), it is
// declared after everything its units use, and its end waits for every unit out unless the pool was
// stopped first.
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

// ---- A loop of units handed out in order ----
//
// RunInOrder runs the loop every stream of units on a pool has: the worker hands units out up to a
// lookahead, takes their results back in the order it handed them out, and the storage of a result taken
// goes back to be filled by a later unit. It owns, in the one safe order, what such a loop has to keep
// alive: the spare storage, the units in flight, and the stop on an early exit. A loop left early (by
// `next` or `take`, by a stop, or by an exception of a unit or of the worker's own steps) stops the pool,
// so that the units not started are dropped, and waits for the running ones before the storage they
// fill ends; the pool's helpers are still running then, and the pool serves no more units. A loop that
// ends with every unit taken leaves the pool as it was (a run may use it again).
//
// What a unit uses beside its storage is what its `work` can reach: the caller's objects, declared before
// the call and ending after it. Nothing the worker's own steps make inside the loop reaches a unit, except
// the unit handed out, which ends inside the unit.

// How a RunInOrder loop ended.
enum class InOrderEnd {
    kDone,     // `next` had no more units and every unit handed out was taken
    kLeft,     // the caller's `next`, `take` or `taken` step left the loop; it knows why
    kStopped,  // the pool was stopped (the run's stop or RunPool::Stop) before the loop was done
};

// Given by `next` to leave a RunInOrder loop at once.
struct LeaveLoop {};
inline constexpr LeaveLoop kLeaveLoop{};

// What `next` gives a RunInOrder loop at its turn: a unit to hand out; none for now (std::nullopt: the
// units out are taken back first, and with none out the loop is done); or kLeaveLoop.
template <typename U>
class NextUnit {
public:
    using UnitType = U;

    // Implicit, so that `next` returns a unit, std::nullopt or kLeaveLoop as it stands.
    NextUnit(U unit) : unit_(std::move(unit)) {}
    NextUnit(std::nullopt_t /*none*/) {}
    NextUnit(LeaveLoop /*leave*/) : leave_(true) {}

    bool Leave() const { return leave_; }
    std::optional<U>& Unit() { return unit_; }

private:
    std::optional<U> unit_;
    bool leave_ = false;
};

// A step of each result after `take`, on the pool, one result at a time and in the order they were
// taken (writing out what the worker decided while it takes the next): `run(R&)` on a helper (inline on a
// pool of one thread), then `taken(R&)` back on the worker, before the next result's step is handed out
// and before the storage goes back; `taken` returning false leaves the loop.
template <typename Run, typename Taken>
struct AfterTake {
    Run run;
    Taken taken;
};
template <typename Run, typename Taken>
AfterTake(Run, Taken) -> AfterTake<Run, Taken>;

namespace run_pool_detail {

// No step after `take`.
struct NoAfterTake {};

// The loop of one RunInOrder call. Its members end in reverse order: first the stop (in the destructor's
// body), then the units in flight (each waiting for the running ones), then the spare storage.
template <typename R, typename U, typename Next, typename Work, typename Take, typename After>
class InOrderLoop {
public:
    InOrderLoop(RunPool& pool, size_t lookahead, Next& next, Work& work, Take& take, After& after)
        : pool_(pool), lookahead_(std::max<size_t>(1, lookahead)), next_(next), work_(work), take_(take), after_(after),
          units_(pool), afterUnits_(pool)
    {
    }
    ~InOrderLoop()
    {
        if (units_.Pending() > 0 || afterUnits_.Pending() > 0) {
            pool_.Stop();
        }
    }
    InOrderLoop(const InOrderLoop&) = delete;
    InOrderLoop& operator=(const InOrderLoop&) = delete;

    InOrderEnd Run()
    {
        for (;;) {
            if (pool_.StopRequested()) {
                return InOrderEnd::kStopped;
            }
            if (!HandOut()) {
                return InOrderEnd::kLeft;
            }
            if (units_.Pending() == 0) {
                if (afterUnits_.Pending() == 0) {
                    return InOrderEnd::kDone;
                }
                // Only results in their step after `take` are out: the oldest comes back to make room.
                if (const std::optional<InOrderEnd> ended = TakeAfter()) {
                    return *ended;
                }
                continue;
            }
            std::optional<std::unique_ptr<R>> result = units_.Take();
            if (!result) {
                return InOrderEnd::kStopped;
            }
            if (!take_(**result)) {
                return InOrderEnd::kLeft;
            }
            if constexpr (kHasAfter) {
                if (afterUnits_.Pending() > 0) {
                    if (const std::optional<InOrderEnd> ended = TakeAfter()) {
                        return *ended;
                    }
                }
                SubmitAfter(std::move(*result));
            } else {
                spare_.Put(std::move(*result));
            }
        }
    }

private:
    static constexpr bool kHasAfter = !std::is_same_v<After, NoAfterTake>;

    size_t Out() const { return units_.Pending() + afterUnits_.Pending(); }

    // Hands out units while `next` gives them and fewer than the lookahead are out; false to leave.
    bool HandOut()
    {
        while (Out() < lookahead_ && !pool_.StopRequested()) {
            NextUnit<U> next = next_(Out());
            if (next.Leave()) {
                return false;
            }
            if (!next.Unit().has_value()) {
                return true;
            }
            units_.Submit([this, unit = std::move(*next.Unit())]() mutable {
                std::unique_ptr<R> result = spare_.Take().value_or(nullptr);
                if (!result) {
                    result = std::make_unique<R>();
                }
                // Moved out, so that what the unit names ends here and not with the task on its helper.
                U handed = std::move(unit);
                work_(std::move(handed), *result);
                return result;
            });
        }
        return true;
    }

    // The result stays held here while its step after `take` runs (the step's task only points to it).
    void SubmitAfter(std::unique_ptr<R> result)
    {
        R* const held = result.get();
        afterHeld_.push_back(std::move(result));
        afterUnits_.Submit([this, held] {
            after_.run(*held);
            return true;
        });
    }

    // The oldest result of the step after `take` back on the worker: nothing to go on, else how the loop
    // ends.
    std::optional<InOrderEnd> TakeAfter()
    {
        if constexpr (kHasAfter) {
            if (!afterUnits_.Take()) {
                return InOrderEnd::kStopped;
            }
            std::unique_ptr<R> result = std::move(afterHeld_.front());
            afterHeld_.pop_front();
            if (!after_.taken(*result)) {
                return InOrderEnd::kLeft;
            }
            spare_.Put(std::move(result));
        }
        return std::nullopt;
    }

    RunPool& pool_;
    const size_t lookahead_;
    Next& next_;
    Work& work_;
    Take& take_;
    After& after_;
    SpareShelf<std::unique_ptr<R>> spare_;
    OrderedUnits<std::unique_ptr<R>> units_;
    std::deque<std::unique_ptr<R>> afterHeld_;  // the results in their step after `take`, oldest first
    OrderedUnits<bool> afterUnits_;
};

template <typename Next>
using UnitOf = typename std::remove_reference_t<std::invoke_result_t<Next&, size_t>>::UnitType;

}  // namespace run_pool_detail

// Runs a loop of units on `pool` from the run's worker, their results taken back in the order they were
// handed out, at most `lookahead` units out at a time (those in a step after `take` included):
// - `next(size_t out) -> NextUnit<U>` on the worker: the next unit (U, plain data), none for now, or
//   kLeaveLoop; `out` is how many units are out;
// - `work(U, R&)` on a helper (inline on a pool of one thread, as the unit is handed out): fills the
//   result's storage, an R made by default or one a unit before filled (work sets every field it reads
//   later). It may throw: the exception is rethrown on the worker when that result is taken;
// - `take(R&) -> bool` on the worker, in order: false leaves the loop. The storage then goes back for a
//   later unit.
// R need not be movable. Returns how the loop ended; throws what a unit or a step threw, once the units
// out were dropped or waited for.
template <typename R, typename Next, typename Work, typename Take>
InOrderEnd RunInOrder(RunPool& pool, size_t lookahead, Next&& next, Work&& work, Take&& take)
{
    using U = run_pool_detail::UnitOf<Next>;
    run_pool_detail::NoAfterTake none;
    run_pool_detail::InOrderLoop<R, U, std::remove_reference_t<Next>, std::remove_reference_t<Work>,
                                 std::remove_reference_t<Take>, run_pool_detail::NoAfterTake>
        loop(pool, lookahead, next, work, take, none);
    return loop.Run();
}

// The same loop with a step of each result after `take` (AfterTake).
template <typename R, typename Next, typename Work, typename Take, typename Run, typename Taken>
InOrderEnd RunInOrder(RunPool& pool, size_t lookahead, Next&& next, Work&& work, Take&& take,
                      AfterTake<Run, Taken> after)
{
    using U = run_pool_detail::UnitOf<Next>;
    run_pool_detail::InOrderLoop<R, U, std::remove_reference_t<Next>, std::remove_reference_t<Work>,
                                 std::remove_reference_t<Take>, AfterTake<Run, Taken>>
        loop(pool, lookahead, next, work, take, after);
    return loop.Run();
}
