// The literal probe of the byte-first search.
#include "engine/in_grid/literal_probe.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

unsigned char OtherCase(unsigned char c)
{
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned char>(c - 'a' + 'A');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<unsigned char>(c - 'A' + 'a');
    }
    return c;
}

// How often a byte turns up in delimited text, roughly (higher: more often); only the order matters.
// Digits, separators, blanks, line ends and lower-case letters fill most of such files.
int Commonness(unsigned char c)
{
    static constexpr std::string_view kLetterOrder = "etaoinsrhldcumfpgwybvkxjqz";
    if (c >= '0' && c <= '9') {
        return 250;
    }
    switch (c) {
    case ',':
    case ' ':
    case '\n':
        return 255;
    case '\r':
    case '"':
    case '\t':
    case '.':
        return 240;
    case '-':
    case ':':
    case '/':
    case ';':
    case '|':
    case '_':
        return 200;
    default:
        break;
    }
    const unsigned char lower = FoldAscii(c);
    const size_t rank = kLetterOrder.find(static_cast<char>(lower));
    if (rank != std::string_view::npos) {
        const int base = 230 - static_cast<int>(rank) * 4;
        return c == lower ? base : base - 60;  // upper case is rarer than lower case
    }
    if (c >= 0x20 && c < 0x7F) {
        return 100;  // other punctuation
    }
    return c >= 0x80 ? 60 : 10;  // bytes of multi-byte characters, control bytes
}

// The first of `a` or `b` in [p, end), or end.
const char* FindEither(const char* p, const char* end, unsigned char a, unsigned char b)
{
    const auto size = static_cast<size_t>(end - p);
    const void* hitA = std::memchr(p, a, size);
    if (a == b) {
        return hitA != nullptr ? static_cast<const char*>(hitA) : end;
    }
    const char* stop = hitA != nullptr ? static_cast<const char*>(hitA) : end;
    const void* hitB = std::memchr(p, b, static_cast<size_t>(stop - p));
    return hitB != nullptr ? static_cast<const char*>(hitB) : stop;
}

}  // namespace

LiteralProbe::LiteralProbe(std::string_view literal, bool ignoreCase, char replacement)
    : literal_(literal), ignoreCase_(ignoreCase), replacement_(static_cast<unsigned char>(replacement))
{
    if (ignoreCase_) {
        for (char& c : literal_) {
            c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
        }
    }
    // The rarest byte and the second rarest; both cases count when case is ignored.
    auto weightOf = [this](unsigned char c) {
        const int weight = Commonness(c);
        return ignoreCase_ && OtherCase(c) != c ? std::max(weight, Commonness(OtherCase(c))) + 10 : weight;
    };
    int best = 1 << 20;
    for (size_t i = 0; i < literal_.size(); ++i) {
        const int weight = weightOf(static_cast<unsigned char>(literal_[i]));
        if (weight < best) {
            best = weight;
            rareAt_ = i;
        }
    }
    int second = 1 << 20;
    for (size_t i = 0; i < literal_.size(); ++i) {
        // A byte equal to the rarest one at another place filters less than a different byte.
        const int weight = weightOf(static_cast<unsigned char>(literal_[i])) +
                           (literal_[i] == literal_[rareAt_] ? 5 : 0);
        if (i != rareAt_ && weight < second) {
            second = weight;
            pairAt_ = i;
        }
    }
    for (const char c : literal_) {
        // A reader never serves these bytes.
        impossible_ = impossible_ || c == '\0' || c == '\x1E' || c == '\x1F';
    }
    // A byte the reader replaces can only match the replacement byte, and no letter differs by case: the
    // bytes compare as they stand.
    plainCompare_ = !ignoreCase_ && literal_.find(static_cast<char>(replacement_)) == std::string::npos;
    rare_ = literal_.empty() ? 0 : static_cast<unsigned char>(literal_[rareAt_]);
    rareOther_ = ignoreCase_ ? OtherCase(rare_) : rare_;
}

unsigned char LiteralProbe::Served(unsigned char byte) const
{
    if (byte == 0x00 || byte == 0x1E || byte == 0x1F) {
        byte = replacement_;
    }
    return ignoreCase_ ? FoldAscii(byte) : byte;
}

bool LiteralProbe::MatchesAt(const char* at) const
{
    if (plainCompare_) {
        return std::memcmp(at, literal_.data(), literal_.size()) == 0;
    }
    for (size_t i = 0; i < literal_.size(); ++i) {
        if (Served(static_cast<unsigned char>(at[i])) != static_cast<unsigned char>(literal_[i])) {
            return false;
        }
    }
    return true;
}

const char* LiteralProbe::FindByChecking(const char* begin, const char* end) const
{
    for (const char* p = begin; static_cast<size_t>(end - p) >= literal_.size(); ++p) {
        if (MatchesAt(p)) {
            return p;
        }
    }
    return end;
}

const char* LiteralProbe::Find(const char* begin, const char* end, bool raw) const
{
    const size_t n = literal_.size();
    if (n == 0 || begin >= end || static_cast<size_t>(end - begin) < n) {
        return end;
    }
    if (impossible_) {
        return end;
    }
    if (raw && (rare_ == replacement_ || rareOther_ == replacement_)) {
        // The rarest byte may also stand for a byte the reader replaces: check every position.
        return FindByChecking(begin, end);
    }
    const auto pair = static_cast<unsigned char>(n >= 2 ? literal_[pairAt_] : 0);
    if (n >= 2 && !(raw && (pair == replacement_ || (ignoreCase_ && OtherCase(pair) == replacement_)))) {
        return FindByPair(begin, end);
    }
    // A literal start s has its rarest byte at s + rareAt_; s runs up to end - n.
    const char* const last = end - n + rareAt_;  // the last place of the rarest byte
    for (const char* p = begin + rareAt_; p <= last;) {
        const char* hit = FindEither(p, last + 1, rare_, rareOther_);
        if (hit > last) {
            break;
        }
        if (MatchesAt(hit - rareAt_)) {
            return hit - rareAt_;
        }
        p = hit + 1;
    }
    return end;
}

#if defined(__SSE2__)
namespace {

// The bytes of `v` equal to `literalByte` as the probe compares them (a letter in either case when case
// is ignored), as a mask of 0xFF bytes.
inline __m128i SameBytes(__m128i v, unsigned char literalByte, bool ignoreCase)
{
    if (ignoreCase && OtherCase(literalByte) != literalByte) {
        // Setting bit 5 turns an upper-case letter into its lower case (the literal is folded).
        return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(static_cast<char>(literalByte)));
    }
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(literalByte)));
}

}  // namespace
#endif

const char* LiteralProbe::FindByPair(const char* begin, const char* end) const
{
    const size_t n = literal_.size();
    const char* const lastStart = end - n;
    const char* s = begin;
#if defined(__SSE2__)
    const auto a = static_cast<unsigned char>(literal_[rareAt_]);
    const auto b = static_cast<unsigned char>(literal_[pairAt_]);
    // Sixteen start positions a round: both loads end before `end` while s + 15 <= lastStart.
    for (; lastStart - s >= 15; s += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + rareAt_));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pairAt_));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(SameBytes(va, a, ignoreCase_), SameBytes(vb, b, ignoreCase_))));
        while (mask != 0) {
            const char* const at = s + std::countr_zero(mask);
            if (MatchesAt(at)) {
                return at;
            }
            mask &= mask - 1;
        }
    }
#endif
    for (; s <= lastStart; ++s) {
        if (MatchesAt(s)) {
            return s;
        }
    }
    return end;
}
