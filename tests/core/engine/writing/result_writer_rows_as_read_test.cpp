// Rows written in segments and counted as a reader finds them (as a save writes them): every segment
// holds exactly the rows its entry says, at any segment size.
#include <gtest/gtest.h>

#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/data_file.h"
#include "engine/reading/row_walker.h"
#include "engine/writing/result_writer.h"
#include "tests/core/platform_temp_dir.h"

namespace {

CParsingRule CommaRule(char quote)
{
    CParsingRule rule;
    rule.type = kRuleCharDelimited;
    rule.delimiter = ",";
    rule.qualifier = quote != 0 ? std::string(1, quote) : "{none}";
    return rule;
}

struct Written {
    std::string bytes;
    RowIndex index;
    int64_t rows = 0;
};

// Appends `rows` one by one, or with `unitRows` as a pool hands them over: in units of that many rows,
// each measured on its own and appended at once (AppendRowsAsRead), or row by row when it does not end
// at a row end.
Written WriteRows(const std::vector<std::string>& rows, size_t segmentBytes, char quote, int64_t start = 0,
                  size_t unitRows = 0)
{
    Written w;
    testutil::ScopedTempDir dir;
    const std::string path = dir.File("written.csv");
    ResultWriter out(CommaRule(quote));
    out.CountRowsAsRead();
    out.SetSegmentBytes(segmentBytes);
    EXPECT_TRUE(out.Open(path));
    EXPECT_TRUE(out.AppendUnindexed(std::string(static_cast<size_t>(start), '#')));
    for (size_t first = 0; first < rows.size(); first += std::max<size_t>(unitRows, 1)) {
        std::string bytes;
        std::vector<size_t> ends;
        for (size_t r = first; r < std::min(rows.size(), first + std::max<size_t>(unitRows, 1)); ++r) {
            bytes += rows[r];
            ends.push_back(bytes.size());
        }
        std::vector<MeasuredRow> measured;
        if (unitRows > 0 && out.MeasureAsRead(bytes, measured)) {
            EXPECT_TRUE(out.AppendRowsAsRead(bytes, ends, measured)) << out.ErrorText();
            continue;
        }
        size_t from = 0;
        for (const size_t end : ends) {
            EXPECT_TRUE(out.AppendRow(std::string_view(bytes).substr(from, end - from)));
            from = end;
        }
    }
    EXPECT_TRUE(out.Commit()) << out.ErrorText();
    w.rows = out.Rows();
    w.index = out.TakeIndex();
    w.bytes = testutil::ReadFileBytes(path);
    return w;
}

// Each entry's bytes, walked on their own as a reader does, hold exactly its rows; the entries tile the
// written rows.
void ExpectIndexFits(const Written& w, int64_t start, const std::string& label, char quote = '"')
{
    int64_t offset = start;
    int32_t nextRow = 1;
    for (const CSegmentOffset& s : w.index) {
        ASSERT_EQ(s.offset, offset) << label;
        ASSERT_EQ(s.firstRow, nextRow) << label;
        ASSERT_GT(s.byteLength, 0) << label << ": an empty segment";
        const BlockRows counted = CountBlockRows(w.bytes.data() + s.offset, static_cast<size_t>(s.byteLength), quote,
                                                 true);
        EXPECT_EQ(counted.rows, s.lastRow - s.firstRow + 1) << label << " segment at " << s.offset;
        offset += s.byteLength;
        nextRow = s.lastRow + 1;
    }
    EXPECT_EQ(offset, static_cast<int64_t>(w.bytes.size())) << label;
    EXPECT_EQ(nextRow - 1, w.rows) << label;
}

}  // namespace

TEST(ResultWriterRowsAsRead, SegmentsHoldTheirRowsAtEverySize)
{
    const std::vector<std::string> rows = {
        "a,b\r\n", "\"line\r\nbreak\",x\r\n", "\"quote \"\" inside\",y\r\n", "plain,row\r\n", "last,row\r\n",
    };
    for (size_t size : {1u, 2u, 3u, 4u, 7u, 16u, 1000u}) {
        const Written w = WriteRows(rows, size, '"', 5);
        EXPECT_EQ(w.rows, 5) << "size " << size;
        ExpectIndexFits(w, 5, "size " + std::to_string(size));
    }
}

TEST(ResultWriterRowsAsRead, LineEndsOfOneKindNeverSplitAcrossSegments)
{
    // Rows ending in a lone CR: a segment must not end before such a CR nor start with it.
    const std::vector<std::string> crRows = {"a\r", "b\r", "c\r", "d"};
    for (size_t size : {1u, 2u, 3u}) {
        const Written w = WriteRows(crRows, size, 0);
        EXPECT_EQ(w.rows, 4) << "a last row without a line end counts";
        for (const CSegmentOffset& s : w.index) {
            EXPECT_NE(w.bytes[static_cast<size_t>(s.offset)], '\r') << "size " << size;
        }
    }
}

TEST(ResultWriterRowsAsRead, ALongRowIsHeldUntilItEndsInsteadOfFailing)
{
    // A row far longer than a segment: the complete rows before it are written, the row gathers whole.
    const std::string longRow = std::string(5u << 20, 'x') + "\n";
    const Written w = WriteRows({"a\n", "b\n", longRow, "c\n"}, size_t{1} << 21, 0);
    EXPECT_EQ(w.rows, 4);
    ExpectIndexFits(w, 0, "long row");
}

TEST(ResultWriterRowsAsRead, UnitsMeasuredApartGiveTheBytesAndIndexOfRowsAppendedOneByOne)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        char quote;
        // Else the unit holding the last row is appended row by row, and the segment before it closes.
        bool lastRowEnded = true;
    };
    const Case cases[] = {
        {"quoted line breaks and doubled quotes",
         {"a,b\r\n", "\"line\r\nbreak\",x\r\n", "\"quote \"\" inside\",y\r\n", "plain,row\r\n", "last,row\r\n"},
         '"'},
        // Rows of other widths before and after wider ones: the uniform flag follows the order of the rows.
        {"rows of several widths", {"a\n", "a,b,c\n", "a,b\n", "\n", "a,b,c\n", "x,y,z\n", "a\n"}, '"'},
        // A row appended whole that a reader finds as two (a line break outside quotes, or under no quote).
        {"a row that reads back as two", {"a,b\n", "c\nd,e\n", "f\n"}, '"'},
        {"quotes that are no qualifier", {"\"x\ny\",z\n", "p,q\n", "\"r\n"}, 0},
        {"rows ending in a lone CR", {"a\r", "b\r", "c\r", "d\r"}, 0},
        {"a last row without a line end", {"a,b\n", "c,d\n", "e"}, '"', false},
        {"a row longer than a segment", {"a\n", std::string(3000, 'x') + "\n", "b\n"}, 0},
    };
    for (const Case& c : cases) {
        for (const size_t segmentBytes : {1u, 3u, 8u, 1000u}) {
            const Written one = WriteRows(c.rows, segmentBytes, c.quote);
            for (const size_t unitRows : {1u, 2u, 3u, 100u}) {
                const std::string label = std::string(c.name) + ", segment bytes " + std::to_string(segmentBytes) +
                                          ", unit rows " + std::to_string(unitRows);
                const Written units = WriteRows(c.rows, segmentBytes, c.quote, 0, unitRows);
                EXPECT_EQ(units.bytes, one.bytes) << label;
                if (c.lastRowEnded) {
                    EXPECT_EQ(units.index, one.index) << label;
                }
                EXPECT_EQ(units.rows, one.rows) << label;
                ExpectIndexFits(units, 0, label, c.quote);
            }
        }
    }
}
