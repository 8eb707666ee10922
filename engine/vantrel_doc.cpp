// CVantrelDoc: construction, the reset of per-file state, views, the scan thread, per-file view settings
// and bookmarks.
#include "engine/vantrel_doc.h"

#include <algorithm>

#include "engine/app_settings.h"
#include "engine/document_view.h"
#include "engine/shell_services.h"
#include "platform/ids.h"
#include "platform/message_box.h"

namespace {

// Shared by every document. fetch_add gives each constructed document a distinct id, starting at
// 1, even across threads.
std::atomic<uint64_t> gNextDocumentId{1};

const AppSettings& DefaultSettings()
{
    // Used only by a document without a shell. It is built once, on first use, with the
    // AppSettings defaults.
    static const AppSettings settings;
    return settings;
}

}  // namespace

CVantrelDoc::CVantrelDoc(ShellServices* shell) : shell_(shell), documentId_(gNextDocumentId.fetch_add(1))
{
    // ResetFileState runs first, so the document starts from the same per-file state a reset
    // gives. The values below apply only to construction.
    ResetFileState();
    lineEnding = "\r\n";
    worker.progressWindow = shell_ != nullptr ? shell_->MainWindow() : 0;
    operationCode = OP_NONE;
    transformationState.value = -1;
    isPreviewFile = false;
    lastDiskCheck = kLastDiskCheckInitial;
    context.Attach(&Settings(), this);
}

CVantrelDoc::~CVantrelDoc()
{
    // Threads are stopped by closing; a document going away with one still running stops it here so
    // that no thread outlives what it works on.
    StopOperation();
    StopScanThread();
    mainFile.Close();
    workerFile.Close();
    {
        // The row index is cleared under lock, the mutex that also guards the scan state and the
        // counts.
        std::lock_guard<std::mutex> guard(lock);
        rowIndex.clear();
    }
    bookmarks.Clear();
    outputBlocks.FreeBufferVector();
    spareOutputBlocks.FreeBufferVector();
}

bool CVantrelDoc::OnNewDocument()
{
    return false;
}

void CVantrelDoc::ResetFileState()
{
    mainReadBuffer.FreeBuffer();
    mainReadBuffer.ClearHeaderCache();
    viewSegments.Clear();
    workerReadBuffer.FreeBuffer();
    workerReadBuffer.ClearHeaderCache();
    {
        std::lock_guard<std::mutex> guard(lock);
        // A document with no file counts as fully scanned and idle. The counts are reset under
        // lock because ViewFlagState reads them under the same mutex.
        scanComplete = true;
        scanState = SCAN_IDLE;
        rowCount = 0;
        columnCount = 1;
    }
    trailingBytes = 0;
    rowLimitReached = false;
    columnLimitReached = false;
    bufferLimitReached = false;
    eolCounts.Reset();
    ruleAssigned = false;
    indexMismatchFound = false;
    reindexedAfterMismatch = false;
    editingDisabled = false;
    mainFile.replacedChars = false;
    workerFile.replacedChars = false;
    freezeFirstRow = false;
    wrapText = false;
    expandTabs = false;
    encoding = 0;
    unsupportedCharsAnswer = 0;
    columnConsistency = 3;
    countColumnsWhileScanning = true;
    scanPercent = 100;
    storedPercent = 100;
    {
        // These fields are guarded by editLock, like the sizes and bookmarks, so the writer lock
        // is taken.
        std::unique_lock<std::shared_mutex> guard(editLock);
        recordIdColumn.columnId = 0;
        recordIdColumn.cachedRowCount = -1;
        caseColumns.Clear();
    }
    topLeftCell = CGridCell(1, 1);
}

const AppSettings& CVantrelDoc::Settings() const
{
    // Without a shell, the shared defaults are returned, so a valid reference is always returned.
    return shell_ != nullptr ? shell_->Settings() : DefaultSettings();
}

// ---- views ----

void CVantrelDoc::AddView(DocumentView* view)
{
    // Null views and views already listed are ignored, so each view appears once.
    if (view == nullptr || std::find(views_.begin(), views_.end(), view) != views_.end()) {
        return;
    }
    // views_ and viewHandles_ stay parallel, index for index. Only the handle list is locked,
    // since ViewHandles reads it under viewHandlesLock_; views_ itself is not locked.
    views_.push_back(view);
    std::lock_guard<std::mutex> guard(viewHandlesLock_);
    viewHandles_.push_back(view->GetWindowHandle());
}

void CVantrelDoc::RemoveView(DocumentView* view)
{
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) {
        return;
    }
    // The position is taken before the erase, so the handle at the same position can be removed.
    const auto index = it - views_.begin();
    views_.erase(it);
    std::lock_guard<std::mutex> guard(viewHandlesLock_);
    viewHandles_.erase(viewHandles_.begin() + index);
}

void CVantrelDoc::UpdateAllViews(DocumentView* sender, int hint, const void* hintObject)
{
    // A copy: a view may close itself (or open another) from its update.
    const std::vector<DocumentView*> views = views_;
    for (DocumentView* v : views) {
        // The sender never receives its own update, and a view removed by an earlier view's update
        // is skipped.
        if (v != sender && std::find(views_.begin(), views_.end(), v) != views_.end()) {
            v->OnUpdate(sender, hint, hintObject);
        }
    }
}

std::vector<platform::WindowHandle> CVantrelDoc::ViewHandles() const
{
    std::lock_guard<std::mutex> guard(viewHandlesLock_);
    // Returned by value, so the caller holds a copy after the lock is released.
    return viewHandles_;
}

// ---- scan thread ----

ScanState CVantrelDoc::GetScanState() const
{
    std::lock_guard<std::mutex> guard(lock);
    return scanState;
}

void CVantrelDoc::SetScanState(ScanState state)
{
    std::lock_guard<std::mutex> guard(lock);
    scanState = state;
}

bool CVantrelDoc::StartScanThread()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (scanThreadActive_) {
            return false;  // one is running: it goes on, and the UI thread never waits for it
        }
    }
    if (worker.IsRunning()) {
        // The worker reads through workerFile and workerReadBuffer: a scan must not share them.
        return false;
    }
    // A thread that has left its loop only releases its buffer and its handle and returns.
    if (scanThread_.Joinable()) {
        scanThread_.Join();
    }
    // The scan gets its own copy of the settings, so changes made while it runs do not reach it.
    // ScanSettings returns this copy.
    scanSettings_ = std::make_unique<AppSettings>(Settings());
    scanMainWindow_ = shell_ != nullptr ? shell_->MainWindow() : 0;
    // A fresh stop_source is needed, since the one already stopped by StopScanThread would end the
    // new scan at once.
    scanStop_ = std::stop_source();
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set before the thread starts, so a second StartScanThread refuses, and the thread's
        // first ContinueOrEndScan sees SCAN_RUNNING.
        scanThreadActive_ = true;
        scanState = SCAN_RUNNING;
    }
    if (!scanThread_.Start([this] { ScanWorker(*this); }, true)) {
        {
            std::lock_guard<std::mutex> guard(lock);
            scanThreadActive_ = false;
            // On a failed start, the state falls back as ContinueOrEndScan would set it: idle when
            // the scan had finished, paused otherwise.
            scanState = scanComplete ? SCAN_IDLE : SCAN_PAUSED;
        }
        return false;
    }
    return true;
}

bool CVantrelDoc::StartScan()
{
    if (!StartScanThread()) {
        return false;
    }
    // The context is marked changed only when a thread actually started.
    context.SetChanged();
    return true;
}

bool CVantrelDoc::ScanThreadActive() const
{
    std::lock_guard<std::mutex> guard(lock);
    return scanThreadActive_;
}

void CVantrelDoc::StopScanThread()
{
    // With no thread to join, nothing is stopped and scanState is left as it is.
    if (!scanThread_.Joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        // Only a running scan is marked paused, so callers read it as paused even before the
        // thread has returned.
        if (scanState == SCAN_RUNNING) {
            scanState = SCAN_PAUSED;
        }
    }
    scanStop_.request_stop();
    // The scan checks its stop token after every block, so this returns after the current one.
    scanThread_.Join();
}

bool CVantrelDoc::ContinueOrEndScan(bool stepMade)
{
    std::lock_guard<std::mutex> guard(lock);
    // The scan goes on only while a step was made, the file is not fully scanned, it is still
    // running and no stop was requested. Otherwise the state and the active flag are set in the
    // same locked step, so StartScanThread can start another scan.
    if (stepMade && !scanComplete && scanState == SCAN_RUNNING && !scanStop_.stop_requested()) {
        return true;
    }
    scanState = scanComplete ? SCAN_IDLE : SCAN_PAUSED;
    scanThreadActive_ = false;
    return false;
}

void CVantrelDoc::AddScanReport(std::string message)
{
    std::lock_guard<std::mutex> guard(lock);
    scanReports_.push_back(std::move(message));
}

std::vector<std::string> CVantrelDoc::TakeScanReports()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> reports;
    // The swap hands back every queued report and empties the queue in one locked step.
    reports.swap(scanReports_);
    return reports;
}

const AppSettings& CVantrelDoc::ScanSettings() const
{
    // Before any scan has started, these are the current settings.
    return scanSettings_ ? *scanSettings_ : Settings();
}

// ---- per-file view settings ----

int32_t CVantrelDoc::GetRowHeight(int32_t row) const
{
    {
        std::shared_lock<std::shared_mutex> guard(editLock);
        auto it = rowHeights.find(row);
        if (it != rowHeights.end()) {
            return it->second;
        }
    }
    // A row with no stored height gets the settings' default, read after editLock is released.
    return Settings().DefaultCellHeight;
}

int32_t CVantrelDoc::GetColumnWidth(int32_t column) const
{
    {
        std::shared_lock<std::shared_mutex> guard(editLock);
        auto it = columnWidths.find(column);
        if (it != columnWidths.end()) {
            return it->second;
        }
    }
    return Settings().DefaultCellWidth;
}

void CVantrelDoc::MarkSizesChanged(bool columns)
{
    const AppSettings& s = Settings();
    // A size change marks the context changed only when the settings save that kind of size.
    if (columns ? s.ContextSaveColumnWidths != 0 : s.ContextSaveRowHeights != 0) {
        context.SetChanged();
    }
}

void CVantrelDoc::SetRowHeight(int32_t row, int32_t height)
{
    {
        std::unique_lock<std::shared_mutex> guard(editLock);
        rowHeights[row] = height;
    }
    MarkSizesChanged(false);
}

void CVantrelDoc::SetColumnWidth(int32_t column, int32_t width)
{
    {
        std::unique_lock<std::shared_mutex> guard(editLock);
        columnWidths[column] = width;
    }
    MarkSizesChanged(true);
}

void CVantrelDoc::ResetRowHeight(int32_t row)
{
    // The context is marked changed only when an entry was actually removed, so resetting a size
    // already at the default changes nothing.
    size_t erased = 0;
    {
        std::unique_lock<std::shared_mutex> guard(editLock);
        erased = rowHeights.erase(row);
    }
    if (erased != 0) {
        MarkSizesChanged(false);
    }
}

void CVantrelDoc::ResetColumnWidth(int32_t column)
{
    size_t erased = 0;
    {
        std::unique_lock<std::shared_mutex> guard(editLock);
        erased = columnWidths.erase(column);
    }
    if (erased != 0) {
        MarkSizesChanged(true);
    }
}

void CVantrelDoc::ResetAllRowHeights()
{
    // Clearing an already empty map leaves the context unmarked.
    bool had = false;
    {
        std::unique_lock<std::shared_mutex> guard(editLock);
        had = !rowHeights.empty();
        rowHeights.clear();
    }
    if (had) {
        MarkSizesChanged(false);
    }
}

void CVantrelDoc::ResetAllColumnWidths()
{
    bool had = false;
    {
        std::unique_lock<std::shared_mutex> guard(editLock);
        had = !columnWidths.empty();
        columnWidths.clear();
    }
    if (had) {
        MarkSizesChanged(true);
    }
}

void CVantrelDoc::OnToggleFreezeFirstRow()
{
    freezeFirstRow = !freezeFirstRow;
    context.SetChanged();
    // Freeze sends its own hint; the wrap and tab toggles send hint 0.
    UpdateAllViews(nullptr, ids::HINT_FREEZE_CHANGED);
}

void CVantrelDoc::OnToggleWrapText()
{
    wrapText = !wrapText;
    context.SetChanged();
    UpdateAllViews(nullptr, 0);
}

void CVantrelDoc::OnToggleExpandTabs()
{
    expandTabs = !expandTabs;
    context.SetChanged();
    UpdateAllViews(nullptr, 0);
}

CommandState CVantrelDoc::ViewFlagState(bool flag) const
{
    int32_t rows = 0;
    int32_t columns = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        rows = rowCount;
        columns = columnCount;
    }
    CommandState state;
    // Enabled only for a file whose row and column counts lie between 1 and the maximums, with
    // editing allowed and not a preview. The counts are read under lock; the other flags are read
    // without it.
    state.enabled = rows >= 1 && rows <= kMaxRows && columns >= 1 && columns <= kMaxColumns && !editingDisabled &&
                    !isPreviewFile;
    state.checked = flag;
    return state;
}

CommandState CVantrelDoc::GetFreezeFirstRowState() const
{
    return ViewFlagState(freezeFirstRow);
}

CommandState CVantrelDoc::GetWrapTextState() const
{
    return ViewFlagState(wrapText);
}

CommandState CVantrelDoc::GetExpandTabsState() const
{
    return ViewFlagState(expandTabs);
}

// ---- bookmarks ----

bool CVantrelDoc::HasBookmarkAt(int32_t column, int32_t row) const
{
    std::shared_lock<std::shared_mutex> guard(editLock);
    return bookmarks.HasBookmarkAt(column, row);
}

int CVantrelDoc::ClearBookmarks()
{
    // The shell is told before the bookmarks are removed.
    if (shell_ != nullptr) {
        shell_->BookmarksCleared(*this);
    }
    int removed = 0;
    {
        std::unique_lock<std::shared_mutex> guard(editLock);
        removed = bookmarks.Clear();
    }
    // The bookmarks are removed in any case; the context is marked changed only when the settings
    // save bookmarks.
    if (Settings().ContextSaveBookmarks != 0) {
        context.SetChanged();
    }
    return removed;
}

void CVantrelDoc::OnRemoveAllBookmarks()
{
    const int answer =
        platform::MessageBox("Remove all bookmarks from this file?", platform::MB_YESNO | platform::MB_ICONQUESTION);
    // A No answer, a missing shell or a shell with no main window leaves the bookmarks untouched.
    if (answer != platform::IDYES || shell_ == nullptr || shell_->MainWindow() == 0) {
        return;
    }
    ClearBookmarks();
    UpdateAllViews(nullptr, ids::HINT_BOOKMARKS_CLEARED);
}
