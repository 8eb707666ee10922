// The overlay's range lookups: stored sizes inside a span of rows or columns, and the bookmark next to a cell.
#include <algorithm>
#include <mutex>

#include "engine/overlay/edit_overlay.h"

namespace {

// True when the map holds a key in first..last. Probes each position of a short span, otherwise walks
// the entries: the cost is the smaller of the two, never the span of a whole-column selection.
bool HasKeyIn(const SizeMap& sizes, int32_t first, int32_t last)
{
    if (first > last || sizes.empty()) {
        return false;
    }
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(last) - first) + 1;
    if (span <= sizes.size()) {
        for (int64_t position = first; position <= last; ++position) {
            if (sizes.contains(static_cast<int32_t>(position))) {
                return true;
            }
        }
        return false;
    }
    return std::ranges::any_of(sizes, [first, last](const auto& entry) {
        return entry.first >= first && entry.first <= last;
    });
}

int64_t EraseKeysIn(SizeMap& sizes, int32_t first, int32_t last)
{
    if (first > last || sizes.empty()) {
        return 0;
    }
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(last) - first) + 1;
    int64_t erased = 0;
    if (span <= sizes.size()) {
        for (int64_t position = first; position <= last; ++position) {
            erased += static_cast<int64_t>(sizes.erase(static_cast<int32_t>(position)));
        }
        return erased;
    }
    for (auto it = sizes.begin(); it != sizes.end();) {
        if (it->first >= first && it->first <= last) {
            it = sizes.erase(it);
            ++erased;
        } else {
            ++it;
        }
    }
    return erased;
}

}  // namespace

bool EditOverlay::HasRowHeightIn(int32_t first, int32_t last) const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return HasKeyIn(rowHeights_, first, last) || rowSpans_.Any(first, last);
}

bool EditOverlay::HasColumnWidthIn(int32_t first, int32_t last) const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return HasKeyIn(columnWidths_, first, last);
}

int64_t EditOverlay::EraseRowHeightsIn(int32_t first, int32_t last)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    // Rows, not entries: a row with an entry of its own inside a span counts once.
    int64_t inBoth = 0;
    if (!rowSpans_.Empty()) {
        for (const auto& [row, height] : rowHeights_) {
            inBoth += row >= first && row <= last && rowSpans_.Find(row).has_value() ? 1 : 0;
        }
    }
    const int64_t inSpans = rowSpans_.Erase(std::max(first, 1), last);
    return EraseKeysIn(rowHeights_, first, last) + inSpans - inBoth;
}

int64_t EditOverlay::EraseColumnWidthsIn(int32_t first, int32_t last)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    return EraseKeysIn(columnWidths_, first, last);
}

bool EditOverlay::HasRowHeights() const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return !rowHeights_.empty() || !rowSpans_.Empty();
}

bool EditOverlay::HasColumnWidths() const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return !columnWidths_.empty();
}

std::optional<std::pair<int32_t, int32_t>> EditOverlay::NeighbourBookmark(int32_t column, int32_t row,
                                                                          bool forward) const
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    const int index = forward ? bookmarks_.IndexAfter(column, row) : bookmarks_.IndexBefore(column, row);
    if (index < 0) {
        return std::nullopt;
    }
    const CBookmark& bookmark = bookmarks_.At(index);
    return std::make_pair(bookmark.column, bookmark.row);
}

void EditOverlay::SetRowHeightSpan(int32_t first, int32_t last, int32_t height)
{
    if (first > last) {
        std::swap(first, last);
    }
    first = std::max(first, 1);
    if (first > last) {
        return;
    }
    std::unique_lock<std::shared_mutex> guard(lock_);
    EraseKeysIn(rowHeights_, first, last);
    rowSpans_.Set(first, last, height);
}
