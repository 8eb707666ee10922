// A few recently shown segments of a document kept in memory, so that repaints on a segment boundary and
// jumps back and forth between two places do not read the same segments from the file again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/reading/data_file.h"
#include "engine/reading/file_buffer.h"
#include "engine/reading/row_index.h"

// Serves one reader's buffer (the views' reader on the UI thread): the buffer always holds the segment
// asked for last; the segments it held before wait in the cache, most recently used first, within a
// count and a byte bound. A cached segment is used only while its row-index entry is unchanged (same
// index, offset and length, read with the same quote character), so a scan that rewrites entries
// never gets stale bytes. Not thread-safe: one owner, like the buffer it serves.
class SegmentCache {
public:
    static constexpr size_t kDefaultSegments = 3;
    static constexpr uint64_t kDefaultBytes = uint64_t{192} << 20;

    explicit SegmentCache(size_t maxSegments = kDefaultSegments, uint64_t maxBytes = kDefaultBytes);
    ~SegmentCache();
    SegmentCache(const SegmentCache&) = delete;
    SegmentCache& operator=(const SegmentCache&) = delete;

    // Makes `buffer` hold segment `index` (described by `segment`): kept when it already does, taken from
    // the cache (the buffers' storage is swapped, nothing is copied), else read from `file`. What the
    // buffer held before goes into the cache. False when the read failed (the buffer is then empty).
    // The header line and header cells of `buffer` are never touched. `*indexMismatch` as for
    // LoadSegmentInto.
    bool Load(int32_t index, const CSegmentOffset& segment, CFileEx& file, CFileReadBuffer& buffer, char quote,
              const ReadSizes& sizes, bool* indexMismatch = nullptr);
    // Makes `buffer` hold segment `index` by taking the storage of `from`, which holds the segment's bytes
    // from its start (it may hold more; they are cut off), read with `quote`: the open hands over the
    // block it has just read and indexed, so the first paint does not read it again. `from` gets what the
    // buffer held. False (nothing changes) when `from` holds fewer bytes than the segment.
    bool Adopt(int32_t index, const CSegmentOffset& segment, char quote, CFileReadBuffer& from,
               CFileReadBuffer& buffer);
    // Whether segment `index` (described by `segment`) is in `buffer` or in the cache: Load would read nothing.
    bool Holds(int32_t index, const CSegmentOffset& segment, char quote, const CFileReadBuffer& buffer) const;
    // Forgets every cached segment and what the buffer was known to hold (reload, rescan, new rule).
    void Clear();

    size_t CachedCount() const { return entries_.size(); }
    uint64_t CachedBytes() const;
    // Segment reads from the file since the cache was made (for tests and benchmarks).
    uint64_t FileReads() const { return fileReads_; }

private:
    struct Key {
        int32_t index = -1;
        int64_t offset = -1;
        int32_t length = -1;
        char quote = 0;
        bool Matches(int32_t i, const CSegmentOffset& s, char q) const
        {
            return index == i && offset == s.offset && length == s.byteLength && quote == q;
        }
    };
    struct Entry {
        Key key;
        std::unique_ptr<CFileReadBuffer> buffer;
    };

    // What `buffer` holds, when it is still what this cache put there.
    bool HeldIsKnown(const CFileReadBuffer& buffer) const;
    static void SwapStorage(CFileReadBuffer& a, CFileReadBuffer& b);
    void Trim();

    size_t maxSegments_;
    uint64_t maxBytes_;
    std::vector<Entry> entries_;  // most recently used first
    Key held_;
    const char* heldData_ = nullptr;
    uint32_t heldLength_ = 0;
    uint64_t fileReads_ = 0;
};
