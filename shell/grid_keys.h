// The grid's key table: how arrows, Tab, Home, End and the page keys move the current cell, extend the
// selection and scroll, as a function over a small interface, so it is tested without a window.
#pragma once

#include <cstdint>

#include "shell/grid_data_source.h"

// The keys the table knows.
enum class GridKey { Right, Left, Up, Down, Tab, Home, End, PageUp, PageDown };

// What the table asks of the view. Positions are 1-based; queries see every scroll made before them.
class GridKeyHost {
public:
    virtual ~GridKeyHost() = default;
    virtual int32_t RowCount() const = 0;
    virtual int32_t ColumnCount() const = 0;
    virtual bool FrozenFirstRow() const = 0;
    // The visible range: first and last column and row shown (partly shown ones included).
    virtual GridCellArea VisibleRange() const = 0;
    virtual bool IsVisible(int32_t column, int32_t row) const = 0;
    virtual bool IsFullyVisible(int32_t column, int32_t row) const = 0;
    // The first row (column) of the page that ends with `row` (`column`) shown whole, or with it in the
    // middle (`half`); -1 when there is none.
    virtual int32_t PageStartRow(int32_t row, bool half) const = 0;
    virtual int32_t PageStartColumn(int32_t column, bool half) const = 0;
    // Makes (column, row) the first visible cell; `clamp` keeps a showing position and the last page.
    virtual void Scroll(int32_t column, int32_t row, bool clamp) = 0;
    // Whether cell (column, row) reaches past the right (bottom) edge of the window.
    virtual bool CellPastRight(int32_t column, int32_t row) const = 0;
    virtual bool CellPastBottom(int32_t column, int32_t row) const = 0;
};

// Moves the selection `s` (as stored: (left, top) where it started, (right, bottom) its moving corner;
// all zero for none) for one key with Shift and Ctrl as held, scrolling through `host`. Returns the
// new selection. Tab with Shift is the backward tab.
GridCellArea ApplyGridKey(GridKey key, bool shift, bool ctrl, GridCellArea s, GridKeyHost& host);
