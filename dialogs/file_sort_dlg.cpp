// The sort and split-on-values dialogs: widgets over the column choices and checks of sort_key_checks.
#include "dialogs/file_sort_dlg.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "dialogs/column_combo.h"
#include "dialogs/combo_box_recent_items.h"
#include "dialogs/operation_dlg_parts.h"
#include "dialogs/recent_items.h"
#include "dialogs/result_file_names.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "platform/path.h"

namespace {

// Control ids for the three sort keys, indexed by key: 0 is the "Sort by" row, 1 and 2 the "Then
// by" rows. HelpTopics maps the same ids, so the two must change together.
constexpr int kTypeIds[3] = {1212, 1216, 1222};
constexpr int kOrderIds[3] = {1213, 1217, 1223};
constexpr int kColumnIds[3] = {1211, 1215, 1221};

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Fills an editable combo box with the column choices; nothing selected, no text.
void FillColumnList(QComboBox* combo, const SortColumnChoices& choices)
{
    // The blocker keeps clear() and setEditText from emitting editTextChanged, which would run
    // SetupSortKey against a half-filled list.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (size_t i = 0; i < choices.items.size(); ++i) {
        // itemData travels with each item; OnKeyColumnSelChange treats an item whose data is 0 as
        // no column and clears the key.
        combo->addItem(Text(choices.items[i]), choices.itemData[i]);
    }
    // Index -1 plus empty edit text leaves the key blank; an editable combo would otherwise show
    // the first item's text.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

}  // namespace

// ---- CFileSortDlg ----

CFileSortDlg::CFileSortDlg(CFileSortInfo& request, const SampleRows& sampleRows, bool header,
                           std::vector<int32_t> preselected, std::vector<std::string> protectedPaths,
                           platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent), request_(request), sampleRows_(sampleRows),
      protectedPaths_(std::move(protectedPaths))
{
    setWindowTitle(OperationCaption("Sort All Rows", request_.sourcePath));
    auto* layout = new QVBoxLayout(this);
    headerCheck = new QCheckBox(QStringLiteral(
                                    "&First row is the file header row, keep it as the header row of the result file"),
                                this);
    SetControlId(headerCheck, 1210);
    headerCheck->setChecked(header);
    layout->addWidget(headerCheck);
    duplicateLabel = new QLabel(QStringLiteral("Duplicate column names found, switching to column numbers."), this);
    SetControlId(duplicateLabel, 1283);
    duplicateLabel->hide();
    layout->addWidget(duplicateLabel);

    // Grid rows: row 0 holds headings, rows 1 to 3 hold keys 0 to 2; column 0 holds the "Sort by"
    // label or the Then-by checks.
    auto* keys = new QGridLayout;
    keys->addWidget(new QLabel(QStringLiteral("Column"), this), 0, 1);
    keys->addWidget(new QLabel(QStringLiteral("Data Type"), this), 0, 2);
    keys->addWidget(new QLabel(QStringLiteral("Order"), this), 0, 3);
    keys->addWidget(new QLabel(QStringLiteral("Sort by:"), this), 1, 0);
    thenByChecks[0] = new QCheckBox(QStringLiteral("Then by:"), this);
    thenByChecks[1] = new QCheckBox(QStringLiteral("Then by:"), this);
    SetControlId(thenByChecks[0], 1214);
    SetControlId(thenByChecks[1], 1220);
    keys->addWidget(thenByChecks[0], 2, 0);
    keys->addWidget(thenByChecks[1], 3, 0);
    for (int k = 0; k < 3; ++k) {
        columnCombos[k] = new CColumnCombo(this);
        columnCombos[k]->setMaxVisibleItems(20);
        SetControlId(columnCombos[k], kColumnIds[k]);
        typeCombos[k] = new QComboBox(this);
        // The type data runs 1, 2, 3 in item order, so SetupSortKey can pick the item for a type
        // as index type - 1.
        typeCombos[k]->addItem(QStringLiteral("Text"), 1);
        typeCombos[k]->addItem(QStringLiteral("Number"), 2);
        typeCombos[k]->addItem(QStringLiteral("Date/Time"), 3);
        typeCombos[k]->setCurrentIndex(-1);
        SetControlId(typeCombos[k], kTypeIds[k]);
        orderCombos[k] = new QComboBox(this);
        // Order data 1 means ascending; accept reads data == 1 as ascending, and SetupSortKey's
        // default index 0 picks Ascending.
        orderCombos[k]->addItem(QStringLiteral("Ascending"), 1);
        orderCombos[k]->addItem(QStringLiteral("Descending"), 0);
        orderCombos[k]->setCurrentIndex(-1);
        SetControlId(orderCombos[k], kOrderIds[k]);
        keys->addWidget(columnCombos[k], k + 1, 1);
        keys->addWidget(typeCombos[k], k + 1, 2);
        keys->addWidget(orderCombos[k], k + 1, 3);
        // activated only fires on a user pick, while editTextChanged also fires on typing, so both
        // paths reach SetupSortKey.
        connect(columnCombos[k], qOverload<int>(&QComboBox::activated), this, [this, k] { OnKeyColumnSelChange(k); });
        connect(columnCombos[k], &QComboBox::editTextChanged, this, [this, k] { SetupSortKey(k); });
        // Keys 1 and 2 start blank and disabled until the Then-by check above them is ticked.
        if (k > 0) {
            ClearKey(k, false);
        }
    }
    // Both checks start disabled; SetupSortKey enables each one only after the key before it
    // resolves to a column.
    for (QCheckBox* box : thenByChecks) {
        box->setEnabled(false);
    }
    layout->addLayout(keys);

    resultEdit = new QLineEdit(this);
    SetControlId(resultEdit, 1218);
    browseButton = AddFileNameRow(layout, "Result &file name  (double-click to init):", resultEdit, 1219, this);

    okButton = AddOkCancel(layout, "Sort", this);

    connect(headerCheck, &QCheckBox::clicked, this, [this] { OnHeaderClicked(); });
    connect(thenByChecks[0], &QCheckBox::clicked, this, [this] { OnThenBy(0); });
    connect(thenByChecks[1], &QCheckBox::clicked, this, [this] { OnThenBy(1); });
    connect(browseButton, &QPushButton::clicked, this, [this] {
        std::string path = resultEdit->text().toStdString();
        // Without a browseForFile hook the button does nothing; an empty chosen path also leaves
        // the edit unchanged.
        if (browseForFile && browseForFile(path, request_.rule.GetFileDialogFilter(1)) && !path.empty()) {
            resultEdit->setText(Text(path));
        }
    });

    RegisterFileNameEdit(resultEdit, request_.sourcePath, "-sorted");
    // Must run after headerCheck exists, since the choices depend on it, and before the
    // preselection below, which bounds columns by the item count.
    FillColumnCombos();

    // Columns marked in the grid become the keys, in order.
    for (size_t k = 0; k < preselected.size() && k < 3; ++k) {
        const int32_t column = preselected[k];
        if (column < 1 || column > columnCombos[k]->count()) {
            break;
        }
        // Ticks and enables the previous Then-by check and enables this key's row, as the user
        // would before picking a column.
        if (k > 0) {
            thenByChecks[k - 1]->setEnabled(true);
            thenByChecks[k - 1]->setChecked(true);
            ClearKey(static_cast<int>(k), true);
        }
        columnCombos[k]->setCurrentIndex(column - 1);
        // setCurrentIndex does not emit activated, so the handler is called directly.
        OnKeyColumnSelChange(static_cast<int>(k));
    }
    // Focus moves to the result name whenever columns were passed, even if none was in range.
    if (!preselected.empty()) {
        resultEdit->setFocus(Qt::OtherFocusReason);
    }
}

std::map<int, std::string> CFileSortDlg::HelpTopics() const
{
    std::map<int, std::string> topics = {{1210, "FileSortDlg_File_has_a_header"},
                                         {1218, "FileSortDlg_Result_file_name"},
                                         {1219, "FileSortDlg_Select_file"},
                                         {1, "FileSortDlg_Sort"}};
    // All controls of one key row share a help topic.
    for (int id : {1211, 1212, 1213}) {
        topics[id] = "FileSortDlg_Sort_by_column";
    }
    for (int id : {1214, 1215, 1216, 1217}) {
        topics[id] = "FileSortDlg_Then_by_column";
    }
    for (int id : {1220, 1221, 1222, 1223}) {
        topics[id] = "FileSortDlg_Then_by_column2";
    }
    return topics;
}

// row is 0-based and column 1-based; any out-of-range pair gives an empty string.
std::string CFileSortDlg::SampleCell(size_t row, int32_t column) const
{
    if (row >= sampleRows_.size() || column < 1 || static_cast<size_t>(column) > sampleRows_[row].size()) {
        return {};
    }
    return sampleRows_[row][static_cast<size_t>(column - 1)];
}

void CFileSortDlg::FillColumnCombos()
{
    const std::vector<std::string> noNames;
    // Names come from the first sample row; with no samples an empty list is passed.
    choices_ = BuildSortColumnChoices(sampleRows_.empty() ? noNames : sampleRows_[0], request_.sourceColumns,
                                      headerCheck->isChecked());
    if (choices_.duplicateNames) {
        // Nothing re-enables the check, so after duplicates are found the header choice is fixed
        // for the dialog's life.
        headerCheck->setEnabled(false);  // the check mark stays: the result still keeps its header row
        duplicateLabel->show();
    }
    for (QComboBox* combo : columnCombos) {
        FillColumnList(combo, choices_);
    }
}

void CFileSortDlg::ClearKey(int k, bool enable)
{
    // Only editable combos get their text cleared; each combo's signals are blocked while it is
    // reset.
    for (QComboBox* combo : {columnCombos[k], typeCombos[k], orderCombos[k]}) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) {
            combo->setEditText(QString());
        }
        combo->setEnabled(enable);
    }
}

void CFileSortDlg::SetupSortKey(int k)
{
    // ResolveSortKeyColumn combines the typed text and the selected index; no value means the text
    // names no column, so type and order are blanked but stay enabled.
    const std::optional<int32_t> column = ResolveSortKeyColumn(choices_, columnCombos[k]->currentText().toStdString(),
                                                               columnCombos[k]->currentIndex());
    if (!column) {
        typeCombos[k]->setCurrentIndex(-1);
        orderCombos[k]->setCurrentIndex(-1);
        return;
    }
    // A non-positive column leaves type and order as they are.
    if (*column <= 0) {
        return;  // the "list too long" item
    }
    // A next key is offered only when enough columns remain: check 0 needs at least 2 source
    // columns, check 1 at least 3.
    if (k == 0 && request_.sourceColumns > 1) {
        thenByChecks[0]->setEnabled(true);
    }
    if (k == 1 && request_.sourceColumns > 2) {
        thenByChecks[1]->setEnabled(true);
    }
    // An order the user already chose is kept; only an empty order defaults to Ascending.
    if (orderCombos[k]->currentIndex() < 0) {
        orderCombos[k]->setCurrentIndex(0);
    }
    // The type is guessed from sample row 1 (empty if there are fewer than two rows); 0 means no
    // guess and leaves the type box unchanged.
    const int32_t type = PresetSortKeyType(SampleCell(1, *column));
    if (type != 0) {
        typeCombos[k]->setCurrentIndex(type - 1);
    }
}

void CFileSortDlg::OnKeyColumnSelChange(int k)
{
    const int index = columnCombos[k]->currentIndex();
    // An item with data other than 0 sets up the key; no selection or a data-0 item clears it and
    // keeps it enabled.
    if (index >= 0 && columnCombos[k]->itemData(index).toInt() != 0) {
        SetupSortKey(k);
        return;
    }
    ClearKey(k, true);
}

void CFileSortDlg::OnThenBy(int which)
{
    const bool checked = thenByChecks[which]->isChecked();
    // Ticking check 0 enables key 1 but leaves check 1 to SetupSortKey; unticking it also shuts
    // down check 1 and key 2.
    ClearKey(which + 1, checked);
    if (which == 0 && !checked) {
        thenByChecks[1]->setChecked(false);
        thenByChecks[1]->setEnabled(false);
        ClearKey(2, false);
    }
}

void CFileSortDlg::OnHeaderClicked()
{
    // Toggling the header changes the column list, so every key is reset: key 0 blank and enabled,
    // keys 1 and 2 and both checks off.
    FillColumnCombos();
    ClearKey(0, true);
    for (QCheckBox* box : thenByChecks) {
        box->setChecked(false);
        box->setEnabled(false);
    }
    ClearKey(1, false);
    ClearKey(2, false);
}

void CFileSortDlg::accept()
{
    SortKeyEntry keys[3];
    bool ascending[3] = {true, true, true};
    for (int k = 0; k < 3; ++k) {
        // Key 0 is always in use; the others only when their Then-by check is ticked. Raw text and
        // index go to CheckSortKeys for resolving.
        keys[k].inUse = k == 0 || thenByChecks[k - 1]->isChecked();
        keys[k].editText = columnCombos[k]->currentText().toStdString();
        keys[k].currentItem = columnCombos[k]->currentIndex();
        keys[k].type = typeCombos[k]->currentIndex() >= 0 ? typeCombos[k]->currentData().toInt() : 0;
        // An unset order counts as ascending.
        ascending[k] = orderCombos[k]->currentIndex() < 0 || orderCombos[k]->currentData().toInt() == 1;
    }
    int32_t columns[3];
    // CheckSortKeys fills columns and, on failure, names the failing key and whether its type or
    // its column box gets the focus.
    const SortKeyCheck check = CheckSortKeys(choices_, keys, columns);
    if (!check.ok) {
        QWidget* field = check.typeControl ? typeCombos[check.key] : columnCombos[check.key];
        FailField(field, check.message, platform::MB_OK);
        return;
    }
    std::string resultName = resultEdit->text().toStdString();
    // The source path is placed first, ahead of the protected paths, in the list the result name
    // is checked against.
    std::vector<std::string> sources = protectedPaths_;
    sources.insert(sources.begin(), request_.sourcePath);
    if (!CheckResultFileNames(resultName, sources, messageService)) {
        resultEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The edit is set to the name that goes into the request.
    resultEdit->setText(Text(resultName));
    // The request is written only after every check passes, just before the dialog closes with OK.
    FillSortRequest(request_, keys, columns, ascending, resultName, headerCheck->isChecked());
    QDialog::accept();
}

// ---- CFileSplitOnValueDlg ----

CFileSplitOnValueDlg::CFileSplitOnValueDlg(CFileSortInfo& request, const SampleRows& sampleRows, bool header,
                                           int32_t preselected, platform::SettingsStore& store,
                                           platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent), request_(request), sampleRows_(sampleRows)
{
    setWindowTitle(OperationCaption("Split on Column Values", request_.sourcePath));
    auto* layout = new QVBoxLayout(this);
    headerCheck = new QCheckBox(QStringLiteral("&First row is the file header row, add it to each result file"), this);
    SetControlId(headerCheck, 1210);
    headerCheck->setChecked(header);
    layout->addWidget(headerCheck);
    duplicateLabel = new QLabel(QStringLiteral("Duplicate column names found, switching to column numbers. "), this);
    SetControlId(duplicateLabel, 1283);
    duplicateLabel->hide();
    layout->addWidget(duplicateLabel);

    layout->addWidget(new QLabel(QStringLiteral("Split on column:"), this));
    columnCombo = new CColumnCombo(this);
    SetControlId(columnCombo, 1292);
    layout->addWidget(columnCombo);

    layout->addWidget(new QLabel(QStringLiteral("Save result files in:"), this));
    auto* folderRow = new QHBoxLayout;
    // The folder combo keeps its recent entries under this section name: they are loaded after
    // construction and saved only on a successful accept.
    folderCombo = new CComboBoxRecentItems(std::string(kRecentItemSectionPrefix) + "SOCDIR1", 1, store, this);
    SetControlId(folderCombo, 1354);
    folderButton = MakeDialogButton("...", 1131, this);
    folderRow->addWidget(folderCombo, 1);
    folderRow->addWidget(folderButton);
    layout->addLayout(folderRow);

    layout->addWidget(new QLabel(QStringLiteral("Result &file name  (double-click to init):"), this));
    nameEdit = new QLineEdit(this);
    nameEdit->setMaxLength(1000);
    SetControlId(nameEdit, 1132);
    layout->addWidget(nameEdit);
    auto* note = new QLabel(QStringLiteral("(Use %VAL as a placeholder for the column value that will be added to "
                                           "the file name, example: %VAL.csv)"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);

    okButton = AddOkCancel(layout, "Split", this);

    // Refills the column list, which also blanks the current choice.
    connect(headerCheck, &QCheckBox::clicked, this, [this] { FillColumnCombo(); });
    connect(folderButton, &QPushButton::clicked, this, [this] {
        // The browse starts at the trimmed typed folder, or at the source file's folder when none
        // is typed.
        std::string folder = folderCombo->currentText().trimmed().toStdString();
        if (folder.empty()) {
            folder = platform::FolderPart(request_.sourcePath);
        }
        // A browseForFolder hook replaces the Qt folder dialog; cancelling either gives false or
        // an empty folder and leaves the combo unchanged.
        const bool chosen = browseForFolder ? browseForFolder(folder) : [&folder, this] {
            const QString picked = QFileDialog::getExistingDirectory(this, QStringLiteral("Save result files in:"),
                                                                     Text(folder));
            folder = picked.toStdString();
            return !picked.isEmpty();
        }();
        if (chosen && !folder.empty()) {
            folderCombo->setEditText(Text(folder));
        }
    });

    FillColumnCombo();
    folderCombo->LoadItems();
    RegisterFileNameEdit(nameEdit, request_.sourcePath, "-%VAL");
    // The preselected column is 1-based; an out-of-range value is ignored, otherwise focus moves
    // on to the folder.
    if (preselected >= 1 && preselected <= columnCombo->count()) {
        columnCombo->setCurrentIndex(preselected - 1);
        folderCombo->setFocus(Qt::OtherFocusReason);
    }
}

std::map<int, std::string> CFileSplitOnValueDlg::HelpTopics() const
{
    return {{1210, "FileSplitOnColValDlg_File_has_a_header"}, {1292, "FileSplitOnColValDlg_Split_on_column"},
            {1354, "FileSplitOnColValDlg_Save_results_in"},   {1131, "FileSplitOnColValDlg_Select_folder"},
            {1132, "FileSplitOnColValDlg_Result_file_name"},  {1, "FileSplitOnColValDlg_Split"}};
}

void CFileSplitOnValueDlg::FillColumnCombo()
{
    const std::vector<std::string> noNames;
    choices_ = BuildSortColumnChoices(sampleRows_.empty() ? noNames : sampleRows_[0], request_.sourceColumns,
                                      headerCheck->isChecked());
    if (choices_.duplicateNames) {
        headerCheck->setEnabled(false);
        duplicateLabel->show();
    }
    FillColumnList(columnCombo, choices_);
}

void CFileSplitOnValueDlg::accept()
{
    SplitOnValueFields fields;
    fields.columnText = columnCombo->currentText().toStdString();
    fields.currentItem = columnCombo->currentIndex();
    fields.folder = folderCombo->currentText().toStdString();
    fields.resultName = nameEdit->text().toStdString();
    int focus = 0;
    // On failure the check reports the id of the control to focus; ControlById may find none, so
    // the focus is skipped then.
    if (!CheckSplitOnValueDialog(choices_, fields, headerCheck->isChecked(), request_, messageService, &focus)) {
        if (QWidget* field = ControlById(focus)) {
            field->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // Recent folders are saved only when the inputs pass the checks.
    folderCombo->SaveItems();
    QDialog::accept();
}
