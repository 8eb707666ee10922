// The run-held row map against a plain vector of identities, and the map's header row after a reset.
#include <gtest/gtest.h>

#include <random>

#include "engine/overlay/edit_overlay.h"
#include "engine/overlay/row_run_map.h"

namespace {

// The plain model: one identity per position, changed the way the run map is asked to change.
struct VectorModel {
    std::vector<int32_t> ids;
    // Refuses an index outside 0 to size, a negative count or a first identity that is not
    // negative; a zero count passes and inserts nothing. New identities count down from first, so
    // first -1 with count 3 inserts -1, -2, -3.
    bool InsertNew(int64_t index, int32_t count, int32_t first)
    {
        if (index < 0 || index > static_cast<int64_t>(ids.size()) || count < 0 || first >= 0) {
            return false;
        }
        std::vector<int32_t> added;
        added.reserve(count);
        for (int32_t k = 0; k < count; ++k) {
            added.push_back(first - k);
        }
        ids.insert(ids.begin() + index, added.begin(), added.end());
        return true;
    }
    // Refuses a negative index or count and any range running past the end; index equal to the
    // size with count 0 passes and erases nothing.
    bool Erase(int64_t index, int64_t count)
    {
        if (index < 0 || count < 0 || index + count > static_cast<int64_t>(ids.size())) {
            return false;
        }
        ids.erase(ids.begin() + index, ids.begin() + index + count);
        return true;
    }
};

// Checks size, the whole identity list and At at every position from -1 to Size(), where the two
// out-of-range positions must give 0, then checks that the runs are in their merged form.
void ExpectSameAsModel(const RowRunMap& map, const VectorModel& model, int step)
{
    ASSERT_EQ(map.Size(), static_cast<int64_t>(model.ids.size())) << "step " << step;
    ASSERT_EQ(map.ToVector(), model.ids) << "step " << step;
    for (int64_t p = -1; p <= map.Size(); ++p) {
        const int32_t want = p >= 0 && p < map.Size() ? model.ids[static_cast<size_t>(p)] : 0;
        ASSERT_EQ(map.At(p), want) << "position " << p << " at step " << step;
    }
    // Runs tile the positions without gaps, and no two neighbours could have been one run.
    int64_t next = 0;
    for (size_t i = 0; i < map.Runs().size(); ++i) {
        const RowRunMap::Run& run = map.Runs()[i];
        ASSERT_EQ(run.start, next) << "step " << step;
        ASSERT_GT(run.length, 0) << "step " << step;
        next = run.End();
        if (i > 0) {
            const RowRunMap::Run& before = map.Runs()[i - 1];
            // Two neighbours could have been one run when both hold file rows or both hold
            // inserted rows and the earlier run's last identity plus its Step() is the later run's
            // first.
            const bool joinable = (before.first >= 0) == (run.first >= 0) &&
                                  static_cast<int64_t>(before.Last()) + before.Step() == run.first;
            ASSERT_FALSE(joinable) << "unmerged runs at step " << step;
        }
    }
}

}  // namespace

TEST(RowRunMap, RandomEditsMatchAVectorModel)
{
    for (const uint32_t seed : {1u, 7u, 2026u}) {
        std::mt19937 random(seed);
        // The model is filled with identities 0 through 60, so Identity(60) has to give 61
        // positions for the first comparison to pass.
        RowRunMap map = RowRunMap::Identity(60);
        VectorModel model;
        for (int32_t i = 0; i <= 60; ++i) {
            model.ids.push_back(i);
        }
        // Holds the lowest identity handed out so far; each insert starts one below it, so
        // inserted identities never repeat across steps.
        int32_t counter = 0;
        for (int step = 0; step < 400; ++step) {
            const int64_t size = map.Size();
            // Indices and counts run a little past the ends so refusals are compared too.
            const int64_t index = std::uniform_int_distribution<int64_t>(-1, size + 1)(random);
            const int32_t count = std::uniform_int_distribution<int32_t>(-1, 6)(random);
            if (random() % 2 == 0) {
                // The same call goes to the map and the model, and their results must agree,
                // refusals included.
                const bool done = map.InsertNew(index, count, counter - 1);
                ASSERT_EQ(done, model.InsertNew(index, count, counter - 1)) << "seed " << seed << " step " << step;
                // The counter moves only when the insert succeeded, by exactly the count inserted;
                // a zero count leaves it where it is.
                if (done) {
                    counter -= count;
                }
            } else {
                ASSERT_EQ(map.Erase(index, count), model.Erase(index, count)) << "seed " << seed << " step " << step;
            }
            ExpectSameAsModel(map, model, step);
        }
        // Holds only if the map keeps its runs merged, because rebuilding from the same identities
        // must give run for run the same map.
        EXPECT_EQ(RowRunMap::FromIdentities(model.ids), map) << "a map rebuilt from its identities has the same runs";
    }
}

TEST(RowRunMap, MemoryFollowsTheEditsNotTheRows)
{
    // Two billion file rows, identities 0 through 2,000,000,000, are held as a single run.
    RowRunMap map = RowRunMap::Identity(2000000000);
    EXPECT_EQ(map.Runs().size(), 1u);
    EXPECT_EQ(map.At(2000000000), 2000000000);
    int32_t counter = 0;
    for (int i = 0; i < 1000; ++i) {
        // Each single-row insert can split one run into three, adding at most two runs, so 1,000
        // inserts give at most 1 + 2 × 1,000 = 2,001 runs.
        ASSERT_TRUE(map.InsertNew(1 + int64_t{i} * 1999999, 1, --counter));
    }
    EXPECT_LE(map.Runs().size(), 2001u);
    EXPECT_LT(map.MemoryBytes(), 100u * 1024u) << "1,000 inserted rows stay under 100 KB of map";
    // Inserting next to the previous insertion continues its run.
    RowRunMap small = RowRunMap::Identity(3);
    // Identity(3) holds 0 to 3; inserting -1, -2 at position 2 gives 0, 1, -1, -2, 2, 3, and -3 at
    // position 4 follows -2, so it extends that run and leaves three runs.
    ASSERT_TRUE(small.InsertNew(2, 2, -1));
    ASSERT_TRUE(small.InsertNew(4, 1, -3));
    EXPECT_EQ(small.ToVector(), (std::vector<int32_t>{0, 1, -1, -2, -3, 2, 3}));
    EXPECT_EQ(small.Runs().size(), 3u);
    // Erasing positions 2 to 4 leaves 0, 1, 2, 3, whose two file-row runs join again.
    ASSERT_TRUE(small.Erase(2, 3));
    EXPECT_EQ(small.Runs().size(), 1u) << "deleting the inserted rows joins the file rows again";
}

TEST(EditOverlayMap, ResetForgetsTheHeaderRowOfTheEditedMap)
{
    EditOverlay overlay;
    ASSERT_TRUE(overlay.ActivateMap(3, 2));
    // Erasing the entry at position 1 removes file row 1, so the entry now at position 1, file row
    // 2, becomes the header row.
    ASSERT_TRUE(overlay.EraseMapEntries(MapAxis::kRows, 1, 1));
    EXPECT_EQ(overlay.Read().Map().headerRowId, 2);
    overlay.ResetMap();
    EXPECT_EQ(overlay.Read().Map().headerRowId, 1) << "an inactive map shows file row 1 first";

    ASSERT_TRUE(overlay.ActivateMap(3, 2));
    ASSERT_TRUE(overlay.InsertMapEntries(MapAxis::kRows, 1, 1));
    // The row inserted at position 1 takes identity -1 and becomes the header row.
    EXPECT_EQ(overlay.Read().Map().headerRowId, -1);
    ASSERT_TRUE(overlay.UndoAllEdits().has_value());
    EXPECT_EQ(overlay.Read().Map().headerRowId, 1);
}

TEST(EditOverlayMap, UndoInARangeRemovesExactlyTheEditsInsideIt)
{
    // The same edits and the same range, with the map inactive and with rows inserted and deleted and
    // columns moved: the edits removed are those shown inside the rectangle.
    for (const bool mapped : {false, true}) {
        EditOverlay overlay;
        if (mapped) {
            ASSERT_TRUE(overlay.ActivateMap(20, 4));
            ASSERT_TRUE(overlay.InsertMapEntries(MapAxis::kRows, 5, 3));
            ASSERT_TRUE(overlay.EraseMapEntries(MapAxis::kRows, 12, 2));
            ASSERT_TRUE(overlay.ReorderColumns({4, 3, 2, 1}));
        }
        // Writes 18 rows × 4 columns = 72 cells, addressed as they are shown rather than by file
        // position.
        for (int32_t row = 1; row <= 18; ++row) {
            for (int32_t column = 1; column <= 4; ++column) {
                std::string text = std::to_string(row) + ":" + std::to_string(column);
                overlay.WriteCell(column, row, text, CellQuoting::StoredForm());
            }
        }
        // Dragged from the bottom right to the top left.
        EXPECT_EQ(overlay.UndoEditsInRange(3, 14, 2, 4), 22) << (mapped ? "mapped" : "plain");
        for (int32_t row = 1; row <= 18; ++row) {
            for (int32_t column = 1; column <= 4; ++column) {
                const bool inside = row >= 4 && row <= 14 && column >= 2 && column <= 3;
                EXPECT_EQ(overlay.EditAt(column, row).has_value(), !inside)
                    << (mapped ? "mapped" : "plain") << " cell " << column << "," << row;
            }
        }
    }
    // A selection of every possible row costs only the edits.
    EditOverlay big;
    // Two billion rows by three columns with a single edit; the range below covers every row, and
    // the check is that only that one edit is undone.
    ASSERT_TRUE(big.ActivateMap(2000000000, 3));
    std::string text = "x";
    big.WriteCell(2, 1999999999, text, CellQuoting::StoredForm());
    EXPECT_EQ(big.UndoEditsInRange(1, 1, 3, 2000000000), 1);
    EXPECT_FALSE(big.HasEdits());
}
