// The overlay's structural edits: rows and columns inserted or erased together with the bookmarks and
// sizes keyed by their grid positions, and the fill's batched store.
#include <mutex>

#include "engine/overlay/edit_overlay.h"

namespace {

// Keys at `from` or beyond move by `delta`; keys inside [dropFirst, dropLast] go (an empty range when
// dropLast < dropFirst). The header strip (key 0) never moves. Collected first, then written back, so
// that moved keys never collide with keys not yet moved.
void ShiftSizes(SizeMap& sizes, int32_t from, int64_t delta, int32_t dropFirst, int32_t dropLast)
{
    SizeMap shifted;
    shifted.reserve(sizes.size());
    for (const auto& [key, size] : sizes) {
        if (key >= dropFirst && key <= dropLast) {
            continue;
        }
        if (key >= 1 && key >= from) {
            shifted[static_cast<int32_t>(key + delta)] = size;
        } else {
            shifted[key] = size;
        }
    }
    sizes = std::move(shifted);
}

// The bookmarks with their row (rows) or column (columns) moved as ShiftSizes moves keys. True when
// any bookmark was dropped or moved.
bool ShiftBookmarks(CBookmarks& bookmarks, bool rows, int32_t from, int64_t delta, int32_t dropFirst, int32_t dropLast)
{
    bool changed = false;
    CBookmarks moved;
    moved.keepOnLoad = bookmarks.keepOnLoad;
    for (int i = 0; i < bookmarks.Count(); ++i) {
        auto copy = std::make_unique<CBookmark>(bookmarks.At(i));
        int32_t& position = rows ? copy->row : copy->column;
        if (position >= dropFirst && position <= dropLast) {
            changed = true;
            continue;
        }
        if (position >= from) {
            position = static_cast<int32_t>(position + delta);
            changed = true;
        }
        moved.AddSorted(copy);
    }
    if (changed) {
        bookmarks = moved;
    }
    return changed;
}

}  // namespace

bool EditOverlay::InsertLines(MapAxis axis, int32_t at, int32_t count, std::vector<int32_t>* newIdentities)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    const int32_t counter = map_.identityCounter;
    if (!InsertMapEntriesLocked(axis, at, count)) {
        return false;
    }
    if (newIdentities != nullptr) {
        // Handed out downwards from the counter, in grid order.
        newIdentities->clear();
        for (int32_t i = 1; i <= count; ++i) {
            newIdentities->push_back(counter - i);
        }
    }
    const bool rows = axis == MapAxis::kRows;
    ShiftBookmarks(bookmarks_, rows, at, count, 1, 0);
    ShiftSizes(rows ? rowHeights_ : columnWidths_, at, count, 1, 0);
    if (rows) {
        rowSpans_.InsertRows(at, count);
    }
    return true;
}

bool EditOverlay::EraseLines(MapAxis axis, int32_t first, int32_t count, bool* bookmarksChanged)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    if (bookmarksChanged != nullptr) {
        *bookmarksChanged = false;
    }
    if (!EraseMapEntriesLocked(axis, first, count)) {
        return false;
    }
    const bool rows = axis == MapAxis::kRows;
    const int32_t last = static_cast<int32_t>(int64_t{first} + count - 1);
    const bool moved = ShiftBookmarks(bookmarks_, rows, first, -int64_t{count}, first, last);
    ShiftSizes(rows ? rowHeights_ : columnWidths_, first, -int64_t{count}, first, last);
    if (rows) {
        rowSpans_.EraseRows(first, count);
    }
    if (bookmarksChanged != nullptr) {
        *bookmarksChanged = moved;
    }
    return true;
}

int32_t EditOverlay::InsertedColumnWidth(int32_t columnId) const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    const auto it = insertedWidths_.find(columnId);
    return it == insertedWidths_.end() ? 0 : it->second;
}

int32_t EditOverlay::Reader::InsertedColumnWidth(int32_t columnId) const
{
    const auto it = overlay_.insertedWidths_.find(columnId);
    return it == overlay_.insertedWidths_.end() ? 0 : it->second;
}

void EditOverlay::SetInsertedColumnWidth(int32_t columnId, int32_t width)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    if (columnId < 0) {
        insertedWidths_[columnId] = width;
    }
}

void EditOverlay::SetInsertedColumnWidthAt(int32_t column, int32_t width)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    const int32_t id = map_.ColumnIdentity(column);
    if (id < 0) {
        insertedWidths_[id] = width;
    }
}

int64_t EditOverlay::FillCells(int32_t left, int32_t top, int32_t right, int32_t bottom, const std::string& storedText)
{
    if (left > right || top > bottom) {
        return 0;
    }
    std::unique_lock<std::shared_mutex> guard(lock_);
    for (int32_t column = left; column <= right; ++column) {
        const int32_t columnId = map_.ColumnIdentity(column);
        ForEachRowIdentityRange(top, bottom,
                                [&](int32_t low, int32_t high) { cells_.Fill(columnId, low, high, storedText); });
    }
    return (int64_t{right} - left + 1) * (int64_t{bottom} - top + 1);
}
