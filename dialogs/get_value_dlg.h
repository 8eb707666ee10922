// The value dialog: one whole number from 1 to 10,000 with a prompt, a hint and up-down arrows.
#pragma once

#include "dialogs/base_dlg.h"

class QLabel;
class QLineEdit;
class QToolButton;

// Up and down arrows attached to a digits edit: each step reads the edit's integer, moves it by one and
// writes it back, held inside [lower, upper]. The Up and Down keys in the edit step too. Typing is not
// limited by the range: the dialog's OK checks what was typed.
class CEditSpinButton : public QWidget {
    Q_OBJECT

public:
    CEditSpinButton(QLineEdit* buddy, QWidget* parent);

    void SetRange(int lower, int upper);
    int Lower() const { return lower_; }
    int Upper() const { return upper_; }
    // Moves the edit's value by `steps` (negative: down), clamped to the range.
    void StepBy(int steps);
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* buddy_;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    int lower_ = 0;
    int upper_ = 100;
};

// The caller sets caption, prompt, hint and value, calls DoModal and after QDialog::Accepted reads value.
// OK refuses a value outside 1..10000 with the framework's range message and stays open. UI thread only.
class CGetValueDlg : public CBaseDlg {
    Q_OBJECT

public:
    CGetValueDlg(platform::MessageBoxService& messages, QWidget* parent = nullptr);

    // The start-up: members into the controls, the caption as the title, the spin range 1..10000.
    void OnInitDialog();
    int DoModal();

    QLineEdit* ValueEdit() const { return valueEdit_; }
    QLabel* PromptLabel() const { return promptLabel_; }
    QLabel* HintLabel() const { return hintLabel_; }

    void accept() override;

    QString caption;
    QString prompt;
    QString hint;
    int value = 1;
    CEditSpinButton* spin = nullptr;  // owned by the dialog

private:
    void FitToTexts();

    QLineEdit* valueEdit_ = nullptr;
    QLabel* promptLabel_ = nullptr;
    QLabel* hintLabel_ = nullptr;
};
