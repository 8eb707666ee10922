// The row extraction engine on small sources: golden results of the edge cases, the result's index
// against a fresh walk of the written bytes, cancel and write failures, and the document reader.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/row_walker.h"
#include "filter/filter_compiler.h"
#include "operations/extract_rows.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform_temp_dir.h"

namespace {

// Builds a character-delimited rule from the given delimiter and qualifier text, with every other
// argument fixed, so the tests differ only in these two; "<tab>" and "{none}" are passed through
// as written.
CParsingRule Separated(const char* delimiter, const char* qualifier)
{
    return CParsingRule(true, kTypeNameCharDelimited, delimiter, "*", 0, qualifier, 0, 0);
}

// Compiles a filter for a test case; a failed compile only records a non-fatal failure naming the
// text, and whatever the compiler left in compiled is returned so the case still runs.
std::string Compile(const std::string& text)
{
    std::string compiled;
    int position = -1;
    EXPECT_EQ(CompileFilterExpression(text, compiled, position), kCompileOk) << text;
    return compiled;
}

using testutil::ReadFileBytes;

// Rows of `bytes` as a fresh walk under `quote` finds them.
int64_t WalkRows(const std::string& bytes, char quote)
{
    // Counts by calling SkipRow until the end is reached, so an empty text gives 0 and a last row
    // without a line ending still counts as one; the loop relies on SkipRow moving p forward on
    // each call.
    int64_t rows = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        p = SkipRow(p, end, quote);
        ++rows;
    }
    return rows;
}

// One golden case: the source bytes and how they are parsed, a setUp that edits the request made
// by BaseRequest, and the exact bytes the result must hold.
struct Golden {
    const char* name;
    std::string source;
    CParsingRule sourceRule;
    int32_t sourceColumns;
    std::function<void(CFileExtractInfo&, ExtractSource&)> setUp;
    std::string expected;
};

// A request that copies every row and column unchanged: columns 1 through columns, rows 1 through
// rows, the same ranges for comparing, and the source rule as the result rule; for columns 3 the
// ranges are {{1, 3}}.
CFileExtractInfo BaseRequest(const CParsingRule& rule, int32_t columns, int32_t rows)
{
    CFileExtractInfo request;
    request.rule = rule;
    request.columnRanges = {{1, columns}};
    request.compareColumnRanges = request.columnRanges;
    request.rowRanges = {{1, rows}};
    request.lineEnding = "\n";
    return request;
}

// Numbers(2, 4) gives "2\n3\n4\n"; a from greater than to gives an empty text.
std::string Numbers(int from, int to)
{
    std::string s;
    for (int i = from; i <= to; ++i) {
        s += std::to_string(i) + "\n";
    }
    return s;
}

// Fixture holding a temporary directory; Run writes each result to the same result.txt in it, so
// every call replaces the previous result.
class ExtractRowsTest : public ::testing::Test {
protected:
    // Runs the request and returns the result's bytes; checks the index against a fresh walk.
    std::string Run(CFileExtractInfo& request, const ExtractSource& source, const std::string& bytes,
                    ExtractResult* resultOut = nullptr)
    {
        // Source rows are split with the source rule's quote, while the result is walked below
        // with the request rule's quote, since a convert request changes the rule the result is
        // written in.
        BufferSourceRows rows(bytes, QuoteCharOf(source.rule));
        const std::string path = dir.File("result.txt");
        ResultRowsWriter writer(request.rule);
        EXPECT_TRUE(writer.Open(path));
        writer.SetSegmentBytes(16);  // several segments even for small results
        std::atomic<bool> stop{false};
        const ExtractResult result = ExtractRows(request, source, rows, writer, stop, {});
        if (resultOut != nullptr) {
            *resultOut = result;
        }
        // Status is checked before Commit so a failed run shows its error text first.
        EXPECT_EQ(result.status, ExtractStatus::kCompleted) << result.error;
        EXPECT_TRUE(writer.Commit()) << writer.ErrorText();
        const std::string written = ReadFileBytes(path);
        // The index the writer built describes the written file as a fresh scan would.
        const RowIndex& index = writer.Index();
        // Walks the segments in order: each must start at the byte where the one before ended and
        // at the row after its last row, e.g. a first segment of 16 bytes holding rows 1 to 3 must
        // be followed by one at offset 16 starting with row 4.
        int64_t indexedRows = 0;
        int64_t offset = 0;
        for (const CSegmentOffset& s : index) {
            EXPECT_EQ(s.offset, offset);
            EXPECT_EQ(s.firstRow, indexedRows + 1);
            indexedRows = s.lastRow;
            offset += s.byteLength;
        }
        // The lengths must add up to the file size, so no written byte lies outside a segment.
        EXPECT_EQ(offset, static_cast<int64_t>(written.size()));
        EXPECT_EQ(indexedRows, request.writtenRows);
        // A fresh walk of the written bytes must find as many rows as the run reports writing.
        EXPECT_EQ(WalkRows(written, QuoteCharOf(request.rule)), request.writtenRows);
        return written;
    }

    testutil::ScopedTempDir dir;
};

TEST_F(ExtractRowsTest, GoldenResults)
{
    const CParsingRule csv = Separated(",", "\"");
    const CParsingRule tabs = Separated("<tab>", "\"");
    const CParsingRule tabsBare = Separated("<tab>", "{none}");
    const CParsingRule fixed53(true, kTypeNameFixedWidths, "5,3", "*", 0, "{none}", 0, 0);

    // Each case starts from a request that copies the whole source and changes only what its setUp
    // sets.
    const std::vector<Golden> cases = {
        {"header row first, unfiltered, then the passing rows of 5..10", "h\n" + Numbers(2, 12), csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) {
             // Row n of the source holds the number n for n from 2 to 12, so rows 5 to 10 hold 5
             // to 10 and the filter keeps 8, 9 and 10, written after the header h.
             r.header = true;
             r.rowRanges = {{5, 10}};
             r.filter = Compile("$1 > 7");
         },
         "h\n8\n9\n10\n"},
        {"single column: an empty cell leaves the row out", "a,1\n,2\nc,3\n", csv, 2,
         [](CFileExtractInfo& r, ExtractSource&) { r.columnRanges = {{1, 1}}; }, "a\nc\n"},
        {"single column with empty rows kept", "a,1\n,2\nc,3\n", csv, 2,
         [](CFileExtractInfo& r, ExtractSource&) {
             // An empty cell in the only selected column would drop the row; with emptyRowsPass
             // the row is written as an empty line instead.
             r.columnRanges = {{1, 1}};
             r.emptyRowsPass = true;
         },
         "a\n\nc\n"},
        {"descending columns, a short row gets an empty field", "a,b,c\nx,y\n", csv, 3,
         [](CFileExtractInfo& r, ExtractSource&) { r.columnRanges = {{3, 1}}; }, "c,b,a\n,y,x\n"},
        {"quoted cells copied with their qualifiers", "\"a,b\",\"c\"\"d\",e\n", csv, 3,
         [](CFileExtractInfo& r, ExtractSource&) { r.columnRanges = {{3, 3}, {1, 2}}; },
         "e,\"a,b\",\"c\"\"d\"\n"},
        {"convert to tabs: commas lose their quotes, tabs gain them, quotes doubled once",
         "\"a,b\",\"t\tu\",\"q\"\"r\"\n", csv, 3,
         [&](CFileExtractInfo& r, ExtractSource&) {
             // The rule is replaced after BaseRequest, so the source is parsed as CSV but written
             // with tab delimiters.
             r.kind = kExtractConvert;
             r.rule = tabs;
         },
         "a,b\t\"t\tu\"\t\"q\"\"r\"\n"},
        {"convert keeps both quotes of an unqualified empty-quote cell", "a,\"\"\n", Separated(",", "{none}"), 2,
         [&](CFileExtractInfo& r, ExtractSource&) {
             // Without a qualifier in the source rule the cell is the two quote characters
             // themselves; in the tab result each is doubled and the cell quoted, giving six quote
             // characters.
             r.kind = kExtractConvert;
             r.rule = tabs;
         },
         "a\t\"\"\"\"\"\"\n"},
        {"convert to a rule without a qualifier quotes with \"", "\"x\ty\",z\n", csv, 2,
         [&](CFileExtractInfo& r, ExtractSource&) {
             // tabsBare has no qualifier, yet the cell holding a tab comes out quoted with ".
             r.kind = kExtractConvert;
             r.rule = tabsBare;
         },
         "\"x\ty\"\tz\n"},
        {"fixed widths cut and pad", "abcdefg,x\n", csv, 2,
         [&](CFileExtractInfo& r, ExtractSource&) { r.rule = fixed53; }, "abcdex  \n"},
        {"every 3rd row", Numbers(1, 10), csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) {
             // Of rows 1 to 10 the ones whose number is divisible by 3 pass: 3, 6 and 9.
             r.kind = kExtractEveryNth;
             r.filter = Compile("$$_ROW % 3 = 0");
         },
         "3\n6\n9\n"},
        {"every 3rd row after a header", Numbers(1, 10), csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) {
             // Row 1 is the header; 4 - 1, 7 - 1 and 10 - 1 are divisible by 3, so 4, 7 and 10
             // follow, and row 1 appears once although it also meets the filter.
             r.kind = kExtractEveryNth;
             r.header = true;
             r.filter = Compile("($$_ROW - 1) % 3 = 0");
         },
         "1\n4\n7\n10\n"},
        {"every Nth keeps empty rows only when asked", "1\n\n3\n\n", csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) {
             // The source has four rows, the second and fourth empty; the filter picks rows 2 and
             // 4, which are dropped as empty rows since emptyRowsPass stays false.
             r.rowRanges = {{1, 4}};
             r.filter = Compile("$$_ROW % 2 = 0");
         },
         ""},
        {"a cell holding a reference is a value, not a reference", "$2$,x\nx,x\n", csv, 2,
         [](CFileExtractInfo& r, ExtractSource&) { r.filter = Compile("$1 = $2"); }, "x,x\n"},
        {"a filter on no column lets no row pass", "a\nb\n", csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) { r.filter = Compile("1 = 1"); }, ""},
        {"an empty row does not pass a column filter", "a\n\nb\n", csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) { r.filter = Compile("$1 <> \"z\""); }, "a\nb\n"},
        {"a backwards row range gives no rows", Numbers(1, 5), csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) { r.rowRanges = {{4, 2}, {5, 5}}; }, "5\n"},
    };
    // Each case gets a request covering every row a fresh walk finds in its source; setUp runs
    // last, so its edits override those defaults.
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t rows = static_cast<int32_t>(WalkRows(c.source, QuoteCharOf(c.sourceRule)));
        CFileExtractInfo request = BaseRequest(c.sourceRule, c.sourceColumns, rows);
        // The source is described by the case's rule and column count, with its last member left
        // empty.
        ExtractSource source{c.sourceRule, c.sourceColumns, {}};
        c.setUp(request, source);
        EXPECT_EQ(Run(request, source, c.source), c.expected);
    }
}

// A convert to a tab rule with no qualifier: the cell holding a tab must be quoted, so the run
// reports quoteAdded and leaves " as the qualifier of request.rule.
TEST_F(ExtractRowsTest, ConvertWithoutQualifierGivesTheResultOne)
{
    const CParsingRule csv = Separated(",", "\"");
    CFileExtractInfo request = BaseRequest(csv, 2, 2);
    request.kind = kExtractConvert;
    request.rule = Separated("<tab>", "{none}");
    ExtractResult result;
    Run(request, ExtractSource{csv, 2, {}}, "a,b\n\"c\td\",e\n", &result);
    EXPECT_TRUE(result.quoteAdded);
    EXPECT_EQ(QuoteCharOf(request.rule), '"');
}

TEST_F(ExtractRowsTest, PreviewStopsAtItsLimits)
{
    const CParsingRule csv = Separated(",", "\"");
    // 50,000 one-column rows holding 1 to 50000.
    const std::string bytes = Numbers(1, 50000);
    struct Case {
        const char* filter;
        int32_t written;
        bool recordsReached;
        bool fractionReached;
        int32_t examined;
    };
    // Every 100th row passes: 5,000 rows examined give 50 records, so the record limit stops it first;
    // every 1,000th row gives 5 records in the first 5,000 rows.
    for (const Case& c : {Case{"$$_ROW % 100 = 0", 20, true, false, 2000},
                          Case{"$$_ROW % 1000 = 0", 5, false, true, 5000}}) {
        SCOPED_TRACE(c.filter);
        // Each run starts from a fresh request, since the run writes its counters and flags into
        // it.
        CFileExtractInfo request = BaseRequest(csv, 1, 50000);
        request.preview = true;
        request.filter = Compile(c.filter);
        Run(request, ExtractSource{csv, 1, {}}, bytes);
        // With every 100th row passing, 20 records are written after 2,000 rows (20 × 100), so
        // doneRows is 2,000; with every 1,000th row only 5 records exist within the 5,000-row
        // limit, which ends the run instead.
        EXPECT_EQ(request.writtenRows, c.written);
        EXPECT_EQ(request.previewRecordLimitReached, c.recordsReached);
        EXPECT_EQ(request.previewFractionReached, c.fractionReached);
        EXPECT_EQ(request.doneRows, c.examined);
        // The row limit is 5,000 under both filters.
        EXPECT_EQ(request.previewRowLimit, 5000);
    }
}

TEST_F(ExtractRowsTest, CancelAndWriteFailureEndTheRun)
{
    const CParsingRule csv = Separated(",", "\"");
    {
        // stop is already true when ExtractRows starts, so the run must report kCancelled.
        CFileExtractInfo request = BaseRequest(csv, 1, 3);
        BufferSourceRows rows(Numbers(1, 3), '"');
        ResultRowsWriter writer(request.rule);
        ASSERT_TRUE(writer.Open(dir.File("cancelled.txt")));
        std::atomic<bool> stop{true};
        EXPECT_EQ(ExtractRows(request, ExtractSource{csv, 1, {}}, rows, writer, stop, {}).status,
                  ExtractStatus::kCancelled);
    }
    {
        // A full disk: every write of the result fails with ENOSPC, and the run says so, never success.
        struct FullDisk : platform::ReplacingFileCalls {
            // Only Write is replaced; it fails on every call and sets errno to ENOSPC as a full
            // disk would.
            ssize_t Write(int, const void*, size_t) override
            {
                errno = ENOSPC;
                return -1;
            }
        } fullDisk;
        CFileExtractInfo request = BaseRequest(csv, 1, 3);
        // The writer is built over the replacing calls, so each of its writes reaches the failing
        // Write.
        ResultRowsWriter writer(request.rule, &fullDisk, 1);
        ASSERT_TRUE(writer.Open(dir.File("full.txt")));
        BufferSourceRows rows(Numbers(1, 3), '"');
        // A one-byte segment size means the first row, "1\n", already exceeds a segment.
        writer.SetSegmentBytes(1);
        std::atomic<bool> stop{false};
        const ExtractResult result = ExtractRows(request, ExtractSource{csv, 1, {}}, rows, writer, stop, {});
        EXPECT_EQ(result.status, ExtractStatus::kFailed);
        // The error text is the platform's text for ENOSPC, so the cause reaches the caller.
        EXPECT_EQ(result.error, platform::ErrnoText(ENOSPC));
        // A failed run leaves no file at the path, although Open succeeded.
        EXPECT_FALSE(platform::Exists(dir.File("full.txt")));
    }
}

}  // namespace
