/*
 * Exercises RunPool and OrderedUnits, the pool's ordered front end, together. The tests check that
 * results come back in submission order, that units run on helper threads, and that a one-thread
 * pool runs each unit inline. They also check that ForEach covers every index exactly once, that
 * exceptions resurface in order, that a stop token ends the pool promptly, and that a stop drops
 * queued units. Two further tests cover how RunThreads and an OperationContext pick their thread
 * counts.
 */
#include "engine/common/run_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "engine/settings/app_settings.h"
#include "engine/settings/mem_status.h"

namespace {

using Clock = std::chrono::steady_clock;

// Hands out `count` units of random durations, at most `window` pending, and takes every result back.
std::vector<int> RunRandomUnits(RunPool& pool, int count, size_t window, unsigned seed)
{
    // A fixed seed makes the delays, and so any failing ordering, reproducible.
    std::mt19937 rng(seed);
    std::vector<int> taken;
    OrderedUnits<int> units(pool);
    for (int i = 0; i < count; ++i) {
        // Delays of 0 to 1499 microseconds let later units often finish before earlier ones, so
        // the order seen on Take can only come from OrderedUnits itself.
        const auto micros = std::chrono::microseconds(rng() % 1500);
        units.Submit([i, micros] {
            std::this_thread::sleep_for(micros);
            return i;
        });
        // Pending counts units submitted but not yet taken. Draining down to below the window caps
        // how far submission runs ahead; with window 1, every unit is taken right after it is
        // submitted.
        while (units.Pending() >= window) {
            taken.push_back(*units.Take());
        }
    }
    // Once all units are submitted, the rest are taken in order until nothing is pending.
    while (units.Pending() > 0) {
        taken.push_back(*units.Take());
    }
    return taken;
}

TEST(RunPoolTest, ResultsComeBackInTheOrderTheUnitsWereHandedOut)
{
    for (const int32_t threads : {1, 2, 4, 8}) {
        for (const size_t window : {size_t{1}, size_t{3}, size_t{64}}) {
            RunPool pool(threads);
            const std::vector<int> taken =
                RunRandomUnits(pool, 120, window, static_cast<unsigned>(static_cast<size_t>(threads) * 100 + window));
            ASSERT_EQ(taken.size(), 120u);
            for (int i = 0; i < 120; ++i) {
                ASSERT_EQ(taken[static_cast<size_t>(i)], i) << threads << " threads, window " << window;
            }
        }
    }
}

TEST(RunPoolTest, UnitsRunOnTheHelpersAtOnce)
{
    // With four threads the pool is not inline. The bounds below expect at most three units at
    // once, one per helper, with the worker only taking results.
    RunPool pool(4);
    ASSERT_FALSE(pool.Inline());
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    OrderedUnits<std::thread::id> units(pool);
    for (int i = 0; i < 12; ++i) {
        units.Submit([&] {
            const int now = ++running;
            int seen = most.load();
            // Raises `most` to `now` unless another thread already raised it higher; a failed
            // compare_exchange_weak reloads `seen`, so the loop ends once `most` is at least
            // `now`.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {}
            // The 20 ms sleep keeps units alive long enough to overlap on different helpers.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --running;
            return std::this_thread::get_id();
        });
    }
    while (units.Pending() > 0) {
        // Every result must come from a helper, never from the thread that submitted and takes.
        EXPECT_NE(*units.Take(), std::this_thread::get_id());
    }
    EXPECT_GT(most.load(), 1);
    EXPECT_LE(most.load(), 3);
}

TEST(RunPoolTest, OneThreadRunsEveryUnitInlineWhenItIsHandedOut)
{
    RunPool pool(1);
    // One thread means no helpers: Submit runs the unit at once on the calling thread.
    EXPECT_TRUE(pool.Inline());
    EXPECT_EQ(pool.Threads(), 1);
    const std::thread::id worker = std::this_thread::get_id();
    std::vector<int> ran;
    OrderedUnits<int> units(pool);
    for (int i = 0; i < 5; ++i) {
        units.Submit([&ran, worker, i] {
            EXPECT_EQ(std::this_thread::get_id(), worker);
            ran.push_back(i);
            return i * i;
        });
        // Already done before it is taken back.
        EXPECT_EQ(ran.size(), static_cast<size_t>(i + 1));
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(*units.Take(), i * i);
    }
    // Once all five are taken, Take yields an empty optional instead of blocking.
    EXPECT_FALSE(units.Take().has_value());

    std::vector<size_t> order;
    // Inline, ForEach visits indices in ascending order on the caller.
    EXPECT_TRUE(pool.ForEach(6, [&](size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), worker);
        order.push_back(i);
    }));
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(RunPoolTest, ForEachRunsEveryIndexOnceAtAnyThreadCount)
{
    for (const int32_t threads : {1, 2, 3, 8}) {
        for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{1000}}) {
            RunPool pool(threads);
            // Atomic counters, since several helpers may touch the vector at once; a count of 0
            // still has to return true.
            std::vector<std::atomic<int>> hits(count);
            EXPECT_TRUE(pool.ForEach(count, [&](size_t i) { ++hits[i]; }));
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(hits[i].load(), 1) << threads << " threads, index " << i << " of " << count;
            }
        }
    }
}

TEST(RunPoolTest, AnExceptionOfAUnitIsRethrownOnTheWorkerInItsTurn)
{
    for (const int32_t threads : {1, 4}) {
        RunPool pool(threads);
        OrderedUnits<int> units(pool);
        for (int i = 0; i < 8; ++i) {
            // Unit 5 throws. Units 0 to 4 come back normally, and unit 6 is still delivered after
            // the rethrow.
            units.Submit([i]() -> int {
                if (i == 5) {
                    throw std::runtime_error("unit five failed");
                }
                return i;
            });
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(*units.Take(), i);
        }
        try {
            units.Take();
            ADD_FAILURE() << "no exception at unit 5, " << threads << " threads";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "unit five failed");
        }
        EXPECT_EQ(*units.Take(), 6);

        try {
            // Two indices throw. At every thread count the test expects the exception of the lower
            // index, 40, to be rethrown.
            pool.ForEach(100, [](size_t i) {
                if (i == 40 || i == 70) {
                    throw std::runtime_error("index " + std::to_string(i));
                }
            });
            ADD_FAILURE() << "ForEach did not rethrow, " << threads << " threads";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "index 40");
        }
        // The pool still works after a unit threw.
        std::atomic<size_t> sum{0};
        // 0 + 1 + ... + 9 = 45 shows every index ran after the earlier failure.
        EXPECT_TRUE(pool.ForEach(10, [&](size_t i) { sum += i; }));
        EXPECT_EQ(sum.load(), 45u);
    }
}

// A unit that works in small steps until its pool stops, as a long unit should.
int UntilStopped(const RunPool& pool)
{
    // Polls the pool's token every millisecond, so a unit ends within about a millisecond of a
    // stop.
    const std::stop_token stop = pool.StopToken();
    while (!stop.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

TEST(RunPoolTest, TheRunsStopTokenStopsThePoolPromptly)
{
    for (const int32_t threads : {1, 4}) {
        std::stop_source run;
        Clock::time_point asked;
        Clock::time_point returned;
        Clock::time_point joined;
        {
            // The run's token is passed in, so a stop requested on `run` stops the pool without
            // calling Stop.
            RunPool pool(threads, run.get_token());
            std::thread stopper([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                asked = Clock::now();
                run.request_stop();
            });
            if (pool.Inline()) {
                // Inline, the unit itself is the wait: it returns once the run's token stopped the pool.
                OrderedUnits<int> units(pool);
                // Inline, Submit itself blocks until the stopper fires 50 ms later.
                units.Submit([&pool] { return UntilStopped(pool); });
                EXPECT_TRUE(pool.StopRequested());
            } else {
                OrderedUnits<int> units(pool);
                for (int i = 0; i < 50; ++i) {
                    units.Submit([&pool] { return UntilStopped(pool); });
                }
                // With helpers, Take returns nothing once the pool has stopped, although most of
                // the 50 units never finished.
                EXPECT_FALSE(units.Take().has_value());
            }
            returned = Clock::now();
            // ForEach on a stopped pool reports false.
            EXPECT_FALSE(pool.ForEach(1000, [&pool](size_t) { UntilStopped(pool); }));
            stopper.join();
        }
        // Taken after the block, so this includes the pool's destruction and the joining of its
        // helpers.
        joined = Clock::now();
        const auto toReturn = std::chrono::duration_cast<std::chrono::milliseconds>(returned - asked);
        const auto toJoin = std::chrono::duration_cast<std::chrono::milliseconds>(joined - asked);
        std::printf("threads %d: stop to the worker's return %lld ms, to the pool's end %lld ms\n", threads,
                    static_cast<long long>(toReturn.count()), static_cast<long long>(toJoin.count()));
        // The aim is well under 100 ms; the bound only catches a pool that waits for its queue.
        EXPECT_LT(toJoin.count(), 2000);
    }
}

TEST(RunPoolTest, StopDropsTheUnitsNotStarted)
{
    std::atomic<int> ran{0};
    {
        RunPool pool(3);
        OrderedUnits<int> units(pool);
        // The first unit returns at once so that Take can hand back 1 before the stop.
        units.Submit([&ran] {
            ++ran;
            return 1;
        });
        // The rest hold both helpers until the stop, so that every other one is still queued then.
        for (int i = 0; i < 200; ++i) {
            units.Submit([&ran, &pool] {
                ++ran;
                return UntilStopped(pool);
            });
        }
        EXPECT_EQ(units.Take(), 1);
        // After Stop, queued units are dropped. Take returns nothing, and a unit submitted later
        // is never run.
        pool.Stop();
        EXPECT_FALSE(units.Take().has_value());
        units.Submit([] { return 1; });
        EXPECT_FALSE(units.Take().has_value());
    }
    // The first unit and at most one more per helper.
    EXPECT_LE(ran.load(), 3);
}

TEST(RunPoolTest, RunThreadsFollowsTheHardwareOrTheOverride)
{
    // 0 selects the hardware count, clamped here to 1 through kRunThreadsCap.
    SetRunThreads(0);
    const int32_t hardware = RunThreads();
    EXPECT_GE(hardware, 1);
    EXPECT_LE(hardware, kRunThreadsCap);
    SetRunThreads(3);
    EXPECT_EQ(RunThreads(), 3);
    SetRunThreads(1);
    EXPECT_EQ(RunThreads(), 1);
    EXPECT_TRUE(RunPool(RunThreads()).Inline());
    SetRunThreads(0);
    EXPECT_EQ(RunThreads(), hardware);
    // A request for 0 threads still gives a pool of one.
    EXPECT_EQ(RunPool(0).Threads(), 1);
}

TEST(RunPoolTest, ARunsContextStartsAtRunThreadsAndKeepsAtLeastOne)
{
    AppSettings settings;
    CMemStatusMonitor monitor(uint64_t{1} << 30);
    SetRunThreads(5);
    // The context reads RunThreads when it is built, so resetting the override afterwards leaves
    // it at 5.
    OperationContext context(
        std::stop_token(), settings, monitor, [] {}, [](int32_t) {});
    SetRunThreads(0);
    EXPECT_EQ(context.Threads(), 5);
    context.SetThreads(1);
    EXPECT_EQ(context.Threads(), 1);
    // A request for 0 leaves the count at one.
    context.SetThreads(0);
    EXPECT_EQ(context.Threads(), 1);
}

}  // namespace
