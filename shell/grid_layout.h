// Grid geometry: the layout of the visible rows and columns of one pane, and every query built on it.
//
// Scroll positions are row and column numbers, never pixels: the layout starts at the first visible
// row and column and stops at the client's edges, so a file of 2,000,000,000 rows costs the rows that
// show. ComputeGridLayout is a pure function of its input; the view calls it for each paint and for
// each geometric query, so the queries always answer for the current scroll positions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/grid_data_source.h"

// A pixel rectangle in client coordinates; right and bottom are exclusive.
struct GridRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const GridRect&, const GridRect&) = default;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    GridRect Deflated(int32_t d) const { return {left + d, top + d, right - d, bottom - d}; }
    GridRect United(const GridRect& o) const;
    GridRect Intersected(const GridRect& o) const;
};

// The far borders of the visible rows (or columns): index -> pixel position of its lower (right) border,
// and the way back. Index 0 is the header strip when the pane shows it. Visible indexes are consecutive,
// so both directions are a few array operations; nothing is kept for rows that do not show.
class GridBorderMaps {
public:
    void Clear();
    void SetHeader(int32_t edge);
    // Appends the next visible index; indexes must be consecutive and edges must not decrease.
    void Append(int32_t index, int32_t edge);
    std::optional<int32_t> EdgeOf(int32_t index) const;
    // The index whose border lies exactly at position (the later index when two share it).
    std::optional<int32_t> IndexAt(int32_t position) const;
    bool HasHeader() const { return hasHeader_; }
    int32_t FirstIndex() const { return first_; }
    int32_t Count() const { return static_cast<int32_t>(edges_.size()); }

private:
    bool hasHeader_ = false;
    int32_t header_ = 0;
    int32_t first_ = 0;
    std::vector<int32_t> edges_;
};

struct GridLayoutInput {
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    bool showColumnHeader = true;  // the pane lies in the top row of its splitter
    bool showRowHeader = true;     // the pane lies in the left column of its splitter
    int32_t firstRow = 1;          // vertical scroll position
    int32_t firstColumn = 1;       // horizontal scroll position
    int32_t rowCount = 0;
    int32_t columnCount = 0;
    bool freezeFirstRow = false;
    // The single column of a file fills the window (one column, not fixed widths, not a file that
    // structural edits keep at several columns).
    bool singleColumnFillsWindow = false;
    int32_t defaultCellWidth = 64;
    int32_t defaultCellHeight = 18;
};

struct GridLayout {
    GridLayoutInput input;
    GridBorderMaps rowBorders;
    GridBorderMaps columnBorders;
    // left/right: first and last visible column; top/bottom: first and last visible row. The last is
    // one less than the first when nothing of that kind shows.
    GridCellArea visibleRange;

    bool HasVisibleRows() const { return visibleRange.bottom >= visibleRange.top; }
    bool HasVisibleColumns() const { return visibleRange.right >= visibleRange.left; }
    // The header strip sizes; the default cell size when the pane does not show that header.
    int32_t RowHeaderWidth() const;
    int32_t ColumnHeaderHeight() const;
};

GridLayout ComputeGridLayout(const GridLayoutInput& input, const GridSizeSource& sizes);

// Rectangle of cell (c, r), covering both grid lines of the cell (right and bottom one past the far
// border line). With a frozen first row, row 1 is the slot of the first visible row. A cell outside
// the visible range gets a default-sized rectangle after the cell before it, or after the header.
GridRect GetCellRect(const GridLayout& layout, int32_t column, int32_t row);
// The cell under a client point; (0, r) in the row-number strip, (c, 0) in the column-number strip,
// (-1, -1) elsewhere (the corner included). A point on a shared border belongs to the cell above or left.
GridCellRef HitTestCell(const GridLayout& layout, int32_t x, int32_t y);
bool IsCellVisible(const GridLayout& layout, GridCellRef cell, bool headersAllowed);
bool IsCellFullyVisible(const GridLayout& layout, GridCellRef cell);
// The frame rectangle of a selection (empty when nothing of it shows): the cells' rectangles united
// and shrunk by one pixel.
GridRect GetSelectionRect(const GridLayout& layout, const GridCellArea& selection);
// The first row of a page that ends with row n (half: the page is half the client height).
int32_t GetPageStartRow(const GridLayoutInput& input, const GridSizeSource& sizes, int32_t row, bool half);
int32_t GetPageStartColumn(const GridLayoutInput& input, const GridSizeSource& sizes, int32_t column, bool half);
