// What a user presses reaches a command: every id the ribbon, the quick-access bar, the application menu,
// the context menus and the shortcuts show is routed to a handler and an enabling, and the ribbon's Undo,
// Column and Row drop-downs and Save As work when pressed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/document/document_properties.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/cell_edit_pane.h"
#include "shell/command_actions.h"
#include "shell/command_table.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/properties_pane.h"
#include "shell/qt_services.h"
#include "shell/ribbon_bar.h"
#include "shell/ribbon_key_tips.h"
#include "shell/ribbon_layout.h"
#include "shell/vantrel_view.h"
#include "shell/windows_dialog.h"
#include "tests/gui/document_app_fixture.h"

namespace {

class RibbonCommandsTest : public EngineAppTest {
protected:
    // Starts the program in a window of the given size with `bytes` open as `name`.
    OpenDocument* StartWith(const std::string& name, const std::string& bytes)
    {
        if (!Start()) {
            return nullptr;
        }
        Frame().resize(1366, 768);
        Frame().show();
        OpenDocument* document = OpenAndScan(name, bytes);
        QApplication::processEvents();
        if (CVantrelView* view = manager.GridHost()->ActiveGridView()) {
            view->repaint();
        }
        return document;
    }

    CVantrelView* View() { return manager.GridHost()->ActiveGridView(); }

    static std::string FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void Click(QWidget* widget, QPoint at)
    {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &event);
        }
    }

    static void Key(QWidget* widget, int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &release);
    }

    // Clicks a cell and types `text` followed by Enter, as a user edits a cell.
    void TypeInCell(int32_t column, int32_t row, const QString& text)
    {
        CVantrelView* view = View();
        const GridRect r = view->GetCellRect(column, row);
        Click(view, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        Key(view, text[0].unicode(), text.left(1));
        for (const QChar ch : text.mid(1)) {
            Key(Frame().CellEditor(), ch.unicode(), QString(ch));
        }
        Key(Frame().CellEditor(), Qt::Key_Return);
    }

    void ClickCell(int32_t column, int32_t row)
    {
        const GridRect r = View()->GetCellRect(column, row);
        Click(View(), QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    static std::string Cell(OpenDocument& document, int32_t column, int32_t row)
    {
        return CellText(*document.Source(), column, row);
    }

    // The ribbon drop-down of `dropDown`, opened as a click opens it (its items ask for their state).
    QMenu* OpenDropDown(int dropDown)
    {
        Frame().UpdateCommandUI();
        RibbonButton* button = Frame().Ribbon()->FindButton(dropDown);
        if (button == nullptr || button->menu() == nullptr || !button->isEnabled()) {
            return nullptr;
        }
        button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
        QApplication::processEvents();
        return button->menu();
    }

    // The item of `id` in `menu` or its sub-menus (opened on the way, as the pointer opens them).
    static QAction* Item(QMenu* menu, int id)
    {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            if (action->data().toInt() == id) {
                return action;
            }
            if (action->menu() != nullptr) {
                emit action->menu()->aboutToShow();
                if (QAction* found = Item(action->menu(), id)) {
                    return found;
                }
            }
        }
        return nullptr;
    }

    // Presses the item of `id` in the drop-down of `dropDown`; false when it is missing or greyed.
    bool Press(int dropDown, int id)
    {
        QMenu* menu = OpenDropDown(dropDown);
        QAction* item = menu != nullptr ? Item(menu, id) : nullptr;
        const bool pressable = item != nullptr && item->isEnabled();
        if (pressable) {
            item->trigger();
        }
        if (menu != nullptr) {
            menu->hide();
        }
        QApplication::processEvents();
        return pressable;
    }

    static bool Idle(OpenDocument& document) { return document.Doc().operationCode.load() == OP_NONE; }
};

// Every command id that a menu or a button can show, with where it was seen.
void CollectMenu(QMenu* menu, const std::string& where, const QMenu* skip, std::map<int, std::string>& shown)
{
    if (menu == nullptr || menu == skip) {
        return;
    }
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        const std::string label = where + " > " + action->text().toStdString();
        const int id = action->data().toInt();
        if (id != 0) {
            shown.emplace(id, label);
        }
        CollectMenu(action->menu(), label, skip, shown);
    }
}

void CollectLayout(const std::vector<MenuItemDef>& items, const std::string& where, std::map<int, std::string>& shown)
{
    for (const MenuItemDef& item : items) {
        if (item.id != 0) {
            shown.emplace(item.id, where + " > " + (item.label.empty() ? std::to_string(item.id) : item.label));
        }
        CollectLayout(item.children, where, shown);
    }
}

TEST_F(RibbonCommandsTest, EveryShownCommandReachesAHandlerAndItsEnabling)
{
    OpenDocument* document = StartWith("census.csv", "a,b,c\n1,2,3\n4,5,6\n");
    ASSERT_NE(document, nullptr);
    std::map<int, std::string> shown;

    // The ribbon as built: quick-access bar, application menu, Style menu, every tab's buttons and their
    // drop-downs (Recent Documents opens files, not commands).
    RibbonBar* ribbon = Frame().Ribbon();
    for (QToolButton* button : ribbon->findChildren<QToolButton*>()) {
        std::string where = "ribbon button " + button->text().toStdString();
        if (auto* command = dynamic_cast<RibbonButton*>(button)) {
            shown.emplace(command->CommandId(), where);
        }
        CollectMenu(button->menu(), where, ribbon->RecentMenu(), shown);
    }
    // The context menus of the grid, over the cells, the headers and the corner.
    CVantrelView* view = View();
    ASSERT_NE(view, nullptr);
    const GridRect first = view->GetCellRect(1, 1);
    const GridRect second = view->GetCellRect(2, 2);
    const QPoint cell((second.left + second.right) / 2, (second.top + second.bottom) / 2);
    struct Place {
        const char* name;
        QPoint point;
        GridCellArea selection;
    };
    const Place places[] = {
        {"cell menu", cell, {2, 2, 2, 2}},
        {"column header menu", {cell.x(), first.top - 3}, {2, 1, 2, 3}},
        {"row header menu", {first.left - 3, cell.y()}, {1, 2, 3, 2}},
        {"first row header menu", {first.left - 3, (first.top + first.bottom) / 2}, {1, 1, 3, 1}},
        {"corner menu", {first.left - 3, first.top - 3}, {1, 1, 1, 1}},
    };
    for (const Place& place : places) {
        document->Source()->SetSelection(place.selection);
        std::unique_ptr<QMenu> menu(view->BuildContextMenu(place.point));
        ASSERT_NE(menu, nullptr) << place.name;
        CollectMenu(menu.get(), place.name, nullptr, shown);
    }
    for (const bool dropped : {false, true}) {
        std::unique_ptr<QMenu> menu(Frame().BuildTabContextMenu(dropped));
        CollectMenu(menu.get(), "tab menu", nullptr, shown);
    }
    // What the grid's menus can show in other states (the tab menus leave out the tab-group items: the
    // documents share one tabbed area).
    for (MenuResource resource : {MenuResource::CellEdit, MenuResource::ColumnHeader, MenuResource::RowHeader,
                                  MenuResource::RowHeaderFirstRow, MenuResource::Corner}) {
        CollectLayout(MenuLayout(resource), "menu " + std::to_string(static_cast<int>(resource)), shown);
    }
    for (int id : RibbonCommandIds()) {
        shown.emplace(id, "ribbon layout");
    }
    // Every keyboard shortcut.
    for (const auto& [id, action] : Frame().Actions()->All()) {
        if (!action->shortcuts().isEmpty()) {
            shown.emplace(id, "shortcut " + action->shortcut().toString().toStdString());
        }
    }
    shown.erase(0);

    // Drop-down buttons that only open their items: routed to their enabling, with no command.
    const std::set<int> dropDownButtons = {
        ids::ID_EDIT_CELL_CANCEL_ENABLE, ids::ID_EDIT_COPY_ENABLE,
        ids::ID_EDIT_INSDEL_COL,         ids::ID_EDIT_INSDEL_ROW,
        ids::ID_EDIT_INSERT_COL,         ids::ID_EDIT_ADDCOLUMN,
        ids::ID_EDIT_INSERT_ROW,         ids::ID_EDIT_ADDROW,
        ids::ID_EXTRACTCOLS_SELENABLE,   ids::ID_BOOKMARK_REMOVE_ENABLE,
        ids::ID_VIEW_RESETCOLUM_ENABLE,  ids::ID_VIEW_RESETROW_ENABLE,
    };
    const std::vector<CommandTarget*> route = Frame().CommandRoute();
    ASSERT_GE(route.size(), 4u) << "view, document, frame and application";
    for (const auto& [id, where] : shown) {
        const CommandInfo* info = FindCommand(id);
        ASSERT_NE(info, nullptr) << id << " shown by " << where;
        const int command = id;  // a copy: older compilers cannot capture a structured binding
        const bool handler = std::any_of(route.begin(), route.end(),
                                         [command](CommandTarget* t) { return t->Commands().HasHandler(command); });
        const bool enabling = RouteUpdate(route, id).handled;
        if (dropDownButtons.contains(id)) {
            EXPECT_EQ(info->kind, CommandKind::DropDown) << info->name;
            EXPECT_TRUE(enabling) << info->name << " (" << where << ") reaches no enabling";
            EXPECT_FALSE(handler) << info->name << " opens its items and runs nothing";
            continue;
        }
        EXPECT_TRUE(handler) << info->name << " (" << where << ") reaches no command handler";
        EXPECT_TRUE(enabling) << info->name << " (" << where << ") reaches no enabling handler";
    }
    for (int id : dropDownButtons) {
        EXPECT_EQ(shown.count(id), 1u) << FindCommand(id)->name << " is shown";
    }
}

TEST_F(RibbonCommandsTest, UndoEditAndUndoAllEditingFromTheUndoDropDown)
{
    OpenDocument* document = StartWith("undo.csv", "Id,Name\r\n1,one\r\n2,two\r\n3,three\r\n");
    ASSERT_NE(document, nullptr);
    Frame().UpdateCommandUI();
    EXPECT_FALSE(Frame().Ribbon()->FindButton(ids::ID_EDIT_CELL_CANCEL_ENABLE)->isEnabled()) << "nothing to undo";

    TypeInCell(2, 2, QStringLiteral("uno"));
    ASSERT_EQ(Cell(*document, 2, 2), "uno");
    ClickCell(2, 2);
    QMenu* undo = OpenDropDown(ids::ID_EDIT_CELL_CANCEL_ENABLE);
    ASSERT_NE(undo, nullptr) << "the Undo drop-down opens once a cell is edited";
    EXPECT_EQ(Item(undo, ids::ID_EDIT_CELL_CANCEL)->statusTip(), "Restore cell original content");
    EXPECT_EQ(Item(undo, ids::ID_EDIT_CELL_CANCEL_ALL)->statusTip(), "Restore file original content");
    undo->hide();
    ASSERT_TRUE(Press(ids::ID_EDIT_CELL_CANCEL_ENABLE, ids::ID_EDIT_CELL_CANCEL));
    EXPECT_EQ(Cell(*document, 2, 2), "one");
    EXPECT_FALSE(document->IsModified());

    TypeInCell(2, 3, QStringLiteral("dos"));
    TypeInCell(1, 4, QStringLiteral("9"));
    ASSERT_TRUE(document->IsModified());
    boxes.Clear();
    boxes.PushAnswer(platform::IDYES);
    ASSERT_TRUE(Press(ids::ID_EDIT_CELL_CANCEL_ENABLE, ids::ID_EDIT_CELL_CANCEL_ALL));
    EXPECT_EQ(boxes.LastText(), "Undo all editing?");
    EXPECT_EQ(Cell(*document, 2, 3), "two");
    EXPECT_EQ(Cell(*document, 1, 4), "3");
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(Frame().windowTitle().contains('*')) << Frame().windowTitle().toStdString();
    Frame().UpdateCommandUI();
    EXPECT_FALSE(Frame().Ribbon()->FindButton(ids::ID_EDIT_CELL_CANCEL_ENABLE)->isEnabled());
}

TEST_F(RibbonCommandsTest, InsertAndDeleteColumnsAndRowsFromTheColumnAndRowDropDowns)
{
    OpenDocument* document = StartWith("grid.csv", "a,b,c\n1,2,3\n4,5,6\n");
    ASSERT_NE(document, nullptr);
    DocumentGridSource& source = *document->Source();
    ClickCell(2, 2);
    Frame().UpdateCommandUI();
    EXPECT_FALSE(Frame().Ribbon()->FindButton(ids::ID_EDIT_INSDEL_COL)->isEnabled()) << "a cell is no column";
    EXPECT_FALSE(Frame().Ribbon()->FindButton(ids::ID_EDIT_INSDEL_ROW)->isEnabled()) << "a cell is no row";

    // Each step selects whole columns or rows, reads the label an item shows in the opened drop-down and
    // presses an item: the two selected columns get two empty ones to their right, which are deleted
    // again; row 2 gets an empty row below it, and then row 2 goes.
    struct Step {
        const char* name;
        GridCellArea selection;
        int dropDown;
        int shown;  // the item whose label is read
        QString label;
        int pressed;
        int32_t columns;
        int32_t rows;
        int32_t column, row;  // a cell and the text it then holds
        const char* text;
    };
    const Step steps[] = {
        {"insert empty columns",
         {2, 1, 3, 3},
         ids::ID_EDIT_INSDEL_COL,
         ids::ID_EDIT_ADDCOLUMN,
         "Insert (2) &Empty Columns",
         ids::ID_EDIT_ADDCOLUMN_RIGHT,
         5,
         3,
         4,
         2,
         ""},
        {"delete columns",
         {4, 1, 5, 3},
         ids::ID_EDIT_INSDEL_COL,
         ids::ID_EDIT_REMOVECOL,
         "Delete Columns",
         ids::ID_EDIT_REMOVECOL,
         3,
         3,
         3,
         2,
         "3"},
        {"insert an empty row",
         {1, 2, 3, 2},
         ids::ID_EDIT_INSDEL_ROW,
         ids::ID_EDIT_ADDROW,
         "Insert Empty Row",
         ids::ID_EDIT_ADDROW_BELOW,
         3,
         4,
         1,
         3,
         ""},
        {"delete a row",
         {1, 2, 3, 2},
         ids::ID_EDIT_INSDEL_ROW,
         ids::ID_EDIT_REMOVEROW,
         "Delete Row",
         ids::ID_EDIT_REMOVEROW,
         3,
         3,
         1,
         3,
         "4"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        source.SetSelection(step.selection);
        QMenu* menu = OpenDropDown(step.dropDown);
        ASSERT_NE(menu, nullptr) << "the drop-down opens";
        QAction* shown = Item(menu, step.shown);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), step.label);
        menu->hide();
        ASSERT_TRUE(Press(step.dropDown, step.pressed));
        ASSERT_TRUE(WaitFor([&] { return Idle(*document); }));
        EXPECT_EQ(source.Snapshot().columnCount, step.columns);
        EXPECT_EQ(source.Snapshot().rowCount, step.rows);
        EXPECT_EQ(Cell(*document, step.column, step.row), step.text);
    }
    // The items' short names.
    source.SetSelection({2, 1, 2, 3});
    QMenu* column = OpenDropDown(ids::ID_EDIT_INSDEL_COL);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(Item(column, ids::ID_EDIT_ADDCOLUMN_RIGHT)->toolTip(), "Insert Empty Column(s) Right");
    EXPECT_EQ(Item(column, ids::ID_EDIT_ADDROW_BELOW), nullptr);
    column->hide();
    EXPECT_EQ(Frame().Actions()->Action(ids::ID_EDIT_ADDROW_BELOW)->toolTip(), "Insert Empty Row(s) Below");
    EXPECT_TRUE(document->IsModified());
}

// The Row drop-down's Insert Cut/Copied item names what was cut or copied, and it opens whenever one of its
// own items can run: a cut row goes below the row under it, although it cannot go above that row.
TEST_F(RibbonCommandsTest, InsertCutCopiedNamesTheRecordAndOpensWhenOneOfItsItemsCanRun)
{
    OpenDocument* document = StartWith("rows.csv", "h1,h2\nr2a,r2b\nr3a,r3b\nr4a,r4b\n");
    ASSERT_NE(document, nullptr);
    DocumentGridSource& source = *document->Source();
    source.SetSelection({1, 2, 2, 2});
    Frame().UpdateCommandUI();
    QTest::mouseClick(Frame().Ribbon()->FindButton(ids::ID_EDIT_CUT), Qt::LeftButton);

    source.SetSelection({1, 3, 2, 3});
    QMenu* menu = OpenDropDown(ids::ID_EDIT_INSDEL_ROW);
    ASSERT_NE(menu, nullptr);
    QAction* insert = Item(menu, ids::ID_EDIT_INSERT_ROW);
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->text(), "Insert &Cut Row");
    EXPECT_TRUE(insert->isEnabled());
    EXPECT_FALSE(Item(menu, ids::ID_EDIT_INSERTROW_ABOVE)->isEnabled());
    EXPECT_TRUE(Item(menu, ids::ID_EDIT_INSERTROW_BELOW)->isEnabled());
    menu->hide();
    ASSERT_TRUE(Press(ids::ID_EDIT_INSDEL_ROW, ids::ID_EDIT_INSERTROW_BELOW));
    // The insert runs on the document's worker; its end comes as a message to the main window, which gives
    // the cut record back only when it handles it (the worker's slot is idle before that).
    ASSERT_TRUE(WaitFor([&] {
        return Idle(*document) && Cell(*document, 1, 3) == "r2a" && !document->Doc().Shell()->CutCopyRecord().inUse;
    }));
    EXPECT_EQ(Cell(*document, 1, 2), "r3a");

    // Two copied columns: the Column drop-down says so.
    source.SetSelection({1, 1, 2, 4});
    ASSERT_TRUE(Press(ids::ID_EDIT_COPY_ENABLE, ids::ID_EDIT_COPY));
    source.SetSelection({2, 1, 2, 4});
    menu = OpenDropDown(ids::ID_EDIT_INSDEL_COL);
    ASSERT_NE(menu, nullptr);
    insert = Item(menu, ids::ID_EDIT_INSERT_COL);
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->text(), "Insert &Copied Columns");
    EXPECT_TRUE(insert->isEnabled());
    menu->hide();
}

// The Insert Cut/Copied entry of the Row and Column drop-downs is greyed exactly when neither of its items
// can run, also after its drop-down was greyed and opened again with it: each insert that could run is
// followed by a single cell selected and copied (which greys the Row and Column buttons) and then whole rows
// or columns that open them again.
TEST_F(RibbonCommandsTest, InsertCutCopiedIsGreyedWhenNeitherOfItsItemsCanRun)
{
    OpenDocument* document = StartWith("grid.csv", "a,b,c\n1,2,3\n4,5,6\n7,8,9\n");
    ASSERT_NE(document, nullptr);
    DocumentGridSource& source = *document->Source();
    const int rowItems[] = {ids::ID_EDIT_INSERTROW_ABOVE, ids::ID_EDIT_INSERTROW_BELOW};
    const int columnItems[] = {ids::ID_EDIT_INSERTCOL_LEFT, ids::ID_EDIT_INSERTCOL_RIGHT};
    struct Step {
        const char* name;
        GridCellArea copied;
        GridCellArea selected;
        int dropDown;
        int entry;
        const int* items;
        bool enabled;
    };
    const Step steps[] = {
        {"a row onto another row",
         {1, 2, 3, 2},
         {1, 4, 3, 4},
         ids::ID_EDIT_INSDEL_ROW,
         ids::ID_EDIT_INSERT_ROW,
         rowItems,
         true},
        {"a cell onto a row",
         {2, 2, 2, 2},
         {1, 3, 3, 3},
         ids::ID_EDIT_INSDEL_ROW,
         ids::ID_EDIT_INSERT_ROW,
         rowItems,
         false},
        {"a column onto another column",
         {1, 1, 1, 4},
         {3, 1, 3, 4},
         ids::ID_EDIT_INSDEL_COL,
         ids::ID_EDIT_INSERT_COL,
         columnItems,
         true},
        {"a cell onto a column",
         {2, 2, 2, 2},
         {2, 1, 2, 4},
         ids::ID_EDIT_INSDEL_COL,
         ids::ID_EDIT_INSERT_COL,
         columnItems,
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        source.SetSelection(step.copied);
        ASSERT_TRUE(Press(ids::ID_EDIT_COPY_ENABLE, ids::ID_EDIT_COPY));
        ASSERT_TRUE(WaitFor([&] { return Idle(*document); }));
        if (!step.enabled) {
            Frame().UpdateCommandUI();
            ASSERT_FALSE(Frame().Ribbon()->FindButton(step.dropDown)->isEnabled()) << "a cell greys the drop-down";
        }
        source.SetSelection(step.selected);
        QMenu* menu = OpenDropDown(step.dropDown);
        ASSERT_NE(menu, nullptr);
        QAction* entry = Item(menu, step.entry);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->isEnabled(), step.enabled);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(Item(menu, step.items[i])->isEnabled(), step.enabled) << step.items[i];
        }
        menu->hide();
    }
}

// A ribbon drop-down that only opens its items is greyed while none of them can run, whatever its own
// command says, and so is an entry of it that opens a sub-menu; a panel collapsed into one drop-down on a
// narrow window is greyed while none of its commands can run.
TEST(RibbonDropDowns, AreGreyedWhileNoneOfTheirItemsCanRun)
{
    std::set<int> enabled;
    CommandTarget target;
    for (const int id : RibbonCommandIds()) {
        target.Commands().OnUpdate(id, [&enabled, id](CommandUI& ui) { ui.Enable(enabled.contains(id)); });
    }
    CommandActions actions([&target] { return std::vector<CommandTarget*>{&target}; });
    RibbonBar ribbon(MainRibbonLayout(), &actions);
    RibbonButton* row = ribbon.FindButton(ids::ID_EDIT_INSDEL_ROW);
    ASSERT_NE(row, nullptr);
    const auto entryOf = [](QMenu* menu, int id) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == id) {
                return action;
            }
        }
        return nullptr;
    };
    QAction* insertCopied = entryOf(row->menu(), ids::ID_EDIT_INSERT_ROW);
    ASSERT_NE(insertCopied, nullptr);
    QToolButton* editPanel = nullptr;
    for (QToolButton* button : ribbon.findChildren<QToolButton*>("RibbonCollapsedPanel")) {
        if (button->property("keyTip").toString() == "E") {
            editPanel = button;
        }
    }
    ASSERT_NE(editPanel, nullptr);

    struct Case {
        const char* name;
        std::set<int> enabled;
        bool row;
        bool insertCopied;
        bool editPanel;
    };
    const Case cases[] = {
        {"nothing", {}, false, false, false},
        {"the drop-downs' own commands only",
         {ids::ID_EDIT_INSDEL_ROW, ids::ID_EDIT_INSERT_ROW, ids::ID_EDIT_ADDROW},
         false,
         false,
         false},
        {"an item of the sub-menu",
         {ids::ID_EDIT_INSDEL_ROW, ids::ID_EDIT_INSERT_ROW, ids::ID_EDIT_INSERTROW_BELOW},
         true,
         true,
         true},
        {"an item of the sub-menu, its own command off",
         {ids::ID_EDIT_INSDEL_ROW, ids::ID_EDIT_INSERTROW_BELOW},
         false,
         false,
         false},
        {"a plain item", {ids::ID_EDIT_INSDEL_ROW, ids::ID_EDIT_REMOVEROW}, true, false, true},
        {"another command of the panel", {ids::ID_EDIT_PASTE}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enabled = c.enabled;
        actions.UpdateAll();
        EXPECT_EQ(row->isEnabled(), c.row);
        EXPECT_EQ(insertCopied->isEnabled(), c.insertCopied);
        EXPECT_EQ(editPanel->isEnabled(), c.editPanel);
    }
}

// View > Windows lists the open windows: Save saves the selected window's file, Activate brings the
// selected window forward and Close Window(s) closes it.
TEST_F(RibbonCommandsTest, TheWindowsDialogActivatesSavesAndClosesTheSelectedWindows)
{
    OpenDocument* first = StartWith("first.csv", "a,b\n1,2\n");
    ASSERT_NE(first, nullptr);
    OpenDocument* second = OpenAndScan("second.csv", "c,d\n3,4\n");
    ASSERT_NE(second, nullptr);
    TypeInCell(1, 2, "zz");
    ASSERT_TRUE(second->IsModified());

    const auto open = [&]() -> WindowsDialog* {
        Frame().UpdateCommandUI();
        Frame().Actions()->Action(ids::ID_WINDOW_MANAGER)->trigger();
        QApplication::processEvents();
        return Frame().findChild<WindowsDialog*>();
    };
    const auto select = [](WindowsDialog* dialog, const QString& title) {
        dialog->List()->clearSelection();
        const QList<QListWidgetItem*> items = dialog->List()->findItems(title, Qt::MatchExactly);
        if (!items.isEmpty()) {
            const QRect at = dialog->List()->visualItemRect(items.front());
            QTest::mouseClick(dialog->List()->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
        }
    };
    WindowsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->List()->count(), 2);
    EXPECT_EQ(dialog->List()->item(0)->text(), "first.csv");
    ASSERT_EQ(dialog->List()->selectedItems().size(), 1);
    EXPECT_TRUE(dialog->List()->selectedItems()[0]->text().startsWith("second.csv"));

    QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Idle(*second) && !second->IsModified(); }));
    EXPECT_EQ(FileBytes(second->PathName()), "c,d\nzz,4\n");

    select(dialog, "first.csv");
    ASSERT_TRUE(dialog->ActivateButton()->isEnabled());
    QTest::mouseClick(dialog->ActivateButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Frame().ActiveDocument(), first);

    QApplication::processEvents();
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    select(dialog, "second.csv");
    QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return manager.Documents().size() == 1u && dialog->List()->count() == 1; }));
    EXPECT_EQ(dialog->List()->item(0)->text(), "first.csv");
    dialog->close();
}

// Key tips in two levels: Alt+F opens the File menu (the Home tab's "Find Replace" has F only within
// its tab); Alt+V and then F presses the View tab's Freeze 1st Row; Alt alone, then V, R and C opens
// the Resize Columns drop-down.
TEST_F(RibbonCommandsTest, KeyTipsReachTheFileMenuAndThenTheElementsOfTheChosenTab)
{
    OpenDocument* document = StartWith("tips.csv", "a,b\n1,2\n3,4\n");
    ASSERT_NE(document, nullptr);
    ClickCell(1, 2);
    CVantrelView* view = View();
    QMenu* file = Frame().Ribbon()->ApplicationMenu();
    QTest::keyClick(view, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return file->isVisible(); }));
    file->hide();
    QApplication::processEvents();

    const bool frozen = document->Doc().viewState.freezeFirstRow;
    QTest::keyClick(view, Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(Frame().Ribbon()->Tabs()->currentIndex(), 1);
    QTest::keyClick(view, Qt::Key_F);
    ASSERT_TRUE(WaitFor([&] { return document->Doc().viewState.freezeFirstRow != frozen; }));
    EXPECT_EQ(Frame().Ribbon()->KeyTips()->CurrentLevel(), RibbonKeyTips::Level::Off);

    Frame().Ribbon()->Tabs()->setCurrentIndex(0);
    QTest::keyClick(view, Qt::Key_Alt);
    EXPECT_EQ(Frame().Ribbon()->KeyTips()->CurrentLevel(), RibbonKeyTips::Level::Top);
    QTest::keyClick(view, Qt::Key_V);
    QTest::keyClick(view, Qt::Key_R);
    EXPECT_EQ(Frame().Ribbon()->KeyTips()->Typed(), "R");
    QTest::keyClick(view, Qt::Key_C);
    RibbonButton* resize = Frame().Ribbon()->FindButton(ids::ID_VIEW_RESETCOLUM_ENABLE);
    ASSERT_NE(resize, nullptr);
    ASSERT_TRUE(WaitFor([&] { return resize->menu()->isVisible(); }));
    resize->menu()->hide();
    QApplication::processEvents();
    // Pressing an element ends the tips.
    EXPECT_EQ(Frame().Ribbon()->KeyTips()->CurrentLevel(), RibbonKeyTips::Level::Off);
}

// While the key tips are on their letters are drawn over what they reach: after Alt over the File
// button, the tabs, Style and help; after a tab's letter over that tab's visible buttons, dimmed where a
// button is disabled, and only the tips that start with the letters typed so far; Esc takes them away.
TEST_F(RibbonCommandsTest, KeyTipBadgesShowTheLettersOverTheElementsTheyReach)
{
    OpenDocument* document = StartWith("tips.csv", "a,b\n1,2\n3,4\n");
    ASSERT_NE(document, nullptr);
    ClickCell(1, 2);
    CVantrelView* view = View();
    RibbonBar* ribbon = Frame().Ribbon();
    RibbonKeyTips* tips = ribbon->KeyTips();
    const QImage plain = ribbon->grab().toImage();
    const auto tipsShown = [&] {
        std::vector<std::string> shown;
        for (const KeyTipBadge& badge : tips->Badges()) {
            shown.push_back(badge.tip.toStdString());
        }
        return shown;
    };
    // Every badge is drawn: the ribbon's picture differs from the one without tips inside it.
    const auto expectDrawn = [&] {
        QApplication::processEvents();
        const QImage shown = ribbon->grab().toImage();
        for (const KeyTipBadge& badge : tips->Badges()) {
            bool differs = false;
            for (int y = badge.rect.top(); y <= badge.rect.bottom() && !differs; ++y) {
                for (int x = badge.rect.left(); x <= badge.rect.right() && !differs; ++x) {
                    differs = shown.pixel(x, y) != plain.pixel(x, y);
                }
            }
            EXPECT_TRUE(differs) << "no badge drawn for " << badge.tip.toStdString();
        }
    };
    // The badge of `tip` lies on `widget`'s area (within a few pixels: tab badges hang below their tab).
    const auto onWidget = [&](const QString& tip, const QWidget* widget, QRect area) {
        area = QRect(widget->mapTo(ribbon, area.topLeft()), area.size()).adjusted(-2, -2, 2, 8);
        const std::vector<KeyTipBadge> badges = tips->Badges();
        const auto found = std::find_if(badges.begin(), badges.end(),
                                        [&](const KeyTipBadge& badge) { return badge.tip == tip; });
        ASSERT_NE(found, badges.end()) << tip.toStdString();
        EXPECT_TRUE(area.contains(found->rect.center())) << tip.toStdString();
        EXPECT_TRUE(ribbon->rect().contains(found->rect)) << tip.toStdString();
    };

    EXPECT_FALSE(tips->BadgeLayer()->isVisible());
    QTest::keyClick(view, Qt::Key_Alt);
    ASSERT_EQ(tips->CurrentLevel(), RibbonKeyTips::Level::Top);
    EXPECT_TRUE(tips->BadgeLayer()->isVisible());
    EXPECT_EQ(tipsShown(), (std::vector<std::string>{"F", "H", "V", "E", "S", "A"}));
    onWidget("F", ribbon->ApplicationButton(), ribbon->ApplicationButton()->rect());
    onWidget("V", ribbon->Tabs(), ribbon->Tabs()->tabRect(1));
    onWidget("S", ribbon->StyleButton(), ribbon->StyleButton()->rect());
    expectDrawn();

    QTest::keyClick(view, Qt::Key_H);
    ASSERT_EQ(tips->CurrentLevel(), RibbonKeyTips::Level::Tab);
    const std::vector<std::string> home = tipsShown();
    for (const char* tip : {"O", "S", "CV", "EE", "X", "IC", "SP", "CT"}) {
        EXPECT_NE(std::find(home.begin(), home.end(), tip), home.end()) << tip;
    }
    EXPECT_EQ(std::find(home.begin(), home.end(), "W"), home.end()) << "a button of the View tab";
    for (const KeyTipBadge& badge : tips->Badges()) {
        RibbonButton* button = nullptr;
        for (RibbonButton* candidate : ribbon->Buttons()) {
            if (candidate->KeyTip() == badge.tip && candidate->isVisible()) {
                button = candidate;
            }
        }
        ASSERT_NE(button, nullptr) << badge.tip.toStdString();
        onWidget(badge.tip, button, button->rect());
        EXPECT_EQ(badge.enabled, button->isEnabled()) << badge.tip.toStdString();
    }
    expectDrawn();

    QTest::keyClick(view, Qt::Key_S);
    const std::vector<std::string> typedS = tipsShown();
    EXPECT_NE(std::find(typedS.begin(), typedS.end(), "SD"), typedS.end());
    EXPECT_TRUE(std::all_of(typedS.begin(), typedS.end(), [](const std::string& tip) { return tip[0] == 'S'; }));
    EXPECT_LT(typedS.size(), home.size());

    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(tips->CurrentLevel(), RibbonKeyTips::Level::Off);
    EXPECT_FALSE(tips->BadgeLayer()->isVisible());
    EXPECT_TRUE(tips->Badges().empty());
}

TEST_F(RibbonCommandsTest, SaveAsToATabSeparatedFileRenamesTheWindowPaneAndRecentDocuments)
{
    OpenDocument* document = StartWith("orders.csv", "id,name\n1,ann\n2,bob\n");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Frame().windowTitle(), "orders.csv - Vantrel");
    const QString separatorBefore = Frame().PropertiesWnd()->RuleItem(2)->text(1);
    const std::string target = Path("orders.tsv");
    QString proposedType;
    QString proposedName;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        proposedType = dialog->selectedNameFilter();
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            proposedName = name->text();
        }
        dialog->selectNameFilter(QStringLiteral("Tab delimited (*.txt *.tsv *.tab)"));
        dialog->selectFile(QString::fromStdString(target));
        static_cast<QDialog*>(dialog)->accept();
    });
    Frame().UpdateCommandUI();
    RibbonButton* saveAs = Frame().Ribbon()->FindButton(ids::ID_FILE_SAVE_AS);  // the quick-access button
    ASSERT_NE(saveAs, nullptr);
    saveAs->click();
    EXPECT_EQ(proposedType, "CSV Comma delimited (*.csv)") << "the file's own type comes first";
    EXPECT_EQ(proposedName, "orders.csv");
    ASSERT_TRUE(WaitFor([&] { return Idle(*document) && document->PathName() == target; }));
    QApplication::processEvents();

    EXPECT_EQ(FileBytes(target), "id\tname\n1\tann\n2\tbob\n");
    EXPECT_EQ(Frame().windowTitle(), "orders.tsv - Vantrel");
    CPropertiesWnd* pane = Frame().PropertiesWnd();
    EXPECT_EQ(pane->GeneralItem(CPropertiesWnd::kFileName)->text(1).toStdString(), target);
    EXPECT_NE(pane->RuleItem(2)->text(1), separatorBefore) << "the pane shows the new separator";
    EXPECT_EQ(pane->RuleItem(2)->text(1).toStdString(), TakeRuleProperties(document->Doc()).values[2]);
    ASSERT_FALSE(app->RecentFiles().empty());
    EXPECT_EQ(app->RecentFiles().front(), target);
    ASSERT_FALSE(Frame().Ribbon()->RecentMenu()->actions().isEmpty());
    EXPECT_TRUE(Frame().Ribbon()->RecentMenu()->actions().front()->text().contains("orders.tsv"));
    EXPECT_EQ(app->settings.CurrentDir, temp.path().toStdString() + "/");
}

// Save As's name check: a document saved over its own file asks nothing only while it is modified; any
// other existing target is asked about, and a bad name is refused.
TEST_F(RibbonCommandsTest, SaveAsChecksTheNameUnlessAModifiedDocumentKeepsItsOwnFile)
{
    OpenDocument* document = StartWith("own.csv", "id,name\n1,ann\n");
    ASSERT_NE(document, nullptr);
    const std::string own = Path("own.csv");
    std::ofstream(Path("other.csv"), std::ios::binary) << "x\n";
    struct Case {
        const char* name;
        bool modify;
        std::string target;
        const char* type;
        std::string question;     // empty: nothing asked
        bool written;             // answered No where asked
        bool csvWarning = false;  // another separator into a .csv name: asked first, answered Yes
    };
    const Case cases[] = {
        {"own file, another separator", false, own, "Tab delimited (*.txt *.tsv *.tab)",
         "own.csv already exists.\nDo you want to replace it?", false, true},
        {"another existing file", false, Path("other.csv"), "CSV Comma delimited (*.csv)",
         "other.csv already exists.\nDo you want to replace it?", false},
        {"a folder through ..", false, Path("sub/../own2.csv"), "CSV Comma delimited (*.csv)", "", false},
        {"own file, modified", true, own, "CSV Comma delimited (*.csv)", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.modify) {
            TypeInCell(2, 2, QStringLiteral("bea"));
            ASSERT_TRUE(document->IsModified());
        }
        const std::string before = FileBytes(c.target);
        boxes.Clear();
        boxes.SetDefaultAnswer(platform::IDNO);
        if (c.csvWarning) {
            boxes.PushAnswer(platform::IDYES);
        }
        document->SaveAs(c.target, c.type);
        ASSERT_TRUE(WaitFor([&] { return Idle(*document); }));
        QApplication::processEvents();
        if (!c.question.empty()) {
            EXPECT_EQ(boxes.LastText(), c.question);
        } else if (c.written) {
            EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
            ASSERT_TRUE(WaitFor([&] { return !document->IsModified(); }));
        } else {
            EXPECT_EQ(boxes.CallCount(), 1u) << "the bad name is refused with a message";
        }
        if (c.written) {
            EXPECT_EQ(FileBytes(c.target), "id,name\n1,bea\n");
        } else {
            EXPECT_EQ(FileBytes(c.target), before);
        }
        EXPECT_EQ(document->PathName(), own);
    }
}

}  // namespace
