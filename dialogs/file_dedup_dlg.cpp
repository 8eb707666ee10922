// The de-duplicate and every-Nth / random / shuffle dialogs: widgets over the checks of row_draw_checks.
#include "dialogs/file_dedup_dlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "dialogs/operation_dlg_parts.h"
#include "engine/common/string_utils.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"

namespace {

QString Text(const std::string& text)
{
    // QString::fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(text);
}

}  // namespace

// ---- CFileDeDupDlg ----

CFileDeDupDlg::CFileDeDupDlg(const ColumnNameMap* headerNames, int32_t columns, int32_t rows, CFileExtractInfo& request,
                             const std::string& columnsText, std::vector<std::string> protectedPaths,
                             platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CFileBaseDlg(headerNames, columns, rows, messages, help, parent), request_(request),
      protectedPaths_(std::move(protectedPaths))
{
    // The request is prepared before anything else, because the caption, the browse filters and
    // the name suggestions below all read its sourcePath and rule.
    PrepareDedupRequest(request_, rows);
    setWindowTitle(OperationCaption("Deduplicate Based on Column Data", request_.sourcePath));
    auto* layout = new QVBoxLayout(this);
    // The label shows the column count as the top of the valid range, e.g. 12 columns give "(valid
    // range: 1..12, * = all)".
    columnsLabel =
        new QLabel(Text(FormatStd("&Column(s) to base duplicates on: (valid range: 1..%d, * = all)", columns)), this);
    SetControlId(columnsLabel, 1264);
    layout->addWidget(columnsLabel);
    auto* columnsRow = new QHBoxLayout;
    columnsEdit = new QLineEdit(Text(columnsText), this);
    SetControlId(columnsEdit, 1241);
    columnsLabel->setBuddy(columnsEdit);
    columnsHelpButton = MakeHelpButton(1333, this);
    AddHelpButton(columnsHelpButton, 1241);
    columnsRow->addWidget(columnsEdit);
    columnsRow->addWidget(columnsHelpButton);
    layout->addLayout(columnsRow);
    matchCaseCheck = new QCheckBox(QStringLiteral("&Match case"), this);
    SetControlId(matchCaseCheck, 1273);
    layout->addWidget(matchCaseCheck);

    resultEdit = new QLineEdit(this);
    SetControlId(resultEdit, kDedupResultEdit);
    resultBrowse = AddFileNameRow(layout, "Result &file name  (double-click to init):", resultEdit, 1219, this);
    duplicatesEdit = new QLineEdit(this);
    SetControlId(duplicatesEdit, kDedupDuplicatesEdit);
    duplicatesBrowse = AddFileNameRow(
        layout, "&Duplicates file name  (optional, stores removed duplicates, double-click to init):", duplicatesEdit,
        1314, this);
    okButton = AddOkCancel(layout, "Deduplicate", this);

    // The structured bindings are copied into the capture as `edit = edit` because C++17 lambdas
    // cannot capture a structured binding directly.
    for (auto [button, edit] : {std::pair{resultBrowse, resultEdit}, std::pair{duplicatesBrowse, duplicatesEdit}}) {
        connect(button, &QPushButton::clicked, this, [this, edit = edit] {
            std::string path = edit->text().toStdString();
            // The filter list is taken at click time from the request's rule.
            if (browseForFile && browseForFile(path, request_.rule.GetFileDialogFilter(1)) && !path.empty()) {
                edit->setText(Text(path));
            }
        });
    }
    // Both names are suggested from the source path, each edit with its own suffix.
    RegisterFileNameEdit(resultEdit, request_.sourcePath, "-deduplicated");
    RegisterFileNameEdit(duplicatesEdit, request_.sourcePath, "-duplicates");
    // With no columns handed in, typing starts in the column list; with a list such as "2,5"
    // already filled in, it starts in the result name.
    initialFocus = columnsText.empty() ? static_cast<QWidget*>(columnsEdit) : resultEdit;
    initialFocus->setFocus(Qt::OtherFocusReason);
}

std::map<int, std::string> CFileDeDupDlg::HelpTopics() const
{
    return {{1241, "FileDeDupDlg_Columns"},
            {1273, "FileDeDupDlg_Match_case"},
            {1262, "FileDeDupDlg_Result_file_name"},
            {1219, "FileDeDupDlg_Select_file"},
            {1238, "FileDeDupDlg_Duplicates_file_name"},
            {1314, "FileDeDupDlg_Select_duplicates_file"},
            {1, "FileDeDupDlg_Remove_duplicates"}};
}

void CFileDeDupDlg::accept()
{
    DedupDialogFields fields;
    fields.columnsText = columnsEdit->text().toStdString();
    fields.resultName = resultEdit->text().toStdString();
    fields.duplicatesName = duplicatesEdit->text().toStdString();
    fields.matchCase = matchCaseCheck->isChecked();
    int focus = 0;
    // Passing *this lets the check parse the column list with this dialog's header names and its
    // column and row counts.
    const bool ok = CheckDedupDialog(fields, *this, request_, protectedPaths_, messageService, &focus);
    if (!ok) {
        if (QWidget* field = ControlById(focus)) {
            field->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // The texts the check left in fields are written back only on success; after a failure the
    // edits keep what was typed.
    columnsEdit->setText(Text(fields.columnsText));
    resultEdit->setText(Text(fields.resultName));
    duplicatesEdit->setText(Text(fields.duplicatesName));
    QDialog::accept();
}

// ---- CGeneric1Dlg ----

CGeneric1Dlg::CGeneric1Dlg(platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent)
{
    // This placeholder caption is replaced by OnInitDialog at the first show, once the launcher
    // has set the mode and source.
    setWindowTitle(QStringLiteral("Dialog"));
    auto* layout = new QVBoxLayout(this);
    headerCheck = new QCheckBox(QStringLiteral("&First row is the file header row, add it to the result file"), this);
    SetControlId(headerCheck, 1210);
    layout->addWidget(headerCheck);

    // One validator, owned by the dialog, serves both number edits; it accepts digits only and
    // also lets the field be empty.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    const auto makeLabel = [this](const char* text, int id) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        SetControlId(label, id);
        return label;
    };
    // Both N groups are built here whatever the mode; OnInitDialog hides the one the mode does not
    // use.
    auto* nthRowLayout = new QHBoxLayout;
    nthLabel = makeLabel("Extract every: ", 1297);
    nthEdit = new QLineEdit(this);
    nthEdit->setValidator(digits);
    SetControlId(nthEdit, kRowDrawNthEdit);
    suffixLabel = makeLabel("--", 1295);
    rowLabel = makeLabel("row", 1298);
    for (QWidget* w : {static_cast<QWidget*>(nthLabel), static_cast<QWidget*>(nthEdit),
                       static_cast<QWidget*>(suffixLabel), static_cast<QWidget*>(rowLabel)}) {
        nthRowLayout->addWidget(w);
    }
    layout->addLayout(nthRowLayout);
    auto* randomLayout = new QHBoxLayout;
    randomLabel = makeLabel("Extract:", 1299);
    randomEdit = new QLineEdit(this);
    randomEdit->setValidator(digits);
    SetControlId(randomEdit, kRowDrawRandomEdit);
    randomRowsLabel = makeLabel("random rows", 1300);
    for (QWidget* w : {static_cast<QWidget*>(randomLabel), static_cast<QWidget*>(randomEdit),
                       static_cast<QWidget*>(randomRowsLabel)}) {
        randomLayout->addWidget(w);
    }
    layout->addLayout(randomLayout);

    resultEdit = new QLineEdit(this);
    SetControlId(resultEdit, kRowDrawResultEdit);
    browseButton = AddFileNameRow(layout, "Result &file name  (double-click to init):", resultEdit, 1219, this);
    okButton = AddOkCancel(layout, "OK", this);

    connect(nthEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The label after the number follows every edit, so it always matches the digits typed.
        suffixLabel->setText(QString::fromUtf8(OrdinalSuffix(text.toStdString())));
    });
    connect(browseButton, &QPushButton::clicked, this, [this] {
        std::string path = resultEdit->text().toStdString();
        if (browseForFile && browseForFile(path, fileFilter) && !path.empty()) {
            resultEdit->setText(Text(path));
        }
    });
}

void CGeneric1Dlg::OnInitDialog()
{
    // The guard keeps a later show from resetting the header box, the visible group and the result
    // name to the launcher's values.
    if (initialised_) {
        return;
    }
    initialised_ = true;
    const RowDrawMode& texts = RowDrawModeOf(mode);
    setWindowTitle(OperationCaption(texts.caption, sourcePath));
    headerCheck->setChecked(header != 0);
    for (QWidget* w : {static_cast<QWidget*>(nthLabel), static_cast<QWidget*>(nthEdit),
                       static_cast<QWidget*>(suffixLabel), static_cast<QWidget*>(rowLabel)}) {
        // Mode 0 shows only the every-Nth group, mode 1 only the random group, and mode 2
        // (shuffle) neither.
        w->setVisible(mode == 0);
    }
    for (QWidget* w : {static_cast<QWidget*>(randomLabel), static_cast<QWidget*>(randomEdit),
                       static_cast<QWidget*>(randomRowsLabel)}) {
        w->setVisible(mode == 1);
    }
    RegisterFileNameEdit(resultEdit, sourcePath, texts.nameSuffix);
    okButton->setText(QString::fromUtf8(texts.okText));
    // The launcher's resultName is put in the field after the suggestion is registered.
    resultEdit->setText(Text(resultName));
    // At the first show the dialog was sized with both rows of N; it closes up over the hidden ones.
    layout()->activate();
    adjustSize();
}

void CGeneric1Dlg::showEvent(QShowEvent* event)
{
    // The controls are set before the base show, so the first frame already has the mode's caption
    // and layout.
    OnInitDialog();
    CBaseDlg::showEvent(event);
}

std::string CGeneric1Dlg::HelpName() const
{
    return RowDrawModeOf(mode).helpName;
}

std::map<int, std::string> CGeneric1Dlg::HelpTopics() const
{
    const std::string name = HelpName();
    std::map<int, std::string> topics = {{1210, name + "_File_has_a_header"},
                                         {1294, name + "_Result_file_name"},
                                         {1219, name + "_Select_file"},
                                         {1, name + "_OK"}};
    // Only the N group that the mode shows gets a help topic; mode 2 adds none.
    if (mode == 0) {
        topics[1244] = name + "_Extract_every_nth";
    } else if (mode == 1) {
        topics[1296] = name + "_Extract_n_random";
    }
    return topics;
}

bool CGeneric1Dlg::eventFilter(QObject* watched, QEvent* event)
{
    const bool handled = CBaseDlg::eventFilter(watched, event);
    // The base filter handles the double-click first, and only a handled double-click on the
    // result name gets the number. Mode 2 is left out because it has no N.
    if (handled && event->type() == QEvent::MouseButtonDblClick && watched == resultEdit && mode != 2) {
        // The suggestion was just filled in: N goes where the caret stands (before the extension).
        const std::string number = (mode == 0 ? nthEdit : randomEdit)->text().toStdString();
        const QString shown = resultEdit->text();
        // A selection is replaced by the number; with none, the number goes in at the caret (start
        // equals end).
        const int from = resultEdit->hasSelectedText() ? resultEdit->selectionStart() : resultEdit->cursorPosition();
        const int to = resultEdit->hasSelectedText() ? from + static_cast<int>(resultEdit->selectedText().size())
                                                     : from;
        // The caret counts characters; the insertion counts bytes.
        int32_t start = static_cast<int32_t>(shown.left(from).toStdString().size());
        const auto end = static_cast<int32_t>(shown.left(to).toStdString().size());
        const std::string before = shown.toStdString();
        const std::string after = InsertNumberAtCaret(before, start, end, number);
        // The field is rewritten only when the insertion changed the text, so an empty N leaves
        // the caret as it was.
        if (after != before) {
            resultEdit->setText(Text(after));
            // The caret goes back to where the insertion began, converted from a byte count back
            // to a character count.
            resultEdit->setCursorPosition(static_cast<int>(Text(after.substr(0, static_cast<size_t>(start))).size()));
        }
    }
    return handled;
}

void CGeneric1Dlg::accept()
{
    RowDrawFields fields;
    fields.mode = mode;
    fields.header = headerCheck->isChecked();
    fields.numberText = (mode == 0 ? nthEdit : randomEdit)->text().toStdString();
    fields.resultName = resultEdit->text().toStdString();
    std::vector<std::string> sources = protectedPaths;
    // The source path goes first in the list of paths the result may not replace, ahead of the
    // other open documents.
    sources.insert(sources.begin(), sourcePath);
    int32_t value = 0;
    int focus = 0;
    if (!CheckRowDrawDialog(fields, rowCount, sources, value, messageService, &focus)) {
        if (QWidget* field = ControlById(focus)) {
            field->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    header = fields.header ? 1 : 0;
    // Only the mode's own count is stored; mode 2 leaves nthRow and randomRows untouched.
    if (mode == 0) {
        nthRow = value;
    } else if (mode == 1) {
        randomRows = value;
    }
    // The launcher reads both fields, and both take the checked name.
    resultName = fields.resultName;
    resultPath = fields.resultName;
    resultEdit->setText(Text(resultName));
    QDialog::accept();
}
