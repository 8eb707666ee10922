// The main frame's side of the worker protocol: progress on the status bar, completion messages, result
// files. Documents are named by id and looked up again after every message box, whose event loop may
// have run other completions or closed documents meanwhile.
#include <filesystem>

#include "engine/string_utils.h"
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

std::string Line(const std::vector<std::string>& lines, std::size_t index)
{
    return index < lines.size() ? lines[index] : std::string();
}

template <typename T>
std::unique_ptr<T> Take(std::unique_ptr<platform::MessagePayload>& payload)
{
    if (auto* typed = dynamic_cast<T*>(payload.get())) {
        payload.release();
        return std::unique_ptr<T>(typed);
    }
    return nullptr;
}

}  // namespace

void CMainFrame::HandleMessage(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> payload)
{
    using namespace ids;
    const bool success = wParam == 1;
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
        OnFileOperationDone(success, Take<platform::StringListPayload>(payload));
        break;
    case WM_SPLIT_DONE:
        if (auto* text = dynamic_cast<platform::StringPayload*>(payload.get())) {
            OnSplitDone(success, &text->text);
        } else {
            OnSplitDone(success, nullptr);
        }
        break;
    case WM_CLIPBOARD_DONE:
        OnClipboardDone(success, std::move(payload));
        break;
    case WM_FILL_DONE:
        OnFillDone(success, Take<FillReport>(payload));
        break;
    case WM_PASTE_DONE:
        OnPasteDone(success, Take<PasteReport>(payload));
        break;
    case WM_COLUMN_OP_DONE:
        OnColumnOpDone(success, Take<ColumnOpReport>(payload));
        break;
    default:
        break;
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
    // A Join Files output grows while the join writes: show its size as it grows.
    constexpr int kOpJoinFiles = 8;
    if (active->OperationCode() == kOpJoinFiles && properties_ != nullptr &&
        properties_->ShownDocument() == active->Id()) {
        std::error_code error;
        const auto size = std::filesystem::file_size(active->PathName() + ".temp", error);
        if (!error) {
            properties_->SetFileSize(*active, size);
        }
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

void CMainFrame::OnFileOperationDone(bool success, std::unique_ptr<platform::StringListPayload> texts)
{
    if (!texts) {
        return;
    }
    const std::string result = Line(texts->lines, 0);
    const std::string name = Line(texts->lines, 1);
    const std::string lines = Line(texts->lines, 2);
    const std::string second = Line(texts->lines, 3);
    texts.reset();
    const bool hasData = ResultFileHasData(result);

    if (success) {
        if (!hasData) {
            platform::MessageBox(FormatStd("%s done. Result file is empty.", name.c_str()),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        OpenResultFile(result);
        if (!lines.empty()) {
            if (name == "Extract") {
                platform::MessageBox(lines, platform::MB_OK | platform::MB_ICONWARNING);
            } else if (name == "Deduplicate") {
                if (second.empty()) {
                    platform::MessageBox(lines, platform::MB_OK | platform::MB_ICONINFORMATION);
                } else if (platform::MessageBox(lines, platform::MB_YESNO | platform::MB_ICONINFORMATION) ==
                           platform::IDYES) {
                    OpenResultFile(second);
                } else if (DocumentRef* duplicates = host_.Documents()->FindOpenDocument(second)) {
                    // The duplicates file was rewritten under an open document: close it, but never
                    // throw away edits without asking.
                    CloseWithoutLosingEdits(duplicates);
                }
            }
        }
        if (!second.empty() && name == "Extract") {
            platform::MessageBox(second, platform::MB_OK | platform::MB_ICONINFORMATION);
        }
        return;
    }

    std::string text = FormatStd("%s failed to complete or operation canceled.", name.c_str());
    if (!lines.empty()) {
        text += "\n\n" + lines.substr(std::min(lines.find_first_not_of('\n'), lines.size()));
    }
    if (hasData) {
        text += "\n\nA partial result file has been created.\nOpen partial result file?";
        if (platform::MessageBox(text, platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES) {
            host_.OpenDocumentFile(result);
        }
        return;
    }
    platform::MessageBox(text, platform::MB_OK | platform::MB_ICONWARNING);
}

void CMainFrame::OnSplitDone(bool success, const std::string* joinedFields)
{
    if (joinedFields == nullptr) {
        return;
    }
    std::vector<std::string> fields;
    SplitString(*joinedFields, "|", fields, kSplitKeepAll);
    if (fields.size() < 2) {
        return;
    }
    if (!success) {
        platform::MessageBox(FormatStd("Failed to split-up file: %s\nor operation canceled.", fields[0].c_str()),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // The part files were rewritten under any document open on them; close those, asking first about
    // any that holds unsaved edits.
    for (std::size_t i = 2; i < fields.size(); ++i) {
        if (DocumentRef* part = host_.Documents()->FindOpenDocument(fields[i])) {
            CloseWithoutLosingEdits(part);
        }
    }
    const int answer = platform::MessageBox(
        FormatStd("Done splitting-up file: %s\nDo you wish to open one or more of the result files?", fields[0].c_str()),
        platform::MB_YESNO | platform::MB_ICONINFORMATION);
    if (answer == platform::IDYES) {
        host_.RememberFileFolder(fields[1]);
        actions_->Execute(ids::ID_FILE_OPEN);
    }
}

void CMainFrame::OnClipboardDone(bool success, std::unique_ptr<platform::MessagePayload> payload)
{
    if (!payload) {
        return;
    }
    if (success) {
        auto* copied = dynamic_cast<platform::StringPayload*>(payload.get());
        if (copied == nullptr || copied->text.empty()) {
            return;
        }
        platform::CurrentClipboard().SetText(copied->text);
        SetStatusText(QString::fromStdString(
            "Bytes copied to Windows Clipboard: " + FormatWithThousands(static_cast<int64_t>(copied->text.size()))));
        return;
    }
    auto* failure = dynamic_cast<ClipboardFailureReport*>(payload.get());
    if (failure == nullptr) {
        return;
    }
    const char* name = failure->cut ? "Cut" : "Copy";
    std::string text;
    if (failure->outOfMemory) {
        text = FormatStd("%s failed to complete.\n\n%s", name, kMemoryLimitMessage);
    } else if (failure->stopRow >= 1) {
        text = FormatStd("%s failed on row: %s.", name, FormatWithThousands(failure->stopRow).c_str());
    } else {
        text = FormatStd("%s canceled or operation failed.", name);
    }
    payload.reset();
    platform::MessageBox(text, platform::MB_OK | platform::MB_ICONWARNING);
}

std::string CMainFrame::FailureText(const InGridOpReport& report, const std::string& name, bool withStopRow,
                                    unsigned& flags) const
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
    return FormatStd("%s canceled or operation failed.", name.c_str());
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

void CMainFrame::OnFillDone(bool success, std::unique_ptr<FillReport> report)
{
    if (!report) {
        return;
    }
    if (!success) {
        unsigned flags = 0;
        const std::string text = FailureText(*report, report->name, false, flags);
        platform::MessageBox(text, flags);
    }
    DocumentManager* documents = host_.Documents();
    if (report->rowsProcessed > 0) {
        if (DocumentRef* filled = documents->FindById(report->document)) {
            filled->SetModifiedFlag(true);
            filled->UpdateAllViews(0);
        }
        const CellRect& cutRect = cutCopy.rect;
        const bool singleCell =
            cutRect.left == cutRect.right && cutRect.top == cutRect.bottom && !cutRect.IsNull();
        if (cutCopy.cut && singleCell) {
            // A single cut cell pasted into a range through the fill path: the cut completes now.
            if (DocumentRef* source = documents->FindById(cutCopy.source)) {
                source->StoreEditedCell(cutRect.left, cutRect.top, std::string());
                if (source->Id() != report->document) {
                    source->SetModifiedFlag(true);
                    source->UpdateAllViews(0);
                }
            }
        }
    }
    if (cutCopy.cut) {
        cutCopy.Reset();
    } else if (cutCopy.source == report->document &&
               RectsOverlap(cutCopy.rect.Normalized(), report->rect.Normalized())) {
        cutCopy.Reset();
    }
    cutCopy.pasteMode = PASTE_MODE_CELLS;
    cutCopy.inUse = false;
}

void CMainFrame::OnPasteDone(bool success, std::unique_ptr<PasteReport> report)
{
    if (!report) {
        return;
    }
    if (!success) {
        unsigned flags = 0;
        const std::string text = FailureText(*report, report->name, true, flags);
        platform::MessageBox(text, flags);
    }
    DocumentManager* documents = host_.Documents();
    const int mode = report->pasteMode;
    const int insertedHint = mode == PASTE_MODE_ROWS      ? ids::HINT_ROWS_INSERTED
                             : mode == PASTE_MODE_COLUMNS ? ids::HINT_COLUMNS_INSERTED
                                                          : 0;
    const int deletedHint = mode == PASTE_MODE_ROWS      ? ids::HINT_ROWS_DELETED
                            : mode == PASTE_MODE_COLUMNS ? ids::HINT_COLUMNS_DELETED
                                                         : 0;
    if (report->rowsProcessed > 0) {
        if (DocumentRef* target = documents->FindById(report->target)) {
            target->SetModifiedFlag(true);
            target->SetSelection(report->targetRect);
            DocumentRef* active = ActiveDocument();
            if (active != nullptr && active->Id() == target->Id()) {
                ShowSelectionStatus(report->targetRect.left, report->targetRect.top, report->targetRect.right,
                                    report->targetRect.bottom);
            }
            if (mode != PASTE_MODE_CELLS) {
                RefreshAfterStructureChange(*target);
            }
            target->UpdateAllViews(insertedHint);
        }
        if (report->source != report->target && report->cut) {
            if (DocumentRef* source = documents->FindById(report->source)) {
                source->SetModifiedFlag(true);
                if (mode != PASTE_MODE_CELLS) {
                    RefreshAfterStructureChange(*source);
                }
                source->UpdateAllViews(deletedHint);
            }
        }
    }
    if (report->cut) {
        cutCopy.Reset();
    } else if (report->source == report->target &&
               RectsOverlap(report->sourceRect.Normalized(), report->targetRect.Normalized())) {
        cutCopy.Reset();
    } else if (report->source == report->target && mode != PASTE_MODE_CELLS) {
        // The copied rows or columns moved with the insert: the pending copy follows them.
        cutCopy.rect = report->sourceRect;
    }
    cutCopy.pasteMode = PASTE_MODE_CELLS;
    cutCopy.inUse = false;
}

void CMainFrame::OnColumnOpDone(bool success, std::unique_ptr<ColumnOpReport> report)
{
    if (!report) {
        return;
    }
    if (!success) {
        const std::string name = report->kind == 0 ? "Split Column" : report->kind == 1 ? "Join Columns" : "";
        unsigned flags = 0;
        const std::string text = FailureText(*report, name, true, flags);
        platform::MessageBox(text, flags);
    }
    if (report->rowsProcessed > 0) {
        if (DocumentRef* document = host_.Documents()->FindById(report->document)) {
            document->SetModifiedFlag(true);
            RefreshAfterStructureChange(*document);
            document->UpdateAllViews(ids::HINT_COLUMNS_INSERTED);
        }
    }
}
