// Grid child frames hosted in the main frame: the command route reaches the active pane, the panes
// and counts of the main frame follow the views.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "shell/child_frame.h"
#include "shell/fake_grid_data_source.h"
#include "shell/main_frame_grid_host.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"
#include "tests/gui/shell_fixture.h"

namespace {

// Fixture for grid child frames hosted in the main frame, with a helper that puts a child frame on
// screen the way a user-opened file would appear.
class GridHostTest : public ShellTest {
protected:
    // Hands `frame` to the MDI area, which wraps it in a sub window. The sub window is returned so
    // a test can close the frame, and with it every view, by deleting it.
    QMdiSubWindow* AddFrame(CChildFrame* frame)
    {
        QMdiSubWindow* sub = Frame().MdiArea()->addSubWindow(frame);
        sub->setWindowTitle("grid.csv");
        sub->show();
        // Activation is done here because the expectations that follow read the active view, the
        // route and the properties document right after this call.
        Frame().MdiArea()->setActiveSubWindow(sub);
        return sub;
    }
};

}  // namespace

TEST_F(GridHostTest, RouteAndPanesFollowTheActivePane)
{
    ASSERT_TRUE(Start());
    AppSettings settings;
    MainFrameGridHost host(Frame(), settings);
    FakeGridDataSource source(1000, 20);
    // A one-cell selection. Once the view renders, its cell text reaches the host's cell-edit text
    // as "r2c3".
    source.selection = {3, 2, 3, 2};
    // Ownership passes to the sub window in AddFrame. The frame is freed by `delete sub`, never
    // directly.
    auto* frame = new CChildFrame(&source, settings, &host);
    FakeDocument document(99, Path("grid.csv"));
    frame->SetDocumentRef(&document);
    QMdiSubWindow* sub = AddFrame(frame);
    // The main frame counts grid views as they are created and destroyed: one here, two after the
    // split, none after the window closes.
    EXPECT_EQ(Frame().OpenGridViewCount, 1);

    CVantrelView* first = frame->FirstView();
    EXPECT_EQ(host.ActiveGridView(), first);
    EXPECT_TRUE(host.IsActiveDocument(&source));
    const std::vector<CommandTarget*> route = Frame().CommandRoute();
    // The active view comes first, then its document, so the view gets each command before the
    // document does. Later entries are not pinned down.
    ASSERT_GE(route.size(), 3u);
    EXPECT_EQ(route[0], static_cast<CommandTarget*>(first));
    EXPECT_EQ(route[1], static_cast<CommandTarget*>(&document));
    EXPECT_EQ(Frame().ActiveDocument(), &document);

    // Only rendering makes the view push the selected cell's text to the host, so the text is
    // checked after it.
    first->RenderToImage();
    EXPECT_EQ(host.CellEditText(), "r2c3");

    // A split pane that takes the focus becomes the active view and gets the document too.
    ASSERT_TRUE(frame->Splitter()->SplitRow(100));
    EXPECT_EQ(Frame().OpenGridViewCount, 2);
    CVantrelView* lower = frame->Splitter()->Pane(1, 0);
    frame->Splitter()->SetActivePane(lower);
    EXPECT_EQ(frame->GetActiveView(), lower);
    EXPECT_EQ(lower->GetDocument(), &document);
    EXPECT_TRUE(host.IsActiveView(lower));
    EXPECT_FALSE(host.IsActiveView(first));

    // "busy" is a marker. The status must change once the last grid view goes, which shows that
    // closing resets it.
    Frame().SetStatusText("busy");
    delete sub;  // closing the window destroys its views
    EXPECT_EQ(Frame().OpenGridViewCount, 0);
    EXPECT_EQ(host.CellEditText(), "");
    EXPECT_EQ(host.PropertiesDocument(), nullptr);
    EXPECT_NE(Frame().StatusText(), "busy");
}

TEST_F(GridHostTest, LimitWarningsGoThroughTheMessageBox)
{
    ASSERT_TRUE(Start());
    AppSettings settings;
    MainFrameGridHost host(Frame(), settings);
    // The `true` argument turns the message into a warning: OK button plus warning icon. `boxes`
    // comes from the fixture and records each call instead of showing it.
    host.ShowMessage("Maximum number of rows reached.", true);
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText(), "Maximum number of rows reached.");
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_OK | platform::MB_ICONWARNING);
    // The host keeps reading the settings it was given, so a change made after construction shows
    // at once.
    settings.AutoStartFileScan = 0;
    EXPECT_FALSE(host.AutoStartFileScan());
}

TEST_F(GridHostTest, PropertiesPaneFollowsTheActiveWindow)
{
    ASSERT_TRUE(Start());
    AppSettings settings;
    MainFrameGridHost host(Frame(), settings);
    int refreshes = 0;
    host.onShowProperties = [&](GridDataSource*) { ++refreshes; };
    FakeGridDataSource first(10, 10);
    FakeGridDataSource second(10, 10);
    auto* a = new CChildFrame(&first, settings, &host);
    // Following activation is switched on before the window is added, so the first activation
    // already reaches the host and refreshes the properties once.
    a->FollowActivation(Frame().MdiArea());
    QMdiSubWindow* subA = AddFrame(a);
    EXPECT_EQ(host.PropertiesDocument(), &first);
    EXPECT_EQ(refreshes, 1);

    auto* b = new CChildFrame(&second, settings, &host);
    b->FollowActivation(Frame().MdiArea());
    QMdiSubWindow* subB = Frame().MdiArea()->addSubWindow(b);
    subB->show();
    Frame().MdiArea()->setActiveSubWindow(subB);
    EXPECT_EQ(host.PropertiesDocument(), &second);

    // Text typed for one window must not carry over to another, so it is set before switching back
    // to `subA`.
    host.SetCellEditText("typed");
    Frame().MdiArea()->setActiveSubWindow(subA);
    EXPECT_EQ(host.PropertiesDocument(), &first);
    EXPECT_EQ(host.CellEditText(), "");  // switching windows empties the Edit Cell Content pane
    const int before = refreshes;
    Frame().MdiArea()->setActiveSubWindow(subA);  // no change, no refresh
    EXPECT_EQ(refreshes, before);

    // Deleting the active window lets the MDI area pick `subB` on its own. Events are processed
    // before checking that the properties still follow.
    delete subA;  // the other window becomes active with no window deactivated
    QApplication::processEvents();
    EXPECT_EQ(Frame().MdiArea()->activeSubWindow(), subB);
    EXPECT_EQ(host.PropertiesDocument(), &second);
    // `subB` is deleted here because the sources, settings and host are locals destroyed after the
    // function returns, and its frame holds pointers to them.
    delete subB;  // windows go before their documents and the host
}
