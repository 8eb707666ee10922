// The grid view's border-drag resizing: the resize cursor over a header border, the frame that follows
// the drag, and the row heights or column widths stored at the release.
#include <QCursor>
#include <QFocusEvent>
#include <QPainter>

#include "platform/ids.h"
#include "shell/vantrel_view.h"

void CVantrelView::UpdateBorderHit(QPoint point)
{
    if (resizeMode_.kind != GridBorderHit::kNone) {
        return;  // the drag keeps its cursor
    }
    borderHit_ = {};
    if (source_ != nullptr && dragMode_ == 0) {
        borderHit_ = FindResizeBorder(ComputeLayout(), point.x(), point.y(), snapshot_.columnCount,
                                      source_->RuleKind());
    }
    switch (borderHit_.kind) {
    case GridBorderHit::kRow:
        setCursor(Qt::SizeVerCursor);
        break;
    case GridBorderHit::kColumn:
        setCursor(Qt::SizeHorCursor);
        break;
    default:
        unsetCursor();
        break;
    }
}

bool CVantrelView::StartResize(QPoint point)
{
    // The press decides from where it lands, so a press without a move before it resizes too.
    UpdateBorderHit(point);
    if (borderHit_.kind == GridBorderHit::kNone) {
        return false;
    }
    resizeMode_ = borderHit_;
    dragRect_ = StartBorderDrag(ComputeLayout(), resizeMode_, source_->GetColumnWidth(0), source_->GetRowHeight(0));
    resizeStartX_ = point.x();
    update();
    return true;
}

void CVantrelView::MoveResize(QPoint point)
{
    dragRect_ = MoveBorderDrag(dragRect_, resizeMode_, point.x(), point.y(), width(), height());
    update();
}

void CVantrelView::FinishResize(QPoint point)
{
    const GridBorderHit hit = resizeMode_;
    const GridRect drag = dragRect_;
    CancelResize();
    if (source_ == nullptr) {
        return;
    }
    SnapshotDocumentState();
    const GridBorderResize resize = FinishBorderDrag(ComputeLayout(), hit, drag, resizeStartX_, point.x(),
                                                     source_->Selection(), snapshot_.rowCount, snapshot_.columnCount);
    if (resize.apply) {
        if (resize.kind == GridBorderHit::kRow) {
            source_->SetRowHeights(resize.first, resize.last, resize.size);
        } else {
            source_->SetColumnWidths(resize.first, resize.last, resize.size);
        }
    }
    if (isVisible()) {
        repaint();
    }
    emit documentViewsChanged(0);
}

void CVantrelView::CancelResize()
{
    const bool running = resizeMode_.kind != GridBorderHit::kNone;
    resizeMode_ = {};
    dragRect_ = {};
    unsetCursor();
    if (running) {
        update();
    }
}

void CVantrelView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // A drag the focus leaves is dropped; no size changes.
    CancelResize();
}

void CVantrelView::PaintDragRect(QPainter& painter)
{
    if (resizeMode_.kind == GridBorderHit::kNone || dragRect_.IsEmpty()) {
        return;
    }
    // A one-pixel frame inverted over the grid, as the drag moves.
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(dragRect_.left, dragRect_.top, dragRect_.right - dragRect_.left - 1,
                           dragRect_.bottom - dragRect_.top - 1));
    painter.restore();
}
