// The Import/Export Settings dialog: the direction and the file, checked before the dialog closes.
#pragma once

#include <functional>
#include <string>

#include "dialogs/base_dlg.h"

class QLineEdit;
class QRadioButton;

class CImpExpSettingsDlg : public CBaseDlg {
    Q_OBJECT

public:
    // The "..." button's file dialog: `path` in and out, `open` for an import; true when confirmed.
    using Browser = std::function<bool(std::string& path, bool open)>;

    CImpExpSettingsDlg(platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    void SetBrowser(Browser browser) { browse_ = std::move(browser); }

    // 0 import (the start), 1 export.
    int Direction() const;
    void SetDirection(int direction);
    // The checked file name (a full path) after OK.
    std::string FileName() const { return fileName_; }

    QLineEdit* FileNameEdit() const { return edit_; }
    void OnBrowse();
    void accept() override;

private:
    QRadioButton* import_ = nullptr;
    QRadioButton* export_ = nullptr;
    QLineEdit* edit_ = nullptr;
    Browser browse_;
    std::string fileName_;
};
