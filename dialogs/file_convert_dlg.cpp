// The Convert dialog.
#include "dialogs/file_convert_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/parsing_rule_dlg.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "platform/path.h"

namespace {

// QString::fromStdString reads the bytes as UTF-8, so names with non-ASCII characters reach the
// widgets intact.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

CFileConvertDlg::CFileConvertDlg(CParsingRule currentRule, const std::string& currentLineEnding,
                                 CFileExtractInfo& request, platform::MessageBoxService& messages, HelpService* help,
                                 QWidget* parent)
    : CBaseDlg(messages, help, parent), currentRule_(std::move(currentRule)), request_(request)
{
    std::string caption = "Convert";
    // The caption gets the path's file-name part only when a '/' stands after the first character:
    // "dir/a.csv" gives "Convert: " plus that part, while "a.csv" or "/a.csv" leave the plain
    // "Convert".
    if (request.sourcePath.find('/', 1) != std::string::npos) {
        caption += ": " + platform::FileNamePart(request.sourcePath);
    }
    setWindowTitle(Q(caption));
    // OnChangeRule and OnChooseRule both start from request_.rule, so this first assignment is
    // what OK carries when no other rule is chosen.
    request_.rule = currentRule_;

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Current delimitation:"), this), 0, 0);
    currentRuleEdit = new QLineEdit(this);
    SetControlId(currentRuleEdit, 1091);
    currentRuleEdit->setReadOnly(true);
    // A source that is not delimited leaves the current-rule field empty.
    if (currentRule_.type != kRuleNotDelimited) {
        ShowTextFromStart(currentRuleEdit, currentRule_.GetDescription());
    }
    currentRuleEdit->setMinimumWidth(320);
    grid->addWidget(currentRuleEdit, 0, 1, 1, 2);
    changeRuleBox = new QCheckBox(QStringLiteral("Change to:"), this);
    SetControlId(changeRuleBox, 1331);
    grid->addWidget(changeRuleBox, 1, 0);
    newRuleEdit = new QLineEdit(this);
    SetControlId(newRuleEdit, kConvertNewRuleEdit);
    newRuleEdit->setReadOnly(true);
    grid->addWidget(newRuleEdit, 1, 1);
    chooseRuleButton = new QPushButton(QStringLiteral("..."), this);
    SetControlId(chooseRuleButton, 1093);
    // Without this, the button could take Enter from the Convert button, which is the only default
    // button of the dialog.
    chooseRuleButton->setAutoDefault(false);
    grid->addWidget(chooseRuleButton, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Current line ending:"), this), 2, 0);
    currentLineEndingEdit = new QLineEdit(Q(currentLineEnding), this);
    SetControlId(currentLineEndingEdit, 1327);
    currentLineEndingEdit->setReadOnly(true);
    grid->addWidget(currentLineEndingEdit, 2, 1, 1, 2);
    changeLineEndingBox = new QCheckBox(QStringLiteral("Change to:"), this);
    SetControlId(changeLineEndingBox, 1332);
    grid->addWidget(changeLineEndingBox, 3, 0);
    lineEndingList = new QComboBox(this);
    SetControlId(lineEndingList, kConvertLineEndingList);
    for (const std::string& choice : ConvertLineEndingChoices(currentLineEnding)) {
        lineEndingList->addItem(Q(choice));
    }
    // Index -1 leaves no line ending chosen, and accept then hands an empty choice to the check.
    lineEndingList->setCurrentIndex(-1);
    grid->addWidget(lineEndingList, 3, 1, 1, 2);
    // These three stay hidden until their Change-to boxes are ticked; OnChangeRule and
    // OnChangeLineEnding show them.
    newRuleEdit->hide();
    chooseRuleButton->hide();
    lineEndingList->hide();

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    auto* resultLabel = new QLabel(QStringLiteral("Result &file name  (double-click to init):"), this);
    outer->addWidget(resultLabel);
    auto* resultRow = new QHBoxLayout;
    resultEdit = new QLineEdit(this);
    SetControlId(resultEdit, kConvertResultEdit);
    resultLabel->setBuddy(resultEdit);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    SetControlId(browse, 1095);
    browse->setAutoDefault(false);
    resultRow->addWidget(resultEdit, 1);
    resultRow->addWidget(browse);
    outer->addLayout(resultRow);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Convert"), QDialogButtonBox::AcceptRole);
    SetControlId(ok, 1);
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    SetControlId(cancel, 2);
    outer->addWidget(buttons);

    // The suggestion is the source's own name, which OK refuses until it is changed.
    RegisterFileNameEdit(resultEdit, request.sourcePath, nullptr);

    // clicked fires only on a user click, not on setChecked from code, so the handlers run only
    // for real ticks.
    connect(changeRuleBox, &QCheckBox::clicked, this, &CFileConvertDlg::OnChangeRule);
    connect(changeLineEndingBox, &QCheckBox::clicked, this, &CFileConvertDlg::OnChangeLineEnding);
    connect(chooseRuleButton, &QPushButton::clicked, this, &CFileConvertDlg::OnChooseRule);
    connect(browse, &QPushButton::clicked, this, &CFileConvertDlg::OnBrowse);
    // Accepted goes to the overridden accept, which keeps the dialog open when the check fails.
    connect(buttons, &QDialogButtonBox::accepted, this, &CFileConvertDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFileConvertDlg::reject);
}

void CFileConvertDlg::OnChangeRule()
{
    // Ticking shows the field and its button; unticking hides them.
    const bool checked = changeRuleBox->isChecked();
    newRuleEdit->setVisible(checked);
    chooseRuleButton->setVisible(checked);
    // A rule chosen earlier is discarded either way.
    newRuleEdit->clear();
    request_.rule = currentRule_;
}

void CFileConvertDlg::OnChangeLineEnding() const
{
    lineEndingList->setVisible(changeLineEndingBox->isChecked());
    // The selection is cleared on every toggle, so unticking and ticking again never brings back
    // an earlier choice.
    lineEndingList->setCurrentIndex(-1);
}

void CFileConvertDlg::OnChooseRule()
{
    CParsingRuleDlg dialog(messageService, helpService, this);
    dialog.SetMode(kRuleDlgConvert);
    dialog.SetRule(request_.rule, currentRule_.qualifier);
    // Cancel leaves the output rule and the new-rule field as they were.
    if (dialog.DoModal() != QDialog::Accepted) {
        return;
    }
    request_.rule = ConvertRuleFromFields(dialog.Fields());
    ShowTextFromStart(newRuleEdit, request_.rule.GetDescription());
    // This marks that the output rule came from the parsing-rule dialog rather than from the
    // source.
    request_.ruleAssigned = true;
}

void CFileConvertDlg::OnBrowse()
{
    // With no browser set, the button does nothing.
    if (!browse_) {
        return;
    }
    std::string path = resultEdit->text().toStdString();
    // The filter list comes from the output rule as it stands at the click. The field changes only
    // when the browser returns true with a path that is not empty.
    if (browse_(path, request_.rule.GetFileDialogFilter(1)) && !path.empty()) {
        resultEdit->setText(Q(path));
    }
}

void CFileConvertDlg::accept()
{
    ConvertDialogFields fields;
    fields.changeRule = changeRuleBox->isChecked();
    fields.newRuleText = newRuleEdit->text().toStdString();
    fields.changeLineEnding = changeLineEndingBox->isChecked();
    // With no choice made (index -1) the check receives an empty string rather than the combo
    // box's text.
    fields.lineEndingChoice = lineEndingList->currentIndex() >= 0 ? lineEndingList->currentText().toStdString() : "";
    fields.resultName = resultEdit->text().toStdString();
    int focus = 0;
    const bool ok = CheckConvertDialog(fields, currentRule_, request_, messageService, &focus);
    // The name is written back before the outcome is tested, so whatever the check left in
    // fields.resultName shows even when OK is refused.
    resultEdit->setText(Q(fields.resultName));
    if (!ok) {
        // A focus id of 0 means the check named no control; any other id is mapped back to its
        // widget.
        if (QWidget* field = focus != 0 ? ControlById(focus) : nullptr) {
            field->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    QDialog::accept();
}

std::map<int, std::string> CFileConvertDlg::HelpTopics() const
{
    // The map is keyed by the ids given to the controls with SetControlId, e.g. 1091 for the
    // current-rule field and 1331 for its Change-to box.
    return {{1091, "FileConvertDlg_Current_rule"},    {1331, "FileConvertDlg_Change_rule"},
            {1092, "FileConvertDlg_Convert_to_rule"}, {1093, "FileConvertDlg_Select_rule"},
            {1327, "FileConvertDlg_Current_eol"},     {1332, "FileConvertDlg_Change_eol"},
            {1328, "FileConvertDlg_Convert_to_eol"},  {1094, "FileConvertDlg_Result_file_name"},
            {1095, "FileConvertDlg_Select_file"},     {1, "FileConvertDlg_Convert"}};
}
