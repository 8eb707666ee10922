// The edit overlay: edited cells, the row and column map, sizes, bookmarks and transformations under one lock.
#include "engine/overlay/edit_overlay.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/common/string_utils.h"
#include "engine/open_scan/parsing_rule.h"

namespace {

// ActivateMap refuses more rows than this, and InsertMapEntriesLocked refuses to grow the row map
// past it. Entry 0 of the map is not counted.
inline constexpr int32_t kMaxMapRows = 2000000000;
// Only ActivateMap checks this bound. Inserting columns later is not held to it.
inline constexpr int32_t kMaxMapColumns = 2000000;

// Room for an identity map of n entries: doubling while that stays below `doubleLimit`, then a tenth
// more while that stays below `limit`, else just what is needed (64-bit, so 2n never overflows).
size_t MapReservation(int32_t n, int64_t doubleLimit, int64_t limit)
{
    // The count is widened before doubling because n may be as large as 2,000,000,000. Examples
    // with limits 200,000 and 2,000,000: n = 50,000 gives 100,000; n = 100,000 gives 110,000; n =
    // 2,000,000 gives 2,000,001.
    const int64_t count = n;
    if (2 * count < doubleLimit) {
        return static_cast<size_t>(2 * count);
    }
    if (count + count / 10 < limit) {
        return static_cast<size_t>(count + count / 10);
    }
    // n + 1 is exactly the number of entries FillIdentityMap pushes, so the largest maps get no
    // spare room.
    return static_cast<size_t>(count + 1);
}

// Entry 0 stands for the header strip and entry i holds i, so the map has n + 1 entries.
// ReorderColumns depends on that size.
void FillIdentityMap(std::vector<int32_t>& map, int32_t n, int64_t doubleLimit, int64_t limit)
{
    map.clear();
    map.reserve(MapReservation(n, doubleLimit, limit));
    for (int32_t i = 0; i <= n; ++i) {
        map.push_back(i);
    }
}

// Replaces every `from` in `text` by `to`, left to right, in one pass into a new text (none when `from` is
// absent). Replacing in place moved the rest of the text once per hit: a cell of 4 MiB holding half a
// million quotes took a minute to store.
void ReplaceEvery(std::string& text, std::string_view from, std::string_view to)
{
    // Searching first means a text without `from`, the common case, keeps its buffer instead of
    // being rebuilt.
    if (text.find(from) != std::string::npos) {
        text = ReplaceAll(text, from, to);
    }
}

// Only the first occurrence goes. SetCaseColumn never appends a column twice to the same list, so
// one removal is enough.
void RemoveFirst(std::vector<int32_t>& list, int32_t column)
{
    const auto it = std::find(list.begin(), list.end(), column);
    if (it != list.end()) {
        list.erase(it);
    }
}

}  // namespace

// ---- stored form ----

CellQuoting CellQuoting::ForRule(const CParsingRule& rule, int32_t fixedWidth, bool truncateToWidth)
{
    // Defaults are qualifier 0 and width 0, so a rule that sets neither leaves delimited text
    // unchanged.
    CellQuoting quoting;
    quoting.ruleKind = rule.type;
    // Only separated rules take a qualifier, and only its first character is kept. A rule whose
    // qualifier is empty or kNoQualifier leaves it at 0.
    if ((rule.type == kRuleCharDelimited || rule.type == kRuleTextDelimited) && !rule.qualifier.empty() &&
        rule.qualifier != kNoQualifier) {
        quoting.qualifier = rule.qualifier[0];
    }
    quoting.fixedWidth = fixedWidth;
    quoting.truncateToWidth = truncateToWidth;
    return quoting;
}

CellWriteResult PrepareCellText(std::string& text, const CellQuoting& quoting)
{
    switch (quoting.ruleKind) {
    case kRuleCharDelimited:
    case kRuleTextDelimited:
        if (quoting.qualifier != 0) {
            const char q = quoting.qualifier;
            // Each qualifier is doubled. With qualifier '"', the text say "hi" becomes say ""hi"".
            ReplaceEvery(text, std::string_view(&q, 1), std::string{q, q});
            // Line breaks are normalised only under a qualifier. Without one the text is stored
            // with its CR LF as typed.
            ReplaceEvery(text, "\r\n", "\n");
        }
        return CellWriteResult::kStored;
    case kRuleFixedWidths: {
        // A lone CR or LF is enough to refuse. This is tested before the width, so a short text
        // with a line break still reports kNewLineInFixedWidth.
        if (text.find_first_of("\r\n") != std::string::npos) {
            return CellWriteResult::kNewLineInFixedWidth;
        }
        // A width of zero or less counts as 0, so any non-empty text is too long and is either
        // refused or cut to empty. With width 5 and truncation, "abcdefg" is stored as "abcde".
        const size_t width = quoting.fixedWidth > 0 ? static_cast<size_t>(quoting.fixedWidth) : 0;
        if (text.size() > width) {
            if (!quoting.truncateToWidth) {
                return CellWriteResult::kLongerThanWidth;
            }
            // Keeps the first `width` bytes.
            text.resize(width);
        }
        return CellWriteResult::kStored;
    }
    default:
        return CellWriteResult::kStored;
    }
}

bool CellNeedsQuoting(const char* text, size_t length, const CParsingRule& rule, std::string_view qualifierText)
{
    if (rule.type != kRuleCharDelimited && rule.type != kRuleTextDelimited) {
        return false;
    }
    // Only the part before the first NUL is tested. "a,b\0c" with length 5 is judged as "a,b".
    const void* nul = std::memchr(text, 0, length);
    const std::string_view cell(text,
                                nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length);
    return TextNeedsQuoting(cell, rule.GetSeparator(), qualifierText);
}

bool TextNeedsQuoting(std::string_view cell, std::string_view separator, std::string_view qualifierText)
{
    // An empty separator would be found at position 0 of any text, so it is skipped rather than
    // forcing quotes on every cell.
    if (!separator.empty() && cell.find(separator) != std::string_view::npos) {
        return true;
    }
    if (cell.find_first_of("\n\r") != std::string_view::npos) {
        return true;
    }
    // The same holds for an empty qualifier text, which is why it is excluded.
    return !qualifierText.empty() && cell.find(qualifierText) != std::string_view::npos;
}

// ---- edited cells ----

CellWriteResult EditOverlay::WriteCell(int32_t column, int32_t row, std::string& text, const CellQuoting& quoting)
{
    // The text is rewritten before the lock is taken, so a long text is doubled or cut without
    // holding off readers. A refused text leaves the overlay untouched.
    const CellWriteResult result = PrepareCellText(text, quoting);
    if (result != CellWriteResult::kStored) {
        return result;
    }
    std::unique_lock<std::shared_mutex> guard(lock_);
    // Both identities are resolved under the same exclusive hold as the store, so a structural
    // edit cannot move the map between the lookup and Set.
    cells_.Set(map_.RowIdentity(row), map_.ColumnIdentity(column), text);
    return result;
}

void EditOverlay::WriteCells(CellBatch& batch)
{
    {
        std::unique_lock<std::shared_mutex> guard(lock_);
        for (PendingCell& cell : batch.cells_) {
            // The batch's grid positions are overwritten with identities in place. The batch is
            // emptied afterwards anyway.
            cell.rowId = map_.RowIdentity(cell.rowId);
            cell.columnId = map_.ColumnIdentity(cell.columnId);
        }
        cells_.SetCells(batch.cells_, batch.texts_);
    }
    // Cleared outside the lock because the batch belongs to the caller, not to the overlay.
    batch.Clear();
}

int EditOverlay::UndoCellEdit(int32_t column, int32_t row)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    const int32_t rowId = map_.RowIdentity(row);
    // This test comes before Erase so that "no edits in the row" (0) can be told apart from
    // "edits, but not in this cell" (2).
    if (!cells_.RowHasCells(rowId)) {
        return 0;
    }
    if (!cells_.Erase(rowId, map_.ColumnIdentity(column))) {
        return 2;
    }
    // Asking again after the erase separates 3 (others remain) from 1 (the row's last edit is
    // gone).
    return cells_.RowHasCells(rowId) ? 3 : 1;
}

std::optional<std::string> EditOverlay::EditAt(int32_t column, int32_t row) const
{
    // The reader keeps the shared lock across both identity lookups and the find. The view it
    // returns is valid only while the reader lives.
    const Reader reader(*this);
    const std::optional<std::string_view> text = reader.FindEdit(reader.RowIdentity(row),
                                                                 reader.ColumnIdentity(column));
    if (!text) {
        return std::nullopt;
    }
    // The copy is built before the reader is destroyed, so it never outlives the view it copies.
    return std::string(*text);
}

bool EditOverlay::HasEditAt(int32_t column, int32_t row) const
{
    const Reader reader(*this);
    return reader.FindEdit(reader.RowIdentity(row), reader.ColumnIdentity(column)).has_value();
}

void EditOverlay::ClearEdits()
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    cells_.Clear();
}

bool EditOverlay::HasEdits() const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return !cells_.Empty();
}

size_t EditOverlay::EditedRowCount() const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return cells_.RowCount();
}

int64_t EditOverlay::UndoEditsInRange(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The swaps accept a selection dragged upward or leftward. For example, left 5 and right 2
    // become 2..5.
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    std::unique_lock<std::shared_mutex> guard(lock_);
    // With right or bottom below 1, the rectangle lies in the header strips, which hold no edits.
    if (cells_.Empty() || right < 1 || bottom < 1) {
        return 0;
    }
    // Column 0 is the row-number strip. Top is clamped the same way inside
    // ForEachRowIdentityRange.
    left = std::max(left, 1);
    // The column identities of the selected columns: the range itself without a map.
    CellColumnSet columns = CellColumnSet::Range(left, right);
    // With an active map, grid columns are translated through columnMap, and columns past its end
    // are dropped. A map of 6 entries with right 9 stops at column 5.
    if (map_.active) {
        std::vector<int32_t> columnIds;
        const auto last = static_cast<int32_t>(
            std::min<int64_t>(right, static_cast<int64_t>(map_.columnMap.size()) - 1));
        for (int32_t c = left; c <= last; ++c) {
            columnIds.push_back(map_.columnMap[static_cast<size_t>(c)]);
        }
        // Inserted columns carry negative identities and reorders shuffle the rest, so grid order
        // is not identity order. The list is sorted ascending before it becomes the set.
        std::sort(columnIds.begin(), columnIds.end());
        columns = CellColumnSet::Of(std::move(columnIds));
    }
    // The selected rows as runs of consecutive identities: each run is one range of the cells' keys, so
    // the cost is what the edits in it cost, not the rows.
    int64_t removed = 0;
    // Each run of consecutive identities becomes one (low, high) range for the store. Its return
    // values are summed into the count of removed edits.
    ForEachRowIdentityRange(top, bottom,
                            [&](int32_t low, int32_t high) { removed += cells_.Erase(low, high, columns); });
    return removed;
}

// ---- row and column map ----

bool EditOverlay::MapActive() const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return map_.active;
}

bool EditOverlay::ActivateMap(int32_t rows, int32_t columns)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    // Returning early leaves the snapshot from the first activation in place. A second call never
    // overwrites it with later bookmarks or sizes.
    if (map_.active) {
        return true;
    }
    if (rows < 1 || rows > kMaxMapRows || columns < 1 || columns > kMaxMapColumns) {
        return false;
    }
    // New identities are handed out below this counter (-1, -2, and so on), so they never meet the
    // file's non-negative identities.
    map_.identityCounter = 0;
    map_.rowMap = RowRunMap::Identity(rows);
    // The column map is over-reserved: doubled while under 200,000 entries, then a tenth more
    // while under 2,000,000. Inserted columns usually then fit without reallocating.
    FillIdentityMap(map_.columnMap, columns, 200000, 2000000);
    map_.savedRowCount = rows;
    map_.savedColumnCount = columns;
    map_.active = true;
    // This snapshot, together with savedRowSpans_, is what UndoAllEdits restores.
    map_.savedBookmarks = bookmarks_;
    map_.savedRowHeights = rowHeights_;
    savedRowSpans_ = rowSpans_;
    map_.savedColumnWidths = columnWidths_;
    return true;
}

bool EditOverlay::InsertMapEntries(MapAxis axis, int32_t index, int32_t count)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    return InsertMapEntriesLocked(axis, index, count);
}

bool EditOverlay::InsertMapEntriesLocked(MapAxis axis, int32_t index, int32_t count)
{
    if (!map_.active || index < 1 || count < 0) {
        return false;
    }
    if (axis == MapAxis::kRows) {
        RowRunMap& rows = map_.rowMap;
        // Identities are handed out downwards from the counter; a map never outgrows the row limit.
        if (index > rows.Size() || rows.Size() - 1 + count > kMaxMapRows ||
            static_cast<int64_t>(map_.identityCounter) - count < INT32_MIN + 1) {
            return false;
        }
        if (count > 0) {
            // InsertNew starts at one below the counter, and the counter drops by count. From
            // counter -5, inserting 3 rows starts at -6, and the counter ends at -8.
            rows.InsertNew(index, count, map_.identityCounter - 1);
            map_.identityCounter -= count;
        }
        // An insertion at index 1 puts a new row first, so the header row identity is read again
        // from grid row 1.
        map_.headerRowId = rows.At(1);
        return true;
    }
    std::vector<int32_t>& map = map_.columnMap;
    if (static_cast<size_t>(index) > map.size() || static_cast<int64_t>(map_.identityCounter) - count < INT32_MIN + 1) {
        return false;
    }
    // Identities are built first so the vector shifts once for the whole block. From counter -2,
    // inserting 2 columns gives -3 and -4.
    std::vector<int32_t> identities(static_cast<size_t>(count));
    for (int32_t& id : identities) {
        id = --map_.identityCounter;
    }
    map.insert(map.begin() + index, identities.begin(), identities.end());
    return true;
}

bool EditOverlay::EraseMapEntries(MapAxis axis, int32_t index, int32_t count)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    return EraseMapEntriesLocked(axis, index, count);
}

bool EditOverlay::EraseMapEntriesLocked(MapAxis axis, int32_t index, int32_t count)
{
    if (!map_.active || index < 1 || count < 0) {
        return false;
    }
    if (axis == MapAxis::kRows) {
        if (!map_.rowMap.Erase(index, count)) {
            return false;
        }
        map_.headerRowId = map_.rowMap.At(1);  // 0 when no row is left
        return true;
    }
    std::vector<int32_t>& map = map_.columnMap;
    // The sum is taken in 64 bits so a large index plus count cannot wrap around and pass the
    // check.
    if (static_cast<int64_t>(index) + count > static_cast<int64_t>(map.size())) {
        return false;
    }
    const auto first = map.begin() + index;
    const auto last = first + count;
    for (auto it = first; it != last; ++it) {
        // Only negative identities, the inserted columns, can have stored widths. File columns are
        // skipped.
        if (*it < 0) {
            insertedWidths_.erase(*it);  // an inserted column's width goes with it
        }
    }
    map.erase(first, last);
    return true;
}

bool EditOverlay::ReorderColumns(const std::vector<int32_t>& order)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    const size_t k = order.size();
    // order holds one entry per grid column, while columnMap also holds entry 0 for the strip. The
    // size must therefore be exactly order's size plus 1.
    if (map_.columnMap.size() < 2 || map_.columnMap.size() != k + 1) {
        return false;
    }
    // newPosition[o] is where old grid column o goes.
    std::vector<int32_t> newPosition(k + 1, 0);
    // Every entry is checked before anything changes, so a duplicate or an out-of-range number
    // returns false with everything intact. For order {3,1,2}, newPosition[3] = 1, [1] = 2 and [2]
    // = 3.
    for (size_t i = 0; i < k; ++i) {
        const int32_t o = order[i];
        if (o < 1 || static_cast<size_t>(o) > k || newPosition[static_cast<size_t>(o)] != 0) {
            return false;
        }
        newPosition[static_cast<size_t>(o)] = static_cast<int32_t>(i + 1);
    }
    // Reads come from a copy, so every move is judged on the old positions. New column i+1 takes
    // the identity of old column order[i].
    const std::vector<int32_t> oldMap = map_.columnMap;
    for (size_t i = 0; i < k; ++i) {
        map_.columnMap[i + 1] = oldMap[static_cast<size_t>(order[i])];
    }
    SizeMap widths;
    // Widths are keyed by display position and follow newPosition. With order {3,1,2}, the width
    // of column 3 moves to column 1.
    for (const auto& [column, width] : columnWidths_) {
        if (column >= 1 && static_cast<size_t>(column) <= k) {
            widths[newPosition[static_cast<size_t>(column)]] = width;
        } else {
            widths[column] = width;  // the row-number strip, and keys no column stands at
        }
    }
    columnWidths_ = std::move(widths);
    // The bookmarks are rebuilt into a new set because their sorted order depends on the column.
    // keepOnLoad carries over.
    CBookmarks moved;
    moved.keepOnLoad = bookmarks_.keepOnLoad;
    for (int i = 0; i < bookmarks_.Count(); ++i) {
        auto copy = std::make_unique<CBookmark>(bookmarks_.At(i));
        if (copy->column >= 1 && static_cast<size_t>(copy->column) <= k) {
            copy->column = newPosition[static_cast<size_t>(copy->column)];
        }
        moved.AddSorted(copy);  // a column order changes the (row, column) order
    }
    bookmarks_ = moved;
    return true;
}

std::optional<EditOverlay::SavedCounts> EditOverlay::UndoAllEdits()
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    std::optional<SavedCounts> counts;
    if (map_.active) {
        // Counts are returned only when a map was active. That is also the only case where sizes
        // and bookmarks are rolled back.
        counts = SavedCounts{map_.savedRowCount, map_.savedColumnCount};
        bookmarks_ = map_.savedBookmarks;
        rowHeights_ = map_.savedRowHeights;
        rowSpans_ = savedRowSpans_;
        columnWidths_ = map_.savedColumnWidths;
        // A fresh map clears the active flag and the identity counter. Inserted widths keyed by
        // the old identities go with it.
        map_ = CRowColMap();
        insertedWidths_.clear();
    }
    cells_.Clear();
    // The record-ID state is reset the same way ClearTransformations does it.
    recordIdColumn_.columnId = 0;
    recordIdColumn_.cachedRowCount = -1;
    recordIdColumn_.base = 0;
    caseColumns_.Clear();
    // This runs after the snapshot is restored, so even a restored header-strip height is dropped.
    rowHeights_.erase(0);
    return counts;
}

void EditOverlay::ResetMap()
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    // An inactive map shows file row 1 at grid row 1: keeping the identity an insertion or deletion left
    // would freeze a row that no longer stands first (or none at all).
    map_ = CRowColMap();
    // Widths of inserted columns are keyed by identities that the fresh map no longer holds.
    insertedWidths_.clear();
}

void EditOverlay::ReplaceMap(CRowColMap map)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    map_ = std::move(map);
}

void EditOverlay::DiscardEditsAndLayout()
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    cells_.Clear();
    map_ = CRowColMap();
    insertedWidths_.clear();
    // Sizes go, but bookmarks and transformations are left as they are.
    rowHeights_.clear();
    rowSpans_.Clear();
    columnWidths_.clear();
}

// ---- sizes ----

std::optional<int32_t> EditOverlay::RowHeight(int32_t row) const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    const auto it = rowHeights_.find(row);
    return it == rowHeights_.end() ? rowSpans_.Find(row) : std::optional<int32_t>(it->second);
}

std::optional<int32_t> EditOverlay::ColumnWidth(int32_t column) const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    const auto it = columnWidths_.find(column);
    return it == columnWidths_.end() ? std::nullopt : std::optional<int32_t>(it->second);
}

void EditOverlay::SetRowHeight(int32_t row, int32_t height)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    rowHeights_[row] = height;
}

void EditOverlay::SetColumnWidth(int32_t column, int32_t width)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    columnWidths_[column] = width;
}

bool EditOverlay::EraseRowHeight(int32_t row)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    // inSpan is computed first so the span is cut even when the row also has its own entry.
    // Putting it after the || would skip it by short-circuit. Row 0, the header strip, never
    // touches the spans.
    const bool inSpan = row > 0 && rowSpans_.Erase(row, row) > 0;
    return rowHeights_.erase(row) != 0 || inSpan;
}

bool EditOverlay::EraseColumnWidth(int32_t column)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    return columnWidths_.erase(column) != 0;
}

bool EditOverlay::ClearRowHeights()
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    // Measured before clearing, so the result reports whether anything was actually removed.
    const bool had = !rowHeights_.empty() || !rowSpans_.Empty();
    rowHeights_.clear();
    rowSpans_.Clear();
    return had;
}

bool EditOverlay::ClearColumnWidths()
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    const bool had = !columnWidths_.empty();
    columnWidths_.clear();
    return had;
}

// ---- bookmarks ----

bool EditOverlay::HasBookmarkAt(int32_t column, int32_t row) const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return bookmarks_.HasBookmarkAt(column, row);
}

int EditOverlay::BookmarkCount() const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return bookmarks_.Count();
}

bool EditOverlay::AddBookmark(int32_t row, int32_t column)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    return bookmarks_.Add(row, column);
}

bool EditOverlay::AddBookmark(std::unique_ptr<CBookmark>& bookmark)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    return bookmarks_.AddSorted(bookmark);
}

bool EditOverlay::RemoveBookmark(int32_t column, int32_t row)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    return bookmarks_.Remove(column, row);
}

bool EditOverlay::SetBookmarkLabel(int32_t column, int32_t row, const std::string& label)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    // A negative index means no bookmark marks this cell.
    const int index = bookmarks_.IndexOf(column, row);
    if (index < 0) {
        return false;
    }
    // Changing the label in place keeps the sorted order, which depends only on the cell.
    bookmarks_.At(index).label = label;
    return true;
}

int EditOverlay::ClearBookmarks()
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    return bookmarks_.Clear();
}

void EditOverlay::RestoreViewState(const CBookmarks* bookmarks, const std::vector<std::pair<int32_t, int32_t>>* widths,
                                   const std::vector<std::pair<int32_t, int32_t>>* heights)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    // Each bookmark is copied and added at its sorted place. If the cell is already occupied,
    // AddSorted returns false and the copy is dropped when it goes out of scope.
    if (bookmarks != nullptr) {
        for (int i = 0; i < bookmarks->Count(); ++i) {
            auto copy = std::make_unique<CBookmark>(bookmarks->At(i));
            bookmarks_.AddSorted(copy);
        }
    }
    if (widths != nullptr) {
        for (const auto& [column, width] : *widths) {
            // operator[] replaces an equal key. Keys not listed keep their current size.
            columnWidths_[column] = width;
        }
    }
    if (heights != nullptr) {
        for (const auto& [row, height] : *heights) {
            rowHeights_[row] = height;
        }
    }
}

bool EditOverlay::HasViewState() const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return !columnWidths_.empty() || !rowHeights_.empty() || !rowSpans_.Empty() || !bookmarks_.Empty();
}

// ---- custom transformations ----

void EditOverlay::SetRecordIdColumn(int32_t columnId)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    recordIdColumn_.columnId = columnId;
    // A cached row count of -1 marks the base as computed for no row count.
    recordIdColumn_.cachedRowCount = -1;
    recordIdColumn_.base = 0;
}

void EditOverlay::SetCaseColumn(int32_t column, CCustom810::CaseKind kind)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    std::vector<int32_t>* lists[] = {&caseColumns_.properColumns, &caseColumns_.upperColumns,
                                     &caseColumns_.lowerColumns};
    // List index is kind minus 1: kProper maps to the proper list, kUpper to the upper list,
    // kLower to the lower list. kNoCase owns no list.
    std::vector<int32_t>* own = kind == CCustom810::CaseKind::kNoCase ? nullptr : lists[static_cast<int32_t>(kind) - 1];
    if (own != nullptr && std::find(own->begin(), own->end(), column) != own->end()) {
        return;  // already under this case: the lists stay as they are
    }
    // The column leaves the other two lists, so it stands under at most one case.
    for (std::vector<int32_t>* list : lists) {
        if (list != own) {
            RemoveFirst(*list, column);
        }
    }
    if (own != nullptr) {
        own->push_back(column);
    }
}

bool EditOverlay::HasTransformations() const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return recordIdColumn_.columnId != 0 || !caseColumns_.Empty();
}

void EditOverlay::ClearTransformations()
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    recordIdColumn_.columnId = 0;
    recordIdColumn_.cachedRowCount = -1;
    recordIdColumn_.base = 0;
    caseColumns_.Clear();
}
