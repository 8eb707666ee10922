// The application object: start-up and shut-down, the folders, the command line, settings storage and
// the commands that need no open document.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/extract_filter_checks.h"
#include "dialogs/help_service.h"
#include "engine/settings/app_settings.h"
#include "engine/settings/mem_status.h"
#include "platform/settings_store.h"
#include "shell/command_target.h"
#include "shell/default_browser.h"
#include "shell/document_ref.h"
#include "shell/main_frame.h"

class UpdateChecker;

// Where the program's folders are looked for; the program fills it from its environment, tests inject.
struct DirectoryRoots {
    std::string executablePath;  // the running program file
    std::string xdgDataHome;     // empty when unset
    std::string xdgCacheHome;    // empty when unset
    std::string home;            // empty when unset

    static DirectoryRoots FromEnvironment();
};

// Fills AppFolder (the executable's folder) and ContextFolder (<data home>/Vantrel/Context, else
// <cache home>/Vantrel/Context, creating what is missing). True when both were found.
bool EstablishDirectories(AppSettings& settings, const DirectoryRoots& roots);

// The start-up message for the folders EstablishDirectories could not find.
std::string EstablishDirectoriesFailureText(const AppSettings& settings);

// The parsed command line: every argument lands in `parameters` or `switches` (a leading "-" marks a
// switch, kept without its dashes); the first plain parameter is the file to open, made absolute
// against the folder the program was started in.
class CVantrelCommandLineInfo {
public:
    void Parse(const std::vector<std::string>& arguments);
    void ParseParam(const std::string& text, bool isSwitch);

    std::vector<std::string> parameters;
    std::vector<std::string> switches;
    std::string fileName;
};

// The settings dialogs, which edit a copy of the record; the dialogs module implements them.
class SettingsDialogs {
public:
    virtual ~SettingsDialogs() = default;
    // Each returns true when the user pressed OK; the copy then holds the edits.
    virtual bool EditScanSettings(AppSettings& copy) = 0;
    virtual bool EditGridSettings(AppSettings& copy) = 0;
    // choice: 0 import, 1 export; fileName the checked full path.
    virtual bool ChooseImportExport(int& choice, std::string& fileName) = 0;
};

class CVantrelApp : public CommandTarget, public MainFrameHost, public HelpService {
public:
    struct Services {
        platform::SettingsStore* store = nullptr;  // required
        DocumentManager* documents = nullptr;      // required
        SettingsDialogs* dialogs = nullptr;        // optional: without it the settings commands are disabled
        DirectoryRoots roots;
        std::uint64_t physicalMemoryBytes = 0;  // 0: this machine's; tests give a fixed size
        BrowserLauncher* browser = nullptr;     // null: browsers start as detached processes
        // What the browser lookup reads; unset: the system's (tests inject their own).
        std::function<BrowserEnvironment()> browserEnvironment;
        // The maker's web site ("https://host/"), where the status and download pages lie; a value
        // "UpdateHost" in section "Web" of the store overrides it. Empty with no stored value: the
        // update check never touches the network and reports that it found nothing.
        std::string updateHost;
    };

    explicit CVantrelApp(Services services);
    ~CVantrelApp() override;
    CVantrelApp(const CVantrelApp&) = delete;
    CVantrelApp& operator=(const CVantrelApp&) = delete;

    CMemStatus memoryStatus;
    AppSettings settings;
    CVantrelCommandLineInfo commandLine;
    int highColorIcons = 1;
    bool firstIdlePending = true;

    // Start-up: folders, settings, main frame, the files to reopen and the file of the command line
    // (arguments without the program name). False when start-up failed; the settings are then never
    // written. The main window is shown at its end.
    bool InitInstance(const std::vector<std::string>& arguments);
    // Shut-down: saves the settings (only after a complete start-up).
    void ExitInstance();

    CMainFrame* MainWindow() const { return mainFrame_.get(); }

    // mode 1 with a file name: the export file; otherwise the settings store.
    void LoadSettings(int mode, const std::string& fileName);
    // Does nothing while SettingsMayBeSaved is false. False when an export file could not be written.
    bool SaveSettings(int mode, const std::string& fileName);
    void ApplyGridSettingsToAll();
    void OnFirstIdle();
    // How many times an update check was asked for (automatic or manual).
    int UpdateCheckStarts() const { return updateCheckStarts_; }
    // The update check (created with the main frame); null before start-up.
    UpdateChecker* Updates() const { return updateChecker_.get(); }

    // HelpService: opens Vantrel_Help.html of the application folder at `topic` in the default browser;
    // "Unable to locate help file." when it is missing.
    void ShowHelpTopic(const std::string& topic) override;

    // MainFrameHost
    CommandTarget* ApplicationCommands() override { return this; }
    DocumentManager* Documents() override { return services_.documents; }
    platform::SettingsStore& Store() override { return *services_.store; }
    int RowColCoordinates() const override { return settings.RowColCoordinates; }
    bool ContinueWhereILeftOff() const override { return settings.ContinueWhereILeftOff != 0; }
    DocumentRef* OpenDocumentFile(const std::string& path) override;
    void RememberFileFolder(const std::string& path) override;
    void SetLastPreviewPath(const std::string& path) override { settings.LastPreviewPath = path; }
    // Starts the default browser with `url` as its one argument; shows the manual-link message and
    // returns false when no browser starts.
    bool OpenUrlInBrowser(const std::string& url) override;
    bool OpenFiles(const std::vector<std::string>& paths) override;

    // --- opening and managing documents (vantrel_app_documents.cpp) ---
    // File Open: the file dialog (several files at once) starting in CurrentDir, then OpenFiles.
    void OnFileOpen();
    // Puts a path at the top of the recent-file list (not the preview file), kept in the settings store.
    void AddToRecentFileList(const std::string& path);
    const std::vector<std::string>& RecentFiles() const { return recentFiles_; }
    // The "..." buttons of the dialogs: an Open (open) or Save As dialog with a file-dialog filter text
    // ("label|patterns|...||"); `path` is the start name in and the chosen name out. True when confirmed.
    bool BrowseForFile(std::string& path, const std::string& filter, bool open);
    // Shows the tip of a bit of UsageTipsMask until the user ticks "Got it, don't show this again.".
    void ShowUsageTip(int bit);
    // Resolves the other open documents a filter's "in" operator or Join Matching Rows names, on the UI
    // thread before any worker starts; null when the program runs without documents.
    ReferencedDocumentResolver* ReferenceResolver() const
    {
        return dynamic_cast<ReferencedDocumentResolver*>(services_.documents);
    }

    // Replaced by tests: the File Open dialog (true with the chosen paths when confirmed; `tooMany` when
    // the selection could not be taken), and the usage tip dialog (true when its box was ticked).
    std::function<bool(const std::string& startFolder, std::vector<std::string>& chosen, bool& tooMany)> chooseFiles;
    std::function<bool(const std::string& tip)> showUsageTip;

private:
    void RegisterCommands();
    void RegisterDocumentCommands();
    void LoadRecentFileList();
    void SaveRecentFileList();
    void FillRecentMenu();
    void OnScanSettings();
    void OnGridSettings();
    void OnImportExportSettings();
    void StartUpdateCheck();
    void CreateUpdateChecker();
    std::string UpdateHost() const;

    Services services_;
    ProcessBrowserLauncher processLauncher_;
    std::unique_ptr<CMainFrame> mainFrame_;
    std::unique_ptr<UpdateChecker> updateChecker_;
    int updateCheckStarts_ = 0;
    std::vector<std::string> recentFiles_;
};

// The File Open filter text.
inline constexpr const char* kFileOpenFilter =
    "All Files (*.*)|*.*|CSV Comma delimited (*.csv)|*.csv|Tab delimited (*.txt;*.tsv;*.tab)|*.txt;*.tsv;*.tab|"
    "Text Files (*.txt)|*.txt||";
// Most files one File Open (or drop) opens; most entries of the recent-file list.
inline constexpr int kMaxFilesOpenedAtOnce = 100;
inline constexpr int kRecentFileCount = 10;

// A file-dialog filter text ("label|patterns|...||", patterns separated by ";") in Qt's form
// ("label (p1 p2);;..."); "*.*" becomes "*", which matches names without a dot too.
QString QtFileDialogFilter(const std::string& filter);

// The running application object (nullptr when none).
CVantrelApp* TheApp();
