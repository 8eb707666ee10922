// The grid's structural commands on a document's command map, and the questions they ask.
#include "shell/structure_commands.h"

#include <QString>

#include "dialogs/get_value_dlg.h"
#include "dialogs/parsing_rule_checks.h"
#include "engine/document/document_commands.h"
#include "engine/document/vantrel_doc.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/fill_worker.h"
#include "engine/in_grid/split_join_columns.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "shell/command_target.h"
#include "shell/parsing_rule_commands.h"

namespace {

// When several columns were selected, the prompt gains a leading line because only one column is
// inserted. The value starts at 1 and is returned as the dialog left it on accept; a cancel gives
// nothing.
std::optional<int32_t> AskFixedColumnWidth(bool moreThanOne)
{
    CGetValueDlg dialog(platform::CurrentMessageBoxService());
    dialog.caption = QStringLiteral("Fixed Column Width File");
    dialog.prompt = QStringLiteral("What is the width of the new column?");
    if (moreThanOne) {
        dialog.prompt.prepend(QStringLiteral("Only one column can be added at a time. \n"));
    }
    dialog.hint = QStringLiteral("(number of characters)");
    dialog.value = 1;
    if (dialog.DoModal() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.value;
}

// The separator of a split (mode 3: a character, a text or two widths) or a join (mode 4: a character
// or a text, possibly empty), from the parsing-rule dialog.
std::optional<CParsingRule> AskColumnOpRule(bool split)
{
    // A cancelled dialog gives nothing, and the command then stops without touching the document.
    ParsingRuleFields fields = ColumnOpRuleFields(split);
    if (!RunParsingRuleDialog(fields)) {
        return std::nullopt;
    }
    return ColumnOpRuleFromFields(fields);
}

}  // namespace

// Built once, on the first call, with the dialog answers. The command handlers look it up each
// time they run, so a replacement of its members also applies to documents registered earlier.
StructureQuestions& CurrentStructureQuestions()
{
    static StructureQuestions questions{AskFixedColumnWidth, AskColumnOpRule};
    return questions;
}

void RegisterStructureCommands(CommandMap& commands, CVantrelDoc& doc, const std::function<bool()>& closing)
{
    CVantrelDoc* d = &doc;
    // Builds the update handler of one id. It takes the document's command facts afresh at each
    // update, disables the command while closing() is true and sets the menu text the state gives.
    // The handlers keep a pointer to doc, so the map must not run them once the document is gone.
    const auto enabledBy = [d, closing](int id) {
        return [d, closing, id](CommandUI& ui) {
            const DocCommandState state = GetDocCommandState(id, TakeCommandFacts(*d));
            ui.Enable(!closing() && state.enabled);
            ui.SetText(state.text);
        };
    };
    // Above and below share one handler; the bool is false for above and true for below.
    commands.On(
        ids::ID_EDIT_ADDROW_ABOVE, [d] { OnInsertEmptyRows(*d, false); }, enabledBy(ids::ID_EDIT_ADDROW_ABOVE));
    commands.On(
        ids::ID_EDIT_ADDROW_BELOW, [d] { OnInsertEmptyRows(*d, true); }, enabledBy(ids::ID_EDIT_ADDROW_BELOW));
    commands.On(
        ids::ID_EDIT_REMOVEROW, [d] { OnDeleteRows(*d); }, enabledBy(ids::ID_EDIT_REMOVEROW));
    // The width question is read from CurrentStructureQuestions when the command runs, not when it
    // is registered.
    commands.On(
        ids::ID_EDIT_ADDCOLUMN_LEFT,
        [d] { OnInsertEmptyColumns(*d, false, CurrentStructureQuestions().fixedColumnWidth); },
        enabledBy(ids::ID_EDIT_ADDCOLUMN_LEFT));
    commands.On(
        ids::ID_EDIT_ADDCOLUMN_RIGHT,
        [d] { OnInsertEmptyColumns(*d, true, CurrentStructureQuestions().fixedColumnWidth); },
        enabledBy(ids::ID_EDIT_ADDCOLUMN_RIGHT));
    commands.On(
        ids::ID_EDIT_REMOVECOL, [d] { OnDeleteColumns(*d); }, enabledBy(ids::ID_EDIT_REMOVECOL));
    commands.On(
        ids::ID_EXTRACTCOLS_REORDER, [d] { OnReorderColumns(*d); }, enabledBy(ids::ID_EXTRACTCOLS_REORDER));
    commands.On(
        ids::ID_EDIT_DELETE, [d] { OnClearContents(*d); }, enabledBy(ids::ID_EDIT_DELETE));
    const auto columnOp = [d](bool split) {
        // An unset columnOpRule counts as a cancel: nothing is asked and the document is
        // unchanged.
        const auto& ask = CurrentStructureQuestions().columnOpRule;
        const std::optional<CParsingRule> rule = ask ? ask(split) : std::nullopt;
        if (!rule.has_value()) {
            return;
        }
        // The same rule object drives either operation; only `split` chooses which one runs.
        if (split) {
            SplitColumn(*d, *rule);
        } else {
            JoinColumns(*d, *rule);
        }
    };
    commands.On(
        ids::ID_SPLIT_COLUMN, [columnOp] { columnOp(true); }, enabledBy(ids::ID_SPLIT_COLUMN));
    commands.On(
        ids::ID_JOIN_COLUMNS, [columnOp] { columnOp(false); }, enabledBy(ids::ID_JOIN_COLUMNS));
    // The Column and Row drop-downs and their Insert Empty sub-menus only open their items; the sub-menus
    // name the count of columns or rows they would insert.
    for (const int id :
         {ids::ID_EDIT_INSDEL_COL, ids::ID_EDIT_INSDEL_ROW, ids::ID_EDIT_ADDCOLUMN, ids::ID_EDIT_ADDROW}) {
        // These ids get an update handler but no action.
        commands.OnUpdate(id, enabledBy(id));
    }
}
