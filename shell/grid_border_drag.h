// Resizing rows and columns by dragging a header border: where a border lies under the pointer, the
// rectangle that follows the drag, and what the release stores. Pure functions of the pane's layout,
// so the thresholds are tested without a window.
#pragma once

#include <cstdint>

#include "shell/grid_layout.h"

// A border under the pointer: a row's lower border in the row-number strip, or a column's right border
// in the column-number strip. Index 0 is the header strip itself (its lower or right border).
struct GridBorderHit {
    enum Kind { kNone = 0, kRow = 1, kColumn = 2 };
    int kind = kNone;
    int32_t index = -1;
};

// Catch zones: a row border within 2 pixels above or below the pointer, a column border from 5 pixels
// left to 2 pixels right of it.
inline constexpr int32_t kRowBorderCatch = 2;
inline constexpr int32_t kColumnBorderCatchLeft = 5;
inline constexpr int32_t kColumnBorderCatchRight = 2;
// The smallest sizes a drag gives.
inline constexpr int32_t kMinDraggedRowHeight = 10;
inline constexpr int32_t kMinDraggedColumnWidth = 20;

// The border that a press at (x, y) would drag. Columns are resizable when the file has more than
// one column or is split at fixed widths.
GridBorderHit FindResizeBorder(const GridLayout& layout, int32_t x, int32_t y, int32_t columnCount, int ruleKind);

// The rectangle shown when the drag starts: the row in the row-number strip (rowHeaderWidth wide) or
// the column in the column-number strip (columnHeaderHeight high).
GridRect StartBorderDrag(const GridLayout& layout, const GridBorderHit& hit, int32_t rowHeaderWidth,
                         int32_t columnHeaderHeight);

// The rectangle after the pointer moved to (x, y): its far edge follows the pointer, kept inside the
// client area and at least the smallest size from its near edge.
GridRect MoveBorderDrag(const GridRect& drag, const GridBorderHit& hit, int32_t x, int32_t y, int32_t clientWidth,
                        int32_t clientHeight);

// What a release stores: `size` for rows (or columns) first..last. Not applied for a size that is
// less than 1 pixel smaller or 3 pixels larger than the current one (a click on a border, a twitch).
struct GridBorderResize {
    bool apply = false;
    int kind = GridBorderHit::kNone;
    int32_t first = 0;
    int32_t last = 0;
    int32_t size = 0;
};

// `selection` is the document's selection; whole rows (or whole columns) selected with the dragged one
// among them all take the new size. With the first row frozen, the frozen slot's border sizes row 1.
// `startX` and `endX` are where a column drag was pressed and released (a release where it started
// changes nothing).
GridBorderResize FinishBorderDrag(const GridLayout& layout, const GridBorderHit& hit, const GridRect& drag,
                                  int32_t startX, int32_t endX, const GridCellArea& selection, int32_t rowCount,
                                  int32_t columnCount);
