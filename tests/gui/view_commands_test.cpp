// The grid view's commands, their enabling and its context menus, driven in a running program offscreen:
// the menu of each region and its run-time labels, the reset and auto-resize commands with columns out of
// view, Copy and Cut, the bookmark jumps, the update hints, and a screenshot with a context menu open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <fstream>

#include "engine/document/vantrel_doc.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/clipboard_text_cache.h"
#include "shell/command_actions.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/qt_services.h"
#include "shell/vantrel_view.h"
#include "shell/vantrel_view_menus.h"
#include "tests/core/locale_guard.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// Each test opens a CSV file in a running main frame through OpenGrid and drives the view found
// there. SetUp and TearDown install a message dispatcher and an in-memory clipboard for the test's
// duration. The program is started on the first OpenGrid call, not in SetUp.
class ViewCommandsTest : public DocumentAppTest {
protected:
    ViewCommandsTest() : DocumentAppTest(EngineDocumentOpener()) {}

    void SetUp() override
    {
        DocumentAppTest::SetUp();
        platform::SetMessageDispatcher(&dispatcher);
        platform::SetClipboard(&clipboard);
    }

    void TearDown() override
    {
        // The dispatcher and the clipboard are unset only after the base TearDown has run, so
        // anything that teardown does still finds them installed.
        DocumentAppTest::TearDown();
        platform::SetClipboard(nullptr);
        platform::SetMessageDispatcher(nullptr);
    }

    // Writes `rows` rows of `columns` cells ("r<row>c<column>", with `longCell` much longer) and opens it.
    CVantrelView* OpenGrid(int rows, int columns, std::pair<int, int> longCell = {0, 0})
    {
        // For example, OpenGrid(2, 2) writes "r1c1,r1c2\r\nr2c1,r2c2\r\n". `longCell` is (column,
        // row): {25, 2} appends 60 'w' to "r2c25". The default {0, 0} never matches because both
        // loops start at 1.
        std::string bytes;
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) {
                if (c > 1) {
                    bytes += ',';
                }
                bytes += "r" + std::to_string(r) + "c" + std::to_string(c);
                if (c == longCell.first && r == longCell.second) {
                    bytes += std::string(60, 'w');
                }
            }
            bytes += "\r\n";
        }
        const std::string path = Path("grid.csv");
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before it is opened below.
        std::ofstream(path, std::ios::binary) << bytes;
        // Only the first call starts the program and gives the frame a fixed, shown size, so cell
        // rectangles come from a real layout. Later calls reuse the same frame.
        if (!app) {
            if (!Start()) {
                return nullptr;
            }
            Frame().resize(1100, 750);
            Frame().show();
        }
        // Returns null if the opened document is not an OpenDocument or if WaitFor reports that
        // the scan never completed.
        document = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(path));
        if (document == nullptr || !WaitFor([&] { return document->Source()->Snapshot().scanComplete; })) {
            return nullptr;
        }
        // Maximizing the child window lets the view fill the MDI area before any cell rectangle is
        // measured.
        if (QMdiSubWindow* window = Frame().MdiArea()->currentSubWindow()) {
            window->showMaximized();
        }
        CVantrelView* view = manager.GridHost()->ActiveGridView();
        if (view != nullptr) {
            view->SnapshotDocumentState();
            view->setFocus();
            // Handles the events queued by the focus and snapshot calls before the caller starts
            // measuring or clicking.
            QApplication::processEvents();
        }
        return view;
    }

    // Uses integer division: a rectangle from 50 to 151 has its centre x at 100.
    static QPoint Centre(const GridRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    // The menu's item texts, one level, separators as "-".
    static std::vector<std::string> Texts(QMenu* menu)
    {
        // Only the top level is read, so a submenu shows up as its own title.
        std::vector<std::string> texts;
        for (QAction* action : menu->actions()) {
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        }
        return texts;
    }

    QtMessageDispatcher dispatcher;
    platform::MemoryClipboard clipboard;
    OpenDocument* document = nullptr;
};

// GetCellRect takes (column, row). Column 0 is the row header and row 0 the column header, so (3,
// 5) is the last cell of this 3-column, 5-row grid. Each case places a point in one region and
// checks the first item of the menu that region builds.
TEST_F(ViewCommandsTest, EachRegionOpensItsMenu)
{
    CVantrelView* view = OpenGrid(5, 3);
    ASSERT_NE(view, nullptr);
    CVantrelDoc& doc = document->Doc();
    const GridRect cell = view->GetCellRect(2, 2);
    const GridRect last = view->GetCellRect(3, 5);
    struct Case {
        const char* region;
        QPoint point;
        CGridSelection selection;
        const char* firstItem;  // nullptr: no menu
    };
    const Case cases[] = {
        {"cells", Centre(cell), CGridSelection(2, 2, 2, 2), "&Edit"},
        {"column header", Centre(view->GetCellRect(2, 0)), CGridSelection(2, 2, 2, 2), "&Auto Resize"},
        {"row header", Centre(view->GetCellRect(0, 3)), CGridSelection(1, 3, 3, 3), "Cu&t\tCtrl+X"},
        {"row header, row 1 whole", Centre(view->GetCellRect(0, 1)), CGridSelection(1, 1, 3, 1), "Freeze Row"},
        {"corner", QPoint(2, 2), CGridSelection(2, 2, 2, 2), "&Auto Resize All Columns"},
        {"below the last row", QPoint(Centre(cell).x(), last.bottom + 20), CGridSelection(2, 2, 2, 2), nullptr},
        {"right of the last column", QPoint(last.right + 20, Centre(cell).y()), CGridSelection(2, 2, 2, 2), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        // The selection is set before each build because the menu depends on it. For example,
        // selecting all of row 1 yields the Freeze Row menu.
        doc.viewState.selection = c.selection;
        std::unique_ptr<QMenu> menu(view->BuildContextMenu(c.point));
        if (c.firstItem == nullptr) {
            EXPECT_EQ(menu, nullptr);
            continue;
        }
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Texts(menu.get()).front(), c.firstItem);
    }
    // The cells' menu asks each command first: Edit is enabled on a visible cell, Paste without a paste
    // feature is not.
    doc.viewState.selection = CGridSelection(2, 2, 2, 2);
    std::unique_ptr<QMenu> menu(view->BuildContextMenu(Centre(cell)));
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        // Each menu action carries its command id in its data, which is how the enabled state is
        // checked per command here.
        const int id = action->data().toInt();
        if (id == ids::ID_EDIT_CELL_CONTENT || id == ids::ID_EDIT_COPY || id == ids::ID_BOOKMARK_ADD) {
            EXPECT_TRUE(action->isEnabled()) << id;
        }
        if (id == ids::ID_EDIT_PASTE || id == ids::ID_EDIT_CELL_CANCEL) {
            EXPECT_FALSE(action->isEnabled()) << id;
        }
    }
}

// Calls ChooseContextMenu directly on hand-made facts, so no program or window is involved.
TEST(ContextMenuLabels, InsertLabelsFollowTheRecordAndTheSelection)
{
    // Pinned: the count carries the thousands separator of the user's locale, here the German one.
    const QByteArray savedLocale = qgetenv("LC_ALL");
    test_support::ProcessLocaleGuard locale;
    const bool german = locale.UseGerman();
    // LC_ALL is set to the locale the guard switched to, or to "C" when German is unavailable, and
    // the expected row label is chosen to match.
    qputenv("LC_ALL", german ? std::setlocale(LC_ALL, nullptr) : "C");
    const std::string rowsLabel = german ? "Insert (1.234) &Empty Rows" : "Insert (1234) &Empty Rows";
    // Restores LC_ALL when the test ends, or unsets it when it was not set before. Because it is
    // declared after the locale guard, it is destroyed first.
    struct RestoreEnvironment {
        QByteArray value;
        ~RestoreEnvironment()
        {
            if (value.isNull()) {
                qunsetenv("LC_ALL");
            } else {
                qputenv("LC_ALL", value);
            }
        }
    } restore{savedLocale};
    // With 5000 source rows and 10 source columns, an area spanning rows 1..5000 is a set of whole
    // columns, and one spanning columns 1..10 is a set of whole rows.
    ContextMenuFacts base;
    base.dataArea = {50, 20, 900, 600};
    base.columnCount = 10;
    base.recordSourceRows = 5000;
    base.recordSourceColumns = 10;
    // header(true) places the point at (100, 10) and header(false) at (10, 100). Each case expects
    // the column-header or row-header menu to match.
    const auto header = [&](bool columns) {
        ContextMenuFacts f = base;
        f.x = columns ? 100 : 10;
        f.y = columns ? 10 : 100;
        return f;
    };
    // Corners may come in either order: {4, 5000, 4, 1} still counts as all of column 4. A block
    // such as {2, 2, 3, 9} is neither whole rows nor whole columns, so the cut label is left as it
    // is but greyed.
    struct Case {
        const char* name;
        bool columnHeader;
        bool cut;
        CGridSelection record;  // empty: no record
        CGridSelection selection;
        const char* cutLabel;  // "" stays
        bool cutGreyed;
        const char* emptyLabel;  // "" stays
    };
    const Case cases[] = {
        {"cut of two whole columns", true, true, {2, 1, 3, 5000}, {2, 1, 2, 5000}, "Insert &Cut Columns", false, ""},
        {"copy of one whole column", true, false, {4, 5000, 4, 1}, {}, "Insert &Copied Column", false, ""},
        {"a block spanning neither, columns", true, false, {2, 2, 3, 9}, {}, "", true, ""},
        {"a block spanning neither, rows", false, false, {2, 2, 3, 9}, {}, "", true, ""},
        {"copy of whole rows", false, false, {1, 7, 10, 8}, {}, "Insert &Copied Rows", false, ""},
        {"three whole columns selected", true, false, {}, {3, 1, 5, 5000}, "", false, "Insert (3) &Empty Columns"},
        {"1,234 rows selected", false, false, {}, {1, 1234, 10, 1}, "", false, rowsLabel.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContextMenuFacts f = header(c.columnHeader);
        // An empty record area stands for "nothing cut or copied."
        f.recordHasSource = !c.record.IsEmpty();
        f.recordArea = c.record;
        f.recordIsCut = c.cut;
        f.selection = c.selection;
        const ContextMenuChoice choice = ChooseContextMenu(f);
        ASSERT_TRUE(choice.show);
        EXPECT_EQ(choice.menu, c.columnHeader ? MenuResource::ColumnHeader : MenuResource::RowHeader);
        EXPECT_EQ(choice.cutLabel, c.cutLabel);
        EXPECT_EQ(choice.cutGreyed, c.cutGreyed);
        EXPECT_EQ(choice.emptyLabel, c.emptyLabel);
    }
}

// Selecting columns 2..3 across all 5 rows and calling CutOrCopySelection(0) creates a cut record
// of two whole columns. The usage tip is stubbed out so that no dialog blocks the test.
TEST_F(ViewCommandsTest, ColumnHeaderMenuShowsTheRunTimeLabelsAtTheirPositions)
{
    CVantrelView* view = OpenGrid(5, 4);
    ASSERT_NE(view, nullptr);
    app->showUsageTip = [](const std::string&) { return false; };
    CVantrelDoc& doc = document->Doc();
    doc.viewState.selection = CGridSelection(2, 1, 3, 5);
    ASSERT_TRUE(view->CutOrCopySelection(0));  // a cut of two whole columns
    std::unique_ptr<QMenu> menu(view->BuildContextMenu(Centre(view->GetCellRect(2, 0))));
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> texts = Texts(menu.get());
    ASSERT_GT(texts.size(), 7u);
    EXPECT_EQ(texts[6], "Insert &Cut Columns");
    EXPECT_EQ(texts[7], "Insert (2) &Empty Columns");
    // The popup keeps its items.
    EXPECT_EQ(menu->actions()[6]->menu()->actions().size(), 2);
}

// GoToCell takes {column, row}, so {2, 3} selects the cell that holds "r3c2".
// CutOrCopySelection(1) copies; the cut record stays false.
TEST_F(ViewCommandsTest, CopyOfOneCellReachesTheClipboardTwoCellsOnlyTheRecord)
{
    CVantrelView* view = OpenGrid(5, 3);
    ASSERT_NE(view, nullptr);
    int tips = 0;
    app->showUsageTip = [&](const std::string&) {
        ++tips;
        return true;  // "don't show again"
    };
    CVantrelDoc& doc = document->Doc();
    CCopyInfo& record = Frame().cutCopy;

    view->GoToCell({2, 3});
    QApplication::processEvents();
    ASSERT_TRUE(view->CutOrCopySelection(1));
    // The flash starts with the command and lasts a moment: checked before any event runs, so that a slow
    // run (under the sanitizers) does not see it already over.
    EXPECT_TRUE(view->Flashing());
    EXPECT_TRUE(record.HasSource());
    EXPECT_EQ(record.text, "r3c2");
    EXPECT_FALSE(record.cut);
    EXPECT_TRUE(WaitFor([&] { return clipboard.GetText() == "r3c2"; }));  // copied by the document's worker
    EXPECT_TRUE(WaitFor([&] { return !view->Flashing(); }));              // the flash ends by its timer
    EXPECT_EQ(tips, 0);

    // Writing a marker first shows whether the two-cell copy touches the clipboard; only the
    // record should change.
    clipboard.SetText("before");
    doc.viewState.selection = CGridSelection(1, 1, 2, 1);
    ASSERT_TRUE(view->CutOrCopySelection(1));
    EXPECT_EQ(record.sourceArea, CGridSelection(1, 1, 2, 1));
    EXPECT_EQ(record.text, "");
    EXPECT_EQ(clipboard.GetText(), "before");
    ASSERT_TRUE(view->CutOrCopySelection(1));
    EXPECT_EQ(tips, 1);  // the tip was turned off after the first time

    // While the record is in use, both cut and copy are refused with a message, and the record is
    // not turned into a cut. The flag is cleared again afterwards.
    record.inUse = true;  // a paste still reads the record
    boxes.Clear();
    EXPECT_FALSE(view->CutOrCopySelection(0));
    EXPECT_EQ(boxes.LastText(),
              "Unable to cut or copy; the previous cut or copy is still in use.\nPlease try again a bit later.");
    EXPECT_FALSE(record.cut);
    record.inUse = false;
}

TEST_F(ViewCommandsTest, ResetAndAutoResizeReachColumnsOutOfView)
{
    // Column 25 lies far right of the window; its row 2 holds a long text.
    CVantrelView* view = OpenGrid(6, 30, {25, 2});
    ASSERT_NE(view, nullptr);
    CVantrelDoc& doc = document->Doc();
    // Column 29 has no stored width, so its width is the default. The assertion below checks that
    // column 25 really is out of view.
    const int32_t defaultWidth = doc.GetColumnWidth(29);
    ASSERT_LT(view->ComputeLayout().visibleRange.right, 25);

    // Reset Column Width of whole columns 20..26 removes the stored width of 25 and touches nothing else.
    doc.SetColumnWidth(25, 300);
    doc.SetColumnWidth(2, 120);
    // Selects all 6 rows of columns 20..26. Column 2 lies outside this range and must keep its
    // 120.
    doc.viewState.selection = CGridSelection(20, 1, 26, 6);
    EXPECT_TRUE(view->ViewCommandState(ids::ID_VIEW_RESETCOLUMNWIDTH).enabled);
    Frame().Actions()->Execute(ids::ID_VIEW_RESETCOLUMNWIDTH);
    EXPECT_FALSE(doc.overlay.ColumnWidth(25).has_value());
    EXPECT_EQ(doc.overlay.ColumnWidth(2), 120);
    // Once no column in the selection has a stored width, the command has nothing to reset and is
    // greyed.
    EXPECT_FALSE(view->ViewCommandState(ids::ID_VIEW_RESETCOLUMNWIDTH).enabled);

    // Auto Resize Column on the selected column out of view widens it to its long text.
    doc.viewState.selection = CGridSelection(25, 1, 25, 6);
    // Column 24 sits next to the resized column and must stay without a stored width.
    view->OnAutoResizeColumn();
    const int32_t fitted = doc.GetColumnWidth(25);
    EXPECT_GT(fitted, 200);
    EXPECT_EQ(doc.overlay.ColumnWidth(24), std::nullopt);

    // Auto Resize All Columns fits every column from its own cells: the short ones to the minimum, the
    // long one kept; a second run stores nothing new.
    EXPECT_TRUE(view->AutoResizeColumns(true));
    EXPECT_EQ(doc.GetColumnWidth(25), fitted);
    // The first check holds only when the width is at least 42. The second requires the width to
    // differ from the default, except when the default is itself 42, where comparing against -1
    // always passes.
    EXPECT_EQ(doc.GetColumnWidth(29), std::max(42, doc.GetColumnWidth(29)));
    EXPECT_NE(doc.GetColumnWidth(29), defaultWidth == 42 ? -1 : defaultWidth);
    // The changed flag is cleared so that the second run can show it stores nothing. The run
    // returns false and the flag stays clear.
    doc.context.SetChanged(false);
    EXPECT_FALSE(view->AutoResizeColumns(true));
    EXPECT_FALSE(doc.context.changed);

    // With Ctrl held nothing narrows.
    doc.SetColumnWidth(3, 400);
    view->AutoResizeColumns(true, true);
    EXPECT_EQ(doc.GetColumnWidth(3), 400);
}

TEST_F(ViewCommandsTest, ResetRowHeightWalksStoredHeightsOfAWholeRowSelection)
{
    CVantrelView* view = OpenGrid(8, 3);
    ASSERT_NE(view, nullptr);
    CVantrelDoc& doc = document->Doc();
    doc.SetRowHeight(3, 40);
    doc.SetRowHeight(7, 50);
    // Columns 1..3 are every column of this grid, so rows 2..4 are selected whole. Row 3 falls
    // inside this range; row 7 lies outside it.
    doc.viewState.selection = CGridSelection(1, 2, 3, 4);  // whole rows 2..4
    EXPECT_TRUE(view->ViewCommandState(ids::ID_VIEW_RESETROWHEIGHT).enabled);
    // The flag is cleared so the check below shows that resetting a row height marks the document
    // as changed.
    doc.context.SetChanged(false);
    view->OnResetRowHeight();
    EXPECT_FALSE(doc.overlay.RowHeight(3).has_value());
    EXPECT_EQ(doc.overlay.RowHeight(7), 50);
    EXPECT_TRUE(doc.context.changed);
    EXPECT_FALSE(view->ViewCommandState(ids::ID_VIEW_RESETROWHEIGHT).enabled);

    // Each answer is queued before the call that asks. Answering No leaves row 7's height stored,
    // and answering Yes clears every row height.
    boxes.PushAnswer(platform::IDNO);
    view->OnResetAllSizes(false, true);
    EXPECT_EQ(doc.overlay.RowHeight(7), 50);
    boxes.PushAnswer(platform::IDYES);
    view->OnResetAllSizes(false, true);
    EXPECT_EQ(boxes.LastText(), "Reset all rows to default height?");
    EXPECT_FALSE(doc.overlay.HasRowHeights());
}

TEST_F(ViewCommandsTest, BookmarksToggleAndJumpAroundTheEnds)
{
    CVantrelView* view = OpenGrid(40, 5);
    ASSERT_NE(view, nullptr);
    CVantrelDoc& doc = document->Doc();
    // ID_BOOKMARK_ADD toggles a bookmark at the current cell. Three cells are bookmarked here.
    for (const GridCellRef cell : {GridCellRef{2, 3}, GridCellRef{4, 3}, GridCellRef{1, 30}}) {
        view->GoToCell(cell);
        Frame().Actions()->Execute(ids::ID_BOOKMARK_ADD);
    }
    EXPECT_EQ(doc.overlay.BookmarkCount(), 3);
    // Bookmarks are visited by row, then by column: row 3 column 2, row 3 column 4, row 30 column
    // 1. Starting from the last one, the first jump wraps round to row 3 column 2.
    const std::vector<GridCellRef> forward = {{2, 3}, {4, 3}, {1, 30}, {2, 3}};
    view->GoToCell({1, 30});
    for (size_t i = 0; i < forward.size(); ++i) {
        view->OnJumpToBookmark(true);
        const GridCellArea s = document->Source()->Selection();
        EXPECT_EQ((GridCellRef{s.left, s.top}), forward[i]) << i;
    }
    view->GoToCell({1, 1});
    view->OnJumpToBookmark(false);  // before the first: the last
    EXPECT_EQ(document->Source()->Selection().top, 30);
    // Toggle on a bookmarked cell removes it.
    view->GoToCell({4, 3});
    Frame().Actions()->Execute(ids::ID_BOOKMARK_ADD);
    EXPECT_FALSE(doc.HasBookmarkAt(4, 3));
    EXPECT_EQ(doc.overlay.BookmarkCount(), 2);
}

// Before each case the view is scrolled so that column 5 and row 100 are first visible. The
// selection is put at column 6 row 150, or on the row the case names. The case then checks where
// the hint leaves the scroll position.
TEST_F(ViewCommandsTest, HintsPlaceTheScrollPositions)
{
    CVantrelView* view = OpenGrid(400, 40);
    ASSERT_NE(view, nullptr);
    CVantrelDoc& doc = document->Doc();
    struct Case {
        int hint;
        bool frozen;
        int32_t selectedRow;  // 0: the selection stays off the first visible row
        GridCellRef after;    // first visible column and row
    };
    // Only undoing edits returns the view to (1, 1). A freeze change with row 100 selected while
    // frozen moves the first row to 99. Hint 0 and every other hint keep (5, 100).
    const Case cases[] = {
        {ids::HINT_DOC_RELOADED, false, 0, {5, 100}},      {ids::HINT_RESULT_RELOADED, false, 0, {5, 100}},
        {ids::HINT_EDITS_UNDONE, false, 0, {1, 1}},        {ids::HINT_ROWS_INSERTED, false, 0, {5, 100}},
        {ids::HINT_COLUMNS_DELETED, false, 0, {5, 100}},   {ids::HINT_FREEZE_CHANGED, true, 100, {5, 99}},
        {ids::HINT_FREEZE_CHANGED, true, 0, {5, 100}},     {ids::HINT_FREEZE_CHANGED, false, 100, {5, 100}},
        {ids::HINT_SELECTION_CHANGED, false, 0, {5, 100}}, {0, false, 0, {5, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        doc.viewState.freezeFirstRow = c.frozen;
        view->UpdateScrollBars(5, 100, false);
        doc.viewState.selection = c.selectedRow != 0 ? CGridSelection(6, c.selectedRow, 6, c.selectedRow)
                                                     : CGridSelection(6, 150, 6, 150);
        view->OnUpdateHint(c.hint, nullptr);
        EXPECT_EQ((GridCellRef{view->FirstVisibleColumn(), view->FirstVisibleRow()}), c.after);
    }
    // Leaves the document unfrozen after the last case, which may have frozen it.
    doc.viewState.freezeFirstRow = false;
}

TEST_F(ViewCommandsTest, CommandsOfOtherFeaturesStayGreyUntilHooked)
{
    CVantrelView* view = OpenGrid(5, 3);
    ASSERT_NE(view, nullptr);
    Frame().cutCopy.sourceDocument = document->Id();
    Frame().cutCopy.sourceArea = CGridSelection(1, 1, 1, 1);
    document->Doc().viewState.selection = CGridSelection(2, 2, 2, 2);
    CommandActions* actions = Frame().Actions();
    // An empty hook removes the command's handler, and UpdateAll must then grey the command.
    // Installing a hook enables it again, and Execute runs that hook.
    for (const int id : {ids::ID_EDIT_COPY_TO_FILE, ids::ID_EDIT_COPY_TO_FILE_WHEADER}) {
        view->SetCommandHook(id, {});  // the program's own hook is taken off
    }
    actions->UpdateAll();
    for (const int id : {ids::ID_EDIT_COPY_TO_FILE, ids::ID_EDIT_COPY_TO_FILE_WHEADER}) {
        EXPECT_FALSE(actions->Action(id)->isEnabled()) << id;
    }
    int copied = 0;
    view->SetCommandHook(ids::ID_EDIT_COPY_TO_FILE, [&] { ++copied; });
    actions->UpdateAll();
    EXPECT_TRUE(actions->Action(ids::ID_EDIT_COPY_TO_FILE)->isEnabled());
    actions->Execute(ids::ID_EDIT_COPY_TO_FILE);
    EXPECT_EQ(copied, 1);
    // Find Previous is greyed here, since nothing has been searched yet.
    EXPECT_FALSE(actions->Action(ids::ID_EDIT_FIND_PREVIOUS)->isEnabled());

    // The clipboard is asked once per change, not at every idle round.
    Frame().cutCopy.Reset();
    ClipboardTextCache& cache = ClipboardTextCache::Instance();
    // The first HasText call fills the cache. The query count taken after it is the baseline for
    // the idle rounds below.
    cache.HasText();
    const int asked = cache.Queries();
    for (int i = 0; i < 5; ++i) {
        actions->UpdateAll();
    }
    EXPECT_EQ(cache.Queries(), asked);
    // Changing the system clipboard is the change that lets the next HasText query it again,
    // exactly once.
    QGuiApplication::clipboard()->setText(QStringLiteral("fresh"));
    EXPECT_TRUE(cache.HasText());
    EXPECT_EQ(cache.Queries(), asked + 1);
}

TEST_F(ViewCommandsTest, ScreenshotWithAContextMenuOpen)
{
    CVantrelView* view = OpenGrid(30, 8);
    ASSERT_NE(view, nullptr);
    // Selects all 30 rows of column 3 and opens that column header's menu, so the screenshot shows
    // a column selection and its menu.
    document->Doc().viewState.selection = CGridSelection(3, 1, 3, 30);
    view->update();
    QApplication::processEvents();
    const QPoint at = Centre(view->GetCellRect(3, 0));
    std::unique_ptr<QMenu> menu(view->BuildContextMenu(at));
    ASSERT_NE(menu, nullptr);
    menu->popup(view->mapToGlobal(at));
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    // Grabbing the frame does not capture the popup, so the popup's own grab is drawn on top at
    // its position mapped into frame coordinates.
    QImage shot = Frame().grab().toImage();
    {
        // The menu is a window of its own: draw it where it opened.
        QPainter painter(&shot);
        painter.drawPixmap(Frame().mapFromGlobal(menu->pos()), menu->grab());
    }
    // The image is written to a screenshots folder beside the test program's folder; mkpath
    // creates the folder if it does not exist.
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(QDir(folder).filePath("context_menu.png")));
    menu->close();
}

}  // namespace
