// The main frame's side of the worker protocol: progress on the status bar, completion messages, result
// files. Documents are named by id and looked up again after every message box, whose event loop may
// have run other completions or closed documents meanwhile.
#include <algorithm>
#include <filesystem>
#include <type_traits>

#include "engine/common/string_utils.h"
#include "platform/clipboard.h"
#include "platform/ids.h"
#include "shell/main_frame.h"

namespace {

bool ResultFileHasData(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size > 0;
}

// The text a body gave with its failure or cancel, after a blank line; empty when it gave none.
std::string DetailOf(const Outcome& outcome)
{
    const std::string& text = outcome.text;
    const std::size_t first = std::min(text.find_first_not_of('\n'), text.size());
    return first < text.size() ? "\n\n" + text.substr(first) : std::string();
}

// The report of the completion as T; when the body gave none (it threw), a default one named as the
// operation, so that the handler still tells the user and releases what the launch held.
template <typename T>
T ReportOr(const OperationCompletion& completion)
{
    if (const T* report = completion.Report<T>()) {
        return *report;
    }
    T fallback;
    if constexpr (std::is_base_of_v<InGridOpReport, T>) {
        fallback.name = MessagesOf(completion.operation).name;
    }
    return fallback;
}

}  // namespace

void CMainFrame::HandleMessage(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> payload)
{
    using namespace ids;
    switch (message) {
    case WM_REFRESH_PROGRESS:
    case WM_SCAN_PROGRESS:
    case WM_FIND_PROGRESS:
    case WM_SAVE_PROGRESS:
    case WM_EXTRACT_PROGRESS:
    case WM_SPLIT_PROGRESS:
    case WM_JOIN_PROGRESS:
    case WM_SORT_PROGRESS:
    case WM_COPY_PROGRESS:
    case WM_SHUFFLE_PROGRESS:
    case WM_FILL_PROGRESS:
    case WM_EDIT_PROGRESS:
    case WM_DEDUP_PROGRESS:
    case WM_COLUMN_OP_PROGRESS: {
        auto* id = dynamic_cast<DocumentIdPayload*>(payload.get());
        OnOperationProgress(wParam, id != nullptr ? id->value : 0);
        break;
    }
    case WM_EXTRACT_DONE:
    case WM_JOIN_ROWS_DONE:
    case WM_SORT_DONE:
    case WM_COPY_TO_FILE_DONE:
    case WM_SHUFFLE_DONE:
    case WM_DEDUP_DONE:
    case WM_SPLIT_DONE:
    case WM_CLIPBOARD_DONE:
    case WM_FILL_DONE:
    case WM_PASTE_DONE:
    case WM_COLUMN_OP_DONE:
        if (dynamic_cast<OperationCompletion*>(payload.get()) != nullptr) {
            OnOperationDone(std::unique_ptr<OperationCompletion>(static_cast<OperationCompletion*>(payload.release())));
        }
        break;
    case WM_SAVE_DONE:
    case WM_FIND_DONE:
    case WM_JOIN_FILES_DONE:
        OnDocumentRunDone(message, wParam, std::move(payload));
        break;
    default:
        break;
    }
}

void CMainFrame::OnDocumentRunDone(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> payload)
{
    // The run's end goes to the document as it is now: the window that started it may have closed
    // meanwhile, while another window of the document is left.
    const auto* completion = dynamic_cast<const OperationCompletion*>(payload.get());
    DocumentRef* document = completion != nullptr ? host_.Documents()->FindById(completion->document) : nullptr;
    if (document == nullptr) {
        // The document closed: its run's end goes with it, and so does what the payload held (a save's
        // hold on the document, a join's request).
        return;
    }
    document->TakeRunCompletion(message, wParam, std::move(payload));
}

void CMainFrame::OnOperationDone(std::unique_ptr<OperationCompletion> completion)
{
    if (!completion) {
        return;
    }
    switch (completion->operation) {
    case OP_SORT:
        // Split on column values runs as a sort and reports its part files.
        if (completion->Report<SplitReport>() != nullptr) {
            OnSplitDone(*completion);
            break;
        }
        OnFileOperationDone(*completion);
        break;
    case OP_EXTRACT:
    case OP_JOIN_ROWS:
    case OP_COPY_TO_FILE:
    case OP_SHUFFLE:
    case OP_DEDUPLICATE:
        OnFileOperationDone(*completion);
        break;
    case OP_SPLIT_EQUALLY:
        OnSplitDone(*completion);
        break;
    case OP_COPY_SOURCE:
        OnClipboardDone(*completion);
        break;
    case OP_FILL:
        OnFillDone(*completion);
        break;
    case OP_PASTE:
        OnPasteDone(*completion);
        break;
    case OP_SPLIT_JOIN_COLUMN:
        OnColumnOpDone(*completion);
        break;
    default:
        break;  // find, save and join files complete in their document (OnDocumentRunDone)
    }
}

void CMainFrame::OnOperationProgress(int64_t percent, DocumentId document)
{
    // Only the operation of the document the user is looking at is shown.
    DocumentRef* active = ActiveDocument();
    if (active == nullptr || document == 0 || active->Id() != document) {
        return;
    }
    if (percent < 0) {
        percent = active->StoredPercent();
    }
    ShowOperationProgress(static_cast<int>(std::min<int64_t>(percent, 100)));
    // A Join Files output grows while the join writes: show the size the join reports as it grows.
    if (active->OperationCode() == OP_JOIN_FILES && properties_ != nullptr &&
        properties_->ShownDocument() == active->Id()) {
        properties_->SetFileSize(*active, static_cast<uint64_t>(std::max<int64_t>(active->JoinOutputBytes(), 0)));
    }
}

bool CMainFrame::OpenResultFile(const std::string& path)
{
    DocumentManager* documents = host_.Documents();
    if (DocumentRef* open = documents->FindOpenDocument(path)) {
        const DocumentId id = open->Id();
        std::string message;
        if (!open->ReloadChangedFile(message)) {
            platform::MessageBox(message, platform::MB_OK);
            if (DocumentRef* again = documents->FindById(id)) {
                again->SetModifiedFlag(false);
                again->OnCloseDocument();
            }
            return false;
        }
        ActivateDocumentFrame(open);
        open->UpdateAllViews(ids::HINT_RESULT_RELOADED);
        return true;
    }
    host_.OpenDocumentFile(path);
    return true;
}

void CMainFrame::OnFileOperationDone(const OperationCompletion& completion)
{
    const auto report = ReportOr<FileOperationReport>(completion);
    const std::string name = report.operationName.empty() ? std::string(MessagesOf(completion.operation).name)
                                                          : report.operationName;
    const bool hasData = !report.resultPath.empty() && ResultFileHasData(report.resultPath);

    if (completion.Succeeded()) {
        // The setting is written here, on the UI thread, never by the worker.
        if (report.setsLastPreviewPath) {
            host_.SetLastPreviewPath(report.lastPreviewPath);
        }
        if (!hasData) {
            platform::MessageBox(FormatStd("%s done. Result file is empty.", name.c_str()),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        OpenResultFile(report.resultPath);
        if (!report.message.empty()) {
            const unsigned icon = report.messageIcon == ResultMessageIcon::Information ? platform::MB_ICONINFORMATION
                                                                                       : platform::MB_ICONWARNING;
            if (report.secondResultPath.empty()) {
                platform::MessageBox(report.message, platform::MB_OK | icon);
            } else if (platform::MessageBox(report.message, platform::MB_YESNO | icon) == platform::IDYES) {
                OpenResultFile(report.secondResultPath);
            } else if (DocumentRef* second = host_.Documents()->FindOpenDocument(report.secondResultPath)) {
                // The second result was rewritten under an open document: close it, but never throw away
                // edits without asking.
                CloseWithoutLosingEdits(second);
            }
        }
        if (!report.note.empty()) {
            platform::MessageBox(report.note, platform::MB_OK | platform::MB_ICONINFORMATION);
        }
        return;
    }

    std::string text = FormatStd("%s failed to complete or operation canceled.", name.c_str()) +
                       DetailOf(completion.outcome);
    if (hasData) {
        text += "\n\nA partial result file has been created.\nOpen partial result file?";
        if (platform::MessageBox(text, platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES) {
            host_.OpenDocumentFile(report.resultPath);
        }
        return;
    }
    platform::MessageBox(text, platform::MB_OK | platform::MB_ICONWARNING);
}

void CMainFrame::OnSplitDone(const OperationCompletion& completion)
{
    if (const SplitReport* ask = completion.Report<SplitReport>(); ask != nullptr && ask->partsToConfirm > 0) {
        // Nothing was written yet: the split goes on only when the user wants that many files.
        const int answer = platform::MessageBox(
            FormatStd("Splitting-up file: %s\nwill write %s files, one for each value of the column.\n\nDo you wish to "
                      "continue?",
                      ask->sourceName.c_str(), FormatWithThousands(ask->partsToConfirm).c_str()),
            platform::MB_YESNO | platform::MB_ICONQUESTION);
        DocumentRef* document = host_.Documents()->FindById(ask->document);
        if (answer != platform::IDYES || document == nullptr || !ask->writeAllParts || document->OperationCode() != 0) {
            return;
        }
        document->StartOperation(ask->writeAllParts);
        return;
    }
    const auto report = ReportOr<SplitReport>(completion);
    if (!completion.Succeeded()) {
        platform::MessageBox(FormatStd("Failed to split-up file: %s\nor operation canceled.",
                                       report.sourceName.c_str()) +
                                 DetailOf(completion.outcome),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // The part files were rewritten under any document open on them; close those, asking first about
    // any that holds unsaved edits.
    for (const std::string& part : report.partPaths) {
        if (DocumentRef* open = host_.Documents()->FindOpenDocument(part)) {
            CloseWithoutLosingEdits(open);
        }
    }
    const int answer = platform::MessageBox(
        FormatStd("Done splitting-up file: %s\nDo you wish to open one or more of the result files?",
                  report.sourceName.c_str()),
        platform::MB_YESNO | platform::MB_ICONINFORMATION);
    if (answer == platform::IDYES) {
        host_.RememberFileFolder(report.resultFolderPath);
        actions_->Execute(ids::ID_FILE_OPEN);
    }
}

void CMainFrame::OnClipboardDone(const OperationCompletion& completion)
{
    if (completion.Succeeded()) {
        const ClipboardReport* copied = completion.Report<ClipboardReport>();
        if (copied == nullptr || copied->text.empty()) {
            return;
        }
        DocumentRef* copiedFrom = host_.Documents()->FindById(copied->document);
        platform::CurrentClipboard().SetDocumentText(copied->text, copiedFrom == nullptr || copiedFrom->IsUtf8());
        SetStatusText(QString::fromStdString("Bytes copied to Windows Clipboard: " +
                                             FormatWithThousands(static_cast<int64_t>(copied->text.size()))));
        return;
    }
    const auto failure = ReportOr<ClipboardFailureReport>(completion);
    const char* name = failure.cut ? "Cut" : "Copy";
    std::string text;
    if (failure.outOfMemory) {
        text = FormatStd("%s failed to complete.\n\n%s", name, kMemoryLimitMessage);
    } else if (failure.stopRow >= 1) {
        text = FormatStd("%s failed on row: %s.", name, FormatWithThousands(failure.stopRow).c_str());
    } else {
        text = FormatStd("%s canceled or operation failed.", name) + DetailOf(completion.outcome);
    }
    platform::MessageBox(text, platform::MB_OK | platform::MB_ICONWARNING);
}

std::string CMainFrame::FailureText(const InGridOpReport& report, const std::string& name, bool withStopRow,
                                    const Outcome& outcome, unsigned& flags)
{
    if (report.outOfMemory) {
        flags = platform::MB_OK | platform::MB_ICONERROR;
        const char* partial = report.rowsProcessed > 0
                                  ? "\n\nWarning! Partial results of the failed operation exist.\nYou should 'Undo All "
                                    "Editing' before continuing."
                                  : "";
        return FormatStd("%s failed to complete.\n\n%s%s", name.c_str(), kMemoryLimitMessage, partial);
    }
    flags = platform::MB_OK | platform::MB_ICONWARNING;
    if (withStopRow && report.stopRow >= 1) {
        return FormatStd("%s failed on row: %s.", name.c_str(), FormatWithThousands(report.stopRow).c_str());
    }
    return FormatStd("%s canceled or operation failed.", name.c_str()) + DetailOf(outcome);
}

void CMainFrame::RefreshAfterStructureChange(DocumentRef& document)
{
    if (properties_ == nullptr) {
        return;
    }
    if (ActivationSkipCount <= 0) {
        properties_->RefreshRowColumnProperties(document);
    }
    if (document.HasFixedWidthRule()) {
        properties_->RefreshRuleProperties(document);
    }
    if (properties_->ShownDocument() == document.Id()) {
        properties_->RebuildBookmarkProperties(document);
    }
}

void CMainFrame::OnFillDone(const OperationCompletion& completion)
{
    // The paste of a cut cell keeps the cell's document busy until the cell is emptied below; the hold is
    // taken out of the report first, so that the copy below holds none.
    std::shared_ptr<const void> cutSourceHold;
    if (FillReport* filled = completion.Report<FillReport>()) {
        cutSourceHold = std::move(filled->cutSourceHold);
    }
    const auto report = ReportOr<FillReport>(completion);
    if (!completion.Succeeded()) {
        unsigned flags = 0;
        const std::string text = FailureText(report, report.name, false, completion.outcome, flags);
        platform::MessageBox(text, flags);
    }
    DocumentManager* documents = host_.Documents();
    bool cutKept = false;
    if (report.rowsProcessed > 0) {
        if (DocumentRef* filled = documents->FindById(report.document)) {
            filled->SetModifiedFlag(true);
            filled->UpdateAllViews(0);
        }
        const CellRect& cutRect = cutCopy.sourceArea;
        const bool singleCell = cutRect.left == cutRect.right && cutRect.top == cutRect.bottom && !cutRect.IsEmpty();
        if (report.completesCut && cutCopy.cut && singleCell) {
            // A single cut cell pasted into a range through the fill path: the cut completes now. Only
            // that paste marks its fill so; a clear or another fill leaves the cut cell alone.
            if (DocumentRef* source = documents->FindById(cutCopy.sourceDocument)) {
                cutSourceHold.reset();
                // A document that refuses the edit all the same (busy: the reason is in the status bar)
                // keeps its cell, and the cut stays pending rather than ending as a copy.
                cutKept = !source->StoreEditedCell(cutRect.left, cutRect.top, std::string());
                if (!cutKept && source->Id() != report.document) {
                    source->SetModifiedFlag(true);
                    source->UpdateAllViews(0);
                }
            }
        }
    }
    // A completed cut is done with; a fill over the cut or copied cells leaves pending what is no longer
    // what was taken.
    if (!cutKept &&
        (report.completesCut || (cutCopy.sourceDocument == report.document &&
                                 RectsOverlap(cutCopy.sourceArea.Normalized(), report.rect.Normalized())))) {
        cutCopy.Reset();
    }
    cutCopy.pasteMode = PasteMode::kCells;
    cutCopy.inUse = false;
}

void CMainFrame::OnPasteDone(const OperationCompletion& completion)
{
    const auto report = ReportOr<PasteReport>(completion);
    if (!completion.Succeeded()) {
        unsigned flags = 0;
        const std::string text = FailureText(report, report.name, true, completion.outcome, flags);
        platform::MessageBox(text, flags);
    }
    DocumentManager* documents = host_.Documents();
    const PasteMode mode = report.pasteMode;
    const int insertedHint = mode == PasteMode::kRows      ? ids::HINT_ROWS_INSERTED
                             : mode == PasteMode::kColumns ? ids::HINT_COLUMNS_INSERTED
                                                           : 0;
    const int deletedHint = mode == PasteMode::kRows      ? ids::HINT_ROWS_DELETED
                            : mode == PasteMode::kColumns ? ids::HINT_COLUMNS_DELETED
                                                          : 0;
    if (report.rowsProcessed > 0) {
        if (DocumentRef* target = documents->FindById(report.target)) {
            target->SetModifiedFlag(true);
            target->SetSelection(report.targetRect);
            DocumentRef* active = ActiveDocument();
            if (active != nullptr && active->Id() == target->Id()) {
                ShowSelectionStatus(report.targetRect.left, report.targetRect.top, report.targetRect.right,
                                    report.targetRect.bottom);
            }
            if (mode != PasteMode::kCells) {
                RefreshAfterStructureChange(*target);
            }
            target->UpdateAllViews(insertedHint);
        }
        if (report.source != report.target && report.cut) {
            if (DocumentRef* source = documents->FindById(report.source)) {
                source->SetModifiedFlag(true);
                if (mode != PasteMode::kCells) {
                    RefreshAfterStructureChange(*source);
                }
                source->UpdateAllViews(deletedHint);
            }
        }
    }
    if (report.cut || (report.source != 0 && report.source == report.target &&
                       RectsOverlap(report.sourceRect.Normalized(), report.targetRect.Normalized()))) {
        cutCopy.Reset();
    } else if (report.source != 0 && report.source == report.target && mode != PasteMode::kCells) {
        // The copied rows or columns moved with the insert: the pending copy follows them.
        cutCopy.sourceArea = report.sourceRect;
    }
    cutCopy.pasteMode = PasteMode::kCells;
    cutCopy.inUse = false;
}

void CMainFrame::OnColumnOpDone(const OperationCompletion& completion)
{
    const auto report = ReportOr<ColumnOpReport>(completion);
    if (!completion.Succeeded()) {
        const std::string name = report.kind == ColumnOpKind::kSplit  ? "Split Column"
                                 : report.kind == ColumnOpKind::kJoin ? "Join Columns"
                                                                      : "";
        unsigned flags = 0;
        const std::string text = FailureText(report, name, true, completion.outcome, flags);
        platform::MessageBox(text, flags);
    }
    if (report.rowsProcessed > 0) {
        if (DocumentRef* document = host_.Documents()->FindById(report.document)) {
            document->SetModifiedFlag(true);
            RefreshAfterStructureChange(*document);
            document->UpdateAllViews(ids::HINT_COLUMNS_INSERTED);
        }
    }
}
