// The ribbon: application button, quick-access bar, tabs of panels of command buttons, Style menu and help.
#pragma once

#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <vector>

#include "shell/command_actions.h"
#include "shell/ribbon_layout.h"

// A ribbon button: shows its own label and mirrors the shared action of its command.
class RibbonButton : public QToolButton {
    Q_OBJECT
public:
    RibbonButton(QAction* action, const QString& label, const QString& keyTip, RibbonElementSize size, QWidget* parent);
    int CommandId() const { return commandId_; }
    QString KeyTip() const { return keyTip_; }
    // Gives the button its drop-down. A button that only opens it (`dropOnly`) is enabled while its command
    // and at least one item of the drop-down are; a split button follows its own command.
    void SetDropDown(QMenu* menu, bool dropOnly);

private:
    void SyncFromAction();

    QAction* action_;
    int commandId_;
    QString keyTip_;
    bool followsItems_ = false;
};

class RibbonKeyTips;

class RibbonBar : public QWidget {
    Q_OBJECT
public:
    RibbonBar(const RibbonLayout& layout, CommandActions* actions, QWidget* parent = nullptr);

    QTabBar* Tabs() const { return tabs_; }
    QToolButton* ApplicationButton() const { return applicationButton_; }
    QMenu* ApplicationMenu() const { return applicationMenu_; }
    // The recent-file part of the application menu; its owner fills it.
    QMenu* RecentMenu() const { return recentMenu_; }
    QToolButton* StyleButton() const { return styleButton_; }
    const std::vector<RibbonButton*>& Buttons() const { return buttons_; }
    RibbonKeyTips* KeyTips() const { return keyTips_; }
    // The button of a command on the given tab, or nullptr.
    RibbonButton* FindButton(int id) const;
    // Applies the colours of a visual look (the window, the tab row and the panels).
    void SetAccentColors(const QColor& tabRow, const QColor& panel, const QColor& text);

private:
    QWidget* BuildPanel(const RibbonPanelDef& panel);
    RibbonButton* MakeButton(const RibbonElementDef& element, QWidget* parent);

    CommandActions* actions_;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QToolButton* applicationButton_ = nullptr;
    QMenu* applicationMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QToolButton* styleButton_ = nullptr;
    std::vector<RibbonButton*> buttons_;
    RibbonKeyTips* keyTips_ = nullptr;
};
