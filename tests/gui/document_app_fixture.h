// An application started with real document windows: temporary folders, an in-memory settings store,
// scripted message boxes and a document manager whose opener each test suite chooses.
#pragma once

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/messaging.h"
#include "platform/settings_store.h"
#include "shell/default_browser.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/qt_services.h"
#include "shell/vantrel_app.h"
#include "tests/gui/wait_for.h"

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
        services.dialogs = settingsDialogs;
        services.roots = roots;
        services.physicalMemoryBytes = 8ull << 30;
        if (browser != nullptr) {
            services.browser = browser;
            services.browserEnvironment = [this] { return browserEnvironment; };
        }
        app = std::make_unique<CVantrelApp>(std::move(services));
        // Usage tips are modal; an unattended test answers "don't show again".
        app->showUsageTip = [](const std::string&) { return true; };
        manager.Bind(app.get());
        return app->InitInstance(arguments);
    }

    CMainFrame& Frame() { return *app->MainWindow(); }

    // A key pressed where the keyboard is, as the window delivers it (shortcuts first), once the
    // commands' states are up to date as the idle update has them; then what it posted is handled.
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Frame().UpdateCommandUI();
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, mods);
        QApplication::processEvents();
    }

    // Writes `bytes` to `name`, opens it and waits for its scan; the frame is shown so that views paint.
    OpenDocument* OpenAndScan(const std::string& name, const std::string& bytes)
    {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return OpenAndScan(path);
    }

    // Opens `path` and waits for its scan; the frame is shown so that views paint.
    OpenDocument* OpenAndScan(const std::string& path)
    {
        auto* document = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(path));
        if (document == nullptr) {
            return nullptr;
        }
        const bool done = WaitFor([&] { return document->Source()->Snapshot().scanComplete; });
        if (QMdiSubWindow* window = Frame().MdiArea()->currentSubWindow()) {
            window->showMaximized();
        }
        QApplication::processEvents();
        return done ? document : nullptr;
    }

    // The text the grid shows in a cell, read as the view reads it; "<unread>" when its row cannot be
    // loaded, "<none>" past the row's end.
    static std::string CellText(DocumentGridSource& source, int32_t column, int32_t row)
    {
        int32_t last = 0;
        if (!source.LoadRowsForView({column, row, column, row}, row, last)) {
            return "<unread>";
        }
        char text[256];
        CellTextBound bound;
        bound.maxBytesPerLine = 200;
        const CellTextResult result = source.GetCellText(column, row, false, bound, text, sizeof text);
        return result.exists ? std::string(text, result.length) : "<none>";
    }

    QTemporaryDir temp;
    DirectoryRoots roots;
    platform::MemorySettingsStore store;
    platform::ScriptedMessageBox boxes;
    platform::ScopedMessageBoxService boxScope{&boxes};
    VantrelDocumentManager manager;
    SettingsDialogs* settingsDialogs = nullptr;  // set before Start for the settings commands
    std::unique_ptr<CVantrelApp> app;
    // When set before Start: the browser launcher and the environment it looks the browser up in.
    BrowserLauncher* browser = nullptr;
    BrowserEnvironment browserEnvironment;
};

// The program's documents with the program's message delivery installed, so that scans, workers and
// saves report back as they do in the program.
class EngineAppTest : public DocumentAppTest {
protected:
    EngineAppTest() : DocumentAppTest(EngineDocumentOpener()) {}

    void SetUp() override
    {
        DocumentAppTest::SetUp();
        platform::SetMessageDispatcher(&dispatcher);
    }

    void TearDown() override
    {
        DocumentAppTest::TearDown();
        platform::SetMessageDispatcher(nullptr);
    }

    QtMessageDispatcher dispatcher;
};
