// The edit overlay of a document: what the user changed without the file changing (edited cells, the
// row and column map, row heights and column widths, bookmarks, custom transformations), with the
// reader-writer lock that guards all of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/overlay/bookmarks.h"
#include "engine/overlay/cell_store.h"
#include "engine/overlay/custom_transforms.h"
#include "engine/overlay/row_col_map.h"
#include "engine/overlay/row_height_spans.h"

class CParsingRule;

// Display position (grid row or column, 0 for the header strip) to a size in pixels.
using SizeMap = std::unordered_map<int32_t, int32_t>;

// How a text handed to EditOverlay::WriteCell becomes the form the overlay stores and every reader
// and writer of cells expects.
struct CellQuoting {
    int32_t ruleKind = 0;          // the kind of the document's rule (kRuleNotDelimited ... kRuleFixedWidths)
    char qualifier = 0;            // the rule's qualifier character; 0 for none
    int32_t fixedWidth = 0;        // fixed-width rules: the column's width in characters
    bool truncateToWidth = false;  // fixed-width rules: cut a longer text instead of refusing it

    // A text already in stored form (copied from another cell, the empty text of a clear): kept as is.
    static CellQuoting StoredForm() { return CellQuoting{}; }
    // A text as the user typed or pasted it, for a cell under `rule`; `fixedWidth` is the column's width
    // for a fixed-width rule.
    static CellQuoting ForRule(const CParsingRule& rule, int32_t fixedWidth = 0, bool truncateToWidth = false);
};

// What WriteCell did with a text.
enum class CellWriteResult {
    kStored,
    kNewLineInFixedWidth,  // refused: a fixed-width cell cannot hold a line break
    kLongerThanWidth,      // refused: longer than the fixed width and truncateToWidth was not set
};

// Turns `text` into its stored form in place. Separated rules with a qualifier: every qualifier
// character doubled, then every CR LF reduced to LF. Fixed widths: refuses a text holding CR or LF, and a
// text longer than the width unless it may be cut to it. Other rules, and StoredForm: unchanged.
CellWriteResult PrepareCellText(std::string& text, const CellQuoting& quoting);

// True when a writer must enclose a cell's text in `qualifierText` to keep the row readable: the rule
// splits on a character or a text and the text (up to `length` bytes and its first NUL) holds the
// separator, a line feed, a carriage return or a non-empty qualifier text.
bool CellNeedsQuoting(const char* text, size_t length, const CParsingRule& rule, std::string_view qualifierText);
// The test of CellNeedsQuoting on the whole of `cell`: it holds the (non-empty) `separator`, a line feed,
// a carriage return or the non-empty `qualifierText`.
bool TextNeedsQuoting(std::string_view cell, std::string_view separator, std::string_view qualifierText);

// Which vector of the row and column map an operation works on.
enum class MapAxis { kRows, kColumns };

// Owns the overlay's data and its lock. Every function takes the lock itself: shared for the lookups,
// exclusive for each change, so a worker storing cells one at a time never holds off painting for
// long. Callable from any thread. No function calls back, posts or waits while holding the lock.
//
// Grid positions are 1-based; the map translates them to identities (see CRowColMap) and edited cells
// are keyed by identities, so an edit stays with its row and column through structural edits.
class EditOverlay {
public:
    EditOverlay() = default;
    EditOverlay(const EditOverlay&) = delete;
    EditOverlay& operator=(const EditOverlay&) = delete;

    // A shared hold on the overlay for a reader that looks up several things at once (a painted cell:
    // map, edit, transformation). Writers wait while it lives: keep it for one cell or one pass, never
    // across a wait, a post or a message box, and call no other function of the overlay while holding
    // it (a second shared hold on the same lock is not allowed). Several threads may hold one at once.
    class Reader {
    public:
        explicit Reader(const EditOverlay& overlay) : overlay_(overlay), guard_(overlay.lock_) {}
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        const CellStore& Cells() const { return overlay_.cells_; }
        // The stored text of the cell with these identities, or nothing. Valid while the reader lives.
        std::optional<std::string_view> FindEdit(int32_t rowId, int32_t columnId) const
        {
            return overlay_.cells_.Find(rowId, columnId);
        }
        const CRowColMap& Map() const { return overlay_.map_; }
        int32_t RowIdentity(int32_t row) const { return overlay_.map_.RowIdentity(row); }
        int32_t ColumnIdentity(int32_t column) const { return overlay_.map_.ColumnIdentity(column); }
        const CBookmarks& Bookmarks() const { return overlay_.bookmarks_; }
        const SizeMap& RowHeights() const { return overlay_.rowHeights_; }
        const RowHeightSpans& RowSpans() const { return overlay_.rowSpans_; }
        const SizeMap& ColumnWidths() const { return overlay_.columnWidths_; }
        const CCustom584& RecordIdColumn() const { return overlay_.recordIdColumn_; }
        const CCustom810& CaseColumns() const { return overlay_.caseColumns_; }
        // Fixed-width rules: the width of an inserted column (negative identity), 0 when none is stored.
        int32_t InsertedColumnWidth(int32_t columnId) const;

    private:
        const EditOverlay& overlay_;
        std::shared_lock<std::shared_mutex> guard_;
    };
    Reader Read() const { return Reader(*this); }

    // ---- edited cells ----
    // The one write entry for a cell, used by every editor (typing, replace, paste, fill, clear, column
    // split and join, the record-ID header): brings `text` into its stored form (PrepareCellText, in
    // place) and, unless refused, stores it at the cell's identities, replacing an earlier edit. A
    // position outside an active map is stored under identity 0, which no reader asks for. Changes
    // nothing else (no modified flag, no repaint: callers do that).
    CellWriteResult WriteCell(int32_t column, int32_t row, std::string& text, const CellQuoting& quoting);
    // Cells in stored form gathered for WriteCells: grid positions and texts.
    class CellBatch {
    public:
        void Add(int32_t column, int32_t row, std::string_view storedText)
        {
            cells_.push_back(PendingCell{row, column, texts_.size(), storedText.size()});
            texts_.append(storedText);
        }
        size_t Size() const { return cells_.size(); }
        size_t TextBytes() const { return texts_.size(); }
        void Clear()
        {
            cells_.clear();
            texts_.clear();
        }

    private:
        friend class EditOverlay;
        std::vector<PendingCell> cells_;  // grid positions until written
        std::string texts_;
    };
    // Stores every cell of `batch` (texts in stored form) under one hold of the lock, a later cell
    // winning over an earlier one at the same position, then empties the batch. The bulk path of paste.
    void WriteCells(CellBatch& batch);
    // Removes the edit of a cell. 0: the row holds no edits; 2: the row holds edits, not in this cell;
    // 3: removed, the row holds others; 1: removed and it was the row's last (the row's entry goes too).
    int UndoCellEdit(int32_t column, int32_t row);
    // Removes the edits of every cell of the grid rectangle (columns left..right, rows top..bottom, in
    // either order). Walks the edits that lie in it, not its rows: a selection of two billion rows costs
    // what the edits in it cost. Returns how many edits it removed.
    int64_t UndoEditsInRange(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // A copy of the stored text of a grid cell, or nothing.
    std::optional<std::string> EditAt(int32_t column, int32_t row) const;
    // Whether a grid cell holds an edit; copies nothing, however long the text.
    bool HasEditAt(int32_t column, int32_t row) const;
    void ClearEdits();
    bool HasEdits() const;
    // The number of rows that hold at least one edit.
    size_t EditedRowCount() const;

    // ---- row and column map ----
    bool MapActive() const;
    // Activates the map for `rows` and `columns` (identity maps) and keeps a snapshot of the bookmarks
    // and both size maps for undoing every edit. True at once when already active; false, staying
    // inactive, for rows outside 1..2,000,000,000 or columns outside 1..2,000,000.
    bool ActivateMap(int32_t rows, int32_t columns);
    // Inserts `count` new identities before grid position `index` (index equal to the vector's size
    // appends). False, changing nothing, when the map is inactive, the index lies outside 1..size or the
    // count is negative. Inserting rows updates the header row identity.
    bool InsertMapEntries(MapAxis axis, int32_t index, int32_t count);
    // Removes `count` entries from grid position `index` (and the widths stored for inserted columns
    // among them). False, changing nothing, when the map is inactive, the index is below 1, the count
    // negative or the range passes the end.
    bool EraseMapEntries(MapAxis axis, int32_t index, int32_t count);
    // Puts the columns in `order` (1-based grid columns, each once, in the order they are to stand): the
    // map's identities, the column widths and the bookmarks' columns move with their columns (judged on
    // the old positions, so moves never chain). The row-number strip's width stays. False, changing
    // nothing, unless the map has exactly one entry more than `order` (at least two) and every number
    // lies within 1..order's size.
    bool ReorderColumns(const std::vector<int32_t>& order);
    // Makes the map inactive and forgets its snapshot; the header row identity stays.
    void ResetMap();
    // The row and column counts the map was activated with.
    struct SavedCounts {
        int32_t rows = 0;
        int32_t columns = 0;
    };
    // The overlay's part of undoing every edit: with an active map, the bookmarks and sizes go back to
    // the snapshot and the map is reset (the counts to restore are returned); the edits and the
    // transformations are dropped and the header strip's height is forgotten. Nothing when the map was
    // inactive: bookmarks and sizes changed without a structural edit stay.
    std::optional<SavedCounts> UndoAllEdits();
    // Replaces the whole map (a document's map rebuilt elsewhere, a test's arrangement).
    void ReplaceMap(CRowColMap map);

    // Forgets the edits, the map (a fresh one) and both size maps: a file being opened anew.
    void DiscardEditsAndLayout();

    // ---- structural edits (engine/overlay/edit_overlay_structure.cpp) ----
    // Each changes the map and moves what is keyed by grid position with it, under one hold of the lock,
    // so that painting never sees the map moved and the bookmarks or sizes not. Each returns false,
    // changing nothing, where InsertMapEntries / EraseMapEntries refuse.
    // `count` new rows or columns before grid position `at`: bookmarks and row heights (column widths) at
    // `at` or beyond move along. The new lines' identities go to `newIdentities` when given.
    bool InsertLines(MapAxis axis, int32_t at, int32_t count, std::vector<int32_t>* newIdentities = nullptr);
    // Rows or columns first..first+count-1 go: their bookmarks and heights (widths, and the widths stored
    // for inserted columns) are dropped, those beyond them move back. `bookmarksChanged`, when given,
    // tells whether any bookmark was dropped or moved.
    bool EraseLines(MapAxis axis, int32_t first, int32_t count, bool* bookmarksChanged = nullptr);
    // Fixed-width rules: the width in characters of an inserted column (negative identity); 0 when none
    // is stored. Forgotten with the map (ResetMap, UndoAllEdits, DiscardEditsAndLayout).
    int32_t InsertedColumnWidth(int32_t columnId) const;
    void SetInsertedColumnWidth(int32_t columnId, int32_t width);
    // The width stored for the inserted column shown at grid column `column`.
    void SetInsertedColumnWidthAt(int32_t column, int32_t width);
    // Stores `storedText` (already in stored form) in every cell of columns left..right of rows
    // top..bottom under one hold of the lock: the fill's batch, held as one span per column and run of
    // row identities whatever the rows. Returns the cells written.
    int64_t FillCells(int32_t left, int32_t top, int32_t right, int32_t bottom, const std::string& storedText);

    // ---- row heights and column widths (display positions, 0 the header strips) ----
    // A row's own entry wins over a span holding it.
    std::optional<int32_t> RowHeight(int32_t row) const;
    std::optional<int32_t> ColumnWidth(int32_t column) const;
    void SetRowHeight(int32_t row, int32_t height);
    void SetColumnWidth(int32_t column, int32_t width);
    // Each true when there was something to remove.
    bool EraseRowHeight(int32_t row);
    bool EraseColumnWidth(int32_t column);
    bool ClearRowHeights();
    bool ClearColumnWidths();
    // Rows first..last (1-based) get `height` as one span: one entry whatever the rows' number, the rows'
    // own entries inside it removed. Erasing, the range calls and the structural edits treat its rows as
    // they treat rows with entries of their own.
    void SetRowHeightSpan(int32_t first, int32_t last, int32_t height);

    // ---- sizes inside a range (the reset commands and their enabling) ----
    // Each walks the stored entries or the positions first..last, whichever are fewer, so a whole-column
    // selection of two billion rows costs what the handful of stored heights cost.
    bool HasRowHeightIn(int32_t first, int32_t last) const;
    bool HasColumnWidthIn(int32_t first, int32_t last) const;
    // Remove the entries of first..last; return how many were removed.
    int64_t EraseRowHeightsIn(int32_t first, int32_t last);
    int64_t EraseColumnWidthsIn(int32_t first, int32_t last);
    bool HasRowHeights() const;
    bool HasColumnWidths() const;

    // ---- bookmarks ----
    bool HasBookmarkAt(int32_t column, int32_t row) const;
    int BookmarkCount() const;
    // The cell of the bookmark after (forward) or before the cell, wrapping around; nullopt without
    // bookmarks. A binary search under the shared lock.
    std::optional<std::pair<int32_t, int32_t>> NeighbourBookmark(int32_t column, int32_t row, bool forward) const;
    // A new bookmark with the default label; false when the cell already has one.
    bool AddBookmark(int32_t row, int32_t column);
    // Takes `bookmark` at its sorted place; false for an occupied cell (the bookmark stays the caller's).
    bool AddBookmark(std::unique_ptr<CBookmark>& bookmark);
    bool RemoveBookmark(int32_t column, int32_t row);
    // False when no bookmark marks the cell.
    bool SetBookmarkLabel(int32_t column, int32_t row, const std::string& label);
    // Deletes every bookmark; returns how many there were.
    int ClearBookmarks();

    // What a side-car gave back for this file; each part null when it is not to be taken. Bookmarks
    // are added at their sorted places (lookups stay a binary search), sizes replace equal keys.
    void RestoreViewState(const CBookmarks* bookmarks, const std::vector<std::pair<int32_t, int32_t>>* widths,
                          const std::vector<std::pair<int32_t, int32_t>>* heights);
    // True when a column width, a row height or a bookmark is set (a new rule asks before dropping them).
    bool HasViewState() const;

    // ---- custom transformations ----
    // The record-ID column is the inserted column of identity `columnId` (negative); 0 removes it.
    void SetRecordIdColumn(int32_t columnId);
    // Puts grid column `column` under `kind`: appended to that list unless already there, and its first
    // occurrence removed from the two others. kNoCase removes it from every list.
    void SetCaseColumn(int32_t column, CCustom810::CaseKind kind);
    // True when a record-ID column exists or any case list holds a column.
    bool HasTransformations() const;
    void ClearTransformations();

private:
    mutable std::shared_mutex lock_;
    CellStore cells_;
    CRowColMap map_;
    SizeMap rowHeights_;
    SizeMap columnWidths_;
    CBookmarks bookmarks_;
    CCustom584 recordIdColumn_;
    CCustom810 caseColumns_;
    SizeMap insertedWidths_;  // structural edits: fixed width per inserted column identity
    // Row heights of whole ranges (border drags over many selected rows), and the spans when the map
    // was activated (undoing every edit takes them back with the other sizes).
    RowHeightSpans rowSpans_;
    RowHeightSpans savedRowSpans_;

    // Calls `range(low, high)` with the row identities of grid rows top..bottom (1 or more), one
    // ascending range per run of the map; rows past an active map are left out.
    template <class Range>
    void ForEachRowIdentityRange(int32_t top, int32_t bottom, Range&& range) const;
    // The map changes of InsertMapEntries and EraseMapEntries for a caller holding the lock.
    bool InsertMapEntriesLocked(MapAxis axis, int32_t index, int32_t count);
    bool EraseMapEntriesLocked(MapAxis axis, int32_t index, int32_t count);
};

template <class Range>
void EditOverlay::ForEachRowIdentityRange(int32_t top, int32_t bottom, Range&& range) const
{
    top = std::max(top, 1);
    if (top > bottom) {
        return;
    }
    if (!map_.active) {
        range(top, bottom);
        return;
    }
    const RowRunMap& rows = map_.rowMap;
    for (size_t i = rows.RunIndexOf(top); i < rows.Runs().size(); ++i) {
        const RowRunMap::Run& run = rows.Runs()[i];
        if (run.start > bottom) {
            break;
        }
        const int64_t from = std::max<int64_t>(run.start, top) - run.start;
        const int64_t to = std::min<int64_t>(run.End() - 1, bottom) - run.start;
        const int32_t a = run.IdentityAt(from);
        const int32_t b = run.IdentityAt(to);
        range(std::min(a, b), std::max(a, b));
    }
}
