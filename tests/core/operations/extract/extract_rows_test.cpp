// The row extraction engine on small sources: golden results of the edge cases, the result's index
// against a fresh walk of the written bytes, cancel and write failures, and the document reader.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/reading/row_walker.h"
#include "filter/filter_compiler.h"
#include "operations/extract/extract_rows.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tests/core/buffer_source_rows.h"
#include "tests/core/platform_temp_dir.h"
#include "tests/core/standalone_context.h"

namespace {

CParsingRule Separated(const char* delimiter, const char* qualifier)
{
    // The rule is character-delimited with the given separator and qualifier text. The remaining
    // constructor arguments are the same for every caller.
    return CParsingRule(true, kTypeNameCharDelimited, delimiter, "*", 0, qualifier, 0, 0);
}

std::string Compile(const std::string& text)
{
    std::string compiled;
    // If compilation fails, the EXPECT records the failure and whatever the compiler left in
    // compiled is still returned, so the run goes on with it.
    int position = -1;
    EXPECT_EQ(CompileFilterExpression(text, compiled, position), kCompileOk) << text;
    return compiled;
}

using testutil::BufferSourceRows;
using testutil::ReadFileBytes;

// Rows of `bytes` as a fresh walk under `quote` finds them.
int64_t WalkRows(const std::string& bytes, char quote)
{
    // Each SkipRow call moves past one row, quoted line breaks included, and a last row without a
    // line end is still counted. An empty string gives 0. For example, "a\nb" gives 2.
    int64_t rows = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        p = SkipRow(p, end, quote);
        ++rows;
    }
    return rows;
}

// One golden case: a source with its rule and column count, a step that adapts the base request,
// and the exact bytes the result must hold.
struct Golden {
    const char* name;
    std::string source;
    CParsingRule sourceRule;
    int32_t sourceColumns;
    std::function<void(CFileExtractInfo&, ExtractSource&)> setUp;
    std::string expected;
};

CFileExtractInfo BaseRequest(const CParsingRule& rule, int32_t columns, int32_t rows)
{
    CFileExtractInfo request;
    // The result starts in the source's own rule, so a case writes in the source format unless its
    // setup sets another rule or a convert kind.
    request.rule = rule;
    request.columnRanges = {{1, columns}};
    request.compareColumnRanges = request.columnRanges;
    request.rowRanges = {{1, rows}};
    // A fixed "\n" line ending is why every expected string ends its rows in LF, whatever line
    // ends the source used.
    request.lineEnding = "\n";
    return request;
}

std::string Numbers(int from, int to)
{
    std::string s;
    // Numbers(2, 4) gives "2\n3\n4\n". When from is greater than to, the result is empty.
    for (int i = from; i <= to; ++i) {
        s += std::to_string(i) + "\n";
    }
    return s;
}

class ExtractRowsTest : public ::testing::Test {
protected:
    // Runs the request and returns the result's bytes; checks the index against a fresh walk.
    std::string Run(CFileExtractInfo& request, const ExtractSource& source, const std::string& bytes)
    {
        // Source rows are split with the source rule's quote. The written file is walked below
        // with the result rule's quote, and the two differ in the convert cases.
        BufferSourceRows rows(bytes, QuoteCharOf(source.rule));
        const std::string path = dir.File("result.txt");
        ResultWriter writer(request.rule);
        EXPECT_TRUE(writer.Open(path));
        // With 16-byte segments even a few rows span several segments, so the continuity checks
        // below cover segment boundaries.
        writer.SetSegmentBytes(16);  // several segments even for small results
        testutil::StandaloneContext run;
        // ExtractRows writes its counts, writtenRows among them, back into the request, which the
        // index checks then compare against.
        const Outcome result = ExtractRows(request, source, rows, writer, run.context);
        EXPECT_EQ(result.kind, OutcomeKind::Completed) << result.text;
        // The result's bytes are read only after Commit reports success.
        EXPECT_TRUE(writer.Commit()) << writer.ErrorText();
        std::string written = ReadFileBytes(path);
        // The index the writer built describes the written file as a fresh scan would.
        const RowIndex& index = writer.Index();
        int64_t indexedRows = 0;
        int64_t offset = 0;
        for (const CSegmentOffset& s : index) {
            // Segments must be contiguous: each starts at the byte where the previous one ended,
            // and its first row follows the previous one's last row.
            EXPECT_EQ(s.offset, offset);
            EXPECT_EQ(s.firstRow, indexedRows + 1);
            indexedRows = s.lastRow;
            offset += s.byteLength;
        }
        // The segments together cover every written byte and every written row, and a fresh walk
        // of the file agrees on the row count.
        EXPECT_EQ(offset, static_cast<int64_t>(written.size()));
        EXPECT_EQ(indexedRows, request.writtenRows);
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

    const std::vector<Golden> cases = {
        {"header row first, unfiltered, then the passing rows of 5..10", "h\n" + Numbers(2, 12), csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) {
             // The header row "h" is written even though it would fail "$1 > 7". Row n of the rest
             // holds n, so rows 5 to 10 are 5 to 10, and of those only 8, 9 and 10 pass.
             r.header = true;
             r.rowRanges = {{5, 10}};
             r.filter = Compile("$1 > 7");
         },
         "h\n8\n9\n10\n"},
        {"single column: an empty cell leaves the row out", "a,1\n,2\nc,3\n", csv, 2,
         [](CFileExtractInfo& r, ExtractSource&) {
             // The second row's only output cell is empty, so without emptyRowsPass it is left
             // out.
             r.columnRanges = {{1, 1}};
         },
         "a\nc\n"},
        {"single column with empty rows kept", "a,1\n,2\nc,3\n", csv, 2,
         [](CFileExtractInfo& r, ExtractSource&) {
             r.columnRanges = {{1, 1}};
             r.emptyRowsPass = true;
         },
         "a\n\nc\n"},
        {"descending columns, a short row gets an empty field", "a,b,c\nx,y\n", csv, 3,
         [](CFileExtractInfo& r, ExtractSource&) {
             // The range {3,1} writes the columns from 3 down to 1. The short row "x,y" has no
             // column 3, so its first output field is empty.
             r.columnRanges = {{3, 1}};
         },
         "c,b,a\n,y,x\n"},
        {"quoted cells copied with their qualifiers", "\"a,b\",\"c\"\"d\",e\n", csv, 3,
         [](CFileExtractInfo& r, ExtractSource&) {
             // Column 3 comes first, then the span of columns 1 to 2. Quoted cells are copied byte
             // for byte, qualifiers and doubled quotes included.
             r.columnRanges = {{3, 3}, {1, 2}};
         },
         "e,\"a,b\",\"c\"\"d\"\n"},
        {"convert to tabs: commas lose their quotes, tabs gain them, quotes doubled once",
         "\"a,b\",\"t\tu\",\"q\"\"r\"\n", csv, 3,
         [&](CFileExtractInfo& r, ExtractSource&) {
             r.kind = kExtractConvert;
             // The output rule changes to tab separators, so cells are re-quoted for tabs: "a,b"
             // needs no quotes any more, while "t\tu" now does.
             r.rule = tabs;
         },
         "a,b\t\"t\tu\"\t\"q\"\"r\"\n"},
        {"convert keeps both quotes of an unqualified empty-quote cell", "a,\"\"\n", Separated(",", "{none}"), 2,
         [&](CFileExtractInfo& r, ExtractSource&) {
             // With no qualifier in the source, the cell's two quote characters are data. Written
             // under the '"' qualifier, each is doubled into four and the cell is wrapped, which
             // makes six.
             r.kind = kExtractConvert;
             r.rule = tabs;
         },
         "a\t\"\"\"\"\"\"\n"},
        {"convert to a rule without a qualifier quotes with \"", "\"x\ty\",z\n", csv, 2,
         [&](CFileExtractInfo& r, ExtractSource&) {
             r.kind = kExtractConvert;
             // The target rule has no qualifier, yet "x\ty" holds a tab and needs one. It gets
             // '"', which ConvertWithoutQualifierGivesTheResultOne checks on the request's rule.
             r.rule = tabsBare;
         },
         "\"x\ty\"\tz\n"},
        {"fixed widths cut and pad", "abcdefg,x\n", csv, 2,
         [&](CFileExtractInfo& r, ExtractSource&) { r.rule = fixed53; }, "abcdex  \n"},
        {"every 3rd row", Numbers(1, 10), csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) {
             r.kind = kExtractEveryNth;
             // Of rows 1 to 10, only rows 3, 6 and 9 have a row number divisible by 3.
             r.filter = Compile("$$_ROW % 3 = 0");
         },
         "3\n6\n9\n"},
        {"every 3rd row after a header", Numbers(1, 10), csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) {
             r.kind = kExtractEveryNth;
             r.header = true;
             // Row 1 is the header and is written as it is. Among the other rows, 4, 7 and 10
             // satisfy ($$_ROW - 1) % 3 = 0.
             r.filter = Compile("($$_ROW - 1) % 3 = 0");
         },
         "1\n4\n7\n10\n"},
        {"every Nth keeps empty rows only when asked", "1\n\n3\n\n", csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) {
             r.rowRanges = {{1, 4}};
             // The even rows 2 and 4 are both empty, and emptyRowsPass is not set, so nothing is
             // written.
             r.filter = Compile("$$_ROW % 2 = 0");
         },
         ""},
        {"a cell holding a reference is a value, not a reference", "$2$,x\nx,x\n", csv, 2,
         [](CFileExtractInfo& r, ExtractSource&) { r.filter = Compile("$1 = $2"); }, "x,x\n"},
        {"a filter on no column lets no row pass", "a\nb\n", csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) { r.filter = Compile("1 = 1"); }, ""},
        {"an empty row does not pass a column filter", "a\n\nb\n", csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) { r.filter = Compile("$1 <> \"z\""); }, "a\nb\n"},
        {"a row short of every filter column does not pass", "a,b,c\nx,y\np,q,\n", csv, 3,
         [](CFileExtractInfo& r, ExtractSource&) { r.filter = Compile("$3 <> \"z\""); }, "a,b,c\np,q,\n"},
        {"a row holding one of the filter columns is evaluated", "a,b,c\nx,y\n", csv, 3,
         [](CFileExtractInfo& r, ExtractSource&) { r.filter = Compile("$2 = \"y\" or $3 = \"c\""); }, "a,b,c\nx,y\n"},
        {"a backwards row range gives no rows", Numbers(1, 5), csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) {
             // The backwards range {4,2} selects no rows, so only row 5 is written.
             r.rowRanges = {{4, 2}, {5, 5}};
         },
         "5\n"},
        {"a quoted line break stays inside its row", "a,\"x\r\ny\"\r\nb,z\n", csv, 2,
         [](CFileExtractInfo&, ExtractSource&) {}, "a,\"x\r\ny\"\nb,z\n"},
        {"mixed line ends and a last row without one all end in the output's", "1\r\n2\n3\r4", csv, 1,
         [](CFileExtractInfo&, ExtractSource&) {}, "1\n2\n3\n4\n"},
        {"a filter reaches a last row without a line end", "a\nb", csv, 1,
         [](CFileExtractInfo& r, ExtractSource&) { r.filter = Compile("$1 = \"b\""); }, "b\n"},
        {"column ranges copied as spans", "a,b,c,d,e\n", csv, 5,
         [](CFileExtractInfo& r, ExtractSource&) {
             // Each span is copied as a run of cells with its inner separator: columns 2 to 3 give
             // "b,c", and then column 5 gives "e".
             r.columnRanges = {{2, 3}, {5, 5}};
         },
         "b,c,e\n"},
        {"spans of a short row keep their separators", "a,b\n", csv, 5,
         [](CFileExtractInfo& r, ExtractSource&) {
             // The row "a,b" has only two columns. The span from column 2 to 3 keeps its separator
             // before the missing column 3, and column 5 adds nothing.
             r.columnRanges = {{2, 3}, {5, 5}};
         },
         "b,\n"},
        {"convert to LF: a quoted line break stays quoted", "\"a\r\nb\",c\r\n", csv, 2,
         [&](CFileExtractInfo& r, ExtractSource&) {
             r.kind = kExtractConvert;
             // The CR LF inside the quoted cell stays as data within its quotes, and only the
             // row's own line end becomes LF.
             r.rule = tabs;
         },
         "\"a\r\nb\"\tc\n"},
        {"convert to another separator and qualifier", "\"x;y\",'q'\n", csv, 2,
         [&](CFileExtractInfo& r, ExtractSource&) {
             r.kind = kExtractConvert;
             // "x;y" holds the new separator, so it is wrapped in single quotes. The cell 'q'
             // holds the new qualifier as data, so each quote is doubled and the cell is wrapped,
             // giving '''q'''.
             r.rule = Separated(";", "'");
         },
         "'x;y';'''q'''\n"},
        {"fixed widths of three columns pad a short row", "abcd,e,f\nx\n", csv, 3,
         [&](CFileExtractInfo& r, ExtractSource&) {
             // With widths 3, 2 and 4, "abcd" is cut to "abc", "e" is padded to "e " and "f" to "f
             // ". The row "x" becomes "x" followed by 8 spaces, which is 9 bytes.
             r.rule = CParsingRule(true, kTypeNameFixedWidths, "3,2,4", "*", 0, "{none}", 0, 0);
         },
         "abce f   \nx        \n"},
        // A row without any of the output columns writes nothing; kept, it is its line end alone.
        {"empty rows kept under two spans are empty lines", "a,b,c\n\nd,e,f\n", csv, 3,
         [](CFileExtractInfo& r, ExtractSource&) {
             r.columnRanges = {{1, 1}, {3, 3}};
             // The empty second row has none of columns 1 or 3, and because it is kept it is
             // written as a bare line end.
             r.emptyRowsPass = true;
         },
         "a,c\n\nd,f\n"},
        {"empty rows kept under composed columns are empty lines", "a,b,c\n\r\nd,e,f\n", csv, 3,
         [](CFileExtractInfo& r, ExtractSource&) {
             // The empty row here ends in CR LF, yet it is still written as a single "\n".
             r.columnRanges = {{3, 1}};
             r.emptyRowsPass = true;
         },
         "c,b,a\n\nf,e,d\n"},
        {"empty rows kept under fixed widths are empty lines", "abcd,e\n\nx\n", csv, 2,
         [&](CFileExtractInfo& r, ExtractSource&) {
             // With widths 5 and 3, "abcd" is padded to 5 and "e" to 3. The empty row is written
             // as a bare line end, and "x" is padded to 8 bytes.
             r.rule = fixed53;
             r.emptyRowsPass = true;
         },
         "abcd e  \n\nx       \n"},
        {"a row without the output columns is left out", "a,b,c,d\nx,y\n", csv, 4,
         [](CFileExtractInfo& r, ExtractSource&) {
             // The row "x,y" has neither column 3 nor column 4, so without emptyRowsPass it does
             // not appear at all.
             r.columnRanges = {{3, 3}, {4, 4}};
         },
         "c,d\n"},
        {"a row without the output columns kept is an empty line", "a,b,c,d\nx,y\n", csv, 4,
         [](CFileExtractInfo& r, ExtractSource&) {
             r.columnRanges = {{4, 3}};
             // The descending range {4,3} writes "d,c". The row without those columns is kept, so
             // it becomes an empty line.
             r.emptyRowsPass = true;
         },
         "d,c\n\n"},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting rows with the source rule's quote makes a quoted line break count as one row,
        // so the base row range ends at the true last row.
        const int32_t rows = static_cast<int32_t>(WalkRows(c.source, QuoteCharOf(c.sourceRule)));
        CFileExtractInfo request = BaseRequest(c.sourceRule, c.sourceColumns, rows);
        ExtractSource source{c.sourceRule, c.sourceColumns, {}};
        // A case's setup runs after the base request is built, so it overrides only the fields it
        // sets.
        c.setUp(request, source);
        EXPECT_EQ(Run(request, source, c.source), c.expected);
    }
}

TEST_F(ExtractRowsTest, ConvertWithoutQualifierGivesTheResultOne)
{
    const CParsingRule csv = Separated(",", "\"");
    CFileExtractInfo request = BaseRequest(csv, 2, 2);
    request.kind = kExtractConvert;
    request.rule = Separated("<tab>", "{none}");
    Run(request, ExtractSource{csv, 2, {}}, "a,b\n\"c\td\",e\n");
    // The run writes the qualifier it chose back into the request's rule. The second row's "c\td"
    // needed quoting under tab separators.
    EXPECT_EQ(QuoteCharOf(request.rule), '"');
}

// The rows of 1..`last` that are multiples of `step`, one a line.
std::string Multiples(int step, int last)
{
    // Multiples(100, 300) gives "100\n200\n300\n". When step is greater than last, the result is
    // empty.
    std::string s;
    for (int i = step; i <= last; i += step) {
        s += std::to_string(i) + "\n";
    }
    return s;
}

TEST_F(ExtractRowsTest, PreviewStopsAtItsLimits)
{
    const CParsingRule csv = Separated(",", "\"");
    const std::string bytes = Numbers(1, 50000);
    struct Case {
        const char* filter;
        bool header;
        std::string result;
        int32_t written;
        bool recordsReached;
        bool fractionReached;
        int32_t examined;
    };
    // Every 100th row passes: 5,000 rows examined give 50 records, so the record limit stops it first;
    // every 1,000th row gives 5 records in the first 5,000 rows. The header row is one of the 20 records a
    // preview shows: after it come 19 matching rows.
    for (const Case& c : {Case{"$$_ROW % 100 = 0", false, Multiples(100, 2000), 20, true, false, 2000},
                          Case{"$$_ROW % 100 = 0", true, "1\n" + Multiples(100, 1900), 20, true, false, 1900},
                          Case{"$$_ROW % 1000 = 0", false, Multiples(1000, 5000), 5, false, true, 5000}}) {
        // In the first case the 20th match is row 2000, so 2000 rows are examined. With a header,
        // that row is one of the 20 records, and the 19th match, row 1900, ends the run. In the
        // third case all 5,000 rows allowed by the row limit give 1000 to 5000.
        SCOPED_TRACE(std::string(c.filter) + (c.header ? ", header" : ""));
        CFileExtractInfo request = BaseRequest(csv, 1, 50000);
        request.preview = true;
        request.header = c.header;
        request.filter = Compile(c.filter);
        EXPECT_EQ(Run(request, ExtractSource{csv, 1, {}}, bytes), c.result);
        EXPECT_EQ(request.writtenRows, c.written);
        EXPECT_EQ(request.previewRecordLimitReached, c.recordsReached);
        EXPECT_EQ(request.previewFractionReached, c.fractionReached);
        EXPECT_EQ(request.doneRows, c.examined);
        // The request reports the row limit it used, which is 5,000 rows here.
        EXPECT_EQ(request.previewRowLimit, 5000);
    }
}

TEST_F(ExtractRowsTest, CancelAndWriteFailureEndTheRun)
{
    const CParsingRule csv = Separated(",", "\"");
    {
        CFileExtractInfo request = BaseRequest(csv, 1, 3);
        BufferSourceRows rows(Numbers(1, 3), '"');
        ResultWriter writer(request.rule);
        ASSERT_TRUE(writer.Open(dir.File("cancelled.txt")));
        // This context is constructed with true, and the run ends as Cancelled rather than
        // Completed.
        testutil::StandaloneContext stopped(true);
        EXPECT_EQ(ExtractRows(request, ExtractSource{csv, 1, {}}, rows, writer, stopped.context).kind,
                  OutcomeKind::Cancelled);
    }
    {
        // A full disk: every write of the result fails with ENOSPC, and the run says so, never success.
        struct FullDisk : platform::ReplacingFileCalls {
            // Every write fails and sets errno to ENOSPC, which simulates a full disk.
            ssize_t Write(int /*fd*/, const void* /*data*/, size_t /*size*/) override
            {
                errno = ENOSPC;
                return -1;
            }
        } fullDisk;
        CFileExtractInfo request = BaseRequest(csv, 1, 3);
        ResultWriter writer(request.rule, &fullDisk, 1);
        ASSERT_TRUE(writer.Open(dir.File("full.txt")));
        BufferSourceRows rows(Numbers(1, 3), '"');
        writer.SetSegmentBytes(1);
        testutil::StandaloneContext run;
        const Outcome result = ExtractRows(request, ExtractSource{csv, 1, {}}, rows, writer, run.context);
        EXPECT_EQ(result.kind, OutcomeKind::Failed);
        // The failure text is exactly the platform's wording for ENOSPC.
        EXPECT_EQ(result.text, platform::ErrnoText(ENOSPC));
        // After the failure no file is left at the result path.
        EXPECT_FALSE(platform::Exists(dir.File("full.txt")));
    }
}

// The reference walk: every row read and evaluated, none passed over by its bytes.
class RowByRowSource : public SourceRows {
public:
    // Only Seek and Next are forwarded to the buffer source. Any other SourceRows member keeps its
    // base behaviour, so a run over this source reads row by row.
    RowByRowSource(const std::string& bytes, char quote) : rows_(bytes, quote) {}
    bool Seek(int32_t row) override { return rows_.Seek(row); }
    bool Next(std::string_view& bytes) override { return rows_.Next(bytes); }

private:
    BufferSourceRows rows_;
};

TEST_F(ExtractRowsTest, RowsPassedOverByTheirBytesGiveTheRowByRowResult)
{
    const CParsingRule csv = Separated(",", "\"");
    // Needles inside quoted cells, across a quoted line break, in other columns than the one compared,
    // in the header row, on CR LF and CR line ends, and in a last row without a line end.
    std::string bytes = "id,city,note\r\ncity7,x,1\r\n";
    for (int i = 1; i <= 60; ++i) {
        // The second column is city0 to city8, and it equals "city7" when i % 9 is 7, that is for
        // rows 7, 16, 25, 34, 43 and 52.
        bytes += std::to_string(i) + ",city" + std::to_string(i % 9) + ",";
        // Every fourth row's note carries the needle inside quotes, along with doubled quotes and
        // a CR LF inside the cell.
        bytes += i % 4 == 0 ? "\"city7, \"\"quoted\"\"\r\nline\"" : "plain";
        // Every fifth row ends with a lone CR instead of CR LF.
        bytes += i % 5 == 0 ? "\r" : "\r\n";
    }
    // The last row has no line end and holds the needle in column 2.
    bytes += "61,city7,last";
    struct Case {
        const char* name;
        const char* filter;
        std::function<void(CFileExtractInfo&)> setUp;
    };
    const std::vector<Case> cases = {
        {"equality", "$2 = \"city7\"", [](CFileExtractInfo&) {}},
        {"equality and a number test", "$2 = \"city7\" and $1 > 20", [](CFileExtractInfo&) {}},
        {"has, with a header", "$3 has \"quoted\"", [](CFileExtractInfo& r) { r.header = true; }},
        {"row ranges", "$2 = \"city7\"",
         [](CFileExtractInfo& r) {
             // The ranges are not in order, and {3,3} comes after the later ranges.
             r.rowRanges = {{5, 20}, {40, 62}, {3, 3}};
         }},
        {"preview share", "$2 = \"city7\"",
         [](CFileExtractInfo& r) {
             r.preview = true;
             // At 0.25, the preview share ends the run before the whole source is read.
             r.previewFraction = 0.25;
         }},
        {"preview records", "$2 = \"city7\"",
         [](CFileExtractInfo& r) {
             r.preview = true;
             r.previewFraction = 1;
             // With the share at 1, only the limit of 3 records can stop the preview.
             r.previewRecordLimit = 3;
         }},
        {"empty rows kept", "$2 = \"city7\"", [](CFileExtractInfo& r) { r.emptyRowsPass = true; }},
        {"whole row", "$0 has \"city7\"", [](CFileExtractInfo&) {}},
        {"no match at all", "$2 = \"nowhere\"", [](CFileExtractInfo&) {}},
    };
    const int32_t rows = static_cast<int32_t>(WalkRows(bytes, '"'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string results[2];
        // The two requests are identical. Run 0 uses the buffer source directly and run 1 the
        // row-by-row wrapper, so any difference comes from passing over rows by their bytes.
        CFileExtractInfo requests[2] = {BaseRequest(csv, 3, rows), BaseRequest(csv, 3, rows)};
        for (int way = 0; way < 2; ++way) {
            CFileExtractInfo& request = requests[way];
            request.filter = Compile(c.filter);
            c.setUp(request);
            BufferSourceRows fast(bytes, '"');
            RowByRowSource plain(bytes, '"');
            ResultWriter writer(request.rule);
            ASSERT_TRUE(writer.Open(dir.File("result.txt")));
            testutil::StandaloneContext run;
            const Outcome result = ExtractRows(request, ExtractSource{csv, 3, {}},
                                               way == 0 ? static_cast<SourceRows&>(fast) : plain, writer, run.context);
            ASSERT_EQ(result.kind, OutcomeKind::Completed);
            ASSERT_TRUE(writer.Commit());
            results[way] = ReadFileBytes(dir.File("result.txt"));
        }
        EXPECT_EQ(results[0], results[1]);
        // Besides the bytes, the counts, the preview flags and the filter error summary must all
        // match.
        EXPECT_EQ(requests[0].writtenRows, requests[1].writtenRows);
        EXPECT_EQ(requests[0].doneRows, requests[1].doneRows);
        EXPECT_EQ(requests[0].previewFractionReached, requests[1].previewFractionReached);
        EXPECT_EQ(requests[0].previewRecordLimitReached, requests[1].previewRecordLimitReached);
        EXPECT_EQ(requests[0].GetFilterErrorSummary(), requests[1].GetFilterErrorSummary());
    }
}

TEST(SkipRowsWithout, StopsAtTheRowHoldingTheNeedle)
{
    // Each case lists the bytes, the needle, the most rows to skip and the number of rows that
    // should be skipped. In the first case "a" and "b" are skipped, and the call stops at the row
    // "xy".
    struct Case {
        std::string bytes;
        const char* needle;
        int64_t maxRows;
        int64_t skipped;
    } const cases[] = {
        {"a\r\nb\r\nxy\r\nc", "xy", 10, 2},
        {"a\r\nb\r\nc", "xy", 10, 3},              // no needle: every row, the last one without a line end
        {"a\r\nb\r\nc\r\n", "xy", 2, 2},           // never more than asked
        {"a\r\"q\r\nxy\"\r\nz\r\n", "xy", 10, 1},  // the needle inside a quoted line break
        {"a\rxy\r", "xy", 10, 1},                  // CR alone ends the row before the needle
        {"xy\r\na\r\n", "xy", 10, 0},
        {"ab\r\nb\nx\ny", "x\ny", 10, 2},  // a needle over a row end stops at its first row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Starting at -1 shows whether the call wrote the count, since every expected count is 0
        // or more.
        int64_t skipped = -1;
        const char* begin = c.bytes.data();
        const char* end = begin + c.bytes.size();
        const char* next = SkipRowsWithout(begin, end, '"', c.needle, c.maxRows, skipped);
        EXPECT_EQ(skipped, c.skipped);
        int64_t walked = 0;
        // Skipping the same number of rows with SkipRows must land on the same pointer, so
        // SkipRowsWithout stops on a row start.
        EXPECT_EQ(next, SkipRows(begin, end, '"', c.skipped, &walked)) << "a row start";
    }
}

}  // namespace
