// The Settings dialog's rule list: rules, their check boxes, the selection and the list operations.
#include "dialogs/rule_list_model.h"

#include "engine/settings/app_settings.h"
#include "platform/message_box.h"

// Keeps a reference to the service, so the service must outlive the model.
RuleListModel::RuleListModel(platform::MessageBoxService& messages) : messages_(messages)
{
}

void RuleListModel::Fill(const std::vector<std::string>& ruleStrings)
{
    rows_.clear();
    rows_.reserve(ruleStrings.size());
    for (const std::string& text : ruleStrings) {
        Row row;
        row.rule = CParsingRule(text);
        // The box starts equal to the rule's flag, so only a later change of the box can make
        // SetChecked mark the rules changed.
        row.checked = row.rule.enabled;
        rows_.push_back(std::move(row));
    }
    selected_ = -1;
}

void RuleListModel::Select(int row)
{
    // Any index outside 0..Count()-1, including -1, clears the selection instead of keeping an
    // invalid row.
    selected_ = row >= 0 && row < Count() ? row : -1;
}

void RuleListModel::SelectAndShow(int row)
{
    // The shower is optional; without one only the index changes.
    selected_ = row;
    if (showSelection_) {
        showSelection_(row);
    }
}

int RuleListModel::FindRuleRow(const CParsingRule& rule) const
{
    // Equality is decided on the rule-string form, so whatever that string holds, the on/off flag
    // included, must match for two rules to count as the same.
    const std::string wanted = rule.ToRuleString();
    for (int i = 0; i < Count(); ++i) {
        if (At(i).rule.ToRuleString() == wanted) {
            return i;
        }
    }
    return -1;
}

CParsingRule RuleListModel::BuildRule(const RuleFields& fields, bool enabled)
{
    return CParsingRule(enabled, fields.typeName, fields.delimiter, fields.fileMask, fields.consecutive,
                        fields.qualifier, fields.skipTop, fields.skipBottom);
}

bool RuleListModel::Add(const RuleFields& fields)
{
    // A new rule is always built enabled, and the row's box is set checked to match at the push
    // below.
    CParsingRule rule = BuildRule(fields, true);
    const int existing = FindRuleRow(rule);
    if (existing >= 0) {
        SelectAndShow(existing);
        messages_.MessageBox("Same rule found, rule not added.", platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    rows_.push_back(Row{std::move(rule), true});
    // The new row is last, so selecting Count() - 1 selects it.
    selected_ = Count() - 1;
    rulesChanged_ = true;
    return true;
}

bool RuleListModel::EditSelected(const RuleFields& fields)
{
    if (selected_ < 0) {
        return false;
    }
    Row& row = rows_[static_cast<size_t>(selected_)];
    // The trial keeps the row's own flag, so the comparisons below differ only by the edited
    // fields.
    const CParsingRule trial = BuildRule(fields, row.rule.enabled);
    const std::string trialText = trial.ToRuleString();
    // An edit that changes nothing returns false with no message and leaves the changed flag as it
    // was.
    if (trialText == row.rule.ToRuleString()) {
        return false;
    }
    for (int i = 0; i < Count(); ++i) {
        // The selected row is skipped, so only a clash with another row refuses the edit.
        if (i != selected_ && At(i).rule.ToRuleString() == trialText) {
            SelectAndShow(i);
            messages_.MessageBox("Same rule found, rule not modified.", platform::MB_OK);
            return false;
        }
    }
    // The row keeps its box: a check change made since the dialog opened is not lost by an edit.
    row.rule = trial;
    rulesChanged_ = true;
    return true;
}

bool RuleListModel::DeleteSelected()
{
    if (selected_ < 0) {
        return false;
    }
    // Any answer other than Yes, including a closed box, keeps the row.
    if (messages_.MessageBox("Delete selected rule?", platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES) {
        return false;
    }
    rows_.erase(rows_.begin() + selected_);
    // After the last row is deleted the selection moves to the new last row; deleting the only row
    // leaves Count() - 1, which is -1, so nothing is selected.
    if (selected_ >= Count()) {
        selected_ = Count() - 1;
    }
    rulesChanged_ = true;
    return true;
}

bool RuleListModel::MoveUp()
{
    // Covers both no selection (-1) and the first row (0).
    if (selected_ <= 0) {
        return false;
    }
    std::swap(rows_[static_cast<size_t>(selected_)], rows_[static_cast<size_t>(selected_ - 1)]);
    --selected_;
    rulesChanged_ = true;
    return true;
}

bool RuleListModel::MoveDown()
{
    // With no rows Count() - 1 is -1, so any selection index is refused.
    if (selected_ < 0 || selected_ >= Count() - 1) {
        return false;
    }
    std::swap(rows_[static_cast<size_t>(selected_)], rows_[static_cast<size_t>(selected_) + 1]);
    ++selected_;
    rulesChanged_ = true;
    return true;
}

void RuleListModel::SetAllChecked(bool checked)
{
    for (int i = 0; i < Count(); ++i) {
        // Goes through SetChecked so that each row applies the same changed-flag rule.
        SetChecked(i, checked);
    }
}

void RuleListModel::SetChecked(int row, bool checked)
{
    if (row < 0 || row >= Count()) {
        return;
    }
    Row& entry = rows_[static_cast<size_t>(row)];
    entry.checked = checked;
    // The flag is only ever set here, never cleared, so checking a box and then unchecking it
    // still leaves the rules marked changed.
    if (checked != entry.rule.enabled) {
        rulesChanged_ = true;
    }
}

bool RuleListModel::Reset(AppSettings& settings)
{
    // MB_DEFBUTTON2 makes No the default button for this destructive choice.
    const int answer = messages_.MessageBox(
        "Reset delimitation rules to Vantrel defaults?\nCaution: All custom rules and/or rule customizations "
        "will be lost!",
        platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
    if (answer != platform::IDYES) {
        return false;
    }
    // The settings' rules are replaced here at once, not when StoreInto runs on OK.
    settings.SetDefaultParsingRules();
    Fill(settings.VantrelRules);
    settings.RulesEdited = true;
    return true;
}

void RuleListModel::StoreInto(AppSettings& settings) const
{
    if (!rulesChanged_) {
        return;
    }
    settings.VantrelRules.clear();
    for (const Row& row : rows_) {
        // A copy is taken, so the row's rule keeps its built flag while the stored string carries
        // the box state.
        CParsingRule rule = row.rule;
        rule.enabled = row.checked;
        settings.VantrelRules.push_back(rule.ToRuleString());
    }
    settings.RulesEdited = true;
}

std::vector<std::string> RuleListModel::RowTexts(const CParsingRule& rule)
{
    std::vector<std::string> texts;
    texts.push_back(rule.GetTypeName());
    texts.push_back(rule.delimiter);
    texts.push_back(rule.consecutive != 0 ? "Yes" : "");
    // A qualifier equal to kNoQualifier shows as an empty cell.
    texts.push_back(rule.qualifier == kNoQualifier ? "" : rule.qualifier);
    texts.push_back(rule.GetRowsToSkipText());
    texts.push_back(rule.fileMask == "*" ? "" : rule.fileMask);
    return texts;
}

std::vector<std::string> RuleListModel::ColumnTitles()
{
    return {"Rule type", "Delimiter", "Consecutive", "Text qualifier", "Rows to skip", "File mask"};
}
