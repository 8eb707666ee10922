// The usage tip dialog: information icon, the tip, the "don't show again" box and OK.
#include "dialogs/usage_tip_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "dialogs/base_dlg.h"

CUsageTipDlg::CUsageTipDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Vantrel Tip"));
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    SetControlId(icon, 1371);
    // The icon takes the style's message box icon size and information icon, so it matches the
    // platform's message boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    tip_ = new QLabel(this);
    SetControlId(tip_, 1281);
    tip_->setWordWrap(true);
    // Plain text keeps a tip holding characters such as "<" from being shown as rich text.
    tip_->setTextFormat(Qt::PlainText);
    tip_->setMinimumWidth(360);
    row->addWidget(tip_, 1);
    outer->addLayout(row);
    checkBox_ = new QCheckBox(QStringLiteral("Got it, don't show this again."), this);
    SetControlId(checkBox_, 1280);
    outer->addWidget(checkBox_);
    // The button box holds OK alone, wired to accept, which records the box before closing.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CUsageTipDlg::accept);
    outer->addWidget(buttons);
}

void CUsageTipDlg::SetTipText(const QString& text)
{
    tip_->setText(text);
}

QString CUsageTipDlg::TipText() const
{
    return tip_->text();
}

void CUsageTipDlg::accept()
{
    dontShowAgain_ = checkBox_->isChecked() ? 1 : 0;
    QDialog::accept();
}
