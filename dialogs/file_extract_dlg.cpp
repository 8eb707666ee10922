// The Extract Rows Using a Filter dialog.
#include "dialogs/file_extract_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/operation_dlg_parts.h"
#include "dialogs/result_file_names.h"
#include "engine/settings/app_settings.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "platform/path.h"

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Every button here has autoDefault off, so Enter clicks only the button that was made default
// (Extract) and not whichever button has focus.
QPushButton* Button(QWidget* parent, const char* text, int id)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    SetControlId(button, id);
    button->setAutoDefault(false);
    return button;
}

// The slider position is added to 11 pixels, so the slider range 1..5 gives the system fixed-pitch
// font at 12 to 16 pixels; for example, position 3 gives 14 px.
QFont FilterFont(int position)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11 + position);
    return font;
}

}  // namespace

// previewPath_ starts as a lambda that calls GetPreviewTempPath each time it runs, so the path is
// looked up only when a preview is requested. lastColumnSizes_ starts from the caller's default,
// which is what Reset uses until the first close attempt.
CFileExtractDlg::CFileExtractDlg(const ColumnNameMap* headerNames, const std::vector<std::string>* headerCells,
                                 int32_t columns, int32_t rows, bool columnSizesDefault, bool headerDefault,
                                 CFileExtractInfo& request, const std::string& columnsText, const std::string& rowsText,
                                 AppSettings& settings, ReferencedDocumentResolver* resolver,
                                 platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CFileBaseDlg(headerNames, columns, rows, messages, help, parent), request_(request), settings_(settings),
      headerCells_(headerCells), resolver_(resolver), lastColumnSizes_(columnSizesDefault),
      previewPath_([] { return GetPreviewTempPath(); })
{
    std::string caption = "Extract Rows Using a Filter";
    // The file name is added only when a slash follows the first character: "/data/a.csv" gets ":
    // a.csv", while "a.csv" and "/a.csv" keep the bare caption.
    if (request.sourcePath.find('/', 1) != std::string::npos) {
        caption += ": " + platform::FileNamePart(request.sourcePath);
    }
    setWindowTitle(Q(caption));
    auto* outer = new QVBoxLayout(this);
    AddLoadRow(outer);

    // Everything a saved setting holds, with the buttons that fill it in from the last run or afresh.
    settingsGroup_ = new QGroupBox(QStringLiteral("Settings:"), this);
    auto* settingsLayout = new QVBoxLayout(settingsGroup_);
    auto* settingsButtons = new QHBoxLayout;
    lastUsedButton = Button(settingsGroup_, "&Last Used", 1342);
    resetButton = Button(settingsGroup_, "&Reset", 1340);
    settingsButtons->addWidget(lastUsedButton);
    settingsButtons->addWidget(resetButton);
    settingsButtons->addStretch(1);
    settingsLayout->addLayout(settingsButtons);
    // The range, filter and result fields are parented to settingsGroup_, so they must be built
    // after the group exists.
    AddRangeAndFilterFields(settingsLayout, columnsText, rowsText, columnSizesDefault);
    headerBox = new QCheckBox(QStringLiteral("&First row is the file header row, extract it unconditionally"),
                              settingsGroup_);
    SetControlId(headerBox, 1110);
    headerBox->setChecked(headerDefault);
    settingsLayout->addWidget(headerBox);
    // The "..." button is kept only so that ConnectControls can wire it to OnBrowse.
    QPushButton* browse = AddResultRow(settingsLayout);
    // Stretch 1 lets the group, and with it the filter editor, take any extra height of the
    // dialog.
    outer->addWidget(settingsGroup_, 1);

    AddSaveAndCloseRows(outer);
    // Below 10,000 rows a whole extract is as quick as a preview.
    previewButton->setVisible(rows >= 10000);

    RegisterFileNameEdit(resultEdit, request.sourcePath, nullptr);
    // FillSavedList sets the Last Used and Delete buttons' enabled state, so it must run after
    // both buttons are built.
    FillSavedList();
    // Connections are made once every control pointer is set. Texts set before this point do not
    // pass through LimitFilterText.
    ConnectControls(browse);

    // After a preview of this file the dialog opens with that preview's settings.
    if (!request.sourcePath.empty() && request.sourcePath == settings.LastPreviewPath) {
        // This runs last so that the list, the buttons and the filter-length check are all in
        // place when the fields are filled.
        OnLastUsed();
    }
}

void CFileExtractDlg::AddLoadRow(QVBoxLayout* outer)
{
    auto* loadRow = new QHBoxLayout;
    loadRow->addWidget(new QLabel(QStringLiteral("&Load settings (optional):"), this));
    savedList = new QComboBox(this);
    SetControlId(savedList, 1116);
    savedList->setMinimumWidth(220);
    // Stretch 1 gives the combo the row's spare width, and Delete keeps its natural size.
    loadRow->addWidget(savedList, 1);
    deleteButton = Button(this, "&Delete", 1117);
    loadRow->addWidget(deleteButton);
    outer->addLayout(loadRow);
}

// The grid has three columns. Rows 0 and 1 hold the columns label and field, rows 2 and 3 the rows
// label and field, and rows 4 and 5 the filter label and field. Each label spans all three
// columns, and column 2 holds the help buttons and the font slider.
void CFileExtractDlg::AddRangeAndFilterFields(QVBoxLayout* group, const std::string& columnsText,
                                              const std::string& rowsText, bool columnSizesDefault)
{
    QWidget* owner = settingsGroup_;
    auto* grid = new QGridLayout;
    auto* columnsLabel = new QLabel(Q(FormatStd("&Columns to extract: (valid range: 1..%d, * = all):", columnCount)),
                                    owner);
    SetControlId(columnsLabel, 1100);
    columnsEdit = new QLineEdit(owner);
    SetControlId(columnsEdit, kExtractColumnsEdit);
    // A key press beyond this length emits inputRejected, which ConnectControls turns into a
    // truncation message.
    columnsEdit->setMaxLength(kExtractListTextLimit);
    // An empty initial text shows "*".
    columnsEdit->setText(Q(columnsText.empty() ? "*" : columnsText));
    columnsLabel->setBuddy(columnsEdit);
    columnSizesBox = new QCheckBox(QStringLiteral("&Column sizes also"), owner);
    SetControlId(columnSizesBox, 1103);
    columnSizesBox->setChecked(columnSizesDefault);
    auto* columnsHelp = MakeHelpButton(1307, owner);
    AddHelpButton(columnsHelp, kExtractColumnsEdit);
    grid->addWidget(columnsLabel, 0, 0, 1, 3);
    grid->addWidget(columnsEdit, 1, 0);
    grid->addWidget(columnSizesBox, 1, 1);
    grid->addWidget(columnsHelp, 1, 2);

    auto* rowsLabel = new QLabel(Q(FormatStd("&Rows to extract: (valid range: 1..%d, * = all):", rowCount)), owner);
    SetControlId(rowsLabel, 1104);
    rowsEdit = new QLineEdit(owner);
    SetControlId(rowsEdit, kExtractRowsEdit);
    rowsEdit->setMaxLength(kExtractListTextLimit);
    rowsEdit->setText(Q(rowsText.empty() ? "*" : rowsText));
    rowsLabel->setBuddy(rowsEdit);
    emptyRowsBox = new QCheckBox(QStringLiteral("&Empty rows also"), owner);
    SetControlId(emptyRowsBox, 1107);
    auto* rowsHelp = MakeHelpButton(1308, owner);
    AddHelpButton(rowsHelp, kExtractRowsEdit);
    grid->addWidget(rowsLabel, 2, 0, 1, 3);
    grid->addWidget(rowsEdit, 3, 0);
    grid->addWidget(emptyRowsBox, 3, 1);
    grid->addWidget(rowsHelp, 3, 2);

    auto* filterLabel = new QLabel(QStringLiteral("&Filter to apply when extracting rows:"), owner);
    SetControlId(filterLabel, 1373);
    filterEdit = new QPlainTextEdit(owner);
    SetControlId(filterEdit, kExtractFilterEdit);
    // Without this, Tab would insert a tab character into the filter instead of moving to the next
    // control.
    filterEdit->setTabChangesFocus(true);
    filterLabel->setBuddy(filterEdit);
    fontSlider = new QSlider(Qt::Vertical, owner);
    SetControlId(fontSlider, 1364);
    fontSlider->setRange(1, 5);
    // A stored size outside the slider range is pulled into it; for example, a saved 9 becomes 5,
    // giving a 16 px font.
    fontSlider->setValue(std::clamp(settings_.FilterFontRelativeSize, 1, 5));
    filterEdit->setFont(FilterFont(fontSlider->value()));
    auto* filterHelp = MakeHelpButton(1309, owner);
    AddHelpButton(filterHelp, kExtractFilterEdit);
    grid->addWidget(filterLabel, 4, 0, 1, 3);
    grid->addWidget(filterEdit, 5, 0, 1, 2);
    auto* sideColumn = new QVBoxLayout;
    sideColumn->addWidget(filterHelp);
    sideColumn->addWidget(fontSlider, 1);
    grid->addLayout(sideColumn, 5, 2);
    // Only the filter row grows when the dialog is resized.
    grid->setRowStretch(5, 1);
    group->addLayout(grid, 1);
}

QPushButton* CFileExtractDlg::AddResultRow(QVBoxLayout* group)
{
    auto* resultLabel = new QLabel(QStringLiteral("Result &file name  (double-click to init):"), settingsGroup_);
    SetControlId(resultLabel, 1313);
    group->addWidget(resultLabel);
    auto* resultRow = new QHBoxLayout;
    resultEdit = new QLineEdit(settingsGroup_);
    SetControlId(resultEdit, kExtractResultEdit);
    resultEdit->setMaxLength(kExtractResultNameLimit);
    resultLabel->setBuddy(resultEdit);
    auto* browse = Button(settingsGroup_, "...", 1095);
    resultRow->addWidget(resultEdit, 1);
    resultRow->addWidget(browse);
    group->addLayout(resultRow);
    return browse;
}

void CFileExtractDlg::AddSaveAndCloseRows(QVBoxLayout* outer)
{
    auto* saveRow = new QHBoxLayout;
    auto* saveLabel = new QLabel(QStringLiteral("&Save settings name (optional):"), this);
    settingsNameEdit = new QLineEdit(this);
    SetControlId(settingsNameEdit, kExtractSettingsNameEdit);
    settingsNameEdit->setMaxLength(kExtractSettingsNameLimit);
    saveLabel->setBuddy(settingsNameEdit);
    saveRow->addWidget(saveLabel);
    saveRow->addWidget(settingsNameEdit, 1);
    outer->addLayout(saveRow);

    auto* buttons = new QHBoxLayout;
    previewButton = Button(this, "&Preview", 1341);
    // Extract is the only default button, so Enter clicks it.
    extractButton = Button(this, "Extract", 1);
    extractButton->setDefault(true);
    cancelButton_ = Button(this, "Cancel", 2);
    buttons->addWidget(previewButton);
    buttons->addStretch(1);
    buttons->addWidget(extractButton);
    buttons->addWidget(cancelButton_);
    outer->addLayout(buttons);
}

void CFileExtractDlg::ConnectControls(QPushButton* browse)
{
    // activated fires only on a user's pick, so the setCurrentIndex(-1) calls elsewhere never
    // apply an entry.
    connect(savedList, qOverload<int>(&QComboBox::activated), this, &CFileExtractDlg::OnSelectSaved);
    connect(deleteButton, &QPushButton::clicked, this, &CFileExtractDlg::OnDelete);
    connect(lastUsedButton, &QPushButton::clicked, this, &CFileExtractDlg::OnLastUsed);
    connect(resetButton, &QPushButton::clicked, this, &CFileExtractDlg::OnReset);
    connect(browse, &QPushButton::clicked, this, &CFileExtractDlg::OnBrowse);
    connect(fontSlider, &QSlider::valueChanged, this, &CFileExtractDlg::OnFontSize);
    // Preview and Extract share one validation path. accept() is overridden to the same call, so
    // any route to accepting the dialog is checked.
    connect(previewButton, &QPushButton::clicked, this, [this] { OnClose(true); });
    connect(extractButton, &QPushButton::clicked, this, [this] { OnClose(false); });
    // Cancel closes without validating and without storing the slider's font size.
    connect(cancelButton_, &QPushButton::clicked, this, &CFileExtractDlg::reject);
    for (QLineEdit* edit : {columnsEdit, rowsEdit}) {
        connect(edit, &QLineEdit::inputRejected, this, [this, edit] {
            // inputRejected is also emitted for other rejections, so the message appears only when
            // the text is already at its limit. For example, with a limit of 10 and 10 characters
            // typed, an eleventh key press shows it.
            if (edit->text().size() >= edit->maxLength()) {
                messageService.MessageBox(ExtractTruncatedMessage(edit->maxLength()), 0);
            }
        });
    }
    // QPlainTextEdit has no maximum length, so the limit is enforced after every change, including
    // text set by Apply and OnClose.
    connect(filterEdit, &QPlainTextEdit::textChanged, this, &CFileExtractDlg::LimitFilterText);
}

void CFileExtractDlg::LimitFilterText()
{
    const QString text = filterEdit->toPlainText();
    if (text.size() <= kExtractFilterTextLimit) {
        return;
    }
    // Blocking signals stops setPlainText from emitting textChanged again and re-entering this
    // method.
    const QSignalBlocker block(filterEdit);
    filterEdit->setPlainText(text.left(kExtractFilterTextLimit));
    // Puts the caret at the end of the kept text after the text is replaced.
    filterEdit->moveCursor(QTextCursor::End);
    messageService.MessageBox(ExtractTruncatedMessage(kExtractFilterTextLimit), 0);
}

void CFileExtractDlg::FillSavedList() const
{
    savedList->clear();
    bool hasLastUsed = false;
    // ListExtractEntries reports through hasLastUsed whether a last-run entry exists, which
    // enables Last Used.
    std::vector<ListedExtractEntry> listed = ListExtractEntries(settings_.ExtractRules, hasLastUsed);
    // Items are shown by name. Each item's data keeps its position in ExtractRules, so the combo
    // order need not match the rule order. stable_sort keeps equal names in the order they were
    // listed.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const ListedExtractEntry& a, const ListedExtractEntry& b) { return a.name < b.name; });
    for (const ListedExtractEntry& entry : listed) {
        savedList->addItem(Q(entry.name), static_cast<qulonglong>(entry.index));
    }
    // No entry is selected after a rebuild, which is why Delete starts disabled.
    savedList->setCurrentIndex(-1);
    lastUsedButton->setEnabled(hasLastUsed);
    deleteButton->setEnabled(false);
}

// Each stored field is translated against request_.rule. The empty-rows box and the settings name
// are left as they are.
void CFileExtractDlg::Apply(const std::vector<std::string>& fields) const
{
    const AppliedExtractEntry applied = ApplyExtractEntry(fields, request_.rule);
    columnsEdit->setText(Q(applied.columnsText));
    columnSizesBox->setChecked(applied.columnSizes);
    rowsEdit->setText(Q(applied.rowsText));
    filterEdit->setPlainText(Q(applied.filterText));
    headerBox->setChecked(applied.header);
    resultEdit->setText(Q(applied.resultName));
}

void CFileExtractDlg::OnSelectSaved(int index)
{
    if (index < 0) {
        return;
    }
    const auto entry = static_cast<size_t>(savedList->itemData(index).toULongLong());
    std::vector<std::string> fields;
    // An item whose position is past the end of ExtractRules, or whose entry SplitExtractEntry
    // rejects, leaves the fields and the Delete button unchanged.
    if (entry >= settings_.ExtractRules.size() || !SplitExtractEntry(settings_.ExtractRules[entry], fields)) {
        return;
    }
    deleteButton->setEnabled(true);
    Apply(fields);
}

void CFileExtractDlg::OnDelete()
{
    const int index = savedList->currentIndex();
    if (index < 0) {
        return;
    }
    const auto entry = static_cast<size_t>(savedList->itemData(index).toULongLong());
    // After a successful delete, the list is rebuilt so its item data again match ExtractRules,
    // and the fields go back to their reset values.
    if (DeleteExtractEntry(settings_.ExtractRules, entry, messageService)) {
        FillSavedList();
        OnReset();
    }
}

void CFileExtractDlg::OnLastUsed()
{
    std::vector<std::string> fields;
    // With no last-run entry, the fields keep their current values. Either way, the selection is
    // cleared, so no named entry stays available for Delete.
    if (FindLastUsedExtractEntry(settings_.ExtractRules, fields)) {
        Apply(fields);
    }
    savedList->setCurrentIndex(-1);
    deleteButton->setEnabled(false);
}

void CFileExtractDlg::OnReset()
{
    // Uses lastColumnSizes_, which is the constructor default until the first close attempt and
    // afterwards the column-sizes box as it was at that attempt.
    Apply(ResetExtractEntryFields(lastColumnSizes_));
    savedList->setCurrentIndex(-1);
    deleteButton->setEnabled(false);
}

void CFileExtractDlg::OnBrowse()
{
    // Without a browser from SetBrowser, the button does nothing.
    if (!browse_) {
        return;
    }
    std::string path = resultEdit->text().toStdString();
    // The dialog starts from the current text. A cancelled dialog, or a confirmed but empty path,
    // leaves the field as it was.
    if (browse_(path, request_.rule.GetFileDialogFilter(1)) && !path.empty()) {
        resultEdit->setText(Q(path));
    }
}

void CFileExtractDlg::OnFontSize(int position) const
{
    // Positions outside the slider's range leave the font unchanged. The size is saved to settings
    // only when the dialog closes with OK.
    if (position >= fontSlider->minimum() && position <= fontSlider->maximum()) {
        filterEdit->setFont(FilterFont(position));
    }
}

void CFileExtractDlg::OnClose(bool preview)
{
    ExtractDialogFields fields;
    fields.columnsText = columnsEdit->text().toStdString();
    fields.rowsText = rowsEdit->text().toStdString();
    fields.filterText = filterEdit->toPlainText().toStdString();
    fields.resultName = resultEdit->text().toStdString();
    fields.settingsName = settingsNameEdit->text().toStdString();
    fields.columnSizes = columnSizesBox->isChecked();
    fields.emptyRows = emptyRowsBox->isChecked();
    fields.header = headerBox->isChecked();
    // Recorded before validation, so Reset uses this state even when the checks fail.
    lastColumnSizes_ = fields.columnSizes;
    // The cleaned texts go back into the controls before anything is checked.
    CleanExtractFields(fields);
    // Writing the cleaned texts back lets the user see what was checked, and it makes the focus
    // and caret reported below refer to that text.
    columnsEdit->setText(Q(fields.columnsText));
    rowsEdit->setText(Q(fields.rowsText));
    filterEdit->setPlainText(Q(fields.filterText));
    resultEdit->setText(Q(fields.resultName));
    settingsNameEdit->setText(Q(fields.settingsName));

    ExtractFilterChecks filterChecks(*this, request_, sourcePaths_, headerCells_, resolver_);
    int focus = 0;
    int caret = -1;
    // The preview path source is called only for Preview; Extract passes an empty path.
    const std::string previewPath = preview ? previewPath_() : std::string();
    const bool ok = CheckExtractDialog(fields, preview, previewPath, *this, filterChecks, request_, sourcePaths_,
                                       settings_.ExtractRules, &focus, &caret);
    // Written back again after CheckExtractDialog, because that call receives fields by reference
    // and the field shows what it leaves in resultName.
    resultEdit->setText(Q(fields.resultName));
    if (!ok) {
        // A focus of 0 names no control, and an id with no control gives null; in both cases focus
        // stays where it is.
        if (QWidget* field = focus != 0 ? ControlById(focus) : nullptr) {
            field->setFocus(Qt::OtherFocusReason);
        }
        if (focus == kExtractFilterEdit && caret >= 0) {
            QTextCursor cursor = filterEdit->textCursor();
            // The reported caret is clamped to the text length; for example, a caret of 40 in a
            // 25-character filter lands at 25.
            cursor.setPosition(std::min(caret, static_cast<int>(filterEdit->toPlainText().size())));
            filterEdit->setTextCursor(cursor);
        }
        return;
    }
    // The slider's font size is stored only when the checks pass.
    settings_.FilterFontRelativeSize = fontSlider->value();
    // Calls the base class directly, because this class's accept() routes back into OnClose.
    QDialog::accept();
}

// Each key is a control id, paired with the help topic name shown for it.
std::map<int, std::string> CFileExtractDlg::HelpTopics() const
{
    return {{1116, "FileExtractDlg_Load_settings"},
            {1117, "FileExtractDlg_Delete_setting"},
            {1342, "FileExtractDlg_Last_used_setting"},
            {1340, "FileExtractDlg_Reset_setting"},
            {1101, "FileExtractDlg_Columns_to_extract"},
            {1103, "FileExtractDlg_Preserve_col_sizes"},
            {1105, "FileExtractDlg_Rows_to_extract"},
            {1107, "FileExtractDlg_Extract_empty_rows"},
            {1108, "FileExtractDlg_Filter_to_apply"},
            {1110, "FileExtractDlg_First_row_header"},
            {1113, "FileExtractDlg_Result_file_name"},
            {1095, "FileExtractDlg_Select_file"},
            {1341, "FileExtractDlg_Preview"},
            {1115, "FileExtractDlg_Save_settings"},
            {1, "FileExtractDlg_Extract"}};
}
