// The row index of a document and what the scan learns with it (counts, scan state, limits, line ends),
// with the lock that guards all of it and the immutable snapshots readers hold.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/reading/file_buffer.h"
#include "engine/reading/row_index.h"
#include "engine/reading/scan_state.h"
#include "platform/file.h"

// The segments of one snapshot: a read-only list whose last entry (the one a scan step changes) is held
// by value and whose others lie in fixed chunks shared with earlier and later snapshots. A publish writes
// in place only the chunk slots no snapshot has seen yet, and copies a chunk only when an entry some
// snapshot holds changes: a scan step's publish copies one entry, whatever the size of the index.
class SegmentList {
public:
    static constexpr size_t kChunk = 512;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CSegmentOffset;
        using difference_type = std::ptrdiff_t;
        using pointer = const CSegmentOffset*;
        using reference = const CSegmentOffset&;

        const_iterator() = default;
        const_iterator(const SegmentList* list, size_t i) : list_(list), i_(i) {}
        reference operator*() const { return (*list_)[i_]; }
        pointer operator->() const { return &(*list_)[i_]; }
        const_iterator& operator++()
        {
            ++i_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator old = *this;
            ++i_;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

    private:
        const SegmentList* list_ = nullptr;
        size_t i_ = 0;
    };

    SegmentList() = default;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const CSegmentOffset& operator[](size_t i) const
    {
        return i + 1 == size_ ? last_ : (*spine_)[i / kChunk]->entries[i % kChunk];
    }
    const CSegmentOffset& front() const { return (*this)[0]; }
    const CSegmentOffset& back() const { return last_; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    // A copy of every entry, for a writer of the side-car or a result's index.
    RowIndex ToVector() const;
    // How many chunks this list shares with `other` (the same chunk objects): what a publish reused.
    size_t SharedChunks(const SegmentList& other) const;

private:
    friend class DocumentIndex;
    // A fixed run of entries. Slots below `seen` belong to some snapshot and never change; the writer
    // (under the index's lock, the only one to touch `seen`) fills the slots above it in place.
    struct Chunk {
        std::array<CSegmentOffset, kChunk> entries;
        size_t seen = 0;
    };
    using Spine = std::vector<std::shared_ptr<Chunk>>;

    // The list of `entries`, sharing with `previous` the chunks whose entries before `changedFrom` (the
    // first entry changed since `previous` was made) it holds.
    static SegmentList Build(const RowIndex& entries, const SegmentList& previous, size_t changedFrom);

    std::shared_ptr<const Spine> spine_;  // entries 0 .. size_ - 2
    CSegmentOffset last_;
    size_t size_ = 0;
};

// The index of the segment whose first row is the largest one not above `row`, or -1 (see the RowIndex
// overload in engine/reading/row_index.h).
int32_t FindSegmentOfRow(const SegmentList& index, int32_t row);

// Whether the rows agree on their column count, as the Properties pane shows it. The numbers are the
// side-car's.
enum class ColumnConsistency : int32_t {
    kNo = 0,       // rows of another count were met
    kYes = 1,      // every row was counted and agrees
    kAssumed = 2,  // the rows are assumed to agree: the scan does not count them
    kUnknown = 3,  // nothing is known yet
};

// What the index knows besides its segments, as one writer left it.
struct IndexCounts {
    int32_t rowCount = 0;
    int32_t columnCount = 1;
    bool scanComplete = true;
    ScanState scanState = SCAN_IDLE;
    int64_t trailingBytes = 0;  // bytes of the rows skipped at the bottom
    LineEndTally eolCounts;
    // Columns are counted in every block the scan reads (off for a file taken as uniform).
    bool countColumnsWhileScanning = true;
    // A scan thread runs: set at its start, cleared when it has set its final scan state.
    bool scanThreadActive = false;

    friend bool operator==(const IndexCounts&, const IndexCounts&) = default;
};

// Owns the row index of one document and the scan state beside it. Writers go through Write(), which
// holds the index's lock for the writer's scope and publishes a new snapshot when it ends; readers take
// Snap(), an immutable snapshot that stays valid and unchanged for as long as they hold it, whatever the
// scan publishes meanwhile. The flags and percents read across threads outside a snapshot are atomics
// behind functions. Callable from any thread; nothing calls back, posts or waits while holding the lock.
class DocumentIndex {
public:
    // One published state: the counts and the segments as one writer left them.
    struct Snapshot : IndexCounts {
        SegmentList segments;
        // Bumped by every publish: a reader compares it to see whether its snapshot is the latest.
        uint64_t version = 0;
    };
    using SnapshotPtr = std::shared_ptr<const Snapshot>;

    DocumentIndex();
    DocumentIndex(const DocumentIndex&) = delete;
    DocumentIndex& operator=(const DocumentIndex&) = delete;

    // The latest snapshot. Cheap: one short lock and a shared pointer copy.
    SnapshotPtr Snap() const;

    // Exclusive hold on the index for one change: counts through ->, segments through the functions
    // below. A new snapshot is published when it ends, unless the writer changed nothing. Keep it short; take no
    // snapshot and no other writer of the same index while holding it.
    class Writer {
    public:
        explicit Writer(DocumentIndex& index) : index_(index), guard_(index.writeLock_) {}
        ~Writer() { index_.Publish(changedFrom_); }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        IndexCounts* operator->() { return &index_.counts_; }
        const IndexCounts& Counts() const { return index_.counts_; }

        const RowIndex& Segments() const { return index_.segments_; }
        // One entry to change (the index must be in range).
        CSegmentOffset& Segment(size_t i)
        {
            Changed(i);
            return index_.segments_[i];
        }
        CSegmentOffset& Back() { return Segment(index_.segments_.size() - 1); }
        void Append(const CSegmentOffset& segment)
        {
            Changed(index_.segments_.size());
            index_.segments_.push_back(segment);
        }
        // Keeps the first `count` entries.
        void Truncate(size_t count)
        {
            Changed(count);
            index_.segments_.resize(count);
        }
        // Replaces every entry.
        void Assign(RowIndex segments)
        {
            Changed(0);
            index_.segments_ = std::move(segments);
        }
        // One open segment at `offset`: the start of an index.
        void StartAt(int64_t offset) { Assign(RowIndex{CSegmentOffset(1, offset)}); }

    private:
        void Changed(size_t from) { changedFrom_ = std::min(changedFrom_, from); }

        DocumentIndex& index_;
        std::lock_guard<std::mutex> guard_;
        size_t changedFrom_ = SIZE_MAX;
    };
    Writer Write() { return Writer(*this); }

    // Shortcuts for the counts readers ask for one at a time (each takes the latest snapshot).
    int32_t RowCount() const { return Snap()->rowCount; }
    int32_t ColumnCount() const { return Snap()->columnCount; }
    bool ScanComplete() const { return Snap()->scanComplete; }
    // The row and column counts of one snapshot: two of the shortcuts above may straddle a publish.
    struct RowsColumns {
        int32_t rows = 0;
        int32_t columns = 0;
    };
    RowsColumns RowsAndColumns() const
    {
        const SnapshotPtr snapshot = Snap();
        return {snapshot->rowCount, snapshot->columnCount};
    }

    // The flags and percents (atomics: set by any reader, scan or worker).
    bool RowLimitReached() const { return rowLimitReached_.load(); }
    void SetRowLimitReached(bool reached) { rowLimitReached_ = reached; }
    bool ColumnLimitReached() const { return columnLimitReached_.load(); }
    void SetColumnLimitReached(bool reached) { columnLimitReached_ = reached; }
    bool BufferLimitReached() const { return bufferLimitReached_.load(); }
    void SetBufferLimitReached(bool reached) { bufferLimitReached_ = reached; }
    // The percent of the file the index covers, as last shown, and as the side-car stores it.
    int32_t ScanPercent() const { return scanPercent_.load(); }
    void SetScanPercent(int32_t percent) { scanPercent_ = percent; }
    int32_t StoredPercent() const { return storedPercent_.load(); }
    void SetStoredPercent(int32_t percent) { storedPercent_ = percent; }
    ::ColumnConsistency ColumnConsistency() const { return columnConsistency_.load(); }
    void SetColumnConsistency(::ColumnConsistency consistency) { columnConsistency_ = consistency; }

    // The counts, scan state, flags and percents back to those of a file not read yet, in one publish;
    // with `freshIndex` the segments become one empty segment at the start of the file, otherwise they
    // stay. The scan thread's bookkeeping stays.
    void ResetCounts(bool freshIndex = false);

    // Row marks of closed segment `segment` as the scan walked its bytes, noted with its entry and the
    // quote character they were counted with: they are served only while both still hold, and dropped
    // when a writer changes the entry or one before it, or the counts are reset. With a checked entry, the
    // marks carry the checks of their spans (CheckSegmentBytes) and `headCheck` is the check of the bytes
    // before the first one.
    void SetRowMarks(size_t segment, const CSegmentOffset& entry, char quote, std::vector<RowMark> marks,
                     uint32_t headCheck = 0);
    // The part of segment `segment` (entry `entry`, walked with `quote`) from the last row mark at or
    // before `row` to `span` marks further (or the segment's end), as an entry of its own: the rows of
    // that part and their bytes, checked when the entry is. False when the segment has no marks that fit.
    bool RowMarkPiece(size_t segment, const CSegmentOffset& entry, char quote, int32_t row, size_t span,
                      CSegmentOffset& piece) const;
    // Bytes the row marks take.
    size_t RowMarkBytes() const;

    // The messages a scan keeps for the UI thread, in order.
    void AddScanReport(std::string message);
    std::vector<std::string> TakeScanReports();

private:
    void Publish(size_t changedFrom);

    std::mutex writeLock_;  // guards counts_ and segments_
    IndexCounts counts_;
    RowIndex segments_;
    mutable std::mutex snapLock_;  // guards current_ (taken alone or inside writeLock_)
    SnapshotPtr current_;
    std::vector<std::string> scanReports_;  // under writeLock_
    struct MarkedSegment {
        CSegmentOffset entry;
        char quote = 0;
        std::vector<RowMark> marks;
        uint32_t headCheck = 0;
    };
    mutable std::mutex marksLock_;      // guards marks_ (taken alone or inside writeLock_)
    std::vector<MarkedSegment> marks_;  // by segment index
    std::atomic<bool> rowLimitReached_{false};
    std::atomic<bool> columnLimitReached_{false};
    std::atomic<bool> bufferLimitReached_{false};
    std::atomic<int32_t> scanPercent_{100};
    std::atomic<int32_t> storedPercent_{100};
    std::atomic<::ColumnConsistency> columnConsistency_{::ColumnConsistency::kUnknown};
};

// Any thread: every closed segment of `index` still holds, in the file `held` has open, the bytes it was
// indexed from, read through a handle of its own with 0x00, 0x1E and 0x1F replaced by `replacement`, as
// every reader reads a segment (its row count and its check). A segment without a check cannot tell, and is
// not found still there. `quote`: the rule's qualifier as rows are walked (0 for none). Reads every indexed
// byte; false at the first segment that does not fit or cannot be read, and false (nothing found either
// way) once `stop` is asked for, looked at before each segment.
bool IndexedBytesStillThere(const platform::File& held, const DocumentIndex::Snapshot& index, char quote,
                            char replacement, const std::stop_token& stop = {});
