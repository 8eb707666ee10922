// Join Files over files on disk: vertical and horizontal joins with leading rows or columns left out,
// file names as a first cell, empty lines, last rows without a line end, outputs that are inputs,
// cancel and failed writes leaving "Join failed.", and the rule comparison of Join Files Currently Open.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <random>
#include <stop_token>

#include <gtest/gtest.h>

#include "engine/reading/row_source.h"
#include "engine/reading/row_walker.h"
#include "engine/settings/app_settings.h"
#include "engine/settings/mem_status.h"
#include "operations/join_files/join_files.h"
#include "platform/replacing_file.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::ReadFileBytes;
using testutil::WriteBytes;

// The parsing rule every request from Request carries; the expected outputs below are written as
// its cells come out, with commas between cells and double quotes around a cell that holds a
// comma, a quote or a line break.
const CParsingRule kComma(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));

// Each test gets its own scoped temporary directory for inputs and output, default settings and a
// memory monitor. Join passes all three into every run's context.
class JoinFilesTest : public ::testing::Test {
protected:
    // Writes each named input into the temporary directory and lists it in the request in the
    // given order, with its size taken from the bytes written. The target out.csv is filled with
    // "Join in progress ..." first, so a test sees the run replace it: with rows on success, or
    // with kJoinFailedText on cancel or failure. Callers set skipLeading, keepFirstLeading,
    // addFileName or replacement on the returned request.
    JoinFilesInfo Request(const std::vector<std::pair<std::string, std::string>>& files, int32_t mode)
    {
        JoinFilesInfo request;
        for (const auto& [name, bytes] : files) {
            // The file has to be on disk before Join runs, because MakeJoinFilesSource reads these
            // paths.
            WriteBytes(dir.File(name), bytes);
            auto input = std::make_unique<CFileToJoinInfo>();
            input->path = dir.File(name);
            input->size = static_cast<int64_t>(bytes.size());
            request.files.push_back(std::move(input));
        }
        request.targetPath = dir.File("out.csv");
        // The placeholder differs from every expected output, so a run that leaves the target
        // untouched fails the byte comparisons.
        WriteBytes(request.targetPath, "Join in progress ...");
        request.mode = mode;
        request.rule = kComma;
        return request;
    }

    // Runs the join on this thread, its inputs read `block` bytes at a time; `stopped` asks it to stop
    // before it starts; `onProgress` sees each progress posted; `threads` the run may use (0: the
    // machine's); `stop` the source of the run's stop token.
    Outcome Join(JoinFilesInfo& request, size_t block = kJoinReadBlockBytes, bool stopped = false,
                 platform::ReplacingFileCalls* calls = nullptr, const std::function<void()>& onProgress = {},
                 int32_t threads = 0, const std::stop_source& stop = {})
    {
        // The stop is asked for before the token is taken, so the run finds it already requested
        // at its first check. CancelOrAFailedWriteLeavesJoinFailed relies on this.
        if (stopped) {
            stop.request_stop();
        }
        // The reader over the inputs is built from the request, so the file list must be complete
        // before Join is called.
        std::unique_ptr<PlainFileReader> rows = MakeJoinFilesSource(request, block);
        // The progress callback drops the posted value and only calls onProgress. Tests that want
        // sizes read request.outputBytes themselves at each report.
        OperationContext context(
            stop.get_token(), settings, monitor, [] {},
            [&onProgress](int32_t) {
                if (onProgress) {
                    onProgress();
                }
            });
        // A null pointer is passed through as is. FailingWrites comes in here to make every write
        // of the run fail.
        context.SetFileCalls(calls);
        // Zero keeps the context's own thread count. A count of 1 gives the single-thread run that
        // the thread tests compare against.
        if (threads > 0) {
            context.SetThreads(threads);
        }
        return JoinFilesRun(request, *rows, context);
    }

    testutil::ScopedTempDir dir;
    AppSettings settings;
    CMemStatusMonitor monitor{uint64_t{1} << 40};
};

// One join scenario. It holds the inputs in order and the mode. skip is how many leading rows
// (vertical) or columns (horizontal) each input loses, and keepFirst spares the first input from
// that cut. addName puts the file name as each row's first cell. It also holds the expected output
// bytes and row count.
struct FilesCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int32_t mode;
    int32_t skip = 0;
    bool keepFirst = false;
    bool addName = false;
    std::string output;
    int64_t rows;
    // True only where a horizontal join drops rows past the shortest input: files of 5, 3 and 4
    // rows give 3 output rows, and the 2 and 1 rows left over are lost.
    bool leftOut = false;
};

TEST_F(JoinFilesTest, JoinsWriteTheExpectedRows)
{
    // Worked case: with skip 1 and keepFirst, a.csv keeps its "h,i" header and b.csv loses its
    // own, so the output holds 3 rows. In the cut case, a.csv's rows have 3 cells and lose 1, so
    // its empty row stands for 2 empty cells and gives ",,b2".
    const std::vector<FilesCase> cases = {
        {"vertical, first header kept",
         {{"a.csv", "h,i\n1,2\n"}, {"b.csv", "h,i\n3,4\n"}},
         kJoinVertically,
         1,
         true,
         false,
         "h,i\n1,2\n3,4\n",
         3},
        {"vertical, a last row without line end gets one",
         {{"a.csv", "1\r\n2"}, {"b.csv", "3\r\n"}},
         kJoinVertically,
         0,
         false,
         false,
         "1\r\n2\r\n3\r\n",
         3},
        {"vertical with file names, a comma in a name kept in one cell",
         {{"a.csv", "1\n"}, {"x,y.csv", "2\n3\n"}},
         kJoinVertically,
         0,
         false,
         true,
         "a.csv,1\n\"x,y.csv\",2\n\"x,y.csv\",3\n",
         3},
        {"vertical, a quoted line break stays in its row",
         {{"a.csv", "\"p\nq\",1\n"}, {"b.csv", "2\n"}},
         kJoinVertically,
         0,
         false,
         false,
         "\"p\nq\",1\n2\n",
         2},
        {"horizontal 5, 3 and 4 rows",
         {{"a.csv", "a1\na2\na3\na4\na5\n"}, {"b.csv", "b1\nb2\nb3\n"}, {"c.csv", "c1\nc2\nc3\nc4\n"}},
         kJoinHorizontally,
         0,
         false,
         false,
         "a1,b1,c1\na2,b2,c2\na3,b3,c3\n",
         3,
         true},
        {"horizontal, the first file shortest still leaves rows out",
         {{"a.csv", "a1\n"}, {"b.csv", "b1\nb2\n"}},
         kJoinHorizontally,
         0,
         false,
         false,
         "a1,b1\n",
         1,
         true},
        {"horizontal, equal rows leave nothing out",
         {{"a.csv", "a1\na2"}, {"b.csv", "b1\nb2\n"}},
         kJoinHorizontally,
         0,
         false,
         false,
         "a1,b1\na2,b2\n",
         2,
         false},
        {"horizontal, an empty line takes its turn",
         {{"a.csv", "a1\n\na3\n"}, {"b.csv", "b1\nb2\nb3\n"}},
         kJoinHorizontally,
         0,
         false,
         false,
         "a1,b1\n,b2\na3,b3\n",
         3,
         false},
        {"vertical with file names, each last row ends in its own file's line ending",
         {{"a.csv", "1\r\n2"}, {"b.csv", "3\n4"}},
         kJoinVertically,
         0,
         false,
         true,
         "a.csv,1\r\na.csv,2\r\nb.csv,3\nb.csv,4\n",
         4},
        {"horizontal, an empty row of a wider file keeps the next file's cells in their columns",
         {{"a.csv", "a1,x1,y1\n\na3,x3,y3\n"}, {"b.csv", "b1\n\nb3\n"}, {"c.csv", "c1\nc2\nc3\n"}},
         kJoinHorizontally,
         0,
         false,
         false,
         "a1,x1,y1,b1,c1\n,,,,c2\na3,x3,y3,b3,c3\n",
         3,
         false},
        {"horizontal, an empty row stands for the columns left after the cut",
         {{"a.csv", "k,a1,x1\n\nk,a3,x3\n"}, {"b.csv", "k,b1\nk,b2\nk,b3\n"}},
         kJoinHorizontally,
         1,
         false,
         false,
         "a1,x1,b1\n,,b2\na3,x3,b3\n",
         3,
         false},
        {"horizontal, each row ends as the last file's row does",
         {{"a.csv", "a1\r\na2\r\na3\r\n"}, {"b.csv", "b1\nb2\r\nb3"}},
         kJoinHorizontally,
         0,
         false,
         false,
         "a1,b1\na2,b2\r\na3,b3\n",
         3,
         false},
        // NUL, 0x1E and 0x1F read as the blank a document of the input shows.
        {"vertical, replaced bytes as a document shows them",
         {{"a.csv", std::string("a\0b,x\x1e\n", 7)}, {"b.csv", "c\x1f,d\n"}},
         kJoinVertically,
         0,
         false,
         false,
         "a b,x \nc ,d\n",
         2},
        {"horizontal, replaced bytes as a document shows them",
         {{"a.csv", std::string("a\0b\n", 4)}, {"b.csv", "c\x1f\n"}},
         kJoinHorizontally,
         0,
         false,
         false,
         "a b,c \n",
         1,
         false},
        {"horizontal, leading columns cut, the opening quote kept",
         {{"a.csv", "k,l,a\n"}, {"b.csv", "k,l,\"b,c\"\n"}},
         kJoinHorizontally,
         2,
         true,
         false,
         "k,l,a,\"b,c\"\n",
         1,
         false},
    };
    // Every case must give the same bytes, counts and index at each read size.
    for (const FilesCase& c : cases) {
        // The inputs are read a block at a time: a row, a CR LF or a quoted break split between two reads
        // joins as it does read whole.
        for (const size_t block : {size_t{1}, size_t{3}, kJoinReadBlockBytes}) {
            // A fresh request rewrites the inputs and resets the target, so no run sees the
            // previous run's output.
            JoinFilesInfo request = Request(c.files, c.mode);
            request.skipLeading = c.skip;
            request.keepFirstLeading = c.keepFirst;
            request.addFileName = c.addName;
            ASSERT_EQ(Join(request, block).kind, OutcomeKind::Completed) << c.name << ": " << request.message;
            EXPECT_EQ(ReadFileBytes(request.targetPath), c.output) << c.name << ", block " << block;
            EXPECT_EQ(request.resultRows, c.rows) << c.name;
            EXPECT_EQ(JoinLeftRowsOut(request), c.leftOut) << c.name << ", block " << block;
            // Index rows are inclusive ranges, so a segment from row 1 to row 3 counts 3. Their
            // sum must equal resultRows, which means each written row is indexed exactly once.
            int64_t indexed = 0;
            for (const CSegmentOffset& s : request.resultIndex) {
                indexed += s.lastRow - s.firstRow + 1;
            }
            EXPECT_EQ(indexed, c.rows) << c.name;
        }
    }
}

// The output document shows what a scan of the output would: its row ends by kind (a line break inside
// quotes is none) and whether all rows have as many columns.
TEST_F(JoinFilesTest, TheOutputCountsItsLineEndsAndWhetherItsRowsAreUniform)
{
    // The expected number of row ends of each kind in the output, and whether every row has the
    // same width.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        int32_t mode;
        int64_t crlf, lf, cr;
        bool uniform;
    };
    // Worked case: in "1\r2\r\n3\n" plus "4\r5\r" the ends are CR, CR LF, LF, CR and CR, which
    // gives crlf 1, lf 1 and cr 3.
    const std::vector<Case> cases = {
        {"CR LF then LF inputs",
         {{"a.csv", "1,2\r\n3,4\r\n"}, {"b.csv", "5,6\n7,8\n"}},
         kJoinVertically,
         2,
         2,
         0,
         true},
        {"a quoted break is no row end",
         {{"a.csv", "\"p\nq\",1\r\n2,3\r\n"}, {"b.csv", "4,5\r\n"}},
         kJoinVertically,
         3,
         0,
         0,
         true},
        {"a last row without line end gets one", {{"a.csv", "1\n2"}, {"b.csv", "3\n"}}, kJoinVertically, 0, 3, 0, true},
        {"two columns, then three", {{"a.csv", "1,2\n"}, {"b.csv", "3,4,5\n"}}, kJoinVertically, 0, 2, 0, false},
        {"lone CRs among other line ends, a final one included",
         {{"a.csv", "1\r2\r\n3\n"}, {"b.csv", "4\r5\r"}},
         kJoinVertically,
         1,
         1,
         3,
         true},
        {"a CR ending one input and an LF starting the next are one line end",
         {{"a.csv", "1\r"}, {"b.csv", "\n2\n"}},
         kJoinVertically,
         1,
         1,
         0,
         true},
        {"the CR given to a last row joins an LF the next input starts with",
         {{"a.csv", "1\r2"}, {"b.csv", "\n3\n"}},
         kJoinVertically,
         1,
         1,
         1,
         true},
        // Each input's rows are its own: a last row open in a quote is closed with its input's line end,
        // and b.csv's one row (its line breaks inside the quote) gets the CR LF of a file without a row end.
        {"an open quote is closed at its input's end",
         {{"a.csv", "1\n\"x"}, {"b.csv", "y\"\n2\n"}},
         kJoinVertically,
         1,
         2,
         0,
         true},
        {"horizontal rows end as the last input's, a final CR included",
         {{"a.csv", "a1\na2\n"}, {"b.csv", "b1\rb2\r"}},
         kJoinHorizontally,
         0,
         0,
         2,
         true},
    };
    for (const Case& c : cases) {
        JoinFilesInfo request = Request(c.files, c.mode);
        ASSERT_EQ(Join(request).kind, OutcomeKind::Completed) << c.name << ": " << request.message;
        EXPECT_EQ(request.resultLineEnds.crlf, c.crlf) << c.name;
        EXPECT_EQ(request.resultLineEnds.lf, c.lf) << c.name;
        EXPECT_EQ(request.resultLineEnds.cr, c.cr) << c.name;
        // One segment that is not uniform, or one whose widest row differs from the first
        // segment's, makes the whole output non-uniform. Two columns followed by three fails this
        // way.
        bool uniform = true;
        for (const CSegmentOffset& s : request.resultIndex) {
            uniform = uniform && s.uniform && s.widestRow == request.resultIndex.front().widestRow;
        }
        EXPECT_EQ(uniform, c.uniform) << c.name;
    }
}

// Every segment of the index holds exactly the rows a reader finds from its start, and they add up to
// the rows a reader finds in the whole file, the first `start` bytes (a byte-order mark) left out.
void ExpectIndexMatchesFile(const std::string& bytes, const RowIndex& index, int64_t rows, const char* name,
                            int64_t start = 0)
{
    // Starts counting just past `start`, so the first segment has to begin right after the mark.
    int64_t indexed = 0;
    int64_t offset = start;
    for (const CSegmentOffset& s : index) {
        // Segments must be contiguous: each starts where the previous one ended.
        ASSERT_EQ(s.offset, offset) << name;
        // Row numbers are 1-based and carry on from segment to segment without gaps.
        ASSERT_EQ(s.firstRow, indexed + 1) << name;
        const std::string part = bytes.substr(static_cast<size_t>(s.offset), static_cast<size_t>(s.byteLength));
        int64_t found = 0;
        // The quote character is passed so that a line break inside quotes does not end a row.
        // INT64_MAX lets the count run to the segment's end.
        SkipRows(part.data(), part.data() + part.size(), '"', INT64_MAX, &found);
        EXPECT_EQ(found, s.lastRow - s.firstRow + 1) << name << " segment at " << s.offset;
        indexed = s.lastRow;
        offset += s.byteLength;
    }
    // Together the segments must cover the file up to its last byte.
    EXPECT_EQ(offset, static_cast<int64_t>(bytes.size())) << name;
    int64_t all = 0;
    // One count over the whole file must match both the index's last row and the rows the join
    // reported.
    SkipRows(bytes.data() + start, bytes.data() + bytes.size(), '"', INT64_MAX, &all);
    EXPECT_EQ(indexed, all) << name;
    EXPECT_EQ(rows, all) << name;
}

// A UTF-8 byte-order mark starts a file and belongs to none of its rows: a later input's is left out
// rather than copied into the middle of the output, and the first input's starts the output ahead of its
// first row, outside the index (so no cell shows it), whatever the join leaves out of that input.
TEST_F(JoinFilesTest, AByteOrderMarkStartsTheOutputAndIsInNoRow)
{
    // The UTF-8 mark's three bytes.
    const std::string mark = "\xEF\xBB\xBF";
    // Worked case: in "only later inputs marked", c.csv is the mark and then "3". With the mark
    // left out it has no line end at all, so its row gets CR LF and the output ends in "3\r\n".
    const std::vector<FilesCase> cases = {
        {"vertical, no marks",
         {{"a.csv", "h,i\n1,2\n"}, {"b.csv", "h,i\n3,4\n"}},
         kJoinVertically,
         1,
         true,
         false,
         "h,i\n1,2\n3,4\n",
         3},
        {"vertical, every input marked, the first header kept",
         {{"a.csv", mark + "h,i\n1,2\n"}, {"b.csv", mark + "h,i\n3,4\n"}, {"c.csv", mark + "h,i\n5,6"}},
         kJoinVertically,
         1,
         true,
         false,
         mark + "h,i\n1,2\n3,4\n5,6\n",
         4},
        {"vertical, only later inputs marked",
         {{"a.csv", "1\n"}, {"b.csv", mark + "2\n"}, {"c.csv", mark + "3"}},
         kJoinVertically,
         0,
         false,
         false,
         "1\n2\n3\r\n",
         3},
        {"vertical, the first input's header left out with its mark kept",
         {{"a.csv", mark + "h\n1\n"}, {"b.csv", mark + "h\n2\n"}},
         kJoinVertically,
         1,
         false,
         false,
         mark + "1\n2\n",
         2},
        {"vertical with file names, the mark before the first name",
         {{"a.csv", mark + "1\n"}, {"b.csv", mark + "2\n"}},
         kJoinVertically,
         0,
         false,
         true,
         mark + "a.csv,1\nb.csv,2\n",
         2},
        {"vertical, a later input of a mark alone adds nothing",
         {{"a.csv", "1\n"}, {"b.csv", mark}, {"c.csv", "2\n"}},
         kJoinVertically,
         0,
         false,
         false,
         "1\n2\n",
         2},
        {"vertical, a lone CR ending an input joins the LF after the next input's mark",
         {{"a.csv", "1\r"}, {"b.csv", mark + "\n2\n"}},
         kJoinVertically,
         0,
         false,
         false,
         "1\r\n2\n",
         2},
        {"horizontal, every input marked",
         {{"a.csv", mark + "a1\na2\n"}, {"b.csv", mark + "b1\nb2\n"}},
         kJoinHorizontally,
         0,
         false,
         false,
         mark + "a1,b1\na2,b2\n",
         2},
        {"horizontal, only the later input marked",
         {{"a.csv", "a1\n"}, {"b.csv", mark + "b1\n"}},
         kJoinHorizontally,
         0,
         false,
         false,
         "a1,b1\n",
         1},
        {"horizontal, the first column cut from every input",
         {{"a.csv", mark + "k,a1\n"}, {"b.csv", mark + "k,b1\n"}},
         kJoinHorizontally,
         1,
         false,
         false,
         mark + "a1,b1\n",
         1},
    };
    for (const FilesCase& c : cases) {
        // Block sizes of 1, 2 and 5 split the three-byte mark across reads in every way, as well
        // as whole.
        for (const size_t block : {size_t{1}, size_t{2}, size_t{5}, kJoinReadBlockBytes}) {
            SCOPED_TRACE(testing::Message() << c.name << ", block " << block);
            JoinFilesInfo request = Request(c.files, c.mode);
            request.skipLeading = c.skip;
            request.keepFirstLeading = c.keepFirst;
            request.addFileName = c.addName;
            ASSERT_EQ(Join(request, block).kind, OutcomeKind::Completed) << request.message;
            const std::string bytes = ReadFileBytes(request.targetPath);
            EXPECT_EQ(bytes, c.output);
            EXPECT_EQ(request.resultRows, c.rows);
            // A mark is skipped only when it begins the output, since that is the one place the
            // join writes one.
            const int64_t start = bytes.starts_with(mark) ? static_cast<int64_t>(mark.size()) : 0;
            ExpectIndexMatchesFile(bytes, request.resultIndex, c.rows, c.name, start);
        }
    }
}

TEST_F(JoinFilesTest, VerticalJoinCopiesRowsAsTheyStandAtAnyReadSize)
{
    // A vertical join case with its expected output bytes. Row counts are checked through the
    // index instead of being listed.
    struct CopyCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        int32_t skip;
        bool keepFirst;
        std::string output;
    };
    // Worked case: b.csv "c" has no line end anywhere, so it gets CR LF. c.csv "d\re" ends in its
    // own CR, which gives "d\re\r". In the unclosed-quote case, each input's open cell is written
    // again as a quoted cell, with inner quotes doubled.
    const std::vector<CopyCase> cases = {
        {"mixed line endings kept",
         {{"a.csv", "a,1\r\nb,2\n"}, {"b.csv", "c,3\rd,4\r\n"}},
         0,
         false,
         "a,1\r\nb,2\nc,3\rd,4\r\n"},
        {"last rows without line end get their own file's",
         {{"a.csv", "a\r\nb"}, {"b.csv", "c\nd"}},
         0,
         false,
         "a\r\nb\r\nc\nd\n"},
        {"a file without any line end gets CR LF",
         {{"a.csv", "a\nb"}, {"b.csv", "c"}, {"c.csv", "d\re"}},
         0,
         false,
         "a\nb\nc\r\nd\re\r"},
        {"quoted line breaks stay in their rows",
         {{"a.csv", "\"p\r\nq\",1\n\"x\ny\"\n"}, {"b.csv", "\"\n\",2\n"}},
         0,
         false,
         "\"p\r\nq\",1\n\"x\ny\"\n\"\n\",2\n"},
        {"empty lines are rows", {{"a.csv", "\n\na\n"}, {"b.csv", "\nb\n\n"}}, 0, false, "\n\na\n\nb\n\n"},
        {"header rows left out but the first",
         {{"a.csv", "h,i\r\n1,2\r\n"}, {"b.csv", "h,i\r\n3,4\r\n"}, {"c.csv", "h,i\r\n"}},
         1,
         true,
         "h,i\r\n1,2\r\n3,4\r\n"},
        {"a quoted header with a line break left out",
         {{"a.csv", "\"h\nj\"\n1\n"}, {"b.csv", "\"h\nj\"\n2\n"}},
         1,
         false,
         "1\n2\n"},
        {"a lone CR before a leading LF: one line end to a reader",
         {{"a.csv", "a\nb\r"}, {"b.csv", "\nc\n"}},
         0,
         false,
         "a\nb\r\nc\n"},
        // A reader of each input shows `b\n` and `c"\nd\n` as cells: the output keeps them so, never
        // running the first input's open quote into the next file.
        {"an unclosed quote is closed at its file's end, the next file's rows stay its own",
         {{"a.csv", "a\n\"b\n"}, {"b.csv", "c\"\nd\n"}},
         0,
         false,
         "a\n\"b\n\"\n\"c\"\"\nd\n\"\r\n"},
        {"empty and wholly skipped files add nothing",
         {{"a.csv", ""}, {"b.csv", "h\n"}, {"c.csv", "h\nx\n"}},
         1,
         false,
         "x\n"},
    };
    for (const CopyCase& c : cases) {
        // Sizes 1, 3 and 7 split rows, CR LF pairs and quoted breaks at different points.
        for (const size_t block : {size_t{1}, size_t{3}, size_t{7}, kJoinReadBlockBytes}) {
            JoinFilesInfo request = Request(c.files, kJoinVertically);
            request.skipLeading = c.skip;
            request.keepFirstLeading = c.keepFirst;
            ASSERT_EQ(Join(request, block).kind, OutcomeKind::Completed) << c.name << ": " << request.message;
            const std::string written = ReadFileBytes(request.targetPath);
            EXPECT_EQ(written, c.output) << c.name << ", block " << block;
            // The index is checked against the bytes on disk rather than against the expected
            // string, so a wrong index cannot pass just because the bytes are right.
            ExpectIndexMatchesFile(written, request.resultIndex, request.resultRows, c.name);
        }
    }
}

// Rows copied as they stand go out as ranges of their input, unless bytes of them were replaced as they
// were read (a NUL reads as the document's replacement): those are written as read, at any read size and
// in runs larger than the output's buffer (copied by the kernel) as in small ones.
TEST_F(JoinFilesTest, VerticalRangesCopyOnlyBytesReadAsStored)
{
    // Builds at least 5 << 20 bytes of rows, each with a quoted CR LF, so the input is larger than
    // the output's buffer.
    std::string big;
    for (int i = 0; big.size() < (size_t{5} << 20); ++i) {
        big += std::to_string(i) + ",\"q\r\nr\",x\r\n";
    }
    // The 'q' searched for from the middle lies inside a quoted cell, far from either end of the
    // input.
    const size_t at = big.find('q', big.size() / 2);
    std::string dirty = big;
    dirty[at] = '\0';
    // The expected text, in which the NUL reads as the replacement '~' set below.
    std::string cleaned = big;
    cleaned[at] = '~';
    struct Case {
        const char* name;
        std::string a;
        std::string b;
        std::string output;
    } cases[] = {
        {"clean inputs larger than the output's buffer", big, "z,1\n", big + "z,1\n"},
        {"a NUL in a large input", dirty, big, cleaned + big},
        {"a NUL in a small input", std::string("a\0b\n", 4), "c\n", "a~b\nc\n"},
    };
    for (const Case& c : cases) {
        for (const size_t block : {size_t{7}, size_t{1} << 16, kJoinReadBlockBytes}) {
            JoinFilesInfo request = Request({{"a.csv", c.a}, {"b.csv", c.b}}, kJoinVertically);
            // A NUL read from an input becomes this byte in the output.
            request.replacement = '~';
            ASSERT_EQ(Join(request, block).kind, OutcomeKind::Completed) << c.name << ": " << request.message;
            const std::string written = ReadFileBytes(request.targetPath);
            // EXPECT_TRUE keeps a mismatch from printing multi-megabyte strings.
            EXPECT_TRUE(written == c.output) << c.name << ", block " << block;
            ExpectIndexMatchesFile(written, request.resultIndex, request.resultRows, c.name);
        }
    }
}

// With a default rule the rows are not split into cells, so the files' rows are put side by side
// with nothing between them: "x" and "y" give "xy".
TEST_F(JoinFilesTest, NotSplittingRuleGluesRowsTogether)
{
    JoinFilesInfo request = Request({{"a.txt", "x\n"}, {"b.txt", "y\n"}}, kJoinHorizontally);
    request.rule = CParsingRule();
    ASSERT_EQ(Join(request).kind, OutcomeKind::Completed) << request.message;
    EXPECT_EQ(ReadFileBytes(request.targetPath), "xy\n");
}

TEST_F(JoinFilesTest, AMissingColumnToCutFailsNamingTheRow)
{
    JoinFilesInfo request = Request({{"a.csv", "1,2\n3,4\n"}, {"b.csv", "5,6\n7\n"}}, kJoinHorizontally);
    request.skipLeading = 1;
    EXPECT_EQ(Join(request).kind, OutcomeKind::Failed);
    EXPECT_EQ(request.message,
              "Failed to find start of line after specified prefix size.\nFile: " + dir.File("b.csv") + ", line: 2");
    EXPECT_EQ(ReadFileBytes(request.targetPath), kJoinFailedText);
}

TEST_F(JoinFilesTest, AnInputAsOutputIsRefusedBeforeWriting)
{
    JoinFilesInfo request = Request({{"a.csv", "1\n"}, {"b.csv", "2\n"}}, kJoinVertically);
    // The symlink gives a third path to b.csv that does not match its name as written.
    ASSERT_EQ(::symlink(dir.File("b.csv").c_str(), dir.File("link.csv").c_str()), 0);
    // The input given directly, through a "./" path component, and through the symlink must each
    // be refused with both inputs unchanged. The same request is reused because nothing is
    // written.
    for (const std::string& target : {dir.File("a.csv"), dir.Path() + "/./b.csv", dir.File("link.csv")}) {
        request.targetPath = target;
        EXPECT_EQ(Join(request).kind, OutcomeKind::Failed) << target;
        EXPECT_EQ(ReadFileBytes(dir.File("a.csv")), "1\n") << target;
        EXPECT_EQ(ReadFileBytes(dir.File("b.csv")), "2\n") << target;
    }
}

// Makes every write fail with ENOSPC, writing nothing.
class FailingWrites : public platform::ReplacingFileCalls {
public:
    ssize_t Write(int /*fd*/, const void* /*data*/, size_t /*size*/) override
    {
        errno = ENOSPC;
        return -1;
    }
};

TEST_F(JoinFilesTest, CancelOrAFailedWriteLeavesJoinFailed)
{
    // Both modes are stopped before they start. Each has to report cancellation with the user
    // message and leave kJoinFailedText behind.
    for (const int32_t mode : {kJoinVertically, kJoinHorizontally}) {
        JoinFilesInfo request = Request({{"a.csv", "1\n"}, {"b.csv", "2\n"}}, mode);
        EXPECT_EQ(Join(request, kJoinReadBlockBytes, true).kind, OutcomeKind::Cancelled) << mode;
        EXPECT_EQ(request.message, "Join canceled by user.");
        EXPECT_EQ(ReadFileBytes(request.targetPath), kJoinFailedText) << mode;
    }
    JoinFilesInfo request = Request({{"a.csv", "1\n"}, {"b.csv", "2\n"}}, kJoinVertically);
    FailingWrites failing;
    // Only the file calls are swapped in, so reading the inputs still works and the failure comes
    // from writing.
    EXPECT_EQ(Join(request, kJoinReadBlockBytes, false, &failing).kind, OutcomeKind::Failed);
    EXPECT_FALSE(request.message.empty());
    // The joined rows "1\n2\n" must not appear in the target after the failed write.
    EXPECT_NE(ReadFileBytes(request.targetPath), "1\n2\n");
}

TEST_F(JoinFilesTest, ProgressCarriesTheOutputSizeAsItGrows)
{
    std::string a;
    std::string b;
    // 9000 rows in each input, read 4096 bytes at a time, so the run posts progress more than
    // once.
    for (int i = 0; i < 9000; ++i) {
        a += "a" + std::to_string(i) + ",x\n";
        b += "b" + std::to_string(i) + ",y\n";
    }
    for (const int32_t mode : {kJoinVertically, kJoinHorizontally}) {
        JoinFilesInfo request = Request({{"a.csv", a}, {"b.csv", b}}, mode);
        std::vector<int64_t> sizes;
        // Records outputBytes at each progress report while the run is still going.
        ASSERT_EQ(Join(request, 4096, false, nullptr, [&] { sizes.push_back(request.outputBytes.load()); }).kind,
                  OutcomeKind::Completed)
            << mode;
        const auto written = static_cast<int64_t>(ReadFileBytes(request.targetPath).size());
        // At least two reports, never decreasing, the first one positive and below the final size,
        // and the last equal to the file on disk.
        ASSERT_GE(sizes.size(), 2u) << mode;
        EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end())) << mode;
        EXPECT_GT(sizes.front(), 0) << mode << ": the size shows before the end";
        EXPECT_LT(sizes.front(), written) << mode;
        EXPECT_EQ(sizes.back(), written) << mode << ": the last report is the output's size";
    }
}

// Rows of every shape a reader meets: quoted cells with line breaks and doubled quotes, empty rows, and
// CR LF, LF and lone CR line ends, about `bytes` of them.
std::string MixedRows(std::mt19937& rng, size_t bytes)
{
    // Each row picks one of these three ends with equal chance.
    static const char* const kEnds[] = {"\r\n", "\n", "\r"};
    std::string out;
    // Stops once at least `bytes` bytes are written, so the result may go past that by one row.
    while (out.size() < bytes) {
        // From 0 to 4 cells per row. Zero cells gives an empty row that has only its line end.
        const int cells = static_cast<int>(rng() % 5);
        for (int c = 0; c < cells; ++c) {
            if (c > 0) {
                out += ',';
            }
            switch (rng() % 6) {
            case 0:
                // A quoted cell holding a CR LF.
                out += "\"q" + std::to_string(rng() % 1000) + "\r\nr\"";
                break;
            case 1:
                // A quoted cell holding doubled quotes and an LF.
                out += "\"a \"\"b\"\"\nc\"";
                break;
            default:
                out += std::to_string(rng());
            }
        }
        out += kEnds[rng() % 3];
    }
    return out;
}

// The vertical join reads and measures an input's next window on the run's helpers while the run before
// it is written: the output, its index and its counts are those of the single-thread run, at every
// window size, with inputs larger than the output's buffer that end in a lone CR, inside an open quote
// or without a line end, and one with a byte replaced as it is read.
TEST_F(JoinFilesTest, VerticalJoinIsTheSameOnAnyThreadsAndWindows)
{
    // A fixed seed makes the inputs the same on every run.
    std::mt19937 rng(27);
    // a.csv ends in a lone CR and b.csv starts with an LF, so one line end is split across two
    // inputs.
    std::string a = MixedRows(rng, size_t{17} << 20) + "last,a\r";
    // b.csv ends inside an open quote, and c.csv starts with text that closes it.
    std::string b = "\n" + MixedRows(rng, size_t{6} << 20) + "x,\"open\r\n";
    std::string c = "still open\",1\n" + MixedRows(rng, size_t{5} << 20);
    // The middle byte becomes a NUL, which is read as the replacement '~' set in each request.
    c[c.size() / 2] = '\0';
    c += "no line end";
    const std::vector<std::pair<std::string, std::string>> files = {{"a.csv", a},
                                                                    {"b.csv", b},
                                                                    {"c.csv", c},
                                                                    {"d.csv", MixedRows(rng, size_t{5} << 20)}};
    // The returned request is dropped. Each run builds its own request with `again`, which adds
    // the replacement and does not prefill the target.
    Request(files, kJoinVertically);  // writes the inputs
    // A request on the inputs written.
    const auto again = [&] {
        JoinFilesInfo request;
        for (const auto& [name, bytes] : files) {
            auto input = std::make_unique<CFileToJoinInfo>();
            input->path = dir.File(name);
            input->size = static_cast<int64_t>(bytes.size());
            request.files.push_back(std::move(input));
        }
        request.targetPath = dir.File("out.csv");
        request.rule = kComma;
        request.replacement = '~';
        return request;
    };
    std::string firstOutput;
    // Window sizes of 1 << 20, (1 << 22) + 3 (not a power of two) and the default.
    for (const size_t block : {size_t{1} << 20, (size_t{1} << 22) + 3, kJoinReadBlockBytes}) {
        JoinFilesInfo single = again();
        // The single-thread run at this window is the reference for the threaded runs below.
        ASSERT_EQ(Join(single, block, false, nullptr, {}, 1).kind, OutcomeKind::Completed) << single.message;
        const std::string expected = ReadFileBytes(single.targetPath);
        ExpectIndexMatchesFile(expected, single.resultIndex, single.resultRows, "one thread");
        // The first window's output is kept, so every later window must give the same bytes as it.
        if (firstOutput.empty()) {
            firstOutput = expected;
        }
        EXPECT_TRUE(expected == firstOutput) << "block " << block;
        // With 2 and 8 threads, the bytes, counts, line ending and each index segment must match
        // the single-thread run field by field.
        for (const int32_t threads : {2, 8}) {
            const std::string where = "block " + std::to_string(block) + ", " + std::to_string(threads) + " threads";
            JoinFilesInfo request = again();
            ASSERT_EQ(Join(request, block, false, nullptr, {}, threads).kind, OutcomeKind::Completed) << where;
            EXPECT_TRUE(ReadFileBytes(request.targetPath) == expected) << where;
            EXPECT_EQ(request.resultRows, single.resultRows) << where;
            EXPECT_EQ(request.resultColumns, single.resultColumns) << where;
            EXPECT_EQ(request.lineEnding, single.lineEnding) << where;
            EXPECT_EQ(request.resultLineEnds.crlf, single.resultLineEnds.crlf) << where;
            EXPECT_EQ(request.resultLineEnds.lf, single.resultLineEnds.lf) << where;
            EXPECT_EQ(request.resultLineEnds.cr, single.resultLineEnds.cr) << where;
            ASSERT_EQ(request.resultIndex.size(), single.resultIndex.size()) << where;
            for (size_t i = 0; i < single.resultIndex.size(); ++i) {
                const CSegmentOffset& got = request.resultIndex[i];
                const CSegmentOffset& want = single.resultIndex[i];
                EXPECT_TRUE(got.offset == want.offset && got.byteLength == want.byteLength &&
                            got.firstRow == want.firstRow && got.lastRow == want.lastRow &&
                            got.widestRow == want.widestRow && got.uniform == want.uniform)
                    << where << ", segment " << i;
            }
        }
    }
}

// A stop while the helpers read ahead ends the join as cancelled at its next window, the output holding
// "Join failed.".
TEST_F(JoinFilesTest, AStopWhileReadingAheadCancelsTheJoin)
{
    std::mt19937 rng(5);
    // Two copies of at least 20 << 20 bytes of mixed rows give the run many windows to stop
    // between.
    const std::string a = MixedRows(rng, size_t{20} << 20);
    for (const int32_t threads : {1, 4}) {
        JoinFilesInfo request = Request({{"a.csv", a}, {"b.csv", a}}, kJoinVertically);
        std::stop_source stop;
        int reports = 0;
        const Outcome outcome = Join(
            request, kJoinReadBlockBytes, false, nullptr,
            [&] {
                // The stop is asked for at the second progress report, after the run has started
                // writing.
                if (++reports == 2) {
                    stop.request_stop();
                }
            },
            threads, stop);
        EXPECT_EQ(outcome.kind, OutcomeKind::Cancelled) << threads;
        EXPECT_EQ(request.message, "Join canceled by user.") << threads;
        EXPECT_EQ(ReadFileBytes(request.targetPath), kJoinFailedText) << threads;
    }
}

TEST_F(JoinFilesTest, RulesCompareForJoiningOpenFiles)
{
    // Fixed-width rules with widths "3,4" and "2". The other arguments are the same in both.
    const CParsingRule fixed34(true, kTypeNameFixedWidths, "3,4", "*", 0, "{none}", 0, 0);
    const CParsingRule fixed2(true, kTypeNameFixedWidths, "2", "*", 0, "{none}", 0, 0);
    const CParsingRule semicolon(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:;"));
    struct RuleCase {
        const char* name;
        JoinRuleInput a;
        JoinRuleInput b;
        bool same;
        bool horizontalOnly;
    };
    // A separator rule matches only the same separator, whatever the two numbers are. Differing
    // widths match, side by side only, when the third numbers are equal (5 and 5), and they do not
    // match when those numbers differ (5 and 6).
    const std::vector<RuleCase> cases = {
        {"same separator", {kComma, 2, 5}, {kComma, 3, 9}, true, false},
        {"other separator", {kComma, 2, 5}, {semicolon, 2, 5}, false, false},
        {"separator against widths", {kComma, 2, 5}, {fixed34, 2, 5}, false, false},
        {"same widths", {fixed34, 2, 5}, {fixed34, 2, 9}, true, false},
        {"other widths, equal rows: side by side only", {fixed34, 2, 5}, {fixed2, 1, 5}, true, true},
        {"other widths, other rows", {fixed34, 2, 5}, {fixed2, 1, 6}, false, false},
    };
    for (const RuleCase& c : cases) {
        // Reset for each case, so a true left over from an earlier case cannot pass.
        bool horizontalOnly = false;
        EXPECT_EQ(HaveSameParsingRule(c.a, c.b, &horizontalOnly), c.same) << c.name;
        EXPECT_EQ(horizontalOnly, c.horizontalOnly) << c.name;
    }
    // The widths are put one after the other only when the files go side by side.
    const std::vector<JoinRuleInput> inputs = {{fixed34, 2, 5}, {fixed2, 1, 5}};
    // Side by side, the second file's width "2" follows the first's "3,4". Stacked, the first
    // input's widths are kept.
    EXPECT_EQ(JoinedRule(inputs, kJoinHorizontally).delimiter, "3,4,2");
    EXPECT_EQ(JoinedRule(inputs, kJoinVertically).delimiter, "3,4");
}

}  // namespace
