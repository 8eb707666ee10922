// The join commands end to end: Join Files creates the placeholder output, its view runs the join and
// adopts the joined file; refusals come before anything is written; Join Files Currently Open passes the
// open files to the dialog; Join Matching Rows runs on file 1's document and opens its result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <functional>
#include <iterator>

#include "engine/document/document_pin.h"
#include "operations/join_files/join_files.h"
#include "operations/join_files/join_files_launch.h"
#include "operations/shared/file_op_records.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/command_actions.h"
#include "shell/join_commands.h"
#include "shell/main_frame.h"
#include "shell/qt_services.h"
#include "shell/ribbon_bar.h"
#include "shell/vantrel_view.h"
#include "shell/vantrel_view_join.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// The parsing rule carried by every join request in this file, built from its serialized text.
const CParsingRule kComma(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));

// Fills the records as the dialogs would, or drives the real join-rows form.
class DrivenJoinDialogs : public JoinDialogs {
public:
    // Records the request the command hands over, its mode and the paths of any files it already
    // holds, and then lets joinFiles give the answer. By default joinFiles cancels.
    bool EditJoinFiles(JoinFilesInfo& request) override
    {
        ++joinFilesRuns;
        seenMode = request.mode;
        seenPaths.clear();
        for (const auto& file : request.files) {
            seenPaths.push_back(file->path);
        }
        return joinFiles(request);
    }
    // Builds the real join-rows form with the current message box service and lets joinRows fill
    // its controls. It then clicks OK, so the form's own checks decide. The chosen files come back
    // as indexes into the offers through fileA and fileB.
    bool EditJoinRows(const std::vector<JoinRowsOffer>& offers, FileInnerJoinInfo& request, int& fileA,
                      int& fileB) override
    {
        CFileInnerJoinDlg dlg(offers, request, platform::CurrentMessageBoxService(), nullptr);
        joinRows(dlg);
        dlg.okButton->click();
        fileA = dlg.FileA();
        fileB = dlg.FileB();
        return dlg.result() == QDialog::Accepted;
    }

    std::function<bool(JoinFilesInfo&)> joinFiles = [](JoinFilesInfo&) { return false; };
    std::function<void(CFileInnerJoinDlg&)> joinRows = [](CFileInnerJoinDlg&) {};
    int joinFilesRuns = 0;
    int32_t seenMode = 0;
    std::vector<std::string> seenPaths;
};

// Rows("a", 3) gives "a1,10\r\na2,20\r\na3,30\r\n": two comma-separated columns, numbered from 1,
// with CRLF endings.
std::string Rows(const char* prefix, int count)
{
    std::string bytes;
    for (int i = 1; i <= count; ++i) {
        bytes += std::string(prefix) + std::to_string(i) + "," + std::to_string(i * 10) + "\r\n";
    }
    return bytes;
}

class JoinCommandsTest : public DocumentAppTest {
protected:
    JoinCommandsTest() : DocumentAppTest(EngineDocumentOpener()) {}

    void SetUp() override
    {
        DocumentAppTest::SetUp();
        // The Qt dispatcher is set before Start so that messages posted by background joins are
        // delivered. TearDown removes it only after the base teardown, so it stays in place while
        // the application is torn down.
        platform::SetMessageDispatcher(&dispatcher);
        ASSERT_TRUE(Start());
        Frame().resize(900, 600);
        Frame().show();
    }

    void TearDown() override
    {
        DocumentAppTest::TearDown();
        platform::SetMessageDispatcher(nullptr);
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = Path(name);
        // Binary mode keeps the "\r\n" endings byte for byte, so the later comparisons with Bytes
        // are exact.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The dialog's answer: these files, side by side or one above the other, into `target`.
    static std::function<bool(JoinFilesInfo&)> Join(const std::vector<std::string>& paths, int32_t mode,
                                                    const std::string& target)
    {
        return [paths, mode, target](JoinFilesInfo& request) {
            request.files.clear();
            for (const std::string& path : paths) {
                auto file = std::make_unique<CFileToJoinInfo>();
                file->path = path;
                // The file is opened at its end, so tellg gives its size in bytes, which is
                // recorded as the dialog would record it.
                file->size = static_cast<int64_t>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
                request.files.push_back(std::move(file));
            }
            request.mode = mode;
            request.rule = kComma;
            request.targetPath = target;
            return true;
        };
    }

    // The output of `target` once its join has ended with `rows` rows and every message is delivered;
    // null when that does not come.
    OpenDocument* WaitForJoinedOutput(const std::string& target, int32_t rows)
    {
        OpenDocument* output = nullptr;
        // Polls until the target's document exists, runs no operation and counts the expected
        // rows. It then processes Qt events and posted messages, so any completion the join posted
        // has run before the test asserts.
        const bool joined = WaitFor([&] {
            output = manager.FindDocumentByPath(target);
            return output != nullptr && output->OperationCode() == OP_NONE &&
                   output->Source()->Snapshot().rowCount == rows;
        });
        QApplication::processEvents();
        platform::DeliverPostedMessages();
        return joined ? output : nullptr;
    }

    void Run(int command)
    {
        // The commands are refreshed before the one asked for is executed through the frame's
        // actions.
        Frame().UpdateCommandUI();
        Frame().Actions()->Execute(command);
    }

    QtMessageDispatcher dispatcher;
    DrivenJoinDialogs dialogs;
    // Declared after `dialogs`, so it is destroyed first and `dialogs` outlives its use as the
    // installed dialogs.
    ScopedJoinDialogs scopedDialogs{&dialogs};
};

TEST_F(JoinCommandsTest, JoinFilesRunsInTheOutputsDocumentAndWarnsAfterASideBySideJoin)
{
    // Ten rows beside twelve: the output keeps 10 rows of 4 columns, and the two rows of b left
    // over bring the one warning kNotAllRowsJoined.
    const std::string a = Write("a.csv", Rows("a", 10));
    const std::string b = Write("b.csv", Rows("b", 12));
    const std::string out = Path("joined.csv");
    dialogs.joinFiles = Join({a, b}, kJoinHorizontally, out);
    Run(ids::ID_FILE_JOIN);
    EXPECT_EQ(dialogs.joinFilesRuns, 1);
    // Join Files hands the dialog a request with no files; the dialog supplies them.
    EXPECT_TRUE(dialogs.seenPaths.empty()) << "Join Files starts with no files";
    OpenDocument* output = nullptr;
    // The wait also needs the box, because in this run the warning is what shows the side-by-side
    // join has finished.
    ASSERT_TRUE(WaitFor([&] {
        output = manager.FindDocumentByPath(out);
        return output != nullptr && output->OperationCode() == OP_NONE && boxes.CallCount() > 0;
    })) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNotAllRowsJoined});
    // No join is left pending once the output's document has run it.
    EXPECT_EQ(app->settings.PendingJoin, nullptr);
    const GridDocSnapshot snapshot = output->Source()->Snapshot();
    EXPECT_EQ(snapshot.rowCount, 10);
    EXPECT_EQ(snapshot.columnCount, 4);
    // The first joined row is a's row followed by b's, with a comma between them: "a1,10,b1,10".
    EXPECT_EQ(Bytes(out).substr(0, 18), "a1,10,b1,10\r\na2,20");
    EXPECT_EQ(Bytes(a), Rows("a", 10)) << "inputs are untouched";
}

TEST_F(JoinCommandsTest, AVerticalJoinOfEqualFilesSaysNothing)
{
    // Three rows over three rows: 6 rows, a's bytes and then b's, and no message, since the
    // lengths match.
    const std::string a = Write("a.csv", Rows("a", 3));
    const std::string b = Write("b.csv", Rows("b", 3));
    const std::string out = Path("stacked.csv");
    dialogs.joinFiles = Join({a, b}, kJoinVertically, out);
    Run(ids::ID_FILE_JOIN);
    OpenDocument* output = WaitForJoinedOutput(out, 6);
    ASSERT_NE(output, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    EXPECT_EQ(Bytes(out), Rows("a", 3) + Rows("b", 3));
}

TEST_F(JoinCommandsTest, TheRibbonsJoinFilesItemRunsTheJoinInTheOutputsView)
{
    const std::string a = Write("a.csv", Rows("a", 2));
    const std::string b = Write("b.csv", Rows("b", 4));
    const std::string out = Path("pressed.csv");
    dialogs.joinFiles = Join({a, b}, kJoinVertically, out);
    // The item of the ribbon's Join drop-down, pressed as the user presses it.
    Frame().UpdateCommandUI();
    // aboutToShow is emitted so the drop-down fills its items as it does when opened. The item is
    // then found by the command id in its data.
    RibbonButton* join = Frame().Ribbon()->FindButton(ids::ID_FILE_JOIN);
    ASSERT_TRUE(join != nullptr && join->menu() != nullptr);
    emit join->menu()->aboutToShow();
    QAction* item = nullptr;
    for (QAction* action : join->menu()->actions()) {
        if (action->data().toInt() == ids::ID_FILE_JOIN) {
            item = action;
        }
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Join Files"));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(dialogs.joinFilesRuns, 1);
    OpenDocument* output = WaitForJoinedOutput(out, 6);
    ASSERT_NE(output, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    EXPECT_EQ(Bytes(out), Rows("a", 2) + Rows("b", 4));
    // The output's view started the join and finished it: nothing pending, the busy cursor gone.
    CVantrelView* view = nullptr;
    // The view showing the output's engine document is the one that ran the join. It ends with no
    // join pending and without the busy cursor.
    for (CVantrelView* candidate : Frame().findChildren<CVantrelView*>()) {
        if (candidate->EngineDocument() == &output->Doc()) {
            view = candidate;
        }
    }
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->Join().Pending());
    EXPECT_NE(view->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(view->Snapshot().rowCount, 6);
}

TEST_F(JoinCommandsTest, AnOpenOutputOrAnInputAsOutputIsRefusedBeforeWriting)
{
    const std::string a = Write("a.csv", Rows("a", 3));
    const std::string b = Write("b.csv", Rows("b", 3));
    const std::string openBytes = Rows("o", 4);
    OpenDocument* open = OpenAndScan("open.csv", openBytes);
    ASSERT_NE(open, nullptr);
    // "sub/../open.csv" names the open file under another spelling. "sub" is created so that
    // spelling resolves, and the refusal has to compare the files themselves, not the text.
    const std::string respelt = Path("sub/../open.csv");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("sub"))));
    struct Case {
        std::string target;
        std::string message;
    };
    // Two cases: a target that is an open document gets the "Unable to create join file" message,
    // and "./b.csv", an input, gets the same-as-input message. Neither case leaves a join pending.
    const std::vector<Case> cases = {
        {respelt,
         "Unable to create join file: \n" + respelt + "\n\nIf the file is open, please close it and try again."},
        {Path("./b.csv"), "Result file name cannot be the same as one of the files in the list of files to join."},
    };
    for (const Case& c : cases) {
        boxes.Clear();
        dialogs.joinFiles = Join({a, b}, kJoinVertically, c.target);
        Run(ids::ID_FILE_JOIN);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.message}) << c.target;
        EXPECT_EQ(app->settings.PendingJoin, nullptr) << c.target;
    }
    // After both refusals the open file and b are unchanged and the open document runs nothing.
    EXPECT_EQ(Bytes(open->PathName()), openBytes);
    EXPECT_EQ(Bytes(b), Rows("b", 3));
    EXPECT_EQ(open->OperationCode(), OP_NONE);
}

TEST_F(JoinCommandsTest, JoinFilesCurrentlyOpenOffersTheOpenFiles)
{
    boxes.Clear();
    // With no files open the command refuses before the dialog is shown, so joinFilesRuns stays 0.
    Run(ids::ID_FILE_JOIN_OPENED);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Open at least two files to join."});
    EXPECT_EQ(dialogs.joinFilesRuns, 0);

    OpenDocument* a = OpenAndScan("a.csv", Rows("a", 3));
    OpenDocument* b = OpenAndScan("b.csv", Rows("b", 3));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // An unsaved change in any open file refuses the command. The flag is cleared again for the
    // next step.
    b->SetModifiedFlag(true);
    boxes.Clear();
    Run(ids::ID_FILE_JOIN_OPENED);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Unable to join opened files.\nAt least one file has been "
                                                      "modified but not saved."});
    b->SetModifiedFlag(false);

    dialogs.joinFiles = [](JoinFilesInfo&) { return false; };  // cancelled: nothing is written
    boxes.Clear();
    Run(ids::ID_FILE_JOIN_OPENED);
    EXPECT_EQ(dialogs.joinFilesRuns, 1);
    // The opened files reach the dialog in the order they were opened, with mode
    // kJoinBothDirections. Cancelling writes nothing and shows no box.
    EXPECT_EQ(dialogs.seenMode, kJoinBothDirections);
    EXPECT_EQ(dialogs.seenPaths, (std::vector<std::string>{a->PathName(), b->PathName()}));
    EXPECT_EQ(boxes.CallCount(), 0u);
}

TEST_F(JoinCommandsTest, JoinMatchingRowsOpensItsResult)
{
    // a has keys 1, 2 and 3, and b has keys 3 and 1. With a as file A, b as file B and column 1 as
    // the key of both, keys 1 and 3 match. The rows keep a's order, with b's second column
    // appended: "1,x,A\r\n3,z,C\r\n".
    OpenDocument* a = OpenAndScan("a.csv", "1,x\r\n2,y\r\n3,z\r\n");
    OpenDocument* b = OpenAndScan("b.csv", "3,C\r\n1,A\r\n");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::string result = Path("matched.csv");
    dialogs.joinRows = [&](CFileInnerJoinDlg& dlg) {
        dlg.fileAList->setCurrentIndex(0);
        dlg.OnFileA();
        dlg.fileBList->setCurrentIndex(1);
        dlg.OnFileB();
        dlg.columnsACombo->setEditText(QStringLiteral("1"));
        dlg.columnsBCombo->setEditText(QStringLiteral("1"));
        dlg.resultEdit->setText(QString::fromStdString(result));
    };
    boxes.Clear();
    Frame().UpdateCommandUI();
    // The command is run from b's document, yet the wait watches a's operation code, because a is
    // chosen as file A in the form.
    ASSERT_TRUE(b->Commands().Run(ids::ID_FILE_JOIN_INNER));
    OpenDocument* opened = nullptr;
    // The wait also ends on any message, so a refusal fails at once with its text instead of
    // running out of time.
    ASSERT_TRUE(WaitFor([&] {
        opened = manager.FindDocumentByPath(result);
        return (opened != nullptr && opened->Source()->Snapshot().scanComplete &&
                a->Doc().operationCode.load() == OP_NONE) ||
               boxes.CallCount() > 0;
    }));
    ASSERT_NE(opened, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    EXPECT_EQ(Bytes(result), "1,x,A\r\n3,z,C\r\n");
}

TEST_F(JoinCommandsTest, AFileChangedWhileTheDialogIsOpenIsNotJoined)
{
    OpenDocument* a = OpenAndScan("a.csv", "1,x\r\n2,y\r\n");
    OpenDocument* b = OpenAndScan("b.csv", "1,A\r\n2,B\r\n");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::string result = Path("matched.csv");
    dialogs.joinRows = [&](CFileInnerJoinDlg& dlg) {
        dlg.columnsACombo->setEditText(QStringLiteral("1"));
        dlg.columnsBCombo->setEditText(QStringLiteral("1"));
        dlg.resultEdit->setText(QString::fromStdString(result));
        // b becomes modified after the form has offered it. The command must check the files again
        // after OK: it refuses with b's name, starts nothing on a and writes no result.
        b->SetModifiedFlag(true);  // what a completion running under the modal dialog could do
    };
    boxes.Clear();
    ASSERT_TRUE(a->Commands().Run(ids::ID_FILE_JOIN_INNER));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Unable to use file:\n" + b->PathName() +
                                                      "\n\nThe file was closed, modified or is busy."});
    EXPECT_EQ(a->Doc().operationCode.load(), OP_NONE);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(result)));
}

// A join's result named as an open file that a run of another document reads is refused before anything
// is written: the run would find the file it reads replaced.
TEST_F(JoinCommandsTest, AJoinOfMatchingRowsKeepsItsResultOffABusyOpenFile)
{
    OpenDocument* a = OpenAndScan("a.csv", "1,x\r\n2,y\r\n");
    OpenDocument* b = OpenAndScan("b.csv", "1,A\r\n2,B\r\n");
    const std::string busyBytes = "9,q\r\n";
    OpenDocument* busy = OpenAndScan("busy.csv", busyBytes);
    ASSERT_TRUE(a != nullptr && b != nullptr && busy != nullptr);
    // The pin on busy's document stands for another run reading that file, and holds it for the
    // rest of the test.
    const DocumentPin otherRun(busy->Doc());
    dialogs.joinRows = [&](CFileInnerJoinDlg& dlg) {
        dlg.columnsACombo->setEditText(QStringLiteral("1"));
        dlg.columnsBCombo->setEditText(QStringLiteral("1"));
        dlg.resultEdit->setText(QString::fromStdString(busy->PathName()));
    };
    boxes.Clear();
    // The overwrite question is answered yes, so the refusal that follows comes from the busy
    // check and not from the user.
    boxes.PushAnswer(platform::IDYES);  // "busy.csv already exists. Do you want to replace it?"
    ASSERT_TRUE(a->Commands().Run(ids::ID_FILE_JOIN_INNER));
    ASSERT_FALSE(boxes.Texts().empty());
    EXPECT_EQ(boxes.LastText(), "The result file cannot be \"" + busy->PathName() +
                                    "\", which this operation reads or which is open with unsaved changes or busy.");
    EXPECT_EQ(a->Doc().operationCode.load(), OP_NONE);
    EXPECT_EQ(b->Doc().operationCode.load(), OP_NONE);
    EXPECT_EQ(Bytes(busy->PathName()), busyBytes);
}

}  // namespace
