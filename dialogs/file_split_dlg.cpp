/*
 * Builds the Split Equally dialog and connects its fields to the widget-free checks in
 * file_split_checks. Editing the range, part size or add-first field runs UpdateTotalParts, which
 * quietly recomputes and shows the number of parts. A change in that total, in the start value or
 * in Auto adjust then runs UpdateDigits. SetDirection switches the range text and notes between
 * rows and columns. accept trims the texts, runs AcceptSplitDialog and moves the focus to a
 * refused control by its id; on success it saves the recent folders and closes.
 */
#include "dialogs/file_split_dlg.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "dialogs/operation_dlg_parts.h"
#include "dialogs/recent_items.h"
#include "platform/path.h"

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// The validator accepts only digits, possibly none, so ReadLeadingNumber reads these fields as
// plain numbers and an empty field as 0. The edit owns the validator.
QLineEdit* DigitsEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    SetControlId(edit, id);
    return edit;
}

}  // namespace

CFileSplitDlg::CFileSplitDlg(const ColumnNameMap* headerNames, int32_t columns, int32_t rows, std::string columnsText,
                             std::string rowsText, FileSplitInfo& request, platform::SettingsStore& store,
                             platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CFileBaseDlg(headerNames, columns, rows, messages, help, parent), columnsText_(std::move(columnsText)),
      rowsText_(std::move(rowsText)), request_(request)
{
    setWindowTitle(OperationCaption("Split Equally", request_.sourcePath));
    auto* layout = new QVBoxLayout(this);
    verticalRadio = new QRadioButton(QStringLiteral("&Vertically  (from top to bottom into equal parts)"), this);
    SetControlId(verticalRadio, 1120);
    horizontalRadio = new QRadioButton(QStringLiteral("&Horizontally  (from left to right into equal parts)"), this);
    SetControlId(horizontalRadio, 1121);
    layout->addWidget(verticalRadio);
    layout->addWidget(horizontalRadio);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Range to split-up:"), this), 0, 0);
    // Starts as the whole file; SetDirection at the end of construction replaces it.
    rangeEdit = new QLineEdit(QStringLiteral("*"), this);
    rangeEdit->setMaxLength(1000);
    SetControlId(rangeEdit, kSplitRangeEdit);
    grid->addWidget(rangeEdit, 0, 1, 1, 3);
    rangeNote = new QLabel(this);
    rangeNote->setWordWrap(true);
    SetControlId(rangeNote, 1123);
    grid->addWidget(rangeNote, 1, 1, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Size of each file part:"), this), 2, 0);
    partSizeEdit = DigitsEdit(this, kSplitPartSizeEdit);
    grid->addWidget(partSizeEdit, 2, 1);
    partSizeNote = new QLabel(this);
    SetControlId(partSizeNote, 1125);
    grid->addWidget(partSizeNote, 2, 2);
    // Read-only, but its textChanged drives UpdateDigits, so the digit count follows every new
    // total.
    totalPartsEdit = new QLineEdit(this);
    totalPartsEdit->setReadOnly(true);
    SetControlId(totalPartsEdit, 1126);
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(totalPartsEdit);
    totalRow->addWidget(new QLabel(QStringLiteral("(Total parts)"), this));
    markLabel = new QLabel(this);
    SetControlId(markLabel, 1137);
    totalRow->addWidget(markLabel);
    grid->addLayout(totalRow, 2, 3);

    grid->addWidget(new QLabel(QStringLiteral("Add the first:"), this), 3, 0);
    addFirstEdit = DigitsEdit(this, kSplitAddFirstEdit);
    grid->addWidget(addFirstEdit, 3, 1);
    addFirstNote = new QLabel(this);
    SetControlId(addFirstNote, 1129);
    grid->addWidget(addFirstNote, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("(Optional)"), this), 3, 3);
    layout->addLayout(grid);

    layout->addWidget(new QLabel(QStringLiteral("Save file parts in:"), this));
    auto* folderRow = new QHBoxLayout;
    folderCombo = new CComboBoxRecentItems(std::string(kRecentItemSectionPrefix) + "SEQDIR1", 1, store, this);
    SetControlId(folderCombo, kSplitPartsFolderCombo);
    folderButton = MakeDialogButton("...", 1131, this);
    folderRow->addWidget(folderCombo, 1);
    folderRow->addWidget(folderButton);
    layout->addLayout(folderRow);

    layout->addWidget(new QLabel(QStringLiteral("File &part name:\n(double-click to init)"), this));
    nameEdit = new QLineEdit(this);
    nameEdit->setMaxLength(1000);
    SetControlId(nameEdit, kSplitPartNameEdit);
    layout->addWidget(nameEdit);
    auto* nameNote = new QLabel(QStringLiteral("(Use %PN as a placeholder for file part number, example: part%PN.csv)"),
                                this);
    nameNote->setWordWrap(true);
    layout->addWidget(nameNote);

    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(new QLabel(QStringLiteral("Start value for %PN:"), this));
    startEdit = DigitsEdit(this, kSplitStartEdit);
    startEdit->setText(QStringLiteral("1"));
    numberRow->addWidget(startEdit);
    numberRow->addWidget(new QLabel(QStringLiteral("No. of digits in %PN:"), this));
    digitsEdit = DigitsEdit(this, kSplitDigitsEdit);
    digitsEdit->setText(QStringLiteral("1"));
    numberRow->addWidget(digitsEdit);
    autoDigitsCheck = new QCheckBox(QStringLiteral("Auto adjust"), this);
    SetControlId(autoDigitsCheck, 1135);
    autoDigitsCheck->setChecked(true);
    numberRow->addWidget(autoDigitsCheck);
    layout->addLayout(numberRow);

    okButton = AddOkCancel(layout, "Split", this);

    // Each edit of a field that affects the count recomputes the total at once.
    for (QLineEdit* edit : {rangeEdit, partSizeEdit, addFirstEdit}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateTotalParts(); });
    }
    connect(totalPartsEdit, &QLineEdit::textChanged, this, [this] { UpdateDigits(); });
    connect(startEdit, &QLineEdit::textChanged, this, [this] { UpdateDigits(); });
    // Bound to clicked, so checking the box recomputes the digits immediately; unchecking leaves
    // the last value in place.
    connect(autoDigitsCheck, &QCheckBox::clicked, this, [this] { UpdateDigits(); });
    connect(verticalRadio, &QRadioButton::clicked, this, [this] { SetDirection(false); });
    connect(horizontalRadio, &QRadioButton::clicked, this, [this] { SetDirection(true); });
    // The chooser starts at the typed folder, or at the source file's folder when none is typed.
    // It uses the injected browseForFolder when one is set, otherwise QFileDialog, where
    // cancelling returns an empty name and leaves the combo as it was.
    connect(folderButton, &QPushButton::clicked, this, [this] {
        std::string folder = folderCombo->currentText().trimmed().toStdString();
        if (folder.empty()) {
            folder = platform::FolderPart(request_.sourcePath);
        }
        const bool chosen = browseForFolder ? browseForFolder(folder) : [&folder, this] {
            folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Save file parts in:"), Text(folder))
                         .toStdString();
            return !folder.empty();
        }();
        if (chosen && !folder.empty()) {
            folderCombo->setEditText(Text(folder));
        }
    });

    // Fills the combo with the recent folders kept in the settings store.
    folderCombo->LoadItems();
    RegisterFileNameEdit(nameEdit, request_.sourcePath, "-part%PN");
    // Splitting by columns needs at least two columns.
    horizontalRadio->setEnabled(columns > 1);
    // Opens by columns only when a column selection was passed in and the file has more than one
    // column. It runs after all widgets and connections exist because SetDirection sets texts that
    // fire the handlers above.
    SetDirection(!columnsText_.empty() && columns > 1);
}

// Raw texts, untrimmed; the checks trim what they need.
SplitDialogFields CFileSplitDlg::Fields() const
{
    SplitDialogFields fields;
    fields.byColumns = horizontalRadio->isChecked();
    fields.rangeText = rangeEdit->text().toStdString();
    fields.partSizeText = partSizeEdit->text().toStdString();
    fields.addFirstText = addFirstEdit->text().toStdString();
    fields.folder = folderCombo->currentText().toStdString();
    fields.partName = nameEdit->text().toStdString();
    fields.startText = startEdit->text().toStdString();
    fields.digitsText = digitsEdit->text().toStdString();
    return fields;
}

void CFileSplitDlg::SetDirection(bool byColumns)
{
    (byColumns ? horizontalRadio : verticalRadio)->setChecked(true);
    // Each direction keeps its own preset range: the selection text, or "*" when there is none.
    const std::string& range = byColumns ? columnsText_ : rowsText_;
    rangeEdit->setText(range.empty() ? QStringLiteral("*") : Text(range));
    if (byColumns) {
        rangeNote->setText(QStringLiteral("(Enter: * to split-up the entire file, or: startCol..endCol to split-up the "
                                          "specified range of columns. Example: 5..20)"));
        partSizeNote->setText(QStringLiteral("(Number of columns)"));
        addFirstNote->setText(QStringLiteral("column(s) to the front of each file part"));
    } else {
        rangeNote->setText(QStringLiteral("(Enter: * to split-up the entire file, or: startRow..endRow to split-up the "
                                          "specified range of rows. Example: 10..500)"));
        partSizeNote->setText(QStringLiteral("(Number of rows)"));
        addFirstNote->setText(QStringLiteral("row(s) to the top of each file part"));
    }
    // The direction has changed even when the range text has not, so the count is redone here
    // after the notes.
    UpdateTotalParts();
}

void CFileSplitDlg::UpdateTotalParts()
{
    // Also records the current direction in the request as the count is taken.
    const int64_t parts = ComputeSplitParts(*this, Fields());
    request_.direction = horizontalRadio->isChecked() ? kSplitByColumns : kSplitByRows;
    // Shown with the locale's digit grouping, and left empty when the settings give no parts.
    totalPartsEdit->setText(parts > 0 ? QLocale().toString(static_cast<qlonglong>(parts)) : QString());
    markLabel->setText(QString::fromLatin1(SplitPartsMark(parts)));
}

// Does nothing unless Auto adjust is checked. Example: start 1 with 120 parts sets 3 digits.
void CFileSplitDlg::UpdateDigits()
{
    if (!autoDigitsCheck->isChecked()) {
        return;
    }
    const int64_t parts = ComputeSplitParts(*this, Fields());
    digitsEdit->setText(QString::number(SplitAutoDigits(parts, startEdit->text().toStdString())));
}

void CFileSplitDlg::accept()
{
    // Maps the control ids that AcceptSplitDialog reports to the widgets that should take the
    // focus.
    const std::map<int, QWidget*> fields = {{kSplitRangeEdit, rangeEdit},       {kSplitPartSizeEdit, partSizeEdit},
                                            {kSplitAddFirstEdit, addFirstEdit}, {kSplitPartsFolderCombo, folderCombo},
                                            {kSplitPartNameEdit, nameEdit},     {kSplitStartEdit, startEdit},
                                            {kSplitDigitsEdit, digitsEdit}};
    // The trimmed texts are written back, so the user sees exactly what was checked. Rewriting the
    // range also reruns the total.
    rangeEdit->setText(rangeEdit->text().trimmed());
    nameEdit->setText(nameEdit->text().trimmed());
    folderCombo->setEditText(folderCombo->currentText().trimmed());
    int focus = 0;
    // On OK the folder is checked against the real file system.
    if (!AcceptSplitDialog(*this, Fields(), request_, focus,
                           [](const std::string& folder) { return platform::IsFolder(folder); })) {
        if (auto it = fields.find(focus); it != fields.end()) {
            it->second->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // Recent folders are saved only after every check has passed.
    folderCombo->SaveItems();
    CFileBaseDlg::accept();
}

// Help topic per control id; id 1 is the Split button.
std::map<int, std::string> CFileSplitDlg::HelpTopics() const
{
    return {{1120, "FileSplitDlg_Vertically"},
            {1121, "FileSplitDlg_Horizontally"},
            {1122, "FileSplitDlg_Range_to_split_up"},
            {1124, "FileSplitDlg_Size_of_each_part"},
            {1126, "FileSplitDlg_Total_parts"},
            {1127, "FileSplitDlg_Add_the_first"},
            {1354, "FileSplitDlg_Save_parts_in"},
            {1131, "FileSplitDlg_Select_folder"},
            {1132, "FileSplitDlg_File_part_name"},
            {1133, "FileSplitDlg_Start_val_for_pn"},
            {1134, "FileSplitDlg_Num_digits_in_pn"},
            {1135, "FileSplitDlg_Auto_adjust"},
            {1, "FileSplitDlg_Split"}};
}
