// The edited cells of a document, keyed by row identity and column identity, held compactly: a
// uniform layer for one text over a stretch of rows of a column (a fill or a clear), and a dense layer
// of single cells in sorted chunks with their texts in an arena (no allocation per cell).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Which column identities an erase touches: every identity in first..last, or the sorted `ids`.
struct CellColumnSet {
    bool useRange = true;
    int32_t first = 0;
    int32_t last = -1;
    std::vector<int32_t> ids;  // sorted, when !useRange

    static CellColumnSet Range(int32_t first, int32_t last) { return CellColumnSet{true, first, last, {}}; }
    static CellColumnSet Of(std::vector<int32_t> sortedIds)
    {
        return CellColumnSet{false, 0, -1, std::move(sortedIds)};
    }
    bool Contains(int32_t columnId) const;
};

// One cell of a batch handed to CellStore::SetCells: its identities and where its text lies in the
// batch's text buffer.
struct PendingCell {
    int32_t rowId = 0;
    int32_t columnId = 0;
    size_t offset = 0;
    size_t length = 0;
};

// A cell of the store, whichever layer holds it, is one (row identity, column identity) with one text.
// A single cell set later wins over a fill beneath it; a fill removes the single cells it covers; an
// erase removes from both. Identities may be negative (inserted rows and columns).
//
// Not thread-safe: EditOverlay guards it with its reader-writer lock. Texts handed out as views stay
// valid until the next change.
class CellStore {
public:
    CellStore();
    ~CellStore();
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    // ---- lookups ----
    // The text of the cell, or nothing.
    std::optional<std::string_view> Find(int32_t rowId, int32_t columnId) const;
    bool Empty() const;
    // True when the row holds at least one cell.
    bool RowHasCells(int32_t rowId) const;
    // The smallest row identity of `rowId` or above that holds a cell; nothing when none does.
    std::optional<int32_t> NextRowWithCells(int32_t rowId) const;
    // The row identities holding cells as sorted, disjoint, non-adjacent ranges (first, last).
    std::vector<std::pair<int32_t, int32_t>> RowRanges() const;
    // The number of rows holding at least one cell, and of cells.
    size_t RowCount() const;
    int64_t CellCount() const;
    // True when `test` holds for the text of any cell (each distinct uniform text asked once).
    template <class Test>
    bool AnyText(Test&& test) const;
    // Bytes held (capacities counted), for the memory figures.
    size_t MemoryBytes() const;

    // ---- changes (each may throw std::bad_alloc, leaving the cells stored so far) ----
    void Set(int32_t rowId, int32_t columnId, std::string_view text);
    // Stores a batch of cells under one call; a later cell of the batch wins over an earlier one with the
    // same identities. `cells` is reordered.
    void SetCells(std::vector<PendingCell>& cells, std::string_view texts);
    // Every cell of column `columnId` with row identities firstRow..lastRow holds `text`.
    void Fill(int32_t columnId, int32_t firstRow, int32_t lastRow, std::string_view text);
    // Removes one cell; true when it was stored.
    bool Erase(int32_t rowId, int32_t columnId);
    // Removes the cells of rows firstRow..lastRow in the columns of `columns`; returns how many. Costs
    // what the cells in those rows cost, not the rows.
    int64_t Erase(int32_t firstRow, int32_t lastRow, const CellColumnSet& columns);
    void Clear();

private:
    // A single cell: 20 bytes, the text inline up to 8 bytes, else in the arena.
    struct Entry {
        int32_t row;
        int32_t column;
        uint32_t length;
        char data[8];  // the text up to 8 bytes, else its arena block and offset (two uint32)
    };
    using Chunk = std::vector<Entry>;
    // A stretch of rows first..last (the map's key is first) of one column holding one uniform text.
    struct Span {
        int32_t last;
        uint32_t text;
    };
    using Spans = std::map<int32_t, Span>;
    struct PoolText {
        std::string text;
        uint64_t spans = 0;  // spans naming it; 0: free
    };
    class Arena;

    static constexpr uint32_t kInline = 8;

    static bool Less(const Entry& e, int32_t row, int32_t column)
    {
        return e.row < row || (e.row == row && e.column < column);
    }
    std::string_view TextOf(const Entry& e) const;
    Entry MakeEntry(int32_t row, int32_t column, std::string_view text);
    void Release(const Entry& e);
    void MaybeCompact();

    // The chunk that holds, or would hold, the key: the first chunk whose last entry is not below it
    // (the last chunk when every entry is below). chunks_.size() when there are no chunks.
    size_t ChunkFor(int32_t row, int32_t column) const;
    const Entry* FindEntry(int32_t row, int32_t column) const;
    bool EraseEntry(int32_t row, int32_t column);
    // Removes the single cells of rows first..last in `columns`, calling `removed` with each.
    template <class Removed>
    void EraseEntries(int32_t first, int32_t last, const CellColumnSet& columns, Removed&& removed);
    // Replaces chunks [from, to) by `entries` (sorted), cut into balanced chunks.
    void ReplaceChunks(size_t from, size_t to, std::vector<Entry>& entries);

    uint32_t Intern(std::string_view text);
    void Unref(uint32_t text);
    // Removes rows first..last from a column's spans; returns the cells removed.
    int64_t CutSpans(Spans& spans, int64_t first, int64_t last);
    const Span* SpanAt(int32_t row, int32_t column, int32_t* first = nullptr) const;

    std::vector<Chunk> chunks_;
    size_t entryCount_ = 0;
    std::unique_ptr<Arena> arena_;
    std::map<int32_t, Spans> uniform_;  // by column identity
    std::vector<PoolText> pool_;
    std::vector<uint32_t> freePool_;
    std::unordered_map<std::string, uint32_t> poolIndex_;
    std::vector<Entry> batchScratch_;  // SetCells: the batch's entries, and the merge
    std::vector<Entry> mergeScratch_;
};

template <class Test>
bool CellStore::AnyText(Test&& test) const
{
    for (const PoolText& text : pool_) {
        if (text.spans > 0 && test(std::string_view(text.text))) {
            return true;
        }
    }
    for (const Chunk& chunk : chunks_) {
        for (const Entry& e : chunk) {
            if (test(TextOf(e))) {
                return true;
            }
        }
    }
    return false;
}
