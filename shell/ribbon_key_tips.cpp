// The ribbon's key tips: the first level (application button, tabs, Style, help) and a tab's buttons.
#include "shell/ribbon_key_tips.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "shell/ribbon_bar.h"

namespace {

// The letter or digit a key event types, upper-cased; empty for other keys.
QString TipLetter(const QKeyEvent* key)
{
    const int code = key->key();
    if ((code >= Qt::Key_A && code <= Qt::Key_Z) || (code >= Qt::Key_0 && code <= Qt::Key_9)) {
        return QString(QChar(code));
    }
    return {};
}

}  // namespace

RibbonKeyTips::RibbonKeyTips(RibbonBar* ribbon) : QObject(ribbon), ribbon_(ribbon)
{
    qApp->installEventFilter(this);
}

bool RibbonKeyTips::OwnWindow(QObject* watched) const
{
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget != nullptr && widget->window() == ribbon_->window();
}

bool RibbonKeyTips::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress && level_ != Level::Off) {
        End();
        return false;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return false;
    }
    if (!OwnWindow(watched) || QApplication::activePopupWidget() != nullptr ||
        QApplication::activeModalWidget() != nullptr) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
    const QString letter = TipLetter(key);
    if (type == QEvent::KeyRelease) {
        if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat()) {
            altAlone_ = false;
            level_ = level_ == Level::Off ? Level::Top : Level::Off;
            typed_.clear();
            return true;
        }
        return false;
    }
    if (type == QEvent::KeyPress) {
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
        return std::exchange(ranOnOverride_, false) || RunTop(letter);
    }
    if (level_ == Level::Off) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // While the tips are on, plain keys are theirs, not a shortcut's.
        if (modifiers == Qt::NoModifier) {
            event->accept();
            return true;
        }
        return false;
    }
    if (key->key() == Qt::Key_Escape) {
        End();
        return true;
    }
    if (key->key() == Qt::Key_Alt || key->key() == Qt::Key_Shift) {
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) &&
        level_ == Level::Tab) {
        // A tip that is also the start of longer ones waits for this key.
        if (RibbonButton* pending = Named(typed_)) {
            End();
            if (pending->isEnabled()) {
                Press(pending);
            }
        } else {
            End();
        }
        return true;
    }
    if (letter.isEmpty() || modifiers != Qt::NoModifier) {
        End();
        return false;
    }
    if (level_ == Level::Top) {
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
    const auto tipOf = [](const QWidget* widget) { return widget->property("keyTip").toString().toUpper(); };
    if (tipOf(ribbon_->ApplicationButton()) == letter) {
        End();
        typed_ = letter;
        Press(ribbon_->ApplicationButton());
        return true;
    }
    QTabBar* tabs = ribbon_->Tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabData(i).toString().toUpper() == letter) {
            tabs->setCurrentIndex(i);
            level_ = Level::Tab;
            typed_.clear();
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
    const auto* pages = ribbon_->findChild<QStackedWidget*>("RibbonPages");
    const QWidget* page = pages != nullptr ? pages->currentWidget() : nullptr;
    RibbonButton* whole = nullptr;
    for (RibbonButton* button : ribbon_->Buttons()) {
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
    if (whole == nullptr && !longer) {
        End();
    }
}

void RibbonKeyTips::Press(QToolButton* button)
{
    // A menu opens after the key's own handling is over: its loop must not run inside the filter.
    QTimer::singleShot(0, button, [button] {
        if (button->menu() != nullptr && button->popupMode() == QToolButton::InstantPopup) {
            // Shown without a loop of its own, as the menu of a key press is: the menu takes the keys.
            button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
        } else {
            button->click();
        }
    });
}

void RibbonKeyTips::End()
{
    level_ = Level::Off;
    typed_.clear();
}
