// The grid rows' reader: rows mapped through the overlay, cells split into reusable spans and passed
// through the overlay, the byte-first search and the header; the segments walked by SegmentWalker.
#include "engine/reading/row_source.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "engine/reading/row_walker.h"

RowSource::RowSource(const DocumentReadView& doc, Reads reads)
    : walker_(doc, SegmentWalker::Loads::kCached), reads_(reads)
{
}

RowSource::~RowSource() = default;

void RowSource::SetColumns(int32_t first, int32_t last)
{
    firstColumn_ = std::max(1, first);
    lastColumn_ = last;
    columnsSet_ = true;
}

void RowSource::Seek(int32_t row)
{
    walker_.StandAt(row);
    if (!columnsSet_) {
        firstColumn_ = 1;
        lastColumn_ = walker_.index_->columnCount;
    }
}

bool RowSource::AdoptFirstSegment(CFileReadBuffer& block)
{
    walker_.CheckGeneration();
    walker_.index_ = walker_.doc_.index.Snap();
    // The bytes do not depend on the quote character the block was counted with, only where it starts.
    if (walker_.index_->segments.empty() || walker_.index_->segments.front().IsOpen()) {
        return false;
    }
    const CSegmentOffset first = walker_.index_->segments.front();
    // Bytes as stored (not yet through the reader's replacement) are not what a read of them serves.
    if (block.uncleanedFileStart > 0) {
        return false;
    }
    if (block.loadedSegment != 0 && first.offset != 0) {
        return false;  // a block from the file's start, but the segment starts later (a mark, skipped rows)
    }
    if (!walker_.cache_.Adopt(0, first, walker_.quote_, block, walker_.buffer_)) {
        return false;
    }
    walker_.held_ = SegmentWalker::Held{
        0, first, walker_.buffer_.Begin(), first.firstRow, walker_.buffer_.Begin(), walker_.buffer_.End(), false};
    return true;
}

bool RowSource::NextInHeldSegment()
{
    walker_.CheckGeneration();
    int32_t fileRow = walker_.position_;
    {
        fileRow = walker_.doc_.overlay.Read().RowIdentity(walker_.position_);
    }
    if (fileRow < 0) {
        return true;
    }
    return walker_.held_.index >= 0 && (walker_.held_.mapped || walker_.buffer_.loadedSegment == walker_.held_.index) &&
           fileRow >= walker_.held_.segment.firstRow && fileRow <= walker_.held_.segment.lastRow;
}

bool RowSource::Next(RowView& view)
{
    walker_.CheckGeneration();
    view.Clear();
    const int32_t row = walker_.position_;
    view.row = row;
    int32_t fileRow = row;
    {
        fileRow = walker_.doc_.overlay.Read().RowIdentity(row);
    }
    view.fileRow = fileRow;
    if (row < 1 || fileRow == 0) {
        walker_.last_ = Status::kEnd;
        return false;
    }
    if (fileRow < 0) {
        // A row the user inserted: no bytes, the overlay gives its cells.
        BuildCells(view, nullptr, nullptr, row, fileRow);
        ++walker_.position_;
        walker_.last_ = Status::kOk;
        return true;
    }
    walker_.last_ = walker_.PositionAt(fileRow, reads_ == Reads::kPieces);
    if (walker_.last_ != Status::kOk) {
        return false;
    }
    const char* const rowEnd = walker_.TakeHeldRow(view);
    BuildCells(view, view.raw.data(), rowEnd, row, fileRow);
    walker_.held_.row = fileRow + 1;
    ++walker_.position_;
    return true;
}

bool RowSource::PeekRow(int32_t row, RowView& view, uint32_t firstChunk)
{
    const int32_t position = walker_.position_;
    Seek(row);  // for the generation and the columns; the position stays where it was
    walker_.position_ = position;
    view.Clear();
    view.row = row;
    const int32_t fileRow = walker_.doc_.overlay.Read().RowIdentity(row);
    view.fileRow = fileRow;
    if (row < 1 || fileRow == 0) {
        walker_.last_ = Status::kEnd;
        return false;
    }
    if (fileRow < 0) {
        BuildCells(view, nullptr, nullptr, row, fileRow);
        walker_.last_ = Status::kOk;
        return true;
    }
    int32_t index = -1;
    CSegmentOffset segment;
    if (!walker_.FindClosedSegment(fileRow, index, segment) || segment.byteLength <= 0) {
        walker_.last_ = Status::kEnd;
        return false;
    }
    if (!walker_.EnsureOpen()) {
        walker_.last_ = Status::kReadFailed;
        return false;
    }
    const uint32_t segmentLength = static_cast<uint32_t>(segment.byteLength);
    uint32_t length = std::min(std::max<uint32_t>(firstChunk, 1), segmentLength);
    for (;;) {
        if (peek_.capacity < length && !peek_.Allocate(length, false)) {
            walker_.last_ = Status::kReadFailed;
            return false;
        }
        if (!walker_.file_.ReadExactAt(peek_.data, length, segment.offset)) {
            walker_.last_ = Status::kReadFailed;
            return false;
        }
        peekedBytes_ += length;
        peek_.length = length;
        const bool wholeSegment = length == segmentLength;
        const char* const end = peek_.End();
        int64_t skipped = 0;
        const char* const start = SkipRows(peek_.Begin(), end, walker_.quote_, fileRow - segment.firstRow, &skipped);
        const char* const rowEnd = FindRowEnd(start, end, walker_.quote_);
        // The row is whole once its line end is in hand with the byte after it (a CR may be followed by
        // its LF), or the segment ends.
        if (skipped == fileRow - segment.firstRow && (end - rowEnd >= 2 || (wholeSegment && start < end))) {
            int lineEndLength = 0;
            LineEndAt(rowEnd, end, lineEndLength);
            view.raw = std::string_view(start, static_cast<size_t>(rowEnd + lineEndLength - start));
            view.lineEndLength = lineEndLength;
            view.bytesConsumed = static_cast<int64_t>(view.raw.size());
            view.fileOffset = segment.offset + (start - peek_.Begin());
            BuildCells(view, start, rowEnd, row, fileRow);
            walker_.last_ = Status::kOk;
            return true;
        }
        if (wholeSegment) {
            // The segment's bytes do not hold the row its index entry says.
            walker_.doc_.ReportMismatch();
            walker_.last_ = Status::kIndexMismatch;
            return false;
        }
        length = segmentLength - length <= length ? segmentLength : length * 2;
    }
}

int64_t RowSource::SkipRowsWithout(int32_t lastRow, const CandidateFinder& finder, size_t span)
{
    walker_.CheckGeneration();
    int32_t last = lastRow;
    {
        const EditOverlay::Reader edits = walker_.doc_.overlay.Read();
        if (edits.Map().active || edits.RecordIdColumn().columnId != 0 || !edits.CaseColumns().Empty()) {
            last = 0;  // grid rows are not their file rows' bytes
        } else if (const std::optional<int32_t> edited = edits.Cells().NextRowWithCells(walker_.position_)) {
            last = std::min(last, *edited - 1);  // an edited row is read cell by cell
        }
    }
    if (last < walker_.position_) {
        walker_.last_ = Status::kOk;
        return 0;
    }
    return walker_.SkipToCandidate(last, finder, span);
}

bool RowSource::ReadHeader(RowView& view)
{
    walker_.CheckGeneration();
    Seek(walker_.position_);
    int32_t fileRow = 1;
    {
        fileRow = walker_.doc_.overlay.Read().RowIdentity(1);
    }
    view.row = 1;
    view.fileRow = fileRow;
    view.bytesConsumed = 0;
    view.lineEndLength = 0;
    if (fileRow == 0) {
        view.raw = {};
        view.cells_.clear();
        walker_.last_ = Status::kEnd;
        return false;
    }
    if (fileRow > 0 && (!headerKnown_ || headerForgets_ != walker_.Forgets() || headerFileRow_ != fileRow)) {
        headerKnown_ = false;
        walker_.last_ = walker_.PositionAt(fileRow);
        if (walker_.last_ != Status::kOk) {
            view.raw = {};
            view.cells_.clear();
            return false;
        }
        const char* const start = walker_.held_.position;
        headerLine_.assign(start, FindRowEnd(start, walker_.held_.end, walker_.quote_));
        headerFileRow_ = fileRow;
        headerForgets_ = walker_.Forgets();
        headerKnown_ = true;
    }
    if (fileRow < 0) {
        view.raw = {};
        BuildCells(view, nullptr, nullptr, 1, fileRow);
    } else {
        view.raw = headerLine_;
        BuildCells(view, headerLine_.data(), headerLine_.data() + headerLine_.size(), 1, fileRow);
    }
    walker_.last_ = Status::kOk;
    return true;
}

void RowSource::BuildCells(RowView& view, const char* start, const char* end, int32_t gridRow, int32_t fileRow)
{
    view.firstColumn_ = firstColumn_;
    const int32_t count = std::max(0, lastColumn_ - firstColumn_ + 1);
    view.cells_.resize(static_cast<size_t>(count));
    view.scratchOffsets_.resize(static_cast<size_t>(count));
    view.scratch_.clear();
    view.spans_.clear();

    // One hold on the overlay for the whole row: the map, the edits and the transformations.
    const EditOverlay::Reader edits = walker_.doc_.overlay.Read();
    const CRowColMap& map = edits.Map();
    const int32_t rowCount = RecordIdRowCount(edits, walker_.doc_.index);
    // The file columns the window shows, and the range of them to split.
    fileColumns_.resize(static_cast<size_t>(count));
    int32_t low = INT32_MAX;
    int32_t high = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = map.ColumnIdentity(firstColumn_ + i);
        fileColumns_[static_cast<size_t>(i)] = id;
        if (id > 0) {
            low = std::min(low, id);
            high = std::max(high, id);
        }
    }
    const int32_t spanFirst = low;
    if (start != nullptr && low <= high) {
        FileCellSpans(start, end, low, high, map.active, view.spans_);
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t fileColumn = fileColumns_[static_cast<size_t>(i)];
        CellView fileCell;
        if (start != nullptr && fileColumn > 0) {
            const int64_t k = static_cast<int64_t>(fileColumn) - spanFirst;
            if (k >= 0 && k < static_cast<int64_t>(view.spans_.size())) {
                const CellSpan& span = view.spans_[static_cast<size_t>(k)];
                fileCell = {start + span.offset, static_cast<int32_t>(span.length), true, false};
            }
        }
        const size_t from = view.scratch_.size();
        CellText text;
        bool inScratch = false;
        const bool exists = OverlayCell(edits, rowCount, fileColumn, fileRow, gridRow, fileCell, withEdits_, text,
                                        view.scratch_, inScratch);
        view.cells_[static_cast<size_t>(i)] = {text.text, text.length, exists, text.flag};
        view.scratchOffsets_[static_cast<size_t>(i)] = inScratch ? static_cast<int32_t>(from) : -1;
    }
    // The scratch text is placed only now: appending may have moved it.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t offset = view.scratchOffsets_[static_cast<size_t>(i)];
        if (offset >= 0) {
            view.cells_[static_cast<size_t>(i)].data = view.scratch_.data() + offset;
        }
    }
}
