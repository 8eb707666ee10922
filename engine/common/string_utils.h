// Free functions on 8-bit text and on lists of whole-number ranges, shared by every subsystem.
//
// Every function is pure (only FormatWithThousands consults the user's locale) and may be called from
// any thread. Characters are bytes; comparisons are byte-exact and case-sensitive unless stated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One range of rows or columns, 1-based. `first` may exceed `last` (a range typed backwards);
// {0, 0} never names a real range and is what MergeRangePair returns for "cannot merge".
struct IntRange {
    int32_t first = 0;
    int32_t last = 0;
    friend bool operator==(const IntRange&, const IntRange&) = default;
};
using IntRangeList = std::vector<IntRange>;

// Modes of SplitString.
enum SplitMode : int { kSplitKeepAll = 0, kSplitDropEmpty = 1, kSplitDropBlank = 2 };

// The characters TrimString removes by default.
inline constexpr const char* kTrimDefault = " \t\r\n";

// Splits `text` at every occurrence of `separator` into `pieces` (emptied first). Mode 0 keeps every
// piece, 1 drops empty ones, 2 drops those that are empty after trimming " \t\r\n" (kept pieces stay
// untrimmed). At most `maxCount` pieces are stored (negative: no limit); with `lastTakesRest` the piece
// that reaches the maximum runs to the end of the text. An empty separator, or one that does not occur,
// gives the whole text as the only piece. Returns the number of pieces stored.
int SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& pieces,
                int mode = kSplitKeepAll, int maxCount = -1, bool lastTakesRest = false);

// Appends the elements joined by `separator` to `out` (not cleared first). An empty list appends nothing.
void JoinStrings(const std::vector<std::string>& parts, std::string_view separator, std::string& out);

// printf-style formatting into a new string; never fails past its buffer (the result grows as needed).
// The format must be a literal of the program: user text is passed as a "%s" argument.
std::string FormatStd(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every occurrence of `find`, left to right and without overlap, replaced; an empty `find` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);

// Applies ReplaceAll to `text` in place until a pass changes nothing; returns the number of changing
// passes. Returns 0 untouched when `find` is empty, longer than the text or absent, equals the
// replacement, or is shorter than the replacement (so the repetition always ends).
int ReplaceAllRepeatedly(std::string& text, std::string_view find, std::string_view replacement);

// The text without its leading double quote and, when present too, its trailing one. Texts shorter than
// two characters, or not starting with a double quote, come back unchanged.
std::string Unquote(std::string_view text);

// The text without the runs of `chars` at both ends.
std::string TrimString(std::string_view text, std::string_view chars = kTrimDefault);

// A-Z turned into a-z; every other byte (also above 127) unchanged.
std::string ToLowerAscii(std::string_view text);

// Non-overlapping occurrences of `pattern`; with `skipEscaped` and a one-character pattern, an
// occurrence directly behind a backslash (not at the text's start) does not count. An empty pattern
// gives 0.
int CountOccurrences(std::string_view text, std::string_view pattern, bool skipEscaped);
int CountCharOccurrences(std::string_view text, char ch, bool skipEscaped);

// True when the whole text matches the pattern ('*' any run, '?' one byte), case-sensitively.
bool WildcardMatch(std::string_view text, std::string_view pattern);

// True when the pattern matches a beginning of `text[0, end)`; `matchedLength` receives the length
// consumed (0 when false). A final '*' reached with text left runs the match to `end`.
bool WildcardMatchPrefix(std::string_view text, std::string_view pattern, size_t end, size_t& matchedLength);

// A dotted version of 3 or 4 parts as "01.02.03.00" (each part at least two digits); any other number
// of parts gives the empty text. Compare versions with CompareVersions, not as these texts.
std::string NormalizeVersion(std::string_view version);

// Compares two dotted versions part by part as numbers (missing parts count as 0): <0, 0 or >0.
int CompareVersions(std::string_view a, std::string_view b);

// Ranges (counts are computed in 64 bits, so ranges near INT32_MAX do not overflow).
bool RangesIntersect(IntRange a, IntRange b);
IntRange MergeRangePair(IntRange a, IntRange b);
void MergeRanges(IntRangeList& ranges);
std::string RangeToText(IntRange range, int listBelowCount);
std::string RangesToText(const IntRangeList& ranges);

// The number of values a range covers, whichever way it runs.
inline int64_t RangeCount(IntRange r)
{
    const int64_t a = r.first;
    const int64_t b = r.last;
    return (a <= b ? b - a : a - b) + 1;
}

// `value` in decimal with the user's thousands separator between groups of three digits.
void FormatWithThousands(std::string& out, int64_t value);
std::string FormatWithThousands(int64_t value);
// The same with an explicit separator (empty: the plain number).
std::string FormatWithSeparator(int64_t value, std::string_view separator);
