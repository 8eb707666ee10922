// The Import/Export Settings dialog.
#include "dialogs/imp_exp_settings_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/settings_checks.h"

CImpExpSettingsDlg::CImpExpSettingsDlg(platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent)
{
    setWindowTitle(QStringLiteral("Import/Export Vantrel Settings"));
    auto* outer = new QVBoxLayout(this);
    import_ = new QRadioButton(QStringLiteral("Import settings for current user."), this);
    SetControlId(import_, 1337);
    auto* caution = new QLabel(QStringLiteral("Caution! All current user settings will be replaced by the imported "
                                              "settings."),
                               this);
    caution->setContentsMargins(20, 0, 0, 6);
    export_ = new QRadioButton(QStringLiteral("Export settings for current user."), this);
    SetControlId(export_, 1304);
    import_->setChecked(true);
    outer->addWidget(import_);
    outer->addWidget(caution);
    outer->addWidget(export_);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&File name:"), this);
    edit_ = new QLineEdit(this);
    SetControlId(edit_, 1336);
    edit_->setMinimumWidth(320);
    label->setBuddy(edit_);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    SetControlId(browse, 1095);
    browse->setAutoDefault(false);
    row->addWidget(label);
    row->addWidget(edit_, 1);
    row->addWidget(browse);
    outer->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    connect(browse, &QPushButton::clicked, this, &CImpExpSettingsDlg::OnBrowse);
    connect(buttons, &QDialogButtonBox::accepted, this, &CImpExpSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CImpExpSettingsDlg::reject);
}

int CImpExpSettingsDlg::Direction() const
{
    return export_->isChecked() ? 1 : 0;
}

void CImpExpSettingsDlg::SetDirection(int direction)
{
    (direction == 1 ? export_ : import_)->setChecked(true);
}

void CImpExpSettingsDlg::OnBrowse()
{
    if (!browse_) {
        return;
    }
    std::string path;
    if (browse_(path, Direction() == 0) && !path.empty()) {
        edit_->setText(QString::fromStdString(path));
    }
}

void CImpExpSettingsDlg::accept()
{
    std::string name = edit_->text().toStdString();
    if (!CheckImpExpFileName(Direction(), name, messageService)) {
        edit_->setFocus();
        return;
    }
    fileName_ = name;
    QDialog::accept();
}
