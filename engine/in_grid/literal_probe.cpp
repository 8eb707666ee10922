// The literal probe of the byte-first search.
#include "engine/in_grid/literal_probe.h"

#include <algorithm>
#include <cstring>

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

// Bytes at least this common are not worth a byte search of their own (see Commonness).
constexpr int kFrequentByte = 150;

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
    // The rarest byte; both cases count when case is ignored.
    int best = 1 << 20;
    for (size_t i = 0; i < literal_.size(); ++i) {
        const auto c = static_cast<unsigned char>(literal_[i]);
        int weight = Commonness(c);
        if (ignoreCase_ && OtherCase(c) != c) {
            weight = std::max(weight, Commonness(OtherCase(c))) + 10;
        }
        if (weight < best) {
            best = weight;
            rareAt_ = i;
        }
    }
    for (const char c : literal_) {
        // A reader never serves these bytes.
        impossible_ = impossible_ || c == '\0' || c == '\x1E' || c == '\x1F';
    }
    rare_ = literal_.empty() ? 0 : static_cast<unsigned char>(literal_[rareAt_]);
    rareOther_ = ignoreCase_ ? OtherCase(rare_) : rare_;
    // A byte search stops too often on a byte that fills a good part of such files (digits, separators,
    // most letters): the library's substring search, which skips ahead by the whole text, does better.
    wholeTextSearch_ = !ignoreCase_ && best >= kFrequentByte;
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
    if (wholeTextSearch_ && !raw) {
        const void* hit = ::memmem(begin, static_cast<size_t>(end - begin), literal_.data(), n);
        return hit != nullptr ? static_cast<const char*>(hit) : end;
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
