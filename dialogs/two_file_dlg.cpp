// The part the dialogs on two open files share.
#include "dialogs/two_file_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/column_combo.h"
#include "dialogs/editable_combo.h"
#include "dialogs/match_column_combo.h"
#include "dialogs/operation_dlg_parts.h"

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

constexpr const char* kDuplicateNames = "Duplicate column names found, switching to column numbers";
constexpr int kFileListMinimumCharacters = 40;

}  // namespace

CTwoFileDlg::FileBlockExtras CTwoFileDlg::AddFileBlock(QGridLayout* grid, int row, bool fileA, const FileBlock& block)
{
    // Side holds references to the public control pointers, so assigning side.list and the others
    // below sets fileAList, headerABox and the rest (or their B counterparts) directly.
    Side& side = fileA ? a_ : b_;
    // A control id of 0 means the block gives that widget no id, so SetControlId is skipped.
    const auto add = [](QWidget* widget, int id) {
        if (id != 0) {
            SetControlId(widget, id);
        }
        return widget;
    };
    FileBlockExtras extras;
    grid->addWidget(add(new QLabel(QString::fromUtf8(block.label), this), block.labelId), row, 0, 1, 3);
    side.list = new QComboBox(this);
    // The list is as wide as the dialog, never as its longest title: a long file name would otherwise
    // widen the dialog past the screen. Each item's tip gives the full path.
    FitComboToDialog(side.list, kFileListMinimumCharacters, Qt::ElideMiddle);
    grid->addWidget(add(side.list, block.listId), row + 1, 0, 1, 3);
    side.header = new QCheckBox(QString::fromUtf8(block.headerText), this);
    grid->addWidget(add(side.header, block.headerId), row + 2, 0, 1, 3);
    grid->addWidget(add(new QLabel(QString::fromUtf8(block.columnsLabel), this), block.columnsLabelId), row + 3, 0);
    side.columns = new CColumnCombo(this);
    grid->addWidget(add(side.columns, block.columnsId), row + 3, 1);
    grid->setColumnStretch(1, 1);  // the column list takes the room the small "?" leaves
    extras.help = MakeHelpButton(block.helpId, this);
    grid->addWidget(extras.help, row + 3, 2, Qt::AlignLeft | Qt::AlignVCenter);
    if (block.boxText != nullptr) {
        extras.box = new QCheckBox(QString::fromUtf8(block.boxText), this);
        grid->addWidget(add(extras.box, block.boxId), row + 4, 0, 1, 2);
    }
    // The warning goes beside the block's box in column 2 when there is one, else it spans all
    // three columns of the row; it starts hidden.
    side.duplicates = new QLabel(QString::fromUtf8(kDuplicateNames), this);
    if (extras.box != nullptr) {
        grid->addWidget(add(side.duplicates, block.duplicatesId), row + 4, 2);
    } else {
        grid->addWidget(add(side.duplicates, block.duplicatesId), row + 4, 0, 1, 3);
    }
    side.duplicates->hide();
    return extras;
}

void CTwoFileDlg::AddResultRow(QVBoxLayout* outer, const char* label, int editId, int browseId, const char* okText)
{
    outer->addWidget(new QLabel(QString::fromUtf8(label), this));
    auto* resultRow = new QHBoxLayout;
    resultEdit = new QLineEdit(this);
    SetControlId(resultEdit, editId);
    resultEdit->setMinimumWidth(360);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    SetControlId(browse, browseId);
    // Not an auto-default button, so Enter in the result edit reaches the default OK rather than
    // "...".
    browse->setAutoDefault(false);
    resultRow->addWidget(resultEdit, 1);
    resultRow->addWidget(browse);
    outer->addLayout(resultRow);
    auto* buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QString::fromUtf8(okText), QDialogButtonBox::AcceptRole);
    SetControlId(okButton, 1);
    okButton->setDefault(true);
    SetControlId(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    outer->addWidget(buttons);
    connect(browse, &QPushButton::clicked, this, &CTwoFileDlg::OnBrowse);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTwoFileDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTwoFileDlg::reject);
}

void CTwoFileDlg::ListOffers()
{
    for (size_t i = 0; i < listed_.size(); ++i) {
        const int index = static_cast<int>(i);
        // Items are added in listed_ order, so an item's position equals its index in listed_,
        // which Chosen relies on.
        fileAList->addItem(Q(listed_[i].title), index);
        fileBList->addItem(Q(listed_[i].title), index);
        // Two open files may share a title: the full path tells them apart.
        fileAList->setItemData(index, Q(listed_[i].path), Qt::ToolTipRole);
        fileBList->setItemData(index, Q(listed_[i].path), Qt::ToolTipRole);
    }
    // Both lists start with nothing chosen, and stay so when fewer than two files are offered.
    fileAList->setCurrentIndex(-1);
    fileBList->setCurrentIndex(-1);
    if (!listed_.empty()) {
        // The result edit is registered with the first offer's path even when only one file is
        // offered and nothing gets chosen.
        RegisterFileNameEdit(resultEdit, listed_[0].path, nullptr);
    }
    if (listed_.size() > 1) {
        fileAList->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so the handlers are called directly to set the
        // header box and list the columns before PreselectMatchColumn looks for the offer's
        // selected column.
        OnFileA();
        PreselectMatchColumn(columnsACombo, listed_[0].view.selectedColumn);
        fileBList->setCurrentIndex(1);
        OnFileB();
        PreselectMatchColumn(columnsBCombo, listed_[1].view.selectedColumn);
    }
    // activated fires only on a user's choice, so these connections never fire for the
    // preselection above; clicked on the header boxes likewise ignores OnFile's setChecked.
    connect(fileAList, qOverload<int>(&QComboBox::activated), this, [this](int) { OnFileA(); });
    connect(fileBList, qOverload<int>(&QComboBox::activated), this, [this](int) { OnFileB(); });
    connect(headerABox, &QCheckBox::clicked, this, &CTwoFileDlg::OnHeaderA);
    connect(headerBBox, &QCheckBox::clicked, this, &CTwoFileDlg::OnHeaderB);
}

const CTwoFileDlg::Listed* CTwoFileDlg::Chosen(const Side& side) const
{
    const int offer = side.list->currentIndex();
    // -1, nothing chosen, gives null; any other index comes from the list, whose positions match
    // listed_.
    return offer >= 0 ? &listed_[static_cast<size_t>(offer)] : nullptr;
}

void CTwoFileDlg::OnFile(Side& side)
{
    side.duplicates->hide();
    if (const Listed* chosen = Chosen(side)) {
        // The box is set from the frozen first row before the fill, which reads isChecked to
        // choose names or numbers; choosing a file thus drops an earlier click on its header box.
        side.header->setChecked(chosen->view.freezeFirstRow);
        FillMatchColumnCombo(side.columns, side.duplicates, chosen->view.headerCells, side.header->isChecked(),
                             chosen->columns, side.names);
    }
}

void CTwoFileDlg::OnHeader(Side& side)
{
    side.duplicates->hide();
    if (const Listed* chosen = Chosen(side)) {
        FillMatchColumnCombo(side.columns, side.duplicates, chosen->view.headerCells, side.header->isChecked(),
                             chosen->columns, side.names);
    }
}

void CTwoFileDlg::OnFileA()
{
    OnFile(a_);
    if (const Listed* chosen = Chosen(a_)) {
        RegisterFileNameEdit(resultEdit, chosen->path, nullptr);
    }
}

void CTwoFileDlg::OnFileB()
{
    OnFile(b_);
}

void CTwoFileDlg::OnHeaderA()
{
    OnHeader(a_);
}

void CTwoFileDlg::OnHeaderB()
{
    OnHeader(b_);
}

void CTwoFileDlg::OnBrowse()
{
    const Listed* chosen = Chosen(a_);
    if (!browse_ || chosen == nullptr) {
        return;
    }
    // browse_ edits the path in place and returns true on a choice; an empty path or a cancel
    // leaves the edit as it was, and nothing happens without a browser or without file A, whose
    // filter it needs.
    std::string path = resultEdit->text().toStdString();
    if (browse_(path, chosen->view.fileDialogFilter) && !path.empty()) {
        resultEdit->setText(Q(path));
    }
}

void CTwoFileDlg::FinishAccept(bool ok, int focus, const std::string& resultName, int fileA, int fileB)
{
    // The checks may rewrite the result name, so the edit is updated on failure too, before the
    // focus moves.
    resultEdit->setText(Q(resultName));
    if (!ok) {
        if (QWidget* field = focus != 0 ? ControlById(focus) : nullptr) {
            field->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // chosenA_ and chosenB_ change only on success and stay -1 until the first successful OK.
    chosenA_ = fileA;
    chosenB_ = fileB;
    // QDialog's own accept closes the dialog, so no override of accept in this class's bases or
    // subclasses runs again.
    QDialog::accept();
}
