// The dialog of rows based on another file: extract (mode 0) or deduplicate (mode 1) the rows of file A
// by the values of columns of file B. Files are listed by title and told apart by their full paths.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialogs/base_dlg.h"
#include "dialogs/using_file_checks.h"

class CFileExtractInfo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// An open document offered by the command: what the lists and the column combos show of it.
struct UsingFileOffer {
    UsingFileDocument document;
    bool freezeFirstRow = false;           // the header box's start
    std::vector<std::string> headerCells;  // row 1's cells in column order
    int32_t selectedColumn = 0;            // the single selected column, 0 for none
    std::string fileDialogFilter;          // of the document's rule
};

class CFileExtractUsingFileDlg : public CBaseDlg {
    Q_OBJECT

public:
    using Browser = std::function<bool(std::string& path, const std::string& filter)>;

    CFileExtractUsingFileDlg(int mode, std::vector<UsingFileOffer> offers, CFileExtractInfo& request,
                             platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    void SetBrowser(Browser browser) { browse_ = std::move(browser); }
    // After OK: the offers chosen as A and B (indexes into the offers).
    int FileA() const { return chosenA_; }
    int FileB() const { return chosenB_; }
    const std::vector<UsingFileOffer>& Offers() const { return offers_; }

    void OnFileA();
    void OnHeaderA();
    void OnFileB();
    void OnHeaderB();
    void OnBrowse();
    void accept() override;

    QComboBox* fileAList = nullptr;
    QCheckBox* headerABox = nullptr;
    QComboBox* columnsACombo = nullptr;
    QLabel* duplicatesALabel = nullptr;
    QComboBox* fileBList = nullptr;
    QCheckBox* headerBBox = nullptr;
    QComboBox* columnsBCombo = nullptr;
    QLabel* duplicatesBLabel = nullptr;
    QCheckBox* matchCaseBox = nullptr;
    QComboBox* comparisonList = nullptr;
    QLineEdit* resultEdit = nullptr;

private:
    void FillColumns(int offer, bool header, QComboBox* combo, QLabel* warning, ColumnNameMap& names);
    void PreselectColumn(int offer, QComboBox* combo);

    int mode_;
    std::vector<UsingFileOffer> offers_;
    CFileExtractInfo& request_;
    ColumnNameMap namesA_;
    ColumnNameMap namesB_;
    int chosenA_ = -1;
    int chosenB_ = -1;
    Browser browse_;
};
