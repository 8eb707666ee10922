// The row extraction engine's run: the rows to read, the row loop over them (one by one on the worker, or
// in pieces on the run's pool written back in file order), the counts and progress, and the end.
#include "operations/extract/extract_rows.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "engine/common/run_pool.h"
#include "engine/common/spare_shelf.h"
#include "engine/reading/row_walker.h"
#include "engine/writing/output_row.h"
#include "operations/extract/extract_rows_internal.h"

int64_t CountRangeRows(const IntRangeList& ranges)
{
    int64_t total = 0;
    for (const IntRange& r : ranges) {
        total += RangeCount(r);
    }
    return total;
}

namespace {

using extract_detail::RowTaker;

// Rows between two memory checks of a run that shows progress.
constexpr int64_t kMemoryCheckRows = 10000;

// The text a run reports when `rows` could not serve a row it asked for.
std::string RowsErrorOf(const SourceRows& rows)
{
    std::string error = rows.Error();
    return error.empty() ? "The source does not hold the rows asked for." : error;
}

// The rows of a run cut in pieces in file order: from a row of a range on, the rest of its segment of
// the index, never past the range's end (so that a piece's rows lie in the one segment its reader holds);
// rows past the index in pieces of kPieceRows.
class PieceCursor {
public:
    PieceCursor(const IntRangeList& ranges, const SegmentList& segments) : ranges_(ranges), segments_(segments)
    {
        SkipEmptyRanges();
    }
    bool More() const { return range_ < ranges_.size(); }
    IntRange Next()
    {
        const int32_t rangeLast = ranges_[range_].last;
        IntRange piece{next_, next_};
        const int32_t found = FindSegmentOfRowIn(segments_, next_);
        if (found < 0 || segments_[static_cast<size_t>(found)].lastRow < next_) {
            piece.last = static_cast<int32_t>(std::min<int64_t>(int64_t{next_} + kPieceRows - 1, rangeLast));
        } else {
            piece.last = std::min(segments_[static_cast<size_t>(found)].lastRow, rangeLast);
        }
        if (piece.last == rangeLast) {
            ++range_;
            SkipEmptyRanges();
        } else {
            next_ = piece.last + 1;
        }
        return piece;
    }

private:
    static constexpr int64_t kPieceRows = 65536;

    // Ranges running backwards hold no row to read (as the rows are read one by one).
    void SkipEmptyRanges()
    {
        while (More() && ranges_[range_].last < ranges_[range_].first) {
            ++range_;
        }
        if (More()) {
            next_ = ranges_[range_].first;
        }
    }

    const IntRangeList& ranges_;
    const SegmentList& segments_;
    size_t range_ = 0;
    int32_t next_ = 0;
};

// What a thread of the pool reads pieces with: a reader of the source's stored rows and a row taker.
struct ExtractLane {
    ExtractLane(const CFileExtractInfo& request, const ExtractSource& source, const StoredRowReaders& readers)
        : reader(readers.newRows()), rows(*reader, readers.replaceNullsWith), taker(request, source, unused)
    {
    }

    std::unique_ptr<StoredRows> reader;
    DocumentSourceRows rows;
    FilterErrorCounts unused{};
    RowTaker taker;
};

// The rows of one piece, read, filtered and composed on a thread of the pool, for the worker to write.
// The piece keeps its lane until its rows are written: rows written whole are the bytes its reader
// holds, not copies.
struct ExtractPiece {
    IntRange rows{};
    std::optional<ReaderShelf<ExtractLane>::Held> lane;
    // Rows written whole, in the lane's segment, each with whether it ends inside quotes (the writer then
    // closes them).
    struct AsRead {
        std::string_view bytes;
        bool endsInsideQuotes = false;
    };
    std::vector<AsRead> asRead;
    std::string out;               // rows composed, back to back, each with its line end as the writer ends it
    std::vector<size_t> ends;      // where each of them ends in `out`
    std::vector<int32_t> columns;  // each one's columns as the writer takes them
    FilterErrorCounts errors{};
    bool quoteAdded = false;
    int32_t lineBreakRow = 0;  // the row a convert cannot write; 0 for none
    bool stopped = false;
    std::string error;  // why a row could not be read

    void Reset(IntRange piece)
    {
        rows = piece;
        asRead.clear();
        out.clear();
        ends.clear();
        columns.clear();
        errors = {};
        quoteAdded = false;
        lineBreakRow = 0;
        stopped = false;
        error.clear();
    }
};

// One run of the engine: what it decided before the first row (the rows to read, the filter, how the
// output columns are written) and the row loop over them, one by one on the worker or in pieces on the
// run's pool.
class ExtractRun {
public:
    ExtractRun(CFileExtractInfo& request, const ExtractSource& source, SourceRows& rows, ResultWriter& writer,
               OperationContext& context, const StoredRowReaders* readers)
        : request_(request), source_(source), rows_(rows), writer_(writer), context_(context), readers_(readers),
          taker_(request, source, request.filterErrors), reportsProgress_(request.kind != kExtractSplitPart)
    {
        ResetCounts();
        PlanRows();
    }

    Outcome Run()
    {
        if (UsesPool()) {
            RunPieces();
        } else {
            for (const IntRange& range : rowRanges_) {
                if (range.last >= range.first && !ReadRange(range)) {
                    break;
                }
            }
        }
        if (end_) {
            return std::move(*end_);
        }
        return Finish();
    }

private:
    // ---- before the first row ----

    void ResetCounts()
    {
        request_.writtenRows = 0;
        request_.doneRows = 0;
        request_.previewRecordLimitReached = false;
        request_.previewFractionReached = false;
        request_.filterErrors = {};
        if (request_.lineEnding.empty()) {
            request_.lineEnding = "\r\n";
        }
    }

    // The row ranges (the header row first when asked for), their total and a preview's share of it.
    void PlanRows()
    {
        rowRanges_ = request_.rowRanges;
        if (request_.header && (rowRanges_.empty() || rowRanges_.front().first != 1)) {
            rowRanges_.insert(rowRanges_.begin(), IntRange{1, 1});
        }
        total_ = CountRangeRows(rowRanges_);
        request_.totalRows = static_cast<int32_t>(std::min<int64_t>(total_, std::numeric_limits<int32_t>::max()));
        previewLimit_ = request_.preview ? static_cast<int64_t>(static_cast<double>(total_) * request_.previewFraction)
                                         : 0;
        request_.previewRowLimit = static_cast<int32_t>(
            std::min<int64_t>(previewLimit_, std::numeric_limits<int32_t>::max()));
    }

    // Pieces on the pool when the run has threads to spread them over and the source's stored rows can
    // be read by several readers at once along a complete index; a preview (which stops at its share)
    // and a split part read one by one.
    bool UsesPool() const
    {
        return context_.Threads() > 1 && reportsProgress_ && !request_.preview && readers_ != nullptr &&
               readers_->newRows && readers_->index && readers_->index->scanComplete;
    }

    // ---- the row loop ----

    // Reads the rows of `range`; false when the run ends in it (end_ then holds a failure or a cancel;
    // without one a preview has seen its share).
    bool ReadRange(const IntRange& range)
    {
        if (!rows_.Seek(range.first)) {
            return Fail(RowsErrorOf(rows_));
        }
        for (int64_t r = range.first; r <= range.last; ++r) {
            if (context_.StopRequested()) {
                end_ = Outcome::Cancelled();
                return false;
            }
            if (!taker_.RequiredBytes().empty() && !(request_.header && r == 1)) {
                const int64_t skipped = PassOver(range.last - r + 1);
                if (skipped > 0) {
                    r += skipped;
                    if (PreviewShareSeen()) {
                        return false;
                    }
                    if (r > range.last) {
                        break;
                    }
                }
            }
            std::string_view row;
            if (!rows_.Next(row)) {
                return Fail(RowsErrorOf(rows_));
            }
            const int32_t rowNumber = static_cast<int32_t>(r);
            bool passed = true;
            if (taker_.Take(row, rowNumber, passed) && !WriteRow(taker_.Composed(), taker_.Columns())) {
                return false;
            }
            if (taker_.UnwritableLineBreak()) {
                // The run fails here, so the result with the broken row is never put in place.
                return Fail(ConvertLineBreakRefusal(rowNumber));
            }
            RowsDone(1);
            if (request_.preview && (PreviewRecordsWritten(passed) || PreviewShareSeen())) {
                return false;
            }
        }
        return true;
    }

    // Rows without the bytes the filter needs would not pass and cannot fail: they are counted as
    // examined without being split (a preview still stops at its share). At most `most` rows; returns
    // the rows passed over.
    int64_t PassOver(int64_t most)
    {
        if (request_.preview) {
            most = std::min(most, previewLimit_ - examined_);
        }
        const int64_t skipped = rows_.SkipRowsWithout(taker_.RequiredBytes(), most);
        if (skipped > 0) {
            RowsDone(skipped);
        }
        return skipped;
    }

    // Writes a composed row with `lineEnd` (the run's when not given; empty for a row that holds its own)
    // as the writer ends rows; `mayEndInsideQuotes` false for a row known not to. False when the write
    // failed.
    bool WriteRow(std::string_view row, int32_t columns, std::optional<std::string_view> lineEnd = std::nullopt,
                  bool mayEndInsideQuotes = true)
    {
        if (!writer_.AppendRow(row, lineEnd.value_or(request_.lineEnding), columns, mayEndInsideQuotes)) {
            return Fail(writer_.ErrorText());
        }
        ++request_.writtenRows;
        return true;
    }

    // ---- the rows in pieces on the pool ----

    // The pieces are read, filtered and composed on the pool's helpers, each with a reader of its own;
    // the worker takes them back in file order, writes their rows and counts them, so that the result,
    // the counts and the row a convert fails at are those of the rows read one by one.
    void RunPieces()
    {
        RunPool pool(context_.Threads(), context_.StopToken());
        const std::stop_token stop = pool.StopToken();
        ReaderShelf<ExtractLane> lanes(
            [this](bool) { return std::make_unique<ExtractLane>(request_, source_, *readers_); });
        PieceCursor cursor(rowRanges_, readers_->index->segments);
        // A piece for every thread and one more, so that the helpers read on while the worker writes.
        const auto inFlight = static_cast<size_t>(context_.Threads()) + 1;
        const InOrderEnd end = RunInOrder<ExtractPiece>(
            pool, inFlight,
            [&](size_t /*out*/) -> NextUnit<IntRange> {
                if (!cursor.More()) {
                    return std::nullopt;
                }
                return cursor.Next();
            },
            [this, &lanes, stop](IntRange rows, ExtractPiece& piece) {
                piece.lane.emplace(lanes.Take());
                ReadPiece(**piece.lane, rows, stop, piece);
            },
            [this](ExtractPiece& piece) {
                if (context_.StopRequested()) {
                    end_ = Outcome::Cancelled();
                    return false;
                }
                const bool written = WritePiece(piece);
                piece.lane.reset();
                return written;
            });
        if (end == InOrderEnd::kStopped) {
            end_ = Outcome::Cancelled();
        }
    }

    // A helper's unit: the rows of `rows` into `piece`, as ReadRange takes them (without a preview).
    void ReadPiece(ExtractLane& lane, IntRange rows, const std::stop_token& stop, ExtractPiece& piece) const
    {
        piece.Reset(rows);
        RowTaker& taker = lane.taker;
        taker.CountErrorsIn(piece.errors);
        taker.ClearFlags();
        if (!lane.rows.Seek(rows.first)) {
            piece.error = RowsErrorOf(lane.rows);
            return;
        }
        const std::string& required = taker.RequiredBytes();
        const char quote = RowQuoteChar(taker.OutputRule().quote);
        for (int64_t r = rows.first; r <= rows.last; ++r) {
            if (stop.stop_requested()) {
                piece.stopped = true;
                return;
            }
            if (!required.empty() && !(request_.header && r == 1)) {
                r += lane.rows.SkipRowsWithout(required, rows.last - r + 1);
                if (r > rows.last) {
                    break;
                }
            }
            std::string_view row;
            if (!lane.rows.Next(row)) {
                piece.error = RowsErrorOf(lane.rows);
                return;
            }
            bool passed = true;
            const bool write = taker.Take(row, static_cast<int32_t>(r), passed);
            if (write && taker.WritesRowsAsRead()) {
                piece.asRead.push_back({row, EndsInsideQuotes(row.data(), row.data() + row.size(), quote)});
            } else if (write) {
                const size_t rowStart = piece.out.size();
                piece.out.append(taker.Composed());
                AppendRowEnd(piece.out, rowStart, taker.OutputRule(), request_.lineEnding, true);
                piece.ends.push_back(piece.out.size());
                piece.columns.push_back(taker.Columns());
            }
            if (taker.UnwritableLineBreak()) {
                piece.lineBreakRow = static_cast<int32_t>(r);
                return;
            }
        }
        piece.quoteAdded = taker.QuoteAdded();
    }

    // The worker's part of a piece taken back in order: its rows written, its counts added. False when
    // the run ends at it.
    bool WritePiece(const ExtractPiece& piece)
    {
        if (piece.stopped) {
            end_ = Outcome::Cancelled();
            return false;
        }
        for (const ExtractPiece::AsRead& row : piece.asRead) {
            if (!WriteRow(row.bytes, 0, request_.lineEnding, row.endsInsideQuotes)) {
                return false;
            }
        }
        const std::string_view out = piece.out;
        size_t from = 0;
        for (size_t i = 0; i < piece.ends.size(); ++i) {
            // Each row holds its line end already.
            if (!WriteRow(out.substr(from, piece.ends[i] - from), piece.columns[i], std::string_view())) {
                return false;
            }
            from = piece.ends[i];
        }
        for (size_t code = 0; code < piece.errors.size(); ++code) {
            request_.filterErrors[code] += piece.errors[code];
        }
        if (!piece.error.empty()) {
            return Fail(piece.error);
        }
        if (piece.lineBreakRow != 0) {
            return Fail(ConvertLineBreakRefusal(piece.lineBreakRow));
        }
        quoteAdded_ = quoteAdded_ || piece.quoteAdded;
        RowsDone(RangeCount(piece.rows));
        return true;
    }

    // ---- counts ----

    // Counts `rows` examined rows; posts progress and watches memory.
    void RowsDone(int64_t rows)
    {
        request_.doneRows += static_cast<int32_t>(rows);
        examined_ += rows;
        if (!reportsProgress_) {
            return;
        }
        const int64_t done = request_.listRows + request_.doneRows;
        const int64_t all = request_.listRows + total_;
        const int64_t percent = done * 100 / std::max<int64_t>(all, 1);
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            context_.ReportProgress(done, all);
        }
        if (examined_ >= nextMemoryCheck_) {
            nextMemoryCheck_ = examined_ + kMemoryCheckRows;
            context_.CheckMemoryLimit();
        }
    }

    // A preview ends once it wrote its records (counted after a passing row) ...
    bool PreviewRecordsWritten(bool passed)
    {
        if (passed && request_.writtenRows >= request_.previewRecordLimit) {
            request_.previewRecordLimitReached = true;
            return true;
        }
        return false;
    }

    // ... or examined its share of the rows.
    bool PreviewShareSeen()
    {
        if (request_.preview && examined_ >= previewLimit_) {
            request_.previewFractionReached = true;
            return true;
        }
        return false;
    }

    // ---- the end ----

    Outcome Finish()
    {
        if (!writer_.Finish()) {
            return Outcome::Failed(writer_.ErrorText());
        }
        request_.resultColumns = taker_.OutputColumnCount();
        if (taker_.QuoteAdded() || quoteAdded_) {
            request_.rule.SetTextQualifier(std::string(1, '"'));
        }
        return Outcome::Completed();
    }

    bool Fail(std::string text)
    {
        end_ = Outcome::Failed(std::move(text));
        return false;
    }

    CFileExtractInfo& request_;
    const ExtractSource& source_;
    SourceRows& rows_;
    ResultWriter& writer_;
    OperationContext& context_;
    const StoredRowReaders* readers_;
    RowTaker taker_;  // the worker's, for the rows read one by one
    bool reportsProgress_ = true;
    bool quoteAdded_ = false;  // by a piece
    IntRangeList rowRanges_;
    int64_t total_ = 0;
    int64_t previewLimit_ = 0;
    int64_t examined_ = 0;
    int64_t lastPercent_ = -1;
    int64_t nextMemoryCheck_ = kMemoryCheckRows;
    std::optional<Outcome> end_;
};

}  // namespace

Outcome ExtractRows(CFileExtractInfo& request, const ExtractSource& source, SourceRows& rows, ResultWriter& writer,
                    OperationContext& context, const StoredRowReaders* readers)
{
    return ExtractRun(request, source, rows, writer, context, readers).Run();
}

std::string ConvertLineBreakRefusal(int64_t row)
{
    return "Row " + FormatWithThousands(row) +
           " holds a cell with a line break, which the chosen delimitation rule cannot write: it has no text "
           "qualifier, so the cell would be read back as several rows.\n\nNothing was written.";
}
