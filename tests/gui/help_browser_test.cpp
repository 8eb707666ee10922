// Help addresses and the default browser: the commands a fake launcher receives, and the messages when
// the help file or a browser is missing.
#include <QDir>
#include <gtest/gtest.h>

#include "platform/ids.h"
#include "shell/default_browser.h"
#include "tests/gui/shell_fixture.h"

namespace {

TEST(DefaultBrowser, CommandsFromTheVariableAndTheDesktopEntry)
{
    // The search list puts a folder that does not exist ahead of the real "apps" folder, so each
    // lookup has to pass over the missing folder and find the entry in the second one.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("apps");
    const std::string apps = QDir(dir.path()).filePath("apps").toStdString();
    FILE* file = std::fopen((apps + "/web.desktop").c_str(), "wb");
    // The entry has a "Desktop Action" group before the "Desktop Entry" group, and only the
    // latter's Exec is expected to count. Its quoted program path keeps its space, the escaped
    // quotes in the quoted argument come out as a "b", %U becomes the address and %i is dropped.
    const std::string entry = "[Desktop Action new]\nExec=/wrong %u\n[Desktop Entry]\nName=Web\n"
                              "Exec=\"/opt/web browser/web\" --profile \"a \\\"b\\\"\" %U %i\n";
    std::fwrite(entry.data(), 1, entry.size(), file);
    std::fclose(file);
    const std::string address = "file:///x/Vantrel_Help.html#Topic";
    struct Case {
        std::string variable;
        std::string desktopEntry;
        std::vector<BrowserCommand> expected;
    };
    // Entries of the variable are split at ':' and each gives one command in turn. A %s inside an
    // argument is replaced by the address; where there is none, the address is appended. Commands
    // from the variable come before the desktop entry's. A missing entry, or an id that climbs out
    // with "..", gives no command.
    const std::vector<Case> cases = {
        {"", "", {}},
        {"lynx", "", {{"lynx", {address}}}},
        {"w3m -o x=%s:lynx", "", {{"w3m", {"-o", "x=" + address}}, {"lynx", {address}}}},
        {"", "web.desktop", {{"/opt/web browser/web", {"--profile", "a \"b\"", address}}}},
        {"lynx", "web.desktop", {{"lynx", {address}}, {"/opt/web browser/web", {"--profile", "a \"b\"", address}}}},
        {"", "missing.desktop", {}},
        {"", "../apps/web.desktop", {}},  // an id never reaches outside the folders
    };
    for (const Case& c : cases) {
        BrowserEnvironment environment;
        environment.browserVariable = c.variable;
        environment.defaultBrowserEntry = c.desktopEntry;
        // Each case gets a fresh environment. The variable and the entry name are streamed after a
        // failure so it can be told which case broke.
        environment.applicationFolders = {QDir(dir.path()).filePath("none").toStdString(), apps};
        EXPECT_EQ(BrowserCommands(environment, address), c.expected) << c.variable << " / " << c.desktopEntry;
    }
}

TEST(DefaultBrowser, HelpAddressesKeepTheTopicAndEncodeThePath)
{
    // A space in the path becomes %20. The topic follows '#' as it stands, and an empty topic
    // leaves no '#' at all.
    EXPECT_EQ(HelpAddress("/opt/My App/Vantrel_Help.html", "UpdateInfoDlg_Info"),
              "file:///opt/My%20App/Vantrel_Help.html#UpdateInfoDlg_Info");
    EXPECT_EQ(HelpAddress("/opt/app/Vantrel_Help.html", ""), "file:///opt/app/Vantrel_Help.html");
    // A '#' or '%' in the path becomes %23 or %25, so it cannot be read as the fragment or as an
    // escape. The two UTF-8 bytes C3 A9 are encoded one at a time.
    EXPECT_EQ(HelpAddress("/opt/a#b%c/\xC3\xA9.html", "T"), "file:///opt/a%23b%25c/%C3%A9.html#T");
}

class HelpCommands : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The executable sits under "Program Files/App", so the help file beside it has a space in
        // its path. The variable's fixed "--new-tab" becomes the first argument of every command.
        QDir(temp.path()).mkpath("Program Files/App");
        roots.executablePath = Path("Program Files/App/vantrel");
        browserEnvironment.browserVariable = "firefox --new-tab";
    }
    // The help file is expected next to the executable; EncodedHelpFile is its address with no
    // topic.
    std::string HelpFile() { return Path("Program Files/App/Vantrel_Help.html"); }
    std::string EncodedHelpFile() { return HelpAddress(HelpFile(), ""); }
};

TEST_F(HelpCommands, TopicsReachTheBrowserAsOneArgument)
{
    WriteFile("Program Files/App/Vantrel_Help.html", "<html></html>");
    ASSERT_TRUE(Start());
    app->ShowHelpTopic("UpdateInfoDlg_Info");
    // Exactly two arguments: "--new-tab" and the whole address with its topic. The encoded space
    // keeps the path in one argument.
    ASSERT_EQ(browser.commands.size(), 1u);
    EXPECT_EQ(browser.commands[0].program, "firefox");
    ASSERT_EQ(browser.commands[0].arguments.size(), 2u);
    EXPECT_EQ(browser.commands[0].arguments[1], EncodedHelpFile() + "#UpdateInfoDlg_Info");
    EXPECT_NE(EncodedHelpFile().find("Program%20Files"), std::string::npos);

    // The commands are refreshed before the main-help action is triggered. Main help opens the
    // file's address with no topic.
    Frame().UpdateCommandUI();
    Frame().Actions()->Action(ids::ID_SHOW_MAIN_HELP)->trigger();
    ASSERT_EQ(browser.commands.size(), 2u);
    EXPECT_EQ(browser.commands[1].arguments[1], EncodedHelpFile());
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
}

TEST_F(HelpCommands, AMissingHelpFileIsReported)
{
    // No help file is written here, so only the warning box appears and no browser command is
    // issued.
    ASSERT_TRUE(Start());
    app->ShowHelpTopic("FileScanSettingsDlg");
    EXPECT_EQ(boxes.LastText(), "Unable to locate help file.");
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_TRUE(browser.commands.empty());
}

TEST_F(HelpCommands, WhenNoBrowserStartsTheLinkIsShownForManualUse)
{
    WriteFile("Program Files/App/Vantrel_Help.html", "<html></html>");
    // With the fake launcher refusing every command, the address with its topic is put in an error
    // box for the user to open by hand.
    browser.starts = false;
    ASSERT_TRUE(Start());
    app->ShowHelpTopic("T");
    EXPECT_EQ(boxes.LastText(), "Unable to determine default web browser.\r\n\r\nTry opening the following link "
                                "manually:\r\n" +
                                    EncodedHelpFile() + "#T");
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_OK | platform::MB_ICONERROR);

    // The web pages of the Help menu go the same way.
    browserEnvironment.browserVariable.clear();
    boxes.Clear();
    Frame().UpdateCommandUI();
    Frame().Actions()->Action(ids::ID_SHOW_FAQ)->trigger();
    EXPECT_EQ(boxes.LastText(), "Unable to determine default web browser.\r\n\r\nTry opening the following link "
                                "manually:\r\nhttps://www.vantrel.com/faq");
}

// The desktop's default browser is looked up only when no $BROWSER command starts, and then once.
TEST_F(HelpCommands, TheDefaultBrowserIsAskedForOnlyWhenBrowserDoesNotStart)
{
    WriteFile("Program Files/App/Vantrel_Help.html", "<html></html>");
    int asked = 0;
    // The lookup counts its calls and answers with an empty id, which adds no further command.
    browserEnvironment.askDefaultBrowserEntry = [&asked] {
        ++asked;
        return std::string();
    };
    ASSERT_TRUE(Start());
    // The variable's command starts, so the desktop lookup is never asked. Once no start succeeds,
    // the lookup is asked exactly once.
    app->ShowHelpTopic("T");
    ASSERT_EQ(browser.commands.size(), 1u);
    EXPECT_EQ(asked, 0);

    browser.starts = false;
    app->ShowHelpTopic("T");
    EXPECT_EQ(asked, 1);

    int runs = 0;
    // CachedAnswer runs its function on the first Get only and returns the stored answer after
    // that: two Gets, one run.
    CachedAnswer cached([&runs] {
        ++runs;
        return std::string("web.desktop");
    });
    EXPECT_EQ(cached.Get(), "web.desktop");
    EXPECT_EQ(cached.Get(), "web.desktop");
    EXPECT_EQ(runs, 1);
}

TEST_F(HelpCommands, WebPagesOfTheHelpMenuOpenInTheBrowser)
{
    // The support page's address is read from the settings store and reaches the browser after the
    // variable's own argument.
    store.WriteString("Web", "ContactSupportPage", "https://example.test/support");
    ASSERT_TRUE(Start());
    Frame().UpdateCommandUI();
    Frame().Actions()->Action(ids::ID_CONTACT_SUPPORT)->trigger();
    ASSERT_EQ(browser.commands.size(), 1u);
    EXPECT_EQ(browser.commands[0].arguments, (std::vector<std::string>{"--new-tab", "https://example.test/support"}));
}

}  // namespace
