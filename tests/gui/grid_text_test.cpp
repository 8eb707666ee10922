// Bounded copies of cell texts, qualifier un-doubling and decoding of the grid's cell bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/grid_data_source.h"
#include "shell/grid_text.h"

// Each case copies one cell into a buffer sized by its bound. For example, "wrapped prefix" allows
// 2 lines of 2 bytes with wrap on, so "abcdef" keeps only "abcd" and is marked truncated.
TEST(GridCellText, CopiesOnlyWhatCanShow)
{
    struct Case {
        const char* name;
        std::string cell;
        int32_t lines;
        int32_t perLine;
        bool wrap;
        // The byte budget cuts the copy. With a budget of 2, "next line beyond the budget" stops
        // after "aaa" and keeps neither the line feed nor "b", so multiline stays false.
        size_t budget;
        std::string expected;
        // The final line feed case expects multiline even though the copied text "a" holds no line
        // feed.
        bool multiline;
        bool truncated;
    };
    const std::vector<Case> cases = {
        {"short", "abc", 2, 10, false, 1 << 20, "abc", false, false},
        {"empty", "", 2, 10, false, 1 << 20, "", false, false},
        {"wrapped prefix", "abcdef", 2, 2, true, 1 << 20, "abcd", false, true},
        {"wrapped sees its line feed", "ab\ncdef", 2, 2, true, 1 << 20, "ab\nc", true, true},
        {"each line clipped", "ab\ncdef\ngh", 3, 2, false, 1 << 20, "ab\ncd\ngh", true, true},
        {"long line then next", "aaaaaaaaaa\nb", 2, 3, false, 1 << 20, "aaa\nb", true, true},
        {"next line beyond the budget", "aaaaaaaaaa\nb", 2, 3, false, 2, "aaa", false, true},
        {"lines run out", "a\nb\nc", 2, 5, false, 1 << 20, "a\nb", true, true},
        {"final line feed", "a\n", 3, 5, false, 1 << 20, "a", true, false},
        {"blank lines kept", "a\n\nb", 3, 5, false, 1 << 20, "a\n\nb", true, false},
    };
    for (const Case& c : cases) {
        CellTextBound bound{c.lines, c.perLine, c.wrap};
        std::vector<char> out(bound.Capacity());
        CellTextResult result;
        CopyVisibleCellText(c.cell, bound, out.data(), out.size(), result, c.budget);
        EXPECT_EQ(std::string(out.data(), result.length), c.expected) << c.name;
        EXPECT_EQ(result.multiline, c.multiline) << c.name;
        EXPECT_EQ(result.truncated, c.truncated) << c.name;
    }
}

TEST(GridCellText, NeverWritesPastTheCallersBuffer)
{
    const std::string cell = "abc\ndef\nghi";
    CellTextBound bound{3, 3, false};
    // Five writable bytes are followed by a '!' sentinel, which must survive the copy.
    std::vector<char> out(5, '#');
    out.push_back('!');
    CellTextResult result;
    // Passing 5 rather than the bound's capacity makes the buffer size, not the bound, stop the
    // copy at "abc\nd".
    CopyVisibleCellText(cell, bound, out.data(), 5, result);
    EXPECT_EQ(std::string(out.data(), result.length), "abc\nd");
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(out[5], '!');
}

TEST(GridCellText, BoundFollowsTheCellSize)
{
    const CellTextBound small = CellTextBoundFor(60, 16, 15, 3, false, false);
    EXPECT_EQ(small.maxLines, 2);
    EXPECT_EQ(small.maxBytesPerLine, 22);
    const CellTextBound utf8 = CellTextBoundFor(60, 16, 15, 3, true, true);
    // The expected 88 is four times the 22 bytes per line of the case above, where the last two
    // flags were false.
    EXPECT_EQ(utf8.maxBytesPerLine, 88);
    EXPECT_TRUE(utf8.wrap);
    // Negative sizes still give at least one line and one byte per line.
    const CellTextBound empty = CellTextBoundFor(-5, -5, 0, 0, false, true);
    EXPECT_EQ(empty.maxLines, 1);
    EXPECT_GE(empty.maxBytesPerLine, 1);
}

TEST(GridCellText, QualifierUndoublingAndDecoding)
{
    std::string text = "a\"\"b\"\"\"\"c\"";
    // Each doubled qualifier becomes one, and the returned length shrinks the string. The lone
    // closing quote stays.
    text.resize(UndoubleQualifier(text.data(), text.size(), '"'));
    EXPECT_EQ(text, "a\"b\"\"c\"");
    std::string none = "a\"\"b";
    // A qualifier of 0 leaves the length unchanged.
    EXPECT_EQ(UndoubleQualifier(none.data(), none.size(), 0), none.size());

    const std::string euro = "\x80 \xE9";  // Windows-1252 euro sign, blank, e acute
    EXPECT_EQ(DecodeCellBytes(euro.data(), euro.size(), false), QString::fromUtf8("\xE2\x82\xAC \xC3\xA9"));
    const std::string utf8 = "x\xC3\xA9\xE2\x82";  // cut inside the euro sign
    // The trailing bytes are an incomplete sequence and are dropped, so cutting after "é" at
    // length 3 decodes the same.
    EXPECT_EQ(DecodeCellBytes(utf8.data(), utf8.size(), true, true), QString::fromUtf8("x\xC3\xA9"));
    EXPECT_EQ(DecodeCellBytes(utf8.data(), 3, true, true), QString::fromUtf8("x\xC3\xA9"));
}
