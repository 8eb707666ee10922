// Resizing rows and columns by dragging header borders with the mouse, through a real document window:
// the thresholds, the smallest sizes, whole rows or columns selected together, the header strip, the
// frozen row, the resize cursors and a drag the focus leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <fstream>

#include "engine/document/vantrel_doc.h"
#include "platform/messaging.h"
#include "shell/document_grid_source.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/vantrel_view.h"
#include "tests/gui/document_app_fixture.h"

namespace {

class BorderDragTest : public DocumentAppTest {
protected:
    BorderDragTest() : DocumentAppTest(EngineDocumentOpener()) {}

    // Opens a file of 40 rows of 4 columns in a shown frame and returns its view.
    CVantrelView* OpenGrid()
    {
        std::string bytes;
        for (int r = 1; r <= 40; ++r) {
            bytes += "a" + std::to_string(r) + ",b,c,d\n";
        }
        std::ofstream(Path("grid.csv"), std::ios::binary) << bytes;
        if (!Start()) {
            return nullptr;
        }
        Frame().resize(1000, 700);
        Frame().show();
        document = OpenAndScan(Path("grid.csv"));
        if (document == nullptr) {
            return nullptr;
        }
        CVantrelView* view = manager.GridHost()->ActiveGridView();
        if (view != nullptr) {
            view->setFocus();
            view->repaint();
        }
        return view;
    }

    CVantrelDoc& Doc() { return document->Source()->Document(); }

    // The pixel of row r's lower border and of column c's right border as the view lays them out.
    static int RowEdge(CVantrelView* view, int32_t r) { return *view->ComputeLayout().rowBorders.EdgeOf(r); }
    static int ColumnEdge(CVantrelView* view, int32_t c) { return *view->ComputeLayout().columnBorders.EdgeOf(c); }

    // Presses at `from`, moves to `to` with the button held, releases there.
    static void Drag(CVantrelView* view, QPoint from, QPoint to)
    {
        QTest::mouseMove(view, from);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    }

    OpenDocument* document = nullptr;
};

TEST_F(BorderDragTest, RowAndColumnBordersFollowTheThresholdsAndSmallestSizes)
{
    CVantrelView* view = OpenGrid();
    ASSERT_NE(view, nullptr);
    const int32_t height = Doc().GetRowHeight(3);
    const int32_t width = Doc().GetColumnWidth(2);
    struct Case {
        int delta;            // pixels the border is dragged (negative: up or left)
        int32_t rowHeight;    // row 3's height afterwards
        int32_t columnWidth;  // column 2's width afterwards
    };
    const Case cases[] = {
        {-1, height - 1, width - 1},  // shrinking by one pixel is taken
        {1, height, width},           // growing by one or two pixels is not
        {2, height, width},
        {3, height + 3, width + 3},
        {-200, 10, 20},  // never smaller than 10 pixels high or 20 wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        Doc().ResetAllRowHeights();
        Doc().ResetAllColumnWidths();
        view->repaint();
        const int rowHeaderX = 5;
        const int rowY = RowEdge(view, 3);
        Drag(view, {rowHeaderX, rowY}, {rowHeaderX, rowY + c.delta});
        EXPECT_EQ(Doc().GetRowHeight(3), c.rowHeight);
        EXPECT_EQ(Doc().GetRowHeight(2), height) << "the row above keeps its height";

        const int headerY = 5;
        const int columnX = ColumnEdge(view, 2);
        Drag(view, {columnX, headerY}, {columnX + c.delta, headerY});
        EXPECT_EQ(Doc().GetColumnWidth(2), c.columnWidth);
        EXPECT_EQ(Doc().GetColumnWidth(3), width);
    }
    // A column drag released where it started changes nothing, whatever happened between.
    Doc().ResetAllColumnWidths();
    view->repaint();
    const int columnX = ColumnEdge(view, 2);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, {columnX, 5});
    QTest::mouseMove(view, {columnX + 40, 5});
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, {columnX, 5});
    EXPECT_EQ(Doc().GetColumnWidth(2), width);
    EXPECT_EQ(view->ResizeMode(), GridBorderHit::kNone);
}

TEST_F(BorderDragTest, WholeRowsOrColumnsSelectedTogetherAllTakeTheNewSize)
{
    CVantrelView* view = OpenGrid();
    ASSERT_NE(view, nullptr);
    const int32_t height = Doc().GetRowHeight(1);
    const int32_t width = Doc().GetColumnWidth(1);

    // Rows 2..40 selected whole, the dragged row 4 among them: one span, not 39 entries.
    document->Source()->SetSelection({1, 2, 4, 40});
    const int rowY = RowEdge(view, 4);
    Drag(view, {5, rowY}, {5, rowY + 12});
    for (const int32_t r : {2, 4, 40}) {
        EXPECT_EQ(Doc().GetRowHeight(r), height + 12) << "row " << r;
    }
    EXPECT_EQ(Doc().GetRowHeight(1), height);
    {
        const EditOverlay::Reader read = Doc().overlay.Read();
        EXPECT_EQ(read.RowSpans().Spans().size(), 1u);
        EXPECT_TRUE(read.RowHeights().empty());
    }
    EXPECT_TRUE(Doc().context.changed) << "row heights are kept in the side-car";

    // A block of cells is not whole rows: only the dragged row changes.
    Doc().ResetAllRowHeights();
    document->Source()->SetSelection({1, 2, 3, 6});
    view->repaint();
    const int cellRowY = RowEdge(view, 4);
    Drag(view, {5, cellRowY}, {5, cellRowY + 12});
    EXPECT_EQ(Doc().GetRowHeight(4), height + 12);
    EXPECT_EQ(Doc().GetRowHeight(3), height);

    // Columns 2..3 selected whole with the dragged column 3.
    document->Source()->SetSelection({2, 1, 3, 40});
    view->repaint();
    const int columnX = ColumnEdge(view, 3);
    Drag(view, {columnX, 5}, {columnX + 30, 5});
    EXPECT_EQ(Doc().GetColumnWidth(2), width + 30);
    EXPECT_EQ(Doc().GetColumnWidth(3), width + 30);
    EXPECT_EQ(Doc().GetColumnWidth(4), width);
}

TEST_F(BorderDragTest, TheHeaderStripAndTheFrozenRowAreResizedToo)
{
    CVantrelView* view = OpenGrid();
    ASSERT_NE(view, nullptr);
    const int32_t height = Doc().GetRowHeight(1);
    Doc().context.changed = false;

    // The column-number strip's lower border: its height changes, the side-car does not.
    const int headerY = RowEdge(view, 0);
    Drag(view, {5, headerY}, {5, headerY + 20});
    EXPECT_EQ(Doc().GetRowHeight(0), height + 20);
    EXPECT_FALSE(Doc().context.changed) << "the header strip's height is not kept with the file";
    Doc().overlay.EraseRowHeight(0);

    // The frozen first row shown in the slot of the first visible row, scrolled down: row 1 changes.
    Doc().OnToggleFreezeFirstRow();
    QApplication::processEvents();
    platform::DeliverPostedMessages();
    view->UpdateScrollBars(1, 10, false);
    view->repaint();
    ASSERT_EQ(view->FirstVisibleRow(), 10);
    const int slotY = RowEdge(view, 10);
    Drag(view, {5, slotY}, {5, slotY + 15});
    EXPECT_EQ(Doc().GetRowHeight(1), height + 15);
    EXPECT_EQ(Doc().GetRowHeight(10), height);
}

TEST_F(BorderDragTest, ResizeCursorsShowOverBordersAndAFocusLossDropsTheDrag)
{
    CVantrelView* view = OpenGrid();
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* where;
        QPoint at;
        Qt::CursorShape shape;
    };
    const int rowY = RowEdge(view, 2);
    const int columnX = ColumnEdge(view, 1);
    const Case cases[] = {
        {"a row border, 2 pixels off", {5, rowY - 2}, Qt::SizeVerCursor},
        {"a column border 5 pixels left of the pointer", {columnX + 5, 5}, Qt::SizeHorCursor},
        {"a column border 2 pixels right of the pointer", {columnX - 2, 5}, Qt::SizeHorCursor},
        {"a column border 6 pixels left of the pointer", {columnX + 6, 5}, Qt::ArrowCursor},
        {"a column border 3 pixels right of the pointer", {columnX - 3, 5}, Qt::ArrowCursor},
        {"a row border 3 pixels off", {5, rowY + 3}, Qt::ArrowCursor},
        {"inside a cell", {columnX + 20, rowY + 8}, Qt::ArrowCursor},
        {"a row border seen from the cells", {columnX + 20, rowY}, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QTest::mouseMove(view, c.at);
        EXPECT_EQ(view->cursor().shape(), c.shape);
    }

    // The drag draws its frame; losing the focus drops it and nothing changes.
    const int32_t height = Doc().GetRowHeight(2);
    QTest::mouseMove(view, {5, rowY});
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, {5, rowY});
    QTest::mouseMove(view, {5, rowY + 40});
    EXPECT_EQ(view->ResizeMode(), GridBorderHit::kRow);
    EXPECT_EQ(view->DragRect().bottom, rowY + 40);
    const QImage during = view->RenderToImage();
    QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(view, &focusOut);
    EXPECT_EQ(view->ResizeMode(), GridBorderHit::kNone);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, {5, rowY + 40});
    EXPECT_EQ(Doc().GetRowHeight(2), height);

    // For a look: the frame of the drag, then the grid with a row and a column resized.
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(during.save(QDir(folder).filePath("border_drag_frame.png")));
    view->setFocus();
    Drag(view, {5, rowY}, {5, rowY + 30});
    Drag(view, {columnX, 5}, {columnX + 60, 5});
    EXPECT_TRUE(view->RenderToImage().save(QDir(folder).filePath("border_drag_resized.png")));
}

TEST_F(BorderDragTest, ADoubleClickOnAColumnBorderFitsTheColumnToItsTexts)
{
    CVantrelView* view = OpenGrid();
    ASSERT_NE(view, nullptr);
    Doc().SetColumnWidth(1, 300);
    view->repaint();
    const int columnX = ColumnEdge(view, 1);
    QTest::mouseMove(view, {columnX, 5});
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, {columnX, 5});
    EXPECT_LT(Doc().GetColumnWidth(1), 300) << "narrowed to the widest text shown";
    EXPECT_GE(Doc().GetColumnWidth(1), kMinDraggedColumnWidth);
    EXPECT_EQ(view->ResizeMode(), GridBorderHit::kNone);
}

}  // namespace
