// The dialog that announces a newer version: download now, remind me later, or no.
#pragma once

#include <string>

#include "dialogs/base_dlg.h"

class QComboBox;
class QRadioButton;
class QTextEdit;

// Removes the group leading zeros both normalised versions share ("02.05.01.00" and "02.06.00.00" show
// as "2.5.1.0" and "2.6.0.0"); texts that are not both 11 characters stay as they are.
void ShortenVersionPair(std::string& installed, std::string& latest);

class CUpdateInfoDlg : public CBaseDlg {
    Q_OBJECT

public:
    enum Choice { kYes = 0, kNotNow = 1, kNo = 2 };

    // Both versions in their normalised form; they are shown shortened.
    CUpdateInfoDlg(std::string installedVersion, std::string latestVersion, platform::MessageBoxService& messages,
                   HelpService* help, QWidget* parent = nullptr);

    int ChoiceMade() const { return choice_; }
    void SetChoice(int choice);
    // After OK with Not now: the days chosen (1 to 31), else 0.
    int RemindDays() const { return remindDays_; }

    const std::string& InstalledVersion() const { return installed_; }
    const std::string& LatestVersion() const { return latest_; }
    QComboBox* DaysCombo() const { return days_; }

    void accept() override;

signals:
    void WhatsNewRequested();

protected:
    std::string HelpName() const override { return "UpdateInfoDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    std::string installed_;
    std::string latest_;
    int choice_ = kYes;
    int remindDays_ = 0;
    QRadioButton* radios_[3] = {};
    QComboBox* days_ = nullptr;
};
