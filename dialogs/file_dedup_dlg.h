// The De-duplicate dialog (key columns, Match case, result and duplicates files) and the one dialog of
// Extract Every Nth Row, Extract N Random Rows and Randomize/Shuffle All Rows.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/file_base_dlg.h"
#include "dialogs/row_draw_checks.h"

class CFileExtractInfo;

// Opens a file dialog on `path` with a filter list; true with the chosen name.
using BrowseFileFn = std::function<bool(std::string& path, const std::string& filter)>;

class CFileDeDupDlg : public CFileBaseDlg {
    Q_OBJECT

public:
    // Prepares `request` (every row, header and widths kept). `headerNames` and `request` must outlive
    // the dialog; `protectedPaths` are the open documents neither result may replace.
    CFileDeDupDlg(const ColumnNameMap* headerNames, int32_t columns, int32_t rows, CFileExtractInfo& request,
                  const std::string& columnsText, std::vector<std::string> protectedPaths,
                  platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    QLabel* columnsLabel;
    QLineEdit* columnsEdit;
    QPushButton* columnsHelpButton;
    QCheckBox* matchCaseCheck;
    QLineEdit* resultEdit;
    QPushButton* resultBrowse;
    QLineEdit* duplicatesEdit;
    QPushButton* duplicatesBrowse;
    QPushButton* okButton;
    BrowseFileFn browseForFile;
    // The control the dialog put the focus on at its start (the result name when columns were given).
    QWidget* initialFocus = nullptr;

    void accept() override;

protected:
    std::string HelpName() const override { return "FileDeDupDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    CFileExtractInfo& request_;
    std::vector<std::string> protectedPaths_;
};

// CGeneric1Dlg is the one dialog of Extract Every Nth Row, Extract N Random Rows and Randomize/Shuffle All Rows.
class CGeneric1Dlg : public CBaseDlg {
    Q_OBJECT

public:
    CGeneric1Dlg(platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    // Set by the launcher before the dialog is shown.
    int mode = 2;          // 0 every Nth row, 1 N random rows, 2 shuffle all rows
    int32_t rowCount = 0;  // rows of the source, header included
    int header = 0;        // the header box's state
    std::string sourcePath;
    std::string fileFilter;                   // the browse button's filter list (the source's rule)
    std::vector<std::string> protectedPaths;  // open documents the result may not replace
    // Read by the launcher after OK.
    int32_t nthRow = 0;
    int32_t randomRows = 0;
    std::string resultPath;
    std::string resultName;

    // Applies the mode to the controls (caption, the shown group, the suggestion, the OK text); runs once,
    // at the first show, or earlier when called.
    void OnInitDialog();

    QCheckBox* headerCheck;
    QLabel* nthLabel;
    QLineEdit* nthEdit;
    QLabel* suffixLabel;
    QLabel* rowLabel;
    QLabel* randomLabel;
    QLineEdit* randomEdit;
    QLabel* randomRowsLabel;
    QLineEdit* resultEdit;
    QPushButton* browseButton;
    QPushButton* okButton;
    BrowseFileFn browseForFile;

    void accept() override;

protected:
    std::string HelpName() const override;
    std::map<int, std::string> HelpTopics() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool initialised_ = false;
};
