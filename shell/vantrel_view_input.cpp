// The grid view's input: mouse selection and its auto-scroll, the column selectors and freeze icon, the
// key table, Esc, typing into the Edit Cell Content pane and committing what was typed there.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

#include "engine/document/document_commands.h"
#include "engine/in_grid/fill_worker.h"
#include "platform/ids.h"
#include "shell/grid_keys.h"
#include "shell/grid_text.h"
#include "shell/grid_view_host.h"
#include "shell/vantrel_view.h"
#include "shell/vantrel_view_find.h"

namespace {

// Shown for a click on the banner of a file whose rule was neither found nor assigned.
constexpr const char* kBannerDetails =
    "Vantrel was unable to automatically determine and assign a delimitation rule to this file.\n\nPossible "
    "reasons:\n1) No appropriate rule is defined and/or is enabled in Settings.\n2) The file's delimitation varies, "
    "from row to row, by too much.\n3) The file is not delimited.\n\nWhat to do:\nAssign a delimitation rule to "
    "the file by clicking on the\n'Set Delimiter' button on the top menu or, if the file is not delimited, edit as "
    "is.";

// The auto-scroll timer's period while a drag is outside the cells (milliseconds).
constexpr int kAutoScrollInterval = 100;

// A drag moves only right and bottom, so either can end up before the anchored left or top; each
// axis is swapped back into order on its own. For example {left 5, top 8, right 2, bottom 3}
// becomes {2, 3, 5, 8}.
GridCellArea NormalizedArea(GridCellArea s)
{
    if (s.left > s.right) {
        std::swap(s.left, s.right);
    }
    if (s.top > s.bottom) {
        std::swap(s.top, s.bottom);
    }
    return s;
}

}  // namespace

// The key table's questions answered from the view's current layout.
class CVantrelView::KeyHost : public GridKeyHost {
public:
    // Holds the view by reference and answers each question from the view's state at the moment it
    // is asked. ApplyKey creates it on the stack for one key, so it never outlives the view.
    explicit KeyHost(CVantrelView& view) : view_(view) {}
    int32_t RowCount() const override { return view_.snapshot_.rowCount; }
    int32_t ColumnCount() const override { return view_.snapshot_.columnCount; }
    bool FrozenFirstRow() const override { return view_.source_->FreezeFirstRow(); }
    GridCellArea VisibleRange() const override { return view_.ComputeLayout().visibleRange; }
    bool IsVisible(int32_t column, int32_t row) const override { return view_.IsCellVisible({column, row}, false); }
    bool IsFullyVisible(int32_t column, int32_t row) const override { return view_.IsCellFullyVisible({column, row}); }
    int32_t PageStartRow(int32_t row, bool half) const override { return view_.GetPageStartRow(row, half); }
    int32_t PageStartColumn(int32_t column, bool half) const override { return view_.GetPageStartColumn(column, half); }
    void Scroll(int32_t column, int32_t row, bool clamp) override { view_.UpdateScrollBars(column, row, clamp); }
    // True when the cell's right edge lies beyond the widget's width, meaning the cell is cut off
    // on the right; CellPastBottom does the same test against the height.
    bool CellPastRight(int32_t column, int32_t row) const override
    {
        return view_.GetCellRect(column, row).right > view_.width();
    }
    bool CellPastBottom(int32_t column, int32_t row) const override
    {
        return view_.GetCellRect(column, row).bottom > view_.height();
    }

private:
    CVantrelView& view_;
};

// With paintNow, a visible view repaints at once; otherwise, or when hidden, a paint is only
// scheduled. The emitted hint tells an empty selection apart from a changed one, so listeners can
// tell clearing from moving.
void CVantrelView::StoreSelection(const GridCellArea& selection, bool paintNow)
{
    source_->SetSelection(selection);
    if (host_ != nullptr) {
        host_->ShowSelectionStatus(source_);
    }
    if (paintNow && isVisible()) {
        repaint();
    } else {
        update();
    }
    emit documentViewsChanged(selection.IsNone() ? ids::HINT_SELECTION_CLEARED : ids::HINT_SELECTION_CHANGED);
}

// A negative column or row from the hit test means the point is outside the grid. Column 0 is the
// row-number strip and row 0 the column-number strip, and the corner hits both strips, so it
// selects the whole grid. For example, a hit at (0, 7) with 20 columns selects {1, 7, 20, 7}.
bool CVantrelView::SelectAtPoint(QPoint point)
{
    if (source_ == nullptr) {
        return false;
    }
    const GridCellRef hit = HitTestCell(point);
    if (hit.column < 0 || hit.row < 0) {
        return false;
    }
    GridCellArea selection{hit.column, hit.row, hit.column, hit.row};
    if (hit.column == 0) {
        selection.left = 1;  // the row-number strip selects the whole row
        selection.right = snapshot_.columnCount;
    }
    if (hit.row == 0) {
        selection.top = 1;  // the column-number strip selects the whole column
        selection.bottom = snapshot_.rowCount;
    }
    StoreSelection(selection, false);
    return true;
}

// dragMode_ is set in mouseMoveEvent: 1 is a cell drag, 2 a column-header drag and 3 a row-header
// drag. A column drag keeps top at 0 and a row drag keeps left at 0, so only the edges that matter
// for that drag can trigger auto-scroll.
GridRect CVantrelView::DragArea(const GridLayout& layout) const
{
    // Below the column numbers (and the frozen row once scrolled) for cell and row drags, right of the
    // row numbers for cell and column drags.
    GridRect area{0, 0, width(), height()};
    if (dragMode_ == 1 || dragMode_ == 3) {
        area.top = layout.ColumnHeaderHeight() + 1;
        // Once the view is scrolled past row 1, the frozen first row is still painted under the
        // headers, so the area starts below that row's bottom edge.
        if (source_->FreezeFirstRow() && FirstVisibleRow() > 1) {
            area.top = GetCellRect(1, 1).bottom + 1;
        }
    }
    if (dragMode_ == 1 || dragMode_ == 2) {
        area.left = layout.RowHeaderWidth() + 1;
    }
    return area;
}

// Only the moving corner (right and bottom) changes; left and top stay as the anchor. On a cell,
// mode 0 (shift-click) and mode 1 move both values, mode 2 moves only the column and mode 3 only
// the row. A header hit moves the axis that header belongs to, and only for a drag mode that
// allows it.
void CVantrelView::ExtendSelectionToHit(GridCellArea& s, QPoint point) const
{
    const GridCellRef hit = HitTestCell(point);
    if (hit.column < 0 || hit.row < 0) {
        return;
    }
    if (hit.column > 0 && hit.row > 0) {
        if (dragMode_ == 0 || dragMode_ == 1) {
            s.right = hit.column;
            s.bottom = hit.row;
        } else if (dragMode_ == 2) {
            s.right = hit.column;
        } else {
            s.bottom = hit.row;
        }
    } else if (hit.column > 0 && (dragMode_ == 0 || dragMode_ == 2)) {
        s.right = hit.column;
    } else if (hit.column == 0 && (dragMode_ == 0 || dragMode_ == 3)) {
        s.bottom = hit.row;
    }
}

// The timer is created on first use and parented to the view. Each call moves one step on a single
// axis, tested in the order below, above, right, left, and scrolls the view by one while keeping
// the first visible row and column at 1 or more. The timer then calls AutoScrollTick every
// kAutoScrollInterval, which repeats this while the pointer stays outside.
void CVantrelView::ExtendSelectionPastArea(GridCellArea& s, QPoint point, const GridRect& area)
{
    if (autoScrollTimer_ == nullptr) {
        autoScrollTimer_ = new QTimer(this);
        autoScrollTimer_->setInterval(kAutoScrollInterval);
        connect(autoScrollTimer_, &QTimer::timeout, this, &CVantrelView::AutoScrollTick);
    }
    if (!autoScrollTimer_->isActive()) {
        autoScrollTimer_->start();
    }
    const int32_t fc = FirstVisibleColumn();
    const int32_t fr = FirstVisibleRow();
    if (point.y() >= area.bottom) {
        if (s.bottom < snapshot_.rowCount) {
            ++s.bottom;
            UpdateScrollBars(fc, fr + 1, false);
        }
    } else if (point.y() <= area.top) {
        if (s.bottom > 1) {
            --s.bottom;
            UpdateScrollBars(fc, std::max(fr - 1, 1), false);
        }
    } else if (point.x() >= area.right) {
        if (s.right < snapshot_.columnCount) {
            ++s.right;
            UpdateScrollBars(fc + 1, fr, false);
        }
    } else if (point.x() <= area.left) {
        if (s.right > 1) {
            --s.right;
            UpdateScrollBars(std::max(fc - 1, 1), fr, false);
        }
    }
}

// Needs an existing selection to act as the anchor; with none, a shift-click or drag does nothing.
// Outside the drag area the selection grows only during a drag, so a shift-click outside is
// ignored. A selection is stored only when it changed, which avoids a paint and a signal on every
// mouse move.
void CVantrelView::ExtendSelectionToPoint(QPoint point)
{
    if (source_ == nullptr) {
        return;
    }
    GridCellArea s = source_->Selection();
    if (s.IsNone()) {
        return;
    }
    const GridCellArea before = s;
    const GridRect area = DragArea(ComputeLayout());
    // The comparisons are strict, so a point exactly on an edge counts as outside and starts
    // auto-scrolling.
    const bool inside = point.x() > area.left && point.x() < area.right && point.y() > area.top &&
                        point.y() < area.bottom;
    if (inside) {
        if (autoScrollTimer_ != nullptr) {
            autoScrollTimer_->stop();
        }
        ExtendSelectionToHit(s, point);
    } else if (dragMode_ != 0) {
        ExtendSelectionPastArea(s, point, area);
    }
    if (!(s == before)) {
        StoreSelection(s, false);
    }
}

bool CVantrelView::AutoScrollRunning() const
{
    return autoScrollTimer_ != nullptr && autoScrollTimer_->isActive();
}

// Reuses the last mouse position, because the timer tick carries no point of its own.
void CVantrelView::AutoScrollTick()
{
    if (dragMode_ != 0) {
        ExtendSelectionToPoint(lastDragPoint_);
    }
}

// The order of tests decides priority: a resize grip first, then the freeze icon, the banner, the
// column selector boxes, and last the cell selection. dragMode_ goes back to 0 so that a
// shift-click extends in mode 0 until a later move picks a drag mode.
void CVantrelView::mousePressEvent(QMouseEvent* event)
{
    if (source_ == nullptr || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    lastDragPoint_ = point;
    dragMode_ = 0;
    if (StartResize(point)) {
        return;
    }
    if (FreezeIconRect().Contains(point.x(), point.y())) {
        source_->ToggleFreezeFirstRow();
        return;
    }
    if (BannerRect().Contains(point.x(), point.y())) {
        if (host_ != nullptr) {
            host_->ShowInformation(QString::fromUtf8(kBannerDetails));
        }
        return;
    }
    const GridLayout layout = ComputeLayout();
    // Selector boxes are looked for only in the header band, only when a box rect exists, and only
    // among the visible columns, whose header rects are tested one by one.
    if (point.y() < layout.ColumnHeaderHeight() + 1 && !SelectorBoxRect().IsEmpty()) {
        for (int32_t c = layout.visibleRange.left; c <= layout.visibleRange.right; ++c) {
            const GridRect header = GetCellRect(c, 0);
            if (!header.Contains(point.x(), point.y())) {
                continue;
            }
            const GridRect box = SelectorBoxRect();
            // The box rect is offset by (3, 1) inside the header and grown by 3 pixels on each
            // side, so near-misses still count. For example, header.left 100, box.left 0 and
            // box.right 10 give a catch area from x = 100 to x = 116.
            const GridRect catchArea{header.left + 3 + box.left - 3, header.top + 1 + box.top - 3,
                                     header.left + 3 + box.right + 3, header.top + 1 + box.bottom + 3};
            if (catchArea.Contains(point.x(), point.y())) {
                // Shift is passed on to the toggle. Changing a selector clears any cell selection,
                // and views are told with hint 0.
                source_->ToggleColumnSelector(c, event->modifiers().testFlag(Qt::ShiftModifier));
                if (!source_->Selection().IsNone()) {
                    StoreSelection({}, false);
                }
                update();
                emit documentViewsChanged(0);
                return;
            }
        }
    }
    if (event->modifiers().testFlag(Qt::ShiftModifier)) {
        ExtendSelectionToPoint(point);
    } else {
        SelectAtPoint(point);
    }
}

// While a resize is in progress, every move goes to it. A move without the left button is a hover:
// the drag mode is reset and the border hit is refreshed. During a drag the selection follows the
// pointer only while auto-scroll is idle; otherwise the timer alone steps it, using
// lastDragPoint_, which is still updated here.
void CVantrelView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    lastDragPoint_ = point;
    if (resizeMode_.kind != GridBorderHit::kNone) {
        MoveResize(point);
        return;
    }
    if (source_ == nullptr || !event->buttons().testFlag(Qt::LeftButton)) {
        dragMode_ = 0;
        UpdateBorderHit(point);
        return;
    }
    if (dragMode_ != 0) {
        if (!AutoScrollRunning()) {
            ExtendSelectionToPoint(point);
        }
        return;
    }
    // The first move with the button held decides what the drag selects.
    const GridCellRef hit = HitTestCell(point);
    // A first move over the corner cell or outside the grid leaves the mode at 0, so the next move
    // decides again.
    if (hit.column > 0 && hit.row > 0) {
        dragMode_ = 1;
    } else if (hit.column > 0 && hit.row == 0) {
        dragMode_ = 2;
    } else if (hit.column == 0 && hit.row > 0) {
        dragMode_ = 3;
    }
}

// The timer is stopped on any release. After a drag, the selection is put in order through
// SetSelection directly rather than StoreSelection, so the status bar is not refreshed and no
// signal is emitted. A shift-click (mode 0) is not reordered.
void CVantrelView::mouseReleaseEvent(QMouseEvent* event)
{
    if (autoScrollTimer_ != nullptr) {
        autoScrollTimer_->stop();
    }
    if (resizeMode_.kind != GridBorderHit::kNone) {
        if (event->button() == Qt::LeftButton) {
            FinishResize(event->position().toPoint());
        }
        return;
    }
    if (source_ != nullptr && event->button() == Qt::LeftButton && dragMode_ != 0) {
        const GridCellArea s = source_->Selection();
        const GridCellArea n = NormalizedArea(s);
        if (!(n == s)) {
            source_->SetSelection(n);
            update();
        }
    }
    dragMode_ = 0;
}

void CVantrelView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (source_ == nullptr || host_ == nullptr || event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    // Refreshes the border hit for this exact point first, since the hover state may be stale.
    UpdateBorderHit(point);
    if (borderHit_.kind == GridBorderHit::kColumn) {
        // A double-click on a column border fits that column to its texts.
        borderColumn = borderHit_.index;
        // Ctrl is passed through to the auto-resize.
        AutoResizeColumns(false, event->modifiers().testFlag(Qt::ControlModifier));
        return;
    }
    // Editing starts only on a single selected cell that lies under the double-click.
    const GridCellArea s = source_->Selection();
    if (s.IsNone() || !s.IsSingleCell() || s.left <= 0 || s.top <= 0 ||
        !GetCellRect(s.left, s.top).Contains(point.x(), point.y())) {
        return;
    }
    if (source_->CanStartCellEdit()) {
        EditCurrentCellInPane();
    } else {
        source_->RefuseEditWhileBusy();  // a busy document says why in the status bar
    }
}

// Return and Enter act as Down, and Backtab is Tab with Shift. Keys not in this list return before
// any state is taken. A key that leaves the selection unchanged still schedules a paint and emits
// hint 0, since the key table can scroll the view through KeyHost::Scroll without moving the
// selection.
void CVantrelView::ApplyKey(int qtKey, bool shift, bool ctrl)
{
    if (source_ == nullptr) {
        return;
    }
    GridKey key;
    switch (qtKey) {
    case Qt::Key_Right:
        key = GridKey::Right;
        break;
    case Qt::Key_Left:
        key = GridKey::Left;
        break;
    case Qt::Key_Up:
        key = GridKey::Up;
        break;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = GridKey::Down;
        break;
    case Qt::Key_Tab:
        key = GridKey::Tab;
        break;
    case Qt::Key_Backtab:
        key = GridKey::Tab;
        shift = true;
        break;
    case Qt::Key_Home:
        key = GridKey::Home;
        break;
    case Qt::Key_End:
        key = GridKey::End;
        break;
    case Qt::Key_PageUp:
        key = GridKey::PageUp;
        break;
    case Qt::Key_PageDown:
        key = GridKey::PageDown;
        break;
    default:
        return;
    }
    SnapshotDocumentState();
    KeyHost keyHost(*this);
    const GridCellArea before = source_->Selection();
    const GridCellArea after = ApplyGridKey(key, shift, ctrl, before, keyHost);
    if (!(after == before)) {
        StoreSelection(after, true);
    } else {
        update();
        emit documentViewsChanged(0);
    }
}

// source_ is not checked here; keyPressEvent checks it before calling.
void CVantrelView::OnEscape()
{
    // A running operation of the document is stopped first (and waited for).
    source_->StopOperation();
    // A find's progress ends and the search position is cleared.
    if (find_) {
        find_->CancelFind();
    }
    // A selection goes first and alone: the pending cut or copy stays for a later paste.
    if (!source_->Selection().IsNone()) {
        StoreSelection({}, false);
        if (host_ != nullptr) {
            host_->SetCellEditText(QString());
        }
        return;
    }
    // Without a selection this document's marked cut or copy is dropped (another document's stays).
    if (source_->DropCutCopyArea()) {
        if (host_ != nullptr) {
            host_->ShowSelectionStatus(source_);
        }
        update();
        emit documentViewsChanged(0);
    }
}

void CVantrelView::keyPressEvent(QKeyEvent* event)
{
    if (source_ == nullptr) {
        QWidget::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int key = event->key();
    // Escape, Delete and the navigation keys are always consumed and never reach QWidget.
    switch (key) {
    case Qt::Key_Escape:
        OnEscape();
        return;
    case Qt::Key_Delete:
        // Only the grid's Delete clears cells (elsewhere in the window the key is the focused widget's),
        // under the same test as the Clear Contents command's enabling.
        if (CVantrelDoc* doc = EngineDocument(); doc != nullptr && TakeCommandFacts(*doc).canClearContents) {
            OnClearContents(*doc);
        }
        return;
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        ApplyKey(key, mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier));
        return;
    default:
        break;
    }
    // A printable character starts editing the current cell in the pane; the grid's cell changes only
    // when the pane commits.
    const QString typed = event->text();
    const GridCellArea s = source_->Selection();
    // Only one printable character typed without Ctrl or Alt, on a single selected cell, starts an
    // edit. Anything else, including a busy refusal that RefuseEditWhileBusy reports as false,
    // falls through to the base handler.
    if (host_ != nullptr && typed.size() == 1 && typed[0].isPrint() && !mods.testFlag(Qt::ControlModifier) &&
        !mods.testFlag(Qt::AltModifier) && !s.IsNone() && s.IsSingleCell()) {
        // True means the edit was refused and the key is used up.
        if (RefuseEditOfUnreadCell()) {
            return;
        }
        if (source_->CanStartCellEdit()) {
            host_->InsertCellEditText(typed, true);
            return;
        }
        // A busy document drops the character and says why in the status bar.
        if (source_->RefuseEditWhileBusy()) {
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool CVantrelView::focusNextPrevChild(bool next)
{
    (void)next;
    // Without this, Qt would use Tab and Backtab to move focus, and keyPressEvent would never see
    // them.
    return false;  // Tab moves the current cell, not the focus
}

QString CVantrelView::CellEditRefusal() const
{
    return source_ != nullptr ? QString::fromStdString(source_->EditRefusal()) : QString();
}

// A commit needs a single selected cell that is visible. The text is compared with the pane text
// recorded at the last paint, so unchanged text stores nothing and leaves the current cell in
// place.
void CVantrelView::CommitCellEdit(const QString& text, int key)
{
    if (source_ == nullptr) {
        return;
    }
    const GridCellArea s = source_->Selection();
    if (s.IsNone() || !s.IsSingleCell() || !IsCellVisible({s.left, s.top}, false)) {
        return;
    }
    if (text == lastPaint_.currentCellPaneText) {
        return;  // unchanged: nothing is stored and the current cell stays
    }
    // The text is encoded for the document's encoding, UTF-8 or not, before it is stored.
    if (!source_->CommitCellText(s.left, s.top, EncodeCellText(text, source_->IsUtf8()))) {
        return;  // refused: the pane keeps the user's text
    }
    setFocus(Qt::OtherFocusReason);
    // A key of 9 (the Tab character code) moves right; any other key moves down, as Enter does.
    ApplyKey(key == 9 ? Qt::Key_Tab : Qt::Key_Down, false, false);
    // The repaint runs synchronously, and the pane is then filled from lastPaint_ as it stands
    // after that repaint.
    if (isVisible()) {
        repaint();
    }
    if (host_ != nullptr) {
        ShowPaneText(lastPaint_.currentCellPaneText, LastPaintPaneContent());
    }
}
