// The join commands and the pending Join Files request the output's document is opened for.
#include "shell/join_commands.h"

#include <QFileDialog>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "dialogs/file_join_dlg.h"
#include "dialogs/parsing_rule_dlg.h"
#include "engine/common/string_utils.h"
#include "engine/document/document_commands.h"
#include "engine/writing/result_check.h"
#include "operations/join_files/join_files_launch.h"
#include "operations/join_rows/join_rows.h"
#include "operations/shared/file_op_records.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "shell/command_target.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/two_file_documents.h"
#include "shell/vantrel_app.h"

namespace {

QWidget* DialogParent(CVantrelApp* app)
{
    // Without an app (the static default before any caller supplies one) dialogs get no parent
    // window.
    return app != nullptr ? app->MainWindow() : nullptr;
}

// The program's JoinDialogs: each method builds its dialog, connects the dialog's callback hooks
// to Qt file pickers and to the app's own browse and remember methods, and runs it modally.
class QtJoinDialogs : public JoinDialogs {
public:
    explicit QtJoinDialogs(CVantrelApp* app) : app_(app) {}

    // The hooks are assigned before exec because the dialog calls them while it runs;
    // browseForFile and rememberFileFolder stay unset when app_ is null, since they call into the
    // app.
    bool EditJoinFiles(JoinFilesInfo& request) override
    {
        CFileJoinDlg dialog(request, app_ != nullptr ? &app_->Store() : nullptr, platform::CurrentMessageBoxService(),
                            app_, DialogParent(app_));
        CVantrelApp* app = app_;
        // The pickers are parented to the join dialog, not the main window, so they open above it
        // while it is modal; the captured address is used only during exec, while the dialog
        // lives.
        QWidget* parent = &dialog;
        // Appends each picked path to `chosen`, starting in the settings' current folder when
        // there is an app; the result is whether `chosen` holds any path afterwards, and the flag
        // argument is ignored.
        dialog.chooseFiles = [app, parent](std::vector<std::string>& chosen, bool&) {
            const QStringList files = QFileDialog::getOpenFileNames(parent, QStringLiteral("Select Files"),
                                                                    app != nullptr ? QString::fromStdString(
                                                                                         app->settings.CurrentDir)
                                                                                   : QString(),
                                                                    QtFileDialogFilter(kFileOpenFilter));
            for (const QString& file : files) {
                chosen.push_back(file.toStdString());
            }
            return !chosen.empty();
        };
        // `folder` is overwritten even when the user cancels: it then becomes empty and false is
        // returned.
        dialog.browseForFolder = [parent](std::string& folder) {
            const QString chosen = QFileDialog::getExistingDirectory(parent, QStringLiteral("Select file location:"),
                                                                     QString::fromStdString(folder));
            folder = chosen.toStdString();
            return !chosen.isEmpty();
        };
        if (app != nullptr) {
            dialog.browseForFile = [app](std::string& path, const std::string& filter) {
                return app->BrowseForFile(path, filter, false);
            };
            dialog.rememberFileFolder = [app](const std::string& path) { app->RememberFileFolder(path); };
        }
        // The rule dialog opens in its Join Files mode, seeded with the current rule; `rule` is
        // replaced only after OK, from the dialog's fields.
        dialog.chooseRule = [app, parent](CParsingRule& rule) {
            CParsingRuleDlg ruleDialog(platform::CurrentMessageBoxService(), app, parent);
            ruleDialog.SetMode(kRuleDlgJoinFiles);
            ruleDialog.SetRule(rule, "");
            if (ruleDialog.DoModal() != QDialog::Accepted) {
                return false;
            }
            rule = JoinRuleFromFields(ruleDialog.Fields());
            return true;
        };
        return dialog.exec() == QDialog::Accepted;
    }

    // `fileA` and `fileB` are written only after OK, as indexes into `offers` taken from the
    // dialog.
    bool EditJoinRows(const std::vector<JoinRowsOffer>& offers, FileInnerJoinInfo& request, int& fileA,
                      int& fileB) override
    {
        CFileInnerJoinDlg dialog(offers, request, platform::CurrentMessageBoxService(), app_, DialogParent(app_));
        if (CVantrelApp* app = app_) {
            dialog.SetBrowser([app](std::string& path, const std::string& filter) {
                return app->BrowseForFile(path, filter, false);
            });
        }
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        fileA = dialog.FileA();
        fileB = dialog.FileB();
        return true;
    }

private:
    CVantrelApp* app_;
};

// The dialogs a ScopedJoinDialogs put in place; null means the program's own.
JoinDialogs* gDialogs = nullptr;

// With no override, one function-static QtJoinDialogs is reassigned on every call, so its app
// pointer is always the latest caller's.
JoinDialogs& Dialogs(CVantrelApp* app)
{
    if (gDialogs != nullptr) {
        return *gDialogs;
    }
    static QtJoinDialogs program(nullptr);
    program = QtJoinDialogs(app);
    return program;
}

// Every document the manager lists, except those already closing; the cast relies on each listed
// DocumentRef being an OpenDocument.
std::vector<OpenDocument*> LiveDocuments(VantrelDocumentManager& documents)
{
    std::vector<OpenDocument*> live;
    for (DocumentRef* ref : documents.Documents()) {
        auto* open = static_cast<OpenDocument*>(ref);
        if (!open->Closing()) {
            live.push_back(open);
        }
    }
    return live;
}

VantrelDocumentManager* Manager(CVantrelApp& app)
{
    // Null when the app's document manager is of another type; callers then treat the program as
    // having no open documents.
    return dynamic_cast<VantrelDocumentManager*>(app.Documents());
}

// Gathers each live document's path, modified flag, rule and row and column counts;
// PlanJoinOpenedFiles decides whether the join can go ahead, in which mode and with which rule,
// and a refusal shows its message and stops. The inputs are passed on so that the rule can follow
// the list as the user leaves it.
void JoinFilesCurrentlyOpen(CVantrelApp& app)
{
    VantrelDocumentManager* manager = Manager(app);
    std::vector<JoinOpenedDocument> opened;
    if (manager != nullptr) {
        for (OpenDocument* open : LiveDocuments(*manager)) {
            CVantrelDoc& doc = open->Doc();
            JoinOpenedDocument entry;
            entry.path = open->PathName();
            entry.modified = doc.IsModified();
            entry.input.rule = doc.rule;
            // One snapshot gives both counts, so rows and columns describe the same state of the
            // index.
            const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
            entry.input.rows = index->rowCount;
            entry.input.columns = index->columnCount;
            opened.push_back(std::move(entry));
        }
    }
    const JoinOpenedPlan plan = PlanJoinOpenedFiles(opened);
    if (!plan.ok) {
        platform::MessageBox(plan.message, platform::MB_OK);
        return;
    }
    auto request = std::make_shared<JoinFilesInfo>();
    for (const std::string& path : plan.paths) {
        auto file = std::make_unique<CFileToJoinInfo>();
        file->path = path;
        request->files.push_back(std::move(file));
    }
    request->mode = plan.mode;
    request->rule = plan.rule;
    CreateJoinFile(app, request, &opened);
}

// The shared offer fields come from TwoFileOfferOf; for a fixed-width rule the width of each
// column 1 to columns is added in order (none when there are no columns).
JoinRowsOffer OfferOf(OpenDocument& open)
{
    CVantrelDoc& doc = open.Doc();
    JoinRowsOffer offer = TwoFileOfferOf<JoinRowsDocument>(open);
    const DocumentIndex::RowsColumns counts = doc.fileIndex.RowsAndColumns();
    offer.document.rows = counts.rows;
    offer.document.columns = counts.columns;
    offer.document.rule = doc.rule;
    if (doc.rule.type == kRuleFixedWidths) {
        for (int32_t column = 1; column <= offer.document.columns; ++column) {
            offer.document.fixedWidths.push_back(doc.GetFixedColumnWidth(column));
        }
    }
    return offer;
}

void JoinMatchingRows(OpenDocument& document, VantrelDocumentManager& documents)
{
    std::vector<JoinRowsOffer> offers;
    for (OpenDocument* open : TwoFileDocuments(documents)) {
        offers.push_back(OfferOf(*open));
    }
    // Without any document that can take part, the command does nothing and shows no dialog.
    if (offers.empty()) {
        return;
    }
    auto request = std::make_unique<FileInnerJoinInfo>();
    int indexA = -1;
    int indexB = -1;
    if (!Dialogs(documents.App()).EditJoinRows(offers, *request, indexA, indexB)) {
        return;
    }
    // The dialog was modal, but a completion may have closed, changed or busied a file meanwhile: both
    // are looked up again by path and must still be open, saved and idle.
    OpenDocument* chosen[2] = {nullptr, nullptr};
    const int indexes[2] = {indexA, indexB};
    for (int i = 0; i < 2; ++i) {
        // An index the dialog left at -1 or beyond the offers abandons the command.
        if (indexes[i] < 0 || static_cast<size_t>(indexes[i]) >= offers.size()) {
            return;
        }
        chosen[i] = RetakeTwoFileDocument(documents, offers[static_cast<size_t>(indexes[i])].document.path);
        if (chosen[i] == nullptr) {
            return;
        }
    }
    // The result takes the place of no open file that is modified or busy (the two inputs are refused as
    // such by the launch).
    if (const std::string refused = CheckResultTarget(request->resultPath, documents.UnreplaceablePaths());
        !refused.empty()) {
        platform::MessageBox(refused, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    CVantrelDoc& file1 = chosen[0]->Doc();
    std::string reason;
    // The request is moved into the launch; a failure with an empty reason ends silently.
    if (!LaunchJoinMatchingRows(file1, chosen[1]->Doc(), std::move(request), documents.MainWindow(), &reason)) {
        if (!reason.empty()) {
            platform::MessageBox(reason, platform::MB_OK | platform::MB_ICONWARNING);
        }
        return;
    }
    // The join runs on the first file's document, so its frame is brought forward when the command
    // came from another one.
    if (chosen[0] != &document) {
        if (CMainFrame* frame = documents.Frame()) {
            frame->ActivateDocumentFrame(chosen[0]);
        }
    }
}

}  // namespace

// The previous override is kept, so nested scopes restore each other in reverse order.
ScopedJoinDialogs::ScopedJoinDialogs(JoinDialogs* dialogs) : previous_(gDialogs)
{
    gDialogs = dialogs;
}

ScopedJoinDialogs::~ScopedJoinDialogs()
{
    gDialogs = previous_;
}

// A null request or a cancelled dialog ends the command before anything is checked or written.
void CreateJoinFile(CVantrelApp& app, const std::shared_ptr<JoinFilesInfo>& request,
                    const std::vector<JoinOpenedDocument>* opened)
{
    if (!request || !Dialogs(&app).EditJoinFiles(*request)) {
        return;
    }
    if (opened != nullptr) {
        // The user may have removed or reordered files: the rule follows the files as listed now.
        std::unordered_map<std::string, const JoinRuleInput*> inputOf;
        for (const JoinOpenedDocument& d : *opened) {
            // For a path listed twice, the first document's input is kept.
            inputOf.emplace(d.path, &d.input);
        }
        std::vector<JoinRuleInput> inputs;
        for (const auto& file : request->files) {
            if (const auto found = inputOf.find(file->path); found != inputOf.end()) {
                inputs.push_back(*found->second);
            }
        }
        // The rule is recomputed only when every listed file is one of the open inputs: with A and
        // B open, removing B gives one input for one file and a new rule from A, while adding a
        // file C gives two inputs for three files and the planned rule stays.
        if (inputs.size() == request->files.size()) {
            request->rule = JoinedRule(inputs, request->mode);
        }
    }
    // Nothing is written before the output is known to be no input and no open document: the
    // placeholder would overwrite it.
    std::vector<std::string> openPaths;
    if (VantrelDocumentManager* manager = Manager(app)) {
        for (OpenDocument* open : LiveDocuments(*manager)) {
            openPaths.push_back(open->PathName());
        }
    }
    // Both checks report through `message`: an empty result means the output is acceptable, and a
    // failed placeholder write fills it in.
    std::string message = CheckJoinOutput(*request, openPaths);
    if (!message.empty() || !WriteJoinPlaceholder(request->targetPath, &message)) {
        platform::MessageBox(message, platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    // Parked before the open, so that PendingJoinRule and TakePendingJoin can match the request by
    // its target path while the output opens.
    app.settings.PendingJoin = request;
    DocumentRef* output = app.OpenDocumentFile(request->targetPath);
    // The output's view takes the request when its first update posts WM_START_JOIN_FILES; an output that
    // did not open as the pending join never will, so the request is dropped now.
    if (output == nullptr || output->OperationCode() != OP_JOIN_PENDING) {
        // Compared first, so a request parked by another call in the meantime is not dropped.
        if (app.settings.PendingJoin == request) {
            app.settings.PendingJoin.reset();
        }
    }
}

void RegisterJoinFilesCommands(CVantrelApp& app, CommandMap& map)
{
    // Both application commands are always enabled; plain Join Files starts from an empty request
    // with no open inputs, so its rule is never recomputed.
    const auto always = [](CommandUI& ui) { ui.Enable(true); };
    CVantrelApp* owner = &app;
    map.On(
        ids::ID_FILE_JOIN, [owner] { CreateJoinFile(*owner, std::make_shared<JoinFilesInfo>()); }, always);
    map.On(
        ids::ID_FILE_JOIN_OPENED, [owner] { JoinFilesCurrentlyOpen(*owner); }, always);
}

void RegisterJoinRowsCommand(OpenDocument& document, VantrelDocumentManager& documents)
{
    OpenDocument* target = &document;
    VantrelDocumentManager* manager = &documents;
    // The handler and its update keep raw pointers to the document and the manager; the update
    // disables the command while the document closes, else follows the document command state.
    document.Commands().On(
        ids::ID_FILE_JOIN_INNER, [target, manager] { JoinMatchingRows(*target, *manager); },
        [target](CommandUI& ui) {
            ui.Enable(!target->Closing() &&
                      GetDocCommandState(ids::ID_FILE_JOIN_INNER, TakeCommandFacts(target->Doc())).enabled);
        });
}

// ---- the pending Join Files request (ShellServices of the document manager) ----

bool VantrelDocumentManager::PendingJoinRule(const std::string& path, CParsingRule& rule)
{
    // Copies the parked rule without taking the request: false when nothing is parked or the path
    // is not the parked target.
    if (app_ == nullptr || !app_->settings.PendingJoin ||
        !SameDocumentPath(app_->settings.PendingJoin->targetPath, path)) {
        return false;
    }
    rule = app_->settings.PendingJoin->rule;
    return true;
}

std::shared_ptr<JoinFilesInfo> VantrelDocumentManager::TakePendingJoin(const std::string& path)
{
    if (app_ == nullptr || !app_->settings.PendingJoin ||
        !SameDocumentPath(app_->settings.PendingJoin->targetPath, path)) {
        return nullptr;
    }
    // Taken and cleared in one step, so only the first caller for that path gets the request;
    // later calls return null.
    return std::exchange(app_->settings.PendingJoin, nullptr);
}
