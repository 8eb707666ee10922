// The rule list of the Settings dialog as a model of rules and check states, free of widgets: the
// dialog's list mirrors it, and tests drive it directly with scripted message boxes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/open_scan/parsing_rule.h"

class AppSettings;

namespace platform {
class MessageBoxService;
}

class RuleListModel {
public:
    struct Row {
        CParsingRule rule;     // the rule as built; its `enabled` is the flag stored with it
        bool checked = false;  // the row's check box, which reaches the rule only when stored
    };

    // The fields the parsing-rule dialog gives back for a new or edited rule.
    struct RuleFields {
        std::string typeName;
        std::string delimiter;
        std::string fileMask;
        int consecutive = 0;
        std::string qualifier;
        int skipTop = 0;
        int skipBottom = 0;
    };

    explicit RuleListModel(platform::MessageBoxService& messages);

    // Replaces every row by one per rule string, in order; nothing selected; rules changed cleared.
    void Fill(const std::vector<std::string>& ruleStrings);

    int Count() const { return static_cast<int>(rows_.size()); }
    const Row& At(int row) const { return rows_[static_cast<size_t>(row)]; }
    // 0-based row index, -1 for none.
    int Selected() const { return selected_; }
    void Select(int row);
    bool RulesChanged() const { return rulesChanged_; }

    // The first row whose rule has the same rule string form (the stored on/off flag included), or -1.
    int FindRuleRow(const CParsingRule& rule) const;

    // Appends a new enabled rule made of `fields` and selects it. A rule equal to an existing row
    // selects that row instead, shows "Same rule found, rule not added." (information icon) and returns
    // false.
    bool Add(const RuleFields& fields);
    // Changes the selected row's rule to `fields` (its on/off flag kept). Equal to itself: nothing;
    // equal to another row: that row is selected, "Same rule found, rule not modified." (no icon) and
    // false.
    bool EditSelected(const RuleFields& fields);
    // Asks "Delete selected rule?"; on Yes removes the selected row and selects the row now at its
    // place, or the new last row.
    bool DeleteSelected();
    // Moves the selected row one place; it stays selected. Nothing at the first or last row.
    bool MoveUp();
    bool MoveDown();
    void SetAllChecked(bool checked);
    // A change of one row's box; marks the rules changed when it now differs from the rule's flag.
    void SetChecked(int row, bool checked);
    // Asks whether to reset; on Yes replaces the settings' rules by the defaults, refills the list and
    // sets RulesEdited. True when reset.
    bool Reset(AppSettings& settings);

    // On OK: when the rules changed, the settings' rules become the rows in order, each with its box
    // as its on/off flag, and RulesEdited is set.
    void StoreInto(AppSettings& settings) const;

    // The texts of a row's columns: type, delimiter, "Yes" for consecutive, qualifier (nothing for
    // none), rows to skip, file mask (nothing for "*").
    static std::vector<std::string> RowTexts(const CParsingRule& rule);

    // The header texts of the list's columns.
    static std::vector<std::string> ColumnTitles();

    // Called with the row the model selected just before a message about that row is shown, so that the
    // list shows the row first and the message refers to what the user sees.
    void SetSelectionShower(std::function<void(int row)> shower) { showSelection_ = std::move(shower); }

private:
    // Selects `row` and has the list show it.
    void SelectAndShow(int row);

    static CParsingRule BuildRule(const RuleFields& fields, bool enabled);

    platform::MessageBoxService& messages_;
    std::vector<Row> rows_;
    int selected_ = -1;
    bool rulesChanged_ = false;
    std::function<void(int row)> showSelection_;
};
