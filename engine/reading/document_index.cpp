// The document's row index: chunked snapshots and their publishing.
#include "engine/reading/document_index.h"

#include <algorithm>

#include "engine/common/crc32c.h"
#include "engine/reading/data_file.h"

RowIndex SegmentList::ToVector() const
{
    RowIndex out;
    out.reserve(size_);
    for (size_t i = 0; i + 1 < size_; i += kChunk) {
        const Chunk& chunk = *(*spine_)[i / kChunk];
        out.insert(out.end(), chunk.entries.begin(),
                   chunk.entries.begin() + static_cast<std::ptrdiff_t>(std::min(kChunk, size_ - 1 - i)));
    }
    if (size_ > 0) {
        out.push_back(last_);
    }
    return out;
}

size_t SegmentList::SharedChunks(const SegmentList& other) const
{
    if (!spine_ || !other.spine_) {
        return 0;
    }
    size_t shared = 0;
    for (size_t k = 0; k < spine_->size() && k < other.spine_->size(); ++k) {
        shared += (*spine_)[k] == (*other.spine_)[k] ? 1 : 0;
    }
    return shared;
}

SegmentList SegmentList::Build(const RowIndex& entries, const SegmentList& previous, size_t changedFrom)
{
    SegmentList list;
    list.size_ = entries.size();
    if (entries.empty()) {
        return list;
    }
    list.last_ = entries.back();
    const size_t chunked = entries.size() - 1;
    const size_t chunks = (chunked + kChunk - 1) / kChunk;
    static const Spine kNoChunks;
    const Spine& old = previous.spine_ ? *previous.spine_ : kNoChunks;
    const size_t oldChunked = previous.size_ > 0 ? previous.size_ - 1 : 0;
    // Entries [0, valid) of the previous chunks still hold.
    const size_t valid = std::min(changedFrom, oldChunked);
    std::shared_ptr<Spine> spine;  // made when a chunk is added or replaced
    for (size_t k = valid / kChunk; k < chunks; ++k) {
        const size_t start = k * kChunk;
        const size_t count = std::min(kChunk, chunked - start);
        const size_t kept = k < old.size() ? std::min(kChunk, valid - std::min(valid, start)) : 0;
        if (k < old.size() && count <= kept) {
            continue;  // shared as it is
        }
        const auto from = entries.begin() + static_cast<std::ptrdiff_t>(start);
        if (k < old.size() && old[k]->seen == kept) {
            // No snapshot has seen the slots past `kept`: they are filled in place.
            Chunk& chunk = *old[k];
            std::copy(from + static_cast<std::ptrdiff_t>(kept), from + static_cast<std::ptrdiff_t>(count),
                      chunk.entries.begin() + static_cast<std::ptrdiff_t>(kept));
            chunk.seen = count;
            continue;
        }
        auto chunk = std::make_shared<Chunk>();
        std::copy(from, from + static_cast<std::ptrdiff_t>(count), chunk->entries.begin());
        chunk->seen = count;
        if (!spine) {
            spine = std::make_shared<Spine>(old);
        }
        spine->resize(std::max(spine->size(), k + 1));
        (*spine)[k] = std::move(chunk);
    }
    if (!spine && old.size() != chunks) {
        spine = std::make_shared<Spine>(old);
    }
    if (spine) {
        spine->resize(chunks);
        list.spine_ = std::move(spine);
    } else {
        list.spine_ = previous.spine_;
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
    if (changedFrom == SIZE_MAX && static_cast<const IndexCounts&>(*previous) == counts_) {
        return;  // nothing changed: the latest snapshot stays
    }
    if (changedFrom != SIZE_MAX) {
        // Marks of entries that changed describe bytes the index no longer says it holds.
        std::lock_guard<std::mutex> guard(marksLock_);
        if (marks_.size() > changedFrom) {
            marks_.resize(changedFrom);
        }
    }
    auto next = std::make_shared<Snapshot>();
    static_cast<IndexCounts&>(*next) = counts_;
    next->segments = changedFrom == SIZE_MAX && previous->segments.size() == segments_.size()
                         ? previous->segments
                         : SegmentList::Build(segments_, previous->segments, changedFrom);
    next->version = previous->version + 1;
    std::lock_guard<std::mutex> guard(snapLock_);
    current_ = std::move(next);
}

void DocumentIndex::ResetCounts(bool freshIndex)
{
    {
        Writer w(*this);
        const bool threadActive = w->scanThreadActive;
        *w.operator->() = IndexCounts{};
        w->scanThreadActive = threadActive;
        if (freshIndex) {
            w.StartAt(0);
        }
    }
    {
        // The same file read afresh may hold other rows at the same places.
        std::lock_guard<std::mutex> guard(marksLock_);
        marks_.clear();
        marks_.shrink_to_fit();
    }
    rowLimitReached_ = false;
    columnLimitReached_ = false;
    bufferLimitReached_ = false;
    scanPercent_ = 100;
    storedPercent_ = 100;
    columnConsistency_ = ::ColumnConsistency::kUnknown;
}

namespace {

bool SameRows(const CSegmentOffset& a, const CSegmentOffset& b)
{
    return a.firstRow == b.firstRow && a.offset == b.offset && a.lastRow == b.lastRow && a.byteLength == b.byteLength &&
           a.checked == b.checked && a.check == b.check;
}

}  // namespace

void DocumentIndex::SetRowMarks(size_t segment, const CSegmentOffset& entry, char quote, std::vector<RowMark> marks,
                                uint32_t headCheck)
{
    // Only marks of rows inside the segment, past its first row, in order.
    KeepRowMarksInside(entry, marks);
    std::lock_guard<std::mutex> guard(marksLock_);
    if (marks_.size() <= segment) {
        marks_.resize(segment + 1);
    }
    marks.shrink_to_fit();
    marks_[segment] = MarkedSegment{entry, quote, std::move(marks), headCheck};
}

bool DocumentIndex::RowMarkPiece(size_t segment, const CSegmentOffset& entry, char quote, int32_t row, size_t span,
                                 CSegmentOffset& piece) const
{
    if (entry.IsOpen() || row < entry.firstRow || row > entry.lastRow) {
        return false;
    }
    std::lock_guard<std::mutex> guard(marksLock_);
    if (segment >= marks_.size()) {
        return false;
    }
    const MarkedSegment& m = marks_[segment];
    if (m.marks.empty() || m.quote != quote || !SameRows(m.entry, entry)) {
        return false;
    }
    const auto before = static_cast<uint32_t>(row - entry.firstRow);
    // The first mark past the row; the piece starts at the one before it (or at the segment's start).
    const auto after = std::upper_bound(m.marks.begin(), m.marks.end(), before,
                                        [](uint32_t rows, const RowMark& mark) { return rows < mark.rows; });
    const RowMark start = after == m.marks.begin() ? RowMark{} : *(after - 1);
    const auto left = static_cast<size_t>(m.marks.end() - after);
    const RowMark end = span == 0 || span > left ? RowMark{static_cast<uint32_t>(entry.lastRow - entry.firstRow + 1),
                                                           static_cast<uint32_t>(entry.byteLength)}
                                                 : *(after + static_cast<std::ptrdiff_t>(span - 1));
    piece = entry;
    piece.firstRow = entry.firstRow + static_cast<int32_t>(start.rows);
    piece.lastRow = entry.firstRow + static_cast<int32_t>(end.rows) - 1;
    piece.offset = entry.offset + start.bytes;
    piece.byteLength = static_cast<int32_t>(end.bytes - start.bytes);
    piece.ClearCheck();
    if (entry.checked) {
        // The piece's check joined from the checks of the spans it covers.
        auto k = static_cast<size_t>(after - m.marks.begin());
        uint32_t check = m.headCheck;
        if (after != m.marks.begin()) {
            check = (after - 1)->check;
        }
        const size_t stop = span == 0 || span > left ? m.marks.size() : k + span - 1;
        for (; k < stop; ++k) {
            const uint32_t spanEnd = RowMarkSpanEnd(m.marks, k, static_cast<uint32_t>(entry.byteLength));
            check = Crc32cCombine(check, m.marks[k].check, spanEnd - m.marks[k].bytes);
        }
        piece.SetCheck(check);
    }
    return true;
}

size_t DocumentIndex::RowMarkBytes() const
{
    std::lock_guard<std::mutex> guard(marksLock_);
    size_t bytes = marks_.capacity() * sizeof(MarkedSegment);
    for (const MarkedSegment& m : marks_) {
        bytes += m.marks.capacity() * sizeof(RowMark);
    }
    return bytes;
}

void DocumentIndex::AddScanReport(std::string message)
{
    std::lock_guard<std::mutex> guard(writeLock_);
    scanReports_.push_back(std::move(message));
}

std::vector<std::string> DocumentIndex::TakeScanReports()
{
    std::vector<std::string> reports;
    std::lock_guard<std::mutex> guard(writeLock_);
    reports.swap(scanReports_);
    return reports;
}

bool IndexedBytesStillThere(const platform::File& held, const DocumentIndex::Snapshot& index, char quote,
                            char replacement, const std::stop_token& stop)
{
    CFileEx file;
    if (!file.OpenSame(held, {})) {
        return false;
    }
    file.SetReplacement(static_cast<unsigned char>(replacement));
    // Each segment read as every reader reads it: its row count and its check.
    CFileReadBuffer buffer;
    const ReadSizes sizes;
    for (size_t k = 0; k < index.segments.size(); ++k) {
        const CSegmentOffset& segment = index.segments[k];
        if (segment.IsOpen() || segment.byteLength <= 0) {
            continue;
        }
        if (stop.stop_requested()) {
            return false;
        }
        // A segment without a check cannot tell its bytes from other bytes of as many rows (a rewrite in
        // place that keeps its row ends): it is not found still there.
        if (!segment.checked || !LoadSegmentInto(file, segment, static_cast<int32_t>(k), buffer, quote, sizes)) {
            return false;
        }
    }
    return true;
}
