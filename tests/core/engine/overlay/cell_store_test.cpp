// The compact store of edited cells against a plain map of cells, and the overlay's cells through
// structural edits against a plain grid.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/overlay/cell_store.h"
#include "engine/overlay/edit_overlay.h"

namespace {

using Key = std::pair<int32_t, int32_t>;  // row identity, column identity
using CellModel = std::map<Key, std::string>;

// These are the bounds of the random rows and columns, negative ones included. The checks probe
// one past each bound, where no cell can be.
constexpr int32_t kLowRow = -40;
constexpr int32_t kHighRow = 120;
constexpr int32_t kLowColumn = -3;
constexpr int32_t kHighColumn = 6;

// Short texts stay inside the entry, longer ones go to the arena; a few are long enough that replacing
// them over and over makes the arena compact itself.
std::string RandomText(std::mt19937& random)
{
    // The default case takes two of the six draws, so a third of the texts are one of five short
    // repeats, "t0" to "t4". Case 3 gives 20000 to 24999 characters.
    switch (random() % 6) {
    case 0:
        return "";
    case 1:
        return std::string(1 + random() % 8, static_cast<char>('a' + random() % 3));
    case 2:
        return std::string(9 + random() % 30, static_cast<char>('d' + random() % 3));
    case 3:
        return std::string(20000 + random() % 5000, static_cast<char>('g' + random() % 2));
    default:
        return "t" + std::to_string(random() % 5);  // repeats: shared by fills
    }
}

void ExpectSameAsModel(const CellStore& store, const CellModel& model, int step)
{
    // Each row from kLowRow − 1 to kHighRow + 1 is compared cell by cell with Find, then checked
    // with RowHasCells and NextRowWithCells.
    for (int32_t row = kLowRow - 1; row <= kHighRow + 1; ++row) {
        bool rowHasCells = false;
        for (int32_t column = kLowColumn - 1; column <= kHighColumn + 1; ++column) {
            const auto it = model.find({row, column});
            const std::optional<std::string_view> found = store.Find(row, column);
            ASSERT_EQ(found.has_value(), it != model.end()) << "step " << step << " cell " << row << "," << column;
            if (found) {
                ASSERT_EQ(*found, it->second) << "step " << step << " cell " << row << "," << column;
                rowHasCells = true;
            }
        }
        ASSERT_EQ(store.RowHasCells(row), rowHasCells) << "step " << step << " row " << row;
        // lower_bound on (row, INT32_MIN) finds the first cell in this row or any later one. So
        // NextRowWithCells counts the row itself and gives nothing past the last edited row.
        const auto next = model.lower_bound({row, INT32_MIN});
        const std::optional<int32_t> expected = next == model.end() ? std::nullopt
                                                                    : std::optional<int32_t>(next->first.first);
        ASSERT_EQ(store.NextRowWithCells(row), expected) << "step " << step << " row " << row;
    }
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (const auto& [key, text] : model) {
        // The model is ordered by row, so cells of one row keep the current range and a row right
        // after it extends that range. For example, cells in rows 3, 4 and 7 give the ranges {3,4}
        // and {7,7}.
        if (!ranges.empty() && key.first <= ranges.back().second + 1) {
            ranges.back().second = key.first;
        } else {
            ranges.emplace_back(key.first, key.first);
        }
    }
    ASSERT_EQ(store.RowRanges(), ranges) << "step " << step;
    // RowCount must equal the number of distinct edited rows, which is the sum of the range
    // lengths: 3 in the example above.
    size_t rows = 0;
    for (const auto& [first, last] : ranges) {
        rows += static_cast<size_t>(last - first + 1);
    }
    ASSERT_EQ(store.RowCount(), rows) << "step " << step;
    ASSERT_EQ(store.CellCount(), static_cast<int64_t>(model.size())) << "step " << step;
    ASSERT_EQ(store.Empty(), model.empty()) << "step " << step;
}

// The random draws of the changes below, in the order the changes make them.
struct CellDraws {
    // This is a reference, so every draw advances the test's one generator. The draws run in a
    // fixed order, so a seed always replays the same changes.
    std::mt19937& random;

    // Row draws one of the 161 rows from −40 to 120, and Column one of the 10 columns from −3 to
    // 6.
    int32_t Row() { return kLowRow + static_cast<int32_t>(random() % (kHighRow - kLowRow + 1)); }
    int32_t Column() { return kLowColumn + static_cast<int32_t>(random() % (kHighColumn - kLowColumn + 1)); }
};

void SetOneCell(CellDraws& draw, CellStore& store, CellModel& model)
{
    const int32_t row = draw.Row();
    const int32_t column = draw.Column();
    const std::string text = RandomText(draw.random);
    store.Set(row, column, text);
    model[{row, column}] = text;
}

// A batch as paste hands it: rows in order or in reverse, sometimes one cell twice.
void SetABatch(CellDraws& draw, CellStore& store, CellModel& model)
{
    std::mt19937& random = draw.random;
    std::vector<PendingCell> cells;
    std::string texts;
    const int32_t top = draw.Row();
    const int32_t height = 1 + static_cast<int32_t>(random() % 40);
    const int32_t left = draw.Column();
    const bool reverse = random() % 2 == 0;
    for (int32_t k = 0; k < height; ++k) {
        const int32_t row = reverse ? top + height - 1 - k : top + k;
        // Columns run from left up to two further, clipped at kHighColumn.
        for (int32_t column = left; column <= std::min(left + 2, kHighColumn); ++column) {
            // About one cell in ten is written twice in the batch. The model keeps the later text,
            // so SetCells must let the later entry win.
            const int repeats = random() % 10 == 0 ? 2 : 1;
            for (int r = 0; r < repeats; ++r) {
                const std::string text = RandomText(random);
                // Each pending cell names its text by offset and length into the single `texts`
                // string handed over with the batch.
                cells.push_back(PendingCell{row, column, texts.size(), text.size()});
                texts += text;
                model[{row, column}] = text;
            }
        }
    }
    store.SetCells(cells, texts);
}

void FillAColumn(CellDraws& draw, CellStore& store, CellModel& model)
{
    std::mt19937& random = draw.random;
    const int32_t column = draw.Column();
    const int32_t first = draw.Row();
    // The fill's last row is capped at kHighRow.
    const int32_t last = std::min(kHighRow, first + static_cast<int32_t>(random() % 60));
    // Half the fills write the empty text. That still makes each cell an edited one, which Find
    // returns as "".
    const std::string text = random() % 2 == 0 ? std::string() : RandomText(random);
    store.Fill(column, first, last, text);
    for (int32_t row = first; row <= last; ++row) {
        model[{row, column}] = text;
    }
}

void EraseOneCell(CellDraws& draw, CellStore& store, CellModel& model, int step)
{
    const int32_t row = draw.Row();
    const int32_t column = draw.Column();
    // Erase's result must match whether the model held the cell.
    ASSERT_EQ(store.Erase(row, column), model.erase({row, column}) == 1) << "step " << step;
}

// Rows of a range of columns or of scattered ones.
void EraseARange(CellDraws& draw, CellStore& store, CellModel& model, int step)
{
    std::mt19937& random = draw.random;
    const int32_t first = draw.Row();
    const int32_t last = first + static_cast<int32_t>(random() % 50);
    CellColumnSet columns;
    // Half the time this is a run of one to four columns starting from a drawn one. Otherwise each
    // column is picked with a one-in-three chance, possibly none at all.
    if (random() % 2 == 0) {
        const int32_t a = draw.Column();
        columns = CellColumnSet::Range(a, a + static_cast<int32_t>(random() % 4));
    } else {
        std::vector<int32_t> ids;
        for (int32_t c = kLowColumn; c <= kHighColumn; ++c) {
            if (random() % 3 == 0) {
                ids.push_back(c);
            }
        }
        columns = CellColumnSet::Of(ids);
    }
    // The model's cells inside the rows and columns are counted as they are removed. Erase over
    // the range must return the same count.
    int64_t expected = 0;
    for (auto it = model.begin(); it != model.end();) {
        const auto [row, column] = it->first;
        if (row >= first && row <= last && columns.Contains(column)) {
            it = model.erase(it);
            ++expected;
        } else {
            ++it;
        }
    }
    ASSERT_EQ(store.Erase(first, last, columns), expected) << "step " << step;
}

TEST(CellStore, RandomChangesMatchAPlainMapOfCells)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        CellDraws draw{random};
        CellStore store;
        CellModel model;
        for (int step = 0; step < 1500; ++step) {
            // The mix is 30% single sets, 20% batches, 15% fills, 15% single erases, 19% range
            // erases and 1% clears.
            const unsigned kind = random() % 100;
            if (kind < 30) {
                SetOneCell(draw, store, model);
            } else if (kind < 50) {
                SetABatch(draw, store, model);
            } else if (kind < 65) {
                FillAColumn(draw, store, model);
            } else if (kind < 80) {
                ASSERT_NO_FATAL_FAILURE(EraseOneCell(draw, store, model, step));
            } else if (kind < 99) {
                ASSERT_NO_FATAL_FAILURE(EraseARange(draw, store, model, step));
            } else {
                store.Clear();
                model.clear();
            }
            // The store is checked every 25th step and at each of the last 49 steps, then once
            // more after the loop.
            if (step % 25 == 0 || step > 1450) {
                ExpectSameAsModel(store, model, step);
            }
        }
        ExpectSameAsModel(store, model, -1);
    }
}

TEST(CellStore, AColumnClearedOverBillionsOfRowsStaysSmall)
{
    CellStore store;
    store.Set(5, 2, "typed before");
    store.Set(5, 3, "beside");
    // The fill's batches, one after another: they join into one span.
    for (int64_t top = 1; top <= 2000000000; top += 250000000) {
        // Eight batches with tops 1, 250,000,001, up to 1,750,000,001, the last ending at row
        // 2,000,000,000.
        store.Fill(2, static_cast<int32_t>(top), static_cast<int32_t>(top + 249999999), "");
    }
    store.Set(7, 2, "typed after");
    EXPECT_EQ(store.Find(5, 2), std::optional<std::string_view>("")) << "the fill covers earlier edits";
    EXPECT_EQ(store.Find(5, 3), std::optional<std::string_view>("beside"));
    EXPECT_EQ(store.Find(7, 2), std::optional<std::string_view>("typed after")) << "a later edit wins";
    EXPECT_EQ(store.Find(2000000000, 2), std::optional<std::string_view>(""));
    // That is 2,000,000,000 filled cells in column 2, (7,2) among them, plus the cell at (5,3).
    EXPECT_EQ(store.CellCount(), 2000000001);
    EXPECT_EQ(store.RowCount(), 2000000000u);
    // Staying under 64 KiB for two billion cells shows the fill is not stored per row.
    EXPECT_LT(store.MemoryBytes(), 64u * 1024);

    EXPECT_TRUE(store.Erase(7, 2));
    EXPECT_FALSE(store.Find(7, 2).has_value()) << "erasing a typed cell over a fill empties it";
    // The fill's 2,000,000,000 rows, less (7,2) already erased, leave 1,999,999,999 to remove.
    // Only row 5's cell in column 3 stays.
    EXPECT_EQ(store.Erase(1, 2000000000, CellColumnSet::Range(2, 2)), 1999999999);
    EXPECT_EQ(store.RowRanges(), (std::vector<std::pair<int32_t, int32_t>>{{5, 5}}));
}

TEST(CellStore, ShortEditedCellsTakeFewBytes)
{
    // Cells written in random order, as typing does; the texts as short as a number.
    std::mt19937 random(11);
    CellStore store;
    constexpr int kCells = 100000;
    // Makes 100,000 sets over 10,000,000 rows and 6 columns, with texts "0" to "99999". A repeated
    // cell replaces the earlier one, and the bound allows 64 bytes per set.
    for (int i = 0; i < kCells; ++i) {
        store.Set(static_cast<int32_t>(random() % 10000000), static_cast<int32_t>(random() % 6), std::to_string(i));
    }
    EXPECT_LE(store.MemoryBytes(), size_t{64} * kCells);
}

// The overlay's cells through writes, fills, undos and structural edits, against a grid of positions
// changed the same way.
struct GridModel {
    // An empty optional means no edit, while an empty string is an edited cell holding "".
    std::vector<std::vector<std::optional<std::string>>> cells;  // [row - 1][column - 1]

    int32_t Rows() const { return static_cast<int32_t>(cells.size()); }
    // Columns reads the first row's width; every change below keeps all rows equally wide.
    int32_t Columns() const { return cells.empty() ? 0 : static_cast<int32_t>(cells[0].size()); }
};

// The overlay and the grid, changed alike by one random step of each kind. The steps that may fail to
// apply return whether they applied.
struct OverlayAndGrid {
    std::mt19937 random;
    EditOverlay overlay;
    GridModel model;

    // Positions are 1-based. These need at least one row and one column, which the test keeps by
    // growing the grid below 3 rows or 2 columns.
    int32_t AnyRow() { return 1 + static_cast<int32_t>(random() % model.Rows()); }
    int32_t AnyColumn() { return 1 + static_cast<int32_t>(random() % model.Columns()); }

    // Room again when edits have left too few rows or columns.
    bool Grow()
    {
        // Both axes get new lines at position 1, 3 rows and 2 columns, and the model inserts the
        // same at its front.
        const bool changed = overlay.InsertLines(MapAxis::kRows, 1, 3) && overlay.InsertLines(MapAxis::kColumns, 1, 2);
        model.cells.insert(model.cells.begin(), 3, std::vector<std::optional<std::string>>(model.Columns()));
        for (auto& row : model.cells) {
            row.insert(row.begin(), 2, std::nullopt);
        }
        return changed;
    }

    void WriteOne()
    {
        const int32_t row = AnyRow();
        const int32_t column = AnyColumn();
        std::string cell = RandomText(random);
        model.cells[row - 1][column - 1] = cell;
        overlay.WriteCell(column, row, cell, CellQuoting::StoredForm());
    }

    void WriteABatch()
    {
        EditOverlay::CellBatch batch;
        const int32_t top = AnyRow();
        const int32_t bottom = std::min(model.Rows(), top + 5);
        // Rows are written from the bottom up, one random column each, over at most six rows from
        // the top. They reach the overlay as a single batch.
        for (int32_t row = bottom; row >= top; --row) {
            const std::string cell = RandomText(random);
            const int32_t column = AnyColumn();
            batch.Add(column, row, cell);
            model.cells[row - 1][column - 1] = cell;
        }
        overlay.WriteCells(batch);
    }

    void Fill()
    {
        // Fills one or two columns and up to 20 further rows, clipped to the grid, with "" or
        // "fill".
        const int32_t left = AnyColumn();
        const int32_t right = std::min(model.Columns(), left + 1);
        const int32_t top = AnyRow();
        const int32_t bottom = std::min(model.Rows(), top + static_cast<int32_t>(random() % 20));
        const std::string fill = random() % 2 == 0 ? "" : "fill";
        overlay.FillCells(left, top, right, bottom, fill);
        for (int32_t r = top; r <= bottom; ++r) {
            for (int32_t c = left; c <= right; ++c) {
                model.cells[r - 1][c - 1] = fill;
            }
        }
    }

    void UndoOne(unsigned seed, int step)
    {
        const int32_t row = AnyRow();
        const int32_t column = AnyColumn();
        // `cells` refers into the model, so rowHas, read after the reset, sees the row as the undo
        // leaves it.
        const auto& cells = model.cells[row - 1];
        const bool rowHad = std::any_of(cells.begin(), cells.end(), [](const auto& c) { return c.has_value(); });
        const bool cellHad = cells[column - 1].has_value();
        model.cells[row - 1][column - 1].reset();
        const bool rowHas = std::any_of(cells.begin(), cells.end(), [](const auto& c) { return c.has_value(); });
        // Cells of deleted columns stay with their row unseen: the row may hold more than the grid
        // shows, never less.
        const int result = overlay.UndoCellEdit(column, row);
        // Results 1 and 3 mean an edit was removed. They must come exactly when the grid showed
        // one in this cell.
        ASSERT_EQ(result == 1 || result == 3, cellHad) << "seed " << seed << " step " << step;
        // Where the grid shows the row still holding edits after the undo, the result must be 3 if
        // this cell had an edit and 2 if not. Elsewhere only the check above applies.
        if (rowHas || (rowHad && !cellHad)) {
            ASSERT_EQ(result, cellHad ? 3 : 2) << "seed " << seed << " step " << step;
        }
    }

    void UndoARange(unsigned seed)
    {
        const int32_t left = AnyColumn();
        const int32_t right = AnyColumn();
        const int32_t top = AnyRow();
        const int32_t bottom = AnyRow();
        // The corners are drawn independently and passed to the overlay in either order, while the
        // model walks the normalised rectangle. The overlay must return the number of edits it
        // removed.
        int64_t expected = 0;
        for (int32_t r = std::min(top, bottom); r <= std::max(top, bottom); ++r) {
            for (int32_t c = std::min(left, right); c <= std::max(left, right); ++c) {
                expected += model.cells[r - 1][c - 1].has_value() ? 1 : 0;
                model.cells[r - 1][c - 1].reset();
            }
        }
        ASSERT_EQ(overlay.UndoEditsInRange(left, top, right, bottom), expected) << "seed " << seed;
    }

    bool InsertRows()
    {
        // at runs to Rows + 1, so rows can go after the last one; 1 to 4 empty rows go in.
        const int32_t at = 1 + static_cast<int32_t>(random() % (model.Rows() + 1));
        const int32_t count = 1 + static_cast<int32_t>(random() % 4);
        const bool changed = overlay.InsertLines(MapAxis::kRows, at, count);
        model.cells.insert(model.cells.begin() + (at - 1), count,
                           std::vector<std::optional<std::string>>(model.Columns()));
        return changed;
    }

    bool EraseRows()
    {
        const int32_t first = AnyRow();
        // count is cut so the erased rows end no later than the last row.
        const int32_t count = std::min(model.Rows() - first + 1, 1 + static_cast<int32_t>(random() % 4));
        const bool changed = overlay.EraseLines(MapAxis::kRows, first, count);
        model.cells.erase(model.cells.begin() + (first - 1), model.cells.begin() + (first - 1 + count));
        return changed;
    }

    bool InsertColumn()
    {
        // at runs to Columns + 1, one past the last column.
        const int32_t at = 1 + static_cast<int32_t>(random() % (model.Columns() + 1));
        const bool changed = overlay.InsertLines(MapAxis::kColumns, at, 1);
        for (auto& row : model.cells) {
            row.insert(row.begin() + (at - 1), std::nullopt);
        }
        return changed;
    }

    bool EraseColumn()
    {
        const int32_t first = AnyColumn();
        const bool changed = overlay.EraseLines(MapAxis::kColumns, first, 1);
        for (auto& row : model.cells) {
            row.erase(row.begin() + (first - 1));
        }
        return changed;
    }

    // Every cell the grid shows is the overlay's; the overlay may count more edited rows than the grid
    // shows (deleted rows keep their cells under identities no grid row shows), never fewer.
    void ExpectSameCells(unsigned seed, int step) const
    {
        // editedRows counts grid rows showing any edit.
        size_t editedRows = 0;
        for (int32_t r = 1; r <= model.Rows(); ++r) {
            bool any = false;
            for (int32_t c = 1; c <= model.Columns(); ++c) {
                // EditAt must give the same optional as the model: no value for an unedited cell,
                // the text otherwise.
                ASSERT_EQ(overlay.EditAt(c, r), model.cells[r - 1][c - 1])
                    << "seed " << seed << " step " << step << " cell " << c << "," << r;
                any = any || model.cells[r - 1][c - 1].has_value();
            }
            editedRows += any ? 1 : 0;
        }
        if (overlay.EditedRowCount() < editedRows) {
            FAIL() << "seed " << seed << " step " << step << ": fewer edited rows than the grid shows";
        }
    }
};

TEST(CellStore, OverlayCellsFollowStructuralEditsLikeAGrid)
{
    for (const unsigned seed : {5u, 6u}) {
        // The generator is seeded per run, and the overlay and grid start empty.
        OverlayAndGrid t{std::mt19937(seed), {}, {}};
        // The grid starts with 40 rows of 5 columns.
        t.model.cells.assign(40, std::vector<std::optional<std::string>>(5));
        // Some cells before the map is active: keyed by the file's own rows and columns.
        std::string text = "before";
        t.overlay.WriteCell(2, 3, text, CellQuoting::StoredForm());
        // Column 2, row 3 of WriteCell is model.cells[2][1].
        t.model.cells[2][1] = "before";
        // The map is activated at the grid's size, after which the random steps edit by position.
        ASSERT_TRUE(t.overlay.ActivateMap(t.model.Rows(), t.model.Columns()));
        for (int step = 0; step < 400; ++step) {
            // There are nine kinds of step. A grid below 3 rows or 2 columns is grown first, which
            // keeps the modulo in AnyRow and AnyColumn off a zero divisor.
            const unsigned kind = t.random() % 9;
            bool changed = true;
            if (t.model.Rows() < 3 || t.model.Columns() < 2) {
                changed = t.Grow();
            } else if (kind == 0) {
                t.WriteOne();
            } else if (kind == 1) {
                t.WriteABatch();
            } else if (kind == 2) {
                t.Fill();
            } else if (kind == 3) {
                ASSERT_NO_FATAL_FAILURE(t.UndoOne(seed, step));
            } else if (kind == 4) {
                ASSERT_NO_FATAL_FAILURE(t.UndoARange(seed));
            } else if (kind == 5) {
                changed = t.InsertRows();
            } else if (kind == 6) {
                changed = t.EraseRows();
            } else if (kind == 7) {
                changed = t.InsertColumn();
            } else {
                changed = t.EraseColumn();
            }
            // Steps that do not report are counted as applied. Insertions, erasures and growth
            // must all report that they applied.
            ASSERT_TRUE(changed) << "seed " << seed << " step " << step;
            ASSERT_NO_FATAL_FAILURE(t.ExpectSameCells(seed, step));
        }
    }
}

}  // namespace
