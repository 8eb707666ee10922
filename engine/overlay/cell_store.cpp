// The compact store of edited cells: uniform spans per column over sorted chunks of single cells.
#include "engine/overlay/cell_store.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

// Entries per chunk: an insertion moves at most this many, a lookup is two binary searches.
constexpr size_t kChunkMax = 512;
// Arena blocks grow from the first size by doubling up to the largest; a text above a quarter of the
// largest gets a block of its own.
constexpr size_t kFirstBlock = 4096;
// Texts longer than a quarter of this, 262144 bytes, skip the shared blocks.
constexpr size_t kLargestBlock = size_t{1} << 20;
// Dead arena bytes (texts replaced or erased) are reclaimed once there are more of them than live ones
// and at least this many.
constexpr size_t kCompactAfter = size_t{1} << 20;

// Used as a column key below every column identity, so a search with it lands on the first cell of
// a row.
constexpr int32_t kMinId = std::numeric_limits<int32_t>::min();

}  // namespace

// ---- arena ----

class CellStore::Arena {
public:
    // Copies `text` in; returns its block and offset.
    std::pair<uint32_t, uint32_t> Add(std::string_view text)
    {
        const size_t n = text.size();
        // A large text gets an exactly sized block of its own; current_ is left alone, so later
        // small texts keep filling the block they were filling.
        if (n > kLargestBlock / 4) {
            blocks_.push_back(Block{std::make_unique<char[]>(n), n, n});
            std::memcpy(blocks_.back().data.get(), text.data(), n);
            used_ += n;
            return {static_cast<uint32_t>(blocks_.size() - 1), 0};
        }
        // A new block opens when there is none yet or the current one lacks room, whose tail is
        // left unused. Sizes run 4096, 8192 and so on up to 1 MiB; a 5000-byte text meeting a next
        // size of 4096 gets a 5000-byte block and the next size becomes 8192.
        if (current_ >= blocks_.size() || blocks_[current_].capacity - blocks_[current_].used < n) {
            const size_t size = std::max(nextSize_, n);
            nextSize_ = std::min(nextSize_ * 2, kLargestBlock);
            blocks_.push_back(Block{std::make_unique<char[]>(size), 0, size});
            current_ = blocks_.size() - 1;
        }
        Block& block = blocks_[current_];
        const size_t at = block.used;
        std::memcpy(block.data.get() + at, text.data(), n);
        block.used += n;
        used_ += n;
        return {static_cast<uint32_t>(current_), static_cast<uint32_t>(at)};
    }
    const char* At(uint32_t block, uint32_t offset) const { return blocks_[block].data.get() + offset; }
    void Dead(size_t n) { dead_ += n; }
    // Live bytes are used_ minus dead_: 3 MiB written with 2 MiB dead compacts, as 2 MiB reaches
    // the threshold and exceeds the 1 MiB still live.
    bool WantsCompaction() const { return dead_ >= kCompactAfter && dead_ > used_ - dead_; }
    size_t Bytes() const
    {
        // Counts the block table's capacity and each block's full capacity, unused tails included.
        size_t bytes = blocks_.capacity() * sizeof(Block);
        for (const Block& block : blocks_) {
            bytes += block.capacity;
        }
        return bytes;
    }

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t used;
        size_t capacity;
    };
    std::vector<Block> blocks_;
    size_t current_ = 0;
    size_t nextSize_ = kFirstBlock;
    size_t used_ = 0;  // bytes written, dead ones included
    size_t dead_ = 0;
};

// ---- column sets ----

bool CellColumnSet::Contains(int32_t columnId) const
{
    // The range is inclusive at both ends; otherwise the binary search needs ids sorted.
    if (useRange) {
        return columnId >= first && columnId <= last;
    }
    return std::binary_search(ids.begin(), ids.end(), columnId);
}

// ---- construction ----

CellStore::CellStore() : arena_(std::make_unique<Arena>())
{
}
CellStore::~CellStore() = default;

void CellStore::Clear()
{
    // Assigning empty containers, rather than clearing them, gives up their buffers; a fresh arena
    // drops every block.
    chunks_ = {};
    entryCount_ = 0;
    arena_ = std::make_unique<Arena>();
    uniform_.clear();
    pool_ = {};
    freePool_ = {};
    poolIndex_ = {};
    batchScratch_ = {};
    mergeScratch_ = {};
}

// ---- single cells ----

std::string_view CellStore::TextOf(const Entry& e) const
{
    // Up to kInline bytes sit in data itself; a longer text keeps its arena block and offset
    // there, read back through memcpy.
    if (e.length <= kInline) {
        return {e.data, e.length};
    }
    uint32_t block = 0;
    uint32_t offset = 0;
    std::memcpy(&block, e.data, 4);
    std::memcpy(&offset, e.data + 4, 4);
    return {arena_->At(block, offset), e.length};
}

CellStore::Entry CellStore::MakeEntry(int32_t row, int32_t column, std::string_view text)
{
    // The bytes of data past a short text stay zero from the empty initializer.
    Entry e{row, column, static_cast<uint32_t>(text.size()), {}};
    if (text.size() <= kInline) {
        std::memcpy(e.data, text.data(), text.size());
    } else {
        const auto [block, offset] = arena_->Add(text);
        std::memcpy(e.data, &block, 4);
        std::memcpy(e.data + 4, &offset, 4);
    }
    return e;
}

void CellStore::Release(const Entry& e)
{
    // Only arena texts are counted dead; their bytes stay in the arena until MaybeCompact.
    if (e.length > kInline) {
        arena_->Dead(e.length);
    }
}

void CellStore::MaybeCompact()
{
    if (!arena_->WantsCompaction()) {
        return;
    }
    // Copies each live arena text into a fresh arena and repoints its entry; dead bytes stay
    // behind in the old arena, which is freed on the assignment, so views into it stop being
    // valid.
    auto fresh = std::make_unique<Arena>();
    for (Chunk& chunk : chunks_) {
        for (Entry& e : chunk) {
            if (e.length > kInline) {
                const auto [block, offset] = fresh->Add(TextOf(e));
                std::memcpy(e.data, &block, 4);
                std::memcpy(e.data + 4, &offset, 4);
            }
        }
    }
    arena_ = std::move(fresh);
}

size_t CellStore::ChunkFor(int32_t row, int32_t column) const
{
    if (chunks_.empty()) {
        return 0;
    }
    const auto it = std::partition_point(chunks_.begin(), chunks_.end(),
                                         [&](const Chunk& chunk) { return Less(chunk.back(), row, column); });
    // A key above every entry goes to the last chunk, where it would be appended.
    return it == chunks_.end() ? chunks_.size() - 1 : static_cast<size_t>(it - chunks_.begin());
}

namespace {

template <class Entries>
auto LowerBound(Entries& entries, int32_t row, int32_t column)
{
    // The same key order as Less: row, then column.
    return std::partition_point(entries.begin(), entries.end(),
                                [&](const auto& e) { return e.row < row || (e.row == row && e.column < column); });
}

}  // namespace

const CellStore::Entry* CellStore::FindEntry(int32_t row, int32_t column) const
{
    if (chunks_.empty()) {
        return nullptr;
    }
    const Chunk& chunk = chunks_[ChunkFor(row, column)];
    const auto it = LowerBound(chunk, row, column);
    // Null when no single cell has the key; a span may still cover the cell.
    return it != chunk.end() && it->row == row && it->column == column ? &*it : nullptr;
}

void CellStore::ReplaceChunks(size_t from, size_t to, std::vector<Entry>& entries)
{
    size_t removed = 0;
    for (size_t i = from; i < to; ++i) {
        removed += chunks_[i].size();
    }
    std::vector<Chunk> pieces;
    const size_t n = entries.size();
    // The fewest chunks of at most kChunkMax, with the cut points sharing entries evenly: 1025
    // entries make 3 chunks of 341, 342 and 342. No entries makes no chunks, so the range is only
    // removed.
    const size_t count = (n + kChunkMax - 1) / kChunkMax;
    pieces.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        const size_t begin = n * k / count;
        const size_t end = n * (k + 1) / count;
        pieces.emplace_back(entries.begin() + static_cast<ptrdiff_t>(begin),
                            entries.begin() + static_cast<ptrdiff_t>(end));
    }
    const auto at = chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(from),
                                  chunks_.begin() + static_cast<ptrdiff_t>(to));
    chunks_.insert(at, std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
    // removed was summed before the erase, so this holds whether the chunks grew or shrank.
    entryCount_ = entryCount_ - removed + n;
}

void CellStore::Set(int32_t rowId, int32_t columnId, std::string_view text)
{
    // Made before the search, so an arena text is already stored when the entry lands.
    const Entry made = MakeEntry(rowId, columnId, text);
    if (chunks_.empty()) {
        chunks_.emplace_back(1, made);
        entryCount_ = 1;
        return;
    }
    const size_t i = ChunkFor(rowId, columnId);
    Chunk& chunk = chunks_[i];
    const auto it = LowerBound(chunk, rowId, columnId);
    if (it != chunk.end() && it->row == rowId && it->column == columnId) {
        // An overwritten cell releases its old text; compaction runs after the assignment so the
        // new entry's text is carried into the fresh arena too.
        Release(*it);
        *it = made;
        MaybeCompact();
        return;
    }
    // A chunk with room takes the insert directly, moving at most kChunkMax entries.
    if (chunk.size() < kChunkMax) {
        chunk.insert(it, made);
        ++entryCount_;
        return;
    }
    if (it == chunk.end() && i + 1 == chunks_.size()) {
        // Past the last cell (cells written in order): a new chunk, the full one stays full.
        chunks_.emplace_back(1, made);
        ++entryCount_;
        return;
    }
    // A full chunk in the middle is rebuilt with the new entry and split by ReplaceChunks: 513
    // entries become chunks of 256 and 257.
    std::vector<Entry> all;
    all.reserve(chunk.size() + 1);
    all.insert(all.end(), chunk.begin(), it);
    all.push_back(made);
    all.insert(all.end(), it, chunk.end());
    ReplaceChunks(i, i + 1, all);
}

void CellStore::SetCells(std::vector<PendingCell>& cells, std::string_view texts)
{
    if (cells.empty()) {
        return;
    }
    const auto byKey = [](const PendingCell& a, const PendingCell& b) {
        return a.rowId < b.rowId || (a.rowId == b.rowId && a.columnId < b.columnId);
    };
    // A reverse paste hands its cells bottom up: strictly descending keys turn ascending by a reversal
    // (no two share identities, so which one is later does not matter).
    if (cells.size() > 1 &&
        std::adjacent_find(cells.begin(), cells.end(),
                           [&](const PendingCell& a, const PendingCell& b) { return !byKey(b, a); }) == cells.end()) {
        std::reverse(cells.begin(), cells.end());
    }
    if (!std::is_sorted(cells.begin(), cells.end(), byKey)) {
        // Stable, so cells with the same identities keep their batch order, which the loop below
        // needs to keep the latest.
        std::stable_sort(cells.begin(), cells.end(), byKey);
    }
    // Scratch kept between batches: a fresh buffer per batch costs more in page faults than the copy.
    std::vector<Entry>& batch = batchScratch_;
    batch.clear();
    batch.reserve(cells.size());
    for (size_t k = 0; k < cells.size(); ++k) {
        const PendingCell& c = cells[k];
        // Of a run of equal identities only the last, the latest given, becomes an entry.
        if (k + 1 < cells.size() && cells[k + 1].rowId == c.rowId && cells[k + 1].columnId == c.columnId) {
            continue;  // a later cell of the batch has the same identities
        }
        batch.push_back(MakeEntry(c.rowId, c.columnId, texts.substr(c.offset, c.length)));
    }
    if (chunks_.empty()) {
        ReplaceChunks(0, 0, batch);
        return;
    }
    const Entry& low = batch.front();
    const Entry& high = batch.back();
    size_t from = ChunkFor(low.row, low.column);
    size_t to = ChunkFor(high.row, high.column) + 1;
    // Taken only when the batch starts past the last stored entry, as ChunkFor then returned the
    // last chunk, and that chunk cannot take the whole batch; a batch that fits goes through the
    // merge and joins it.
    if (Less(chunks_[from].back(), low.row, low.column) && chunks_[from].size() + batch.size() > kChunkMax) {
        // Every stored cell lies before the batch (cells pasted in order): new chunks after the last.
        ReplaceChunks(chunks_.size(), chunks_.size(), batch);
        MaybeCompact();
        return;
    }
    std::vector<Entry>& merged = mergeScratch_;
    merged.clear();
    size_t stored = 0;
    // Only chunks from..to can hold keys within the batch's range, so only they are merged and
    // rebuilt.
    for (size_t i = from; i < to; ++i) {
        stored += chunks_[i].size();
    }
    merged.reserve(stored + batch.size());
    auto b = batch.begin();
    for (size_t i = from; i < to; ++i) {
        for (const Entry& e : chunks_[i]) {
            // Batch and chunks are both sorted, so one pass merges them; a batch cell with a
            // stored key replaces that entry and releases its old text.
            while (b != batch.end() && Less(*b, e.row, e.column)) {
                merged.push_back(*b++);
            }
            if (b != batch.end() && b->row == e.row && b->column == e.column) {
                Release(e);
                merged.push_back(*b++);
            } else {
                merged.push_back(e);
            }
        }
    }
    // Batch cells above the last merged entry go at the end.
    merged.insert(merged.end(), b, batch.end());
    ReplaceChunks(from, to, merged);
    MaybeCompact();
}

bool CellStore::EraseEntry(int32_t row, int32_t column)
{
    if (chunks_.empty()) {
        return false;
    }
    const size_t i = ChunkFor(row, column);
    Chunk& chunk = chunks_[i];
    const auto it = LowerBound(chunk, row, column);
    if (it == chunk.end() || it->row != row || it->column != column) {
        return false;
    }
    Release(*it);
    chunk.erase(it);
    --entryCount_;
    // An emptied chunk is removed to keep every chunk non-empty for ChunkFor.
    if (chunk.empty()) {
        chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(i));
    }
    return true;
}

template <class Removed>
void CellStore::EraseEntries(int32_t first, int32_t last, const CellColumnSet& columns, Removed&& removed)
{
    if (chunks_.empty() || first > last) {
        return;
    }
    // Starts at the first cell of row `first`, whatever its column.
    size_t i = ChunkFor(first, kMinId);
    bool more = true;
    while (more && i < chunks_.size()) {
        Chunk& chunk = chunks_[i];
        auto read = LowerBound(chunk, first, kMinId);
        auto write = read;
        // Kept entries slide down over removed ones in place; the scan of a chunk ends at its end
        // or at the first row past `last`, which also ends the outer loop.
        for (; read != chunk.end(); ++read) {
            if (read->row > last) {
                more = false;
                break;
            }
            if (columns.Contains(read->column)) {
                removed(*read);
                Release(*read);
                --entryCount_;
            } else {
                *write++ = *read;
            }
        }
        chunk.erase(write, read);
        // After an emptied chunk is erased, i already names the next one; otherwise i moves on.
        if (chunk.empty()) {
            chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// ---- uniform spans ----

uint32_t CellStore::Intern(std::string_view text)
{
    // Each call adds one span reference to the text, found or new; a freed pool slot is reused
    // before pool_ grows, and only Clear shrinks pool_.
    std::string key(text);
    const auto found = poolIndex_.find(key);
    if (found != poolIndex_.end()) {
        ++pool_[found->second].spans;
        return found->second;
    }
    uint32_t index = 0;
    if (!freePool_.empty()) {
        index = freePool_.back();
    } else {
        pool_.emplace_back();
        index = static_cast<uint32_t>(pool_.size() - 1);
    }
    poolIndex_.emplace(key, index);
    if (!freePool_.empty()) {
        freePool_.pop_back();
    }
    pool_[index].text = std::move(key);
    pool_[index].spans = 1;
    return index;
}

void CellStore::Unref(uint32_t text)
{
    PoolText& entry = pool_[text];
    // At zero references the text leaves the index and its slot joins freePool_ for Intern to
    // reuse.
    if (--entry.spans == 0) {
        poolIndex_.erase(entry.text);
        entry.text = std::string();
        freePool_.push_back(text);
    }
}

int64_t CellStore::CutSpans(Spans& spans, int64_t first, int64_t last)
{
    int64_t removed = 0;
    // Bounds are int64 so last + 1 and first - 1 are computed without overflow; the search key is
    // clamped to the int32 range.
    auto it = spans.upper_bound(static_cast<int32_t>(std::clamp<int64_t>(first, kMinId, INT32_MAX)));
    // upper_bound gives the first span starting after `first`; the one before it still counts when
    // it reaches `first`.
    if (it != spans.begin() && std::prev(it)->second.last >= first) {
        --it;
    }
    while (it != spans.end() && it->first <= last) {
        const int64_t spanFirst = it->first;
        const Span span = it->second;
        // A worked cut: span 10..20 cut by 15..17 adds 3, keeps 10..14 as the left part and
        // inserts 18..20 as the right part, with one more reference to the text.
        removed += std::min<int64_t>(span.last, last) - std::max(spanFirst, first) + 1;
        const bool left = spanFirst < first;
        const bool right = span.last > last;
        auto next = std::next(it);
        if (right) {
            // The part after the cut keeps the text: it takes this span's reference, or a new one when the
            // part before stays too.
            spans.emplace_hint(next, static_cast<int32_t>(last + 1), Span{span.last, span.text});
            if (left) {
                ++pool_[span.text].spans;
            }
        }
        if (left) {
            it->second.last = static_cast<int32_t>(first - 1);
        } else {
            // A span wholly inside the cut gives up its reference; when only a right part
            // survives, that part inherits it.
            if (!right) {
                Unref(span.text);
            }
            spans.erase(it);
        }
        it = next;
    }
    return removed;
}

const CellStore::Span* CellStore::SpanAt(int32_t row, int32_t column, int32_t* first) const
{
    const auto col = uniform_.find(column);
    if (col == uniform_.end()) {
        return nullptr;
    }
    // The span holding row is the last one starting at or below it, and only when its last row
    // reaches row.
    auto it = col->second.upper_bound(row);
    if (it == col->second.begin()) {
        return nullptr;
    }
    --it;
    if (it->second.last < row) {
        return nullptr;
    }
    if (first != nullptr) {
        *first = it->first;
    }
    return &it->second;
}

void CellStore::Fill(int32_t columnId, int32_t firstRow, int32_t lastRow, std::string_view text)
{
    if (firstRow > lastRow) {
        return;
    }
    // Interned first: the new span holds one reference, given back below when it merges into a
    // neighbour.
    const uint32_t t = Intern(text);
    Spans& spans = uniform_[columnId];
    // The fill removes the single cells it covers in this column and cuts any spans there, so rows
    // firstRow..lastRow are free for the new span.
    EraseEntries(firstRow, lastRow, CellColumnSet::Range(columnId, columnId), [](const Entry&) {});
    CutSpans(spans, firstRow, lastRow);
    auto it = spans.emplace(firstRow, Span{lastRow, t}).first;
    if (it != spans.begin()) {
        const auto prev = std::prev(it);
        // Joins the previous span when it ends at firstRow - 1 with the same text: 1..4 and a fill
        // of 5..9 with that text become 1..9.
        if (int64_t{prev->second.last} + 1 == firstRow && prev->second.text == t) {
            prev->second.last = lastRow;
            spans.erase(it);
            Unref(t);
            it = prev;
        }
    }
    const auto next = std::next(it);
    // The same join with a span starting at lastRow + 1.
    if (next != spans.end() && int64_t{it->second.last} + 1 == next->first && next->second.text == t) {
        it->second.last = next->second.last;
        spans.erase(next);
        Unref(t);
    }
    MaybeCompact();
}

// ---- lookups ----

std::optional<std::string_view> CellStore::Find(int32_t rowId, int32_t columnId) const
{
    if (const Entry* e = FindEntry(rowId, columnId)) {
        // A single cell wins over a span that covers it.
        return TextOf(*e);
    }
    if (const Span* span = SpanAt(rowId, columnId)) {
        return std::string_view(pool_[span->text].text);
    }
    return std::nullopt;
}

bool CellStore::Empty() const
{
    return chunks_.empty() && uniform_.empty();
}

bool CellStore::RowHasCells(int32_t rowId) const
{
    if (!chunks_.empty()) {
        const Chunk& chunk = chunks_[ChunkFor(rowId, kMinId)];
        const auto it = LowerBound(chunk, rowId, kMinId);
        if (it != chunk.end() && it->row == rowId) {
            return true;
        }
    }
    // Each column's spans are searched separately, one lookup per column that has spans.
    return std::ranges::any_of(uniform_, [&](const auto& entry) { return SpanAt(rowId, entry.first) != nullptr; });
}

std::optional<int32_t> CellStore::NextRowWithCells(int32_t rowId) const
{
    std::optional<int32_t> best;
    const auto offer = [&](int32_t row) {
        if (!best || row < *best) {
            best = row;
        }
    };
    if (!chunks_.empty()) {
        const Chunk& chunk = chunks_[ChunkFor(rowId, kMinId)];
        const auto it = LowerBound(chunk, rowId, kMinId);
        if (it != chunk.end()) {
            offer(it->row);
        }
    }
    for (const auto& [column, spans] : uniform_) {
        auto it = spans.upper_bound(rowId);
        // A span covering rowId answers at once, as no row below it can be offered.
        if (it != spans.begin() && std::prev(it)->second.last >= rowId) {
            return rowId;
        }
        if (it != spans.end()) {
            offer(it->first);
        }
    }
    return best;
}

std::vector<std::pair<int32_t, int32_t>> CellStore::RowRanges() const
{
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const auto& [column, columnSpans] : uniform_) {
        for (const auto& [first, span] : columnSpans) {
            spans.emplace_back(first, span.last);
        }
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int32_t, int32_t>> ranges;
    const auto add = [&](int64_t first, int64_t last) {
        // Ranges that overlap or touch join: (3,5) then row 6 gives (3,6). The int64 sum keeps
        // INT32_MAX + 1 from overflowing.
        if (!ranges.empty() && first <= int64_t{ranges.back().second} + 1) {
            ranges.back().second = static_cast<int32_t>(std::max<int64_t>(ranges.back().second, last));
        } else {
            ranges.emplace_back(static_cast<int32_t>(first), static_cast<int32_t>(last));
        }
    };
    // Both sources in ascending order of their first rows, merged.
    auto s = spans.begin();
    for (const Chunk& chunk : chunks_) {
        for (const Entry& e : chunk) {
            // Spans are sorted by first row and entries by row, so this merge keeps add's input
            // ascending, which its join with the last range needs.
            while (s != spans.end() && s->first <= e.row) {
                add(s->first, s->second);
                ++s;
            }
            add(e.row, e.row);
        }
    }
    for (; s != spans.end(); ++s) {
        add(s->first, s->second);
    }
    return ranges;
}

size_t CellStore::RowCount() const
{
    size_t rows = 0;
    for (const auto& [first, last] : RowRanges()) {
        // In int64 a range covering the whole int32 range does not overflow before the cast.
        rows += static_cast<size_t>(int64_t{last} - first + 1);
    }
    return rows;
}

int64_t CellStore::CellCount() const
{
    int64_t cells = 0;
    for (const auto& [column, spans] : uniform_) {
        for (const auto& [first, span] : spans) {
            cells += int64_t{span.last} - first + 1;
        }
    }
    for (const Chunk& chunk : chunks_) {
        for (const Entry& e : chunk) {
            // A single cell over a span was already counted with the span, so only uncovered ones
            // add.
            cells += SpanAt(e.row, e.column) == nullptr ? 1 : 0;
        }
    }
    return cells;
}

size_t CellStore::MemoryBytes() const
{
    // A node of std::map holds three pointers and a colour besides its value.
    constexpr size_t kNode = 4 * sizeof(void*);
    // An estimate: the scratch buffers and each container count by capacity, not by size.
    size_t bytes = sizeof(*this) + chunks_.capacity() * sizeof(Chunk) + arena_->Bytes() +
                   (batchScratch_.capacity() + mergeScratch_.capacity()) * sizeof(Entry);
    for (const Chunk& chunk : chunks_) {
        bytes += chunk.capacity() * sizeof(Entry);
    }
    for (const auto& [column, spans] : uniform_) {
        // Per column, one node of uniform_ plus one node per span.
        bytes += kNode + sizeof(std::pair<const int32_t, Spans>) + spans.size() * (kNode + sizeof(Spans::value_type));
    }
    for (const PoolText& text : pool_) {
        bytes += sizeof(PoolText) + text.text.capacity();
    }
    return bytes;
}

// ---- erasing ----

bool CellStore::Erase(int32_t rowId, int32_t columnId)
{
    bool removed = EraseEntry(rowId, columnId);
    const auto col = uniform_.find(columnId);
    if (col != uniform_.end()) {
        // Both the single cell and the span row are removed; either one makes the result true.
        removed = CutSpans(col->second, rowId, rowId) > 0 || removed;
        if (col->second.empty()) {
            uniform_.erase(col);
        }
    }
    MaybeCompact();
    return removed;
}

int64_t CellStore::Erase(int32_t firstRow, int32_t lastRow, const CellColumnSet& columns)
{
    if (firstRow > lastRow) {
        return 0;
    }
    int64_t removed = 0;
    // A single cell over a span is one cell: counted with the span.
    EraseEntries(firstRow, lastRow, columns,
                 [&](const Entry& e) { removed += SpanAt(e.row, e.column) == nullptr ? 1 : 0; });
    for (auto col = uniform_.begin(); col != uniform_.end();) {
        if (columns.Contains(col->first)) {
            removed += CutSpans(col->second, firstRow, lastRow);
        }
        // Columns left without spans are removed from uniform_, so Empty and the per-column scans
        // skip them.
        col = col->second.empty() ? uniform_.erase(col) : std::next(col);
    }
    MaybeCompact();
    return removed;
}
