// CVantrelDoc: construction, the reset of per-file state, views, the scan thread, per-file view settings,
// bookmarks, the modified state and the validated edit of a cell.
#include "engine/document/vantrel_doc.h"

#include <algorithm>
#include <optional>

#include "engine/common/string_utils.h"
#include "engine/document/document_view.h"
#include "engine/document/shell_services.h"
#include "engine/overlay/fixed_column_width.h"
#include "engine/settings/app_settings.h"
#include "platform/ids.h"
#include "platform/message_box.h"

namespace {

std::atomic<uint64_t> gNextDocumentId{1};

const AppSettings& DefaultSettings()
{
    static const AppSettings settings;
    return settings;
}

}  // namespace

CVantrelDoc::CVantrelDoc(ShellServices* shell) : shell_(shell), documentId_(gNextDocumentId.fetch_add(1))
{
    ResetFileState();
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
    fileIndex.Write().Truncate(0);
}

RowSource& CVantrelDoc::ViewRows()
{
    if (!viewRows_) {
        // A jump into a segment reads the rows around it, not the whole segment.
        viewRows_ = std::make_unique<RowSource>(ReadView(), RowSource::Reads::kPieces);
    }
    return *viewRows_;
}

bool CVantrelDoc::OnNewDocument()
{
    return false;
}

void CVantrelDoc::ResetFileState(FileReset scope)
{
    fileIndex.ResetCounts(scope != FileReset::kWholeFile);
    // The rows every reader cached belong to the old index and rule (a file rewritten in place keeps its
    // segment lengths, so the cache keys alone would not tell).
    InvalidateRowSources();
    mainReadBuffer.ClearHeaderCache();
    workerReadBuffer.ClearHeaderCache();
    // A reader's mismatch belongs to the index being forgotten.
    indexMismatchFound = false;
    mainFile.replacedChars = false;
    workerFile.replacedChars = false;
    viewState.columnSelectorOrder.clear();
    if (scope == FileReset::kIndexKeepingAnswer) {
        editingDisabled = unsupportedCharsAnswer == 2;
        return;
    }
    editingDisabled = false;
    unsupportedCharsAnswer = 0;
    if (scope == FileReset::kIndex) {
        return;
    }
    mainReadBuffer.FreeBuffer();
    workerReadBuffer.FreeBuffer();
    ruleAssigned = false;
    // A new file: nothing found or answered about the one before holds.
    relation_ = FileRelation{};
    viewState.freezeFirstRow = false;
    viewState.wrapText = false;
    viewState.expandTabs = false;
    viewState.topLeftCell = CGridCell(1, 1);
    viewState.selection.SetEmpty();
    viewState.shownSelection.SetEmpty();
    overlay.ClearTransformations();
    transformationShown = false;
    lineEnding = "\r\n";
    worker.progressWindow = shell_ != nullptr ? shell_->MainWindow() : 0;
    operationCode = OP_NONE;
    isPreviewFile = false;
    lastDiskCheck = kLastDiskCheckInitial;
    lastDiskAnswer = kLastDiskCheckInitial;
}

const AppSettings& CVantrelDoc::Settings() const
{
    return shell_ != nullptr ? shell_->Settings() : DefaultSettings();
}

// ---- views ----

void CVantrelDoc::AddView(DocumentView* view)
{
    if (view == nullptr || std::find(views_.begin(), views_.end(), view) != views_.end()) {
        return;
    }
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
        if (v != sender && std::find(views_.begin(), views_.end(), v) != views_.end()) {
            v->OnUpdate(sender, hint, hintObject);
        }
    }
}

std::vector<platform::WindowHandle> CVantrelDoc::ViewHandles() const
{
    std::lock_guard<std::mutex> guard(viewHandlesLock_);
    return viewHandles_;
}

// ---- scan thread ----

ScanState CVantrelDoc::GetScanState() const
{
    return fileIndex.Snap()->scanState;
}

void CVantrelDoc::SetScanState(ScanState state)
{
    fileIndex.Write()->scanState = state;
}

bool CVantrelDoc::StartScanThread()
{
    if (ScanThreadActive()) {
        return false;  // one is running: it goes on, and the UI thread never waits for it
    }
    if (worker.IsRunning()) {
        // The run took the index as it stood at its launch, and a save replaces the file: the scan waits.
        return false;
    }
    // A thread that has left its loop only releases its buffer and its handle and returns.
    if (scanThread_.Joinable()) {
        scanThread_.Join();
    }
    scanSettings_ = std::make_unique<AppSettings>(Settings());
    scanMainWindow_ = shell_ != nullptr ? shell_->MainWindow() : 0;
    // The rows indexed so far were read under the identity the document holds (when its bytes were read);
    // a step that finds the file's status moved from it checks them before it goes on.
    scanWatch.Start(context.identityKnown ? std::optional(context.Identity()) : std::nullopt,
                    context.bytesVerified && !relation_.BytesChanged());
    scanStop_ = std::stop_source();
    {
        DocumentIndex::Writer index = fileIndex.Write();
        index->scanThreadActive = true;
        index->scanState = SCAN_RUNNING;
    }
    if (!scanThread_.Start([this] { ScanWorker(*this); }, true)) {
        DocumentIndex::Writer index = fileIndex.Write();
        index->scanThreadActive = false;
        index->scanState = index->scanComplete ? SCAN_IDLE : SCAN_PAUSED;
        return false;
    }
    return true;
}

bool CVantrelDoc::StartScan()
{
    if (!StartScanThread()) {
        return false;
    }
    context.SetChanged();
    return true;
}

bool CVantrelDoc::ScanThreadActive() const
{
    return fileIndex.Snap()->scanThreadActive;
}

void CVantrelDoc::StopScanThread()
{
    if (!scanThread_.Joinable()) {
        return;
    }
    {
        DocumentIndex::Writer index = fileIndex.Write();
        if (index->scanState == SCAN_RUNNING) {
            index->scanState = SCAN_PAUSED;
        }
    }
    scanStop_.request_stop();
    // The scan checks its stop token after every block, so this returns after the current one.
    scanThread_.Join();
}

bool CVantrelDoc::ContinueOrEndScan(bool stepMade)
{
    DocumentIndex::Writer index = fileIndex.Write();
    if (stepMade && !index->scanComplete && index->scanState == SCAN_RUNNING && !scanStop_.stop_requested()) {
        return true;
    }
    index->scanState = index->scanComplete ? SCAN_IDLE : SCAN_PAUSED;
    index->scanThreadActive = false;
    return false;
}

void CVantrelDoc::AddScanReport(std::string message)
{
    fileIndex.AddScanReport(std::move(message));
}

std::vector<std::string> CVantrelDoc::TakeScanReports()
{
    return fileIndex.TakeScanReports();
}

const AppSettings& CVantrelDoc::ScanSettings() const
{
    return scanSettings_ ? *scanSettings_ : Settings();
}

// ---- per-file view settings ----

int32_t CVantrelDoc::GetRowHeight(int32_t row) const
{
    return overlay.RowHeight(row).value_or(Settings().DefaultCellHeight);
}

int32_t CVantrelDoc::GetColumnWidth(int32_t column) const
{
    return overlay.ColumnWidth(column).value_or(Settings().DefaultCellWidth);
}

void CVantrelDoc::MarkSizesChanged(bool columns)
{
    const AppSettings& s = Settings();
    if (columns ? s.ContextSaveColumnWidths != 0 : s.ContextSaveRowHeights != 0) {
        context.SetChanged();
    }
}

void CVantrelDoc::SetRowHeight(int32_t row, int32_t height)
{
    overlay.SetRowHeight(row, height);
    MarkSizesChanged(false);
}

void CVantrelDoc::SetColumnWidth(int32_t column, int32_t width)
{
    overlay.SetColumnWidth(column, width);
    MarkSizesChanged(true);
}

void CVantrelDoc::ResetRowHeight(int32_t row)
{
    if (overlay.EraseRowHeight(row)) {
        MarkSizesChanged(false);
    }
}

void CVantrelDoc::ResetColumnWidth(int32_t column)
{
    if (overlay.EraseColumnWidth(column)) {
        MarkSizesChanged(true);
    }
}

void CVantrelDoc::ResetAllRowHeights()
{
    if (overlay.ClearRowHeights()) {
        MarkSizesChanged(false);
    }
}

void CVantrelDoc::ResetAllColumnWidths()
{
    if (overlay.ClearColumnWidths()) {
        MarkSizesChanged(true);
    }
}

void CVantrelDoc::OnToggleFreezeFirstRow()
{
    viewState.freezeFirstRow = !viewState.freezeFirstRow;
    context.SetChanged();
    UpdateAllViews(nullptr, ids::HINT_FREEZE_CHANGED);
}

void CVantrelDoc::OnToggleWrapText()
{
    viewState.wrapText = !viewState.wrapText;
    context.SetChanged();
    UpdateAllViews(nullptr, 0);
}

void CVantrelDoc::OnToggleExpandTabs()
{
    viewState.expandTabs = !viewState.expandTabs;
    context.SetChanged();
    UpdateAllViews(nullptr, 0);
}

CommandState CVantrelDoc::ViewFlagState(bool flag) const
{
    const DocumentIndex::SnapshotPtr index = fileIndex.Snap();
    const int32_t rows = index->rowCount;
    const int32_t columns = index->columnCount;
    CommandState state;
    state.enabled = rows >= 1 && rows <= kMaxRows && columns >= 1 && columns <= kMaxColumns && !editingDisabled &&
                    !isPreviewFile;
    state.checked = flag;
    return state;
}

CommandState CVantrelDoc::GetFreezeFirstRowState() const
{
    return ViewFlagState(viewState.freezeFirstRow);
}

CommandState CVantrelDoc::GetWrapTextState() const
{
    return ViewFlagState(viewState.wrapText);
}

CommandState CVantrelDoc::GetExpandTabsState() const
{
    return ViewFlagState(viewState.expandTabs);
}

// ---- bookmarks ----

bool CVantrelDoc::HasBookmarkAt(int32_t column, int32_t row) const
{
    return overlay.HasBookmarkAt(column, row);
}

int CVantrelDoc::ClearBookmarks()
{
    if (shell_ != nullptr) {
        shell_->BookmarksCleared(*this);
    }
    const int removed = overlay.ClearBookmarks();
    if (Settings().ContextSaveBookmarks != 0) {
        context.SetChanged();
    }
    return removed;
}

void CVantrelDoc::OnRemoveAllBookmarks()
{
    const int answer = platform::MessageBox("Remove all bookmarks from this file?",
                                            platform::MB_YESNO | platform::MB_ICONQUESTION);
    if (answer != platform::IDYES || shell_ == nullptr || shell_->MainWindow() == 0) {
        return;
    }
    ClearBookmarks();
    UpdateAllViews(nullptr, ids::HINT_BOOKMARKS_CLEARED);
}

// ---- modified state and cell edits ----

void CVantrelDoc::SetModifiedFlag(bool modified)
{
    if (modified_.exchange(modified) == modified) {
        return;
    }
    if (shell_ != nullptr) {
        shell_->ModifiedFlagChanged(*this);
    }
}

bool CVantrelDoc::StoreEditedCell(int32_t column, int32_t row, std::string text)
{
    if (RefuseWhileBusy()) {
        return false;
    }
    overlay.WriteCell(column, row, text, CellQuoting::StoredForm());
    return true;
}

bool CVantrelDoc::UpdateCellText(int32_t column, int32_t row, std::string& text)
{
    // A save writes the edits it found at its start and drops every edit when it ends; any other run
    // reads the edits as it goes. An edit taken meanwhile would be lost or half seen.
    if (RefuseWhileBusy()) {
        return false;
    }
    const DocumentIndex::SnapshotPtr index = fileIndex.Snap();
    const int32_t rows = index->rowCount;
    const int32_t columns = index->columnCount;
    const bool complete = index->scanComplete;
    if (!complete || rows < 1 || rows > kMaxRows || columns < 1 || columns > kMaxColumns || editingDisabled ||
        isPreviewFile) {
        return false;
    }
    const int32_t width = GetFixedColumnWidth(column);
    CellQuoting quoting = CellQuoting::ForRule(rule, width);
    CellWriteResult result = overlay.WriteCell(column, row, text, quoting);
    if (result == CellWriteResult::kNewLineInFixedWidth) {
        platform::MessageBox("Unable to update cell; text has one or more embedded new lines. \nFeature not supported "
                             "with fixed column width files.",
                             platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    if (result == CellWriteResult::kLongerThanWidth) {
        const std::string question = FormatStd("Text is longer than the fixed column width (%d) of the corresponding "
                                               "column. Truncate text to fit fixed column width?",
                                               width);
        if (platform::MessageBox(question, platform::MB_OKCANCEL | platform::MB_ICONWARNING) != platform::IDOK) {
            return false;
        }
        quoting.truncateToWidth = true;
        result = overlay.WriteCell(column, row, text, quoting);
    }
    if (result != CellWriteResult::kStored) {
        return false;
    }
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, 0);
    return true;
}

int32_t CVantrelDoc::GetFixedColumnWidth(int32_t column) const
{
    return FixedColumnWidth(rule, overlay, column);
}
