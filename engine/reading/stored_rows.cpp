// The stored-rows reader: file rows as bytes, in file order, over its walker.
#include "engine/reading/stored_rows.h"

#include <algorithm>

#include "engine/reading/row_walker.h"

// The walker is built for a single pass through the file, matching the header's one-buffer,
// no-cache reading.
StoredRows::StoredRows(const DocumentReadView& doc) : walker_(doc, SegmentWalker::Loads::kOnePass)
{
}

void StoredRows::Seek(int32_t row)
{
    walker_.StandAt(row);
}

bool StoredRows::Next(RowView& view)
{
    SegmentWalker& w = walker_;
    w.CheckGeneration();
    const int32_t row = w.position_;
    view.row = row;
    view.fileRow = row;
    // Only the bytes are served, so cells left over from an earlier row must not survive into this
    // one.
    view.cells_.clear();
    // Rows below 1 end the walk at once; otherwise PositionAt loads the segment holding the row.
    w.last_ = row < 1 ? Status::kEnd : w.PositionAt(row);
    if (w.last_ != Status::kOk) {
        view.Clear();
        return false;
    }
    w.TakeHeldRow(view);
    // The held segment and the reader both move to row + 1, so a following Next or NextRun carries
    // on in the same segment.
    w.held_.row = row + 1;
    ++w.position_;
    return true;
}

bool StoredRows::SeekLoaded(int32_t row)
{
    // Seek comes first, so the position moves even when the row turns out to be out of range.
    Seek(row);
    if (row < 1) {
        walker_.last_ = Status::kEnd;
        return false;
    }
    walker_.last_ = walker_.PositionAt(row);
    return walker_.last_ == Status::kOk;
}

bool StoredRows::NextRun(int32_t lastRow, StoredRun& run)
{
    SegmentWalker& w = walker_;
    w.CheckGeneration();
    run = StoredRun{};
    const int32_t row = w.position_;
    w.last_ = row < 1 || row > lastRow ? Status::kEnd : w.PositionAt(row);
    if (w.last_ != Status::kOk) {
        return false;
    }
    SegmentWalker::Held& held = w.held_;
    const char* const begin = held.begin;
    const char* const end = held.end;
    const char* const from = held.position;
    // The run stops at lastRow or at the held segment's last row, whichever is lower. Standing at
    // row 10 with lastRow 50 in a segment ending at 30 gives stop 30: 20 rows are skipped and the
    // run has 21 rows.
    const int32_t stop = std::min(lastRow, held.segment.lastRow);
    const char* lastStart = from;
    if (stop > row) {
        int64_t skipped = 0;
        lastStart = SkipRows(from, end, w.quote_, stop - row, &skipped);
        // Fewer rows than the index promises, or a last row starting at the segment end, means the
        // bytes are not the ones indexed. The held segment is dropped so nothing is served from
        // it.
        if (skipped != stop - row || lastStart >= end) {
            w.doc_.ReportMismatch();
            held = SegmentWalker::Held{};
            w.last_ = Status::kIndexMismatch;
            return false;
        }
    }
    const char* const rowEnd = FindRowEnd(lastStart, end, w.quote_);
    int lineEndLength = 0;
    LineEndAt(rowEnd, end, lineEndLength);
    // next lies past the last row's line end, so the run's bytes and its lastRow both include that
    // line end.
    const char* const next = rowEnd + lineEndLength;
    run.bytes = std::string_view(from, static_cast<size_t>(next - from));
    run.rows = int64_t{stop} - row + 1;
    run.lastRow = std::string_view(lastStart, static_cast<size_t>(next - lastStart));
    run.lastLineEndLength = lineEndLength;
    // The run is a whole segment only when it starts at the segment's first byte and reaches its
    // end.
    run.wholeSegment = from == begin && next == end;
    run.widestRow = held.segment.widestRow;
    run.uniform = held.segment.uniform;
    held.position = next;
    held.row = stop + 1;
    w.position_ = stop + 1;
    return true;
}

const LineEndTally& StoredRows::HeldLineEnds()
{
    const SegmentWalker::Held& held = walker_.held_;
    // The tally is recounted when no segment is held, a different one is held, or the walker's
    // Forgets() has changed since the last count.
    if (held.index < 0 || tallySegment_ != held.index || tallyForgets_ != walker_.Forgets()) {
        heldTally_ = LineEndTally{};
        tallySegment_ = held.index;
        tallyForgets_ = walker_.Forgets();
        if (held.index >= 0) {
            RowWalker walker(walker_.quote_);
            walker.CountRowEnds(held.begin, static_cast<size_t>(held.end - held.begin), heldTally_);
            // Finish may report one more row end after the bytes; only a CR one is added to the
            // tally.
            walker.Finish([this](const RowEndInfo& info) {
                if (info.kind == LineEndKind::kCr) {
                    ++heldTally_.cr;
                }
                return true;
            });
        }
    }
    return heldTally_;
}

bool StoredRows::Map(bool touchAll, std::string* error)
{
    // Opening first gives the walker a held file to map.
    if (!Open(error)) {
        return false;
    }
    // The file the reader has open, not its name: the two may differ by now.
    return walker_.map_.Map(walker_.file_.Held(), touchAll, error);
}

bool StoredRows::StoredBytes(int64_t offset, int64_t length, std::string_view& out)
{
    // This overload shares the reader's own cleaned_ buffer, so it is not for several threads at
    // once.
    return StoredBytes(offset, length, cleaned_, out);
}

bool StoredRows::StoredBytes(int64_t offset, int64_t length, std::string& scratch, std::string_view& out) const
{
    return walker_.map_.Bytes(offset, length, walker_.file_.Replacement(), scratch, out);
}

bool StoredRows::CheckedSegmentBytes(const CSegmentOffset& segment, std::string& scratch, std::string_view& out) const
{
    return walker_.MappedSegmentBytes(segment, scratch, out) == ReadStatus::kOk;
}

void StoredRows::PrefetchStored(int64_t offset, int64_t length) const
{
    walker_.map_.Prefetch(offset, length);
}

platform::File* StoredRows::RangeHandle()
{
    walker_.CheckGeneration();
    return walker_.EnsureOpen() ? &walker_.file_.Handle() : nullptr;
}
