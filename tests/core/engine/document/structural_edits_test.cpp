// Inserting, deleting and reordering rows and columns: the map, bookmarks, sizes, fixed widths and the
// pending cut or copy that follow them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/op_records.h"
#include "platform/ids.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::Rows;

// `at` is the first row or column inserted and `count` how many; an empty `expected` means the
// pending area is dropped.
struct AreaCase {
    const char* name;
    MapAxis axis;
    CGridSelection area;
    int32_t at;
    int32_t count;
    std::optional<CGridSelection> expected;
};

// An insertion at or before the area's first line moves it by `count`, one after its first line up
// to its last drops it, and one past its last keeps it. For example, rows 5..8 with 2 rows
// inserted at 3 become 7..10.
TEST(PendingCutArea, FollowsOrIsDroppedByAnInsertion)
{
    const CGridSelection rows58(1, 5, 3, 8);
    const CGridSelection cols35(3, 1, 5, 9);
    const AreaCase cases[] = {
        {"rows inserted above the area move it", MapAxis::kRows, rows58, 3, 2, CGridSelection(1, 7, 3, 10)},
        {"rows inserted at its first row move it", MapAxis::kRows, rows58, 5, 2, CGridSelection(1, 7, 3, 10)},
        {"rows inserted inside it drop it", MapAxis::kRows, rows58, 6, 2, std::nullopt},
        {"rows inserted at its last row drop it", MapAxis::kRows, rows58, 8, 1, std::nullopt},
        {"rows inserted below it keep it", MapAxis::kRows, rows58, 9, 4, rows58},
        // Insert Left with the selection's left column on the area's right column: the new column goes in
        // inside the area (it used to be kept, and a paste then cleared the new empty column).
        {"Left at the area's right column drops it", MapAxis::kColumns, cols35, 5, 1, std::nullopt},
        // Insert Right with the selection's right column on the area's left column: inserted at AL + 1.
        {"Right at the area's left column drops it", MapAxis::kColumns, cols35, 4, 1, std::nullopt},
        {"columns inserted at its left column move it", MapAxis::kColumns, cols35, 3, 2, CGridSelection(5, 1, 7, 9)},
        {"columns inserted left of it move it", MapAxis::kColumns, cols35, 1, 1, CGridSelection(4, 1, 6, 9)},
        {"columns inserted right of it keep it", MapAxis::kColumns, cols35, 6, 3, cols35},
    };
    // The ASSERT ends the case before `*got` is read when no area came back.
    for (const AreaCase& c : cases) {
        const auto got = AreaAfterInsert(c.area, c.axis, c.at, c.count);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.name;
        }
    }
}

// Only the deleted range's rows (top, bottom) or columns (left, right) count, as the axis says. A
// range wholly before the area moves it back by its size: rows 2..3 deleted turn rows 5..8 into
// 3..6. Any overlap drops the area, and a range after it keeps it.
TEST(PendingCutArea, FollowsOrIsDroppedByADeletion)
{
    struct Case {
        const char* name;
        MapAxis axis;
        CGridSelection deleted;
        std::optional<CGridSelection> expected;
    };
    const CGridSelection area(3, 5, 4, 8);
    const Case cases[] = {
        {"rows above move it up", MapAxis::kRows, CGridSelection(1, 2, 9, 3), CGridSelection(3, 3, 4, 6)},
        {"rows meeting it drop it", MapAxis::kRows, CGridSelection(1, 8, 9, 9), std::nullopt},
        {"rows below keep it", MapAxis::kRows, CGridSelection(1, 9, 9, 12), area},
        {"columns left move it left", MapAxis::kColumns, CGridSelection(1, 1, 2, 20), CGridSelection(1, 5, 2, 8)},
        {"columns meeting it drop it", MapAxis::kColumns, CGridSelection(4, 1, 6, 20), std::nullopt},
        {"columns right keep it", MapAxis::kColumns, CGridSelection(5, 1, 6, 20), area},
    };
    for (const Case& c : cases) {
        const auto got = AreaAfterDelete(area, c.axis, c.deleted);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.name;
        }
    }
}

class StructuralEditsTest : public testutil::OpenFixture {
protected:
    // A document of `rows` rows "r<i>,<i>a,<i>b,<i>c" (4 columns), fully indexed.
    std::unique_ptr<CVantrelDoc> OpenRows(int rows)
    {
        // Row i holds "r<i>,<i>a,<i>b,<i>c", so each cell names its original row and column, which
        // lets the checks see where rows and columns moved.
        std::string bytes;
        for (int i = 1; i <= rows; ++i) {
            const std::string n = std::to_string(i);
            bytes.append("r").append(n).append(",").append(n).append("a,").append(n).append("b,").append(n).append(
                "c\n");
        }
        auto doc = Open(Make(bytes));
        if (doc) {
            // Scans to the end, so the row and column counts are final before any edit.
            ScanToEnd(*doc);
        }
        return doc;
    }

    // Marks a pending cut from `area` of this document in the shell; Reset first drops any source
    // a previous case left.
    void CutArea(CVantrelDoc& doc, const CGridSelection& area)
    {
        shell.cutCopy.Reset();
        shell.cutCopy.sourceDocument = doc.DocumentId();
        shell.cutCopy.sourceArea = area;
        shell.cutCopy.cut = true;
    }

    // `column` is 1-based; rows shorter than it give "".
    static std::vector<std::string> Column(CVantrelDoc& doc, int32_t column)
    {
        std::vector<std::string> out;
        for (const auto& row : testutil::DocumentRows(doc, 1, Rows(doc))) {
            out.push_back(static_cast<size_t>(column) <= row.size() ? row[static_cast<size_t>(column) - 1] : "");
        }
        return out;
    }
};

TEST_F(StructuralEditsTest, InsertingRowsAboveMovesBookmarksHeightsAndSelectsTheNewRows)
{
    auto doc = OpenRows(10);
    ASSERT_NE(doc, nullptr);
    doc->overlay.AddBookmark(6, 2);
    doc->overlay.SetRowHeight(5, 40);
    doc->viewState.selection = CGridSelection(1, 5, 4, 7);
    CutArea(*doc, CGridSelection(1, 8, 2, 9));
    testutil::FakeView view;
    doc->AddView(&view);

    // Selection rows 5..7 and Insert Above put three empty rows at 5..7 and leave them selected.
    // Everything from row 5 shifts by 3: the bookmark on row 6 goes to 9, the height of row 5 to
    // row 8, and the pending cut at rows 8..9 to 11..12.
    ASSERT_TRUE(OnInsertEmptyRows(*doc, false));
    EXPECT_EQ(Rows(*doc), 13);
    EXPECT_EQ(doc->viewState.selection, CGridSelection(1, 5, 4, 7));
    EXPECT_TRUE(doc->overlay.HasBookmarkAt(2, 9));
    EXPECT_FALSE(doc->overlay.HasBookmarkAt(2, 6));
    EXPECT_EQ(doc->overlay.RowHeight(8), std::optional<int32_t>(40));
    EXPECT_EQ(doc->overlay.RowHeight(5), std::nullopt);
    EXPECT_EQ(shell.cutCopy.sourceArea, CGridSelection(1, 11, 2, 12)) << "the pending cut moved with its rows";
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(std::find(view.hints.begin(), view.hints.end(), ids::HINT_ROWS_INSERTED), view.hints.end());
    EXPECT_EQ(testutil::DocumentRows(*doc, 4, 8), (testutil::Rows{{"r4", "4a", "4b", "4c"},
                                                                  {"", "", "", ""},
                                                                  {"", "", "", ""},
                                                                  {"", "", "", ""},
                                                                  {"r5", "5a", "5b", "5c"}}));

    // Below the new rows, inside the pending area: the area is dropped.
    doc->viewState.selection = CGridSelection(1, 11, 4, 11);
    // Insert Below on row 11 puts the new row at 12, inside the pending area at rows 11..12, so
    // the area is dropped.
    ASSERT_TRUE(OnInsertEmptyRows(*doc, true));
    EXPECT_FALSE(shell.cutCopy.HasSource());
    // The view is removed before it goes out of scope.
    doc->RemoveView(&view);
}

TEST_F(StructuralEditsTest, DeletingRowsDropsAndMovesBookmarksAndUnfreezesTheFirstRow)
{
    auto doc = OpenRows(12);
    ASSERT_NE(doc, nullptr);
    doc->overlay.AddBookmark(3, 1);
    doc->overlay.AddBookmark(10, 1);
    doc->overlay.SetRowHeight(11, 30);
    doc->viewState.freezeFirstRow = true;
    doc->viewState.selection = CGridSelection(1, 3, 4, 2);  // dragged upwards
    // The selection covers rows 2..3, stored bottom up, and deleting it leaves 10 rows. The
    // bookmark on row 3 goes, row 10's moves to 8, and row 11's height moves to row 9. The
    // selection is emptied.
    ASSERT_TRUE(OnDeleteRows(*doc));
    EXPECT_EQ(Rows(*doc), 10);
    EXPECT_FALSE(doc->overlay.HasBookmarkAt(1, 3));
    EXPECT_TRUE(doc->overlay.HasBookmarkAt(1, 8));
    EXPECT_EQ(doc->overlay.BookmarkCount(), 1);
    EXPECT_EQ(doc->overlay.RowHeight(9), std::optional<int32_t>(30));
    EXPECT_TRUE(doc->viewState.selection.IsEmpty());
    EXPECT_TRUE(doc->viewState.freezeFirstRow) << "row 1 stayed";
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 2), (testutil::Rows{{"r1", "1a", "1b", "1c"}, {"r4", "4a", "4b", "4c"}}));

    doc->viewState.selection = CGridSelection(1, 1, 4, 1);
    // Deleting row 1 itself is what turns the frozen first row off.
    ASSERT_TRUE(OnDeleteRows(*doc));
    EXPECT_FALSE(doc->viewState.freezeFirstRow);

    // Every row gone, then Insert Below: one empty row at row 1.
    doc->viewState.selection = CGridSelection(1, 1, 4, Rows(*doc));
    ASSERT_TRUE(OnDeleteRows(*doc));
    EXPECT_EQ(Rows(*doc), 0);
    doc->viewState.selection = CGridSelection(1, 1, 4, 1);
    // Insert Below in a document with no rows still makes one row, at row 1, and selects it.
    ASSERT_TRUE(OnInsertEmptyRows(*doc, true));
    EXPECT_EQ(Rows(*doc), 1);
    EXPECT_EQ(doc->viewState.selection.top, 1);
    EXPECT_EQ(doc->viewState.selection.bottom, 1);
}

TEST_F(StructuralEditsTest, InsertingColumnsNextToAPendingCutDropsOrMovesIt)
{
    struct Case {
        const char* name;
        bool right;
        CGridSelection selected;  // whole columns
        std::optional<CGridSelection> expected;
    };
    // The pending cut covers columns 2..3 of rows 1..2 in a four-column document. Each case
    // inserts one column: Left goes in at the selected column, Right one past it.
    const CGridSelection cut(2, 1, 3, 2);
    const Case cases[] = {
        {"Left of the area's right column", false, CGridSelection(3, 1, 3, 5), std::nullopt},
        {"Right of the area's left column", true, CGridSelection(2, 1, 2, 5), std::nullopt},
        {"Left of the area's left column", false, CGridSelection(2, 1, 2, 5), CGridSelection(3, 1, 4, 2)},
        {"Right of the area's right column", true, CGridSelection(3, 1, 3, 5), cut},
    };
    for (const Case& c : cases) {
        auto doc = OpenRows(5);
        ASSERT_NE(doc, nullptr);
        CutArea(*doc, cut);
        doc->viewState.selection = c.selected;
        ASSERT_TRUE(OnInsertEmptyColumns(*doc, c.right, {})) << c.name;
        EXPECT_EQ(Columns(*doc), 5) << c.name;
        ASSERT_EQ(shell.cutCopy.HasSource(), c.expected.has_value()) << c.name;
        if (c.expected) {
            EXPECT_EQ(shell.cutCopy.sourceArea, *c.expected) << c.name;
            // The area still names the cut cells.
            const auto rows = testutil::DocumentRows(*doc, 1, 1);
            // Row 1's cell at the area's new left column still holds "1a", the original column 2.
            EXPECT_EQ(rows[0][static_cast<size_t>(c.expected->left) - 1], "1a") << c.name;
        }
    }
}

TEST_F(StructuralEditsTest, DeletingPickedColumnsGoesFromTheRightAndReorderDropsThePendingCopy)
{
    auto doc = OpenRows(3);
    ASSERT_NE(doc, nullptr);
    doc->viewState.columnSelectorOrder = {2, 4, 3};
    doc->viewState.selection = CGridSelection(1, 1, 1, 1);
    // Picks together with a cell selection are refused with a single message box, and nothing is
    // deleted.
    EXPECT_FALSE(OnDeleteColumns(*doc));
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.Texts().back(), kColumnsSelectedBothWays);

    doc->viewState.selection.SetEmpty();
    // With only the picks {2, 4, 3}, those three columns go and only "r1" is left. The picks are
    // cleared, since they named columns that are gone.
    ASSERT_TRUE(OnDeleteColumns(*doc));
    EXPECT_EQ(Columns(*doc), 1);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 1), (testutil::Rows{{"r1"}}));
    EXPECT_TRUE(doc->viewState.columnSelectorOrder.empty());

    auto other = OpenRows(3);
    ASSERT_NE(other, nullptr);
    other->overlay.AddBookmark(1, 1);
    CutArea(*other, CGridSelection(1, 1, 1, 1));
    shell.cutCopy.cut = false;
    other->viewState.columnSelectorOrder = {2, 3, 4, 1};
    // Picks {2, 3, 4, 1} give the new column order. The pending copy (cut is false) is dropped,
    // and the bookmark in column 1 follows its column to 4.
    ASSERT_TRUE(OnReorderColumns(*other));
    EXPECT_FALSE(shell.cutCopy.HasSource()) << "the copied area would name another column now";
    EXPECT_EQ(testutil::DocumentRows(*other, 1, 1), (testutil::Rows{{"1a", "1b", "1c", "r1"}}));
    EXPECT_TRUE(other->overlay.HasBookmarkAt(4, 1));
}

TEST_F(StructuralEditsTest, FixedWidthColumnsGetTheAnsweredWidthAndTheWidthsTextHasNoStrayComma)
{
    // Widths need no file: the counts and the rule are all the width lookup reads.
    auto doc = std::make_unique<CVantrelDoc>(&shell);
    // Three fixed widths 5, 5 and 3.
    doc->rule = CParsingRule(true, kTypeNameFixedWidths, "5,5,3", "*", 0, kNoQualifier, 0, 0);
    ASSERT_EQ(doc->rule.type, kRuleFixedWidths);
    {
        // The inner block limits the Writer's lifetime to setting the two counts.
        DocumentIndex::Writer index = doc->fileIndex.Write();
        index->rowCount = 2;
        index->columnCount = 3;
    }
    EXPECT_EQ(GetFixedWidthsText(*doc, 1, 3), "5,5,3");

    int asked = 0;
    bool askedMoreThanOne = false;
    doc->viewState.selection = CGridSelection(1, 1, 2, Rows(*doc));
    // The selection spans columns 1..2, so the callback is told more than one column is marked. It
    // is asked once, and its width 4 goes to the single column inserted left of column 1.
    ASSERT_TRUE(OnInsertEmptyColumns(*doc, false, [&](bool moreThanOne) {
        ++asked;
        askedMoreThanOne = moreThanOne;
        return std::optional<int32_t>(4);
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(askedMoreThanOne);
    EXPECT_EQ(Columns(*doc), 4) << "one column only";
    EXPECT_EQ(doc->GetFixedColumnWidth(1), 4);
    EXPECT_EQ(GetFixedWidthsText(*doc, 1, 4), "4,5,5,3");

    // A cancelled question inserts nothing.
    EXPECT_FALSE(OnInsertEmptyColumns(*doc, true, [](bool) { return std::optional<int32_t>(); }));
    EXPECT_EQ(Columns(*doc), 4);

    // A column with no width (inserted without one) is left out, also as the range's first column.
    doc->viewState.selection = CGridSelection(1, 1, 1, Rows(*doc));
    // This insert asks no question, so the new column 1 has width 0. It is left out of the text,
    // so columns 1..2 give only "4".
    ASSERT_EQ(InsertEmptyColumns(*doc, 1, 1), 1);
    EXPECT_EQ(doc->GetFixedColumnWidth(1), 0);
    EXPECT_EQ(GetFixedWidthsText(*doc, 1, 5), "4,5,5,3");
    EXPECT_EQ(GetFixedWidthsText(*doc, 1, 2), "4");

    // Deleting the inserted column forgets its width.
    ASSERT_TRUE(DeleteColumns(*doc, CGridSelection(1, 1, 2, 1)));
    EXPECT_EQ(GetFixedWidthsText(*doc, 1, Columns(*doc)), "5,5,3");
}

TEST_F(StructuralEditsTest, AWorkersEditsCountProgressAndLeaveTheFinishingToItsCompletion)
{
    struct Case {
        int32_t total;
        std::vector<int64_t> percents;
    };
    // A total of 1000 posts no progress messages, while 2000 posts 50 and then 100. Half the total
    // is inserted and the same rows deleted, so doneRows ends at the total.
    for (const Case& c : {Case{1000, {}}, Case{2000, {50, 100}}}) {
        auto doc = OpenRows(4);
        ASSERT_NE(doc, nullptr);
        shell.mainWindow.messages.clear();
        doc->viewState.columnSelectorOrder = {1};
        doc->viewState.freezeFirstRow = true;
        testutil::FakeView view;
        doc->AddView(&view);
        CBaseOpInfo progress;
        progress.totalRows = c.total;
        ASSERT_EQ(InsertEmptyRows(*doc, 1, c.total / 2, &progress), c.total / 2);
        // Deletes exactly the rows inserted at the top, so the document is back to its four rows.
        ASSERT_TRUE(DeleteRows(*doc, CGridSelection(1, 1, 4, c.total / 2), &progress));
        // Posted messages are delivered first, so the main window's list holds them before they
        // are read.
        platform::DeliverPostedMessages();
        std::vector<int64_t> posted;
        for (const auto* m : shell.mainWindow.Find(ids::WM_EDIT_PROGRESS)) {
            posted.push_back(m->wParam);
        }
        EXPECT_EQ(posted, c.percents) << c.total;
        EXPECT_EQ(progress.doneRows, c.total);
        EXPECT_EQ(Rows(*doc), 4);
        EXPECT_FALSE(doc->IsModified()) << "the completion marks the document";
        EXPECT_TRUE(view.hints.empty()) << "the completion repaints";
        EXPECT_TRUE(doc->viewState.freezeFirstRow) << "the UI thread's state is left to the completion";
        // Only this call turns the frozen first row off, and the picks stay as they were.
        SettleAfterWorkerStructureEdit(*doc, false, true);
        EXPECT_FALSE(doc->viewState.freezeFirstRow);
        EXPECT_EQ(doc->viewState.columnSelectorOrder, std::vector<int32_t>{1});
        doc->RemoveView(&view);
    }
}

}  // namespace
