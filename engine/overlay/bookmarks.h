// The bookmarks of one file: labelled cells kept sorted by row and then column, one per cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class ArchiveWriter;
class ArchiveReader;
}  // namespace platform

// One bookmarked cell. Row and column are 1-based grid positions (-1 before the bookmark is filled).
class CBookmark {
public:
    CBookmark() = default;
    CBookmark(int32_t r, int32_t c) : row(r), column(c) { SetDefaultLabel(); }
    virtual ~CBookmark() = default;

    // Sets the label and the saved label to "Bookmark".
    void SetDefaultLabel();
    // True when the user edited the label since it was created or loaded.
    bool LabelChanged() const { return label != savedLabel; }

    int32_t row = -1;
    int32_t column = -1;
    std::string label;
    std::string savedLabel;  // the label as created or loaded
};

// The collection, sorted by (row, column) without duplicates. Owns its bookmarks. Not thread-safe by
// itself: a document's bookmarks live in its EditOverlay, whose lock guards them.
class CBookmarks {
public:
    CBookmarks() = default;
    CBookmarks(const CBookmarks& other) { *this = other; }
    // Deep copy: bookmarks (row, column, label, saved label) in order and the keep-on-load flag.
    CBookmarks& operator=(const CBookmarks& other);
    virtual ~CBookmarks() = default;

    // Inserts a bookmark at its sorted place and takes ownership. When a bookmark already marks the
    // same cell nothing is inserted, false is returned and the bookmark comes back through `bookmark`
    // (still the caller's).
    bool AddSorted(std::unique_ptr<CBookmark>& bookmark);
    // Convenience: a new bookmark with the default label at (row, column); false for a duplicate.
    bool Add(int32_t row, int32_t column);
    // True when a bookmark marks the cell. Binary search: it runs for every painted cell.
    bool HasBookmarkAt(int32_t column, int32_t row) const;
    // The index of the bookmark at the cell, or -1.
    int IndexOf(int32_t column, int32_t row) const;
    // Next and Previous Bookmark, by binary search in the (row, column) order: the index of the first
    // bookmark after the cell (wrapping to the first) or of the last one before it (wrapping to the last).
    // A bookmark on the cell itself is passed over. -1 when there are none.
    int IndexAfter(int32_t column, int32_t row) const;
    int IndexBefore(int32_t column, int32_t row) const;
    // Removes the bookmark at the cell; false when there is none.
    bool Remove(int32_t column, int32_t row);
    // Deletes every bookmark; returns how many there were.
    int Clear();

    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    CBookmark& At(int index) { return *items_[static_cast<size_t>(index)]; }
    const CBookmark& At(int index) const { return *items_[static_cast<size_t>(index)]; }

    // Diagnostic text: per bookmark "row,column" immediately followed by the label, then "\n".
    std::string Dump() const;

    // While false, loading reads the stored bookmarks but keeps none of them.
    bool keepOnLoad = true;

    // Side-car form: the count (int32), then per bookmark row, column (int32) and the label (string).
    void Store(platform::ArchiveWriter& archive) const;
    // Reads every stored entry whatever keepOnLoad says, so the next field is read from the right
    // place; kept entries are appended as stored (the writer wrote them sorted). False on a damaged
    // archive (the collection then holds what was read before the damage).
    bool Load(platform::ArchiveReader& archive);

private:
    std::vector<std::unique_ptr<CBookmark>> items_;
};
