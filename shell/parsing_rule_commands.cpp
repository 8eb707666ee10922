// Where the program opens the parsing-rule dialog.
#include "shell/parsing_rule_commands.h"

#include <QApplication>

#include "dialogs/parsing_rule_dlg.h"
#include "engine/document/document_commands.h"
#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/set_parsing_rule.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "shell/command_target.h"

namespace {

ParsingRuleDialogRunner& Runner()
{
    static ParsingRuleDialogRunner runner;
    return runner;
}

HelpService*& DefaultHelp()
{
    static HelpService* help = nullptr;
    return help;
}

}  // namespace

void SetParsingRuleDialogHelp(HelpService* help)
{
    DefaultHelp() = help;
}

HelpService* ParsingRuleDialogHelp()
{
    return DefaultHelp();
}

void SetParsingRuleDialogRunner(ParsingRuleDialogRunner runner)
{
    Runner() = std::move(runner);
}

// Runs one parsing-rule dialog. If a runner has been set, only the runner is called and no dialog
// is built. Otherwise a modal dialog opens over the active window, and `fields` is changed only
// when the user accepts.
bool RunParsingRuleDialog(ParsingRuleFields& fields, HelpService* help)
{
    // The runner edits `fields` in place, and its result is returned as it is.
    if (Runner()) {
        return Runner()(fields);
    }
    // An explicit `help` wins over the stored default. Both can be null, and then the dialog is
    // built with no help service.
    CParsingRuleDlg dialog(platform::CurrentMessageBoxService(), help != nullptr ? help : DefaultHelp(),
                           QApplication::activeWindow());
    // The dialog starts from a copy of the caller's fields, so it opens in the mode and with the
    // values the caller prepared.
    dialog.MutableFields() = fields;
    // On Cancel the caller's `fields` stay exactly as they were passed in.
    if (dialog.DoModal() != QDialog::Accepted) {
        return false;
    }
    fields = dialog.Fields();
    return true;
}

// Maps the dialog's kind to one of three outcomes. For auto-assign only the flag is set and the
// rule is left as default-constructed. For show-as-is the rule is built from an empty view. Any
// other kind is built from the fields.
SetRuleChoice SetDelimiterChoice(const ParsingRuleFields& fields)
{
    SetRuleChoice choice;
    if (fields.kindName == kKindAutoAssign) {
        choice.autoAssign = true;
    } else if (fields.kindName == kKindShowAsIs) {
        choice.rule = CParsingRule(std::string_view());  // not split, enabled, mask "*"
    } else {
        choice.rule = RuleFromFields(fields);
    }
    return choice;
}

void RunSetDelimiter(CVantrelDoc& doc, HelpService* help)
{
    // This is the callback that SetParsingRule calls with the document's current rule. A nullopt
    // means the user cancelled. `help` is captured by value, so a null one falls back to the
    // stored default when the dialog runs.
    const SetRuleDialog dialog = [help](const CParsingRule& current) -> std::optional<SetRuleChoice> {
        ParsingRuleFields fields;
        fields.mode = kRuleDlgSetDelimiter;
        // The mode is set before the fields are filled, in the order the runner expects.
        SetRuleFields(fields, current, "");
        if (!RunParsingRuleDialog(fields, help)) {
            return std::nullopt;
        }
        return SetDelimiterChoice(fields);
    };
    // Whatever messages the rule change produces are shown one by one through the platform message
    // box.
    RunPrompts(SetParsingRule(doc, dialog), platform::ShowMessageBox);
}

void RegisterSetDelimiterCommand(CommandMap& commands, CVantrelDoc& doc)
{
    // `doc` is captured by reference, so the document must outlive this command map.
    commands.On(
        ids::ID_FILE_SCAN_SET_RULE, [&doc] { RunSetDelimiter(doc); },
        [&doc](CommandUI& ui) {
            // Enabling is recomputed from fresh document facts on each UI update, not cached.
            ui.Enable(GetDocCommandState(ids::ID_FILE_SCAN_SET_RULE, TakeCommandFacts(doc)).enabled);
        });
}

CFileScanSettingsDlg::RuleEditor MakeRuleListEditor(HelpService* help)
{
    // A new rule starts from default-constructed fields. An edited rule starts from the list
    // entry's values.
    return [help](RuleListModel::RuleFields& rule, bool isNew) {
        ParsingRuleFields fields;
        fields.mode = isNew ? kRuleDlgNewRule : kRuleDlgEditRule;
        if (!isNew) {
            SetRuleFields(fields,
                          CParsingRule(true, rule.typeName, rule.delimiter, rule.fileMask, rule.consecutive,
                                       rule.qualifier, rule.skipTop, rule.skipBottom),
                          "");
        }
        if (!RunParsingRuleDialog(fields, help)) {
            return false;
        }
        // The list entry is overwritten only after OK, and wholly, in the aggregate's member
        // order.
        rule = RuleListModel::RuleFields{fields.kindName,  fields.separator, fields.fileMask,  fields.consecutive,
                                         fields.qualifier, fields.skipTop,   fields.skipBottom};
        return true;
    };
}

// Only character- and text-delimited rules have a separator to choose. Any other type returns
// nothing without opening the dialog.
std::optional<std::string> ChooseSaveAsSeparator(const CParsingRule& rule)
{
    if (rule.type != kRuleCharDelimited && rule.type != kRuleTextDelimited) {
        return std::nullopt;
    }
    ParsingRuleFields fields;
    fields.mode = kRuleDlgSaveAs;
    SetRuleFields(fields, rule, "");
    // No help is passed here, so the stored default applies. If the user switches kind, for
    // example from a character-delimited rule to text-delimited, the names differ and nothing is
    // returned.
    if (!RunParsingRuleDialog(fields) || fields.kindName != rule.GetTypeName()) {
        return std::nullopt;
    }
    return fields.separator;
}
