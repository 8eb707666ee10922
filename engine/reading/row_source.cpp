// The row source: segments of the row index read through the source's own handle and cache, rows cut
// with the one row-end definition, cells split into reusable spans and passed through the overlay.
#include "engine/reading/row_source.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_walker.h"

void RowView::Detach()
{
    if (raw.empty() || raw.data() == owned_.data()) {
        return;
    }
    const char* const oldBegin = raw.data();
    const char* const oldEnd = oldBegin + raw.size();
    owned_.assign(raw);
    for (CellView& cell : cells_) {
        if (cell.data != nullptr && cell.data >= oldBegin && cell.data <= oldEnd) {
            cell.data = owned_.data() + (cell.data - oldBegin);
        }
    }
    raw = owned_;
}

RowSource::RowSource(CVantrelDoc& doc) : doc_(&doc)
{
    Refresh();
}

RowSource::RowSource(std::string path, const CParsingRule& rule, size_t blockBytes)
{
    plain_.path = std::move(path);
    plain_.blockBytes = blockBytes > 0 ? blockBytes : 1;
    tokenizerRule_ = MakeTokenizerRule(rule);
    quote_ = RowQuoteChar(QuoteCharOf(rule));
    fixedWidths_ = rule.type == kRuleFixedWidths;
}

RowSource::~RowSource() = default;

void RowSource::Refresh()
{
    generation_ = doc_->readerGeneration.load();
    index_ = doc_->fileIndex.Snap();
    sizes_ = doc_->readSizes;
    tokenizerRule_ = MakeTokenizerRule(doc_->rule);
    quote_ = RowQuoteChar(QuoteCharOf(doc_->rule));
    fixedWidths_ = doc_->rule.type == kRuleFixedWidths;
    cache_.Clear();
    buffer_.Clear(false);
    buffer_.loadedSegment = -1;
    held_ = Held{};
    tallySegment_ = -1;
    headerKnown_ = false;
    headerLine_.clear();
    // The file may have been replaced under its name (a reload): the next read opens it again.
    file_.Close();
    openFailed_ = false;
}

void RowSource::CheckGeneration()
{
    if (doc_->readerGeneration.load() != generation_) {
        Refresh();
    }
}

bool RowSource::FindClosedSegment(int32_t fileRow, int32_t& index, CSegmentOffset& segment)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            DocumentIndex::SnapshotPtr latest = doc_->fileIndex.Snap();
            if (latest == index_) {
                return false;
            }
            index_ = std::move(latest);
        }
        const SegmentList& segments = index_->segments;
        index = ::FindSegmentOfRow(segments, fileRow);
        if (index >= 0) {
            segment = segments[static_cast<size_t>(index)];
            if (!segment.IsOpen() && fileRow <= segment.lastRow) {
                return true;
            }
        }
    }
    return false;
}

void RowSource::SetColumns(int32_t first, int32_t last)
{
    firstColumn_ = std::max(1, first);
    lastColumn_ = last;
    columnsSet_ = true;
}

bool RowSource::EnsureOpen()
{
    if (file_.IsOpen()) {
        return true;
    }
    if (openFailed_) {
        return false;
    }
    return OpenFile(nullptr);
}

bool RowSource::Open(std::string* error)
{
    CheckGeneration();
    return file_.IsOpen() || OpenFile(error);
}

bool RowSource::OpenFile(std::string* error)
{
    if (!file_.Open(path_.empty() ? doc_->mainFile.Path() : path_, error)) {
        openFailed_ = true;
        return false;
    }
    openFailed_ = false;
    file_.SetReplacement(replacementSet_ ? replacement_ : static_cast<unsigned char>(doc_->mainFile.Replacement()));
    return true;
}

void RowSource::SetPath(std::string path)
{
    path_ = std::move(path);
    map_.reset();
    Refresh();
}

bool RowSource::Map(bool touchAll, std::string* error)
{
    if (!Open(error)) {
        return false;
    }
    return MapPath(file_.Path(), touchAll, error);
}

bool RowSource::MapPath(const std::string& path, bool touchAll, std::string* error)
{
    auto map = std::make_unique<platform::MappedFile>();
    if (!map->Open(path, touchAll, error)) {
        return false;
    }
    map_ = std::move(map);
    return true;
}

bool RowSource::StoredBytes(int64_t offset, int64_t length, std::string_view& out)
{
    return StoredBytes(offset, length, cleaned_, out);
}

bool RowSource::StoredBytes(int64_t offset, int64_t length, std::string& scratch, std::string_view& out) const
{
    return MappedBytes(offset, length, file_.Replacement(), scratch, out);
}

void RowSource::PrefetchStored(int64_t offset, int64_t length) const
{
    std::string_view bytes;
    if (map_ == nullptr || !map_->Range(offset, length, bytes) || bytes.empty()) {
        return;
    }
    __builtin_prefetch(bytes.data());
    // A row mostly spans two cache lines; the rest follows in the reader's own stride.
    constexpr size_t kLine = 64;
    const size_t next = kLine - (reinterpret_cast<uintptr_t>(bytes.data()) & (kLine - 1));
    if (next < bytes.size()) {
        __builtin_prefetch(bytes.data() + next);
    }
}

bool RowSource::MappedBytes(int64_t offset, int64_t length, char replacement, std::string& scratch,
                            std::string_view& out) const
{
    // Copied out of the mapping: a file that another program cut shorter fails the read there, where a
    // read of the mapping in place would end the process.
    if (map_ == nullptr || !map_->CopyRange(offset, length, scratch)) {
        return false;
    }
    if (replacement != 0) {
        ReplaceUnsupportedBytes(scratch.data(), scratch.size(), replacement);
    }
    out = scratch;
    return true;
}

void RowSource::SetReplacement(int replacement)
{
    replacement_ = replacement;
    replacementSet_ = true;
    if (file_.IsOpen()) {
        // What was read under the former replacement is read again.
        file_.SetReplacement(replacement);
        cache_.Clear();
        buffer_.Clear(false);
        buffer_.loadedSegment = -1;
        held_ = Held{};
        tallySegment_ = -1;
        headerKnown_ = false;
    }
}

void RowSource::Seek(int32_t row)
{
    CheckGeneration();
    position_ = row;
    index_ = doc_->fileIndex.Snap();
    if (fileRows_) {
        return;
    }
    singleColumn_ = index_->columnCount == 1;
    if (!columnsSet_) {
        firstColumn_ = 1;
        lastColumn_ = index_->columnCount;
    }
}

RowSource::Status RowSource::PositionAt(int32_t fileRow, bool allowPiece)
{
    const bool inHeld = HeldServes(fileRow, allowPiece);
    if (!inHeld) {
        held_ = Held{};
        int32_t index = -1;
        CSegmentOffset segment;
        if (!FindClosedSegment(fileRow, index, segment)) {
            return Status::kEnd;
        }
        if (!EnsureOpen()) {
            return Status::kReadFailed;
        }
        if (fileRows_ && map_ != nullptr) {
            const Status mapped = HoldMapped(index, segment);
            if (mapped != Status::kOk) {
                return mapped;
            }
        } else {
            bool mismatch = false;
            // A part of the segment is read when it is not at hand; it is checked to hold the rows its
            // marks say, as a whole segment is checked against its entry.
            CSegmentOffset load = segment;
            const bool piece = allowPiece && !fileRows_ && !cache_.Holds(index, segment, quote_, buffer_) &&
                               doc_->fileIndex.RowMarkPiece(static_cast<size_t>(index), segment, quote_, fileRow,
                                                            kPieceMarks, load);
            // A reader of the stored rows goes through the file once: one buffer, no cache.
            const bool loaded = fileRows_ ? LoadSegmentInto(file_, segment, index, buffer_, quote_, sizes_, &mismatch)
                                          : cache_.Load(index, load, file_, buffer_, quote_, sizes_, &mismatch);
            if (!loaded) {
                if (mismatch) {
                    doc_->indexMismatchFound = true;
                    return Status::kIndexMismatch;
                }
                return Status::kReadFailed;
            }
            held_ = Held{index, load, buffer_.Begin(), load.firstRow, buffer_.Begin(), buffer_.End(), false, piece};
        }
    }
    if (fileRow < held_.row) {
        held_.position = held_.begin;
        held_.row = held_.segment.firstRow;
    }
    if (fileRow > held_.row) {
        int64_t skipped = 0;
        held_.position = SkipRows(held_.position, held_.end, quote_, fileRow - held_.row, &skipped);
        held_.row += static_cast<int32_t>(skipped);
        if (held_.row != fileRow || held_.position >= held_.end) {
            // The loader checked the segment's row count, so this is a buffer that changed under us.
            doc_->indexMismatchFound = true;
            held_ = Held{};
            return Status::kIndexMismatch;
        }
    }
    return Status::kOk;
}

bool RowSource::HeldServes(int32_t fileRow, bool allowPiece) const
{
    return held_.index >= 0 && (allowPiece || !held_.piece) &&
           (held_.mapped || (buffer_.loadedSegment == held_.index && buffer_.data != nullptr)) &&
           fileRow >= held_.segment.firstRow && fileRow <= held_.segment.lastRow;
}

RowSource::Status RowSource::HoldMapped(int32_t index, const CSegmentOffset& segment)
{
    std::string_view bytes;
    if (segment.byteLength <= 0 ||
        !MappedBytes(segment.offset, segment.byteLength, file_.Replacement(), mapCleaned_, bytes)) {
        return Status::kReadFailed;
    }
    // Checked to hold the rows its index entry names, as a segment read from the file is.
    const int64_t expected = static_cast<int64_t>(segment.lastRow) - segment.firstRow + 1;
    int64_t rows = 0;
    SkipRows(bytes.data(), bytes.data() + bytes.size(), quote_, expected + 1, &rows);
    if (rows != expected) {
        doc_->indexMismatchFound = true;
        return Status::kIndexMismatch;
    }
    held_ = Held{index, segment, bytes.data(), segment.firstRow, bytes.data(), bytes.data() + bytes.size(), true};
    return Status::kOk;
}

bool RowSource::AdoptFirstSegment(CFileReadBuffer& block)
{
    CheckGeneration();
    index_ = doc_->fileIndex.Snap();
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
        fileRow = doc_->overlay.Read().RowIdentity(position_);
    }
    if (fileRow < 0) {
        return true;
    }
    return held_.index >= 0 && (held_.mapped || buffer_.loadedSegment == held_.index) &&
           fileRow >= held_.segment.firstRow && fileRow <= held_.segment.lastRow;
}

bool RowSource::SeekLoaded(int32_t row)
{
    Seek(row);
    const int32_t fileRow = fileRows_ ? row : doc_->overlay.Read().RowIdentity(row);
    if (row < 1 || fileRow == 0) {
        last_ = Status::kEnd;
        return false;
    }
    last_ = fileRow < 0 ? Status::kOk : PositionAt(fileRow);
    return last_ == Status::kOk;
}

const char* RowSource::FillRowBytes(RowView& view, const char* start, const char* rowEnd, const char* end,
                                    int64_t fileOffset)
{
    int lineEndLength = 0;
    LineEndAt(rowEnd, end, lineEndLength);
    const char* const next = rowEnd + lineEndLength;
    view.raw = std::string_view(start, static_cast<size_t>(next - start));
    view.lineEndLength = lineEndLength;
    view.bytesConsumed = next - start;
    view.fileOffset = fileOffset;
    return next;
}

const char* RowSource::TakeHeldRow(RowView& view)
{
    const char* const start = held_.position;
    const char* const rowEnd = FindRowEnd(start, held_.end, quote_);
    held_.position = FillRowBytes(view, start, rowEnd, held_.end, held_.segment.offset + (start - held_.begin));
    return rowEnd;
}

bool RowSource::NextFileRow(RowView& view)
{
    const int32_t row = position_;
    view.row = row;
    view.fileRow = row;
    view.cells_.clear();
    last_ = row < 1 ? Status::kEnd : PositionAt(row);
    if (last_ != Status::kOk) {
        view.raw = {};
        view.lineEndLength = 0;
        view.bytesConsumed = 0;
        view.fileOffset = -1;
        return false;
    }
    TakeHeldRow(view);
    held_.row = row + 1;
    ++position_;
    return true;
}

bool RowSource::NextRun(int32_t lastRow, StoredRun& run)
{
    CheckGeneration();
    run = StoredRun{};
    const int32_t row = position_;
    last_ = row < 1 || row > lastRow ? Status::kEnd : PositionAt(row);
    if (last_ != Status::kOk) {
        return false;
    }
    const char* const begin = held_.begin;
    const char* const end = held_.end;
    const char* const from = held_.position;
    const int32_t stop = std::min(lastRow, held_.segment.lastRow);
    const char* lastStart = from;
    if (stop > row) {
        int64_t skipped = 0;
        lastStart = SkipRows(from, end, quote_, stop - row, &skipped);
        if (skipped != stop - row || lastStart >= end) {
            doc_->indexMismatchFound = true;
            held_ = Held{};
            last_ = Status::kIndexMismatch;
            return false;
        }
    }
    const char* const rowEnd = FindRowEnd(lastStart, end, quote_);
    int lineEndLength = 0;
    LineEndAt(rowEnd, end, lineEndLength);
    const char* const next = rowEnd + lineEndLength;
    run.bytes = std::string_view(from, static_cast<size_t>(next - from));
    run.rows = int64_t{stop} - row + 1;
    run.lastRow = std::string_view(lastStart, static_cast<size_t>(next - lastStart));
    run.lastLineEndLength = lineEndLength;
    run.wholeSegment = from == begin && next == end;
    run.widestRow = held_.segment.widestRow;
    run.uniform = held_.segment.uniform;
    held_.position = next;
    held_.row = stop + 1;
    position_ = stop + 1;
    return true;
}

const LineEndTally& RowSource::HeldLineEnds()
{
    if (held_.index < 0 || tallySegment_ != held_.index) {
        heldTally_ = LineEndTally{};
        tallySegment_ = held_.index;
        if (held_.index >= 0) {
            RowWalker walker(quote_);
            walker.CountRowEnds(held_.begin, static_cast<size_t>(held_.end - held_.begin), heldTally_);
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

int64_t RowSource::ReadAt(int64_t offset, char* into, size_t count)
{
    CheckGeneration();
    if (!EnsureOpen()) {
        return -1;
    }
    return file_.ReadAt(into, count, offset);
}

bool RowSource::Next(RowView& view)
{
    CheckGeneration();
    if (fileRows_) {
        return NextFileRow(view);
    }
    view.raw = {};
    view.lineEndLength = 0;
    view.bytesConsumed = 0;
    view.fileOffset = -1;
    view.cells_.clear();
    const int32_t row = position_;
    view.row = row;
    int32_t fileRow = row;
    {
        fileRow = doc_->overlay.Read().RowIdentity(row);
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
    last_ = PositionAt(fileRow, pieceReads_);
    if (last_ != Status::kOk) {
        return false;
    }
    const char* const rowEnd = TakeHeldRow(view);
    BuildCells(view, view.raw.data(), rowEnd, row, fileRow);
    held_.row = fileRow + 1;
    ++position_;
    return true;
}

RowSource::Probe RowSource::ProbeSegment(const CSegmentOffset& segment, const CandidateFinder& finder, size_t span)
{
    if (!EnsureOpen()) {
        return Probe::kReadFailed;
    }
    // Each piece is searched while it is still in the processor's cache; the bytes a candidate could
    // share with the next piece are carried to the front of the buffer.
    const size_t carry = span > 0 ? span - 1 : 0;
    probe_.resize(carry + probePiece_ + 1);  // + 1: the reader ends what it read with a NUL
    const auto total = static_cast<int64_t>(segment.byteLength);
    size_t kept = 0;
    for (int64_t done = 0; done < total;) {
        const auto take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(probePiece_), total - done));
        if (!file_.ReadExactAt(probe_.data() + kept, take, segment.offset + done)) {
            return Probe::kReadFailed;
        }
        const char* const begin = probe_.data();
        const char* const end = begin + kept + take;
        if (finder(begin, end) < end) {
            return Probe::kCandidate;
        }
        done += static_cast<int64_t>(take);
        kept = std::min(carry, kept + take);
        std::memmove(probe_.data(), end - kept, kept);
    }
    return Probe::kNone;
}

int64_t RowSource::SkipToCandidate(int32_t lastRow, const CandidateFinder& finder, size_t span)
{
    CheckGeneration();
    last_ = Status::kOk;
    const int32_t row = position_;
    if (row < 1 || row > lastRow) {
        return 0;
    }
    const bool inHeld = HeldServes(row);
    if (probeNext_ && !inHeld) {
        int32_t index = -1;
        CSegmentOffset segment;
        if (FindClosedSegment(row, index, segment) && segment.firstRow == row && segment.lastRow <= lastRow &&
            segment.byteLength > 0) {
            switch (ProbeSegment(segment, finder, span)) {
            case Probe::kNone:
                held_ = Held{};
                position_ = segment.lastRow + 1;
                return static_cast<int64_t>(segment.lastRow) - row + 1;
            case Probe::kReadFailed:
                last_ = Status::kReadFailed;
                return 0;
            case Probe::kCandidate:
                break;  // loaded below like any other
            }
        }
    }
    last_ = PositionAt(row);
    if (last_ != Status::kOk) {
        return 0;
    }
    const char* const start = held_.position;
    const char* const end = held_.end;
    const int32_t stopRow = std::min(held_.segment.lastRow, lastRow);
    const char* const hit = finder(start, end);
    if (hit < end) {
        candidateSegment_ = held_.index;
    } else if (stopRow == held_.segment.lastRow) {
        // The next segment is searched before it is loaded when this one held no candidate: a text that
        // turns up in every segment never pays for that search.
        probeNext_ = candidateSegment_ != held_.index;
    }
    if (hit >= end) {
        // Nothing in the rest of the segment: every row up to stopRow is passed over unread.
        const int64_t moved = static_cast<int64_t>(stopRow) - row + 1;
        if (stopRow < held_.segment.lastRow) {
            int64_t skipped = 0;
            held_.position = SkipRows(held_.position, end, quote_, moved, &skipped);
            held_.row += static_cast<int32_t>(skipped);
        } else {
            held_ = Held{};  // the next row lies in another segment
        }
        position_ = stopRow + 1;
        return moved;
    }
    // Count the row ends before the candidate byte 64 bytes at a time, then step row by row over what
    // the count leaves (a CR held back at its end, a count that would pass stopRow).
    const char* p = start;
    int32_t r = row;
    {
        RowWalker walker(quote_);
        LineEndTally tally;
        walker.CountRowEnds(start, static_cast<size_t>(hit - start), tally);
        if (walker.RowEnds() > 0 && static_cast<int64_t>(row) + walker.RowEnds() <= stopRow) {
            p = start + walker.LastRowEndOffset();
            r = row + static_cast<int32_t>(walker.RowEnds());
        }
    }
    while (r < stopRow) {
        const char* const next = SkipRow(p, end, quote_);
        if (next > hit || next >= end) {
            break;
        }
        p = next;
        ++r;
    }
    held_.position = p;
    held_.row = r;
    position_ = r;
    return static_cast<int64_t>(r) - row;
}

bool RowSource::PeekRow(int32_t row, RowView& view, uint32_t firstChunk)
{
    const int32_t position = position_;
    Seek(row);  // for the generation and the columns; the position stays where it was
    position_ = position;
    view.raw = {};
    view.lineEndLength = 0;
    view.bytesConsumed = 0;
    view.fileOffset = -1;
    view.cells_.clear();
    view.row = row;
    const int32_t fileRow = doc_->overlay.Read().RowIdentity(row);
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
            doc_->indexMismatchFound = true;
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
        fileRow = doc_->overlay.Read().RowIdentity(1);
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
    if (fileRow > 0 && (!headerKnown_ || headerFileRow_ != fileRow)) {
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
    const EditOverlay::Reader edits = doc_->overlay.Read();
    const CRowColMap& map = edits.Map();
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
        const bool exists = doc_->OverlayCellLocked(edits, fileColumn, fileRow, gridRow, fileCell, withEdits_, text,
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

bool RowSource::OpenPlain(std::string* error)
{
    RewindPlain();
    return plain_.file.Open(plain_.path, platform::FileMode::Read, error);
}

void RowSource::RewindPlain()
{
    plain_.begin = 0;
    plain_.end = 0;
    plain_.offset = plain_.first;
    plain_.atEnd = false;
    plain_.replaced.clear();
    plain_.row = 0;
}

void RowSource::Consume(size_t count)
{
    plain_.begin += std::min(count, plain_.end - plain_.begin);
}

bool RowSource::ReadMore()
{
    if (plain_.atEnd) {
        return true;
    }
    // Keep the bytes not consumed at the front; grow only when they leave less than a block of room.
    const size_t kept = plain_.end - plain_.begin;
    if (plain_.begin > 0 && kept > 0) {
        std::memmove(plain_.buffer.data(), plain_.buffer.data() + plain_.begin, kept);
    }
    plain_.offset += static_cast<int64_t>(plain_.begin);
    plain_.begin = 0;
    plain_.end = kept;
    while (!plain_.replaced.empty() && plain_.replaced.front().second <= plain_.offset) {
        plain_.replaced.erase(plain_.replaced.begin());
    }
    if (plain_.buffer.size() < kept + plain_.blockBytes) {
        // Room past the block for the bytes a read usually leaves over, so that the buffer is not moved
        // to one twice its size (new memory touched again) when they first come.
        if (plain_.buffer.capacity() < kept + plain_.blockBytes) {
            plain_.buffer.reserve(
                std::max(kept + plain_.blockBytes + plain_.blockBytes / 16, 2 * plain_.buffer.capacity()));
        }
        plain_.buffer.resize(kept + plain_.blockBytes);
    }
    char* const into = plain_.buffer.data() + plain_.end;
    const int64_t at = plain_.offset + static_cast<int64_t>(plain_.end);
    size_t room = plain_.buffer.size() - plain_.end;
    if (plain_.last >= 0) {
        room = static_cast<size_t>(std::clamp<int64_t>(plain_.last - at, 0, static_cast<int64_t>(room)));
    }
    const int64_t got = room == 0 ? 0 : plain_.file.ReadAt(into, room, at);
    if (got < 0) {
        return false;
    }
    const char replacement = PlainReplacement();
    if (replacement != 0 && ReplaceUnsupportedBytes(into, static_cast<size_t>(got), replacement)) {
        plain_.replaced.emplace_back(at, at + got);
    }
    plain_.end += static_cast<size_t>(got);
    plain_.atEnd = got == 0 || static_cast<size_t>(got) < room;
    return true;
}

bool RowSource::NextPlainRow(RowView& view, bool mayRead)
{
    view.cells_.clear();
    for (;;) {
        const std::string_view bytes = Window();
        const char* const start = bytes.data();
        const char* const end = start + bytes.size();
        if (bytes.empty() && plain_.atEnd) {
            last_ = Status::kEnd;
            return false;
        }
        const char* const rowEnd = bytes.empty() ? end : FindRowEnd(start, end, quote_);
        // The row is whole once its line end is in hand with the byte after it (a CR may be followed by
        // its LF), or the file ends.
        if (!plain_.atEnd && (rowEnd == end || (*rowEnd == '\r' && rowEnd + 1 == end))) {
            if (!mayRead) {
                last_ = Status::kOk;
                return false;
            }
            if (!ReadMore()) {
                last_ = Status::kReadFailed;
                return false;
            }
            continue;
        }
        const char* const next = FillRowBytes(view, start, rowEnd, end, WindowOffset());
        view.row = ++plain_.row;
        view.fileRow = view.row;
        Consume(static_cast<size_t>(next - start));
        last_ = Status::kOk;
        return true;
    }
}

bool RowSource::MapPlain(std::string* error)
{
    return MapPath(plain_.path, false, error);
}

bool RowSource::PlainBytesAt(int64_t offset, int64_t length, std::string_view& out)
{
    return PlainBytesAt(offset, length, cleaned_, out);
}

bool RowSource::PlainBytesAt(int64_t offset, int64_t length, std::string& scratch, std::string_view& out) const
{
    return MappedBytes(offset, length, PlainReplacement(), scratch, out);
}

bool RowSource::ServedAsStored(int64_t offset, int64_t length) const
{
    return std::none_of(plain_.replaced.begin(), plain_.replaced.end(), [&](const std::pair<int64_t, int64_t>& range) {
        return range.first < offset + length && offset < range.second;
    });
}

std::string RowSource::PlainErrorText() const
{
    return platform::ErrnoText(plain_.file.LastError());
}
