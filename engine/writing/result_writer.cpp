#include "engine/writing/result_writer.h"

#include <algorithm>
#include <limits>

#include "engine/common/crc32c.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/reading/plain_file_reader.h"
#include "engine/reading/row_run_measure.h"
#include "engine/reading/row_walker.h"

ResultWriter::ResultWriter(const CParsingRule& rule, platform::ReplacingFileCalls* calls, size_t fileBuffer)
    : rule_(MakeTokenizerRule(rule)), file_(fileBuffer, calls), quote_(QuoteCharOf(rule)),
      lineEndWalker_(QuoteCharOf(rule))
{
}

LineEndTally ResultWriter::LineEnds() const
{
    LineEndTally tally = lineEnds_;
    if (lineEndWalker_.HasPendingCr()) {
        ++tally.cr;  // nothing follows the last CR written: it ends its row alone
    }
    return tally;
}

bool ResultWriter::Open(const std::string& path)
{
    buffer_.reserve(segmentBytes_ + 4096);
    return file_.Open(path);
}

void UnescapeQuotes(std::string_view text, char quote, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == quote && i + 1 < text.size() && text[i + 1] == quote) {
            ++i;
        }
    }
}

void AppendEscapedQuotes(std::string& out, std::string_view text, char quote)
{
    size_t from = 0;
    while (from < text.size()) {
        const size_t at = text.find(quote, from);
        if (at == std::string_view::npos) {
            out.append(text.substr(from));
            return;
        }
        out.append(text.substr(from, at + 1 - from));
        out.push_back(quote);
        from = at + 1;
    }
}

namespace {

bool IsSeparatedKind(int kind)
{
    return kind == kRuleCharDelimited || kind == kRuleTextDelimited;
}

// Whether the last cell of `row` is a quoted one that the row never closes (its quotes after the
// opening one all doubled): one more quote then closes it without changing its text.
bool LastCellClosesWithQuote(std::string_view row, const TokenizerRule& rule)
{
    std::vector<CellSpan> spans;
    TokenizeRowSpans(row.data(), row.data() + row.size(), 1, kMaxColumns, rule, spans, TokenizeMode::kCells);
    if (spans.empty() || !spans.back().quoted || spans.back().offset + spans.back().length != row.size()) {
        return false;
    }
    const std::string_view text = row.substr(spans.back().offset);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == rule.quote) {
            if (i + 1 == text.size() || text[i + 1] != rule.quote) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

// Replaces the row `out` holds from `rowStart` on by its rebuilt form.
void RebuildHeldRow(std::string& out, size_t rowStart, const TokenizerRule& rule)
{
    const std::string row = out.substr(rowStart);
    out.resize(rowStart);
    AppendRebuiltRow(out, row, rule);
}

// Ends the row `out` holds from `rowStart` on, which ends inside a quote as the row walk counts them,
// outside it: closed with one more quote, or rebuilt.
void CloseRowQuote(std::string& out, size_t rowStart, const TokenizerRule& rule)
{
    if (LastCellClosesWithQuote(std::string_view(out).substr(rowStart), rule)) {
        out.push_back(RowQuoteChar(rule.quote));
    } else {
        RebuildHeldRow(out, rowStart, rule);
    }
}

}  // namespace

void AppendRebuiltRow(std::string& out, std::string_view row, const TokenizerRule& rule)
{
    if (!IsSeparatedKind(rule.kind) || rule.separator.empty()) {
        out.append(row);
        return;
    }
    const std::string_view separator = rule.kind == kRuleCharDelimited ? std::string_view(rule.separator).substr(0, 1)
                                                                       : std::string_view(rule.separator);
    const char quote = rule.quote != 0 ? rule.quote : '"';
    std::vector<CellSpan> spans;
    TokenizeRowSpans(row.data(), row.data() + row.size(), 1, kMaxColumns, rule, spans, TokenizeMode::kCells);
    std::string value;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        const std::string_view text = row.substr(spans[i].offset, spans[i].length);
        if (rule.quote != 0) {
            UnescapeQuotes(text, rule.quote, value);
        } else {
            value.assign(text);
        }
        // An empty cell under consecutive separators is enclosed so that it is not taken as part of them.
        const bool enclose = TextNeedsQuoting(value, separator, std::string_view(&quote, 1)) ||
                             (rule.consecutive && value.empty() && rule.quote != 0);
        if (enclose && rule.quote != 0) {
            out.push_back(quote);
            AppendEscapedQuotes(out, value, quote);
            out.push_back(quote);
        } else {
            out.append(value);
        }
    }
}

void AppendRowEnd(std::string& out, size_t rowStart, const TokenizerRule& rule, std::string_view lineEnd,
                  bool mayEndInsideQuotes)
{
    if (lineEnd.empty()) {
        return;
    }
    if (mayEndInsideQuotes &&
        EndsInsideQuotes(out.data() + rowStart, out.data() + out.size(), RowQuoteChar(rule.quote))) {
        CloseRowQuote(out, rowStart, rule);
    }
    out.append(lineEnd);
}

void KeepOneRow(std::string& out, size_t rowStart, const TokenizerRule& rule)
{
    const char quote = RowQuoteChar(rule.quote);
    if (quote == 0 || rowStart >= out.size()) {
        return;
    }
    const char* const end = out.data() + out.size();
    bool inQuotes = false;
    if (ScanToRowEnd(out.data() + rowStart, end, quote, inQuotes) != end) {
        RebuildHeldRow(out, rowStart, rule);
    } else if (inQuotes) {
        CloseRowQuote(out, rowStart, rule);
    }
}

bool ResultWriter::AppendRow(std::string_view bytes, std::string_view lineEnd, int32_t columns, bool mayEndInsideQuotes)
{
    if (!error_.empty() || !file_.IsOpen()) {
        return false;
    }
    if (columns <= 0) {
        bufferCounted_ = false;
    } else {
        bufferWidest_ = bufferRows_ == 0 ? columns : std::max(bufferWidest_, columns);
        bufferNarrowest_ = bufferRows_ == 0 ? columns : std::min(bufferNarrowest_, columns);
    }
    if (!asRead_ && shaped_ && !buffer_.empty() && buffer_.size() + bytes.size() + lineEnd.size() > segmentBytes_ &&
        !CloseSegment()) {
        return false;
    }
    if (asRead_ && runRows_ > 0 && !CloseWrittenRun(offset_)) {
        return false;
    }
    const size_t rowStart = buffer_.size();
    buffer_.append(bytes);
    AppendRowEnd(buffer_, rowStart, rule_, lineEnd, mayEndInsideQuotes);
    if (asRead_) {
        return buffer_.size() < segmentBytes_ || CloseRowsAsRead(false);
    }
    ++bufferRows_;
    ++rows_;
    return shaped_ || buffer_.size() < segmentBytes_ || CloseSegment();
}

bool ResultWriter::MeasureAsRead(std::string_view bytes, std::vector<MeasuredRow>& rows) const
{
    return MeasureEachRow(bytes.data(), bytes.size(), RowQuoteChar(rule_.quote), rule_, rows);
}

bool ResultWriter::AppendRowsAsRead(std::string_view bytes, std::span<const size_t> appendedEnds,
                                    std::span<const MeasuredRow> rows)
{
    if (!error_.empty() || !file_.IsOpen()) {
        return false;
    }
    if (!buffer_.empty()) {
        // Rows appended one by one are held: these follow them the same way.
        size_t from = 0;
        for (const size_t end : appendedEnds) {
            if (!AppendRow(bytes.substr(from, end - from))) {
                return false;
            }
            from = end;
        }
        return true;
    }
    const int64_t base = offset_;
    if (runRows_ == 0) {
        runStart_ = base;
        runCheck_ = 0;
        runCheckedTo_ = base;
    }
    if (!file_.Append(bytes)) {
        return false;
    }
    CountWrittenLineEnds(bytes, nullptr);
    offset_ += static_cast<int64_t>(bytes.size());
    // A segment closes where AppendRow would close it: at the end of an appended row once it holds the
    // segment bytes (a row appended may read back as several).
    size_t next = 0;
    for (const MeasuredRow& row : rows) {
        ++runRows_;
        runColumns_.Add(row.columns, row.columnLimit);
        while (next < appendedEnds.size() && appendedEnds[next] < row.end) {
            ++next;
        }
        if (next == appendedEnds.size() || appendedEnds[next] != row.end) {
            continue;
        }
        ++next;
        const int64_t end = base + static_cast<int64_t>(row.end);
        if (end - runStart_ >= static_cast<int64_t>(segmentBytes_)) {
            FoldRunBytes(bytes, base, end);
            if (!CloseWrittenRun(end)) {
                return false;
            }
        }
    }
    FoldRunBytes(bytes, base, offset_);
    return true;
}

void ResultWriter::FoldRunBytes(std::string_view bytes, int64_t base, int64_t end)
{
    if (end > runCheckedTo_) {
        runCheck_ = Crc32c(bytes.data() + (runCheckedTo_ - base), static_cast<size_t>(end - runCheckedTo_), runCheck_);
        runCheckedTo_ = end;
    }
}

bool ResultWriter::CloseWrittenRun(int64_t end)
{
    const int64_t rows = runRows_;
    const int64_t length = end - runStart_;
    if (length > static_cast<int64_t>(kMaxRowBytes + segmentBytes_) ||
        rows + rows_ > std::numeric_limits<int32_t>::max()) {
        error_ = "A row is longer than 128 MB.";
        file_.Discard();
        return false;
    }
    rows_ += rows;
    // Every byte of the run was folded into its check as it was appended.
    const std::optional<uint32_t> check = runCheckedTo_ == end ? std::optional<uint32_t>(runCheck_)
                                                               : std::optional<uint32_t>();
    if (!IndexSegment(runStart_, length, rows, runColumns_.widest, runColumns_.uniform, check)) {
        return false;
    }
    runStart_ = end;
    runRows_ = 0;
    runColumns_ = {};
    runCheck_ = 0;
    return true;
}

bool ResultWriter::AppendRows(std::string_view bytes, int64_t rows)
{
    if (!error_.empty() || !file_.IsOpen()) {
        return false;
    }
    bufferCounted_ = false;  // the run's columns are counted when the segment closes
    return GatherRun(bytes, rows);
}

bool ResultWriter::AppendRowsEndingAt(std::string_view bytes, std::span<const uint32_t> rowEnds)
{
    if (!error_.empty() || !file_.IsOpen()) {
        return false;
    }
    bufferCounted_ = false;
    if (shaped_) {
        return AppendShapedRows(bytes, rowEnds);
    }
    size_t from = 0;
    size_t fromRow = 0;
    for (size_t i = 0; i < rowEnds.size(); ++i) {
        // The run gathered up to the row that fills the segment closes it, as that row would alone.
        const size_t rowEnd = rowEnds[i];
        if (buffer_.size() + (rowEnd - from) >= segmentBytes_) {
            if (!GatherRun(bytes.substr(from, rowEnd - from), static_cast<int64_t>(i + 1 - fromRow))) {
                return false;
            }
            from = rowEnd;
            fromRow = i + 1;
        }
    }
    return from == bytes.size() || GatherRun(bytes.substr(from), static_cast<int64_t>(rowEnds.size() - fromRow));
}

bool ResultWriter::AppendShapedRows(std::string_view bytes, std::span<const uint32_t> rowEnds)
{
    // A segment closes before the row that would take it past the segment bytes, as AppendRow closes it;
    // one that lies whole in `bytes` is written from them, not gathered first.
    size_t from = 0;
    size_t fromRow = 0;
    for (size_t i = 0; i < rowEnds.size(); ++i) {
        const size_t rowStart = i == 0 ? 0 : rowEnds[i - 1];
        const size_t held = buffer_.size() + (rowStart - from);
        if (held == 0 || held + (rowEnds[i] - rowStart) <= segmentBytes_) {
            continue;
        }
        const auto rows = static_cast<int64_t>(i - fromRow);
        if (buffer_.empty() && bufferRows_ == 0) {
            rows_ += rows;
            if (!WriteSegment(bytes.substr(from, rowStart - from), rows, shapeColumns_, shapeUniform_)) {
                return false;
            }
        } else {
            buffer_.append(bytes.substr(from, rowStart - from));
            bufferRows_ += rows;
            rows_ += rows;
            if (!CloseSegment()) {
                return false;
            }
        }
        from = rowStart;
        fromRow = i;
    }
    buffer_.append(bytes.substr(from));
    bufferRows_ += static_cast<int64_t>(rowEnds.size() - fromRow);
    rows_ += static_cast<int64_t>(rowEnds.size() - fromRow);
    return true;
}

bool ResultWriter::GatherRun(std::string_view bytes, int64_t rows)
{
    buffer_.append(bytes);
    bufferRows_ += rows;
    rows_ += rows;
    return buffer_.size() < segmentBytes_ || CloseSegment();
}

bool ResultWriter::AppendMeasuredRows(std::string_view bytes, int64_t rows, int32_t widestRow, bool uniform,
                                      const LineEndTally* lineEnds)
{
    if (!error_.empty() || !file_.IsOpen() || !CloseSegment()) {
        return false;
    }
    if (rows <= 0) {
        return true;
    }
    rows_ += rows;
    return WriteSegment(bytes, rows, widestRow, uniform, nullptr, 0, lineEnds);
}

bool ResultWriter::AppendStoredRows(std::string_view bytes, PlainFileReader& source, int64_t offset, int64_t rows,
                                    int32_t widestRow, bool uniform, const LineEndTally* lineEnds,
                                    std::optional<uint32_t> check)
{
    if (!error_.empty() || !file_.IsOpen() || !CloseSegment()) {
        return false;
    }
    if (rows <= 0) {
        return true;
    }
    rows_ += rows;
    return WriteSegment(bytes, rows, widestRow, uniform, &source, offset, lineEnds, check);
}

bool ResultWriter::AppendSourceSegments(platform::File& source, std::span<const CSegmentOffset> segments)
{
    if (!error_.empty() || !file_.IsOpen() || !CloseSegment()) {
        return false;
    }
    if (segments.empty()) {
        return true;
    }
    const int64_t start = segments.front().offset;
    const int64_t length = segments.back().EndOffset() - start;
    int64_t rows = 0;
    for (const CSegmentOffset& segment : segments) {
        rows += int64_t{segment.lastRow} - segment.firstRow + 1;
    }
    if (rows_ + rows > std::numeric_limits<int32_t>::max()) {
        error_ = "The result holds more rows than a file can have.";
        file_.Discard();
        return false;
    }
    if (!file_.AppendRange(source, start, length)) {
        return false;
    }
    for (const CSegmentOffset& segment : segments) {
        CSegmentOffset entry(static_cast<int32_t>(rows_ + 1), offset_ + (segment.offset - start));
        rows_ += int64_t{segment.lastRow} - segment.firstRow + 1;
        entry.lastRow = static_cast<int32_t>(rows_);
        entry.byteLength = segment.byteLength;
        entry.widestRow = segment.widestRow;
        entry.uniform = segment.uniform;
        if (segment.checked) {
            entry.SetCheck(segment.check);
        }
        widest_ = std::max(widest_, entry.widestRow);
        index_.push_back(entry);
    }
    offset_ += length;
    return true;
}

bool ResultWriter::AppendUnindexed(std::string_view bytes)
{
    if (!error_.empty() || !file_.IsOpen() || !CloseSegment()) {
        return false;
    }
    if (!file_.Append(bytes)) {
        return false;
    }
    offset_ += static_cast<int64_t>(bytes.size());
    return true;
}

bool ResultWriter::CloseRowsAsRead(bool final)
{
    // Count the row ends a reader will find, from a fresh walk as a reader starts each segment.
    RowWalker walker(quote_);
    walker.Reset(0, quote_);
    int64_t rows = 0;
    int64_t length = 0;
    const auto rowEnd = [&](const RowEndInfo& info) {
        ++rows;
        length = info.nextRowOffset;
        return true;
    };
    walker.Feed(buffer_.data(), buffer_.size(), rowEnd);
    // What is held always ends where an appended row ended, so a CR there ends that row (the next row
    // never starts with the LF that would make it half of a CR LF): count it now, or a segment would
    // start with it.
    walker.Finish(rowEnd);
    if (final && static_cast<size_t>(length) < buffer_.size()) {
        // Bytes after the last row end are one more row.
        ++rows;
        length = static_cast<int64_t>(buffer_.size());
    }
    if (rows == 0) {
        // No row has ended yet (one long row, or a quoted cell with line breaks still open): keep
        // gathering, unless that row alone is already too long to be a segment.
        if (buffer_.size() > kMaxRowBytes) {
            error_ = "A row is longer than 128 MB.";
            file_.Discard();
            return false;
        }
        return true;
    }
    if (static_cast<size_t>(length) > kMaxRowBytes + segmentBytes_ ||
        rows + rows_ > std::numeric_limits<int32_t>::max()) {
        error_ = "A row is longer than 128 MB.";
        file_.Discard();
        return false;
    }
    bool uniform = true;
    const int32_t widest = CountMaxColumns(buffer_.data(), static_cast<size_t>(length), rows, rule_, uniform);
    rows_ += rows;
    if (!WriteSegment(std::string_view(buffer_.data(), static_cast<size_t>(length)), rows, widest, uniform)) {
        return false;
    }
    buffer_.erase(0, static_cast<size_t>(length));  // the tail is the start of the next segment
    return true;
}

bool ResultWriter::CloseSegment()
{
    if (asRead_) {
        if (runRows_ > 0 && !CloseWrittenRun(offset_)) {
            return false;
        }
        while (!buffer_.empty()) {
            if (!CloseRowsAsRead(true)) {
                return false;
            }
        }
        return error_.empty();
    }
    if (bufferRows_ == 0) {
        return error_.empty();
    }
    int32_t widest = std::max(bufferWidest_, 1);
    bool uniform = bufferWidest_ == bufferNarrowest_;
    if (shaped_) {
        widest = shapeColumns_;
        uniform = shapeUniform_;
    } else if (!bufferCounted_) {
        const RowRun run = MeasureRowRun(buffer_.data(), buffer_.size(), buffer_.size(), RowQuoteChar(rule_.quote),
                                         rule_);
        widest = run.widestRow;
        uniform = run.uniform;
    }
    if (!WriteSegment(buffer_, bufferRows_, widest, uniform)) {
        return false;
    }
    buffer_.clear();
    bufferRows_ = 0;
    bufferCounted_ = true;
    return true;
}

bool ResultWriter::IndexSegment(int64_t offset, int64_t length, int64_t rows, int32_t widestRow, bool uniform,
                                std::optional<uint32_t> check)
{
    if (rows_ > std::numeric_limits<int32_t>::max() || length > std::numeric_limits<int32_t>::max()) {
        error_ = "The result holds more rows than a file can have.";
        file_.Discard();
        return false;
    }
    CSegmentOffset segment(static_cast<int32_t>(rows_ - rows + 1), offset);
    segment.widestRow = widestRow;
    segment.uniform = uniform;
    segment.lastRow = static_cast<int32_t>(rows_);
    segment.byteLength = static_cast<int32_t>(length);
    if (check) {
        segment.SetCheck(*check);
    }
    widest_ = std::max(widest_, segment.widestRow);
    index_.push_back(segment);
    return true;
}

bool ResultWriter::WriteSegment(std::string_view bytes, int64_t rows, int32_t widestRow, bool uniform,
                                PlainFileReader* source, int64_t sourceOffset, const LineEndTally* lineEnds,
                                std::optional<uint32_t> check)
{
    // A range copied from a plain file is the bytes read only while the file is unchanged, which its
    // commit checks. Its bytes are not read here: the caller may be reusing their memory meanwhile.
    const bool copied = source != nullptr && CopiesRange(bytes.size());
    if (!copied) {
        check = Crc32c(bytes);
    }
    if (!IndexSegment(offset_, static_cast<int64_t>(bytes.size()), rows, widestRow, uniform, check)) {
        return false;
    }
    // A range the buffer would take anyway goes from the bytes already read, not read again from the file.
    const bool written = copied ? file_.AppendRange(source->File(), sourceOffset, static_cast<int64_t>(bytes.size()))
                                : file_.Append(bytes);
    if (!written) {
        return false;
    }
    CountWrittenLineEnds(bytes, lineEnds);
    offset_ += static_cast<int64_t>(bytes.size());
    return true;
}

void ResultWriter::CountWrittenLineEnds(std::string_view bytes, const LineEndTally* lineEnds)
{
    if (!countLineEnds_) {
        return;
    }
    if (RecountsLineEnds(lineEnds)) {
        lineEndWalker_.CountRowEnds(bytes.data(), bytes.size(), lineEnds_);
        return;
    }
    lineEnds_ += *lineEnds;
}

bool ResultWriter::Commit(const std::stop_token& stop)
{
    if (!CloseSegment()) {
        return false;
    }
    if (shaped_ && index_.empty()) {
        index_.emplace_back(1, 0);
    }
    return file_.Commit(stop);
}

bool ResultWriter::FinishWrites()
{
    if (!CloseSegment() || !file_.FinishWrites()) {
        return false;
    }
    std::string().swap(buffer_);
    return true;
}

ResultFile ResultWriter::TakeResult(const std::string& lineEnding)
{
    ResultFile file;
    file.path = Path();
    file.rowsWritten = static_cast<int32_t>(std::min<int64_t>(rows_, std::numeric_limits<int32_t>::max()));
    file.columnCount = std::max(widest_, 1);
    file.lineEnding = lineEnding;
    file.index = std::move(index_);
    return file;
}
