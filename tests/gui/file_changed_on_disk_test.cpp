// A document's file changed by another program while the document is open in the program's window, met
// as the user meets it: by moving through the grid with the keys and by saving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/document/vantrel_doc.h"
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

    // A key pressed where the keyboard is, as the window delivers it (shortcuts first), once the
    // commands' states are up to date as the idle update has them.
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Frame().UpdateCommandUI();
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, mods);
        QApplication::processEvents();
    }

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
