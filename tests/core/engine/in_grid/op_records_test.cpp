// Selections and the in-grid request records.
#include "engine/in_grid/op_records.h"

#include <gtest/gtest.h>

namespace {

// Checks the in-grid request records on their own. A selection dragged from bottom right to top
// left keeps its raw corners, yet counts, contains and normalises as the ordered rectangle. Reset
// on a copy record returns each field the test sets to its default. Paste, fill and
// column-operation records are created and owned through an OperationInfo pointer, and a paste
// record built from a copy record takes that record's text.
TEST(GridSelection, DraggedBackwardsIsNormalisedInRequests)
{
    const CGridSelection dragged(7, 9, 2, 3);  // from the bottom right to the top left
    EXPECT_GT(dragged.left, dragged.right);
    const CGridSelection n = dragged.Normalized();
    EXPECT_EQ(n, CGridSelection(2, 3, 7, 9));
    // Counts span both corners inclusively whichever way round: columns 2..7 give 6 and rows 3..9
    // give 7, while Contains(2, 9) hits a corner and column 8 lies outside.
    EXPECT_EQ(dragged.ColumnCount(), 6);
    EXPECT_EQ(dragged.RowCount(), 7);
    EXPECT_TRUE(dragged.Contains(2, 9));
    EXPECT_FALSE(dragged.Contains(8, 5));
    EXPECT_TRUE(CGridSelection().IsEmpty());
    // Rows 1 through 2000000000 must count exactly 2000000000 (bottom minus top plus one), near
    // the top of the int range.
    EXPECT_EQ(CGridSelection(1, 1, 2000000, 2000000000).RowCount(), 2000000000);
}

TEST(CopyInfo, ResetForgetsTheCutOrCopy)
{
    CCopyInfo record;
    EXPECT_FALSE(record.HasSource());
    EXPECT_EQ(record.rule, CParsingRule());
    record.sourceDocument = 7;
    record.sourceArea = CGridSelection(1, 1, 2, 2);
    record.text = "cell";
    record.rule = CParsingRule(std::string_view("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,"));
    record.cut = true;
    record.inUse = true;
    record.pasteMode = PasteMode::kColumns;
    record.writtenIndex.emplace_back(1, 0);
    record.failedRow = 4;
    EXPECT_TRUE(record.HasSource());
    record.Reset();
    EXPECT_FALSE(record.HasSource());
    EXPECT_TRUE(record.sourceArea.IsEmpty());
    EXPECT_EQ(record.rule, CParsingRule());
    EXPECT_TRUE(record.text.empty());
    EXPECT_FALSE(record.cut);
    EXPECT_FALSE(record.inUse);
    EXPECT_EQ(record.pasteMode, PasteMode::kCells);
    EXPECT_TRUE(record.writtenIndex.empty());
    EXPECT_LT(record.failedRow, 1);
}

TEST(CopyInfo, RequestsAreDestroyedThroughTheBase)
{
    CCopyInfo source;
    source.text = "x";
    source.sourceArea = CGridSelection(2, 2, 3, 3);
    // The paste record is copied from the source record and then held only through the base
    // pointer, so its destruction at scope end goes through OperationInfo.
    std::unique_ptr<OperationInfo> paste = std::make_unique<CPasteInfo>(source);
    auto* p = dynamic_cast<CPasteInfo*>(paste.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->text, "x");
    EXPECT_EQ(p->copyOrder, PASTE_FORWARD);
    std::unique_ptr<OperationInfo> fill = std::make_unique<CFillInfo>();
    std::unique_ptr<OperationInfo> column = std::make_unique<CColumnOpInfo>();
    EXPECT_EQ(dynamic_cast<CColumnOpInfo*>(column.get())->kind, ColumnOpKind::kSplit);
}

}  // namespace
