// The Go To Cell dialog's form and its exchange.
#include "dialogs/goto_dlg.h"

#include "dialogs/small_dialog_checks.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Makes an edit whose validator accepts only ASCII digits, so no sign or separator can be typed;
// the empty text also passes the validator and is left for ExchangeGotoCell to judge. The
// validator is parented to the edit and goes with it.
QLineEdit* DigitsEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

}  // namespace

// Only IDD_GOTO_COLUMN_FIRST puts the column row on top; every other id takes the else branch, and
// the tab order and DoModal's first focus make the same choice.
CGotoDlg::CGotoDlg(int templateId, platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent), templateId_(templateId)
{
    setWindowTitle(QStringLiteral("Go To Cell"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    rowEdit_ = DigitsEdit(this, kGotoRowEdit);
    columnEdit_ = DigitsEdit(this, kGotoColumnEdit);
    if (templateId == IDD_GOTO_COLUMN_FIRST) {
        form->addRow(QStringLiteral("&Column:"), columnEdit_);
        form->addRow(QStringLiteral("&Row:"), rowEdit_);
    } else {
        form->addRow(QStringLiteral("&Row:"), rowEdit_);
        form->addRow(QStringLiteral("&Column:"), columnEdit_);
    }
    outer->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* go = buttons->addButton(QStringLiteral("Go To"), QDialogButtonBox::AcceptRole);
    // Id 1 is the key the Go To button's help topic uses in HelpTopics; Cancel's id 2 has no topic
    // there.
    SetControlId(go, 1);
    go->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    SetControlId(cancel, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGotoDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGotoDlg::reject);
    outer->addWidget(buttons);
    // Tabbing moves from the upper field to the lower one, matching the form order chosen above.
    setTabOrder(templateId == IDD_GOTO_COLUMN_FIRST ? columnEdit_ : rowEdit_,
                templateId == IDD_GOTO_COLUMN_FIRST ? rowEdit_ : columnEdit_);
}

std::map<int, std::string> CGotoDlg::HelpTopics() const
{
    return {{kGotoRowEdit, "GotoDlg_Row"}, {kGotoColumnEdit, "GotoDlg_Column"}, {1, "GotoDlg_Goto"}};
}

void CGotoDlg::UpdateControls()
{
    rowEdit_->setText(QString::number(row));
    columnEdit_->setText(QString::number(column));
}

int CGotoDlg::DoModal()
{
    // Overwrites whatever the edits held with the current row and column members before the dialog
    // is shown.
    UpdateControls();
    (templateId_ == IDD_GOTO_COLUMN_FIRST ? columnEdit_ : rowEdit_)->setFocus(Qt::OtherFocusReason);
    return exec();
}

// ExchangeGotoCell parses both texts against rowMax and columnMax and writes row and column. On
// failure it reports the control id in `failed`: only kGotoRowEdit picks the row edit, and any
// other value, 0 included, picks the column edit. Returning without QDialog::accept keeps the
// dialog open.
void CGotoDlg::accept()
{
    int failed = 0;
    if (!ExchangeGotoCell(rowEdit_->text().toStdString(), columnEdit_->text().toStdString(), rowMax, columnMax, row,
                          column, &failed, messageService)) {
        QLineEdit* edit = failed == kGotoRowEdit ? rowEdit_ : columnEdit_;
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        return;
    }
    QDialog::accept();
}
