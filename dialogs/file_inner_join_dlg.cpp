// The Join Matching Rows of Two Files dialog.
#include "dialogs/file_inner_join_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "operations/shared/file_op_records.h"

namespace {

constexpr const char* kHeaderText = "First row is the file header row, add it to the result file";

}  // namespace

// Base classes are initialized before members, so CTwoFileDlg receives offers before offers_ moves
// from it.
CFileInnerJoinDlg::CFileInnerJoinDlg(std::vector<JoinRowsOffer> offers, FileInnerJoinInfo& request,
                                     platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CTwoFileDlg(offers, &JoinRowsDocument::columns, messages, help, parent), offers_(std::move(offers)),
      request_(request)
{
    setWindowTitle(QString::fromUtf8(kJoinRowsCaption));
    auto* grid = new QGridLayout;
    // The descriptions for file A and file B differ only in their leading label and their control
    // ids.
    const FileBlock blocks[2] = {
        {"&Join rows from file:", 0, kJoinRowsAList, kHeaderText, kJoinRowsAHeader, "Match rows on column(s):", 0,
         kJoinRowsAColumns, kJoinRowsAHelp, "Include unmatched rows too", kJoinRowsAUnmatched, kJoinRowsADuplicates},
        {"&With rows from file:", 0, kJoinRowsBList, kHeaderText, kJoinRowsBHeader, "Match rows on column(s):", 0,
         kJoinRowsBColumns, kJoinRowsBHelp, "Include unmatched rows too", kJoinRowsBUnmatched, kJoinRowsBDuplicates},
    };
    // Block i starts at grid row i*5, so the blocks fill rows 0 to 9 and Match case sits on row
    // 10. The flag is true only for the A block.
    for (int i = 0; i < 2; ++i) {
        const FileBlockExtras extras = AddFileBlock(grid, i * 5, i == 0, blocks[i]);
        AddHelpButton(extras.help, blocks[i].columnsId);
        (i == 0 ? unmatchedABox : unmatchedBBox) = extras.box;
    }
    matchCaseBox = new QCheckBox(QStringLiteral("Match &case"), this);
    matchCaseBox->setChecked(true);
    SetControlId(matchCaseBox, kJoinRowsMatchCase);
    grid->addWidget(matchCaseBox, 10, 0, 1, 3);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    AddResultRow(outer, "&Result file name  (double-click to init):", kJoinRowsResultEdit, kJoinRowsBrowse, "Join");
    ListOffers();
}

std::map<int, std::string> CFileInnerJoinDlg::HelpTopics() const
{
    return {{kJoinRowsAColumns, "FileJoinRowsDlg_FileA_Column"}, {kJoinRowsBColumns, "FileJoinRowsDlg_FileB_Column"}};
}

// Returns the picked item's column only while the edit text still equals that item's text. For
// example, after picking "Name" with data 3 the result is 3; after editing the text to "Name2", or
// with no item picked, the result is 0.
int32_t CFileInnerJoinDlg::PickedColumn(const QComboBox* combo)
{
    const int index = combo->currentIndex();
    if (index < 0 || combo->currentText() != combo->itemText(index)) {
        return 0;
    }
    return combo->itemData(index).toInt();
}

void CFileInnerJoinDlg::accept()
{
    JoinRowsFields fields;
    fields.fileA = fileAList->currentIndex();
    fields.fileB = fileBList->currentIndex();
    // The typed text and the picked column are both passed on, so CheckJoinRowsDialog can use
    // either.
    fields.columnsA = columnsACombo->currentText().toStdString();
    fields.columnsB = columnsBCombo->currentText().toStdString();
    fields.pickedA = PickedColumn(columnsACombo);
    fields.pickedB = PickedColumn(columnsBCombo);
    fields.headerA = headerABox->isChecked();
    fields.headerB = headerBBox->isChecked();
    fields.unmatchedA = unmatchedABox->isChecked();
    fields.unmatchedB = unmatchedBBox->isChecked();
    fields.matchCase = matchCaseBox->isChecked();
    fields.resultName = resultEdit->text().toStdString();
    int focus = 0;
    // CheckJoinRowsDialog validates the fields and fills request_, reporting the control to focus
    // through focus. FinishAccept then acts on the result.
    const bool ok = CheckJoinRowsDialog(fields, OfferedDocuments(offers_), NamesA(), NamesB(), request_, messageService,
                                        &focus);
    FinishAccept(ok, focus, fields.resultName, fields.fileA, fields.fileB);
}
