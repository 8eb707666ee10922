// The grid view's scroll positions, first update, moves of the current cell and background-scan reports.
#include <QApplication>
#include <QTimer>

#include <algorithm>

#include "engine/common/string_utils.h"
#include "platform/ids.h"
#include "shell/grid_scroll_model.h"
#include "shell/grid_view_host.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"
#include "shell/vantrel_view_find.h"
#include "shell/vantrel_view_join.h"

namespace {

constexpr int32_t kMaxRows = 2000000000;
constexpr int32_t kMaxColumns = 2000000;

// `s` with every corner inside `columns` x `rows` (its orientation kept); no selection when the file has
// no cell left.
GridCellArea ClampedSelection(const GridCellArea& s, int32_t columns, int32_t rows)
{
    if (s.IsNone() || columns < 1 || rows < 1) {
        return {};
    }
    return {std::min(s.left, columns), std::min(s.top, rows), std::min(s.right, columns), std::min(s.bottom, rows)};
}

}  // namespace

void CVantrelView::HandleMessage(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> payload)
{
    (void)wParam;
    (void)payload;
    switch (message) {
    case ids::WM_START_SCAN:
        OnStartScan();
        break;
    case ids::WM_SCAN_PROGRESS:
        OnScanProgress();
        break;
    case ids::WM_SCAN_DONE:
        OnScanDone();
        break;
    case ids::WM_SHOW_LIMIT_WARNINGS:
        OnShowLimitWarnings();
        break;
    case ids::WM_SHOW_SELECTED_CELL:
        OnShowSelectedCell();
        break;
    case ids::WM_REINDEX_FILE:
        OnReindexFile();
        break;
    case ids::WM_FIND_DONE:
        find_->OnFindDone(wParam, std::move(payload));
        break;
    case ids::WM_START_JOIN_FILES:
        join_->OnStartJoinFiles();
        break;
    case ids::WM_JOIN_FILES_DONE:
        join_->OnJoinFilesDone(wParam, std::move(payload));
        break;
    default:
        break;
    }
}

bool CVantrelView::AwaitsCompletion(uint32_t message) const
{
    switch (message) {
    case ids::WM_FIND_DONE:
        return find_->Awaiting();
    case ids::WM_JOIN_FILES_DONE:
        return join_->Awaiting();
    default:
        return false;
    }
}

int32_t CVantrelView::VisibleRowCapacity() const
{
    return height() / std::max(style_.defaultCellHeight, 1);
}

void CVantrelView::SnapshotDocumentState()
{
    if (source_ != nullptr) {
        snapshot_ = source_->Snapshot();
    }
    if (splitter_ != nullptr) {
        splitter_->SetSplitAllowed(snapshot_.scanState != GridScanState::Running);
    }
}

void CVantrelView::UpdateScrollBars(int32_t firstColumn, int32_t firstRow, bool clamp)
{
    if (source_ == nullptr) {
        return;
    }
    const int32_t horizontalPage = width() / std::max(style_.defaultCellWidth, 1);
    const int32_t verticalPage = height() / std::max(style_.defaultCellHeight, 1);
    if (clamp) {
        // Leave the view where it is when the wanted cell already shows, and never go past the last page.
        const GridCellArea v = ComputeLayout().visibleRange;
        if (firstColumn >= v.left && firstColumn <= v.right) {
            firstColumn = v.left;
        }
        if (firstRow >= v.top && firstRow <= v.bottom) {
            firstRow = v.top;
        }
        firstColumn = std::min(firstColumn, GetPageStartColumn(snapshot_.columnCount, false));
        firstRow = std::min(firstRow, GetPageStartRow(snapshot_.rowCount, false));
    }
    const bool frozen = source_->FreezeFirstRow();
    model_->SetRange(ColumnAxis(), snapshot_.columnCount, horizontalPage);
    model_->SetRange(RowAxis(), snapshot_.rowCount - (frozen ? 1 : 0), verticalPage);
    model_->SetPosition(ColumnAxis(), firstColumn);
    model_->SetPosition(RowAxis(), firstRow);
    if (firstColumn > 0 && firstRow > 0 && IsActiveView()) {
        source_->SetTopLeftCell({FirstVisibleColumn(), FirstVisibleRow()});
    }
}

void CVantrelView::OnInitialUpdate(std::optional<GridCellRef> start)
{
    if (!initialized_ && host_ != nullptr) {
        host_->ViewCreated(this);
    }
    if (source_ == nullptr) {
        initialized_ = true;
        return;
    }
    if (!initialized_) {
        source_->AttachView(this);
    }
    initialized_ = true;
    SnapshotDocumentState();
    const int32_t visibleRows = VisibleRowCapacity();
    paintDeferred_ = false;
    const GridCellRef from = start.value_or(source_->TopLeftCell());
    UpdateScrollBars(from.column, from.row, false);
    if (snapshot_.scanComplete) {
        platform::PostMessage(Handle(), ids::WM_SHOW_LIMIT_WARNINGS, 0);
        // The placeholder output of Join Files: its join starts once the view shows.
        if (join_->Pending()) {
            platform::PostMessage(Handle(), ids::WM_START_JOIN_FILES, 0);
        }
    } else if ((host_ == nullptr || host_->AutoStartFileScan()) && snapshot_.scanState != GridScanState::Paused) {
        // A file whose first block does not fill the window is shown once the scan has more rows.
        paintDeferred_ = visibleRows > snapshot_.rowCount;
        fillDeferral_ = true;
        platform::PostMessage(Handle(), ids::WM_START_SCAN, 0);
    }
    update();
}

void CVantrelView::OnDocumentUpdate(int hint)
{
    OnUpdateHint(hint, nullptr);
}

bool CVantrelView::KeepSelectionInFile()
{
    // While the scan still counts, the rows past the counts may yet come.
    if (source_ == nullptr || !snapshot_.scanComplete) {
        return false;
    }
    const int32_t columns = snapshot_.columnCount;
    const int32_t rows = snapshot_.rowCount;
    const GridCellArea selection = source_->Selection();
    const GridCellArea kept = ClampedSelection(selection, columns, rows);
    if (kept != selection) {
        source_->SetSelection(kept);
    }
    if (paneStateValid_ && (paneCell_.column > columns || paneCell_.row > rows)) {
        paneStateValid_ = false;
        // Where the pane's cell was shown, the rows now end above it: the current cell is shown instead.
        if (!kept.IsNone() && kept.IsSingleCell()) {
            const GridCellRef cell{kept.left, kept.top};
            const bool frozen = source_->FreezeFirstRow();
            if (!IsCellVisible(cell, false) || (cell.row == 1 && frozen)) {
                UpdateScrollBars(cell.column, frozen ? cell.row - 1 : cell.row, true);
            }
        }
    }
    return kept != selection;
}

bool CVantrelView::SelectCell(GridCellRef cell)
{
    if (source_ == nullptr || cell.column <= 0 || cell.row <= 0) {
        return false;
    }
    source_->SetSelection({cell.column, cell.row, cell.column, cell.row});
    if (host_ != nullptr) {
        host_->ShowSelectionStatus(source_);
    }
    const bool frozen = source_->FreezeFirstRow();
    if (!IsCellVisible(cell, false) || (cell.row == 1 && frozen)) {
        // Row 1 of a frozen file asks for row 0, which shows the top of the file.
        UpdateScrollBars(cell.column, frozen ? cell.row - 1 : cell.row, true);
    }
    update();
    emit documentViewsChanged(ids::HINT_SELECTION_CHANGED);
    return true;
}

void CVantrelView::GoToCell(GridCellRef cell)
{
    if (SelectCell(cell)) {
        // A cell cut off at the edge is scrolled into view before the paint, so a jump paints once.
        if (ScrollCutOffCellIntoView()) {
            emit documentViewsChanged(0);
        }
        repaint();
        platform::PostMessage(Handle(), ids::WM_SHOW_SELECTED_CELL, 0);
    }
}

bool CVantrelView::ScrollCutOffCellIntoView()
{
    if (source_ == nullptr) {
        return false;
    }
    const GridCellArea s = source_->Selection();
    if (s.IsNone() || !s.IsSingleCell() || s.left <= 0 || s.top <= 0) {
        return false;
    }
    const GridCellRef cell{s.left, s.top};
    if (IsCellFullyVisible(cell)) {
        return false;
    }
    // A cell cut off at the right or bottom edge scrolls into view by one column or row.
    const GridRect client{0, 0, width(), height()};
    const GridRect u = client.United(GetCellRect(cell.column, cell.row));
    UpdateScrollBars(FirstVisibleColumn() + (u.right > client.right ? 1 : 0),
                     FirstVisibleRow() + (u.bottom > client.bottom ? 1 : 0), false);
    return true;
}

void CVantrelView::OnShowSelectedCell()
{
    if (ScrollCutOffCellIntoView()) {
        update();
        emit documentViewsChanged(0);
    }
}

QString CVantrelView::ScanStatusText(GridScanState state, bool partial)
{
    switch (state) {
    case GridScanState::Idle:
        return QStringLiteral("Done");
    case GridScanState::Running:
        return QStringLiteral("Running");
    case GridScanState::Paused:
        return partial ? QStringLiteral("Partial") : QStringLiteral("Paused");
    }
    return {};
}

void CVantrelView::OnStartScan()
{
    if (source_ == nullptr) {
        return;
    }
    // A second view of a document whose scan already runs starts nothing and waits for nothing.
    SnapshotDocumentState();
    if (snapshot_.scanState != GridScanState::Running && !snapshot_.scanComplete) {
        source_->StartScan();
        SnapshotDocumentState();
    }
}

void CVantrelView::OnScanProgress()
{
    if (source_ == nullptr) {
        return;
    }
    const GridDocSnapshot before = snapshot_;
    SnapshotDocumentState();
    if (host_ != nullptr) {
        if (reportedScanState_ != snapshot_.scanState) {
            reportedScanState_ = snapshot_.scanState;
            host_->ShowScanStatus(source_, ScanStatusText(snapshot_.scanState, false));
        }
        host_->RefreshCounts(source_, snapshot_);
    }
    if (paintDeferred_ && VisibleRowCapacity() < snapshot_.rowCount) {
        paintDeferred_ = false;
        fillDeferral_ = false;
        repaint();
    } else if (before.columnCount != snapshot_.columnCount) {
        update();
    } else if (lastPaint_.tailLinesDrawn && !tailRepaintTimer_->isActive()) {
        // Reports come once per block read, hundreds a second: the rows they add show at the timer's
        // pace, so the UI thread does not spend the scan repainting the rows' end.
        tailRepaintTimer_->start();
    }
    FollowScanRows();
    PostReindexIfIndexMismatch();
}

void CVantrelView::FollowScanRows()
{
    GridCellRef top{FirstVisibleColumn(), FirstVisibleRow()};
    if (reloadedPlace_.has_value() && reloadedPlace_->shown == top.row) {
        top = reloadedPlace_->wanted;
    } else {
        reloadedPlace_.reset();  // the user moved the view meanwhile
    }
    UpdateScrollBars(top.column, top.row, false);
    if (reloadedPlace_.has_value()) {
        reloadedPlace_->shown = FirstVisibleRow();
        if (reloadedPlace_->shown >= reloadedPlace_->wanted.row || snapshot_.scanComplete) {
            reloadedPlace_.reset();
        }
    }
}

void CVantrelView::OnScanDone()
{
    if (source_ == nullptr) {
        return;
    }
    SnapshotDocumentState();
    if (host_ != nullptr) {
        reportedScanState_ = snapshot_.scanState;
        host_->ShowScanStatus(source_, ScanStatusText(snapshot_.scanState, true));
        host_->RefreshCounts(source_, snapshot_);
    }
    paintDeferred_ = false;
    fillDeferral_ = false;
    tailRepaintTimer_->stop();
    update();
    FollowScanRows();
    // A re-read's scan has counted the rows: a selection past them is cut back, and the status bar told.
    if (KeepSelectionInFile() && host_ != nullptr && IsActiveView()) {
        host_->ShowSelectionStatus(source_);
    }
    if (firstView_) {
        // What the scan met is shown once, here on the UI thread.
        for (const std::string& report : source_->TakeScanReports()) {
            if (host_ != nullptr) {
                host_->ShowMessage(QString::fromStdString(report), false);
            }
        }
    }
    platform::PostMessage(Handle(), ids::WM_SHOW_LIMIT_WARNINGS, 0);
    PostReindexIfIndexMismatch();
}

void CVantrelView::PostReindexIfIndexMismatch()
{
    if (source_ == nullptr || reindexPosted_ || !source_->IndexMismatchFound()) {
        return;
    }
    reindexPosted_ = true;
    platform::PostMessage(Handle(), ids::WM_REINDEX_FILE, 0);
}

void CVantrelView::OnReindexFile()
{
    reindexPosted_ = false;
    // Never over another box or dialog (a paint behind it met the rows): the question waits until it is
    // closed, and the paint that follows asks again.
    if (QApplication::activeModalWidget() != nullptr) {
        return;
    }
    if (source_ != nullptr) {
        // Nothing happens while an operation or a scan runs; the next paint or scan report asks again.
        source_->ReindexAfterIndexMismatch();
    }
}

void CVantrelView::OnShowLimitWarnings()
{
    if (source_ == nullptr || host_ == nullptr) {
        return;
    }
    const QString format = QStringLiteral("Maximum number of %1 reached: %2.\nDisplaying only up to the maximum.");
    if (source_->RowLimitReached()) {
        host_->ShowMessage(format.arg(QStringLiteral("rows"), QString::fromStdString(FormatWithThousands(kMaxRows))),
                           true);
    }
    if (source_->ColumnLimitReached()) {
        host_->ShowMessage(format.arg(QStringLiteral("columns"),
                                      QString::fromStdString(FormatWithThousands(kMaxColumns))),
                           true);
    }
}
