// Start-up and shut-down of the application object, its folders, command line and commands.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <random>

#include "dialogs/base_dlg.h"
#include "dialogs/file_scan_settings_dlg.h"
#include "dialogs/grid_settings_dlg.h"
#include "dialogs/imp_exp_settings_dlg.h"
#include "platform/ids.h"
#include "platform/ini_codec.h"
#include "platform/temp_folder.h"
#include "shell/settings_dialogs.h"
#include "tests/gui/shell_fixture.h"

namespace {

using platform::IDNO;
using platform::IDYES;

// Tests the application object through the ShellTest fixture: Start runs InitInstance with a fake
// store, document manager, message boxes and folder roots, and ExitInstance writes the settings
// back. The tests cover folder resolution at start-up, failure messages, the command line, the
// first-idle update decision, closing with modified documents or a running cut or copy, reopening
// saved windows, and the settings commands. Those commands are driven either through
// FakeSettingsDialogs or through the real Qt dialogs. Each command is run by refreshing command
// state with UpdateCommandUI and then triggering the action with its id.
class Application : public ShellTest {};

TEST_F(Application, StartsWithTheMainWindowAndWritesSettingsOnlyAtExit)
{
    // The store stays empty after start, so settings are written only by ExitInstance. Afterwards,
    // a rule total of 10 and RowColCoordinates of 1 must be present.
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_EQ(app->settings.AppFolder, Path("bin"));
    EXPECT_EQ(app->settings.ContextFolder, Path("data/Vantrel/Context"));
    EXPECT_TRUE(QDir(QString::fromStdString(app->settings.ContextFolder)).exists());
    EXPECT_TRUE(store.Sections().empty());
    EXPECT_EQ(boxes.CallCount(), 0u);
    app->ExitInstance();
    EXPECT_EQ(store.GetInt("VantrelRules", "Total", 0), 10);
    EXPECT_EQ(store.GetInt("Settings", "RowColCoordinates", 0), 1);
}

TEST_F(Application, DialogsShowInTheInterfaceFontAtNinePoints)
{
    ASSERT_TRUE(Start());
    QDialog dialog;
    QLabel label("text", &dialog);
    // A dialog and its label created after start both get the application-wide 9-point font
    // without setting it themselves.
    EXPECT_EQ(dialog.font().pointSize(), 9);
    EXPECT_EQ(label.font().pointSize(), 9);
}

TEST_F(Application, AFailedStartLeavesTheStoreUntouched)
{
    struct Case {
        std::string executable;
        std::string dataHome;
        std::string cacheHome;
        std::vector<std::string> arguments;
        std::string message;
    };
    // A plain file used as the data or cache home, so that folder creation under it fails.
    const std::string aFile = WriteFile("plain-file", "x");
    // The cases cover a missing command-line file, a context folder that cannot be made because
    // both homes are a file, an executable in a nonexistent folder, and an empty executable path
    // with an unusable data home, which gives the combined message. Each start fails with exactly
    // that one message box.
    const Case cases[] = {
        {Path("bin/vantrel"), Path("data"), "", {Path("missing.csv")}, "Unable to find: " + Path("missing.csv")},
        {Path("bin/vantrel"), aFile, aFile, {}, "Unable to establish Vantrel context directory.\nExiting..."},
        {Path("nowhere/vantrel"),
         Path("data"),
         "",
         {},
         "Unable to establish Vantrel application directory.\nExiting..."},
        {"", aFile, "", {}, "Unable to establish Vantrel application and context directories.\nExiting..."},
    };
    for (const Case& c : cases) {
        roots.executablePath = c.executable;
        roots.xdgDataHome = c.dataHome;
        roots.xdgCacheHome = c.cacheHome;
        roots.home = "";
        boxes.Clear();
        EXPECT_FALSE(Start(c.arguments)) << c.message;
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.message});
        // ExitInstance after a failed start must not write any settings.
        app->ExitInstance();
        EXPECT_TRUE(store.Sections().empty()) << c.message;
        // Dropping the app lets the next Start build a fresh one.
        app.reset();
    }
}

TEST_F(Application, ContextFolderIsMadeUnderTheHomeFolderWhenNoDataHomeIsSet)
{
    roots.xdgDataHome.clear();
    // The folder chain under fresh-home does not exist yet and is expected to be created along the
    // whole path.
    roots.home = Path("fresh-home");  // .local/share does not exist yet
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->settings.ContextFolder, Path("fresh-home/.local/share/Vantrel/Context"));
}

TEST_F(Application, ContextFolderFallsBackToTheCacheHome)
{
    // The data home is a file, so the context folder falls back to the cache home.
    roots.xdgDataHome = WriteFile("not-a-folder", "x");
    roots.xdgCacheHome = Path("cache");
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->settings.ContextFolder, Path("cache/Vantrel/Context"));
}

TEST_F(Application, RelativeCommandLinePathIsMadeAbsoluteBeforeTheStoredFolderMatters)
{
    const std::string file = WriteFile("data.csv", "a,b\n");
    QDir(temp.path()).mkpath("elsewhere");
    // The stored CurrentDir points elsewhere. A relative argument must be resolved against the
    // process working folder at start, not against this stored folder.
    store.WriteString("Settings", "CurrentDir", Path("elsewhere"));
    char original[4096];
    ASSERT_NE(getcwd(original, sizeof original), nullptr);
    // The working folder is restored before anything is asserted, because a failing ASSERT returns
    // early and would otherwise leave the process in the temp folder.
    ASSERT_EQ(chdir(temp.path().toLocal8Bit().constData()), 0);
    const bool started = Start({"-switch", "data.csv", "second"});
    ASSERT_EQ(chdir(original), 0);
    ASSERT_TRUE(started);
    // Only the first parameter is opened. "-switch" is kept without its dash as a switch, both
    // other arguments stay parameters, and CurrentDir keeps the stored value.
    EXPECT_EQ(documents.opened, std::vector<std::string>{file});
    EXPECT_EQ(app->commandLine.switches, std::vector<std::string>{"switch"});
    EXPECT_EQ(app->commandLine.parameters, (std::vector<std::string>{"data.csv", "second"}));
    EXPECT_EQ(app->settings.CurrentDir, Path("elsewhere"));
}

TEST_F(Application, RememberedFolderEndsWithASlashAndIgnoresThePreviewFile)
{
    ASSERT_TRUE(Start());
    // The folder of a file is stored with a trailing slash. A file inside the private temp folder
    // leaves CurrentDir unchanged.
    app->RememberFileFolder(Path("parts/file.csv"));
    EXPECT_EQ(app->settings.CurrentDir, Path("parts") + "/");
    app->RememberFileFolder(platform::PrivateTempFolderPath() + "/preview.tmp");
    EXPECT_EQ(app->settings.CurrentDir, Path("parts") + "/");
}

TEST_F(Application, WithoutADocumentEngineTheWindowStillShows)
{
    const std::string file = WriteFile("data.csv", "a,b\n");
    // Without a usable document manager the start still succeeds and the window shows. The status
    // text names the file that could not be opened, and no box appears.
    NoDocumentManager none;
    CVantrelApp::Services services;
    services.store = &store;
    services.documents = &none;
    services.roots = roots;
    app = std::make_unique<CVantrelApp>(std::move(services));
    ASSERT_TRUE(app->InitInstance({file}));
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_EQ(Frame().StatusText().toStdString(), "Opening data files is not available yet: " + file);
    EXPECT_EQ(boxes.CallCount(), 0u);
}

TEST_F(Application, FirstIdleDecidesOnceWhetherTheUpdateCheckRuns)
{
    struct Case {
        int skip;
        std::string updateAfter;
        int starts;
    };
    // Cases: skip 0 runs the check and skip 1 does not, while skip 2 runs it. An unreadable
    // UpdateAfter runs it, a value far in the future suppresses it, and a past value with a time
    // part runs it.
    const Case cases[] = {
        {0, "", 1}, {1, "", 0}, {2, "", 1}, {0, "not a date", 1}, {0, "2999-01-01", 0}, {0, "2000-01-01 10:00", 1},
    };
    for (const Case& c : cases) {
        store.WriteInt("Settings", "SkipCheckForUpdatesOnStart", c.skip);
        store.WriteString("Settings", "UpdateAfter", c.updateAfter);
        ASSERT_TRUE(Start());
        EXPECT_TRUE(app->firstIdlePending);
        // Two idle passes are run, but the decision is taken once: firstIdlePending is cleared and
        // UpdateCheckStarts counts at most one start.
        Frame().UpdateCommandUI();
        Frame().UpdateCommandUI();
        EXPECT_FALSE(app->firstIdlePending);
        EXPECT_EQ(app->UpdateCheckStarts(), c.starts) << c.skip << " " << c.updateAfter;
        app.reset();
    }
}

TEST_F(Application, ClosingAsksForEveryModifiedDocumentAndNoKeepsItOpen)
{
    ASSERT_TRUE(Start());
    // The modified document answers "keep", so the close is refused and the window stays after one
    // question. The unmodified document is closed anyway. Answering yes then lets the close finish
    // with no documents left.
    FakeDocument& edited = documents.Add(Path("edited.csv"));
    edited.modified = true;
    edited.saveModifiedAnswer = false;
    FakeDocument& clean = documents.Add(Path("clean.csv"));
    const DocumentId cleanId = clean.Id();
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_EQ(edited.saveModifiedQuestions, 1);
    EXPECT_NE(documents.FindOpenDocument(Path("edited.csv")), nullptr);
    EXPECT_EQ(documents.FindById(cleanId), nullptr);
    edited.saveModifiedAnswer = true;
    EXPECT_TRUE(Frame().close());
    EXPECT_TRUE(documents.Documents().empty());
}

TEST_F(Application, CloseAllAndCloseAllExceptActiveAskToo)
{
    ASSERT_TRUE(Start());
    int editedQuestions = 0;
    int activeQuestions = 0;
    bool keepEdited = true;
    FakeDocument& edited = documents.Add(Path("edited.csv"));
    edited.modified = true;
    edited.onSaveModified = [&] {
        ++editedQuestions;
        return !keepEdited;
    };
    documents.Add(Path("b.csv"));
    FakeDocument& active = documents.Add(Path("active.csv"));
    active.modified = true;
    active.onSaveModified = [&] {
        ++activeQuestions;
        return true;
    };
    // The active document is the last one added. Close-all-except-active asks only the edited one,
    // which is kept while keepEdited is true, and closes b. Close-all then asks both remaining
    // documents.
    Frame().UpdateCommandUI();
    Frame().Actions()->Action(ids::ID_WINDOW_CLOSEALLEXCEPTACTIVE)->trigger();
    EXPECT_EQ(documents.Documents().size(), 2u);  // the edited one the user kept, and the active one
    EXPECT_EQ(editedQuestions, 1);
    EXPECT_EQ(activeQuestions, 0);
    keepEdited = false;
    Frame().UpdateCommandUI();
    Frame().Actions()->Action(ids::ID_WINDOW_CLOSEALL)->trigger();
    EXPECT_TRUE(documents.Documents().empty());
    EXPECT_EQ(editedQuestions, 2);
    EXPECT_EQ(activeQuestions, 1);
}

TEST_F(Application, ClosingWhileACutOrCopyOperationRunsAsksFirst)
{
    ASSERT_TRUE(Start());
    FakeDocument& document = documents.Add(Path("a.csv"));
    // inUse marks a running cut or copy. The warning defaults to No. Answering No refuses the
    // close, keeps the documents and leaves closeAnyway false. Answering Yes closes and sets
    // closeAnyway.
    Frame().cutCopy.sourceDocument = document.Id();
    Frame().cutCopy.sourceArea = {1, 1, 2, 2};
    Frame().cutCopy.inUse = true;
    boxes.PushAnswer(IDNO);
    EXPECT_FALSE(Frame().close());
    EXPECT_EQ(boxes.LastText(),
              "Hold on, there are still some cut or copy related operations running!\n\nClose anyway?");
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
    EXPECT_FALSE(documents.Documents().empty());
    EXPECT_FALSE(Frame().cutCopy.closeAnyway);
    boxes.PushAnswer(IDYES);
    EXPECT_TRUE(Frame().close());
    EXPECT_TRUE(Frame().cutCopy.closeAnyway);
}

TEST_F(Application, AMerelyPendingCopyDoesNotHoldUpClosing)
{
    ASSERT_TRUE(Start());
    FakeDocument& document = documents.Add(Path("a.csv"));
    // A source document and area are set but inUse is not, so the copy is only pending and closing
    // asks nothing.
    Frame().cutCopy.sourceDocument = document.Id();
    Frame().cutCopy.sourceArea = {1, 1, 2, 2};
    EXPECT_TRUE(Frame().close());
    EXPECT_EQ(boxes.CallCount(), 0u);
}

TEST_F(Application, ContinueWhereILeftOffReopensTheWindowsBeforeTheCommandLineFile)
{
    const std::string a = WriteFile("a.csv", "1\n");
    const std::string b = WriteFile("b.csv", "2\n");
    const std::string c = WriteFile("c.csv", "3\n");
    // Closing the frame with the option on saves the open windows a and b. The next start reopens
    // them in that order before the command-line file c.
    store.WriteInt("Settings", "ContinueWhereILeftOff", 1);
    ASSERT_TRUE(Start());
    documents.Add(a);
    documents.Add(b);
    EXPECT_TRUE(Frame().close());
    app->ExitInstance();
    app.reset();
    documents.opened.clear();
    ASSERT_TRUE(Start({c}));
    EXPECT_EQ(documents.opened, (std::vector<std::string>{a, b, c}));
    // Switching it off forgets the saved windows.
    Frame().UpdateCommandUI();
    EXPECT_TRUE(Frame().Actions()->Action(ids::ID_VIEW_CONTINUE)->isChecked());
    // Triggering the checked action turns the option off and removes the saved window count.
    Frame().Actions()->Action(ids::ID_VIEW_CONTINUE)->trigger();
    EXPECT_EQ(app->settings.ContinueWhereILeftOff, 0);
    EXPECT_FALSE(store.HasValue("Workspace/MDIClientArea-0", "Count"));
}

// The saved window list is read through the entries present whatever its count says, and a path that
// holds a named pipe or a folder now is skipped without a word (opening it would wait for ever).
TEST_F(Application, ContinueWhereILeftOffSkipsWhatIsNotAPlainFile)
{
    const std::string a = WriteFile("a.csv", "1\n");
    const std::string b = WriteFile("b.csv", "2\n");
    const std::string pipe = Path("pipe.csv");
    // Creates a named pipe with owner read and write permission, the case that would block an
    // open.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    QDir(temp.path()).mkpath("folder.csv");
    store.WriteInt("Settings", "ContinueWhereILeftOff", 1);
    const std::string section = "Workspace/MDIClientArea-0";
    // The gap between Document_3 and Document_40000 shows the entries are not read as a run that
    // stops at the first missing number, since b is still opened.
    store.WriteInt(section, "Count", std::numeric_limits<int>::max());
    store.WriteString(section, "Document_1", a);
    store.WriteString(section, "Document_2", pipe);
    store.WriteString(section, "Document_3", Path("folder.csv"));
    store.WriteString(section, "Document_40000", b);
    ASSERT_TRUE(Start());
    EXPECT_EQ(documents.opened, (std::vector<std::string>{a, b}));
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
}

// Dialogs that answer as scripted and edit the copy they are given.
struct FakeSettingsDialogs : SettingsDialogs {
    // Counts the call and applies the scripted edit to the copy. It returns ok, so the tests can
    // script both confirming and cancelling the dialog.
    bool EditScanSettings(AppSettings& copy) override
    {
        ++scanCalls;
        if (editScan) {
            editScan(copy);
        }
        return ok;
    }
    bool EditGridSettings(AppSettings& copy) override
    {
        if (editGrid) {
            editGrid(copy);
        }
        return ok;
    }
    // Per the tests, choice 0 imports and choice 1 exports the named file.
    bool ChooseImportExport(int& choice, std::string& fileName) override
    {
        choice = importExportChoice;
        fileName = importExportFile;
        return ok;
    }
    bool ok = true;
    int scanCalls = 0;
    std::function<void(AppSettings&)> editScan;
    std::function<void(AppSettings&)> editGrid;
    int importExportChoice = 0;
    std::string importExportFile;
};

class SettingsCommands : public ShellTest {
protected:
    // The fake is installed before Start. One document is opened so that refresh hints sent to the
    // views can be collected.
    void SetUp() override
    {
        ShellTest::SetUp();
        dialogs = &fake;
        ASSERT_TRUE(Start());
        document = &documents.Add(Path("a.csv"));
        Frame().UpdateCommandUI();
    }
    void Run(int id)
    {
        Frame().UpdateCommandUI();
        Frame().Actions()->Action(id)->trigger();
    }
    FakeSettingsDialogs fake;
    FakeDocument* document = nullptr;
};

// The first run makes no edit and sends no hint. The second changes the width, which is applied,
// and sets RulesEdited, which the command resets. The third changes the font, making the cell edit
// pane bold. After popping the third run's hint, exactly the second run's hint is left. Finally a
// cancelled dialog discards its edit.
TEST_F(SettingsCommands, GridSettingsRefreshViewsOnlyWhenSomethingChanged)
{
    Run(ids::ID_VIEW_SETTINGS_GRID);
    EXPECT_TRUE(document->hints.empty());
    fake.editGrid = [](AppSettings& copy) {
        copy.DefaultCellWidth = 99;
        copy.RulesEdited = true;
    };
    Run(ids::ID_VIEW_SETTINGS_GRID);
    EXPECT_EQ(app->settings.DefaultCellWidth, 99);
    EXPECT_FALSE(app->settings.RulesEdited);
    fake.editGrid = [](AppSettings& copy) { copy.FontParts = "-20:700:0:Arial"; };
    Run(ids::ID_VIEW_SETTINGS_GRID);
    EXPECT_TRUE(Frame().CellEditPane()->widget()->font().bold());
    document->hints.pop_back();
    EXPECT_EQ(document->hints, std::vector<int>{ids::HINT_GRID_SETTINGS_CHANGED});
    fake.ok = false;
    fake.editGrid = [](AppSettings& copy) { copy.DefaultCellWidth = 30; };
    Run(ids::ID_VIEW_SETTINGS_GRID);
    EXPECT_EQ(app->settings.DefaultCellWidth, 99);
}

TEST_F(SettingsCommands, ScanSettingsAssignTheEditedCopy)
{
    fake.editScan = [](AppSettings& copy) {
        // The copy handed to the dialog has ScanSettingsFlag cleared.
        EXPECT_FALSE(copy.ScanSettingsFlag);
        copy.VantrelRules.push_back("extra");
        copy.RulesEdited = true;
    };
    const std::size_t before = app->settings.VantrelRules.size();
    Run(ids::ID_FILE_SCAN_SETTINGS);
    EXPECT_EQ(fake.scanCalls, 1);
    EXPECT_EQ(app->settings.VantrelRules.size(), before + 1);
    EXPECT_FALSE(app->settings.RulesEdited);
}

TEST_F(SettingsCommands, ExportReplacesTheFileAndImportReadsItBack)
{
    // The existing file is replaced by the export, whose first section is General. Importing it
    // then restores 9 over 3 and sends the grid hint to the document.
    const std::string path = WriteFile("settings.ini", "old content\n");
    fake.importExportChoice = 1;
    fake.importExportFile = path;
    app->settings.MouseWheelRows = 9;
    Run(ids::ID_IMPEXP_SETTINGS);
    EXPECT_EQ(boxes.LastText(), "Export of Vantrel settings completed.");
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_ICONINFORMATION);
    platform::IniFile written;
    ASSERT_TRUE(written.Load(path));
    EXPECT_EQ(written.Sections().front(), "General");
    EXPECT_EQ(written.GetInt("Settings", "MouseWheelRows", 0), 9);

    app->settings.MouseWheelRows = 3;
    fake.importExportChoice = 0;
    Run(ids::ID_IMPEXP_SETTINGS);
    EXPECT_EQ(boxes.LastText(), "Import of Vantrel settings completed.");
    EXPECT_EQ(app->settings.MouseWheelRows, 9);
    EXPECT_EQ(document->hints.back(), ids::HINT_GRID_SETTINGS_CHANGED);
}

TEST_F(SettingsCommands, AnUnreadableImportChangesNothing)
{
    fake.importExportChoice = 0;
    fake.importExportFile = Path("no-such.ini");
    app->settings.MouseWheelRows = 3;
    Run(ids::ID_IMPEXP_SETTINGS);
    EXPECT_EQ(boxes.LastText(), "Unable to read settings file: " + Path("no-such.ini"));
    EXPECT_EQ(app->settings.MouseWheelRows, 3);
}

// A file holding none of the export's values (random bytes, another program's INI, an empty file) is
// refused with a message and leaves every setting as it was.
TEST_F(SettingsCommands, AFileThatIsNoExportIsRefusedAndChangesNothing)
{
    // A fixed seed keeps the noise bytes the same on every run.
    std::mt19937 random(28);
    std::string noise(4096, '\0');
    for (char& c : noise) {
        // Keeps only the low byte of each draw.
        c = static_cast<char>(random() & 0xFF);
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"noise.bin", noise},
        {"other.ini", "[Window]\r\nWidth=800\r\n[Settings]\r\nTheme=dark\r\nRecent=a.txt\r\n"},
        {"empty.ini", ""},
    };
    app->settings.MouseWheelRows = 9;
    app->settings.ClrGridLines = 0x123456;
    app->settings.VantrelRules = {"Comma"};
    // The snapshot is compared as a whole, and the rule list is compared separately as well.
    const AppSettings before = app->settings;
    for (const Case& c : cases) {
        fake.importExportChoice = 0;
        fake.importExportFile = WriteFile(c.name, c.bytes);
        document->hints.clear();
        Run(ids::ID_IMPEXP_SETTINGS);
        EXPECT_EQ(boxes.LastText(),
                  fake.importExportFile + " is not a Vantrel settings file.\n\nNo settings were changed.")
            << c.name;
        EXPECT_EQ(boxes.Calls().back().flags, platform::MB_ICONWARNING);
        EXPECT_TRUE(app->settings == before) << c.name;
        EXPECT_EQ(app->settings.VantrelRules, before.VantrelRules) << c.name;
        EXPECT_TRUE(document->hints.empty()) << c.name;
    }
    // A file with a single exported value is an export: the rest takes its defaults.
    fake.importExportFile = WriteFile("partial.ini", "[Settings]\r\nMouseWheelCols=3\r\n");
    Run(ids::ID_IMPEXP_SETTINGS);
    EXPECT_EQ(boxes.LastText(), "Import of Vantrel settings completed.");
    EXPECT_EQ(app->settings.MouseWheelCols, 3);
    EXPECT_EQ(app->settings.MouseWheelRows, 5);
}

// An export that cannot be written whole (a value the file cannot hold) is reported and leaves the old
// export file as it was.
TEST_F(SettingsCommands, AFailedExportKeepsTheOldFile)
{
    const std::string path = WriteFile("settings.ini", "old content\n");
    fake.importExportChoice = 1;
    fake.importExportFile = path;
    // The embedded line break cannot be stored as a one-line value, so the export fails and the
    // old file content is kept byte for byte.
    app->settings.FontParts = "-13:400:0:Two\nLines";
    Run(ids::ID_IMPEXP_SETTINGS);
    EXPECT_EQ(boxes.LastText(), "Unable to write settings file: " + path);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old content\n");
}

}  // namespace

namespace {

// A saved extract entry's filter may hold line breaks and backslashes; the export file holds one value
// per line. The entry comes back from a round trip byte for byte, and the store keeps it unescaped.
TEST_F(SettingsCommands, AnExtractEntryWithLineBreaksSurvivesExportAndImport)
{
    // The entry holds tabs, a CR LF pair, quotes and backslashes. In the file, backslashes are
    // doubled and CR and LF become \r and \n escapes, while tabs stay literal. The store written
    // by ExitInstance keeps the raw entry.
    const std::string entry = "1\t2\tC1 = \"a\\b\"\r\nor C2 = 'x'\n\t0\t\t0\t0\t\\n";
    // A second entry made only of empty tab-separated fields.
    app->settings.ExtractRules = {entry, "plain\t\t\t\t\t\t\t"};
    const std::string path = Path("export.ini");
    fake.importExportChoice = 1;
    fake.importExportFile = path;
    Run(ids::ID_IMPEXP_SETTINGS);
    ASSERT_EQ(boxes.LastText(), "Export of Vantrel settings completed.");
    platform::IniFile written;
    ASSERT_TRUE(written.Load(path));
    EXPECT_EQ(written.GetString("ExtractRules", "ExtractRule_1"),
              "1\t2\tC1 = \"a\\\\b\"\\r\\nor C2 = 'x'\\n\t0\t\t0\t0\t\\\\n");

    app->settings.ExtractRules.clear();
    fake.importExportChoice = 0;
    Run(ids::ID_IMPEXP_SETTINGS);
    ASSERT_EQ(boxes.LastText(), "Import of Vantrel settings completed.");
    ASSERT_EQ(app->settings.ExtractRules.size(), 2u);
    EXPECT_EQ(app->settings.ExtractRules[0], entry);

    app->ExitInstance();
    EXPECT_EQ(store.GetString("ExtractRules", "ExtractRule_1"), entry);
}

// Files reopened during a start that then fails never reach the stored recent-file list.
TEST_F(Application, AFailedStartLeavesTheRecentFileListAsItWas)
{
    const std::string a = WriteFile("a.csv", "1\n");
    const std::string b = WriteFile("b.csv", "2\n");
    // Reopening a adds it to the recent list. The command-line file b then fails to open, so the
    // start fails and the stored list keeps only old.csv.
    store.WriteString("Recent File List", "File1", Path("old.csv"));
    store.WriteInt("Settings", "ContinueWhereILeftOff", 1);
    store.WriteInt("Workspace/MDIClientArea-0", "Count", 1);
    store.WriteString("Workspace/MDIClientArea-0", "Document_1", a);
    documents.openHook = [&](const std::string& path) -> DocumentRef* {
        if (path != a) {
            return nullptr;  // the command line's file cannot be opened: the start fails
        }
        app->AddToRecentFileList(path);
        return &documents.Add(path);
    };
    EXPECT_FALSE(Start({b}));
    EXPECT_EQ(store.GetString("Recent File List", "File1"), Path("old.csv"));
    EXPECT_FALSE(store.HasValue("Recent File List", "File2"));
}

TEST_F(Application, ASuccessfulStartStoresTheFilesItReopened)
{
    const std::string a = WriteFile("a.csv", "1\n");
    store.WriteInt("Settings", "ContinueWhereILeftOff", 1);
    store.WriteInt("Workspace/MDIClientArea-0", "Count", 1);
    store.WriteString("Workspace/MDIClientArea-0", "Document_1", a);
    documents.openHook = [&](const std::string& path) -> DocumentRef* {
        // Here every open succeeds, so the reopened file a is stored as File1.
        app->AddToRecentFileList(path);
        return &documents.Add(path);
    };
    ASSERT_TRUE(Start());
    EXPECT_EQ(store.GetString("Recent File List", "File1"), a);
}

}  // namespace

namespace {

// The program's own dialogs service: the three commands are enabled and open their dialogs over the
// main window; Cancel leaves the settings as they were.
class ProgramSettingsDialogs : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        dialogs = &qtDialogs;
        ASSERT_TRUE(Start());
        // The real dialogs are bound to the app after Start, and TearDown unbinds them before the
        // base teardown runs.
        qtDialogs.Bind(app.get());
    }
    void TearDown() override
    {
        qtDialogs.Bind(nullptr);
        ShellTest::TearDown();
    }
    QtSettingsDialogs qtDialogs;
};

TEST_F(ProgramSettingsDialogs, EachCommandOpensItsDialog)
{
    struct Case {
        int id;
        std::function<bool(QWidget*)> isTheDialog;
    };
    const Case cases[] = {
        {ids::ID_FILE_SCAN_SETTINGS, [](QWidget* w) { return qobject_cast<CFileScanSettingsDlg*>(w) != nullptr; }},
        {ids::ID_VIEW_SETTINGS_GRID, [](QWidget* w) { return qobject_cast<CGridSettingsDlg*>(w) != nullptr; }},
        {ids::ID_IMPEXP_SETTINGS, [](QWidget* w) { return qobject_cast<CImpExpSettingsDlg*>(w) != nullptr; }},
    };
    const AppSettings before = app->settings;
    for (const Case& c : cases) {
        Frame().UpdateCommandUI();
        QAction* action = Frame().Actions()->Action(c.id);
        ASSERT_TRUE(action->isEnabled()) << c.id;
        bool seen = false;
        // Cancels the dialog once its own event loop runs.
        std::function<void()> cancelWhenOpen;
        // trigger blocks inside the dialog's own loop, so the check retries every 10 ms until a
        // modal widget exists. It then checks the dialog's type, requires a buddy for each visible
        // plain-text label with a mnemonic, and cancels the dialog.
        cancelWhenOpen = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                QTimer::singleShot(10, cancelWhenOpen);
                return;
            }
            seen = c.isTheDialog(modal);
            // A label that names a key underlines it for its field instead of showing the "&".
            for (QLabel* label : modal->findChildren<QLabel*>()) {
                if (label->isVisibleTo(modal) && label->textFormat() != Qt::RichText && HasMnemonic(label->text())) {
                    EXPECT_NE(label->buddy(), nullptr) << c.id << " shows \"" << label->text().toStdString() << "\"";
                }
            }
            static_cast<QDialog*>(modal)->reject();
        };
        // Queued before trigger, so it first fires inside the dialog's event loop.
        QTimer::singleShot(0, cancelWhenOpen);
        action->trigger();
        EXPECT_TRUE(seen) << c.id;
    }
    // All three dialogs were cancelled, so the settings must equal the snapshot.
    EXPECT_TRUE(app->settings == before);
}

}  // namespace
