/*
 * Runs the Split Equally command. RegisterSplitEquallyCommand binds ID_FILE_SPLIT on a document to
 * a handler and an enabling check. SplitFileEqually gathers the row and column counts, header
 * names and selection texts, shows the dialog and, after OK, hands the filled request, the open
 * documents' paths and the main window to LaunchSplitEqually. DialogFor returns the replacement
 * set by a ScopedSplitEquallyDialog when one is in place, otherwise a function-static Qt dialog
 * bound to the manager's application. The replacement lives in the file-scope pointer gDialog,
 * which each scope restores when destroyed, so nested scopes must end in reverse order.
 */
#include "shell/split_equally_command.h"

#include <memory>

#include "dialogs/file_split_dlg.h"
#include "engine/document/column_values.h"
#include "engine/document/document_commands.h"
#include "engine/document/selected_columns.h"
#include "operations/split_equally/split_equally.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/vantrel_app.h"

namespace {

// The dialog put in by the innermost live ScopedSplitEquallyDialog; null means the program's Qt
// dialog is used.
SplitEquallyDialog* gDialog = nullptr;

SplitEquallyDialog& DialogFor(VantrelDocumentManager& manager)
{
    if (gDialog != nullptr) {
        return *gDialog;
    }
    // Built once with no application, then reassigned on each call so that it refers to the given
    // manager's application.
    static QtSplitEquallyDialog program(nullptr);
    program = QtSplitEquallyDialog(manager.App());
    return program;
}

// The open documents the parts may not replace: parts are never reloaded in place, so every open one.
std::vector<std::string> OpenPaths(VantrelDocumentManager& manager)
{
    std::vector<std::string> paths;
    for (DocumentRef* open : manager.Documents()) {
        paths.push_back(open->PathName());
    }
    return paths;
}

}  // namespace

bool QtSplitEquallyDialog::EditSplit(FileSplitInfo& request, const ColumnNameMap& headerNames, int32_t columns,
                                     int32_t rows, const std::string& columnsText, const std::string& rowsText)
{
    if (app_ == nullptr) {
        return false;  // the recent folders live in the application's store
    }
    CFileSplitDlg dialog(&headerNames, columns, rows, columnsText, rowsText, request, app_->Store(),
                         platform::CurrentMessageBoxService(), app_, app_->MainWindow());
    return dialog.exec() == QDialog::Accepted;
}

// Saves the replacement in place so the destructor can restore it, which lets scopes nest.
ScopedSplitEquallyDialog::ScopedSplitEquallyDialog(SplitEquallyDialog* dialog) : previous_(gDialog)
{
    gDialog = dialog;
}

ScopedSplitEquallyDialog::~ScopedSplitEquallyDialog()
{
    gDialog = previous_;
}

void SplitFileEqually(OpenDocument& document, VantrelDocumentManager& manager)
{
    CVantrelDoc& doc = document.Doc();
    // The index yields rows first, then columns; both feed the selection texts and the dialog.
    const auto [rows, columns] = doc.fileIndex.RowsAndColumns();
    ColumnNameMap names;
    GetColumnNameMap(doc, names);
    const SelectedColumnsInput input = SelectionInputOf(doc.viewState, manager.Settings().ColRowInitialization, rows,
                                                        columns);
    const std::string columnsText = GetSelectedColumnsText(input, true);
    const std::string rowsText = GetSelectedRowsText(input, true);
    auto request = std::make_unique<FileSplitInfo>();
    request->sourcePath = doc.GetPathName();
    // Cancel, or a Qt dialog with no application, returns before anything starts; the request is
    // only handed to the split after OK.
    if (!DialogFor(manager).EditSplit(*request, names, columns, rows, columnsText, rowsText)) {
        return;
    }
    LaunchSplitEqually(doc, std::move(request), OpenPaths(manager), manager.MainWindow());
}

void RegisterSplitEquallyCommand(OpenDocument& document, VantrelDocumentManager& manager)
{
    // Raw pointers captured by the lambdas are dereferenced each time the command runs or updates,
    // so the document and manager must outlive the registration.
    OpenDocument* d = &document;
    VantrelDocumentManager* m = &manager;
    const auto enabled = [d] {
        return !d->Closing() && GetDocCommandState(ids::ID_FILE_SPLIT, TakeCommandFacts(d->Doc())).enabled;
    };
    // The command asks its enabling again before it starts: a shortcut may arrive between two idle updates.
    d->Commands().On(
        ids::ID_FILE_SPLIT,
        [d, m, enabled] {
            if (enabled()) {
                SplitFileEqually(*d, *m);
            }
        },
        [enabled](CommandUI& ui) { ui.Enable(enabled()); });
}
