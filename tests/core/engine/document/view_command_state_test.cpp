// The grid view's command enabling: one table of states against every view command, and the size and
// bookmark lookups the commands and their enabling rely on.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/document/view_command_state.h"
#include "engine/overlay/edit_overlay.h"
#include "platform/ids.h"

namespace {

// A loaded, idle file of 100 x 10 with cell (3, 5) selected and rows 1..40, columns 1..8 in view.
ViewCommandFacts Base()
{
    // Fields left unset keep ViewCommandFacts' own defaults.
    ViewCommandFacts f;
    f.doc.scanComplete = true;
    f.doc.rowCount = 100;
    f.doc.columnCount = 10;
    f.doc.selection = CGridSelection(3, 5, 3, 5);
    f.viewRowCount = 100;
    f.viewColumnCount = 10;
    f.firstVisibleColumn = 1;
    f.lastVisibleColumn = 8;
    f.firstVisibleRow = 1;
    f.lastVisibleRow = 40;
    return f;
}

// The name only labels failure messages.
struct State {
    const char* name;
    ViewCommandFacts facts;
};

// Each state is Base() with one change applied; their order must match the characters of each row
// in Expected().
std::vector<State> States()
{
    std::vector<State> states;
    const auto add = [&](const char* name, auto change) {
        // Each change starts from a fresh Base(), so no state inherits another's changes.
        ViewCommandFacts f = Base();
        change(f);
        states.push_back({name, f});
    };
    add("cell", [](ViewCommandFacts&) {});
    // The selected cell at row 5 is outside the visible rows 50-90.
    add("scrolled away", [](ViewCommandFacts& f) {
        f.firstVisibleRow = 50;
        f.lastVisibleRow = 90;
    });
    // Row 1 is frozen, so its selected cell stays on screen although rows 50-90 are scrolled into
    // view.
    add("frozen row 1", [](ViewCommandFacts& f) {
        f.frozenFirstRow = true;
        f.firstVisibleRow = 50;
        f.lastVisibleRow = 90;
        f.doc.selection = CGridSelection(3, 1, 3, 1);
    });
    add("scanning", [](ViewCommandFacts& f) { f.doc.scanState = SCAN_RUNNING; });
    add("preview", [](ViewCommandFacts& f) { f.doc.isPreviewFile = true; });
    add("no selection", [](ViewCommandFacts& f) { f.doc.selection = CGridSelection(); });
    add("range modified", [](ViewCommandFacts& f) {
        f.doc.selection = CGridSelection(2, 2, 4, 6);
        f.doc.modified = true;
    });
    add("whole columns", [](ViewCommandFacts& f) {
        f.doc.selection = CGridSelection(2, 1, 3, 100);
        f.anyColumnWidths = true;
        f.columnWidthInSelection = true;
    });
    // The same whole-column selection as above, given bottom-up with the start row after the end
    // row.
    add("whole columns upwards", [](ViewCommandFacts& f) { f.doc.selection = CGridSelection(2, 100, 2, 1); });
    add("whole rows", [](ViewCommandFacts& f) {
        f.doc.selection = CGridSelection(1, 4, 10, 7);
        f.anyRowHeights = true;
        f.rowHeightInSelection = true;
    });
    add("bookmarked edited", [](ViewCommandFacts& f) {
        f.bookmarkCount = 2;
        f.bookmarkAtSelectedCell = true;
        f.selectedCellEdited = true;
    });
    add("record id", [](ViewCommandFacts& f) {
        f.doc.transformationShown = true;
        f.doc.customised = true;
        f.recordIdColumn = true;
        f.doc.selection = CGridSelection(1, 1, 1, 100);
    });
    add("pending copy", [](ViewCommandFacts& f) { f.cutCopyPending = true; });
    add("clipboard text", [](ViewCommandFacts& f) { f.clipboardHasText = true; });
    add("found", [](ViewCommandFacts& f) {
        f.findFound = true;
        f.replaceTextEmpty = false;
    });
    add("selectors", [](ViewCommandFacts& f) {
        f.selectorStripShown = true;
        f.doc.pickedColumns = 10;
    });
    return states;
}

// Expected enabled state per command, one character per state of States() in order ('1' enabled,
// '0' disabled, 'c' enabled and checked).
const std::map<int, std::string>& Expected()
{
    // States: cell, scrolled away, frozen row 1, scanning, preview, no selection, range modified, whole
    // columns, whole columns upwards, whole rows, bookmarked edited, record id, pending copy, clipboard
    // text, found, selectors.
    static const std::map<int, std::string> table = {
        {ids::ID_EDIT_CELL_CONTENT, "1010000000101111"},
        {ids::ID_EDIT_CELL_CANCEL, "0000001000110000"},
        {ids::ID_BOOKMARK_ADD, "1011000000101111"},
        {ids::ID_BOOKMARKS_NEXT, "0000000000100000"},
        {ids::ID_BOOKMARKS_PREVIOUS, "0000000000100000"},
        {ids::ID_BOOKMARK_REMOVE_ENABLE, "0000000000100000"},
        {ids::ID_BOOKMARKS_CLEAR, "0000000000100000"},
        {ids::ID_BOOKMARK_REMOVE, "0000000000100000"},
        {ids::ID_EDIT_COPY_TO_CLIPB, "1110101111111111"},
        {ids::ID_EDIT_COPY_TO_FILE, "1110101111111111"},
        {ids::ID_EDIT_COPY_TO_CLIPB_WHEADER, "1100101001101111"},
        {ids::ID_EDIT_COPY_TO_FILE_WHEADER, "1100101001101111"},
        {ids::ID_EDIT_CUT, "1110001111101111"},
        {ids::ID_EDIT_COPY, "1110001111101111"},
        {ids::ID_EDIT_COPY_ENABLE, "1110001111101111"},
        {ids::ID_EDIT_PASTE, "0000000000001100"},
        {ids::ID_VIEW_RESETCOLUM_ENABLE, "1110011111111111"},
        {ids::ID_VIEW_RESETCOLUMNWIDTH, "0000000100000000"},
        {ids::ID_VIEW_RESETCOLUMNWIDTHS, "0000000100000000"},
        {ids::ID_VIEW_RESETROWHEIGHT, "0000000001000000"},
        {ids::ID_VIEW_RESETROWHEIGHTS, "0000000001000000"},
        {ids::ID_VIEW_RESETROW_ENABLE, "0000000001000000"},
        {ids::ID_VIEW_RESETALLSIZES, "0000000101000000"},
        {ids::ID_VIEW_AUTO_RESIZE_ALL_COLS, "1110011111111111"},
        {ids::ID_VIEW_AUTO_RESIZE_COL, "0000000100010000"},
        {ids::ID_EDIT_FIND, "1110011111101111"},
        {ids::ID_EDIT_FIND_NEXT, "0000000000000010"},
        {ids::ID_EDIT_FIND_PREVIOUS, "0000000000000000"},
        {ids::ID_EDIT_FIND_REPLACE, "0000000000000010"},
        {ids::ID_EDIT_FIND_REPLACE_ALL, "0000000000000010"},
        {ids::ID_EXTRACTCOLS_SHOW, "111001111111111c"},
        {ids::ID_EXTRACTCOLS_SELENABLE, "0000000000000001"},
        {ids::ID_EXTRACTCOLS_SELALL, "0000000000000000"},
        {ids::ID_EXTRACTCOLS_INVERT, "0000000000000001"},
        {ids::ID_EXTRACTCOLS_CLEARALL, "0000000000000001"},
    };
    // Built once on first call and returned by reference on every later call.
    return table;
}

TEST(ViewCommandState, EveryCommandInEveryState)
{
    const std::vector<State> states = States();
    for (const auto& [id, row] : Expected()) {
        // A row whose length differs from the number of states fails here before its characters
        // are compared.
        ASSERT_EQ(row.size(), states.size()) << id;
        EXPECT_TRUE(IsViewCommand(id)) << id;
        for (size_t i = 0; i < states.size(); ++i) {
            const DocCommandState state = GetViewCommandState(id, states[i].facts);
            // A checked state gives 'c' whatever its enabled value.
            const char got = state.checked ? 'c' : (state.enabled ? '1' : '0');
            EXPECT_EQ(got, row[i]) << "command " << id << " in state \"" << states[i].name << "\"";
            EXPECT_TRUE(state.handled);
        }
    }
    // A command outside the view's set comes back unhandled.
    EXPECT_FALSE(GetViewCommandState(ids::ID_FILE_SAVE, Base()).handled);
    // Together with the IsViewCommand check above, every table row is a view command and every
    // view command has a row.
    for (const int id : ViewCommandIds()) {
        EXPECT_EQ(Expected().count(id), 1u) << "no row for command " << id;
    }
}

TEST(ViewCommandState, ReplaceNeedsAReplacementOrBlank)
{
    ViewCommandFacts f = Base();
    f.findFound = true;
    // A match alone does not enable Replace; replacing with a blank is accepted in place of a
    // replacement text.
    EXPECT_FALSE(GetViewCommandState(ids::ID_EDIT_FIND_REPLACE, f).enabled);
    f.replaceWithBlank = true;
    EXPECT_TRUE(GetViewCommandState(ids::ID_EDIT_FIND_REPLACE, f).enabled);
    // A nonzero operationCode disables Replace All.
    f.doc.operationCode = 1;
    EXPECT_FALSE(GetViewCommandState(ids::ID_EDIT_FIND_REPLACE_ALL, f).enabled);
}

TEST(ViewCommandState, PasteFromTheClipboardNeedsTheCellInView)
{
    ViewCommandFacts f = Base();
    f.clipboardHasText = true;
    f.firstVisibleRow = 50;
    f.lastVisibleRow = 90;
    // Pasting clipboard text needs the selected cell, row 5, in view; it is outside 50-90 here.
    EXPECT_FALSE(GetViewCommandState(ids::ID_EDIT_PASTE, f).enabled);
    f.cutCopyPending = true;  // a pending cut or copy needs no visible cell
    EXPECT_TRUE(GetViewCommandState(ids::ID_EDIT_PASTE, f).enabled);
}

TEST(ViewCommandState, UndoEditUnderACaseColumnAndSelectAllBelowTheCount)
{
    ViewCommandFacts f = Base();
    f.doc.transformationShown = true;
    f.doc.selection = CGridSelection(4, 1, 4, 100);
    // With the transformation shown and one whole column selected, undoing the edit is disabled
    // until that column is in a case list.
    EXPECT_FALSE(GetViewCommandState(ids::ID_EDIT_CELL_CANCEL, f).enabled);
    f.selectedColumnInCaseList = true;
    EXPECT_TRUE(GetViewCommandState(ids::ID_EDIT_CELL_CANCEL, f).enabled);

    f = Base();
    f.selectorStripShown = true;
    f.doc.pickedColumns = 9;
    // Select All is enabled while fewer than all 10 columns are picked.
    EXPECT_TRUE(GetViewCommandState(ids::ID_EXTRACTCOLS_SELALL, f).enabled);
}

// ---- the lookups behind Reset Row Height / Column Width and the bookmark jumps ----

TEST(OverlayRanges, SizesInsideARangeWhicheverSideIsSmaller)
{
    EditOverlay overlay;
    // Row 0 is the header strip; range checks starting at row 1 never count it.
    overlay.SetRowHeight(0, 30);  // the header strip
    overlay.SetRowHeight(7, 40);
    overlay.SetRowHeight(1999999999, 50);
    struct Case {
        int32_t first;
        int32_t last;
        bool has;
    };
    // A range counts when any stored row lies in first..last inclusive; a reversed range such as
    // 5..4 counts nothing rather than being swapped.
    const Case cases[] = {{1, 6, false},          {1, 7, true},          {7, 7, true},
                          {8, 1999999998, false}, {1, 2000000000, true}, {2000000000, 2000000000, false},
                          {5, 4, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(overlay.HasRowHeightIn(c.first, c.last), c.has) << c.first << ".." << c.last;
    }
    // A whole-column selection removes the stored rows inside it and leaves the header strip alone.
    EXPECT_EQ(overlay.EraseRowHeightsIn(1, 2000000000), 2);
    EXPECT_TRUE(overlay.HasRowHeights());
    EXPECT_EQ(overlay.RowHeight(0), 30);

    overlay.SetColumnWidth(3, 80);
    overlay.SetColumnWidth(4, 90);
    overlay.SetColumnWidth(9, 100);
    EXPECT_EQ(overlay.EraseColumnWidthsIn(3, 4), 2);  // the short span probes positions
    // Widths 3 and 4 were erased, so only column 9's remains.
    EXPECT_FALSE(overlay.HasColumnWidthIn(1, 8));
    EXPECT_TRUE(overlay.HasColumnWidthIn(9, 2000000));
}

TEST(OverlayRanges, NextAndPreviousBookmarkWrapAround)
{
    EditOverlay overlay;
    // With no bookmarks there is no neighbour in either direction.
    EXPECT_FALSE(overlay.NeighbourBookmark(1, 1, true).has_value());
    // Bookmarks are added as (row, column) but the lookup takes and returns (column, row); the
    // order walks rows first, then columns within a row.
    overlay.AddBookmark(5, 2);  // row, column
    overlay.AddBookmark(5, 7);
    overlay.AddBookmark(90, 1);
    using Cell = std::pair<int32_t, int32_t>;  // column, row
    struct Case {
        Cell from;
        bool forward;
        Cell to;
    };
    // Forward from (3, 5) goes to (7, 5), the next bookmark after it in row 5; past the last
    // bookmark, at (1, 90) or (9, 95), it wraps to (2, 5), and backward from before the first, (1,
    // 1) or (2, 5), it wraps to (1, 90).
    const Case cases[] = {
        {{1, 1}, true, {2, 5}},  {{2, 5}, true, {7, 5}},   {{3, 5}, true, {7, 5}},    {{7, 5}, true, {1, 90}},
        {{1, 90}, true, {2, 5}}, {{9, 95}, true, {2, 5}},  {{1, 1}, false, {1, 90}},  {{2, 5}, false, {1, 90}},
        {{7, 5}, false, {2, 5}}, {{1, 90}, false, {7, 5}}, {{9, 95}, false, {1, 90}},
    };
    for (const Case& c : cases) {
        const auto got = overlay.NeighbourBookmark(c.from.first, c.from.second, c.forward);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.to) << c.from.first << "," << c.from.second << (c.forward ? " next" : " previous");
    }
}

}  // namespace
