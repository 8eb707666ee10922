// Rows of a known shape (a sort's) handed to the writer many at a time: the file and every index entry
// are those of the same rows appended one by one, at any segment size and any number of rows at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/open_scan/parsing_rule.h"
#include "engine/writing/result_writer.h"
#include "tests/core/platform_temp_dir.h"

namespace {

struct Written {
    std::string bytes;
    RowIndex index;
    int64_t rows = 0;
};

// Writes a header row alone, then `rows` (each without its line end) one by one when `atOnce` is 0, else
// `atOnce` rows at a time through AppendRowsEndingAt.
Written WriteShaped(const std::vector<std::string>& rows, size_t segmentBytes, size_t atOnce)
{
    CParsingRule rule;
    rule.type = kRuleCharDelimited;
    rule.delimiter = ",";
    rule.qualifier = "\"";
    testutil::ScopedTempDir dir;
    const std::string path = dir.File("sorted.csv");
    ResultWriter out(rule);
    out.SetSegmentBytes(segmentBytes);
    out.SetRowShape(2, true);
    EXPECT_TRUE(out.Open(path));
    EXPECT_TRUE(out.AppendRow("key,value", "\r\n"));
    for (size_t first = 0; first < rows.size(); first += std::max<size_t>(atOnce, 1)) {
        const size_t end = std::min(rows.size(), first + std::max<size_t>(atOnce, 1));
        if (atOnce == 0) {
            EXPECT_TRUE(out.AppendRow(rows[first], "\r\n"));
            continue;
        }
        std::string bytes;
        std::vector<uint32_t> ends;
        for (size_t r = first; r < end; ++r) {
            bytes += rows[r] + "\r\n";
            ends.push_back(static_cast<uint32_t>(bytes.size()));
        }
        EXPECT_TRUE(out.AppendRowsEndingAt(bytes, ends));
    }
    EXPECT_TRUE(out.Commit()) << out.ErrorText();
    Written w;
    w.rows = out.Rows();
    w.index = out.TakeIndex();
    w.bytes = testutil::ReadFileBytes(path);
    return w;
}

TEST(ResultWriterShapedTest, RowsHandedOverManyAtATimeAreIndexedAsOneByOne)
{
    // Short rows, rows longer than a segment, and rows that fill a segment to the byte.
    std::vector<std::string> rows;
    for (int i = 0; i < 300; ++i) {
        const size_t length = i % 37 == 5 ? 150 : static_cast<size_t>(i % 11) * 3;
        rows.push_back(std::to_string(i % 7) + "," + std::string(length, static_cast<char>('a' + i % 26)));
    }
    for (const size_t segmentBytes : {size_t{1}, size_t{16}, size_t{61}, size_t{100}, size_t{4096}}) {
        const Written single = WriteShaped(rows, segmentBytes, 0);
        EXPECT_EQ(single.rows, 301);
        for (const size_t atOnce : {size_t{1}, size_t{2}, size_t{9}, size_t{64}, size_t{1000}}) {
            SCOPED_TRACE("segment bytes " + std::to_string(segmentBytes) + ", rows at once " + std::to_string(atOnce));
            const Written many = WriteShaped(rows, segmentBytes, atOnce);
            EXPECT_EQ(many.bytes, single.bytes);
            EXPECT_EQ(many.rows, single.rows);
            EXPECT_EQ(many.index, single.index);
        }
    }
}

}  // namespace
