// Layout of the visible rows and columns of a grid pane and the geometric queries built on it.
#include "shell/grid_layout.h"

#include <algorithm>

namespace {

// A size of 0 or less would let one layout pass walk two billion rows; every row takes at least a pixel.
int32_t AtLeastOnePixel(int32_t size)
{
    return std::max(size, 1);
}

}  // namespace

GridRect GridRect::United(const GridRect& o) const
{
    // An empty rectangle is the identity of the union, so uniting with a cell rectangle that does
    // not show returns the other rectangle unchanged instead of stretching it toward the origin.
    if (IsEmpty()) {
        return o;
    }
    if (o.IsEmpty()) {
        return *this;
    }
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

GridRect GridRect::Intersected(const GridRect& o) const
{
    // Disjoint rectangles give inverted bounds; for example, {0,0,10,10} and {20,0,30,10} give
    // left 20 and right 10. Such a result collapses to a default rectangle, so every non-overlap
    // answers the same value.
    GridRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    if (r.IsEmpty()) {
        return {};
    }
    return r;
}

void GridBorderMaps::Clear()
{
    // Resets both the header and the data edges, so maps reused for a new layout keep nothing of
    // the old scroll position.
    hasHeader_ = false;
    header_ = 0;
    first_ = 0;
    edges_.clear();
}

void GridBorderMaps::SetHeader(int32_t edge)
{
    hasHeader_ = true;
    header_ = edge;
}

void GridBorderMaps::Append(int32_t index, int32_t edge)
{
    // The first append fixes the index that edges_[0] stands for; later indexes are taken as
    // consecutive from it and are not checked.
    if (edges_.empty()) {
        first_ = index;
    }
    edges_.push_back(edge);
}

std::optional<int32_t> GridBorderMaps::EdgeOf(int32_t index) const
{
    // Index 0 is kept apart from the array as the header edge, and without a header it has no edge
    // at all.
    if (index == 0) {
        if (hasHeader_) {
            return header_;
        }
        return std::nullopt;
    }
    // Only indexes first_ to first_ + Count() - 1 have edges; with first_ 5 and three edges,
    // indexes 5, 6 and 7 answer and index 8 does not.
    if (edges_.empty() || index < first_ || index - first_ >= Count()) {
        return std::nullopt;
    }
    return edges_[static_cast<size_t>(index - first_)];
}

std::optional<int32_t> GridBorderMaps::IndexAt(int32_t position) const
{
    // upper_bound finds the first edge past position. Because the edges do not decrease, the
    // element before it is the last of any equal edges, which is why the later index wins a tie.
    const auto it = std::upper_bound(edges_.begin(), edges_.end(), position);
    if (it != edges_.begin() && *(it - 1) == position) {
        return first_ + static_cast<int32_t>(it - 1 - edges_.begin());
    }
    // The header edge is tried only after the data edges, so a data border at the same pixel takes
    // precedence.
    if (hasHeader_ && header_ == position) {
        return 0;
    }
    return std::nullopt;
}

int32_t GridLayout::RowHeaderWidth() const
{
    return columnBorders.EdgeOf(0).value_or(input.defaultCellWidth);
}

int32_t GridLayout::ColumnHeaderHeight() const
{
    return rowBorders.EdgeOf(0).value_or(input.defaultCellHeight);
}

GridLayout ComputeGridLayout(const GridLayoutInput& input, const GridSizeSource& sizes)
{
    GridLayout layout;
    layout.input = input;

    // Rows: the frozen first row takes the slot of the first visible row, with row 1's height.
    int32_t y = 0;
    if (input.showColumnHeader) {
        // The header's own height (index 0) sets where the first data row starts; y then runs as
        // the lower border of each row laid out.
        y = AtLeastOnePixel(sizes.GetRowHeight(0));
        layout.rowBorders.SetHeader(y);
    }
    const int32_t firstRow = std::max(input.firstRow, 1);
    int32_t lastRow = firstRow - 1;
    // Rows are added until y reaches the client height, so the last row may be cut at the bottom.
    // If the header alone fills the client, no row is added and lastRow stays one below firstRow,
    // which marks an empty range.
    for (int32_t r = firstRow; r <= input.rowCount && y < input.clientHeight; ++r) {
        const bool frozenSlot = input.freezeFirstRow && r == firstRow;
        // The frozen slot shows row 1, so it takes row 1's height, not that of the row scrolled
        // to.
        y += AtLeastOnePixel(sizes.GetRowHeight(frozenSlot ? 1 : r));
        layout.rowBorders.Append(r, y);
        lastRow = r;
    }

    // Columns.
    int32_t x = 0;
    if (input.showRowHeader) {
        x = AtLeastOnePixel(sizes.GetColumnWidth(0));
        layout.columnBorders.SetHeader(x);
    }
    int32_t firstColumn = std::max(input.firstColumn, 1);
    int32_t lastColumn = firstColumn - 1;
    if (input.columnCount == 1 && input.singleColumnFillsWindow) {
        firstColumn = 1;
        lastColumn = 1;
        // The lone column ends 4 pixels short of the client's right edge, but always at least one
        // pixel past the header; for example, client width 3 with header edge 40 gives edge 41.
        layout.columnBorders.Append(1, std::max(input.clientWidth - 4, x + 1));
    } else {
        for (int32_t c = firstColumn; c <= input.columnCount && x < input.clientWidth; ++c) {
            x += AtLeastOnePixel(sizes.GetColumnWidth(c));
            layout.columnBorders.Append(c, x);
            lastColumn = c;
        }
    }
    layout.visibleRange = {firstColumn, firstRow, lastColumn, lastRow};
    return layout;
}

GridRect GetCellRect(const GridLayout& layout, int32_t column, int32_t row)
{
    // A frozen row 1 is drawn in the top slot, so its geometry is looked up at the top visible
    // row's index.
    if (layout.input.freezeFirstRow && row == 1) {
        row = layout.visibleRange.top;
    }
    const GridBorderMaps& cols = layout.columnBorders;
    const GridBorderMaps& rows = layout.rowBorders;
    int32_t left = 0;
    if (column != 0) {
        // The left border is the previous column's right edge. For the first visible column that
        // edge is absent, so the header edge is used, or 0 without a header.
        left = cols.EdgeOf(column - 1).value_or(cols.EdgeOf(0).value_or(0));
    }
    int32_t top = 0;
    if (row != 0) {
        top = rows.EdgeOf(row - 1).value_or(rows.EdgeOf(0).value_or(0));
    }
    const int32_t right = cols.EdgeOf(column).value_or(left + layout.input.defaultCellWidth);
    const int32_t bottom = rows.EdgeOf(row).value_or(top + layout.input.defaultCellHeight);
    // Adding one to the far edges makes the rectangle cover the far grid line as well as the near
    // one.
    return {left, top, right + 1, bottom + 1};
}

bool IsCellVisible(const GridLayout& layout, GridCellRef cell, bool headersAllowed)
{
    const int32_t c = cell.column;
    const int32_t r = cell.row;
    if (c < 0 || r < 0) {
        return false;
    }
    const GridCellArea& v = layout.visibleRange;
    const bool frozen = layout.input.freezeFirstRow;
    const bool columnShown = c >= v.left && c <= v.right;
    if (!headersAllowed || (c > 0 && r > 0)) {
        if (!columnShown || r > v.bottom) {
            return false;
        }
        // With a frozen row the top slot shows row 1, so row 1 always counts as visible while the
        // top row's own number does not. For example, with v.top 40, rows 1 and 41 through
        // v.bottom are visible and row 40 is not.
        return frozen ? (r == 1 || r >= v.top + 1) : r >= v.top;
    }
    if (r == 0) {
        return columnShown;
    }
    // c == 0: the row-number strip.
    if (frozen && r == 1) {
        // The frozen row's number shows whenever at least one row slot exists.
        return v.bottom >= v.top;
    }
    return r >= (frozen ? v.top + 1 : v.top) && r <= v.bottom;
}

bool IsCellFullyVisible(const GridLayout& layout, GridCellRef cell)
{
    if (!IsCellVisible(layout, cell, true)) {
        return false;
    }
    const GridRect rect = GetCellRect(layout, cell.column, cell.row);
    const GridRect client{0, 0, layout.input.clientWidth, layout.input.clientHeight};
    // Clipping to the client must leave the rectangle unchanged, and since it includes the far
    // grid line, that line must lie inside the client too.
    return rect.Intersected(client) == rect;
}

GridRect GetSelectionRect(const GridLayout& layout, const GridCellArea& selection)
{
    if (selection.IsNone() || selection.IsSingleCell()) {
        const GridCellRef cell = selection.IsNone() ? GridCellRef{} : GridCellRef{selection.left, selection.top};
        if (!IsCellVisible(layout, cell, true)) {
            return {};
        }
        return GetCellRect(layout, cell.column, cell.row).Deflated(1);
    }
    GridCellArea s = selection.Normalized();
    GridCellArea v = layout.visibleRange;
    // The frozen top slot shows row 1. A selection not starting at row 1 therefore cannot use it,
    // so the range starts one row lower. A selection starting at row 1 is stretched to reach the
    // slot; for example, with v.top 40, rows 1 to 3 become rows 1 to 40 and clamp to the slot
    // alone.
    if (layout.input.freezeFirstRow) {
        if (s.top != 1) {
            v.top += 1;
        } else if (s.bottom == 1 || s.bottom < v.top) {
            s.bottom = v.top;
        }
    }
    if (s.left > v.right || s.right < v.left || s.top > v.bottom || s.bottom < v.top) {
        return {};
    }
    const int32_t left = std::max(s.left, v.left);
    const int32_t top = std::max(s.top, v.top);
    const int32_t right = std::min(s.right, v.right);
    const int32_t bottom = std::min(s.bottom, v.bottom);
    // Uniting the two corner cells' rectangles spans the clamped block, and Deflated(1) pulls the
    // frame inside the grid lines.
    return GetCellRect(layout, left, top).United(GetCellRect(layout, right, bottom)).Deflated(1);
}

GridCellRef HitTestCell(const GridLayout& layout, int32_t x, int32_t y)
{
    const GridCellArea& v = layout.visibleRange;
    if (!layout.HasVisibleRows() || !layout.HasVisibleColumns()) {
        return {};
    }
    const int32_t w = layout.RowHeaderWidth();
    const int32_t h = layout.ColumnHeaderHeight();
    const bool frozen = layout.input.freezeFirstRow;
    auto rowAt = [&](int32_t py) -> int32_t {
        for (int32_t r = v.top; r <= v.bottom; ++r) {
            const GridRect rect = GetCellRect(layout, 0, r);
            // Upper and lower border both belong to the row; the first match wins, so a shared border
            // belongs to the row above.
            if (py >= rect.top && py <= rect.bottom - 1) {
                // The frozen top slot reports row 1, the row it shows.
                return frozen && r == v.top ? 1 : r;
            }
        }
        return -1;
    };
    auto columnAt = [&](int32_t px) -> int32_t {
        for (int32_t c = v.left; c <= v.right; ++c) {
            const GridRect rect = GetCellRect(layout, c, 0);
            // Same test as for rows: the far border pixel, rect.right - 1, belongs to this column,
            // and the first match wins.
            if (px >= rect.left && px < rect.right) {
                return c;
            }
        }
        return -1;
    };

    const GridRect data = GetCellRect(layout, v.left, v.top).United(GetCellRect(layout, v.right, v.bottom));
    if (data.Contains(x, y)) {
        const int32_t c = columnAt(x);
        const int32_t r = rowAt(y);
        if (c < 0 || r < 0) {
            return {};
        }
        return {c, r};
    }
    // Left of the row header's border line, the point hits the row-number strip. In the corner,
    // rowAt finds no row because the first row starts at the header edge, so the point misses.
    if (layout.columnBorders.HasHeader() && x < w + 1) {
        if (x < 0) {
            return {};
        }
        const int32_t r = rowAt(y);
        return r < 0 ? GridCellRef{} : GridCellRef{0, r};
    }
    if (layout.rowBorders.HasHeader() && y < h + 1) {
        if (y < 0) {
            return {};
        }
        const int32_t c = columnAt(x);
        return c < 0 ? GridCellRef{} : GridCellRef{c, 0};
    }
    return {};
}

int32_t GetPageStartRow(const GridLayoutInput& input, const GridSizeSource& sizes, int32_t row, bool half)
{
    // Walks upward from row, adding heights to the header until the sum reaches the available
    // height; the row that makes it reach is the page start, possibly cut at the top. For example,
    // with client 100, header 20 and rows of 18, row 50 gives sums 38, 56, 74, 92, then 110 at row
    // 46, which is returned.
    const int32_t available = half ? input.clientHeight / 2 : input.clientHeight;
    int64_t sum = input.showColumnHeader ? AtLeastOnePixel(sizes.GetRowHeight(0)) : 0;
    int32_t n = row;
    for (;;) {
        const int32_t height = AtLeastOnePixel(sizes.GetRowHeight(n));
        // Reaching row 1 stops the walk, so a row argument of 1 or less comes back unchanged.
        if (n <= 1) {
            break;
        }
        sum += height;
        if (sum >= available) {
            break;
        }
        --n;
    }
    return n;
}

int32_t GetPageStartColumn(const GridLayoutInput& input, const GridSizeSource& sizes, int32_t column, bool half)
{
    // Same walk over column widths, with half the client width when half is set.
    const int32_t available = half ? input.clientWidth / 2 : input.clientWidth;
    int64_t sum = input.showRowHeader ? AtLeastOnePixel(sizes.GetColumnWidth(0)) : 0;
    int32_t n = column;
    for (;;) {
        const int32_t width = AtLeastOnePixel(sizes.GetColumnWidth(n));
        if (n <= 1) {
            break;
        }
        sum += width;
        if (sum >= available) {
            break;
        }
        --n;
    }
    return n;
}
