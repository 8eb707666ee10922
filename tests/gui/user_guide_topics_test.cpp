// The user guide against the program: every help topic the code can open is an anchor of the guide, F1
// in the real dialogs opens the guide at the field's anchor, the build puts the guide beside the program,
// and the page needs nothing from outside itself.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "dialogs/base_dlg.h"
#include "dialogs/file_dedup_dlg.h"
#include "dialogs/find_dlg_checks.h"
#include "dialogs/help_service.h"
#include "dialogs/parsing_rule_checks.h"
#include "dialogs/small_dialog_checks.h"
#include "engine/common/grid_selection.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "shell/command_actions.h"
#include "tests/gui/document_app_fixture.h"
#include "tests/gui/shell_fixture.h"

namespace {

const std::string kSourceDir = VANTREL_SOURCE_DIR;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Guide()
{
    return ReadAll(kSourceDir + "/resources/Vantrel_Help.html");
}

std::set<std::string> Anchors(const std::string& html)
{
    std::set<std::string> anchors;
    const std::regex anchor(R"re(\s(?:id|name)="([^"]+)")re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), anchor); it != std::sregex_iterator(); ++it) {
        anchors.insert((*it)[1].str());
    }
    return anchors;
}

// Every topic text written out in the sources of the dialogs and the shell: a help name ("FileSortDlg") or
// a help name, an underscore and an item ("FileSortDlg_Result_file_name"), as a string literal.
std::set<std::string> TopicLiteralsInSources()
{
    std::set<std::string> topics;
    const std::regex literal(R"re("([A-Za-z0-9]+Dlg(?:_[A-Za-z0-9_]+)?)")re");
    for (const char* folder : {"dialogs", "shell", "app"}) {
        for (const auto& entry : std::filesystem::directory_iterator(kSourceDir + "/" + folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") {
                continue;
            }
            const std::string source = ReadAll(entry.path().string());
            for (auto it = std::sregex_iterator(source.begin(), source.end(), literal); it != std::sregex_iterator();
                 ++it) {
                topics.insert((*it)[1].str());
            }
        }
    }
    return topics;
}

class RecordingHelp : public HelpService {
public:
    void ShowHelpTopic(const std::string& topic) override { topics.insert(topic); }
    std::set<std::string> topics;
};

// Asks a dialog for help on itself and on every control that carries an id, as F1 does.
void AskHelpOnEveryControl(CBaseDlg& dialog)
{
    dialog.OnHelpInfo({HELPINFO_WINDOW, 0});
    const auto children = dialog.findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (const int id = ControlId(child); id != 0) {
            dialog.OnHelpInfo({HELPINFO_WINDOW, id});
        }
    }
}

TEST(UserGuide, HasAnAnchorForEveryTopicTheProgramOpens)
{
    const std::set<std::string> anchors = Anchors(Guide());
    ASSERT_FALSE(anchors.empty()) << "the user guide could not be read";

    std::set<std::string> topics = TopicLiteralsInSources();
    // The scan must see the tables; a scan that found nothing would pass any guide.
    for (const char* known : {"UpdateInfoDlg_Info", "FileConvertDlg_Result_file_name", "VantrelRuleDlg_File_mask",
                              "ExtractUsingFileDlg_From_file_cols", "FileSortDlg"}) {
        EXPECT_TRUE(topics.count(known)) << "the source scan missed " << known;
    }

    // The every-Nth, random and shuffle dialog builds its topics from its mode's help name.
    platform::ScriptedMessageBox box;
    RecordingHelp help;
    for (int mode : {0, 1, 2}) {
        CGeneric1Dlg dialog(box, &help);
        dialog.mode = mode;
        AskHelpOnEveryControl(dialog);
    }
    EXPECT_TRUE(help.topics.count("ExtractEveryNthRowDlg_Extract_every_nth"));
    EXPECT_TRUE(help.topics.count("ExtractNRandomRowsDlg_Extract_n_random"));
    topics.insert(help.topics.begin(), help.topics.end());

    for (const std::string& topic : topics) {
        EXPECT_TRUE(anchors.count(topic)) << "Vantrel_Help.html has no anchor for the topic " << topic;
    }
}

TEST(UserGuide, IsSelfContainedAndLinksOnlyToItsOwnAnchors)
{
    const std::string html = Guide();
    ASSERT_FALSE(html.empty());
    for (const char* outside : {"<script", "<link", "<img", "<iframe", "@import", "url(", "http:", "https:", "src="}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << "the guide reaches outside itself: " << outside;
    }
    const std::set<std::string> anchors = Anchors(html);
    const std::regex link(R"re(href="([^"]*)")re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it) {
        const std::string target = (*it)[1].str();
        ASSERT_FALSE(target.empty());
        EXPECT_EQ(target[0], '#') << "a link leaves the page: " << target;
        EXPECT_TRUE(anchors.count(target.substr(1))) << "a link to a missing anchor: " << target;
    }
}

TEST(UserGuide, TheBuildPutsTheGuideBesideTheProgram)
{
    // The test programs are built into the program's own folder.
    const std::string built = QDir(QCoreApplication::applicationDirPath()).filePath("Vantrel_Help.html").toStdString();
    ASSERT_TRUE(std::filesystem::exists(built)) << built;
    EXPECT_EQ(ReadAll(built), Guide()) << "the copy beside the program is out of date";
}

class GuideFromDialogs : public DocumentAppTest {
protected:
    GuideFromDialogs() : DocumentAppTest(EngineDocumentOpener()) {}
    void SetUp() override
    {
        DocumentAppTest::SetUp();
        browser = &launcher;
        browserEnvironment.browserVariable = "test-browser";
        std::filesystem::copy_file(kSourceDir + "/resources/Vantrel_Help.html", Path("bin/Vantrel_Help.html"));
    }

    // Runs `command` from the main frame; once its dialog is up, presses F1 in the control `field` and
    // closes the dialog. False when no dialog with that control came up.
    bool PressF1InDialogOf(int command, int field)
    {
        bool pressed = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CBaseDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            poll.stop();
            if (QWidget* control = dialog->ControlById(field)) {
                control->setFocus();
                QTest::keyClick(control, Qt::Key_F1);
                pressed = true;
            }
            dialog->reject();
        });
        poll.start();
        Frame().UpdateCommandUI();
        Frame().Actions()->Execute(command);
        poll.stop();
        return pressed;
    }

    RecordingBrowserLauncher launcher;
};

TEST_F(GuideFromDialogs, F1InADialogOpensTheGuideAtThatFieldsAnchor)
{
    ASSERT_TRUE(Start());
    OpenDocument* document = OpenAndScan("people.csv", "Id,Name,City\n1,Erin,Geneva\n2,Dave,Florence\n");
    ASSERT_NE(document, nullptr);
    const std::set<std::string> anchors = Anchors(Guide());
    struct Case {
        int command;
        int field;
        std::string topic;
    };
    const std::vector<Case> cases = {
        {ids::ID_VIEW_GOTO, kGotoRowEdit, "GotoDlg_Row"},
        {ids::ID_EDIT_FIND, IDC_FIND_TEXT, "FindDlg_Find_text"},
        {ids::ID_FILE_SORT, 1218, "FileSortDlg_Result_file_name"},
        // The parsing-rule dialog, from each command that opens it.
        {ids::ID_FILE_SCAN_SET_RULE, kRuleCtlSeparatorText, "VantrelRuleDlg_Enter_rule"},
        {ids::ID_SPLIT_COLUMN, kRuleCtlSeparatorText, "VantrelRuleDlg_Enter_rule"},
        {ids::ID_JOIN_COLUMNS, kRuleCtlSeparatorText, "VantrelRuleDlg_Enter_rule"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        // Split Column and Join Columns work on the selected columns.
        document->Doc().viewState.selection = CGridSelection(2, 1, c.command == ids::ID_JOIN_COLUMNS ? 3 : 2, 3);
        launcher.commands.clear();
        ASSERT_TRUE(PressF1InDialogOf(c.command, c.field));
        ASSERT_EQ(launcher.commands.size(), 1u) << boxes.LastText();
        EXPECT_EQ(launcher.commands[0].arguments.back(), HelpAddress(Path("bin/Vantrel_Help.html"), c.topic));
        EXPECT_TRUE(anchors.count(c.topic));
    }
}

}  // namespace
