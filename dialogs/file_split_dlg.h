// The Split Equally dialog: direction, the range to split, the part size with the live number of parts,
// the leading rows or columns copied to every part, the folder and the part-name template. The checks
// live in file_split_checks.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <string>

#include "dialogs/combo_box_recent_items.h"
#include "dialogs/file_base_dlg.h"
#include "dialogs/file_split_checks.h"

namespace platform {
class SettingsStore;
}

class CFileSplitDlg : public CFileBaseDlg {
    Q_OBJECT

public:
    // `headerNames`, `store` and `request` must outlive the dialog; the texts of the selected columns and
    // rows become each direction's range.
    CFileSplitDlg(const ColumnNameMap* headerNames, int32_t columns, int32_t rows, std::string columnsText,
                  std::string rowsText, FileSplitInfo& request, platform::SettingsStore& store,
                  platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    // Recomputes the number of parts from the fields, quietly.
    void UpdateTotalParts();
    // The fields as typed.
    SplitDialogFields Fields() const;

    QRadioButton* verticalRadio;
    QRadioButton* horizontalRadio;
    QLineEdit* rangeEdit;
    QLabel* rangeNote;
    QLineEdit* partSizeEdit;
    QLabel* partSizeNote;
    QLineEdit* totalPartsEdit;
    QLabel* markLabel;
    QLineEdit* addFirstEdit;
    QLabel* addFirstNote;
    CComboBoxRecentItems* folderCombo;
    QPushButton* folderButton;
    QLineEdit* nameEdit;
    QLineEdit* startEdit;
    QLineEdit* digitsEdit;
    QCheckBox* autoDigitsCheck;
    QPushButton* okButton;
    // Picks a folder starting at the given one; true with the choice (tests put in their own).
    std::function<bool(std::string& folder)> browseForFolder;

    void accept() override;

protected:
    std::string HelpName() const override { return "FileSplitDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    void SetDirection(bool byColumns);
    void UpdateDigits();

    std::string columnsText_;
    std::string rowsText_;
    FileSplitInfo& request_;
};
