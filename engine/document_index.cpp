// The document's row index: chunked snapshots and their publishing.
#include "engine/document_index.h"

#include <algorithm>

// Flattens the chunks back into one contiguous index in chunk order. size_ is the total entry
// count that Build set, so reserving it up front means the inserts never reallocate.
RowIndex SegmentList::ToVector() const
{
    RowIndex out;
    out.reserve(size_);
    for (const std::shared_ptr<const Chunk>& chunk : chunks_) {
        out.insert(out.end(), chunk->begin(), chunk->end());
    }
    return out;
}

// Counts the positions k at which both lists hold the very same chunk pointer, which is pointer
// identity rather than equal contents. Only the common prefix is compared, so lists of different
// lengths are accepted.
size_t SegmentList::SharedChunks(const SegmentList& other) const
{
    size_t shared = 0;
    for (size_t k = 0; k < chunks_.size() && k < other.chunks_.size(); ++k) {
        shared += chunks_[k] == other.chunks_[k] ? 1 : 0;
    }
    return shared;
}

// A chunk of `previous` is reused only when it ends at or before changedFrom and has the same
// length. For example, with chunks of 4 and changedFrom 9, chunks [0,4) and [4,8) are shared, and
// [8,12) is copied afresh because 12 > 9. The length check keeps a previous short last chunk from
// standing in for a full one.
SegmentList SegmentList::Build(const RowIndex& entries, const SegmentList& previous, size_t changedFrom)
{
    SegmentList list;
    list.size_ = entries.size();
    // Ceiling division gives the number of chunks, including a short last one; an empty index
    // gives zero chunks.
    list.chunks_.reserve((entries.size() + kChunk - 1) / kChunk);
    for (size_t start = 0; start < entries.size(); start += kChunk) {
        const size_t end = std::min(entries.size(), start + kChunk);
        const size_t k = start / kChunk;
        if (end <= changedFrom && k < previous.chunks_.size() && previous.chunks_[k]->size() == end - start) {
            list.chunks_.push_back(previous.chunks_[k]);
        } else {
            list.chunks_.push_back(std::make_shared<const Chunk>(entries.begin() + static_cast<std::ptrdiff_t>(start),
                                                                 entries.begin() + static_cast<std::ptrdiff_t>(end)));
        }
    }
    return list;
}

int32_t FindSegmentOfRow(const SegmentList& index, int32_t row)
{
    return FindSegmentOfRowIn(index, row);
}

DocumentIndex::DocumentIndex() : current_(std::make_shared<const Snapshot>())
{
}

DocumentIndex::SnapshotPtr DocumentIndex::Snap() const
{
    std::lock_guard<std::mutex> guard(snapLock_);
    return current_;
}

void DocumentIndex::Publish(size_t changedFrom)
{
    // Only writers replace current_, and they hold writeLock_: reading it here needs no snapLock_.
    const SnapshotPtr previous = current_;
    auto next = std::make_shared<Snapshot>();
    static_cast<IndexCounts&>(*next) = counts_;
    // SIZE_MAX together with an unchanged entry count means no entry changed, so the whole segment
    // list is shared with the previous snapshot. Otherwise only the chunks before changedFrom are
    // shared.
    next->segments = changedFrom == SIZE_MAX && previous->segments.size() == segments_.size()
                         ? previous->segments
                         : SegmentList::Build(segments_, previous->segments, changedFrom);
    // Readers can compare versions to tell snapshots apart; each publish adds one.
    next->version = previous->version + 1;
    // The new snapshot is built before the lock is taken, so Snap callers wait only for the
    // pointer swap.
    std::lock_guard<std::mutex> guard(snapLock_);
    current_ = std::move(next);
}

void DocumentIndex::ResetCounts()
{
    {
        Writer w(*this);
        // A scan thread may still be running across the reset, so its flag is carried over while
        // every other count returns to its default.
        const bool threadActive = w->scanThreadActive;
        *w.operator->() = IndexCounts{};
        w->scanThreadActive = threadActive;
    }
    rowLimitReached_ = false;
    columnLimitReached_ = false;
    bufferLimitReached_ = false;
    // These flags are restored only after the Writer scope has ended.
    scanPercent_ = 100;
    storedPercent_ = 100;
    columnConsistency_ = 3;
}

void DocumentIndex::AddScanReport(std::string message)
{
    std::lock_guard<std::mutex> guard(writeLock_);
    scanReports_.push_back(std::move(message));
}

// The swap hands each report out once; a report added after the swap waits for the next call.
std::vector<std::string> DocumentIndex::TakeScanReports()
{
    std::vector<std::string> reports;
    std::lock_guard<std::mutex> guard(writeLock_);
    reports.swap(scanReports_);
    return reports;
}
