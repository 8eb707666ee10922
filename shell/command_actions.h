// One QAction per command of the table: shortcuts, captions and the enabled and check state shown everywhere.
#pragma once

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <functional>
#include <map>
#include <vector>

#include "shell/command_target.h"
#include "shell/ribbon_layout.h"

class CommandActions : public QObject {
    Q_OBJECT
public:
    using Router = std::function<std::vector<CommandTarget*>()>;

    // Creates the actions of every command of the table; `router` gives the current command route.
    CommandActions(Router router, QObject* parent = nullptr);

    QAction* Action(int id) const;
    // The label the command's state gave it at its last update; empty when the state gave none.
    QString UpdatedText(int id) const;
    const std::map<int, QAction*>& All() const { return actions_; }

    // Runs the command through the route; false when no target handled it.
    bool Execute(int id);
    // Asks the route for every command's state and shows it on the actions (the idle update).
    void UpdateAll();
    void Update(int id);

    // A menu built from a layout; its items trigger and mirror the shared actions. A sub-menu's entry is
    // enabled while its own command (when it has one) and at least one of its items are.
    QMenu* BuildMenu(const std::vector<MenuItemDef>& items, QWidget* parent);

signals:
    void CommandExecuted(int id);

private:
    // Asks for the state of every item of `menu` and of its sub-menus.
    void UpdateItems(QMenu* menu);

    Router router_;
    std::map<int, QAction*> actions_;
    std::map<int, QString> texts_;
};

// At least one item of `menu` (not counting separators) is enabled.
bool AnyItemEnabled(const QMenu* menu);

// Keeps `entry` (the action that opens `sub`) enabled exactly while `own` (its command's action, or null
// when it has none) is enabled and one of the items of `sub` is.
void FollowItems(QAction* entry, QMenu* sub, QAction* own);

// An action with its own label that shows and runs another action (the same command in another place).
QAction* MakeProxyAction(QAction* source, const QString& label, QObject* parent);

// The picture of a command: a small generated glyph, the same in the ribbon and the menus.
QIcon CommandIcon(int id);

// The label of a menu item: its own label (with "&" mnemonics and an optional "\t" shortcut column), else
// the command's caption.
QString MenuLabelFor(const MenuItemDef& item);
