// A document's file changed by another program while the document is open in the program's window, met
// as the user meets it: by moving through the grid with the keys and by saving.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "engine/document/vantrel_doc.h"
#include "platform/clipboard.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/ribbon_bar.h"
#include "shell/vantrel_view.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// A header and `rows` - 1 rows of "<row>,<tag> <row>,<row * 7>", about 20 bytes a row.
std::string Orders(int rows, const std::string& tag)
{
    std::string bytes = "Id,Name,Amount\n";
    for (int r = 1; r < rows; ++r) {
        bytes += std::to_string(r) + "," + tag + " " + std::to_string(r) + "," + std::to_string(r * 7) + "\n";
    }
    return bytes;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scripted answers, given only after the window went on behind the box for a while as it does behind
// a modal one: painting its grid and taking the messages posted to it.
class AnswersAfterAWhile : public platform::MessageBoxService {
public:
    AnswersAfterAWhile(platform::ScriptedMessageBox& answers, CMainFrame& window) : answers_(answers), window_(window)
    {
    }
    int MessageBox(const std::string& text, unsigned flags, const std::string& caption) override
    {
        for (int i = 0; i < 20; ++i) {
            window_.update();
            QApplication::processEvents();
            QTest::qWait(5);
        }
        return answers_.MessageBox(text, flags, caption);
    }

private:
    platform::ScriptedMessageBox& answers_;
    CMainFrame& window_;
};

class FileChangedOnDiskTest : public EngineAppTest {
protected:
    // Starts the program in an active 1366 x 768 window with `bytes` open as `name` and read whole.
    bool StartWith(const std::string& name, const std::string& bytes)
    {
        if (!Start()) {
            return false;
        }
        Frame().resize(1366, 768);
        Frame().show();
        document = OpenAndScan(name, bytes);
        if (document == nullptr) {
            return false;
        }
        Frame().activateWindow();
        if (!QTest::qWaitForWindowActive(&Frame())) {
            return false;
        }
        View()->setFocus();
        QApplication::processEvents();
        return QApplication::focusWidget() == View();
    }

    CVantrelView* View() { return manager.GridHost()->ActiveGridView(); }

    // Types `text` over the current cell, each key where the keyboard is (the first starts the edit), and
    // commits it with Enter.
    static void TypeIntoCell(const std::string& text)
    {
        for (const char ch : text) {
            QTest::keyClick(QApplication::focusWidget(), ch);
            QApplication::processEvents();
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
    }

    OpenDocument* document = nullptr;
};

}  // namespace

// Another program rewrites the open file in place while it holds an edit; the user goes to the end of the
// grid and back without leaving it. The program asks before it reads the file again; No keeps the edit
// and the document as it was, and Ctrl+S then says why it cannot save instead of writing the edit into the
// other program's rows.
TEST_F(FileChangedOnDiskTest, AFileRewrittenInPlaceIsAskedAboutWhenTheGridMeetsItAndNotSavedOver)
{
    constexpr int kRows = 400000;
    ASSERT_TRUE(StartWith("open.csv", Orders(kRows, "name")));
    const std::string path = Path("open.csv");
    CVantrelDoc& doc = document->Doc();
    DocumentGridSource& source = *document->Source();
    View()->GoToCell({2, 6});
    TypeIntoCell("edited");
    ASSERT_EQ(CellText(source, 2, 6), "edited");
    ASSERT_TRUE(doc.IsModified());

    const std::string other = Orders(300000, "other program's");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);  // the same file, as `cat other > open` does
        out << other;
    }
    boxes.SetDefaultAnswer(platform::IDNO);
    {
        // The grid goes on painting the rows it cannot read while the question is up.
        AnswersAfterAWhile modal(boxes, Frame());
        platform::ScopedMessageBoxService modalBoxes(&modal);
        Press(Qt::Key_End, Qt::ControlModifier);
        Press(Qt::Key_Home, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0; })) << "nothing asked";
        Press(Qt::Key_End, Qt::ControlModifier);
        QTest::qWait(50);
    }
    EXPECT_EQ(boxes.LastText().rfind("open.csv has been changed by another program.\n\nRead it again?", 0), 0u)
        << boxes.LastText();
    Press(Qt::Key_End, Qt::ControlModifier);
    Press(Qt::Key_Home, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(boxes.CallCount(), 1u) << "asked again: " << boxes.LastText();
    EXPECT_EQ(source.Snapshot().rowCount, kRows) << "not read again";
    EXPECT_TRUE(doc.overlay.HasEdits());
    EXPECT_TRUE(doc.IsModified());

    boxes.SetDefaultAnswer(platform::IDOK);
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(boxes.CallCount(), 2u);
    EXPECT_EQ(boxes.LastText(),
              "open.csv has been changed by another program since it was read.\n\nIt cannot be saved: the rows it "
              "was read with are no longer in the file.");
    EXPECT_EQ(doc.operationCode.load(), OP_NONE);
    EXPECT_EQ(FileBytes(path), other) << "the other program's file is as it wrote it";
    EXPECT_TRUE(doc.IsModified());
}

// The open file moved away by another program: Ctrl+S says so and offers Save As, and the file saved
// there holds every row of the file as it was read, rows the grid never showed included, with the edit.
TEST_F(FileChangedOnDiskTest, SaveOfAFileMovedAwayOffersSaveAsAndWritesEveryRowWithTheEdit)
{
    constexpr int kRows = 400000;
    const std::string bytes = Orders(kRows, "name");
    ASSERT_TRUE(StartWith("moving.csv", bytes));
    const std::string path = Path("moving.csv");
    View()->GoToCell({2, 6});
    TypeIntoCell("edited");
    ASSERT_EQ(std::rename(path.c_str(), Path("moved away.csv").c_str()), 0);

    const std::string target = Path("saved here.csv");
    bool dialogShown = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        dialogShown = true;
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        name->setFocus();
        name->setText(QString::fromStdString(target));
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    boxes.SetDefaultAnswer(platform::IDOK);
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dialogShown);
    ASSERT_GE(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText(),
              "moving.csv has been deleted, moved or replaced by another program since it was read.\n\nChoose where "
              "to save it.");
    ASSERT_TRUE(WaitFor([&] { return !document->Doc().IsModified() && document->Doc().operationCode == OP_NONE; }));
    std::string expected = bytes;
    const size_t row6 = expected.find("\n5,name 5,") + 1;
    expected.replace(expected.find("name 5", row6), 6, "edited");
    EXPECT_EQ(FileBytes(target), expected);
    EXPECT_EQ(document->PathName(), target);
}

namespace {

// Gives the window the focus again after the user was elsewhere, as a click back into it does: the grid
// looks at its file on disk (the two seconds since the last look taken as past).
void RefocusGrid(CVantrelView* view, CVantrelDoc& doc)
{
    doc.lastDiskCheck = CVantrelDoc::kLastDiskCheckInitial;
    view->clearFocus();
    QApplication::processEvents();
    view->setFocus();
    QApplication::processEvents();
    QTest::qWait(20);
    QApplication::processEvents();
}

// `bytes` with the Name of data row `row` (a row of Orders) replaced by `text`.
std::string WithName(std::string bytes, int row, const std::string& text)
{
    const std::string lead = "\n" + std::to_string(row) + ",";
    const size_t start = bytes.find(lead) + lead.size();
    return bytes.replace(start, bytes.find(',', start) - start, text);
}

// `bytes` (rows of Orders) with every Name from the first "`from` " on capitalized, each row where it was.
std::string Capitalized(std::string bytes, const std::string& from = "name ")
{
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find("name ", at + 1)) {
        bytes[at] = 'N';
    }
    return bytes;
}

// Writes `bytes` into the file at `path` itself and puts its access and modification times back, as a
// program covering its tracks does: only the change time moves.
void RewriteKeepingTimes(const std::string& path, const std::string& bytes)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

// Another program touches the open file (its modification time moves, not a byte) or changes its mode
// while it holds an edit: going back to the window asks nothing, and Ctrl+S saves the edit over it, the
// file keeping its mode.
TEST_F(FileChangedOnDiskTest, AfterATouchOrAChmodCtrlSSavesTheEdit)
{
    for (const bool chmodded : {false, true}) {
        SCOPED_TRACE(chmodded ? "chmod" : "touch");
        boxes.Clear();
        const std::string name = chmodded ? "chmodded.csv" : "touched.csv";
        const std::string bytes = Orders(200000, "name");
        // The second file opens in the window the first started.
        ASSERT_TRUE(chmodded ? (document = OpenAndScan(name, bytes)) != nullptr : StartWith(name, bytes));
        View()->setFocus();
        const std::string path = Path(name);
        View()->GoToCell({2, 6});
        TypeIntoCell("edited");
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        if (chmodded) {
            ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        } else {
            const struct timespec later[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
        }
        RefocusGrid(View(), document->Doc());
        Press(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
        boxes.SetDefaultAnswer(platform::IDOK);
        Press(Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return !document->Doc().IsModified() && document->Doc().operationCode == OP_NONE; }))
            << boxes.LastText();
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
        EXPECT_EQ(FileBytes(path), WithName(bytes, 5, "edited"));
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        // The save keeps the mode the file has now: the one chmod gave it, or the one it had all along.
        EXPECT_EQ(status.st_mode & 0777, chmodded ? 0600u : before.st_mode & 0777);
    }
}

// Another program appends rows to the open file while it holds an edit: nothing is asked and the edit
// stays; Ctrl+S says why it does not save over the file and offers Save As, whose file holds every row as
// it was read with the edit, and the appended rows stay in the file they were added to.
TEST_F(FileChangedOnDiskTest, RowsAddedByAnotherProgramSendCtrlSToSaveAs)
{
    const std::string bytes = Orders(200000, "name");
    ASSERT_TRUE(StartWith("log.csv", bytes));
    const std::string path = Path("log.csv");
    View()->GoToCell({2, 6});
    TypeIntoCell("edited");
    std::ofstream(path, std::ios::binary | std::ios::app) << "400000,appended,row\n";
    RefocusGrid(View(), document->Doc());
    Press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    EXPECT_EQ(CellText(*document->Source(), 2, 6), "edited");

    const std::string target = Path("saved rows.csv");
    bool dialogShown = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogShown = true;
        dialog->selectFile(QString::fromStdString(target));
        static_cast<QDialog*>(dialog)->accept();
    });
    boxes.SetDefaultAnswer(platform::IDOK);
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dialogShown);
    ASSERT_GE(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText(),
              "log.csv has grown since it was read: another program wrote to it.\n\nSaving over it would drop "
              "what that program wrote. Choose where to save it.");
    ASSERT_TRUE(WaitFor([&] { return !document->Doc().IsModified() && document->Doc().operationCode == OP_NONE; }))
        << boxes.LastText();
    EXPECT_EQ(FileBytes(target), WithName(bytes, 5, "edited"));
    EXPECT_EQ(FileBytes(path), bytes + "400000,appended,row\n");
}

// Another program rewrites the open file in place, as many bytes with every row where it was (a
// same-length rewrite, its modification time put back), or cuts it shorter; the user answers No. The rows
// the grid showed before are never shown from the new bytes: the grid leaves them empty under a note that
// says why, the question says what No keeps, and Ctrl+S is refused.
TEST_F(FileChangedOnDiskTest, RowsThatNoLongerFitAreShownNowhereAndNotSavedOver)
{
    for (const bool shorter : {false, true}) {
        SCOPED_TRACE(shorter ? "cut shorter" : "same length");
        boxes.Clear();
        const std::string name = shorter ? "shorter.csv" : "same.csv";
        const std::string bytes = Orders(200000, "name");
        if (shorter) {
            document = OpenAndScan(name, bytes);
            ASSERT_NE(document, nullptr);
            View()->setFocus();
        } else {
            ASSERT_TRUE(StartWith(name, bytes));
        }
        const std::string path = Path(name);
        View()->GoToCell({2, 6});
        TypeIntoCell("edited");
        Press(Qt::Key_End, Qt::ControlModifier);
        ASSERT_TRUE(View()->UnreadNoteRect().IsEmpty());
        // Cut shorter, or the last rows' names changed with their lengths kept.
        const std::string other = shorter ? Orders(1000, "name") : Capitalized(bytes, "name 1999");
        RewriteKeepingTimes(path, other);

        boxes.SetDefaultAnswer(platform::IDNO);
        RefocusGrid(View(), document->Doc());
        Press(Qt::Key_Up);
        ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0; })) << "nothing asked";
        EXPECT_NE(boxes.LastText().find("No keeps this window with its edits"), std::string::npos) << boxes.LastText();
        View()->repaint();
        EXPECT_FALSE(View()->UnreadNoteRect().IsEmpty()) << "no word why the last rows are empty";
        EXPECT_TRUE(View()->CurrentCellText().isEmpty()) << View()->CurrentCellText().toStdString();
        const size_t asked = boxes.CallCount();

        boxes.SetDefaultAnswer(platform::IDOK);
        Press(Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(boxes.CallCount(), asked + 1);
        EXPECT_NE(boxes.LastText().find("It cannot be saved"), std::string::npos) << boxes.LastText();
        EXPECT_EQ(FileBytes(path), other);
        EXPECT_TRUE(document->Doc().IsModified());
    }
}

// Another program rewrites the open file in place at the same size, its times put back, while it holds an
// edit; the rows the grid meets next do not fit, and the user answers No long after the box appeared. The
// answer holds: the focus given away and back, a switch to another tab and back and the changed rows shown
// again ask nothing more. The edited cell still shows in the grid and in the pane, Ctrl+C copies it, and
// Ctrl+S is refused with its reason.
TEST_F(FileChangedOnDiskTest, ALateNoHoldsThroughTheFocusTabsAndTheChangedRows)
{
    const std::string bytes = Orders(200000, "name");
    ASSERT_TRUE(StartWith("open.csv", bytes));
    OpenDocument* first = document;
    CVantrelDoc& doc = first->Doc();
    const std::string path = Path("open.csv");
    View()->GoToCell({2, 6});
    TypeIntoCell("edited");
    ASSERT_NE(OpenAndScan("second.csv", Orders(10, "b")), nullptr);
    auto* tabs = Frame().MdiArea()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    const auto clickTab = [&](int index) {
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
        return WaitFor([&] { return tabs->currentIndex() == index && View() != nullptr && View()->hasFocus(); });
    };
    ASSERT_TRUE(clickTab(0));
    ASSERT_EQ(View()->Document(), first->Source());

    const std::string other = Capitalized(bytes);
    RewriteKeepingTimes(path, other);

    boxes.SetDefaultAnswer(platform::IDNO);
    RefocusGrid(View(), doc);
    Press(Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0; })) << "nothing asked";
    EXPECT_EQ(boxes.LastText().rfind("open.csv has been changed by another program.\n\nRead it again?", 0), 0u)
        << boxes.LastText();
    EXPECT_NE(boxes.LastText().find("No keeps this window with its edits"), std::string::npos) << boxes.LastText();

    // The answer came late: the 2 seconds after it are long past when the user goes on.
    doc.lastDiskAnswer = CVantrelDoc::kLastDiskCheckInitial;
    RefocusGrid(View(), doc);
    doc.lastDiskCheck = CVantrelDoc::kLastDiskCheckInitial;
    ASSERT_TRUE(clickTab(1));
    ASSERT_TRUE(clickTab(0));
    Press(Qt::Key_End, Qt::ControlModifier);
    Press(Qt::Key_Home, Qt::ControlModifier);
    View()->GoToCell({2, 6});
    View()->repaint();
    QTest::qWait(50);
    QApplication::processEvents();
    EXPECT_EQ(boxes.CallCount(), 1u) << "asked again: " << boxes.LastText();
    EXPECT_TRUE(doc.overlay.HasEdits());
    EXPECT_EQ(first->Source()->Snapshot().rowCount, 200000) << "read again";
    EXPECT_FALSE(View()->UnreadNoteRect().IsEmpty()) << "no word why the rows are empty";
    EXPECT_EQ(View()->CurrentCellText().toStdString(), "edited") << "the edit is not shown";
    EXPECT_EQ(manager.GridHost()->CellEditText().toStdString(), "edited") << "the pane does not hold the edit";

    platform::MemoryClipboard clipboard;
    platform::SetClipboard(&clipboard);
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return clipboard.GetText() == "edited"; }))
        << clipboard.GetText() << " / " << boxes.LastText();
    platform::SetClipboard(nullptr);
    EXPECT_EQ(boxes.CallCount(), 1u) << boxes.LastText();

    boxes.SetDefaultAnswer(platform::IDOK);
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(boxes.CallCount(), 2u);
    EXPECT_EQ(boxes.LastText(),
              "open.csv has been changed by another program since it was read.\n\nIt cannot be saved: the rows it "
              "was read with are no longer in the file.");
    EXPECT_EQ(FileBytes(path), other);
    EXPECT_TRUE(doc.IsModified());
}

namespace {

// Answers every file dialog the program opens, in turn, with `answer` (given the dialog's place in the
// order, from 0), watching for them while the test goes on.
class FileDialogs {
public:
    explicit FileDialogs(std::function<void(QFileDialog&, int)> answer) : answer_(std::move(answer))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog->property("answered").toBool()) {
                return;
            }
            dialog->setProperty("answered", true);
            answer_(*dialog, shown++);
        });
        timer_.start();
    }

    int shown = 0;

private:
    std::function<void(QFileDialog&, int)> answer_;
    QTimer timer_;
};

}  // namespace

// Save As to the name of a file another program added rows to says why it does not write there, and asks
// where else, as Ctrl+S does; the file saved there holds every row as read with the edit.
TEST_F(FileChangedOnDiskTest, SaveAsToTheNameOfAGrownFileAsksWhereElse)
{
    const std::string bytes = Orders(20000, "name");
    ASSERT_TRUE(StartWith("log.csv", bytes));
    const std::string path = Path("log.csv");
    View()->GoToCell({2, 6});
    TypeIntoCell("edited");
    std::ofstream(path, std::ios::binary | std::ios::app) << "400000,appended,row\n";
    RefocusGrid(View(), document->Doc());

    const std::string target = Path("elsewhere.csv");
    FileDialogs dialogs([&](QFileDialog& dialog, int shown) {
        // Typed into the name box and taken with Enter, as the user does: a name selected in the list of a
        // folder still being read may not be taken yet.
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        name->setFocus();
        name->setText(QString::fromStdString(shown == 0 ? path : target));
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog.isVisible()) {
            dialog.reject();
        }
    });
    boxes.SetDefaultAnswer(platform::IDOK);
    Frame().UpdateCommandUI();
    RibbonButton* saveAs = Frame().Ribbon()->FindButton(ids::ID_FILE_SAVE_AS);
    ASSERT_NE(saveAs, nullptr);
    saveAs->click();
    ASSERT_TRUE(WaitFor([&] { return !document->Doc().IsModified() && document->Doc().operationCode == OP_NONE; }))
        << boxes.LastText();
    EXPECT_EQ(dialogs.shown, 2) << "not asked where else";
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_NE(boxes.LastText().find("log.csv has grown since it was read"), std::string::npos) << boxes.LastText();
    EXPECT_EQ(FileBytes(target), WithName(bytes, 5, "edited"));
    EXPECT_EQ(FileBytes(path), bytes + "400000,appended,row\n");
}

// Another program rewrites the open file longer, other rows in place of the ones read. Ctrl+S before the grid
// read a row of it: one box at a time, never a question over another box or dialog. It says the file has
// grown and asks where else to save it; the grid meets the changed rows behind the dialog, and the question
// about them comes only once the dialog is closed.
TEST_F(FileChangedOnDiskTest, AFileRewrittenLongerGivesOneBoxAtATime)
{
    ASSERT_TRUE(StartWith("longer.csv", Orders(200000, "name")));
    const std::string path = Path("longer.csv");
    View()->GoToCell({2, 6});
    TypeIntoCell("edited");
    const std::string other = Orders(210000, "other program's");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << other;
    }

    size_t boxesWhileDialogUp = 0;
    FileDialogs dialogs([&](QFileDialog& dialog, int) {
        // The grid behind the dialog paints the rows it cannot read.
        for (int i = 0; i < 10; ++i) {
            View()->update();
            QApplication::processEvents();
            QTest::qWait(10);
        }
        boxesWhileDialogUp = boxes.CallCount();
        dialog.reject();
    });
    boxes.SetDefaultAnswer(platform::IDNO);
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return dialogs.shown == 1; }));
    EXPECT_EQ(boxesWhileDialogUp, 1u) << boxes.LastText();
    ASSERT_GE(boxes.CallCount(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("longer.csv has grown since it was read"), std::string::npos) << boxes.Texts()[0];
    View()->update();
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() == 2; })) << "the changed rows were never asked about";
    EXPECT_EQ(boxes.LastText().rfind("longer.csv has been changed by another program.", 0), 0u) << boxes.LastText();
    EXPECT_EQ(FileBytes(path), other);
    EXPECT_TRUE(document->Doc().overlay.HasEdits());
}

// Another program rewrites the open file in place at the same size while the user stands far down it with
// nothing edited: the rows met next do not fit, and the file is read again without a question. The view
// stays where the user was once the scan has counted the rows there again, on the same current cell, and
// the Edit Cell Content pane shows that cell's new text.
TEST_F(FileChangedOnDiskTest, AFileReadAgainKeepsTheViewOnTheRowTheUserWasOn)
{
    const std::string bytes = Orders(300000, "name");
    ASSERT_TRUE(StartWith("far.csv", bytes));
    const std::string path = Path("far.csv");
    CVantrelDoc& doc = document->Doc();
    View()->GoToCell({2, 250000});
    QApplication::processEvents();
    ASSERT_EQ(View()->CurrentCellText().toStdString(), "name 249999");

    RewriteKeepingTimes(path, Capitalized(bytes));
    const uint64_t readBefore = doc.context.captures;
    RefocusGrid(View(), doc);
    View()->repaint();
    ASSERT_TRUE(WaitFor([&] { return doc.context.captures > readBefore; })) << "the file was not read again";
    // The scan's reports bring the view back as they are taken.
    ASSERT_TRUE(WaitFor([&] {
        View()->repaint();
        return document->Source()->Snapshot().scanComplete && View()->IsCellVisible({2, 250000}, false);
    })) << "the view stands at row "
        << View()->FirstVisibleRow() << " of " << document->Source()->Snapshot().rowCount;
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    EXPECT_EQ(View()->CurrentCellText().toStdString(), "Name 249999")
        << "unread from row " << View()->UnreadNoteRect().top << ", mismatch " << doc.indexMismatchFound.load()
        << ", read " << doc.context.captures - readBefore << " times";
    EXPECT_EQ(manager.GridHost()->CellEditText().toStdString(), "Name 249999");
}
