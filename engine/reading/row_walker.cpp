// Quote-aware row-end scanning shared by every row walk of the program.
#include "engine/reading/row_walker.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/common/byte_words.h"
#include "engine/reading/row_count_loop.h"

namespace {

// Bytes that can end a row, and (in a second table per quote character) the quote character itself.
struct StopTable {
    std::array<uint8_t, 256> stops{};
    constexpr StopTable()
    {
        stops['\r'] = 1;
        stops['\n'] = 1;
    }
};

constexpr StopTable kLineStops;

// The first byte at or after `p` that is a line-break byte or `quote` (0: none), or `end`. Eight bytes
// at a time on little-endian machines, where the lowest marked byte is the first in memory; the byte
// loop finishes the tail (and does all the work elsewhere).
const char* NextStop(const char* p, const char* end, uint8_t quote)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time where the instruction set has it (every x86-64): one mask of the bytes
    // that stop the scan, whose lowest bit is the first of them in memory.
    {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i q = _mm_set1_epi8(static_cast<char>(quote));
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
            if (quote != 0) {
                hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, q));
            }
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
            if (mask != 0) {
                return p + std::countr_zero(mask);
            }
            p += 16;
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            const uint64_t word = LoadWord(p);
            uint64_t marks = MatchBytes(word, '\n') | MatchBytes(word, '\r');
            if (quote != 0) {
                marks |= MatchBytes(word, quote);
            }
            if (marks != 0) {
                return p + (std::countr_zero(marks) >> 3);
            }
            p += 8;
        }
    }
    while (p < end && kLineStops.stops[static_cast<uint8_t>(*p)] == 0 &&
           (quote == 0 || static_cast<uint8_t>(*p) != quote)) {
        ++p;
    }
    return p;
}

// SkipRows counts the row ends of whole blocks of this many bytes (a few rows of wide files, a few
// hundred of narrow ones) before it walks row by row.
constexpr std::ptrdiff_t kSkipBlock = 16384;

}  // namespace

const char* ScanToRowEnd(const char* p, const char* end, char quote, bool& inQuotes)
{
    quote = RowQuoteChar(quote);
    if (quote == 0) {
        return NextStop(p, end, 0);
    }
    // One pass with the parity carried along: a line break inside quotes is stepped over without
    // rescanning the row from its start. Only quotes and line-break bytes are looked at.
    const uint8_t q = static_cast<uint8_t>(quote);
    bool in = inQuotes;
    for (p = NextStop(p, end, q); p < end; p = NextStop(p + 1, end, q)) {
        if (static_cast<uint8_t>(*p) == q) {
            in = !in;
        } else if (!in) {
            break;
        }
    }
    inQuotes = in;
    return p;
}

bool EndsInsideQuotes(const char* rowStart, const char* end, char quote)
{
    quote = RowQuoteChar(quote);
    if (quote == 0) {
        return false;
    }
    const char* p = rowStart;
    unsigned odd = 0;
#if defined(__SSE2__)
    const __m128i q = _mm_set1_epi8(quote);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        odd ^= static_cast<unsigned>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, q)))));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        odd ^= *p == quote ? 1u : 0u;
    }
    return (odd & 1u) != 0;
}

LineEndKind LineEndAt(const char* p, const char* end, int& length)
{
    length = 0;
    if (p >= end) {
        return LineEndKind::kNone;
    }
    if (*p == '\n') {
        length = 1;
        return LineEndKind::kLf;
    }
    if (*p == '\r') {
        if (p + 1 < end && p[1] == '\n') {
            length = 2;
            return LineEndKind::kCrLf;
        }
        length = 1;
        return LineEndKind::kCr;
    }
    return LineEndKind::kNone;
}

const char* SkipRow(const char* pos, const char* end, char quote)
{
    if (pos >= end) {
        return end;
    }
    if (*pos != '\r' && *pos != '\n') {
        pos = FindRowEnd(pos, end, quote);
    }
    int length = 0;
    LineEndAt(pos, end, length);
    return pos + length;
}

const char* SkipRows(const char* pos, const char* end, char quote, int64_t count, int64_t* skipped)
{
    int64_t n = 0;
    if (count > 1) {
        // Whole blocks are counted 64 bytes at a time while the rows they end stay below the count; the
        // walk then goes on row by row from the last row end counted, which is a row start.
        RowWalker walker(quote);
        LineEndTally tally;
        const char* block = pos;
        while (end - block > kSkipBlock) {
            const RowWalker before = walker;
            walker.CountRowEnds(block, kSkipBlock, tally);
            if (walker.RowEnds() >= count) {
                walker = before;
                break;
            }
            block += kSkipBlock;
        }
        n = walker.RowEnds();
        pos += walker.LastRowEndOffset();
    }
    while (n < count && pos < end) {
        pos = SkipRow(pos, end, quote);
        ++n;
    }
    if (skipped != nullptr) {
        *skipped = n;
    }
    return pos;
}

void RowWalker::CountRowEnds(const char* data, size_t length, LineEndTally& tally)
{
    RowCountState state{quote_, pendingCr_, inQuotes_, base_, lastRowEnd_, pendingOffset_, rows_};
    if (!CountRowEndsWide(state, data, length, tally)) {
        CountRowEndsLoop(state, data, length, tally,
                         [](const char* p, size_t n, char quote) { return row_count::MasksOf(p, n, quote); });
    }
    pendingCr_ = state.pendingCr;
    inQuotes_ = state.inQuotes;
    base_ = state.base;
    lastRowEnd_ = state.lastRowEnd;
    pendingOffset_ = state.pendingOffset;
    rows_ = state.rows;
}
