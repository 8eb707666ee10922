// The ribbon's two-level key tips: Alt and a letter reach the application button, a tab, the Style menu
// or the help button; a tab chosen so takes its own elements' tips (one or two letters) next.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <vector>

class QKeyEvent;
class QToolButton;
class QWidget;
class RibbonBar;
class RibbonButton;

// A lettered badge drawn over an element of the ribbon while the key tips are on.
struct KeyTipBadge {
    QString tip;
    QRect rect;           // in the ribbon's coordinates
    bool enabled = true;  // the element can be pressed now; a disabled one's badge is dimmed
};

// Watches the keys of the ribbon's window. Alt pressed and let go alone, or Alt held with a letter,
// starts with the first level; on a tab's level the letters typed so far pick among the tab's buttons,
// and a button that a tip names whole is pressed (its menu opens). A tip that also starts longer ones
// ("S" beside "SF") waits for Enter or Space. A key that no tip starts with, Esc or a click ends the
// key tips. The tips of buttons inside a tab never act while the tab is not chosen
// by its own tip. While the tips are on, each element they can reach shows its tip as a badge: on the
// first level the application button, the tabs, the Style menu and the help button, on a tab's level the
// visible buttons of the tab whose tips start with the letters typed so far. UI thread only.
class RibbonKeyTips : public QObject {
    Q_OBJECT

public:
    explicit RibbonKeyTips(RibbonBar* ribbon);

    enum class Level { Off, Top, Tab };
    Level CurrentLevel() const { return level_; }
    QString Typed() const { return typed_; }
    // The badges of the current level (none while the tips are off).
    std::vector<KeyTipBadge> Badges() const;
    // The widget the badges are drawn on, over the whole ribbon; shown only while the tips are on.
    QWidget* BadgeLayer() const { return layer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OwnWindow(QObject* watched) const;
    // A first-level tip; true when `letter` is one.
    bool RunTop(const QString& letter);
    void TypeOnTab(const QString& letter);
    // The button of the chosen tab whose tip is `tip`; `longer` is set when other tips start with it.
    RibbonButton* Named(const QString& tip, bool* longer = nullptr) const;
    static void Press(QToolButton* button);
    void End();
    // Shows the badges of the current level, or hides them when the tips are off.
    void ShowBadges();
    // The badge of `tip` placed on `anchor` (its centre), kept inside the ribbon.
    KeyTipBadge BadgeAt(const QString& tip, QPoint anchor) const;
    void AddTopBadges(std::vector<KeyTipBadge>& badges) const;
    void AddTabBadges(std::vector<KeyTipBadge>& badges) const;

    RibbonBar* ribbon_;
    QWidget* layer_ = nullptr;
    Level level_ = Level::Off;
    QString typed_;
    bool altAlone_ = false;
    bool ranOnOverride_ = false;  // the key's shortcut check ran its tip; its key press is then swallowed
};
