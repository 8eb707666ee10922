// Column and row range lists: the examples and messages of every list kind, without a window.
#include "dialogs/file_base_checks.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Row extraction and duplicate removal each refuse repeated, overlapping or out-of-order lists
// with their own wording. Column extraction is given no such messages, and the table expects its
// lists "1..4,3", "2,2" and "4,1" to pass unchanged.
constexpr const char* kExtractRowsOverlap = "Extracting repeating rows or row ranges is not supported.";
constexpr const char* kExtractRowsOrder = "Extracting rows or row ranges out of order is not supported.";
constexpr const char* kDedupOverlap = "Please make sure columns and/or column ranges do not repeat or overlap.";
constexpr const char* kDedupOrder = "Please make sure columns and/or column ranges are not out of order.";
// Each kind's request for a list that names nothing; the test compares the shown text with these
// strings character for character.
constexpr const char* kEmptyColumns =
    "Please specify the columns you wish to extract,\nor enter '*' to extract them all.";
constexpr const char* kEmptyRows = "Please specify the rows you wish to extract,\nor use '*' to extract them all.";
constexpr const char* kEmptyDedup = "Please specify which columns to base duplicates on,\nor enter '*' for all.";

// The three dialogs whose lists the table covers; Fixture::Settings turns each into the
// RangeListSettings that ParseRangeList receives.
enum class ListKind { ExtractColumns, ExtractRows, DedupColumns };

// Each case builds a new Fixture, so every check starts with an empty message box. The headers
// "1.2", "5*" and "a" are syntax errors in a row list but valid names in a column list. The checks
// are built with 10 columns and 100 rows, which is why "*" gives 1..100 for rows and "City..*"
// gives 3..10 for columns.
struct Fixture {
    // Declared before checks, which holds its address; members are built in declaration order, so
    // the map and box exist when checks is constructed.
    ColumnNameMap names{{"City", 3}, {"Name", 1}, {"Dup", 9},  {"1.2", 4},
                        {"5*", 5},   {"a", 6},    {"Zip", 10}, {"St. Louis", 2}};
    platform::ScriptedMessageBox box;
    FileBaseChecks checks{&names, 10, 100, box};

    // Only ExtractColumns sets allowReverse, and the table expects "5..2" to be refused for the
    // other two kinds. The maximum is the bound a star expands to and the limit a number may not
    // pass. For example, "101" against rows fails with kMsgItemRange.
    RangeListSettings Settings(ListKind kind) const
    {
        RangeListSettings s;
        switch (kind) {
        // Column extraction leaves the overlap and order messages unset; the cases with repeated,
        // overlapping and out-of-order columns expect those lists to be accepted.
        case ListKind::ExtractColumns:
            s.maximum = checks.columnCount;
            s.columnList = true;
            s.allowReverse = true;
            s.emptyMessage = kEmptyColumns;
            break;
        // A row list is not a column list, so names are not looked up. "a" and "1.2" are syntax
        // errors here, while they resolve to columns 6 and 4 in a column list.
        case ListKind::ExtractRows:
            s.maximum = checks.rowCount;
            s.overlapMessage = kExtractRowsOverlap;
            s.orderMessage = kExtractRowsOrder;
            s.emptyMessage = kEmptyRows;
            break;
        case ListKind::DedupColumns:
            s.maximum = checks.columnCount;
            s.columnList = true;
            s.overlapMessage = kDedupOverlap;
            s.orderMessage = kDedupOrder;
            s.emptyMessage = kEmptyDedup;
            break;
        }
        return s;
    }
};

// One row of the table: the dialog kind, the text as typed, and either the pairs on success or the
// single message on refusal.
struct ListCase {
    ListKind kind;
    const char* text;
    IntRangeList expected;  // used when message is empty
    const char* message;    // expected message, "" for success
};

// A shorter alias so the many syntax-error rows fit the table's lines.
const char* kSyntax = kMsgSyntax;

// One table for every list kind: each case parses the typed list and expects the pairs, or the one
// message with an OK button and no pairs.
const ListCase kListCases[] = {
    // Plain lists, blanks around separators, stars.
    ListCase{ListKind::ExtractRows, "1 .. 3 , 7", {{1, 3}, {7, 7}}, ""},
    ListCase{ListKind::ExtractRows, "3,*,5..2", {{1, 100}}, ""}, ListCase{ListKind::ExtractRows, "*..4", {{1, 4}}, ""},
    ListCase{ListKind::ExtractRows, "2..*", {{2, 100}}, ""}, ListCase{ListKind::ExtractRows, "*..*", {{1, 100}}, ""},
    ListCase{ListKind::ExtractRows, "100", {{100, 100}}, ""},
    ListCase{ListKind::ExtractRows, "1,,3", {{1, 1}, {3, 3}}, ""},
    // Bounds.
    ListCase{ListKind::ExtractRows, "0", {}, kMsgItemRange},
    ListCase{ListKind::ExtractRows, "0..3", {}, kMsgRangeBounds},
    ListCase{ListKind::ExtractRows, "101", {}, kMsgItemRange},
    ListCase{ListKind::ExtractRows, "5..101", {}, kMsgRangeBounds},
    // Numbers too long for 32 bits must not wrap into a valid row.
    ListCase{ListKind::ExtractRows, "99999999999", {}, kMsgItemRange},
    ListCase{ListKind::ExtractRows, "4294967297", {}, kMsgItemRange},
    ListCase{ListKind::ExtractRows, "1..4294967297", {}, kMsgRangeBounds},
    ListCase{ListKind::DedupColumns, "2147483648", {}, kMsgItemRange},
    // Row-list syntax errors.
    ListCase{ListKind::ExtractRows, "2..", {}, kSyntax}, ListCase{ListKind::ExtractRows, "..3", {}, kSyntax},
    ListCase{ListKind::ExtractRows, "..", {}, kSyntax}, ListCase{ListKind::ExtractRows, "1.2", {}, kSyntax},
    ListCase{ListKind::ExtractRows, "1...3", {}, kSyntax}, ListCase{ListKind::ExtractRows, "*5", {}, kSyntax},
    ListCase{ListKind::ExtractRows, "5*", {}, kSyntax},
    // A star next to the dots stands for nothing after a number: 5*..7 is 5..7, 3*..* is 3 to the last.
    ListCase{ListKind::ExtractRows, "5*..7", {{5, 7}}, ""}, ListCase{ListKind::ExtractRows, "3*..*", {{3, 100}}, ""},
    ListCase{ListKind::ExtractRows, "5*..7,9", {{5, 7}, {9, 9}}, ""},
    ListCase{ListKind::ExtractRows, "7*..5", {}, kMsgRangeReverse},
    ListCase{ListKind::ExtractRows, "5*..101", {}, kMsgRangeBounds},
    ListCase{ListKind::ExtractRows, "5..7*", {}, kSyntax}, ListCase{ListKind::ExtractRows, "5..*7", {}, kSyntax},
    ListCase{ListKind::ExtractRows, "*5..7", {}, kSyntax}, ListCase{ListKind::ExtractRows, "5*3..7", {}, kSyntax},
    // In column lists such a side is first looked up as a name.
    ListCase{ListKind::ExtractColumns, "5*..7", {{5, 7}}, ""},
    ListCase{ListKind::DedupColumns, "3*..*", {}, "Error; unknown column name: \"3*\"."},
    ListCase{ListKind::ExtractRows, "a", {}, kSyntax}, ListCase{ListKind::ExtractRows, "1,\t,2", {}, kSyntax},
    ListCase{ListKind::ExtractRows, "1.2.3", {}, kSyntax},
    // Reverse, repeats and order.
    ListCase{ListKind::ExtractRows, "5..2", {}, kMsgRangeReverse},
    ListCase{ListKind::ExtractColumns, "5..2", {{5, 2}}, ""},
    ListCase{ListKind::DedupColumns, "5..2", {}, kMsgRangeReverse},
    ListCase{ListKind::ExtractRows, "1..4,3", {}, kExtractRowsOverlap},
    ListCase{ListKind::ExtractRows, "2,2", {}, kExtractRowsOverlap},
    ListCase{ListKind::ExtractRows, "4,1", {}, kExtractRowsOrder},
    ListCase{ListKind::DedupColumns, "1..4,3", {}, kDedupOverlap},
    ListCase{ListKind::DedupColumns, "4,1", {}, kDedupOrder},
    ListCase{ListKind::ExtractColumns, "1..4,3", {{1, 4}, {3, 3}}, ""},
    ListCase{ListKind::ExtractColumns, "2,2", {{2, 2}, {2, 2}}, ""},
    ListCase{ListKind::ExtractColumns, "4,1", {{4, 4}, {1, 1}}, ""},
    // Column names, quoted or not; digits in quotes are numbers; the later of two equal headers.
    ListCase{ListKind::ExtractColumns, "\"City\"", {{3, 3}}, ""},
    ListCase{ListKind::ExtractColumns, "\"Name\"..\"City\"", {{1, 3}}, ""},
    ListCase{ListKind::ExtractColumns, "City..*", {{3, 10}}, ""},
    ListCase{ListKind::ExtractColumns, "\"7\"", {{7, 7}}, ""}, ListCase{ListKind::ExtractColumns, "Dup", {{9, 9}}, ""},
    ListCase{ListKind::ExtractColumns, "1.2,5*,a", {{4, 4}, {5, 5}, {6, 6}}, ""},
    ListCase{ListKind::ExtractColumns, "2..", {}, kMsgColumnMissing},
    ListCase{ListKind::ExtractColumns, "..3", {}, kMsgColumnMissing},
    ListCase{ListKind::ExtractColumns, "\"\"", {}, kMsgColumnMissing},
    ListCase{ListKind::ExtractColumns, "city", {}, "Error; unknown column name: \"city\"."},
    ListCase{ListKind::ExtractColumns, "3,*,Nope", {}, "Error; unknown column name: \"Nope\"."},
    ListCase{ListKind::ExtractColumns, "\"Ci,ty\"", {}, kMsgDoubleQuotes},
    ListCase{ListKind::ExtractColumns, "\"City", {}, kMsgDoubleQuotes},
    ListCase{ListKind::ExtractColumns, "Zip ,1", {{10, 10}, {1, 1}}, ""},
    ListCase{ListKind::ExtractColumns, "\"St. Louis\"", {}, "Error; unknown column name: \"St.Louis\"."},
    ListCase{ListKind::ExtractColumns, "1,\t,2", {{1, 1}, {2, 2}}, ""},
    // Lists that name nothing are refused with the dialog's own request.
    ListCase{ListKind::ExtractColumns, ",,", {}, kEmptyColumns}, ListCase{ListKind::DedupColumns, ",", {}, kEmptyDedup},
    ListCase{ListKind::DedupColumns, " , , ", {}, kEmptyDedup}, ListCase{ListKind::ExtractRows, ",,", {}, kEmptyRows},
    ListCase{ListKind::ExtractRows, "", {}, kEmptyRows}};

// Each case gets a fresh Fixture and its own trace line, so a failure names the list that caused
// it.
TEST(RangeLists, ParsesOrRefusesWithTheExactMessage)
{
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(::testing::Message() << "list \"" << c.text << "\"");
        Fixture f;
        std::string text = c.text;
        // Seeded with a pair no case produces; a success must leave exactly the expected pairs, so
        // the parser has to replace what the list held, not append to it.
        IntRangeList pairs{{42, 42}};
        const bool ok = f.checks.ParseRangeList(text, f.Settings(c.kind), pairs);
        // An empty expected message marks a case that must succeed and show nothing.
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(pairs, c.expected);
            // If a message was shown anyway, its text is printed with the failure.
            EXPECT_EQ(f.box.CallCount(), 0u) << f.box.LastText();
        } else {
            EXPECT_FALSE(ok);
            const auto calls = f.box.Calls();
            // ASSERT stops the case before calls[0] is read from an empty list. A refusal must
            // show exactly one message, with only an OK button.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].text, c.message);
            EXPECT_EQ(calls[0].flags, platform::MB_OK);
        }
    }
}

// The expected outputs show the rule. Blanks at either end, including tabs and line ends, are
// trimmed. Spaces touching a comma or dot are removed. Other inner blanks stay: "Old  Town" keeps
// its two spaces, and in "a\t, b" only the space after the comma goes.
TEST(RangeLists, NormalizeRemovesOnlyBlanksNextToSeparators)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1 .. 5 , 8", "1..5,8"}, {"  \t1 ,   2\r\n", "1,2"}, {"New York , Old  Town", "New York,Old  Town"},
        {"a\t, b", "a\t,b"},      {"a . , b", "a.,b"},        {" ", ""},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        NormalizeColumnList(text);
        EXPECT_EQ(text, out) << in;
    }
}

// The rewriting as four repeated replacements, the way the lists were normalised before: the one-pass
// version must give the same text for every input.
std::string NormalizeByRepeatedReplacement(std::string text)
{
    // The reference trims the ends, then deletes spaces on either side of commas and dots. The
    // patterns hold only a space, so a tab beside a separator survives, as the previous test
    // expects.
    text = TrimString(text);
    ReplaceAllRepeatedly(text, " ,", ",");
    ReplaceAllRepeatedly(text, ", ", ",");
    ReplaceAllRepeatedly(text, " .", ".");
    ReplaceAllRepeatedly(text, ". ", ".");
    return text;
}

// The fixed seed makes the 20000 random inputs the same on every run. Lengths run from 0 to 11.
// The space appears twice in the alphabet, so it is drawn twice as often as each other character.
TEST(RangeLists, NormalizeMatchesRepeatedReplacement)
{
    std::mt19937 random(12345);
    const std::string alphabet = "  ,.a1\t\r";
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 12, ' ');
        for (char& c : text) {
            c = alphabet[random() % alphabet.size()];
        }
        std::string fast = text;
        NormalizeColumnList(fast);
        // ASSERT stops at the first difference. The brackets around the input make blanks at its
        // ends visible.
        ASSERT_EQ(fast, NormalizeByRepeatedReplacement(text)) << '[' << text << ']';
    }
}

// Each of the 20000 numbers is followed by five spaces, a comma and three spaces. After
// normalising, no space may remain and the list must start "1,2,3,4,".
TEST(RangeLists, NormalizeHandlesLongListsInOnePass)
{
    std::string text;
    for (int i = 1; i <= 20000; ++i) {
        text += std::to_string(i) + "     ,   ";
    }
    NormalizeColumnList(text);
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.substr(0, 8), "1,2,3,4,");
}

// The list is passed as const and out of order. {5,6},{1,2},{3,4} has no overlap but is out of
// order, so the two checks are independent. In {1,10},{20,30},{5,5} the overlap is between the
// first and last range, not neighbours. A single range never overlaps, and an empty list is never
// out of order.
TEST(RangeLists, OverlapAndOrderLeaveTheListAlone)
{
    const IntRangeList typed{{5, 6}, {1, 2}, {3, 4}};
    EXPECT_FALSE(RangesOverlap(typed));
    EXPECT_TRUE(RangesOutOfOrder(typed));
    EXPECT_TRUE(RangesOverlap({{1, 10}, {20, 30}, {5, 5}}));
    EXPECT_FALSE(RangesOverlap({{1, 1}}));
    EXPECT_FALSE(RangesOutOfOrder({}));
}

// Found by the dialog-checks fuzzer: "*" on a file without rows gave the backward range 1..0, even where
// backward ranges are refused; it is out of bounds, as "*..*" and "1" are.
TEST(RangeLists, AStarOverNothingIsOutOfBounds)
{
    // With no rows, a star would expand to 1..0. Every text must fail, whether backward ranges are
    // allowed or not, and leave the pairs empty. A lone "1" is refused as an item out of range;
    // the other three texts are refused as ranges out of bounds.
    for (const char* text : {"*", "*..*", "1", "*..1"}) {
        for (bool allowReverse : {false, true}) {
            Fixture f;
            f.checks.rowCount = 0;
            RangeListSettings settings = f.Settings(ListKind::ExtractRows);
            settings.allowReverse = allowReverse;
            std::string list = text;
            IntRangeList pairs;
            EXPECT_FALSE(f.checks.ParseRangeList(list, settings, pairs)) << text;
            EXPECT_TRUE(pairs.empty()) << text;
            EXPECT_EQ(f.box.LastText(), text == std::string("1") ? kMsgItemRange : kMsgRangeBounds) << text;
        }
    }
}

// Quiet mode still returns false for a row out of range and for an unknown column name, but no
// message box call is made.
TEST(RangeLists, QuietModeShowsNothingButFailsTheSame)
{
    Fixture f;
    f.checks.quietMode = true;
    std::string text = "0";
    IntRangeList pairs;
    EXPECT_FALSE(f.checks.ParseRangeList(text, f.Settings(ListKind::ExtractRows), pairs));
    std::string item = "Nope";
    EXPECT_FALSE(f.checks.ResolveColumnItem(item));
    EXPECT_EQ(f.box.CallCount(), 0u);
}

// The star expands to 1..7 from the maximum passed as an argument. ResolveColumnItem rewrites the
// names in place, so "\"Name\"..City" becomes "1..3" before the item parser reads it with a
// maximum of 10.
TEST(RangeLists, SingleRangeOfTheSplitDialogGoesStraightToTheItemParser)
{
    Fixture f;
    IntRange pair;
    EXPECT_TRUE(f.checks.ParseRangeItem("*", pair, 7, true));
    EXPECT_EQ(pair, (IntRange{1, 7}));
    std::string item = "\"Name\"..City";
    ASSERT_TRUE(f.checks.ResolveColumnItem(item));
    EXPECT_EQ(item, "1..3");
    EXPECT_TRUE(f.checks.ParseRangeItem(item, pair, 10, true));
    EXPECT_EQ(pair, (IntRange{1, 3}));
}

// ParseSingleRange takes its maximum from the caller: columnCount when splitting by columns,
// otherwise rowCount. A column name is only accepted when splitting by columns. Commas are refused
// with the single-range message, a list of only blanks and commas gets the request passed in, and
// the spaces in "1 .. 3" make it a syntax error.
TEST(RangeLists, SplitDialogSingleRange)
{
    constexpr const char* kEmptySplit = "Please specify a range or use '*' to split-up the entire file.";
    const struct {
        const char* text;
        bool byColumns;
        IntRange expected;
        const char* message;
    } cases[] = {
        {"*", false, {1, 100}, ""},
        {"5..*", false, {5, 100}, ""},
        {"City..*", true, {3, 10}, ""},
        {"City..*", false, {}, kMsgSyntax},
        {"1,2", false, {}, "Please specify a single range."},
        {"1..2, 4", true, {}, "Please specify a single range."},
        {" , ", false, {}, kEmptySplit},
        {"5..2", false, {}, kMsgRangeReverse},
        {"1 .. 3", false, {}, kMsgSyntax},  // the split dialog does not normalise
    };
    for (const auto& c : cases) {
        Fixture f;
        // Seeded with -1 so that a success which left the pair unset would not match any expected
        // range.
        IntRange pair{-1, -1};
        const int32_t maximum = c.byColumns ? f.checks.columnCount : f.checks.rowCount;
        const bool ok = f.checks.ParseSingleRange(c.text, c.byColumns, maximum, kEmptySplit, pair);
        // Success is expected exactly when the case gives no message.
        EXPECT_EQ(ok, std::string(c.message).empty()) << c.text;
        if (ok) {
            EXPECT_EQ(pair, c.expected) << c.text;
        } else {
            EXPECT_EQ(f.box.LastText(), c.message) << c.text;
        }
    }
}

}  // namespace
