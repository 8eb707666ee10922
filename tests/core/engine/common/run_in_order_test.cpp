#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/common/run_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `ready()` holds. Every wait of these tests is met at once or soon; the bound turns a loop
// that never meets it into a failure instead of a hang.
template <typename Ready>
bool WaitUntil(Ready ready)
{
    const Clock::time_point bound = Clock::now() + std::chrono::seconds(10);
    while (!ready()) {
        if (Clock::now() > bound) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Keeps the most of a count seen at once.
void KeepMost(std::atomic<int>& most, int now)
{
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {}
}

// The storage of a unit: the index it was last filled for.
struct Filled {
    int index = -1;
};

// How long each of `count` units takes: up to `most` microseconds, drawn from `seed`.
std::vector<std::chrono::microseconds> RandomDurations(int count, unsigned seed, unsigned most)
{
    std::mt19937 rng(seed);
    std::vector<std::chrono::microseconds> durations(static_cast<size_t>(count));
    for (std::chrono::microseconds& duration : durations) {
        duration = std::chrono::microseconds(rng() % most);
    }
    return durations;
}

std::vector<int> Indexes(int count)
{
    std::vector<int> all(static_cast<size_t>(count));
    std::iota(all.begin(), all.end(), 0);
    return all;
}

TEST(RunInOrderTest, ResultsComeBackInOrderWithAtMostTheLookaheadOutAndTheirStorageReused)
{
    constexpr int kUnits = 60;
    for (const int32_t threads : {1, 3, 8}) {
        for (const size_t lookahead : {size_t{1}, size_t{4}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, lookahead " + std::to_string(lookahead));
            RunPool pool(threads);
            const std::vector<std::chrono::microseconds> durations =
                RandomDurations(kUnits, static_cast<unsigned>(threads * 10) + static_cast<unsigned>(lookahead), 800);
            std::atomic<int> running{0};
            std::atomic<int> mostRunning{0};
            size_t mostOut = 0;
            int next = 0;
            std::vector<int> taken;
            std::set<const Filled*> storage;
            const InOrderEnd end = RunInOrder<Filled>(
                pool, lookahead,
                [&](size_t out) -> NextUnit<int> {
                    mostOut = std::max(mostOut, out);
                    if (next == kUnits) {
                        return std::nullopt;
                    }
                    return next++;
                },
                [&](int i, Filled& into) {
                    KeepMost(mostRunning, ++running);
                    std::this_thread::sleep_for(durations[static_cast<size_t>(i)]);
                    into.index = i;
                    --running;
                },
                [&](const Filled& unit) {
                    taken.push_back(unit.index);
                    storage.insert(&unit);
                    return true;
                });
            EXPECT_EQ(end, InOrderEnd::kDone);
            EXPECT_EQ(taken, Indexes(kUnits));
            EXPECT_LE(static_cast<size_t>(mostRunning.load()), lookahead);
            EXPECT_LT(mostOut, lookahead);
            // A unit fills the storage of one taken before it: never more than the lookahead are made.
            EXPECT_LE(storage.size(), lookahead);
            // A loop that ran to its end leaves the pool serving.
            EXPECT_FALSE(pool.StopRequested());
            std::atomic<int> after{0};
            EXPECT_TRUE(pool.ForEach(10, [&](size_t) { ++after; }));
            EXPECT_EQ(after.load(), 10);
        }
    }
}

TEST(RunInOrderTest, OnePoolThreadRunsEachUnitOnTheWorkerAsItIsHandedOut)
{
    RunPool pool(1);
    const std::thread::id worker = std::this_thread::get_id();
    std::vector<std::string> events;
    int next = 0;
    const InOrderEnd end = RunInOrder<int>(
        pool, 2,
        [&](size_t /*out*/) -> NextUnit<int> {
            if (next == 4) {
                return std::nullopt;
            }
            events.push_back("next " + std::to_string(next));
            return next++;
        },
        [&](int i, int& into) {
            EXPECT_EQ(std::this_thread::get_id(), worker);
            events.push_back("work " + std::to_string(i));
            into = i;
        },
        [&](int unit) {
            events.push_back("take " + std::to_string(unit));
            return true;
        });
    EXPECT_EQ(end, InOrderEnd::kDone);
    const std::vector<std::string> expected = {"next 0", "work 0", "next 1", "work 1", "take 0", "next 2",
                                               "work 2", "take 1", "next 3", "work 3", "take 2", "take 3"};
    EXPECT_EQ(events, expected);
}

TEST(RunInOrderTest, NoUnitForNowHandsOutTheNextOnlyOnceEveryUnitOutIsTaken)
{
    // As a save writes a source segment itself between the units before and after it.
    constexpr int kUnits = 12;
    constexpr int kBarrier = 6;
    for (const int32_t threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        RunPool pool(threads);
        int next = 0;
        bool passed = false;
        size_t takenAtBarrier = 0;
        std::vector<int> taken;
        const InOrderEnd end = RunInOrder<Filled>(
            pool, 4,
            [&](size_t out) -> NextUnit<int> {
                if (next == kBarrier && !passed) {
                    if (out > 0) {
                        return std::nullopt;
                    }
                    passed = true;
                    takenAtBarrier = taken.size();
                }
                if (next == kUnits) {
                    return std::nullopt;
                }
                return next++;
            },
            [](int i, Filled& into) { into.index = i; },
            [&](const Filled& unit) {
                taken.push_back(unit.index);
                return true;
            });
        EXPECT_EQ(end, InOrderEnd::kDone);
        EXPECT_TRUE(passed);
        EXPECT_EQ(takenAtBarrier, static_cast<size_t>(kBarrier));
        EXPECT_EQ(taken, Indexes(kUnits));
    }
}

// How a loop is left early in the table below.
enum class Exit {
    kRunStopped,        // the run's stop token, asked while the loop takes a result
    kUnitThrows,        // a unit throws
    kTakeBreaks,        // the caller's take leaves
    kTakeThrows,        // the caller's take throws
    kNextLeaves,        // the caller's next leaves
    kAfterTakenBreaks,  // the check of the step after take leaves
};

struct ExitCase {
    const char* name;
    Exit exit;
    InOrderEnd end;  // when it returns
    bool throws;
};

constexpr int kExitAt = 5;
constexpr size_t kExitLookahead = 6;

// What a loop left early saw.
struct ExitRun {
    InOrderEnd end = InOrderEnd::kDone;
    bool threw = false;
    int startedAtReturn = 0;
    int runningAtReturn = 0;
    std::vector<int> taken;
    int takenToExit = 0;  // the results taken when the exit is not left to the threads
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    std::atomic<int> notStopped{0};  // units that waited for a stop that never came
};

// Runs 200 units on `pool` (stopped by `run`), leaving as `c` says at unit kExitAt.
void RunToExit(const ExitCase& c, RunPool& pool, std::stop_source& run, ExitRun& seen)
{
    constexpr int kUnits = 200;
    int next = 0;
    const auto nextUnit = [&](size_t /*out*/) -> NextUnit<int> {
        if (c.exit == Exit::kNextLeaves && next == kExitAt + 3) {
            return kLeaveLoop;
        }
        if (next == kUnits) {
            return std::nullopt;
        }
        return next++;
    };
    // Units past the exit, on a pool with helpers, run until the pool is stopped. The step after take of the
    // exit's unit is checked when the unit after it is taken, and runs on a helper: then only the one after
    // that is long, so that a helper is left for the step.
    const bool afterStep = c.exit == Exit::kAfterTakenBreaks;
    const int slowFrom = afterStep ? kExitAt + 2 : kExitAt + 1;
    seen.takenToExit = c.exit == Exit::kUnitThrows ? kExitAt : slowFrom;
    const auto slow = [&](int i) { return !pool.Inline() && (afterStep ? i == slowFrom : i >= slowFrom); };
    const auto work = [&](int i, Filled& into) {
        ++seen.started;
        ++seen.running;
        into.index = i;
        if (c.exit == Exit::kUnitThrows && i == kExitAt) {
            --seen.running;
            throw std::runtime_error("unit failed");
        }
        if (slow(i) && !WaitUntil([&] { return pool.StopRequested(); })) {
            ++seen.notStopped;
        }
        --seen.running;
    };
    const auto take = [&](const Filled& unit) {
        seen.taken.push_back(unit.index);
        if (unit.index == kExitAt && c.exit == Exit::kRunStopped) {
            run.request_stop();
        }
        if (unit.index == kExitAt && c.exit == Exit::kTakeThrows) {
            throw std::runtime_error("take failed");
        }
        return unit.index != kExitAt || c.exit != Exit::kTakeBreaks;
    };
    try {
        if (afterStep) {
            seen.end = RunInOrder<Filled>(pool, kExitLookahead, nextUnit, work, take,
                                          AfterTake{[](Filled&) {},
                                                    [](const Filled& unit) { return unit.index != kExitAt; }});
        } else {
            seen.end = RunInOrder<Filled>(pool, kExitLookahead, nextUnit, work, take);
        }
    } catch (const std::runtime_error&) {
        seen.threw = true;
    }
    seen.startedAtReturn = seen.started.load();
    seen.runningAtReturn = seen.running.load();
}

TEST(RunInOrderTest, ALoopLeftEarlyDropsTheUnitsNotStartedAndWaitsForTheRunningOnes)
{
    const std::vector<ExitCase> cases = {
        {"run stopped", Exit::kRunStopped, InOrderEnd::kStopped, false},
        {"unit throws", Exit::kUnitThrows, InOrderEnd::kLeft, true},
        {"take breaks", Exit::kTakeBreaks, InOrderEnd::kLeft, false},
        {"take throws", Exit::kTakeThrows, InOrderEnd::kLeft, true},
        {"next leaves", Exit::kNextLeaves, InOrderEnd::kLeft, false},
        {"after's check breaks", Exit::kAfterTakenBreaks, InOrderEnd::kLeft, false},
    };
    for (const ExitCase& c : cases) {
        for (const int32_t threads : {1, 3, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            std::stop_source run;
            auto pool = std::make_unique<RunPool>(threads, run.get_token());
            ExitRun seen;
            RunToExit(c, *pool, run, seen);
            EXPECT_EQ(seen.threw, c.throws);
            if (!c.throws) {
                EXPECT_EQ(seen.end, c.end);
            }
            EXPECT_EQ(seen.runningAtReturn, 0) << "a unit still running when the loop returned";
            EXPECT_TRUE(pool->StopRequested());
            // Taken in order up to the exit, none past it (next leaves while units are out, at a turn the
            // threads decide).
            EXPECT_EQ(seen.taken, Indexes(static_cast<int>(seen.taken.size())));
            if (c.exit != Exit::kNextLeaves) {
                EXPECT_EQ(seen.taken.size(), static_cast<size_t>(seen.takenToExit));
            }
            EXPECT_LE(seen.startedAtReturn, kExitAt + 1 + static_cast<int>(kExitLookahead));
            EXPECT_EQ(seen.notStopped.load(), 0);
            // No unit starts once the loop has returned: the pool's end joins its helpers.
            pool.reset();
            EXPECT_EQ(seen.started.load(), seen.startedAtReturn);
        }
    }
}

// What a result holds on to from the caller: handed back to its shelf when the result ends, on the thread
// that ends it.
class LeaseShelf {
public:
    class Lease {
    public:
        explicit Lease(LeaseShelf& shelf) : shelf_(&shelf) {}
        Lease(Lease&& other) noexcept : shelf_(std::exchange(other.shelf_, nullptr)) {}
        Lease& operator=(Lease&& other) noexcept
        {
            std::swap(shelf_, other.shelf_);
            return *this;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease()
        {
            if (shelf_ != nullptr) {
                shelf_->Return();
            }
        }

    private:
        LeaseShelf* shelf_;
    };

    Lease Take()
    {
        ++out_;
        return Lease(*this);
    }
    int Out() const { return out_.load(); }
    std::thread::id LastReturnedOn()
    {
        const std::lock_guard<std::mutex> guard(lock_);
        return returnedOn_;
    }

private:
    void Return()
    {
        const std::lock_guard<std::mutex> guard(lock_);
        returnedOn_ = std::this_thread::get_id();
        --out_;
    }

    std::atomic<int> out_{0};
    std::mutex lock_;
    std::thread::id returnedOn_;
};

struct Leased {
    int index = -1;
    std::optional<LeaseShelf::Lease> lease;
};

TEST(RunInOrderTest, AUnitStillRunningWhenTheLoopLeavesEndsWithItsResultBeforeTheLoopReturns)
{
    // A unit past the one the loop leaves at takes what its result holds on to only once the worker has
    // left: its result must end on the worker before the caller's shelf does, right after the loop.
    for (const int32_t threads : {3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        RunPool pool(threads);
        const std::thread::id worker = std::this_thread::get_id();
        auto shelf = std::make_unique<LeaseShelf>();
        std::atomic<bool> secondStarted{false};
        std::atomic<bool> leaving{false};
        int next = 0;
        const InOrderEnd end = RunInOrder<Leased>(
            pool, 4,
            [&](size_t /*out*/) -> NextUnit<int> {
                if (next == 4) {
                    return std::nullopt;
                }
                return next++;
            },
            [&](int i, Leased& into) {
                into.index = i;
                if (i == 1) {
                    secondStarted = true;
                    EXPECT_TRUE(WaitUntil([&] { return leaving.load(); }));
                    into.lease.emplace(shelf->Take());
                }
            },
            [&](const Leased& unit) {
                EXPECT_EQ(unit.index, 0);
                EXPECT_TRUE(WaitUntil([&] { return secondStarted.load(); }));
                leaving = true;
                return false;
            });
        EXPECT_EQ(end, InOrderEnd::kLeft);
        EXPECT_EQ(shelf->Out(), 0) << "a result still held after the loop returned";
        EXPECT_EQ(shelf->LastReturnedOn(), worker);
        shelf.reset();
    }
}

TEST(RunInOrderTest, TheStepAfterTakeRunsOneResultAtATimeInTheOrderTaken)
{
    constexpr int kUnits = 40;
    for (const int32_t threads : {1, 3, 8}) {
        for (const size_t lookahead : {size_t{1}, size_t{4}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, lookahead " + std::to_string(lookahead));
            RunPool pool(threads);
            const std::vector<std::chrono::microseconds> durations = RandomDurations(
                2 * kUnits, static_cast<unsigned>(threads) + static_cast<unsigned>(lookahead) * 100, 500);
            std::atomic<int> busy{0};  // units and steps after take running
            std::atomic<int> mostBusy{0};
            std::atomic<int> afterRunning{0};
            std::atomic<int> mostAfterRunning{0};
            std::mutex lock;
            std::vector<int> afterRan;  // guarded by lock
            std::vector<int> taken;
            std::vector<int> checked;
            int next = 0;
            const InOrderEnd end = RunInOrder<Filled>(
                pool, lookahead,
                [&](size_t /*out*/) -> NextUnit<int> {
                    if (next == kUnits) {
                        return std::nullopt;
                    }
                    return next++;
                },
                [&](int i, Filled& into) {
                    KeepMost(mostBusy, ++busy);
                    std::this_thread::sleep_for(durations[static_cast<size_t>(i)]);
                    into.index = i;
                    --busy;
                },
                [&](const Filled& unit) {
                    taken.push_back(unit.index);
                    return true;
                },
                AfterTake{[&](const Filled& unit) {
                              KeepMost(mostBusy, ++busy);
                              KeepMost(mostAfterRunning, ++afterRunning);
                              std::this_thread::sleep_for(
                                  durations[static_cast<size_t>(kUnits) + static_cast<size_t>(unit.index)]);
                              {
                                  const std::lock_guard<std::mutex> guard(lock);
                                  afterRan.push_back(unit.index);
                              }
                              --afterRunning;
                              --busy;
                          },
                          [&](const Filled& unit) {
                              // Its step has run, and the next result's step has not started.
                              const std::lock_guard<std::mutex> guard(lock);
                              EXPECT_EQ(afterRan.back(), unit.index);
                              checked.push_back(unit.index);
                              return true;
                          }});
            EXPECT_EQ(end, InOrderEnd::kDone);
            EXPECT_EQ(taken, Indexes(kUnits));
            EXPECT_EQ(afterRan, Indexes(kUnits));
            EXPECT_EQ(checked, Indexes(kUnits));
            EXPECT_EQ(mostAfterRunning.load(), 1);
            EXPECT_LE(static_cast<size_t>(mostBusy.load()), lookahead);
        }
    }
}

}  // namespace
