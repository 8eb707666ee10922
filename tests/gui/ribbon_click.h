// Pressing a ribbon button as the user does in GUI tests: a click on its ribbon tab, then on the button.
#pragma once

#include <QApplication>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include "shell/main_frame.h"
#include "shell/ribbon_bar.h"

// Brings the ribbon tab of the button of command `id` to the front and clicks the button; false when the
// button is missing, collapsed away by a narrow window, or greyed.
inline bool ClickRibbonButton(CMainFrame& frame, int id)
{
    frame.UpdateCommandUI();
    RibbonButton* button = frame.Ribbon()->FindButton(id);
    if (button == nullptr) {
        return false;
    }
    QWidget* page = button;
    while (page != nullptr && !(qobject_cast<QScrollArea*>(page) != nullptr &&
                                qobject_cast<QStackedWidget*>(page->parentWidget()) != nullptr)) {
        page = page->parentWidget();
    }
    if (page != nullptr) {
        const int index = qobject_cast<QStackedWidget*>(page->parentWidget())->indexOf(page);
        QTabBar* tabs = frame.Ribbon()->Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
        QApplication::processEvents();
    }
    if (!button->isVisible() || !button->isEnabled()) {
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(button->width() / 3, button->height() / 3));
    QApplication::processEvents();
    return true;
}
