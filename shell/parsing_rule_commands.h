// Where the program opens the parsing-rule dialog: Set Delimiter, Add and Edit in the Settings
// dialog's rule list, and Save As's "Other..." file type. UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dialogs/file_scan_settings_dlg.h"
#include "dialogs/parsing_rule_checks.h"
#include "engine/open_scan/set_parsing_rule.h"

class CommandMap;
class CVantrelDoc;
class HelpService;

// Runs the dialog on `fields` (mode set, filled by SetRuleFields); true on OK with the results in
// `fields`. The real runner is the modal dialog over the active window.
using ParsingRuleDialogRunner = std::function<bool(ParsingRuleFields& fields)>;
// Replaces the runner (tests answer the dialog with it); an empty runner restores the modal dialog.
void SetParsingRuleDialogRunner(ParsingRuleDialogRunner runner);
// Runs the dialog with `help`, or with the help service set below when none is given, so that F1 and
// "?" work wherever the dialog is opened from.
bool RunParsingRuleDialog(ParsingRuleFields& fields, HelpService* help = nullptr);
// The help service of the dialogs opened without one (the application's; null when it is gone).
void SetParsingRuleDialogHelp(HelpService* help);
HelpService* ParsingRuleDialogHelp();

// What the Set Delimiter dialog's result asks of the document (mode 5).
SetRuleChoice SetDelimiterChoice(const ParsingRuleFields& fields);
// Set Delimiter on `doc`: the dialog in mode 5 filled from its rule, then the document's rule change.
void RunSetDelimiter(CVantrelDoc& doc, HelpService* help = nullptr);
// Registers Set Delimiter (ID_FILE_SCAN_SET_RULE) with its enabling on a document's command map.
void RegisterSetDelimiterCommand(CommandMap& commands, CVantrelDoc& doc);

// The Settings dialog's Add (mode 1) and Edit (mode 2) of a rule.
CFileScanSettingsDlg::RuleEditor MakeRuleListEditor(HelpService* help);

// Save As's "Other..." type: the dialog in mode 9 filled from `rule`; the separator text chosen for a
// rule of the same kind, or nothing when cancelled or another kind came back.
std::optional<std::string> ChooseSaveAsSeparator(const CParsingRule& rule);
