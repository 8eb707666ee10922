// Writing a source segment with some edited rows: the runs between them copied, the edited rows
// composed, row ends made the save's, and segments that do not hold their rows refused.
#include <gtest/gtest.h>

#include "engine/writing/save_segment_patch.h"

// Each case hands Patch one segment's bytes, the file row number of its first row, the row count
// the index gives it, and the edited file rows. Unedited runs are copied, each edited row is
// composed by the callback, and row ends become the save's line ending. For example,
// "a\r\nb\nc\rd\r\n" saved with "\n" comes out as "a\nb\nc\nd\n".
TEST(SegmentPatcherTest, CopiesRunsComposesEditedRowsAndMendsRowEnds)
{
    struct Case {
        const char* name;
        std::string bytes;
        int32_t firstFileRow;
        int32_t rows;
        std::vector<int32_t> edited;
        char quote;
        std::string lineEnding;
        bool ok;
        std::string expected;
    };
    // The segment covers file rows firstFileRow to firstFileRow + rows - 1, and only edited rows
    // in that span are composed. In the third case that span is 10..12, so of 5, 11 and 20 only 11
    // is composed: the second row becomes "<11>". The last three cases break the index's row
    // count, and Patch must refuse them.
    const Case cases[] = {
        {"a middle row", "a\nb\nc\n", 1, 3, {2}, 0, "\n", true, "a\n<2>\nc\n"},
        {"the first and last rows", "a\nb\nc\n", 1, 3, {1, 3}, 0, "\n", true, "<1>\nb\n<3>\n"},
        {"edited rows outside the segment are not its own",
         "a\nb\nc\n",
         10,
         3,
         {5, 11, 20},
         0,
         "\n",
         true,
         "a\n<11>\nc\n"},
        {"other line ends become the save's", "a\r\nb\nc\rd\r\n", 1, 4, {}, 0, "\n", true, "a\nb\nc\nd\n"},
        {"CR LF saves keep CR LF rows as they are", "a\r\nb\r\n", 1, 2, {}, 0, "\r\n", true, "a\r\nb\r\n"},
        {"a last row without a line end gets one", "a\nb", 1, 2, {}, 0, "\n", true, "a\nb\n"},
        {"an edited last row without a line end", "a\nb", 1, 2, {2}, 0, "\n", true, "a\n<2>\n"},
        {"a quoted line break stays inside its row",
         "\"x\ny\",1\nb\n",
         1,
         2,
         {2},
         '"',
         "\n",
         true,
         "\"x\ny\",1\n<2>\n"},
        {"a quoted line break of another kind is kept, the row end mended",
         "\"x\r\ny\",1\r\nb\n",
         1,
         2,
         {},
         '"',
         "\n",
         true,
         "\"x\r\ny\",1\nb\n"},
        {"a quoted lone CR in a CR LF file is kept",
         "\"x\ry\"\r\nb\r\n",
         1,
         2,
         {},
         '"',
         "\r\n",
         true,
         "\"x\ry\"\r\nb\r\n"},
        {"a last row open in a quoted cell is closed", "a\n1,\"b\"\"c", 1, 2, {}, '"', "\n", true, "a\n1,\"b\"\"c\"\n"},
        {"a last row whose odd quote lies inside a cell is rebuilt, not closed after its last cell",
         "a\n2,Monitor 27\" wide,5",
         1,
         2,
         {},
         '"',
         "\n",
         true,
         "a\n2,\"Monitor 27\"\" wide\",5\n"},
        {"fewer rows than the index says", "a\nb\n", 1, 3, {}, 0, "\n", false, ""},
        {"more rows than the index says", "a\nb\nc\n", 1, 2, {1}, 0, "\n", false, ""},
        {"an edited row past the bytes", "a\nb\n", 1, 4, {4}, 0, "\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule is comma-separated with the case's quote character. A case with quote 0
        // exercises rows where a quote mark is no qualifier.
        const SegmentPatcher patcher(TokenizerRule::Separated(kRuleCharDelimited, ",", c.quote, false), c.lineEnding);
        // Starting with "held" shows that Patch appends to `out`, and that a refusal leaves the
        // earlier contents as they were.
        std::string out = "held";
        const bool ok = patcher.Patch(
            c.bytes, c.firstFileRow, c.rows, c.edited,
            [&](int32_t fileRow, const char* rowStart, const char* rowEnd, std::string& to) {
                EXPECT_LE(rowStart, rowEnd);
                to += "<" + std::to_string(fileRow) + ">" + c.lineEnding;
            },
            out);
        EXPECT_EQ(ok, c.ok);
        // Expected bytes are empty for every refused case, so "held" alone must remain.
        EXPECT_EQ(out, "held" + c.expected) << "a refusal leaves what was there";
    }
}
