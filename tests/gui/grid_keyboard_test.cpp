// The grid's keys and the ribbon pressed as a user presses them in the program's active window: keys go
// to the widget that has the keyboard (window shortcuts included), clicks to the real buttons and menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "engine/document/user_prompts.h"
#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/rule_detection.h"
#include "platform/clipboard.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "shell/cell_edit_pane.h"
#include "shell/command_actions.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/properties_pane.h"
#include "shell/ribbon_bar.h"
#include "shell/vantrel_view.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// A header and `rows` data rows of `columns` cells "r<row>c<column>".
std::string Table(int rows, int columns)
{
    std::string bytes;
    for (int r = 1; r <= rows + 1; ++r) {
        for (int c = 1; c <= columns; ++c) {
            bytes += (c > 1 ? "," : "") + (r == 1 ? "h" + std::to_string(c) : "r" + std::to_string(r)) +
                     (r == 1 ? "" : "c" + std::to_string(c));
        }
        bytes += "\r\n";
    }
    return bytes;
}

class GridKeyboardTest : public EngineAppTest {
protected:
    void SetUp() override
    {
        EngineAppTest::SetUp();
        platform::SetClipboard(&clipboard);
    }

    void TearDown() override
    {
        EngineAppTest::TearDown();
        platform::SetClipboard(nullptr);
    }

    // Starts the program in an active 1366 x 768 window with `bytes` open as `name`; the grid of the
    // document, or null.
    CVantrelView* StartWith(const std::string& name, const std::string& bytes)
    {
        if (!Start()) {
            return nullptr;
        }
        Frame().resize(1366, 768);
        Frame().show();
        document = OpenAndScan(name, bytes);
        if (document == nullptr) {
            return nullptr;
        }
        Frame().activateWindow();
        if (!QTest::qWaitForWindowActive(&Frame())) {
            return nullptr;
        }
        CVantrelView* view = View();
        if (view != nullptr) {
            view->repaint();
        }
        return view;
    }

    CVantrelView* View() { return manager.GridHost()->ActiveGridView(); }

    // A key pressed where the keyboard is, as the window delivers it: shortcuts first, then the widget.
    // The commands' states are brought up to date first, as the idle update has done by the time a user
    // presses the next key.
    bool Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Frame().UpdateCommandUI();
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) {
            return false;
        }
        QTest::keyClick(target, key, mods);
        QApplication::processEvents();
        return true;
    }

    void ClickCell(int32_t column, int32_t row)
    {
        CVantrelView* view = View();
        const GridRect r = view->GetCellRect(column, row);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        QApplication::processEvents();
    }

    GridCellArea Selection() { return document->Source()->Selection(); }

    bool Enabled(int id)
    {
        Frame().UpdateCommandUI();
        return Frame().Actions()->Action(id)->isEnabled();
    }

    bool Idle() { return document->Doc().operationCode.load() == OP_NONE; }

    // Brings the ribbon tab that holds `button` to the front by clicking the tab.
    void ShowTabOf(QWidget* button)
    {
        QWidget* page = button;
        while (page != nullptr && !(qobject_cast<QScrollArea*>(page) != nullptr &&
                                    qobject_cast<QStackedWidget*>(page->parentWidget()) != nullptr)) {
            page = page->parentWidget();
        }
        if (page == nullptr) {
            return;  // a button of the quick-access bar or the tab row
        }
        const int index = qobject_cast<QStackedWidget*>(page->parentWidget())->indexOf(page);
        QTabBar* tabs = Frame().Ribbon()->Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
        QApplication::processEvents();
    }

    // Whether `menu` or one of its sub-menus holds the item of `id`.
    static bool Holds(QMenu* menu, int id)
    {
        const QList<QAction*> actions = menu->actions();
        return std::any_of(actions.begin(), actions.end(), [id](QAction* action) {
            return action->data().toInt() == id || (action->menu() != nullptr && Holds(action->menu(), id));
        });
    }

    // Clicks the ribbon button of `button`; with `item`, the button opens its drop-down and the item is
    // clicked there. A button whose panel the window's width collapsed is reached through the panel's
    // drop-down. A closed drop-down leaves the frame active again, as the desktop does.
    void ClickRibbon(int button, int item = 0)
    {
        Frame().UpdateCommandUI();
        QToolButton* control = Frame().Ribbon()->FindButton(button);
        ASSERT_NE(control, nullptr) << button;
        ShowTabOf(control);
        if (!control->isVisible()) {
            for (auto* panel : Frame().Ribbon()->findChildren<QToolButton*>(QStringLiteral("RibbonCollapsedPanel"))) {
                if (panel->isVisible() && panel->menu() != nullptr && Holds(panel->menu(), button)) {
                    control = panel;
                    item = item == 0 ? button : item;
                }
            }
        }
        ASSERT_TRUE(control->isVisible() && control->isEnabled()) << control->text().toStdString();
        bool picked = item == 0;
        if (item != 0) {
            QTimer::singleShot(0, [&picked, item] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (menu == nullptr) {
                    return;
                }
                for (QAction* action : menu->actions()) {
                    if (action->data().toInt() == item && action->isEnabled()) {
                        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                        picked = true;
                        return;
                    }
                }
                menu->close();
            });
        }
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(control->width() / 3, control->height() / 3));
        QApplication::processEvents();
        ASSERT_TRUE(picked) << item;
        if (item != 0) {
            Reactivate();
        }
    }

    void Reactivate()
    {
        ASSERT_TRUE(WaitFor([this] {
            if (Frame().isActiveWindow()) {
                return true;
            }
            Frame().activateWindow();
            return false;
        }));
    }

    platform::MemoryClipboard clipboard;
    OpenDocument* document = nullptr;
};

// The first Esc drops the selection and keeps the pending copy (the status bar names it and Paste stays
// available); the second drops the copy. Esc in another document's grid leaves this one's copy alone.
TEST_F(GridKeyboardTest, EscDropsTheSelectionFirstAndThenTheCopyOfThisDocument)
{
    CVantrelView* view = StartWith("esc.csv", Table(8, 5));
    ASSERT_NE(view, nullptr);
    ClickCell(3, 6);
    ASSERT_EQ(QApplication::focusWidget(), view);
    ASSERT_TRUE(Press(Qt::Key_Right, Qt::ShiftModifier));
    ASSERT_EQ(Selection(), (GridCellArea{3, 6, 4, 6}));
    ASSERT_TRUE(Press(Qt::Key_C, Qt::ControlModifier));
    ASSERT_TRUE(Frame().cutCopy.HasSource());

    ASSERT_TRUE(Press(Qt::Key_Escape));
    EXPECT_TRUE(Selection().IsNone());
    EXPECT_TRUE(Frame().cutCopy.HasSource()) << "the first Esc keeps the copy";
    EXPECT_TRUE(Frame().StatusText().contains("3..4 = 2")) << Frame().StatusText().toStdString();
    EXPECT_TRUE(Frame().StatusText().endsWith("(Esc to drop cut/copy selection)"))
        << Frame().StatusText().toStdString();
    ClickCell(2, 8);
    EXPECT_TRUE(Enabled(ids::ID_EDIT_PASTE)) << "the copy can still be pasted";

    // Another document's Esc, with and without its own selection.
    const std::string other = Path("other.csv");
    std::ofstream(other, std::ios::binary) << Table(3, 2);
    OpenDocument* second = OpenAndScan(other);
    ASSERT_NE(second, nullptr);
    CVantrelView* otherView = View();
    ASSERT_NE(otherView, view);
    otherView->setFocus(Qt::OtherFocusReason);
    second->Source()->SetSelection({1, 2, 1, 2});
    ASSERT_TRUE(Press(Qt::Key_Escape));
    ASSERT_TRUE(Press(Qt::Key_Escape));
    EXPECT_TRUE(Frame().cutCopy.HasSource()) << "another document's Esc keeps this one's copy";

    QMdiSubWindow* first = Frame().MdiArea()->subWindowList().front();
    Frame().MdiArea()->setActiveSubWindow(first);
    QApplication::processEvents();
    ASSERT_EQ(View(), view);
    view->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(Press(Qt::Key_Escape));
    EXPECT_TRUE(Selection().IsNone());
    EXPECT_TRUE(Frame().cutCopy.HasSource());
    ASSERT_TRUE(Press(Qt::Key_Escape));
    EXPECT_FALSE(Frame().cutCopy.HasSource()) << "the second Esc drops the copy";
    EXPECT_EQ(Frame().StatusText(), "Ready");
    ClickCell(2, 8);
    EXPECT_FALSE(Enabled(ids::ID_EDIT_PASTE));
}

// Ribbon buttons, a drop-down's item and a menu's item leave the keyboard with the grid: the next arrow
// moves the current cell and Esc drops the selection.
TEST_F(GridKeyboardTest, TheRibbonLeavesTheKeyboardWithTheGrid)
{
    CVantrelView* view = StartWith("ribbon.csv", Table(30, 4));
    ASSERT_NE(view, nullptr);
    ClickCell(2, 3);
    ASSERT_EQ(QApplication::focusWidget(), view);
    ASSERT_TRUE(Press(Qt::Key_B, Qt::ControlModifier));  // a bookmark for Next to go to
    ClickCell(2, 5);
    struct Step {
        const char* name;
        int button;
        int item;  // 0: the button itself
    };
    const Step steps[] = {
        {"View > Wrap Text", ids::ID_VIEW_WRAPTEXT, 0},
        {"Bookmark > Next", ids::ID_BOOKMARKS_NEXT, 0},
        {"Copy > Copy to Clipboard", ids::ID_EDIT_COPY_ENABLE, ids::ID_EDIT_COPY_TO_CLIPB},
        {"Wrap Text again", ids::ID_VIEW_WRAPTEXT, 0},
    };
    std::string copied;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.item == ids::ID_EDIT_COPY_TO_CLIPB) {
            copied = CellText(*document->Source(), Selection().left, Selection().top);
        }
        ClickRibbon(step.button, step.item);
        ASSERT_TRUE(WaitFor([&] { return Idle(); }));
        EXPECT_EQ(Frame().focusWidget(), view);
        EXPECT_EQ(QApplication::focusWidget(), view);
        const GridCellArea before = Selection();
        ASSERT_FALSE(before.IsNone());
        ASSERT_TRUE(Press(Qt::Key_Down));
        EXPECT_EQ(Selection(), (GridCellArea{before.left, before.top + 1, before.left, before.top + 1}));
    }
    ASSERT_TRUE(WaitFor([&] { return clipboard.GetText() == copied; })) << "the copy ran on the current cell";

    // The Style menu's item, then Esc.
    bool picked = false;
    QTimer::singleShot(0, [&picked] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == ids::ID_VIEW_APPLOOK_OFF_2007_SILVER) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                picked = true;
                return;
            }
        }
        menu->close();
    });
    QToolButton* style = Frame().Ribbon()->StyleButton();
    QTest::mouseClick(style, Qt::LeftButton, Qt::NoModifier, style->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(picked);
    Reactivate();
    EXPECT_EQ(Frame().focusWidget(), view);
    EXPECT_EQ(QApplication::focusWidget(), view);
    ASSERT_TRUE(Press(Qt::Key_Escape));
    EXPECT_TRUE(Selection().IsNone());
}

// Delete clears the selected cells when the grid has the keyboard; pressed in File Properties it
// changes nothing.
TEST_F(GridKeyboardTest, DeleteIsAKeyOfTheGrid)
{
    CVantrelView* view = StartWith("delete.csv", Table(8, 4));
    ASSERT_NE(view, nullptr);
    ClickCell(2, 3);
    ASSERT_TRUE(Press(Qt::Key_B, Qt::ControlModifier));
    ASSERT_TRUE(Press(Qt::Key_Down, Qt::ShiftModifier));
    ASSERT_TRUE(Press(Qt::Key_Down, Qt::ShiftModifier));
    ASSERT_TRUE(Press(Qt::Key_Right, Qt::ShiftModifier));
    ASSERT_EQ(Selection(), (GridCellArea{2, 3, 3, 5}));

    CPropertiesWnd* pane = Frame().PropertiesWnd();
    QTreeWidgetItem* mark = pane->FindBookmarkProperty(3, 2);
    ASSERT_NE(mark, nullptr);
    auto* tree = mark->treeWidget();
    tree->setCurrentItem(mark);
    tree->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), tree);
    ASSERT_TRUE(Press(Qt::Key_Delete));
    ASSERT_TRUE(WaitFor([&] { return Idle() && !Frame().cutCopy.inUse; }));  // a clearing has reported
    EXPECT_EQ(CellText(*document->Source(), 2, 3), "r3c2");
    EXPECT_FALSE(document->IsModified()) << "Delete outside the grid clears nothing";

    ClickCell(3, 4);
    ASSERT_EQ(QApplication::focusWidget(), view);
    ASSERT_TRUE(Press(Qt::Key_Down, Qt::ShiftModifier));
    ASSERT_TRUE(Press(Qt::Key_Delete));
    ASSERT_TRUE(WaitFor([&] { return Idle() && !Frame().cutCopy.inUse && document->IsModified(); }));
    EXPECT_EQ(CellText(*document->Source(), 3, 4), "");
    EXPECT_EQ(CellText(*document->Source(), 3, 5), "");
    EXPECT_EQ(CellText(*document->Source(), 2, 4), "r4c2");
    EXPECT_TRUE(document->IsModified());
}

// The application menu's items, Exit at its bottom included, show their texts when the menu opens.
TEST_F(GridKeyboardTest, TheFileMenuShowsExit)
{
    ASSERT_NE(StartWith("menu.csv", Table(2, 2)), nullptr);
    QString exitText = QStringLiteral("<not shown>");
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                texts << action->text();
            }
            if (action->data().toInt() == ids::ID_APP_EXIT) {
                exitText = action->text();
            }
        }
        menu->close();
    });
    QToolButton* button = Frame().Ribbon()->ApplicationButton();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QApplication::processEvents();
    EXPECT_EQ(exitText, "E&xit");
    EXPECT_FALSE(texts.contains(QString())) << texts.join('|').toStdString();
}

// A file read with fixed column widths shows the text past its last column in red beside the grid while
// the file is unmodified.
TEST_F(GridKeyboardTest, TextPastTheLastFixedColumnIsRedUntilTheFileIsModified)
{
    CVantrelView* view = StartWith("fixed.txt", "abcdefOVERFLOW\r\nghijklMORE\r\nmnopqr\r\n");
    ASSERT_NE(view, nullptr);
    const CParsingRule rule(std::string_view("1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:3,3"));
    RunPrompts(AssignParsingRule(document->Doc(), rule), platform::ShowMessageBox);
    ASSERT_TRUE(WaitFor([&] { return Idle() && document->Source()->Snapshot().scanComplete; }));
    ASSERT_EQ(document->Source()->Snapshot().columnCount, 2);
    auto redPixels = [&](int32_t row) {
        const QImage image = view->RenderToImage();
        const GridRect last = view->GetCellRect(2, row);
        int red = 0;
        for (int y = last.top; y < last.bottom; ++y) {
            for (int x = last.right + 4; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += (c.red() > 180 && c.green() < 120 && c.blue() < 120) ? 1 : 0;
            }
        }
        return red;
    };
    EXPECT_GT(redPixels(1), 10);
    EXPECT_GT(redPixels(2), 10);
    EXPECT_EQ(redPixels(3), 0) << "a row without overflow";
    document->StoreEditedCell(1, 3, "x");
    ASSERT_TRUE(document->IsModified());
    EXPECT_EQ(redPixels(1), 0);
}

// One cut cell pasted over cells with the keys: the cells take its text and, once the paste has reported,
// the cut cell is empty and the cut is over. The file stays busy from the paste until its completion has
// emptied the cell, and no longer.
TEST_F(GridKeyboardTest, ACutCellPastedOverCellsIsEmptiedWhenThePasteReports)
{
    CVantrelView* view = StartWith("cut.csv", Table(8, 4));
    ASSERT_NE(view, nullptr);
    ClickCell(1, 2);
    ASSERT_TRUE(Press(Qt::Key_X, Qt::ControlModifier));
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));  // the cell's copy to the clipboard
    ASSERT_TRUE(Frame().cutCopy.cut);
    ClickCell(2, 4);
    ASSERT_TRUE(Press(Qt::Key_Down, Qt::ShiftModifier));
    ASSERT_TRUE(Press(Qt::Key_Right, Qt::ShiftModifier));
    ASSERT_TRUE(Press(Qt::Key_V, Qt::ControlModifier));
    ASSERT_TRUE(WaitFor([&] { return Idle() && !Frame().cutCopy.inUse; }));
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    for (const GridCellRef cell : {GridCellRef{2, 4}, GridCellRef{3, 4}, GridCellRef{2, 5}, GridCellRef{3, 5}}) {
        EXPECT_EQ(CellText(*document->Source(), cell.column, cell.row), "r2c1") << cell.column << "," << cell.row;
    }
    EXPECT_EQ(CellText(*document->Source(), 1, 2), "") << "the cut cell was emptied";
    EXPECT_FALSE(Frame().cutCopy.HasSource()) << "the cut is over";
    EXPECT_EQ(document->Doc().BusyReason(), nullptr);
    EXPECT_TRUE(document->IsModified());
}

// A file that became shorter, read again with Rescan: the current cell past its new end comes back to its
// last row, and the status bar and the Edit Cell Content pane describe that cell, whether the old cell
// showed in the window or had been scrolled away.
TEST_F(GridKeyboardTest, ARescanOfAShorterFileKeepsTheCurrentCellInsideIt)
{
    const std::string name = "shrinks.csv";
    CVantrelView* view = StartWith(name, Table(200, 3));
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* name;
        bool scrolledAway;
        int dataRows;  // after the file shrank
    };
    for (const Case& c : {Case{"the cell shows", false, 119}, Case{"the cell was scrolled away", true, 59}}) {
        SCOPED_TRACE(c.name);
        ClickCell(1, 2);
        ASSERT_TRUE(Press(Qt::Key_End, Qt::ControlModifier));
        const int32_t last = document->Source()->Snapshot().rowCount;
        ASSERT_EQ(Selection(), (GridCellArea{3, last, 3, last}));
        ASSERT_EQ(Frame().CellEditor()->CellText(), QStringLiteral("r%1c3").arg(last));
        if (c.scrolledAway) {
            view->UpdateScrollBars(1, 1, false);
            view->repaint();
            ASSERT_FALSE(view->IsCellVisible({3, last}, false));
        }
        {
            std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
            out << Table(c.dataRows, 3);
        }
        boxes.PushAnswer(platform::IDYES);  // "Rescan file?"
        Frame().UpdateCommandUI();
        Frame().Actions()->Execute(ids::ID_FILE_SCAN_RESCAN);
        const int32_t rows = c.dataRows + 1;
        ASSERT_TRUE(WaitFor([&] {
            const GridDocSnapshot now = document->Source()->Snapshot();
            return Idle() && now.scanComplete && now.rowCount == rows;
        }));
        view->repaint();
        EXPECT_EQ(Selection(), (GridCellArea{3, rows, 3, rows}));
        const std::string status = Frame().StatusText().toStdString();
        EXPECT_NE(status.find("row: " + std::to_string(rows) + " "), std::string::npos) << status;
        EXPECT_NE(status.find("column: 3 "), std::string::npos) << status;
        EXPECT_EQ(Frame().CellEditor()->CellText(), QStringLiteral("r%1c3").arg(rows));
        EXPECT_TRUE(view->IsCellVisible({3, rows}, false));
    }
}

}  // namespace
