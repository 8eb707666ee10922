// The dialog of rows based on another file.
#include "dialogs/file_extract_using_file_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/help_service.h"
#include "operations/file_op_records.h"
#include "platform/message_box.h"

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

constexpr const char* kDuplicateNames = "Duplicate column names found, switching to column numbers";

}  // namespace

CFileExtractUsingFileDlg::CFileExtractUsingFileDlg(int mode, std::vector<UsingFileOffer> offers,
                                                   CFileExtractInfo& request, platform::MessageBoxService& messages,
                                                   HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent), mode_(mode), offers_(std::move(offers)), request_(request)
{
    const UsingFileModeTexts& texts = UsingFileTextsOf(mode);
    setWindowTitle(QString::fromUtf8(texts.caption));
    auto* grid = new QGridLayout;
    const auto add = [this](QWidget* widget, int id) {
        SetControlId(widget, id);
        return widget;
    };
    grid->addWidget(add(new QLabel(QString::fromUtf8(texts.fileALabel), this), 1391), 0, 0, 1, 3);
    fileAList = new QComboBox(this);
    grid->addWidget(add(fileAList, kUsingFileAList), 1, 0, 1, 3);
    headerABox = new QCheckBox(QStringLiteral("First row is the file header row, add it to the result file"), this);
    grid->addWidget(add(headerABox, 1380), 2, 0, 1, 3);
    grid->addWidget(add(new QLabel(QString::fromUtf8(texts.columnsLabel), this), 1392), 3, 0);
    columnsACombo = new QComboBox(this);
    columnsACombo->setEditable(true);
    grid->addWidget(add(columnsACombo, kUsingFileAColumns), 3, 1);
    auto* helpA = new QPushButton(QStringLiteral("?"), this);
    helpA->setAutoDefault(false);
    grid->addWidget(add(helpA, 1396), 3, 2);
    duplicatesALabel = new QLabel(QString::fromUtf8(kDuplicateNames), this);
    grid->addWidget(add(duplicatesALabel, 1229), 4, 0, 1, 3);

    grid->addWidget(add(new QLabel(QString::fromUtf8(texts.fileBLabel), this), 1394), 5, 0, 1, 3);
    fileBList = new QComboBox(this);
    grid->addWidget(add(fileBList, kUsingFileBList), 6, 0, 1, 3);
    headerBBox = new QCheckBox(QStringLiteral("First row is the file header row"), this);
    grid->addWidget(add(headerBBox, 1385), 7, 0, 1, 3);
    grid->addWidget(add(new QLabel(QString::fromUtf8(texts.columnsLabel), this), 1395), 8, 0);
    columnsBCombo = new QComboBox(this);
    columnsBCombo->setEditable(true);
    grid->addWidget(add(columnsBCombo, kUsingFileBColumns), 8, 1);
    auto* helpB = new QPushButton(QStringLiteral("?"), this);
    helpB->setAutoDefault(false);
    grid->addWidget(add(helpB, 1397), 8, 2);
    duplicatesBLabel = new QLabel(QString::fromUtf8(kDuplicateNames), this);
    grid->addWidget(add(duplicatesBLabel, 1330), 9, 0, 1, 3);

    matchCaseBox = new QCheckBox(QStringLiteral("Match case"), this);
    matchCaseBox->setChecked(true);
    grid->addWidget(add(matchCaseBox, 1387), 10, 0, 1, 3);
    auto* comparisonLabel = new QLabel(QStringLiteral("Extract rows which are:"), this);
    grid->addWidget(add(comparisonLabel, 1393), 11, 0);
    comparisonList = new QComboBox(this);
    comparisonList->addItem(QString::fromUtf8(kUsingFileEqual));
    comparisonList->addItem(QString::fromUtf8(kUsingFileNotEqual));
    grid->addWidget(add(comparisonList, kUsingFileComparison), 11, 1, 1, 2);
    if (mode == kUsingFileDeduplicate) {
        comparisonLabel->hide();
        comparisonList->setCurrentIndex(1);
        comparisonList->hide();
    } else {
        comparisonList->setCurrentIndex(0);
    }
    duplicatesALabel->hide();
    duplicatesBLabel->hide();

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(new QLabel(QStringLiteral("Result file name  (double-click to init):"), this));
    auto* resultRow = new QHBoxLayout;
    resultEdit = new QLineEdit(this);
    SetControlId(resultEdit, kUsingFileResultEdit);
    resultEdit->setMinimumWidth(360);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    SetControlId(browse, 1389);
    browse->setAutoDefault(false);
    resultRow->addWidget(resultEdit, 1);
    resultRow->addWidget(browse);
    outer->addLayout(resultRow);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString::fromUtf8(texts.okText), QDialogButtonBox::AcceptRole);
    SetControlId(ok, 1);
    ok->setDefault(true);
    SetControlId(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    outer->addWidget(buttons);

    for (size_t i = 0; i < offers_.size(); ++i) {
        fileAList->addItem(Q(offers_[i].document.title), static_cast<int>(i));
        fileBList->addItem(Q(offers_[i].document.title), static_cast<int>(i));
        // Two open files may share a title: the full path tells them apart.
        fileAList->setItemData(static_cast<int>(i), Q(offers_[i].document.path), Qt::ToolTipRole);
        fileBList->setItemData(static_cast<int>(i), Q(offers_[i].document.path), Qt::ToolTipRole);
    }
    fileAList->setCurrentIndex(-1);
    fileBList->setCurrentIndex(-1);
    if (!offers_.empty()) {
        RegisterFileNameEdit(resultEdit, offers_[0].document.path, nullptr);
    }
    if (offers_.size() > 1) {
        fileAList->setCurrentIndex(0);
        OnFileA();
        PreselectColumn(0, columnsACombo);
        fileBList->setCurrentIndex(1);
        OnFileB();
        PreselectColumn(1, columnsBCombo);
    }

    connect(fileAList, qOverload<int>(&QComboBox::activated), this, [this](int) { OnFileA(); });
    connect(fileBList, qOverload<int>(&QComboBox::activated), this, [this](int) { OnFileB(); });
    connect(headerABox, &QCheckBox::clicked, this, &CFileExtractUsingFileDlg::OnHeaderA);
    connect(headerBBox, &QCheckBox::clicked, this, &CFileExtractUsingFileDlg::OnHeaderB);
    connect(browse, &QPushButton::clicked, this, &CFileExtractUsingFileDlg::OnBrowse);
    connect(helpA, &QPushButton::clicked, this, [this] {
        if (helpService != nullptr) {
            helpService->ShowHelpTopic(UsingFileTextsOf(mode_).helpColumnsA);
        }
    });
    connect(helpB, &QPushButton::clicked, this, [this] {
        if (helpService != nullptr) {
            helpService->ShowHelpTopic(UsingFileTextsOf(mode_).helpColumnsB);
        }
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &CFileExtractUsingFileDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFileExtractUsingFileDlg::reject);
}

void CFileExtractUsingFileDlg::FillColumns(int offer, bool header, QComboBox* combo, QLabel* warning,
                                           ColumnNameMap& names)
{
    const UsingFileOffer& o = offers_[static_cast<size_t>(offer)];
    const ColumnComboFill fill = FillColumnCombo(o.headerCells, header, o.document.columnCount, names);
    warning->setVisible(fill.duplicateNames);
    combo->clear();
    for (const ColumnComboItem& item : fill.items) {
        combo->addItem(Q(item.text), item.column);
    }
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

void CFileExtractUsingFileDlg::PreselectColumn(int offer, QComboBox* combo)
{
    const int32_t column = offers_[static_cast<size_t>(offer)].selectedColumn;
    if (column >= 1 && combo->count() >= column) {
        combo->setCurrentIndex(column - 1);
    }
}

void CFileExtractUsingFileDlg::OnFileA()
{
    duplicatesALabel->hide();
    const int offer = fileAList->currentIndex();
    if (offer < 0) {
        return;
    }
    headerABox->setChecked(offers_[static_cast<size_t>(offer)].freezeFirstRow);
    FillColumns(offer, headerABox->isChecked(), columnsACombo, duplicatesALabel, namesA_);
    RegisterFileNameEdit(resultEdit, offers_[static_cast<size_t>(offer)].document.path, nullptr);
}

void CFileExtractUsingFileDlg::OnHeaderA()
{
    duplicatesALabel->hide();
    if (fileAList->currentIndex() >= 0) {
        FillColumns(fileAList->currentIndex(), headerABox->isChecked(), columnsACombo, duplicatesALabel, namesA_);
    }
}

void CFileExtractUsingFileDlg::OnFileB()
{
    duplicatesBLabel->hide();
    const int offer = fileBList->currentIndex();
    if (offer < 0) {
        return;
    }
    headerBBox->setChecked(offers_[static_cast<size_t>(offer)].freezeFirstRow);
    FillColumns(offer, headerBBox->isChecked(), columnsBCombo, duplicatesBLabel, namesB_);
}

void CFileExtractUsingFileDlg::OnHeaderB()
{
    duplicatesBLabel->hide();
    if (fileBList->currentIndex() >= 0) {
        FillColumns(fileBList->currentIndex(), headerBBox->isChecked(), columnsBCombo, duplicatesBLabel, namesB_);
    }
}

void CFileExtractUsingFileDlg::OnBrowse()
{
    const int offer = fileAList->currentIndex();
    if (!browse_ || offer < 0) {
        return;
    }
    std::string path = resultEdit->text().toStdString();
    if (browse_(path, offers_[static_cast<size_t>(offer)].fileDialogFilter) && !path.empty()) {
        resultEdit->setText(Q(path));
    }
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
    fields.comparison = comparisonList->currentIndex() >= 0 ? comparisonList->currentText().toStdString() : "";
    fields.resultName = resultEdit->text().toStdString();
    std::vector<UsingFileDocument> documents;
    for (const UsingFileOffer& offer : offers_) {
        documents.push_back(offer.document);
    }
    int focus = 0;
    const bool ok = CheckUsingFileDialog(fields, documents, namesA_, namesB_, request_, messageService, &focus);
    resultEdit->setText(Q(fields.resultName));
    if (!ok) {
        if (QWidget* field = focus != 0 ? ControlById(focus) : nullptr) {
            field->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    chosenA_ = fields.fileA;
    chosenB_ = fields.fileB;
    QDialog::accept();
}
