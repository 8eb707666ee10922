// Opening, finding, resolving and closing the program's documents, and the engine's shell services.
#include "shell/document_manager.h"
#include "shell/document_view_commands.h"
#include "shell/extract_commands.h"
#include "shell/join_commands.h"
#include "shell/properties_pane.h"
#include "shell/properties_pane_link.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <algorithm>
#include <charconv>

#include "dialogs/result_file_names.h"
#include "engine/common/string_utils.h"
#include "engine/document/document_commands.h"
#include "engine/open_scan/file_open.h"
#include "engine/writing/document_save.h"
#include "engine/writing/save_as_types.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "shell/column_selector_command.h"
#include "shell/document_clipboard_commands.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/parsing_rule_commands.h"
#include "shell/row_operation_commands.h"
#include "shell/save_as_dialog.h"
#include "shell/split_equally_command.h"
#include "shell/split_override.h"
#include "shell/structure_commands.h"
#include "shell/vantrel_app.h"
#include "shell/vantrel_view.h"
#include "shell/vantrel_view_join.h"

namespace {

std::string Normalised(const std::string& path)
{
    const std::string absolute = platform::AbsolutePath(path);
    return absolute.empty() ? platform::NormalizePath(path) : absolute;
}

// Closing a frame's window (its close button, Ctrl+F4) closes the document with its last frame; the
// document's close runs after the close event, so the window is never deleted inside its own handler.
class FrameCloseFilter : public QObject {
public:
    FrameCloseFilter(VantrelDocumentManager& manager, DocumentId id, QObject* parent)
        : QObject(parent), manager_(manager), id_(id)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close) {
            return QObject::eventFilter(watched, event);
        }
        auto* document = dynamic_cast<OpenDocument*>(manager_.FindById(id_));
        if (document == nullptr || document->Closing() || document->Frames().size() > 1) {
            return false;  // another window stays on the document: this one just goes
        }
        event->ignore();
        const DocumentId id = id_;
        VantrelDocumentManager* manager = &manager_;
        QTimer::singleShot(0, manager, [manager, id] {
            DocumentRef* again = manager->FindById(id);
            if (again != nullptr && (!again->IsModified() || again->SaveModified())) {
                if (DocumentRef* still = manager->FindById(id)) {
                    still->OnCloseDocument();
                }
            }
        });
        return true;
    }

private:
    VantrelDocumentManager& manager_;
    DocumentId id_;
};

}  // namespace

DocumentOpener EngineDocumentOpener()
{
    return [](CVantrelDoc& doc, const std::string& path, bool controlKeyDown) {
        return RunPrompts(doc.OnOpenDocument(path, controlKeyDown), platform::ShowMessageBox) != 0;
    };
}

bool SameDocumentPath(const std::string& a, const std::string& b)
{
    return !a.empty() && !b.empty() && platform::SameFile(a, b);
}

// ---- DocumentChildFrame ----

DocumentChildFrame::DocumentChildFrame(OpenDocument& document, const AppSettings& settings, GridViewHost* host,
                                       std::function<void()> onDestroyed)
    : CChildFrame(document.Source(), settings, host), onDestroyed_(std::move(onDestroyed))
{
    SetDocumentRef(&document);
}

DocumentChildFrame::~DocumentChildFrame()
{
    // The views detach from the document's grid source as they go; they must go while it exists.
    delete Splitter();
    if (onDestroyed_) {
        onDestroyed_();
    }
}

// ---- OpenDocument ----

OpenDocument::OpenDocument(VantrelDocumentManager& owner, std::string path)
    : owner_(owner), path_(std::move(path)), fileName_(platform::FileNamePart(path_)),
      doc_(std::make_unique<CVantrelDoc>(&owner))
{
    // Freeze 1st Row, Wrap Text, Expand Tabs and Remove All Bookmarks.
    RegisterDocumentViewCommands(Commands(), *doc_);
    // Another window on the document, starting where its active view stands.
    Commands().On(
        ids::ID_WINDOW_NEW, [this] { owner_.CreateFrame(*this); },
        [this](CommandUI& ui) { ui.Enable(!closing_ && source_ != nullptr); });
    // Pause/Unpause Scan: also how files opened together get scanned.
    Commands().On(
        ids::ID_FILE_SCAN_PAUSE,
        [this] {
            doc_->OnPauseScan();
            UpdateAllViews(0);
        },
        [this](CommandUI& ui) {
            const CommandState state = doc_->GetPauseScanState();
            ui.Enable(state.enabled);
            ui.SetCheck(state.checked ? 1 : 0);
        });
    Commands().On(
        ids::ID_FILE_SCAN_RESCAN, [this] { RunPrompts(doc_->OnRescan(), platform::ShowMessageBox); },
        [this](CommandUI& ui) { ui.Enable(doc_->GetRescanState().enabled); });
    // Undo Edit and Undo All Editing share the enabling of the Undo drop-down.
    const auto undoEnabled = [this](CommandUI& ui) {
        ui.Enable(GetDocCommandState(ids::ID_EDIT_CELL_CANCEL_ENABLE, TakeCommandFacts(*doc_)).enabled);
    };
    Commands().On(
        ids::ID_EDIT_CELL_CANCEL, [this] { doc_->OnUndoEdit(); }, undoEnabled);
    Commands().On(
        ids::ID_EDIT_CELL_CANCEL_ALL, [this] { doc_->OnUndoAllEditing(); }, undoEnabled);
    Commands().OnUpdate(ids::ID_EDIT_CELL_CANCEL_ENABLE, undoEnabled);
    // Next Edit and Previous Edit have an enabling but no command.
    for (const int id : {ids::ID_EDIT_CELL_NEXT, ids::ID_EDIT_CELL_PREVIOUS}) {
        Commands().OnUpdate(id, [this, id](CommandUI& ui) {
            ui.Enable(GetDocCommandState(id, TakeCommandFacts(*doc_)).enabled);
        });
    }
    const auto enabledBy = [this](int id) {
        return [this, id](CommandUI& ui) { ui.Enable(GetDocCommandState(id, TakeCommandFacts(*doc_)).enabled); };
    };
    Commands().On(
        ids::ID_FILE_SAVE, [this] { Save(); }, enabledBy(ids::ID_FILE_SAVE));
    Commands().On(
        ids::ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); }, enabledBy(ids::ID_FILE_SAVE_AS));
    RegisterExtractCommands(*this, owner_);
    RegisterJoinRowsCommand(*this, owner_);
    // The custom transformations: the group's button always opens its menu; each item asks the document.
    Commands().On(
        ids::ID_CUSTOM_TRANSFORMATIONS, [] {}, [](CommandUI& ui) { ui.Enable(true); });
    Commands().On(
        ids::ID_CUSTOM_ADD_RECORD_ID, [this] { doc_->OnCustomAddRecordId(); },
        [this](CommandUI& ui) { ui.Enable(!closing_ && doc_->GetAddRecordIdState().enabled); });
    struct CaseCommand {
        int id;
        CCustom810::CaseKind kind;
    };
    for (const CaseCommand command : {CaseCommand{ids::ID_CUSTOM_PROPER_CASE, CCustom810::CaseKind::kProper},
                                      CaseCommand{ids::ID_CUSTOM_UPPER_CASE, CCustom810::CaseKind::kUpper},
                                      CaseCommand{ids::ID_CUSTOM_LOWER_CASE, CCustom810::CaseKind::kLower}}) {
        const CCustom810::CaseKind kind = command.kind;
        Commands().On(
            command.id, [this, kind] { doc_->OnCustomCaseTransform(kind); },
            [this, kind](CommandUI& ui) { ui.Enable(!closing_ && doc_->GetCaseTransformState(kind).enabled); });
    }
    // Insert, delete and reorder rows and columns, clear cells, split and join columns.
    RegisterStructureCommands(Commands(), *doc_, [this] { return closing_; });
    RegisterSetDelimiterCommand(Commands(), *doc_);
    RegisterShowColumnSelectorsCommand(Commands(), *doc_);
    // Cut, copy, paste, the clipboard copies and the insert of cut or copied rows and columns.
    RegisterClipboardCommands(*this);
    // Sort, split on values, de-duplicate, shuffle, N random rows and every Nth row.
    RegisterRowOperationCommands(*this, owner_);
    RegisterSplitEquallyCommand(*this, owner_);  // split into equal parts
}

namespace {

// Why the document cannot be saved over its own file, which another program rewrote since it was read.
std::string RewrittenFileText(const std::string& fileName)
{
    return fileName +
           " has been changed by another program since it was read.\n\nIt cannot be saved: the rows it was read "
           "with are no longer in the file.";
}

// Why the document is not saved over its own file, which is longer now than it was read. Its size alone
// tells that another program wrote to it, not what it wrote: rows appended, or the file rewritten longer
// (each row the save reads is checked then).
std::string GrownFileText(const std::string& fileName)
{
    return fileName +
           " has grown since it was read: another program wrote to it.\n\nSaving over it would drop what that "
           "program wrote. Choose where to save it.";
}

}  // namespace

void OpenDocument::Save()
{
    switch (doc_->CheckSaveOverOwnFile()) {
    case CVantrelDoc::OwnFileSave::kMay:
        StartSave(path_, nullptr);
        return;
    case CVantrelDoc::OwnFileSave::kElsewhere:
        // Writing the name now would put the document where another program deleted, moved or replaced
        // the file: the user chooses where it goes.
        platform::MessageBox(fileName_ +
                                 " has been deleted, moved or replaced by another program since it was read.\n\n"
                                 "Choose where to save it.",
                             platform::MB_OK | platform::MB_ICONWARNING);
        OnFileSaveAs();
        return;
    case CVantrelDoc::OwnFileSave::kGrown:
        platform::MessageBox(GrownFileText(fileName_), platform::MB_OK | platform::MB_ICONWARNING);
        OnFileSaveAs();
        return;
    case CVantrelDoc::OwnFileSave::kChanged:
        platform::MessageBox(RewrittenFileText(fileName_), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
}

bool OpenDocument::StartSave(const std::string& target, const CParsingRule* newRule, bool nameChecked)
{
    // The completion goes to the main window, which outlives every window of the document: a window
    // closed during the save must not take the save's end with it.
    const platform::WindowHandle mainWindow = owner_.MainWindow();
    if (mainWindow == 0 || !GetDocCommandState(ids::ID_FILE_SAVE_AS, TakeCommandFacts(*doc_)).enabled) {
        return false;
    }
    SaveRequest request = MakeSaveRequest(*doc_, target, newRule);
    request.nameChecked = nameChecked;
    return StartSaveWorker(*doc_, std::move(request), mainWindow);
}

void OpenDocument::OnFileSaveAs()
{
    QStringList types;
    for (const std::string& type : SaveAsFilters(doc_->rule)) {
        types << QString::fromStdString(type);
    }
    const CParsingRule& rule = doc_->rule;
    const auto keepsSeparator = [&rule](const QString& type) {
        const std::optional<std::string> separator = SeparatorOfSaveAsFilter(rule, type.toStdString());
        return !IsOtherSaveAsType(type.toStdString()) && separator.has_value() && separator->empty();
    };
    if (const std::optional<SaveAsChoice> choice = RunSaveAsDialog(MainFrame(), path_, types, keepsSeparator)) {
        SaveAs(choice->path, choice->type);
    }
}

bool OpenDocument::SaveAs(const std::string& chosen, const std::string& filter)
{
    std::string target = chosen;
    // A pattern is no file name: "notes.*" would be written as a file of that name.
    if (target.empty() || HasWildcardName(QString::fromStdString(target))) {
        return false;
    }
    // "Other..." asks for the separator in the parsing-rule dialog.
    const std::optional<std::string> separator = IsOtherSaveAsType(filter)
                                                     ? ChooseSaveAsSeparator(doc_->rule)
                                                     : SeparatorOfSaveAsFilter(doc_->rule, filter);
    if (!separator.has_value()) {
        return false;  // a type that does not fit the rule's kind
    }
    const bool newSeparator = !separator->empty() && *separator != doc_->rule.delimiter;
    if (target == path_ && !newSeparator && !IsModified()) {
        platform::MessageBox("Netheir the file name nor the 'Save as type' have changed.\nCanceling Save As.",
                             platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    std::string extension = platform::ExtensionOf(target);
    for (char& ch : extension) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    const std::string written = newSeparator ? *separator : doc_->rule.delimiter;
    if (extension == ".csv" && written != "," &&
        platform::MessageBox("Warning!\nFile name extension is *.csv but 'Save as type' is not 'CSV'\n\nSave anyway?",
                             platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES) {
        return false;
    }
    // Over its own name: what the name holds now decides (CheckSaveOverOwnFile).
    const CVantrelDoc::OwnFileSave own = target == path_ ? doc_->CheckSaveOverOwnFile()
                                                         : CVantrelDoc::OwnFileSave::kMay;
    if (own == CVantrelDoc::OwnFileSave::kGrown) {
        // As Save does: the user is asked where else to save it.
        platform::MessageBox(GrownFileText(fileName_), platform::MB_OK | platform::MB_ICONWARNING);
        OnFileSaveAs();
        return false;
    }
    if (own == CVantrelDoc::OwnFileSave::kChanged) {
        platform::MessageBox(RewrittenFileText(fileName_), platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // A modified document saved over its own file asks nothing, as Save does; any other target, and the
    // own name holding another file now, is checked as a result file (a bad name is refused, an existing
    // file asked about).
    if ((target != path_ || !IsModified() || own != CVantrelDoc::OwnFileSave::kMay) &&
        !CheckResultFileNames(target, {}, platform::CurrentMessageBoxService())) {
        return false;
    }
    const bool nameChecked = own == CVantrelDoc::OwnFileSave::kMay;
    // Another open document on the target is closed once the new file is in place; one holding work
    // that would be lost is not closed without asking.
    pendingClose_ = 0;
    if (target != path_) {
        for (DocumentRef* other : owner_.Documents()) {
            if (other == this || other->PathName() != target) {
                continue;
            }
            if (!TakeCommandFacts(static_cast<OpenDocument*>(other)->Doc()).ReplaceableByResult() &&
                platform::MessageBox(FormatStd("%s is open with changes that are not saved, or is busy.\n\nReplace "
                                               "it anyway? Its window will be closed.",
                                               target.c_str()),
                                     platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2) !=
                    platform::IDYES) {
                return false;
            }
            pendingClose_ = other->Id();
        }
    }
    if (!newSeparator) {
        return StartSave(target, nullptr, nameChecked);
    }
    CParsingRule rule = doc_->rule;
    rule.delimiter = *separator;
    rule.consecutive = 0;
    rule.qualifier = "{none}";
    rule.enabled = true;
    return StartSave(target, &rule, nameChecked);
}

void OpenDocument::SaveCompleted(bool saved)
{
    const DocumentId close = pendingClose_;
    pendingClose_ = 0;
    if (!saved) {
        return;
    }
    if (doc_->GetPathName() != path_) {
        path_ = doc_->GetPathName();
        fileName_ = platform::FileNamePart(path_);
    }
    RefreshFrameTitles();
    if (close != 0) {
        if (DocumentRef* other = owner_.FindById(close)) {
            other->SetModifiedFlag(false);
            other->OnCloseDocument();
        }
    }
}

OpenDocument::~OpenDocument()
{
    // The source unlinks its views from the document before the document stops its threads and goes.
    source_.reset();
    doc_.reset();
}

void OpenDocument::CreateSource()
{
    source_ = std::make_unique<DocumentGridSource>(*doc_);
    source_->onSaved = [this](bool saved) { SaveCompleted(saved); };
}

std::vector<QMdiSubWindow*> OpenDocument::Frames() const
{
    std::vector<QMdiSubWindow*> frames;
    for (const QPointer<QObject>& frame : frames_) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame.data())) {
            frames.push_back(sub);
        }
    }
    return frames;
}

int64_t OpenDocument::JoinOutputBytes() const
{
    return source_ != nullptr ? source_->JoinOutputBytes() : 0;
}

bool OpenDocument::FrameGone()
{
    return --liveFrames_ <= 0;
}

DocumentId OpenDocument::Id() const
{
    return doc_->DocumentId();
}

std::string OpenDocument::Title() const
{
    return doc_->IsModified() ? fileName_ + " *" : fileName_;
}

void OpenDocument::SetModifiedFlag(bool modified)
{
    // The engine keeps the flag and tells the manager when it changed (ModifiedFlagChanged).
    doc_->SetModifiedFlag(modified);
}

void OpenDocument::RefreshFrameTitles(const QObject* leaving) const
{
    // With more than one window on the document the file name is followed by the window's number, in
    // the order the windows were opened, so that tabs, the Windows list and the main window's title tell
    // them apart; the modified mark comes last ("wide.csv:1 *"). Every one of them shows this title.
    const QString name = QString::fromStdString(fileName_);
    const QString mark = doc_->IsModified() ? QStringLiteral(" *") : QString();
    std::vector<QMdiSubWindow*> frames = Frames();
    std::erase_if(frames, [leaving](const QMdiSubWindow* frame) { return frame == leaving; });
    for (size_t i = 0; i < frames.size(); ++i) {
        const QString number = frames.size() > 1 ? ':' + QString::number(i + 1) : QString();
        frames[i]->setWindowTitle(name + number + mark);
    }
}

void OpenDocument::UpdateAllViews(int hint)
{
    doc_->UpdateAllViews(nullptr, hint);
}

void OpenDocument::SetSelection(const CellRect& rect)
{
    doc_->viewState.selection = CGridSelection(rect.left, rect.top, rect.right, rect.bottom);
    doc_->viewState.shownSelection = doc_->viewState.selection;
}

bool OpenDocument::StoreEditedCell(int column, int row, const std::string& text)
{
    if (!doc_->StoreEditedCell(column, row, text)) {
        return false;
    }
    SetModifiedFlag(true);
    UpdateAllViews(0);
    return true;
}

bool OpenDocument::StartOperation(const std::function<bool(CVantrelDoc& doc, uint64_t completionWindow)>& start)
{
    return start(*doc_, owner_.MainWindow());
}

void OpenDocument::TakeRunCompletion(uint32_t message, int64_t wParam,
                                     std::unique_ptr<platform::MessagePayload> payload)
{
    if (source_ != nullptr) {
        source_->TakeRunCompletion(message, wParam, std::move(payload));
    }
}

bool OpenDocument::ReloadChangedFile(std::string& message)
{
    if (!::ReloadChangedFile(*doc_, message)) {
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool OpenDocument::SaveModified()
{
    if (!doc_->IsModified()) {
        return true;
    }
    const std::string text =
        FormatStd("The following file has been modified by not saved:\n%s\n\nClose without saving?", fileName_.c_str());
    if (platform::MessageBox(text, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2) !=
        platform::IDYES) {
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool OpenDocument::OnCloseDocument()
{
    if (closing_) {
        return true;
    }
    CMainFrame* frame = owner_.Frame();
    CCopyInfo* record = frame != nullptr ? &frame->cutCopy : nullptr;
    const bool named = record != nullptr && record->sourceDocument == Id() && record->HasSource() &&
                       !record->closeAnyway;
    // A run of another document (an operation, a paste) reads this one through a reader of its own,
    // whatever the cut/copy record says.
    if (doc_->sourceUses.load() > 0 || (named && record->inUse)) {
        platform::MessageBox(FormatStd("Unable to close %s.\n\nThe file is still in use as a data source to an "
                                       "ongoing operation. Please try again a bit later.",
                                       Title().c_str()),
                             platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    if (named) {
        record->Reset();
    }
    owner_.CloseDocument(*this);
    return true;
}

// ---- VantrelDocumentManager ----

VantrelDocumentManager::VantrelDocumentManager(DocumentOpener opener) : opener_(std::move(opener))
{
}

VantrelDocumentManager::~VantrelDocumentManager()
{
    DestroyAll();
}

void VantrelDocumentManager::Bind(CVantrelApp* app)
{
    app_ = app;
}

CMainFrame* VantrelDocumentManager::Frame() const
{
    return app_ != nullptr ? app_->MainWindow() : nullptr;
}

CVantrelDoc* VantrelDocumentManager::FindDocumentById(uint64_t id)
{
    auto* document = dynamic_cast<OpenDocument*>(FindById(id));
    return document != nullptr && !document->Closing() ? &document->Doc() : nullptr;
}

CCopyInfo& VantrelDocumentManager::CutCopyRecord()
{
    CMainFrame* frame = Frame();
    return frame != nullptr ? frame->cutCopy : framelessCutCopy_;
}

void VantrelDocumentManager::EnsureGridHost()
{
    if (!gridHost_ && Frame() != nullptr) {
        gridHost_ = std::make_unique<MainFrameGridHost>(*Frame(), app_->settings);
        LinkPropertiesPane(*Frame(), *gridHost_);
    }
}

void VantrelDocumentManager::DestroyAll()
{
    // Taken out of the list first: a frame's end would otherwise bury its document in the middle of this.
    std::vector<std::unique_ptr<OpenDocument>> all = std::move(documents_);
    documents_.clear();
    // A paste between files reads its source on the target's worker: every worker stops before any
    // document goes.
    for (const auto& document : all) {
        document->Doc().StopOperation();
    }
    for (const auto& document : all) {
        document->SetClosing();
        for (QMdiSubWindow* frame : document->Frames()) {
            delete frame;
        }
    }
    all.clear();
    gridHost_.reset();
}

std::vector<DocumentRef*> VantrelDocumentManager::Documents()
{
    std::vector<DocumentRef*> open;
    for (const auto& document : documents_) {
        if (!document->Closing()) {
            open.push_back(document.get());
        }
    }
    return open;
}

std::vector<std::string> VantrelDocumentManager::UnreplaceablePaths()
{
    std::vector<std::string> paths;
    for (const auto& document : documents_) {
        if (!document->Closing() && !TakeCommandFacts(document->Doc()).ReplaceableByResult()) {
            paths.push_back(document->PathName());
        }
    }
    return paths;
}

OpenDocument* VantrelDocumentManager::FindDocumentByPath(const std::string& path)
{
    for (const auto& document : documents_) {
        if (!document->Closing() && SameDocumentPath(document->PathName(), path)) {
            return document.get();
        }
    }
    return nullptr;
}

OpenDocument* VantrelDocumentManager::FindDocument(const CVantrelDoc& doc)
{
    for (const auto& document : documents_) {
        if (&document->Doc() == &doc) {
            return document.get();
        }
    }
    return nullptr;
}

DocumentRef* VantrelDocumentManager::OpenDocumentFile(const std::string& path)
{
    const std::string fullPath = Normalised(path);
    if (OpenDocument* open = FindDocumentByPath(fullPath)) {
        if (CMainFrame* frame = Frame()) {
            frame->ActivateDocumentFrame(open);
        }
        if (app_ != nullptr) {
            app_->AddToRecentFileList(open->PathName());
        }
        return open;
    }
    if (!opener_) {
        return nullptr;
    }
    controlKeyAtOpen_ = (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
    auto document = std::make_unique<OpenDocument>(*this, fullPath);
    const bool opened = opener_(document->Doc(), fullPath, controlKeyAtOpen_);
    controlKeyAtOpen_ = false;
    if (!opened) {
        return nullptr;
    }
    document->CreateSource();
    OpenDocument* result = document.get();
    documents_.push_back(std::move(document));
    if (app_ != nullptr) {
        app_->AddToRecentFileList(fullPath);
        RememberFileFolder(fullPath);
    }
    CMainFrame* frame = Frame();
    if (frame != nullptr) {
        // The activations that creating the new window brings leave the panes alone ...
        frame->ActivationSkipCount = 2;
    }
    const QMdiSubWindow* sub = CreateFrame(*result);
    if (frame != nullptr && sub != nullptr && gridHost_) {
        // ... and the File Properties pane then shows the opened document, once. What the window's
        // creation left of the count is dropped, so the user's next switch between windows refreshes.
        frame->ActivationSkipCount = 0;
        if (gridHost_->PropertiesDocument() != result->Source()) {
            gridHost_->ShowDocumentProperties(result->Source());
        }
        // The status bar too: the new window's focus came while the activations were skipped, and the
        // text of the window it covers would otherwise stay.
        gridHost_->ShowSelectionStatus(result->Source());
    }
    return result;
}

QMdiSubWindow* VantrelDocumentManager::CreateFrame(OpenDocument& document)
{
    CMainFrame* frame = Frame();
    if (frame == nullptr || document.Source() == nullptr) {
        return nullptr;
    }
    EnsureGridHost();
    OpenDocument* target = &document;
    auto* child = new DocumentChildFrame(document, app_->settings, gridHost_.get(),
                                         [this, target] { FrameDestroyed(target); });
    document.FrameBorn();
    child->FollowActivation(frame->MdiArea());
    QMdiSubWindow* sub = frame->MdiArea()->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose, true);
    sub->installEventFilter(new FrameCloseFilter(*this, document.Id(), sub));
    document.AddFrame(sub);
    document.RefreshFrameTitles();
    // The windows left are numbered again once this one has gone (one left shows the plain title).
    connect(sub, &QObject::destroyed, this, [this, id = document.Id()](QObject* gone) {
        if (auto* open = dynamic_cast<OpenDocument*>(FindById(id))) {
            open->RefreshFrameTitles(gone);
        }
    });
    // Tabbed windows fill the document area, also when it is not on screen yet (a file of the command
    // line opens before the main window shows).
    sub->showMaximized();
    frame->MdiArea()->setActiveSubWindow(sub);
    child->FirstView()->setFocus();
    return sub;
}

void VantrelDocumentManager::FrameDestroyed(OpenDocument* document)
{
    const bool last = document->FrameGone();
    if (last && document->Closing()) {
        Bury(document);
    }
}

void VantrelDocumentManager::Bury(OpenDocument* document)
{
    const auto it = std::find_if(documents_.begin(), documents_.end(),
                                 [document](const std::unique_ptr<OpenDocument>& d) { return d.get() == document; });
    if (it != documents_.end()) {
        std::unique_ptr<OpenDocument> gone = std::move(*it);
        documents_.erase(it);
        gone.reset();
    }
}

void VantrelDocumentManager::CloseDocument(OpenDocument& document)
{
    CVantrelDoc& doc = document.Doc();
    // No scan thread may still work on the document: the scan stops after its current block.
    doc.StopScanThread();
    if (doc.StopOperation()) {
        doc.operationCode = OP_NONE;
    }
    if (gridHost_ && document.Source() != nullptr && gridHost_->PropertiesDocument() == document.Source()) {
        gridHost_->ShowDocumentProperties(nullptr);
    }
    // With a structural edit pending the side-car keeps the file's state as last saved.
    const bool structuralEdit = doc.overlay.MapActive();
    if (!structuralEdit && doc.mainFile.IsOpen()) {
        RunPrompts(doc.SaveContextFileOrWarn(), platform::ShowMessageBox);
    }
    document.SetClosing();
    if (document.LiveFrames() <= 0) {
        Bury(&document);
        return;
    }
    // The windows go once control is back in the event loop (a close may come from inside one of the
    // document's own views); the document goes with its last window.
    for (QMdiSubWindow* frame : document.Frames()) {
        frame->hide();
        if (CMainFrame* main = Frame()) {
            main->MdiArea()->removeSubWindow(frame);
        }
        frame->deleteLater();
    }
}

// ---- ShellServices ----

const AppSettings& VantrelDocumentManager::Settings() const
{
    return app_ != nullptr ? app_->settings : defaultSettings_;
}

platform::WindowHandle VantrelDocumentManager::MainWindow() const
{
    CMainFrame* frame = Frame();
    return frame != nullptr ? frame->Handle() : 0;
}

void VantrelDocumentManager::RefreshPropertiesPane(CVantrelDoc& doc)
{
    OpenDocument* document = FindDocument(doc);
    if (gridHost_ && document != nullptr && document->Source() != nullptr &&
        gridHost_->PropertiesDocument() == document->Source()) {
        gridHost_->ShowDocumentProperties(document->Source());
    }
}

void VantrelDocumentManager::BookmarksCleared(CVantrelDoc& doc)
{
    // Called before the bookmarks go: the pane drops its rows (a refresh would list them again).
    CMainFrame* frame = Frame();
    if (frame != nullptr && frame->PropertiesWnd() != nullptr) {
        frame->PropertiesWnd()->RemoveBookmarkProperties(doc);
    }
}

void VantrelDocumentManager::ModifiedFlagChanged(CVantrelDoc& doc)
{
    if (OpenDocument* document = FindDocument(doc)) {
        document->RefreshFrameTitles();
    }
}

void VantrelDocumentManager::RememberFileFolder(const std::string& path)
{
    if (app_ != nullptr) {
        app_->RememberFileFolder(path);
    }
}

void VantrelDocumentManager::AddToRecentFileList(const std::string& path)
{
    if (app_ != nullptr) {
        app_->AddToRecentFileList(path);
    }
}

void VantrelDocumentManager::CommitBookmarkLabels(CVantrelDoc& doc)
{
    CMainFrame* frame = Frame();
    if (frame != nullptr && frame->PropertiesWnd() != nullptr) {
        frame->PropertiesWnd()->CommitBookmarkLabels(doc);
    }
}

void VantrelDocumentManager::ShowStatusText(const std::string& text)
{
    CMainFrame* frame = Frame();
    if (frame == nullptr) {
        return;
    }
    if (text.empty()) {
        frame->ResetStatusText();
    } else {
        frame->SetStatusText(QString::fromStdString(text));
    }
}

CVantrelDoc* VantrelDocumentManager::FindOpenDocument(const std::string& path)
{
    OpenDocument* document = FindDocumentByPath(path);
    return document != nullptr ? &document->Doc() : nullptr;
}

// ---- references to other open documents ----

namespace {

bool ReadWholeNumber(std::string_view text, int64_t& value)
{
    value = 0;
    if (text.empty()) {
        return true;  // an empty piece reads as 0
    }
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        value = INT64_MAX;
        return true;
    }
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Why the column text of a reference to a document of `columnCount` columns is refused; empty when it is
// good. Mode 1 (a filter's list): column numbers separated by commas; otherwise (join matching rows) one
// number, a fraction allowed ("2.5" is column 2), with nothing after it.
std::string ReferencedColumnsError(int mode, const std::string& columns, int32_t columnCount)
{
    if (mode == 1) {
        if (columns.find_first_not_of("0123456789,") != std::string::npos) {
            return "\nReference to a column must be a number.";
        }
        if (columns.empty()) {
            return {};
        }
        std::vector<std::string> pieces;
        SplitString(columns, ",", pieces, kSplitKeepAll);
        for (const std::string& piece : pieces) {
            int64_t number = 0;
            ReadWholeNumber(piece, number);
            if (number < 1 || number > columnCount) {
                return "\nReference to a column out of range.";
            }
        }
        return {};
    }
    double number = 0;
    const char* begin = columns.data();
    const char* end = begin + columns.size();
    const auto [ptr, ec] = std::from_chars(begin, end, number);
    if (columns.empty() || ec != std::errc() || ptr != end) {
        return "\nSelected column must be a number.";
    }
    if (!(number >= 1.0) || static_cast<int64_t>(std::min(number, 4e18)) > columnCount) {
        return "\nSelected column out of range.";
    }
    return {};
}

// Why the referenced document cannot be read now (its scan unfinished, unsaved edits) or its columns
// are refused; empty when it can serve.
std::string ReferencedDocumentError(int mode, OpenDocument& document, const std::string& columns)
{
    bool complete = false;
    int32_t columnCount = 0;
    {
        const DocumentIndex::SnapshotPtr index = document.Doc().fileIndex.Snap();
        complete = index->scanComplete && index->scanState != SCAN_RUNNING;
        columnCount = index->columnCount;
    }
    if (!complete) {
        return mode == 1 ? "\nReferenced file has not been fully scanned, first complete the scan then try again."
                         : "\nSelected file has not been fully scanned, first complete the scan then try again.";
    }
    if (document.IsModified()) {
        return mode == 1 ? "\nReferenced file has been modified, first save the file then try again."
                         : "\nSelected file has been modified, first save the file then try again.";
    }
    return ReferencedColumnsError(mode, columns, columnCount);
}

}  // namespace

OpenDocument* VantrelDocumentManager::ResolveReference(int mode, const std::string& sourcePath,
                                                       const std::string& reference, const std::string& columns,
                                                       std::string& error)
{
    OpenDocument* found = nullptr;
    int matches = 0;
    const bool pathLike = !reference.empty() && !platform::IsRelative(reference);
    for (DocumentRef* ref : Documents()) {
        auto* document = static_cast<OpenDocument*>(ref);
        const bool byTitle = reference == document->FileName();
        const bool byPath = pathLike && SameDocumentPath(reference, document->PathName());
        if (!byTitle && !byPath) {
            continue;
        }
        if (++matches == 2) {
            error = "\nAmbiguous reference to a file, use full path for file name.";
            return nullptr;
        }
        if (SameDocumentPath(document->PathName(), sourcePath)) {
            error = mode == 1 ? "\nCircular reference found, you must reference a file other than the source file."
                              : "\nCircular reference found, you must select a file other than the source file.";
            return nullptr;
        }
        std::string refused = ReferencedDocumentError(mode, *document, columns);
        if (!refused.empty()) {
            error = std::move(refused);
            return nullptr;
        }
        found = document;
    }
    if (found == nullptr) {
        error = mode == 1 ? kMsgFileNotOpen : "\nFile must be opened in Vantrel before rows can be joined.";
    }
    return found;
}

std::optional<ReferencedDocument>
VantrelDocumentManager::ResolveReferencedDocument(int mode, const std::string& sourcePath, const std::string& fileName,
                                                  const std::string& columnList, std::string& detail)
{
    OpenDocument* document = ResolveReference(mode, sourcePath, fileName, columnList, detail);
    if (document == nullptr) {
        return std::nullopt;
    }
    ReferencedDocument result;
    result.fullPath = document->PathName();
    const DocumentIndex::SnapshotPtr index = document->Doc().fileIndex.Snap();
    result.rowCount = index->rowCount;
    return result;
}
