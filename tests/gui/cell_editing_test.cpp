// Editing through the program as a user does it: click a cell, type, Enter; drags and their auto-scroll;
// the status bar's progress when switching between documents.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "engine/common/string_utils.h"
#include "platform/clipboard.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/cell_edit_pane.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/qt_services.h"
#include "shell/vantrel_view.h"
#include "tests/gui/document_app_fixture.h"
#include "tests/gui/ribbon_click.h"

namespace {

class CellEditingTest : public EngineAppTest {
protected:
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    using DocumentAppTest::OpenAndScan;

    // Starts the program in a shown 1000 x 700 window and opens `bytes` as `name`; the document and its
    // active grid view, or nulls.
    std::pair<OpenDocument*, CVantrelView*> StartWith(const std::string& name, const std::string& bytes)
    {
        const std::string path = WriteFile(name, bytes);
        if (!Start()) {
            return {nullptr, nullptr};
        }
        Frame().resize(1000, 700);
        Frame().show();
        OpenDocument* document = OpenAndScan(path);
        return {document, document != nullptr ? manager.GridHost()->ActiveGridView() : nullptr};
    }

    static QPoint CentreOf(const GridRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    static void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, buttons, mods);
        QApplication::sendEvent(widget, &event);
    }

    static void Key(QWidget* widget, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(widget, &press);
    }

    // A click on a cell, and the paint that follows it.
    static void ClickCell(CVantrelView* view, int32_t column, int32_t row)
    {
        const QPoint at = CentreOf(view->GetCellRect(column, row));
        Mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
        view->repaint();
    }

    static void DoubleClickCell(CVantrelView* view, int32_t column, int32_t row)
    {
        ClickCell(view, column, row);
        Mouse(view, QEvent::MouseButtonDblClick, CentreOf(view->GetCellRect(column, row)), Qt::LeftButton);
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Ctrl+S through the command, and the wait for the save to end.
    bool Save(OpenDocument& document)
    {
        Frame().UpdateCommandUI();
        QAction* save = Frame().Actions()->Action(ids::ID_FILE_SAVE);
        if (save == nullptr || !save->isEnabled()) {
            return false;
        }
        save->trigger();
        return WaitFor([&] { return !document.IsModified(); });
    }
};

// Copy, Paste and Esc through the program's commands: the pasted cells show in the grid, the copy of one
// cell reaches the clipboard through the document's codec, and Esc forgets the selection, then the copy.
TEST_F(CellEditingTest, CopyPasteAndEscapeThroughTheCommands)
{
    ASSERT_TRUE(Start());
    OpenDocument* document = OpenAndScan(WriteFile("copy.csv", "a,b,c\r\n1,2,3\r\n4,5,6\r\n"));
    ASSERT_NE(document, nullptr);
    DocumentGridSource& source = *document->Source();
    platform::MemoryClipboard clipboard;
    platform::SetClipboard(&clipboard);

    source.SetSelection({1, 2, 2, 2});
    Frame().Actions()->Execute(ids::ID_EDIT_COPY);
    GridCellArea marked;
    ASSERT_TRUE(source.CutCopyArea(marked));
    EXPECT_EQ(marked, (GridCellArea{1, 2, 2, 2}));
    source.SetSelection({2, 3, 2, 3});
    Frame().Actions()->Execute(ids::ID_EDIT_PASTE);
    ASSERT_TRUE(WaitFor([&] { return !Frame().cutCopy.inUse; }));
    EXPECT_EQ(CellText(source, 2, 3), "1");
    EXPECT_EQ(CellText(source, 3, 3), "2");
    EXPECT_TRUE(document->IsModified());

    source.SetSelection({3, 1, 3, 1});
    Frame().Actions()->Execute(ids::ID_EDIT_COPY);
    ASSERT_TRUE(WaitFor([&] { return clipboard.GetText() == "c"; }));

    auto* view = dynamic_cast<CVantrelView*>(QApplication::focusWidget());
    if (view == nullptr) {
        view = Frame().MdiArea()->currentSubWindow()->findChild<CVantrelView*>();
    }
    ASSERT_NE(view, nullptr);
    Key(view, Qt::Key_Escape);
    EXPECT_TRUE(source.Selection().IsNone());
    EXPECT_TRUE(source.CutCopyArea(marked)) << "the first Esc drops the selection only";
    Key(view, Qt::Key_Escape);
    EXPECT_FALSE(source.CutCopyArea(marked));
    EXPECT_FALSE(Frame().cutCopy.HasSource());
    platform::SetClipboard(nullptr);
}

}  // namespace

TEST_F(CellEditingTest, ClickTypeEnterShowsTheTextAndMarksTheTitle)
{
    const std::string path = WriteFile("people.csv", "Id,Name\r\n1,one\r\n2,two\r\n3,three\r\n");
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    frame.resize(1000, 700);
    frame.show();
    OpenDocument* document = OpenAndScan(path);
    ASSERT_NE(document, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    CVantrelView* view = manager.GridHost()->ActiveGridView();
    ASSERT_NE(view, nullptr);
    QApplication::processEvents();
    view->repaint();

    Mouse(view, QEvent::MouseButtonPress, CentreOf(view->GetCellRect(2, 3)), Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, CentreOf(view->GetCellRect(2, 3)), Qt::NoButton);
    EXPECT_EQ(document->Source()->Selection(), (GridCellArea{2, 3, 2, 3}));
    view->repaint();
    CellEditBox* box = frame.CellEditor();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->CellText(), QStringLiteral("two")) << "the pane shows the current cell";

    // The first character goes to the pane, which replaces its text and takes the keyboard.
    Key(view, Qt::Key_X, QStringLiteral("X"));
    EXPECT_EQ(box->CellText(), QStringLiteral("X"));
    Key(box, Qt::Key_Y, QStringLiteral("Y"));
    EXPECT_EQ(CellText(*document->Source(), 2, 3), "two") << "typing alone changes no cell";
    Key(box, Qt::Key_Return);

    EXPECT_EQ(CellText(*document->Source(), 2, 3), "XY");
    EXPECT_EQ(document->Source()->Selection(), (GridCellArea{2, 4, 2, 4})) << "Enter moves down";
    EXPECT_TRUE(document->IsModified());
    const QList<QMdiSubWindow*> windows = frame.MdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.front()->windowTitle().endsWith(" *")) << windows.front()->windowTitle().toStdString();
    EXPECT_EQ(box->CellText(), QStringLiteral("three")) << "the pane follows the current cell";

    // Committing the text a cell already holds stores nothing and keeps the current cell.
    view->CommitCellEdit(QStringLiteral("three"), 13);
    EXPECT_EQ(document->Source()->Selection(), (GridCellArea{2, 4, 2, 4}));
    EXPECT_EQ(document->Source()->Document().overlay.EditedRowCount(), 1u);

    // Ctrl+S: the file is written, the mark goes and the grid shows the saved file.
    frame.UpdateCommandUI();
    QAction* save = frame.Actions()->Action(ids::ID_FILE_SAVE);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_TRUE(save->isEnabled());
    save->trigger();
    ASSERT_TRUE(WaitFor([&] { return !document->IsModified(); })) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    EXPECT_FALSE(windows.front()->windowTitle().endsWith(" *"));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Id,Name\r\n1,one\r\n2,XY\r\n3,three\r\n")
        << "the file holds the text";
    EXPECT_EQ(CellText(*document->Source(), 2, 3), "XY");
    EXPECT_EQ(boxes.CallCount(), 0u) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
}

// A cell of megabytes goes to the pane whole: an edit of its first character made there and saved leaves
// the rest of the cell in the file. The user may type inside a text longer than the typing limit as long as
// it grows no longer.
TEST_F(CellEditingTest, ACellOfMegabytesEditedInThePaneIsSavedWhole)
{
    const std::string cell(3000000, 'w');
    const std::string bytes = "id,text\r\n1," + cell + "\r\n2,short\r\n";
    const auto started = StartWith("long.csv", bytes);
    OpenDocument* document = started.first;
    CVantrelView* view = started.second;
    ASSERT_NE(view, nullptr);
    CellEditBox* box = Frame().CellEditor();
    QApplication::processEvents();
    view->repaint();

    DoubleClickCell(view, 2, 2);
    ASSERT_EQ(box->CellText().size(), qsizetype{3000000}) << "the pane holds the whole cell";
    EXPECT_FALSE(box->isReadOnly());
    ASSERT_EQ(QApplication::focusWidget(), box);
    Key(box, Qt::Key_Home, {}, Qt::ControlModifier);
    Key(box, Qt::Key_Right, {}, Qt::ShiftModifier);
    Key(box, Qt::Key_Z, QStringLiteral("Z"));
    ASSERT_TRUE(box->CellText().startsWith(QStringLiteral("Zww")));
    Key(box, Qt::Key_Return);
    EXPECT_EQ(box->CellText(), QStringLiteral("short")) << "Enter stored the text and moved down";
    ASSERT_TRUE(Save(*document)) << (boxes.CallCount() > 0 ? boxes.LastText() : "");

    const std::string saved = ReadFile(Path("long.csv"));
    EXPECT_EQ(saved.size(), bytes.size());
    EXPECT_TRUE(saved == "id,text\r\n1,Z" + cell.substr(1) + "\r\n2,short\r\n") << saved.substr(0, 40);
    EXPECT_EQ(boxes.CallCount(), 0u) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
}

// A cell past what the pane takes whole shows its start, read-only and saying so: nothing the user does
// there stores that start in place of the cell. Typing on the grid still replaces the whole cell.
TEST_F(CellEditingTest, ThePaneShowsTheStartOfAnOverlongCellReadOnly)
{
    std::string cell;
    cell.resize(9000000, 'v');  // past the 8 MiB the pane takes whole
    const auto started = StartWith("huge.csv", "id,text\r\n1," + cell + "\r\n2,short\r\n");
    OpenDocument* document = started.first;
    CVantrelView* view = started.second;
    ASSERT_NE(view, nullptr);
    CellEditBox* box = Frame().CellEditor();
    const auto* note = box->findChild<QLabel*>(QStringLiteral("CellEditNote"));
    ASSERT_NE(note, nullptr);
    QApplication::processEvents();
    view->repaint();

    ClickCell(view, 2, 2);
    const auto showsTheStart = [&] {
        return box->HoldsCellStart() && box->isReadOnly() && note->isVisible() && box->CellText().size() == 1 << 20 &&
               box->CellText().startsWith(QStringLiteral("vvv"));
    };
    ASSERT_TRUE(showsTheStart());
    struct Attempt {
        const char* name;
        std::function<void()> act;
    };
    const Attempt attempts[] = {
        {"deleting and typing in the pane",
         [&] {
             Key(box, Qt::Key_Home, {}, Qt::ControlModifier);
             Key(box, Qt::Key_Delete);
             Key(box, Qt::Key_Delete);
             Key(box, Qt::Key_X, QStringLiteral("x"));
             Key(box, Qt::Key_Return, {}, Qt::ShiftModifier);
         }},
        {"Enter in the pane", [&] { Key(box, Qt::Key_Return); }},
        {"Tab in the pane", [&] { Key(box, Qt::Key_Tab); }},
        {"double-clicking the cell, then Enter",
         [&] {
             DoubleClickCell(view, 2, 2);
             Key(box, Qt::Key_Return);
         }},
        {"Edit Cell, then Enter",
         [&] {
             Frame().UpdateCommandUI();
             Frame().Actions()->Execute(ids::ID_EDIT_CELL_CONTENT);
             Key(box, Qt::Key_Return);
         }},
    };
    for (const Attempt& attempt : attempts) {
        attempt.act();
        QApplication::processEvents();
        EXPECT_TRUE(showsTheStart()) << attempt.name;
        EXPECT_FALSE(document->IsModified()) << attempt.name;
        EXPECT_EQ(document->Source()->Selection(), (GridCellArea{2, 2, 2, 2})) << attempt.name;
    }

    // A character typed on the grid starts a new text for the cell, even over a part of the start selected
    // in the pane: the pane takes it alone, editable.
    QWidget* textArea = box->viewport();
    Mouse(textArea, QEvent::MouseButtonPress, QPoint(2, 4), Qt::LeftButton);
    Mouse(textArea, QEvent::MouseMove, QPoint(40, 4), Qt::LeftButton);
    Mouse(textArea, QEvent::MouseButtonRelease, QPoint(40, 4), Qt::NoButton);
    ASSERT_TRUE(box->textCursor().hasSelection());
    Key(view, Qt::Key_Q, QStringLiteral("q"));
    EXPECT_EQ(box->CellText(), QStringLiteral("q"));
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_FALSE(note->isVisible());
    // Another cell: the pane is an ordinary editable box again.
    ClickCell(view, 2, 3);
    EXPECT_EQ(box->CellText(), QStringLiteral("short"));
    EXPECT_FALSE(box->HoldsCellStart());
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(document->IsModified());
}

// Ctrl+S pressed as soon as Enter has stored the document's first edit saves it, while the pane shows the
// start of the overlong cell Enter moved to. (Save was enabled only by the window's idle update: a window
// still busy with that cell took the key first, and the first press was lost.)
TEST_F(CellEditingTest, CtrlSRightAfterEnterSavesTheFirstEdit)
{
    const std::string cell((size_t{8} << 20) + 1, 'v');  // past the 8 MiB the pane takes whole
    const auto started = StartWith("save.csv", "id,text\r\n1,short\r\n2," + cell + "\r\n");
    OpenDocument* document = started.first;
    CVantrelView* view = started.second;
    ASSERT_NE(view, nullptr);
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    CellEditBox* box = Frame().CellEditor();
    QApplication::processEvents();
    view->repaint();
    ClickCell(view, 2, 2);
    Frame().UpdateCommandUI();
    ASSERT_FALSE(Frame().Actions()->Action(ids::ID_FILE_SAVE)->isEnabled()) << "nothing to save yet";

    Key(view, Qt::Key_Q, QStringLiteral("q"));
    Key(box, Qt::Key_Return);
    ASSERT_TRUE(box->HoldsCellStart()) << "Enter moved to the overlong cell";
    ASSERT_TRUE(document->IsModified());
    // The key as the window delivers it, before any idle update: the window's shortcuts first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !document->IsModified(); })) << "the first Ctrl+S saves";
    EXPECT_TRUE(ReadFile(Path("save.csv")) == "id,text\r\n1,q\r\n2," + cell + "\r\n");
    EXPECT_EQ(boxes.CallCount(), 0u) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
}

// Edit Cell hands the pane the cell's own text, not what the narrow column shows of it (cut, its tab drawn
// as a blank): Enter right away stores nothing.
TEST_F(CellEditingTest, EditCellGivesThePaneTheWholeTextOfAWideCell)
{
    const std::string cell = "a\tb " + std::string(300, 'c');
    const auto started = StartWith("wide.csv", "id,text\r\n1," + cell + "\r\n2,short\r\n");
    OpenDocument* document = started.first;
    CVantrelView* view = started.second;
    ASSERT_NE(view, nullptr);
    CellEditBox* box = Frame().CellEditor();
    QApplication::processEvents();
    view->repaint();
    ClickCell(view, 2, 2);
    Frame().UpdateCommandUI();
    QAction* editCell = Frame().Actions()->Action(ids::ID_EDIT_CELL_CONTENT);
    ASSERT_NE(editCell, nullptr);
    ASSERT_TRUE(editCell->isEnabled());
    editCell->trigger();
    EXPECT_EQ(box->CellText(), QString::fromStdString(cell));
    EXPECT_EQ(QApplication::focusWidget(), box);
    Key(box, Qt::Key_Return);
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(document->Source()->Selection(), (GridCellArea{2, 2, 2, 2})) << "an unchanged text moves nothing";
}

// Leaving a cell of a megabyte without blanks empties or refills the pane at once, whichever way the user
// leaves it. (Its text box used to lay the long text out again, at word boundaries, for half a minute.)
TEST_F(CellEditingTest, LeavingAMegabyteWordInThePaneDoesNotFreezeTheWindow)
{
    const std::string cell(1 << 20, 'y');
    const std::string otherPath = WriteFile("other.csv", "a,b\r\n1,2\r\n");
    const auto started = StartWith("word.csv", "id,text\r\n1," + cell + "\r\n2,short\r\n");
    ASSERT_NE(started.second, nullptr);
    CMainFrame& frame = Frame();
    CellEditBox* box = frame.CellEditor();
    QMdiSubWindow* wordWindow = frame.MdiArea()->currentSubWindow();
    ASSERT_NE(OpenAndScan(otherPath), nullptr);
    QMdiSubWindow* otherWindow = frame.MdiArea()->currentSubWindow();
    ASSERT_NE(otherWindow, wordWindow);

    const auto showTheWord = [&]() -> CVantrelView* {
        frame.MdiArea()->setActiveSubWindow(wordWindow);
        CVantrelView* view = manager.GridHost()->ActiveGridView();
        QApplication::processEvents();
        ClickCell(view, 2, 3);
        ClickCell(view, 2, 2);
        return box->CellText().size() == 1 << 20 ? view : nullptr;
    };
    struct Way {
        const char* name;
        std::function<void(CVantrelView*)> leave;
        const char* paneAfter;
    };
    const Way ways[] = {
        {"Down", [&](CVantrelView* view) { Key(view, Qt::Key_Down); }, "short"},
        {"Esc", [&](CVantrelView* view) { Key(view, Qt::Key_Escape); }, ""},
        {"a character typed on the grid", [&](CVantrelView* view) { Key(view, Qt::Key_Q, QStringLiteral("q")); }, "q"},
        {"another document's tab", [&](CVantrelView*) { frame.MdiArea()->setActiveSubWindow(otherWindow); }, ""},
        {"closing the document", [&](CVantrelView*) { frame.Actions()->Execute(ids::ID_FILE_CLOSE); }, ""},
    };
    for (const Way& way : ways) {
        CVantrelView* view = showTheWord();
        ASSERT_NE(view, nullptr) << way.name;
        QElapsedTimer timer;
        timer.start();
        way.leave(view);
        ASSERT_TRUE(WaitFor([&] { return box->CellText() == QString::fromLatin1(way.paneAfter); })) << way.name;
        QApplication::processEvents();
        // Each way takes at most 0.4 s on a loaded machine, under the sanitizers too; the fault took 16 s and more.
        EXPECT_LT(timer.elapsed(), 3000) << way.name;
    }
    EXPECT_EQ(frame.MdiArea()->subWindowList().size(), 1) << "the closed document's window went";
}

// Enter on an edited cell of two megabytes, every other character of it a quote, stores it at once and
// moves on. (Each quote was doubled in place, moving the rest of the text every time: the window froze
// for 16 s here, for a minute at 4 MiB.)
TEST_F(CellEditingTest, EnterOnTwoMegabytesOfQuotesInThePaneDoesNotFreezeTheWindow)
{
    std::string shown;  // what the grid and the pane show
    std::string inFile;
    for (int i = 0; i < 1 << 20; ++i) {
        shown += "y\"";
        inFile += "y\"\"";
    }
    const auto started = StartWith("quotes.csv", "id,text\r\n1,\"" + inFile + "\"\r\n2,short\r\n");
    OpenDocument* document = started.first;
    CVantrelView* view = started.second;
    ASSERT_NE(view, nullptr);
    CellEditBox* box = Frame().CellEditor();
    QApplication::processEvents();
    view->repaint();
    DoubleClickCell(view, 2, 2);
    ASSERT_TRUE(box->CellText() == QString::fromLatin1(shown)) << "the pane shows each quote once";
    ASSERT_EQ(QApplication::focusWidget(), box);
    Key(box, Qt::Key_End, {}, Qt::ControlModifier);
    Key(box, Qt::Key_Backspace);

    QElapsedTimer timer;
    timer.start();
    Key(box, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return box->CellText() == QStringLiteral("short"); }));
    QApplication::processEvents();
    // It takes about 0.3 s on a loaded machine and 1.2 s under the sanitizers; the fault took 16 s.
    EXPECT_LT(timer.elapsed(), 4000);
    const std::optional<std::string> stored = document->Source()->Document().overlay.EditAt(2, 2);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(*stored == inFile.substr(0, inFile.size() - 2)) << "every quote doubled, the last one gone";
}

// What the window shows of the pane after Enter is the text of the new current cell: the pixels on the
// screen (the window's backing store) match a fresh rendering of the edit box.
TEST_F(CellEditingTest, ThePaneShowsTheNewCurrentCellOnScreenAfterEnter)
{
    CVantrelView* view = StartWith("names.csv", "Id,Name\r\n1,Zoe\r\n2,Bob\r\n3,Istanbul\r\n4,xy\r\n").second;
    ASSERT_NE(view, nullptr);
    CMainFrame& frame = Frame();
    CellEditBox* box = frame.CellEditor();
    ASSERT_NE(box, nullptr);
    QApplication::processEvents();
    view->repaint();

    const auto screenMatchesBox = [&] {
        QApplication::processEvents();
        QWidget* viewport = box->viewport();
        const QPoint at = viewport->mapTo(&frame, QPoint(0, 0));
        const QImage shown = frame.screen()
                                 ->grabWindow(frame.winId(), at.x(), at.y(), viewport->width(), viewport->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return !shown.isNull() && shown == fresh;
    };
    struct Step {
        int32_t row;  // the cell typed into (column 2)
        const char* typed;
        const char* nextText;  // the cell Enter moves to
    };
    const Step steps[] = {{2, "Zo", "Bob"}, {3, "xyar", "Istanbul"}, {4, "A", "xy"}};
    for (const Step& step : steps) {
        Mouse(view, QEvent::MouseButtonPress, CentreOf(view->GetCellRect(2, step.row)), Qt::LeftButton);
        Mouse(view, QEvent::MouseButtonRelease, CentreOf(view->GetCellRect(2, step.row)), Qt::NoButton);
        view->repaint();
        const QString typed = QString::fromLatin1(step.typed);
        Key(view, typed[0].toUpper().unicode(), typed.left(1));
        for (qsizetype i = 1; i < typed.size(); ++i) {
            Key(box, typed[i].toUpper().unicode(), typed.mid(i, 1));
        }
        ASSERT_TRUE(screenMatchesBox()) << "while typing " << step.typed;
        Key(box, Qt::Key_Return);
        EXPECT_EQ(box->CellText(), QString::fromLatin1(step.nextText));
        EXPECT_TRUE(screenMatchesBox()) << "after committing " << step.typed << " the screen shows stale pixels";
    }
}

// A dialog opened from the ribbon hands the keyboard back to the grid when it closes, wherever it was
// before: Esc then reaches the grid and stops what the dialog started.
TEST_F(CellEditingTest, ClosingADialogGivesTheKeyboardToTheGrid)
{
    const auto started = StartWith("focus.csv", "a,b\r\n1,2\r\n3,4\r\n");
    OpenDocument* document = started.first;
    CVantrelView* view = started.second;
    ASSERT_NE(view, nullptr);
    CMainFrame& frame = Frame();
    document->Source()->SetSelection({1, 2, 1, 2});
    const int commands[] = {ids::ID_VIEW_GOTO, ids::ID_FILE_SORT, ids::ID_EDIT_FIND};
    for (const int id : commands) {
        frame.CellEditor()->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(frame.focusWidget(), frame.CellEditor());
        frame.UpdateCommandUI();
        QAction* action = frame.Actions()->Action(id);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << id;
        bool seen = false;
        std::function<void()> closeWhenOpen;
        closeWhenOpen = [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (modal == nullptr) {
                QTimer::singleShot(10, closeWhenOpen);
                return;
            }
            seen = true;
            modal->reject();
        };
        QTimer::singleShot(0, closeWhenOpen);
        action->trigger();
        ASSERT_TRUE(seen) << id;
        QApplication::processEvents();
        EXPECT_EQ(frame.focusWidget(), view) << "command " << id;
    }
}

// The status bar describes the selection there is: once the document drops it (a deleted row or column)
// the text goes back to "Ready".
TEST_F(CellEditingTest, TheStatusBarForgetsASelectionTheDocumentDropped)
{
    const auto started = StartWith("status.csv", "a,b\r\n1,2\r\n3,4\r\n5,6\r\n");
    OpenDocument* document = started.first;
    CVantrelView* view = started.second;
    ASSERT_NE(view, nullptr);
    CMainFrame& frame = Frame();
    QApplication::processEvents();
    view->repaint();
    struct Step {
        int command;
        GridCellRef header;  // the row-number strip's cell of row 2, or the header of column 2
    };
    const Step steps[] = {{ids::ID_EDIT_REMOVEROW, {0, 2}}, {ids::ID_EDIT_REMOVECOL, {2, 0}}};
    for (const Step& step : steps) {
        const QPoint at = CentreOf(view->GetCellRect(step.header.column, step.header.row));
        Mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
        ASSERT_TRUE(frame.StatusText().startsWith("Selected")) << frame.StatusText().toStdString();
        frame.UpdateCommandUI();
        QAction* action = frame.Actions()->Action(step.command);
        ASSERT_TRUE(action->isEnabled()) << step.command;
        action->trigger();
        ASSERT_TRUE(WaitFor([&] { return document->Source()->Selection().IsNone(); })) << step.command;
        QApplication::processEvents();
        EXPECT_EQ(frame.StatusText(), "Ready") << "after command " << step.command;
    }
}

TEST_F(CellEditingTest, DraggingSelectsAndAutoScrollsOnTimerTicks)
{
    std::string bytes;
    for (int r = 1; r <= 500; ++r) {
        bytes += std::to_string(r) + ",b,c,d\n";
    }
    const std::string path = WriteFile("rows.csv", bytes);
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    frame.resize(1200, 1100);
    frame.show();
    OpenDocument* document = OpenAndScan(path);
    ASSERT_NE(document, nullptr);
    CVantrelView* view = manager.GridHost()->ActiveGridView();
    ASSERT_NE(view, nullptr);
    QApplication::processEvents();
    view->repaint();
    DocumentGridSource& source = *document->Source();

    // Press in a cell, move within the cells: a rectangle from the pressed cell.
    Mouse(view, QEvent::MouseButtonPress, CentreOf(view->GetCellRect(1, 2)), Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, CentreOf(view->GetCellRect(1, 2)), Qt::LeftButton);
    EXPECT_EQ(view->DragMode(), 1);
    ASSERT_GT(view->height(), 200) << "the window must show several rows";
    Mouse(view, QEvent::MouseMove, CentreOf(view->GetCellRect(3, 5)), Qt::LeftButton);
    EXPECT_EQ(source.Selection(), (GridCellArea{1, 2, 3, 5}));

    // Below the window: the timer runs, and each tick adds a row and scrolls one row.
    const int32_t firstRow = view->FirstVisibleRow();
    Mouse(view, QEvent::MouseMove, QPoint(100, view->height() + 40), Qt::LeftButton);
    EXPECT_TRUE(view->AutoScrollRunning());
    const int32_t bottom = source.Selection().bottom;
    view->AutoScrollTick();
    view->AutoScrollTick();
    EXPECT_EQ(source.Selection().bottom, bottom + 2);
    EXPECT_EQ(view->FirstVisibleRow(), firstRow + 3) << "one row for the move and one per tick";

    // Back inside: the next tick finds the pointer there and stops the timer; releasing normalises a
    // selection dragged upwards.
    Mouse(view, QEvent::MouseMove, CentreOf(view->GetCellRect(2, view->FirstVisibleRow())), Qt::LeftButton);
    view->AutoScrollTick();
    EXPECT_FALSE(view->AutoScrollRunning());
    const GridCellArea dragged = source.Selection();
    Mouse(view, QEvent::MouseButtonRelease, CentreOf(view->GetCellRect(2, view->FirstVisibleRow())), Qt::NoButton);
    const GridCellArea released = source.Selection();
    EXPECT_LE(released.left, released.right);
    EXPECT_LE(released.top, released.bottom);
    EXPECT_EQ(std::min(dragged.top, dragged.bottom), released.top);

    // The row-number strip selects whole rows; a drag there keeps the last column.
    view->UpdateScrollBars(1, 1, false);
    view->repaint();
    const GridRect rowHeader = view->GetCellRect(0, 2);
    Mouse(view, QEvent::MouseButtonPress, CentreOf(rowHeader), Qt::LeftButton);
    EXPECT_EQ(source.Selection(), (GridCellArea{1, 2, 4, 2}));
    Mouse(view, QEvent::MouseMove, CentreOf(rowHeader), Qt::LeftButton);
    EXPECT_EQ(view->DragMode(), 3);
    Mouse(view, QEvent::MouseMove, CentreOf(view->GetCellRect(0, 4)), Qt::LeftButton);
    EXPECT_EQ(source.Selection(), (GridCellArea{1, 2, 4, 4}));
    Mouse(view, QEvent::MouseButtonRelease, CentreOf(view->GetCellRect(0, 4)), Qt::NoButton);
}

TEST_F(CellEditingTest, SwitchingDocumentsShowsTheActiveDocumentsOwnProgress)
{
    const std::string small = WriteFile("small.csv", "a,b\n1,2\n");
    std::string big;
    big.reserve(30u << 20);
    for (int r = 0; r < 700000; ++r) {
        big += "row " + std::to_string(r) + ",some text in a column,more text\n";
    }
    const std::string bigPath = WriteFile("big.csv", big);
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    frame.resize(1000, 700);
    frame.show();
    OpenDocument* first = OpenAndScan(small);
    ASSERT_NE(first, nullptr);
    auto* second = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(bigPath));
    ASSERT_NE(second, nullptr);
    // The big file's scan reports its percent on the status bar.
    ASSERT_TRUE(WaitFor([&] { return frame.ProgressBar() != nullptr || second->Source()->Snapshot().scanComplete; }));
    if (second->Source()->Snapshot().scanComplete) {
        GTEST_SKIP() << "the scan ended before a tab switch could be made";
    }
    // Switch to the small file as a user would, by its tab.
    QMdiSubWindow* smallWindow = nullptr;
    for (QMdiSubWindow* window : frame.MdiArea()->subWindowList()) {
        if (window->windowTitle().startsWith("small")) {
            smallWindow = window;
        }
    }
    ASSERT_NE(smallWindow, nullptr);
    frame.MdiArea()->setActiveSubWindow(smallWindow);
    CVantrelView* smallView = manager.GridHost()->ActiveGridView();
    ASSERT_NE(smallView, nullptr);
    ASSERT_EQ(smallView->Document(), first->Source());
    smallView->setFocus(Qt::MouseFocusReason);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(smallView, &focusIn);
    EXPECT_TRUE(WaitFor([&] { return frame.ProgressBar() == nullptr; }))
        << "the other document's percent stays on the status bar";
    second->Source()->Document().StopScanThread();
}

// The ribbon's Edit and Ctrl+E both hand the keyboard to the pane, on a cell of megabytes the pane holds
// whole and on one it shows only the start of: the next key goes to the pane, never to the grid, where
// it would start a new text in place of the whole cell. A key the full pane refuses is named in the
// status bar; the start of a cell stays read-only.
TEST_F(CellEditingTest, EditCellFromTheRibbonOrCtrlEPutsTheKeyboardInThePane)
{
    const std::string whole(3 << 20, 'w');
    const std::string overlong((size_t{8} << 20) + 1, 'v');  // past the 8 MiB the pane takes whole
    const auto started = StartWith("edit.csv", "id,text\r\n1,short\r\n2," + whole + "\r\n3," + overlong + "\r\n");
    OpenDocument* document = started.first;
    CVantrelView* view = started.second;
    ASSERT_NE(view, nullptr);
    Frame().resize(1366, 768);  // wide enough for the ribbon's Edit button to show
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    CellEditBox* box = Frame().CellEditor();
    struct Way {
        const char* name;
        std::function<void()> edit;
    };
    const Way ways[] = {
        {"the ribbon's Edit", [&] { ASSERT_TRUE(ClickRibbonButton(Frame(), ids::ID_EDIT_CELL_CONTENT)); }},
        {"Ctrl+E", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier); }},
    };
    const std::string full = "Not typed: the Edit Cell Content pane holds at most " + FormatWithThousands(3 << 20) +
                             " characters.";
    for (const int32_t row : {3, 4}) {
        for (const Way& way : ways) {
            const std::string what = std::string(way.name) + " on row " + std::to_string(row);
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, CentreOf(view->GetCellRect(2, 2)));
            QApplication::processEvents();
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, CentreOf(view->GetCellRect(2, row)));
            QApplication::processEvents();
            const QString shown = box->CellText();
            ASSERT_EQ(shown.size(), qsizetype{row == 3 ? 3 << 20 : 1 << 20}) << what;
            ASSERT_EQ(QApplication::focusWidget(), view) << what;

            way.edit();
            EXPECT_EQ(QApplication::focusWidget(), box) << what;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::NoModifier);
            EXPECT_TRUE(box->CellText() == shown) << what;
            if (row == 3) {
                EXPECT_EQ(box->textCursor().position(), 3 << 20) << what;
                EXPECT_EQ(Frame().StatusText().toStdString(), full) << what;
            } else {
                EXPECT_TRUE(box->HoldsCellStart()) << what;
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::NoModifier);
            EXPECT_FALSE(document->IsModified()) << what;
            view->setFocus(Qt::OtherFocusReason);
        }
    }
}
