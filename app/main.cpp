// Entry of the vantrel executable: installs the Qt services, starts the application object with its
// documents and runs the event loop.
#include <QApplication>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/message_box.h"
#include "platform/messaging.h"
#include "shell/command_icons.h"
#include "shell/document_manager.h"
#include "shell/qt_services.h"
#include "shell/settings_dialogs.h"
#include "shell/vantrel_app.h"

int main(int argc, char* argv[])
{
    QApplication qtApp(argc, argv);
    QApplication::setOrganizationName("Vantrel Software");
    QApplication::setApplicationName("Vantrel");
    // The task bar matches the window to the installed desktop entry and shows its icon.
    QApplication::setDesktopFileName("vantrel");
    QApplication::setWindowIcon(ApplicationIcon());

    QtMessageBoxService messageBoxes;
    platform::ScopedMessageBoxService messageBoxScope(&messageBoxes);
    QtClipboard clipboard;
    platform::SetClipboard(&clipboard);
    QtMessageDispatcher dispatcher;
    platform::SetMessageDispatcher(&dispatcher);
    QtSettingsStore store;
    VantrelDocumentManager documents(EngineDocumentOpener());

    QtSettingsDialogs settingsDialogs;

    int result = 1;
    {
        CVantrelApp::Services services;
        services.store = &store;
        services.documents = &documents;
        services.dialogs = &settingsDialogs;
        services.roots = DirectoryRoots::FromEnvironment();
        services.updateHost = "https://www.vantrel.com/";
        CVantrelApp app(std::move(services));
        documents.Bind(&app);
        settingsDialogs.Bind(&app);

        // Qt has already taken its own options out of argv.
        std::vector<std::string> arguments;
        for (const QString& argument : QApplication::arguments().mid(1)) {
            arguments.push_back(argument.toStdString());
        }
        if (app.InitInstance(arguments)) {
            result = QApplication::exec();
            app.ExitInstance();
        }
        // Windows and documents go while the main frame they report to still exists.
        documents.DestroyAll();
        documents.Bind(nullptr);
        settingsDialogs.Bind(nullptr);
    }
    platform::SetMessageDispatcher(nullptr);
    platform::SetClipboard(nullptr);
    return result;
}
