// Rows walked 64 bytes at a time: the row ends of the row walker found with bit masks (quote parity as a
// prefix XOR), and the run measure built on it that gives a block of rows copied as it stands its index
// entry (rows, widest row and uniform flag exactly as CountMaxColumns gives them) without a row-by-row
// walk and tokenizer call per row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/reading/row_count_loop.h"
#include "engine/reading/tokenizer.h"

class RunPool;

namespace row_blocks {

// The set bits of `x`. Where the build does not target the popcount instruction the compiler's builtin is
// a library call, which costs more than the count on the per-row path: a few shifts and adds instead.
inline uint32_t PopCount64(uint64_t x)
{
#if defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__))
    return static_cast<uint32_t>(__builtin_popcountll(x));
#else
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<uint32_t>((x * 0x0101010101010101ULL) >> 56);
#endif
}

// Bits from..to-1 (from <= to <= 64).
inline uint64_t BitsBetween(unsigned from, unsigned to)
{
    const uint64_t below = to >= 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
    const uint64_t before = from >= 64 ? ~uint64_t{0} : (uint64_t{1} << from) - 1;
    return below & ~before;
}

// One row met by ForEachRow.
struct Row {
    const char* start;
    const char* end;      // its line end, or the data end
    int lineEnd;          // 0 (the data ends the row), 1 or 2 bytes
    uint32_t separators;  // separator bytes in the row (when a separator byte was given)
    bool quoted;          // the row holds the quote character
};

// How a walk over [data, data + length) ended.
struct WalkEnd {
    const char* stop;  // just past the last row handed out
    bool stopped;      // onRow asked to stop
    bool openQuote;    // a last row without line end ends inside quotes
};

// Calls onRow(const Row&) for each row of [data, data + length), `data` being a row start, in order; a
// last row without line end is handed out with lineEnd 0 (only when it holds bytes). onRow returns false
// to stop after that row. Row ends are the row walker's: a CR or LF outside quotes, CR LF as one line end,
// a CR as the last byte a line end of its own. `quote`: the walk's quote character (0 for none); `sep`:
// the byte whose occurrences are counted per row (0 for none).
template <typename OnRow>
WalkEnd ForEachRow(const char* data, size_t length, char quote, char sep, OnRow&& onRow)
{
    const char* const end = data + length;
    const char* rowStart = data;
    uint32_t separators = 0;
    bool quoted = false;
    uint64_t inside = 0;
    bool skipFirstLf = false;
    for (const char* q = data; q < end;) {
        const size_t n = static_cast<size_t>(end - q) < 64 ? static_cast<size_t>(end - q) : 64;
        const row_count::ByteMasks m = row_count::MasksOf(q, n, quote, sep);
        // Bit i: inside quotes after byte i. Row ends lie where the parity is even, so it needs no reset.
        const uint64_t parity = row_count::PrefixXor(m.quote) ^ inside;
        inside = (parity >> 63) != 0 ? ~uint64_t{0} : 0;
        const uint64_t cr = m.cr & ~parity;
        uint64_t lf = m.lf & ~parity;
        if (skipFirstLf) {
            lf &= ~uint64_t{1};  // the LF of a CR LF whose CR ended the last block
        }
        uint64_t ends = cr | (lf & ~(cr << 1));
        unsigned pos = skipFirstLf ? 1 : 0;
        skipFirstLf = false;
        while (ends != 0) {
            const auto b = static_cast<unsigned>(__builtin_ctzll(ends));
            ends &= ends - 1;
            const uint64_t span = BitsBetween(pos, b);
            separators += PopCount64(m.sep & span);
            quoted = quoted || (m.quote & span) != 0;
            int lineEnd = 1;
            if (q[b] == '\r') {
                if (b + 1 < n) {
                    lineEnd = (m.lf >> (b + 1)) & 1 ? 2 : 1;
                } else if (q + n < end && q[n] == '\n') {
                    lineEnd = 2;
                }
            }
            const Row row{rowStart, q + b, lineEnd, separators, quoted};
            rowStart = q + b + lineEnd;
            separators = 0;
            quoted = false;
            pos = b + static_cast<unsigned>(lineEnd);
            if (!onRow(row)) {
                return {rowStart, true, false};
            }
        }
        if (pos < n) {
            const uint64_t span = BitsBetween(pos, static_cast<unsigned>(n));
            separators += PopCount64(m.sep & span);
            quoted = quoted || (m.quote & span) != 0;
        } else if (pos > n) {
            skipFirstLf = true;
        }
        q += n;
    }
    if (rowStart < end) {
        const Row row{rowStart, end, 0, separators, quoted};
        const bool go = onRow(row);
        return {end, !go, inside != 0};
    }
    return {end, false, false};
}

}  // namespace row_blocks

// How the bytes a run measure stops at end.
enum class RowRunEnd : uint8_t {
    kRowEnd,     // at a row end before the data's end (the run reached its goal)
    kLineEnd,    // at the data's end, just past a line end
    kNoLineEnd,  // at the data's end, whose last row has no line end (it may lie inside an unclosed quote)
    kMore,       // before a last row that more bytes may continue (moreFollows)
};

struct RowRun {
    size_t length = 0;  // bytes from the run's start, its last line end included
    int64_t rows = 0;   // rows in the run; a last row without line end counts
    int32_t widestRow = 1;
    int32_t narrowestRow = 0;  // the fewest columns of a row measured (0 when none was)
    bool uniform = true;
    bool columnLimitReached = false;
    RowRunEnd end = RowRunEnd::kRowEnd;
    bool crAtEnd = false;     // kLineEnd: the data's last byte is a lone CR (an LF after it would join it)
    bool openQuote = false;   // kNoLineEnd: the last row ends inside quotes
    size_t lastRowStart = 0;  // where the run's last row starts (0 when it holds no row)
    LineEndTally lineEnds;    // the line ends of the run's rows by kind (a last row without one adds none)
};

// Measures the rows from `data` (a row start) on: the run ends just past the first line end at or
// beyond data + goal (goal 0: after the first row), or at data + length. `quote` is the row walk's quote
// character (RowQuoteChar of the rule's). Each non-empty row's column count is TokenizeRow's under
// `rule` (a row without quote characters under a one-byte separator is counted by its separators), and
// widestRow, uniform and columnLimitReached are what CountMaxColumns gives for the run's rows. With
// `moreFollows` the data is the front of a longer stream: a last row without line end, or one ending in a
// CR at the data's end (an LF may follow), is left out of the run (kMore; no rows when it is the first).
RowRun MeasureRowRun(const char* data, size_t length, size_t goal, char quote, const TokenizerRule& rule,
                     bool moreFollows = false);

// MeasureRowRun of all of [data, data + length) (the goal at its end) with the bytes cut into `pieces`
// measured side by side on `pool`: where each piece's first row starts is found from the parity of the
// quote characters before it, and the pieces' runs are put together into the one run MeasureRowRun gives.
// Called by the pool's worker, or by a thread that is none of its units. Nothing (`stopped` set) when the
// pool was stopped.
RowRun MeasureRowRunInPieces(const char* data, size_t length, char quote, const TokenizerRule& rule, bool moreFollows,
                             RunPool& pool, size_t pieces, bool& stopped);

// One row of a run measured row by row: the offset just past its line end, and its column count as
// MeasureRowRun counts it (0: not measured, as an empty row), which ColumnTally takes.
struct MeasuredRow {
    size_t end = 0;
    int32_t columns = 0;
    bool columnLimit = false;
};

// Every row of [data, data + length) (`data` a row start) into `rows`, in order: the rows and column
// counts MeasureRowRun would find, kept apart so that runs of them can be tallied later without a second
// pass over the bytes. False when the last row has no line end.
bool MeasureEachRow(const char* data, size_t length, char quote, const TokenizerRule& rule,
                    std::vector<MeasuredRow>& rows);
