// The launchers of sort, split on values, de-duplication, shuffle, N random rows and every Nth row.
#include "shell/row_operation_commands.h"

#include <QFileDialog>

#include <memory>
#include <new>

#include "dialogs/file_dedup_dlg.h"
#include "dialogs/file_sort_dlg.h"
#include "engine/document/column_values.h"
#include "engine/document/document_commands.h"
#include "engine/document/selected_columns.h"
#include "operations/shared/row_operation_requests.h"
#include "operations/shared/shuffle_dedup_launch.h"
#include "operations/sort_split/sort_split_body.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/vantrel_app.h"

namespace {

// The dialogs put in place by ScopedRowOperationDialogs. While this is null, DialogsFor falls back
// to the Qt dialogs. The pointer is not owned here.
RowOperationDialogs* gDialogs = nullptr;

// Returns the installed dialogs when a scope has put some in place. Otherwise it returns one
// function-static QtRowOperationDialogs, which is reassigned on every call so that it works over
// the asking manager's application.
RowOperationDialogs& DialogsFor(VantrelDocumentManager& manager)
{
    if (gDialogs != nullptr) {
        return *gDialogs;
    }
    // Built once with no application; the next line rebinds it before every use.
    static QtRowOperationDialogs program(nullptr);
    program = QtRowOperationDialogs(manager.App());
    return program;
}

// Without an application the callback stays empty, and the dialogs then get no browser. The lambda
// keeps the raw application pointer, so the application must outlive the dialog that holds it.
BrowseForFileFn FileBrowser(CVantrelApp* app)
{
    if (app == nullptr) {
        return {};
    }
    return [app](std::string& path, const std::string& filter) { return app->BrowseForFile(path, filter, false); };
}

// The main window is the dialogs' parent; with no application they open without a parent.
QWidget* DialogParent(CVantrelApp* app)
{
    return app != nullptr ? app->MainWindow() : nullptr;
}

// The open documents a result may not replace: those modified or busy in any way
// (VantrelDocumentManager::UnreplaceablePaths; `all`: every open document, for results that are never
// reopened in place).
std::vector<std::string> ProtectedOpenPaths(VantrelDocumentManager& manager, bool all)
{
    if (!all) {
        return manager.UnreplaceablePaths();
    }
    // With `all` set, the path of every open document is listed, whether or not it is modified or
    // busy.
    std::vector<std::string> paths;
    for (DocumentRef* open : manager.Documents()) {
        paths.push_back(open->PathName());
    }
    return paths;
}

// Packs the view state, the ColRowInitialization setting and the row count into the one input that
// GetSelectedColumns and GetSelectedColumnsText both take.
SelectedColumnsInput SelectionOf(CVantrelDoc& doc, const VantrelDocumentManager& manager)
{
    return SelectionInputOf(doc.viewState, manager.Settings().ColRowInitialization, doc.fileIndex.RowCount());
}

void PrepareAndStartSort(OpenDocument& document, VantrelDocumentManager& manager, bool splitOnValues)
{
    CVantrelDoc& doc = document.Doc();
    const DocumentIndex::RowsColumns counts = doc.fileIndex.RowsAndColumns();
    // Two sample rows, each as wide as the file. A negative column count is raised to 0 first, so
    // -1 gives empty rows rather than a huge size_t.
    SampleRows sampleRows(2, std::vector<std::string>(static_cast<size_t>(std::max(counts.columns, 0))));
    if (!GetSampleRows(doc, sampleRows)) {
        return;  // the file holds fewer than two rows
    }
    std::unique_ptr<CFileSortInfo> request = MakeSortRequest(doc, splitOnValues);
    // A split is asked for with 1 and a sort with 3. The split dialog then uses only the first
    // column, or 0 when nothing is selected.
    const std::vector<int32_t> preselected = GetSelectedColumns(SelectionOf(doc, manager), splitOnValues ? 1 : 3);
    RowOperationDialogs& dialogs = DialogsFor(manager);
    // Only the sort dialog gets the unreplaceable paths to check result names against; the split
    // dialog gets none.
    const bool accepted = splitOnValues ? dialogs.EditSplitOnValues(*request, sampleRows, doc.viewState.freezeFirstRow,
                                                                    preselected.empty() ? 0 : preselected[0])
                                        : dialogs.EditSort(*request, sampleRows, doc.viewState.freezeFirstRow,
                                                           preselected, ProtectedOpenPaths(manager, false));
    if (!accepted) {
        return;
    }
    // Split results are never reloaded in place, so no open document may be one of them.
    std::vector<std::string> openPaths = ProtectedOpenPaths(manager, splitOnValues);
    // The protected paths are gathered again after the modal dialog has closed, not reused from
    // the list the dialog saw. The request is moved into the body here, so it must not be touched
    // after this call.
    doc.LaunchOperation(OP_SORT, manager.MainWindow(), MakeSortBody(std::move(request), doc, std::move(openPaths)));
}

// A request that cannot be built (the sample rows of a very wide file, the dialog's lists, the worker's
// start) ends the command with the memory message; nothing has started then.
void SortOrSplitOnValues(OpenDocument& document, VantrelDocumentManager& manager, bool splitOnValues)
{
    // Only std::bad_alloc is turned into the message; any other exception leaves the command.
    try {
        PrepareAndStartSort(document, manager, splitOnValues);
    } catch (const std::bad_alloc&) {
        platform::MessageBox("Operation canceled, not enough memory available.", platform::MB_OK);
    }
}

// Builds the request, the header-name map and the selected-columns text. Only after OK does
// CompleteDedupRequest fill in the rest from the document, and then the operation starts.
void DeduplicateOnColumns(OpenDocument& document, VantrelDocumentManager& manager)
{
    CVantrelDoc& doc = document.Doc();
    const DocumentIndex::RowsColumns counts = doc.fileIndex.RowsAndColumns();
    std::unique_ptr<CFileExtractInfo> request = MakeDedupRequest(doc);
    ColumnNameMap names;
    GetColumnNameMap(doc, names);
    const std::string columnsText = GetSelectedColumnsText(SelectionOf(doc, manager), true);
    // The dialog gets the row and column counts taken before it opened.
    if (!DialogsFor(manager).EditDeduplicate(*request, names, counts.columns, counts.rows, columnsText,
                                             ProtectedOpenPaths(manager, false))) {
        return;
    }
    CompleteDedupRequest(*request, doc);
    LaunchDeduplicate(doc, std::move(request), manager.MainWindow());
}

// Fills the record shared by the three row-draw commands: mode 0 every Nth row, 1 N random rows, 2
// shuffle. It returns the dialog's answer. header, n and resultPath hold the user's choices only
// when the answer is true.
bool AskRowDraw(OpenDocument& document, VantrelDocumentManager& manager, int mode, RowDrawDialogRequest& fields)
{
    CVantrelDoc& doc = document.Doc();
    fields.mode = mode;
    fields.rowCount = doc.fileIndex.RowCount();
    fields.header = doc.viewState.freezeFirstRow;
    fields.sourcePath = doc.GetPathName();
    // The browse filter comes from the document's parsing rule (argument 1).
    fields.fileFilter = doc.rule.GetFileDialogFilter(1);
    fields.protectedPaths = ProtectedOpenPaths(manager, false);
    return DialogsFor(manager).EditRowDraw(fields);
}

void ShuffleOrRandomRows(OpenDocument& document, VantrelDocumentManager& manager, bool allRows)
{
    RowDrawDialogRequest fields;
    // allRows picks mode 2 (shuffle all rows); otherwise mode 1 (N random rows).
    if (!AskRowDraw(document, manager, allRows ? 2 : 1, fields)) {
        return;
    }
    CVantrelDoc& doc = document.Doc();
    // fields.n is passed in both modes. For a shuffle it holds the dialog's randomRows, because
    // EditRowDraw reads nthRow only in mode 0.
    LaunchShuffleOrRandomRows(doc, MakeRandomRowsInfo(doc, allRows, fields.header, fields.n, fields.resultPath),
                              manager.MainWindow());
}

void ExtractEveryNthRow(OpenDocument& document, VantrelDocumentManager& manager)
{
    RowDrawDialogRequest fields;
    if (!AskRowDraw(document, manager, 0, fields)) {
        return;
    }
    CVantrelDoc& doc = document.Doc();
    std::unique_ptr<CFileExtractInfo> request = MakeEveryNthRequest(doc, fields.n, fields.header, fields.resultPath);
    // A null request means it could not be built from the user's values; a warning is shown and
    // nothing starts.
    if (!request) {
        platform::MessageBox(kEveryNthFilterError, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // Unlike the sort, this launch reuses the protected paths collected before the dialog opened.
    LaunchExtractRequest(doc, std::move(request), fields.protectedPaths, manager.MainWindow());
}

}  // namespace

// ---- the program's dialogs ----

bool QtRowOperationDialogs::EditSort(CFileSortInfo& request, const SampleRows& sampleRows, bool header,
                                     const std::vector<int32_t>& preselected,
                                     const std::vector<std::string>& protectedPaths)
{
    CFileSortDlg dialog(request, sampleRows, header, preselected, protectedPaths, platform::CurrentMessageBoxService(),
                        app_, DialogParent(app_));
    // Set after construction; it stays empty when there is no application.
    dialog.browseForFile = FileBrowser(app_);
    return dialog.exec() == QDialog::Accepted;
}

bool QtRowOperationDialogs::EditSplitOnValues(CFileSortInfo& request, const SampleRows& sampleRows, bool header,
                                              int32_t preselected)
{
    if (app_ == nullptr) {
        return false;  // the recent folders live in the application's store
    }
    // The split dialog takes the application's store for its recent folders, so it cannot be shown
    // without an application.
    CFileSplitOnValueDlg dialog(request, sampleRows, header, preselected, app_->Store(),
                                platform::CurrentMessageBoxService(), app_, DialogParent(app_));
    return dialog.exec() == QDialog::Accepted;
}

bool QtRowOperationDialogs::EditDeduplicate(CFileExtractInfo& request, const ColumnNameMap& headerNames,
                                            int32_t columns, int32_t rows, const std::string& columnsText,
                                            const std::vector<std::string>& protectedPaths)
{
    // The header names are passed by pointer. They outlive the dialog because exec runs modally
    // inside this call.
    CFileDeDupDlg dialog(&headerNames, columns, rows, request, columnsText, protectedPaths,
                         platform::CurrentMessageBoxService(), app_, DialogParent(app_));
    dialog.browseForFile = FileBrowser(app_);
    return dialog.exec() == QDialog::Accepted;
}

bool QtRowOperationDialogs::EditRowDraw(RowDrawDialogRequest& request)
{
    // The record is copied into the dialog's fields. header becomes the dialog's 0/1 int, and the
    // record is changed only after OK.
    CGeneric1Dlg dialog(platform::CurrentMessageBoxService(), app_, DialogParent(app_));
    dialog.mode = request.mode;
    dialog.rowCount = request.rowCount;
    dialog.header = request.header ? 1 : 0;
    dialog.sourcePath = request.sourcePath;
    dialog.fileFilter = request.fileFilter;
    dialog.protectedPaths = request.protectedPaths;
    dialog.browseForFile = FileBrowser(app_);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    request.header = dialog.header != 0;
    // Mode 0 takes N from the every-Nth field; modes 1 and 2 both take it from the random-rows
    // field.
    request.n = request.mode == 0 ? dialog.nthRow : dialog.randomRows;
    request.resultPath = dialog.resultPath;
    return true;
}

// Keeps the previously installed pointer so scopes can nest. Each destructor restores its
// predecessor, so scopes must end in the reverse order they began.
ScopedRowOperationDialogs::ScopedRowOperationDialogs(RowOperationDialogs* dialogs) : previous_(gDialogs)
{
    gDialogs = dialogs;
}

ScopedRowOperationDialogs::~ScopedRowOperationDialogs()
{
    gDialogs = previous_;
}

void RegisterRowOperationCommands(OpenDocument& document, VantrelDocumentManager& manager)
{
    // The handlers keep raw pointers to the document and the manager, so both must outlive the
    // registrations.
    OpenDocument* d = &document;
    VantrelDocumentManager* m = &manager;
    // Makes an update handler for `id`: disabled while the document is closing, otherwise enabled
    // as GetDocCommandState judges a fresh snapshot of the document's facts.
    const auto enabledBy = [d](int id) {
        return [d, id](CommandUI& ui) {
            ui.Enable(!d->Closing() && GetDocCommandState(id, TakeCommandFacts(d->Doc())).enabled);
        };
    };
    // Each command asks its enabling again before it starts: a shortcut may arrive between two idle updates.
    const auto guarded = [d](int id, std::function<void()> run) {
        return [d, id, run = std::move(run)] {
            if (!d->Closing() && GetDocCommandState(id, TakeCommandFacts(d->Doc())).enabled) {
                run();
            }
        };
    };
    using namespace ids;
    // Each command uses one id for its guard and for its update handler, so the check at run time
    // matches the state the UI shows.
    d->Commands().On(ID_FILE_SORT, guarded(ID_FILE_SORT, [d, m] { SortOrSplitOnValues(*d, *m, false); }),
                     enabledBy(ID_FILE_SORT));
    d->Commands().On(ID_FILE_SPLIT_ON_VALUE,
                     guarded(ID_FILE_SPLIT_ON_VALUE, [d, m] { SortOrSplitOnValues(*d, *m, true); }),
                     enabledBy(ID_FILE_SPLIT_ON_VALUE));
    d->Commands().On(ID_FILE_DEDUP, guarded(ID_FILE_DEDUP, [d, m] { DeduplicateOnColumns(*d, *m); }),
                     enabledBy(ID_FILE_DEDUP));
    d->Commands().On(ID_FILE_EXTRACT_N_RANDOM,
                     guarded(ID_FILE_EXTRACT_N_RANDOM, [d, m] { ShuffleOrRandomRows(*d, *m, false); }),
                     enabledBy(ID_FILE_EXTRACT_N_RANDOM));
    d->Commands().On(ID_FILE_RANDOMIZE_ROWS,
                     guarded(ID_FILE_RANDOMIZE_ROWS, [d, m] { ShuffleOrRandomRows(*d, *m, true); }),
                     enabledBy(ID_FILE_RANDOMIZE_ROWS));
    d->Commands().On(ID_FILE_EXTRACT_EVERY_NTH,
                     guarded(ID_FILE_EXTRACT_EVERY_NTH, [d, m] { ExtractEveryNthRow(*d, *m); }),
                     enabledBy(ID_FILE_EXTRACT_EVERY_NTH));
}
