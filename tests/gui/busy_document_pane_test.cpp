// The Edit Cell Content pane while a run works on its document, driven with keys as a user types: it is
// read-only, the status bar says why, the typed text stays, and nothing is lost once the run has ended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/document/vantrel_doc.h"
#include "platform/ids.h"
#include "platform/replacing_file.h"
#include "shell/cell_edit_pane.h"
#include "shell/command_actions.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/vantrel_view.h"
#include "shell/vantrel_view_copy_to_file.h"
#include "tests/gui/document_app_fixture.h"
#include "tests/gui/held_replacement.h"

namespace {

class BusyDocumentPaneTest : public EngineAppTest {
protected:
    void SetUp() override
    {
        EngineAppTest::SetUp();
        ASSERT_TRUE(Start());
        Frame().resize(1000, 700);
        Frame().show();
    }

    CellEditBox& Box() { return *Frame().CellEditor(); }
    CVantrelView* View() { return manager.GridHost()->ActiveGridView(); }

    static void Key(QWidget* widget, int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
    }

    // Clicks a cell of the active view, then types `text` as a user does: the first character on the grid,
    // which hands it to the pane, the rest into the pane.
    void TypeIntoCell(int32_t column, int32_t row, const QString& text)
    {
        CVantrelView* view = View();
        view->repaint();
        const GridRect cell = view->GetCellRect(column, row);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
        view->repaint();
        for (qsizetype i = 0; i < text.size(); ++i) {
            Key(i == 0 ? static_cast<QWidget*>(view) : &Box(), text[i].toUpper().unicode(), text.mid(i, 1));
        }
    }

    // A typed character and Enter, both refused while the document is busy: the pane keeps `kept`, and
    // the status bar names the reason.
    void ExpectTypingAndEnterRefused(const QString& kept)
    {
        Key(&Box(), Qt::Key_X, QStringLiteral("x"));
        Key(&Box(), Qt::Key_Backspace);
        Key(&Box(), Qt::Key_Return);
        EXPECT_TRUE(Box().isReadOnly());
        EXPECT_EQ(Box().CellText(), kept) << "the pane keeps the typed text";
        EXPECT_EQ(Frame().StatusText().toStdString(), kBusyWithOperationText);
    }

    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::string Cell(OpenDocument& document, int32_t column, int32_t row)
    {
        return CellText(*document.Source(), column, row);
    }

    // The title of the active document window.
    QString Title()
    {
        QMdiSubWindow* window = Frame().MdiArea()->currentSubWindow();
        return window != nullptr ? window->windowTitle() : QString();
    }
};

// The fault a user met: edit a cell, save, and type a second edit into the pane while the save runs. The
// save writes the edits it found at its start and drops every edit when it ends, so an edit taken meanwhile
// was shown, then silently gone. The pane refuses it instead, keeps it, and Enter stores it after the save.
TEST_F(BusyDocumentPaneTest, ASaveTakesNoEditFromThePaneAndLosesNone)
{
    const std::string path = Path("late.csv");
    OpenDocument* document = OpenAndScan("late.csv", "Id,Name\r\n1,one\r\n2,two\r\n3,three\r\n");
    ASSERT_NE(document, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    TypeIntoCell(2, 2, QStringLiteral("First"));
    Key(&Box(), Qt::Key_Return);
    ASSERT_EQ(Cell(*document, 2, 2), "First");
    ASSERT_EQ(document->Source()->Selection(), (GridCellArea{2, 3, 2, 3}));
    TypeIntoCell(2, 3, QStringLiteral("Late"));
    ASSERT_EQ(Box().CellText(), QStringLiteral("Late"));

    HeldReplacement held("late.csv");
    const platform::ScopedDefaultReplacingFileCalls calls(&held);
    Frame().UpdateCommandUI();
    QAction* save = Frame().Actions()->Action(ids::ID_FILE_SAVE);
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    ASSERT_TRUE(WaitFor([&] { return held.Reached(); }));

    ExpectTypingAndEnterRefused(QStringLiteral("Late"));
    EXPECT_EQ(Cell(*document, 2, 3), "two");
    EXPECT_EQ(document->Source()->Selection(), (GridCellArea{2, 3, 2, 3})) << "the current cell stays";
    EXPECT_EQ(document->Doc().overlay.EditedRowCount(), 1u);

    held.Release();
    ASSERT_TRUE(WaitFor([&] { return !document->IsModified() && document->Doc().BusyReason() == nullptr; }))
        << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    EXPECT_EQ(Bytes(path), "Id,Name\r\n1,First\r\n2,two\r\n3,three\r\n");
    EXPECT_EQ(Cell(*document, 2, 3), "two");
    EXPECT_FALSE(Title().endsWith(QStringLiteral(" *"))) << Title().toStdString();
    EXPECT_EQ(Box().CellText(), QStringLiteral("Late")) << "the saved file's repaint leaves the typed text";

    // Once the save has ended, Enter stores what the pane kept.
    Key(&Box(), Qt::Key_Return);
    EXPECT_FALSE(Box().isReadOnly());
    EXPECT_EQ(Cell(*document, 2, 3), "Late");
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(Title().endsWith(QStringLiteral(" *"))) << Title().toStdString();
    EXPECT_EQ(boxes.CallCount(), 0u) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
}

// Copy to File reads the edits as it writes, from the launch to the end: the pane takes none meanwhile,
// the result holds the cell as it was at the launch, and the document is still unmodified after it.
TEST_F(BusyDocumentPaneTest, CopyToFileTakesNoEditFromThePaneFromTheLaunchToTheEnd)
{
    OpenDocument* document = OpenAndScan("sales.csv", "id,name\r\n1,ann\r\n2,bob\r\n");
    ASSERT_NE(document, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    TypeIntoCell(2, 2, QStringLiteral("Late"));
    ASSERT_EQ(Box().CellText(), QStringLiteral("Late"));

    const std::string result = Path("part.csv");
    HeldReplacement held("part.csv");
    const platform::ScopedDefaultReplacingFileCalls calls(&held);
    const ScopedCopyTargetChooser chooser([&](std::string& target, const std::string&) {
        target = result;
        return true;
    });
    Frame().UpdateCommandUI();
    ASSERT_TRUE(Frame().Actions()->Action(ids::ID_EDIT_COPY_TO_FILE)->isEnabled());
    Frame().Actions()->Execute(ids::ID_EDIT_COPY_TO_FILE);
    ASSERT_TRUE(WaitFor([&] { return held.Reached(); })) << (boxes.CallCount() > 0 ? boxes.LastText() : "");

    ExpectTypingAndEnterRefused(QStringLiteral("Late"));
    EXPECT_EQ(Cell(*document, 2, 2), "ann");
    EXPECT_FALSE(document->IsModified());

    held.Release();
    OpenDocument* opened = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        opened = manager.FindDocumentByPath(result);
        return opened != nullptr && opened->Source()->Snapshot().scanComplete &&
               document->Doc().BusyReason() == nullptr;
    })) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    EXPECT_EQ(Cell(*opened, 1, 1), "ann");
    EXPECT_EQ(Cell(*document, 2, 2), "ann");
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(boxes.CallCount(), 0u) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
}

// A character typed on a grid cell, or a double-click on it, starts no edit while a run works on the
// document, and the status bar says why, as the pane does; once the run has ended the same key edits.
TEST_F(BusyDocumentPaneTest, TypingOnTheGridOfABusyDocumentSaysWhyInTheStatusBar)
{
    OpenDocument* document = OpenAndScan("grid.csv", "id,name\r\n1,ann\r\n2,bob\r\n");
    ASSERT_NE(document, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    CVantrelView* view = View();
    view->repaint();
    const GridRect cell = view->GetCellRect(2, 2);
    const QPoint middle((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, middle);

    const std::string result = Path("part.csv");
    HeldReplacement held("part.csv");
    const platform::ScopedDefaultReplacingFileCalls calls(&held);
    const ScopedCopyTargetChooser chooser([&](std::string& target, const std::string&) {
        target = result;
        return true;
    });
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_EDIT_COPY_TO_FILE);
    ASSERT_TRUE(WaitFor([&] { return held.Reached(); })) << (boxes.CallCount() > 0 ? boxes.LastText() : "");

    Frame().ResetStatusText();
    Key(view, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(Frame().StatusText().toStdString(), kBusyWithOperationText) << "a typed character";
    EXPECT_EQ(Box().CellText(), QStringLiteral("ann")) << "no edit started in the pane";
    Frame().ResetStatusText();
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(Frame().StatusText().toStdString(), kBusyWithOperationText) << "a double-click";
    EXPECT_EQ(Cell(*document, 2, 2), "ann");

    held.Release();
    ASSERT_TRUE(WaitFor([&] {
        OpenDocument* opened = manager.FindDocumentByPath(result);
        return opened != nullptr && opened->Source()->Snapshot().scanComplete &&
               document->Doc().BusyReason() == nullptr;
    })) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    Frame().MdiArea()->setActiveSubWindow(Frame().MdiArea()->subWindowList().front());
    view = View();
    ASSERT_EQ(view->EngineDocument(), &document->Doc());
    view->repaint();
    Key(view, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(Box().CellText(), QStringLiteral("x")) << "the key starts the edit once the run has ended";
    EXPECT_EQ(boxes.CallCount(), 0u) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
}

}  // namespace
