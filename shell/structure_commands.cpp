// The grid's structural commands on a document's command map, and the questions they ask.
#include "shell/structure_commands.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QString>
#include <string>
#include <vector>

#include "dialogs/get_value_dlg.h"
#include "engine/document_commands.h"
#include "engine/fill_worker.h"
#include "engine/split_join_columns.h"
#include "engine/vantrel_doc.h"
#include "engine/vantrel_doc_structure.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "shell/command_target.h"

namespace {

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

// The separator of a split or join: one character splits on it, a longer text on the text, and for a
// split two widths "w1,w2" (digits and one comma) cut at fixed widths.
std::optional<CParsingRule> AskColumnOpRule(bool split)
{
    const QString caption = split ? QStringLiteral("Split Column") : QStringLiteral("Join Columns");
    const QString prompt = split ? QStringLiteral("Split at (a character, a text, or two widths such as 3,2):")
                                 : QStringLiteral("Join with (a character or a text, may be empty):");
    bool ok = false;
    const std::string text =
        QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Normal, QString(), &ok).toStdString();
    if (!ok) {
        return std::nullopt;
    }
    if (split) {
        std::vector<uint32_t> widths;
        if (text.find(',') != std::string::npos && ParseWidthList(text, widths) && widths.size() == 2) {
            return MakeColumnOpRule(kTypeNameFixedWidths, text);
        }
        if (text.empty()) {
            return std::nullopt;
        }
    }
    return MakeColumnOpRule(text.size() == 1 ? kTypeNameCharDelimited : kTypeNameTextDelimited, text);
}

}  // namespace

StructureQuestions& CurrentStructureQuestions()
{
    static StructureQuestions questions{AskFixedColumnWidth, AskColumnOpRule};
    return questions;
}

void RegisterStructureCommands(CommandMap& commands, CVantrelDoc& doc, std::function<bool()> closing)
{
    CVantrelDoc* d = &doc;
    const auto enabledBy = [d, closing](int id) {
        return [d, closing, id](CommandUI& ui) {
            const DocCommandState state = GetDocCommandState(id, TakeCommandFacts(*d));
            ui.Enable(!closing() && state.enabled);
        };
    };
    commands.On(ids::ID_EDIT_ADDROW_ABOVE, [d] { OnInsertEmptyRows(*d, false); }, enabledBy(ids::ID_EDIT_ADDROW_ABOVE));
    commands.On(ids::ID_EDIT_ADDROW_BELOW, [d] { OnInsertEmptyRows(*d, true); }, enabledBy(ids::ID_EDIT_ADDROW_BELOW));
    commands.On(ids::ID_EDIT_REMOVEROW, [d] { OnDeleteRows(*d); }, enabledBy(ids::ID_EDIT_REMOVEROW));
    commands.On(ids::ID_EDIT_ADDCOLUMN_LEFT,
                [d] { OnInsertEmptyColumns(*d, false, CurrentStructureQuestions().fixedColumnWidth); },
                enabledBy(ids::ID_EDIT_ADDCOLUMN_LEFT));
    commands.On(ids::ID_EDIT_ADDCOLUMN_RIGHT,
                [d] { OnInsertEmptyColumns(*d, true, CurrentStructureQuestions().fixedColumnWidth); },
                enabledBy(ids::ID_EDIT_ADDCOLUMN_RIGHT));
    commands.On(ids::ID_EDIT_REMOVECOL, [d] { OnDeleteColumns(*d); }, enabledBy(ids::ID_EDIT_REMOVECOL));
    commands.On(ids::ID_EXTRACTCOLS_REORDER, [d] { OnReorderColumns(*d); }, enabledBy(ids::ID_EXTRACTCOLS_REORDER));
    commands.On(ids::ID_EDIT_DELETE, [d] { OnClearContents(*d); }, enabledBy(ids::ID_EDIT_DELETE));
    const auto columnOp = [d](bool split) {
        const auto& ask = CurrentStructureQuestions().columnOpRule;
        const std::optional<CParsingRule> rule = ask ? ask(split) : std::nullopt;
        if (!rule.has_value()) {
            return;
        }
        if (split) {
            SplitColumn(*d, *rule);
        } else {
            JoinColumns(*d, *rule);
        }
    };
    commands.On(ids::ID_SPLIT_COLUMN, [columnOp] { columnOp(true); }, enabledBy(ids::ID_SPLIT_COLUMN));
    commands.On(ids::ID_JOIN_COLUMNS, [columnOp] { columnOp(false); }, enabledBy(ids::ID_JOIN_COLUMNS));
}
