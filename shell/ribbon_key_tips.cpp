// The ribbon's key tips: the first level (application button, tabs, Style, help) and a tab's buttons.
#include "shell/ribbon_key_tips.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "shell/ribbon_bar.h"

namespace {

// The badges' lettering: the ribbon's font, a little smaller and bold.
QFont BadgeFont(QFont font)
{
    // Scales the ribbon's font to 85% but never below 6 points, so a 9-point font gives 7.65 and a
    // 6-point one gives 6. Qt reports -1 for a font sized in pixels, and the floor turns that into
    // 6 as well.
    font.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.85));
    font.setBold(true);
    return font;
}

// Drawn over the whole ribbon, above its elements, letting every click through to them.
class KeyTipLayer : public QWidget {
public:
    // The layer is a child of the ribbon, so it moves with it. ShowBadges and the resize branch of
    // the filter keep it the size of the ribbon's rect.
    KeyTipLayer(const RibbonKeyTips& tips, QWidget* ribbon) : QWidget(ribbon), tips_(tips)
    {
        setObjectName("RibbonKeyTipBadges");
        // Clicks pass through to the ribbon's buttons. The application-wide filter still sees the
        // press and ends the tips.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Nothing is painted under the badges, so the ribbon stays visible between them.
        setAttribute(Qt::WA_NoSystemBackground);
        // The layer never takes focus, so keys keep going to the window's widgets, where the
        // filter sees them first.
        setFocusPolicy(Qt::NoFocus);
        // The layer stays hidden until ShowBadges shows it for a level other than Off.
        hide();
    }

protected:
    // The badges are asked for on every paint, so they follow the current level, the letters typed
    // and the ribbon's present layout.
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(BadgeFont(font()));
        // The application palette is used, so the badges follow the look in use.
        const QPalette colours = QApplication::palette();
        for (const KeyTipBadge& badge : tips_.Badges()) {
            painter.setPen(colours.color(QPalette::Dark));
            painter.setBrush(colours.color(QPalette::ToolTipBase));
            // The half-pixel inset puts the one-pixel antialiased outline on pixel centres inside
            // the rect, so it is neither blurred nor clipped.
            painter.drawRoundedRect(QRectF(badge.rect).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
            painter.setPen(badge.enabled ? colours.color(QPalette::ToolTipText)
                                         : colours.color(QPalette::Disabled, QPalette::WindowText));
            painter.drawText(badge.rect, Qt::AlignCenter, badge.tip);
        }
    }

private:
    const RibbonKeyTips& tips_;
};

// The letter or digit a key event types, upper-cased; empty for other keys.
QString TipLetter(const QKeyEvent* key)
{
    const int code = key->key();
    // Qt's codes for A-Z and 0-9 equal their ASCII characters, and letter keys report the
    // upper-case code whatever Shift does, so the code itself is the tip. Digits serve the Go To
    // tips 1 to 4.
    if ((code >= Qt::Key_A && code <= Qt::Key_Z) || (code >= Qt::Key_0 && code <= Qt::Key_9)) {
        return QString(QChar(code));
    }
    return {};
}

}  // namespace

RibbonKeyTips::RibbonKeyTips(RibbonBar* ribbon)
    : QObject(ribbon), ribbon_(ribbon), layer_(new KeyTipLayer(*this, ribbon))
{
    // The filter is installed on the whole application, so a key reaches it before whichever
    // widget has focus. OwnWindow then narrows this to the ribbon's window.
    qApp->installEventFilter(this);
}

bool RibbonKeyTips::OwnWindow(QObject* watched) const
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets count. Comparing top-level windows lets a key sent to any descendant of the
    // ribbon's window qualify.
    return widget != nullptr && widget->window() == ribbon_->window();
}

bool RibbonKeyTips::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (level_ != Level::Off) {
        // These checks run before the window test: a press in any window, or the ribbon's window
        // losing activation, turns the tips off. Returning false lets the click go on.
        if (type == QEvent::MouseButtonPress || (type == QEvent::WindowDeactivate && watched == ribbon_->window())) {
            End();
            return false;
        }
        if (type == QEvent::Resize && watched == ribbon_) {
            layer_->setGeometry(ribbon_->rect());
            return false;
        }
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return false;
    }
    // While a popup menu or a modal dialog is up, the keys belong to it. This is what lets a menu
    // opened by Press take the letters.
    if (!OwnWindow(watched) || QApplication::activePopupWidget() != nullptr ||
        QApplication::activeModalWidget() != nullptr) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift is masked off, so Alt+Shift+F counts as Alt+F.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
    const QString letter = TipLetter(key);
    if (type == QEvent::KeyRelease) {
        // An Alt released with no other key pressed since its own press toggles the tips: Off goes
        // to the first level, and any level goes to Off. Auto-repeat releases are ignored.
        if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat()) {
            altAlone_ = false;
            level_ = level_ == Level::Off ? Level::Top : Level::Off;
            typed_.clear();
            ShowBadges();
            return true;
        }
        return false;
    }
    if (type == QEvent::KeyPress) {
        // Any other key press, such as the F of Alt+F, clears the flag, so letting Alt go
        // afterwards does not toggle.
        altAlone_ = key->key() == Qt::Key_Alt;
    }
    // Alt with a letter: the first level at once.
    if (modifiers == Qt::AltModifier && !letter.isEmpty()) {
        if (type == QEvent::ShortcutOverride) {
            // Taken here, so that no mnemonic of the window gets the key first.
            ranOnOverride_ = RunTop(letter);
            if (ranOnOverride_) {
                event->accept();
            }
            return ranOnOverride_;
        }
        // If the override already ran the tip, exchange clears the flag and the press is
        // swallowed; otherwise the press runs it now. Either way each Alt+letter acts once.
        return std::exchange(ranOnOverride_, false) || RunTop(letter);
    }
    if (level_ == Level::Off) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // While the tips are on, plain keys are theirs, not a shortcut's.
        if (modifiers == Qt::NoModifier) {
            // Accepting the override keeps the key from firing a shortcut, so its KeyPress comes
            // back through this filter.
            event->accept();
            return true;
        }
        // A key with Ctrl or Alt held may still trigger its shortcut. Its press ends the tips
        // further down.
        return false;
    }
    if (key->key() == Qt::Key_Escape) {
        End();
        return true;
    }
    if (key->key() == Qt::Key_Alt || key->key() == Qt::Key_Shift) {
        // The key is swallowed. An Alt pressed here has already set altAlone_, so releasing it
        // alone turns the tips off.
        return true;
    }
    // On the first level these keys fall through to the non-letter case below, which ends the
    // tips.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) &&
        level_ == Level::Tab) {
        // A tip that is also the start of longer ones waits for this key.
        if (RibbonButton* pending = Named(typed_)) {
            // End runs first, so the badges are gone and the level is Off when the button acts. A
            // disabled button only ends the tips.
            End();
            if (pending->isEnabled()) {
                Press(pending);
            }
        } else {
            End();
        }
        return true;
    }
    // Any other key, or a letter with Ctrl, ends the tips and is not handled here, so it still
    // reaches its widget.
    if (letter.isEmpty() || modifiers != Qt::NoModifier) {
        End();
        return false;
    }
    if (level_ == Level::Top) {
        // On the first level an unmatched letter ends the tips but is still swallowed.
        if (!RunTop(letter)) {
            End();
        }
    } else {
        TypeOnTab(letter);
    }
    return true;
}

bool RibbonKeyTips::RunTop(const QString& letter)
{
    typed_.clear();
    // The application and Style buttons keep their tips in a "keyTip" property, and tabs keep
    // theirs in tabData. Both sides are upper-cased before comparing.
    const auto tipOf = [](const QWidget* widget) { return widget->property("keyTip").toString().toUpper(); };
    // The order of checks is application button, tabs, Style, then tab-row buttons, and the first
    // match wins. A letter shared by two of them would therefore reach only the earlier one.
    if (tipOf(ribbon_->ApplicationButton()) == letter) {
        End();
        // typed_ is set after End has cleared it, so the letter just run is kept while the level
        // is Off.
        typed_ = letter;
        Press(ribbon_->ApplicationButton());
        return true;
    }
    QTabBar* tabs = ribbon_->Tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabData(i).toString().toUpper() == letter) {
            // Changing the tab changes the stacked page, so the badges shown next are the new
            // tab's buttons.
            tabs->setCurrentIndex(i);
            level_ = Level::Tab;
            typed_.clear();
            ShowBadges();
            return true;
        }
    }
    if (tipOf(ribbon_->StyleButton()) == letter) {
        End();
        typed_ = letter;
        Press(ribbon_->StyleButton());
        return true;
    }
    // The help button sits on the tab row, beside the Style menu.
    const std::vector<RibbonButton*>& buttons = ribbon_->Buttons();
    const auto onTabRow = std::find_if(buttons.begin(), buttons.end(), [&letter](RibbonButton* button) {
        // Only buttons whose parent is named "RibbonTabRow" belong to the first level.
        return button->parentWidget() != nullptr && button->parentWidget()->objectName() == "RibbonTabRow" &&
               button->KeyTip().toUpper() == letter;
    });
    if (onTabRow == buttons.end()) {
        return false;
    }
    End();
    typed_ = letter;
    Press(*onTabRow);
    return true;
}

RibbonButton* RibbonKeyTips::Named(const QString& tip, bool* longer) const
{
    // The current page is found by object name. Without it no button qualifies, and the result is
    // nullptr.
    const auto* pages = ribbon_->findChild<QStackedWidget*>("RibbonPages");
    const QWidget* page = pages != nullptr ? pages->currentWidget() : nullptr;
    RibbonButton* whole = nullptr;
    for (RibbonButton* button : ribbon_->Buttons()) {
        // Buttons of other tabs are skipped, so their tips never act while their tab is not
        // current.
        if (page == nullptr || !page->isAncestorOf(button)) {
            continue;
        }
        const QString own = button->KeyTip().toUpper();
        if (own == tip) {
            whole = button;
        } else if (longer != nullptr && own.startsWith(tip)) {
            *longer = true;
        }
    }
    return whole;
}

void RibbonKeyTips::TypeOnTab(const QString& letter)
{
    // On the View tab, typing S finds Split Window whole, and SF starts with it, so the badges
    // narrow to S and SF. Typing F then names SF whole with nothing longer, and that button is
    // pressed.
    typed_ += letter;
    bool longer = false;
    RibbonButton* whole = Named(typed_, &longer);
    if (whole != nullptr && !longer) {
        End();
        if (whole->isEnabled()) {
            Press(whole);
        }
        return;
    }
    // No tip equals or starts with the letters, for example Q on Home, so the tips end.
    if (whole == nullptr && !longer) {
        End();
        return;
    }
    ShowBadges();  // only the tips that start with the letters typed so far
}

void RibbonKeyTips::Press(QToolButton* button)
{
    // A menu opens after the key's own handling is over: its loop must not run inside the filter.
    QTimer::singleShot(0, button, [button] {
        if (button->menu() != nullptr && button->popupMode() == QToolButton::InstantPopup) {
            // Shown without a loop of its own, as the menu of a key press is: the menu takes the keys.
            button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
        } else {
            // Buttons without an instant-popup menu, split buttons included, are clicked and run
            // their own command.
            button->click();
        }
    });
}

void RibbonKeyTips::End()
{
    level_ = Level::Off;
    typed_.clear();
    ShowBadges();
}

void RibbonKeyTips::ShowBadges()
{
    if (level_ == Level::Off) {
        layer_->hide();
        return;
    }
    // The layer is resized and raised on every show, so it covers the current ribbon and stays
    // above children laid out since the last time. update repaints it for the new level or
    // letters.
    layer_->setGeometry(ribbon_->rect());
    layer_->raise();
    layer_->show();
    layer_->update();
}

KeyTipBadge RibbonKeyTips::BadgeAt(const QString& tip, QPoint anchor) const
{
    const QFontMetrics metrics(BadgeFont(layer_->font()));
    // For a font 14 pixels high and tip "SF" 14 pixels wide, the badge is 16 high and max(16, 22)
    // = 22 wide. A single narrow letter still gets a square badge.
    const int height = metrics.height() + 2;
    const int width = std::max(height, metrics.horizontalAdvance(tip) + 8);
    QRect rect(0, 0, width, height);
    rect.moveCenter(anchor);
    const QRect inside = ribbon_->rect();
    // On a ribbon 800 wide, an anchor at x 795 would put the left edge at about 785. The upper
    // bound 799 - 22 + 1 = 778 pulls it back so the right edge is 799. The std::max keeps the
    // bounds ordered when the ribbon is narrower than the badge, pinning it to the left.
    rect.moveLeft(std::clamp(rect.left(), inside.left(), std::max(inside.left(), inside.right() - width + 1)));
    rect.moveTop(std::clamp(rect.top(), inside.top(), std::max(inside.top(), inside.bottom() - height + 1)));
    KeyTipBadge badge;
    badge.tip = tip;
    badge.rect = rect;
    return badge;
}

void RibbonKeyTips::AddTopBadges(std::vector<KeyTipBadge>& badges) const
{
    // Under the middle of each element of the tab row.
    const auto below = [this, &badges](const QWidget* widget, const QString& tip, const QRect& area) {
        if (!tip.isEmpty() && widget->isVisible()) {
            // The anchor is the area's horizontal centre on its bottom edge, mapped into ribbon
            // coordinates. Centring the badge there makes it straddle the element's lower edge.
            badges.push_back(BadgeAt(tip.toUpper(), widget->mapTo(ribbon_, QPoint(area.center().x(), area.bottom()))));
        }
    };
    below(ribbon_->ApplicationButton(), ribbon_->ApplicationButton()->property("keyTip").toString(),
          ribbon_->ApplicationButton()->rect());
    const QTabBar* tabs = ribbon_->Tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        // For tabs the area is each tab's own rect, but visibility is checked for the tab bar as a
        // whole.
        below(tabs, tabs->tabData(i).toString(), tabs->tabRect(i));
    }
    below(ribbon_->StyleButton(), ribbon_->StyleButton()->property("keyTip").toString(),
          ribbon_->StyleButton()->rect());
    for (RibbonButton* button : ribbon_->Buttons()) {
        if (button->parentWidget() != nullptr && button->parentWidget()->objectName() == "RibbonTabRow") {
            below(button, button->KeyTip(), button->rect());
        }
    }
}

void RibbonKeyTips::AddTabBadges(std::vector<KeyTipBadge>& badges) const
{
    const auto* pages = ribbon_->findChild<QStackedWidget*>("RibbonPages");
    const QWidget* page = pages != nullptr ? pages->currentWidget() : nullptr;
    if (page == nullptr) {
        return;
    }
    for (RibbonButton* button : ribbon_->Buttons()) {
        const QString tip = button->KeyTip().toUpper();
        // An empty typed_ matches every tip, so the tab level first shows all visible tips, and
        // each letter typed narrows them.
        if (tip.isEmpty() || !tip.startsWith(typed_) || !page->isAncestorOf(button) || !button->isVisible()) {
            continue;
        }
        // A large button's badge sits low in the middle, over its label; a small one's over its icon.
        const QRect r = button->rect();
        QPoint anchor;
        switch (button->toolButtonStyle()) {
        case Qt::ToolButtonTextUnderIcon:
            anchor = QPoint(r.center().x(), r.bottom() - 6);
            break;
        case Qt::ToolButtonIconOnly:
            anchor = QPoint(r.center().x(), r.bottom() - 2);
            break;
        default:
            // For text beside the icon, the badge centres on the icon, assuming a 3-pixel margin
            // on its left, and sits 4 pixels below the button's middle.
            anchor = QPoint(r.left() + 3 + button->iconSize().width() / 2, r.center().y() + 4);
            break;
        }
        KeyTipBadge badge = BadgeAt(tip, button->mapTo(ribbon_, anchor));
        badge.enabled = button->isEnabled();
        badges.push_back(badge);
    }
}

std::vector<KeyTipBadge> RibbonKeyTips::Badges() const
{
    std::vector<KeyTipBadge> badges;
    // The list is rebuilt on every call, and it is empty when the level is Off.
    if (level_ == Level::Top) {
        AddTopBadges(badges);
    } else if (level_ == Level::Tab) {
        AddTabBadges(badges);
    }
    return badges;
}
