// Grid layout and geometry: border maps, cell rectangles, hit tests, visibility, selection frames and
// page starts, including the frozen first row, shared borders, the corner and counts at the limits.
#include <gtest/gtest.h>

#include "shell/fake_grid_data_source.h"
#include "shell/grid_layout.h"

namespace {

// 400 x 200 client, default 64 x 18 cells: header strip 18 high and 64 wide, columns 1..6 and rows 1..11
// visible from the top-left.
GridLayoutInput Input(int32_t firstColumn = 1, int32_t firstRow = 1)
{
    GridLayoutInput in;
    in.clientWidth = 400;
    in.clientHeight = 200;
    in.firstColumn = firstColumn;
    in.firstRow = firstRow;
    in.rowCount = 1000;
    in.columnCount = 50;
    return in;
}

}  // namespace

TEST(GridLayout, VisibleRangeAndBordersStopAtTheClientEdges)
{
    FakeGridDataSource sizes(1000, 50);
    const GridLayout layout = ComputeGridLayout(Input(), sizes);
    EXPECT_EQ(layout.visibleRange, (GridCellArea{1, 1, 6, 11}));
    EXPECT_EQ(layout.rowBorders.EdgeOf(0), 18);
    EXPECT_EQ(layout.rowBorders.EdgeOf(1), 36);
    EXPECT_EQ(layout.rowBorders.EdgeOf(11), 216);
    EXPECT_FALSE(layout.rowBorders.EdgeOf(12).has_value());
    EXPECT_EQ(layout.columnBorders.EdgeOf(0), 64);
    EXPECT_EQ(layout.columnBorders.EdgeOf(6), 448);
    EXPECT_EQ(layout.columnBorders.IndexAt(128), 1);
    EXPECT_EQ(layout.columnBorders.IndexAt(64), 0);
    EXPECT_FALSE(layout.columnBorders.IndexAt(100).has_value());
}

TEST(GridLayout, PerFileSizesAndTheSingleColumnThatFillsTheWindow)
{
    FakeGridDataSource sizes(1000, 1);
    sizes.rowHeights[0] = 30;
    sizes.rowHeights[2] = 40;
    sizes.columnWidths[0] = 90;
    GridLayoutInput in = Input();
    in.columnCount = 1;
    in.singleColumnFillsWindow = true;
    const GridLayout layout = ComputeGridLayout(in, sizes);
    EXPECT_EQ(layout.rowBorders.EdgeOf(0), 30);
    EXPECT_EQ(layout.rowBorders.EdgeOf(2), 30 + 18 + 40);
    EXPECT_EQ(layout.columnBorders.EdgeOf(1), 396);
    EXPECT_EQ(layout.visibleRange.left, 1);
    EXPECT_EQ(layout.visibleRange.right, 1);

    in.singleColumnFillsWindow = false;  // fixed widths: the one column keeps its width
    EXPECT_EQ(ComputeGridLayout(in, sizes).columnBorders.EdgeOf(1), 90 + 64);
}

TEST(GridLayout, CellRectanglesCoverBothGridLines)
{
    FakeGridDataSource sizes(1000, 50);
    const GridLayout layout = ComputeGridLayout(Input(), sizes);
    struct Case {
        int32_t column;
        int32_t row;
        GridRect expected;
    };
    const Case cases[] = {
        {1, 1, {64, 18, 129, 37}},    // first cell starts on the header borders
        {2, 3, {128, 54, 193, 73}},   // shares its left border with column 1
        {0, 1, {0, 18, 65, 37}},      // row number
        {1, 0, {64, 0, 129, 19}},     // column number
        {0, 0, {0, 0, 65, 19}},       // the corner
        {7, 1, {448, 18, 513, 37}},   // after the last visible column: default size after it
        {100, 1, {64, 18, 129, 37}},  // far outside: default size right after the header
        {1, 500, {64, 18, 129, 37}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetCellRect(layout, c.column, c.row), c.expected) << c.column << "," << c.row;
    }
}

TEST(GridLayout, HitTestsTable)
{
    FakeGridDataSource sizes(1000, 50);
    const GridLayout layout = ComputeGridLayout(Input(), sizes);
    struct Case {
        int32_t x;
        int32_t y;
        GridCellRef expected;
    };
    const Case cases[] = {
        {64, 18, {1, 1}},                           // the header borders belong to the first cell
        {100, 30, {1, 1}},    {128, 36, {1, 1}},    // a shared border belongs to the cell above and to the left
        {129, 37, {2, 2}},    {448, 216, {6, 11}},  // the far border of the last visible cell
        {449, 100, {-1, -1}},                       // right of the grid
        {10, 10, {-1, -1}},                         // the corner
        {64, 5, {-1, -1}},                          // the corner's right border
        {10, 40, {0, 2}},                           // row numbers
        {64, 40, {1, 2}},     {100, 5, {1, 0}},     // column numbers
        {300, 18, {4, 1}},    {-1, 40, {-1, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HitTestCell(layout, c.x, c.y), c.expected) << c.x << "," << c.y;
    }
}

TEST(GridLayout, FrozenFirstRowTakesTheSlotOfTheFirstVisibleRow)
{
    FakeGridDataSource sizes(1000, 50);
    sizes.rowHeights[1] = 30;  // the frozen slot takes row 1's height
    GridLayoutInput in = Input(1, 100);
    in.freezeFirstRow = true;
    const GridLayout layout = ComputeGridLayout(in, sizes);
    EXPECT_EQ(layout.visibleRange.top, 100);
    EXPECT_EQ(layout.rowBorders.EdgeOf(100), 48);
    EXPECT_EQ(GetCellRect(layout, 2, 1), (GridRect{128, 18, 193, 49}));
    EXPECT_EQ(GetCellRect(layout, 2, 101), (GridRect{128, 48, 193, 67}));
    EXPECT_EQ(HitTestCell(layout, 130, 20), (GridCellRef{2, 1}));
    EXPECT_EQ(HitTestCell(layout, 10, 20), (GridCellRef{0, 1}));
    EXPECT_EQ(HitTestCell(layout, 130, 50), (GridCellRef{2, 101}));
    EXPECT_TRUE(IsCellVisible(layout, {2, 1}, false));
    EXPECT_FALSE(IsCellVisible(layout, {2, 100}, false));  // its slot shows row 1
    EXPECT_TRUE(IsCellVisible(layout, {2, 101}, false));
    EXPECT_TRUE(IsCellVisible(layout, {0, 1}, true));
    EXPECT_FALSE(IsCellVisible(layout, {0, 100}, true));
    EXPECT_FALSE(IsCellVisible(layout, {0, 0}, true));  // the corner never shows

    // A selection from row 1 to a row above the first visible row frames the frozen slot only.
    EXPECT_EQ(GetSelectionRect(layout, {2, 1, 3, 50}), (GridRect{129, 19, 256, 48}));
    // A selection starting below row 1 never covers the frozen slot.
    EXPECT_EQ(GetSelectionRect(layout, {2, 90, 2, 102}), (GridRect{129, 49, 192, 84}));
    EXPECT_TRUE(GetSelectionRect(layout, {2, 90, 2, 100}).IsEmpty());
}

TEST(GridLayout, PanesWithoutHeaders)
{
    FakeGridDataSource sizes(1000, 50);
    GridLayoutInput in = Input(3, 40);
    in.showColumnHeader = false;  // lower pane row
    in.showRowHeader = false;     // right pane column
    const GridLayout layout = ComputeGridLayout(in, sizes);
    EXPECT_EQ(GetCellRect(layout, 3, 40), (GridRect{0, 0, 65, 19}));
    EXPECT_EQ(HitTestCell(layout, 5, 5), (GridCellRef{3, 40}));
    EXPECT_EQ(HitTestCell(layout, 0, 0), (GridCellRef{3, 40}));
    // Page starts count no header strip in such a pane: 200 / 18 -> 12 rows end with the asked row.
    EXPECT_EQ(GetPageStartRow(in, sizes, 100, false), 89);
    in.showColumnHeader = true;
    EXPECT_EQ(GetPageStartRow(in, sizes, 100, false), 90);
    EXPECT_EQ(GetPageStartRow(in, sizes, 100, true), 96);
    EXPECT_EQ(GetPageStartRow(in, sizes, 3, false), 1);
    EXPECT_EQ(GetPageStartColumn(in, sizes, 50, false), 44);  // no row-number strip either
}

TEST(GridLayout, SelectionRectangles)
{
    FakeGridDataSource sizes(1000, 50);
    const GridLayout layout = ComputeGridLayout(Input(), sizes);
    EXPECT_EQ(GetSelectionRect(layout, {2, 3, 2, 3}), (GridRect{129, 55, 192, 72}));
    EXPECT_EQ(GetSelectionRect(layout, {3, 4, 2, 3}), (GridRect{129, 55, 256, 90}));  // dragged backwards
    EXPECT_EQ(GetSelectionRect(layout, {5, 10, 9, 20}), (GridRect{321, 181, 448, 216}));
    EXPECT_TRUE(GetSelectionRect(layout, {20, 1, 30, 5}).IsEmpty());
    EXPECT_TRUE(GetSelectionRect(layout, {}).IsEmpty());
    EXPECT_TRUE(GetSelectionRect(layout, {20, 20, 20, 20}).IsEmpty());
}

TEST(GridLayout, PageStartPutsTheAskedRowOnTheLastPage)
{
    FakeGridDataSource sizes(1000, 50);
    sizes.rowHeights[995] = 60;
    for (int32_t n : {1000, 996, 995, 12, 11, 2}) {
        GridLayoutInput in = Input(1, GetPageStartRow(Input(), sizes, n, false));
        const GridLayout layout = ComputeGridLayout(in, sizes);
        EXPECT_GE(layout.visibleRange.bottom, n) << n;
        EXPECT_LE(layout.visibleRange.top, n) << n;
    }
}

TEST(GridLayout, TwoBillionRowsAndTwoMillionColumnsLayOutAtTheEnd)
{
    FakeGridDataSource sizes(2000000000, 2000000);
    GridLayoutInput in = Input(2000000, 2000000000);
    in.rowCount = 2000000000;
    in.columnCount = 2000000;
    const GridLayout layout = ComputeGridLayout(in, sizes);
    EXPECT_EQ(layout.visibleRange, (GridCellArea{2000000, 2000000000, 2000000, 2000000000}));
    EXPECT_EQ(HitTestCell(layout, 100, 30), (GridCellRef{2000000, 2000000000}));
    EXPECT_EQ(GetPageStartRow(in, sizes, 2000000000, false), 2000000000 - 10);

    // Rows of zero height cannot make one layout walk the whole file.
    for (int32_t r = 1; r <= 5; ++r) {
        sizes.rowHeights[r] = 0;
    }
    in.firstRow = 1;
    EXPECT_LE(ComputeGridLayout(in, sizes).visibleRange.bottom, 200);
}

TEST(GridLayout, NoRowsShowNothingButHeaders)
{
    FakeGridDataSource sizes(0, 0);
    GridLayoutInput in = Input();
    in.rowCount = 0;
    in.columnCount = 0;
    const GridLayout layout = ComputeGridLayout(in, sizes);
    EXPECT_FALSE(layout.HasVisibleRows());
    EXPECT_FALSE(layout.HasVisibleColumns());
    EXPECT_EQ(HitTestCell(layout, 100, 100), (GridCellRef{-1, -1}));
    EXPECT_FALSE(IsCellVisible(layout, {1, 1}, true));
}
