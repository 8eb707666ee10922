// The application object: folders, command line, start-up and shut-down, settings storage and commands.
#include "shell/vantrel_app.h"

#include "shell/vantrel_view_find.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "dialogs/about_dlg.h"
#include "dialogs/grid_font.h"
#include "dialogs/update_info_dlg.h"
#include "engine/common/string_utils.h"
#include "platform/ids.h"
#include "platform/ini_codec.h"
#include "platform/message_box.h"
#include "platform/ole_date_time.h"
#include "platform/path.h"
#include "platform/temp_folder.h"
#include "shell/child_frame.h"
#include "shell/join_commands.h"
#include "shell/parsing_rule_commands.h"
#include "shell/settings_storage.h"
#include "shell/update_check.h"
#include "vantrel_version.h"

namespace {

CVantrelApp* gApp = nullptr;

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// An existing folder, or one created now.
bool EnsureFolder(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return true;
    }
    std::filesystem::create_directory(path, error);
    return !error && std::filesystem::is_directory(path, error);
}

std::string ContextFolderUnder(const std::string& root)
{
    if (root.empty() || platform::IsRelative(root)) {
        return {};
    }
    // The data and cache homes may not exist yet on a fresh account; they are created with their parents.
    std::error_code error;
    std::filesystem::create_directories(root, error);
    const std::string program = platform::Combine(root, "Vantrel");
    if (!EnsureFolder(root) || !EnsureFolder(program)) {
        return {};
    }
    const std::string context = platform::Combine(program, "Context");
    return EnsureFolder(context) ? context : std::string();
}

// The moment in UpdateAfter, in the form the date formatter writes; false when it cannot be read.
bool ParseUpdateAfter(const std::string& text, platform::OleDateTime& moment)
{
    return !text.empty() && moment.ParseDateTime(text);
}

}  // namespace

CVantrelApp* TheApp()
{
    return gApp;
}

DirectoryRoots DirectoryRoots::FromEnvironment()
{
    DirectoryRoots roots;
    std::error_code error;
    roots.executablePath = std::filesystem::read_symlink("/proc/self/exe", error).string();
    roots.xdgDataHome = EnvironmentValue("XDG_DATA_HOME");
    roots.xdgCacheHome = EnvironmentValue("XDG_CACHE_HOME");
    roots.home = EnvironmentValue("HOME");
    return roots;
}

bool EstablishDirectories(AppSettings& settings, const DirectoryRoots& roots)
{
    settings.AppFolder.clear();
    settings.ContextFolder.clear();
    if (!roots.executablePath.empty()) {
        const std::string folder = platform::FolderPart(roots.executablePath);
        if (!folder.empty() && platform::IsFolder(folder)) {
            settings.AppFolder = folder;
        }
    }
    const std::string home = roots.home;
    const std::string dataHome = !roots.xdgDataHome.empty()
                                     ? roots.xdgDataHome
                                     : (home.empty() ? "" : platform::Combine(home, ".local/share"));
    settings.ContextFolder = ContextFolderUnder(dataHome);
    if (settings.ContextFolder.empty()) {
        const std::string cacheHome = !roots.xdgCacheHome.empty()
                                          ? roots.xdgCacheHome
                                          : (home.empty() ? "" : platform::Combine(home, ".cache"));
        settings.ContextFolder = ContextFolderUnder(cacheHome);
    }
    return !settings.AppFolder.empty() && !settings.ContextFolder.empty();
}

std::string EstablishDirectoriesFailureText(const AppSettings& settings)
{
    const char* missing = "application and context directories.";
    if (!settings.AppFolder.empty()) {
        missing = "context directory.";
    } else if (!settings.ContextFolder.empty()) {
        missing = "application directory.";
    }
    return std::string("Unable to establish Vantrel ") + missing + "\nExiting...";
}

void CVantrelCommandLineInfo::Parse(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument.size() > 1 && argument[0] == '-') {
            ParseParam(argument.substr(argument.find_first_not_of('-')), true);
        } else {
            ParseParam(argument, false);
        }
    }
}

void CVantrelCommandLineInfo::ParseParam(const std::string& text, bool isSwitch)
{
    if (isSwitch) {
        switches.push_back(text);
        return;
    }
    parameters.push_back(text);
    if (fileName.empty() && !text.empty()) {
        // Made absolute at once, against the folder the program was started in: nothing later may
        // change what a relative path on the command line names.
        const std::string absolute = platform::AbsolutePath(text);
        fileName = absolute.empty() ? text : absolute;
    }
}

CVantrelApp::CVantrelApp(Services services)
    : memoryStatus(services.physicalMemoryBytes != 0 ? CMemStatus(services.physicalMemoryBytes) : CMemStatus()),
      services_(std::move(services))
{
    gApp = this;
    // Linux reports a workstation; the value is kept for the settings record's comparisons.
    settings.OsProductType = 1;
    RegisterCommands();
}

CVantrelApp::~CVantrelApp()
{
    updateChecker_.reset();
    mainFrame_.reset();
    if (ParsingRuleDialogHelp() == this) {
        SetParsingRuleDialogHelp(nullptr);
    }
    if (gApp == this) {
        gApp = nullptr;
    }
}

bool CVantrelApp::InitInstance(const std::vector<std::string>& arguments)
{
    commandLine.Parse(arguments);
    if (!EstablishDirectories(settings, services_.roots)) {
        platform::MessageBox(EstablishDirectoriesFailureText(settings), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    LoadSettings(0, std::string());
    // Every dialog (message boxes included) shows in the platform's interface font at 9 points.
    QFont dialogFont = QApplication::font();
    dialogFont.setPointSize(9);
    QApplication::setFont(dialogFont, "QDialog");
    mainFrame_ = std::make_unique<CMainFrame>(*this);
    CreateUpdateChecker();
    LoadRecentFileList();
    if (!commandLine.fileName.empty() && !platform::Exists(commandLine.fileName)) {
        OpenDocumentFile(commandLine.fileName);  // reports "Unable to find: %s"
        return false;
    }
    // The window shows before any document opens: the document area activates only windows it shows,
    // and a document whose window never became active has no title, no commands and no progress.
    mainFrame_->show();
    if (settings.ContinueWhereILeftOff == 1) {
        mainFrame_->LoadMDIState();
    }
    if (!commandLine.fileName.empty()) {
        if (!services_.documents->CanOpenDocuments()) {
            mainFrame_->SetStatusText(
                QString::fromStdString("Opening data files is not available yet: " + commandLine.fileName));
        } else if (OpenDocumentFile(commandLine.fileName) == nullptr) {
            return false;
        }
    }
    mainFrame_->ActivateLastDocumentWindow();
    settings.SettingsMayBeSaved = true;
    // Files opened during start-up reach the stored list only now that the start has succeeded.
    SaveRecentFileList();
    return true;
}

void CVantrelApp::ExitInstance()
{
    if (updateChecker_) {
        updateChecker_->Abort();
    }
    SaveSettings(0, std::string());
}

void CVantrelApp::LoadSettings(int mode, const std::string& fileName)
{
    if (mode == 1 && !fileName.empty()) {
        ImportSettingsFile(settings, fileName, memoryStatus.GetDefaultMemoryLimitText());
        return;
    }
    LoadSettingsFromStore(settings, *services_.store, memoryStatus.GetDefaultMemoryLimitText());
}

// Writes the settings to the store or a file: a change outside the object, not a const reading of it.
bool CVantrelApp::SaveSettings(int mode, const std::string& fileName)  // NOLINT(readability-make-member-function-const)
{
    if (!settings.SettingsMayBeSaved) {
        return true;
    }
    if (mode == 1 && !fileName.empty()) {
        // An export that lacks a value is a failed one: it never replaces the file there.
        platform::IniFile file;
        return ExportSettings(settings, file) && file.Save(fileName);
    }
    SaveSettingsToStore(settings, *services_.store);
    return true;
}

void CVantrelApp::ApplyGridSettingsToAll()
{
    if (mainFrame_) {
        // The cell-edit pane shows cell text in the grid's font.
        mainFrame_->CellEditPane()->widget()->setFont(CreateGridFont(std::string(), settings));
        // Each document window rebuilds the colours, font and wheel steps of its panes, and keeps the
        // new settings for the panes split off later.
        for (QMdiSubWindow* window : mainFrame_->MdiArea()->subWindowList()) {
            if (auto* frame = dynamic_cast<CChildFrame*>(window->widget())) {
                frame->ApplyGridSettings(settings);
            }
        }
    }
    for (DocumentRef* document : services_.documents->Documents()) {
        document->UpdateAllViews(ids::HINT_GRID_SETTINGS_CHANGED);
    }
}

DocumentRef* CVantrelApp::OpenDocumentFile(const std::string& path)
{
    if (!platform::Exists(path)) {
        platform::MessageBox(FormatStd("Unable to find: %s", path.c_str()), platform::MB_OK);
        return nullptr;
    }
    return services_.documents->OpenDocumentFile(path);
}

void CVantrelApp::RememberFileFolder(const std::string& path)
{
    // The extract preview file never becomes the start folder of file dialogs.
    if (path == platform::Combine(platform::PrivateTempFolderPath(), "preview.tmp")) {
        return;
    }
    const std::string absolute = platform::AbsolutePath(path);
    const std::string folder = platform::FolderPart(absolute);
    if (folder.empty() || platform::FileNamePart(absolute).empty()) {
        return;
    }
    settings.CurrentDir = folder == "/" ? folder : folder + "/";
}

bool CVantrelApp::OpenUrlInBrowser(const std::string& url)
{
    const BrowserEnvironment environment = services_.browserEnvironment ? services_.browserEnvironment()
                                                                        : BrowserEnvironment::FromSystem();
    BrowserLauncher& launcher = services_.browser != nullptr ? *services_.browser : processLauncher_;
    for (const BrowserCommand& command : BrowserVariableCommands(environment, url)) {
        if (launcher.Start(command)) {
            return true;
        }
    }
    // Only now the desktop's default browser is looked up: with $BROWSER set it is seldom needed.
    std::string entry = environment.defaultBrowserEntry;
    if (entry.empty() && environment.askDefaultBrowserEntry) {
        entry = environment.askDefaultBrowserEntry();
    }
    for (const BrowserCommand& command : DesktopEntryCommands(environment, entry, url)) {
        if (launcher.Start(command)) {
            return true;
        }
    }
    platform::MessageBox(ManualLinkMessage(url), platform::MB_OK | platform::MB_ICONERROR);
    return false;
}

void CVantrelApp::ShowHelpTopic(const std::string& topic)
{
    const std::string helpFile = platform::Combine(settings.AppFolder, "Vantrel_Help.html");
    if (settings.AppFolder.empty() || !platform::Exists(helpFile) || platform::IsFolder(helpFile)) {
        platform::MessageBox("Unable to locate help file.", platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    OpenUrlInBrowser(HelpAddress(helpFile, topic));
}

std::string CVantrelApp::UpdateHost() const
{
    std::string host = services_.store->GetString("Web", "UpdateHost", services_.updateHost);
    if (!host.empty() && host.back() != '/') {
        host += '/';
    }
    return host;
}

void CVantrelApp::CreateUpdateChecker()
{
    updateChecker_ = std::make_unique<UpdateChecker>(VANTREL_VERSION_TEXT);
    UpdateChecker& checker = *updateChecker_;
    checker.showUpdateDialog = [this](const std::string& installed, const std::string& latest) {
        CUpdateInfoDlg dialog(installed, latest, platform::CurrentMessageBoxService(), this, mainFrame_.get());
        QObject::connect(&dialog, &CUpdateInfoDlg::WhatsNewRequested,
                         [this] { OpenUrlInBrowser(UpdateHost() + "vantrel-download.html#revhist"); });
        UpdateChecker::DialogAnswer answer;
        answer.accepted = dialog.exec() == QDialog::Accepted;
        answer.choice = dialog.ChoiceMade();
        answer.remindDays = dialog.RemindDays();
        return answer;
    };
    checker.openDownloadPage = [this] {
        const std::string host = UpdateHost();
        return !host.empty() && OpenUrlInBrowser(host + "vantrel-download.html");
    };
    checker.postpone = [this](int days) {
        const platform::OleDateTime moment(platform::OleDateTime::CurrentLocal().Days() + days);
        services_.store->WriteString("Settings", "UpdateAfter", moment.Format());
    };
    checker.closeForUpdate = [this] {
        // The browser gets a moment to take the address before the program closes for the update.
        QTimer::singleShot(1000, mainFrame_.get(), [this] {
            if (mainFrame_) {
                mainFrame_->close();
            }
        });
    };
}

void CVantrelApp::OnFirstIdle()
{
    const int skip = services_.store->GetInt("Settings", "SkipCheckForUpdatesOnStart", 0);
    const std::string updateAfter = services_.store->GetString("Settings", "UpdateAfter", "");
    platform::OleDateTime moment;
    // An unreadable moment postpones nothing: the check runs.
    const bool postponed = ParseUpdateAfter(updateAfter, moment) && moment > platform::OleDateTime::CurrentLocal();
    if (skip != 1 && !postponed) {
        if (mainFrame_) {
            mainFrame_->ManualUpdateCheck = false;
        }
        StartUpdateCheck();
    }
}

void CVantrelApp::StartUpdateCheck()
{
    ++updateCheckStarts_;
    if (!updateChecker_) {
        return;
    }
    if (!updateChecker_->Running()) {
        const std::string host = UpdateHost();
        updateChecker_->SetStatusAddress(host.empty() ? std::string() : host + "status.html");
    }
    updateChecker_->Start(mainFrame_ != nullptr && mainFrame_->ManualUpdateCheck);
    if (mainFrame_) {
        mainFrame_->ManualUpdateCheck = false;
    }
}

void CVantrelApp::RegisterCommands()
{
    using namespace ids;
    CommandMap& map = Commands();
    auto always = [](CommandUI& ui) { ui.Enable(true); };
    // No empty document is ever created.
    map.On(ID_FILE_NEW, [] {});
    map.On(ID_WINDOW_CLOSEALL, [this] {
        if (mainFrame_) {
            mainFrame_->CloseDocuments(nullptr);
        }
    });
    map.On(ID_WINDOW_CLOSEALLEXCEPTACTIVE, [this] {
        if (!mainFrame_) {
            return;
        }
        if (DocumentRef* active = mainFrame_->ActiveDocument()) {
            mainFrame_->CloseDocuments(active);
        }
    });
    const auto withDialogs = [this](CommandUI& ui) { ui.Enable(services_.dialogs != nullptr); };
    map.On(
        ID_FILE_SCAN_SETTINGS, [this] { OnScanSettings(); }, withDialogs);
    map.On(
        ID_VIEW_SETTINGS_GRID, [this] { OnGridSettings(); }, withDialogs);
    map.On(
        ID_IMPEXP_SETTINGS, [this] { OnImportExportSettings(); }, withDialogs);
    map.On(
        ID_CHECK_FOR_UPDATES,
        [this] {
            if (mainFrame_) {
                mainFrame_->ManualUpdateCheck = true;
            }
            StartUpdateCheck();
        },
        always);
    map.On(
        ID_APP_ABOUT,
        [this] {
            CAboutDlg dialog(mainFrame_.get());
            dialog.exec();
        },
        always);
    map.On(
        ID_SHOW_MAIN_HELP, [this] { ShowHelpTopic(std::string()); },
        [this](CommandUI& ui) {
            ui.Enable(!settings.AppFolder.empty());
            // The first update of this command runs in the first idle moment after the window appeared.
            if (firstIdlePending) {
                firstIdlePending = false;
                OnFirstIdle();
            }
        });
    map.On(
        ID_VIEW_CONTINUE,
        [this] {
            settings.ContinueWhereILeftOff = settings.ContinueWhereILeftOff == 1 ? 0 : 1;
            if (settings.ContinueWhereILeftOff == 0) {
                services_.store->DeleteSection("Workspace/MDIClientArea-0");
            }
        },
        [this](CommandUI& ui) {
            ui.Enable(true);
            ui.SetCheck(settings.ContinueWhereILeftOff == 1 ? 1 : 0);
        });
    RegisterDocumentCommands();
    RegisterJoinFilesCommands(*this, map);
    SetFindDialogServices(&Store(), this);
    SetParsingRuleDialogHelp(this);
    map.On(
        ID_APP_EXIT,
        [this] {
            if (mainFrame_) {
                mainFrame_->close();
            }
        },
        always);
}

void CVantrelApp::OnScanSettings()
{
    if (services_.dialogs == nullptr) {
        return;
    }
    AppSettings copy(settings);
    copy.ScanSettingsFlag = false;
    if (services_.dialogs->EditScanSettings(copy) && !(copy == settings)) {
        settings = copy;
    }
    settings.RulesEdited = false;
}

void CVantrelApp::OnGridSettings()
{
    if (services_.dialogs == nullptr) {
        return;
    }
    AppSettings copy(settings);
    if (services_.dialogs->EditGridSettings(copy) && !(copy == settings)) {
        settings = copy;
        ApplyGridSettingsToAll();
    }
    settings.RulesEdited = false;
}

void CVantrelApp::OnImportExportSettings()
{
    if (services_.dialogs == nullptr) {
        return;
    }
    int choice = 0;
    std::string fileName;
    if (!services_.dialogs->ChooseImportExport(choice, fileName)) {
        return;
    }
    if (choice == 0) {
        // A file that cannot be read, or holds no exported value, would otherwise reset every value to its
        // default: it is refused and nothing changes.
        switch (ImportSettingsFile(settings, fileName, memoryStatus.GetDefaultMemoryLimitText())) {
        case ImportOutcome::kUnreadable:
            platform::MessageBox(FormatStd("Unable to read settings file: %s", fileName.c_str()),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            return;
        case ImportOutcome::kNotAnExport:
            platform::MessageBox(FormatStd("%s is not a Vantrel settings file.\n\nNo settings were changed.",
                                           fileName.c_str()),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            return;
        case ImportOutcome::kImported:
            break;
        }
        platform::MessageBox("Import of Vantrel settings completed.", platform::MB_OK | platform::MB_ICONINFORMATION);
        ApplyGridSettingsToAll();
        return;
    }
    // The export file is replaced only once the new one is complete: a failed write keeps the old one.
    if (!SaveSettings(1, fileName)) {
        platform::MessageBox(FormatStd("Unable to write settings file: %s", fileName.c_str()),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    platform::MessageBox("Export of Vantrel settings completed.", platform::MB_OK | platform::MB_ICONINFORMATION);
}
