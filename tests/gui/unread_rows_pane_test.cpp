// Rows that could not be read, met as the user meets them: another program cut the open file short, the
// user kept the window as it was read and clicked a cell among the rows now missing. The Edit Cell Content
// pane says the row could not be read instead of showing the cell selected before, nothing typed there or
// on the grid reaches the cell, and the selection stays where the user put it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <string>

#include "platform/message_box.h"
#include "shell/cell_edit_pane.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/vantrel_view.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// A header and `rows` - 1 rows of "<row>,name <row>,<row * 7>".
std::string Orders(int rows)
{
    std::string bytes = "Id,Name,Amount\n";
    for (int r = 1; r < rows; ++r) {
        bytes += std::to_string(r) + ",name " + std::to_string(r) + "," + std::to_string(r * 7) + "\n";
    }
    return bytes;
}

class UnreadRowsPaneTest : public EngineAppTest {
protected:
    CVantrelView* View() { return manager.GridHost()->ActiveGridView(); }

    void ClickCell(int32_t column, int32_t row)
    {
        const GridRect r = View()->GetCellRect(column, row);
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier,
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        QApplication::processEvents();
        View()->repaint();
        QApplication::processEvents();
    }
};

}  // namespace

// Edited, then cut to half its size by another program, and the re-read declined: a cell among the rows
// now missing shows in the pane as a row that could not be read, empty and read-only (the pane used to
// keep the cell selected before, and Enter stored that text into the missing row). Typing on the grid,
// Ctrl+E and Enter in the pane store nothing, and the selection stays on the clicked cell.
TEST_F(UnreadRowsPaneTest, ACellOfARowThatCouldNotBeReadShowsNoOtherCellsText)
{
    constexpr int kRows = 400000;
    ASSERT_TRUE(Start());
    Frame().resize(1366, 768);
    Frame().show();
    OpenDocument* document = OpenAndScan("open.csv", Orders(kRows));
    ASSERT_NE(document, nullptr);
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    View()->setFocus();
    CellEditBox* box = Frame().CellEditor();
    const auto* note = box->findChild<QLabel*>(QStringLiteral("CellEditNote"));
    ASSERT_NE(note, nullptr);

    // The user edits a cell of the first rows, which the grid holds as read, and selects the one below.
    ClickCell(2, 5);
    for (const char ch : std::string("edited")) {
        QTest::keyClick(QApplication::focusWidget(), ch);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(document->IsModified());
    ClickCell(2, 6);
    ASSERT_EQ(box->CellText(), QStringLiteral("name 5"));

    // Another program cuts the file to half its size; going to the end meets it, and the user keeps the
    // window as it was read.
    ASSERT_EQ(::truncate(Path("open.csv").c_str(), static_cast<off_t>(Orders(kRows).size() / 2)), 0);
    boxes.SetDefaultAnswer(platform::IDNO);
    Press(Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0; })) << "nothing asked";
    ASSERT_EQ(boxes.LastText().rfind("open.csv has been changed by another program.", 0), 0u) << boxes.LastText();
    const int32_t missing = kRows - 3;
    ASSERT_TRUE(View()->IsCellVisible({2, missing}, false));
    ASSERT_EQ(CellText(*document->Source(), 2, missing), "<unread>");

    ClickCell(2, missing);
    const GridCellArea clicked{2, missing, 2, missing};
    const auto showsTheMissingRow = [&](const char* after) {
        EXPECT_EQ(document->Source()->Selection(), clicked) << after;
        EXPECT_TRUE(box->HoldsUnreadCell()) << after;
        EXPECT_TRUE(box->CellText().isEmpty()) << after << ": " << box->CellText().left(40).toStdString();
        EXPECT_TRUE(box->isReadOnly()) << after;
        EXPECT_TRUE(note->isVisible()) << after;
        EXPECT_EQ(note->text().toStdString(), CellEditBox::kUnreadCellNote) << after;
        EXPECT_FALSE(document->Doc().overlay.HasEditAt(2, missing)) << after;
    };
    showsTheMissingRow("the click");

    QTest::keyClick(View(), Qt::Key_X);
    QApplication::processEvents();
    showsTheMissingRow("a key typed on the grid");
    EXPECT_EQ(Frame().StatusText().toStdString(), CellEditBox::kUnreadCellNote);

    Press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), box);
    Press(Qt::Key_Y);
    Press(Qt::Key_Return);
    showsTheMissingRow("Ctrl+E, a key and Enter in the pane");
    EXPECT_EQ(boxes.CallCount(), 1u) << boxes.LastText();
}
