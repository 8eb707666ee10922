// The shell services of a document opened without the application: tools, benchmarks and tests.
#pragma once

#include "engine/document/shell_services.h"
#include "engine/in_grid/op_records.h"
#include "engine/settings/app_settings.h"

// No main window, no panes, no other open documents; the settings are its own record.
class StandaloneShellServices : public ShellServices {
public:
    const AppSettings& Settings() const override { return settings; }
    platform::WindowHandle MainWindow() const override { return 0; }
    void RefreshPropertiesPane(CVantrelDoc& /*doc*/) override {}
    void BookmarksCleared(CVantrelDoc& /*doc*/) override {}
    void RememberFileFolder(const std::string& /*folder*/) override {}
    CCopyInfo& CutCopyRecord() override { return cutCopy; }
    CVantrelDoc* FindOpenDocument(const std::string& /*path*/) override { return nullptr; }
    bool ControlKeyDownAtOpen() const override { return false; }

    AppSettings settings;
    CCopyInfo cutCopy;
};
