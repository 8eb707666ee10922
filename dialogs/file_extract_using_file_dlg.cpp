// The dialog of rows based on another file.
#include "dialogs/file_extract_using_file_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/help_service.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"

// Base classes are initialized before members, so CTwoFileDlg receives offers before offers_ moves
// from it.
CFileExtractUsingFileDlg::CFileExtractUsingFileDlg(int mode, std::vector<UsingFileOffer> offers,
                                                   CFileExtractInfo& request, platform::MessageBoxService& messages,
                                                   HelpService* help, QWidget* parent)
    : CTwoFileDlg(offers, &UsingFileDocument::columnCount, messages, help, parent), mode_(mode),
      offers_(std::move(offers)), request_(request)
{
    // The caption, labels, OK text and help topics all come from the texts for this mode.
    const UsingFileModeTexts& texts = UsingFileTextsOf(mode);
    setWindowTitle(QString::fromUtf8(texts.caption));
    auto* grid = new QGridLayout;
    // The two file blocks take grid rows 0 to 4 and 5 to 9, which leaves row 10 for Match case and
    // row 11 for the comparison.
    const FileBlockExtras a = AddFileBlock(grid, 0, true,
                                           {texts.fileALabel, 1391, kUsingFileAList,
                                            "First row is the file header row, add it to the result file", 1380,
                                            texts.columnsLabel, 1392, kUsingFileAColumns, 1396, nullptr, 0, 1229});
    const FileBlockExtras b = AddFileBlock(grid, 5, false,
                                           {texts.fileBLabel, 1394, kUsingFileBList, "First row is the file header row",
                                            1385, texts.columnsLabel, 1395, kUsingFileBColumns, 1397, nullptr, 0,
                                            1330});
    matchCaseBox = new QCheckBox(QStringLiteral("Match case"), this);
    matchCaseBox->setChecked(true);
    SetControlId(matchCaseBox, 1387);
    grid->addWidget(matchCaseBox, 10, 0, 1, 3);
    auto* comparisonLabel = new QLabel(QStringLiteral("Extract rows which are:"), this);
    SetControlId(comparisonLabel, 1393);
    grid->addWidget(comparisonLabel, 11, 0);
    comparisonList = new QComboBox(this);
    comparisonList->addItem(QString::fromUtf8(kUsingFileEqual));
    comparisonList->addItem(QString::fromUtf8(kUsingFileNotEqual));
    SetControlId(comparisonList, kUsingFileComparison);
    grid->addWidget(comparisonList, 11, 1, 1, 2);
    // In deduplicate mode, the comparison is fixed to the second item and hidden, so the user
    // cannot change it.
    if (mode == kUsingFileDeduplicate) {
        comparisonLabel->hide();
        comparisonList->setCurrentIndex(1);
        comparisonList->hide();
    } else {
        comparisonList->setCurrentIndex(0);
    }

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    AddResultRow(outer, "Result file name  (double-click to init):", kUsingFileResultEdit, 1389, texts.okText);
    ListOffers();
    // The help topic is looked up from mode_ at click time. A missing help service makes the
    // button do nothing.
    connect(a.help, &QPushButton::clicked, this, [this] {
        if (helpService != nullptr) {
            helpService->ShowHelpTopic(UsingFileTextsOf(mode_).helpColumnsA);
        }
    });
    connect(b.help, &QPushButton::clicked, this, [this] {
        if (helpService != nullptr) {
            helpService->ShowHelpTopic(UsingFileTextsOf(mode_).helpColumnsB);
        }
    });
}

void CFileExtractUsingFileDlg::accept()
{
    UsingFileFields fields;
    fields.mode = mode_;
    fields.fileA = fileAList->currentIndex();
    fields.fileB = fileBList->currentIndex();
    fields.columnsA = columnsACombo->currentText().toStdString();
    fields.columnsB = columnsBCombo->currentText().toStdString();
    fields.headerA = headerABox->isChecked();
    fields.matchCase = matchCaseBox->isChecked();
    // With no item selected, the comparison is sent as an empty string.
    fields.comparison = comparisonList->currentIndex() >= 0 ? comparisonList->currentText().toStdString() : "";
    fields.resultName = resultEdit->text().toStdString();
    int focus = 0;
    // CheckUsingFileDialog validates the fields and fills request_, reporting the control to focus
    // through focus. FinishAccept then acts on the result.
    const bool ok = CheckUsingFileDialog(fields, OfferedDocuments(offers_), NamesA(), NamesB(), request_,
                                         messageService, &focus);
    FinishAccept(ok, focus, fields.resultName, fields.fileA, fields.fileB);
}
