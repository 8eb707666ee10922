// The part the dialogs on two open files share (rows based on another file, join matching rows): a
// block of controls for each file (its list, header box, match-column combo with its "?" button, and the
// duplicate-names warning), the result name with its browse button, OK and Cancel, and what the file
// lists, header boxes and browse button do. Each dialog adds its own controls and checks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/base_dlg.h"
#include "dialogs/file_base_checks.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// What a two-file dialog shows of an offered document besides the document its checks see.
struct TwoFileOfferView {
    bool freezeFirstRow = false;           // the header box's start
    std::vector<std::string> headerCells;  // row 1's cells in column order
    int32_t selectedColumn = 0;            // the single selected column, 0 for none
    std::string fileDialogFilter;          // of the document's rule
};

// An open document offered by a two-file command: what the lists and the column combos show of it.
template <class Document>
struct TwoFileOffer : TwoFileOfferView {
    Document document;
};

// The offers' documents in their order, as the dialogs' checks take them.
template <class Document>
std::vector<Document> OfferedDocuments(const std::vector<TwoFileOffer<Document>>& offers)
{
    std::vector<Document> documents;
    documents.reserve(offers.size());
    for (const TwoFileOffer<Document>& offer : offers) {
        documents.push_back(offer.document);
    }
    return documents;
}

class CTwoFileDlg : public CBaseDlg {
    Q_OBJECT

public:
    using Browser = std::function<bool(std::string& path, const std::string& filter)>;

    void SetBrowser(Browser browser) { browse_ = std::move(browser); }
    // After OK: the offers chosen as file A and file B (indexes into the offers).
    int FileA() const { return chosenA_; }
    int FileB() const { return chosenB_; }

    // A file chosen in a list: its header box from the document's frozen first row, its columns listed
    // (file A's name is also the suggested result; file B never changes it).
    void OnFileA();
    void OnFileB();
    // A header box clicked: the file's columns listed again as names or numbers.
    void OnHeaderA();
    void OnHeaderB();
    // "...": the result name chosen with file A's file-dialog filter.
    void OnBrowse();

    QComboBox* fileAList = nullptr;
    QCheckBox* headerABox = nullptr;
    QComboBox* columnsACombo = nullptr;
    QLabel* duplicatesALabel = nullptr;
    QComboBox* fileBList = nullptr;
    QCheckBox* headerBBox = nullptr;
    QComboBox* columnsBCombo = nullptr;
    QLabel* duplicatesBLabel = nullptr;
    QCheckBox* matchCaseBox = nullptr;
    QLineEdit* resultEdit = nullptr;
    QPushButton* okButton = nullptr;

protected:
    // `columns`: the document's field holding its column count.
    template <class Document>
    CTwoFileDlg(const std::vector<TwoFileOffer<Document>>& offers, int32_t Document::*columns,
                platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
        : CBaseDlg(messages, help, parent)
    {
        for (const TwoFileOffer<Document>& offer : offers) {
            listed_.push_back({offer.document.path, offer.document.title, offer.document.*columns, offer});
        }
    }

    // The texts and control ids of one file's block; a label id of 0 gives the label none.
    struct FileBlock {
        const char* label;
        int labelId;
        int listId;
        const char* headerText;
        int headerId;
        const char* columnsLabel;
        int columnsLabelId;
        int columnsId;
        int helpId;
        // A box beside the warning (null: none, the warning then takes the whole row).
        const char* boxText;
        int boxId;
        int duplicatesId;
    };
    // What a block made besides the members: its "?" button and its box (null when none).
    struct FileBlockExtras {
        QPushButton* help = nullptr;
        QCheckBox* box = nullptr;
    };
    // Adds file A's (or B's) block to `grid`, rows `row` to `row + 4`: the label, the list, the header
    // box, the match-column label, combo and "?" button, then the block's box and the warning (hidden).
    FileBlockExtras AddFileBlock(QGridLayout* grid, int row, bool fileA, const FileBlock& block);
    // Adds the result name row (`label`, the edit and its "..." button) and the OK and Cancel buttons to
    // `outer`, wired to OnBrowse, accept and reject.
    void AddResultRow(QVBoxLayout* outer, const char* label, int editId, int browseId, const char* okText);
    // Lists the offers in both lists (titles, with the full paths as tips); with two or more, file A is
    // the first and file B the second, each with its selected column, and the file lists and header boxes
    // are wired.
    void ListOffers();
    // The end of OK after the dialog's checks: the result name as the checks left it, then the focus on
    // the field at fault (`focus`, 0 for none) or the choice taken and the dialog closed.
    void FinishAccept(bool ok, int focus, const std::string& resultName, int fileA, int fileB);
    // The names of the files' columns as their combos list them.
    const ColumnNameMap& NamesA() const { return a_.names; }
    const ColumnNameMap& NamesB() const { return b_.names; }

private:
    // One offer as the lists and combos show it.
    struct Listed {
        std::string path;
        std::string title;
        int32_t columns = 0;
        TwoFileOfferView view;
    };
    // The controls and the name map of one file's block.
    struct Side {
        QComboBox*& list;
        QCheckBox*& header;
        QComboBox*& columns;
        QLabel*& duplicates;
        ColumnNameMap names;
    };
    void OnFile(Side& side);
    void OnHeader(Side& side);
    // The offer chosen in `side`'s list; null for none.
    const Listed* Chosen(const Side& side) const;

    std::vector<Listed> listed_;
    Side a_{fileAList, headerABox, columnsACombo, duplicatesALabel, {}};
    Side b_{fileBList, headerBBox, columnsBCombo, duplicatesBLabel, {}};
    int chosenA_ = -1;
    int chosenB_ = -1;
    Browser browse_;
};
