// The Go To Cell dialog: a row and a column, each checked against its maximum, in either field order.
#pragma once

#include "dialogs/base_dlg.h"

class QLineEdit;

// Templates: the row field first, or the column field first.
inline constexpr int IDD_GOTO_ROW_FIRST = 322;
inline constexpr int IDD_GOTO_COLUMN_FIRST = 323;

// The caller sets row, column and the two maxima, calls DoModal and after IDOK (QDialog::Accepted) reads row
// and column (1-based). OK checks the column first, then the row; a refused field keeps the dialog open with
// the focus on it. UI thread only.
class CGotoDlg : public CBaseDlg {
    Q_OBJECT

public:
    // `templateId` is IDD_GOTO_ROW_FIRST or IDD_GOTO_COLUMN_FIRST (any other value lays out the row first).
    CGotoDlg(int templateId, platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    // Loads the members into the edits and runs the dialog; QDialog::Accepted after a valid OK.
    int DoModal();
    // Moves the members into the edits (what DoModal does first).
    void UpdateControls();

    QLineEdit* RowEdit() const { return rowEdit_; }
    QLineEdit* ColumnEdit() const { return columnEdit_; }
    int TemplateId() const { return templateId_; }

    void accept() override;

    int row = 1;
    int column = 1;
    int rowMax = 1;
    int columnMax = 1;

protected:
    std::string HelpName() const override { return "GotoDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    int templateId_;
    QLineEdit* rowEdit_ = nullptr;
    QLineEdit* columnEdit_ = nullptr;
};
