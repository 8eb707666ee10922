// The walking core of a document's row readers: segments of the row index read through the reader's own
// handle, into its cache or its one buffer (or served from the file's mapping), rows cut with the one
// row-end definition.
#include "engine/reading/segment_walker.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/common/crc32c.h"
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

void RowView::Clear()
{
    raw = {};
    lineEndLength = 0;
    bytesConsumed = 0;
    fileOffset = -1;
    cells_.clear();
}

const char* RowView::FillBytes(const char* start, const char* rowEnd, const char* end, int64_t offset)
{
    int lineEnd = 0;
    LineEndAt(rowEnd, end, lineEnd);
    const char* const next = rowEnd + lineEnd;
    raw = std::string_view(start, static_cast<size_t>(next - start));
    lineEndLength = lineEnd;
    bytesConsumed = next - start;
    fileOffset = offset;
    return next;
}

SegmentWalker::SegmentWalker(const DocumentReadView& doc, Loads loads) : doc_(doc), loads_(loads)
{
    Refresh();
}

SegmentWalker::~SegmentWalker() = default;

void SegmentWalker::Forget()
{
    cache_.Clear();
    buffer_.Clear(false);
    buffer_.loadedSegment = -1;
    held_ = Held{};
    ++forgets_;
}

void SegmentWalker::Refresh()
{
    generation_ = doc_.generation.load();
    index_ = doc_.index.Snap();
    sizes_ = doc_.sizes;
    tokenizerRule_ = MakeTokenizerRule(doc_.rule);
    quote_ = RowQuoteChar(QuoteCharOf(doc_.rule));
    fixedWidths_ = doc_.rule.type == kRuleFixedWidths;
    Forget();
    // The file may have been replaced under its name (a reload): the next read opens it again.
    file_.Close();
    openFailed_ = false;
}

void SegmentWalker::CheckGeneration()
{
    if (doc_.generation.load() != generation_) {
        Refresh();
    }
}

void SegmentWalker::StandAt(int32_t row)
{
    CheckGeneration();
    position_ = row;
    index_ = doc_.index.Snap();
    singleColumn_ = index_->columnCount == 1;
}

bool SegmentWalker::FindClosedSegment(int32_t fileRow, int32_t& index, CSegmentOffset& segment)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            DocumentIndex::SnapshotPtr latest = doc_.index.Snap();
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

bool SegmentWalker::EnsureOpen()
{
    if (file_.IsOpen()) {
        return true;
    }
    if (openFailed_) {
        return false;
    }
    return OpenFile(nullptr);
}

bool SegmentWalker::Open(std::string* error)
{
    CheckGeneration();
    return file_.IsOpen() || OpenFile(error);
}

bool SegmentWalker::OpenFile(std::string* error)
{
    // The document's own file is read through the handle it holds, not its name: a file moved, deleted
    // or replaced under its name since is still read whole, as it was indexed.
    const bool held = doc_.file.IsOpen() && (path_.empty() || path_ == doc_.file.Path());
    if (!(held ? file_.OpenSame(doc_.file, error) : file_.Open(path_.empty() ? doc_.file.Path() : path_, error))) {
        openFailed_ = true;
        return false;
    }
    openFailed_ = false;
    file_.SetReplacement(replacementSet_ ? replacement_ : static_cast<unsigned char>(doc_.file.Replacement()));
    return true;
}

void SegmentWalker::SetPath(std::string path)
{
    path_ = std::move(path);
    map_.Unmap();
    Refresh();
}

void SegmentWalker::SetReplacement(int replacement)
{
    replacement_ = replacement;
    replacementSet_ = true;
    if (file_.IsOpen()) {
        // What was read under the former replacement is read again.
        file_.SetReplacement(replacement);
        Forget();
    }
}

SegmentWalker::Status SegmentWalker::PositionAt(int32_t fileRow, bool allowPiece)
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
        const bool onePass = loads_ == Loads::kOnePass;
        if (onePass && map_.Mapped()) {
            const Status mapped = HoldMapped(index, segment);
            if (mapped != Status::kOk) {
                return mapped;
            }
        } else {
            bool mismatch = false;
            // A part of the segment is read when it is not at hand; it is checked to hold the rows its
            // marks say, as a whole segment is checked against its entry.
            CSegmentOffset load = segment;
            const bool piece = allowPiece && !onePass && !cache_.Holds(index, segment, quote_, buffer_) &&
                               doc_.index.RowMarkPiece(static_cast<size_t>(index), segment, quote_, fileRow,
                                                       kPieceMarks, load);
            // A one-pass reader goes through the file once: one buffer, no cache.
            const bool loaded = onePass ? LoadSegmentInto(file_, segment, index, buffer_, quote_, sizes_, &mismatch)
                                        : cache_.Load(index, load, file_, buffer_, quote_, sizes_, &mismatch);
            if (!loaded) {
                if (mismatch) {
                    doc_.ReportMismatch();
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
            doc_.ReportMismatch();
            held_ = Held{};
            return Status::kIndexMismatch;
        }
    }
    return Status::kOk;
}

bool SegmentWalker::HeldServes(int32_t fileRow, bool allowPiece) const
{
    return held_.index >= 0 && (allowPiece || !held_.piece) &&
           (held_.mapped || (buffer_.loadedSegment == held_.index && buffer_.data != nullptr)) &&
           fileRow >= held_.segment.firstRow && fileRow <= held_.segment.lastRow;
}

SegmentWalker::Status SegmentWalker::MappedSegmentBytes(const CSegmentOffset& segment, std::string& scratch,
                                                        std::string_view& out) const
{
    // Copied as stored, checked, then cleaned.
    if (segment.byteLength <= 0 || !map_.Bytes(segment.offset, segment.byteLength, 0, scratch, out)) {
        return Status::kReadFailed;
    }
    if (!segment.Fits(out.data())) {
        return Status::kIndexMismatch;
    }
    ReplaceUnsupportedBytes(scratch.data(), scratch.size(), file_.Replacement());
    return Status::kOk;
}

SegmentWalker::Status SegmentWalker::HoldMapped(int32_t index, const CSegmentOffset& segment)
{
    std::string_view bytes;
    const Status status = MappedSegmentBytes(segment, mapCleaned_, bytes);
    if (status == Status::kReadFailed) {
        return status;
    }
    // Checked to hold the rows its index entry names, as a segment read from the file is.
    const int64_t expected = static_cast<int64_t>(segment.lastRow) - segment.firstRow + 1;
    int64_t rows = 0;
    if (status == Status::kOk) {
        SkipRows(bytes.data(), bytes.data() + bytes.size(), quote_, expected + 1, &rows);
    }
    if (status != Status::kOk || rows != expected) {
        doc_.ReportMismatch();
        return Status::kIndexMismatch;
    }
    held_ = Held{index, segment, bytes.data(), segment.firstRow, bytes.data(), bytes.data() + bytes.size(), true};
    return Status::kOk;
}

void SegmentWalker::CellSpans(const char* start, const char* end, int32_t first, int32_t last, bool wholeRowAllowed,
                              std::vector<CellSpan>& spans) const
{
    const bool quoted = tokenizerRule_.quote != 0 &&
                        std::memchr(start, tokenizerRule_.quote, static_cast<size_t>(end - start)) != nullptr;
    if (wholeRowAllowed && singleColumn_ && !fixedWidths_ && !quoted && first == 1 && last == 1) {
        // One column and no qualifier in the row: the row is the cell, as it stands.
        spans.clear();
        spans.push_back({0, static_cast<uint32_t>(end - start), false});
    } else {
        TokenizeRowSpans(start, end, first, last, tokenizerRule_, spans, TokenizeMode::kCells);
    }
}

const char* SegmentWalker::TakeHeldRow(RowView& view)
{
    const char* const start = held_.position;
    const char* const rowEnd = FindRowEnd(start, held_.end, quote_);
    held_.position = view.FillBytes(start, rowEnd, held_.end, held_.segment.offset + (start - held_.begin));
    return rowEnd;
}

int64_t SegmentWalker::ReadAt(int64_t offset, char* into, size_t count)
{
    CheckGeneration();
    if (!EnsureOpen()) {
        return -1;
    }
    return file_.ReadAt(into, count, offset);
}

SegmentWalker::Probe SegmentWalker::ProbeSegment(const CSegmentOffset& segment, const CandidateFinder& finder,
                                                 size_t span)
{
    if (!EnsureOpen()) {
        return Probe::kReadFailed;
    }
    // Each piece is searched while it is still in the processor's cache; the bytes a candidate could
    // share with the next piece are carried to the front of the buffer.
    const size_t carry = span > 0 ? span - 1 : 0;
    const size_t piece = std::max<size_t>(sizes_.probePiece, 1);
    probe_.resize(carry + piece + 1);  // + 1: the reader ends what it read with a NUL
    const auto total = static_cast<int64_t>(segment.byteLength);
    size_t kept = 0;
    uint32_t check = 0;
    for (int64_t done = 0; done < total;) {
        const auto take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(piece), total - done));
        if (file_.ReadRawAt(probe_.data() + kept, take, segment.offset + done) != static_cast<int64_t>(take)) {
            // Shorter than its index: the rows passed over are not the file's.
            const int64_t length = file_.Length();
            return length >= 0 && length < segment.EndOffset() ? Probe::kMismatch : Probe::kReadFailed;
        }
        // The check covers the bytes as stored; the search looks at them as every reader serves them.
        if (segment.checked) {
            check = Crc32c(probe_.data() + kept, take, check);
        }
        file_.Clean(probe_.data() + kept, take);
        const char* const begin = probe_.data();
        const char* const end = begin + kept + take;
        if (finder(begin, end) < end) {
            return Probe::kCandidate;
        }
        done += static_cast<int64_t>(take);
        kept = std::min(carry, kept + take);
        std::memmove(probe_.data(), end - kept, kept);
    }
    // Rows passed over unread must be the rows indexed.
    return segment.checked && check != segment.check ? Probe::kMismatch : Probe::kNone;
}

int64_t SegmentWalker::SkipToCandidate(int32_t lastRow, const CandidateFinder& finder, size_t span)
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
            case Probe::kMismatch:
                doc_.ReportMismatch();
                last_ = Status::kIndexMismatch;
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
