// Settings changed while documents are open reach every open grid at once, and the usage tip of the
// column selectors comes with them: driven through the commands of a running program offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWheelEvent>
#include <functional>

#include "dialogs/color_convert.h"
#include "platform/ids.h"
#include "shell/child_frame.h"
#include "shell/command_actions.h"
#include "shell/grid_style.h"
#include "shell/qt_services.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// The Grid Settings dialog as a user who changes every field and presses OK.
struct EditingGridDialogs : SettingsDialogs {
    bool EditScanSettings(AppSettings& /*settings*/) override { return false; }
    bool EditGridSettings(AppSettings& copy) override
    {
        edit(copy);
        return true;
    }
    bool ChooseImportExport(int& /*mode*/, std::string& /*fileName*/) override { return false; }
    std::function<void(AppSettings&)> edit = [](AppSettings&) {};
};

class SettingsApplyTest : public DocumentAppTest {
protected:
    SettingsApplyTest() : DocumentAppTest(EngineDocumentOpener()) {}

    void SetUp() override
    {
        DocumentAppTest::SetUp();
        platform::SetMessageDispatcher(&dispatcher);
        settingsDialogs = &dialogs;
        ASSERT_TRUE(Start());
        app->showUsageTip = [this](const std::string& tip) {
            tips.push_back(tip);
            return false;
        };
    }

    void TearDown() override
    {
        DocumentAppTest::TearDown();
        platform::SetMessageDispatcher(nullptr);
    }

    // A file of 300 rows of 40 columns: more than a window shows either way.
    static std::string Rows()
    {
        std::string bytes;
        for (int r = 1; r <= 300; ++r) {
            bytes += "a" + std::to_string(r);
            for (int c = 2; c <= 40; ++c) {
                bytes += ",x";
            }
            bytes += "\r\n";
        }
        return bytes;
    }

    void Run(int id)
    {
        Frame().UpdateCommandUI();
        QAction* action = Frame().Actions()->Action(id);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        QApplication::processEvents();
    }

    static CVantrelView* ViewOf(QMdiSubWindow* window)
    {
        auto* frame = dynamic_cast<CChildFrame*>(window->widget());
        return frame != nullptr ? frame->FirstView() : nullptr;
    }

    QtMessageDispatcher dispatcher;
    EditingGridDialogs dialogs;
    std::vector<std::string> tips;
};

// Every grid setting changed with both documents open: each view paints with the new colours, font and
// cell size at once, and a wheel notch scrolls by the new steps.
TEST_F(SettingsApplyTest, GridSettingsReachEveryOpenGridAtOnce)
{
    ASSERT_NE(OpenAndScan("first.csv", Rows()), nullptr);
    ASSERT_NE(OpenAndScan("second.csv", Rows()), nullptr);
    const QList<QMdiSubWindow*> windows = Frame().MdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);

    dialogs.edit = [](AppSettings& s) {
        s.DefaultCellWidth = 90;
        s.DefaultCellHeight = 25;
        s.FontParts = "-17:700:1:DejaVu Serif";
        s.ClrBackground = 0x102030;
        s.ClrBookmarks = 0x112233;
        s.ClrCellText = 0x223344;
        s.ClrCellTextMultiline = 0x334455;
        s.ClrCellTextBackground = 0x445566;
        s.ClrEditedCellBackground = 0x556677;
        s.ClrCellSelections = 0x667788;
        s.ClrGridHeaders = 0x778899;
        s.ClrGridLines = 0x8899AA;
        s.ClrVirtualCells = 0x99AABB;
        s.MouseWheelRows = 7;
        s.MouseWheelCols = 2;
    };
    Run(ids::ID_VIEW_SETTINGS_GRID);
    const GridPaintStyle wanted = CreateDrawingResources(app->settings);

    for (QMdiSubWindow* window : windows) {
        Frame().MdiArea()->setActiveSubWindow(window);
        QApplication::processEvents();
        CVantrelView* view = ViewOf(window);
        ASSERT_NE(view, nullptr);
        const GridPaintStyle& style = view->PaintStyle();
        EXPECT_EQ(style.defaultCellWidth, 90);
        EXPECT_EQ(style.defaultCellHeight, 25);
        EXPECT_EQ(style.backgroundColor, ColorRefToQColor(0x102030));
        EXPECT_EQ(style.bookmarkColor, ColorRefToQColor(0x112233));
        EXPECT_EQ(style.textColor, ColorRefToQColor(0x223344));
        EXPECT_EQ(style.multilineTextColor, ColorRefToQColor(0x334455));
        EXPECT_EQ(style.cellBackgroundColor, ColorRefToQColor(0x445566));
        EXPECT_EQ(style.editedCellColor, ColorRefToQColor(0x556677));
        EXPECT_EQ(style.selectionColor, ColorRefToQColor(0x667788));
        EXPECT_EQ(style.headerColor, ColorRefToQColor(0x778899));
        EXPECT_EQ(style.gridLineColor, ColorRefToQColor(0x8899AA));
        EXPECT_EQ(style.virtualCellColor, ColorRefToQColor(0x99AABB));
        EXPECT_EQ(style.gridFont, wanted.gridFont);
        EXPECT_TRUE(style.gridFont.bold());
        EXPECT_TRUE(style.gridFont.italic());

        // What the pane paints: the row-number strip and an unselected cell in their new colours, at
        // the new cell size.
        const QImage image = view->RenderToImage();
        // The cell's rectangle takes in its right and bottom grid line.
        const GridRect cell = view->GetCellRect(3, 3);
        EXPECT_EQ(cell.right - cell.left, 90 + 1);
        EXPECT_EQ(cell.bottom - cell.top, 25 + 1);
        EXPECT_EQ(image.pixelColor(cell.right - 3, cell.bottom - 3), ColorRefToQColor(0x445566));
        EXPECT_EQ(image.pixelColor(2, cell.top + 2), ColorRefToQColor(0x778899));

        // One notch down scrolls 7 rows; one sideways notch 2 columns.
        view->UpdateScrollBars(1, 1, false);
        const QPointF at(40, 40);
        QWheelEvent down(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &down);
        EXPECT_EQ(view->FirstVisibleRow(), 8);
        QWheelEvent across(at, view->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &across);
        EXPECT_EQ(view->FirstVisibleColumn(), 3);
    }

    // A pane split off afterwards starts with the new settings too.
    auto* frame = dynamic_cast<CChildFrame*>(windows.front()->widget());
    Frame().MdiArea()->setActiveSubWindow(windows.front());
    QApplication::processEvents();
    ASSERT_TRUE(frame->Splitter()->SplitRow(frame->Splitter()->height() / 2));
    ASSERT_NE(frame->Splitter()->Pane(1, 0), nullptr);
    EXPECT_EQ(frame->Splitter()->Pane(1, 0)->PaintStyle().headerColor, ColorRefToQColor(0x778899));
}

// Show Column Selectors gives the tip on the column and row initialisation when the selectors appear,
// not when they go away.
TEST_F(SettingsApplyTest, ShowingTheColumnSelectorsGivesItsTip)
{
    ASSERT_NE(OpenAndScan("first.csv", Rows()), nullptr);
    Run(ids::ID_EXTRACTCOLS_SHOW);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_NE(tips.front().find("Go to: 'Settings > Other Settings' to adjust."), std::string::npos);
    Run(ids::ID_EXTRACTCOLS_SHOW);
    EXPECT_EQ(tips.size(), 1u);
    app->settings.UsageTipsMask &= ~4;
    Run(ids::ID_EXTRACTCOLS_SHOW);
    EXPECT_EQ(tips.size(), 1u);
}

}  // namespace
