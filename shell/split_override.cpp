// Pane layout, shared scroll bars, split boxes and split bars of a child frame's splitter.
#include "shell/split_override.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "shell/banded_scroll_bar.h"
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>

#include "shell/vantrel_view.h"

namespace {

// A split position fitted to `extent` pixels of pane area: the bar stays where the user put it as long as
// both panes keep kMinPaneSize; an area too small for two such panes is shared out evenly, so that neither
// pane disappears and the bar stays in reach.
int FitSplitPosition(int position, int extent)
{
    // With no room for two panes of kMinPaneSize plus the bar, most falls below least and the bar
    // goes to the middle of the remaining pixels instead of being clamped.
    const int least = CSplitOverride::kMinPaneSize;
    const int most = extent - CSplitOverride::kSplitBarSize - least;
    if (most >= least) {
        return std::clamp(position, least, most);
    }
    // The max with 0 keeps an extent smaller than the bar from giving a negative position.
    return std::max(0, (extent - CSplitOverride::kSplitBarSize) / 2);
}

}  // namespace

CSplitOverride::CSplitOverride(ViewFactory factory, QWidget* parent) : QWidget(parent), factory_(std::move(factory))
{
    // Move events then arrive without a pressed button, so the cursor can change over split boxes
    // and bars.
    setMouseTracking(true);
    // Only the first bar of each direction exists until a split; the second ones are made by
    // SplitRow and SplitColumn and deleted on unsplit, so any use of index 1 must check the split
    // state or null.
    verticalBars_[0] = MakeBar(Qt::Vertical, GridScrollModel::RowAxis(0));
    horizontalBars_[0] = MakeBar(Qt::Horizontal, GridScrollModel::ColumnAxis(0));
    // A range change only touches the bar; a position change also repaints each pane whose row or
    // column follows that axis, so panes sharing an axis scroll together.
    connect(&model_, &GridScrollModel::rangeChanged, this, [this](int axis) { SyncBar(axis); });
    connect(&model_, &GridScrollModel::positionChanged, this, [this](int axis) {
        SyncBar(axis);
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < columns_; ++c) {
                if (panes_[r][c] != nullptr &&
                    (GridScrollModel::RowAxis(r) == axis || GridScrollModel::ColumnAxis(c) == axis)) {
                    panes_[r][c]->update();
                }
            }
        }
    });
}

CSplitOverride::~CSplitOverride()
{
    // Views and bars go before the scroll model they refer to.
    for (auto& row : panes_) {
        for (CVantrelView*& pane : row) {
            delete pane;
            pane = nullptr;
        }
    }
    // The second bars may already be null, and deleting null does nothing.
    for (int i = 0; i < 2; ++i) {
        delete verticalBars_[i];
        delete horizontalBars_[i];
        verticalBars_[i] = nullptr;
        horizontalBars_[i] = nullptr;
    }
}

QScrollBar* CSplitOverride::MakeBar(Qt::Orientation orientation, int axis)
{
    auto* bar = new BandedScrollBar(orientation, this);
    const GridScrollModel::Axis& a = model_.Get(axis);
    bar->setRange(1, a.maximum);
    bar->setPageStep(a.page);
    bar->setValue(a.position);
    // Step and page actions are replaced by the model's own step from ScrollPositionAfter, set as
    // the slider position before Qt applies it; the resulting value change then reaches the model
    // through valueChanged.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, axis](int action) {
        GridScrollAction what = GridScrollAction::Track;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            what = GridScrollAction::LineBack;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            what = GridScrollAction::LineForward;
            break;
        case QAbstractSlider::SliderPageStepSub:
            what = GridScrollAction::PageBack;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            what = GridScrollAction::PageForward;
            break;
        case QAbstractSlider::SliderToMinimum:
            what = GridScrollAction::ToStart;
            break;
        case QAbstractSlider::SliderToMaximum:
            what = GridScrollAction::ToEnd;
            break;
        default:
            return;  // a thumb drag moves the position itself
        }
        const GridScrollModel::Axis& now = model_.Get(axis);
        bar->setSliderPosition(ScrollPositionAfter(what, now.position, now.page, now.maximum, now.position));
    });
    // Every value change from the bar, a drag included, becomes the model's position; the model's
    // positionChanged then repaints the panes and syncs the bar.
    connect(bar, &QAbstractSlider::valueChanged, this, [this, axis](int value) { model_.SetPosition(axis, value); });
    bar->show();
    return bar;
}

void CSplitOverride::SyncBar(int axis)
{
    // Axes below 2 map to the vertical bars and the rest to the horizontal ones; a bar not yet
    // made, because that row or column is not split, is skipped.
    QScrollBar* bar = axis < 2 ? verticalBars_[axis] : horizontalBars_[axis - 2];
    if (bar == nullptr) {
        return;
    }
    const GridScrollModel::Axis& a = model_.Get(axis);
    // Signals are blocked so that setting the value does not echo back through valueChanged into
    // SetPosition.
    const QSignalBlocker block(bar);
    bar->setRange(1, a.maximum);
    bar->setPageStep(a.page);
    bar->setSingleStep(1);
    bar->setValue(a.position);
}

CVantrelView* CSplitOverride::MakePane(int row, int column, std::optional<GridCellRef> start)
{
    // The view is stored at its cell before LayoutChildren so it gets its geometry, and
    // OnInitialUpdate runs last, once it is sized and shown.
    CVantrelView* view = factory_(this);
    view->AttachToSplitter(this, row, column);
    panes_[row][column] = view;
    // A documentViewsChanged from any one view repaints every pane.
    connect(view, &CVantrelView::documentViewsChanged, this, [this](int) { UpdateAllPanes(); });
    LayoutChildren();
    view->show();
    view->OnInitialUpdate(start);
    return view;
}

CVantrelView* CSplitOverride::ActivePane() const
{
    // activePane_ counts only while it is still one of the panes; a stale pointer, such as one to
    // a pane deleted by an unsplit, falls back to the top-left pane.
    for (const auto& row : panes_) {
        for (CVantrelView* pane : row) {
            if (pane != nullptr && pane == activePane_) {
                return pane;
            }
        }
    }
    return panes_[0][0];
}

CVantrelView* CSplitOverride::CreateFirstPane()
{
    // A second call returns the existing pane instead of building another.
    if (panes_[0][0] != nullptr) {
        return panes_[0][0];
    }
    CVantrelView* view = MakePane(0, 0, std::nullopt);
    view->SetFirstView(true);
    return view;
}

void CSplitOverride::UpdateAllPanes()
{
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            if (panes_[r][c] != nullptr) {
                panes_[r][c]->update();
            }
        }
    }
}

QRect CSplitOverride::PaneArea() const
{
    // The scroll bar thickness is taken off the right and bottom edges for the bars; the max with
    // 0 keeps a tiny widget from giving a negative size.
    const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QRect(0, 0, std::max(0, width() - sb), std::max(0, height() - sb));
}

QRect CSplitOverride::RowSplitBoxRect() const
{
    // The box is shown only while unsplit, at the top of the right-hand strip above the vertical
    // bar; the empty rect otherwise hit-tests and paints as nothing.
    if (rows_ != 1) {
        return {};
    }
    const QRect area = PaneArea();
    return QRect(area.width(), 0, width() - area.width(), kSplitBoxSize);
}

QRect CSplitOverride::ColumnSplitBoxRect() const
{
    if (columns_ != 1) {
        return {};
    }
    const QRect area = PaneArea();
    return QRect(0, area.height(), kSplitBoxSize, height() - area.height());
}

int CSplitOverride::ShownRowPosition() const
{
    // The position as laid out, fitted to the current area, while splitY_ itself keeps the user's
    // value.
    return rows_ == 2 ? FitSplitPosition(splitY_, PaneArea().height()) : 0;
}

int CSplitOverride::ShownColumnPosition() const
{
    return columns_ == 2 ? FitSplitPosition(splitX_, PaneArea().width()) : 0;
}

QRect CSplitOverride::RowSplitBarRect() const
{
    return rows_ == 2 ? QRect(0, ShownRowPosition(), width(), kSplitBarSize) : QRect();
}

QRect CSplitOverride::ColumnSplitBarRect() const
{
    return columns_ == 2 ? QRect(ShownColumnPosition(), 0, kSplitBarSize, height()) : QRect();
}

CSplitOverride::Hit CSplitOverride::HitTest(QPoint point) const
{
    // Boxes are tested before bars. Where the row bar crosses the column bar, the row bar wins
    // because it is tested first.
    if (RowSplitBoxRect().contains(point)) {
        return Hit::RowSplitBox;
    }
    if (ColumnSplitBoxRect().contains(point)) {
        return Hit::ColumnSplitBox;
    }
    if (RowSplitBarRect().contains(point)) {
        return Hit::RowSplitBar;
    }
    if (ColumnSplitBarRect().contains(point)) {
        return Hit::ColumnSplitBar;
    }
    return Hit::None;
}

void CSplitOverride::LayoutChildren()
{
    const QRect area = PaneArea();
    const int sb = width() - area.width();
    const int paneW = area.width();
    const int paneH = area.height();
    // The user's positions stay as they are: a small area now must not lose them for the next layout.
    const int splitY = ShownRowPosition();
    const int splitX = ShownColumnPosition();
    // Unsplit, the first row spans the whole area. Split, the second starts just below the bar:
    // with paneH 300 and splitY 100, row 0 is 100 tall and row 1 starts at 100 plus the bar size,
    // taking what is left.
    const int rowTop[2] = {0, splitY + kSplitBarSize};
    const int rowHeight[2] = {rows_ == 2 ? splitY : paneH, std::max(0, paneH - splitY - kSplitBarSize)};
    const int columnLeft[2] = {0, splitX + kSplitBarSize};
    const int columnWidth[2] = {columns_ == 2 ? splitX : paneW, std::max(0, paneW - splitX - kSplitBarSize)};
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            if (panes_[r][c] != nullptr) {
                panes_[r][c]->setGeometry(columnLeft[c], rowTop[r], columnWidth[c], rowHeight[r]);
            }
        }
    }
    const int barX = paneW;
    // Unsplit, the vertical bar sits below the split box; split, each row gets a bar as tall as
    // that row.
    if (rows_ == 1) {
        verticalBars_[0]->setGeometry(barX, kSplitBoxSize, sb, std::max(0, paneH - kSplitBoxSize));
    } else {
        verticalBars_[0]->setGeometry(barX, 0, sb, rowHeight[0]);
        verticalBars_[1]->setGeometry(barX, rowTop[1], sb, rowHeight[1]);
    }
    const int barY = paneH;
    const int hbarHeight = height() - paneH;
    if (columns_ == 1) {
        horizontalBars_[0]->setGeometry(kSplitBoxSize, barY, std::max(0, paneW - kSplitBoxSize), hbarHeight);
    } else {
        horizontalBars_[0]->setGeometry(0, barY, columnWidth[0], hbarHeight);
        horizontalBars_[1]->setGeometry(columnLeft[1], barY, columnWidth[1], hbarHeight);
    }
    // Repaints the boxes and bars that paintEvent draws behind the children.
    update();
}

bool CSplitOverride::SplitRow(int height)
{
    const int paneH = PaneArea().height();
    // The height is the top pane's height in pixels. The split is refused when already split or
    // when either pane would be smaller than kMinPaneSize.
    if (rows_ == 2 || height < kMinPaneSize || paneH - height - kSplitBarSize < kMinPaneSize) {
        return false;
    }
    rows_ = 2;
    splitY_ = height;
    // The copy runs before the bar exists, so any signal it raises for the new axis is skipped by
    // SyncBar's null check, and MakeBar then reads the copied values.
    model_.CopyAxis(GridScrollModel::RowAxis(0), GridScrollModel::RowAxis(1));
    verticalBars_[1] = MakeBar(Qt::Vertical, GridScrollModel::RowAxis(1));
    for (int c = 0; c < columns_; ++c) {
        // Each new pane opens at the cell given by its column axis position and the new row axis
        // position.
        MakePane(1, c,
                 GridCellRef{model_.Position(GridScrollModel::ColumnAxis(c)),
                             model_.Position(GridScrollModel::RowAxis(1))});
    }
    LayoutChildren();
    return true;
}

bool CSplitOverride::SplitColumn(int width)
{
    const int paneW = PaneArea().width();
    if (columns_ == 2 || width < kMinPaneSize || paneW - width - kSplitBarSize < kMinPaneSize) {
        return false;
    }
    columns_ = 2;
    splitX_ = width;
    model_.CopyAxis(GridScrollModel::ColumnAxis(0), GridScrollModel::ColumnAxis(1));
    horizontalBars_[1] = MakeBar(Qt::Horizontal, GridScrollModel::ColumnAxis(1));
    for (int r = 0; r < rows_; ++r) {
        MakePane(r, 1,
                 GridCellRef{model_.Position(GridScrollModel::ColumnAxis(1)),
                             model_.Position(GridScrollModel::RowAxis(r))});
    }
    LayoutChildren();
    return true;
}

void CSplitOverride::UnsplitRow(int keep)
{
    if (rows_ != 2) {
        return;
    }
    // keep names the row that stays, 0 or 1; the other row's views are deleted.
    const int drop = 1 - keep;
    for (int c = 0; c < columns_; ++c) {
        delete panes_[drop][c];
        panes_[drop][c] = nullptr;
    }
    // When the bottom row stays, its scroll position moves into axis 0 and its panes move up into
    // row 0, reattached so that each knows its new cell.
    if (keep == 1) {
        model_.CopyAxis(GridScrollModel::RowAxis(1), GridScrollModel::RowAxis(0));
        for (int c = 0; c < columns_; ++c) {
            panes_[0][c] = panes_[1][c];
            panes_[1][c] = nullptr;
            if (panes_[0][c] != nullptr) {
                panes_[0][c]->AttachToSplitter(this, 0, c);
            }
        }
    }
    delete verticalBars_[1];
    verticalBars_[1] = nullptr;
    rows_ = 1;
    splitY_ = 0;
    LayoutChildren();
    UpdateAllPanes();
}

void CSplitOverride::UnsplitColumn(int keep)
{
    if (columns_ != 2) {
        return;
    }
    const int drop = 1 - keep;
    for (int r = 0; r < rows_; ++r) {
        delete panes_[r][drop];
        panes_[r][drop] = nullptr;
    }
    if (keep == 1) {
        model_.CopyAxis(GridScrollModel::ColumnAxis(1), GridScrollModel::ColumnAxis(0));
        for (int r = 0; r < rows_; ++r) {
            panes_[r][0] = panes_[r][1];
            panes_[r][1] = nullptr;
            if (panes_[r][0] != nullptr) {
                panes_[r][0]->AttachToSplitter(this, r, 0);
            }
        }
    }
    delete horizontalBars_[1];
    horizontalBars_[1] = nullptr;
    columns_ = 1;
    splitX_ = 0;
    LayoutChildren();
    UpdateAllPanes();
}

void CSplitOverride::SetSplitAllowed(bool allowed)
{
    splitAllowed_ = allowed;
    // Withdrawing permission drops a drag in progress without applying it.
    if (!allowed && tracking_ != Hit::None) {
        tracking_ = Hit::None;
        update();
    }
    // The cursor is refreshed at once when the mouse is over the splitter, so it shows at once
    // whether a split can start.
    if (underMouse()) {
        UpdateCursor(HitTest(mapFromGlobal(QCursor::pos())));
    }
}

void CSplitOverride::UpdateCursor(Hit hit)
{
    // blockedHit_ records whether the mouse rests on a handle while splitting is not allowed.
    if (hit == Hit::None) {
        blockedHit_ = false;
        unsetCursor();
        return;
    }
    if (!splitAllowed_) {
        blockedHit_ = true;
        setCursor(Qt::ForbiddenCursor);
        return;
    }
    blockedHit_ = false;
    // Row handles move up and down, so they get the vertical split cursor; column handles get the
    // horizontal one.
    const bool rowKind = hit == Hit::RowSplitBox || hit == Hit::RowSplitBar;
    setCursor(rowKind ? Qt::SplitVCursor : Qt::SplitHCursor);
}

void CSplitOverride::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutChildren();
}

void CSplitOverride::paintEvent(QPaintEvent* event)
{
    (void)event;
    // Panes and bars are child widgets painted over this; only the background, the handles and the
    // drag tracker are drawn here.
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    auto drawHandle = [&](const QRect& r) {
        if (r.isEmpty()) {
            return;
        }
        p.fillRect(r, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    };
    drawHandle(RowSplitBoxRect());
    drawHandle(ColumnSplitBoxRect());
    drawHandle(RowSplitBarRect());
    drawHandle(ColumnSplitBarRect());
    // While dragging, a translucent band shows where the split would go; the real layout changes
    // only on release.
    if (tracking_ != Hit::None) {
        const QColor tracker(0, 0, 0, 96);
        if (tracking_ == Hit::RowSplitBox || tracking_ == Hit::RowSplitBar) {
            p.fillRect(QRect(0, trackPosition_, PaneArea().width(), kSplitBarSize), tracker);
        } else {
            p.fillRect(QRect(trackPosition_, 0, kSplitBarSize, PaneArea().height()), tracker);
        }
    }
}

void CSplitOverride::mousePressEvent(QMouseEvent* event)
{
    // The cursor is refreshed on every press, so a forbidden cursor shows even if no move came
    // first.
    const Hit hit = HitTest(event->position().toPoint());
    UpdateCursor(hit);
    if (hit == Hit::None || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (!splitAllowed_) {
        event->accept();  // a scan runs: no drag starts
        return;
    }
    tracking_ = hit;
    const bool rowKind = hit == Hit::RowSplitBox || hit == Hit::RowSplitBar;
    // A drag from a box starts at the top or left edge, and one from a bar starts at its shown
    // position.
    trackPosition_ = rowKind ? (hit == Hit::RowSplitBar ? ShownRowPosition() : 0)
                             : (hit == Hit::ColumnSplitBar ? ShownColumnPosition() : 0);
    event->accept();
    update();
}

void CSplitOverride::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (tracking_ == Hit::None) {
        UpdateCursor(HitTest(pos));
        return;
    }
    const QRect area = PaneArea();
    if (tracking_ == Hit::RowSplitBox || tracking_ == Hit::RowSplitBar) {
        // The tracker is clamped inside the pane area so it stays visible; the minimum pane size
        // is applied only on release.
        trackPosition_ = std::clamp(pos.y(), 0, std::max(0, area.height() - kSplitBarSize));
    } else {
        trackPosition_ = std::clamp(pos.x(), 0, std::max(0, area.width() - kSplitBarSize));
    }
    update();
}

void CSplitOverride::mouseReleaseEvent(QMouseEvent* event)
{
    if (tracking_ == Hit::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Tracking is cleared first, so the repaint after release shows no tracker whatever the
    // outcome.
    const Hit what = tracking_;
    tracking_ = Hit::None;
    const QRect area = PaneArea();
    const int pos = trackPosition_;
    switch (what) {
    case Hit::RowSplitBox:
        // From a box, the release position becomes the top pane's height; SplitRow leaves
        // everything unchanged when either pane would fall under kMinPaneSize, as for a release
        // near the top edge.
        SplitRow(pos);
        break;
    case Hit::ColumnSplitBox:
        SplitColumn(pos);
        break;
    case Hit::RowSplitBar:
        // Dropping the bar where the top pane would be under the minimum removes the top row and
        // keeps the bottom one; too near the bottom keeps the top row; otherwise the bar just
        // moves.
        if (pos < kMinPaneSize) {
            UnsplitRow(1);
        } else if (area.height() - pos - kSplitBarSize < kMinPaneSize) {
            UnsplitRow(0);
        } else {
            splitY_ = pos;
            LayoutChildren();
        }
        break;
    case Hit::ColumnSplitBar:
        // The same rule for columns: too near the left keeps the right column, too near the right
        // keeps the left one.
        if (pos < kMinPaneSize) {
            UnsplitColumn(1);
        } else if (area.width() - pos - kSplitBarSize < kMinPaneSize) {
            UnsplitColumn(0);
        } else {
            splitX_ = pos;
            LayoutChildren();
        }
        break;
    case Hit::None:
        break;
    }
    event->accept();
    update();
}

void CSplitOverride::leaveEvent(QEvent* event)
{
    // Leaving clears the blocked-handle flag, as UpdateCursor does for Hit::None.
    blockedHit_ = false;
    QWidget::leaveEvent(event);
}
