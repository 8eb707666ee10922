// The grid view: construction, layout input, geometric queries, painting and the Edit Cell Content pane.
#include "shell/vantrel_view.h"
#include "shell/vantrel_view_copy_to_file.h"
#include "shell/vantrel_view_find.h"
#include "shell/vantrel_view_join.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "shell/cell_edit_pane.h"
#include "shell/grid_scroll_model.h"
#include "shell/grid_view_host.h"
#include "shell/split_override.h"

namespace {

// The Edit Cell Content pane is given a cell's whole text up to this many bytes. Its text box lays a line
// out whole, at up to half a second and some 50 MB of memory a megabyte, so of a longer cell it gets the
// first kPaneStartLength bytes, to show read-only.
constexpr size_t kPaneTextLimit = size_t{8} << 20;
constexpr size_t kPaneStartLength = size_t{1} << 20;

// Reports of a running scan repaint the rows' end at most this often (milliseconds).
constexpr int kTailRepaintInterval = 50;

}  // namespace

CVantrelView::CVantrelView(GridDataSource* source, const AppSettings& settings, GridViewHost* host, QWidget* parent)
    : QWidget(parent), source_(source), host_(host), style_(CreateDrawingResources(settings)),
      wheelRows_(std::max(settings.MouseWheelRows, 1)), wheelColumns_(std::max(settings.MouseWheelCols, 1))
{
    // The painting covers the whole client area; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);  // the resize cursor shows over header borders
    tailRepaintTimer_ = new QTimer(this);
    tailRepaintTimer_->setSingleShot(true);
    tailRepaintTimer_->setInterval(kTailRepaintInterval);
    connect(tailRepaintTimer_, &QTimer::timeout, this, [this] { update(); });
    RegisterViewCommands();
    ownModel_ = new GridScrollModel(this);
    model_ = ownModel_;
    find_ = std::make_unique<ViewFind>(*this);
    join_ = std::make_unique<ViewJoin>(*this);
    InstallCopyToFileCommands(*this);  // Copy to File, with and without headers
    connect(ownModel_, &GridScrollModel::positionChanged, this, [this](int axis) {
        if (model_ == ownModel_ && (axis == RowAxis() || axis == ColumnAxis())) {
            update();
        }
    });
}

CVantrelView::~CVantrelView()
{
    if (initialized_ && source_ != nullptr) {
        source_->DetachView(this);
    }
    if (initialized_ && host_ != nullptr) {
        host_->ViewDestroyed(this);
    }
}

void CVantrelView::AttachToSplitter(CSplitOverride* splitter, int paneRow, int paneColumn)
{
    splitter_ = splitter;
    paneRow_ = paneRow;
    paneColumn_ = paneColumn;
    model_ = splitter != nullptr ? &splitter->ScrollModel() : ownModel_;
}

int CVantrelView::RowAxis() const
{
    return GridScrollModel::RowAxis(paneRow_);
}

int CVantrelView::ColumnAxis() const
{
    return GridScrollModel::ColumnAxis(paneColumn_);
}

int32_t CVantrelView::FirstVisibleRow() const
{
    return model_->Position(RowAxis());
}

int32_t CVantrelView::FirstVisibleColumn() const
{
    return model_->Position(ColumnAxis());
}

bool CVantrelView::IsActiveView() const
{
    return host_ == nullptr || host_->IsActiveView(this);
}

bool CVantrelView::IsActiveDocument() const
{
    return host_ == nullptr || host_->IsActiveDocument(source_);
}

void CVantrelView::ApplyGridSettings(const AppSettings& settings)
{
    style_ = CreateDrawingResources(settings);
    wheelRows_ = std::max(settings.MouseWheelRows, 1);
    wheelColumns_ = std::max(settings.MouseWheelCols, 1);
    paintDeferred_ = false;
    fillDeferral_ = false;
    UpdateScrollBars(FirstVisibleColumn(), FirstVisibleRow(), false);
    update();
}

GridLayoutInput CVantrelView::LayoutInput() const
{
    GridLayoutInput in;
    in.clientWidth = width();
    in.clientHeight = height();
    in.showColumnHeader = paneRow_ == 0;
    in.showRowHeader = paneColumn_ == 0;
    in.firstRow = FirstVisibleRow();
    in.firstColumn = FirstVisibleColumn();
    in.rowCount = snapshot_.rowCount;
    in.columnCount = snapshot_.columnCount;
    in.defaultCellWidth = style_.defaultCellWidth;
    in.defaultCellHeight = style_.defaultCellHeight;
    if (source_ != nullptr) {
        in.freezeFirstRow = source_->FreezeFirstRow();
        in.singleColumnFillsWindow = snapshot_.columnCount == 1 &&
                                     source_->RuleKind() != GridDataSource::kRuleFixedWidths &&
                                     !source_->KeepsSeveralColumns();
    }
    return in;
}

GridLayout CVantrelView::ComputeLayout() const
{
    if (source_ == nullptr) {
        return {};
    }
    return ComputeGridLayout(LayoutInput(), *source_);
}

GridRect CVantrelView::GetCellRect(int32_t column, int32_t row) const
{
    return ::GetCellRect(ComputeLayout(), column, row);
}

GridRect CVantrelView::GetSelectionRect(const GridCellArea& selection) const
{
    if (source_ == nullptr) {
        return {};
    }
    return ::GetSelectionRect(ComputeLayout(), selection);
}

GridCellRef CVantrelView::HitTestCell(QPoint point) const
{
    if (source_ == nullptr) {
        return {};
    }
    return ::HitTestCell(ComputeLayout(), point.x(), point.y());
}

bool CVantrelView::IsCellVisible(GridCellRef cell, bool headersAllowed) const
{
    return source_ != nullptr && ::IsCellVisible(ComputeLayout(), cell, headersAllowed);
}

bool CVantrelView::IsCellFullyVisible(GridCellRef cell) const
{
    return source_ != nullptr && ::IsCellFullyVisible(ComputeLayout(), cell);
}

int32_t CVantrelView::GetPageStartRow(int32_t row, bool half) const
{
    if (source_ == nullptr) {
        return -1;
    }
    return ::GetPageStartRow(LayoutInput(), *source_, row, half);
}

int32_t CVantrelView::GetPageStartColumn(int32_t column, bool half) const
{
    if (source_ == nullptr) {
        return -1;
    }
    return ::GetPageStartColumn(LayoutInput(), *source_, column, half);
}

void CVantrelView::PaintInto(QPainter& painter)
{
    const GridLayout layout = ComputeLayout();
    // Layout step: a column header made too short for the selectors drops the picked columns before
    // this or any other pane draws them.
    if (source_ != nullptr && layout.rowBorders.HasHeader() && layout.HasVisibleColumns() &&
        source_->ShowsColumnHeaderTexts() && !ColumnSelectorsFit(layout, style_.gridFont)) {
        source_->ClearColumnSelectorOrder();
    }
    if (source_ == nullptr || paintDeferred_) {
        // Deferred: the first rows do not fill the window yet; show nothing rather than row by row.
        painter.fillRect(rect(), style_.backgroundColor);
        return;
    }
    GridPaintContext context;
    context.snapshot = snapshot_;
    context.activeDocument = IsActiveDocument();
    context.paneTextLimit = host_ != nullptr && context.activeDocument ? kPaneTextLimit : 0;
    context.paneStartLength = kPaneStartLength;
    lastPaint_ = painter_.Paint(painter, layout, *source_, style_, context);
    PaintFlash(painter);
    PaintDragRect(painter);
    ++paintCount_;
    UpdateCellEditPane(layout);
}

void CVantrelView::paintEvent(QPaintEvent* event)
{
    (void)event;
    // This paint shows the rows of every scan report taken so far.
    tailRepaintTimer_->stop();
    QPainter painter(this);
    PaintInto(painter);
    PostReindexIfIndexMismatch();
}

QImage CVantrelView::RenderToImage()
{
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintInto(painter);
    return image;
}

void CVantrelView::UpdateCellEditPane(const GridLayout& layout)
{
    if (host_ == nullptr || !IsActiveDocument()) {
        return;
    }
    const GridCellArea selection = source_->Selection();
    GridCellRef cell;
    QString text;
    PaneContent content = PaneContent::kWholeText;
    if (!selection.IsNone() && selection.IsSingleCell()) {
        cell = {selection.left, selection.top};
        if (!::IsCellVisible(layout, cell, true) || !lastPaint_.currentCellSeen) {
            // The current cell is scrolled away: the pane keeps what it has (and what the user typed).
            return;
        }
        text = lastPaint_.currentCellPaneText;
        content = LastPaintPaneContent();
    }
    const std::optional<PaneMatch> match = std::exchange(paneMatch_, std::nullopt);
    if (paneStateValid_ && cell == paneCell_ && text == paneText_ && content == paneContent_ && !match) {
        return;
    }
    paneStateValid_ = true;
    paneCell_ = cell;
    paneText_ = text;
    paneContent_ = content;
    ShowPaneText(text, content);
    if (match && match->cell == cell) {
        host_->SelectCellEditText(match->start, match->end);
    }
}

CVantrelView::PaneContent CVantrelView::LastPaintPaneContent() const
{
    if (lastPaint_.currentRowUnread) {
        return PaneContent::kUnread;
    }
    return lastPaint_.paneTextCut ? PaneContent::kStart : PaneContent::kWholeText;
}

void CVantrelView::ShowPaneText(const QString& text, PaneContent content)
{
    switch (content) {
    case PaneContent::kWholeText:
        host_->SetCellEditText(text);
        break;
    case PaneContent::kStart:
        host_->ShowCellEditStart(text);
        break;
    case PaneContent::kUnread:
        host_->ShowCellEditUnread(text);
        break;
    }
}

bool CVantrelView::RefuseEditOfUnreadCell()
{
    if (host_ == nullptr || LastPaintPaneContent() != PaneContent::kUnread) {
        return false;
    }
    host_->ShowStatusText(QString::fromUtf8(CellEditBox::kUnreadCellNote));
    return true;
}

void CVantrelView::EditCurrentCellInPane()
{
    if (host_ == nullptr) {
        return;
    }
    if (LastPaintPaneContent() == PaneContent::kWholeText) {
        host_->InsertCellEditText(lastPaint_.currentCellPaneText, true);
    } else {
        // The keyboard goes to the pane all the same: left on the grid, the next key would start a new
        // text in place of the whole cell.
        host_->FocusCellEditPane();
    }
}

void CVantrelView::CollapsePaneMatch()
{
    paneMatch_.reset();
    if (host_ != nullptr && IsActiveDocument()) {
        host_->CollapseCellEditSelection();
    }
}

void CVantrelView::ShowMatchInPane(GridCellRef cell, int start, int end)
{
    paneMatch_ = PaneMatch{cell, start, end};
    update();
}

void CVantrelView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (splitter_ != nullptr) {
        splitter_->SetActivePane(this);
    }
    if (source_ != nullptr && host_ != nullptr) {
        host_->ShowSelectionStatus(source_);
        // The status bar shows this document's progress from now on, not the last one reported.
        host_->RefreshProgress(source_);
    }
    if (source_ != nullptr && initialized_ && !diskCheckQueued_) {
        // The check may ask the user, and the focus comes in the middle of a tab switch: the question
        // waits until the switch is over, so that it never shows over a half-switched window.
        diskCheckQueued_ = true;
        QTimer::singleShot(0, this, [this] { CheckFileOnDiskNow(); });
    }
}

void CVantrelView::CheckFileOnDiskNow()
{
    diskCheckQueued_ = false;
    // A view the user left again before the check ran is checked when it next gets the focus.
    if (source_ == nullptr || !IsActiveDocument()) {
        return;
    }
    source_->CheckFileOnDisk([this] {
        // What the question covers is drawn first: the tab bar and the grid of the tab switched to.
        window()->repaint();
    });
}

void CVantrelView::ResetCellEditPane()
{
    paneStateValid_ = false;
    update();
}

void CVantrelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (fillDeferral_) {
        paintDeferred_ = VisibleRowCapacity() > snapshot_.rowCount;
    }
    if (initialized_) {
        UpdateScrollBars(FirstVisibleColumn(), FirstVisibleRow(), false);
    }
}

void CVantrelView::wheelEvent(QWheelEvent* event)
{
    // A turn collects until it makes a whole notch; then it scrolls by the settings' wheel steps per notch
    // and is used up, part notch included. With Ctrl the wheel scrolls columns; a sideways wheel always does.
    auto scroll = [this](int axis, int32_t first, int notches, int32_t step, int32_t count) {
        const int64_t target = int64_t{first} - int64_t{notches} * step;
        if (count >= 1) {
            model_->SetPosition(axis, static_cast<int32_t>(std::clamp<int64_t>(target, 1, count)));
        }
    };
    const bool columns = event->modifiers().testFlag(Qt::ControlModifier);
    wheelDelta_ += event->angleDelta().y();
    wheelDeltaX_ += event->angleDelta().x();
    if (const int notches = wheelDelta_ / 120; notches != 0) {
        wheelDelta_ = 0;
        if (columns) {
            scroll(ColumnAxis(), FirstVisibleColumn(), notches, wheelColumns_, snapshot_.columnCount);
        } else {
            scroll(RowAxis(), FirstVisibleRow(), notches, wheelRows_, snapshot_.rowCount);
        }
    }
    if (const int notches = wheelDeltaX_ / 120; notches != 0) {
        wheelDeltaX_ = 0;
        scroll(ColumnAxis(), FirstVisibleColumn(), notches, wheelColumns_, snapshot_.columnCount);
    }
    event->accept();
}
