// The Join Matching Rows of Two Files dialog: file A's rows joined with the rows of file B that hold the
// same values in the paired match columns. A thin form over dialogs/join_rows_checks.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialogs/base_dlg.h"
#include "dialogs/join_rows_checks.h"

struct FileInnerJoinInfo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// An open document offered by the command: what the lists and the column combos show of it.
struct JoinRowsOffer {
    JoinRowsDocument document;
    bool freezeFirstRow = false;           // the header box's start
    std::vector<std::string> headerCells;  // row 1's cells in column order
    int32_t selectedColumn = 0;            // the single selected column, 0 for none
    std::string fileDialogFilter;          // of the document's rule
};

class CFileInnerJoinDlg : public CBaseDlg {
    Q_OBJECT

public:
    using Browser = std::function<bool(std::string& path, const std::string& filter)>;

    CFileInnerJoinDlg(std::vector<JoinRowsOffer> offers, FileInnerJoinInfo& request,
                      platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    void SetBrowser(Browser browser) { browse_ = std::move(browser); }
    // After OK: the offers chosen as file 1 and file 2 (indexes into the offers).
    int FileA() const { return chosenA_; }
    int FileB() const { return chosenB_; }
    const std::vector<JoinRowsOffer>& Offers() const { return offers_; }

    void OnFileA();
    void OnHeaderA();
    void OnFileB();
    void OnHeaderB();
    void OnBrowse();
    void accept() override;

    QComboBox* fileAList = nullptr;
    QCheckBox* headerABox = nullptr;
    QComboBox* columnsACombo = nullptr;
    QCheckBox* unmatchedABox = nullptr;
    QLabel* duplicatesALabel = nullptr;
    QComboBox* fileBList = nullptr;
    QCheckBox* headerBBox = nullptr;
    QComboBox* columnsBCombo = nullptr;
    QCheckBox* unmatchedBBox = nullptr;
    QLabel* duplicatesBLabel = nullptr;
    QCheckBox* matchCaseBox = nullptr;
    QLineEdit* resultEdit = nullptr;
    QPushButton* okButton = nullptr;

protected:
    std::string HelpName() const override { return "FileJoinRowsDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    // The controls and the name map of one file's block.
    struct Side {
        QComboBox* list = nullptr;
        QCheckBox* header = nullptr;
        QComboBox* columns = nullptr;
        QLabel* duplicates = nullptr;
        ColumnNameMap names;
    };
    // A new file chosen: its header box from the document's frozen first row, its columns listed.
    void OnFile(Side& side);
    // Its header box clicked: the columns listed again as names or numbers.
    void OnHeader(Side& side);
    // The column of the picked item while the combo still shows its text; 0 for typed text.
    static int32_t PickedColumn(const QComboBox* combo);

    std::vector<JoinRowsOffer> offers_;
    FileInnerJoinInfo& request_;
    Side a_;
    Side b_;
    int chosenA_ = -1;
    int chosenB_ = -1;
    Browser browse_;
};
