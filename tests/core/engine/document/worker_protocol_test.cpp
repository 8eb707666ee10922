// The operation slot of a document: the launcher, its typed outcomes, progress, the memory watch, the
// stop, and the races between them.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "engine/document/operation_launcher.h"
#include "engine/document/vantrel_doc.h"
#include "platform/ids.h"
#include "tests/core/deliver_until.h"
#include "tests/core/engine_fakes.h"

namespace {

// Exercises the single operation slot of a CVantrelDoc. LaunchOperation marks the slot busy and
// runs a body on the worker, whose Outcome (kind, text, typed report) arrives as an
// OperationCompletion posted to the given window. Progress goes to the shell's main window, tagged
// with the document id. Completions reach the RecordingWindow only once posted messages are
// delivered, so tests wait through DeliverUntil. gReportsAlive counts live CountedReport objects,
// and TearDown expects it back at zero, which catches a report lost on any path. Separate tests
// cover ProgressPercent's 64-bit arithmetic and WorkerThreadControl's destructor.
std::atomic<int> gReportsAlive{0};

// A report that counts its instances, so that a lost or leaked report shows.
struct CountedReport : FileOperationReport {
    // Construction and destruction move the shared counter, so a report still held by a payload or
    // a thread at TearDown leaves it above zero.
    CountedReport() { ++gReportsAlive; }
    ~CountedReport() override { --gReportsAlive; }
};

// A body that completes at once; the "Sort" name and "result.csv" path are what tests later read
// back through Report<FileOperationReport>().
Outcome Succeed(OperationContext& /*context*/)
{
    auto report = std::make_unique<CountedReport>();
    report->operationName = "Sort";
    report->resultPath = "result.csv";
    return Outcome::Completed(std::move(report));
}

// Blocks until the run is asked to stop, then ends as a cancel.
Outcome RunUntilStopped(OperationContext& context)
{
    // Nothing notifies this condition variable and the predicate is always false, so the
    // stop-token overload of wait returns only once a stop is requested on the run's token.
    std::mutex m;
    std::condition_variable_any never;
    std::unique_lock<std::mutex> lock(m);
    never.wait(lock, context.StopToken(), [] { return false; });
    // The cancel carries a counted report, so a dropped cancellation completion would show in
    // TearDown's count.
    return Outcome::Cancelled({}, std::make_unique<CountedReport>());
}

class WorkerProtocolTest : public ::testing::Test {
protected:
    // The counter is global and outlives each test, so it is reset to zero here.
    void SetUp() override { gReportsAlive = 0; }
    void TearDown() override
    {
        // The order matters. The stop joins any run still going, so its completion has been
        // posted. Delivery then moves that payload into the window's list, and clearing the list
        // destroys the reports before the count is checked; skipping delivery would leave posted
        // reports counted.
        doc.StopOperation();
        platform::DeliverPostedMessages();
        completion.messages.clear();
        EXPECT_EQ(gReportsAlive, 0) << "every report is released by someone";
    }

    // Waits (bounded) until the condition holds, delivering posted messages meanwhile.
    static bool WaitUntil(const std::function<bool()>& condition)
    {
        // Returns false after five seconds instead of hanging, so the ASSERT_TRUE around it fails
        // a stuck run.
        return testutil::DeliverUntil(condition, std::chrono::seconds(5));
    }

    const OperationCompletion* CompletionAt(size_t index) const
    {
        // Null for an index past the recorded messages or for a payload that is not an
        // OperationCompletion, which is why callers assert non-null before use.
        if (index >= completion.messages.size()) {
            return nullptr;
        }
        return dynamic_cast<const OperationCompletion*>(completion.messages[index].payload.get());
    }

    testutil::FakeShell shell;
    testutil::RecordingWindow completion;
    CVantrelDoc doc{&shell};
};

TEST_F(WorkerProtocolTest, ACompletedRunReportsProgressAndCompletesOnAFreeSlot)
{
    int32_t codeSeenByHandler = -1;
    bool runningSeenByHandler = true;
    // Runs when the completion is handled, so the captured code and running flag show the slot's
    // state at that moment rather than after the test's wait.
    completion.onMessage = [&](uint32_t id, int64_t, platform::MessagePayload*) {
        if (id == ids::WM_SORT_DONE) {
            codeSeenByHandler = doc.operationCode;
            runningSeenByHandler = doc.worker.IsRunning();
        }
    };
    ASSERT_TRUE(doc.LaunchOperation(OP_SORT, completion.Handle(), Succeed));
    ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); }));
    // Both captured values start at the opposite of what is expected, so a completion that was
    // never handled fails here too.
    EXPECT_EQ(codeSeenByHandler, OP_NONE) << "the completion arrives on an idle slot";
    EXPECT_FALSE(runningSeenByHandler);
    ASSERT_EQ(completion.messages.size(), 1u);
    EXPECT_EQ(completion.messages[0].id, ids::WM_SORT_DONE);
    // wParam is 1 for a completed run; the failed and cancelled runs below post 0.
    EXPECT_EQ(completion.messages[0].wParam, 1);
    const OperationCompletion* done = CompletionAt(0);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->operation, OP_SORT);
    EXPECT_EQ(done->outcome.kind, OutcomeKind::Completed);
    ASSERT_NE(done->Report<FileOperationReport>(), nullptr);
    EXPECT_EQ(done->Report<FileOperationReport>()->resultPath, "result.csv");
    // Report<T>() yields null when the report is of another type, so a completion's report can be
    // probed by type.
    EXPECT_EQ(done->Report<SplitReport>(), nullptr);

    // Progress goes to the shell's main window, not the completion window; its last message is the
    // final 100 posted by the launcher.
    const auto progress = shell.mainWindow.Find(ids::WM_SORT_PROGRESS);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back()->wParam, 100);
    auto* id = dynamic_cast<DocumentIdPayload*>(progress.back()->payload.get());
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->value, doc.DocumentId());
    EXPECT_EQ(doc.fileIndex.StoredPercent(), 100);
}

TEST_F(WorkerProtocolTest, AThrowingBodyFailsWithItsTextAndFreesTheSlot)
{
    // Each row throws something different from the body and names the failure text expected:
    // bad_alloc gives the memory message, system_error and runtime_error give their what() text,
    // and a thrown non-exception gives "Unexpected error.".
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::string text;
    };
    const Case cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, "Not enough memory to complete the operation."},
        {"disk error",
         [] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "Write failed"); },
         std::system_error(std::make_error_code(std::errc::no_space_on_device), "Write failed").what()},
        {"runtime_error", [] { throw std::runtime_error("Bad row."); }, "Bad row."},
        {"not an exception", [] { throw 42; }, "Unexpected error."},
    };
    for (const Case& c : cases) {
        completion.messages.clear();
        // The case is captured by reference; it outlives the run because the loop waits for the
        // completion before moving on.
        ASSERT_TRUE(doc.LaunchOperation(OP_EXTRACT, completion.Handle(), [&c](OperationContext& context) {
            // Half progress is reported before the throw, so the stored 100 checked below shows
            // the final progress is posted even for a body that throws.
            context.ReportProgress(1, 2);
            c.raise();
            // Not reached, since every raise throws; it gives the lambda its Outcome return type.
            return Outcome::Completed();
        }));
        ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); })) << c.what << ": no completion";
        const OperationCompletion* done = CompletionAt(0);
        ASSERT_NE(done, nullptr) << c.what;
        EXPECT_EQ(completion.messages[0].id, ids::WM_EXTRACT_DONE) << c.what;
        EXPECT_EQ(completion.messages[0].wParam, 0) << c.what;
        EXPECT_EQ(done->outcome.kind, OutcomeKind::Failed) << c.what;
        EXPECT_EQ(done->outcome.text, c.text) << c.what;
        EXPECT_EQ(doc.operationCode, OP_NONE) << c.what;
        EXPECT_FALSE(doc.worker.IsRunning()) << c.what;
        EXPECT_EQ(doc.fileIndex.StoredPercent(), 100) << c.what << ": the final progress is posted";
    }
    // The slot takes the next operation.
    completion.messages.clear();
    // After four failed runs, the same document accepts and completes another launch.
    ASSERT_TRUE(doc.LaunchOperation(OP_SORT, completion.Handle(), Succeed));
    ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); }));
    EXPECT_EQ(CompletionAt(0)->outcome.kind, OutcomeKind::Completed);
}

TEST_F(WorkerProtocolTest, ACancelledRunCompletesAsCancelledAndFreesTheSlot)
{
    // Set by the body, so the stop below reaches a body already waiting rather than one not yet
    // started.
    std::atomic<bool> began{false};
    ASSERT_TRUE(doc.LaunchOperation(OP_SORT, completion.Handle(), [&began](OperationContext& context) {
        began = true;
        return RunUntilStopped(context);
    }));
    EXPECT_EQ(doc.operationCode, OP_SORT) << "busy from the launch on";
    ASSERT_TRUE(WaitUntil([&] { return began.load(); }));
    // True because a run was stopped. On return the slot is idle and the worker joined, before the
    // completion has been delivered.
    EXPECT_TRUE(doc.StopOperation());
    EXPECT_EQ(doc.operationCode, OP_NONE);
    EXPECT_FALSE(doc.worker.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); }));
    EXPECT_EQ(completion.messages[0].wParam, 0);
    ASSERT_NE(CompletionAt(0), nullptr);
    EXPECT_EQ(CompletionAt(0)->outcome.kind, OutcomeKind::Cancelled);
    EXPECT_NE(CompletionAt(0)->Report<CountedReport>(), nullptr);
    EXPECT_FALSE(doc.StopOperation()) << "nothing left to stop";
}

TEST_F(WorkerProtocolTest, EveryLaunchEndsWithExactlyOneCompletionWhateverTheStopRaces)
{
    std::atomic<int> bodiesRun{0};
    // Two hundred launches, each stopped at once and every third after a yield, so the stop lands
    // at varied points: before, during or after the body.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(doc.LaunchOperation(OP_SORT, completion.Handle(), [&bodiesRun](OperationContext& context) {
            ++bodiesRun;
            // A body that sees the stop ends as a cancel; otherwise it completes.
            return context.StopRequested() ? Outcome::Cancelled() : Outcome::Completed();
        }));
        if (i % 3 == 1) {
            std::this_thread::yield();
        }
        // The result is ignored because the run may already have ended.
        doc.StopOperation();
        EXPECT_EQ(doc.operationCode, OP_NONE);
        EXPECT_FALSE(doc.worker.IsRunning());
    }
    // All 200 completions are delivered in one go, and the count shows each launch posted exactly
    // one.
    platform::DeliverPostedMessages();
    ASSERT_EQ(completion.messages.size(), 200u) << "a run stopped before its body began still completes";
    int completed = 0;
    for (size_t i = 0; i < completion.messages.size(); ++i) {
        ASSERT_NE(CompletionAt(i), nullptr);
        const OutcomeKind kind = CompletionAt(i)->outcome.kind;
        // Wherever the stop lands, a run ends as Cancelled or Completed, not Failed.
        EXPECT_NE(kind, OutcomeKind::Failed);
        completed += kind == OutcomeKind::Completed ? 1 : 0;
    }
    // Completions cannot outnumber bodies that ran. For example, if 40 of the 200 runs were
    // stopped before their body began, at most 160 can be Completed.
    EXPECT_LE(completed, bodiesRun.load());
}

TEST_F(WorkerProtocolTest, RelaunchWhileRunningStopsTheRunningOneFirst)
{
    // The first run waits for a stop, so it is still busy when the second launch arrives.
    ASSERT_TRUE(doc.LaunchOperation(OP_SORT, completion.Handle(), RunUntilStopped));
    ASSERT_TRUE(WaitUntil([&] { return doc.operationCode == OP_SORT; }));
    // Launching on a busy slot still succeeds. The running operation is stopped first, so its
    // cancel is posted before the shuffle's completion, in the order checked below.
    ASSERT_TRUE(
        doc.LaunchOperation(OP_SHUFFLE, completion.Handle(), [](OperationContext&) { return Outcome::Completed(); }));
    ASSERT_TRUE(WaitUntil([&] { return completion.messages.size() == 2; }));
    EXPECT_EQ(completion.messages[0].id, ids::WM_SORT_DONE);
    EXPECT_EQ(CompletionAt(0)->outcome.kind, OutcomeKind::Cancelled) << "the stopped operation reports a cancel";
    EXPECT_EQ(completion.messages[1].id, ids::WM_SHUFFLE_DONE);
    EXPECT_EQ(CompletionAt(1)->outcome.kind, OutcomeKind::Completed);
}

TEST_F(WorkerProtocolTest, ACompletionToAClosedWindowFreesItsReport)
{
    // The recording window is destroyed at the end of this block, leaving a handle to a window
    // that no longer exists.
    platform::WindowHandle closed = 0;
    {
        testutil::RecordingWindow gone;
        closed = gone.Handle();
    }
    ASSERT_TRUE(doc.LaunchOperation(OP_SORT, closed, Succeed));
    ASSERT_TRUE(WaitUntil([&] { return !doc.worker.IsRunning(); }));
    // Joining the worker ensures the post to the closed window has been attempted, so the count
    // below shows the undeliverable completion's report was freed.
    doc.StopOperation();  // joins: the post has happened
    EXPECT_EQ(gReportsAlive, 0);
}

TEST_F(WorkerProtocolTest, TheBodyOwnsItsRequestUntilTheSlotIsFree)
{
    // A request that only moves (as one owning a row source's file handle does), held by the body.
    auto request = std::make_unique<CountedReport>();
    int aliveSeenByHandler = -1;
    // Samples the live report count at the moment the completion is handled.
    completion.onMessage = [&](uint32_t, int64_t, platform::MessagePayload*) { aliveSeenByHandler = gReportsAlive; };
    // The body owns the request through a move-only capture, so OperationBody has to accept a
    // callable that cannot be copied.
    ASSERT_TRUE(doc.LaunchOperation(OP_SORT, completion.Handle(), [request = std::move(request)](OperationContext&) {
        // With the request present, the completion carries no report, so the only counted object
        // is the request. The handler seeing 0 therefore shows the body, and the request with it,
        // was destroyed on the worker before the completion was posted.
        return Outcome::Completed(request ? nullptr : std::make_unique<CountedReport>());
    }));
    ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); }));
    EXPECT_EQ(aliveSeenByHandler, 0) << "the request is released on the worker before the completion";
}

TEST_F(WorkerProtocolTest, CodesThatRunNothingAreRefused)
{
    // OP_NONE and OP_JOIN_PENDING name no runnable operation, and an empty OperationBody has
    // nothing to run; each launch returns false and no worker starts.
    EXPECT_FALSE(doc.LaunchOperation(OP_NONE, completion.Handle(), Succeed));
    EXPECT_FALSE(doc.LaunchOperation(OP_JOIN_PENDING, completion.Handle(), Succeed));
    EXPECT_FALSE(doc.LaunchOperation(OP_SORT, completion.Handle(), OperationBody()));
    EXPECT_FALSE(doc.worker.IsRunning());
}

TEST_F(WorkerProtocolTest, OperationsNotBuiltYetRefuseThroughTheLauncher)
{
    struct Case {
        OperationCode code;
        uint32_t done;
        // Checks that the failure completion carries the report type that operation's completion
        // reads, and the operation name where one is set.
        std::function<bool(const OperationCompletion&)> reportFits;
    };
    const Case cases[] = {
        {OP_SORT, ids::WM_SORT_DONE,
         [](const OperationCompletion& c) { return c.Report<FileOperationReport>()->operationName == "Sort"; }},
        {OP_EXTRACT, ids::WM_EXTRACT_DONE,
         [](const OperationCompletion& c) { return c.Report<FileOperationReport>() != nullptr; }},
        {OP_SAVE, ids::WM_SAVE_DONE,
         [](const OperationCompletion& c) { return c.Report<FileOperationReport>() != nullptr; }},
        {OP_SPLIT_EQUALLY, ids::WM_SPLIT_DONE,
         [](const OperationCompletion& c) { return c.Report<SplitReport>() != nullptr; }},
        {OP_COPY_SOURCE, ids::WM_CLIPBOARD_DONE,
         [](const OperationCompletion& c) { return c.Report<ClipboardFailureReport>() != nullptr; }},
        {OP_FILL, ids::WM_FILL_DONE,
         [](const OperationCompletion& c) { return c.Report<FillReport>()->name == "Fill"; }},
        {OP_PASTE, ids::WM_PASTE_DONE, [](const OperationCompletion& c) { return c.Report<PasteReport>() != nullptr; }},
        {OP_SPLIT_JOIN_COLUMN, ids::WM_COLUMN_OP_DONE,
         [](const OperationCompletion& c) { return c.Report<ColumnOpReport>() != nullptr; }},
    };
    for (const Case& c : cases) {
        completion.messages.clear();
        const OperationCode code = c.code;
        ASSERT_TRUE(
            doc.LaunchOperation(code, completion.Handle(), [code](OperationContext&) { return NotAvailable(code); }));
        ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); })) << code;
        EXPECT_EQ(completion.messages[0].id, c.done) << code;
        const OperationCompletion* done = CompletionAt(0);
        ASSERT_NE(done, nullptr) << code;
        EXPECT_EQ(done->outcome.kind, OutcomeKind::Failed) << code;
        EXPECT_EQ(done->outcome.text, kOperationNotAvailable) << code;
        EXPECT_TRUE(c.reportFits(*done)) << code;
    }
}

TEST_F(WorkerProtocolTest, BodiesUseTheirSettingsSnapshotAndMemoryWatch)
{
    // A limit of 1 byte means every memory check sees an excess; the text form is set alongside
    // the byte value.
    shell.settings.MemUsageLimit = "1.00  GB";
    shell.settings.MemUsageLimitBytes = 1;  // any process exceeds it
    shell.settings.DefaultCellWidth = 77;
    // A stale excess count from an earlier run; the first check not tripping shows the launch
    // starts the count afresh.
    doc.memoryMonitor.excessCount = 5;  // left by an earlier operation
    std::atomic<int> widthSeen{0};
    std::atomic<bool> firstCheck{true};
    std::atomic<bool> secondCheck{false};
    std::atomic<bool> stoppedByWatch{false};
    ASSERT_TRUE(doc.LaunchOperation(OP_SORT, completion.Handle(), [&](OperationContext& context) {
        // Settings() is the snapshot taken at launch, so the change to 99 made below on this
        // thread is not seen and 77 is read.
        widthSeen = context.Settings().DefaultCellWidth;
        // The first excess is tolerated and returns false; the second returns true and trips the
        // watch.
        firstCheck = context.CheckMemoryLimit();
        secondCheck = context.CheckMemoryLimit();
        // Once tripped, the watch both marks the run out of memory and requests its stop.
        stoppedByWatch = context.OutOfMemory() && context.StopRequested();
        return Outcome::Cancelled(std::string("\n") + kMemoryLimitMessage);
    }));
    shell.settings.DefaultCellWidth = 99;  // the UI thread changes its record meanwhile
    ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); }));
    EXPECT_EQ(widthSeen, 77);
    EXPECT_FALSE(firstCheck) << "one excess is tolerated";
    EXPECT_TRUE(secondCheck);
    EXPECT_TRUE(stoppedByWatch);
    EXPECT_EQ(CompletionAt(0)->outcome.kind, OutcomeKind::Cancelled);
}

TEST_F(WorkerProtocolTest, ProgressIsPostedOnlyWhenThePercentChanges)
{
    ASSERT_TRUE(doc.LaunchOperation(OP_SORT, completion.Handle(), [](OperationContext& context) {
        // 3,000,000,000 exceeds the 32-bit maximum of 2,147,483,647, so the percent has to be
        // computed in 64 bits.
        const int64_t total = 3000000000LL;  // beyond 32 bits
        // In order, 1 gives 0, 1,000,000,000 gives 33, 1,000,000,005 stays 33, 2,000,000,000 gives
        // 66, 2,000,000,001 stays 66, and 3,000,000,000 gives 100. The repeats post nothing.
        for (int64_t done : {int64_t{1}, total / 3, total / 3 + 5, 2 * (total / 3), 2 * (total / 3) + 1, total}) {
            context.ReportProgress(done, total);
        }
        return Outcome::Completed();
    }));
    ASSERT_TRUE(WaitUntil([&] { return !completion.messages.empty(); }));
    std::vector<int64_t> percents;
    for (const auto* m : shell.mainWindow.Find(ids::WM_SORT_PROGRESS)) {
        percents.push_back(m->wParam);
    }
    // 0 for the first row, then each change once, then the launcher's final 100.
    EXPECT_EQ(percents, (std::vector<int64_t>{0, 33, 66, 100, 100}));
}

TEST(ProgressPercent, Is64BitAndClamped)
{
    // The cases set the rules: a zero total gives 0, a negative done gives 0, done above total
    // clamps to 100, and results truncate, so 2,999,999,999 of 3,000,000,000 is 99.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t done;
        int64_t total;
        int32_t percent;
    } const cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {-3, 10, 0},
        {1, 3000000000LL, 0},
        {1500000000LL, 3000000000LL, 50},
        {2999999999LL, 3000000000LL, 99},
        {3000000000LL, 3000000000LL, 100},
        {7000000000LL, 3000000000LL, 100},
        {kMax / 2, kMax, 49},  // a product near the 64-bit limit must not wrap
        {kMax - 1, kMax, 99},
        {kMax / 100 + 1, kMax, 1},  // done * 100 just past the 64-bit limit
    };
    // kMax is odd, so kMax / 2 is just under half and truncates to 49. kMax / 100 + 1 times 100
    // passes the int64 maximum while the true share is just over one percent, so 1 is returned
    // only if that product does not wrap.
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
    }
}

TEST_F(WorkerProtocolTest, AScanDoesNotStartWhileAWorkerRuns)
{
    ASSERT_TRUE(doc.LaunchOperation(OP_SORT, completion.Handle(), RunUntilStopped));
    // At once after the launch, before the body has set its code: the window a second view's start
    // message or the pause command could use.
    EXPECT_FALSE(doc.StartScanThread());
    EXPECT_FALSE(doc.ScanThreadActive());
    // Once the body has set its code, the pause command given during the run must leave the scan
    // stopped.
    ASSERT_TRUE(WaitUntil([&] { return doc.operationCode == OP_SORT; }));
    doc.OnPauseScan();
    EXPECT_FALSE(doc.ScanThreadActive());
    doc.StopOperation();
    // After StopOperation frees the slot the scan can start; it is stopped again so TearDown finds
    // no scan thread.
    ASSERT_TRUE(doc.StartScanThread()) << "the free slot lets the scan start again";
    doc.StopScanThread();
}

TEST(WorkerThreadControlTest, DestroyingAControlStopsItsThread)
{
    std::atomic<bool> sawStop{false};
    {
        WorkerThreadControl control;
        // The body waits on the control's own stop token. sawStop being true after the block shows
        // the destructor requested the stop and did not return before the body finished.
        ASSERT_TRUE(control.Start([&] {
            std::mutex m;
            std::condition_variable_any never;
            std::unique_lock<std::mutex> lock(m);
            never.wait(lock, control.StopToken(), [] { return false; });
            sawStop = true;
            control.MarkEnded();
        }));
    }
    EXPECT_TRUE(sawStop);
}

}  // namespace
