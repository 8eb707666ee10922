// The grid rows' reader: rows mapped through the overlay, cells split into reusable spans and passed
// through the overlay, the byte-first search and the header; the segments walked by SegmentWalker.
#include "engine/reading/row_source.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/reading/row_walker.h"

RowSource::RowSource(const DocumentReadView& doc, Reads reads) : SegmentWalker(doc, Loads::kCached), reads_(reads)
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
    StandAt(row);
    singleColumn_ = index_->columnCount == 1;
    if (!columnsSet_) {
        firstColumn_ = 1;
        lastColumn_ = index_->columnCount;
    }
}

bool RowSource::AdoptFirstSegment(CFileReadBuffer& block)
{
    CheckGeneration();
    index_ = doc_.index.Snap();
    // The bytes do not depend on the quote character the block was counted with, only where it starts.
    if (index_->segments.empty() || index_->segments.front().IsOpen()) {
        return false;
    }
    const CSegmentOffset first = index_->segments.front();
    if (block.loadedSegment != 0 && first.offset != 0) {
        return false;  // a block from the file's start, but the segment starts later (a mark, skipped rows)
    }
    if (!cache_.Adopt(0, first, quote_, block, buffer_)) {
        return false;
    }
    held_ = Held{0, first, buffer_.Begin(), first.firstRow, buffer_.Begin(), buffer_.End(), false};
    return true;
}

bool RowSource::NextInHeldSegment()
{
    CheckGeneration();
    int32_t fileRow = position_;
    {
        fileRow = doc_.overlay.Read().RowIdentity(position_);
    }
    if (fileRow < 0) {
        return true;
    }
    return held_.index >= 0 && (held_.mapped || buffer_.loadedSegment == held_.index) &&
           fileRow >= held_.segment.firstRow && fileRow <= held_.segment.lastRow;
}

bool RowSource::Next(RowView& view)
{
    CheckGeneration();
    view.Clear();
    const int32_t row = position_;
    view.row = row;
    int32_t fileRow = row;
    {
        fileRow = doc_.overlay.Read().RowIdentity(row);
    }
    view.fileRow = fileRow;
    if (row < 1 || fileRow == 0) {
        last_ = Status::kEnd;
        return false;
    }
    if (fileRow < 0) {
        // A row the user inserted: no bytes, the overlay gives its cells.
        BuildCells(view, nullptr, nullptr, row, fileRow);
        ++position_;
        last_ = Status::kOk;
        return true;
    }
    last_ = PositionAt(fileRow, reads_ == Reads::kPieces);
    if (last_ != Status::kOk) {
        return false;
    }
    const char* const rowEnd = TakeHeldRow(view);
    BuildCells(view, view.raw.data(), rowEnd, row, fileRow);
    held_.row = fileRow + 1;
    ++position_;
    return true;
}

bool RowSource::PeekRow(int32_t row, RowView& view, uint32_t firstChunk)
{
    const int32_t position = position_;
    Seek(row);  // for the generation and the columns; the position stays where it was
    position_ = position;
    view.Clear();
    view.row = row;
    const int32_t fileRow = doc_.overlay.Read().RowIdentity(row);
    view.fileRow = fileRow;
    if (row < 1 || fileRow == 0) {
        last_ = Status::kEnd;
        return false;
    }
    if (fileRow < 0) {
        BuildCells(view, nullptr, nullptr, row, fileRow);
        last_ = Status::kOk;
        return true;
    }
    int32_t index = -1;
    CSegmentOffset segment;
    if (!FindClosedSegment(fileRow, index, segment) || segment.byteLength <= 0) {
        last_ = Status::kEnd;
        return false;
    }
    if (!EnsureOpen()) {
        last_ = Status::kReadFailed;
        return false;
    }
    const uint32_t segmentLength = static_cast<uint32_t>(segment.byteLength);
    uint32_t length = std::min(std::max<uint32_t>(firstChunk, 1), segmentLength);
    for (;;) {
        if (peek_.capacity < length && !peek_.Allocate(length, false)) {
            last_ = Status::kReadFailed;
            return false;
        }
        if (!file_.ReadExactAt(peek_.data, length, segment.offset)) {
            last_ = Status::kReadFailed;
            return false;
        }
        peekedBytes_ += length;
        peek_.length = length;
        const bool wholeSegment = length == segmentLength;
        const char* const end = peek_.End();
        int64_t skipped = 0;
        const char* const start = SkipRows(peek_.Begin(), end, quote_, fileRow - segment.firstRow, &skipped);
        const char* const rowEnd = FindRowEnd(start, end, quote_);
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
            last_ = Status::kOk;
            return true;
        }
        if (wholeSegment) {
            // The segment's bytes do not hold the row its index entry says.
            doc_.ReportMismatch();
            last_ = Status::kIndexMismatch;
            return false;
        }
        length = segmentLength - length <= length ? segmentLength : length * 2;
    }
}

bool RowSource::ReadHeader(RowView& view)
{
    CheckGeneration();
    Seek(position_);
    int32_t fileRow = 1;
    {
        fileRow = doc_.overlay.Read().RowIdentity(1);
    }
    view.row = 1;
    view.fileRow = fileRow;
    view.bytesConsumed = 0;
    view.lineEndLength = 0;
    if (fileRow == 0) {
        view.raw = {};
        view.cells_.clear();
        last_ = Status::kEnd;
        return false;
    }
    if (fileRow > 0 && (!headerKnown_ || headerForgets_ != Forgets() || headerFileRow_ != fileRow)) {
        headerKnown_ = false;
        last_ = PositionAt(fileRow);
        if (last_ != Status::kOk) {
            view.raw = {};
            view.cells_.clear();
            return false;
        }
        const char* const start = held_.position;
        headerLine_.assign(start, FindRowEnd(start, held_.end, quote_));
        headerFileRow_ = fileRow;
        headerForgets_ = Forgets();
        headerKnown_ = true;
    }
    if (fileRow < 0) {
        view.raw = {};
        BuildCells(view, nullptr, nullptr, 1, fileRow);
    } else {
        view.raw = headerLine_;
        BuildCells(view, headerLine_.data(), headerLine_.data() + headerLine_.size(), 1, fileRow);
    }
    last_ = Status::kOk;
    return true;
}

void RowSource::FileCellSpans(const char* start, const char* end, int32_t first, int32_t last, bool mapActive,
                              std::vector<CellSpan>& spans) const
{
    const bool quoted = tokenizerRule_.quote != 0 &&
                        std::memchr(start, tokenizerRule_.quote, static_cast<size_t>(end - start)) != nullptr;
    if (singleColumn_ && !fixedWidths_ && !quoted && first == 1 && last == 1 && !mapActive) {
        // One column and no qualifier in the row: the row is the cell, as it stands.
        spans.clear();
        spans.push_back({0, static_cast<uint32_t>(end - start), false});
    } else {
        TokenizeRowSpans(start, end, first, last, tokenizerRule_, spans, TokenizeMode::kCells);
    }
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
    const EditOverlay::Reader edits = doc_.overlay.Read();
    const CRowColMap& map = edits.Map();
    const int32_t rowCount = RecordIdRowCount(edits, doc_.index);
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
