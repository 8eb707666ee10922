// Events and the owned worker thread: the hand-offs between a worker and its owner.
#include "platform/event.h"
#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::Event;
using platform::WorkerThread;

TEST(PlatformEvent, AutoResetReleasesExactlyOneWaiterPerSet)
{
    Event event(false);
    Event woke(false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    waiters.reserve(2);
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            event.Wait();
            released.fetch_add(1);
            woke.Set();
        });
    }
    event.Set();
    ASSERT_TRUE(woke.WaitFor(10s));
    // The second waiter must stay blocked: the event reset itself when the first one went through.
    EXPECT_FALSE(woke.WaitFor(100ms));
    EXPECT_EQ(released.load(), 1);
    EXPECT_FALSE(event.IsSet());

    event.Set();
    ASSERT_TRUE(woke.WaitFor(10s));
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(released.load(), 2);
}

TEST(PlatformEvent, AutoResetSetBeforeWaitIsKeptForOneWaiter)
{
    Event event(false, true);
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_FALSE(event.WaitFor(0ms));
    event.Set();
    event.Set();  // not counted: one pending release at most
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_FALSE(event.WaitFor(20ms));
}

TEST(PlatformEvent, ManualResetReleasesEveryWaiterAndStaysSet)
{
    Event gate(true);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    waiters.reserve(3);
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            gate.Wait();
            released.fetch_add(1);
        });
    }
    gate.Set();
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(released.load(), 3);
    EXPECT_TRUE(gate.IsSet());
    EXPECT_TRUE(gate.WaitFor(0ms));
    EXPECT_TRUE(gate.IsSet());

    gate.Reset();
    EXPECT_FALSE(gate.IsSet());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(gate.WaitFor(30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(PlatformEvent, LongestTimeoutStillWaits)
{
    // A deadline computed as now() + milliseconds::max() overflows and would return at once.
    Event event(false);
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        event.Set();
    });
    EXPECT_TRUE(event.WaitFor(std::chrono::milliseconds::max()));
    setter.join();
}

int ThreadNice()
{
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// A worker runs a few nice steps below the window's thread, not at the very bottom, and so does
// everything it starts: the threads of a run's pool, and a worker started by a worker (lowered once).
TEST(PlatformWorkerThread, RunsBodyAFewStepsBelowTheMainThreadAndJoins)
{
    const int mainNice = ThreadNice();
    const int expected = std::min(mainNice + WorkerThread::kLoweredBy, 19);
    ASSERT_GE(WorkerThread::kLoweredBy, 1);
    ASSERT_LE(WorkerThread::kLoweredBy, 5);
    WorkerThread worker;
    EXPECT_FALSE(worker.Joinable());
    std::atomic<int> bodyNice{-100};
    std::atomic<int> poolNice{-100};
    std::atomic<int> nestedNice{-100};
    std::thread::id bodyId;
    ASSERT_TRUE(worker.Start([&] {
        bodyNice = ThreadNice();
        bodyId = std::this_thread::get_id();
        std::thread([&] { poolNice = ThreadNice(); }).join();
        WorkerThread nested;
        if (nested.Start([&] { nestedNice = ThreadNice(); })) {
            nested.Join();
        }
    }));
    EXPECT_TRUE(worker.Joinable());
    const std::thread::id reported = worker.Id();
    worker.Join();
    EXPECT_FALSE(worker.Joinable());
    EXPECT_EQ(bodyId, reported);
    EXPECT_NE(bodyId, std::this_thread::get_id());
    EXPECT_EQ(bodyNice.load(), expected);
    EXPECT_EQ(poolNice.load(), expected);
    EXPECT_EQ(nestedNice.load(), expected);
    // Only the worker was lowered, not the thread that started it.
    EXPECT_EQ(ThreadNice(), mainNice);
}

TEST(PlatformWorkerThread, OneThreadAtATimeAndDestructionJoins)
{
    Event proceed(true);
    std::atomic<bool> finished{false};
    {
        WorkerThread worker;
        ASSERT_TRUE(worker.Start(
            [&] {
                proceed.Wait();
                finished = true;
            },
            false));
        EXPECT_FALSE(worker.Start([] {}));  // still running
        proceed.Set();
    }  // the destructor waits for the body
    EXPECT_TRUE(finished.load());

    WorkerThread reused;
    ASSERT_TRUE(reused.Start([] { throw 1; }));  // an escaping exception must not end the process
    reused.Join();
    EXPECT_TRUE(reused.Start([] {}));
}

}  // namespace
