// An application started with real document windows: temporary folders, an in-memory settings store,
// scripted message boxes and a document manager whose opener each test suite chooses.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/vantrel_app.h"

class DocumentAppTest : public ::testing::Test {
protected:
    explicit DocumentAppTest(DocumentOpener opener) : manager(std::move(opener)) {}

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        QDir(temp.path()).mkpath("bin");
        roots.executablePath = Path("bin/vantrel");
        roots.xdgDataHome = Path("data");
        roots.home = Path("home");
    }

    void TearDown() override
    {
        manager.DestroyAll();
        app.reset();
    }

    std::string Path(const std::string& name) const
    {
        return QDir(temp.path()).filePath(QString::fromStdString(name)).toStdString();
    }

    bool Start(const std::vector<std::string>& arguments = {})
    {
        CVantrelApp::Services services;
        services.store = &store;
        services.documents = &manager;
        services.roots = roots;
        services.physicalMemoryBytes = 8ull << 30;
        app = std::make_unique<CVantrelApp>(std::move(services));
        manager.Bind(app.get());
        return app->InitInstance(arguments);
    }

    CMainFrame& Frame() { return *app->MainWindow(); }

    QTemporaryDir temp;
    DirectoryRoots roots;
    platform::MemorySettingsStore store;
    platform::ScriptedMessageBox boxes;
    platform::ScopedMessageBoxService boxScope{&boxes};
    VantrelDocumentManager manager;
    std::unique_ptr<CVantrelApp> app;
};
