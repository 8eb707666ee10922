// Header border drags: hit zones, the drag rectangle and the sizes a release stores.
#include "shell/grid_border_drag.h"

#include <algorithm>

namespace {

// The near edge of row (or column) b in the pane: the header's border for the first visible one (or
// 0 for the header strip itself), else the border of the one before it.
int32_t NearEdge(const GridBorderMaps& borders, int32_t b)
{
    if (b == 0) {
        return 0;
    }
    if (b == borders.FirstIndex()) {
        return borders.EdgeOf(0).value_or(0);
    }
    // When the row or column before has no border in the map, the header's border (or 0) stands in
    // as the near edge.
    return borders.EdgeOf(b - 1).value_or(borders.EdgeOf(0).value_or(0));
}

// The drag's new size against the current one: a shrink of a pixel or more, or a growth of three or more.
bool BeyondThreshold(int32_t newSize, int32_t currentSize)
{
    // The difference is taken in 64 bits so the subtraction cannot overflow. With a current size
    // of 18, a new size of 17 gives d = -2 (applied), 20 gives d = 1 (ignored) and 21 gives d = 2
    // (applied).
    const int64_t d = int64_t{newSize} - currentSize - 1;
    return d < -1 || d > 1;
}

}  // namespace

GridBorderHit FindResizeBorder(const GridLayout& layout, int32_t x, int32_t y, int32_t columnCount, int ruleKind)
{
    GridBorderHit hit;
    const GridBorderMaps& rows = layout.rowBorders;
    const GridBorderMaps& columns = layout.columnBorders;
    // Row borders are searched first, and only while x lies left of the row-number strip's right
    // border, so a press in the corner where both strips meet grabs a row. The offsets are tried
    // from above downward, and the first row border found wins.
    if (columns.HasHeader() && x < *columns.EdgeOf(0)) {
        for (int32_t dy = -kRowBorderCatch; dy <= kRowBorderCatch; ++dy) {
            if (const std::optional<int32_t> row = rows.IndexAt(y + dy)) {
                return {GridBorderHit::kRow, *row};
            }
        }
    }
    // A file of one column offers no column border to drag unless it is split at fixed widths.
    // Offsets run from 5 pixels left to 2 pixels right of x, and the first column border met is
    // taken.
    if ((columnCount != 1 || ruleKind == GridDataSource::kRuleFixedWidths) && rows.HasHeader() && y < *rows.EdgeOf(0)) {
        for (int32_t dx = -kColumnBorderCatchLeft; dx <= kColumnBorderCatchRight; ++dx) {
            if (const std::optional<int32_t> column = columns.IndexAt(x + dx)) {
                return {GridBorderHit::kColumn, *column};
            }
        }
    }
    // No border in reach: kind kNone, index -1.
    return hit;
}

GridRect StartBorderDrag(const GridLayout& layout, const GridBorderHit& hit, int32_t rowHeaderWidth,
                         int32_t columnHeaderHeight)
{
    if (hit.kind == GridBorderHit::kRow) {
        const GridBorderMaps& rows = layout.rowBorders;
        const int32_t top = NearEdge(rows, hit.index);
        // A row whose border is not in the map ends one default cell height below its top.
        return {0, top, rowHeaderWidth, rows.EdgeOf(hit.index).value_or(top + layout.input.defaultCellHeight)};
    }
    if (hit.kind == GridBorderHit::kColumn) {
        const GridBorderMaps& columns = layout.columnBorders;
        const int32_t left = NearEdge(columns, hit.index);
        return {left, 0, columns.EdgeOf(hit.index).value_or(left + layout.input.defaultCellWidth), columnHeaderHeight};
    }
    return {};
}

GridRect MoveBorderDrag(const GridRect& drag, const GridBorderHit& hit, int32_t x, int32_t y, int32_t clientWidth,
                        int32_t clientHeight)
{
    GridRect moved = drag;
    if (hit.kind == GridBorderHit::kRow) {
        // The minimum size wins over the client clip. With top 100, y 105 gives bottom 110, and y
        // beyond a 500-pixel client gives 499.
        moved.bottom = std::max(std::min(y, clientHeight - 1), drag.top + kMinDraggedRowHeight);
    } else if (hit.kind == GridBorderHit::kColumn) {
        moved.right = std::max(std::min(x, clientWidth - 1), drag.left + kMinDraggedColumnWidth);
    }
    return moved;
}

GridBorderResize FinishBorderDrag(const GridLayout& layout, const GridBorderHit& hit, const GridRect& drag,
                                  int32_t startX, int32_t endX, const GridCellArea& selection, int32_t rowCount,
                                  int32_t columnCount)
{
    GridBorderResize resize;
    resize.kind = hit.kind;
    const GridCellArea s = selection.Normalized();
    const bool selected = !selection.IsNone();
    if (hit.kind == GridBorderHit::kRow) {
        const GridBorderMaps& rows = layout.rowBorders;
        const bool frozen = layout.input.freezeFirstRow;
        // With the first row frozen, row 1 is shown in the first visible row's slot.
        const int32_t slot = frozen && hit.index == 1 ? layout.visibleRange.top : hit.index;
        const int32_t top = NearEdge(rows, slot);
        // The current height is the slot's border minus its near edge. resize.size is returned
        // even when the resize is not applied.
        const int32_t current = rows.EdgeOf(slot).value_or(top + layout.input.defaultCellHeight) - top;
        resize.size = drag.bottom - drag.top;
        if (!BeyondThreshold(resize.size, current)) {
            return resize;
        }
        resize.apply = true;
        // The height spreads to every row of the selection only when that selection is of whole
        // rows (column 1 to the last column), spans more than one row and holds the dragged row.
        if (selected && s.left == 1 && s.right == columnCount && s.bottom > s.top && hit.index >= s.top &&
            hit.index <= s.bottom) {
            resize.first = s.top;
            resize.last = s.bottom;
        } else {
            // The frozen slot's border comes back with the first visible row's index, and it sizes
            // row 1.
            const int32_t row = frozen && hit.index == layout.visibleRange.top ? 1 : hit.index;
            resize.first = resize.last = row;
        }
        return resize;
    }
    if (hit.kind == GridBorderHit::kColumn) {
        const GridRect header = GetCellRect(layout, hit.index, 0);  // one pixel wider than the column
        resize.size = drag.right - drag.left;
        // The header rectangle is one pixel wider than the column, so one is added to the dragged
        // width before the comparison.
        if (endX == startX || !BeyondThreshold(resize.size + 1, header.right - header.left)) {
            return resize;
        }
        resize.apply = true;
        // Columns follow the same rule: the selection must run from row 1 to the last row, be
        // several columns wide and contain the dragged column.
        if (selected && s.top == 1 && s.bottom == rowCount && s.right > s.left && hit.index >= s.left &&
            hit.index <= s.right) {
            resize.first = s.left;
            resize.last = s.right;
        } else {
            resize.first = resize.last = hit.index;
        }
    }
    return resize;
}
