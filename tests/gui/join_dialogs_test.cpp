// The Join Files and Join Matching Rows dialogs offscreen: their two forms, the reactions of their
// controls, the files OK collects and the refusals that keep them open.
#include "dialogs/file_inner_join_dlg.h"
#include "dialogs/file_join_dlg.h"
#include "operations/join_files/join_files.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fstream>

#include "dialogs/combo_box_recent_items.h"
#include "dialogs/recent_items.h"

namespace {

// A private folder; File writes `content` (when given) and returns the path.
struct TempFolder {
    // QTemporaryDir removes the folder and its files when the fixture is destroyed.
    QTemporaryDir dir;
    std::string Path() const { return dir.path().toStdString(); }
    std::string File(const std::string& name, const char* content = nullptr) const
    {
        std::string path = Path() + "/" + name;
        // The content is written only when given, so File also serves to name an expected path,
        // such as a suggested result name.
        if (content != nullptr) {
            std::ofstream(path) << content;
        }
        return path;
    }
};

const CParsingRule kComma(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));

// The request's file paths, in request order, for whole-list comparisons.
std::vector<std::string> RequestPaths(const JoinFilesInfo& request)
{
    std::vector<std::string> paths;
    for (const auto& file : request.files) {
        paths.push_back(file->path);
    }
    return paths;
}

struct JoinFilesDialogTest : ::testing::Test {
    TempFolder folder;
    platform::ScriptedMessageBox box;
    JoinFilesInfo request;
};

TEST_F(JoinFilesDialogTest, ControlsReactAsTheUserWorksThem)
{
    // An empty request opens the Locate form: two tabs, with the vertical join checked.
    CFileJoinDlg dialog(request, nullptr, box, nullptr);
    EXPECT_FALSE(dialog.OpenedForm());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Join Files"));
    ASSERT_EQ(dialog.tabs->count(), 2);
    EXPECT_EQ(dialog.tabs->tabText(1), QStringLiteral("Locate files"));
    EXPECT_EQ(dialog.okButton->text(), QStringLiteral("Join"));
    EXPECT_TRUE(dialog.verticalRadio->isChecked());

    // Every change of the leave-out count ticks "Except for the first file"; emptying it clears and disables it.
    for (const char* text : {"2", "", "5"}) {
        dialog.leaveOutEdit->setText(QString::fromUtf8(text));
        // OnLeaveOutChanged is called after each setText. A count of "2" or "5" ticks and enables
        // the box; "" clears and disables it.
        dialog.OnLeaveOutChanged();
        const bool empty = *text == '\0';
        EXPECT_EQ(dialog.exceptFirstBox->isEnabled(), !empty) << text;
        EXPECT_EQ(dialog.exceptFirstBox->isChecked(), !empty) << text;
    }
    dialog.namesBox->setChecked(true);
    // A side-by-side join clears and disables the names box and relabels the count as columns.
    // Going back to vertical enables the box again but leaves it unticked.
    dialog.horizontalRadio->click();
    EXPECT_FALSE(dialog.namesBox->isChecked());
    EXPECT_FALSE(dialog.namesBox->isEnabled());
    EXPECT_EQ(dialog.leaveOutLabel->text(), QStringLiteral("column(s) of each file (optional)"));
    dialog.verticalRadio->click();
    EXPECT_TRUE(dialog.namesBox->isEnabled());
    EXPECT_FALSE(dialog.namesBox->isChecked());

    // Select appends in the order chosen; Move and Remove keep the total and the suggestion in step.
    const std::string a = folder.File("a.csv", "1\n");
    const std::string b = folder.File("b.csv", "2\n");
    const std::string c = folder.File("c.csv", "3\n");
    // chooseFiles stands in for the file picker and returns a, b and c in that order. The
    // suggestion comes from the first file: "a-joined.csv" in the same folder.
    dialog.chooseFiles = [&](std::vector<std::string>& chosen, bool&) {
        chosen = {a, b, c};
        return true;
    };
    dialog.selectButton->click();
    EXPECT_EQ(dialog.totalLabel->text(), QStringLiteral("Total: 3"));
    EXPECT_EQ(dialog.suggestedNames.back(), folder.File("a-joined.csv"));
    dialog.fileList->setCurrentItem(dialog.fileList->topLevelItem(0));
    // OnMove(false) moves the current first item down, giving b, a, c. OnRemove then drops a,
    // still the current item, leaving b, c and a total of 2.
    dialog.OnMove(false);
    EXPECT_EQ(dialog.ListedPaths(), (std::vector<std::string>{b, a, c}));
    dialog.OnRemove();
    EXPECT_EQ(dialog.ListedPaths(), (std::vector<std::string>{b, c}));
    EXPECT_EQ(dialog.totalLabel->text(), QStringLiteral("Total: 2"));
}

TEST_F(JoinFilesDialogTest, LocatedFilesFollowTheMaskAndNumbersAreChecked)
{
    for (const char* name : {"part01.csv", "part02.csv", "part03.csv"}) {
        folder.File(name, "x\n");
    }
    CFileJoinDlg dialog(request, nullptr, box, nullptr);
    dialog.SetCurrentTab(1);
    dialog.folderCombo->setEditText(QString::fromStdString(folder.Path()));
    // The suggestion drops %PN from the mask: "part%PN.csv" gives "part-joined.csv".
    dialog.maskEdit->setText(QStringLiteral("part%PN.csv"));
    dialog.UpdateDefaultResultName();
    EXPECT_EQ(dialog.suggestedNames.back(), folder.File("part-joined.csv"));
    dialog.endEdit->setText(QStringLiteral("3"));
    struct Refusal {
        const char* start;
        const char* end;
        const char* digits;
        std::string message;
    };
    // In order: 11 digits is over the limit of 10; start 5 is above end 4; an end of eleven digits
    // is refused as not an integer; end 4 with 2 digits asks for part04.csv, which does not exist.
    // Each case keeps the dialog open with its message.
    const std::vector<Refusal> refusals = {
        {"1", "3", "11", "Error, number of digits in %PN cannot be greater than 10."},
        {"5", "4", "2", "Error, starting value for %PN greater than ending value."},
        {"1", "99999999999", "2", "Enter an integer."},
        {"1", "4", "2", "Unable to find: " + folder.File("part04.csv") + "\n\nCheck your settings."},
    };
    dialog.outputEdit->setText(QString::fromStdString(folder.File("all.csv")));
    for (const Refusal& r : refusals) {
        box.Clear();
        dialog.startEdit->setText(QString::fromUtf8(r.start));
        dialog.endEdit->setText(QString::fromUtf8(r.end));
        dialog.digitsEdit->setText(QString::fromUtf8(r.digits));
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << r.message;
        EXPECT_EQ(box.LastText(), r.message);
    }
    // Start 1, end 3 and 2 digits give part01 to part03 in order. Three files of two bytes each
    // make totalBytes 6.
    dialog.startEdit->setText(QStringLiteral("1"));
    dialog.endEdit->setText(QStringLiteral("3"));
    dialog.digitsEdit->setText(QStringLiteral("2"));
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << box.LastText();
    EXPECT_EQ(RequestPaths(request), (std::vector<std::string>{folder.File("part01.csv"), folder.File("part02.csv"),
                                                               folder.File("part03.csv")}));
    EXPECT_EQ(request.totalBytes, 6);
    EXPECT_EQ(request.mode, kJoinVertically);
    EXPECT_EQ(request.targetPath, folder.File("all.csv"));
}

TEST_F(JoinFilesDialogTest, OkRefusesDuplicatesTooManyAnInputAsOutputAndABareName)
{
    const std::string a = folder.File("a.csv", "1\n");
    const std::string b = folder.File("b.csv", "2\n");
    CFileJoinDlg dialog(request, nullptr, box, nullptr);
    dialog.AddListedPath(a);
    dialog.AddListedPath(b);
    dialog.AddListedPath(a);
    dialog.outputEdit->setText(QString::fromStdString(folder.File("out.csv")));
    // a is listed twice. Answering No to the duplicates question keeps the dialog open.
    box.PushAnswer(platform::IDNO);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(box.LastText(), "Duplicate file entries found in the list.\nJoin anyway?");

    // The output named as an input under another spelling is refused before the name's own checks.
    box.Clear();
    // Each later OK answers Yes to the duplicates question, so the check that follows it is the
    // one tested. "/./b.csv" is b under another spelling.
    box.PushAnswer(platform::IDYES);
    dialog.outputEdit->setText(QString::fromStdString(folder.Path() + "/./b.csv"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(box.LastText(), "Result file name cannot be the same as one of the files in the list of files to join.");

    // Several files have no one folder a bare name could go to: the name must have its full path.
    box.Clear();
    box.PushAnswer(platform::IDYES);
    // The refused bare name moves the focus to the output field and leaves the request's target
    // empty.
    dialog.outputEdit->setText(QStringLiteral("joined.csv"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(box.LastText(), "Please specify a file name with full path.");
    EXPECT_EQ(dialog.focusWidget(), dialog.outputEdit);
    EXPECT_TRUE(request.targetPath.empty());

    // Side by side: 101 files are refused, 100 taken.
    JoinFilesInfo wideRequest;
    CFileJoinDlg wide(wideRequest, nullptr, box, nullptr);
    for (int i = 0; i < 101; ++i) {
        wide.AddListedPath(folder.File("w" + std::to_string(i) + ".csv", "x\n"));
    }
    wide.horizontalRadio->click();
    wide.outputEdit->setText(QString::fromStdString(folder.File("wide.csv")));
    box.Clear();
    wide.accept();
    EXPECT_NE(wide.result(), QDialog::Accepted);
    EXPECT_EQ(box.LastText(), "When joining files horizontally, please specify no more than 100 files at a time.");
    // Removing the item at index 100 leaves 100 files, the most a side-by-side join takes.
    wide.fileList->setCurrentItem(wide.fileList->topLevelItem(100));
    wide.OnRemove();
    box.Clear();
    box.PushAnswer(platform::IDYES);  // join with a rule that does not split
    wide.accept();
    ASSERT_EQ(wide.result(), QDialog::Accepted) << box.LastText();
    EXPECT_EQ(wideRequest.files.size(), 100u);
    EXPECT_EQ(wideRequest.mode, kJoinHorizontally);
}

TEST_F(JoinFilesDialogTest, OkRemembersTheLastFilesFolder)
{
    // b lies in another folder and is listed last. Each case gets a fresh store and dialog, so
    // nothing remembered carries over from one case to the next.
    TempFolder other;
    const std::string a = folder.File("a.csv", "1\n");
    const std::string b = other.File("b.csv", "2\n");
    struct Case {
        const char* what;
        std::string output;
        std::vector<std::string> remembered;
    };
    const std::vector<Case> cases = {
        {"an output that is an input: nothing remembered", b, {}},
        {"OK: the folder of the file listed last", folder.File("out.csv"), {b}},
    };
    for (const Case& c : cases) {
        platform::MemorySettingsStore store;
        JoinFilesInfo joined;
        CFileJoinDlg dialog(joined, &store, box, nullptr);
        std::vector<std::string> remembered;
        // rememberFileFolder is handed a path only on a successful OK. In the accepted case it
        // receives b's path, the file listed last.
        dialog.rememberFileFolder = [&](const std::string& path) { remembered.push_back(path); };
        dialog.AddListedPath(a);
        dialog.AddListedPath(b);
        dialog.outputEdit->setText(QString::fromStdString(c.output));
        box.Clear();
        dialog.accept();
        // The dialog is accepted exactly in the case that expects something to be remembered.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, !c.remembered.empty()) << c.what << ": " << box.LastText();
        EXPECT_EQ(remembered, c.remembered) << c.what;
    }
}

TEST_F(JoinFilesDialogTest, OpenedFormListsTheOpenFilesAndKeepsTwo)
{
    const std::string a = folder.File("a.csv", "1\n");
    const std::string b = folder.File("b.csv", "2\n");
    // A request that already holds files opens the opened-files form. Its mode and rule are preset
    // and their controls are disabled.
    for (const std::string& path : {a, b}) {
        auto file = std::make_unique<CFileToJoinInfo>();
        file->path = path;
        request.files.push_back(std::move(file));
    }
    request.mode = kJoinHorizontally;
    request.rule = kComma;
    CFileJoinDlg dialog(request, nullptr, box, nullptr);
    EXPECT_TRUE(dialog.OpenedForm());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Join Files Currently Opened"));
    ASSERT_EQ(dialog.tabs->count(), 1);
    EXPECT_EQ(dialog.tabs->tabText(0), QStringLiteral("Selected files"));
    EXPECT_TRUE(dialog.horizontalRadio->isChecked());
    EXPECT_FALSE(dialog.verticalRadio->isEnabled());
    EXPECT_FALSE(dialog.namesBox->isEnabled());
    EXPECT_FALSE(dialog.selectButton->isEnabled());
    EXPECT_FALSE(dialog.ruleButton->isEnabled());
    EXPECT_EQ(dialog.ruleEdit->text().toStdString(), kComma.GetDescription());
    EXPECT_EQ(dialog.ListedPaths(), (std::vector<std::string>{a, b}));
    // The order of the opened files is the user's to check: the dialog says so on its face.
    dialog.show();
    auto* verify = qobject_cast<QLabel*>(dialog.ControlById(kJoinFilesVerifyOrder));
    ASSERT_NE(verify, nullptr);
    EXPECT_TRUE(verify->isVisible());
    EXPECT_EQ(verify->text(), QStringLiteral("Verify file order below and adjust if necessary"));
    // Removing one of only two files is refused with a message, and the list keeps both.
    dialog.fileList->setCurrentItem(dialog.fileList->topLevelItem(0));
    dialog.OnRemove();
    EXPECT_EQ(box.LastText(), "A minimum of two files is required by this operation.");
    EXPECT_EQ(dialog.ListedPaths().size(), 2u);

    dialog.outputEdit->setText(QString::fromStdString(folder.File("side.csv")));
    dialog.accept();
    // OK fills in each file's size: a's "1\n" gives 2. The preset rule stays in the request.
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << box.LastText();
    EXPECT_EQ(RequestPaths(request), (std::vector<std::string>{a, b}));
    EXPECT_EQ(request.files[0]->size, 2);
    EXPECT_EQ(request.rule, kComma);
}

// The folders the Locate files tab remembers belong to Join Files: a join of the open files, whose form
// has no such tab, leaves them as they were, and the next Join Files offers them again.
TEST_F(JoinFilesDialogTest, JoiningTheOpenFilesKeepsTheRememberedFolders)
{
    platform::MemorySettingsStore store;
    // Two folders are saved in the section the dialog reads, the current one first. The ASSERT
    // confirms that both load back.
    const std::string section = std::string(kRecentItemSectionPrefix) + "JWFDIR1";
    SaveRecentItems(store, section, kRecentFolders, "/data/exports", {"/data/older"});
    const std::vector<std::string> remembered = LoadRecentItems(store, section, kRecentFolders);
    ASSERT_EQ(remembered.size(), 2u);

    for (const std::string& path : {folder.File("a.csv", "1\n"), folder.File("b.csv", "2\n")}) {
        auto file = std::make_unique<CFileToJoinInfo>();
        file->path = path;
        request.files.push_back(std::move(file));
    }
    request.mode = kJoinBothDirections;
    request.rule = kComma;
    {
        // The scope destroys the opened-files dialog before the store is checked, so anything it
        // writes on the way out is counted. QTest's click runs OK through the button itself.
        CFileJoinDlg opened(request, &store, box, nullptr);
        ASSERT_TRUE(opened.OpenedForm());
        opened.show();
        opened.outputEdit->setText(QString::fromStdString(folder.File("joined.csv")));
        QTest::mouseClick(opened.okButton, Qt::LeftButton);
        ASSERT_EQ(opened.result(), QDialog::Accepted) << box.LastText();
    }
    // The join of the open files leaves the remembered folders as they were, and the next Locate
    // form offers them in the same order.
    EXPECT_EQ(LoadRecentItems(store, section, kRecentFolders), remembered);

    JoinFilesInfo next;
    CFileJoinDlg locate(next, &store, box, nullptr);
    ASSERT_FALSE(locate.OpenedForm());
    std::vector<std::string> offered;
    offered.reserve(static_cast<size_t>(locate.folderCombo->count()));
    for (int i = 0; i < locate.folderCombo->count(); ++i) {
        offered.push_back(locate.folderCombo->itemText(i).toStdString());
    }
    EXPECT_EQ(offered, remembered);
}

TEST_F(JoinFilesDialogTest, TheRuleButtonTakesTheChosenRule)
{
    CFileJoinDlg dialog(request, nullptr, box, nullptr);
    // chooseRule stands in for the rule picker. The button stores the chosen rule in the request
    // and shows its description.
    dialog.chooseRule = [](CParsingRule& rule) {
        rule = kComma;
        return true;
    };
    dialog.ruleButton->click();
    EXPECT_EQ(request.rule, kComma);
    EXPECT_EQ(dialog.ruleEdit->text().toStdString(), kComma.GetDescription());
}

TEST(JoinRowsDialog, PreselectionPickedNamesAndTheRequest)
{
    TempFolder folder;
    platform::ScriptedMessageBox box;
    std::vector<JoinRowsOffer> offers(2);
    // Both files sit in the one temporary folder, and both offers carry the title "a.csv". A's
    // frozen first row ticks its header box.
    offers[0].document = {folder.File("a.csv", "k\n"), "a.csv", 5, 2, kComma, {}};
    offers[0].headerCells = {"Key", "Name, \"full\""};
    offers[0].freezeFirstRow = true;
    // selectedColumn is 1-based: 2 preselects the second name, "Name, \"full\"", and it becomes
    // match column 2 in the request.
    offers[0].selectedColumn = 2;
    offers[1].document = {folder.File("b.csv", "k\n"), "a.csv", 7, 3, kComma, {}};  // same title, other folder
    offers[1].headerCells = {"x", "x", "y"};

    FileInnerJoinInfo request;
    CFileInnerJoinDlg dialog(offers, request, box, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Join Matching Rows of Two Files"));
    EXPECT_EQ(dialog.okButton->text(), QStringLiteral("Join"));
    EXPECT_EQ(dialog.fileAList->currentIndex(), 0);
    EXPECT_EQ(dialog.fileBList->currentIndex(), 1);
    EXPECT_TRUE(dialog.headerABox->isChecked());
    EXPECT_TRUE(dialog.matchCaseBox->isChecked());
    // The preselected column's name holds a comma and quotes: picked from the list it is taken whole.
    EXPECT_EQ(dialog.columnsACombo->currentText(), QStringLiteral("Name, \"full\""));
    // B's header of duplicate names switches its combo to numbers and shows the warning.
    dialog.headerBBox->click();
    EXPECT_FALSE(dialog.duplicatesBLabel->isHidden());
    EXPECT_EQ(dialog.columnsBCombo->itemText(0), QStringLiteral("1"));
    dialog.columnsBCombo->setEditText(QStringLiteral("x"));
    dialog.resultEdit->setText(QStringLiteral("joined.csv"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(box.LastText().rfind("Valid column name or number required.", 0), 0u);

    // Column 3 is a number, so it is accepted for B. Unticking match case sets ignoreCase in the
    // request.
    dialog.columnsBCombo->setEditText(QStringLiteral("3"));
    dialog.unmatchedABox->setChecked(true);
    dialog.matchCaseBox->setChecked(false);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << box.LastText();
    EXPECT_EQ(dialog.FileA(), 0);
    EXPECT_EQ(dialog.FileB(), 1);
    EXPECT_EQ(request.file1MatchColumns, std::vector<int32_t>{2});
    EXPECT_EQ(request.file2MatchColumns, std::vector<int32_t>{3});
    EXPECT_EQ(request.file2Path, offers[1].document.path);
    EXPECT_TRUE(request.file1Header);
    EXPECT_TRUE(request.file2Header);
    EXPECT_TRUE(request.keepUnmatched1);
    EXPECT_TRUE(request.ignoreCase);
    // The bare name "joined.csv" is resolved into the folder of the listed files.
    EXPECT_EQ(request.resultPath, folder.File("joined.csv"));
}

}  // namespace
