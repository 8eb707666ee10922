// The settings dialogs run modally over the main window.
#include "shell/settings_dialogs.h"

#include "dialogs/file_scan_settings_dlg.h"
#include "dialogs/grid_settings_dlg.h"
#include "dialogs/imp_exp_settings_dlg.h"
#include "platform/message_box.h"
#include "shell/parsing_rule_commands.h"

// Edits the caller's copy of the settings; true after OK. Without an application the memory-limit
// choice list stays empty.
bool QtSettingsDialogs::EditScanSettings(AppSettings& copy)
{
    std::vector<std::string> choices;
    if (app_ != nullptr) {
        app_->memoryStatus.GetMemoryLimitChoiceTexts(choices);
    }
    CFileScanSettingsDlg dialog(copy, std::move(choices), platform::CurrentMessageBoxService(), app_,
                                app_ != nullptr ? app_->MainWindow() : nullptr);
    // The rule editor is made from app_ even when app_ is null.
    dialog.SetRuleEditor(MakeRuleListEditor(app_));
    return dialog.exec() == QDialog::Accepted;
}

bool QtSettingsDialogs::EditGridSettings(AppSettings& copy)
{
    CGridSettingsDlg dialog(copy, platform::CurrentMessageBoxService(), app_,
                            app_ != nullptr ? app_->MainWindow() : nullptr);
    return dialog.exec() == QDialog::Accepted;
}

// `choice` gives the initial direction. On OK the direction and file name are written back; on
// cancel both are left as they were.
bool QtSettingsDialogs::ChooseImportExport(int& choice, std::string& fileName)
{
    CImpExpSettingsDlg dialog(platform::CurrentMessageBoxService(), app_,
                              app_ != nullptr ? app_->MainWindow() : nullptr);
    dialog.SetDirection(choice);
    dialog.SetBrowser([this](std::string& path, bool open) {
        // Browsing fails without an application. The filter is in the pipe-separated form
        // BrowseForFile takes, and `open` is passed through.
        return app_ != nullptr && app_->BrowseForFile(path, "All Files (*.*)|*.*||", open);
    });
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    choice = dialog.Direction();
    fileName = dialog.FileName();
    return true;
}
