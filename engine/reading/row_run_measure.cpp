#include "engine/reading/row_run_measure.h"

#include <optional>

#include "engine/common/run_pool.h"
#include "engine/reading/row_walker.h"

namespace {

// The column count of one row as CountMaxColumns counts it, fed one row at a time.
class ColumnMeasure {
public:
    ColumnMeasure(const TokenizerRule& rule, char quote) : rule_(rule)
    {
        const bool separated = rule.kind == kRuleCharDelimited || rule.kind == kRuleTextDelimited;
        if (rule.kind == kRuleFixedWidths) {
            kind_ = Kind::kFixed;
        } else if (!separated || rule.separator.empty()) {
            kind_ = Kind::kOne;
        } else {
            const char s = rule.separator[0];
            // A row without quote characters has one field per separator byte plus one, unless
            // separators run together or the separator is longer than a byte.
            const bool bytesCount = rule.kind == kRuleCharDelimited && !rule.consecutive && s != '\r' && s != '\n' &&
                                    s != '\0' && s != rule.quote && rule.quote == quote;
            kind_ = bytesCount ? Kind::kSeparatorBytes : Kind::kTokenize;
            separator_ = bytesCount ? s : '\0';
        }
    }

    char SeparatorByte() const { return separator_; }

    // The row's column count, 0 for a row that is not measured (an empty row, or any row of a rule that
    // does not split rows); `limit` set when the row reached the column limit.
    int32_t Count(const row_blocks::Row& row, bool& limit) const
    {
        limit = false;
        if (row.start == row.end) {
            return 0;
        }
        switch (kind_) {
        case Kind::kFixed:
            // The widths decide, whatever the row holds.
            return rule_.widths.empty() ? 1 : static_cast<int32_t>(rule_.widths.size());
        case Kind::kSeparatorBytes:
            if (!row.quoted) {
                const int64_t fields = int64_t{row.separators} + 1;
                limit = fields >= kMaxColumns;
                return limit ? kMaxColumns : static_cast<int32_t>(fields);
            }
            [[fallthrough]];
        case Kind::kTokenize:
            return TokenizeRow(1, row.start, 1, INT32_MAX, row.end, rule_, nullptr, TokenizeMode::kCount, nullptr,
                               &limit);
        case Kind::kOne:
            break;
        }
        return 0;
    }

    void Row(const row_blocks::Row& row, ColumnTally& tally) const
    {
        if (tally.columnLimitReached || kind_ == Kind::kOne) {
            return;
        }
        bool limit = false;
        tally.Add(Count(row, limit), limit);
    }

private:
    enum class Kind { kOne, kFixed, kSeparatorBytes, kTokenize };

    const TokenizerRule& rule_;
    Kind kind_ = Kind::kOne;
    char separator_ = '\0';
};

}  // namespace

RowRun MeasureRowRun(const char* data, size_t length, size_t goal, char quote, const TokenizerRule& rule,
                     bool moreFollows)
{
    RowRun run;
    ColumnMeasure columns(rule, quote);
    ColumnTally tally;
    const char* const dataEnd = data + length;
    const char* const stopAt = data + (goal < length ? goal : length);
    int lastLineEnd = 0;
    bool leftOut = false;
    const row_blocks::WalkEnd walk =
        row_blocks::ForEachRow(data, length, quote, columns.SeparatorByte(), [&](const row_blocks::Row& row) {
            const bool crAtEnd = row.lineEnd == 1 && *row.end == '\r' && row.end + 1 == dataEnd;
            if (moreFollows && (row.lineEnd == 0 || crAtEnd)) {
                leftOut = true;
                return false;
            }
            columns.Row(row, tally);
            ++run.rows;
            run.lastRowStart = static_cast<size_t>(row.start - data);
            run.length = static_cast<size_t>(row.end + row.lineEnd - data);
            lastLineEnd = row.lineEnd;
            run.crAtEnd = crAtEnd;
            if (row.lineEnd == 2) {
                ++run.lineEnds.crlf;
            } else if (row.lineEnd == 1) {
                ++(*row.end == '\r' ? run.lineEnds.cr : run.lineEnds.lf);
            }
            return row.end + row.lineEnd < stopAt;
        });
    run.widestRow = tally.widest;
    run.narrowestRow = tally.narrowest;
    run.uniform = tally.uniform;
    run.columnLimitReached = tally.columnLimitReached;
    if (leftOut) {
        run.end = RowRunEnd::kMore;
        run.crAtEnd = false;
    } else if (walk.stop < dataEnd) {
        run.end = RowRunEnd::kRowEnd;
        run.crAtEnd = false;
    } else if (run.rows == 0 || lastLineEnd > 0) {
        run.end = RowRunEnd::kLineEnd;
    } else {
        run.end = RowRunEnd::kNoLineEnd;
        run.openQuote = walk.openQuote;
    }
    return run;
}

namespace {

// Whether [p, p + n) holds an odd number of `quote` bytes (never for quote 0).
bool OddQuotes(const char* p, size_t n, char quote)
{
    if (quote == 0) {
        return false;
    }
    uint64_t folded = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i q = _mm_set1_epi8(quote);
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        folded ^= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, q))));
    }
#endif
    bool odd = (row_blocks::PopCount64(folded) & 1) != 0;
    for (; i < n; ++i) {
        odd = odd != (p[i] == quote);
    }
    return odd;
}

// Where the first row that starts past `from` starts, the quote parity at `from` being `inQuotes` and
// the row end before it lying before `limit`: `length` when that is not known from the bytes (a CR as the
// last byte, which an LF after the bytes would join), nothing when no row ends in [from, limit).
std::optional<size_t> NextRowStart(const char* data, size_t length, size_t from, size_t limit, char quote,
                                   bool inQuotes)
{
    const char* const end = data + length;
    const char* const rowEnd = ScanToRowEnd(data + from, data + limit, quote, inQuotes);
    if (rowEnd == data + limit) {
        return std::nullopt;
    }
    if (*rowEnd == '\r' && rowEnd + 1 == end) {
        return length;
    }
    int lineEnd = 0;
    LineEndAt(rowEnd, end, lineEnd);
    return static_cast<size_t>(rowEnd + lineEnd - data);
}

}  // namespace

RowRun MeasureRowRunInPieces(const char* data, size_t length, char quote, const TokenizerRule& rule, bool moreFollows,
                             RunPool& pool, size_t pieces, bool& stopped)
{
    stopped = false;
    constexpr size_t kLeastPiece = size_t{1} << 18;
    pieces = std::min(pieces, length / kLeastPiece);
    if (pieces <= 1) {
        return MeasureRowRun(data, length, length, quote, rule, moreFollows);
    }
    // The quote parity at each piece's cut.
    std::vector<size_t> starts(pieces + 1);
    std::vector<char> odd(pieces);
    for (size_t i = 0; i <= pieces; ++i) {
        starts[i] = length / pieces * i;
    }
    starts[pieces] = length;
    if (!pool.ForEach(pieces, [&](size_t i) {
            odd[i] = OddQuotes(data + starts[i], starts[i + 1] - starts[i], quote) ? 1 : 0;
        })) {
        stopped = true;
        return {};
    }
    std::vector<char> inQuotes(pieces, 0);
    for (size_t i = 1; i < pieces; ++i) {
        inQuotes[i] = static_cast<char>(inQuotes[i - 1] != odd[i - 1]);
    }
    // Each piece runs from the first row start past its cut (the row the cut falls in is the piece
    // before's) to the first one past the next cut, or the data's end; a piece within one row holds nothing.
    std::vector<size_t> rowStarts(pieces, 0);
    std::vector<size_t> rowEnds(pieces, length);
    std::vector<RowRun> runs(pieces);
    if (!pool.ForEach(pieces, [&](size_t i) {
            if (i > 0) {
                // No row ending before the next cut: the row the cut falls in runs past it, into a piece
                // after this one.
                rowStarts[i] =
                    NextRowStart(data, length, starts[i], starts[i + 1], quote, inQuotes[i] != 0).value_or(length);
            }
            if (rowStarts[i] < length && i + 1 < pieces) {
                rowEnds[i] =
                    NextRowStart(data, length, starts[i + 1], length, quote, inQuotes[i + 1] != 0).value_or(length);
            }
            if (rowStarts[i] < rowEnds[i]) {
                const size_t bytes = rowEnds[i] - rowStarts[i];
                runs[i] = MeasureRowRun(data + rowStarts[i], bytes, bytes, quote, rule,
                                        moreFollows && rowEnds[i] == length);
            }
        })) {
        stopped = true;
        return {};
    }
    size_t last = 0;  // the last piece holding bytes: the one that ends where the data ends
    for (size_t i = 1; i < pieces; ++i) {
        if (rowStarts[i] < rowEnds[i]) {
            last = i;
        }
    }
    // The pieces' runs one after the other, as one walk over all of them would tally them.
    RowRun run;
    for (size_t i = 0; i <= last; ++i) {
        const RowRun& piece = runs[i];
        if (piece.rows > 0) {
            run.rows += piece.rows;
            run.length = rowStarts[i] + piece.length;
            run.lastRowStart = rowStarts[i] + piece.lastRowStart;
            run.lineEnds += piece.lineEnds;
        }
        if (piece.narrowestRow > 0 && !run.columnLimitReached) {
            // The run stays uniform while every piece's rows have the count of the rows before them.
            run.uniform = run.uniform && piece.uniform &&
                          (run.narrowestRow == 0 ||
                           (piece.narrowestRow == run.narrowestRow && piece.widestRow == run.widestRow));
            run.narrowestRow = run.narrowestRow == 0 ? piece.narrowestRow
                                                     : std::min(run.narrowestRow, piece.narrowestRow);
            run.widestRow = std::max(run.widestRow, piece.widestRow);
            run.columnLimitReached = piece.columnLimitReached;
        }
    }
    const RowRun& tail = runs[last];
    run.end = tail.end;
    run.crAtEnd = tail.crAtEnd;
    run.openQuote = tail.openQuote;
    return run;
}

bool MeasureEachRow(const char* data, size_t length, char quote, const TokenizerRule& rule,
                    std::vector<MeasuredRow>& rows)
{
    rows.clear();
    const ColumnMeasure columns(rule, quote);
    bool lineEnded = true;
    row_blocks::ForEachRow(data, length, quote, columns.SeparatorByte(), [&](const row_blocks::Row& row) {
        MeasuredRow measured;
        measured.end = static_cast<size_t>(row.end + row.lineEnd - data);
        measured.columns = columns.Count(row, measured.columnLimit);
        rows.push_back(measured);
        lineEnded = row.lineEnd > 0;
        return true;
    });
    return lineEnded;
}
