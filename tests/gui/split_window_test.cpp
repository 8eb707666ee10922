// A split window as the user left it: the panes keep their split positions through tab switches, the
// opening of another file and a window made smaller for a while, and the split bars stay where they can
// be seen and dragged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ids.h"
#include "shell/child_frame.h"
#include "shell/main_frame.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"
#include "tests/gui/document_app_fixture.h"
#include "tests/gui/ribbon_click.h"

// A failure names the rectangles.
void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << "(" << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height() << ")";
}

namespace {

class SplitWindowTest : public EngineAppTest {
protected:
    static std::string Table(int rows, int columns)
    {
        std::string text;
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) {
                text += (c > 1 ? "," : "") + std::to_string(r * 100 + c);
            }
            text += "\r\n";
        }
        return text;
    }

    static CSplitOverride* SplitterOf(QMdiSubWindow* window)
    {
        auto* child = window != nullptr ? qobject_cast<CChildFrame*>(window->widget()) : nullptr;
        return child != nullptr ? child->Splitter() : nullptr;
    }

    // Where each pane lies, row by row; empty places for panes that do not exist.
    static std::vector<QRect> PaneRects(const CSplitOverride& splitter)
    {
        std::vector<QRect> rects;
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                const CVantrelView* pane = splitter.Pane(r, c);
                rects.push_back(pane != nullptr ? pane->geometry() : QRect());
            }
        }
        return rects;
    }

    void ClickTab(int index)
    {
        auto* tabs = Frame().MdiArea()->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
        QApplication::processEvents();
    }

    // Drags with the left button held from `from` to `to` on the splitter.
    static void Drag(CSplitOverride* splitter, QPoint from, QPoint to)
    {
        QTest::mousePress(splitter, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(splitter, to);
        QTest::mouseRelease(splitter, Qt::LeftButton, Qt::NoModifier, to);
        QApplication::processEvents();
    }
};

// Split Window, a bar dragged to where the user wants it; then each thing that used to undo the split
// (another file opened, a tab switch, a smaller window): every pane keeps its place and size, and the
// split bars are still drawn where a drag takes them.
TEST_F(SplitWindowTest, ThePanesKeepTheSplitThroughTabSwitchesOpensAndResizes)
{
    ASSERT_TRUE(Start());
    Frame().resize(1366, 768);
    Frame().show();
    ASSERT_NE(OpenAndScan("first.csv", Table(500, 30)), nullptr);
    QMdiSubWindow* firstWindow = Frame().MdiArea()->currentSubWindow();
    CSplitOverride* splitter = SplitterOf(firstWindow);
    ASSERT_NE(splitter, nullptr);
    ASSERT_TRUE(WaitFor([&] { return splitter->SplitAllowed(); }));

    ASSERT_TRUE(ClickRibbonButton(Frame(), ids::ID_WINDOW_SPLIT));
    ASSERT_EQ(splitter->RowCount(), 2);
    ASSERT_EQ(splitter->ColumnCount(), 2);
    // The user moves the bars away from the middle.
    Drag(splitter, QPoint(40, splitter->ShownRowPosition() + 2), QPoint(40, 150));
    Drag(splitter, QPoint(splitter->ShownColumnPosition() + 2, 40), QPoint(400, 40));
    ASSERT_EQ(splitter->SplitRowPosition(), 150);
    ASSERT_EQ(splitter->SplitColumnPosition(), 400);
    const std::vector<QRect> asSplit = PaneRects(*splitter);
    ASSERT_EQ(asSplit[0], QRect(0, 0, 400, 150));

    const auto keptTheSplit = [&](const char* after) {
        QApplication::processEvents();
        EXPECT_EQ(Frame().MdiArea()->currentSubWindow(), firstWindow) << after;
        EXPECT_EQ(PaneRects(*splitter), asSplit) << after;
        EXPECT_EQ(splitter->HitTest(QPoint(40, 152)), CSplitOverride::Hit::RowSplitBar) << after;
        EXPECT_EQ(splitter->HitTest(QPoint(402, 40)), CSplitOverride::Hit::ColumnSplitBar) << after;
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                EXPECT_TRUE(splitter->Pane(r, c)->isVisible()) << after << " pane " << r << "," << c;
            }
        }
    };
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"opening another file, then its tab back",
         [&] {
             ASSERT_NE(OpenAndScan("second.csv", Table(50, 5)), nullptr);
             ClickTab(0);
         }},
        {"clicking the other tab and back",
         [&] {
             ClickTab(1);
             ClickTab(0);
         }},
        {"a smaller window and the size back",
         [&] {
             Frame().resize(1100, 650);
             QApplication::processEvents();
             Frame().resize(1366, 768);
         }},
    };
    for (const Step& step : steps) {
        step.act();
        keptTheSplit(step.name);
    }
}

// A window made so small for a while that the split no longer fits: the panes share what there is, none
// smaller than the least pane size while two fit, and the bars stay on screen; grown back, the window
// shows the split as the user left it.
TEST_F(SplitWindowTest, AWindowBrieflyTooSmallForTheSplitGetsItBack)
{
    ASSERT_TRUE(Start());
    Frame().resize(1366, 768);
    Frame().show();
    ASSERT_NE(OpenAndScan("first.csv", Table(500, 30)), nullptr);
    CSplitOverride* splitter = SplitterOf(Frame().MdiArea()->currentSubWindow());
    ASSERT_NE(splitter, nullptr);
    ASSERT_TRUE(WaitFor([&] { return splitter->SplitAllowed(); }));
    ASSERT_TRUE(ClickRibbonButton(Frame(), ids::ID_WINDOW_SPLIT));
    const QRect area = splitter->PaneArea();
    Drag(splitter, QPoint(40, splitter->ShownRowPosition() + 2), QPoint(40, area.height() - 40));
    Drag(splitter, QPoint(splitter->ShownColumnPosition() + 2, 40), QPoint(area.width() - 40, 40));
    ASSERT_EQ(splitter->RowCount(), 2);
    ASSERT_EQ(splitter->ColumnCount(), 2);
    const std::vector<QRect> asSplit = PaneRects(*splitter);

    // The splitter loses 200 pixels each way: the user's bars now lie past its panes' area.
    const QSize full = Frame().size();
    Frame().resize(full - QSize(200, 200));
    QApplication::processEvents();
    const QRect small = splitter->PaneArea();
    ASSERT_LT(small.height(), splitter->SplitRowPosition());
    ASSERT_LT(small.width(), splitter->SplitColumnPosition());
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            const QRect pane = splitter->Pane(r, c)->geometry();
            EXPECT_GE(pane.width(), CSplitOverride::kMinPaneSize) << r << "," << c;
            EXPECT_GE(pane.height(), CSplitOverride::kMinPaneSize) << r << "," << c;
            EXPECT_TRUE(small.contains(pane)) << r << "," << c;
        }
    }
    const int rowBar = splitter->ShownRowPosition();
    const int columnBar = splitter->ShownColumnPosition();
    EXPECT_EQ(splitter->HitTest(QPoint(20, rowBar + 2)), CSplitOverride::Hit::RowSplitBar);
    EXPECT_EQ(splitter->HitTest(QPoint(columnBar + 2, 20)), CSplitOverride::Hit::ColumnSplitBar);

    Frame().resize(full);
    QApplication::processEvents();
    EXPECT_EQ(splitter->PaneArea(), area);
    EXPECT_EQ(PaneRects(*splitter), asSplit);
}

}  // namespace
