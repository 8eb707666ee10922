// The operation slot of a document: launch, worker and stop protocols, including the races between them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/vantrel_doc.h"
#include "engine_fakes.h"
#include "platform/ids.h"

namespace {

using namespace std::chrono_literals;

// Tests the single operation slot of a document: LaunchOperation starts a thread proc,
// RunWorkerProtocol runs a body between progress and completion messages, and StopOperation
// cancels the worker and waits for it. The test entries share globals that the fixture resets in
// SetUp, and starting the thread orders those writes before the worker reads them. Posted messages
// reach the fake windows only when a test calls DeliverPostedMessages, so every wait polls and
// delivers in a loop. gRecordsAlive counts live TestRecord objects, so each test can check that
// every record given to a launch is destroyed by whoever ends up owning it.
std::atomic<int> gRecordsAlive{0};

// Each launch builds one TestRecord. The count must be back at zero by TearDown unless a test has
// moved the record into a completion payload that is still held.
struct TestRecord : OperationInfo {
    TestRecord() { ++gRecordsAlive; }
    ~TestRecord() override { --gRecordsAlive; }
};

// The body the test entries run; set before each launch (the thread start orders it).
std::function<WorkerOutcome(CVantrelDoc&, std::unique_ptr<OperationInfo>&)> gBody;
// When set, the entry waits until a stop was asked before entering the protocol (a stop before start).
std::atomic<bool> gHoldUntilCancel{false};
// Counts entries into the body lambda, which runs only when the protocol decides there is work.
// The stop-before-start and null-record tests expect it to stay at zero.
std::atomic<int> gBodiesRun{0};

// Thread proc shaped like the document's own. It optionally parks until a stop is asked, then
// hands the slot to RunWorkerProtocol with the sort message ids and a body that counts itself and
// forwards to gBody. It returns 0 whatever the outcome.
int SortLikeThreadProc(CVantrelDoc* doc)
{
    // Polling here, outside the protocol, lets the test call StopOperation while the worker has
    // not yet entered. The protocol is then expected to see the cancel and skip the body.
    if (gHoldUntilCancel) {
        while (!doc->worker.CancelRequested()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    RunWorkerProtocol(*doc, OP_SORT, ids::WM_SORT_PROGRESS, ids::WM_SORT_DONE,
                      [](CVantrelDoc& d, std::unique_ptr<OperationInfo>& record) {
                          ++gBodiesRun;
                          return gBody(d, record);
                      });
    return 0;
}

// Uses a fixed succeeding body and the shuffle ids, so the relaunch test can tell the two
// completions apart by message id.
int ShuffleLikeThreadProc(CVantrelDoc* doc)
{
    RunWorkerProtocol(*doc, OP_SHUFFLE, ids::WM_SHUFFLE_PROGRESS, ids::WM_SHUFFLE_DONE,
                      [](CVantrelDoc&, std::unique_ptr<OperationInfo>&) {
                          WorkerOutcome o;
                          o.success = true;
                          return o;
                      });
    return 0;
}

// Default body: a success whose completion payload is a two-line string list. The first test
// checks its second line.
WorkerOutcome Succeed(CVantrelDoc&, std::unique_ptr<OperationInfo>&)
{
    WorkerOutcome o;
    o.success = true;
    o.completion = std::make_unique<platform::StringListPayload>(std::vector<std::string>{"result.csv", "Sort"});
    return o;
}

// Runs until cancelled, then ends as a cancel.
WorkerOutcome RunUntilCancelled(CVantrelDoc& doc, std::unique_ptr<OperationInfo>&)
{
    // Spins until a stop is asked. It then returns a default-constructed outcome, which the
    // relaunch test expects to be reported with wParam 0, as a cancel.
    while (!doc.worker.CancelRequested()) {
        std::this_thread::sleep_for(1ms);
    }
    return WorkerOutcome{};
}

// The globals outlive each test, so SetUp resets every one of them and puts gBody back to Succeed.
class WorkerProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRecordsAlive = 0;
        gBodiesRun = 0;
        gHoldUntilCancel = false;
        gBody = Succeed;
    }
    void TearDown() override
    {
        // Stops any operation still in the slot, then delivers pending messages so that payloads
        // holding records are destroyed before the count is checked.
        doc.StopOperation();
        platform::DeliverPostedMessages();
        EXPECT_EQ(gRecordsAlive, 0) << "every record is released by someone";
    }

    // Waits (bounded) until the condition holds, delivering posted messages meanwhile.
    bool WaitUntil(const std::function<bool()>& condition)
    {
        // The wait is bounded to 5000 rounds of about 1 ms each, roughly five seconds. A timeout
        // returns false, so ASSERT_TRUE fails instead of the test hanging.
        for (int i = 0; i < 5000; ++i) {
            platform::DeliverPostedMessages();
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    testutil::FakeShell shell;
    testutil::RecordingWindow completion;
    // Declared after shell, so the language constructs it later and destroys it earlier than the
    // shell it points to.
    CVantrelDoc doc{&shell};
};

TEST_F(WorkerProtocolTest, SuccessReportsProgressAndCompletesOnAnIdleSlot)
{
    int32_t codeSeenByHandler = -1;
    bool doneSeenByHandler = false;
    // Reads the slot state at the moment the done message is handled. This proves the slot is
    // already reset to OP_NONE and doneEvent is set before the completion handler runs.
    completion.onMessage = [&](uint32_t id, int64_t, platform::MessagePayload*) {
        if (id == ids::WM_SORT_DONE) {
            codeSeenByHandler = doc.operationCode;
            doneSeenByHandler = doc.worker.doneEvent.IsSet();
        }
    };
    ASSERT_TRUE(doc.LaunchOperation(SortLikeThreadProc, std::make_unique<TestRecord>(), completion.Handle()));
    ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); }));
    EXPECT_EQ(codeSeenByHandler, OP_NONE) << "the completion arrives on an idle slot";
    EXPECT_TRUE(doneSeenByHandler);
    ASSERT_EQ(completion.messages.size(), 1u);
    // wParam 1 reports a success.
    EXPECT_EQ(completion.messages[0].wParam, 1);
    auto* lines = dynamic_cast<platform::StringListPayload*>(completion.messages[0].payload.get());
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->lines[1], "Sort");

    const auto progress = shell.mainWindow.Find(ids::WM_SORT_PROGRESS);
    ASSERT_FALSE(progress.empty());
    // The last progress post is 100 and carries a DocumentIdPayload with this document's id.
    // storedPercent also ends at 100.
    EXPECT_EQ(progress.back()->wParam, 100);
    auto* id = dynamic_cast<DocumentIdPayload*>(progress.back()->payload.get());
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->value, doc.DocumentId());
    EXPECT_EQ(doc.storedPercent, 100);
    EXPECT_EQ(gRecordsAlive, 0);
    EXPECT_EQ(doc.operationInfo, nullptr);
}

TEST_F(WorkerProtocolTest, ProgressIsPostedOnlyWhenThePercentChanges)
{
    gBody = [](CVantrelDoc& d, std::unique_ptr<OperationInfo>&) {
        int32_t last = 0;
        // A total beyond 32 bits checks that the percent is computed without truncation. Traced: 1
        // of 3e9 is 0%, equal to last, so nothing is posted; 1e9 posts 33; 1e9+5 is still 33 and
        // is skipped; 2e9 posts 66; the total posts 100.
        const int64_t total = 3000000000LL;  // beyond 32 bits
        for (int64_t done : {int64_t{1}, total / 3, total / 3 + 5, 2 * (total / 3), total}) {
            PostProgressIfChanged(d, ids::WM_SORT_PROGRESS, done, total, last);
        }
        return WorkerOutcome{};
    };
    ASSERT_TRUE(doc.LaunchOperation(SortLikeThreadProc, std::make_unique<TestRecord>(), completion.Handle()));
    ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); }));
    std::vector<int64_t> percents;
    for (const auto* m : shell.mainWindow.Find(ids::WM_SORT_PROGRESS)) {
        percents.push_back(m->wParam);
    }
    // The body posts only 33, 66 and 100. A second 100 is still posted after it returns, even
    // though this outcome is not a success.
    EXPECT_EQ(percents, (std::vector<int64_t>{33, 66, 100, 100}));
}

TEST_F(WorkerProtocolTest, StopBeforeStartCancelsWithoutWork)
{
    // The entry now waits for the cancel before the protocol. StopOperation is expected to return
    // true only once stoppedEvent is set and the record is freed, with no completion posted.
    gHoldUntilCancel = true;
    ASSERT_TRUE(doc.LaunchOperation(SortLikeThreadProc, std::make_unique<TestRecord>(), completion.Handle()));
    EXPECT_TRUE(doc.StopOperation());
    EXPECT_EQ(gBodiesRun, 0);
    EXPECT_EQ(doc.operationCode, OP_NONE);
    EXPECT_TRUE(doc.worker.stoppedEvent.IsSet());
    EXPECT_EQ(gRecordsAlive, 0);
    platform::DeliverPostedMessages();
    EXPECT_TRUE(completion.messages.empty()) << "a worker cancelled before its start reports nothing";
    // A stop on an empty slot returns false.
    EXPECT_FALSE(doc.StopOperation()) << "nothing left to stop";
}

TEST_F(WorkerProtocolTest, StopRacingTheFinishAlwaysReturns)
{
    // The body succeeds only if it saw no cancel, so either outcome may be posted in a round.
    gBody = [](CVantrelDoc& d, std::unique_ptr<OperationInfo>&) {
        WorkerOutcome o;
        o.success = !d.worker.CancelRequested();
        return o;
    };
    // Runs 200 rounds. Every third round sleeps 50·(i%7) µs, between 0 and 300 µs, so the stop
    // lands before start, during the body or after the finish. Each StopOperation must return with
    // the slot idle and the record freed.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(doc.LaunchOperation(SortLikeThreadProc, std::make_unique<TestRecord>(), completion.Handle()));
        if (i % 3 == 1) {
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 7)));
        }
        doc.StopOperation();
        EXPECT_EQ(doc.operationCode, OP_NONE);
        EXPECT_FALSE(doc.worker.IsRunning());
        EXPECT_EQ(gRecordsAlive, 0);
    }
    platform::DeliverPostedMessages();
    // Only an upper bound can be checked, because a stop before start posts nothing.
    EXPECT_LE(completion.messages.size(), 200u);
}

TEST_F(WorkerProtocolTest, RelaunchWhileRunningStopsTheRunningOneFirst)
{
    gBody = RunUntilCancelled;
    ASSERT_TRUE(doc.LaunchOperation(SortLikeThreadProc, std::make_unique<TestRecord>(), completion.Handle()));
    // Waits until the first worker holds the slot as OP_SORT before relaunching.
    ASSERT_TRUE(WaitUntil([&] { return doc.operationCode == OP_SORT; }));
    // Launching on a busy slot is expected to stop the running worker first. Its cancel completion
    // is therefore queued before the shuffle's success.
    ASSERT_TRUE(doc.LaunchOperation(ShuffleLikeThreadProc, std::make_unique<TestRecord>(), completion.Handle()));
    ASSERT_TRUE(WaitUntil([&] { return completion.messages.size() == 2; }));
    EXPECT_EQ(completion.messages[0].id, ids::WM_SORT_DONE);
    EXPECT_EQ(completion.messages[0].wParam, 0) << "the stopped operation reports a cancel";
    EXPECT_EQ(completion.messages[1].id, ids::WM_SHUFFLE_DONE);
    EXPECT_EQ(completion.messages[1].wParam, 1);
}

TEST_F(WorkerProtocolTest, RecordTravelsWithTheCompletion)
{
    // Moving the record into the payload leaves the protocol's pointer null, so the protocol no
    // longer frees it and ownership travels with the message.
    gBody = [](CVantrelDoc&, std::unique_ptr<OperationInfo>& record) {
        auto payload = std::make_unique<OperationRecordPayload>();
        payload->record = std::move(record);
        WorkerOutcome o;
        o.success = true;
        o.completion = std::move(payload);
        return o;
    };
    ASSERT_TRUE(doc.LaunchOperation(SortLikeThreadProc, std::make_unique<TestRecord>(), completion.Handle()));
    ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); }));
    // After delivery the recorded message holds the payload. Clearing the messages destroys it and
    // brings the count back to zero.
    EXPECT_EQ(gRecordsAlive, 1) << "the receiver owns the record now";
    auto* payload = dynamic_cast<OperationRecordPayload*>(completion.messages[0].payload.get());
    ASSERT_NE(payload, nullptr);
    EXPECT_NE(dynamic_cast<TestRecord*>(payload->record.get()), nullptr);
    completion.messages.clear();
    EXPECT_EQ(gRecordsAlive, 0);
}

TEST_F(WorkerProtocolTest, ACompletionToAClosedWindowFreesTheRecord)
{
    gBody = [](CVantrelDoc&, std::unique_ptr<OperationInfo>& record) {
        auto payload = std::make_unique<OperationRecordPayload>();
        payload->record = std::move(record);
        WorkerOutcome o;
        o.completion = std::move(payload);
        return o;
    };
    // The window is destroyed at the end of the block, so the handle refers to a closed window.
    // Posting to it must drop the payload and with it the record.
    platform::WindowHandle closed = 0;
    {
        testutil::RecordingWindow gone;
        closed = gone.Handle();
    }
    ASSERT_TRUE(doc.LaunchOperation(SortLikeThreadProc, std::make_unique<TestRecord>(), closed));
    // Waits on IsRunning rather than on a message, since no message can arrive.
    ASSERT_TRUE(WaitUntil([&] { return !doc.worker.IsRunning(); }));
    EXPECT_EQ(gRecordsAlive, 0);
}

TEST_F(WorkerProtocolTest, NoRecordMeansNoWork)
{
    // A null record is expected to end the worker with doneEvent set, without running the body or
    // posting a completion.
    ASSERT_TRUE(doc.LaunchOperation(SortLikeThreadProc, nullptr, completion.Handle()));
    ASSERT_TRUE(WaitUntil([&] { return !doc.worker.IsRunning(); }));
    EXPECT_EQ(gBodiesRun, 0);
    EXPECT_TRUE(doc.worker.doneEvent.IsSet());
    EXPECT_TRUE(completion.messages.empty());
}

TEST_F(WorkerProtocolTest, UnbuiltOperationsEndAsFailed)
{
    // These are the production thread procs. Each is expected to post its own done id with wParam
    // 0 and to set stoppedEvent.
    struct Entry {
        int (*proc)(CVantrelDoc*);
        uint32_t done;
    } const entries[] = {
        {SortThreadProc, ids::WM_SORT_DONE},
        {SaveThreadProc, ids::WM_SAVE_DONE},
        {FillThreadProc, ids::WM_FILL_DONE},
        {ExtractConvertThreadProc, ids::WM_EXTRACT_DONE},
    };
    for (const auto& e : entries) {
        completion.messages.clear();
        ASSERT_TRUE(doc.LaunchOperation(e.proc, std::make_unique<TestRecord>(), completion.Handle()));
        ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); }));
        EXPECT_EQ(completion.messages[0].id, e.done);
        EXPECT_EQ(completion.messages[0].wParam, 0);
        EXPECT_TRUE(doc.worker.stoppedEvent.IsSet());
    }
    // With a null document pointer, both procs return 0.
    EXPECT_EQ(ScanThreadProc(nullptr), 0);
    EXPECT_EQ(SortThreadProc(nullptr), 0);
}

TEST_F(WorkerProtocolTest, WorkersUseTheirSettingsSnapshotAndMemoryWatch)
{
    shell.settings.MemUsageLimit = "1.00  GB";
    // A 1-byte limit makes every check see an excess. The leftover excessCount of 5 checks that
    // launching resets the count: the first check must still return false and only the second
    // reports the limit.
    shell.settings.MemUsageLimitBytes = 1;  // any process exceeds it
    shell.settings.DefaultCellWidth = 77;
    doc.memoryMonitor.excessCount = 5;  // left by an earlier operation
    std::atomic<int> widthSeen{0};
    std::atomic<bool> firstCheck{true};
    std::atomic<bool> secondCheck{false};
    std::atomic<bool> flagAfter{false};
    gBody = [&](CVantrelDoc& d, std::unique_ptr<OperationInfo>&) {
        // WorkerSettings is expected to be a copy taken at launch, so the UI thread's later change
        // to 99 is not seen and 77 is read.
        widthSeen = d.WorkerSettings().DefaultCellWidth;
        bool outOfMemory = false;
        firstCheck = d.CheckMemoryLimit(outOfMemory);
        secondCheck = d.CheckMemoryLimit(outOfMemory);
        // True only if the exceeded check set outOfMemory and also requested a cancel.
        flagAfter = outOfMemory && d.worker.CancelRequested();
        return WorkerOutcome{};
    };
    ASSERT_TRUE(doc.LaunchOperation(SortLikeThreadProc, std::make_unique<TestRecord>(), completion.Handle()));
    shell.settings.DefaultCellWidth = 99;  // the UI thread changes its record meanwhile
    ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); }));
    EXPECT_EQ(widthSeen, 77);
    EXPECT_FALSE(firstCheck) << "one excess is tolerated";
    EXPECT_TRUE(secondCheck);
    EXPECT_TRUE(flagAfter);
}

TEST(WorkerThreadControlTest, DestroyingAControlStopsItsThread)
{
    std::atomic<bool> sawCancel{false};
    {
        WorkerThreadControl control;
        // The thread body first waits on startEvent, as a worker entry does, then spins until
        // cancelled. Leaving the scope destroys the control while the thread runs, and the test
        // expects the destructor to request the cancel and wait for MarkEnded, so sawCancel is
        // already true afterwards.
        ASSERT_TRUE(control.Start([&] {
            control.startEvent.Wait();
            while (!control.CancelRequested()) {
                std::this_thread::sleep_for(1ms);
            }
            sawCancel = true;
            control.MarkEnded();
        }));
    }
    EXPECT_TRUE(sawCancel);
}

}  // namespace
