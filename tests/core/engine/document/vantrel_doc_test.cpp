// The document object: lifecycle, per-file view settings, bookmarks command, cell text and view cells.
#include "engine/document/vantrel_doc.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/reading/row_source.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "tests/core/engine_fakes.h"
#include "tests/core/platform_temp_dir.h"

namespace {

class DocTest : public ::testing::Test {
protected:
    // Delivering posted messages here makes sure anything a test queued through the platform layer
    // is handled while the fixture's shell is still alive, before the next test starts.
    void TearDown() override { platform::DeliverPostedMessages(); }

    // The fake shell each document in these tests is built with; tests change its settings and
    // read its counters, such as bookmarksCleared.
    testutil::FakeShell shell;
};

// Checks the constructor's defaults, then dirties the index, view state and overlay and expects
// ResetFileState to return each one to its empty-file value.
TEST_F(DocTest, ConstructionAndReset)
{
    CVantrelDoc doc(&shell);
    EXPECT_EQ(doc.viewState.topLeftCell, CGridCell(1, 1));
    EXPECT_EQ(doc.lineEnding, "\r\n");
    EXPECT_FALSE(doc.transformationShown);
    EXPECT_EQ(doc.operationCode, OP_NONE);
    EXPECT_FALSE(doc.worker.IsRunning());
    EXPECT_EQ(doc.worker.progressWindow, shell.mainWindow.Handle());
    EXPECT_EQ(doc.context.version, kContextFormatVersion);
    // A new document starts with its context marked changed.
    EXPECT_TRUE(doc.context.changed);
    EXPECT_FALSE(doc.ScanThreadActive());

    {
        // The braces end this Writer's lifetime before the lines below reach fileIndex again.
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index->rowCount = 500;
        index->columnCount = 9;
        index->scanComplete = false;
        index->scanState = SCAN_PAUSED;
    }
    doc.viewState.freezeFirstRow = true;
    doc.fileIndex.SetColumnLimitReached(true);
    doc.viewState.topLeftCell = CGridCell(4, 40);
    doc.overlay.SetCaseColumn(2, CCustom810::CaseKind::kUpper);
    doc.overlay.SetRecordIdColumn(-1);
    doc.fileIndex.Write()->eolCounts.lf = 3;
    // Everything set above (row and column counts, paused scan, frozen row, column limit, scrolled
    // top-left cell, case and record-ID columns, line-end counts) is expected back at its default
    // after this call.
    doc.ResetFileState();
    EXPECT_EQ(doc.fileIndex.RowCount(), 0);
    // An empty file still reports one column, not zero.
    EXPECT_EQ(doc.fileIndex.ColumnCount(), 1);
    EXPECT_TRUE(doc.fileIndex.ScanComplete());
    // The scan state was SCAN_PAUSED before the reset; afterwards it reads SCAN_IDLE.
    EXPECT_EQ(doc.GetScanState(), SCAN_IDLE);
    EXPECT_FALSE(doc.viewState.freezeFirstRow);
    EXPECT_FALSE(doc.fileIndex.ColumnLimitReached());
    EXPECT_EQ(doc.viewState.topLeftCell, CGridCell(1, 1));
    EXPECT_FALSE(doc.overlay.HasTransformations());
    EXPECT_EQ(doc.fileIndex.ColumnConsistency(), ColumnConsistency::kUnknown);
    // The line-end tally compares equal to a default-built LineEndTally, so the lf count of 3 is
    // gone.
    EXPECT_EQ(doc.fileIndex.Snap()->eolCounts, LineEndTally());
}

// The size bound catches a large buffer being added as a member of the document.
TEST_F(DocTest, NewEmptyDocumentIsRefusedAndNeverOpenedOnesDestroyCleanly)
{
    // Readers keep their own scratch, so the document holds no large buffer of its own.
    EXPECT_LT(sizeof(CVantrelDoc), 16u * 1024u);
    // Heap-allocated so the test can destroy it at a chosen point with reset, after the refused
    // OnNewDocument.
    auto doc = std::make_unique<CVantrelDoc>(&shell);
    // Creating a new empty document is refused.
    EXPECT_FALSE(doc->OnNewDocument());
    doc.reset();
    // A document of the tests and benches: no shell, no file; it reads the default settings.
    auto temporary = std::make_unique<CVantrelDoc>();
    EXPECT_EQ(temporary->GetColumnWidth(3), 64);
    temporary.reset();
}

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
    // The scan state ends as SCAN_IDLE because an index with no rows counts as complete.
    EXPECT_EQ(doc.GetScanState(), SCAN_IDLE) << "an empty index counts as complete";
}

TEST_F(DocTest, SizesFollowTheDefaultsUntilSet)
{
    CVantrelDoc doc(&shell);
    // Unset sizes come from the shell's defaults: 64 wide and 18 high here.
    EXPECT_EQ(doc.GetColumnWidth(5), 64);
    EXPECT_EQ(doc.GetRowHeight(0), 18);
    doc.context.changed = false;
    doc.SetColumnWidth(5, 120);
    // Column 0 is the row-number strip and takes a stored width exactly like a data column.
    doc.SetColumnWidth(0, 40);  // the row-number strip is stored like any column
    EXPECT_TRUE(doc.context.changed);
    // The default is changed after the widths were set; column 5 keeps its stored 120 while unset
    // column 6 follows the new default of 80, so defaults are read when asked for, not copied in.
    shell.settings.DefaultCellWidth = 80;
    EXPECT_EQ(doc.GetColumnWidth(5), 120);
    EXPECT_EQ(doc.GetColumnWidth(6), 80) << "unsized columns follow the default";
    EXPECT_EQ(doc.GetColumnWidth(0), 40);

    // With ContextSaveRowHeights at 0 a row height still applies to the grid but is not recorded,
    // so context.changed stays false.
    shell.settings.ContextSaveRowHeights = 0;
    doc.context.changed = false;
    doc.SetRowHeight(3, 30);
    EXPECT_FALSE(doc.context.changed) << "row heights that are not stored do not change the side-car";
    EXPECT_EQ(doc.GetRowHeight(3), 30);
    // Resetting one row height drops it back to the 18 default.
    doc.ResetRowHeight(3);
    EXPECT_EQ(doc.GetRowHeight(3), 18);
    // Column 5 had a stored width of 120; after resetting all widths it follows the current
    // default of 80.
    doc.ResetAllColumnWidths();
    EXPECT_EQ(doc.GetColumnWidth(5), 80);
}

TEST_F(DocTest, ViewFlagTogglesAndTheirEnabling)
{
    CVantrelDoc doc(&shell);
    testutil::FakeView view;
    doc.AddView(&view);
    // Freezing the first row is disabled while the index has no rows.
    EXPECT_FALSE(doc.GetFreezeFirstRowState().enabled) << "no rows yet";
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index->rowCount = 10;
        index->columnCount = 3;
    }
    // Once the index has rows, wrapping text is enabled.
    EXPECT_TRUE(doc.GetWrapTextState().enabled);
    doc.context.changed = false;
    doc.OnToggleFreezeFirstRow();
    doc.OnToggleWrapText();
    doc.OnToggleExpandTabs();
    EXPECT_TRUE(doc.context.changed);
    EXPECT_TRUE(doc.GetFreezeFirstRowState().checked);
    EXPECT_TRUE(doc.GetWrapTextState().checked);
    EXPECT_TRUE(doc.GetExpandTabsState().checked);
    // Each toggle sends one hint to every added view: HINT_FREEZE_CHANGED for the frozen row and 0
    // for wrap and expand tabs.
    EXPECT_EQ(view.hints, (std::vector<int>{ids::HINT_FREEZE_CHANGED, 0, 0}));
    // Expand tabs is disabled both when editing is disabled and for a preview file; each flag is
    // set alone to show that it is enough.
    doc.editingDisabled = true;
    EXPECT_FALSE(doc.GetExpandTabsState().enabled);
    doc.editingDisabled = false;
    doc.isPreviewFile = true;
    EXPECT_FALSE(doc.GetExpandTabsState().enabled);
    // After RemoveView the view gets no further hints, so its list stays at three.
    doc.RemoveView(&view);
    doc.OnToggleWrapText();
    EXPECT_EQ(view.hints.size(), 3u);
}

TEST_F(DocTest, RemoveAllBookmarksAsksFirst)
{
    platform::ScriptedMessageBox boxes;
    platform::ScopedMessageBoxService scoped(&boxes);
    CVantrelDoc doc(&shell);
    testutil::FakeView view;
    doc.AddView(&view);
    // AddBookmark takes (row, column) while HasBookmarkAt takes (column, row), so the bookmark at
    // row 5, column 2 is found as (2, 5).
    doc.overlay.AddBookmark(5, 2);
    doc.overlay.AddBookmark(3, 9);
    EXPECT_TRUE(doc.HasBookmarkAt(2, 5));

    // Answering No leaves both bookmarks and sends no hint to the view.
    boxes.PushAnswer(platform::IDNO);
    doc.OnRemoveAllBookmarks();
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "Remove all bookmarks from this file?");
    EXPECT_EQ(boxes.Calls()[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
    EXPECT_EQ(doc.overlay.BookmarkCount(), 2);
    EXPECT_TRUE(view.hints.empty());

    doc.context.changed = false;
    // Answering Yes removes both bookmarks, tells the shell once, marks the context changed and
    // sends HINT_BOOKMARKS_CLEARED to the view.
    boxes.PushAnswer(platform::IDYES);
    doc.OnRemoveAllBookmarks();
    EXPECT_EQ(doc.overlay.BookmarkCount(), 0);
    EXPECT_EQ(shell.bookmarksCleared, 1);
    EXPECT_TRUE(doc.context.changed);
    EXPECT_EQ(view.hints, std::vector<int>{ids::HINT_BOOKMARKS_CLEARED});

    // With ContextSaveBookmarks at 0 bookmarks are not part of the stored context, so clearing
    // them leaves context.changed false; ClearBookmarks returns how many it removed and does not
    // ask.
    shell.settings.ContextSaveBookmarks = 0;
    doc.overlay.AddBookmark(1, 1);
    doc.context.changed = false;
    EXPECT_EQ(doc.ClearBookmarks(), 1);
    EXPECT_FALSE(doc.context.changed);
}

// The base is 10 raised to the number of digits in rows - 1, and 0 when rows - 1 is 0 or less: 11
// rows gives 10, two digits, so 100; 1001 rows gives 1000, so 10000.
TEST(RecordId, BaseFollowsTheDigitsOfTheRowCountLessOne)
{
    struct Case {
        int32_t rows;
        int64_t base;
    } const cases[] = {{0, 0},
                       {1, 0},
                       {2, 10},
                       {10, 10},
                       {11, 100},
                       {100, 100},
                       {101, 1000},
                       {500, 1000},
                       {1000, 1000},
                       {1001, 10000},
                       {2000000000, 10000000000}};
    // The last case needs 64 bits: 1999999999 has ten digits, so the base is 10000000000.
    for (const auto& c : cases) {
        EXPECT_EQ(RecordIdBase(c.rows), c.base) << c.rows;
    }
}

// Cell access over a real file and a hand-made index.
class DocCellsTest : public ::testing::Test {
protected:
    // Writes the bytes to a fresh file, opens it as the document's main file, sets the parsing
    // rule and installs the given segments as the index; the row count is the last segment's
    // lastRow, 0 with no segments.
    void Open(const std::string& bytes, const char* ruleString, std::vector<CSegmentOffset> segments, int32_t columns)
    {
        path = dir.File("cells.csv");
        // O_TRUNC empties a file of the same name, so only these bytes are on disk.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        ASSERT_TRUE(doc.mainFile.Open(path));
        doc.rule = CParsingRule(std::string_view(ruleString));
        // The Writer lives to the end of Open, so segments, row count and column count are all in
        // place once it returns.
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index.Assign(std::move(segments));
        // For segments covering rows 1-2 and 3-4 the row count becomes 4.
        index->rowCount = index.Segments().empty() ? 0 : index.Segments().back().lastRow;
        index->columnCount = columns;
    }

    // Builds a segment from its first row, byte offset in the file, last row and byte length.
    static CSegmentOffset Segment(int32_t first, int64_t offset, int32_t last, int32_t length)
    {
        CSegmentOffset s(first, offset);
        s.lastRow = last;
        s.byteLength = length;
        return s;
    }

    // Grid cell (column, row) as a row source builds it: the file's bytes for it taken from `cells`
    // (file identities), passed through the overlay. False when the row lacks the column.
    bool CellOf(int32_t column, int32_t row, const CellRangeMap& cells, bool withEdits, CellText& t)
    {
        // Translates the grid position to file identities through the overlay, looks up the file's
        // bytes for that cell in `cells`, and lets OverlayCell choose between file text, edit,
        // transformation or record ID.
        const EditOverlay::Reader edits = doc.overlay.Read();
        const int32_t fileRow = edits.RowIdentity(row);
        const int32_t fileColumn = edits.ColumnIdentity(column);
        CellView fileCell;
        const auto it = cells.find({fileColumn, fileRow});
        if (it != cells.end()) {
            // Cells missing from `cells` keep a default CellView, so the row may lack the column.
            fileCell = {it->second.start, it->second.Length(), true, false};
        }
        // Cleared on every call so text left from a previous cell cannot show through.
        scratch.clear();
        bool inScratch = false;
        const bool exists = OverlayCell(edits, doc.fileIndex.RowCount(), fileColumn, fileRow, row, fileCell, withEdits,
                                        t, scratch, inScratch);
        // When OverlayCell built its text in scratch, t.text is pointed at scratch's data rather
        // than at the file bytes.
        if (inScratch) {
            t.text = scratch.data();
        }
        return exists;
    }

    std::string Text(int32_t column, int32_t row, const CellRangeMap& cells, bool withEdits = true,
                     bool* flag = nullptr)
    {
        CellText t;
        if (!CellOf(column, row, cells, withEdits, t)) {
            return "<none>";
        }
        if (flag != nullptr) {
            *flag = t.flag;
        }
        return std::string(t.View());
    }

    // The text of grid cell (column, row) through a row source over columns first..last, "<none>" when
    // the row or the cell does not exist.
    static std::string SourceText(RowSource& source, int32_t column, int32_t row, bool* flag = nullptr)
    {
        RowView view;
        // The short-circuit keeps Cell from being asked for when Read fails.
        if (!source.Read(row, view) || !view.Cell(column).exists) {
            return "<none>";
        }
        if (flag != nullptr) {
            *flag = view.Cell(column).edited;
        }
        return std::string(view.Cell(column).View());
    }

    // Declared first so it is destroyed last, after the document has closed the file inside the
    // directory.
    testutil::ScopedTempDir dir;
    testutil::FakeShell shell;
    // Built from &shell, which is declared above and so is constructed before it and destroyed
    // after it.
    CVantrelDoc doc{&shell};
    // Text storage for CellOf; its contents stay valid until the next CellOf call clears them.
    std::string scratch;
    std::string path;
};

// The parsing rule string Open gets in most cell tests; their data separates fields with commas
// and quotes them with double quotes.
constexpr const char* kCommaQuoted = "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,";

TEST_F(DocCellsTest, RowsComeFromTheirSegmentAndTheHeaderStaysWhileOtherSegmentsAreRead)
{
    // Rows 1-2 in segment 0, rows 3-4 in segment 1.
    const std::string bytes = "name,value\r\n\"a,1\",x\r\nb,\"multi\r\nline\"\r\nc,z";
    // "name,value\r\n" is 12 bytes and "\"a,1\",x\r\n" is 9, so segment 0 holds rows 1-2 in bytes
    // 0-20 and segment 1 starts at byte 21 and runs to the end.
    Open(bytes, kCommaQuoted, {Segment(1, 0, 2, 21), Segment(3, 21, 4, static_cast<int32_t>(bytes.size()) - 21)}, 2);
    RowSource source(doc.ReadView());
    RowView header;
    ASSERT_TRUE(source.ReadHeader(header));
    EXPECT_EQ(header.Bytes(), "name,value");
    RowView view;
    // After Seek(1) the first Next yields row 1 and the second row 2.
    source.Seek(1);
    ASSERT_TRUE(source.Next(view));
    ASSERT_TRUE(source.Next(view));
    EXPECT_EQ(view.raw, "\"a,1\",x\r\n");
    // The quotes are stripped and the comma inside them stays part of the cell.
    EXPECT_EQ(view.Cell(1).View(), "a,1");
    // Row 3 lies in the next segment, so reading on within the held segment fails.
    EXPECT_FALSE(source.NextInHeldSegment()) << "row 3 lies in the next segment";
    ASSERT_TRUE(source.Next(view));
    // A line break inside quotes stays inside the cell instead of ending the row.
    EXPECT_EQ(view.Cell(2).View(), "multi\r\nline");
    ASSERT_TRUE(source.Next(view));
    EXPECT_EQ(view.raw, "c,z") << "the last row has no line end";
    EXPECT_EQ(view.lineEndLength, 0);
    EXPECT_FALSE(view.Cell(3).exists) << "beyond the columns asked for";
    EXPECT_FALSE(source.Next(view)) << "beyond the index";
    EXPECT_EQ(source.Last(), RowSource::Status::kEnd);

    // The header still reads correctly after the source moved on to segment 1, because it holds
    // its own copy of the bytes.
    EXPECT_EQ(header.Cell(2).View(), "value") << "the header's bytes are the source's own copy";
    // Narrowing the columns to 2..2 makes the view start at column 2 and report column 1 as
    // missing.
    source.SetColumns(2, 2);
    ASSERT_TRUE(source.Read(3, view));
    EXPECT_EQ(view.FirstColumn(), 2);
    EXPECT_EQ(view.Cell(2).View(), "multi\r\nline");
    EXPECT_FALSE(view.Cell(1).exists) << "column 1 was not asked for";
}

TEST_F(DocCellsTest, TheWorkerHandleIsOpenedOnTheSamePath)
{
    // Built with an explicit length of 4 so the embedded NUL is kept in the string.
    Open(std::string("a\0b\n", 4), kCommaQuoted, {Segment(1, 0, 1, 4)}, 1);
    // With ReplaceNullsWith set, loading a segment through the worker handle turns the NUL into
    // '#' and sets replacedChars on that handle alone.
    shell.settings.ReplaceNullsWith = '#';
    ASSERT_TRUE(doc.EnsureWorkerFileOpen(shell.settings));
    EXPECT_EQ(doc.workerFile.Path(), path);
    ASSERT_TRUE(doc.LoadSegment(0, doc.workerFile, doc.workerReadBuffer, false));
    EXPECT_EQ(doc.workerReadBuffer.View(), "a#b\n");
    EXPECT_TRUE(doc.workerFile.replacedChars);
    EXPECT_FALSE(doc.mainFile.replacedChars);
    // The index has only segment 0, so asking for segment 1 fails.
    EXPECT_FALSE(doc.LoadSegment(1, doc.workerFile, doc.workerReadBuffer, true)) << "no such segment";
}

TEST_F(DocCellsTest, OneColumnRowsAreStoredWhole)
{
    const std::string bytes = "a,b\nc,d\n";
    // With one column the whole row without its line end is one cell, commas included.
    Open(bytes, kCommaQuoted, {Segment(1, 0, 2, 8)}, 1);
    RowSource source(doc.ReadView());
    EXPECT_EQ(SourceText(source, 1, 2), "c,d");
}

TEST_F(DocCellsTest, MappedRowsAndColumnsAreTranslated)
{
    const std::string bytes = "h1,h2,h3\nr2a,r2b,r2c\nr3a,r3b,r3c\n";
    Open(bytes, kCommaQuoted, {Segment(1, 0, 3, static_cast<int32_t>(bytes.size()))}, 3);
    CRowColMap map;
    map.active = true;
    // Index 0 belongs to the strip; grid rows 1-4 show file rows 1, 3, an inserted row (-1) and 2.
    map.rowMap = RowRunMap::FromIdentities({0, 1, 3, -1, 2});  // grid row 2 shows file row 3, row 3 an inserted row
    // Grid column 1 shows file column 3 and grid column 2 shows file column 1, so the header row
    // reads "h3|h1".
    map.columnMap = {0, 3, 1};                                 // grid column 1 shows file column 3
    doc.overlay.ReplaceMap(std::move(map));
    // StoreEditedCell takes grid coordinates (column, row).
    doc.StoreEditedCell(2, 3, "new");  // grid column 2 is file column 1, grid row 3 the inserted row
    RowSource source(doc.ReadView());
    source.SetColumns(1, 2);
    RowView view;
    source.Seek(1);
    std::vector<std::string> shown;
    while (source.Next(view)) {
        shown.push_back(std::string(view.Cell(1).View()) + "|" + std::string(view.Cell(2).View()));
    }
    // The row map has four grid rows, so reading stops with kEnd after row 4 even though the file
    // has only three.
    EXPECT_EQ(source.Last(), RowSource::Status::kEnd) << "the map ends after grid row 4";
    EXPECT_EQ(shown, (std::vector<std::string>{"h3|h1", "r3c|r3a", "|new", "r2c|r2a"}));
    ASSERT_TRUE(source.Read(2, view));
    // Grid row 2 reports file row 3 as its source.
    EXPECT_EQ(view.fileRow, 3);
    EXPECT_EQ(view.raw, "r3a,r3b,r3c\n") << "the raw bytes are the file row's, untouched by the map";
    ASSERT_TRUE(source.Read(3, view));
    // Both cells of the inserted row count as edited, column 1 too, though it only shows an empty
    // text.
    EXPECT_TRUE(view.raw.empty()) << "an inserted row has no bytes";
    EXPECT_TRUE(view.Cell(1).edited);
    EXPECT_TRUE(view.Cell(2).edited);
}

TEST_F(DocCellsTest, EditsAndTransformations)
{
    const std::string bytes = "hello wORLD,x\n";
    Open(bytes, kCommaQuoted, {Segment(1, 0, 1, static_cast<int32_t>(bytes.size()))}, 2);
    RowSource source(doc.ReadView());
    bool flag = true;
    // Untouched file text comes back unflagged.
    EXPECT_EQ(SourceText(source, 1, 1, &flag), "hello wORLD");
    EXPECT_FALSE(flag);

    // Each case sets column 1's case kind; proper case also lowers the rest of each word, turning
    // "wORLD" into "World".
    struct Case {
        CCustom810::CaseKind kind;
        const char* expected;
    } const cases[] = {{CCustom810::CaseKind::kProper, "Hello World"},
                       {CCustom810::CaseKind::kUpper, "HELLO WORLD"},
                       {CCustom810::CaseKind::kLower, "hello world"}};
    for (const auto& c : cases) {
        doc.overlay.SetCaseColumn(1, c.kind);
        EXPECT_EQ(SourceText(source, 1, 1, &flag), c.expected);
        EXPECT_TRUE(flag);
        // Column 2 has no case kind and keeps its file text, unflagged.
        EXPECT_EQ(SourceText(source, 2, 1, &flag), "x");
        EXPECT_FALSE(flag);
    }

    // Stored edits win over the case transformation set on column 1.
    doc.StoreEditedCell(1, 1, "edited");
    doc.StoreEditedCell(2, 1, "two");
    RowView view;
    ASSERT_TRUE(source.Read(1, view));
    EXPECT_EQ(view.Cell(1).View(), "edited");
    EXPECT_EQ(view.Cell(2).View(), "two") << "texts of several cells from the overlay stay apart";
    EXPECT_TRUE(view.Cell(1).edited);
    EXPECT_EQ(view.raw, bytes) << "the raw bytes stay the file's";
    // The edited text is still readable from the view after Detach.
    view.Detach();
    EXPECT_EQ(view.Cell(1).View(), "edited");

    CellRangeMap cells;
    // The file cell (1, 1) spans the first 11 bytes, "hello wORLD"; read without edits it is the
    // file text under the last case kind set, lower.
    cells[{1, 1}] = {bytes.data(), bytes.data() + 11};
    EXPECT_EQ(Text(1, 1, cells, false), "hello world") << "without edits the file's text (transformed)";
}

TEST_F(DocCellsTest, HugeCellsAreNotTransformed)
{
    // A 2 MiB cell: upper case is set on its column, yet the text returned is the input bytes
    // themselves, unflagged.
    const std::string big(size_t{2} * 0x100000, 'a');
    CellRangeMap cells;
    cells[{1, 1}] = {big.data(), big.data() + big.size()};
    doc.overlay.SetCaseColumn(1, CCustom810::CaseKind::kUpper);
    CellText t;
    ASSERT_TRUE(CellOf(1, 1, cells, true, t));
    EXPECT_EQ(t.text, big.data());
    EXPECT_FALSE(t.flag);
}

TEST_F(DocCellsTest, RecordIdColumn)
{
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index->rowCount = 500;
    }
    // As in the later test, grid column 1 becomes the record-ID column.
    ASSERT_TRUE(doc.overlay.ActivateMap(3, 1));
    ASSERT_TRUE(doc.overlay.InsertMapEntries(MapAxis::kColumns, 1, 1));  // identity -1 at grid column 1
    doc.overlay.SetRecordIdColumn(-1);
    CellRangeMap cells;
    bool flag = false;
    // The value is RecordIdBase(row count) + row - 1: 500 rows gives base 1000, so row 1 reads
    // "1000" and row 3 "1002"; with no file cells here the text comes from the overlay alone.
    EXPECT_EQ(Text(1, 1, cells, true, &flag), "1000");
    EXPECT_TRUE(flag);
    EXPECT_EQ(Text(1, 3, cells), "1002");
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index->rowCount = 100;
    }
    // The base follows the current row count: 100 rows gives base 100 and row 1 reads "100".
    EXPECT_EQ(Text(1, 1, cells), "100");
}

TEST_F(DocCellsTest, TheModifiedFlagTellsTheShellOnlyWhenItChanges)
{
    EXPECT_FALSE(doc.IsModified());
    doc.SetModifiedFlag(true);
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.IsModified());
    // Setting the flag to a value it already has does not tell the shell again.
    EXPECT_EQ(shell.modifiedChanges, 1) << "the title mark is set once however often the flag is";
    doc.SetModifiedFlag(false);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(shell.modifiedChanges, 2);
}

TEST_F(DocCellsTest, AUserEditIsStoredInTheRulesFormAndMarksTheDocument)
{
    const std::string bytes = "a,b\nc,d\n";
    Open(bytes, kCommaQuoted, {Segment(1, 0, 2, 8)}, 2);
    testutil::FakeView view;
    doc.AddView(&view);
    std::string text = "say \"hi\"\r\n";
    // The text is rewritten in place into the form it is stored in: each double quote doubled and
    // the CRLF turned into LF.
    ASSERT_TRUE(doc.UpdateCellText(2, 1, text));
    EXPECT_EQ(text, "say \"\"hi\"\"\n") << "changed in place, as stored";
    EXPECT_EQ(doc.overlay.EditAt(2, 1), text);
    EXPECT_TRUE(doc.IsModified());
    // A successful edit sends one hint, 0, to each added view.
    EXPECT_EQ(view.hints, std::vector<int>{0});
    doc.RemoveView(&view);
}

TEST_F(DocCellsTest, AUserEditIsRefusedSilentlyWhileTheDocumentCannotBeEdited)
{
    Open("a,b\n", kCommaQuoted, {Segment(1, 0, 1, 4)}, 2);
    platform::ScriptedMessageBox boxes;
    platform::ScopedMessageBoxService scoped(&boxes);
    struct Case {
        const char* name;
        std::function<void(CVantrelDoc&)> make;
    } const cases[] = {
        {"scan incomplete",
         [](CVantrelDoc& d) {
             DocumentIndex::Writer index = d.fileIndex.Write();
             index->scanComplete = false;
         }},
        {"no rows",
         [](CVantrelDoc& d) {
             DocumentIndex::Writer index = d.fileIndex.Write();
             index->rowCount = 0;
         }},
        {"editing disabled", [](CVantrelDoc& d) { d.editingDisabled = true; }},
        {"preview file", [](CVantrelDoc& d) { d.isPreviewFile = true; }},
    };
    // Each case uses a fresh document with no file opened: first an edit shows it is editable, the
    // modified flag is cleared, the case's condition applied, and then the second edit must fail,
    // keep "x" and leave the document unmodified.
    for (const Case& c : cases) {
        CVantrelDoc refused(&shell);
        {
            DocumentIndex::Writer index = refused.fileIndex.Write();
            index->rowCount = 1;
            index->columnCount = 2;
        }
        std::string probe = "x";
        ASSERT_TRUE(refused.UpdateCellText(1, 1, probe)) << "the arrangement itself is editable";
        refused.SetModifiedFlag(false);
        c.make(refused);
        std::string text = "y";
        EXPECT_FALSE(refused.UpdateCellText(1, 1, text)) << c.name;
        EXPECT_EQ(refused.overlay.EditAt(1, 1), "x") << c.name;
        EXPECT_FALSE(refused.IsModified()) << c.name;
    }
    // None of these refusals shows a message box.
    EXPECT_EQ(boxes.CallCount(), 0u);
}

TEST_F(DocCellsTest, AFixedWidthEditRefusesLineBreaksAndAsksBeforeCutting)
{
    Open("abcdxyz\n", kCommaQuoted, {Segment(1, 0, 1, 8)}, 2);
    // Replaces the rule with fixed widths of 4 and 3, so column 2 holds at most 3 characters.
    doc.rule = CParsingRule();
    doc.rule.type = kRuleFixedWidths;
    doc.rule.widths = {4, 3};
    platform::ScriptedMessageBox boxes;
    platform::ScopedMessageBoxService scoped(&boxes);

    std::string broken = "a\nb";
    // A line break cannot be stored in a fixed-width cell; the edit fails after an OK-only
    // warning.
    EXPECT_FALSE(doc.UpdateCellText(1, 1, broken));
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Unable to update cell; text has one or more embedded new lines. \nFeature not "
                                "supported with fixed column width files.");
    EXPECT_EQ(boxes.Calls()[0].flags, platform::MB_OK | platform::MB_ICONWARNING);

    const std::string question =
        "Text is longer than the fixed column width (3) of the corresponding column. Truncate text to fit fixed "
        "column width?";
    // Six characters exceed column 2's width of 3; cancelling the question stores nothing and
    // leaves the document unmodified.
    std::string longer = "abcdef";
    boxes.PushAnswer(platform::IDCANCEL);
    EXPECT_FALSE(doc.UpdateCellText(2, 1, longer));
    EXPECT_EQ(boxes.Texts().back(), question);
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_OKCANCEL | platform::MB_ICONWARNING);
    EXPECT_FALSE(doc.overlay.HasEdits());
    EXPECT_FALSE(doc.IsModified());

    // Answering OK truncates the text in place to the first three characters and stores that.
    boxes.PushAnswer(platform::IDOK);
    EXPECT_TRUE(doc.UpdateCellText(2, 1, longer));
    EXPECT_EQ(longer, "abc");
    EXPECT_EQ(doc.overlay.EditAt(2, 1), "abc");
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(DocCellsTest, ReadersAndAWriterOfTheOverlayShareItSafely)
{
    const std::string bytes = "file,x\n";
    Open(bytes, kCommaQuoted, {Segment(1, 0, 1, static_cast<int32_t>(bytes.size()))}, 2);
    // A reader on a thread of its own reads through its row source while the UI thread writes the cell:
    // every text it sees is the file's or one the writer stored whole, never a torn one.
    std::atomic<bool> started{false};
    // Set by the writer when it is done; the reader then still runs until it has at least 100
    // reads.
    std::atomic<bool> stop{false};
    int reads = 0;
    std::vector<std::string> torn;
    std::thread reader([&] {
        RowSource source(doc.ReadView());
        do {
            RowView view;
            if (!source.Read(1, view)) {
                torn.emplace_back("<no row>");
                break;
            }
            const std::string text(view.Cell(1).View());
            ++reads;
            // A whole text is either the file's "file" or a run of up to 49 'w's as the writer
            // stores them; anything else is recorded, at most five of them.
            const bool whole = text == "file" || (text.size() < 50 && text.find_first_not_of('w') == std::string::npos);
            if (!whole && torn.size() < 5) {
                torn.push_back(text);
            }
            // Set after the first read, so the writer loop below starts only once the reader has
            // read once.
            started = true;
        } while (!stop || reads < 100);
    });
    while (!started) {
        std::this_thread::yield();
    }
    // Cell writes alternate with column-width writes and reads, so the overlay is written from
    // this thread while the reader reads it.
    for (int i = 0; i < 2000; ++i) {
        doc.StoreEditedCell(1, 1, std::string(static_cast<size_t>(i % 50), 'w'));
        doc.SetColumnWidth(i % 5, i);
        (void)doc.GetColumnWidth(2);
    }
    stop = true;
    reader.join();
    // The streamed message is evaluated only when the check fails, that is when torn holds an
    // entry.
    EXPECT_TRUE(torn.empty()) << torn.front();
    EXPECT_GE(reads, 100);
    RowSource source(doc.ReadView());
    // The last write, i = 1999, stores 1999 % 50 = 49 'w's.
    EXPECT_EQ(SourceText(source, 1, 1), std::string(49, 'w')) << "the last text written is the one read";
    EXPECT_EQ(SourceText(source, 2, 1), "x");
}

}  // namespace

namespace {

// Record IDs read through the cell reader: the base follows the row count, in 64 bits.
TEST_F(DocCellsTest, RecordIdValuesForSmallAndHugeRowCounts)
{
    // Same arrangement as RecordIdColumn: identity -1 inserted at grid column 1 and made the
    // record-ID column.
    ASSERT_TRUE(doc.overlay.ActivateMap(3, 1));
    ASSERT_TRUE(doc.overlay.InsertMapEntries(MapAxis::kColumns, 1, 1));
    doc.overlay.SetRecordIdColumn(-1);
    struct Case {
        int32_t rows;
        int32_t row;
        const char* text;
    } const cases[] = {{10, 2, "11"},
                       {10, 10, "19"},
                       {1001, 2, "10001"},
                       {1001, 1001, "11000"},
                       {2000000000, 2, "10000000001"},
                       {2000000000, 2000000000, "11999999999"}};
    CellRangeMap cells;
    for (const Case& c : cases) {
        {
            DocumentIndex::Writer index = doc.fileIndex.Write();
            index->rowCount = c.rows;
        }
        EXPECT_EQ(Text(1, c.row, cells), c.text) << c.rows << " rows, row " << c.row;
    }
}

TEST_F(DocCellsTest, AddRecordIdInsertsTheFirstColumnAndStopsEditing)
{
    const std::string bytes = "a,b\nc,d\ne,f\n";
    Open(bytes, kCommaQuoted, {Segment(1, 0, 3, static_cast<int32_t>(bytes.size()))}, 2);
    EXPECT_TRUE(doc.GetAddRecordIdState().enabled);
    // Adding the record ID activates the map, marks the document modified and shows the
    // transformation.
    ASSERT_TRUE(doc.OnCustomAddRecordId());
    EXPECT_TRUE(doc.overlay.MapActive());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.transformationShown);
    RowSource source(doc.ReadView());
    // The inserted column's header reads "RecordID"; with 3 rows the base is 10, so rows 2 and 3
    // read 11 and 12.
    EXPECT_EQ(SourceText(source, 1, 1), "RecordID");
    EXPECT_EQ(SourceText(source, 1, 2), "11");
    EXPECT_EQ(SourceText(source, 1, 3), "12");
    EXPECT_EQ(SourceText(source, 2, 2), "c") << "the former first column moved right";
    EXPECT_EQ(SourceText(source, 3, 3), "f");
    // No second record-ID column, and no case column once the map is active.
    EXPECT_FALSE(doc.GetAddRecordIdState().enabled);
    doc.viewState.selection = CGridSelection(2, 1, 2, 3);
    EXPECT_FALSE(doc.GetCaseTransformState(CCustom810::CaseKind::kUpper).enabled);
}

TEST_F(DocCellsTest, RecordIdIsRefusedForFixedWidths)
{
    const std::string bytes = "ab  cd\nef  gh\n";
    Open(bytes, "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:4,2", {Segment(1, 0, 2, 14)}, 2);
    platform::ScriptedMessageBox boxes;
    platform::ScopedMessageBoxService scoped(&boxes);
    // A fixed-width rule refuses the record ID with an error box and leaves map, transformations
    // and modified flag untouched.
    EXPECT_FALSE(doc.OnCustomAddRecordId());
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText(), "Feature not available with Fixed Column Width files.");
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_OK | platform::MB_ICONERROR);
    EXPECT_FALSE(doc.overlay.MapActive());
    EXPECT_FALSE(doc.overlay.HasTransformations());
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocCellsTest, CaseCommandsNeedOneWholeColumnAndMoveItBetweenLists)
{
    const std::string bytes = "ab,cD,eF\ngh,iJ,kL\n";
    Open(bytes, kCommaQuoted, {Segment(1, 0, 2, static_cast<int32_t>(bytes.size()))}, 3);
    struct Selection {
        CGridSelection area;
        bool enabled;
    } const selections[] = {{CGridSelection(3, 1, 3, 1), false},  // one cell of two rows
                            {CGridSelection(2, 1, 3, 2), false},  // two columns
                            {CGridSelection(3, 2, 3, 1), true}};  // whole column 3, dragged upwards
    // Only a selection covering every row of one column enables the command, in either drag
    // direction.
    for (const Selection& s : selections) {
        doc.viewState.selection = s.area;
        EXPECT_EQ(doc.GetCaseTransformState(CCustom810::CaseKind::kUpper).enabled, s.enabled);
    }
    // Applies to the selection left by the last loop pass, the whole of column 3.
    ASSERT_TRUE(doc.OnCustomCaseTransform(CCustom810::CaseKind::kUpper));
    EXPECT_FALSE(doc.GetCaseTransformState(CCustom810::CaseKind::kUpper).enabled) << "already under UPPER";
    // Choosing lower case for a column already under upper moves it from the upper list to the
    // lower list.
    ASSERT_TRUE(doc.OnCustomCaseTransform(CCustom810::CaseKind::kLower));
    {
        const EditOverlay::Reader read = doc.overlay.Read();
        EXPECT_TRUE(read.CaseColumns().upperColumns.empty());
        EXPECT_EQ(read.CaseColumns().lowerColumns, std::vector<int32_t>{3});
    }
    EXPECT_TRUE(doc.transformationShown);
    EXPECT_TRUE(doc.IsModified());
    // Once a case column is set, the record-ID command is disabled.
    EXPECT_FALSE(doc.GetAddRecordIdState().enabled) << "no record-ID column after a case column";
}

}  // namespace
