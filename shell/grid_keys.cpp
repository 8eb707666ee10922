// The grid's key table over GridKeyHost.
#include "shell/grid_keys.h"

#include <algorithm>

namespace {

bool IsEmpty(const GridCellArea& s)
{
    return s.IsNone();
}

bool IsSingle(const GridCellArea& s)
{
    // Unlike GridCellArea::IsSingleCell, the all-zero empty selection does not count as one cell
    // here.
    return !s.IsNone() && s.left == s.right && s.top == s.bottom;
}

GridCellArea Cell(int32_t column, int32_t row)
{
    return {column, row, column, row};
}

// The page that shows the last column (row) whole: its start, one further unless that is the last.
int32_t LastColumnPage(GridKeyHost& h)
{
    const int32_t m = h.ColumnCount();
    const int32_t p = h.PageStartColumn(m, false);
    return p == m ? p : p + 1;
}

int32_t LastRowPage(GridKeyHost& h)
{
    const int32_t n = h.RowCount();
    const int32_t q = h.PageStartRow(n, false);
    return q == n ? q : q + 1;
}

// Brings an off-screen current cell to about the middle of the window without moving it.
void Centre(GridKeyHost& h, int32_t column, int32_t row)
{
    h.Scroll(h.PageStartColumn(column, true), h.PageStartRow(row, true), false);
}

// The row above which moving up scrolls: the frozen row occupies the first slot once scrolled.
int32_t TopScrollRow(GridKeyHost& h, int32_t firstRow)
{
    // With the first row frozen, the top slot shows row 1 and the scrolled rows start below it. So
    // v.top 40 gives 41, and moving up to row 40 scrolls.
    return h.FrozenFirstRow() && firstRow > 1 ? firstRow + 1 : firstRow;
}

GridCellArea Right(bool shift, bool ctrl, bool tab, GridCellArea s, GridKeyHost& h)
{
    const GridCellArea v = h.VisibleRange();
    const int32_t m = h.ColumnCount();
    // Shift without Tab grows the right edge, capped at the last column m. It scrolls one column
    // when the new edge is not fully shown in the selection's bottom row. An empty selection falls
    // through to plain scrolling.
    if (shift && !tab && !IsEmpty(s)) {
        if (s.right < m) {
            ++s.right;
        }
        if (!h.IsFullyVisible(s.right, s.bottom)) {
            h.Scroll(v.left + 1, v.top, false);
        }
        return s;
    }
    // With no current cell the view scrolls one column (Ctrl: to the page showing the last
    // column), unless the last column is already shown. Tab does nothing here.
    if (IsEmpty(s)) {
        if (!tab && v.right != m) {
            h.Scroll(ctrl ? LastColumnPage(h) : v.left + 1, v.top, false);
        }
        return s;
    }
    // A range collapses to its top-left cell, and the move then goes on from there.
    if (!IsSingle(s)) {
        s = Cell(s.left, s.top);
    }
    const int32_t l = s.left;
    const int32_t t = s.top;
    // Ctrl jumps to column m in the same row. The scroll keeps the vertical position when the cell
    // was on screen, and otherwise centres its row.
    if (ctrl) {
        const bool wasVisible = h.IsVisible(l, t);
        s = Cell(m, t);
        if (!h.IsFullyVisible(m, t)) {
            h.Scroll(LastColumnPage(h), wasVisible ? v.top : h.PageStartRow(t, true), false);
        }
        return s;
    }
    // An off-screen current cell is only brought into view; the key does not move it.
    if (!h.IsVisible(l, t)) {
        Centre(h, l, t);
        return s;
    }
    // At the last column the cell stays where it is.
    if (l < m) {
        s = Cell(l + 1, t);
        if (!h.IsFullyVisible(l + 1, t)) {
            h.Scroll(v.left + 1, v.top, false);
        }
    }
    return s;
}

GridCellArea Left(bool shift, bool ctrl, GridCellArea s, GridKeyHost& h)
{
    const GridCellArea v = h.VisibleRange();
    if (shift) {
        // Shift with nothing selected does nothing here, unlike Right, which scrolls.
        if (!IsEmpty(s)) {
            if (s.right > 1) {
                --s.right;
            }
            if (s.right < v.left) {
                h.Scroll(v.left - 1, v.top, false);
            }
        }
        return s;
    }
    if (IsEmpty(s)) {
        if (v.left != 1) {
            h.Scroll(ctrl ? 1 : v.left - 1, v.top, false);
        }
        return s;
    }
    if (!IsSingle(s)) {
        return Cell(s.left, s.top);  // Left only collapses a range
    }
    const int32_t l = s.left;
    const int32_t t = s.top;
    if (ctrl) {
        const bool wasVisible = h.IsVisible(l, t);
        // Ctrl scrolls to column 1 even when that column is already shown, keeping the row
        // position when the cell was visible.
        h.Scroll(1, wasVisible ? v.top : h.PageStartRow(t, true), false);
        return Cell(1, t);
    }
    if (!h.IsVisible(l, t)) {
        Centre(h, l, t);
        return s;
    }
    if (l > 1) {
        s = Cell(l - 1, t);
        if (l - 1 < v.left) {
            h.Scroll(v.left - 1, v.top, false);
        }
    }
    return s;
}

// Shift+Tab moves one column left without wrapping, and it does not first bring an off-screen cell
// into view.
GridCellArea BackTab(GridCellArea s, GridKeyHost& h)
{
    if (IsEmpty(s)) {
        return s;
    }
    if (!IsSingle(s)) {
        return Cell(s.left, s.top);
    }
    const GridCellArea v = h.VisibleRange();
    if (s.left > 1) {
        const int32_t l = s.left - 1;
        s = Cell(l, s.top);
        if (l < v.left) {
            h.Scroll(v.left - 1, v.top, false);
        }
    }
    return s;
}

GridCellArea Up(bool shift, bool ctrl, GridCellArea s, GridKeyHost& h)
{
    const GridCellArea v = h.VisibleRange();
    if (shift && !IsEmpty(s)) {
        if (s.bottom > 1) {
            --s.bottom;
        }
        // The shrinking bottom edge scrolls the view one row up once it passes above the first
        // scrolled row.
        if (s.bottom < TopScrollRow(h, v.top)) {
            h.Scroll(v.left, v.top - 1, false);
        }
        return s;
    }
    if (IsEmpty(s)) {
        if (v.top != 1) {
            h.Scroll(v.left, ctrl ? 1 : v.top - 1, false);
        }
        return s;
    }
    if (!IsSingle(s)) {
        s = Cell(s.left, s.top);
    }
    const int32_t l = s.left;
    const int32_t t = s.top;
    if (ctrl) {
        const bool wasVisible = h.IsVisible(l, t);
        h.Scroll(wasVisible ? v.left : h.PageStartColumn(l, true), 1, false);
        return Cell(l, 1);
    }
    if (!h.IsVisible(l, t)) {
        Centre(h, l, t);
        return s;
    }
    if (t > 1) {
        s = Cell(l, t - 1);
        if (t - 1 < TopScrollRow(h, v.top)) {
            h.Scroll(v.left, v.top - 1, false);
        }
    }
    return s;
}

GridCellArea Down(bool shift, bool ctrl, GridCellArea s, GridKeyHost& h)
{
    const GridCellArea v = h.VisibleRange();
    const int32_t n = h.RowCount();
    if (shift && !IsEmpty(s)) {
        if (s.bottom < n) {
            ++s.bottom;
        }
        // Shift grows the bottom edge up to row n. It scrolls only when the edge sits on the last
        // visible row and that row is cut off.
        if (s.bottom == v.bottom && !h.IsFullyVisible(s.right, s.bottom)) {
            h.Scroll(v.left, v.top + 1, false);
        }
        return s;
    }
    if (IsEmpty(s)) {
        if (v.bottom != n) {
            h.Scroll(v.left, ctrl ? LastRowPage(h) : v.top + 1, false);
        }
        return s;
    }
    if (!IsSingle(s)) {
        s = Cell(s.left, s.top);
    }
    const int32_t l = s.left;
    const int32_t t = s.top;
    if (ctrl) {
        const bool wasVisible = h.IsVisible(l, t);
        s = Cell(l, n);
        if (!h.IsFullyVisible(l, n)) {
            h.Scroll(wasVisible ? v.left : h.PageStartColumn(l, true), LastRowPage(h), false);
        }
        return s;
    }
    if (!h.IsVisible(l, t)) {
        Centre(h, l, t);
        return s;
    }
    if (t < n) {
        // From the frozen row the next row is the first one shown under it.
        const int32_t next = h.FrozenFirstRow() && t == 1 ? v.top + 1 : t + 1;
        // With v.top 40 and the first row frozen, Down from row 1 goes to row 41; the min keeps
        // this within row n.
        s = Cell(l, std::min(next, n));
        if (next == v.bottom && !h.IsFullyVisible(l, next)) {
            h.Scroll(v.left, v.top + 1, false);
        }
    }
    return s;
}

GridCellArea Home(bool ctrl, GridCellArea s, GridKeyHost& h)
{
    if (ctrl) {
        h.Scroll(1, 1, false);
        return Cell(1, 1);
    }
    if (IsEmpty(s)) {
        return s;
    }
    const bool single = IsSingle(s);
    // A single cell goes to column 1 of its row; a range goes to its top-left corner.
    const GridCellArea target = single ? Cell(1, s.top) : Cell(s.left, s.top);
    if (!h.IsFullyVisible(target.left, target.top)) {
        // With the first row frozen, the row above the target is given as the first row, so the
        // target appears right under the frozen row.
        h.Scroll(target.left, h.FrozenFirstRow() ? target.top - 1 : target.top, true);
    }
    return target;
}

GridCellArea CtrlEnd(GridKeyHost& h)
{
    const int32_t m = h.ColumnCount();
    const int32_t n = h.RowCount();
    int32_t c = h.PageStartColumn(m, false);
    int32_t r = h.PageStartRow(n, false);
    // A -1 from either page lookup skips all scrolling, but the selection still goes to (m, n).
    if (c != -1 && r != -1) {
        h.Scroll(c, r, false);
        // The first scroll lets these checks see the new position. If the last cell still sticks
        // out past the right or bottom edge, the page moves one column or row further, never past
        // m or n.
        if (h.CellPastRight(m, n) && c != m) {
            ++c;
        }
        if (h.CellPastBottom(m, n) && r != n) {
            ++r;
        }
        h.Scroll(c, r, false);
    }
    return Cell(m, n);
}

GridCellArea End(bool ctrl, GridCellArea s, GridKeyHost& h)
{
    if (ctrl) {
        return CtrlEnd(h);
    }
    if (IsEmpty(s)) {
        return s;
    }
    // A single cell goes to the last column of its row; a range goes to its bottom-right corner.
    const GridCellArea target = IsSingle(s) ? Cell(h.ColumnCount(), s.top) : Cell(s.right, s.bottom);
    if (!h.IsFullyVisible(target.left, target.top)) {
        h.Scroll(target.left, h.FrozenFirstRow() ? target.top - 1 : target.top, true);
    }
    return target;
}

GridCellArea PageUp(GridCellArea s, GridKeyHost& h)
{
    const GridCellArea v = h.VisibleRange();
    // The view is already at the top, so nothing moves.
    if (v.top == 1) {
        return s;
    }
    const int32_t p = h.PageStartRow(v.top, false);
    // A single visible cell keeps its place in the window: v.top 100, page start 70 and cell row
    // 110 give row 80 (never below 1). Any other selection stays as it is while the window
    // scrolls.
    if (IsSingle(s) && h.IsVisible(s.left, s.top)) {
        s = Cell(s.left, std::max(1, s.top - v.top + p));
    }
    h.Scroll(v.left, p, false);
    return s;
}

GridCellArea PageDown(GridCellArea s, GridKeyHost& h)
{
    const GridCellArea v = h.VisibleRange();
    const int32_t n = h.RowCount();
    if (v.bottom == n) {
        return s;
    }
    if (IsSingle(s) && h.IsVisible(s.left, s.top)) {
        // The page steps by v.bottom - v.top: v.top 100, v.bottom 130 and row 110 give row 140,
        // capped at n. The old last visible row becomes the first.
        s = Cell(s.left, std::min(n, s.top + v.bottom - v.top));
    }
    h.Scroll(v.left, v.bottom, false);
    return s;
}

}  // namespace

GridCellArea ApplyGridKey(GridKey key, bool shift, bool ctrl, GridCellArea s, GridKeyHost& host)
{
    // A grid with no rows or no columns leaves both the selection and the view untouched.
    if (host.RowCount() < 1 || host.ColumnCount() < 1) {
        return s;
    }
    switch (key) {
    case GridKey::Right:
        return Right(shift, ctrl, false, s, host);
    case GridKey::Tab:
        // Ctrl+Tab reaches Right's Ctrl jump, but Tab never extends the selection.
        return shift ? BackTab(s, host) : Right(false, ctrl, true, s, host);
    case GridKey::Left:
        return Left(shift, ctrl, s, host);
    case GridKey::Up:
        return Up(shift, ctrl, s, host);
    case GridKey::Down:
        return Down(shift, ctrl, s, host);
    case GridKey::Home:
        return Home(ctrl, s, host);
    case GridKey::End:
        return End(ctrl, s, host);
    case GridKey::PageUp:
        return PageUp(s, host);
    case GridKey::PageDown:
        return PageDown(s, host);
    }
    // A key value outside the enum falls through to here and returns the selection unchanged.
    return s;
}
