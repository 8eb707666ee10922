// The row-end counter built for 256-bit vectors and the popcount instruction, chosen at run time.
#include "engine/reading/row_count_kernel.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

// Only this file is built for the wider instructions, and it includes nothing that could give the linker
// a wide copy of a function that plain code also uses.
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#include <immintrin.h>

#include "engine/reading/row_count_loop.h"

namespace {

// Builds the LF, CR and quote bit masks of a 64-byte block from two 32-byte compares, with bit i
// set when byte i matches. A shorter block, such as the tail of the data, goes to the plain
// MasksOf.
inline row_count::ByteMasks WideMasksOf(const char* p, size_t n, char quote)
{
    if (n != 64) {
        return row_count::MasksOf(p, n, quote);
    }
    row_count::ByteMasks m;
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i q = _mm256_set1_epi8(quote);
    for (int k = 0; k < 2; ++k) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        const int shift = 32 * k;
        // The movemask result is cast to uint32_t before widening. A match in byte 31 sets the
        // sign bit, and a direct widening would copy it into bits 32 to 63, where the second
        // half's bits go.
        m.lf |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, lf)))) << shift;
        m.cr |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, cr)))) << shift;
        // A quote of 0 means the walk has no quote character. Skipping the compare keeps NUL bytes
        // from counting as quotes.
        if (quote != 0) {
            m.quote |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, q))))
                       << shift;
        }
    }
    return m;
}

void CountWide(RowCountState& state, const char* data, size_t length, LineEndTally& tally)
{
    CountRowEndsLoop(state, data, length, tally, WideMasksOf);
}

// Returns the offset of the first 64-byte block that holds a 0x00, 0x1E or 0x1F byte. When no
// block does, it returns the largest multiple of 64 not above length, and the bytes after that are
// not looked at. For example, with length 150 and no such byte, it returns 128.
size_t SkipCleanWide(const char* data, size_t length)
{
    const __m256i nul = _mm256_setzero_si256();
    const __m256i rs = _mm256_set1_epi8(0x1E);
    const __m256i us = _mm256_set1_epi8(0x1F);
    size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        const __m256i hit =
            _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, nul), _mm256_cmpeq_epi8(a, rs)),
                                            _mm256_cmpeq_epi8(a, us)),
                            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, nul), _mm256_cmpeq_epi8(b, rs)),
                                            _mm256_cmpeq_epi8(b, us)));
        // testz is true only when every bit of hit is zero.
        if (!_mm256_testz_si256(hit, hit)) {
            return i;
        }
    }
    return i;
}

}  // namespace

#pragma GCC pop_options

namespace {

bool WideSupported()
{
    // The function-local static runs the CPU query once, and C++ makes its first initialisation
    // thread-safe.
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return supported;
}

}  // namespace

size_t SkipCleanBytes(const char* data, size_t length)
{
    // Returning 0 claims no clean bytes, so the caller checks every byte itself.
    return WideSupported() ? SkipCleanWide(data, length) : 0;
}

bool CountRowEndsWide(RowCountState& state, const char* data, size_t length, LineEndTally& tally)
{
    // A false result tells the caller that the wide count did not run and that state and tally are
    // untouched.
    if (!WideSupported()) {
        return false;
    }
    CountWide(state, data, length, tally);
    return true;
}

#else

bool CountRowEndsWide(RowCountState& /*state*/, const char* /*data*/, size_t /*length*/, LineEndTally& /*tally*/)
{
    return false;
}

size_t SkipCleanBytes(const char* /*data*/, size_t /*length*/)
{
    return 0;
}

#endif
