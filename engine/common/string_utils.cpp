// String and range helpers: splitting, wildcards, versions, range merging, counts shown to people.
#include "engine/common/string_utils.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/locale_info.h"

// Pieces are cut at each separator, left to right; only stored pieces count toward maxCount, so
// dropped empty or blank pieces do not use up the limit. For example, "a,b,c" with "," and
// maxCount 2 gives "a", "b" alone, and "a", "b,c" with lastTakesRest.
int SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& pieces, int mode,
                int maxCount, bool lastTakesRest)
{
    pieces.clear();
    if (text.empty()) {
        return 0;
    }
    // This returns before mode and maxCount are looked at, so a text without the separator always
    // gives one piece, even a blank one under kSplitDropBlank.
    if (separator.empty() || text.find(separator) == std::string_view::npos) {
        pieces.emplace_back(text);
        return 1;
    }
    int count = 0;
    size_t pos = 0;
    for (;;) {
        size_t next = text.find(separator, pos);
        bool final = next == std::string_view::npos;
        // Checked before a piece is cut, so maxCount 0 yields no pieces at all once the separator
        // is found.
        if (maxCount >= 0 && count == maxCount) {
            break;
        }
        // With a negative maxCount, count never equals maxCount - 1, so lastTakesRest has no
        // effect there.
        if (lastTakesRest && count == maxCount - 1) {
            next = std::string_view::npos;
            final = true;
        }
        const size_t end = final ? text.size() : next;
        const std::string_view piece = text.substr(pos, end - pos);
        bool store = true;
        if (mode == kSplitDropEmpty) {
            store = !piece.empty();
        } else if (mode == kSplitDropBlank) {
            // A piece made only of kTrimDefault characters counts as blank.
            store = piece.find_first_not_of(kTrimDefault) != std::string_view::npos;
        }
        if (store) {
            pieces.emplace_back(piece);
            ++count;
        }
        if (final) {
            break;
        }
        pos = next + separator.size();
    }
    return count;
}

// Appends to out without clearing it; an empty parts leaves out as it was. For example, {"a","b"}
// with ", " appends "a, b".
void JoinStrings(const std::vector<std::string>& parts, std::string_view separator, std::string& out)
{
    if (parts.empty()) {
        return;
    }
    // The reserve counts one separator more than is written, which only leaves a little spare
    // room.
    size_t total = out.size();
    for (const auto& p : parts) {
        total += p.size() + separator.size();
    }
    out.reserve(total);
    out += parts.front();
    for (size_t i = 1; i < parts.size(); ++i) {
        out += separator;
        out += parts[i];
    }
}

// Formats into a 512-byte stack buffer first and only allocates a second pass when the text did
// not fit; an empty result or a formatting error gives an empty string.
std::string FormatStd(const char* format, ...)
{
    char stackBuf[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // A va_list cannot be used again after vsnprintf has read it, so the second pass needs its own
    // copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(stackBuf, sizeof stackBuf, format, args);
    va_end(args);
    std::string result;
    if (n > 0) {
        if (static_cast<size_t>(n) < sizeof stackBuf) {
            result.assign(stackBuf, static_cast<size_t>(n));
        } else {
            // vsnprintf reports the full length without the terminator; one extra byte holds the
            // terminator, then the size is trimmed back to n.
            result.resize(static_cast<size_t>(n) + 1);
            std::vsnprintf(result.data(), result.size(), format, copy);
            result.resize(static_cast<size_t>(n));
        }
    }
    va_end(copy);
    return result;
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement)
{
    // An empty find would match at the same position forever, so the text comes back unchanged.
    if (find.empty()) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    // Matches are taken left to right without overlap, and inserted replacement text is not
    // searched again: "aaa" with "aa" to "X" gives "Xa".
    for (;;) {
        const size_t hit = text.find(find, pos);
        if (hit == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, hit - pos));
        out.append(replacement);
        pos = hit + find.size();
    }
}

// Repeats ReplaceAll until the text stops changing and returns the number of passes that changed
// it. For example, "a" followed by four spaces and "b", with two spaces to one, takes two passes:
// four spaces become two, then one.
int ReplaceAllRepeatedly(std::string& text, std::string_view find, std::string_view replacement)
{
    // Refusing a replacement longer than find means no pass can make the text grow.
    if (find.empty() || find.size() > text.size() || find == replacement || replacement.size() > find.size() ||
        text.find(find) == std::string::npos) {
        return 0;
    }
    int passes = 0;
    for (;;) {
        std::string next = ReplaceAll(text, find, replacement);
        if (next == text) {
            return passes;
        }
        text = std::move(next);
        ++passes;
    }
}

std::string Unquote(std::string_view text)
{
    // A lone quote character, or text not starting with a quote, is returned as is.
    if (text.size() < 2 || text.front() != '"') {
        return std::string(text);
    }
    text.remove_prefix(1);
    // The closing quote is optional: "\"abc" becomes "abc" and "\"\"" becomes an empty string.
    if (text.back() == '"') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string TrimString(std::string_view text, std::string_view chars)
{
    const size_t first = text.find_first_not_of(chars);
    // Text made only of chars trims to an empty string.
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(chars);
    return std::string(text.substr(first, last - first + 1));
}

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    // Only bytes A to Z are changed; every other byte, including those of multibyte characters,
    // passes through.
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

int CountOccurrences(std::string_view text, std::string_view pattern, bool skipEscaped)
{
    if (pattern.empty()) {
        return 0;
    }
    int count = 0;
    size_t pos = 0;
    for (;;) {
        const size_t hit = text.find(pattern, pos);
        if (hit == std::string_view::npos) {
            return count;
        }
        // Escaping is only honoured for one-character patterns, so `a\"b"` with `"` counts 1 when
        // skipEscaped is set.
        const bool escaped = skipEscaped && pattern.size() == 1 && hit > 0 && text[hit - 1] == '\\';
        if (!escaped) {
            ++count;
        }
        pos = hit + pattern.size();
    }
}

int CountCharOccurrences(std::string_view text, char ch, bool skipEscaped)
{
    return CountOccurrences(text, std::string_view(&ch, 1), skipEscaped);
}

// Matches the whole text case-sensitively, where '*' takes any run of characters, including none,
// and '?' takes exactly one character.
bool WildcardMatch(std::string_view text, std::string_view pattern)
{
    size_t t = 0;
    size_t p = 0;
    // Compares the part before the first '*' directly; if text is left over after this, p is on a
    // '*'.
    while (t < text.size() && (p >= pattern.size() || pattern[p] != '*')) {
        if (p >= pattern.size() || (pattern[p] != '?' && pattern[p] != text[t])) {
            return false;
        }
        ++t;
        ++p;
    }
    if (t < text.size()) {
        size_t backPattern = 0;
        size_t restart = 0;
        while (t < text.size()) {
            if (p < pattern.size() && pattern[p] == '*') {
                ++p;
                if (p == pattern.size()) {
                    return true;
                }
                backPattern = p;
                restart = t + 1;
            } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
                ++p;
                ++t;
            } else {
                // On a mismatch, the pattern goes back to just after the last '*' and the text
                // restarts one character later than the previous try. For example, "report.txt"
                // against "*.txt" retries from each start until the "." at index 6 lines up.
                p = backPattern;
                t = restart++;
            }
        }
    }
    // Trailing stars match nothing, so "" matches "*" and "".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// Like WildcardMatch, but only the first min(end, text size) characters are checked, and the
// pattern may stop before they run out. matchedLength reports how much text was used: "abcdef"
// gives 3 for "a?c", 6 for "a*", and stays 0 on failure.
bool WildcardMatchPrefix(std::string_view text, std::string_view pattern, size_t end, size_t& matchedLength)
{
    matchedLength = 0;
    const size_t limit = std::min(end, text.size());
    size_t t = 0;
    size_t p = 0;
    bool star = false;
    size_t backPattern = 0;
    size_t restart = 0;
    while (t < limit) {
        if (p == pattern.size()) {
            matchedLength = t;
            return true;
        }
        if (pattern[p] == '*') {
            ++p;
            if (p == pattern.size()) {
                matchedLength = limit;
                return true;
            }
            star = true;
            backPattern = p;
            restart = t + 1;
        } else if (pattern[p] == '?' || pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star) {
            p = backPattern;
            t = restart++;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    if (p == pattern.size()) {
        matchedLength = t;
        return true;
    }
    return false;
}

namespace {

// Reads a decimal whole number the way atoi does: leading blanks and a sign, stops at a non-digit.
int64_t ReadLeadingInt(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() &&
           (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // Once value is this large, further digits are skipped, so a very long run of digits stops
        // growing instead of wrapping.
        if (value < (INT64_MAX - 9) / 10) {
            value = value * 10 + (s[i] - '0');
        }
    }
    return negative ? -value : value;
}

}  // namespace

std::string NormalizeVersion(std::string_view version)
{
    std::vector<std::string> parts;
    const int n = SplitString(version, ".", parts, kSplitKeepAll);
    if (n != 3 && n != 4) {
        return {};
    }
    std::string out;
    for (int i = 0; i < 4; ++i) {
        const long long v = i < n ? static_cast<long long>(ReadLeadingInt(parts[static_cast<size_t>(i)])) : 0;
        if (i > 0) {
            out += '.';
        }
        out += FormatStd("%02lld", v);
    }
    return out;
}

// Returns -1, 0 or 1, comparing part by part numerically, with missing parts read as 0, so "1.2"
// equals "1.2.0" and "1.10" is above "1.9".
int CompareVersions(std::string_view a, std::string_view b)
{
    std::vector<std::string> pa;
    std::vector<std::string> pb;
    SplitString(a, ".", pa, kSplitKeepAll);
    SplitString(b, ".", pb, kSplitKeepAll);
    const size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        const int64_t va = i < pa.size() ? ReadLeadingInt(pa[i]) : 0;
        const int64_t vb = i < pb.size() ? ReadLeadingInt(pb[i]) : 0;
        if (va != vb) {
            return va < vb ? -1 : 1;
        }
    }
    return 0;
}

bool RangesIntersect(IntRange a, IntRange b)
{
    // Ends are put in order first, so reversed ranges compare correctly and touching ends count:
    // {5,3} meets {1,3}.
    const int32_t a1 = std::min(a.first, a.last);
    const int32_t a2 = std::max(a.first, a.last);
    const int32_t b1 = std::min(b.first, b.last);
    const int32_t b2 = std::max(b.first, b.last);
    return a1 <= b2 && b1 <= a2;
}

IntRange MergeRangePair(IntRange a, IntRange b)
{
    // Ends compared in 64 bits: one above INT32_MAX is not a wrapped negative number.
    const int64_t s1 = a.first;
    const int64_t e1 = a.last;
    const int64_t s2 = b.first;
    const int64_t e2 = b.last;
    // {0,0} is the answer for ranges that cannot be joined; MergeRanges reads it that way.
    const IntRange none{0, 0};
    const auto make = [&](int64_t x, int64_t y) -> IntRange {
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) {
            return none;
        }
        return IntRange{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    };
    if (s1 == e1 && s2 == e2) {
        if (s1 == s2) {
            return a;
        }
        // Two neighbouring single numbers join in the order given: {5,5} with {4,4} gives {5,4}.
        if (s2 == s1 + 1 || s2 == s1 - 1) {
            return make(s1, s2);
        }
        return none;
    }
    // One single number against a range: the range comes back whole or extended by one.
    const auto singleAgainst = [&](int64_t s, int64_t rs, int64_t re, IntRange range) -> IntRange {
        if (s >= std::min(rs, re) && s <= std::max(rs, re)) {
            return range;
        }
        // A forward range grows at whichever end the number touches, and a reversed one keeps its
        // direction: 10 with {9,5} gives {10,5}, and 4 gives {9,4}.
        if (rs <= re) {
            if (s == rs - 1) {
                return make(s, re);
            }
            if (s == re + 1) {
                return make(rs, re + 1);
            }
        } else {
            if (s == rs + 1) {
                return make(s, re);
            }
            if (s == re - 1) {
                return make(rs, re - 1);
            }
        }
        return none;
    };
    if (s1 == e1) {
        return singleAgainst(s1, s2, e2, b);
    }
    if (s2 == e2) {
        return singleAgainst(s2, s1, e1, a);
    }
    const bool forwardA = s1 <= e1;
    const bool forwardB = s2 <= e2;
    if (forwardA != forwardB) {
        return none;
    }
    int64_t cs = 0;
    int64_t ce = 0;
    if (forwardA) {
        cs = std::min(s1, s2);
        ce = std::max(e1, e2);
    } else {
        cs = std::max(s1, s2);
        ce = std::min(e1, e2);
    }
    // The joined span is accepted only when it holds no more numbers than RangeCount gives for a
    // and b together, which means they overlap or touch. {1,3} with {4,6} spans 6 of 6 and gives
    // {1,6}; {1,3} with {5,6} spans 6 of 5 and is refused.
    const int64_t candidateCount = (cs <= ce ? ce - cs : cs - ce) + 1;
    if (candidateCount <= RangeCount(a) + RangeCount(b)) {
        return make(cs, ce);
    }
    return none;
}

void MergeRanges(IntRangeList& ranges)
{
    if (ranges.empty()) {
        return;
    }
    // Every range is made forward first, because MergeRangePair refuses pairs of opposite
    // direction.
    for (auto& r : ranges) {
        if (r.first > r.last) {
            std::swap(r.first, r.last);
        }
    }
    // After sorting by start, each range can only join the one built just before it. For example,
    // {7,5}, {1,3} and {4,4} become {1,3}, {4,4}, {5,7}, then {1,4}, then the single range {1,7}.
    std::sort(ranges.begin(), ranges.end(), [](IntRange x, IntRange y) { return x.first < y.first; });
    IntRangeList out;
    IntRange current = ranges.front();
    for (size_t i = 1; i < ranges.size(); ++i) {
        const IntRange merged = MergeRangePair(current, ranges[i]);
        if (merged == IntRange{0, 0}) {
            out.push_back(current);
            current = ranges[i];
        } else {
            current = merged;
        }
    }
    out.push_back(current);
    ranges = std::move(out);
}

std::string RangeToText(IntRange range, int listBelowCount)
{
    if (range.first == range.last) {
        return FormatStd("%d", range.first);
    }
    // Ranges with fewer numbers than listBelowCount are written out in the range's own direction:
    // {5,3} with 4 gives "5, 4, 3". The 64-bit counter cannot overflow when it steps at the int32
    // limits.
    if (RangeCount(range) < listBelowCount) {
        std::string out;
        const int64_t step = range.first <= range.last ? 1 : -1;
        for (int64_t v = range.first;; v += step) {
            if (!out.empty()) {
                out += ", ";
            }
            out += FormatStd("%lld", static_cast<long long>(v));
            if (v == range.last) {
                break;
            }
        }
        return out;
    }
    return FormatStd("%d..%d", range.first, range.last);
}

std::string RangesToText(const IntRangeList& ranges)
{
    std::string out;
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        // An empty list gives an empty string.
        out += RangeToText(ranges[i], 2);
    }
    return out;
}

std::string FormatWithSeparator(int64_t value, std::string_view separator)
{
    std::string digits = FormatStd("%lld", static_cast<long long>(value));
    if (separator.empty()) {
        return digits;
    }
    // minPos keeps a separator from going before the first digit or between a minus sign and its
    // digit, so -123 stays "-123".
    const size_t minPos = value < 0 ? 2 : 1;
    if (digits.size() < 4) {
        return digits;
    }
    // Separators are inserted from the right, so each insert shifts only text already handled.
    // -1234567 with "," inserts at index 5 and then at index 2, giving "-1,234,567"; the break at
    // pos < 3 stops the unsigned position before it can go below zero.
    size_t pos = digits.size() - 3;
    while (pos >= minPos) {
        digits.insert(pos, separator);
        if (pos < 3) {
            break;
        }
        pos -= 3;
    }
    return digits;
}

void FormatWithThousands(std::string& out, int64_t value)
{
    // Uses the platform's thousands separator; an empty one gives plain digits. out is
    // overwritten, not appended to.
    out = FormatWithSeparator(value, platform::ThousandsSeparator());
}

std::string FormatWithThousands(int64_t value)
{
    std::string out;
    FormatWithThousands(out, value);
    return out;
}
