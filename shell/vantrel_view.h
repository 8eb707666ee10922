// The grid view: one pane of a child frame's splitter showing a window onto a document of any size.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "engine/document/view_command_state.h"
#include "platform/messaging.h"
#include "shell/document_ref.h"
#include "shell/grid_border_drag.h"
#include "shell/grid_data_source.h"
#include "shell/grid_layout.h"
#include "shell/grid_painter.h"
#include "shell/grid_style.h"

class CGridSelection;
class CSplitOverride;
class CVantrelDoc;
class QMenu;
class QTimer;
class ViewFind;
class ViewJoin;
class GridScrollModel;
class GridViewHost;

// The view keeps no per-row state: its first visible row and column live in the scroll model as row
// and column numbers, and every paint and geometric query lays out the visible part afresh
// (ComputeGridLayout). It reads the document only through GridDataSource, and the counts only from its
// snapshot. UI thread only; it owns no thread and never waits for one. It receives the scan's reports
// and its own follow-ups as posted messages under its window handle.
class CVantrelView : public QWidget, public platform::MessageTarget, public ViewRef {
    Q_OBJECT
public:
    // source and host are not owned; host may be null (the view then counts as the active one and
    // has no panes to feed).
    // The drawing resources and default cell size come from settings (not kept).
    CVantrelView(GridDataSource* source, const AppSettings& settings, GridViewHost* host, QWidget* parent = nullptr);
    ~CVantrelView() override;

    GridDataSource* Document() const { return source_; }
    // The document as the command route sees it (not owned; null until the document provides one).
    DocumentRef* GetDocument() override { return documentRef_; }
    void SetDocumentRef(DocumentRef* document) { documentRef_ = document; }
    // The handle the scan and the view itself post to.
    platform::WindowHandle Handle() const { return registration_.Handle(); }
    // WM_START_SCAN, WM_SCAN_PROGRESS, WM_SCAN_DONE, WM_SHOW_LIMIT_WARNINGS, WM_SHOW_SELECTED_CELL,
    // WM_REINDEX_FILE and WM_START_JOIN_FILES; and WM_FIND_DONE and WM_JOIN_FILES_DONE, which the main
    // window receives and the document hands to one of its views (DocumentGridSource::TakeRunCompletion).
    void HandleMessage(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> payload) override;
    // Whether this view started the run whose completion is `message` (WM_FIND_DONE, WM_JOIN_FILES_DONE)
    // and has not had it yet.
    bool AwaitsCompletion(uint32_t message) const;
    // The view the user works in: the active pane of the active window (every view without a host).
    bool IsActiveView() const;
    // Places the view in a pane of a splitter, whose scroll model it then shares. Without a splitter
    // the view keeps a model of its own.
    void AttachToSplitter(CSplitOverride* splitter, int paneRow, int paneColumn);
    CSplitOverride* ParentSplitter() const { return splitter_; }
    int PaneRow() const { return paneRow_; }
    int PaneColumn() const { return paneColumn_; }
    GridScrollModel& ScrollModel() const { return *model_; }
    // The first view of its document reports what the scan met.
    void SetFirstView(bool first) { firstView_ = first; }

    // First update: takes the snapshot, places the view at start (the document's top-left cell when
    // none is given) and posts the start of the scan or the limit warnings.
    void OnInitialUpdate(std::optional<GridCellRef> start = std::nullopt);
    void SnapshotDocumentState();
    const GridDocSnapshot& Snapshot() const { return snapshot_; }
    void UpdateScrollBars(int32_t firstColumn, int32_t firstRow, bool clamp);
    int32_t FirstVisibleRow() const;
    int32_t FirstVisibleColumn() const;
    bool PaintDeferred() const { return paintDeferred_; }
    // Paints that drew the grid (not deferred) since the view was made.
    int64_t PaintCount() const { return paintCount_; }
    bool TailLinesDrawn() const { return lastPaint_.tailLinesDrawn; }
    const QString& CurrentCellText() const { return lastPaint_.currentCellText; }
    // Where the last paint put the column selectors' check box (relative to a header cell) and the
    // freeze icon; empty when it drew none.
    const GridRect& SelectorBoxRect() const { return lastPaint_.selectorBoxRect; }
    const GridRect& FreezeIconRect() const { return lastPaint_.freezeIconRect; }
    // Where the last paint drew the banner of a file that could not be split (empty when none).
    const GridRect& BannerRect() const { return lastPaint_.bannerRect; }
    // Where the last paint drew the note over rows that could not be read (empty when it drew none).
    const GridRect& UnreadNoteRect() const { return lastPaint_.unreadNoteRect; }
    // The grid settings changed: rebuilds the drawing resources and repaints.
    void ApplyGridSettings(const AppSettings& settings);
    // The colours, font and default cell size the view paints with.
    const GridPaintStyle& PaintStyle() const { return style_; }

    // Geometry: each query lays out the pane for the current scroll positions.
    GridLayout ComputeLayout() const;
    GridRect GetCellRect(int32_t column, int32_t row) const;
    GridRect GetSelectionRect(const GridCellArea& selection) const;
    GridCellRef HitTestCell(QPoint point) const;
    bool IsCellVisible(GridCellRef cell, bool headersAllowed) const;
    bool IsCellFullyVisible(GridCellRef cell) const;
    int32_t GetPageStartRow(int32_t row, bool half) const;
    int32_t GetPageStartColumn(int32_t column, bool half) const;

    // Moving the current cell.
    bool SelectCell(GridCellRef cell);
    void GoToCell(GridCellRef cell);
    // Find: once the Edit Cell Content pane shows `cell` (the next paint with it current), selects the
    // pane's characters `start` to `end` there, the match the search found.
    void ShowMatchInPane(GridCellRef cell, int start, int end);
    // Find: forgets a match waiting for the pane and selects nothing in the pane's text.
    void CollapsePaneMatch();
    void OnShowSelectedCell();
    // Scrolls by one column or row when the single selected cell is cut off at the right or bottom
    // edge; true when it scrolled.
    bool ScrollCutOffCellIntoView();

    // The document changed (hint 0: repaint; reloads and the frozen row also re-place the scroll bars).
    void OnDocumentUpdate(int hint);
    // After a re-read of the file (a rescan, a new rule, the file changed on disk, a result reloaded in
    // place), once its rows are all counted: a selection reaching past the new counts is cut back to
    // them (the document's one selection, so every view of it agrees), and when the Edit Cell Content
    // pane was given a cell the file no longer has, the current cell is brought into view so that the
    // next paint gives the pane its text. True when the selection changed.
    bool KeepSelectionInFile();

    // Background scan reports (delivered on the UI thread).
    void OnStartScan();
    void OnScanProgress();
    void OnScanDone();
    void OnShowLimitWarnings();
    // After a paint or a scan report: when a read found the index not to fit the file, posts
    // WM_REINDEX_FILE (once until it is handled); its handling rebuilds the index.
    void PostReindexIfIndexMismatch();
    // The scroll bars after the scan counted more rows: where the view stands, or back towards where it
    // stood before its file was read again (reloadedPlace_).
    void FollowScanRows();
    void OnReindexFile();

    // Forgets what the Edit Cell Content pane was given (it was emptied elsewhere): the next paint gives
    // it the current cell's text again.
    void ResetCellEditPane();

    // Join Files in its output's document: the start and the completion of its join
    // (shell/vantrel_view_join.h).
    ViewJoin& Join() { return *join_; }

    // Find and replace of this view: its request and commands (shell/vantrel_view_find.h).
    ViewFind& Find() { return *find_; }

    // Paints the pane as it would show into an image of the view's size (used by tests and benchmarks).
    QImage RenderToImage();

    // ---- mouse, keys and cell editing (vantrel_view_input.cpp) ----
    // Selects the cell, whole row (row-number strip) or whole column (column-number strip) under a
    // client point; false when the point hits nothing.
    bool SelectAtPoint(QPoint point);
    // Moves the moving corner of the selection to the cell under the point; outside the cells during a
    // drag it starts the auto-scroll timer and moves one row or column per call.
    void ExtendSelectionToPoint(QPoint point);
    // The selection drag: 0 none, 1 cells, 2 whole columns, 3 whole rows.
    int DragMode() const { return dragMode_; }
    // Auto-scroll while a drag leaves the cells. Tests drive the ticks themselves.
    bool AutoScrollRunning() const;
    void AutoScrollTick();
    // One key of the grid's key table (shell/grid_keys.h), with the common end: the new selection is
    // stored, shown and painted at once, so the current cell's text is known when it returns.
    void ApplyKey(int qtKey, bool shift, bool ctrl);
    // Enter or Tab in the Edit Cell Content pane: stores `text` in the current cell (unless it is the
    // cell's own text) and moves down (13) or right (9). Nothing happens without a visible current cell;
    // a refused edit (the document busy among the reasons) leaves the pane's text and the current cell.
    void CommitCellEdit(const QString& text, int key);
    // Why the document takes no cell edit now, as a run works on it or reads it; empty when it takes one.
    // The Edit Cell Content pane is read-only while this is not empty.
    QString CellEditRefusal() const;

    // ---- view commands, their enabling and the context menus (vantrel_view_commands.cpp,
    //      vantrel_view_menus.cpp) ----
    // The engine document behind the grid source; null for a source that is not a document.
    CVantrelDoc* EngineDocument() const;
    // A command whose work lives in another feature (paste, the clipboard and file copies, find and
    // replace) gets its handler here; until then it stays disabled. An empty handler removes it.
    void SetCommandHook(int id, std::function<void()> handler);
    bool HasCommandHook(int id) const;
    // The find feature fills in what its request says (found, replacement) when the view's enabling asks.
    std::function<void(ViewCommandFacts&)> findFacts;
    // The facts of the view's enabling, taken now: the document's under its locks, the view's range and
    // counts, the cut/copy record, the clipboard and the find request.
    ViewCommandFacts TakeViewCommandFacts() const;
    // Enabled and checked state of one view command now.
    DocCommandState ViewCommandState(int id) const;
    void OnEditCell();
    void OnToggleBookmark();
    void OnRemoveCurrentBookmark();
    // Next (true) or Previous Bookmark from the single selected cell, else from the first visible cell.
    void OnJumpToBookmark(bool next);
    // Cut (kind 0) or Copy (kind 1) of the selection into the main frame's record; false when nothing
    // was recorded.
    bool CutOrCopySelection(int kind);
    // Inverts the rectangle for 50 ms on a timer (the UI thread never sleeps); true while it shows.
    void FlashRect(const GridRect& rect);
    bool Flashing() const;
    GridRect FlashedRect() const { return flashRect_; }
    void OnResetColumnWidth();
    void OnResetRowHeight();
    // Reset All Column Widths / Row Heights / both, after the question.
    void OnResetAllSizes(bool columns, bool rows);
    void OnAutoResizeColumn();
    // Fits column widths to the texts of the visible rows: every column (all) or the border column (and
    // the whole columns selected with it). widenOnly (Ctrl held) never narrows. True when a width changed.
    bool AutoResizeColumns(bool all, bool widenOnly = false);
    void OnGoToCell();
    // The update hints the documents broadcast; `cell` is the hint object of HINT_CELL_CHANGED.
    void OnUpdateHint(int hint, const GridCellRef* cell);
    // The context menu for a client point (the region decides which), built from the command table with
    // every command's state asked first; null where no menu belongs. The caller owns it.
    QMenu* BuildContextMenu(QPoint point);
    // The column whose border a double-click or Auto Resize Column acts on (-1 for none).
    int32_t borderColumn = -1;

    // ---- border-drag resizing (vantrel_view_resize.cpp) ----
    // The border the pointer rests on (what a press would drag), and the drag in progress: its kind
    // (GridBorderHit::kNone when none) and the rectangle drawn while it runs.
    const GridBorderHit& BorderHit() const { return borderHit_; }
    int ResizeMode() const { return resizeMode_.kind; }
    const GridRect& DragRect() const { return dragRect_; }

signals:
    // The document's selection or cells changed through this view: the other views repaint.
    void documentViewsChanged(int hint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void RegisterViewCommands();
    void PaintFlash(QPainter& painter);
    void PaintInto(QPainter& painter);
    GridLayoutInput LayoutInput() const;
    int RowAxis() const;
    int ColumnAxis() const;
    bool IsActiveDocument() const;
    void CheckFileOnDiskNow();
    void UpdateCellEditPane(const GridLayout& layout);
    // What the pane holds of the current cell: its whole text, the start of a cell too long for the pane,
    // or nothing for a cell whose row could not be read (the last two read-only).
    enum class PaneContent { kWholeText, kStart, kUnread };
    // The pane's content for the current cell as the last paint read it.
    PaneContent LastPaintPaneContent() const;
    // Gives the pane the current cell's text as the last paint read it.
    void ShowPaneText(const QString& text, PaneContent content);
    // Double-click, Edit Cell and Ctrl+E: the pane takes the keyboard, with the current cell's text when
    // the pane can edit it whole; the start of a cell too long for the pane, or the note on a cell that
    // could not be read, stays as the pane shows it, read-only.
    void EditCurrentCellInPane();
    // True, after the status bar says why, when the last paint could not read the current cell's row: a
    // character typed on the grid starts no new text for it.
    bool RefuseEditOfUnreadCell();
    // Stores a selection made here, shows it and tells the other views.
    void StoreSelection(const GridCellArea& selection, bool paintNow);
    void OnEscape();
    // The columns Auto Resize fits: every column, or the border column with the whole columns selected
    // with it. False when there is no border column.
    bool AutoResizeRange(bool all, const CGridSelection& selection, int32_t& firstColumn, int32_t& lastColumn) const;
    // Widens `widths` (one per column of `area`, at most `limit`) to the first lines of the area's texts;
    // false when its first rows cannot be read.
    bool MeasureVisibleColumns(const GridCellArea& area, int32_t limit, std::vector<int32_t>& widths);
    // Where a drag extends the selection to the cell under the mouse; outside it, the view scrolls.
    GridRect DragArea(const GridLayout& layout) const;
    // A drag inside the area: the selection's far corner (or edge, for row and column drags) to the hit cell.
    void ExtendSelectionToHit(GridCellArea& s, QPoint point) const;
    // A drag past the area's edge: one row or column further that way, scrolled into view, and the
    // auto-scroll timer running.
    void ExtendSelectionPastArea(GridCellArea& s, QPoint point, const GridRect& area);
    class KeyHost;
    int32_t VisibleRowCapacity() const;
    static QString ScanStatusText(GridScanState state, bool partial);

    GridDataSource* source_;
    GridViewHost* host_;
    DocumentRef* documentRef_ = nullptr;
    GridPaintStyle style_;
    int32_t wheelRows_ = 5;
    int32_t wheelColumns_ = 5;
    int wheelDelta_ = 0;  // wheel movement not yet turned into scrolling (1/8 degree units)
    int wheelDeltaX_ = 0;
    GridPainter painter_;
    CSplitOverride* splitter_ = nullptr;
    GridScrollModel* model_ = nullptr;
    GridScrollModel* ownModel_ = nullptr;
    int paneRow_ = 0;
    int paneColumn_ = 0;
    bool firstView_ = true;
    bool initialized_ = false;

    GridDocSnapshot snapshot_;
    // The scan state this view last reported to the File Properties pane. The snapshot itself is
    // retaken when the view starts a scan or hears of a change, so it cannot tell what the pane shows.
    std::optional<GridScanState> reportedScanState_;
    bool paintDeferred_ = true;
    bool reindexPosted_ = false;
    // Where the view stood when its file was read again while the scan has not yet counted the rows there:
    // the scan's reports bring it back there (`wanted`) as the rows come, until the user moves the view
    // (it no longer stands where it was last put, `shown`).
    struct ReloadedPlace {
        GridCellRef wanted;
        int32_t shown = 0;
    };
    std::optional<ReloadedPlace> reloadedPlace_;
    // The focus came in: the check for a file changed on disk runs once the event that brought it is
    // over (CheckFileOnDiskNow).
    bool diskCheckQueued_ = false;
    // Set while painting waits for the scan to index more rows than the window shows; the window's
    // size may still change (the frame is sized after its first view exists), so a resize re-decides.
    bool fillDeferral_ = false;
    GridPaintResult lastPaint_;
    int64_t paintCount_ = 0;
    // While the scan runs and the rows' end shows, its reports repaint the view at most once per tick
    // of this timer, not once per block read.
    QTimer* tailRepaintTimer_ = nullptr;

    // What the Edit Cell Content pane was last given, so that a repaint does not overwrite what the
    // user is typing there: the pane changes only with the current cell or its stored text.
    bool paneStateValid_ = false;
    GridCellRef paneCell_;
    QString paneText_;
    PaneContent paneContent_ = PaneContent::kWholeText;

    // Mouse: the selection drag's mode and the timer that extends it while the pointer is outside.
    int dragMode_ = 0;
    QTimer* autoScrollTimer_ = nullptr;
    QPoint lastDragPoint_;

    // Border-drag resizing: the border under the pointer, the drag (its border, rectangle and the
    // press's x) and the frame drawn over the grid while it runs.
    void UpdateBorderHit(QPoint point);
    bool StartResize(QPoint point);
    void MoveResize(QPoint point);
    void FinishResize(QPoint point);
    void CancelResize();
    void PaintDragRect(QPainter& painter);
    GridBorderHit borderHit_;
    GridBorderHit resizeMode_;
    GridRect dragRect_;
    int32_t resizeStartX_ = 0;

    // View commands: the hooks of other features, the flash of a copied area.
    std::map<int, std::function<void()>> commandHooks_;
    QTimer* flashTimer_ = nullptr;
    GridRect flashRect_;
    // Find and replace.
    std::unique_ptr<ViewFind> find_;
    // Find: the found match waiting to be selected in the Edit Cell Content pane (ShowMatchInPane).
    struct PaneMatch {
        GridCellRef cell;
        int start = 0;
        int end = 0;
    };
    std::optional<PaneMatch> paneMatch_;
    // Join Files in its output's document.
    std::unique_ptr<ViewJoin> join_;

    // Last member: unregistered first, so no message reaches a view being torn down.
    platform::WindowRegistration registration_{this};
};
