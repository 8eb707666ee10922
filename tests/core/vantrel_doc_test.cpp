// The document object: lifecycle, per-file view settings, bookmarks command, cell text and view cells.
#include "engine/vantrel_doc.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "engine_fakes.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "platform_temp_dir.h"

namespace {

// Each test gets its own FakeShell; TearDown delivers whatever the test left posted while the
// fixture, and so the shell, still exists.
class DocTest : public ::testing::Test {
protected:
    void TearDown() override { platform::DeliverPostedMessages(); }

    testutil::FakeShell shell;
};

// Checks the defaults of a fresh document, then sets many fields away from them and expects
// ResetFileState to bring each one back.
TEST_F(DocTest, ConstructionAndReset)
{
    CVantrelDoc doc(&shell);
    EXPECT_EQ(doc.topLeftCell, CGridCell(1, 1));
    EXPECT_EQ(doc.lineEnding, "\r\n");
    EXPECT_EQ(doc.transformationState.value, -1);
    EXPECT_EQ(doc.operationCode, OP_NONE);
    EXPECT_FALSE(doc.worker.IsRunning());
    EXPECT_EQ(doc.worker.progressWindow, shell.mainWindow.Handle());
    EXPECT_EQ(doc.context.version, 26);
    EXPECT_TRUE(doc.context.changed);
    EXPECT_FALSE(doc.ScanThreadActive());

    {
        // The row and column counts and the scan fields are written under doc.lock, the same mutex
        // the cell tests below hold when installing an index.
        std::lock_guard<std::mutex> g(doc.lock);
        doc.rowCount = 500;
        doc.columnCount = 9;
        doc.scanComplete = false;
        doc.scanState = SCAN_PAUSED;
    }
    doc.freezeFirstRow = true;
    doc.columnLimitReached = true;
    doc.topLeftCell = CGridCell(4, 40);
    doc.caseColumns.upperColumns.push_back(2);
    doc.recordIdColumn.columnId = -1;
    doc.eolCounts.lfCount = 3;
    // The expectations below cover every field changed above; columnConsistency is only checked to
    // read 3 after the reset.
    doc.ResetFileState();
    EXPECT_EQ(doc.rowCount, 0);
    EXPECT_EQ(doc.columnCount, 1);
    EXPECT_TRUE(doc.scanComplete);
    EXPECT_EQ(doc.GetScanState(), SCAN_IDLE);
    EXPECT_FALSE(doc.freezeFirstRow);
    EXPECT_FALSE(doc.columnLimitReached);
    EXPECT_EQ(doc.topLeftCell, CGridCell(1, 1));
    EXPECT_TRUE(doc.caseColumns.Empty());
    EXPECT_EQ(doc.recordIdColumn.columnId, 0);
    EXPECT_EQ(doc.columnConsistency.load(), 3);
    EXPECT_EQ(doc.eolCounts, CEolChars());
}

// OnNewDocument returns false: a document needs a file. Both documents are destroyed without ever
// opening one.
TEST_F(DocTest, NewEmptyDocumentIsRefusedAndNeverOpenedOnesDestroyCleanly)
{
    // Readers keep their own scratch, so the document holds no large buffer of its own.
    EXPECT_LT(sizeof(CVantrelDoc), 16u * 1024u);
    auto doc = std::make_unique<CVantrelDoc>(&shell);
    EXPECT_FALSE(doc->OnNewDocument());
    doc.reset();
    // A temporary document of a worker: no shell, no file, built on the heap of the worker.
    auto temporary = std::make_unique<CVantrelDoc>();
    // A document built without a shell still answers sizes, here the default width of 64.
    EXPECT_EQ(temporary->GetColumnWidth(3), 64);
    temporary.reset();
}

// StartScanThread returns true on a second call after StopScanThread, so an ended scan does not
// block a new one.
TEST_F(DocTest, AScanStartsOnlyWhenNoneRunsAndNeverWaitsForOne)
{
    CVantrelDoc doc(&shell);
    // Without an index the scan ends at once; a second start joins the ended thread and starts anew.
    ASSERT_TRUE(doc.StartScanThread());
    doc.StopScanThread();
    EXPECT_FALSE(doc.ScanThreadActive());
    ASSERT_TRUE(doc.StartScanThread());
    doc.StopScanThread();
    EXPECT_FALSE(doc.ScanThreadActive());
    EXPECT_EQ(doc.GetScanState(), SCAN_IDLE) << "an empty index counts as complete";
}

// An unset column width is read from shell.settings.DefaultCellWidth at each call: changing the
// default to 80 moves column 6 but not column 5, which was set to 120.
TEST_F(DocTest, SizesFollowTheDefaultsUntilSet)
{
    CVantrelDoc doc(&shell);
    EXPECT_EQ(doc.GetColumnWidth(5), 64);
    EXPECT_EQ(doc.GetRowHeight(0), 18);
    doc.context.changed = false;
    doc.SetColumnWidth(5, 120);
    doc.SetColumnWidth(0, 40);  // the row-number strip is stored like any column
    EXPECT_TRUE(doc.context.changed);
    shell.settings.DefaultCellWidth = 80;
    EXPECT_EQ(doc.GetColumnWidth(5), 120);
    EXPECT_EQ(doc.GetColumnWidth(6), 80) << "unsized columns follow the default";
    EXPECT_EQ(doc.GetColumnWidth(0), 40);

    // With ContextSaveRowHeights at 0 a row height still applies to the view but does not set
    // context.changed.
    shell.settings.ContextSaveRowHeights = 0;
    doc.context.changed = false;
    doc.SetRowHeight(3, 30);
    EXPECT_FALSE(doc.context.changed) << "row heights that are not stored do not change the side-car";
    EXPECT_EQ(doc.GetRowHeight(3), 30);
    doc.ResetRowHeight(3);
    EXPECT_EQ(doc.GetRowHeight(3), 18);
    // After ResetAllColumnWidths column 5 follows the current default of 80 again.
    doc.ResetAllColumnWidths();
    EXPECT_EQ(doc.GetColumnWidth(5), 80);
}

// Freeze-first-row is disabled while rowCount is 0; once rows exist, each toggle sets
// context.changed and sends one hint to every added view.
TEST_F(DocTest, ViewFlagTogglesAndTheirEnabling)
{
    CVantrelDoc doc(&shell);
    testutil::FakeView view;
    doc.AddView(&view);
    EXPECT_FALSE(doc.GetFreezeFirstRowState().enabled) << "no rows yet";
    {
        std::lock_guard<std::mutex> g(doc.lock);
        doc.rowCount = 10;
        doc.columnCount = 3;
    }
    EXPECT_TRUE(doc.GetWrapTextState().enabled);
    doc.context.changed = false;
    doc.OnToggleFreezeFirstRow();
    doc.OnToggleWrapText();
    doc.OnToggleExpandTabs();
    EXPECT_TRUE(doc.context.changed);
    EXPECT_TRUE(doc.GetFreezeFirstRowState().checked);
    EXPECT_TRUE(doc.GetWrapTextState().checked);
    EXPECT_TRUE(doc.GetExpandTabsState().checked);
    // The freeze toggle sends HINT_FREEZE_CHANGED; the wrap and tab toggles each send hint 0.
    EXPECT_EQ(view.hints, (std::vector<int>{ids::HINT_FREEZE_CHANGED, 0, 0}));
    doc.editingDisabled = true;
    EXPECT_FALSE(doc.GetExpandTabsState().enabled);
    doc.editingDisabled = false;
    doc.isPreviewFile = true;
    // Expand-tabs is disabled both when editing is disabled and for a preview file.
    EXPECT_FALSE(doc.GetExpandTabsState().enabled);
    doc.RemoveView(&view);
    // A removed view gets no more hints, so the count stays at 3.
    doc.OnToggleWrapText();
    EXPECT_EQ(view.hints.size(), 3u);
}

// The scripted message box answers in the order answers are pushed; the first answer, No, must
// leave the bookmarks and the views untouched.
TEST_F(DocTest, RemoveAllBookmarksAsksFirst)
{
    platform::ScriptedMessageBox boxes;
    platform::ScopedMessageBoxService scoped(&boxes);
    CVantrelDoc doc(&shell);
    testutil::FakeView view;
    doc.AddView(&view);
    doc.bookmarks.Add(5, 2);
    doc.bookmarks.Add(3, 9);
    // HasBookmarkAt takes the two numbers in the opposite order to bookmarks.Add.
    EXPECT_TRUE(doc.HasBookmarkAt(2, 5));

    boxes.PushAnswer(platform::IDNO);
    doc.OnRemoveAllBookmarks();
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "Remove all bookmarks from this file?");
    EXPECT_EQ(boxes.Calls()[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
    EXPECT_EQ(doc.bookmarks.Count(), 2);
    EXPECT_TRUE(view.hints.empty());

    doc.context.changed = false;
    boxes.PushAnswer(platform::IDYES);
    // A Yes clears both bookmarks, tells the shell once, marks the side-car changed and sends
    // HINT_BOOKMARKS_CLEARED.
    doc.OnRemoveAllBookmarks();
    EXPECT_EQ(doc.bookmarks.Count(), 0);
    EXPECT_EQ(shell.bookmarksCleared, 1);
    EXPECT_TRUE(doc.context.changed);
    EXPECT_EQ(view.hints, std::vector<int>{ids::HINT_BOOKMARKS_CLEARED});

    // ClearBookmarks returns how many were removed; with ContextSaveBookmarks at 0 the removal
    // does not set context.changed.
    shell.settings.ContextSaveBookmarks = 0;
    doc.bookmarks.Add(1, 1);
    doc.context.changed = false;
    EXPECT_EQ(doc.ClearBookmarks(), 1);
    EXPECT_FALSE(doc.context.changed);
}

// The base is ten to the number of digits of rows less one, and 0 when that is 0 or less: 11 rows
// give 10, two digits, so 100; 1001 rows give 1000, so 10000. The last case needs 64 bits.
TEST(RecordId, BaseFollowsTheDigitsOfTheRowCountLessOne)
{
    struct Case {
        int32_t rows;
        int64_t base;
    } const cases[] = {{0, 0}, {1, 0}, {2, 10}, {10, 10}, {11, 100}, {100, 100}, {101, 1000}, {500, 1000}, {1000, 1000},
                       {1001, 10000}, {2000000000, 10000000000}};
    for (const auto& c : cases) {
        EXPECT_EQ(CVantrelDoc::RecordIdBase(c.rows), c.base) << c.rows;
    }
}

// Cell access over a real file and a hand-made index.
class DocCellsTest : public ::testing::Test {
protected:
    // Writes the bytes to a real file, opens it as the main file and sets the rule, then installs
    // the hand-made index under doc.lock; rowCount is taken from the last segment's lastRow.
    void Open(const std::string& bytes, const char* ruleString, std::vector<CSegmentOffset> segments, int32_t columns)
    {
        path = dir.File("cells.csv");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        ASSERT_TRUE(doc.mainFile.Open(path));
        doc.rule = CParsingRule(std::string_view(ruleString));
        std::lock_guard<std::mutex> g(doc.lock);
        doc.rowIndex = std::move(segments);
        doc.rowCount = doc.rowIndex.empty() ? 0 : doc.rowIndex.back().lastRow;
        doc.columnCount = columns;
    }

    // A segment of the row index: its first row and byte offset, its last row and its length in
    // bytes.
    static CSegmentOffset Segment(int32_t first, int64_t offset, int32_t last, int32_t length)
    {
        CSegmentOffset s(first, offset);
        s.lastRow = last;
        s.byteLength = length;
        return s;
    }

    std::string Text(int32_t column, int32_t row, const CellRangeMap& cells, bool withEdits = true,
                     bool* flag = nullptr)
    {
        CellText t;
        if (!doc.GetCellText(column, row, cells, t, scratch, withEdits, false)) {
            return "<none>";
        }
        if (flag != nullptr) {
            *flag = t.flag;
        }
        return std::string(t.View());
    }

    testutil::ScopedTempDir dir;
    testutil::FakeShell shell;
    CVantrelDoc doc{&shell};
    CellScratch scratch;
    std::string path;
};

// Given to CParsingRule; the tests below expect comma-separated fields where double quotes keep
// commas and line breaks inside a field.
constexpr const char* kCommaQuoted = "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,";

TEST_F(DocCellsTest, ViewCellsComeFromTheRowsSegment)
{
    // Rows 1-2 in segment 0, rows 3-4 in segment 1.
    const std::string bytes = "name,value\r\n\"a,1\",x\r\nb,\"multi\r\nline\"\r\nc,z";
    // "name,value\r\n" is 12 bytes and "\"a,1\",x\r\n" is 9, so segment 0 is bytes 0 to 20 and
    // segment 1 starts at 21.
    Open(bytes, kCommaQuoted, {Segment(1, 0, 2, 21), Segment(3, 21, 4, static_cast<int32_t>(bytes.size()) - 21)}, 2);
    CellRangeMap cells;
    int32_t last = 0;
    // Asking for rows 1 to 4 from row 1 only fills rows 1 and 2: the fetch never crosses the end
    // of the starting row's segment, and last reports where it stopped.
    ASSERT_TRUE(doc.GetRowCellsForView(CGridSelection(1, 1, 2, 4), 1, last, cells));
    EXPECT_EQ(last, 2) << "stops at the end of the first row's segment";
    EXPECT_EQ(Text(1, 2, cells), "a,1");
    EXPECT_EQ(Text(2, 1, cells), "value");
    EXPECT_TRUE(doc.mainReadBuffer.HasHeaderLine());
    EXPECT_EQ(std::string(doc.mainReadBuffer.HeaderLine()), "name,value");
    doc.ParseHeaderRow();
    ASSERT_EQ(doc.mainReadBuffer.headerCells.size(), 2u);
    EXPECT_EQ((doc.mainReadBuffer.headerCells.at({1, 1}).View()), "name");

    // This selection holds column 2 only, so column 1 is not put in the map.
    ASSERT_TRUE(doc.GetRowCellsForView(CGridSelection(2, 1, 2, 4), 3, last, cells));
    EXPECT_EQ(last, 4);
    EXPECT_EQ(Text(2, 3, cells), "multi\r\nline");
    EXPECT_EQ(Text(2, 4, cells), "z");
    EXPECT_EQ(Text(1, 4, cells), "<none>") << "column 1 was not asked for";

    // Rows 5 and 6 lie past the 4 indexed rows, so the fetch fails.
    EXPECT_FALSE(doc.GetRowCellsForView(CGridSelection(1, 5, 2, 6), 5, last, cells)) << "beyond the index";

    // With the first row frozen, fetching rows 3 and 4 still makes the header available:
    // GetCellText with its last argument true returns header text whatever row it is given.
    doc.freezeFirstRow = true;
    ASSERT_TRUE(doc.GetRowCellsForView(CGridSelection(1, 3, 2, 4), 3, last, cells));
    CellText header;
    ASSERT_TRUE(doc.GetCellText(2, 99, cells, header, scratch, true, true));
    EXPECT_EQ(header.View(), "value");
}

TEST_F(DocCellsTest, TheWorkerHandleIsOpenedOnTheSamePath)
{
    // The file holds a NUL byte; ReplaceNullsWith only affects the worker's handle and read
    // buffer, not the main file.
    Open(std::string("a\0b\n", 4), kCommaQuoted, {Segment(1, 0, 1, 4)}, 1);
    shell.settings.ReplaceNullsWith = '#';
    ASSERT_TRUE(doc.EnsureWorkerFileOpen(shell.settings));
    EXPECT_EQ(doc.workerFile.Path(), path);
    ASSERT_TRUE(doc.LoadSegment(0, doc.workerFile, doc.workerReadBuffer, false));
    EXPECT_EQ(doc.workerReadBuffer.View(), "a#b\n");
    EXPECT_TRUE(doc.workerFile.replacedChars);
    EXPECT_FALSE(doc.mainFile.replacedChars);
    // The index has one segment, so segment 1 cannot be loaded.
    EXPECT_FALSE(doc.LoadSegment(1, doc.workerFile, doc.workerReadBuffer, true)) << "no such segment";
}

// With one column the delimiter is not split on: "c,d" is a single cell.
TEST_F(DocCellsTest, OneColumnRowsAreStoredWhole)
{
    const std::string bytes = "a,b\nc,d\n";
    Open(bytes, kCommaQuoted, {Segment(1, 0, 2, 8)}, 1);
    CellRangeMap cells;
    int32_t last = 0;
    ASSERT_TRUE(doc.GetRowCellsForView(CGridSelection(1, 1, 1, 2), 1, last, cells));
    EXPECT_EQ(Text(1, 2, cells), "c,d");
}

TEST_F(DocCellsTest, MappedRowsAndColumnsAreTranslated)
{
    const std::string bytes = "h1,h2,h3\nr2a,r2b,r2c\nr3a,r3b,r3c\n";
    Open(bytes, kCommaQuoted, {Segment(1, 0, 3, static_cast<int32_t>(bytes.size()))}, 3);
    {
        std::unique_lock<std::shared_mutex> g(doc.editLock);
        doc.rowColMap.active = true;
        // rowMap and columnMap are indexed by grid position and give file positions; -1 marks an
        // inserted row.
        doc.rowColMap.rowMap = {0, 1, 3, -1, 2};  // grid row 2 shows file row 3, row 3 an inserted row
        doc.rowColMap.columnMap = {0, 3, 1};       // grid column 1 shows file column 3
        // An edit of an inserted row is keyed by file row -1 and file column 1, which grid column
        // 2 shows.
        doc.editedCells[-1][1] = "new";
    }
    CellRangeMap cells;
    int32_t last = 0;
    ASSERT_TRUE(doc.GetRowCellsForView(CGridSelection(1, 1, 2, 4), 1, last, cells));
    EXPECT_EQ(last, 4);
    // Grid column 1, row 2 maps to file column 3, row 3, so r3c; grid column 2, row 4 maps to file
    // column 1, row 2, so r2a.
    EXPECT_EQ(Text(1, 2, cells), "r3c");
    EXPECT_EQ(Text(2, 4, cells), "r2a");
    EXPECT_EQ(Text(2, 3, cells), "new");
    EXPECT_EQ(Text(1, 3, cells), "") << "an inserted row shows empty cells";
    EXPECT_EQ(Text(1, 9, cells), "<none>");
}

// Case transforms apply to the cells of their listed column only and set the flag; an edit
// replaces the text, and the file's text is still transformed when edits are left out.
TEST_F(DocCellsTest, EditsAndTransformations)
{
    const std::string bytes = "hello wORLD,x\n";
    Open(bytes, kCommaQuoted, {Segment(1, 0, 1, static_cast<int32_t>(bytes.size()))}, 2);
    CellRangeMap cells;
    int32_t last = 0;
    ASSERT_TRUE(doc.GetRowCellsForView(CGridSelection(1, 1, 2, 1), 1, last, cells));
    bool flag = true;
    EXPECT_EQ(Text(1, 1, cells, true, &flag), "hello wORLD");
    EXPECT_FALSE(flag);

    struct Case {
        int kind;
        const char* expected;
    } const cases[] = {{1, "Hello World"}, {2, "HELLO WORLD"}, {3, "hello world"}};
    for (const auto& c : cases) {
        {
            std::unique_lock<std::shared_mutex> g(doc.editLock);
            doc.caseColumns.Clear();
            (c.kind == 1 ? doc.caseColumns.properColumns
                         : c.kind == 2 ? doc.caseColumns.upperColumns : doc.caseColumns.lowerColumns)
                .push_back(1);
        }
        EXPECT_EQ(Text(1, 1, cells, true, &flag), c.expected);
        EXPECT_TRUE(flag);
        EXPECT_EQ(Text(2, 1, cells, true, &flag), "x");
        EXPECT_FALSE(flag);
    }

    {
        std::unique_lock<std::shared_mutex> g(doc.editLock);
        doc.editedCells[1][1] = "edited";
    }
    EXPECT_EQ(Text(1, 1, cells, true, &flag), "edited");
    EXPECT_TRUE(flag);
    EXPECT_EQ(Text(1, 1, cells, false), "hello world") << "without edits the file's text (transformed)";
}

// A 2 MiB cell in an upper-case column comes back as the original bytes, same pointer and no flag,
// with no transform applied.
TEST_F(DocCellsTest, HugeCellsAreNotTransformed)
{
    const std::string big(2 * 0x100000, 'a');
    CellRangeMap cells;
    cells[{1, 1}] = {big.data(), big.data() + big.size()};
    doc.caseColumns.upperColumns.push_back(1);
    CellText t;
    ASSERT_TRUE(doc.GetCellText(1, 1, cells, t, scratch, true, false));
    EXPECT_EQ(t.text, big.data());
    EXPECT_FALSE(t.flag);
}

// columnMap maps grid column 1 to -1, the record id column, so no file is read; the id is the base
// plus the row less one: 500 rows give base 1000, so row 3 shows 1002, and 100 rows give base 100.
TEST_F(DocCellsTest, RecordIdColumn)
{
    {
        std::lock_guard<std::mutex> g(doc.lock);
        doc.rowCount = 500;
    }
    {
        std::unique_lock<std::shared_mutex> g(doc.editLock);
        doc.rowColMap.active = true;
        doc.rowColMap.rowMap = {0, 1, 2, 3};
        doc.rowColMap.columnMap = {0, -1, 1};
        doc.recordIdColumn.columnId = -1;
    }
    CellRangeMap cells;
    bool flag = false;
    EXPECT_EQ(Text(1, 1, cells, true, &flag), "1000");
    EXPECT_TRUE(flag);
    EXPECT_EQ(Text(1, 3, cells), "1002");
    {
        std::lock_guard<std::mutex> g(doc.lock);
        doc.rowCount = 100;
    }
    EXPECT_EQ(Text(1, 1, cells), "100");
}

// The writer only ever stores strings of 'w' of 0 to 49 bytes under editLock, so any other byte
// seen by the reader would come from a torn read; column widths are written and read concurrently
// as well.
TEST_F(DocCellsTest, ReadersAndAWriterOfTheOverlayShareItSafely)
{
    CellRangeMap cells;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            {
                std::unique_lock<std::shared_mutex> g(doc.editLock);
                doc.editedCells[1][1] = std::string(static_cast<size_t>(i % 50), 'w');
            }
            doc.SetColumnWidth(i % 5, i);
        }
        stop = true;
    });
    while (!stop) {
        CellText t;
        doc.GetCellText(1, 1, cells, t, scratch, true, false);
        for (char ch : t.View()) {
            ASSERT_EQ(ch, 'w');
        }
        doc.GetColumnWidth(2);
    }
    writer.join();
}

}  // namespace
