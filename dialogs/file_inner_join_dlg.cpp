// The Join Matching Rows of Two Files dialog.
#include "dialogs/file_inner_join_dlg.h"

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
#include "dialogs/match_column_combo.h"
#include "operations/file_op_records.h"

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

constexpr const char* kDuplicateNames = "Duplicate column names found, switching to column numbers";
constexpr const char* kHeaderText = "First row is the file header row, add it to the result file";

}  // namespace

CFileInnerJoinDlg::CFileInnerJoinDlg(std::vector<JoinRowsOffer> offers, FileInnerJoinInfo& request,
                                     platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent), offers_(std::move(offers)), request_(request)
{
    setWindowTitle(QString::fromUtf8(kJoinRowsCaption));
    auto* grid = new QGridLayout;
    const auto add = [this](QWidget* widget, int id) {
        SetControlId(widget, id);
        return widget;
    };
    // One file's block of controls, rows `row`..`row + 4` of the grid.
    const auto fileBlock = [&](int row, const char* label, QComboBox*& list, int listId, QCheckBox*& header,
                               int headerId, QComboBox*& columns, int columnsId, int helpId, QCheckBox*& unmatched,
                               int unmatchedId, QLabel*& duplicates, int duplicatesId) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0, 1, 3);
        list = new QComboBox(this);
        grid->addWidget(add(list, listId), row + 1, 0, 1, 3);
        header = new QCheckBox(QString::fromUtf8(kHeaderText), this);
        grid->addWidget(add(header, headerId), row + 2, 0, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("Match rows on column(s):"), this), row + 3, 0);
        columns = new QComboBox(this);
        columns->setEditable(true);
        columns->setInsertPolicy(QComboBox::NoInsert);
        grid->addWidget(add(columns, columnsId), row + 3, 1);
        auto* helpButton = new QPushButton(QStringLiteral("?"), this);
        helpButton->setAutoDefault(false);
        grid->addWidget(add(helpButton, helpId), row + 3, 2);
        AddHelpButton(helpButton, columnsId);
        unmatched = new QCheckBox(QStringLiteral("Include unmatched rows too"), this);
        grid->addWidget(add(unmatched, unmatchedId), row + 4, 0, 1, 2);
        duplicates = new QLabel(QString::fromUtf8(kDuplicateNames), this);
        grid->addWidget(add(duplicates, duplicatesId), row + 4, 2);
        duplicates->hide();
    };
    fileBlock(0, "&Join rows from file:", fileAList, kJoinRowsAList, headerABox, kJoinRowsAHeader, columnsACombo,
              kJoinRowsAColumns, kJoinRowsAHelp, unmatchedABox, kJoinRowsAUnmatched, duplicatesALabel,
              kJoinRowsADuplicates);
    fileBlock(5, "&With rows from file:", fileBList, kJoinRowsBList, headerBBox, kJoinRowsBHeader, columnsBCombo,
              kJoinRowsBColumns, kJoinRowsBHelp, unmatchedBBox, kJoinRowsBUnmatched, duplicatesBLabel,
              kJoinRowsBDuplicates);
    matchCaseBox = new QCheckBox(QStringLiteral("Match &case"), this);
    matchCaseBox->setChecked(true);
    grid->addWidget(add(matchCaseBox, kJoinRowsMatchCase), 10, 0, 1, 3);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(new QLabel(QStringLiteral("&Result file name  (double-click to init):"), this));
    auto* resultRow = new QHBoxLayout;
    resultEdit = new QLineEdit(this);
    SetControlId(resultEdit, kJoinRowsResultEdit);
    resultEdit->setMinimumWidth(360);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    SetControlId(browse, kJoinRowsBrowse);
    browse->setAutoDefault(false);
    resultRow->addWidget(resultEdit, 1);
    resultRow->addWidget(browse);
    outer->addLayout(resultRow);
    auto* buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("Join"), QDialogButtonBox::AcceptRole);
    SetControlId(okButton, 1);
    okButton->setDefault(true);
    SetControlId(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    outer->addWidget(buttons);

    for (size_t i = 0; i < offers_.size(); ++i) {
        const int index = static_cast<int>(i);
        fileAList->addItem(Q(offers_[i].document.title), index);
        fileBList->addItem(Q(offers_[i].document.title), index);
        // Two open files may share a title: the full path tells them apart.
        fileAList->setItemData(index, Q(offers_[i].document.path), Qt::ToolTipRole);
        fileBList->setItemData(index, Q(offers_[i].document.path), Qt::ToolTipRole);
    }
    fileAList->setCurrentIndex(-1);
    fileBList->setCurrentIndex(-1);
    if (!offers_.empty()) {
        RegisterFileNameEdit(resultEdit, offers_[0].document.path, nullptr);
    }
    a_ = {fileAList, headerABox, columnsACombo, duplicatesALabel, {}};
    b_ = {fileBList, headerBBox, columnsBCombo, duplicatesBLabel, {}};
    if (offers_.size() > 1) {
        fileAList->setCurrentIndex(0);
        OnFileA();
        PreselectMatchColumn(columnsACombo, offers_[0].selectedColumn);
        fileBList->setCurrentIndex(1);
        OnFileB();
        PreselectMatchColumn(columnsBCombo, offers_[1].selectedColumn);
    }

    connect(fileAList, qOverload<int>(&QComboBox::activated), this, [this](int) { OnFileA(); });
    connect(fileBList, qOverload<int>(&QComboBox::activated), this, [this](int) { OnFileB(); });
    connect(headerABox, &QCheckBox::clicked, this, &CFileInnerJoinDlg::OnHeaderA);
    connect(headerBBox, &QCheckBox::clicked, this, &CFileInnerJoinDlg::OnHeaderB);
    connect(browse, &QPushButton::clicked, this, &CFileInnerJoinDlg::OnBrowse);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFileInnerJoinDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFileInnerJoinDlg::reject);
}

std::map<int, std::string> CFileInnerJoinDlg::HelpTopics() const
{
    return {{kJoinRowsAColumns, "FileJoinRowsDlg_FileA_Column"}, {kJoinRowsBColumns, "FileJoinRowsDlg_FileB_Column"}};
}

int32_t CFileInnerJoinDlg::PickedColumn(const QComboBox* combo)
{
    const int index = combo->currentIndex();
    if (index < 0 || combo->currentText() != combo->itemText(index)) {
        return 0;
    }
    return combo->itemData(index).toInt();
}

void CFileInnerJoinDlg::OnFile(Side& side)
{
    side.duplicates->hide();
    const int offer = side.list->currentIndex();
    if (offer < 0) {
        return;
    }
    const JoinRowsOffer& o = offers_[static_cast<size_t>(offer)];
    side.header->setChecked(o.freezeFirstRow);
    FillMatchColumnCombo(side.columns, side.duplicates, o.headerCells, side.header->isChecked(), o.document.columns,
                         side.names);
}

void CFileInnerJoinDlg::OnHeader(Side& side)
{
    side.duplicates->hide();
    const int offer = side.list->currentIndex();
    if (offer >= 0) {
        const JoinRowsOffer& o = offers_[static_cast<size_t>(offer)];
        FillMatchColumnCombo(side.columns, side.duplicates, o.headerCells, side.header->isChecked(), o.document.columns,
                             side.names);
    }
}

void CFileInnerJoinDlg::OnFileA()
{
    OnFile(a_);
    // File A's name is the suggested result (file B never changes it).
    if (fileAList->currentIndex() >= 0) {
        RegisterFileNameEdit(resultEdit, offers_[static_cast<size_t>(fileAList->currentIndex())].document.path,
                             nullptr);
    }
}

void CFileInnerJoinDlg::OnHeaderA()
{
    OnHeader(a_);
}

void CFileInnerJoinDlg::OnFileB()
{
    OnFile(b_);
}

void CFileInnerJoinDlg::OnHeaderB()
{
    OnHeader(b_);
}

void CFileInnerJoinDlg::OnBrowse()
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

void CFileInnerJoinDlg::accept()
{
    JoinRowsFields fields;
    fields.fileA = fileAList->currentIndex();
    fields.fileB = fileBList->currentIndex();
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
    std::vector<JoinRowsDocument> documents;
    for (const JoinRowsOffer& offer : offers_) {
        documents.push_back(offer.document);
    }
    int focus = 0;
    const bool ok = CheckJoinRowsDialog(fields, documents, a_.names, b_.names, request_, messageService, &focus);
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
