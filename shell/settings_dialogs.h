// The settings dialogs the application opens for Settings, Grid Settings and Import/Export Settings.
#pragma once

#include "shell/vantrel_app.h"

class QtSettingsDialogs : public SettingsDialogs {
public:
    // The application gives the memory choices, the help and the file dialog; bind it before use.
    void Bind(CVantrelApp* app) { app_ = app; }

    bool EditScanSettings(AppSettings& copy) override;
    bool EditGridSettings(AppSettings& copy) override;
    bool ChooseImportExport(int& choice, std::string& fileName) override;

private:
    CVantrelApp* app_ = nullptr;
};
