// The pass that joins matching rows: file 2's keys cut on the run's pool into the key table, file 1's
// rows joined with them (a window at a time, or in pieces of its index on the pool) and written in file
// order, then file 2's unmatched rows.
#include "operations/join_rows/join_rows_internal.h"

#include <algorithm>

#include "engine/common/run_pool.h"
#include "engine/reading/row_walker.h"
#include "engine/writing/output_row.h"
#include "operations/shared/walk_end.h"

namespace {

using join_rows_detail::kLookupFailed;
using join_rows_detail::kUnableToWrite;
using join_rows_detail::Separated;

constexpr const char* kRowsChanged = "A file being joined no longer holds the rows it was read with.";
constexpr int64_t kRowsPerCheck = 4096;

// How the cells of one input are split and written back.
struct InputShape {
    TokenizerRule tokenizer;
    char quote = 0;
    int32_t columns = 1;
    TokenizeMode mode = TokenizeMode::kCells;

    InputShape(const JoinInputFile& input)
        : tokenizer(MakeTokenizerRule(input.rule)), quote(QuoteCharOf(input.rule)), columns(std::max(1, input.columns)),
          // Fixed-width cells keep their blanks, so that a cell written again fills its column.
          mode(input.rule.type == kRuleFixedWidths ? TokenizeMode::kCellsRaw : TokenizeMode::kCells)
    {
    }
    bool Fixed() const { return tokenizer.kind == kRuleFixedWidths; }
    // The bytes a fixed-width row's widths cover; text past them belongs to no column.
    size_t CoveredWidth() const { return tokenizer.offsets.empty() ? 0 : tokenizer.offsets.back(); }
    // The text of a fixed-width row past its widths (empty for a row that ends within them).
    std::string_view PastWidths(std::string_view row) const
    {
        return row.size() > CoveredWidth() ? row.substr(CoveredWidth()) : std::string_view{};
    }
    uint32_t Width(int32_t column) const
    {
        const auto at = static_cast<size_t>(column - 1);
        return at < tokenizer.widths.size() ? tokenizer.widths[at] : 0;
    }
    int32_t Split(std::string_view row, std::vector<CellSpan>& spans) const { return SplitTo(row, columns, spans); }
    // The cells of columns 1..last only (enough for a key).
    int32_t SplitTo(std::string_view row, int32_t last, std::vector<CellSpan>& spans) const
    {
        return TokenizeRowSpans(row.data(), row.data() + row.size(), 1, last, tokenizer, spans, mode);
    }
};

// Where a segment of an input stands in its source's window (HoldSegment).
enum class SegmentHeld { kHeld, kMissing, kStopped };

// Reads `source` on until its window holds the bytes of `segment` whole, from its first byte (bytes
// before it, which no row of the index covers, are passed over); beforeRead() before each read, false
// to stop. kMissing when the file ends before them, a read fails or the window is already past them.
template <typename BeforeRead>
SegmentHeld HoldSegment(PlainFileReader& source, const CSegmentOffset& segment, BeforeRead& beforeRead)
{
    for (;;) {
        const int64_t at = source.WindowOffset();
        const auto size = static_cast<int64_t>(source.Window().size());
        if (segment.offset < at) {
            return SegmentHeld::kMissing;
        }
        if (segment.offset > at && size > 0) {
            source.Consume(static_cast<size_t>(std::min(segment.offset - at, size)));
            continue;
        }
        if (segment.offset == at && size >= segment.byteLength) {
            return SegmentHeld::kHeld;
        }
        if (source.WindowAtEnd()) {
            return SegmentHeld::kMissing;
        }
        if (!beforeRead()) {
            return SegmentHeld::kStopped;
        }
        if (!source.ReadMore()) {
            return SegmentHeld::kMissing;
        }
    }
}

// Walks the rows 1..input.rows of an input front to back through its row source (a plain file read
// from the start of its index's rows), a segment of its index at a time: each segment is checked as
// every reader checks one (its check, then the rows it holds) before any of its rows is served, so that
// bytes rewritten since the file was indexed never reach the result. onRow(row, offset, bytes) for each
// row, `bytes` without the line end; beforeRead() each time the source must read on and once at the end,
// before the bytes of the rows served are dropped. onRow and beforeRead return false to stop. An input
// that does not hold the rows its index names (or cannot be read) is a mismatch.
template <typename OnRow, typename BeforeRead>
WalkEnd WalkRows(PlainFileReader& source, const JoinInputFile& input, OnRow&& onRow, BeforeRead&& beforeRead)
{
    if (input.rows <= 0) {
        return WalkEnd::kDone;
    }
    source.Rewind();
    const char quote = RowQuoteChar(QuoteCharOf(input.rule));
    int32_t row = 0;
    std::string stored;  // a segment's bytes as they lie in the file, where the window holds them replaced
    for (const CSegmentOffset& segment : input.index) {
        if (segment.IsOpen() || segment.byteLength <= 0) {
            continue;
        }
        if (segment.firstRow != row + 1 || segment.lastRow < segment.firstRow || segment.lastRow > input.rows) {
            return WalkEnd::kIndexMismatch;
        }
        const SegmentHeld held = HoldSegment(source, segment, beforeRead);
        if (held != SegmentHeld::kHeld) {
            return held == SegmentHeld::kStopped ? WalkEnd::kStopped : WalkEnd::kIndexMismatch;
        }
        const char* const start = source.Window().data();
        const char* const end = start + segment.byteLength;
        if (!source.WindowHoldsSegment(segment, stored)) {
            return WalkEnd::kIndexMismatch;  // other bytes than the ones indexed
        }
        for (const char* p = start; p < end;) {
            const char* const rowEnd = FindRowEnd(p, end, quote);
            int lineEnd = 0;
            LineEndAt(rowEnd, end, lineEnd);
            // Only the file's last row may end without a line end: a segment whose last row runs to its end
            // lost the line end that closed it.
            if (++row > segment.lastRow || (lineEnd == 0 && row != input.rows)) {
                return WalkEnd::kIndexMismatch;
            }
            if (!onRow(row, segment.offset + (p - start), std::string_view(p, static_cast<size_t>(rowEnd - p)))) {
                return WalkEnd::kStopped;
            }
            p = rowEnd + lineEnd;
        }
        if (row != segment.lastRow) {
            return WalkEnd::kIndexMismatch;
        }
        source.Consume(static_cast<size_t>(segment.byteLength));
    }
    if (!beforeRead()) {
        return WalkEnd::kStopped;
    }
    return row == input.rows ? WalkEnd::kDone : WalkEnd::kIndexMismatch;
}

template <typename OnRow>
WalkEnd WalkRows(PlainFileReader& source, const JoinInputFile& input, OnRow&& onRow)
{
    return WalkRows(source, input, std::forward<OnRow>(onRow), [] { return true; });
}

// Appends one cell as the file held it: a quoted cell enclosed again (its inner quotes are still doubled),
// a fixed-width cell padded to its column.
void AppendCell(std::string& out, std::string_view row, const std::vector<CellSpan>& spans, int32_t met, int32_t column,
                const InputShape& shape, uint32_t width)
{
    const size_t before = out.size();
    const auto at = static_cast<size_t>(column - 1);
    if (column >= 1 && column <= met && at < spans.size()) {
        const CellSpan& span = spans[at];
        const std::string_view text = row.substr(span.offset, span.length);
        if (span.quoted && shape.quote != 0) {
            out += shape.quote;
            out += text;
            out += shape.quote;
        } else {
            out += text;
        }
    }
    if (width > 0 && out.size() - before < width) {
        out.append(width - (out.size() - before), ' ');
    }
}

class JoinRun {
public:
    JoinRun(FileInnerJoinInfo& request, const JoinInputFile& file1, const JoinInputFile& file2, PlainFileReader& rows1,
            const CParsingRule& resultRule, OperationContext& context)
        : request_(request), file1_(file1), file2_(file2), shape1_(file1), shape2_(file2), rows1_(rows1),
          rows2_(*file2.source), context_(context), resultRule_(MakeTokenizerRule(resultRule))
    {
        separator_ = Separated(file1.rule.type) ? file1.rule.GetSeparator() : std::string();
        for (int32_t c = 1; c <= shape2_.columns; ++c) {
            if (std::find(request.file2MatchColumns.begin(), request.file2MatchColumns.end(), c) ==
                request.file2MatchColumns.end()) {
                otherColumns_.push_back(c);
            }
        }
        for (int32_t c = 1; c <= shape1_.columns; ++c) {
            width1_ += shape1_.Fixed() ? shape1_.Width(c) : 0;
        }
        columns1_ = shape1_.columns;
        for (const int32_t c : otherColumns_) {
            emptyPart2_ += separator_;
            emptyPart2_.append(shape2_.Fixed() ? shape2_.Width(c) : 0, ' ');
        }
        total_ = int64_t{file2.rows} * (request.keepUnmatched2 ? 2 : 1) + file1.rows;
        quote1_ = RowQuoteChar(QuoteCharOf(file1.rule));
        for (const int32_t c : request.file1MatchColumns) {
            keyColumns1_ = std::max(keyColumns1_, c);
        }
        for (const int32_t c : request.file2MatchColumns) {
            keyColumns2_ = std::max(keyColumns2_, c);
        }
    }

    // Writes the joined rows into `writer`, or into the one `reopen` makes in its place when they are
    // written again; false when the run ended early, End() telling how.
    bool Run(ResultWriter& writer, const join_rows_detail::ReopenWriter& reopen)
    {
        writer_ = &writer;
        RunPool pool(context_.Threads(), context_.StopToken());
        pool_ = &pool;
        slices_.resize(static_cast<size_t>(pool.Threads()) * 4);
        if (!LoadKeys() || !WriteJoined()) {
            return false;
        }
        if (Widened()) {
            // A row of file 1 written holds more cells than file 1's count: every row is written again with
            // file 1 as wide as its widest row written, so that file 2's cells stay under their headers.
            // The rows written and the entries met are the same the second time.
            columns1_ = widest1_;
            request_.resultRows = 0;
            total_ += file1_.rows;
            request_.totalWork += file1_.rows;
            std::string error;
            writer_ = reopen(error);
            if (writer_ == nullptr) {
                return Stop(OutcomeKind::Failed, kUnableToWrite + error);
            }
            if (!WriteJoined()) {
                return false;
            }
        }
        return !request_.keepUnmatched2 || WriteUnmatched2();
    }

    // How a run that returned false ended: cancelled (a stop, or the memory watch: OutOfMemory()) or
    // failed with Text().
    OutcomeKind End() const { return end_; }
    const std::string& Text() const { return text_; }
    bool OutOfMemory() const { return outOfMemory_; }

private:
    bool Stop(OutcomeKind kind, std::string text = {})
    {
        end_ = kind;
        text_ = std::move(text);
        return false;
    }

    // Counts a visited row; false when the run is to stop (the reason in End()).
    bool Visit() { return VisitRows(1); }

    // True when a walk went through; otherwise false with End() telling how it ended.
    bool Walked(WalkEnd walked, bool hasStopped)
    {
        if (hasStopped || walked == WalkEnd::kStopped) {
            return false;
        }
        if (walked == WalkEnd::kIndexMismatch) {
            return Stop(OutcomeKind::Failed, kRowsChanged);
        }
        if (context_.StopRequested()) {
            return Stop(OutcomeKind::Cancelled);
        }
        return true;
    }

    // File 2's part of a result row: the non-match cells of a row of file 2, each after the separator (a
    // fixed-width cell padded to its column), then the cells of a separated row past file 2's column
    // count, in order. Gives the text of a fixed-width row past its widths, which goes at the end of the
    // result row (AppendJoined).
    std::string_view AppendOtherCells(std::string& out, std::string_view row, std::vector<CellSpan>& spans) const
    {
        if (shape2_.Fixed()) {
            const int32_t met = shape2_.Split(row, spans);
            for (const int32_t c : otherColumns_) {
                AppendCell(out, row, spans, met, c, shape2_, shape2_.Width(c));
            }
            return shape2_.PastWidths(row);
        }
        const int32_t met = shape2_.SplitTo(row, kMaxColumns, spans);
        for (const int32_t c : otherColumns_) {
            out += separator_;
            AppendCell(out, row, spans, met, c, shape2_, 0);
        }
        for (int32_t c = shape2_.columns + 1; c <= met; ++c) {
            out += separator_;
            AppendCell(out, row, spans, met, c, shape2_, 0);
        }
        return {};
    }

    // File 1's part of a result row: a row of file 1 as it stands, filled up to the columns file 1
    // brings (missing cells, or blanks up to the full width of a fixed-width row). A separated row with
    // more cells raises `widest` to its count (the rows are then written again, Run). Gives the text of a
    // fixed-width row past its widths, which goes at the end of the result row (AppendJoined).
    std::string_view AppendRow1(std::string& out, std::string_view row, std::vector<CellSpan>& spans,
                                int32_t& widest) const
    {
        if (shape1_.Fixed()) {
            const std::string_view covered = row.substr(0, std::min(row.size(), width1_));
            out += covered;
            out.append(width1_ - covered.size(), ' ');
            return row.substr(covered.size());
        }
        out += row;
        const int32_t met = row.empty() ? 0 : shape1_.SplitTo(row, columns1_ + 1, spans);
        if (met > columns1_) {
            widest = std::max(widest, TokenizeRowSpans(row.data(), row.data() + row.size(), 1, kMaxColumns,
                                                       shape1_.tokenizer, spans, TokenizeMode::kCount));
            return {};
        }
        for (int32_t c = std::max(met, 1); c < columns1_; ++c) {
            out += separator_;
        }
        return {};
    }

    // One result row (no line end): file 1's part, file 2's part (which starts with its separator), then
    // the text past the widths of a fixed-width row of file 1 and of file 2.
    static void AppendJoined(std::string& out, std::string_view part1, std::string_view part2, std::string_view past1,
                             std::string_view past2)
    {
        out += part1;
        out += part2;
        out += past1;
        out += past2;
    }

    // A row of file 1 was wider than the columns file 1 brings: what is joined now is written again.
    bool Widened() const { return widest1_ > columns1_; }

    bool Write(std::string_view part1, std::string_view part2, std::string_view past1 = {}, std::string_view past2 = {})
    {
        if (Widened()) {
            return true;  // the rows are written again
        }
        line_.clear();
        AppendJoined(line_, part1, part2, past1, past2);
        if (!writer_->AppendRow(line_, request_.lineEnding)) {
            return Stop(OutcomeKind::Failed, kUnableToWrite + writer_->ErrorText());
        }
        ++request_.resultRows;
        return true;
    }

    // One row of a batch: its number, where it lies and its bytes (no line end).
    struct BatchRow {
        int32_t row = 0;
        int64_t offset = 0;
        std::string_view bytes;
    };

    // A row of file 2 with a key, cut on the pool: its row in the batch and its key in the slice's keys.
    struct KeyedRow {
        size_t at = 0;
        size_t keyStart = 0;
        size_t keyLength = 0;
        uint64_t hash = 0;
    };

    // A part of a batch handled on one thread of the pool: rows [begin, end) of the batch. Cutting file
    // 2's keys it fills `keys` and `keyed`; joining file 1's rows, the rows written (with their line ends)
    // in `out`, ending at `rowEnds`, the entries met in `matched`, and `done`, the rows joined (fewer than
    // the slice's when its bytes reached their bound or a row of file 2 could not be read: `failed`).
    struct Slice {
        size_t begin = 0;
        size_t end = 0;
        std::string keys;
        std::vector<KeyedRow> keyed;
        std::string out;
        std::vector<uint32_t> rowEnds;
        std::vector<int64_t> matched;
        size_t done = 0;
        size_t bound = kSliceBytes;  // the bytes of `out` past which the worker joins the rest
        bool failed = false;
        int32_t widest1 = 0;  // the most cells of a separated row of file 1 joined past file 1's columns
        // The thread's own cells, parts and fetched row.
        std::vector<CellSpan> spans1;
        std::vector<CellSpan> spans2;
        std::string key;
        std::string part1;
        std::string part2;
        std::string fetched;
    };

    // Walks the rows of `input` through `source` a window at a time: the rows the window holds are handed to
    // onBatch() in batch_ before the window is read on.
    template <typename OnBatch>
    WalkEnd WalkBatches(PlainFileReader& source, const JoinInputFile& input, OnBatch&& onBatch)
    {
        batch_.clear();
        return WalkRows(
            source, input,
            [&](int32_t row, int64_t offset, std::string_view bytes) {
                batch_.push_back({row, offset, bytes});
                return true;
            },
            [&]() {
                const bool goOn = batch_.empty() || onBatch();
                batch_.clear();
                return goOn;
            });
    }

    // Cuts the batch into slices and runs unit(slice) for each on the pool; false (cancelled) when the
    // pool was stopped.
    template <typename Unit>
    bool RunSlices(Unit&& unit)
    {
        const size_t count = std::min(slices_.size(), (batch_.size() + kSliceRows - 1) / kSliceRows);
        const size_t per = (batch_.size() + count - 1) / count;
        for (size_t i = 0; i < count; ++i) {
            slices_[i].begin = std::min(batch_.size(), i * per);
            slices_[i].end = std::min(batch_.size(), (i + 1) * per);
        }
        sliceCount_ = count;
        if (!pool_->ForEach(count, [&](size_t i) { unit(slices_[i]); })) {
            return Stop(OutcomeKind::Cancelled);
        }
        return true;
    }

    // Counts `rows` visited rows: the stop request, the progress and the memory bound at every
    // kRowsPerCheck passed; false when the run is to stop (the reason in End()).
    bool VisitRows(size_t rows)
    {
        const int64_t before = request_.doneWork;
        request_.doneWork += static_cast<int64_t>(rows);
        if (before / kRowsPerCheck == request_.doneWork / kRowsPerCheck) {
            return true;
        }
        if (context_.StopRequested()) {
            return Stop(OutcomeKind::Cancelled);
        }
        context_.ReportProgress(request_.doneWork, total_);
        if (context_.CheckMemoryLimit() || context_.OutOfMemory()) {
            outOfMemory_ = true;
            return Stop(OutcomeKind::Cancelled);
        }
        return true;
    }

    // The keys of the slice's rows of file 2 (a thread of the pool).
    void CutKeys2(Slice& slice) const
    {
        slice.keys.clear();
        slice.keyed.clear();
        for (size_t i = slice.begin; i < slice.end; ++i) {
            const BatchRow& r = batch_[i];
            if ((r.row == 1 && request_.file2Header) || r.bytes.empty()) {
                continue;
            }
            const int32_t met = shape2_.SplitTo(r.bytes, keyColumns2_, slice.spans2);
            const size_t start = slice.keys.size();
            if (BuildJoinRowKey(r.bytes, slice.spans2, met, request_.file2MatchColumns, shape2_.quote,
                                request_.ignoreCase, slice.keys)) {
                const size_t length = slice.keys.size() - start;
                slice.keyed.push_back(
                    {i, start, length, JoinKeyTable::Hash(std::string_view(slice.keys).substr(start))});
            } else {
                slice.keys.resize(start);
            }
        }
    }

    // Reads file 2 into the key table: the keys cut on the pool a window at a time, entered in file order.
    bool LoadKeys()
    {
        request_.keyMap.clear();
        // A key holds at most its row's bytes and a length per match cell.
        const auto rows = static_cast<size_t>(std::max(file2_.rows, 0));
        size_t keyBytes = rows * sizeof(uint32_t) * request_.file2MatchColumns.size();
        for (const CSegmentOffset& segment : file2_.index) {
            keyBytes += static_cast<size_t>(std::max(segment.byteLength, 0));
        }
        // The memory watch sees the table only as it fills: the slots, filled at once, must fit under the
        // memory limit before they are made, and no more room is taken ahead than the limit leaves.
        const uint64_t left = context_.MemoryLeft();
        if (JoinKeyTable::SlotBytes(rows) > left) {
            outOfMemory_ = true;
            return Stop(OutcomeKind::Cancelled);
        }
        request_.keyMap.Reserve(rows, std::min(keyBytes, kMostKeyBytesReserved), pool_, left);
        request_.file2HeaderText.clear();
        pastWidths2Header_.clear();
        bool hasStopped = false;
        const WalkEnd walked = WalkBatches(rows2_, file2_, [&]() {
            if (batch_.front().row == 1 && request_.file2Header) {
                pastWidths2Header_ = AppendOtherCells(request_.file2HeaderText, batch_.front().bytes, spans2_);
            }
            if (!RunSlices([this](Slice& slice) { CutKeys2(slice); })) {
                hasStopped = true;
                return false;
            }
            // The slots of the keys a few ahead are fetched while a key is entered.
            constexpr size_t kFetchAhead = 16;
            for (size_t i = 0; i < sliceCount_; ++i) {
                const Slice& slice = slices_[i];
                for (size_t j = 0; j < slice.keyed.size(); ++j) {
                    if (j + kFetchAhead < slice.keyed.size()) {
                        request_.keyMap.PrefetchForAdd(slice.keyed[j + kFetchAhead].hash);
                    }
                    const KeyedRow& k = slice.keyed[j];
                    const BatchRow& r = batch_[k.at];
                    request_.keyMap.Add(std::string_view(slice.keys).substr(k.keyStart, k.keyLength), k.hash, r.offset,
                                        static_cast<int64_t>(r.bytes.size()));
                }
            }
            if (!VisitRows(batch_.size())) {
                hasStopped = true;
                return false;
            }
            return true;
        });
        if (!Walked(walked, hasStopped)) {
            if (end_ == OutcomeKind::Failed) {
                text_ = std::string(kLookupFailed) + "\n" + text_;
            }
            return false;
        }
        return true;
    }

    // Appends one result row and its line end to the slice.
    void AppendLine(Slice& slice, std::string_view part1, std::string_view part2, std::string_view past1 = {},
                    std::string_view past2 = {}) const
    {
        const size_t start = slice.out.size();
        AppendJoined(slice.out, part1, part2, past1, past2);
        AppendRowEnd(slice.out, start, resultRule_, request_.lineEnding);
        slice.rowEnds.push_back(static_cast<uint32_t>(slice.out.size()));
    }

    // Cuts the key of one row of file 1 into the slice's keys: the row's KeyedRow, or none when the row
    // has no key.
    bool CutKey1(const BatchRow& r, size_t at, Slice& slice) const
    {
        if ((r.row == 1 && request_.file1Header) || r.bytes.empty()) {
            return false;
        }
        const int32_t met = shape1_.SplitTo(r.bytes, keyColumns1_, slice.spans1);
        if (met <= 0) {
            return false;
        }
        const size_t start = slice.keys.size();
        if (!BuildJoinRowKey(r.bytes, slice.spans1, met, request_.file1MatchColumns, shape1_.quote, request_.ignoreCase,
                             slice.keys)) {
            slice.keys.resize(start);
            return false;
        }
        const size_t length = slice.keys.size() - start;
        slice.keyed.push_back({at, start, length, JoinKeyTable::Hash(std::string_view(slice.keys).substr(start))});
        return true;
    }

    // Joins one keyed row of file 1 into the slice; false when a row of file 2 could not be read
    // (`failed`) or the slice's bytes passed their bound before the row was whole.
    bool JoinRow(const std::vector<BatchRow>& rows, const KeyedRow& k, Slice& slice) const
    {
        const std::string_view bytes = rows[k.at].bytes;
        const int64_t entry = request_.keyMap.Find(std::string_view(slice.keys).substr(k.keyStart, k.keyLength),
                                                   k.hash);
        if (entry < 0 && !request_.keepUnmatched1) {
            return true;
        }
        slice.part1.clear();
        const std::string_view past1 = AppendRow1(slice.part1, bytes, slice.spans1, slice.widest1);
        if (entry < 0) {
            AppendLine(slice, slice.part1, emptyPart2_, past1);
            return true;
        }
        const bool whole = request_.keyMap.ForEachRow(entry, [&](const JoinKeyTable::RowRef& ref) {
            std::string_view other;
            if (!rows2_.BytesAt(ref.offset, ref.length, slice.fetched, other)) {
                slice.failed = true;
                return false;
            }
            slice.part2.clear();
            const std::string_view past2 = AppendOtherCells(slice.part2, other, slice.spans2);
            AppendLine(slice, slice.part1, slice.part2, past1, past2);
            return slice.out.size() <= slice.bound;
        });
        if (whole) {
            slice.matched.push_back(entry);
        }
        return whole;
    }

    // Joins the slice's rows of file 1 (a thread of the pool), up to the first that fails or passes the
    // slice's bound; the worker joins the rest. The keys of a group of rows are cut and their slots
    // fetched first, so that the lookups do not wait for memory one after another.
    void JoinSlice(const std::vector<BatchRow>& rows, Slice& slice) const
    {
        constexpr size_t kGroup = 32;
        slice.out.clear();
        slice.rowEnds.clear();
        slice.matched.clear();
        slice.failed = false;
        slice.widest1 = 0;
        slice.done = slice.begin;
        for (size_t group = slice.begin; group < slice.end; group += kGroup) {
            const size_t groupEnd = std::min(slice.end, group + kGroup);
            slice.keys.clear();
            slice.keyed.clear();
            for (size_t i = group; i < groupEnd; ++i) {
                if (CutKey1(rows[i], i, slice)) {
                    request_.keyMap.Prefetch(slice.keyed.back().hash);
                }
            }
            for (const KeyedRow& k : slice.keyed) {
                const size_t bytes = slice.out.size();
                const size_t written = slice.rowEnds.size();
                if (slice.out.size() > slice.bound || !JoinRow(rows, k, slice)) {
                    slice.out.resize(bytes);
                    slice.rowEnds.resize(written);
                    slice.done = k.at;
                    return;
                }
            }
            slice.done = groupEnd;
        }
    }

    // The rows of file 1 joined and written in file order: in pieces of whole segments of its index, each
    // read, cut and joined on the pool, when the run has threads and the index places every row; else a
    // window at a time.
    bool WriteJoined()
    {
        const std::vector<PieceSpan> pieces = PlanPieces();
        return pieces.empty() ? WriteJoinedInWindows() : WriteJoinedInPieces(pieces);
    }

    // The header row of the result, when the batch or piece starting at `first` starts at row 1 and
    // either file has a header; false when it could not be written.
    bool WriteHeader(const BatchRow& first, std::string& part1)
    {
        if (first.row != 1 || !(request_.file1Header || request_.file2Header)) {
            return true;
        }
        part1.clear();
        std::string_view past1;
        if (request_.file1Header) {
            past1 = AppendRow1(part1, first.bytes, spans1_, widest1_);
        } else {
            AppendEmptyPart1(part1);
        }
        return request_.file2Header ? Write(part1, request_.file2HeaderText, past1, pastWidths2Header_)
                                    : Write(part1, emptyPart2_, past1);
    }

    // Writes the rows a slice of `rows` joined and notes the entries it met, then joins here the rows it
    // left; false when the run is to stop (the reason in End()).
    bool WriteSlice(const std::vector<BatchRow>& rows, const Slice& slice, std::string& key, std::string& part1,
                    std::string& part2)
    {
        widest1_ = std::max(widest1_, slice.widest1);
        if (!Widened() && !writer_->AppendRowsEndingAt(slice.out, slice.rowEnds)) {
            return Stop(OutcomeKind::Failed, kUnableToWrite + writer_->ErrorText());
        }
        request_.resultRows += static_cast<int64_t>(slice.rowEnds.size());
        for (const int64_t entry : slice.matched) {
            request_.keyMap.SetMatched(entry);
        }
        // The rows the slice left: joined here, written as they come.
        for (size_t r = slice.done; r < slice.end; ++r) {
            if (!JoinRowHere(rows[r], key, part1, part2)) {
                return false;
            }
        }
        return true;
    }

    // The rows of file 1 read by the worker a window at a time, joined on the pool, written in file order.
    bool WriteJoinedInWindows()
    {
        std::string part1;
        std::string part2;
        std::string key;
        bool hasStopped = false;
        const WalkEnd walked = WalkBatches(rows1_, file1_, [&]() {
            if (!WriteHeader(batch_.front(), part1) || !RunSlices([this](Slice& slice) { JoinSlice(batch_, slice); })) {
                hasStopped = true;
                return false;
            }
            for (size_t i = 0; i < sliceCount_; ++i) {
                if (!WriteSlice(batch_, slices_[i], key, part1, part2)) {
                    hasStopped = true;
                    return false;
                }
            }
            if (!VisitRows(batch_.size())) {
                hasStopped = true;
                return false;
            }
            return true;
        });
        return Walked(walked, hasStopped);
    }

    // A piece of file 1: the segments [first, end) of its index, which lie back to back in the file.
    struct PieceSpan {
        size_t first = 0;
        size_t end = 0;
    };

    // File 1's pieces: runs of whole segments of its index of kPieceBytes or so (less for a small file). None (the rows
    // are then read front to back) when the run has no threads to spread them over, the file is not open or the index
    // does not place rows 1..rows one after another.
    std::vector<PieceSpan> PlanPieces() const
    {
        std::vector<PieceSpan> pieces;
        const RowIndex& index = file1_.index;
        if (pool_->Threads() < 2 || file1_.rows <= 0 || !rows1_.IsOpen()) {
            return pieces;
        }
        // Pieces of kPieceBytes, or smaller for a small file, so that each thread has a few.
        int64_t total = 0;
        for (const CSegmentOffset& segment : index) {
            total += segment.byteLength;
        }
        const int64_t least = std::clamp<int64_t>(total / (int64_t{pool_->Threads()} * 8), 1, kPieceBytes);
        int32_t next = 1;
        int64_t bytes = 0;
        for (size_t s = 0; s < index.size(); ++s) {
            const CSegmentOffset& segment = index[s];
            if (segment.IsOpen()) {
                continue;
            }
            if (segment.firstRow != next || segment.lastRow < segment.firstRow || segment.byteLength <= 0) {
                return {};
            }
            next = segment.lastRow + 1;
            const bool joins = !pieces.empty() && bytes < least &&
                               index[pieces.back().end - 1].EndOffset() == segment.offset && pieces.back().end == s;
            if (joins) {
                pieces.back().end = s + 1;
                bytes += segment.byteLength;
            } else {
                pieces.push_back({s, s + 1});
                bytes = segment.byteLength;
            }
        }
        if (next - 1 != file1_.rows) {
            return {};
        }
        return pieces;
    }

    // One piece of file 1 on a thread of the pool: its bytes, its rows and what its slice joined of them.
    struct JoinPiece {
        std::string bytes;  // the piece's bytes, as the reader serves them
        std::vector<BatchRow> rows;
        Slice slice;
        bool mismatch = false;  // the piece's segments do not hold the rows the index gives them
    };

    // Reads the piece `span` of file 1 and cuts it into rows, each segment to its own end, and joins them
    // (a thread of the pool).
    void ReadPiece(PieceSpan span, JoinPiece& piece) const
    {
        piece.rows.clear();
        piece.mismatch = false;
        piece.slice.begin = 0;
        piece.slice.end = 0;
        piece.slice.done = 0;
        piece.slice.out.clear();
        piece.slice.rowEnds.clear();
        piece.slice.matched.clear();
        const RowIndex& index = file1_.index;
        const int64_t begin = index[span.first].offset;
        std::string_view bytes;
        // Each segment checked on its bytes as stored: other bytes than the ones indexed are a mismatch.
        if (!rows1_.ReadSegmentsAt(&index[span.first], span.end - span.first, piece.bytes, bytes)) {
            piece.mismatch = true;
            return;
        }
        for (size_t s = span.first; s < span.end; ++s) {
            const CSegmentOffset& segment = index[s];
            const char* p = bytes.data() + (segment.offset - begin);
            const char* const segmentEnd = p + segment.byteLength;
            int32_t row = segment.firstRow;
            while (p < segmentEnd) {
                const char* const rowEnd = FindRowEnd(p, segmentEnd, quote1_);
                int lineEnd = 0;
                LineEndAt(rowEnd, segmentEnd, lineEnd);
                if (lineEnd == 0 && row != file1_.rows) {
                    piece.mismatch = true;  // only the file's last row may end without a line end
                    return;
                }
                piece.rows.push_back(
                    {row, begin + (p - bytes.data()), std::string_view(p, static_cast<size_t>(rowEnd - p))});
                p = rowEnd + lineEnd;
                ++row;
            }
            if (row != segment.lastRow + 1) {
                piece.mismatch = true;
                return;
            }
        }
        piece.slice.end = piece.rows.size();
        piece.slice.bound = kSliceBytes + bytes.size();
        JoinSlice(piece.rows, piece.slice);
    }

    // The pieces of file 1 read, cut and joined on the pool's threads, a few ahead of the worker, which
    // takes them back in file order, writes them, joins the rows a piece left and counts them.
    bool WriteJoinedInPieces(const std::vector<PieceSpan>& pieces)
    {
        const size_t inFlight = static_cast<size_t>(pool_->Threads()) + 1;
        std::string part1;
        std::string part2;
        std::string key;
        size_t next = 0;
        const InOrderEnd end = RunInOrder<JoinPiece>(
            *pool_, inFlight,
            [&](size_t /*out*/) -> NextUnit<PieceSpan> {
                if (next == pieces.size()) {
                    return std::nullopt;
                }
                return pieces[next++];
            },
            [this](PieceSpan span, JoinPiece& piece) { ReadPiece(span, piece); },
            [&](const JoinPiece& piece) {
                if (piece.mismatch) {
                    return Stop(OutcomeKind::Failed, kRowsChanged);
                }
                return WriteHeader(piece.rows.front(), part1) &&
                       WriteSlice(piece.rows, piece.slice, key, part1, part2) && VisitRows(piece.rows.size());
            });
        if (end == InOrderEnd::kStopped) {
            return Stop(OutcomeKind::Cancelled);
        }
        return end == InOrderEnd::kDone && Walked(WalkEnd::kDone, false);
    }

    // Joins one row of file 1 on the worker, writing each result row at once.
    bool JoinRowHere(const BatchRow& r, std::string& key, std::string& part1, std::string& part2)
    {
        if ((r.row == 1 && request_.file1Header) || r.bytes.empty()) {
            return true;
        }
        const int32_t met = shape1_.SplitTo(r.bytes, keyColumns1_, spans1_);
        key.clear();
        if (met <= 0 || !BuildJoinRowKey(r.bytes, spans1_, met, request_.file1MatchColumns, shape1_.quote,
                                         request_.ignoreCase, key)) {
            return true;
        }
        return WriteMatches(r.bytes, key, JoinKeyTable::Hash(key), part1, part2);
    }

    bool WriteMatches(std::string_view row, std::string_view key, uint64_t hash, std::string& part1, std::string& part2)
    {
        const int64_t entry = request_.keyMap.Find(key, hash);
        if (entry < 0 && !request_.keepUnmatched1) {
            return true;
        }
        part1.clear();
        const std::string_view past1 = AppendRow1(part1, row, spans1_, widest1_);
        if (entry < 0) {
            return Write(part1, emptyPart2_, past1);
        }
        const bool written = request_.keyMap.ForEachRow(entry, [&](const JoinKeyTable::RowRef& ref) {
            std::string_view other;
            if (!rows2_.BytesAt(ref.offset, ref.length, other)) {
                // A file cut shorter since it was walked is a changed file.
                std::string changed = file2_.read.ChangedText();
                return Stop(OutcomeKind::Failed,
                            changed.empty() ? std::string("A row of the file being joined could not be read again.")
                                            : std::move(changed));
            }
            part2.clear();
            const std::string_view past2 = AppendOtherCells(part2, other, spans2_);
            return Write(part1, part2, past1, past2);
        });
        if (written) {
            request_.keyMap.SetMatched(entry);
        }
        return written;
    }

    void AppendEmptyPart1(std::string& out) const
    {
        if (shape1_.Fixed()) {
            out.append(width1_, ' ');
            return;
        }
        for (int32_t c = 1; c < columns1_; ++c) {
            out += separator_;
        }
    }

    bool WriteUnmatched2()
    {
        std::string part1;
        std::string part2;
        std::string key;
        bool hasStopped = false;
        const WalkEnd walked = WalkRows(rows2_, file2_, [&](int32_t row, int64_t, std::string_view bytes) {
            if (!(row == 1 && request_.file2Header) && !bytes.empty()) {
                const int32_t met = shape2_.SplitTo(bytes, keyColumns2_, spans2_);
                key.clear();
                if (BuildJoinRowKey(bytes, spans2_, met, request_.file2MatchColumns, shape2_.quote, request_.ignoreCase,
                                    key)) {
                    const int64_t entry = request_.keyMap.Find(key);
                    if (entry >= 0 && !request_.keyMap.Matched(entry)) {
                        // File 1's columns, each match column holding file 2's value, built cell by cell.
                        part1.clear();
                        for (int32_t c = 1; c <= columns1_; ++c) {
                            if (c > 1) {
                                part1 += separator_;
                            }
                            const auto match = std::find(request_.file1MatchColumns.begin(),
                                                         request_.file1MatchColumns.end(), c);
                            const uint32_t width = shape1_.Fixed() ? shape1_.Width(c) : 0;
                            if (match == request_.file1MatchColumns.end()) {
                                part1.append(width, ' ');
                            } else {
                                const int32_t column = request_.file2MatchColumns[static_cast<size_t>(
                                    match - request_.file1MatchColumns.begin())];
                                AppendCell(part1, bytes, spans2_, met, column, shape2_, width);
                            }
                        }
                        part2.clear();
                        const std::string_view past2 = AppendOtherCells(part2, bytes, spans2_);
                        if (!Write(part1, part2, {}, past2)) {
                            hasStopped = true;
                            return false;
                        }
                    }
                }
            }
            if (!Visit()) {
                hasStopped = true;
                return false;
            }
            return true;
        });
        return Walked(walked, hasStopped);
    }

    // Rows a slice of a batch takes at the least, and the bytes it writes at the most (the worker joins
    // the rest of a slice that reaches them: a key that many rows of file 2 hold).
    static constexpr size_t kSliceRows = 256;
    static constexpr size_t kSliceBytes = size_t{1} << 20;
    // The room for file 2's keys made at the start at the most (more is made as they come).
    static constexpr size_t kMostKeyBytesReserved = size_t{1} << 30;
    // The bytes of file 1 a piece reads at the least (whole segments, so mostly a little more).
    static constexpr int64_t kPieceBytes = int64_t{1} << 20;

    FileInnerJoinInfo& request_;
    const JoinInputFile& file1_;
    const JoinInputFile& file2_;
    InputShape shape1_;
    InputShape shape2_;
    PlainFileReader& rows1_;
    PlainFileReader& rows2_;
    OperationContext& context_;
    TokenizerRule resultRule_;  // the result's rule, as the writer ends its rows under it
    ResultWriter* writer_ = nullptr;
    RunPool* pool_ = nullptr;
    std::vector<BatchRow> batch_;  // the rows of the window read
    std::vector<Slice> slices_;
    size_t sliceCount_ = 0;  // slices of the batch handled
    std::string separator_;
    std::vector<int32_t> otherColumns_;
    size_t width1_ = 0;
    // The columns file 1 brings to every result row: its column count, or its widest row written when
    // that is wider (then every row is written again).
    int32_t columns1_ = 1;
    int32_t widest1_ = 0;            // the most cells of a separated row of file 1 joined past columns1_
    std::string emptyPart2_;         // file 2's part of a row that matched none: its separator and empty cells
    std::string pastWidths2Header_;  // the text past the widths of file 2's fixed-width header row
    int64_t total_ = 0;
    std::vector<CellSpan> spans1_;
    std::vector<CellSpan> spans2_;
    int32_t keyColumns1_ = 1;  // the last match column of each file: rows are split that far for a key
    int32_t keyColumns2_ = 1;
    char quote1_ = 0;  // the quote character file 1's rows are cut with
    std::string line_;
    OutcomeKind end_ = OutcomeKind::Completed;
    std::string text_;
    bool outOfMemory_ = false;
};

}  // namespace

bool join_rows_detail::WriteJoinedRows(FileInnerJoinInfo& request, const JoinInputFile& file1,
                                       const JoinInputFile& file2, PlainFileReader& rows1,
                                       const CParsingRule& resultRule, OperationContext& context, ResultWriter& writer,
                                       const ReopenWriter& reopen, JoinPassEnd& end)
{
    JoinRun run(request, file1, file2, rows1, resultRule, context);
    if (run.Run(writer, reopen)) {
        return true;
    }
    end.kind = run.End();
    end.text = run.Text();
    end.outOfMemory = run.OutOfMemory();
    return false;
}

bool BuildJoinRowKey(std::string_view row, const std::vector<CellSpan>& spans, int32_t cellsMet,
                     const std::vector<int32_t>& columns, char quote, bool ignoreCase, std::string& key)
{
    bool anyText = false;
    std::string unescaped;
    for (const int32_t column : columns) {
        const auto at = static_cast<size_t>(column - 1);
        if (column < 1 || column > cellsMet || at >= spans.size()) {
            return false;
        }
        std::string_view text = row.substr(spans[at].offset, spans[at].length);
        if (spans[at].quoted && quote != 0 && text.find(quote) != std::string_view::npos) {
            UnescapeQuotes(text, quote, unescaped);
            text = unescaped;
        }
        const size_t first = text.find_first_not_of(' ');
        text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
        text = text.substr(0, text.find_last_not_of(' ') + 1);
        const auto length = static_cast<uint32_t>(text.size());
        key.append(reinterpret_cast<const char*>(&length), sizeof length);
        const size_t start = key.size();
        key += text;
        if (ignoreCase) {
            for (size_t i = start; i < key.size(); ++i) {
                if (key[i] >= 'A' && key[i] <= 'Z') {
                    key[i] = static_cast<char>(key[i] + ('a' - 'A'));
                }
            }
        }
        anyText = anyText || length > 0;
    }
    return anyText;
}
