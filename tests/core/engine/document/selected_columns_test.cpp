// The columns marked in the grid as the operation dialogs take them: picks or whole-column selections.
#include "engine/document/selected_columns.h"

#include <gtest/gtest.h>

namespace {

TEST(SelectedColumnsTest, PicksComeFirstAndSelectionsMustSpanEveryRow)
{
    // CGridSelection takes left, top, right, bottom, as the other tests trace it; the default one
    // is empty.
    const CGridSelection none;
    // Columns 4 down to 2, rows 1 to 50: with the input's 50 rows it spans every row.
    const CGridSelection wholeTwoToFour(4, 1, 2, 50);  // stored right to left
    // Column 3, rows stored bottom up from 50 to 1.
    const CGridSelection wholeThree(3, 50, 3, 1);
    // Starts at row 2, so it is no whole-column selection and counts only when whole columns are
    // not required.
    const CGridSelection partRows(2, 2, 4, 50);
    const CGridSelection oneCell(3, 1, 3, 1);
    struct Case {
        const char* name;
        // As the cases show: 1 ignores picks, 2 ignores the selection, 3 uses both with picks
        // first.
        int32_t setting;
        std::vector<int32_t> picks;
        CGridSelection selection;
        // -1 returns every column. When one column is wanted, more than one gives an empty result;
        // otherwise the list is cut to `most`, as in {5, 2, 9, 7} cut to {5, 2, 9}.
        int32_t most;
        std::vector<int32_t> columns;
        std::string wholeText;  // GetSelectedColumnsText with whole columns only
        std::string anyText;    // and without
    };
    // The texts are never cut by `most`. Runs of neighbouring picks, upward or downward, are
    // joined as "a..b", while lone picks stay in pick order.
    const std::vector<Case> cases = {
        {"nothing marked", 3, {}, none, 3, {}, "", ""},
        {"picks in pick order, cut at the most",
         3,
         {5, 2, 9, 7},
         wholeTwoToFour,
         3,
         {5, 2, 9},
         "5, 2, 9, 7",
         "5, 2, 9, 7"},
        {"runs of picks become ranges", 2, {3, 4, 5, 9, 8}, none, -1, {3, 4, 5, 9, 8}, "3..5, 9, 8", "3..5, 9, 8"},
        {"a downward run", 2, {7, 6, 5}, none, -1, {7, 6, 5}, "7..5", "7..5"},
        {"two picks where one is wanted", 3, {5, 2}, none, 1, {}, "5, 2", "5, 2"},
        {"picks ignored by setting 1", 1, {5}, wholeThree, 1, {3}, "3", "3"},
        {"a whole-column selection, normalised", 3, {}, wholeTwoToFour, 3, {2, 3, 4}, "2..4", "2..4"},
        {"a whole-column selection cut at the most", 3, {}, wholeTwoToFour, 2, {2, 3}, "2..4", "2..4"},
        {"several columns where one is wanted", 3, {}, wholeTwoToFour, 1, {}, "2..4", "2..4"},
        {"a selection not from the first row", 3, {}, partRows, 3, {}, "", "2..4"},
        {"a single cell", 3, {}, oneCell, 3, {}, "", ""},
        {"the selection ignored by setting 2", 2, {}, wholeTwoToFour, 3, {}, "", ""},
    };
    for (const Case& c : cases) {
        // The last field, 50, is the row count that a selection must span for whole columns.
        const SelectedColumnsInput input{c.setting, c.picks, c.selection, 50};
        EXPECT_EQ(GetSelectedColumns(input, c.most), c.columns) << c.name;
        EXPECT_EQ(GetSelectedColumnsText(input, true), c.wholeText) << c.name;
        EXPECT_EQ(GetSelectedColumnsText(input, false), c.anyText) << c.name;
    }
}

TEST(SelectedColumnsTest, RowsTextFromPicksOrAWholeRowSelection)
{
    struct Case {
        const char* name;
        int32_t setting;
        std::vector<int32_t> picks;
        CGridSelection selection;
        std::string wholeText;  // GetSelectedRowsText with whole rows only
        std::string anyText;    // and without
    };
    const std::vector<Case> cases = {
        {"nothing marked", 3, {}, CGridSelection(), "", ""},
        {"picked columns stand for every row", 3, {4}, CGridSelection(1, 5, 8, 9), "1..50", "1..50"},
        {"whole rows, stored bottom up", 1, {}, CGridSelection(8, 9, 1, 5), "5..9", "5..9"},
        {"one whole row", 3, {}, CGridSelection(1, 7, 8, 7), "7", "7"},
        {"part of the columns", 3, {}, CGridSelection(2, 5, 8, 9), "", "5..9"},
        {"a single cell", 3, {}, CGridSelection(1, 5, 1, 5), "", ""},
        {"the selection ignored by setting 2", 2, {}, CGridSelection(1, 5, 8, 9), "", ""},
    };
    for (const Case& c : cases) {
        // With 8 columns, a whole row spans columns 1 to 8. Picked columns stand for every row, so
        // they give 1..50.
        SelectedColumnsInput input{c.setting, c.picks, c.selection, 50};
        input.columnCount = 8;
        EXPECT_EQ(GetSelectedRowsText(input, true), c.wholeText) << c.name;
        EXPECT_EQ(GetSelectedRowsText(input, false), c.anyText) << c.name;
    }
}

}  // namespace
