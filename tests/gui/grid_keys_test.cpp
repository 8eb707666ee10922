// The grid's key table on a fake window of uniform cells.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/grid_keys.h"

namespace {

// A window showing `shownColumns` x `shownRows` whole cells from (firstColumn, firstRow), over a grid of
// `columns` x `rows`; nothing is partly shown.
class FakeKeyHost : public GridKeyHost {
public:
    // The grid is 20 columns by 100 rows and the window shows 5 columns by 10 rows from the
    // top-left, so every case starts with columns 1..5 and rows 1..10 in view.
    int32_t rows = 100;
    int32_t columns = 20;
    int32_t shownRows = 10;
    int32_t shownColumns = 5;
    int32_t firstRow = 1;
    int32_t firstColumn = 1;
    bool frozen = false;
    // Counts Scroll calls, so a test can show that a key left the window where it was.
    int scrolls = 0;

    int32_t RowCount() const override { return rows; }
    int32_t ColumnCount() const override { return columns; }
    bool FrozenFirstRow() const override { return frozen; }
    // The area reads left, top, right, bottom, and the far edges are clamped to the grid; the
    // defaults give {1, 1, 5, 10}.
    GridCellArea VisibleRange() const override
    {
        return {firstColumn, firstRow, std::min(columns, firstColumn + shownColumns - 1),
                std::min(rows, firstRow + shownRows - 1)};
    }
    bool IsVisible(int32_t column, int32_t row) const override
    {
        const GridCellArea v = VisibleRange();
        // With the first row frozen, row 1 counts as shown wherever the window is scrolled, but
        // still only inside the shown columns.
        const bool frozenRow = frozen && row == 1;
        return column >= v.left && column <= v.right && (frozenRow || (row >= v.top && row <= v.bottom));
    }
    // No cell is ever partly shown here, so fully visible and visible are the same test.
    bool IsFullyVisible(int32_t column, int32_t row) const override { return IsVisible(column, row); }
    int32_t PageStartRow(int32_t row, bool half) const override
    {
        // A full page ending at `row` starts shownRows - 1 rows earlier: row 100 gives 91, the
        // last page. A half page starts shownRows / 2 rows earlier: row 60 gives 55, the centring
        // expected for a cell scrolled away. The result never goes below 1.
        return std::max(1, row - (half ? shownRows / 2 : shownRows - 1));
    }
    int32_t PageStartColumn(int32_t column, bool half) const override
    {
        // Same rule for columns: column 20 gives 16, the first column expected after ctrl end.
        return std::max(1, column - (half ? shownColumns / 2 : shownColumns - 1));
    }
    // The clamp flag is ignored; the new first column and row are kept inside the grid, and every
    // call is counted.
    void Scroll(int32_t column, int32_t row, bool clamp) override
    {
        (void)clamp;
        firstColumn = std::clamp(column, 1, columns);
        firstRow = std::clamp(row, 1, rows);
        ++scrolls;
    }
    // Any cell outside the window counts as past both the right and the bottom edge; the fake does
    // not tell the two directions apart.
    bool CellPastRight(int32_t column, int32_t row) const override { return !IsVisible(column, row); }
    bool CellPastBottom(int32_t column, int32_t row) const override { return !IsVisible(column, row); }
};

struct KeyCase {
    const char* name;
    GridKey key;
    bool shift;
    bool ctrl;
    // The selection handed to ApplyGridKey, and below it the selection it must return.
    GridCellArea before;
    GridCellArea after;
    int32_t firstColumnAfter;  // 0: not checked
    // Only checked together with firstColumnAfter; columns and rows start at 1, so 0 can safely
    // mean "skip".
    int32_t firstRowAfter;
};

}  // namespace

TEST(GridKeys, TableFromAWindowAtTheTopLeft)
{
    // A default-constructed area stands for "nothing selected" in the case names below.
    const GridCellArea none{};
    // Example: Right from column 5 lands on column 6, just past the shown columns 1..5, so the
    // window must scroll by one to start at column 2. Page down moves the selection by the rows
    // shown minus one, 3 to 12, and the window to row 10.
    const std::vector<KeyCase> cases = {
        {"right moves", GridKey::Right, false, false, {2, 3, 2, 3}, {3, 3, 3, 3}, 1, 1},
        {"right past the window scrolls one column", GridKey::Right, false, false, {5, 3, 5, 3}, {6, 3, 6, 3}, 2, 1},
        {"right on the last column stays", GridKey::Right, false, false, {20, 3, 20, 3}, {20, 3, 20, 3}, 0, 0},
        {"tab moves right", GridKey::Tab, false, false, {2, 3, 2, 3}, {3, 3, 3, 3}, 1, 1},
        {"tab on the last column does not wrap", GridKey::Tab, false, false, {20, 3, 20, 3}, {20, 3, 20, 3}, 0, 0},
        {"shift tab moves left", GridKey::Tab, true, false, {2, 3, 2, 3}, {1, 3, 1, 3}, 1, 1},
        {"tab with nothing selected does nothing", GridKey::Tab, false, false, none, none, 1, 1},
        {"right with nothing selected scrolls", GridKey::Right, false, false, none, none, 2, 1},
        {"down with nothing selected scrolls", GridKey::Down, false, false, none, none, 1, 2},
        {"ctrl down with nothing selected goes to the last page", GridKey::Down, false, true, none, none, 1, 92},
        {"left on column 1 stays", GridKey::Left, false, false, {1, 3, 1, 3}, {1, 3, 1, 3}, 1, 1},
        {"up on row 1 stays", GridKey::Up, false, false, {2, 1, 2, 1}, {2, 1, 2, 1}, 1, 1},
        {"right collapses a range to its start, then moves",
         GridKey::Right,
         false,
         false,
         {2, 2, 4, 5},
         {3, 2, 3, 2},
         1,
         1},
        {"down collapses then moves", GridKey::Down, false, false, {2, 2, 4, 5}, {2, 3, 2, 3}, 1, 1},
        {"left only collapses", GridKey::Left, false, false, {2, 2, 4, 5}, {2, 2, 2, 2}, 1, 1},
        {"shift tab only collapses", GridKey::Tab, true, false, {2, 2, 4, 5}, {2, 2, 2, 2}, 1, 1},
        {"home collapses to the start corner", GridKey::Home, false, false, {2, 2, 4, 5}, {2, 2, 2, 2}, 1, 1},
        {"end collapses to the moving corner", GridKey::End, false, false, {2, 2, 4, 5}, {4, 5, 4, 5}, 1, 1},
        {"home goes to column 1", GridKey::Home, false, false, {3, 4, 3, 4}, {1, 4, 1, 4}, 1, 1},
        {"ctrl home", GridKey::Home, false, true, {3, 4, 3, 4}, {1, 1, 1, 1}, 1, 1},
        {"ctrl end", GridKey::End, false, true, {3, 4, 3, 4}, {20, 100, 20, 100}, 16, 91},
        {"shift right extends", GridKey::Right, true, false, {2, 2, 2, 2}, {2, 2, 3, 2}, 1, 1},
        {"shift left stops at column 1", GridKey::Left, true, false, {2, 2, 1, 2}, {2, 2, 1, 2}, 1, 1},
        {"shift down extends", GridKey::Down, true, false, {2, 2, 3, 4}, {2, 2, 3, 5}, 1, 1},
        {"ctrl right goes to the last column", GridKey::Right, false, true, {2, 3, 2, 3}, {20, 3, 20, 3}, 17, 1},
        {"ctrl up goes to row 1", GridKey::Up, false, true, {2, 7, 2, 7}, {2, 1, 2, 1}, 1, 1},
        {"page down moves by the rows shown", GridKey::PageDown, false, false, {2, 3, 2, 3}, {2, 12, 2, 12}, 1, 10},
        {"page up on the first page does nothing", GridKey::PageUp, false, false, {2, 3, 2, 3}, {2, 3, 2, 3}, 1, 1},
        {"down from a cell scrolled away only centres it",
         GridKey::Down,
         false,
         false,
         {2, 60, 2, 60},
         {2, 60, 2, 60},
         1,
         55},
    };
    for (const KeyCase& c : cases) {
        // A fresh host per case, so one case's scrolling cannot change the window the next case
        // starts from.
        FakeKeyHost host;
        const GridCellArea after = ApplyGridKey(c.key, c.shift, c.ctrl, c.before, host);
        EXPECT_EQ(after, c.after) << c.name;
        if (c.firstColumnAfter != 0) {
            EXPECT_EQ(host.firstColumn, c.firstColumnAfter) << c.name;
            EXPECT_EQ(host.firstRow, c.firstRowAfter) << c.name;
        }
    }
}

TEST(GridKeys, PagesAndTheFrozenRow)
{
    FakeKeyHost host;
    // With rows 91..100 shown, row 95 is already on the last page.
    host.firstRow = 91;  // the last page
    EXPECT_EQ(ApplyGridKey(GridKey::PageDown, false, false, {2, 95, 2, 95}, host), (GridCellArea{2, 95, 2, 95}));
    EXPECT_EQ(host.scrolls, 0) << "page down on the last page does nothing";

    FakeKeyHost paged;
    // Rows 30..39 are shown. PageStartRow(30) is 30 - 9 = 21, so rows 21..30 become the page and
    // the selection moves up by the same 9 rows, 33 to 24.
    paged.firstRow = 30;
    EXPECT_EQ(ApplyGridKey(GridKey::PageUp, false, false, {2, 33, 2, 33}, paged), (GridCellArea{2, 24, 2, 24}));
    EXPECT_EQ(paged.firstRow, 21) << "the old first row becomes the last row of the new page";

    // With the first row frozen and the window scrolled, Down from row 1 goes to the first row under it.
    FakeKeyHost frozen;
    frozen.frozen = true;
    // Rows 40..49 are shown, plus row 1 in its frozen place; the expected target is 41.
    frozen.firstRow = 40;
    EXPECT_EQ(ApplyGridKey(GridKey::Down, false, false, {3, 1, 3, 1}, frozen), (GridCellArea{3, 41, 3, 41}));
}
