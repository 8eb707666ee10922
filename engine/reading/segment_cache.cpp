// The views' segment cache: a swap of buffer storage on a hit, one read into a recycled buffer on a miss.
#include "engine/reading/segment_cache.h"

#include <algorithm>
#include <utility>

SegmentCache::SegmentCache(size_t maxSegments, uint64_t maxBytes) : maxSegments_(maxSegments), maxBytes_(maxBytes)
{
}

SegmentCache::~SegmentCache() = default;

// Sums each entry's buffer capacity rather than its length, so the byte bound counts allocated
// storage; it is recomputed on every call.
uint64_t SegmentCache::CachedBytes() const
{
    uint64_t bytes = 0;
    for (const Entry& entry : entries_) {
        bytes += entry.buffer->capacity;
    }
    return bytes;
}

void SegmentCache::Clear()
{
    entries_.clear();
    // Resetting `held_` to index -1 makes HeldIsKnown false until the next Load or Adopt; the
    // buffer's bytes themselves are left in place.
    held_ = Key{};
    heldData_ = nullptr;
    heldLength_ = 0;
}

// The buffer counts as holding `held_` only while its data pointer, length and loaded segment all
// still equal what this cache last set, so a change by another reader makes it unknown.
bool SegmentCache::HeldIsKnown(const CFileReadBuffer& buffer) const
{
    // Another reader of the same buffer (a forced reload, the open's first block) makes it unknown.
    return held_.index >= 0 && buffer.data != nullptr && buffer.data == heldData_ && buffer.length == heldLength_ &&
           buffer.loadedSegment == held_.index;
}

bool SegmentCache::Holds(int32_t index, const CSegmentOffset& segment, char quote, const CFileReadBuffer& buffer) const
{
    if (HeldIsKnown(buffer) && held_.Matches(index, segment, quote)) {
        return true;
    }
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.key.Matches(index, segment, quote); });
}

void SegmentCache::SwapStorage(CFileReadBuffer& a, CFileReadBuffer& b)
{
    std::swap(a.data, b.data);
    std::swap(a.capacity, b.capacity);
    std::swap(a.length, b.length);
    std::swap(a.loadedSegment, b.loadedSegment);
    std::swap(a.quoteChar, b.quoteChar);
}

bool SegmentCache::Adopt(int32_t index, const CSegmentOffset& segment, char quote, CFileReadBuffer& from,
                         CFileReadBuffer& buffer)
{
    // Nothing changes when `from` is too short: for example, a 6000-byte segment with `from`
    // holding 4000 bytes.
    if (from.data == nullptr || segment.byteLength <= 0 || from.length < static_cast<uint32_t>(segment.byteLength)) {
        return false;
    }
    // The buffer takes `from`'s storage and `from` gets the buffer's former storage, emptied, so
    // what the buffer held is not cached.
    SwapStorage(buffer, from);
    from.Clear(false);
    from.loadedSegment = -1;
    // Cuts off anything past the segment: with `from` holding 10000 bytes and a 6000-byte segment,
    // the buffer's length becomes 6000.
    buffer.length = static_cast<uint32_t>(segment.byteLength);
    buffer.Terminate();
    buffer.loadedSegment = index;
    buffer.quoteChar = quote;
    held_ = Key{index, segment.offset, segment.byteLength, quote};
    heldData_ = buffer.data;
    heldLength_ = buffer.length;
    return true;
}

void SegmentCache::Trim()
{
    // Drops least recently used entries from the back until both bounds hold; an entry larger than
    // the byte bound on its own is dropped as well.
    while (!entries_.empty() && (entries_.size() > maxSegments_ || CachedBytes() > maxBytes_)) {
        entries_.pop_back();
    }
}

bool SegmentCache::Load(int32_t index, const CSegmentOffset& segment, CFileEx& file, CFileReadBuffer& buffer,
                        char quote, const ReadSizes& sizes, bool* indexMismatch)
{
    const bool heldKnown = HeldIsKnown(buffer);
    if (heldKnown && held_.Matches(index, segment, quote)) {
        return true;
    }
    // Taken before the swap, because afterwards the buffer holds the new segment; unknown contents
    // get index -1 and are not cached.
    const Key previous = heldKnown ? held_ : Key{};

    size_t hit = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].key.Matches(index, segment, quote)) {
            hit = i;
            break;
        }
    }
    Entry entry;
    if (hit < entries_.size()) {
        entry = std::move(entries_[hit]);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(hit));
    } else {
        // A miss: read into the storage of the least recently used entry when the cache is full.
        if (!entries_.empty() && entries_.size() >= maxSegments_) {
            entry = std::move(entries_.back());
            entries_.pop_back();
        } else {
            entry.buffer = std::make_unique<CFileReadBuffer>();
        }
        ++fileReads_;
        // On failure the local entry, including any reused storage, is freed when the function
        // returns, and the buffer is left empty.
        if (!LoadSegmentInto(file, segment, index, *entry.buffer, quote, sizes, indexMismatch)) {
            buffer.Clear(false);
            buffer.loadedSegment = -1;
            held_ = Key{};
            heldData_ = nullptr;
            heldLength_ = 0;
            return false;
        }
        entry.key = Key{index, segment.offset, segment.byteLength, quote};
    }
    // On a hit the cache's count stays the same, since the hit entry is reinserted with the
    // previous key; a miss adds one entry and Trim enforces the bound.
    SwapStorage(buffer, *entry.buffer);
    held_ = entry.key;
    heldData_ = buffer.data;
    heldLength_ = buffer.length;
    // The entry now has the buffer's former bytes; they are worth keeping only when known.
    entry.key = previous;
    if (previous.index >= 0 && entry.buffer->data != nullptr) {
        // The new entry goes in front as the most recently used.
        entries_.insert(entries_.begin(), std::move(entry));
    }
    Trim();
    return true;
}
