// The Settings dialog: the ordered parsing rules, the scan settings, the memory limit and the
// initialisation of column and row fields in the operation dialogs, edited on a copy of the settings.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialogs/base_dlg.h"
#include "dialogs/rule_list_model.h"

class AppSettings;
class CMyListCtrl;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

class CFileScanSettingsDlg : public CBaseDlg {
    Q_OBJECT

public:
    // Opens a new rule (isNew) or edits `fields` in place; true on OK. Without an editor, Add and Edit
    // stay disabled.
    using RuleEditor = std::function<bool(RuleListModel::RuleFields& fields, bool isNew)>;

    // `settings` is the copy the dialog edits (not owned; it must outlive the dialog). `memoryChoices`
    // are the amount list's texts (none: the single entry "Error").
    CFileScanSettingsDlg(AppSettings& settings, std::vector<std::string> memoryChoices,
                         platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);
    ~CFileScanSettingsDlg() override;

    void SetRuleEditor(RuleEditor editor);

    // Shows the page of tab 0 to 3.
    void ShowTabPage(int page);
    int CurrentPage() const;

    RuleListModel& Rules() { return model_; }
    // The list rebuilt from the model (after tests or handlers changed the model directly).
    void RefreshRuleList();

    // Button handlers, callable from tests.
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMoveUp();
    void OnMoveDown();
    void OnEnableAll();
    void OnDisableAll();
    void OnReset();

    // The fields of the other pages, for tests.
    QCheckBox* FullScanBox() const { return fullScan_; }
    QCheckBox* UniformBox() const { return uniform_; }
    QRadioButton* NullRadio(int index) const { return nullRadios_[index]; }
    QLineEdit* OtherEdit() const { return other_; }
    QRadioButton* LimitRadio() const { return limitRadio_; }
    QRadioButton* NoLimitRadio() const { return noLimitRadio_; }
    QListWidget* AmountList() const { return amounts_; }
    QListWidget* InitializationList() const { return initialization_; }
    CMyListCtrl* RuleList() const { return list_; }

    void accept() override;

protected:
    std::string HelpName() const override { return "FileScanSettingsDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    QWidget* BuildRulePage();
    QWidget* BuildScanPage();
    QWidget* BuildMemoryPage();
    QWidget* BuildOtherPage();
    void LoadFields();
    void OnNullChoice(int choice);
    void OnMemoryChoice(bool limited);
    void SelectCurrentAmount();
    void UpdateRuleButtons();

    AppSettings& settings_;
    std::vector<std::string> memoryChoices_;
    RuleListModel model_;
    RuleEditor ruleEditor_;
    bool filling_ = false;

    QTabWidget* tabs_ = nullptr;
    CMyListCtrl* list_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QCheckBox* fullScan_ = nullptr;
    QCheckBox* uniform_ = nullptr;
    QRadioButton* nullRadios_[3] = {};
    QLineEdit* other_ = nullptr;
    QRadioButton* limitRadio_ = nullptr;
    QRadioButton* noLimitRadio_ = nullptr;
    QListWidget* amounts_ = nullptr;
    QListWidget* initialization_ = nullptr;
};
