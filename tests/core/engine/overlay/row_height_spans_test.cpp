// Row heights of whole ranges (a border drag over many selected rows): one entry per range, the rows'
// own entries winning, and every size operation treating a span's rows as rows with heights.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

#include "engine/overlay/edit_overlay.h"
#include "engine/side_cars/file_context.h"
#include "tests/core/open_test_support.h"

namespace {

// The overlay's row heights against a plain per-row model under random operations: spans set, rows
// set, reset one by one and by range, rows inserted and erased.
TEST(RowHeightSpansTest, SizesFollowAPerRowModelThroughEveryOperation)
{
    // 40 seeds of 60 random steps each, compared with the model after every step.
    constexpr int32_t kRows = 80;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed);
        const auto pick = [&](int32_t low, int32_t high) {
            // Returns a value from low to high inclusive, computed in 64 bits so that high − low +
            // 1 does not overflow.
            return static_cast<int32_t>(low + static_cast<int64_t>(random() % static_cast<uint64_t>(high - low + 1)));
        };
        EditOverlay overlay;
        ASSERT_TRUE(overlay.ActivateMap(kRows, 2));
        std::map<int32_t, int32_t> model;  // row -> height
        int32_t rows = kRows;
        for (int step = 0; step < 60; ++step) {
            const int32_t a = pick(1, rows);
            // A range starts at a and ends at most 20 rows later, never past the last row.
            const int32_t b = pick(a, std::min(rows, a + 20));
            const int32_t height = pick(10, 90);
            // Cases 0 and 1 both set a span, so spans are drawn twice as often as any other
            // operation.
            switch (random() % 6) {
            case 0:
            case 1:
                overlay.SetRowHeightSpan(a, b, height);
                for (int32_t r = a; r <= b; ++r) {
                    model[r] = height;
                }
                break;
            case 2:
                overlay.SetRowHeight(a, height);
                model[a] = height;
                break;
            case 3: {
                const bool had = model.contains(a);
                // EraseRowHeight reports whether the row had a height, whether from its own entry
                // or from a span.
                EXPECT_EQ(overlay.EraseRowHeight(a), had);
                model.erase(a);
                break;
            }
            case 4: {
                int64_t had = 0;
                for (int32_t r = a; r <= b; ++r) {
                    had += static_cast<int64_t>(model.erase(r));
                }
                // The range erase returns the number of rows that had a height, each counted once.
                EXPECT_EQ(overlay.EraseRowHeightsIn(a, b), had);
                break;
            }
            default: {
                const int32_t count = pick(1, 5);
                std::map<int32_t, int32_t> moved;
                if (random() % 2 == 0) {
                    ASSERT_TRUE(overlay.InsertLines(MapAxis::kRows, a, count));
                    for (const auto& [r, h] : model) {
                        // An insert at a shifts every row from a onward down by count.
                        moved[r >= a ? r + count : r] = h;
                    }
                    rows += count;
                } else {
                    // The erase is clipped to existing rows. For example, a = 78 with count 5 and
                    // 80 rows gives n = 3.
                    const int32_t n = std::min(count, rows - a + 1);
                    ASSERT_TRUE(overlay.EraseLines(MapAxis::kRows, a, n));
                    for (const auto& [r, h] : model) {
                        if (r < a) {
                            moved[r] = h;
                        } else if (r >= a + n) {
                            moved[r - n] = h;
                        }
                    }
                    rows -= n;
                }
                model = moved;
                break;
            }
            }
            for (int32_t r = 1; r <= rows; ++r) {
                const auto it = model.find(r);
                ASSERT_EQ(overlay.RowHeight(r), it == model.end() ? std::nullopt : std::optional<int32_t>(it->second))
                    << "row " << r << " after step " << step;
            }
            const int32_t c = pick(1, rows);
            const int32_t d = pick(c, rows);
            // Some height lies in [c, d] exactly when the first model row at or after c is no
            // later than d.
            const bool anyIn = model.lower_bound(c) != model.end() && model.lower_bound(c)->first <= d;
            EXPECT_EQ(overlay.HasRowHeightIn(c, d), anyIn);
            EXPECT_EQ(overlay.HasRowHeights(), !model.empty());
        }
    }
}

TEST(RowHeightSpansTest, TwoBillionRowsAreOneEntry)
{
    EditOverlay overlay;
    overlay.SetRowHeight(7, 25);
    overlay.SetRowHeight(3000000, 26);
    overlay.SetRowHeight(1, 27);
    // Rows 7 and 3,000,000 fall inside the span and lose their own entries. Row 1 lies outside and
    // keeps its entry.
    overlay.SetRowHeightSpan(2, 2000000000, 40);
    const EditOverlay::Reader read = overlay.Read();
    EXPECT_EQ(read.RowSpans().Spans().size(), 1u);
    EXPECT_EQ(read.RowHeights().size(), 1u) << "a new span clears the rows' own entries inside it, not outside";
}

TEST(RowHeightSpansTest, LookupsInsideAndOutsideSpans)
{
    EditOverlay overlay;
    overlay.SetRowHeight(7, 25);
    overlay.SetRowHeightSpan(2, 2000000000, 40);
    overlay.SetRowHeight(9, 12);  // set after the span: its own entry wins
    EXPECT_EQ(overlay.RowHeight(1), std::nullopt);
    EXPECT_EQ(overlay.RowHeight(2), 40);
    EXPECT_EQ(overlay.RowHeight(7), 40);
    EXPECT_EQ(overlay.RowHeight(9), 12);
    EXPECT_EQ(overlay.RowHeight(2000000000), 40);
    // Resetting one row inside a span leaves its neighbours, such as row 1,000,000,001, at 40.
    EXPECT_TRUE(overlay.EraseRowHeight(1000000000)) << "resetting one row of a span";
    EXPECT_EQ(overlay.RowHeight(1000000000), std::nullopt);
    EXPECT_EQ(overlay.RowHeight(1000000001), 40);
    // Rows 2 to 2,000,000,000 make 1,999,999,999 rows. Less the one reset row, that is
    // 2,000,000,000 − 2. Row 9 has both its own entry and the span, yet counts once.
    EXPECT_EQ(overlay.EraseRowHeightsIn(1, 2000000000), int64_t{2000000000} - 2)
        << "the span's rows less the one reset; row 9 counts once";
    EXPECT_FALSE(overlay.HasRowHeights());
}

// Undoing every edit takes the spans back to what they were when the map was activated.
TEST(RowHeightSpansTest, UndoingEveryEditRestoresTheSpans)
{
    EditOverlay overlay;
    // This span is set before activation, so it is part of the snapshot.
    overlay.SetRowHeightSpan(3, 6, 30);
    ASSERT_TRUE(overlay.ActivateMap(100, 2));
    // Two rows inserted at 1 shift the span to rows 5 to 8, which is why row 5 reads 30.
    ASSERT_TRUE(overlay.InsertLines(MapAxis::kRows, 1, 2));
    overlay.SetRowHeightSpan(20, 50, 44);
    EXPECT_EQ(overlay.RowHeight(5), 30);
    // Undoing every edit puts the span back at rows 3 to 6 and drops the span set afterwards.
    ASSERT_TRUE(overlay.UndoAllEdits().has_value());
    EXPECT_EQ(overlay.RowHeight(3), 30);
    EXPECT_EQ(overlay.RowHeight(6), 30);
    EXPECT_EQ(overlay.RowHeight(7), std::nullopt);
    EXPECT_EQ(overlay.RowHeight(30), std::nullopt);
    // Discarding edits and layout also clears the restored span.
    overlay.DiscardEditsAndLayout();
    EXPECT_FALSE(overlay.HasRowHeights());
}

class RowHeightSpansContextTest : public testutil::OpenFixture {};

// Spans of up to 100,000 rows reach the side-car as one pair per row (rows with their own entry keep
// theirs); longer spans last until the document closes.
TEST_F(RowHeightSpansContextTest, ShortSpansGoToTheSideCarLongOnesDoNot)
{
    // 50 short comma-separated lines give the fixture a file to open.
    std::string bytes;
    for (int i = 1; i <= 50; ++i) {
        bytes += "a" + std::to_string(i) + ",b\n";
    }
    const std::string path = Make(bytes);
    {
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        // 200,001 rows is over the 100,000-row limit, so this span is not kept in the side-car.
        doc->overlay.SetRowHeightSpan(200000, 400000, 50);  // more rows than kept
        doc->overlay.SetRowHeightSpan(3, 6, 30);
        // Row 5's own entry wins over the span it lies in.
        doc->SetRowHeight(5, 22);
        // Marking the context as changed makes the save below write the side-car.
        doc->context.SetChanged();
        std::string message;
        ASSERT_TRUE(doc->SaveContextFile(&message)) << message;
    }
    // The first document is closed at the end of the block above, before this second open reads
    // the side-car back.
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    // The side-car written above is expected to be recognized as belonging to this file.
    EXPECT_TRUE(doc->context.matched);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{3, 30}, {4, 30}, {5, 22}, {6, 30}};
    for (const auto& [row, height] : expected) {
        EXPECT_EQ(doc->GetRowHeight(row), height) << "row " << row;
    }
    EXPECT_EQ(doc->overlay.RowHeight(7), std::nullopt);
    EXPECT_EQ(doc->overlay.RowHeight(300000), std::nullopt);
}

}  // namespace
