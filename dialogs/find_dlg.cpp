// The Find Replace form: controls built in code, every option reaction taken from the state machine.
#include "dialogs/find_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/combo_box_recent_items.h"
#include "dialogs/operation_dlg_parts.h"
#include "dialogs/recent_items.h"
#include "engine/in_grid/find_replace.h"

namespace {

// Converts a UTF-8 std::string into a QString; S below converts back, so the form's texts cross
// between the controls and the state as UTF-8.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string S(const QString& text)
{
    return text.toStdString();
}

}  // namespace

// Builds every control in code and tags each with its control id. ControlById uses these ids to
// put focus on the field a failed check names, and HelpTopics uses them to choose a help topic.
// The start state comes from the request and the caller's column and row texts. The start choice
// is passed as false here, because the caller sets searchFrom only after construction; showEvent
// applies it.
CFindDlg::CFindDlg(const std::string& sourcePath, const ColumnNameMap* names, int32_t columns, int32_t rows,
                   FindRequest& request, const std::string& columnsText, const std::string& rowsText,
                   platform::SettingsStore& store, platform::MessageBoxService& messages, HelpService* help,
                   QWidget* parent)
    : CFileBaseDlg(names, columns, rows, messages, help, parent), request_(request)
{
    setWindowTitle(OperationCaption("Find Replace", sourcePath));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The recent-items combo is created empty; its list is loaded only in showEvent, and saved
    // only when Find or Replace All succeeds.
    findCombo_ = new CComboBoxRecentItems(std::string(kRecentItemSectionPrefix) + "FARSTR1", 2, store, this);
    SetControlId(findCombo_, IDC_FIND_TEXT);
    form->addRow(tr("&Find what:"), findCombo_);
    layout->addLayout(form);

    // Creates a check box parented to the dialog and tags it with its id, but does not place it in
    // a layout; each caller adds the box where it belongs.
    auto box = [this](const char* text, int id) {
        auto* check = new QCheckBox(tr(text), this);
        SetControlId(check, id);
        return check;
    };
    emptyCells_ = box("Empty &cells", IDC_FIND_EMPTY_CELLS);
    count_ = box("Count &occurrences", IDC_FIND_COUNT);
    matchCase_ = box("&Match case", IDC_FIND_MATCH_CASE);
    entireCell_ = box("Match &entire cell content", IDC_FIND_ENTIRE_CELL);
    wildcards_ = box("Use wildcards", IDC_FIND_WILDCARDS);
    // The order of this list is the order in which the boxes appear from top to bottom.
    for (QCheckBox* check : {emptyCells_, count_, matchCase_, entireCell_, wildcards_}) {
        layout->addWidget(check);
    }

    auto* replaceForm = new QFormLayout;
    replaceCombo_ = new CComboBoxRecentItems(std::string(kRecentItemSectionPrefix) + "FARSTR2", 2, store, this);
    SetControlId(replaceCombo_, IDC_FIND_REPLACE_TEXT);
    replaceForm->addRow(tr("&Replace with:"), replaceCombo_);
    layout->addLayout(replaceForm);
    blank_ = box("&Blank text (deletes found item)", IDC_FIND_BLANK_TEXT);
    layout->addWidget(blank_);

    auto* search = new QGroupBox(tr("Search"), this);
    auto* searchForm = new QFormLayout(search);
    columns_ = new QLineEdit(search);
    columns_->setMaxLength(2000);
    SetControlId(columns_, IDC_FIND_COLUMNS);
    rows_ = new QLineEdit(search);
    rows_->setMaxLength(2000);
    SetControlId(rows_, IDC_FIND_ROWS);
    searchForm->addRow(tr("&Columns:"), columns_);
    searchForm->addRow(tr("&Rows:"), rows_);
    fromBeginning_ = new QRadioButton(tr("&Beginning of file"), search);
    SetControlId(fromBeginning_, IDC_FIND_FROM_BEGINNING);
    fromSelected_ = new QRadioButton(tr("Currently &selected cell"), search);
    SetControlId(fromSelected_, IDC_FIND_FROM_SELECTED);
    auto* from = new QHBoxLayout;
    from->addWidget(fromBeginning_);
    from->addWidget(fromSelected_);
    searchForm->addRow(tr("Fro&m:"), from);
    layout->addWidget(search);

    auto* buttons = new QDialogButtonBox(this);
    // Nothing is connected to the button box's accepted signal, so the Find button closes the
    // dialog only through Close(false), after ValidateInput passes.
    findButton_ = buttons->addButton(tr("Find"), QDialogButtonBox::AcceptRole);
    // Id 1 is the key of the Find entry in HelpTopics; Cancel's id 2 has no help entry.
    SetControlId(findButton_, 1);
    findButton_->setDefault(true);
    replaceAllButton_ = buttons->addButton(tr("Replace All"), QDialogButtonBox::ActionRole);
    SetControlId(replaceAllButton_, IDC_FIND_REPLACE_ALL);
    resetAllButton_ = buttons->addButton(tr("Reset All"), QDialogButtonBox::ResetRole);
    SetControlId(resetAllButton_, IDC_FIND_RESET_ALL);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    SetControlId(cancel, 2);
    layout->addWidget(buttons);

    connect(findButton_, &QPushButton::clicked, this, [this] { Close(false); });
    connect(replaceAllButton_, &QPushButton::clicked, this, [this] { Close(true); });
    connect(resetAllButton_, &QPushButton::clicked, this, [this] { React(FindDlgEvent::kResetAll); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(emptyCells_, &QCheckBox::clicked, this, [this] { React(FindDlgEvent::kEmptyCellsClicked); });
    connect(count_, &QCheckBox::clicked, this, [this] { React(FindDlgEvent::kCountClicked); });
    connect(blank_, &QCheckBox::clicked, this, [this] { React(FindDlgEvent::kBlankClicked); });
    // While ShowState runs, started_ is false, so its setEditText does not count as typing here.
    // For typed text the same rule applies as for kReplaceTextTyped: Replace All is enabled
    // exactly when the text is non-empty.
    connect(replaceCombo_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (started_) {
            replaceAllButton_->setEnabled(!text.isEmpty());
        }
    });
    // Picking an item from the recent list always enables Replace All, the same rule as
    // kReplaceTextPicked.
    connect(replaceCombo_, qOverload<int>(&QComboBox::activated), this,
            [this](int) { replaceAllButton_->setEnabled(true); });

    FindDlgPreset preset;
    preset.mode = request.mode;
    preset.searchKind = request.searchKind;
    preset.findText = request.findText;
    preset.replaceText = request.replaceText;
    preset.ignoreCase = request.ignoreCase;
    preset.wholeCell = request.wholeCell;
    preset.useWildcards = request.useWildcards;
    preset.countOccurrences = request.countOccurrences;
    preset.replaceWithBlank = request.replaceWithBlank;
    preset.columnsText = request.columnsText;
    preset.rowsText = request.rowsText;
    // The initial state is kept in initial_ and shown at once, so the first ReadControls in
    // showEvent reads it back from the controls.
    initial_ = InitialFindDlgState(preset, columnsText, rowsText, false);
    ShowState(initial_);
}

// Runs its setup only on the first show; later shows keep whatever the user left in the controls.
// It reads back the state shown by the constructor, changes only the start choice, and loads the
// recent lists. ShowState then puts the texts read before the load back into the edit fields.
void CFindDlg::showEvent(QShowEvent* event)
{
    if (!started_) {
        // The start choice is the caller's, set after construction.
        FindDlgState shown = ReadControls();
        // Only 1 selects the current cell; 0 and any other value start from the beginning of the
        // file.
        shown.fromSelectedCell = searchFrom == 1;
        findCombo_->LoadItems();
        replaceCombo_->LoadItems();
        ShowState(shown);
        // started_ becomes true only after ShowState, so the replace text set above does not
        // enable Replace All through the editTextChanged handler.
        started_ = true;
        findCombo_->setFocus(Qt::OtherFocusReason);
    }
    CFileBaseDlg::showEvent(event);
}

// The enabled flag of the three match options is read from matchCase_ alone, since ShowState
// always sets all three together.
FindDlgState CFindDlg::ReadControls() const
{
    FindDlgState s;
    s.findText = S(findCombo_->currentText());
    s.replaceText = S(replaceCombo_->currentText());
    s.emptyCells = emptyCells_->isChecked();
    s.countOccurrences = count_->isChecked();
    s.matchCase = matchCase_->isChecked();
    s.entireCell = entireCell_->isChecked();
    s.useWildcards = wildcards_->isChecked();
    s.blankText = blank_->isChecked();
    s.fromSelectedCell = fromSelected_->isChecked();
    s.columnsText = S(columns_->text());
    s.rowsText = S(rows_->text());
    s.findEnabled = findCombo_->isEnabled();
    s.matchOptionsEnabled = matchCase_->isEnabled();
    s.replaceEnabled = replaceCombo_->isEnabled();
    s.blankEnabled = blank_->isEnabled();
    s.replaceAllEnabled = replaceAllButton_->isEnabled();
    return s;
}

void CFindDlg::ShowState(const FindDlgState& s)
{
    // started_ is saved and then restored at the end, so a call from React during use leaves
    // typing reactions switched on afterwards.
    const bool wasStarted = started_;
    started_ = false;  // the replace text set here is not the user typing
    findCombo_->setEditText(Q(s.findText));
    replaceCombo_->setEditText(Q(s.replaceText));
    emptyCells_->setChecked(s.emptyCells);
    count_->setChecked(s.countOccurrences);
    matchCase_->setChecked(s.matchCase);
    entireCell_->setChecked(s.entireCell);
    wildcards_->setChecked(s.useWildcards);
    blank_->setChecked(s.blankText);
    fromSelected_->setChecked(s.fromSelectedCell);
    fromBeginning_->setChecked(!s.fromSelectedCell);
    columns_->setText(Q(s.columnsText));
    rows_->setText(Q(s.rowsText));
    findCombo_->setEnabled(s.findEnabled);
    for (QCheckBox* check : {matchCase_, entireCell_, wildcards_}) {
        check->setEnabled(s.matchOptionsEnabled);
    }
    replaceCombo_->setEnabled(s.replaceEnabled);
    blank_->setEnabled(s.blankEnabled);
    replaceAllButton_->setEnabled(s.replaceAllEnabled);
    started_ = wasStarted;
}

// Example: the user checks Empty cells. The click has already checked the box, so ReadControls
// reads true; the flip below turns it back to false. ApplyFindDlgEvent then flips it to true and
// applies the reactions, such as clearing and disabling the find text. For the click events and
// Reset All, `text` is left empty.
void CFindDlg::React(FindDlgEvent event, const std::string& text)
{
    FindDlgState s = ReadControls();
    // The click already toggled its box; the state machine toggles it itself.
    if (event == FindDlgEvent::kEmptyCellsClicked) {
        s.emptyCells = !s.emptyCells;
    } else if (event == FindDlgEvent::kCountClicked) {
        s.countOccurrences = !s.countOccurrences;
    } else if (event == FindDlgEvent::kBlankClicked) {
        s.blankText = !s.blankText;
    }
    ShowState(ApplyFindDlgEvent(s, event, text));
}

bool CFindDlg::ValidateInput()
{
    // state and parsed are written even when a check fails; only on success are the request's
    // range lists changed. *this is handed to the checks, which show their messages through it.
    state = ReadControls();
    const int failed = ValidateFindInput(*this, state, parsed);
    if (failed != 0) {
        // The check returns the id of the field at fault, and focus moves to that field so the
        // user can correct it.
        if (QWidget* field = ControlById(failed)) {
            field->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    request_.columnRanges = parsed.columnRanges;
    request_.rowRanges = parsed.rowRanges;
    return true;
}

// A failed check leaves the dialog open and the recent lists unsaved. replaceAll is set before
// accept() so the caller can read it once exec() returns.
void CFindDlg::Close(bool all)
{
    if (!ValidateInput()) {
        return;
    }
    replaceAll = all;
    findCombo_->SaveItems();
    replaceCombo_->SaveItems();
    accept();
}

// Keys are control ids; Reset All and Cancel have no topic.
std::map<int, std::string> CFindDlg::HelpTopics() const
{
    return {
        {IDC_FIND_EMPTY_CELLS, "FindDlg_Find_empty_cell_radio"},
        {IDC_FIND_TEXT, "FindDlg_Find_text"},
        {IDC_FIND_MATCH_CASE, "FindDlg_Match_case"},
        {IDC_FIND_ENTIRE_CELL, "FindDlg_Match_entire_cell"},
        {IDC_FIND_WILDCARDS, "FindDlg_Use_wildcards"},
        {IDC_FIND_COUNT, "FindDlg_Count_occurrences"},
        {IDC_FIND_COLUMNS, "FindDlg_Search_cols"},
        {IDC_FIND_ROWS, "FindDlg_Search_rows"},
        {IDC_FIND_FROM_BEGINNING, "FindDlg_Search_from_beginning"},
        {IDC_FIND_FROM_SELECTED, "FindDlg_Search_from_current_cell"},
        {IDC_FIND_REPLACE_TEXT, "FindDlg_Replace_with"},
        {IDC_FIND_BLANK_TEXT, "FindDlg_Replace_with_nothing"},
        {IDC_FIND_REPLACE_ALL, "FindDlg_Replace_all"},
        {1, "FindDlg_Find"},
    };
}
