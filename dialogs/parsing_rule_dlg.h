// The parsing-rule dialog: how lines are split into cells, for eight callers chosen by its mode. A thin
// form over dialogs/parsing_rule_checks.h; it never changes a rule object, the caller reads Fields().
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dialogs/base_dlg.h"
#include "dialogs/parsing_rule_checks.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

class CParsingRuleDlg : public CBaseDlg {
    Q_OBJECT

public:
    CParsingRuleDlg(platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    // Set before SetRule and before the dialog opens.
    void SetMode(int mode) { fields_.mode = mode; }
    int Mode() const { return fields_.mode; }
    // Fills the fields from `rule` by mode (SetRuleFields); `sourceQualifier` overrides the rule's
    // qualifier as the source's when not empty.
    void SetRule(const CParsingRule& rule, std::string_view sourceQualifier);
    // The fields; after OK the result the caller reads.
    const ParsingRuleFields& Fields() const { return fields_; }
    ParsingRuleFields& MutableFields() { return fields_; }

    // Loads the fields into the controls and lays them out for the mode; runs once, at the first show
    // or when called (tests call it to work the form without showing it).
    void OnInitDialog();
    // Runs the dialog modally; QDialog::Accepted when the user confirmed.
    int DoModal();

    void OnSelchangeKind();
    void UpdateTotalColumnsLabel();
    void accept() override;

    // The control with this id (kind list, boxes, edits, labels), for tests.
    template <typename T>
    T* Control(int id) const
    {
        return qobject_cast<T*>(ControlById(id));
    }

protected:
    std::string HelpName() const override { return "VantrelRuleDlg"; }
    std::map<int, std::string> HelpTopics() const override { return RuleDlgHelpTopics(); }
    void showEvent(QShowEvent* event) override;

private:
    void OnSeparatorBox(int controlId);
    void SetOtherCharEnabled(bool enabled);
    // Copies the controls' values into the fields (the saving half of the exchange, before its checks).
    void ReadControls();
    static void ShowGroup(const std::vector<QWidget*>& group, bool shown);

    ParsingRuleFields fields_;
    std::string loadedSeparator_;  // the separator field as loaded at opening
    bool initialised_ = false;

    QLabel* typeLabel_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* delimiterLabel_ = nullptr;
    QCheckBox* comma_ = nullptr;
    QCheckBox* tab_ = nullptr;
    QCheckBox* space_ = nullptr;
    QCheckBox* other_ = nullptr;
    QLineEdit* otherChar_ = nullptr;
    QLineEdit* separator_ = nullptr;
    QCheckBox* consecutive_ = nullptr;
    QLabel* widthHint_ = nullptr;
    QLabel* totalColumns_ = nullptr;
    QComboBox* qualifier_ = nullptr;
    QSpinBox* skipTop_ = nullptr;
    QSpinBox* skipBottom_ = nullptr;
    QLineEdit* mask_ = nullptr;

    std::vector<QWidget*> boxGroup_;
    std::vector<QWidget*> qualifierGroup_;
    std::vector<QWidget*> skipGroup_;
    std::vector<QWidget*> maskGroup_;
};
