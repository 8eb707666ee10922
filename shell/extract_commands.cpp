// The extract family's commands: each shows its dialog, lists on the UI thread what the run must not
// replace and the other documents it reads (pinned for the run), and starts the extract body on the
// operation launcher.
#include "shell/extract_commands.h"

#include <algorithm>
#include <mutex>

#include "dialogs/file_convert_dlg.h"
#include "dialogs/file_extract_dlg.h"
#include "dialogs/file_extract_using_file_dlg.h"
#include "engine/common/string_utils.h"
#include "engine/document/column_values.h"
#include "engine/document/document_commands.h"
#include "engine/document/operation_launcher.h"
#include "engine/document/selected_columns.h"
#include "engine/open_scan/file_open.h"
#include "operations/extract/extract_launch.h"
#include "operations/extract/in_lists.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/two_file_documents.h"
#include "shell/vantrel_app.h"

namespace {

// Shown when Extract is asked on a preview file; the command stops there, before any operation is
// stopped or any dialog opens.
constexpr const char* kPreviewRefused =
    "Unable to extract from preview file.\n\nWhen you are done reviewing the preview file, close it and then click "
    "on the Extract button.";
constexpr const char* kFixedWidthsFailed = "Error while updating delimitation rule for fixed column width file.";

// One instance per document, shared by that document's command lambdas. It holds references to the
// document that registered it and to the document manager, so both must outlive the map.
class ExtractCommands {
public:
    ExtractCommands(OpenDocument& document, VantrelDocumentManager& documents)
        : document_(document), documents_(documents)
    {
    }

    void ExtractRowsUsingFilter();
    void ConvertFile();
    void ExtractOrDedupUsingFile(bool extract);

private:
    CVantrelApp* App() const { return documents_.App(); }
    QWidget* Parent() const { return documents_.Frame(); }
    HelpService* Help() const { return App(); }
    // Empty when there is no application, so the dialogs get no browser; otherwise the lambda
    // captures the application pointer by value and forwards to `BrowseForFile` with a third
    // argument of false.
    CFileExtractDlg::Browser Browser() const
    {
        CVantrelApp* app = App();
        if (app == nullptr) {
            return {};
        }
        return [app](std::string& path, const std::string& filter) { return app->BrowseForFile(path, filter, false); };
    }
    // Lists the protected paths and the filter's other documents, pins those and starts the run on `doc`.
    bool Start(OpenDocument& runIn, std::unique_ptr<CFileExtractInfo> request);

    OpenDocument& document_;
    VantrelDocumentManager& documents_;
};

// Order: the filter's file references are found, the source path is protected first, then each
// referenced document is resolved, checked, snapshotted, pinned and its path protected, then the
// manager's unreplaceable paths are added, and only then is the run launched. Any failure before
// the launch shows a warning and returns false without launching.
bool ExtractCommands::Start(OpenDocument& runIn, std::unique_ptr<CFileExtractInfo> request)
{
    ExtractLaunch launch;
    std::string error;
    if (!FindFileReferences(request->filter, launch.references, error)) {
        platform::MessageBox(std::string(kInListFailedText) + "\n" + error, platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    launch.protectedPaths.push_back(request->sourcePath);
    std::vector<std::shared_ptr<const ListSource>> referred;  // one per pin, in the pins' order
    for (FileReference& reference : launch.references) {
        std::string columns;
        for (const int32_t column : reference.columns) {
            // The reference's columns are joined with commas, so {2, 5} becomes "2,5".
            columns += (columns.empty() ? "" : ",") + std::to_string(column);
        }
        // When this returns nullptr, `error` holds the reason that the warning below shows.
        OpenDocument* other = documents_.ResolveReference(1, request->sourcePath, reference.fileName, columns, error);
        // A file named again (by the same name or another path to it) is pinned once: its own pin from
        // this launch must not make it look busy to the second reference.
        const auto pinned = std::find_if(launch.pins.begin(), launch.pins.end(), [&](const DocumentPin& pin) {
            return other != nullptr && pin.Document() == &other->Doc();
        });
        if (pinned != launch.pins.end()) {
            // `referred` grows in step with `launch.pins`, so a later reference that matches
            // pins[0] takes referred[0]. It shares that ListSource and skips the busy check.
            reference.document = referred[static_cast<size_t>(pinned - launch.pins.begin())];
            continue;
        }
        // The busy check applies only on a document's first appearance in this launch. It replaces
        // any resolve error with the busy text and turns the document into a failure.
        if (other != nullptr && !TwoFileOfferable(*other)) {
            error = "\nReferenced file is busy, wait for its operation to end then try again.";
            other = nullptr;
        }
        if (other == nullptr) {
            platform::MessageBox(std::string(kInListFailedText) + "\n" + error,
                                 platform::MB_OK | platform::MB_ICONWARNING);
            return false;
        }
        // What the run reads of the document is taken here, on the UI thread, as it is pinned.
        reference.document = ListSourceOf(other->Doc());
        referred.push_back(reference.document);
        launch.pins.emplace_back(other->Doc());
        launch.protectedPaths.push_back(other->PathName());
    }
    // The returned vector is a temporary, so its strings are moved into the protected list.
    for (std::string& path : documents_.UnreplaceablePaths()) {
        launch.protectedPaths.push_back(std::move(path));
    }
    launch.request = std::move(request);
    return LaunchExtractConvert(runIn.Doc(), std::move(launch), documents_.MainWindow());
}

// Flow: refuse preview files, require the application, stop the document's running operation, then
// prefill the dialog with column names, sample cells and the selection as column and row text. On
// acceptance, apply the chosen column widths, copy the document's line ending and view flags into
// the request, and start.
void ExtractCommands::ExtractRowsUsingFilter()
{
    CVantrelDoc& doc = document_.Doc();
    if (doc.isPreviewFile) {
        platform::MessageBox(kPreviewRefused, platform::MB_OK);
        return;
    }
    CVantrelApp* app = App();
    if (app == nullptr) {
        return;
    }
    doc.StopOperation();
    std::unique_ptr<CFileExtractInfo> request = PrepareExtractRequest(doc);
    ColumnNameMap names;
    std::vector<std::string> cells;
    GetColumnNames(doc, names, cells);
    const auto [rows, columns] = doc.fileIndex.RowsAndColumns();
    const SelectedColumnsInput marked = SelectionInputOf(doc.viewState, app->settings.ColRowInitialization, rows,
                                                         columns);
    const std::string columnsText = GetSelectedColumnsText(marked, true);
    const std::string rowsText = GetSelectedRowsText(marked, true);
    CFileExtractDlg dialog(&names, &cells, columns, rows, request->keepColumnWidths, doc.viewState.freezeFirstRow,
                           *request, columnsText, rowsText, app->settings, &documents_,
                           platform::CurrentMessageBoxService(), Help(), Parent());
    dialog.SetBrowser(Browser());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (!ApplyChosenColumnWidths(*request, doc)) {
        platform::MessageBox(kFixedWidthsFailed, platform::MB_OK);
        return;
    }
    request->lineEnding = doc.lineEnding;
    request->wrapText = doc.viewState.wrapText;
    request->expandTabs = doc.viewState.expandTabs;
    // The output freezes its first row only when the request has a header and the document freezes
    // its own first row. With no header the result is false whatever the view flag.
    request->freezeFirstRow = request->header && doc.viewState.freezeFirstRow;
    Start(document_, std::move(request));
}

// Unlike Extract, this has no preview or application check. The result of Start is not used;
// failures there show their own message.
void ExtractCommands::ConvertFile()
{
    CVantrelDoc& doc = document_.Doc();
    doc.StopOperation();
    std::unique_ptr<CFileExtractInfo> request = PrepareConvertRequest(doc);
    CFileConvertDlg dialog(doc.rule, GetLineEndingText(doc), *request, platform::CurrentMessageBoxService(), Help(),
                           Parent());
    dialog.SetBrowser(Browser());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    Start(document_, std::move(request));
}

// The offers list every document `TwoFileDocuments` returns, each with its column count. With
// none, nothing opens. The dialog's FileA and FileB are indexes into `offers`, and an empty result
// path ends the command.
void ExtractCommands::ExtractOrDedupUsingFile(bool extract)
{
    std::vector<UsingFileOffer> offers;
    for (OpenDocument* open : TwoFileDocuments(documents_)) {
        UsingFileOffer offer = TwoFileOfferOf<UsingFileDocument>(*open);
        offer.document.columnCount = open->Doc().fileIndex.ColumnCount();
        offers.push_back(std::move(offer));
    }
    if (offers.empty()) {
        return;
    }
    auto request = std::make_unique<CFileExtractInfo>();
    CFileExtractUsingFileDlg dialog(extract ? kUsingFileExtract : kUsingFileDeduplicate, offers, *request,
                                    platform::CurrentMessageBoxService(), Help(), Parent());
    dialog.SetBrowser(Browser());
    if (dialog.exec() != QDialog::Accepted || request->resultPath.empty()) {
        return;
    }
    // The dialog was modal, but a completion may have run meanwhile: both files are looked up again and
    // must still be open, saved and idle.
    OpenDocument* chosen[2] = {nullptr, nullptr};
    const int indexes[2] = {dialog.FileA(), dialog.FileB()};
    for (int i = 0; i < 2; ++i) {
        // Each document is looked up again by the path stored in its offer rather than through the
        // pointer taken before the dialog. A null result ends the command silently.
        chosen[i] = RetakeTwoFileDocument(documents_, offers[static_cast<size_t>(indexes[i])].document.path);
        if (chosen[i] == nullptr) {
            return;
        }
    }
    FillRequestFromDocument(*request, chosen[0]->Doc());
    // The run starts in file A's document. Its frame is activated only when the run started and
    // file A is not the document the command came from.
    if (Start(*chosen[0], std::move(request)) && chosen[0] != &document_) {
        if (CMainFrame* frame = documents_.Frame()) {
            frame->ActivateDocumentFrame(chosen[0]);
        }
    }
}

}  // namespace

void RegisterExtractCommands(OpenDocument& document, VantrelDocumentManager& documents)
{
    // Shared so that every registered lambda keeps the same ExtractCommands alive for as long as
    // the map holds any of them.
    auto commands = std::make_shared<ExtractCommands>(document, documents);
    // Builds one update handler per command id. The command is disabled while the document is
    // closing, and otherwise takes its enabled flag from `GetDocCommandState`. The handler
    // captures `document` by reference.
    const auto enabledBy = [&document](int id) {
        return [&document, id](CommandUI& ui) {
            ui.Enable(!document.Closing() && GetDocCommandState(id, TakeCommandFacts(document.Doc())).enabled);
        };
    };
    CommandMap& map = document.Commands();
    map.On(
        ids::ID_FILE_EXTRACT, [commands] { commands->ExtractRowsUsingFilter(); }, enabledBy(ids::ID_FILE_EXTRACT));
    map.On(
        ids::ID_FILE_CONVERT, [commands] { commands->ConvertFile(); }, enabledBy(ids::ID_FILE_CONVERT));
    map.On(
        ids::ID_FILE_EXTRACT_USING_FILE, [commands] { commands->ExtractOrDedupUsingFile(true); },
        enabledBy(ids::ID_FILE_EXTRACT_USING_FILE));
    map.On(
        ids::ID_FILE_DEDUP_USING_FILE, [commands] { commands->ExtractOrDedupUsingFile(false); },
        enabledBy(ids::ID_FILE_DEDUP_USING_FILE));
}
