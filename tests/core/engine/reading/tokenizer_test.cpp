// The tokenizer for every rule kind and mode, against tables of rows and the cells they must give.
#include "engine/reading/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tokenizes `row` as row 7 and returns the cell texts in map order. It also checks that each key
// carries row 7, that columns run from `first` without gaps, and that each range lies inside the
// row.
std::vector<std::string> Cells(const std::string& row, const TokenizerRule& rule,
                               TokenizeMode mode = TokenizeMode::kCells, int32_t first = 1, int32_t last = INT32_MAX)
{
    CellRangeMap map;
    TokenizeRow(7, row.data(), first, last, row.data() + row.size(), rule, &map, mode);
    std::vector<std::string> out;
    int32_t expectColumn = first;
    for (const auto& [key, range] : map) {
        EXPECT_EQ(key.row, 7);
        EXPECT_EQ(key.column, expectColumn++) << "columns are stored in order without gaps";
        EXPECT_GE(range.start, row.data());
        EXPECT_LE(range.end, row.data() + row.size());
        out.emplace_back(range.View());
    }
    return out;
}

// Counts columns in kCount mode with no map. In the tests the result covers columns from `first`
// onward: the 4-column row with first 3 gives 2.
int32_t Count(const std::string& row, const TokenizerRule& rule, int32_t first = 1)
{
    return TokenizeRow(1, row.data(), first, INT32_MAX, row.data() + row.size(), rule, nullptr, TokenizeMode::kCount);
}

using V = std::vector<std::string>;

// Kind 1 splits on any single character of sep (";," splits on either), while kind 2 needs the
// whole text of sep. A quote of 0 means no qualifier, and consecutive merges runs of separators.
struct SeparatedCase {
    const char* name;
    int kind;
    const char* sep;
    char quote;
    bool consecutive;
    const char* row;
    V cells;
};

TEST(Tokenizer, SeparatedRulesTable)
{
    // A qualifier only counts at the start of a field: a quote inside a field is text. Text after
    // a closing quote that is not a separator makes the field run to the end of the row. Doubled
    // quotes come back as written, not reduced to one. Consecutive merging keeps a leading empty
    // cell and one trailing empty cell.
    const SeparatedCase cases[] = {
        {"plain", 1, ",", 0, false, "a,b,c", {"a", "b", "c"}},
        {"trailing separator gives an empty cell", 1, ",", 0, false, "a,b,", {"a", "b", ""}},
        {"leading separator", 1, ",", 0, false, ",a", {"", "a"}},
        {"empty middle", 1, ",", 0, false, "a,,b", {"a", "", "b"}},
        {"consecutive as one", 1, ",", 0, true, "a,,b", {"a", "b"}},
        {"consecutive keeps a leading separator", 1, ",", 0, true, ",,a", {"", "a"}},
        {"consecutive trailing", 1, ",", 0, true, "a,,", {"a", ""}},
        {"tab", 1, "\t", 0, false, "x\ty", {"x", "y"}},
        {"one character of several", 1, ";,", 0, false, "a;b,c", {"a", "b,c"}},
        {"no separator", 1, ",", 0, false, "abc", {"abc"}},
        {"quoted separator", 1, ",", '"', false, "\"x,y\",z", {"x,y", "z"}},
        {"doubled quotes stay", 1, ",", '"', false, "\"a\"\"b\",c", {"a\"\"b", "c"}},
        {"quote then text runs to the end", 1, ",", '"', false, "\"a\"b,c", {"a\"b,c"}},
        {"unclosed quote runs to the end", 1, ",", '"', false, "\"a,b", {"a,b"}},
        {"closing quote is the last byte", 1, ",", '"', false, "x,\"y\"", {"x", "y"}},
        {"quoted line break", 1, ",", '"', false, "\"a\r\nb\",c", {"a\r\nb", "c"}},
        {"quote inside a field is text", 1, ",", '"', false, "a\"b,c", {"a\"b", "c"}},
        {"quote without qualifier", 1, ",", 0, false, "\"x,y\"", {"\"x", "y\""}},
        {"empty quoted field", 1, ",", '"', false, "\"\",a", {"", "a"}},
        {"text separator", 2, "::", 0, false, "a::b:c::", {"a", "b:c", ""}},
        {"text separator consecutive", 2, "<>", 0, true, "a<><><>b", {"a", "b"}},
        {"text separator quoted", 2, "||", '\'', false, "'a||b'||c", {"a||b", "c"}},
        {"text separator partial at the end", 2, "ab", 0, false, "xa", {"xa"}},
    };
    // Each case is checked three ways: the cells, a count equal to the number of cells, and
    // kCellsRaw giving the same cells, quotes removed as in kCells.
    for (const auto& c : cases) {
        const auto rule = TokenizerRule::Separated(c.kind, c.sep, c.quote, c.consecutive);
        EXPECT_EQ(Cells(c.row, rule), c.cells) << c.name;
        EXPECT_EQ(Count(c.row, rule), static_cast<int32_t>(c.cells.size())) << c.name;
        EXPECT_EQ(Cells(c.row, rule, TokenizeMode::kCellsRaw), c.cells) << c.name;
    }
}

TEST(Tokenizer, ColumnWindowAndSpan)
{
    const auto rule = TokenizerRule::Separated(1, ",", '"', false);
    const std::string row = "a,\"b,b\",c,d";
    // Only columns 2 and 3 are stored; a window past the last column gives nothing.
    EXPECT_EQ(Cells(row, rule, TokenizeMode::kCells, 2, 3), (V{"b,b", "c"}));
    EXPECT_EQ(Count(row, rule, 3), 2);
    EXPECT_EQ(Cells(row, rule, TokenizeMode::kCells, 9, 12), V{});
    // The span runs from the start of the first column wanted to the end of the last.
    EXPECT_EQ(Cells(row, rule, TokenizeMode::kSpan, 2, 3), (V{"b,b\",c"}));
    // In "a,\"b,b\",c,d" column 2's content starts at index 3, after its quote, and column 3 ends
    // at index 9, giving "b,b\",c". A last column beyond the row stops at the row end.
    EXPECT_EQ(Cells(row, rule, TokenizeMode::kSpan, 3, 99), (V{"c,d"}));
    EXPECT_EQ(Cells(row, rule, TokenizeMode::kSpan, 4, 4), (V{"d"}));
}

TEST(Tokenizer, ResumeContinuesWithinTheRow)
{
    const auto rule = TokenizerRule::Separated(1, ",", '"', false);
    const std::string row = "a,\"b,1\",c,d,e";
    const char* end = row.data() + row.size();
    CellRangeMap map;
    TokenizeResume resume;
    // The resume record keeps the last column reached and its raw start, so a later call asking
    // for columns further on can start there instead of at the row start.
    EXPECT_EQ(TokenizeRow(1, row.data(), 1, 2, end, rule, &map, TokenizeMode::kCells, &resume), 2);
    EXPECT_EQ(resume.column, 2);
    EXPECT_EQ(resume.position, row.data() + 2);  // the raw start, opening quote included
    // The second call starts from column 2's raw start and stores columns 4 and 5 only; column 3
    // is passed over, so the map holds 1, 2, 4 and 5.
    EXPECT_EQ(TokenizeRow(1, row.data(), 4, 5, end, rule, &map, TokenizeMode::kCells, &resume), 2);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at({2, 1}).View(), "b,1");
    EXPECT_EQ(map.at({4, 1}).View(), "d");
    EXPECT_EQ(map.at({5, 1}).View(), "e");

    // A resume record pointing past the column asked for is not used.
    map.clear();
    EXPECT_EQ(TokenizeRow(1, row.data(), 1, 1, end, rule, &map, TokenizeMode::kCells, &resume), 1);
    EXPECT_EQ(map.at({1, 1}).View(), "a");
}

TEST(Tokenizer, FixedWidthsTable)
{
    // Two widths of 3: bytes past the last width become one extra cell, and a short row ends in a
    // short cell.
    const auto rule = TokenizerRule::FixedWidths({3, 3});
    struct Case {
        const char* row;
        TokenizeMode mode;
        V cells;
    } const cases[] = {
        {"abcdefXYZ", TokenizeMode::kCells, {"abc", "def", "XYZ"}},
        {"abcdef", TokenizeMode::kCells, {"abc", "def"}},
        {"abcd", TokenizeMode::kCells, {"abc", "d"}},
        {"ab", TokenizeMode::kCells, {"ab"}},
        {"a  d \t", TokenizeMode::kCells, {"a", "d"}},
        {"a  d \t", TokenizeMode::kCellsRaw, {"a  ", "d \t"}},
        {"   x", TokenizeMode::kCells, {"", "x"}},
        {"abcde   rest ", TokenizeMode::kCells, {"abc", "de", "  rest "}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cells(c.row, rule, c.mode), c.cells) << c.row;
    }
    EXPECT_EQ(Count("abcdefXYZ", rule), 2);  // the extra column is stored, not counted
    EXPECT_EQ(Count("ab", rule), 1);
    // The span covers exactly the two widths, not the extra bytes, and a span past the row stops
    // at its end.
    EXPECT_EQ(Cells("abcdefXYZ", rule, TokenizeMode::kSpan, 1, 2), V{"abcdef"});
    EXPECT_EQ(Cells("abcd", rule, TokenizeMode::kSpan, 1, 9), V{"abcd"});
    EXPECT_EQ(Cells("abcdef", rule, TokenizeMode::kCells, 2, 2), V{"def"});
    EXPECT_EQ(Cells("abc", TokenizerRule::FixedWidths({})), V{});
}

TEST(Tokenizer, NotSplitAndEmptySeparator)
{
    // Every one of these rules collapses to kRuleNotDelimited, including separated rules with an
    // empty separator.
    for (const auto& rule : {TokenizerRule::NotSplit(), TokenizerRule::Separated(1, "", 0, false),
                             TokenizerRule::Separated(2, "", '"', true)}) {
        EXPECT_EQ(rule.kind, kRuleNotDelimited);
        // The whole row comes back as a single cell only when one column is asked for, here stored
        // as column 3; a range of 1 to 2 yields nothing.
        EXPECT_EQ(Cells("a,b\tc", rule, TokenizeMode::kCells, 3, 3), V{"a,b\tc"});
        EXPECT_EQ(Cells("a,b", rule, TokenizeMode::kCells, 1, 2), V{});
        EXPECT_EQ(Count("abc", rule), 0);  // first and last differ
    }
    // Even a hand-made separated rule with no separator ends.
    TokenizerRule broken;
    // A default rule given only a text-separator kind still returns the whole row instead of
    // looping on the empty separator.
    broken.kind = kRuleTextDelimited;
    EXPECT_EQ(Cells("abc", broken, TokenizeMode::kCells, 1, 1), V{"abc"});
}

TEST(Tokenizer, EmptyRowGivesNothing)
{
    const auto rule = TokenizerRule::Separated(1, ",", 0, false);
    const std::string row;
    // Row start equals row end, so there are no cells and the count is 0, even with columns 1 to 5
    // requested.
    EXPECT_EQ(TokenizeRow(1, row.data(), 1, 5, row.data(), rule, nullptr, TokenizeMode::kCount), 0);
}

TEST(Tokenizer, ColumnLimit)
{
    const auto rule = TokenizerRule::Separated(1, ",", 0, false);
    // 2,500,000 commas would make 2,500,001 columns; the count stops at kMaxColumns and raises the
    // limit flag.
    const std::string row(2500000, ',');
    bool limit = false;
    EXPECT_EQ(TokenizeRow(1, row.data(), 1, INT32_MAX, row.data() + row.size(), rule, nullptr, TokenizeMode::kCount,
                          nullptr, &limit),
              kMaxColumns);
    EXPECT_TRUE(limit);

    limit = false;
    const std::string small = "a,b";
    TokenizeRow(1, small.data(), 1, INT32_MAX, small.data() + small.size(), rule, nullptr, TokenizeMode::kCount,
                nullptr, &limit);
    EXPECT_FALSE(limit);

    bool uniform = true;
    limit = false;
    const std::string block = "a,b\n" + row + "\nc\n";
    // The middle row of the block hits the limit, so the widest count is kMaxColumns and the flag
    // is raised here as well; the 10 is the row cap.
    EXPECT_EQ(CountMaxColumns(block.data(), block.size(), 10, rule, uniform, &limit), kMaxColumns);
    EXPECT_TRUE(limit);
}

// CountMaxColumns reads at most `rows` rows and returns the widest column count; it clears
// uniform, which the caller sets to true beforehand, when widths differ. In these cases empty
// lines are not counted as rows, a cap of 1 looks only at "a,b", a quoted line break stays inside
// its row, and an empty block gives 1.
TEST(Tokenizer, CountMaxColumns)
{
    const auto comma = TokenizerRule::Separated(1, ",", '"', false);
    struct Case {
        const char* block;
        int64_t rows;
        int32_t widest;
        bool uniform;
    } const cases[] = {
        {"a,b\nc,d\n", 10, 2, true},
        {"a,b\nc,d,e\n", 10, 3, false},
        // A row of one column among wider ones, first or later, is not uniform; rows of one column alone are.
        {"a\nb,c,d\n", 10, 3, false},
        {"b,c,d\na\n", 10, 3, false},
        {"a\n\nb\n", 10, 1, true},
        {"a,b\n\n\nc,d\n", 10, 2, true},
        {"a,b\nc,d,e\n", 1, 2, true},
        {"\"x\ny\",b,c\nd,e,f", 10, 3, true},
        {"", 5, 1, true},
    };
    for (const auto& c : cases) {
        bool uniform = true;
        const std::string block = c.block;
        EXPECT_EQ(CountMaxColumns(block.data(), block.size(), c.rows, comma, uniform), c.widest) << c.block;
        EXPECT_EQ(uniform, c.uniform) << c.block;
    }
    bool uniform = true;
    const std::string text = "\nabcdef\n";
    // "abcdef" fills widths 1+2+3 exactly, giving 3 columns, and the empty first line is not
    // counted; an unsplit rule gives 1.
    EXPECT_EQ(CountMaxColumns(text.data(), text.size(), 5, TokenizerRule::FixedWidths({1, 2, 3}), uniform), 3);
    EXPECT_EQ(CountMaxColumns(text.data(), text.size(), 5, TokenizerRule::NotSplit(), uniform), 1);
}

}  // namespace

namespace {

TEST(TokenizerRuleFromParsingRule, EveryKind)
{
    struct Case {
        const char* ruleString;
        const char* row;
        std::vector<std::string> cells;
    } const cases[] = {
        {"1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,", "\"a,b\",c", {"a,b", "c"}},
        {"1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:<tab>", "a\tb", {"a", "b"}},
        {"1:Character delimited:TCDA1=Y,TXTQL={none}:* 0t,0b:<space>", "a   b", {"a", "b"}},
        {"1:Text delimited:TCDA1=N,TXTQL=':* 0t,0b:<tab>", "a<tab>'b<tab>'", {"a", "b<tab>"}},
        {"1:Fixed column widths:TCDA1=N,TXTQL=\":* 0t,0b:2,3", "ab\"cd\"rest", {"ab", "\"cd", "\"rest"}},
        {"1:Not delimited:TCDA1=N,TXTQL={none}:* 0t,0b:", "a,b", {"a,b"}},
    };
    for (const auto& c : cases) {
        const CParsingRule rule{std::string_view(c.ruleString)};
        const TokenizerRule t = MakeTokenizerRule(rule);
        CellRangeMap map;
        const std::string row = c.row;
        // A not-delimited rule yields the row only when first equals last, so only column 1 is
        // asked for.
        const int32_t last = t.kind == kRuleNotDelimited ? 1 : INT32_MAX;
        TokenizeRow(1, row.data(), 1, last, row.data() + row.size(), t, &map, TokenizeMode::kCells);
        std::vector<std::string> got;
        for (const auto& [key, range] : map) {
            got.emplace_back(range.View());
        }
        EXPECT_EQ(got, c.cells) << c.ruleString;
    }
    // A fixed-width rule reports no quote character even though its string names '"'.
    EXPECT_EQ(QuoteCharOf(CParsingRule(std::string_view("1:Fixed column widths:TCDA1=N,TXTQL=\":* 0t,0b:2"))), 0);
    EXPECT_EQ(QuoteCharOf(CParsingRule(std::string_view("1:Character delimited:TCDA1=N,TXTQL=':* 0t,0b:,"))), '\'');
}

TEST(TokenizerRuleFromParsingRule, AnEmptySeparatorNeverReachesTheTokenizer)
{
    CParsingRule rule{std::string_view("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,")};
    rule.delimiter.clear();  // a rule damaged after it was built
    // With the delimiter cleared, MakeTokenizerRule returns a not-delimited rule, so the tokenizer
    // never sees an empty separator.
    const TokenizerRule t = MakeTokenizerRule(rule);
    EXPECT_EQ(t.kind, kRuleNotDelimited);
    const std::string row = "a,b";
    CellRangeMap map;
    // The whole row "a,b" comes back as one cell.
    EXPECT_EQ(TokenizeRow(1, row.data(), 1, 1, row.data() + row.size(), t, &map, TokenizeMode::kCells), 1);
}

}  // namespace
