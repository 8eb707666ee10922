// A started application with an in-memory settings store, scripted message boxes and fake documents.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "platform/clipboard.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "shell/vantrel_app.h"
#include "tests/gui/shell_fakes.h"

// Scripted answers, with a hook that runs while a box is "open" (a nested event loop's work).
class HookedMessageBox : public platform::ScriptedMessageBox {
public:
    int MessageBox(const std::string& text, unsigned flags, const std::string& caption = "Vantrel") override
    {
        if (whileOpen) {
            auto hook = std::move(whileOpen);
            whileOpen = nullptr;
            hook();
        }
        return ScriptedMessageBox::MessageBox(text, flags, caption);
    }
    std::function<void()> whileOpen;
};

// Records the browser commands instead of starting them; `starts` says whether they "start".
class RecordingBrowserLauncher : public BrowserLauncher {
public:
    bool Start(const BrowserCommand& command) override
    {
        commands.push_back(command);
        return starts;
    }
    std::vector<BrowserCommand> commands;
    bool starts = true;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        QDir(temp.path()).mkpath("bin");
        roots.executablePath = Path("bin/vantrel");
        roots.xdgDataHome = Path("data");
        roots.home = Path("home");
        platform::SetClipboard(&clipboard);
        documents.onAdd = [this](FakeDocument& document) {
            if (app && app->MainWindow()) {
                auto* child = new FakeChildFrame(&document);
                QMdiSubWindow* sub = app->MainWindow()->MdiArea()->addSubWindow(child);
                sub->setWindowTitle(QString::fromStdString(document.Title()));
                sub->show();
                app->MainWindow()->MdiArea()->setActiveSubWindow(sub);
                windows[document.Id()] = sub;
                ++app->MainWindow()->OpenGridViewCount;
            }
        };
        documents.onRemove = [this](FakeDocument& document) {
            auto it = windows.find(document.Id());
            if (it != windows.end()) {
                delete it->second;
                windows.erase(it);
                --app->MainWindow()->OpenGridViewCount;
            }
        };
    }

    void TearDown() override
    {
        app.reset();
        platform::SetClipboard(nullptr);
    }

    std::string Path(const std::string& name) const
    {
        return QDir(temp.path()).filePath(QString::fromStdString(name)).toStdString();
    }

    bool Start(const std::vector<std::string>& arguments = {})
    {
        CVantrelApp::Services services;
        services.store = &store;
        services.documents = &documents;
        services.dialogs = dialogs;
        services.roots = roots;
        services.physicalMemoryBytes = 8ull << 30;
        // Never the system's browser: the lookup sees only what a test puts here.
        services.browser = &browser;
        services.browserEnvironment = [this] { return browserEnvironment; };
        services.updateHost = updateHost;
        app = std::make_unique<CVantrelApp>(std::move(services));
        return app->InitInstance(arguments);
    }

    CMainFrame& Frame() { return *app->MainWindow(); }

    // Writes a file of the given content and returns its path.
    std::string WriteFile(const std::string& name, const std::string& content)
    {
        std::string path = Path(name);
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
        return path;
    }

    QTemporaryDir temp;
    DirectoryRoots roots;
    platform::MemorySettingsStore store;
    platform::MemoryClipboard clipboard;
    FakeDocumentManager documents;
    HookedMessageBox boxes;
    platform::ScopedMessageBoxService boxScope{&boxes};
    SettingsDialogs* dialogs = nullptr;
    RecordingBrowserLauncher browser;
    BrowserEnvironment browserEnvironment;
    std::string updateHost;  // empty: the update check never touches the network
    std::unique_ptr<CVantrelApp> app;
    std::map<DocumentId, QMdiSubWindow*> windows;
};

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
