// Quote-aware row-end scanning shared by every row walk of the program.
#include "engine/row_walker.h"

#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

}  // namespace

const char* ScanToRowEnd(const char* p, const char* end, char quote, bool& inQuotes)
{
    if (quote == 0) {
        while (p < end && !kLineStops.stops[static_cast<uint8_t>(*p)]) {
            ++p;
        }
        return p;
    }
    // One pass with the parity carried along: a line break inside quotes is stepped over without
    // rescanning the row from its start.
    const uint8_t q = static_cast<uint8_t>(quote);
    bool in = inQuotes;
    for (; p < end; ++p) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c == q) {
            in = !in;
        } else if (kLineStops.stops[c] && !in) {
            break;
        }
    }
    inQuotes = in;
    return p;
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
    while (n < count && pos < end) {
        pos = SkipRow(pos, end, quote);
        ++n;
    }
    if (skipped != nullptr) {
        *skipped = n;
    }
    return pos;
}

namespace {

// Bit i of each mask is set when byte i of the block is the quote character, an LF or a CR. Bits at and
// above n stay clear.
struct ByteMasks {
    uint64_t quote = 0;
    uint64_t lf = 0;
    uint64_t cr = 0;
};

inline ByteMasks MasksOf(const char* p, size_t n, char quote)
{
    ByteMasks m;
#if defined(__SSE2__)
    if (n == 64) {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i q = _mm_set1_epi8(quote);
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const int shift = 16 * k;
            m.lf |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf)))) << shift;
            m.cr |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cr)))) << shift;
            if (quote != 0) {
                m.quote |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, q))))
                           << shift;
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
        } else if (c == quote && quote != 0) {
            m.quote |= bit;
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

void RowWalker::CountRowEnds(const char* data, size_t length, LineEndTally& tally)
{
    const char* p = data;
    const char* const end = data + length;
    if (pendingCr_) {
        if (p == end) {
            return;
        }
        pendingCr_ = false;
        if (*p == '\n') {
            ++tally.crlf;
            lastRowEnd_ = pendingOffset_ + 2;
            ++p;
        } else {
            ++tally.cr;
            lastRowEnd_ = pendingOffset_ + 1;
        }
        ++rows_;
        inQuotes_ = false;
    }
    // All ones while inside quotes at the start of the block.
    uint64_t inside = inQuotes_ ? ~uint64_t{0} : 0;
    bool skipFirstLf = false;  // the block's first byte is the LF of a CR LF counted with the last block
    while (p < end) {
        const size_t n = static_cast<size_t>(end - p) < 64 ? static_cast<size_t>(end - p) : 64;
        const ByteMasks m = MasksOf(p, n, quote_);
        // Bit i: inside quotes after byte i. A line break inside quotes belongs to its field, and at every
        // row end the parity is even, which is what resetting it there would give.
        const uint64_t parity = PrefixXor(m.quote) ^ inside;
        inside = (parity >> 63) != 0 ? ~uint64_t{0} : 0;
        const uint64_t lfOut = m.lf & ~parity;
        const uint64_t crOut = m.cr & ~parity;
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
                pendingCr_ = true;
                pendingOffset_ = base_ + (p + n - 1 - data);
            } else if (p[n] == '\n') {
                crAlone &= ~lastBit;
                crlfAcross = true;
                skipFirstLf = true;
            }
        }
        const int crlfCount = std::popcount(crlf) + (crlfAcross ? 1 : 0);
        const int lfCount = std::popcount(lfAlone);
        const int crCount = std::popcount(crAlone);
        tally.crlf += crlfCount;
        tally.lf += lfCount;
        tally.cr += crCount;
        rows_ += crlfCount + lfCount + crCount;
        const uint64_t lastBytes = lfAlone | (crlf << 1) | crAlone;  // the last byte of each line end
        if (crlfAcross) {
            lastRowEnd_ = base_ + (p + n - data) + 1;
        } else if (lastBytes != 0) {
            lastRowEnd_ = base_ + (p - data) + 64 - std::countl_zero(lastBytes);
        }
        p += n;
    }
    inQuotes_ = inside != 0;
    base_ += static_cast<int64_t>(length);
}
