// Find and replace in a grid view: the dialog, the launch of the search on the document's worker, the
// Replace command and the summary or the found cell at the end.
#include "shell/vantrel_view_find.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "dialogs/find_dlg.h"
#include "dialogs/occurrences_dlg.h"
#include "engine/common/string_utils.h"
#include "engine/document/column_values.h"
#include "engine/document/document_commands.h"
#include "engine/document/selected_columns.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/writing/output_row.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "platform/messaging.h"
#include "platform/settings_store.h"
#include "shell/document_grid_source.h"
#include "shell/find_match_pane.h"
#include "shell/vantrel_view.h"

namespace {

// Both stay null until SetFindDialogServices is called; a null store falls back to DialogStore's
// static store, and a null help service is passed to the dialog as is.
platform::SettingsStore* gStore = nullptr;
HelpService* gHelp = nullptr;

// Without an installed store, every dialog shares the one function-local MemorySettingsStore.
platform::SettingsStore& DialogStore()
{
    if (gStore != nullptr) {
        return *gStore;
    }
    static platform::MemorySettingsStore memory;
    return memory;
}

// The request goes to the dialog by reference: OnEditFind reads its column and row ranges
// afterwards. On a cancel, call is left untouched.
bool OpenFindDialog(FindDialogCall& call, FindRequest& request)
{
    CFindDlg dialog(call.path, &call.names, call.columns, call.rows, request, call.selectedColumns, call.selectedRows,
                    DialogStore(), platform::CurrentMessageBoxService(), gHelp);
    dialog.searchFrom = call.searchFrom;
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    call.replaceAll = dialog.replaceAll;
    call.state = dialog.state;
    call.parsed = dialog.parsed;
    return true;
}

void ShowOccurrencesDialog(const FindSummary& summary)
{
    COccurrencesDlg dialog(platform::CurrentMessageBoxService());
    dialog.heading = QString::fromStdString(summary.heading);
    dialog.fileSearched = QString::fromStdString(summary.file);
    dialog.itemSearched = QString::fromStdString(summary.item);
    dialog.options = QString::fromStdString(summary.options);
    dialog.rowsSearched = QString::fromStdString(summary.rowsSearched);
    dialog.totalLabel = QString::fromStdString(summary.totalLabel);
    dialog.total = QString::fromStdString(summary.total);
    dialog.success = summary.success;
    dialog.DoModal();
}

}  // namespace

void SetFindDialogServices(platform::SettingsStore* store, HelpService* help)
{
    gStore = store;
    gHelp = help;
}

// The facts lambda gives each command its enabling. Every find command needs an idle document
// whose scan is complete, with at least one row and not customised. Find Next, Replace and Replace
// All also need request_.found. Replace and Replace All also need replacement text or the blank
// option.
ViewFind::ViewFind(CVantrelView& view) : view_(view), opener_(OpenFindDialog), summary_(ShowOccurrencesDialog)
{
    CommandMap& map = view_.Commands();
    const auto facts = [this](CommandUI& ui, bool needsMatch, bool needsReplacement) {
        CVantrelDoc* doc = Doc();
        if (doc == nullptr) {
            ui.Enable(false);
            return;
        }
        const DocCommandFacts f = TakeCommandFacts(*doc);
        bool on = f.Idle() && f.scanComplete && f.rowCount > 0 && !f.customised;
        if (needsMatch) {
            on = on && request_.found;
        }
        if (needsReplacement) {
            on = on && (!request_.replaceText.empty() || request_.replaceWithBlank);
        }
        ui.Enable(on);
    };
    map.On(
        ids::ID_EDIT_FIND, [this] { OnEditFind(); }, [facts](CommandUI& ui) { facts(ui, false, false); });
    map.On(
        ids::ID_EDIT_FIND_NEXT, [this] { OnFindNext(); }, [facts](CommandUI& ui) { facts(ui, true, false); });
    // Find Previous is registered with no action and is always disabled.
    map.On(
        ids::ID_EDIT_FIND_PREVIOUS, [] {}, [](CommandUI& ui) { ui.Enable(false); });
    map.On(
        ids::ID_EDIT_FIND_REPLACE, [this] { OnReplace(); }, [facts](CommandUI& ui) { facts(ui, true, true); });
    map.On(
        ids::ID_EDIT_FIND_REPLACE_ALL, [this] { OnReplaceAll(); }, [facts](CommandUI& ui) { facts(ui, true, true); });
}

// Null when the view's source is not document-backed; every command handler checks for that first.
CVantrelDoc* ViewFind::Doc() const
{
    auto* source = dynamic_cast<DocumentGridSource*>(view_.Document());
    return source != nullptr ? &source->Document() : nullptr;
}

bool ViewFind::CanStart() const
{
    CVantrelDoc* doc = Doc();
    return doc != nullptr && TakeCommandFacts(*doc).Idle();
}

// A run needs the main window, since the completion is posted there. The wait cursor is cleared
// here if StartFindReplace did not start; otherwise OnFindDone clears it. awaiting_ tells
// OnFindDone that this view started the run.
void ViewFind::Start()
{
    CVantrelDoc* doc = Doc();
    if (doc == nullptr) {
        return;
    }
    // The end goes to the main window, which hands it to this view, or to another view of the document
    // when this one closed meanwhile.
    ShellServices* shell = doc->Shell();
    const platform::WindowHandle mainWindow = shell != nullptr ? shell->MainWindow() : 0;
    if (mainWindow == 0) {
        return;
    }
    view_.setCursor(Qt::WaitCursor);
    awaiting_ = StartFindReplace(*doc, mainWindow, request_);
    if (!awaiting_) {
        view_.unsetCursor();
    }
}

// Only a running find/replace operation is stopped. The 100% progress is posted even when nothing
// ran, and then the request's results are cleared.
void ViewFind::CancelFind()
{
    CVantrelDoc* doc = Doc();
    if (doc != nullptr && doc->operationCode == OP_FIND_REPLACE) {
        doc->StopOperation();
    }
    if (doc != nullptr) {
        // The final progress goes out on a cancel too, so that no bar is left showing the stopped run.
        doc->fileIndex.SetStoredPercent(100);
        platform::PostMessage(doc->worker.progressWindow, ids::WM_FIND_PROGRESS, 100,
                              std::make_unique<DocumentIdPayload>(doc->DocumentId()));
    }
    request_.ClearResults();
}

void ViewFind::OnEditFind()
{
    CVantrelDoc* doc = Doc();
    if (doc == nullptr) {
        return;
    }
    // Any earlier run is stopped and the pane's match collapsed before the dialog opens, so no
    // stale match remains.
    CancelFind();
    view_.CollapsePaneMatch();
    FindDialogCall call;
    call.path = doc->GetPathName();
    GetColumnNameMap(*doc, call.names);
    call.columns = view_.Snapshot().columnCount;
    call.rows = view_.Snapshot().rowCount;
    const CGridSelection selection = doc->viewState.selection.Normalized();
    const bool single = !selection.IsEmpty() && selection.left == selection.right && selection.top == selection.bottom;
    const SelectedColumnsInput marked = SelectionInputOf(doc->viewState, doc->Settings().ColRowInitialization,
                                                         call.rows);
    call.selectedColumns = GetSelectedColumnsText(marked, false);
    call.selectedRows = GetSelectedRowsText(marked, false);
    // The dialog starts from the position only when exactly one cell is selected and the last
    // search also started at the position.
    call.searchFrom = single && request_.startAtPosition ? 1 : 0;
    if (!opener_(call, request_)) {
        return;
    }
    // The dialog writes the column and row ranges into request_; they are saved around Reset, the
    // only request fields kept from before.
    const IntRangeList columns = request_.columnRanges;
    const IntRangeList rows = request_.rowRanges;
    request_.Reset();
    request_.columnRanges = columns;
    request_.rowRanges = rows;
    request_.mode = call.replaceAll ? FIND_MODE_REPLACE_ALL : FIND_MODE_FIND;
    request_.searchKind = call.parsed.kind;
    request_.findText = call.state.findText;
    request_.replaceWithBlank = call.state.blankText;
    request_.replaceText = call.state.blankText ? std::string() : call.state.replaceText;
    request_.ignoreCase = !call.state.matchCase;
    request_.wholeCell = call.state.entireCell;
    request_.useWildcards = call.state.useWildcards;
    request_.countOccurrences = call.state.countOccurrences;
    request_.columnsText = call.parsed.columnsText;
    request_.rowsText = call.parsed.rowsText;
    request_.regionRestricted = call.parsed.restricted;
    request_.startAtPosition = call.state.fromSelectedCell;
    request_.rowsToSearch = CountRangeRowsOf(request_.rowRanges);
    // Starting from the selected cell gives (1,1) for an empty selection, the cell itself for a
    // single cell, and (-1,-1) for a larger area.
    if (call.state.fromSelectedCell) {
        request_.position = selection.IsEmpty() ? CGridCell(1, 1)
                            : single            ? CGridCell(selection.left, selection.top)
                                                : CGridCell(-1, -1);
    } else {
        request_.position = CGridCell(1, 1);
    }
    Start();
}

void ViewFind::OnFindNext()
{
    // Find Next only continues a run that found a match, and only while the document is idle.
    if (!CanStart() || !request_.found) {
        return;
    }
    view_.setFocus(Qt::OtherFocusReason);
    request_.mode = FIND_MODE_NEXT;
    Start();
}

void ViewFind::OnReplace()
{
    CVantrelDoc* doc = Doc();
    if (doc == nullptr || !request_.found || request_.position.column < 1 || request_.position.row < 1) {
        return;
    }
    // The found match must still stand where the search left it.
    RowSource& rows = doc->ViewRows();
    RowView view;
    if (!rows.Read(request_.position.row, view)) {
        return;
    }
    const std::string stored(view.Cell(request_.position.column).View());
    const char qualifier = CellQuoting::ForRule(doc->rule).qualifier;
    CellMatcher matcher(ShownFindText(request_.findText, qualifier), request_.ignoreCase, request_.wholeCell,
                        request_.useWildcards);
    size_t offset = 0;
    size_t length = 0;
    const size_t at = static_cast<size_t>(request_.matchOffset);
    ShownCell shown;
    if (request_.searchKind == FIND_KIND_TEXT &&
        (!FindInStoredCell(matcher, stored, qualifier, at, offset, length, shown) || offset != at ||
         length != static_cast<size_t>(request_.matchLength))) {
        return;
    }
    // The cell as the user would type it: the edit entry stores it in the cell's form again.
    std::string text;
    std::string part;
    UnescapeQuotes(std::string_view(stored).substr(0, at), qualifier, part);
    text += part;
    const std::string replacement = request_.replaceWithBlank ? std::string() : request_.replaceText;
    text += replacement;
    UnescapeQuotes(std::string_view(stored).substr(at + static_cast<size_t>(request_.matchLength)), qualifier, part);
    text += part;
    if (!doc->UpdateCellText(request_.position.column, request_.position.row, text)) {
        return;
    }
    // The offset moves by the replacement's stored length less one. For example, a 2-byte stored
    // replacement at offset 5 leaves matchOffset at 6.
    request_.matchOffset += static_cast<int32_t>(StoredFindText(replacement, qualifier).size()) - 1;
    request_.replacedBefore = true;
    request_.found = false;
    request_.matchLength = 0;
    // After a replace, the next match is searched for at once when the document is idle.
    if (CanStart()) {
        view_.setFocus(Qt::OtherFocusReason);
        request_.mode = FIND_MODE_NEXT;
        Start();
    }
}

void ViewFind::OnReplaceAll()
{
    if (!CanStart()) {
        return;
    }
    view_.setFocus(Qt::OtherFocusReason);
    // Results are cleared so counts start from zero; the ranges and texts from the dialog stay.
    request_.ClearResults();
    request_.mode = FIND_MODE_REPLACE_ALL;
    Start();
}

void ViewFind::ShowMatchInPane(CVantrelDoc& doc, GridCellRef cell)
{
    GridDataSource* source = view_.Document();
    RowView row;
    if (source == nullptr || !doc.ViewRows().Read(cell.row, row)) {
        return;
    }
    // The search matched the cell's stored bytes; the pane shows them undoubled and decoded, as painted.
    const int kind = source->RuleKind();
    // Only character and text rules have a display qualifier; other kinds pass '\0'. Negative
    // offsets and lengths are clamped to 0 below.
    const char qualifier = kind == GridDataSource::kRuleCharacter || kind == GridDataSource::kRuleText
                               ? source->DisplayQualifier()
                               : '\0';
    const PaneTextRange range = PaneRangeOfMatch(row.Cell(cell.column).View(),
                                                 static_cast<size_t>(std::max(request_.matchOffset, 0)),
                                                 static_cast<size_t>(std::max(request_.matchLength, 0)), qualifier,
                                                 source->IsUtf8());
    view_.ShowMatchInPane(cell, range.start, range.end);
}

void ViewFind::OnFindDone(int64_t wParam, std::unique_ptr<platform::MessagePayload> payload)
{
    view_.unsetCursor();
    // Both branches below need the cursor cleared and awaiting_ reset, so that happens first.
    const bool started = std::exchange(awaiting_, false);
    CVantrelDoc* doc = Doc();
    auto* completion = dynamic_cast<OperationCompletion*>(payload.get());
    FindReport* report = completion != nullptr ? completion->Report<FindReport>() : nullptr;
    if (report != nullptr) {
        // The worker's copy of the request, with its results, replaces this view's own copy.
        request_ = report->request;
    } else if (!started) {
        // A search stopped before it began, whose view has closed: nothing was searched or replaced, and
        // this view's own request is not the one that ran.
        return;
    }
    if (doc == nullptr) {
        return;
    }
    // Counting and Replace All end in a summary dialog. Other modes either go to the found cell or
    // report that nothing was found.
    if (request_.countOccurrences || request_.mode == FIND_MODE_REPLACE_ALL) {
        const bool replacing = request_.mode == FIND_MODE_REPLACE_ALL;
        // Only a stored cell modifies the document: replacing a text by itself leaves nothing to undo.
        if (replacing && request_.cellsStored > 0) {
            doc->SetModifiedFlag(true);
            doc->UpdateAllViews(nullptr, 0);
            view_.OnDocumentUpdate(0);
        }
        FindSummary summary;
        // Only the options that are on are listed, comma-separated. For example, Match case with
        // wildcards gives "Match case, Use wildcards".
        for (const auto& [on, name] :
             {std::pair{!request_.ignoreCase, "Match case"}, std::pair{request_.wholeCell, "Match cell"},
              std::pair{request_.useWildcards, "Use wildcards"}}) {
            if (on) {
                summary.options += (summary.options.empty() ? "" : ", ") + std::string(name);
            }
        }
        // A wParam of 1 means the run completed; any other value is reported as canceled or
        // incomplete.
        summary.heading = std::string(replacing ? "Find/Replace" : "Search") +
                          (wParam == 1 ? " done." : " canceled and/or incomplete.");
        summary.file = doc->GetPathName();
        summary.item = request_.searchKind == FIND_KIND_EMPTY ? std::string("Empty cells") : request_.findText;
        summary.rowsSearched = FormatWithThousands(request_.rowsSearched) + " of " +
                               FormatWithThousands(request_.rowsToSearch);
        summary.totalLabel = replacing ? FormatStd("Total %soccurrences replaced:",
                                                   request_.replacedBefore ? "additional " : "")
                                       : std::string("Total occurrences found:");
        summary.total = FormatWithThousands(request_.matchCount);
        summary.success = wParam == 1;
        // The outcome text is shown only for a run that did not complete.
        if (completion != nullptr && !completion->outcome.text.empty() && wParam != 1) {
            // Why it stopped (the memory limit, a read failure) comes before the summary.
            platform::MessageBox(completion->outcome.text, platform::MB_OK | platform::MB_ICONWARNING);
        }
        summary_(summary);
        // CancelFind clears the results after the summary, so Find Next and Replace are disabled
        // until a new search.
        CancelFind();
        return;
    }
    // A find or find-next that did not complete shows only this message and keeps its request.
    if (wParam != 1) {
        platform::MessageBox("Search canceled.", platform::MB_OK);
        return;
    }
    // A found match moves the view to its cell, then highlights the match in the pane.
    if (request_.found) {
        const GridCellRef cell{request_.position.column, request_.position.row};
        view_.GoToCell(cell);
        ShowMatchInPane(*doc, cell);
        return;
    }
    // The wording depends on the results. With earlier matches it says "no additional
    // occurrences"; with a restricted region it names that region twice.
    const std::string question = FormatStd("Search done, no %soccurrences found%s.\nSearch again from the beginning%s?",
                                           request_.matchCount > 0 ? "additional " : "",
                                           request_.regionRestricted ? " within specified region" : "",
                                           request_.regionRestricted ? " of the specified region" : "");
    // Restarting is offered only in FIND mode. It clears results and searches again from (1,1)
    // without the start position. Declining, or any other mode, ends in CancelFind.
    if (request_.mode == FIND_MODE_FIND &&
        platform::MessageBox(question, platform::MB_YESNO | platform::MB_DEFBUTTON2) == platform::IDYES) {
        request_.ClearResults();
        request_.position = CGridCell(1, 1);
        request_.mode = FIND_MODE_FIND;
        request_.startAtPosition = false;
        Start();
        return;
    }
    CancelFind();
}
