// Find and replace, the worker body: walks the request's region through a row source, finds, counts or
// replaces cell by cell, and passes over or counts from the file's bytes the rows that hold no edit.
#include "engine/document/thrown_failure.h"
#include "engine/in_grid/find_replace.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stop_token>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/common/run_pool.h"
#include "engine/common/spare_shelf.h"
#include "engine/common/string_utils.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/literal_probe.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/reading/row_source.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/stored_rows.h"
#include "engine/reading/tokenizer.h"
#include "engine/writing/result_writer.h"

namespace {

// Whether the row [begin, end) holds at most `most` bytes equal to `separator`.
bool AtMostBytes(const char* begin, const char* end, char separator, int32_t most)
{
    int64_t seen = 0;
    const char* p = begin;
#if defined(__SSE2__)
    // Sixteen counters of one byte each, summed before any can pass 255.
    const __m128i wanted = _mm_set1_epi8(separator);
    while (end - p >= 16) {
        __m128i counts = _mm_setzero_si128();
        for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, wanted));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        seen += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
        if (seen > most) {
            return false;
        }
    }
#endif
    for (; p < end; ++p) {
        seen += *p == separator ? 1 : 0;
    }
    return seen <= most;
}

// The qualifier whose doubled form cells hold, or 0.
char StoredQualifier(const CParsingRule& rule)
{
    return CellQuoting::ForRule(rule).qualifier;
}

// The search of one run: the request being worked on and what the walk keeps between rows.
class FindRun {
public:
    // `doc` names the document's overlay and index.
    FindRun(FindRequest& request, RowSource& rows, OperationContext& context, const DocumentFacts& doc,
            const FindCellWriter& write)
        : request_(request), rows_(rows), context_(context), doc_(doc), write_(write),
          qualifier_(StoredQualifier(doc.rule)), matcher_(ShownFindText(request.findText, qualifier_),
                                                          request.ignoreCase, request.wholeCell, request.useWildcards),
          replacement_(StoredFindText(request.replaceWithBlank ? std::string() : request.replaceText, qualifier_)),
          shownReplacement_(ShownFindText(request.replaceWithBlank ? std::string() : request.replaceText, qualifier_)),
          probe_(matcher_.Literal(), matcher_.IgnoreCase(), doc.replacement)
    {
    }

    Outcome Run();

private:
    enum class Step { kGoOn, kFound, kStop };

    bool SingleFindDone() const { return request_.found && !request_.countOccurrences; }
    bool Counting() const { return request_.countOccurrences || request_.mode == FIND_MODE_REPLACE_ALL; }
    bool ByteSearchPossible() const;
    // Counting only, over rows without an edit: whether a row holding a candidate is counted from its
    // bytes (CountFromBytes) rather than read as a row view.
    bool CountsFromBytes(bool startRow) const
    {
        return byteSearch_ && !startRow && request_.countOccurrences && request_.mode == FIND_MODE_FIND;
    }
    // Whether every place of the literal in the bytes of a row no wider than coveredColumns_ is a match
    // in a searched cell (see CountRunBytes).
    bool PlacesAreMatches();
    // Whether the row [start, end) has at most coveredColumns_ fields, judged by its separators alone.
    bool NarrowEnough(const char* start, const char* end) const
    {
        return separator_ == 0 || AtMostBytes(start, end, separator_, coveredColumns_ - 1);
    }
    // What counts matches from the file's bytes on one thread: its reader of the file rows (the rows
    // counted hold no edit and grid rows are file rows) and a row's cells.
    struct ByteCounter {
        ByteCounter(const CellMatcher& cells, const DocumentReadView& view) : rows(view), matcher(cells) {}
        StoredRows rows;
        CellMatcher matcher;
        std::vector<CellSpan> spans;
        ShownCell shown;
    };
    // What counting a stretch of rows gave.
    struct CountedRows {
        int64_t matches = 0;
        int64_t rows = 0;  // rows passed
        RowSource::Status status = RowSource::Status::kOk;
    };
    // Counts the matches in rows `row`..`last` (none of them edited) from the file's bytes, in stretches
    // of a few segments on a pool of the run's threads, taken back in row order. `row` receives the row
    // after the last one passed. kGoOn; kStop when stopped or when a reader stopped (`ended` tells what
    // it met).
    Step CountFromBytes(int32_t& row, int32_t last, RowSource::Status& ended);
    // The last row of the stretch that starts at `first`: the end of the few segments from there.
    int32_t StretchEnd(int32_t first, int32_t last) const;
    // A counter with a reader of its own.
    std::unique_ptr<ByteCounter> MakeCounter();
    // Counts rows `first`..`last` through `counter`'s reader: only rows where the literal turns up are
    // split into cells. Polls `stop` between segments.
    CountedRows CountRows(ByteCounter& counter, int32_t first, int32_t last, const std::stop_token& stop) const;
    // The matches in one run of whole rows.
    int64_t CountRunBytes(ByteCounter& counter, const StoredRun& run) const;
    // The matches in the searched cells of one row's bytes [start, rowEnd) (its line end left off). `hit` is
    // where the literal first turns up at or after `start` in the bytes up to `bytesEnd`: a cell that
    // ends before the literal's next place holds no match and is passed over.
    int64_t CountRowBytes(ByteCounter& counter, const char* start, const char* rowEnd, const char* hit,
                          const char* bytesEnd) const;
    Step SearchRange(IntRange range, bool startRange);
    // What PassRowsFromBytes did: nothing (the row is to be searched cell by cell), passed rows (`row`
    // moved past them), or ended the search of the range.
    enum class Passed { kNothing, kRows, kEnded };
    // The rows from `row` on, up to the next row with an edit, that need no cell-by-cell search: counted
    // from their bytes, or passed over when their bytes do not hold the literal. `ended` receives the
    // step the range ends with when kEnded.
    Passed PassRowsFromBytes(int32_t& row, int32_t high, bool startRow, Step& ended);
    // The last row of `row`..`high` before the next row holding an edit (row - 1 when `row` holds one).
    int32_t LastUneditedRow(int32_t row, int32_t high) const;
    // Searches the cells of one row; `startRow` when it is the row of the start position.
    void SearchRowCells(const RowView& view, bool startRow);
    // Searches one cell from byte `from`; true when a single find stops here.
    bool SearchCell(const CellView& cell, int32_t column, int32_t row, size_t from);
    void RowDone(int32_t row, int64_t rows);
    bool WatchMemory(int64_t cells);
    Outcome Stopped();
    Outcome ReadFailed() const;
    std::unique_ptr<FindReport> Report() const;

    FindRequest& request_;
    RowSource& rows_;
    OperationContext& context_;
    const DocumentFacts& doc_;
    const FindCellWriter& write_;
    char qualifier_;
    CellMatcher matcher_;      // the find text as cells show it
    std::string replacement_;  // the replacement in the stored form of cells
    std::string shownReplacement_;
    std::string newText_;
    std::string replaced_;  // a cell as shown with its matches replaced
    ShownCell shown_;
    ReaderShelf<ByteCounter> counters_{[this](bool) { return MakeCounter(); }};
    LiteralProbe probe_;  // where the literal may start in the file's bytes
    bool byteSearch_ = false;
    bool literalOnly_ = false;  // a match is the literal itself (no wildcards, not the whole cell)
    bool placesAreMatches_ = false;
    int32_t coveredColumns_ = 0;  // columns 1..coveredColumns_ are all searched
    // The first byte of the separator (0 for a rule that does not split rows into fields).
    char separator_ = 0;
    // The segments' widest rows are counted by the scan, so a run's widest row is known.
    bool widestKnown_ = false;
    int32_t firstColumn_ = 1;
    int32_t lastColumn_ = 0;
    int64_t rowsSinceWatch_ = 0;
    int64_t cellsSinceWatch_ = 0;
};

// The memory watch runs after this many rows or cells read, whichever comes first.
constexpr int64_t kWatchRows = 10000;
constexpr int64_t kWatchCells = 1000000;

bool FindRun::ByteSearchPossible() const
{
    // The file's bytes hold a qualifier of a well-formed cell doubled and a lone one as it stands: a text
    // holding one has no single form in them to look for.
    if (request_.searchKind != FIND_KIND_TEXT || matcher_.Literal().empty() ||
        (qualifier_ != 0 && matcher_.Literal().find(qualifier_) != std::string::npos)) {
        return false;
    }
    return !doc_.overlay->MapActive() && !doc_.overlay->HasTransformations();
}

bool FindRun::PlacesAreMatches()
{
    if (!byteSearch_ || !literalOnly_ || !request_.countOccurrences || request_.mode != FIND_MODE_FIND) {
        return false;
    }
    const TokenizerRule rule = MakeTokenizerRule(doc_.rule);
    if (rule.kind == kRuleFixedWidths) {
        return false;  // cells are cut at fixed places and lose their trailing blanks
    }
    if (rule.separator.empty() && (firstColumn_ != 1 || lastColumn_ != 1)) {
        return false;  // a row not split is one cell only when column 1 alone is asked for
    }
    separator_ = rule.separator.empty() ? '\0' : rule.separator[0];
    // A cell is a run of the row's bytes; the bytes between cells are separators, qualifiers and line
    // ends. A literal without any of them can only lie inside one cell, and its places in the row are
    // the places a walk of each cell finds (a place in one cell ends before the next cell starts).
    std::string between = rule.separator + "\r\n";
    if (rule.quote != 0) {
        between += rule.quote;
    }
    if (rows_.RowQuote() != 0) {
        between += rows_.RowQuote();
    }
    for (const char c : matcher_.Literal()) {
        const char other = request_.ignoreCase && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (between.find(c) != std::string::npos || between.find(other) != std::string::npos) {
            return false;
        }
    }
    // Every cell of a row must be searched: the columns cover 1 to the row's width. A file taken as
    // uniform has its rows' columns uncounted, so a row wider than the grid may turn up in any run.
    widestKnown_ = doc_.index->countColumnsWhileScanning && !doc_.fileIndex->ColumnLimitReached();
    IntRangeList columns;
    for (const IntRange& range : request_.columnRanges) {
        columns.push_back({std::min(range.first, range.last), std::max(range.first, range.last)});
    }
    std::sort(columns.begin(), columns.end(), [](const IntRange& a, const IntRange& b) { return a.first < b.first; });
    int32_t reached = 0;
    for (const IntRange& range : columns) {
        if (range.first <= reached) {
            return false;  // a column named twice is searched twice, its matches counted twice
        }
        if (range.first == coveredColumns_ + 1) {
            coveredColumns_ = range.last;
        }
        reached = range.last;
    }
    return coveredColumns_ >= 1;
}

std::unique_ptr<FindReport> FindRun::Report() const
{
    auto report = std::make_unique<FindReport>();
    report->request = request_;
    report->outOfMemory = context_.OutOfMemory();
    return report;
}

Outcome FindRun::Stopped()
{
    return Outcome::Cancelled(context_.OutOfMemory() ? kMemoryLimitReachedMessage : "", Report());
}

Outcome FindRun::ReadFailed() const
{
    return Outcome::Failed("The file could not be read.", Report());
}

bool FindRun::WatchMemory(int64_t cells)
{
    ++rowsSinceWatch_;
    cellsSinceWatch_ += cells;
    if (rowsSinceWatch_ >= kWatchRows || cellsSinceWatch_ >= kWatchCells) {
        rowsSinceWatch_ = 0;
        cellsSinceWatch_ = 0;
        context_.CheckMemoryLimit();
    }
    return !context_.StopRequested();
}

void FindRun::RowDone(int32_t row, int64_t rows)
{
    if (row != request_.lastRowCounted) {
        request_.lastRowCounted = row;
        request_.rowsSearched += rows;
        if (request_.rowsToSearch > 0 && context_.ReportProgress(request_.rowsSearched, request_.rowsToSearch)) {
            request_.percent = context_.LastPercent();
        }
    }
}

Outcome FindRun::Run()
{
    request_.found = false;
    if (request_.rowsToSearch <= 0) {
        request_.rowsToSearch = CountRangeRowsOf(request_.rowRanges);
    }
    context_.ReportProgress(request_.rowsSearched, request_.rowsToSearch);
    if (request_.columnRanges.empty() || request_.rowRanges.empty()) {
        return Outcome::Completed(Report());
    }
    firstColumn_ = INT32_MAX;
    for (const IntRange& range : request_.columnRanges) {
        firstColumn_ = std::min({firstColumn_, range.first, range.last});
        lastColumn_ = std::max({lastColumn_, range.first, range.last});
    }
    rows_.SetColumns(firstColumn_, lastColumn_);
    byteSearch_ = ByteSearchPossible();
    literalOnly_ = !request_.useWildcards && !request_.wholeCell;
    placesAreMatches_ = PlacesAreMatches();

    bool startPending = request_.mode == FIND_MODE_NEXT || request_.startAtPosition;
    for (const IntRange& range : request_.rowRanges) {
        if (SingleFindDone()) {
            return Outcome::Completed(Report());
        }
        if (context_.StopRequested()) {
            return Stopped();
        }
        if (startPending) {
            const int32_t low = std::min(range.first, range.last);
            const int32_t high = std::max(range.first, range.last);
            if (request_.position.row < low || request_.position.row > high) {
                continue;
            }
        }
        const Step step = SearchRange(range, startPending);
        startPending = false;
        if (step == Step::kStop) {
            if (context_.StopRequested()) {
                return Stopped();
            }
            return ReadFailed();
        }
    }
    if (!request_.found || request_.countOccurrences) {
        context_.ReportProgress(1, 1);
        request_.percent = 100;
    }
    return Outcome::Completed(Report());
}

int32_t FindRun::LastUneditedRow(int32_t row, int32_t high) const
{
    const EditOverlay::Reader overlay = doc_.overlay->Read();
    const std::optional<int32_t> edited = overlay.Cells().NextRowWithCells(row);
    return edited && *edited <= high ? *edited - 1 : high;
}

FindRun::Step FindRun::SearchRange(IntRange range, bool startRange)
{
    const int32_t low = std::min(range.first, range.last);
    const int32_t high = std::max(range.first, range.last);
    int32_t row = startRange ? request_.position.row : low;
    bool startRow = startRange;
    RowView view;
    while (row <= high) {
        if (context_.StopRequested()) {
            return Step::kStop;
        }
        if (rows_.Position() != row) {
            rows_.Seek(row);
        }
        Step ended = Step::kGoOn;
        const Passed passed = PassRowsFromBytes(row, high, startRow, ended);
        if (passed == Passed::kEnded) {
            return ended;
        }
        if (passed == Passed::kRows) {
            continue;
        }
        if (!rows_.Next(view)) {
            return rows_.Last() == RowSource::Status::kEnd ? Step::kGoOn : Step::kStop;
        }
        SearchRowCells(view, startRow);
        startRow = false;
        RowDone(row, 1);
        if (SingleFindDone()) {
            return Step::kFound;
        }
        if (!WatchMemory(view.LastColumn() - view.FirstColumn() + 1)) {
            return Step::kStop;
        }
        ++row;
    }
    return Step::kGoOn;
}

FindRun::Passed FindRun::PassRowsFromBytes(int32_t& row, int32_t high, bool startRow, Step& ended)
{
    if (CountsFromBytes(startRow)) {
        const int32_t last = LastUneditedRow(row, high);
        if (last >= row) {
            RowSource::Status status = RowSource::Status::kOk;
            if (CountFromBytes(row, last, status) == Step::kStop) {
                ended = status == RowSource::Status::kEnd && !context_.StopRequested() ? Step::kGoOn : Step::kStop;
                return Passed::kEnded;
            }
            return Passed::kRows;
        }
    }
    if (!byteSearch_ || startRow) {
        return Passed::kNothing;
    }
    // Pass over the rows whose bytes do not hold the literal, up to the next row with an edit.
    const int32_t last = LastUneditedRow(row, high);
    if (last < row) {
        return Passed::kNothing;
    }
    const int64_t skipped = rows_.SkipRowsWithout(
        last, [this](const char* begin, const char* end) { return probe_.Find(begin, end, false); }, probe_.Size());
    if (rows_.Last() != RowSource::Status::kOk) {
        ended = rows_.Last() == RowSource::Status::kEnd ? Step::kGoOn : Step::kStop;
        return Passed::kEnded;
    }
    if (skipped <= 0) {
        return Passed::kNothing;
    }
    row += static_cast<int32_t>(skipped);
    RowDone(row - 1, skipped);
    rowsSinceWatch_ += skipped - 1;
    if (!WatchMemory(0)) {
        ended = Step::kStop;
        return Passed::kEnded;
    }
    return Passed::kRows;
}

// Segments a stretch of the count covers: one would keep the segment probe (SkipToCandidate) from
// passing over segments without a candidate unread; many would leave threads idle on a small file.
constexpr int32_t kStretchSegments = 4;
// Rows a stretch covers where the index has no segment for its first row.
constexpr int32_t kStretchRows = 65536;

int32_t FindRun::StretchEnd(int32_t first, int32_t last) const
{
    int32_t end = first - 1;
    const SegmentList& segments = doc_.index->segments;
    int32_t index = FindSegmentOfRow(segments, first);
    for (int32_t i = 0; i < kStretchSegments && end < last; ++i, ++index) {
        if (index < 0 || static_cast<size_t>(index) >= segments.size() ||
            segments[static_cast<size_t>(index)].lastRow <= end) {
            break;
        }
        end = segments[static_cast<size_t>(index)].lastRow;
    }
    if (end < first) {
        end = static_cast<int32_t>(std::min<int64_t>(int64_t{first} + kStretchRows - 1, last));
    }
    return std::min(end, last);
}

std::unique_ptr<FindRun::ByteCounter> FindRun::MakeCounter()
{
    return std::make_unique<ByteCounter>(matcher_, rows_.ReadView());
}

FindRun::Step FindRun::CountFromBytes(int32_t& row, int32_t last, RowSource::Status& ended)
{
    RunPool pool(context_.Threads(), context_.StopToken());
    const bool onWorker = pool.Inline();
    const std::stop_token stop = pool.StopToken();
    // Enough stretches handed out to keep every helper busy, and no more (each holds its reader).
    const size_t lookahead = static_cast<size_t>(pool.Threads()) + 2;
    int32_t next = row;  // the first row not handed out
    const InOrderEnd end = RunInOrder<CountedRows>(
        pool, lookahead,
        [&](size_t /*out*/) -> NextUnit<IntRange> {
            if (next > last) {
                return std::nullopt;
            }
            const IntRange stretch{next, StretchEnd(next, last)};
            next = stretch.last + 1;
            return stretch;
        },
        [this, onWorker, stop](IntRange stretch, CountedRows& counted) {
            counted = CountRows(*counters_.Take(onWorker), stretch.first, stretch.last, stop);
        },
        [&](const CountedRows& counted) {
            request_.matchCount += counted.matches;
            if (counted.rows > 0) {
                row += static_cast<int32_t>(counted.rows);
                RowDone(row - 1, counted.rows);
                rowsSinceWatch_ += counted.rows - 1;
                if (!WatchMemory(counted.rows * (lastColumn_ - firstColumn_ + 1))) {
                    return false;
                }
            }
            if (counted.status != RowSource::Status::kOk) {
                ended = counted.status;
                return false;
            }
            return true;
        });
    return end == InOrderEnd::kDone ? Step::kGoOn : Step::kStop;
}

FindRun::CountedRows FindRun::CountRows(ByteCounter& counter, int32_t first, int32_t last,
                                        const std::stop_token& stop) const
{
    CountedRows counted;
    StoredRows& rows = counter.rows;
    if (rows.Position() != first) {
        rows.Seek(first);
    }
    const auto finder = [this](const char* begin, const char* end) { return probe_.Find(begin, end, false); };
    while (rows.Position() <= last) {
        if (stop.stop_requested()) {
            counted.status = RowSource::Status::kReadFailed;
            return counted;
        }
        // Pass over the rows whose bytes do not hold the literal, then count the rest of the segment.
        const int64_t skipped = rows.SkipToCandidate(last, finder, probe_.Size());
        if (rows.Last() != RowSource::Status::kOk) {
            counted.status = rows.Last();
            return counted;
        }
        counted.rows += skipped;
        if (skipped > 0) {
            continue;
        }
        StoredRun run;
        if (!rows.NextRun(last, run)) {
            counted.status = rows.Last();
            return counted;
        }
        counted.matches += CountRunBytes(counter, run);
        counted.rows += run.rows;
    }
    return counted;
}

// A candidate further ahead than this is reached by counting row ends in blocks; nearer ones row by row.
constexpr ptrdiff_t kRowByRowReach = 512;

int64_t FindRun::CountRunBytes(ByteCounter& counter, const StoredRun& run) const
{
    int64_t matches = 0;
    const char quote = counter.rows.RowQuote();
    const char* p = run.bytes.data();
    const char* const end = p + run.bytes.size();
    if (placesAreMatches_ && widestKnown_ && run.widestRow <= coveredColumns_) {
        // Each place of the literal is a match (PlacesAreMatches): no row needs to be found or split.
        for (const char* at = probe_.Find(p, end, false); at < end; at = probe_.Find(at + probe_.Size(), end, false)) {
            ++matches;
        }
        return matches;
    }
    // `hit`: the literal's first place at or after `p`.
    for (const char* hit = probe_.Find(p, end, false); hit < end;) {
        if (hit - p > kRowByRowReach) {
            RowWalker walker(quote);
            LineEndTally tally;
            walker.CountRowEnds(p, static_cast<size_t>(hit - p), tally);
            p += walker.LastRowEndOffset();
        }
        // Row by row to the row the candidate starts in.
        for (;;) {
            const char* const rowEnd = FindRowEnd(p, end, quote);
            int lineEndLength = 0;
            LineEndAt(rowEnd, end, lineEndLength);
            const char* const next = rowEnd + lineEndLength;
            if (next > hit) {
                if (placesAreMatches_ && NarrowEnough(p, rowEnd)) {
                    // Each place of the literal in the row is a match; none crosses the row's end, so
                    // the first place past the row lies in a later row.
                    do {
                        ++matches;
                        hit = probe_.Find(hit + probe_.Size(), end, false);
                    } while (hit < rowEnd);
                } else {
                    matches += CountRowBytes(counter, p, rowEnd, hit, end);
                    hit = probe_.Find(next, end, false);
                }
                p = next;
                break;
            }
            p = next;
        }
    }
    return matches;
}

int64_t FindRun::CountRowBytes(ByteCounter& counter, const char* start, const char* rowEnd, const char* hit,
                               const char* bytesEnd) const
{
    int64_t matches = 0;
    counter.rows.FileCellSpans(start, rowEnd, firstColumn_, lastColumn_, counter.spans);
    const char* searchedFrom = start;  // `hit` is the literal's first place at or after this
    for (const IntRange& range : request_.columnRanges) {
        const int32_t low = std::min(range.first, range.last);
        const int32_t high = std::max(range.first, range.last);
        for (int32_t column = low; column <= high; ++column) {
            const auto k = static_cast<size_t>(column - firstColumn_);
            if (k >= counter.spans.size()) {
                break;
            }
            const CellSpan& span = counter.spans[k];
            const char* const cell = start + span.offset;
            const char* const cellEnd = cell + span.length;
            if (hit < cell || cell < searchedFrom) {
                // (A cell before the last search start: column ranges out of order or repeated.)
                searchedFrom = cell;
                hit = probe_.Find(cell, bytesEnd, false);
            }
            if (hit + probe_.Size() > cellEnd) {
                continue;  // the literal does not lie in this cell
            }
            if (!literalOnly_) {
                counter.shown.Take(std::string_view(cell, span.length), qualifier_);
                matches += counter.matcher.Count(counter.shown.Text());
                continue;
            }
            // The text is the literal: each place the probe finds is a match; the next search starts
            // after it, as the cell's own walk does.
            const char* at = hit;
            do {
                ++matches;
                at = probe_.Find(at + probe_.Size(), cellEnd, false);
            } while (at < cellEnd);
        }
    }
    return matches;
}

void FindRun::SearchRowCells(const RowView& view, bool startRow)
{
    for (const IntRange& range : request_.columnRanges) {
        const int32_t low = std::min(range.first, range.last);
        const int32_t high = std::max(range.first, range.last);
        int32_t column = low;
        if (startRow) {
            // In the start row the columns before the start cell are not searched.
            if (high < request_.position.column) {
                continue;
            }
            column = std::max(low, request_.position.column);
        }
        for (; column <= high; ++column) {
            size_t from = 0;
            if (startRow && column == request_.position.column) {
                if (request_.mode == FIND_MODE_NEXT) {
                    // Resume one byte after the start of the previous match.
                    from = static_cast<size_t>(request_.matchOffset) + 1;
                    request_.mode = FIND_MODE_FIND;
                }
                request_.startAtPosition = false;
            }
            const CellView& cell = view.Cell(column);
            if (!cell.exists) {
                continue;
            }
            if (SearchCell(cell, column, view.row, from)) {
                return;
            }
        }
    }
    if (startRow) {
        request_.startAtPosition = false;
        if (request_.mode == FIND_MODE_NEXT) {
            request_.mode = FIND_MODE_FIND;
        }
    }
}

bool FindRun::SearchCell(const CellView& cell, int32_t column, int32_t row, size_t from)
{
    const std::string_view text = cell.View();
    if (from > text.size()) {
        return false;
    }
    if (request_.searchKind == FIND_KIND_EMPTY) {
        if (!text.empty() || from > 0) {
            return false;
        }
        if (request_.mode == FIND_MODE_REPLACE_ALL) {
            // Every empty cell found counts as replaced; blank text leaves it as it is, so nothing is stored.
            newText_ = replacement_;
            const bool stored = !newText_.empty() && write_(column, row, newText_);
            if (newText_.empty() || stored) {
                ++request_.matchCount;
                request_.cellsStored += stored ? 1 : 0;
                request_.position = CGridCell(column, row);
            }
            return false;
        }
        if (request_.countOccurrences) {
            ++request_.matchCount;
            return false;
        }
        request_.position = CGridCell(column, row);
        request_.found = true;
        ++request_.matchCount;
        request_.matchOffset = 0;
        request_.matchLength = 0;
        return true;
    }
    // The cell as the grid shows it is searched; a match is told by its place in the stored text.
    shown_.Take(text, qualifier_);
    if (request_.mode == FIND_MODE_REPLACE_ALL) {
        const int64_t replaced = matcher_.Replace(shown_.Text(), shownReplacement_, replaced_);
        if (replaced > 0) {
            // Back to the stored form: every qualifier doubled (a lone one of the file's too).
            newText_.clear();
            if (qualifier_ != 0) {
                AppendEscapedQuotes(newText_, replaced_, qualifier_);
            } else {
                newText_ = replaced_;
            }
        }
        // A cell that would not change is counted but not stored again; one the writer refuses is neither.
        const bool same = replaced > 0 && newText_ == text;
        if (replaced > 0 && (same || write_(column, row, newText_))) {
            request_.matchCount += replaced;
            request_.cellsStored += same ? 0 : 1;
            request_.position = CGridCell(column, row);
        }
        return false;
    }
    if (request_.countOccurrences) {
        request_.matchCount += matcher_.ForEachMatch(shown_.Text(), shown_.ShownAt(from),
                                                     [](size_t, size_t) { return true; });
        return false;
    }
    size_t offset = 0;
    size_t length = 0;
    if (!FindInStoredCell(matcher_, text, qualifier_, from, offset, length, shown_)) {
        return false;
    }
    request_.position = CGridCell(column, row);
    request_.found = true;
    ++request_.matchCount;
    request_.matchOffset = static_cast<int32_t>(offset);
    request_.matchLength = static_cast<int32_t>(length);
    return true;
}

}  // namespace

Outcome RunFindReplace(FindRequest& request, RowSource& rows, OperationContext& context, const DocumentFacts& doc,
                       const FindCellWriter& write)
{
    if (!doc.index || doc.overlay == nullptr || doc.fileIndex == nullptr) {
        auto report = std::make_unique<FindReport>();
        report->request = request;
        return Outcome::Failed("Nothing was taken of the document to search.", std::move(report));
    }
    Thrown thrown = Thrown::kNothing;
    Outcome outcome = RunCatching(
        [&] {
            FindRun run(request, rows, context, doc, write);
            return run.Run();
        },
        {}, &thrown);
    if (thrown == Thrown::kMemory) {
        // What was replaced so far stays stored and is reported; the run ends as a failure.
        outcome.report = RunCatching([&] {
                             auto report = std::make_unique<FindReport>();
                             report->request = request;
                             report->outOfMemory = true;
                             return Outcome::Failed({}, std::move(report));
                         }).report;
    }
    return outcome;
}

bool StartFindReplace(CVantrelDoc& doc, platform::WindowHandle completionWindow, const FindRequest& request)
{
    // Replace All stores cells as it goes, and any launch stops the run that holds the slot.
    if (doc.RefuseWhileBusy()) {
        return false;
    }
    auto rows = std::make_unique<RowSource>(doc.ReadView());
    return doc.LaunchOperation(OP_FIND_REPLACE, completionWindow,
                               [copy = request, rows = std::move(rows),
                                facts = FactsOf(doc)](OperationContext& context) mutable {
                                   return RunFindReplace(copy, *rows, context, facts, OverlayCellWriter(facts));
                               });
}
