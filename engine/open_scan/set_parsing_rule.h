// Set Delimiter: what the document does before and after its parsing-rule dialog. UI thread.
#pragma once

#include <functional>
#include <optional>

#include "engine/document/user_prompts.h"
#include "engine/open_scan/parsing_rule.h"

class CVantrelDoc;

// What the user chose in the Set Delimiter dialog.
struct SetRuleChoice {
    bool autoAssign = false;  // choose the rule from the settings' rule list
    CParsingRule rule;        // otherwise the rule to assign
};

// Opens the dialog on the document's current rule; nothing when the user cancelled.
using SetRuleDialog = std::function<std::optional<SetRuleChoice>(const CParsingRule& current)>;

// The Set Delimiter command. Nothing while the document is busy (an operation runs on it or reads it; the
// reason goes to the status bar, and a run begun while the dialog was open counts as a Cancel); a modified document is
// refused with its message (its edits would land on other cells), which it returns for the caller to show, as it does
// the rule change's messages and question (the selection and the views follow once they were answered). A running scan
// is paused while the dialog is open and resumed on Cancel. On OK an automatic choice re-detects the rule and a rule
// that differs from the document's is assigned (both re-index the file and mark the side-car changed); then the
// selection is emptied and the views are told.
UserPrompts SetParsingRule(CVantrelDoc& doc, const SetRuleDialog& runDialog);
