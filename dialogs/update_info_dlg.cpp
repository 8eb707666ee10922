// The update announcement dialog.
#include "dialogs/update_info_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "engine/common/string_utils.h"

void ShortenVersionPair(std::string& installed, std::string& latest)
{
    // Both texts must be 11 characters, four two-digit groups and three dots, for positions 0, 3,
    // 6 and 9 to be each group's first digit.
    if (installed.size() != 11 || latest.size() != 11) {
        return;
    }
    for (size_t position : {9u, 6u, 3u, 0u}) {
        if (installed[position] == '0' && latest[position] == '0') {
            installed.erase(position, 1);
            latest.erase(position, 1);
        }
    }
}

CUpdateInfoDlg::CUpdateInfoDlg(std::string installedVersion, std::string latestVersion,
                               platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent), installed_(std::move(installedVersion)), latest_(std::move(latestVersion))
{
    // Shortened once here, so InstalledVersion and LatestVersion return the short forms.
    ShortenVersionPair(installed_, latest_);
    setWindowTitle(QStringLiteral("Vantrel Update Check"));
    auto* outer = new QVBoxLayout(this);
    auto* info = new QTextEdit(this);
    SetControlId(info, 1242);
    info->setReadOnly(true);
    info->setPlainText(QString::fromStdString(
        FormatStd("New version of Vantrel available.\r\n\r\nInstalled Version:\t%s\r\nLatest Version:\t%s\r\n\r\n",
                  installed_.c_str(), latest_.c_str())));
    info->setMinimumHeight(90);
    outer->addWidget(info);
    auto* whatsNew = new QPushButton(QStringLiteral("&What's new?"), this);
    SetControlId(whatsNew, 1272);
    whatsNew->setAutoDefault(false);
    outer->addWidget(whatsNew, 0, Qt::AlignLeft);
    auto* group = new QGroupBox(QStringLiteral("Download latest version?"), this);
    auto* grid = new QGridLayout(group);
    static const char* const kTexts[] = {"&Yes", "&Not now, remind me again in:", "No"};
    static const int kIds[] = {1270, 1271, 1368};
    auto* buttons = new QButtonGroup(group);
    for (int i = 0; i < 3; ++i) {
        radios_[i] = new QRadioButton(QString::fromUtf8(kTexts[i]), group);
        SetControlId(radios_[i], kIds[i]);
        // Each radio's group id is its index, which equals its Choice value, so idClicked hands
        // SetChoice a Choice.
        buttons->addButton(radios_[i], i);
        grid->addWidget(radios_[i], i, 0);
    }
    days_ = new QComboBox(group);
    SetControlId(days_, 1266);
    days_->addItems({QStringLiteral("3 days"), QStringLiteral("7 days"), QStringLiteral("21 days")});
    // The days list starts disabled and empty, matching Yes, the choice checked below; SetChoice
    // fills it when Not now is picked.
    days_->setCurrentIndex(-1);
    days_->setEnabled(false);
    grid->addWidget(days_, 1, 1);
    outer->addWidget(group);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(box->button(QDialogButtonBox::Ok), 1);
    SetControlId(box->button(QDialogButtonBox::Cancel), 2);
    outer->addWidget(box);
    radios_[kYes]->setChecked(true);
    connect(buttons, &QButtonGroup::idClicked, this, &CUpdateInfoDlg::SetChoice);
    connect(whatsNew, &QPushButton::clicked, this, &CUpdateInfoDlg::WhatsNewRequested);
    connect(box, &QDialogButtonBox::accepted, this, &CUpdateInfoDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CUpdateInfoDlg::reject);
}

void CUpdateInfoDlg::SetChoice(int choice)
{
    choice_ = choice;
    // choice indexes radios_ directly, so it must be kYes, kNotNow or kNo; checking the radio here
    // lets a call from code match a click, and setChecked emits no idClicked, so nothing loops.
    radios_[choice]->setChecked(true);
    if (choice == kNotNow) {
        days_->setEnabled(true);
        // Not now preselects the first length, 3 days.
        days_->setCurrentIndex(0);
    } else {
        days_->setCurrentIndex(-1);
        days_->setEnabled(false);
    }
}

void CUpdateInfoDlg::accept()
{
    remindDays_ = 0;
    if (choice_ == kNotNow) {
        // The days are read back from the item text: "7 days" finds " day" at 1, so atoi("7")
        // gives 7; a text without " day", or a number outside 1 to 31, leaves 0.
        const std::string text = days_->currentText().toStdString();
        const size_t day = text.find(" day");
        const int days = day == std::string::npos ? 0 : std::atoi(text.substr(0, day).c_str());
        if (days >= 1 && days <= 31) {
            remindDays_ = days;
        }
    }
    QDialog::accept();
}

std::map<int, std::string> CUpdateInfoDlg::HelpTopics() const
{
    return {{1242, "UpdateInfoDlg_Info"},       {1272, "UpdateInfoDlg_Whats_new"},
            {1270, "UpdateInfoDlg_Update_yes"}, {1271, "UpdateInfoDlg_Update_not_now"},
            {1266, "UpdateInfoDlg_Remind_in"},  {1, "UpdateInfoDlg_OK"},
            {2, "UpdateInfoDlg_Cancel"}};
}
