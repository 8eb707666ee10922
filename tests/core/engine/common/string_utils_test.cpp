// Edge behaviour of the string and range helpers that their many callers rely on.
#include "engine/common/string_utils.h"

#include <gtest/gtest.h>

namespace {

// One SplitString call. `mode` selects how empty or blank pieces are kept, `maxCount` caps the
// piece count (-1 means none), and `rest` puts the unsplit remainder into the last piece.
struct SplitCase {
    const char* text;
    const char* sep;
    int mode;
    int maxCount;
    bool rest;
    std::vector<std::string> expected;
};

TEST(StringUtils, SplitStringTable)
{
    // Mode 0 keeps empty pieces, and mode 1 drops them. Mode 2 also drops the " " between
    // separators, yet keeps " x" untrimmed and keeps "   " when no separator occurs. With a cap of
    // 5 and `rest`, "a:b:c:d:e:f" ends in "e:f". An empty separator returns the whole text.
    const SplitCase cases[] = {
        {"", ",", 0, -1, false, {}},
        {"abc", ",", 0, -1, false, {"abc"}},
        {"a,b,", ",", 0, -1, false, {"a", "b", ""}},
        {",a", ",", 0, -1, false, {"", "a"}},
        {"a,,b", ",", 0, -1, false, {"a", "", "b"}},
        {"a,,b", ",", 1, -1, false, {"a", "b"}},
        {"a, ,b", ",", 2, -1, false, {"a", "b"}},
        {"a, x", ",", 2, -1, false, {"a", " x"}},
        {",", ",", 0, -1, false, {"", ""}},
        {",", ",", 1, -1, false, {}},
        {"a,b,c", ",", 0, 2, false, {"a", "b"}},
        {"a,b,c", ",", 0, 2, true, {"a", "b,c"}},
        {"a:b:c:d:e:f", ":", 0, 5, true, {"a", "b", "c", "d", "e:f"}},
        {"x=y=z", "=", 0, 2, true, {"x", "y=z"}},
        {"   ", ",", 2, -1, false, {"   "}},
        {"abc", "", 1, -1, false, {"abc"}},
        {"a<>b<>", "<>", 0, -1, false, {"a", "b", ""}},
    };
    for (const auto& c : cases) {
        // Starts non-empty so the table proves SplitString clears its output first.
        std::vector<std::string> pieces{"stale"};
        // The returned count must equal the number of pieces left.
        const int n = SplitString(c.text, c.sep, pieces, c.mode, c.maxCount, c.rest);
        EXPECT_EQ(pieces, c.expected) << "text '" << c.text << "' mode " << c.mode;
        EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.text;
    }
}

TEST(StringUtils, JoinReplaceTrimUnquote)
{
    std::string out = "x";
    // JoinStrings appends to `out` rather than replacing it, so "x" becomes "xa", and an empty
    // list leaves "keep" as it is.
    JoinStrings({"a"}, ",", out);
    EXPECT_EQ(out, "xa");
    out.clear();
    JoinStrings({"a", "", "b"}, ",", out);
    EXPECT_EQ(out, "a,,b");
    out = "keep";
    JoinStrings({}, ",", out);
    EXPECT_EQ(out, "keep");

    // Matches are replaced left to right without overlap, so "aaa" gives "ba". A replacement
    // containing the find text is not rescanned, so "a.b" gives "a..b".
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("aaa", "", "b"), "aaa");
    EXPECT_EQ(ReplaceAll("a.b", ".", ".."), "a..b");

    std::string t = "a,,,,b";
    // The count is the number of passes that changed the text: "a,,,,b" becomes "a,,b" and then
    // "a,b".
    EXPECT_EQ(ReplaceAllRepeatedly(t, ",,", ","), 2);
    EXPECT_EQ(t, "a,b");
    t = "a , , b";
    EXPECT_EQ(ReplaceAllRepeatedly(t, " ,", ","), 1);
    EXPECT_EQ(t, "a,, b");
    t = "ab";
    // A replacement longer than its find text leaves the text untouched and returns 0.
    EXPECT_EQ(ReplaceAllRepeatedly(t, "a", "xx"), 0);  // growing replacement never repeats
    EXPECT_EQ(t, "ab");

    EXPECT_EQ(TrimString(" \t \t"), "");
    // The second argument names the characters to strip from both ends.
    EXPECT_EQ(TrimString("\"x\" ", " \""), "x");
    EXPECT_EQ(TrimString("\r\n a b\n"), "a b");

    EXPECT_EQ(Unquote("\"abc\""), "abc");
    // A leading quote is dropped even without a closing one, but a lone trailing quote or a single
    // quote character is kept.
    EXPECT_EQ(Unquote("\"abc"), "abc");
    EXPECT_EQ(Unquote("abc\""), "abc\"");
    EXPECT_EQ(Unquote("\""), "\"");
    // Only ASCII letters change; other bytes pass through unchanged.
    EXPECT_EQ(ToLowerAscii("AbC\xC3\x84Z"), "abc\xC3\x84z");
}

TEST(StringUtils, CountOccurrences)
{
    // With true, a quote preceded by a backslash is not counted, so only the final one counts.
    EXPECT_EQ(CountCharOccurrences("a\\\"b\"", '"', true), 1);
    EXPECT_EQ(CountCharOccurrences("a\\\"b\"", '"', false), 2);
    EXPECT_EQ(CountCharOccurrences("\"x", '"', true), 1);
    // Occurrences are counted without overlap, and an empty needle counts 0.
    EXPECT_EQ(CountOccurrences("aaaa", "aa", false), 2);
    EXPECT_EQ(CountOccurrences("abc", "", false), 0);
}

TEST(StringUtils, WildcardMatchTable)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    // Matching is case-sensitive and must cover the whole text. `*` may match nothing, `?` matches
    // exactly one character, and "abcab" fails "a*c" because it does not end in c.
    const Case cases[] = {
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"abc", "a?", false},
        {"abc", "a*?", true},
        {"a.csv", "*.csv", true},
        {".csv", "*.csv", true},
        {"a.CSV", "*.csv", false},
        {"abcabc", "a*c", true},
        {"abcab", "a*c", false},
        {"mississippi", "m*iss*ppi", true},
        {"abc", "???", true},
        {"abc", "????", false},
        {"x", "**", true},
        {"data_2024.txt", "data_*.t?t", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.match) << c.text << " vs " << c.pattern;
    }
}

TEST(StringUtils, WildcardMatchPrefixTable)
{
    struct Case {
        const char* text;
        const char* pattern;
        size_t end;
        bool match;
        size_t length;
    };
    // The pattern is matched against a prefix of the text's first `end` characters. `*` takes
    // everything up to `end` (6, or 4), while "a*c" in "abcabc" stops at length 3. A pattern
    // longer than `end` fails.
    const Case cases[] = {
        {"abcdef", "ab?", 6, true, 3},  {"abcabc", "a*c", 6, true, 3}, {"abcdef", "ab*", 6, true, 6},
        {"abcdef", "ab*", 4, true, 4},  {"abcdef", "x*", 6, false, 0}, {"ab", "abc", 2, false, 0},
        {"abcdef", "abc", 2, false, 0}, {"ab", "ab*", 2, true, 2},
    };
    for (const auto& c : cases) {
        // 99 shows that a failed match resets the length to 0.
        size_t len = 99;
        EXPECT_EQ(WildcardMatchPrefix(c.text, c.pattern, c.end, len), c.match) << c.text << " " << c.pattern;
        EXPECT_EQ(len, c.length) << c.text << " " << c.pattern;
    }
}

TEST(StringUtils, VersionsCompareAsNumbers)
{
    // Only three or four parts are accepted; anything else normalises to an empty text.
    EXPECT_EQ(NormalizeVersion("1.2"), "");
    EXPECT_EQ(NormalizeVersion("1.2.3.4.5"), "");
    // Each part is padded to two digits, wider numbers are kept, and a missing fourth part becomes
    // 00.
    EXPECT_EQ(NormalizeVersion("1.2.3"), "01.02.03.00");
    EXPECT_EQ(NormalizeVersion("2.10.0.7"), "02.10.00.07");
    EXPECT_EQ(NormalizeVersion("1.100.0.0"), "01.100.00.00");
    // Normalised texts of unequal widths sort wrongly as text; the numeric comparison does not.
    EXPECT_GT(CompareVersions("1.100.0.0", "1.99.0.0"), 0);
    EXPECT_LT(CompareVersions("1.2.3", "1.2.3.1"), 0);
    EXPECT_EQ(CompareVersions("1.2.3", "1.2.3.0"), 0);
}

TEST(StringUtils, MergeRangePairTable)
{
    struct Case {
        IntRange a;
        IntRange b;
        IntRange expected;
    };
    // A range with first greater than last runs downwards. A one-cell range takes the direction of
    // what it joins ({3,3} with {2,2} gives {3,2}). Ranges that are neither overlapping nor
    // adjacent, or that run opposite ways, give {0,0}.
    const Case cases[] = {
        {{3, 3}, {3, 3}, {3, 3}},
        {{3, 3}, {4, 4}, {3, 4}},
        {{3, 3}, {2, 2}, {3, 2}},
        {{3, 3}, {5, 5}, {0, 0}},
        {{4, 4}, {1, 9}, {1, 9}},
        {{0, 0}, {1, 9}, {0, 9}},
        {{10, 10}, {1, 9}, {1, 10}},
        {{10, 10}, {9, 1}, {10, 1}},
        {{0, 0}, {9, 1}, {9, 0}},
        {{1, 5}, {4, 8}, {1, 8}},
        {{1, 5}, {6, 8}, {1, 8}},
        {{1, 5}, {7, 8}, {0, 0}},
        {{5, 1}, {8, 6}, {8, 1}},
        {{1, 5}, {8, 6}, {0, 0}},
        {{1, 9}, {11, 11}, {0, 0}},
        // Near the top of the 32-bit range the counts must not overflow.
        {{2147483646, 2147483647}, {1, 2147483645}, {1, 2147483647}},
        {{2147483647, 2147483647}, {1, 2147483646}, {1, 2147483647}},
        {{-2147483647, 2147483647}, {1, 5}, {-2147483647, 2147483647}},
    };
    for (const auto& c : cases) {
        const IntRange r = MergeRangePair(c.a, c.b);
        EXPECT_EQ(r, c.expected) << c.a.first << ".." << c.a.last << " + " << c.b.first << ".." << c.b.last;
    }
}

TEST(StringUtils, MergeRangesAndText)
{
    // Ranges are ordered, adjacent ones merge, and a downward range joins as its ascending span:
    // {5,3} with 1, 2 and 8 to 10 gives {1,5} and {8,10}.
    IntRangeList list{{5, 3}, {1, 1}, {2, 2}, {8, 9}, {10, 10}};
    MergeRanges(list);
    EXPECT_EQ(list, (IntRangeList{{1, 5}, {8, 10}}));
    list = {{3, 3}, {4, 4}};
    MergeRanges(list);
    EXPECT_EQ(list, (IntRangeList{{3, 4}}));
    list = {{1, 2}, {4, 5}};
    MergeRanges(list);
    EXPECT_EQ(list, (IntRangeList{{1, 2}, {4, 5}}));
    list.clear();
    MergeRanges(list);
    EXPECT_TRUE(list.empty());

    // A single value prints alone, a downward range keeps its order as "9..4", and ranges are
    // joined with ", ".
    EXPECT_EQ(RangesToText({{7, 7}}), "7");
    EXPECT_EQ(RangesToText({{9, 4}}), "9..4");
    EXPECT_EQ(RangesToText({{1, 1}, {3, 7}}), "1, 3..7");
    EXPECT_EQ(RangesToText({}), "");
    // Values are listed one by one only while the count is below the second argument: {4,5} has 2
    // values, so a limit of 3 lists them and a limit of 2 gives "4..5".
    EXPECT_EQ(RangeToText({4, 5}, 3), "4, 5");
    EXPECT_EQ(RangeToText({4, 5}, 2), "4..5");
    EXPECT_EQ(RangeToText({6, 4}, 4), "6, 5, 4");
    // Intersection ignores direction: {5,1} and {5,9} share 5.
    EXPECT_TRUE(RangesIntersect({5, 1}, {5, 9}));
    EXPECT_FALSE(RangesIntersect({1, 4}, {9, 5}));
}

TEST(StringUtils, FormatWithSeparatorAndStd)
{
    // Digits are grouped in threes from the right, with the sign kept outside the groups.
    EXPECT_EQ(FormatWithSeparator(0, ","), "0");
    EXPECT_EQ(FormatWithSeparator(999, ","), "999");
    EXPECT_EQ(FormatWithSeparator(1000, ","), "1,000");
    EXPECT_EQ(FormatWithSeparator(1234567, ","), "1,234,567");
    EXPECT_EQ(FormatWithSeparator(-1234, ","), "-1,234");
    EXPECT_EQ(FormatWithSeparator(-123, ","), "-123");
    EXPECT_EQ(FormatWithSeparator(-123456, "."), "-123.456");
    // The most negative 64-bit value must format in full, even though it has no positive
    // counterpart.
    EXPECT_EQ(FormatWithSeparator(INT64_MIN, ","), "-9,223,372,036,854,775,808");
    EXPECT_EQ(FormatWithSeparator(1234567, ""), "1234567");
    // A multi-byte separator is inserted as given between the groups.
    EXPECT_EQ(FormatWithSeparator(1234567, "\xE2\x80\xAF"), "1\xE2\x80\xAF"
                                                            "234\xE2\x80\xAF"
                                                            "567");

    EXPECT_EQ(FormatStd("%d-%s", 5, "x"), "5-x");
    // A 20000-character result shows that the output is sized to fit rather than cut at a fixed
    // buffer.
    EXPECT_EQ(FormatStd("%s", std::string(20000, 'a').c_str()).size(), 20000u);  // no fixed buffer
    EXPECT_EQ(FormatStd("%s", ""), "");
}

}  // namespace
