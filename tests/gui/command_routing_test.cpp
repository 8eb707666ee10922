// The command table, the ribbon built from it, and routing of commands and their enabling.
#include <QActionGroup>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <set>

#include "platform/ids.h"
#include "shell/command_table.h"
#include "shell/ribbon_bar.h"
#include "shell/ribbon_layout.h"
#include "tests/gui/shell_fixture.h"

namespace {

TEST(CommandTable, IdsAreUniqueAndEveryLayoutIdHasAnEntry)
{
    std::set<int> seen;
    for (const CommandInfo& info : CommandTable()) {
        // A duplicate id fails here, because std::set::insert reports false in .second when the
        // value is already present; the name in the message tells which entry repeats.
        EXPECT_TRUE(seen.insert(info.id).second) << info.name;
        EXPECT_FALSE(info.caption.empty()) << info.name;
        EXPECT_FALSE(info.statusText.empty()) << info.name;
    }
    // The ids to check are the ribbon's ids plus those of the seven context-menu layouts below,
    // and each must resolve through FindCommand.
    std::vector<int> layoutIds = RibbonCommandIds();
    for (MenuResource menu :
         {MenuResource::CellEdit, MenuResource::ColumnHeader, MenuResource::RowHeader, MenuResource::RowHeaderFirstRow,
          MenuResource::Corner, MenuResource::TabContext, MenuResource::TabDropped}) {
        for (const MenuItemDef& item : MenuLayout(menu)) {
            // Only one level of children is collected; an item's own id is added only when it is
            // not 0.
            for (const MenuItemDef& child : item.children) {
                layoutIds.push_back(child.id);
            }
            if (item.id != 0) {
                layoutIds.push_back(item.id);
            }
        }
    }
    for (int id : layoutIds) {
        EXPECT_NE(FindCommand(id), nullptr) << id;
    }
}

// The ids constants are pinned to their numeric values, and each entry keeps its caption and
// shortcut string; several bindings are joined by ';', as in "Ctrl+C;Ctrl+Ins".
TEST(CommandTable, KeepsTheGivenNumericValuesAndShortcuts)
{
    struct Case {
        int id;
        int value;
        const char* caption;
        const char* shortcuts;
    };
    const Case cases[] = {
        {ids::ID_WINDOW_MANAGER, 131, "Windows", ""},
        {ids::ID_VIEW_APPLOOK_OFF_2007_BLACK, 216, "Office Black", ""},
        {ids::ID_FILE_SCAN_PAUSE, 32771, "Pause Scan", "Ctrl+P"},
        {ids::ID_EDIT_FIND_NEXT, 32775, "Find Next", "F3"},
        {ids::ID_EDIT_CELL_NEXT, 32781, "Next Edit", ""},
        {ids::ID_EDIT_CELL_PREVIOUS, 32782, "Previous Edit", ""},
        {ids::ID_WINDOW_FREEZE_1ST_ROW, 32807, "Freeze 1st Row", "Ctrl+1"},
        {ids::ID_EDIT_CELL_CONTENT, 32830, "Edit Cell", "Ctrl+E"},
        {ids::ID_BOOKMARK_ADD, 32798, "Toggle Bookmark", "Ctrl+B"},
        {ids::ID_VIEW_GOTO, 32795, "Go To Cell", "Ctrl+G"},
        {ids::ID_EDIT_FIND_REPLACE, 32875, "Replace", "F4"},
        {ids::ID_EDIT_COPY_TO_CLIPB, 32984, "Copy to Clipboard", "Ctrl+Shift+C"},
        {ids::ID_EDIT_INSERTCOL_RIGHT, 33050, "Insert Cut/Copied Column Right", ""},
        {ids::ID_FILE_OPEN, 57601, "Open", "Ctrl+O"},
        {ids::ID_FILE_SAVE, 57603, "Save", "Ctrl+S"},
        {ids::ID_EDIT_COPY, 57634, "Copy", "Ctrl+C;Ctrl+Ins"},
        {ids::ID_EDIT_CUT, 57635, "Cut", "Ctrl+X"},
        {ids::ID_EDIT_FIND, 57636, "Find Replace", "Ctrl+F"},
        {ids::ID_EDIT_PASTE, 57637, "Paste", "Ctrl+V;Shift+Ins"},
        {ids::ID_APP_EXIT, 57665, "Exit", ""},
        {ids::ID_VIEW_STATUS_BAR, 59393, "Show Status Bar", ""},
    };
    for (const Case& c : cases) {
        // Comparing the constant with the literal makes any renumbering in the ids header fail
        // here, not only the table lookup.
        EXPECT_EQ(c.id, c.value);
        const CommandInfo* info = FindCommand(c.value);
        ASSERT_NE(info, nullptr) << c.value;
        EXPECT_EQ(info->caption, c.caption);
        EXPECT_EQ(info->shortcuts, c.shortcuts) << c.caption;
    }
}

// The ampersand goes before the first caption letter that matches the key tip. With a two-letter
// tip like "SD" only the S gets it. A caption that already holds an ampersand comes back
// unchanged, and an empty tip adds none.
TEST(CommandTable, MnemonicsFollowTheKeyTips)
{
    EXPECT_EQ(LabelWithMnemonic("Open", "O"), "&Open");
    EXPECT_EQ(LabelWithMnemonic("Set Delimiter", "SD"), "&Set Delimiter");
    EXPECT_EQ(LabelWithMnemonic("Cut", "X"), "Cut");  // no such letter: no mnemonic
    EXPECT_EQ(LabelWithMnemonic("Save &As...", "A"), "Save &As...");
    EXPECT_EQ(LabelWithMnemonic("Next", ""), "Next");
}

// A target that records what ran.
struct Recorder : CommandTarget {
    // Only a reference to the log is kept, so the log must outlive every recorder that writes to
    // it.
    explicit Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void Handle(int id)
    {
        // The handler captures this, so the recorder must outlive any routing of id through its
        // command map.
        Commands().On(id, [this] { log_.push_back(name_); });
    }
    std::vector<std::string>& log_;
    std::string name_;
};

// The route is walked in order: view, document, child, frame, app. Command 1 is registered on app,
// frame and document, but the view has no handler for it, so only the document's handler runs.
// Registration order does not matter. Command 2 reaches the app. Command 3 returns false and logs
// nothing.
TEST(CommandRouting, FirstTargetOfTheRouteThatHandlesTheCommandRunsIt)
{
    std::vector<std::string> log;
    Recorder view(log, "view");
    Recorder document(log, "document");
    Recorder child(log, "child");
    Recorder frame(log, "frame");
    Recorder app(log, "app");
    std::vector<CommandTarget*> route = {&view, &document, &child, &frame, &app};
    app.Handle(1);
    frame.Handle(1);
    document.Handle(1);
    EXPECT_TRUE(RouteCommand(route, 1));
    app.Handle(2);
    EXPECT_TRUE(RouteCommand(route, 2));
    EXPECT_FALSE(RouteCommand(route, 3));
    EXPECT_EQ(log, (std::vector<std::string>{"document", "app"}));
}

// For state, the first target that has either an update handler or a plain handler for the id
// decides, and later targets are not asked.
TEST(CommandRouting, FirstTargetThatKnowsTheCommandDecidesItsState)
{
    std::vector<std::string> log;
    Recorder view(log, "view");
    Recorder frame(log, "frame");
    std::vector<CommandTarget*> route = {&view, &frame};
    frame.Commands().OnUpdate(7, [](CommandUI& ui) { ui.SetCheck(1); });  // checks, leaves it disabled
    // Only the frame knows 7 and its updater only checks, so the result is disabled with check 1.
    CommandUI ui = RouteUpdate(route, 7);
    EXPECT_FALSE(ui.enabled);
    EXPECT_EQ(ui.check, 1);
    view.Handle(7);  // a handler without an update handler enables, and the frame is not asked
    // The view now has a handler and comes first, so the frame's updater is skipped. The state is
    // enabled with check 0.
    ui = RouteUpdate(route, 7);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ui.check, 0);
    view.Commands().OnUpdate(7, [](CommandUI& u) { u.Enable(false); });
    // An update handler on the view overrides the enabling that its plain handler would give.
    EXPECT_FALSE(RouteUpdate(route, 7).enabled);
    EXPECT_FALSE(RouteUpdate(route, 8).enabled);  // nobody implements it: disabled
    EXPECT_FALSE(RouteUpdate(route, 8).handled);
}

class MainFrameCommands : public ShellTest {};

// The view handles every table command. After one update pass, each action must carry the table's
// caption and shortcuts, be enabled, and run exactly that view handler once when triggered.
TEST_F(MainFrameCommands, EveryCommandHasItsCaptionShortcutAndRoutesToItsHandler)
{
    ASSERT_TRUE(Start());
    FakeDocument& document = documents.Add(Path("a.csv"));
    // The window for the new document wraps a FakeChildFrame, whose view is the first target of
    // the route.
    auto* child = dynamic_cast<FakeChildFrame*>(windows[document.Id()]->widget());
    ASSERT_NE(child, nullptr);
    // The view answers every command of the table, as the first target of the route.
    std::vector<int> ran;
    for (const CommandInfo& info : CommandTable()) {
        const int id = info.id;
        // id is captured by value so each handler records its own command. ran is captured by
        // reference and must outlive the loop below.
        child->View().Commands().On(id, [&ran, id] { ran.push_back(id); });
    }
    // Enabling is computed by routing each command's update, so the actions stay stale until this
    // pass runs.
    Frame().UpdateCommandUI();
    for (const CommandInfo& info : CommandTable()) {
        QAction* action = Frame().Actions()->Action(info.id);
        ASSERT_NE(action, nullptr) << info.name;
        EXPECT_EQ(action->text().toStdString(), info.caption);
        QStringList keys;
        for (const QKeySequence& key : action->shortcuts()) {
            // PortableText gives strings like "Ctrl+Shift+C", the form the table uses, so joining
            // with ';' can be compared directly.
            keys << key.toString(QKeySequence::PortableText);
        }
        EXPECT_EQ(keys.join(';').toStdString(), info.shortcuts) << info.name;
        EXPECT_TRUE(action->isEnabled()) << info.name;
        // Cleared per action so the check sees only the handler run by this trigger.
        ran.clear();
        action->trigger();
        EXPECT_EQ(ran, std::vector<int>{info.id}) << info.name;
    }
}

// The status-bar prompt is the description before the line break, the tip the short name after it.
TEST_F(MainFrameCommands, PromptsAndTipsSayWhatTheCommandDoes)
{
    ASSERT_TRUE(Start());
    const struct {
        int id;
        const char* prompt;
        const char* tip;
    } cases[] = {
        {ids::ID_EDIT_DELETE, "Clear contents of selected cells", "Clear Contents"},
        {ids::ID_FILE_SCAN_SET_RULE, "Assign a delimitation rule to the currently opened file", "Set Delimiter"},
    };
    for (const auto& c : cases) {
        QAction* action = Frame().Actions()->Action(c.id);
        ASSERT_NE(action, nullptr) << c.id;
        // statusTip carries the prompt and toolTip the short name, per the split described above.
        EXPECT_EQ(action->statusTip().toStdString(), c.prompt) << c.id;
        EXPECT_EQ(action->toolTip().toStdString(), c.tip) << c.id;
    }
}

// With no document open, commands whose only handlers live in a view get no target and stay
// disabled, on the action and on any ribbon button for them.
TEST_F(MainFrameCommands, CommandsNothingImplementsAreDisabledEverywhere)
{
    ASSERT_TRUE(Start());
    Frame().UpdateCommandUI();
    for (int id : {ids::ID_FILE_SAVE, ids::ID_FILE_SORT, ids::ID_EDIT_PASTE}) {
        EXPECT_FALSE(Frame().Actions()->Action(id)->isEnabled()) << id;
        // Not every command has a ribbon button; when FindButton returns null, only the action is
        // checked.
        if (RibbonButton* button = Frame().Ribbon()->FindButton(id)) {
            EXPECT_FALSE(button->isEnabled()) << id;
        }
    }
    // Frame and application commands are enabled without a document.
    for (int id : {ids::ID_VIEW_STATUS_BAR, ids::ID_VIEW_CONTINUE, ids::ID_VIEW_APPLOOK_OFF_2007_AQUA, ids::ID_APP_EXIT,
                   ids::ID_SHOW_FAQ, ids::ID_FILE_JOIN, ids::ID_FILE_JOIN_OPENED}) {
        EXPECT_TRUE(Frame().Actions()->Action(id)->isEnabled()) << id;
    }
    // The view toggles show unchecked and disabled while no document is active.
    QAction* freeze = Frame().Actions()->Action(ids::ID_WINDOW_FREEZE_1ST_ROW);
    EXPECT_FALSE(freeze->isEnabled());
    EXPECT_FALSE(freeze->isChecked());
}

// Tab labels carry mnemonics, and the Open button's label matches LabelWithMnemonic("Open", "O")
// with its key tip "O".
TEST_F(MainFrameCommands, RibbonHasTheTabsPanelsAndButtonsOfTheLayout)
{
    ASSERT_TRUE(Start());
    QTabBar* tabs = Frame().Ribbon()->Tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "&Home");
    EXPECT_EQ(tabs->tabText(1), "&View");
    EXPECT_EQ(tabs->tabText(2), "H&elp");
    RibbonButton* open = Frame().Ribbon()->FindButton(ids::ID_FILE_OPEN);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "&Open");
    EXPECT_EQ(open->KeyTip(), "O");
    RibbonButton* copy = Frame().Ribbon()->FindButton(ids::ID_EDIT_COPY_ENABLE);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->menu(), nullptr);
    QStringList items;
    for (QAction* action : copy->menu()->actions()) {
        // Separators are recorded as "-" so the expected list also pins where the groups break.
        items << (action->isSeparator() ? QString("-") : action->text());
    }
    EXPECT_EQ(items, (QStringList{"Copy", "-", "Copy to Clipboard", "Copy to Clipboard with Headers", "-",
                                  "Copy to File", "Copy to File with Headers"}));
    QStringList appMenu;
    for (QAction* action : Frame().Ribbon()->ApplicationMenu()->actions()) {
        // Separators are skipped here, so only the order of named items is checked.
        if (!action->isSeparator()) {
            appMenu << action->text();
        }
    }
    EXPECT_EQ(appMenu, (QStringList{"&Open...", "&Save", "Save &As...", "&Close", "Recent Documents", "E&xit"}));
}

TEST_F(MainFrameCommands, StyleMenuSwitchesTheLookAndRemembersIt)
{
    ASSERT_TRUE(Start());
    // With nothing stored, the look starts as the 2007 blue style.
    EXPECT_EQ(Frame().ApplicationLook(), ids::ID_VIEW_APPLOOK_OFF_2007_BLUE);
    Frame().UpdateCommandUI();
    Frame().Actions()->Action(ids::ID_VIEW_APPLOOK_OFF_2007_BLACK)->trigger();
    EXPECT_EQ(Frame().ApplicationLook(), ids::ID_VIEW_APPLOOK_OFF_2007_BLACK);
    // The look is stored as its command id, 216 for the black style, under
    // Workspace/ApplicationLook.
    EXPECT_EQ(store.GetInt("Workspace", "ApplicationLook", 0), 216);
    EXPECT_TRUE(Frame().Actions()->Action(ids::ID_VIEW_APPLOOK_OFF_2007_BLACK)->isChecked());
    EXPECT_FALSE(Frame().Actions()->Action(ids::ID_VIEW_APPLOOK_OFF_2007_BLUE)->isChecked());
    // The next start applies it.
    app.reset();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().ApplicationLook(), ids::ID_VIEW_APPLOOK_OFF_2007_BLACK);
}

// The Style menu is one choice among several: its items carry radio marks (an exclusive group), exactly
// the look in use is marked, and a click on another look moves the mark there.
TEST_F(MainFrameCommands, TheStyleMenuMarksTheLookInUseWithARadioMark)
{
    ASSERT_TRUE(Start());
    // The frame is shown so the style button has real geometry for mapToGlobal and the popup
    // below.
    Frame().show();
    QToolButton* style = Frame().Ribbon()->StyleButton();
    ASSERT_NE(style, nullptr);
    QMenu* menu = style->menu();
    ASSERT_NE(menu, nullptr);
    // Each call refreshes the command UI, then pops the menu up and lets events run. It checks
    // that every item is checkable and in an exclusive group, and returns the look ids stored in
    // the checked items' data.
    const auto marked = [&] {
        Frame().UpdateCommandUI();
        menu->popup(style->mapToGlobal(QPoint(0, style->height())));
        QApplication::processEvents();
        std::vector<int> checked;
        for (QAction* item : menu->actions()) {
            EXPECT_TRUE(item->isCheckable()) << item->text().toStdString();
            const QActionGroup* group = item->actionGroup();
            EXPECT_TRUE(group != nullptr && group->exclusionPolicy() == QActionGroup::ExclusionPolicy::Exclusive)
                << item->text().toStdString() << " has no radio mark";
            if (item->isChecked()) {
                // Each style item's data holds its look's command id, which is what the expected
                // vectors compare against.
                checked.push_back(item->data().toInt());
            }
        }
        return checked;
    };
    EXPECT_EQ(marked(), std::vector<int>{ids::ID_VIEW_APPLOOK_OFF_2007_BLUE});
    QAction* black = nullptr;
    for (QAction* item : menu->actions()) {
        if (item->data().toInt() == ids::ID_VIEW_APPLOOK_OFF_2007_BLACK) {
            black = item;
        }
    }
    ASSERT_NE(black, nullptr);
    // A real mouse click at the item's centre goes through the menu's own activation, not
    // QAction::trigger.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(black).center());
    QApplication::processEvents();
    EXPECT_EQ(Frame().ApplicationLook(), ids::ID_VIEW_APPLOOK_OFF_2007_BLACK);
    EXPECT_EQ(marked(), std::vector<int>{ids::ID_VIEW_APPLOOK_OFF_2007_BLACK});
    // The popup is closed so it does not stay open after the test.
    menu->hide();
}

TEST_F(MainFrameCommands, TabMenuOffersTheDocumentCommands)
{
    ASSERT_TRUE(Start());
    auto* tabBar = Frame().MdiArea()->findChild<QTabBar*>();
    ASSERT_NE(tabBar, nullptr);
    // With a custom policy the frame, not the tab bar, decides what the tab menu holds.
    EXPECT_EQ(tabBar->contextMenuPolicy(), Qt::CustomContextMenu);
    // BuildTabContextMenu hands back a menu the caller owns, held here so it is deleted at the
    // end.
    std::unique_ptr<QMenu> menu(Frame().BuildTabContextMenu(false));
    QStringList labels;
    for (QAction* action : menu->actions()) {
        labels << action->text();
    }
    // One tabbed area has no groups to make or move between, so the group items are left out.
    EXPECT_EQ(labels, (QStringList{"&Save", "Save &As", "&Close"}));
    // Passing true builds the menu shown after a tab is dropped, which offers only Cancel.
    std::unique_ptr<QMenu> dropped(Frame().BuildTabContextMenu(true));
    ASSERT_EQ(dropped->actions().size(), 1);
    EXPECT_EQ(dropped->actions()[0]->text(), "&Cancel");
}

TEST_F(MainFrameCommands, WindowLayoutIsKeptAtCloseAndRestoredAtStart)
{
    ASSERT_TRUE(Start());
    // Hiding the pane changes the saved layout, so the restart below can show whether it was
    // restored.
    Frame().PropertiesPane()->hide();
    EXPECT_TRUE(Frame().close());
    // Closing must write a non-empty MainWindowState to the store; the next Start reads it back.
    EXPECT_FALSE(store.GetString("Workspace", "MainWindowState").empty());
    app.reset();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().PropertiesPane()->isHidden());
}

TEST_F(MainFrameCommands, ContextMenusAreBuiltFromTheSameActions)
{
    ASSERT_TRUE(Start());
    // The cell-edit menu is built from the frame's action set. Its item texts carry the mnemonic
    // and a tab-separated shortcut, as in "Cu&t\tCtrl+X".
    std::unique_ptr<QMenu> menu(Frame().Actions()->BuildMenu(MenuLayout(MenuResource::CellEdit), &Frame()));
    QStringList labels;
    for (QAction* action : menu->actions()) {
        labels << (action->isSeparator() ? QString("-") : action->text());
    }
    EXPECT_EQ(labels,
              (QStringList{"&Edit", "&Undo Edit", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V", "-",
                           "&Clear Contents", "-", "Copy to C&lipboard", "Copy to &File", "-", "&Toggle Bookmark"}));
    // A menu item follows its command's state and runs it.
    FakeDocument& document = documents.Add(Path("a.csv"));
    auto* child = dynamic_cast<FakeChildFrame*>(windows[document.Id()]->widget());
    int cuts = 0;
    // The handler is registered after the menu was built, so the enabling below shows that menu
    // items follow later route changes.
    child->View().Commands().On(ids::ID_EDIT_CUT, [&cuts] { ++cuts; });
    Frame().UpdateCommandUI();
    // Index 3 is Cut: Edit, Undo Edit and a separator come before it.
    QAction* cut = menu->actions()[3];
    EXPECT_TRUE(cut->isEnabled());
    // The first item, Edit, has no handler on the route and stays disabled.
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    cut->trigger();
    EXPECT_EQ(cuts, 1);
}

}  // namespace
