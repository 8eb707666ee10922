// The summary of a search that counted occurrences or replaced all: what was searched, where, and the total.
#pragma once

#include "dialogs/base_dlg.h"

class QLabel;
class QLineEdit;

// The caller sets the texts and the success flag and calls DoModal; nothing is read back. UI thread only.
class COccurrencesDlg : public CBaseDlg {
    Q_OBJECT

public:
    COccurrencesDlg(platform::MessageBoxService& messages, QWidget* parent = nullptr);

    // The start-up: members into the controls, the caption as the title, the information icon when
    // success is set, else the warning icon.
    void OnInitDialog();
    int DoModal();

    QLabel* Icon() const { return icon_; }
    // The label or edit of control `id` (1086 to 1090, 1228, 1289), or null.
    QWidget* Field(int id) const { return ControlById(id); }
    // True when the icon shows the information icon (the last OnInitDialog saw success set).
    bool ShowsInformationIcon() const { return informationIcon_; }

    QString caption = QStringLiteral("Vantrel");
    QString heading;
    QString fileSearched;
    QString itemSearched;
    QString options;
    QString rowsSearched;
    QString total;
    QString totalLabel;
    bool success = true;

private:
    QLabel* icon_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* fileSearched_ = nullptr;
    QLabel* itemSearched_ = nullptr;
    QLabel* options_ = nullptr;
    QLabel* rowsSearched_ = nullptr;
    QLineEdit* total_ = nullptr;
    QLabel* totalLabel_ = nullptr;
    bool informationIcon_ = true;
};
