// The About box: the program's name and version, what it does, and its disclaimer.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    QPlainTextEdit* DisclaimerEdit() const { return disclaimer_; }

private:
    QPlainTextEdit* disclaimer_ = nullptr;
};

// The disclaimer shown in the About box.
extern const char* const kAboutDisclaimer;
