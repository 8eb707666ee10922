// The extract and convert body over opened documents: row ranges across small segments, the result
// check against the source (through a link too), cancel, and a result that reopens with its counts.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "filter/filter_compiler.h"
#include "open_test_support.h"
#include "operations/extract_convert.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExtractConvertTest : public testutil::OpenFixture {
protected:
    // Scanning to the end before any request is built means Rows, Columns and the segment index
    // are complete. A failed open is returned as null without a scan.
    std::unique_ptr<CVantrelDoc> OpenScanned(const std::string& bytes, ReadSizes sizes = {})
    {
        auto doc = Open(Make(bytes), sizes);
        if (doc) {
            ScanToEnd(*doc);
        }
        return doc;
    }

    // The request starts by asking for every column and every row, with comparison over the same
    // columns and "\n" row ends. Tests narrow it from there.
    static CFileExtractInfo Request(CVantrelDoc& doc, const std::string& result)
    {
        CFileExtractInfo request;
        request.sourcePath = doc.mainFile.Path();
        request.resultPath = result;
        request.rule = doc.rule;
        request.columnRanges = {{1, Columns(doc)}};
        request.compareColumnRanges = request.columnRanges;
        request.rowRanges = {{1, Rows(doc)}};
        request.lineEnding = "\n";
        return request;
    }

    // Only the document's own file is protected. The stop flag is already set when `stopped` is
    // true, so cancelling is tested without a second thread.
    ExtractRunOutcome RunOn(CVantrelDoc& doc, CFileExtractInfo& request, bool stopped = false)
    {
        std::atomic<bool> stop{stopped};
        return RunExtractConvert(request, doc, ProtectedPaths{{doc.mainFile.Path()}}, 32, stop, {});
    }
};

// The header row plus rows - 1 data rows, each holding a quoted line break. Numbered(200)
// therefore opens as 200 rows, and row r (r >= 2) starts with r - 1.
std::string Numbered(int rows)
{
    std::string bytes = "n,text\n";
    for (int i = 1; i < rows; ++i) {
        bytes += std::to_string(i) + ",\"t\n" + std::to_string(i) + "\"\n";
    }
    return bytes;
}

TEST_F(ExtractConvertTest, RowRangesAcrossSegmentsReadTheRowsAsked)
{
    // Tiny blocks give many segments; the ranges go forwards inside one segment, jump back and cross
    // segment ends, and quoted line breaks sit in every row.
    auto doc = OpenScanned(Numbered(200), ReadSizes{64, 4096});
    ASSERT_TRUE(doc);
    ASSERT_EQ(Rows(*doc), 200);
    CFileExtractInfo request = Request(*doc, dir.File("ranges.csv"));
    request.columnRanges = {{1, 1}};
    // These are file rows counting the header, and only column 1 is kept. Row 3 holds 2, so {3,4}
    // gives 2 and 3, {6,6} gives 5, {2,2} gives 1, {150,152} gives 149 to 151, and {7,7} gives 6.
    // That makes the 8 rows below, in request order.
    request.rowRanges = {{3, 4}, {6, 6}, {2, 2}, {150, 152}, {7, 7}};
    const ExtractRunOutcome outcome = RunOn(*doc, request);
    ASSERT_EQ(outcome.status, ExtractStatus::kCompleted) << outcome.message;
    EXPECT_EQ(ReadAll(request.resultPath), "2\n3\n5\n1\n149\n150\n151\n6\n");
    EXPECT_EQ(request.writtenRows, 8);
}

TEST_F(ExtractConvertTest, ResultThatIsTheSourceIsRefused)
{
    const std::string bytes = "a,b\n1,2\n";
    auto doc = OpenScanned(bytes);
    ASSERT_TRUE(doc);
    const std::string source = doc->mainFile.Path();
    const std::string link = dir.File("link.csv");
    ASSERT_EQ(::symlink(source.c_str(), link.c_str()), 0);
    // Three names for one file: its path, a symbolic link to it, and a spelling with a "."
    // component. Each must fail with a "cannot be" message.
    for (const std::string& target : {source, link, dir.Path() + "/./data.csv"}) {
        SCOPED_TRACE(target);
        CFileExtractInfo request = Request(*doc, target);
        const ExtractRunOutcome outcome = RunOn(*doc, request);
        EXPECT_EQ(outcome.status, ExtractStatus::kFailed);
        EXPECT_NE(outcome.message.find("cannot be"), std::string::npos) << outcome.message;
        // The refusal comes before the result is opened, so the source bytes are unchanged.
        EXPECT_EQ(ReadAll(source), bytes);
    }
}

TEST_F(ExtractConvertTest, CancelFailsAndConvertNamesItself)
{
    auto doc = OpenScanned("a,b\n1,2\n");
    ASSERT_TRUE(doc);
    CFileExtractInfo request = Request(*doc, dir.File("cancelled.csv"));
    // With stop already set, the run reports cancellation rather than completion.
    EXPECT_EQ(RunOn(*doc, request, true).status, ExtractStatus::kCancelled);
    EXPECT_STREQ(ExtractOperationName(request), "Extract");
    request.kind = kExtractConvert;
    EXPECT_STREQ(ExtractOperationName(request), "Convert");
}

TEST_F(ExtractConvertTest, ResultIndexMatchesAFreshOpenOfTheResult)
{
    auto doc = OpenScanned(Numbered(500), ReadSizes{256, 8192});
    ASSERT_TRUE(doc);
    CFileExtractInfo request = Request(*doc, dir.File("every.csv"));
    request.kind = kExtractEveryNth;
    request.header = true;
    int position = -1;
    // The test expects this filter over 500 rows with a header to write 1 + 499 / 7 = 72 rows.
    ASSERT_EQ(CompileFilterExpression("($$_ROW - 1) % 7 = 0", request.filter, position), kCompileOk);
    const ExtractRunOutcome outcome = RunOn(*doc, request);
    ASSERT_EQ(outcome.status, ExtractStatus::kCompleted) << outcome.message;

    auto result = OpenScanned(ReadAll(request.resultPath));
    ASSERT_TRUE(result);
    EXPECT_EQ(Rows(*result), request.writtenRows);
    EXPECT_EQ(request.writtenRows, 1 + 499 / 7);
    // The index written with the result must agree with a fresh scan of it: the last entry ends at
    // the reopened row count, and the widest row across entries equals the reopened column count.
    ASSERT_FALSE(request.resultIndex.empty());
    EXPECT_EQ(request.resultIndex.back().lastRow, Rows(*result));
    int32_t widest = 0;
    for (const CSegmentOffset& s : request.resultIndex) {
        widest = std::max(widest, s.widestRow);
    }
    EXPECT_EQ(widest, Columns(*result));
}

}  // namespace
