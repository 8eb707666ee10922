/*
 * Writes result rows to a file in segments and keeps an index entry for each segment: its first
 * and last row, byte offset and length, widest row and whether all its rows are equally wide. Rows
 * collect in buffer_ through AppendRow (with a column count) or AppendRows (many rows, columns
 * unknown). Once the buffer reaches segmentBytes_, CloseSegment measures it if needed and
 * WriteSegment appends it to the file and to index_. AppendMeasuredRows flushes the buffer first,
 * then writes its own already measured bytes as one segment, so segments stay in row order. Commit
 * closes the last segment and commits the file.
 */
#include "operations/result_rows_writer.h"

#include <algorithm>
#include <limits>

#include "engine/row_walker.h"
#include "operations/row_run_measure.h"

ResultRowsWriter::ResultRowsWriter(const CParsingRule& rule, platform::ReplacingFileCalls* calls, size_t fileBuffer)
    : rule_(MakeTokenizerRule(rule)), file_(fileBuffer, calls), lineEndWalker_(QuoteCharOf(rule))
{
}

LineEndTally ResultRowsWriter::LineEnds() const
{
    // Works on a copy so that counting the pending CR here leaves lineEnds_ as it is, while the
    // walker goes on adding to it as later segments are written.
    LineEndTally tally = lineEnds_;
    if (lineEndWalker_.HasPendingCr()) {
        ++tally.cr;  // nothing follows the last CR written: it ends its row alone
    }
    return tally;
}

bool ResultRowsWriter::Open(const std::string& path)
{
    // Reserves more than segmentBytes_ because a segment closes only after the row that crosses
    // the threshold has been appended.
    buffer_.reserve(segmentBytes_ + 4096);
    return file_.Open(path);
}

bool ResultRowsWriter::AppendRow(std::string_view bytes, std::string_view lineEnd, int32_t columns)
{
    // Refuses every row once error_ is set by a failed segment, or while the file is not open.
    if (!error_.empty() || !file_.IsOpen()) {
        return false;
    }
    // A row without a column count (0 or less) marks the whole buffer as unmeasured, so
    // CloseSegment measures its bytes again. Otherwise the first row of a segment sets both bounds
    // and later rows widen them: rows of 3, 5 and 3 columns give widest 5 and narrowest 3, so not
    // uniform.
    if (columns <= 0) {
        bufferCounted_ = false;
    } else {
        bufferWidest_ = bufferRows_ == 0 ? columns : std::max(bufferWidest_, columns);
        bufferNarrowest_ = bufferRows_ == 0 ? columns : std::min(bufferNarrowest_, columns);
    }
    buffer_.append(bytes);
    buffer_.append(lineEnd);
    ++bufferRows_;
    ++rows_;
    // The check comes after the append, so a segment may exceed segmentBytes_ by up to one row.
    if (buffer_.size() >= segmentBytes_) {
        return CloseSegment();
    }
    return true;
}

bool ResultRowsWriter::AppendRows(std::string_view bytes, int64_t rows)
{
    if (!error_.empty() || !file_.IsOpen()) {
        return false;
    }
    bufferCounted_ = false;  // the run's columns are counted when the segment closes
    return GatherRun(bytes, rows);
}

// `rows` is taken as the caller states it; it is not checked against the line ends inside `bytes`.
bool ResultRowsWriter::GatherRun(std::string_view bytes, int64_t rows)
{
    buffer_.append(bytes);
    bufferRows_ += rows;
    rows_ += rows;
    return buffer_.size() < segmentBytes_ || CloseSegment();
}

bool ResultRowsWriter::AppendMeasuredRows(std::string_view bytes, int64_t rows, int32_t widestRow, bool uniform)
{
    // Flushing the buffer first keeps segments in file order, and keeps right the first-row
    // numbers that WriteSegment derives from rows_.
    if (!error_.empty() || !file_.IsOpen() || !CloseSegment()) {
        return false;
    }
    // No rows to write still counts as success, since the buffer was already flushed.
    if (rows <= 0) {
        return true;
    }
    // rows_ is advanced before WriteSegment, which reads it as this segment's last row.
    rows_ += rows;
    return WriteSegment(bytes, rows, widestRow, uniform);
}

bool ResultRowsWriter::CloseSegment()
{
    // An empty buffer writes nothing and reports whether an earlier error stands.
    if (bufferRows_ == 0) {
        return error_.empty();
    }
    // The counted bounds are used only when every buffered row came with a column count; the floor
    // of 1 covers the initial value.
    int32_t widest = std::max(bufferWidest_, 1);
    bool uniform = bufferWidest_ == bufferNarrowest_;
    if (!bufferCounted_) {
        // Measures the whole buffer with the output quote character and the tokenizer rule.
        const RowRun run = MeasureRowRun(buffer_.data(), buffer_.size(), buffer_.size(), RowQuoteChar(rule_.quote),
                                         rule_);
        widest = run.widestRow;
        uniform = run.uniform;
    }
    if (!WriteSegment(buffer_, bufferRows_, widest, uniform)) {
        return false;
    }
    // The buffer is reset only after a successful write.
    buffer_.clear();
    bufferRows_ = 0;
    bufferCounted_ = true;
    return true;
}

bool ResultRowsWriter::WriteSegment(std::string_view bytes, int64_t rows, int32_t widestRow, bool uniform)
{
    // Row numbers and segment lengths are stored as int32_t, so a total row count or a segment
    // size past INT32_MAX stops the run and discards the file.
    if (rows_ > std::numeric_limits<int32_t>::max() ||
        bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        error_ = "The result holds more rows than a file can have.";
        file_.Discard();
        return false;
    }
    // First row = rows_ - rows + 1. For example, with rows_ at 250 and a 100-row segment, the
    // segment spans rows 151 to 250 and starts at offset_, the number of bytes written so far.
    CSegmentOffset segment(static_cast<int32_t>(rows_ - rows + 1), offset_);
    segment.widestRow = widestRow;
    segment.uniform = uniform;
    segment.lastRow = static_cast<int32_t>(rows_);
    segment.byteLength = static_cast<int32_t>(bytes.size());
    // The offset, the widest row and the index change only after the bytes are appended.
    if (!file_.Append(bytes)) {
        return false;
    }
    if (countLineEnds_) {
        lineEndWalker_.CountRowEnds(bytes.data(), bytes.size(), lineEnds_);
    }
    widest_ = std::max(widest_, segment.widestRow);
    offset_ += static_cast<int64_t>(bytes.size());
    index_.push_back(segment);
    return true;
}

bool ResultRowsWriter::Commit()
{
    return CloseSegment() && file_.Commit();
}
