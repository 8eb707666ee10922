// Bookmark collection: sorted insertion, binary-search lookup, deep copy and the diagnostic dump.
#include "engine/overlay/bookmarks.h"

#include <algorithm>

namespace {

// Orders bookmarks by row, then column, the order every search in this file relies on; a bookmark
// on the cell itself is not before it.
bool Before(const CBookmark& b, int32_t row, int32_t column)
{
    return b.row != row ? b.row < row : b.column < column;
}

}  // namespace

void CBookmark::SetDefaultLabel()
{
    label = "Bookmark";
    savedLabel = label;
}

CBookmarks& CBookmarks::operator=(const CBookmarks& other)
{
    // Self-assignment would clear items_ before copying from it, so it returns at once.
    if (this == &other) {
        return *this;
    }
    items_.clear();
    items_.reserve(other.items_.size());
    for (const auto& b : other.items_) {
        // Each bookmark is copied into a new object, so the two collections share none.
        items_.push_back(std::make_unique<CBookmark>(*b));
    }
    keepOnLoad = other.keepOnLoad;
    return *this;
}

bool CBookmarks::AddSorted(std::unique_ptr<CBookmark>& bookmark)
{
    if (!bookmark) {
        return false;
    }
    const int32_t row = bookmark->row;
    const int32_t column = bookmark->column;
    auto it = std::lower_bound(items_.begin(), items_.end(), bookmark,
                               [](const std::unique_ptr<CBookmark>& a, const std::unique_ptr<CBookmark>& b) {
                                   return Before(*a, b->row, b->column);
                               });
    // lower_bound gives the first bookmark not before the new one; if it marks the same cell,
    // returning before the move leaves `bookmark` with the caller.
    if (it != items_.end() && (*it)->row == row && (*it)->column == column) {
        return false;
    }
    items_.insert(it, std::move(bookmark));
    return true;
}

bool CBookmarks::Add(int32_t row, int32_t column)
{
    auto b = std::make_unique<CBookmark>(row, column);
    return AddSorted(b);
}

int CBookmarks::IndexOf(int32_t column, int32_t row) const
{
    auto it = std::lower_bound(items_.begin(), items_.end(), 0,
                               [&](const std::unique_ptr<CBookmark>& a, int) { return Before(*a, row, column); });
    if (it != items_.end() && (*it)->row == row && (*it)->column == column) {
        return static_cast<int>(it - items_.begin());
    }
    return -1;
}

bool CBookmarks::HasBookmarkAt(int32_t column, int32_t row) const
{
    return IndexOf(column, row) >= 0;
}

int CBookmarks::IndexAfter(int32_t column, int32_t row) const
{
    if (items_.empty()) {
        return -1;
    }
    // The first bookmark that is neither before the cell nor on it.
    auto it = std::partition_point(items_.begin(), items_.end(), [&](const std::unique_ptr<CBookmark>& a) {
        return Before(*a, row, column) || (a->row == row && a->column == column);
    });
    // For bookmarks at (1,1), (2,3) and (5,1), the cell row 2, column 3 gives index 2; the cell
    // (5,1) has none after it and wraps to 0.
    return it == items_.end() ? 0 : static_cast<int>(it - items_.begin());
}

int CBookmarks::IndexBefore(int32_t column, int32_t row) const
{
    if (items_.empty()) {
        return -1;
    }
    auto it = std::partition_point(items_.begin(), items_.end(),
                                   [&](const std::unique_ptr<CBookmark>& a) { return Before(*a, row, column); });
    // With no bookmark before the cell this wraps to the last; for the same bookmarks, row 2,
    // column 3 gives index 0.
    return it == items_.begin() ? Count() - 1 : static_cast<int>(it - items_.begin()) - 1;
}

bool CBookmarks::Remove(int32_t column, int32_t row)
{
    const int i = IndexOf(column, row);
    if (i < 0) {
        return false;
    }
    items_.erase(items_.begin() + i);
    return true;
}

int CBookmarks::Clear()
{
    const int n = Count();
    items_.clear();
    return n;
}

std::string CBookmarks::Dump() const
{
    std::string out;
    for (const auto& b : items_) {
        out += std::to_string(b->row);
        out += ',';
        out += std::to_string(b->column);
        out += b->label;
        out += '\n';
    }
    return out;
}
