// The usage tip dialog: one tip with a check box that turns that tip off for good.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;

// Starts with an empty tip and the box cleared. The caller sets the tip, runs the dialog and reads
// DontShowAgain afterwards: only OK stores the box; closing the dialog any other way leaves it 0.
class CUsageTipDlg : public QDialog {
    Q_OBJECT
public:
    explicit CUsageTipDlg(QWidget* parent = nullptr);

    void SetTipText(const QString& text);
    QString TipText() const;
    // 1 when the box was ticked and the dialog closed with OK.
    int DontShowAgain() const { return dontShowAgain_; }
    QCheckBox* CheckBox() const { return checkBox_; }

    void accept() override;

private:
    QLabel* tip_ = nullptr;
    QCheckBox* checkBox_ = nullptr;
    int dontShowAgain_ = 0;
};
