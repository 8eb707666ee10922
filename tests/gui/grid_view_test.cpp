// The grid view in its child frame: scrolling a file of two billion rows to its end, moving the current
// cell, the Edit Cell Content pane, the scan reports, the splitter and the activation of child frames.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <chrono>
#include <thread>

#include "engine/common/string_utils.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/child_frame.h"
#include "shell/fake_grid_data_source.h"
#include "shell/grid_scroll_model.h"
#include "shell/grid_view_host.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"

namespace {

class RecordingHost : public GridViewHost {
public:
    GridDataSource* activeDocument = nullptr;  // null: every document counts as active
    GridDataSource* propertiesDocument = nullptr;
    QStringList paneTexts;
    QStringList messages;
    QStringList statuses;
    int propertiesRefreshes = 0;
    int openViews = 0;
    int activationSkip = 0;
    bool autoStart = true;

    bool IsActiveView(const CVantrelView* view) const override
    {
        return activeDocument == nullptr || view->Document() == activeDocument;
    }
    bool IsActiveDocument(const GridDataSource* document) const override
    {
        return activeDocument == nullptr || document == activeDocument;
    }
    void SetCellEditText(const QString& text) override { paneTexts << text; }
    void ViewCreated(CVantrelView* /*view*/) override { ++openViews; }
    void ViewDestroyed(CVantrelView* /*view*/) override { --openViews; }
    GridDataSource* PropertiesDocument() const override { return propertiesDocument; }
    void ShowDocumentProperties(GridDataSource* document) override
    {
        propertiesDocument = document;
        ++propertiesRefreshes;
    }
    void ResetActivationSkip() override { activationSkip = 0; }
    bool ConsumeActivationSkip() override
    {
        if (activationSkip <= 0) {
            return false;
        }
        --activationSkip;
        return true;
    }
    void ShowScanStatus(GridDataSource* /*document*/, const QString& status) override { statuses << status; }
    void ShowMessage(const QString& text, bool /*warning*/) override { messages << text; }
    bool AutoStartFileScan() const override { return autoStart; }
};

// Runs the Qt events and the messages posted to views (no dispatcher is installed in the tests).
void Drain()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        platform::DeliverPostedMessages();
    }
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Drag(QWidget* widget, QPoint from, QPoint to)
{
    SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

}  // namespace

TEST(GridView, TwoBillionRowsScrollToTheEndLikeASmallFile)
{
    FakeGridDataSource source(2000000000, 2000000);
    CChildFrame frame(&source, AppSettings{}, nullptr);
    frame.resize(800, 600);
    frame.show();
    Drain();
    CVantrelView* view = frame.FirstView();
    CSplitOverride* splitter = frame.Splitter();
    QScrollBar* vertical = splitter->VerticalBar(0);
    QScrollBar* horizontal = splitter->HorizontalBar(0);
    EXPECT_EQ(vertical->minimum(), 1);
    EXPECT_EQ(vertical->maximum(), 2000000000);
    EXPECT_EQ(horizontal->maximum(), 2000000);
    const int page = vertical->pageStep();
    EXPECT_EQ(page, view->height() / 18);

    vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view->FirstVisibleRow(), 1 + page - 1);
    vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->FirstVisibleRow(), page + 1);

    vertical->triggerAction(QAbstractSlider::SliderToMaximum);
    horizontal->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view->FirstVisibleRow(), 2000000000);
    EXPECT_EQ(view->FirstVisibleColumn(), 2000000);
    const GridLayout layout = view->ComputeLayout();
    EXPECT_EQ(layout.visibleRange, (GridCellArea{2000000, 2000000000, 2000000, 2000000000}));
    vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // nothing lies beyond
    EXPECT_EQ(view->FirstVisibleRow(), 2000000000);

    source.cellsRead = 0;
    view->RenderToImage();
    EXPECT_EQ(source.cellsRead, 1);  // one cell shows, one cell is read

    // Going to the last cell from the top puts it on the last page, not alone at the top.
    vertical->triggerAction(QAbstractSlider::SliderToMinimum);
    horizontal->triggerAction(QAbstractSlider::SliderToMinimum);
    view->GoToCell({2000000, 2000000000});
    // Scrolled fully into view before the jump's one paint, not by a second paint after it.
    EXPECT_TRUE(view->IsCellFullyVisible({2000000, 2000000000}));
    Drain();
    EXPECT_TRUE(view->IsCellFullyVisible({2000000, 2000000000}));
    // The page start, or one more when the last row or column was cut off at the edge.
    EXPECT_GE(view->FirstVisibleRow(), view->GetPageStartRow(2000000000, false));
    EXPECT_LE(view->FirstVisibleRow(), view->GetPageStartRow(2000000000, false) + 1);
    EXPECT_GE(view->FirstVisibleColumn(), view->GetPageStartColumn(2000000, false));
    EXPECT_LE(view->FirstVisibleColumn(), view->GetPageStartColumn(2000000, false) + 1);
}

TEST(GridView, GoToCellScrollsTheCellIntoViewWithinTheLastPage)
{
    FakeGridDataSource source(100000, 100);
    CVantrelView view(&source, AppSettings{}, nullptr);
    view.resize(400, 200);
    view.OnInitialUpdate();

    view.GoToCell({40, 50000});
    Drain();
    EXPECT_EQ(view.FirstVisibleColumn(), 40);
    EXPECT_EQ(view.FirstVisibleRow(), 50000);
    EXPECT_TRUE(view.IsCellFullyVisible({40, 50000}));
    EXPECT_EQ(source.selection, (GridCellArea{40, 50000, 40, 50000}));
    EXPECT_EQ(source.topLeft, (GridCellRef{40, 50000}));

    // Already visible: the view stays.
    view.GoToCell({41, 50002});
    Drain();
    EXPECT_EQ(view.FirstVisibleColumn(), 40);
    EXPECT_EQ(view.FirstVisibleRow(), 50000);

    view.GoToCell({99, 99999});
    EXPECT_TRUE(view.IsCellFullyVisible({99, 99999}));
    Drain();
    EXPECT_TRUE(view.IsCellFullyVisible({99, 99999}));
    EXPECT_LE(view.FirstVisibleColumn(), view.GetPageStartColumn(100, false) + 1);
}

TEST(GridView, SelectingRowOneOfAFrozenFileScrollsToTheTop)
{
    FakeGridDataSource source(1000, 10);
    source.freezeFirstRow = true;
    CVantrelView view(&source, AppSettings{}, nullptr);
    view.resize(400, 200);
    view.OnInitialUpdate();
    view.UpdateScrollBars(1, 500, false);
    EXPECT_EQ(view.FirstVisibleRow(), 500);
    EXPECT_EQ(view.ScrollModel().Get(GridScrollModel::RowAxis(0)).maximum, 999);  // one less when frozen
    EXPECT_TRUE(view.SelectCell({2, 1}));
    EXPECT_EQ(view.FirstVisibleRow(), 1);
    EXPECT_FALSE(view.SelectCell({0, 3}));
}

TEST(GridView, ASecondViewStartsAtTheFirstViewsTopLeftCell)
{
    FakeGridDataSource source(10000, 100);
    CVantrelView first(&source, AppSettings{}, nullptr);
    first.resize(400, 200);
    first.OnInitialUpdate();
    first.UpdateScrollBars(7, 300, false);
    CVantrelView second(&source, AppSettings{}, nullptr);
    second.resize(300, 150);
    second.OnInitialUpdate();
    EXPECT_EQ(second.FirstVisibleRow(), 300);
    EXPECT_EQ(second.FirstVisibleColumn(), 7);
}

TEST(GridView, EditCellPaneChangesOnlyWithTheCurrentCellOrItsText)
{
    FakeGridDataSource source(1000, 20);
    source.selection = {2, 3, 2, 3};
    RecordingHost host;
    CVantrelView view(&source, AppSettings{}, &host);
    view.resize(400, 200);
    view.OnInitialUpdate();
    view.RenderToImage();
    ASSERT_EQ(host.paneTexts, QStringList{"r3c2"});

    // Repaints and scrolls that keep the cell in view leave what the user types in the pane alone.
    view.RenderToImage();
    view.UpdateScrollBars(2, 2, false);
    view.RenderToImage();
    EXPECT_EQ(host.paneTexts.size(), 1);
    // Scrolled out of view and back: still the same cell and text.
    view.UpdateScrollBars(2, 500, false);
    view.RenderToImage();
    view.UpdateScrollBars(1, 1, false);
    view.RenderToImage();
    EXPECT_EQ(host.paneTexts.size(), 1);

    source.edits[{3, 2}] = "stored";  // the stored text changed
    view.RenderToImage();
    EXPECT_EQ(host.paneTexts.last(), "stored");
    source.selection = {4, 3, 4, 3};  // another cell
    view.RenderToImage();
    EXPECT_EQ(host.paneTexts.last(), "r3c4");
    source.selection = {4, 3, 6, 5};  // several cells: the pane is emptied once
    view.RenderToImage();
    view.RenderToImage();
    EXPECT_EQ(host.paneTexts.last(), "");
    EXPECT_EQ(host.paneTexts.size(), 4);

    // Another document is active: this view does not feed the pane.
    FakeGridDataSource other(5, 5);
    host.activeDocument = &other;
    source.selection = {5, 5, 5, 5};
    view.RenderToImage();
    EXPECT_EQ(host.paneTexts.size(), 4);
}

TEST(GridView, ScanStartsOnceAndReportsOnTheFirstView)
{
    FakeGridDataSource source(3, 4);
    source.snapshot.scanComplete = false;
    source.snapshot.scanState = GridScanState::Idle;
    source.scanReports = {"Error while reading."};
    RecordingHost host;
    CChildFrame frame(&source, AppSettings{}, &host);
    frame.resize(600, 400);
    frame.show();
    CVantrelView* view = frame.FirstView();
    EXPECT_TRUE(view->PaintDeferred());  // three rows do not fill the window
    Drain();
    EXPECT_EQ(source.scanStarts, 1);
    EXPECT_FALSE(frame.Splitter()->SplitAllowed());

    // A split while the scan runs starts no second scan and waits for nothing.
    source.snapshot.scanState = GridScanState::Paused;
    view->SnapshotDocumentState();
    ASSERT_TRUE(frame.Splitter()->SplitRow(150));
    source.snapshot.scanState = GridScanState::Running;
    Drain();
    EXPECT_EQ(source.scanStarts, 1);

    source.snapshot.rowCount = 5000;
    ASSERT_TRUE(platform::PostMessage(view->Handle(), ids::WM_SCAN_PROGRESS, 0));
    Drain();
    EXPECT_FALSE(view->PaintDeferred());
    EXPECT_EQ(frame.Splitter()->VerticalBar(0)->maximum(), 5000);

    source.snapshot.rowCount = 6000;
    source.snapshot.scanComplete = true;
    source.snapshot.scanState = GridScanState::Idle;
    for (int r = 0; r < 2; ++r) {  // the scan posts its end to every view of the document
        platform::PostMessage(frame.Splitter()->Pane(r, 0)->Handle(), ids::WM_SCAN_DONE, 0);
    }
    Drain();
    EXPECT_EQ(host.messages, QStringList{"Error while reading."});
    EXPECT_EQ(host.statuses.last(), "Done");
    EXPECT_TRUE(frame.Splitter()->SplitAllowed());
}

// The pane's Scan status follows the scan as it starts, pauses and goes on again, even though the view
// takes its own snapshot of the counts when it starts the scan or is told of a change.
TEST(GridView, ScanStatusReadsRunningWhileTheScanRuns)
{
    FakeGridDataSource source(3, 4);
    source.snapshot.scanComplete = false;
    source.snapshot.scanState = GridScanState::Idle;
    RecordingHost host;
    CVantrelView view(&source, AppSettings{}, &host);
    view.resize(300, 200);
    view.OnInitialUpdate();
    Drain();
    ASSERT_EQ(source.scanStarts, 1);
    source.snapshot.rowCount = 500;
    platform::PostMessage(view.Handle(), ids::WM_SCAN_PROGRESS, 0);
    Drain();
    EXPECT_EQ(host.statuses, QStringList{"Running"});

    // Paused: the last report of the stopped scan, then its end.
    source.snapshot.scanState = GridScanState::Paused;
    platform::PostMessage(view.Handle(), ids::WM_SCAN_PROGRESS, 0);
    platform::PostMessage(view.Handle(), ids::WM_SCAN_DONE, 0);
    Drain();
    EXPECT_EQ(host.statuses, (QStringList{"Running", "Paused", "Partial"}));

    // Unpause starts the scan and tells the views before the scan reports.
    source.StartScan();
    view.OnUpdateHint(0, nullptr);
    platform::PostMessage(view.Handle(), ids::WM_SCAN_PROGRESS, 0);
    Drain();
    EXPECT_EQ(host.statuses.last(), "Running");
}

TEST(GridView, ScanReportsRepaintTheRowsEndOncePerTick)
{
    FakeGridDataSource source(1000, 5);
    source.snapshot.scanComplete = false;
    source.snapshot.scanState = GridScanState::Paused;  // nothing starts a scan of the fake source
    CChildFrame frame(&source, AppSettings{}, nullptr);
    frame.resize(600, 400);
    frame.show();
    Drain();
    CVantrelView* view = frame.FirstView();
    source.snapshot.scanState = GridScanState::Running;
    view->SnapshotDocumentState();
    view->GoToCell({1, 1000});
    Drain();
    ASSERT_TRUE(view->TailLinesDrawn());

    // A burst of reports, as a scan posts while the UI thread is busy: at most one paint for all.
    const int64_t before = view->PaintCount();
    for (int i = 1; i <= 20; ++i) {
        source.snapshot.rowCount = 1000 + i;
        ASSERT_TRUE(platform::PostMessage(view->Handle(), ids::WM_SCAN_PROGRESS, 0));
    }
    Drain();
    EXPECT_LE(view->PaintCount(), before + 1);
    // The rows they added are painted all the same.
    for (int round = 0; round < 400 && view->PaintCount() == before; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QApplication::processEvents();
    }
    EXPECT_EQ(view->PaintCount(), before + 1);
    EXPECT_EQ(frame.Splitter()->VerticalBar(0)->maximum(), 1020);
}

TEST(GridView, LimitWarningsAndAutoStartOff)
{
    struct LimitSource : FakeGridDataSource {
        LimitSource() : FakeGridDataSource(2000000000, 10) {}
        bool RowLimitReached() const override { return true; }
    } source;
    RecordingHost host;
    CVantrelView view(&source, AppSettings{}, &host);
    view.resize(300, 200);
    view.OnInitialUpdate();
    Drain();
    EXPECT_EQ(host.messages,
              QStringList{"Maximum number of rows reached: " + QString::fromStdString(FormatWithThousands(2000000000)) +
                          ".\nDisplaying only up to the maximum."});

    FakeGridDataSource unscanned(3, 3);
    unscanned.snapshot.scanComplete = false;
    host.autoStart = false;
    CVantrelView idle(&unscanned, AppSettings{}, &host);
    idle.resize(300, 200);
    idle.OnInitialUpdate();
    Drain();
    EXPECT_EQ(unscanned.scanStarts, 0);
    EXPECT_FALSE(idle.PaintDeferred());
}

TEST(GridSplitter, SplitBoxesRefuseWhileTheScanRunsAndShareScrollPositions)
{
    FakeGridDataSource source(100000, 500);
    source.snapshot.scanState = GridScanState::Running;
    CChildFrame frame(&source, AppSettings{}, nullptr);
    frame.resize(800, 600);
    frame.show();
    Drain();
    CSplitOverride* splitter = frame.Splitter();
    frame.FirstView()->SnapshotDocumentState();
    ASSERT_FALSE(splitter->SplitAllowed());

    const QRect area = splitter->PaneArea();
    const QPoint rowBox(area.width() + 3, 3);
    ASSERT_EQ(splitter->HitTest(rowBox), CSplitOverride::Hit::RowSplitBox);
    SendMouse(splitter, QEvent::MouseButtonPress, rowBox, Qt::LeftButton);
    EXPECT_TRUE(splitter->BlockedHit());
    EXPECT_EQ(splitter->cursor().shape(), Qt::ForbiddenCursor);
    SendMouse(splitter, QEvent::MouseMove, QPoint(area.width() + 3, 250), Qt::LeftButton);
    SendMouse(splitter, QEvent::MouseButtonRelease, QPoint(area.width() + 3, 250), Qt::NoButton);
    EXPECT_EQ(splitter->RowCount(), 1);

    source.snapshot.scanState = GridScanState::Paused;
    frame.FirstView()->SnapshotDocumentState();
    frame.FirstView()->UpdateScrollBars(1, 700, false);
    SendMouse(splitter, QEvent::MouseMove, rowBox, Qt::NoButton);
    EXPECT_EQ(splitter->cursor().shape(), Qt::SplitVCursor);
    Drag(splitter, rowBox, QPoint(area.width() + 3, 250));
    ASSERT_EQ(splitter->RowCount(), 2);
    EXPECT_EQ(splitter->SplitRowPosition(), 250);
    CVantrelView* lower = splitter->Pane(1, 0);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->FirstVisibleRow(), 700);  // the new pane starts where the old one was

    const QPoint columnBox(3, area.height() + 3);
    ASSERT_EQ(splitter->HitTest(columnBox), CSplitOverride::Hit::ColumnSplitBox);
    Drag(splitter, columnBox, QPoint(300, area.height() + 3));
    ASSERT_EQ(splitter->ColumnCount(), 2);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            ASSERT_NE(splitter->Pane(r, c), nullptr);
        }
    }
    EXPECT_EQ(source.attachedViews, 4);
    // Only the top row and the left column show headers.
    EXPECT_TRUE(splitter->Pane(0, 1)->ComputeLayout().rowBorders.HasHeader());
    EXPECT_FALSE(splitter->Pane(0, 1)->ComputeLayout().columnBorders.HasHeader());
    EXPECT_FALSE(splitter->Pane(1, 0)->ComputeLayout().rowBorders.HasHeader());

    // A pane row shares its vertical bar; a pane column its horizontal bar.
    splitter->VerticalBar(1)->setValue(5000);
    EXPECT_EQ(splitter->Pane(1, 0)->FirstVisibleRow(), 5000);
    EXPECT_EQ(splitter->Pane(1, 1)->FirstVisibleRow(), 5000);
    EXPECT_EQ(splitter->Pane(0, 0)->FirstVisibleRow(), 700);
    splitter->HorizontalBar(1)->setValue(42);
    EXPECT_EQ(splitter->Pane(0, 1)->FirstVisibleColumn(), 42);
    EXPECT_EQ(splitter->Pane(1, 1)->FirstVisibleColumn(), 42);
    EXPECT_EQ(splitter->Pane(1, 0)->FirstVisibleColumn(), 1);

    // Panes never get smaller than 10 pixels: a bar dragged to the edge removes the squeezed row.
    EXPECT_FALSE(splitter->SplitRow(5));
    const QPoint rowBar(100, splitter->SplitRowPosition() + 2);
    ASSERT_EQ(splitter->HitTest(rowBar), CSplitOverride::Hit::RowSplitBar);
    Drag(splitter, rowBar, QPoint(100, 4));
    EXPECT_EQ(splitter->RowCount(), 1);
    EXPECT_EQ(splitter->Pane(0, 0)->FirstVisibleRow(), 5000);  // the lower row stayed and moved up
    EXPECT_TRUE(splitter->Pane(0, 0)->ComputeLayout().rowBorders.HasHeader());
    EXPECT_EQ(splitter->Pane(1, 0), nullptr);
    EXPECT_EQ(source.attachedViews, 2);
}

TEST(GridChildFrame, PropertiesPaneFollowsTheActiveDocument)
{
    FakeGridDataSource first(10, 10);
    FakeGridDataSource second(10, 10);
    RecordingHost host;
    CChildFrame a(&first, AppSettings{}, &host);
    CChildFrame b(&second, AppSettings{}, &host);
    EXPECT_EQ(host.openViews, 2);

    // Opening: the activations of one document refresh the pane once.
    a.OnMDIActivate(true, false);
    a.OnMDIActivate(true, false);
    EXPECT_EQ(host.propertiesDocument, &first);
    EXPECT_EQ(host.propertiesRefreshes, 1);

    host.paneTexts.clear();
    b.OnMDIActivate(true, true);
    EXPECT_EQ(host.propertiesDocument, &second);
    EXPECT_EQ(host.propertiesRefreshes, 2);
    EXPECT_EQ(host.paneTexts, QStringList{""});

    a.OnMDIActivate(false, false);  // deactivation changes nothing
    EXPECT_EQ(host.propertiesDocument, &second);
    a.OnMDIActivate(true, true);
    EXPECT_EQ(host.propertiesDocument, &first);

    // After an open the next two switches between frames only count down, and leave both panes alone.
    host.activationSkip = 2;
    host.paneTexts.clear();
    const int refreshes = host.propertiesRefreshes;
    b.OnMDIActivate(true, true);
    EXPECT_EQ(host.activationSkip, 1);
    EXPECT_EQ(host.propertiesDocument, &first);
    a.OnMDIActivate(true, true);
    EXPECT_EQ(host.activationSkip, 0);
    EXPECT_EQ(host.propertiesRefreshes, refreshes);
    EXPECT_TRUE(host.paneTexts.isEmpty());
    b.OnMDIActivate(true, true);
    EXPECT_EQ(host.propertiesDocument, &second) << "the third switch is the user's own again";
    EXPECT_EQ(host.paneTexts, QStringList{""});

    // An activation that deactivates no frame clears the count and shows its document.
    host.activationSkip = 2;
    b.OnMDIActivate(true, false);
    EXPECT_EQ(host.activationSkip, 0);
    EXPECT_EQ(host.propertiesDocument, &second);
}

TEST(GridScreenshot, SpreadsheetStyleGrid)
{
    FakeGridDataSource source(26, 14);
    source.snapshot.scanComplete = false;
    source.snapshot.scanState = GridScanState::Paused;
    source.shortRowEvery = 7;
    source.edits[{3, 2}] = "edited";
    source.texts[{2, 3}] = "two\nlines";
    source.bookmarks.insert({5, 4});
    source.selection = {3, 6, 3, 6};
    source.freezeFirstRow = true;
    for (int c = 1; c <= 14; ++c) {
        source.texts[{1, c}] = "Header " + std::to_string(c);
    }
    CChildFrame frame(&source, AppSettings{}, nullptr);
    frame.resize(900, 560);
    frame.show();
    Drain();
    ASSERT_TRUE(frame.Splitter()->SplitColumn(420));
    frame.Splitter()->HorizontalBar(1)->setValue(10);
    frame.Splitter()->VerticalBar(0)->setValue(2);
    Drain();
    const QString folder = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(folder);
    const QImage shot = frame.grab().toImage();
    EXPECT_TRUE(shot.save(folder + "/grid.png"));
    EXPECT_EQ(shot.size(), QSize(900, 560));
}

TEST(GridScroll, PositionsAfterEachAction)
{
    struct Case {
        GridScrollAction action;
        int32_t position;
        int32_t expected;
    };
    // Page of 10 rows, 1,000 rows.
    const Case cases[] = {
        {GridScrollAction::LineBack, 1, 1},          {GridScrollAction::LineBack, 5, 4},
        {GridScrollAction::LineForward, 1000, 1000}, {GridScrollAction::LineForward, 5, 6},
        {GridScrollAction::PageBack, 5, 1},          {GridScrollAction::PageBack, 50, 41},
        {GridScrollAction::PageForward, 995, 1000},  {GridScrollAction::PageForward, 50, 59},
        {GridScrollAction::ToStart, 500, 1},         {GridScrollAction::ToEnd, 5, 1000},
        {GridScrollAction::Track, 5, 777},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScrollPositionAfter(c.action, c.position, 10, 1000, 777), c.expected)
            << static_cast<int>(c.action) << " from " << c.position;
    }
    // A page of one row still moves; two billion rows do not overflow.
    EXPECT_EQ(ScrollPositionAfter(GridScrollAction::PageForward, 7, 1, 1000, 0), 8);
    EXPECT_EQ(ScrollPositionAfter(GridScrollAction::PageForward, 1999999990, 100, 2000000000, 0), 2000000000);
}

TEST(GridScroll, WheelScrollsByTheSettingsStepsAndKeepsPartNotches)
{
    FakeGridDataSource source(100000, 100);
    AppSettings settings;
    settings.MouseWheelRows = 4;
    CVantrelView view(&source, settings, nullptr);
    view.resize(400, 200);
    view.OnInitialUpdate();
    view.UpdateScrollBars(1, 100, false);
    auto wheel = [&](int dy) {
        QWheelEvent event(QPointF(50, 50), QPointF(view.mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, dy),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    };
    wheel(-120);
    EXPECT_EQ(view.FirstVisibleRow(), 104);
    wheel(-60);
    EXPECT_EQ(view.FirstVisibleRow(), 104);
    wheel(-60);
    EXPECT_EQ(view.FirstVisibleRow(), 108);
    wheel(240 * 100);
    EXPECT_EQ(view.FirstVisibleRow(), 1);
}

// With Ctrl the wheel scrolls columns by the columns step, within the first and the last column; a scroll
// uses up the whole turn, so a part notch left over from a wide turn does not scroll again.
TEST(GridScroll, CtrlWheelScrollsColumnsAndAScrollUsesTheWholeTurn)
{
    FakeGridDataSource source(100000, 100);
    AppSettings settings;
    settings.MouseWheelRows = 4;
    settings.MouseWheelCols = 3;
    CVantrelView view(&source, settings, nullptr);
    view.resize(400, 200);
    view.OnInitialUpdate();
    view.UpdateScrollBars(10, 100, false);
    struct Turn {
        const char* name;
        int delta;
        Qt::KeyboardModifiers mods;
        int32_t column, row;  // the first visible ones after the turn
    };
    const Turn turns[] = {
        {"Ctrl, one notch down", -120, Qt::ControlModifier, 13, 100},
        {"Ctrl, two notches up", 240, Qt::ControlModifier, 7, 100},
        {"Ctrl, far up", 120 * 50, Qt::ControlModifier, 1, 100},
        {"one and a half notches down", -180, Qt::NoModifier, 1, 104},
        {"the other half notch", -60, Qt::NoModifier, 1, 104},
        {"a half notch more: one notch in all", -60, Qt::NoModifier, 1, 108},
    };
    for (const Turn& turn : turns) {
        QWheelEvent event(QPointF(50, 50), QPointF(view.mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, turn.delta),
                          Qt::NoButton, turn.mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
        EXPECT_EQ(view.FirstVisibleColumn(), turn.column) << turn.name;
        EXPECT_EQ(view.FirstVisibleRow(), turn.row) << turn.name;
    }
    // Far down with Ctrl stops at the last column.
    QWheelEvent far(QPointF(50, 50), QPointF(view.mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, -120 * 500),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &far);
    EXPECT_GE(view.FirstVisibleColumn(), 90);
    EXPECT_LE(view.FirstVisibleColumn(), 100);
    EXPECT_EQ(view.FirstVisibleRow(), 108);
}
