// Rows written in segments, with the new file's row index built along.
#include "engine/indexed_output.h"

#include "engine/row_walker.h"

IndexedOutput::IndexedOutput(Writer write, int64_t startOffset, const TokenizerRule& rule, char quote,
                             size_t segmentBytes)
    : write_(std::move(write)), rule_(rule), quote_(quote), segmentBytes_(segmentBytes == 0 ? 1 : segmentBytes),
      offset_(startOffset)
{
}

bool IndexedOutput::AppendRow(std::string_view row)
{
    if (failed_) {
        return false;
    }
    held_.append(row);
    if (held_.size() < segmentBytes_) {
        return true;
    }
    return CloseSegment(false);
}

bool IndexedOutput::AppendBlock(std::string_view bytes, int32_t rows, int32_t widestRow, bool uniform)
{
    if (!Finish()) {
        return false;
    }
    if (rows < 1 || bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX) || rows + rows_ > INT32_MAX) {
        failed_ = true;
        error_ = "A block of rows does not fit the index.";
        return false;
    }
    CSegmentOffset segment(static_cast<int32_t>(rows_ + 1), offset_);
    segment.lastRow = static_cast<int32_t>(rows_ + rows);
    segment.byteLength = static_cast<int32_t>(bytes.size());
    segment.widestRow = widestRow;
    segment.uniform = uniform;
    if (!write_(bytes, error_)) {
        failed_ = true;
        return false;
    }
    index_.push_back(segment);
    rows_ += rows;
    offset_ += static_cast<int64_t>(bytes.size());
    return true;
}

bool IndexedOutput::Finish()
{
    if (failed_) {
        return false;
    }
    while (!held_.empty()) {
        if (!CloseSegment(true)) {
            return false;
        }
    }
    return true;
}

bool IndexedOutput::CloseSegment(bool final)
{
    // Count the row ends a reader will find, from a fresh walk as a reader starts each segment.
    RowWalker walker(quote_);
    walker.Reset(0, quote_);
    int64_t rows = 0;
    int64_t length = 0;
    walker.Feed(held_.data(), held_.size(), [&](const RowEndInfo& info) {
        ++rows;
        length = info.nextRowOffset;
        return true;
    });
    // What is held always ends where an appended row ended, so a CR there ends that row (the next row
    // never starts with the LF that would make it half of a CR LF): count it now, or a segment would
    // start with it.
    walker.Finish([&](const RowEndInfo& info) {
        ++rows;
        length = info.nextRowOffset;
        return true;
    });
    if (final) {
        // Bytes after the last row end are one more row.
        if (static_cast<size_t>(length) < held_.size()) {
            ++rows;
            length = static_cast<int64_t>(held_.size());
        }
    }
    if (rows == 0) {
        // No row has ended yet (one long row, or a quoted cell with line breaks still open): keep
        // gathering, unless that row alone is already too long to be a segment.
        if (held_.size() > kMaxRowBytes) {
            failed_ = true;
            error_ = "A row is longer than 128 MB.";
            return false;
        }
        return true;
    }
    if (static_cast<size_t>(length) > kMaxRowBytes + segmentBytes_ || rows + rows_ > INT32_MAX) {
        failed_ = true;
        error_ = "A row is longer than 128 MB.";
        return false;
    }
    CSegmentOffset segment(static_cast<int32_t>(rows_ + 1), offset_);
    segment.lastRow = static_cast<int32_t>(rows_ + rows);
    segment.byteLength = static_cast<int32_t>(length);
    bool uniform = true;
    segment.widestRow = CountMaxColumns(held_.data(), static_cast<size_t>(length), rows, rule_, uniform);
    segment.uniform = uniform;
    if (!write_(std::string_view(held_.data(), static_cast<size_t>(length)), error_)) {
        failed_ = true;
        return false;
    }
    index_.push_back(segment);
    rows_ += rows;
    offset_ += length;
    held_.erase(0, static_cast<size_t>(length));  // the tail is the start of the next segment
    return true;
}
