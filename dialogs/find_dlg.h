// The Find Replace dialog: what to look for, how to match it, what to put in its place and where to
// search. The option interplay and the checks are dialogs/find_dlg_checks.h; this form only moves
// values between its controls and that state.
#pragma once

#include <string>

#include "dialogs/file_base_dlg.h"
#include "dialogs/find_dlg_checks.h"

class CComboBoxRecentItems;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct FindRequest;

namespace platform {
class SettingsStore;
}

class CFindDlg : public CFileBaseDlg {
    Q_OBJECT

public:
    // `request` is the view's (its range lists are written on a successful Find or Replace All; the
    // rest presets the dialog); `names`, `request` and `store` must outlive the dialog. Texts are UTF-8.
    CFindDlg(const std::string& sourcePath, const ColumnNameMap* names, int32_t columns, int32_t rows,
             FindRequest& request, const std::string& columnsText, const std::string& rowsText,
             platform::SettingsStore& store, platform::MessageBoxService& messages, HelpService* help,
             QWidget* parent = nullptr);

    // Set by the caller before exec(): 0 beginning of file, 1 the selected cell.
    int searchFrom = 0;

    // After Find or Replace All closed the dialog.
    bool replaceAll = false;
    FindDlgState state;    // the controls' values
    FindDlgResult parsed;  // what the checks made of them

    // The checks of Find and Replace All; on success fills `parsed` and the request's range lists.
    bool ValidateInput();
    // The current values and enabled states of the controls.
    FindDlgState ReadControls() const;
    void ShowState(const FindDlgState& shown);

    QPushButton* FindButton() const { return findButton_; }
    QPushButton* ReplaceAllButton() const { return replaceAllButton_; }
    QPushButton* ResetAllButton() const { return resetAllButton_; }

protected:
    std::string HelpName() const override { return "FindDlg"; }
    std::map<int, std::string> HelpTopics() const override;
    void showEvent(QShowEvent* event) override;

private:
    void React(FindDlgEvent event, const std::string& text = {});
    void Close(bool all);

    FindRequest& request_;
    FindDlgState initial_;
    bool started_ = false;
    CComboBoxRecentItems* findCombo_ = nullptr;
    CComboBoxRecentItems* replaceCombo_ = nullptr;
    QCheckBox* emptyCells_ = nullptr;
    QCheckBox* count_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* entireCell_ = nullptr;
    QCheckBox* wildcards_ = nullptr;
    QCheckBox* blank_ = nullptr;
    QLineEdit* columns_ = nullptr;
    QLineEdit* rows_ = nullptr;
    QRadioButton* fromBeginning_ = nullptr;
    QRadioButton* fromSelected_ = nullptr;
    QPushButton* findButton_ = nullptr;
    QPushButton* replaceAllButton_ = nullptr;
    QPushButton* resetAllButton_ = nullptr;
};
