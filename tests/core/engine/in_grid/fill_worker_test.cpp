// Fill and clear on the document's worker: progress, cancel, the memory watch's cadence, and painting
// reading the overlay while the fill writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "engine/document/operation_results.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/fill_worker.h"
#include "engine/in_grid/op_records.h"
#include "platform/ids.h"
#include "tests/core/deliver_until.h"
#include "tests/core/engine_fakes.h"

namespace {

// Fixture around a document whose fill and clear run on its worker; the messages the worker posts
// are recorded on the fake shell's main window, where the helpers below read them.
class FillWorkerTest : public ::testing::Test {
protected:
    FillWorkerTest()
    {
        // Sizes the document so every area the tests fill lies inside it: the largest reaches row
        // 200,000, and the widest reaches column 200.
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index->rowCount = 2000000;
        index->columnCount = 300;
    }
    ~FillWorkerTest() override
    {
        // Stops any running operation and drains its posted messages while the shell and the
        // document still exist.
        doc.StopOperation();
        platform::DeliverPostedMessages();
    }

    bool WaitForCompletion() const
    {
        // Returns what DeliverUntil returns, so a fill that never posts its done message fails the
        // caller's assertion instead of hanging it.
        return testutil::DeliverUntil([this] { return !shell.mainWindow.Find(ids::WM_FILL_DONE).empty(); });
    }

    const OperationCompletion* Completion() const
    {
        const auto done = shell.mainWindow.Find(ids::WM_FILL_DONE);
        // Takes the first done message; dynamic_cast gives null when its payload is not an
        // OperationCompletion.
        return done.empty() ? nullptr : dynamic_cast<const OperationCompletion*>(done.front()->payload.get());
    }

    std::vector<int64_t> ProgressPercents() const
    {
        std::vector<int64_t> percents;
        for (const auto* m : shell.mainWindow.Find(ids::WM_FILL_PROGRESS)) {
            // The percent travels in wParam; the vector keeps the posting order, so tests can
            // check it only rises.
            percents.push_back(m->wParam);
        }
        return percents;
    }

    // Builds the request that the FillRun tests hand straight to the body, without StartFillWorker
    // or its messages.
    CFillInfo Request(const CGridSelection& area, std::string text = "x")
    {
        CFillInfo request;
        request.document = doc.DocumentId();
        request.area = area;
        request.fillText = std::move(text);
        request.operationName = "Paste";
        return request;
    }

    testutil::FakeShell shell;
    CVantrelDoc doc{&shell};
};

TEST_F(FillWorkerTest, ProgressIsPostedOnlyForMoreThanAThousandRows)
{
    struct Case {
        int32_t rows;
        bool progress;
    };
    // The threshold is strict: 1000 rows post no progress, 1001 do.
    for (const Case c : {Case{500, false}, Case{1000, false}, Case{1001, true}, Case{5000, true}}) {
        // Completion() reads the first done message, so earlier cases' messages and edits must go
        // before each new run.
        shell.mainWindow.messages.clear();
        doc.overlay.ClearEdits();
        // Dragged from the bottom right to the top left: every cell of the rectangle is filled.
        ASSERT_TRUE(StartFillWorker(doc, CGridSelection(3, c.rows, 2, 1), "v", "Delete"));
        EXPECT_TRUE(shell.cutCopy.inUse);
        ASSERT_TRUE(WaitForCompletion()) << c.rows;
        const OperationCompletion* done = Completion();
        ASSERT_NE(done, nullptr);
        EXPECT_TRUE(done->Succeeded()) << c.rows;
        EXPECT_EQ(shell.mainWindow.Find(ids::WM_FILL_DONE).size(), 1u);
        const FillReport* report = done->Report<FillReport>();
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->rowsProcessed, c.rows);
        // The reversed drag comes back normalized: (3, rows, 2, 1) is reported as (2, 1, 3, rows).
        EXPECT_EQ(report->rect, CGridSelection(2, 1, 3, c.rows));
        EXPECT_FALSE(report->completesCut) << "a clear never completes a pending cut";
        EXPECT_EQ(report->name, "Delete");
        const std::vector<int64_t> percents = ProgressPercents();
        if (c.progress) {
            ASSERT_FALSE(percents.empty()) << c.rows;
            EXPECT_EQ(percents.back(), 100);
            EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        } else {
            EXPECT_TRUE(percents.empty()) << c.rows << " rows posted " << percents.size();
        }
        // The two corners hold the text, while column 4 and row rows+1 stay untouched; the edited
        // count is per row, so two filled columns still give rows, not 2 × rows.
        EXPECT_EQ(doc.overlay.EditAt(2, 1), std::optional<std::string>("v"));
        EXPECT_EQ(doc.overlay.EditAt(3, c.rows), std::optional<std::string>("v"));
        EXPECT_EQ(doc.overlay.EditAt(4, 1), std::nullopt);
        EXPECT_EQ(doc.overlay.EditAt(2, c.rows + 1), std::nullopt);
        EXPECT_EQ(doc.overlay.EditedRowCount(), static_cast<size_t>(c.rows));
    }
}

TEST_F(FillWorkerTest, ClearingACellWithoutAnEditStoresAnEmptyEdit)
{
    // With no selection the clear is refused and nothing is launched.
    EXPECT_FALSE(OnClearContents(doc)) << "nothing selected";
    doc.viewState.selection = CGridSelection(1, 1, 1, 1);
    ASSERT_TRUE(OnClearContents(doc));
    ASSERT_TRUE(WaitForCompletion());
    // An empty edit differs from no edit: EditAt gives "" rather than nullopt.
    EXPECT_EQ(doc.overlay.EditAt(1, 1), std::optional<std::string>(""));
}

TEST_F(FillWorkerTest, ACancelKeepsTheRowsDoneAndReportsHowFarItGot)
{
    const CFillInfo request = Request(CGridSelection(1, 1, 1, 200000));
    std::stop_source stop;
    // The progress callback requests the stop itself, so the cancel lands while rows remain;
    // 200,000 rows leave room for that.
    OperationContext context(
        stop.get_token(), shell.settings, doc.memoryMonitor, [&] { stop.request_stop(); },
        [&](int32_t percent) {
            if (percent >= 10) {
                stop.request_stop();  // Esc while the fill runs
            }
        });
    const Outcome outcome = FillRun(request, doc.overlay, context);
    ASSERT_EQ(outcome.kind, OutcomeKind::Cancelled);
    const auto* report = dynamic_cast<const FillReport*>(outcome.report.get());
    ASSERT_NE(report, nullptr);
    EXPECT_GT(report->rowsProcessed, 0);
    EXPECT_LT(report->rowsProcessed, 200000);
    EXPECT_FALSE(report->outOfMemory);
    const auto done = static_cast<int32_t>(report->rowsProcessed);
    // The kept rows are contiguous from row 1: row `done` is filled and row `done + 1` is not.
    EXPECT_EQ(doc.overlay.EditAt(1, done), std::optional<std::string>("x"));
    EXPECT_EQ(doc.overlay.EditAt(1, done + 1), std::nullopt);
    EXPECT_EQ(doc.overlay.EditedRowCount(), static_cast<size_t>(done));
}

TEST_F(FillWorkerTest, TheMemoryWatchRunsEveryTenThousandRowsOrMillionCellsAndStopsAtTheSecondExcess)
{
    struct Case {
        const char* name;
        CGridSelection area;
        uint64_t privateBytes;
        int expectedWatches;
        OutcomeKind kind;
    };
    // Any reported size above 1000 bytes counts as an excess.
    shell.settings.MemUsageLimit = "1";
    shell.settings.MemUsageLimitBytes = 1000;
    // The expected counts fit a watch before the first row plus one at each step: narrow 0, 10,000
    // and 20,000; wide 0, 5,000 and 10,000; over the limit, the excesses at 0 and 10,000 stop it
    // with 10,000 rows done.
    const Case cases[] = {
        {"narrow: by rows", CGridSelection(1, 1, 1, 25000), 10, 3, OutcomeKind::Completed},
        // 200 cells a row: every 5,000 rows (a watch by rows alone would run twice).
        {"wide: by cells", CGridSelection(1, 1, 200, 12000), 10, 3, OutcomeKind::Completed},
        {"over the limit: stops at the second watch", CGridSelection(1, 1, 1, 25000), 5000, 2, OutcomeKind::Cancelled},
    };
    for (const Case& c : cases) {
        doc.overlay.ClearEdits();
        // The excess count lives on the document's monitor, so each case resets it to start from
        // zero.
        doc.memoryMonitor.excessCount = 0;
        int watches = 0;
        std::stop_source stop;
        OperationContext context(
            stop.get_token(), shell.settings, doc.memoryMonitor, [&] { stop.request_stop(); }, [](int32_t) {},
            [&](uint64_t& bytes) {
                ++watches;
                bytes = c.privateBytes;
                // Returning true reports the query as successful, with `bytes` as the reading.
                return true;
            });
        const Outcome outcome = FillRun(Request(c.area), doc.overlay, context);
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(watches, c.expectedWatches) << c.name;
        const auto* report = dynamic_cast<const FillReport*>(outcome.report.get());
        ASSERT_NE(report, nullptr);
        if (c.kind == OutcomeKind::Cancelled) {
            EXPECT_TRUE(report->outOfMemory) << c.name;
            EXPECT_EQ(report->rowsProcessed, 10000) << c.name << ": the rows before the second watch stay filled";
            EXPECT_NE(outcome.text.find("memory usage limit"), std::string::npos) << c.name;
        }
    }
}

TEST_F(FillWorkerTest, PaintingReadsTheOverlayWhileAFillWritesIt)
{
    // A reader standing in for the grid's painting: shared holds and map lookups while the worker stores.
    std::atomic<bool> painting{true};
    std::atomic<int64_t> seen{0};
    // The painter must be stopped and joined before any ASSERT can return; a joinable std::thread
    // destroyed on that path calls std::terminate.
    std::thread painter([&] {
        while (painting.load()) {
            // Each pass takes a fresh shared hold per lookup; the step of 997 samples about fifty
            // rows across the area.
            for (int32_t row = 1; row <= 50000; row += 997) {
                const EditOverlay::Reader edits = doc.overlay.Read();
                if (edits.FindEdit(edits.RowIdentity(row), edits.ColumnIdentity(2)).has_value()) {
                    seen.fetch_add(1);
                }
            }
            (void)doc.overlay.EditAt(2, 7);
        }
    });
    ASSERT_TRUE(StartFillWorker(doc, CGridSelection(1, 1, 3, 50000), "paint", "Delete"));
    const bool finished = WaitForCompletion();
    painting = false;
    painter.join();
    ASSERT_TRUE(finished);
    ASSERT_NE(Completion(), nullptr);
    EXPECT_TRUE(Completion()->Succeeded());
    // Rows 1 to 50,000 are each edited, across all three columns, despite the concurrent reads.
    EXPECT_EQ(doc.overlay.EditedRowCount(), 50000u);
}

}  // namespace
