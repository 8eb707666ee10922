// The row-end counting loop, included by the two files that build it (the plain build in row_walker.cpp,
// the wide one in row_count_wide.cpp) and by the run measure, which walks rows with the same masks.
// Everything here has internal linkage and uses compiler builtins only, so code built for wider
// instructions never stands in for the plain build's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reading/row_count_kernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace row_count {
namespace {

// Bit i of each mask is set when byte i of the block is the quote character, an LF, a CR or the separator
// byte. Bits at and above n stay clear, and so does the whole mask of a quote or separator of 0. The row
// counter asks for no separator; the run measure counts separators per row with the same walk.
struct ByteMasks {
    uint64_t quote = 0;
    uint64_t lf = 0;
    uint64_t cr = 0;
    uint64_t sep = 0;
};

inline ByteMasks MasksOf(const char* p, size_t n, char quote, char sep = 0)
{
    ByteMasks m;
#if defined(__SSE2__)
    if (n == 64) {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i q = _mm_set1_epi8(quote);
        const __m128i s = _mm_set1_epi8(sep);
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + ptrdiff_t{16} * k));
            const int shift = 16 * k;
            const auto bits = [&](__m128i c) {
                return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, c)))) << shift;
            };
            m.lf |= bits(lf);
            m.cr |= bits(cr);
            if (quote != 0) {
                m.quote |= bits(q);
            }
            if (sep != 0) {
                m.sep |= bits(s);
            }
        }
        return m;
    }
#endif
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        const uint64_t bit = uint64_t{1} << i;
        if (c == '\n') {
            m.lf |= bit;
        } else if (c == '\r') {
            m.cr |= bit;
        }
        if (c == quote && quote != 0) {
            m.quote |= bit;
        }
        if (c == sep && sep != 0) {
            m.sep |= bit;
        }
    }
    return m;
}

// Bit i of the result is the parity of the set bits 0..i of x.
inline uint64_t PrefixXor(uint64_t x)
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

}  // namespace
}  // namespace row_count

namespace {

// Counts the row ends of [data, data + length) as RowWalker::Feed would report them, 64 bytes at a time.
template <typename Masks>
inline void CountRowEndsLoop(RowCountState& w, const char* data, size_t length, LineEndTally& tally, Masks masks)
{
    const char* p = data;
    const char* const end = data + length;
    if (w.pendingCr) {
        if (p == end) {
            return;
        }
        w.pendingCr = false;
        if (*p == '\n') {
            ++tally.crlf;
            w.lastRowEnd = w.pendingOffset + 2;
            ++p;
        } else {
            ++tally.cr;
            w.lastRowEnd = w.pendingOffset + 1;
        }
        ++w.rows;
        w.inQuotes = false;
    }
    // All ones while inside quotes at the start of the block.
    uint64_t inside = w.inQuotes ? ~uint64_t{0} : 0;
    bool skipFirstLf = false;  // the block's first byte is the LF of a CR LF counted with the last block
    while (p < end) {
        const size_t n = static_cast<size_t>(end - p) < 64 ? static_cast<size_t>(end - p) : 64;
        const row_count::ByteMasks m = masks(p, n, w.quote);
        // Bit i: inside quotes after byte i. A line break inside quotes belongs to its field, and at every
        // row end the parity is even, which is what resetting it there would give.
        const uint64_t parity = row_count::PrefixXor(m.quote) ^ inside;
        inside = (parity >> 63) != 0 ? ~uint64_t{0} : 0;
        const uint64_t lfOut = m.lf & ~parity;
        const uint64_t crOut = m.cr & ~parity;
        if ((lfOut | crOut) == 0) {
            p += n;  // no row end in this block (a carried LF would be in lfOut)
            skipFirstLf = false;
            continue;
        }
        const uint64_t crlf = crOut & (lfOut >> 1);
        uint64_t lfAlone = lfOut & ~(crlf << 1);
        if (skipFirstLf) {
            lfAlone &= ~uint64_t{1};
        }
        uint64_t crAlone = crOut & ~crlf;
        const uint64_t lastBit = uint64_t{1} << (n - 1);
        bool crlfAcross = false;
        skipFirstLf = false;
        if ((crAlone & lastBit) != 0) {
            if (p + n == end) {
                // Its LF may start the next piece.
                crAlone &= ~lastBit;
                w.pendingCr = true;
                w.pendingOffset = w.base + (p + n - 1 - data);
            } else if (p[n] == '\n') {
                crAlone &= ~lastBit;
                crlfAcross = true;
                skipFirstLf = true;
            }
        }
        const int crlfCount = __builtin_popcountll(crlf) + (crlfAcross ? 1 : 0);
        const int lfCount = __builtin_popcountll(lfAlone);
        const int crCount = __builtin_popcountll(crAlone);
        tally.crlf += crlfCount;
        tally.lf += lfCount;
        tally.cr += crCount;
        w.rows += crlfCount + lfCount + crCount;
        const uint64_t lastBytes = lfAlone | (crlf << 1) | crAlone;  // the last byte of each line end
        if (crlfAcross) {
            w.lastRowEnd = w.base + (p + n - data) + 1;
        } else if (lastBytes != 0) {
            w.lastRowEnd = w.base + (p - data) + 64 - __builtin_clzll(lastBytes);
        }
        p += n;
    }
    w.inQuotes = inside != 0;
    w.base += static_cast<int64_t>(length);
}

}  // namespace
