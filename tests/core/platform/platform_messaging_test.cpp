// Posting from workers to windows: ownership of payloads, closed windows and ordering.
#include "platform/messaging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

using platform::MessagePayload;
using platform::WindowHandle;

// Counts CountedPayload objects alive. Each test ends with it at zero, which proves that every
// queued payload is destroyed, whether it was delivered, refused or dropped. It is atomic because
// sender threads construct payloads.
std::atomic<int> g_payloadsAlive{0};

struct CountedPayload : MessagePayload {
    explicit CountedPayload(int v = 0) : value(v) { g_payloadsAlive.fetch_add(1); }
    ~CountedPayload() override { g_payloadsAlive.fetch_sub(1); }
    int value;
};

// Copies what the handler saw, so the record outlives the payload that the handler's unique_ptr
// frees.
struct Received {
    uint32_t message;
    int64_t wParam;
    int value;  // -1 without a payload
};

// Records messages in the order they arrive. onMessage runs inside the handler, so a test can post
// or unregister in the middle of a delivery.
class Recorder : public platform::MessageTarget {
public:
    void HandleMessage(uint32_t message, int64_t wParam, std::unique_ptr<MessagePayload> payload) override
    {
        // Only payloads of this test's type carry a value; a missing payload or another type is
        // recorded as -1.
        auto* counted = dynamic_cast<CountedPayload*>(payload.get());
        received.push_back(Received{message, wParam, counted != nullptr ? counted->value : -1});
        if (onMessage) {
            onMessage(message);
        }
    }
    std::vector<Received> received;
    std::function<void(uint32_t)> onMessage;
};

// Registers for the test's lifetime and clears what the test left queued.
class PlatformMessaging : public ::testing::Test {
protected:
    void SetUp() override { g_payloadsAlive = 0; }
    // The dispatcher is cleared first because a test's dispatcher is a local of the test body and
    // is already gone. Delivering what is still queued then frees those payloads before the leak
    // check.
    void TearDown() override
    {
        platform::SetMessageDispatcher(nullptr);
        platform::DeliverPostedMessages();
        EXPECT_EQ(g_payloadsAlive.load(), 0) << "a payload leaked";
    }
};

TEST_F(PlatformMessaging, DeliversWithPayloadToTheRegisteredTarget)
{
    Recorder target;
    // Handle 0 means "no window": posting to it fails, as shown in UndeliverablePayloadsAreFreed.
    const WindowHandle h = platform::RegisterWindow(&target);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(platform::IsWindowRegistered(h));
    EXPECT_TRUE(platform::PostMessage(h, 1101, 42, std::make_unique<CountedPayload>(7)));
    EXPECT_TRUE(platform::PostMessage(h, 1102, -1));
    EXPECT_TRUE(target.received.empty()) << "posting must not deliver synchronously";
    EXPECT_EQ(platform::PendingMessageCount(), 2u);
    // DeliverPostedMessages returns how many messages it handed to targets.
    EXPECT_EQ(platform::DeliverPostedMessages(), 2u);
    ASSERT_EQ(target.received.size(), 2u);
    EXPECT_EQ(target.received[0].message, 1101u);
    EXPECT_EQ(target.received[0].wParam, 42);
    EXPECT_EQ(target.received[0].value, 7);
    EXPECT_EQ(target.received[1].wParam, -1);
    EXPECT_EQ(target.received[1].value, -1);
    platform::UnregisterWindow(h);
}

TEST_F(PlatformMessaging, UndeliverablePayloadsAreFreed)
{
    // A refused post destroys its payload at once, so the count never rises.
    EXPECT_FALSE(platform::PostMessage(0, 1, 0, std::make_unique<CountedPayload>()));
    EXPECT_EQ(g_payloadsAlive.load(), 0);

    Recorder target;
    const WindowHandle h = platform::RegisterWindow(&target);
    platform::UnregisterWindow(h);
    EXPECT_FALSE(platform::IsWindowRegistered(h));
    EXPECT_FALSE(platform::PostMessage(h, 1, 0, std::make_unique<CountedPayload>()));
    EXPECT_EQ(g_payloadsAlive.load(), 0);

    // A later window never gets the closed window's handle, so late messages cannot reach it.
    Recorder later;
    const WindowHandle h2 = platform::RegisterWindow(&later);
    // Handles are not reused after unregistering, so the late post to h below fails instead of
    // reaching the new window.
    EXPECT_NE(h2, h);
    EXPECT_FALSE(platform::PostMessage(h, 1, 0));
    platform::DeliverPostedMessages();
    EXPECT_TRUE(later.received.empty());
    platform::UnregisterWindow(h2);
}

TEST_F(PlatformMessaging, RegistrationEndsWithItsOwner)
{
    Recorder target;
    WindowHandle h = 0;
    {
        // The registration ends with its scope, which also frees the payload posted through it.
        platform::WindowRegistration registration(&target);
        h = registration.Handle();
        ASSERT_TRUE(platform::PostMessage(h, 5, 0, std::make_unique<CountedPayload>()));
    }
    EXPECT_EQ(g_payloadsAlive.load(), 0);
    EXPECT_FALSE(platform::PostMessage(h, 5, 0));
    EXPECT_EQ(platform::DeliverPostedMessages(), 0u);
}

TEST_F(PlatformMessaging, UnregisterFreesQueuedPayloadsAndStopsDelivery)
{
    Recorder closing;
    Recorder staying;
    const WindowHandle hc = platform::RegisterWindow(&closing);
    const WindowHandle hs = platform::RegisterWindow(&staying);
    // Posts to the two windows are interleaved, so ten payloads are alive before the unregister.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(platform::PostMessage(hc, 10, i, std::make_unique<CountedPayload>(i)));
        ASSERT_TRUE(platform::PostMessage(hs, 20, i, std::make_unique<CountedPayload>(i)));
    }
    EXPECT_EQ(g_payloadsAlive.load(), 10);
    platform::UnregisterWindow(hc);
    // Unregistering frees exactly the five payloads queued for that window, and the other window's
    // five stay queued.
    EXPECT_EQ(g_payloadsAlive.load(), 5);
    EXPECT_EQ(platform::DeliverPostedMessages(), 5u);
    EXPECT_TRUE(closing.received.empty());
    EXPECT_EQ(staying.received.size(), 5u);

    // A handler closing another window drops what is still queued for it in the same delivery.
    Recorder second;
    const WindowHandle h2 = platform::RegisterWindow(&second);
    // During delivery of message 30, this handler unregisters the second window, so message 31 is
    // dropped and its payload freed. That is why the delivery counts 1.
    staying.onMessage = [&](uint32_t) { platform::UnregisterWindow(h2); };
    ASSERT_TRUE(platform::PostMessage(hs, 30, 0));
    ASSERT_TRUE(platform::PostMessage(h2, 31, 0, std::make_unique<CountedPayload>()));
    EXPECT_EQ(platform::DeliverPostedMessages(), 1u);
    EXPECT_TRUE(second.received.empty());
    EXPECT_EQ(g_payloadsAlive.load(), 0);
    staying.onMessage = nullptr;
    platform::UnregisterWindow(hs);
}

TEST_F(PlatformMessaging, MessagesFromSeveralThreadsArriveInOrderPerSender)
{
    Recorder target;
    const WindowHandle h = platform::RegisterWindow(&target);
    constexpr int kSenders = 4;
    constexpr int kPerSender = 2000;
    std::vector<std::thread> senders;
    senders.reserve(kSenders);
    for (int s = 0; s < kSenders; ++s) {
        // Each sender posts its own index as the message number and 0 to 1999 as both wParam and
        // payload value.
        senders.emplace_back([h, s] {
            for (int i = 0; i < kPerSender; ++i) {
                platform::PostMessage(h, static_cast<uint32_t>(s), i, std::make_unique<CountedPayload>(i));
            }
        });
    }
    // Deliver while the senders are still posting, as the UI thread would.
    size_t total = 0;
    // Loop until all 8000 messages are delivered; a call may deliver nothing while the senders are
    // still starting.
    while (total < size_t{kSenders} * kPerSender) {
        total += platform::DeliverPostedMessages();
        std::this_thread::yield();
    }
    for (auto& t : senders) {
        t.join();
    }
    // Holds the next expected wParam per sender; std::map starts each entry at 0.
    std::map<uint32_t, int64_t> next;
    for (const Received& r : target.received) {
        // Order is checked per sender only, because messages from different senders may
        // interleave.
        EXPECT_EQ(r.wParam, next[r.message]) << "sender " << r.message;
        EXPECT_EQ(r.value, r.wParam);
        next[r.message] = r.wParam + 1;
    }
    for (int s = 0; s < kSenders; ++s) {
        EXPECT_EQ(next[static_cast<uint32_t>(s)], kPerSender);
    }
    platform::UnregisterWindow(h);
}

// Counts the requests to arrange a delivery. The count is atomic because a post from any thread
// may trigger Schedule.
class CountingDispatcher : public platform::MessageDispatcher {
public:
    void Schedule() override { scheduled.fetch_add(1); }
    std::atomic<int> scheduled{0};
};

TEST_F(PlatformMessaging, DispatcherIsToldOncePerBatchAndHandlerPostsWaitForTheNextCall)
{
    CountingDispatcher dispatcher;
    Recorder target;
    const WindowHandle h = platform::RegisterWindow(&target);
    ASSERT_TRUE(platform::PostMessage(h, 1, 0));
    platform::SetMessageDispatcher(&dispatcher);  // told at once about what is waiting
    EXPECT_EQ(dispatcher.scheduled.load(), 1);
    ASSERT_TRUE(platform::PostMessage(h, 2, 0));
    EXPECT_EQ(dispatcher.scheduled.load(), 1) << "one outstanding request is enough";

    // A target that posts to itself is served once per delivery call, never in a loop.
    target.onMessage = [&](uint32_t m) {
        if (m == 2) {
            platform::PostMessage(h, 3, 0);
        }
    };
    // Messages 1 and 2 are delivered. Message 3, posted by the handler, waits for the next call,
    // so this call returns 2.
    EXPECT_EQ(platform::DeliverPostedMessages(), 2u);
    EXPECT_EQ(dispatcher.scheduled.load(), 2) << "the post during delivery asks again";
    EXPECT_EQ(platform::DeliverPostedMessages(), 1u);
    ASSERT_EQ(target.received.size(), 3u);
    EXPECT_EQ(target.received[2].message, 3u);
    target.onMessage = nullptr;
    platform::UnregisterWindow(h);
}

TEST_F(PlatformMessaging, UnregisterFromAnotherThreadWaitsForARunningHandler)
{
    Recorder target;
    const WindowHandle h = platform::RegisterWindow(&target);
    std::atomic<bool> inHandler{false};
    std::atomic<bool> handlerDone{false};
    std::atomic<bool> release{false};
    // The handler spins until released, which keeps the handler running on the ui thread while the
    // closer thread tries to unregister.
    target.onMessage = [&](uint32_t) {
        inHandler = true;
        while (!release.load()) {
            std::this_thread::yield();
        }
        handlerDone = true;
    };
    ASSERT_TRUE(platform::PostMessage(h, 1, 0));
    std::thread ui([] { platform::DeliverPostedMessages(); });
    while (!inHandler.load()) {
        std::this_thread::yield();
    }
    std::atomic<bool> closerStarted{false};
    std::atomic<bool> closerReturned{false};
    std::thread closer([&] {
        closerStarted = true;
        platform::UnregisterWindow(h);
        closerReturned = true;
        // Once Unregister returns, the handler must have finished.
        EXPECT_TRUE(handlerDone.load());
    });
    while (!closerStarted.load()) {
        std::this_thread::yield();
    }
    // Give a wrongly non-waiting Unregister time to return early; a correct one cannot.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The closer must still be blocked inside UnregisterWindow while the handler runs.
    EXPECT_FALSE(closerReturned.load());
    // Releasing lets the handler finish; only then can UnregisterWindow return and the threads be
    // joined.
    release = true;
    closer.join();
    ui.join();
}

}  // namespace
