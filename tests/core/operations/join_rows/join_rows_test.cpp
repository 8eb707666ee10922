// Join matching rows over opened documents: keys framed by their length, empty cells, headers,
// unmatched rows of either file built cell by cell, qualified cells of file 2, fixed widths, refusals
// before anything is written, cancel, file 2 closing while the join runs, either file changed by another
// program, and file 2's key table under the memory limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <utility>

#include "engine/open_scan/rule_detection.h"
#include "engine/reading/row_source.h"
#include "engine/settings/mem_status.h"
#include "operations/join_rows/join_key_table.h"
#include "operations/join_rows/join_rows.h"
#include "platform/ids.h"
#include "platform/replacing_file.h"
#include "tests/core/deliver_until.h"
#include "tests/core/engine_fakes.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::ReadFileBytes;

const CParsingRule kComma(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));

// The choices of a join besides its match columns, named where a case table sets them.
struct JoinChoices {
    bool header1 = false;
    bool header2 = false;
    bool unmatched1 = false;
    bool unmatched2 = false;
    bool ignoreCase = false;
};

class JoinRowsTest : public testutil::OpenFixture {
protected:
    std::unique_ptr<CVantrelDoc> OpenScanned(const std::string& bytes, const std::string& name,
                                             const CParsingRule& rule = kComma, ReadSizes sizes = {})
    {
        auto doc = Open(Make(bytes, name), sizes);
        if (doc) {
            ScanToEnd(*doc);
            EXPECT_EQ(testutil::Answered(AssignParsingRule(*doc, rule)), 3) << boxes.LastText();
            WaitForScanThread(*doc);
            ScanToEnd(*doc);
        }
        return doc;
    }

    FileInnerJoinInfo Request(std::vector<int32_t> columns1, std::vector<int32_t> columns2)
    {
        FileInnerJoinInfo request;
        request.file1MatchColumns = std::move(columns1);
        request.file2MatchColumns = std::move(columns2);
        request.resultPath = dir.File("result.csv");
        request.lineEnding = "\n";
        return request;
    }

    // The request of a row of a case table: its match columns, headers, unmatched rows and case rule.
    template <typename Case>
    FileInnerJoinInfo RequestOf(const Case& c)
    {
        FileInnerJoinInfo request = Request(c.columns1, c.columns2);
        request.file1Header = c.choices.header1;
        request.file2Header = c.choices.header2;
        request.keepUnmatched1 = c.choices.unmatched1;
        request.keepUnmatched2 = c.choices.unmatched2;
        request.ignoreCase = c.choices.ignoreCase;
        return request;
    }

    Outcome Join(CVantrelDoc& file1, CVantrelDoc& file2, FileInnerJoinInfo& request, bool stopped = false,
                 int32_t threads = 1)
    {
        JoinRowsRequest run(request, file1);
        std::string reason;
        EXPECT_TRUE(TakeJoinInput(file1, run.file1, &reason)) << reason;
        EXPECT_TRUE(TakeJoinInput(file2, run.file2, &reason)) << reason;
        return Run(run, stopped, threads);
    }

    // Runs the body on this thread over the inputs taken, with `threads` for its pool; stopped before it
    // starts, or once its progress reaches `stopAtPercent` when that is given.
    Outcome Run(JoinRowsRequest& run, bool stopped = false, int32_t threads = 1, int32_t stopAtPercent = -1)
    {
        std::stop_source stop;
        if (stopped) {
            stop.request_stop();
        }
        OperationContext context(
            stop.get_token(), shell.settings, monitor, [] {},
            [&stop, stopAtPercent](int32_t percent) {
                if (stopAtPercent >= 0 && percent >= stopAtPercent) {
                    stop.request_stop();
                }
            },
            privateBytes);
        context.SetThreads(threads);
        if (!run.file1.source) {
            return Outcome::Failed("file 1 not taken");
        }
        return JoinRowsRun(run, *run.file1.source, context);
    }

    CMemStatusMonitor monitor{uint64_t{1} << 40};
    // What the memory watch reads as the process's private bytes.
    std::function<bool(uint64_t&)> privateBytes = platform::ProcessPrivateBytes;
};

struct JoinCase {
    const char* name;
    std::string file1;
    std::string file2;
    std::vector<int32_t> columns1;
    std::vector<int32_t> columns2;
    JoinChoices choices;
    std::string result;
};

TEST_F(JoinRowsTest, ResultRowsFollowFile1WithEachMatchOfFile2)
{
    const std::string marker = "D89F983B-F28C-45E4-842A-C3FF2FDB956B";
    const std::vector<JoinCase> cases = {
        {"each match in file 2's order", "1,a\n2,b\n3,c\n", "1,x\n1,y\n3,z\n", {1}, {1}, {}, "1,a,x\n1,a,y\n3,c,z\n"},
        {"every pair of a shared key", "k,1\nk,2\n", "k,x\nk,y\n", {1}, {1}, {}, "k,1,x\nk,1,y\nk,2,x\nk,2,y\n"},
        {"cells framed by length: (ab,c) never meets (a,bc)",
         "ab,c,1\n",
         "a,bc,2\nab,c,3\n",
         {1, 2},
         {1, 2},
         {},
         "ab,c,1,3\n"},
        {"empty meets empty, never the marker text",
         ",k,1\n" + marker + ",k,2\n",
         ",k,9\n",
         {1, 2},
         {1, 2},
         {},
         ",k,1,9\n"},
        {"rows whose match cells are all empty have no key", ",1\n", ",9\n", {1}, {1}, {.unmatched1 = true}, ""},
        {"blanks trimmed, qualifiers taken off", " a ,1\n", "\"a\",2\n", {1}, {1}, {}, " a ,1,2\n"},
        {"match case off folds A to Z only",
         "Ab,1\n\xC3\x89,2\n",
         "aB,x\n\xC3\xA9,y\n",
         {1},
         {1},
         {.ignoreCase = true},
         "Ab,1,x\n"},
        {"match case on", "Ab,1\n", "aB,x\n", {1}, {1}, {}, ""},
        {"match columns in another order", "1,2,a\n", "x,2,1\n", {1, 2}, {3, 2}, {}, "1,2,a,x\n"},
        {"both headers",
         "id,name\n1,a\n",
         "id,val\n1,x\n",
         {1},
         {1},
         {.header1 = true, .header2 = true},
         "id,name,val\n1,a,x\n"},
        {"header of file 2 only: row 1 of file 1 is data too",
         "1,a\n",
         "id,val\n1,x\n",
         {1},
         {1},
         {.header2 = true},
         ",,val\n1,a,x\n"},
        {"unmatched rows of file 1 get empty cells",
         "1,a\n2,b\n",
         "1,x,y\n",
         {1},
         {1},
         {.unmatched1 = true},
         "1,a,x,y\n2,b,,\n"},
        {"a short row of file 1 is filled to its columns", "1,a,b\n2\n", "2,x\n", {1}, {1}, {}, "2,,,x\n"},
        {"unmatched rows of file 2 after, in file 2's order",
         "1,a\n",
         "2,x\n1,y\n3,z\n",
         {1},
         {1},
         {.unmatched2 = true},
         "1,a,y\n2,,x\n3,,z\n"},
        {"a value holding a label text is written once",
         "1,2,a\n",
         "5,@02,q\n",
         {1, 2},
         {1, 2},
         {.unmatched2 = true},
         "5,@02,,q\n"},
        // File 2 brings no column: no separator is written after file 1's row, so the result keeps file
        // 1's columns instead of gaining an empty last one.
        {"every column of file 2 a match column",
         "h,v\n1,a\n2,b\n",
         "h\n1\n3\n",
         {1},
         {1},
         {.header1 = true, .header2 = true, .unmatched1 = true, .unmatched2 = true},
         "h,v\n1,a\n2,b\n3,\n"},
        {"file 2's match values land in file 1's match columns",
         "a,1,b\n",
         "x,9,y\n",
         {2},
         {2},
         {.unmatched2 = true},
         ",9,,x,y\n"},
        {"qualified cells of file 2 stay qualified",
         "1,a\n",
         "1,\"x,y\",\"say \"\"hi\"\"\"\n",
         {1},
         {1},
         {},
         "1,a,\"x,y\",\"say \"\"hi\"\"\"\n"},
        {"empty lines of either file are skipped",
         "1,a\n\n2,b\n",
         "\n2,x\n",
         {1},
         {1},
         {.unmatched1 = true, .unmatched2 = true},
         "1,a,\n2,b,x\n"},
        // NUL, 0x1E and 0x1F are the blank the documents show, in keys and in the cells written.
        {"replaced bytes as the documents show them",
         std::string("k 1,first\x1e row\nk2,second row\n", 29),
         std::string("k\0001,other\x1f row\nk2,more rows\n", 28),
         {1},
         {1},
         {},
         "k 1,first  row,other  row\nk2,second row,more rows\n"},
    };
    for (const JoinCase& c : cases) {
        auto file1 = OpenScanned(c.file1, "one.csv");
        auto file2 = OpenScanned(c.file2, "two.csv");
        ASSERT_TRUE(file1 && file2) << c.name;
        FileInnerJoinInfo request = RequestOf(c);
        const Outcome result = Join(*file1, *file2, request);
        ASSERT_EQ(result.kind, OutcomeKind::Completed) << c.name << ": " << result.text;
        const std::string written = ReadFileBytes(dir.File("result.csv"));
        EXPECT_EQ(written, c.result) << c.name;
        EXPECT_EQ(request.resultRows, std::count(written.begin(), written.end(), '\n')) << c.name;
        EXPECT_TRUE(request.keyMap.empty()) << c.name;
    }
}

TEST_F(JoinRowsTest, FixedWidthRowsKeepTheirColumnsAligned)
{
    const CParsingRule fixed1(true, kTypeNameFixedWidths, "2,3", "*", 0, "{none}", 0, 0);
    const CParsingRule fixed2(true, kTypeNameFixedWidths, "2,2,1", "*", 0, "{none}", 0, 0);
    auto file1 = OpenScanned("k1abc\nk2\nk3x  \n", "one.txt", fixed1);
    auto file2 = OpenScanned("k1xyz\nk2z\nk9uvw\n", "two.txt", fixed2);
    ASSERT_TRUE(file1 && file2);
    FileInnerJoinInfo request = Request({1}, {1});
    request.keepUnmatched1 = true;
    request.keepUnmatched2 = true;
    ASSERT_EQ(Join(*file1, *file2, request).kind, OutcomeKind::Completed);
    EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), "k1abcxyz\n"
                                                     "k2   z  \n"
                                                     "k3x     \n"
                                                     "k9   uvw\n");
    EXPECT_EQ(request.resultColumns, 4);
}

// Files taken as uniform on their first block, each with rows past it wider than its count: file 1
// brings as many columns as its widest row written, its shorter rows filled with empty cells, so that file
// 2's cells stay under their headers; file 2's cells past its count follow its other cells. Every cell is
// kept, on one thread and in pieces on the pool, and the result opens from its side-car.
TEST_F(JoinRowsTest, CellsPastEitherFilesColumnCountAreKeptAndFile2StaysUnderItsHeaders)
{
    constexpr ReadSizes kTinyReads{256, 4096};
    constexpr int32_t kRows = 1000;
    std::string bytes1 = "id,name\n";
    std::string bytes2 = "id,val\n";
    std::string expected = "id,name,,,val\n";
    for (int32_t i = 1; i <= kRows; ++i) {
        const std::string n = std::to_string(i);
        const std::string wide1 = i == 800 ? ",W1,W2" : "";
        const std::string wide2 = i == 900 ? ",MORE" : "";
        bytes1.append(n).append(",a").append(n).append(wide1).append("\n");
        const bool matched = i % 10 != 3;
        if (matched) {
            bytes2.append(n).append(",v").append(n).append(wide2).append("\n");
        }
        // File 1's two columns and its widest row's two more, then file 2's value and its cell past its count.
        expected.append(n).append(",a").append(n).append(wide1.empty() ? ",," : wide1).append(",");
        if (matched) {
            expected.append("v").append(n).append(wide2);
        }
        expected += "\n";
    }
    bytes2 += "1005,v1005,LAST\n";
    expected += "1005,,,,v1005,LAST\n";
    auto file1 = OpenScanned(bytes1, "one.csv", kComma, kTinyReads);
    auto file2 = OpenScanned(bytes2, "two.csv", kComma, kTinyReads);
    ASSERT_TRUE(file1 && file2);
    ASSERT_EQ(file1->fileIndex.ColumnCount(), 2) << "the count is the first block's";
    ASSERT_EQ(file2->fileIndex.ColumnCount(), 2) << "the count is the first block's";
    for (const int32_t threads : {1, 3}) {
        SCOPED_TRACE(threads);
        FileInnerJoinInfo request = Request({1}, {1});
        request.file1Header = true;
        request.file2Header = true;
        request.keepUnmatched1 = true;
        request.keepUnmatched2 = true;
        const Outcome outcome = Join(*file1, *file2, request, false, threads);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), expected);
        EXPECT_EQ(request.resultRows, kRows + 2);
        EXPECT_EQ(request.resultColumns, 6);
        boxes.Clear();
        auto result = Open(dir.File("result.csv"));
        ASSERT_TRUE(result);
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
        EXPECT_TRUE(result->context.indexLoaded) << "no scan";
        EXPECT_EQ(result->fileIndex.ColumnCount(), 6);
    }
}

// The text of a fixed-width row past its widths belongs to no column: file 1's and then file 2's go at
// the end of the result row, after every column, so that none is lost and file 2's columns stay aligned.
TEST_F(JoinRowsTest, TextPastTheWidthsOfAFixedWidthRowGoesAtTheEndOfTheResultRow)
{
    const CParsingRule fixed1(true, kTypeNameFixedWidths, "2,3", "*", 0, "{none}", 0, 0);
    const CParsingRule fixed2(true, kTypeNameFixedWidths, "2,2,1", "*", 0, "{none}", 0, 0);
    auto file1 = OpenScanned("k1abcTAIL\nk2\nk3xyz\n", "one.txt", fixed1);
    auto file2 = OpenScanned("k1xyzMORE\nk2z\nk9uvwLAST\n", "two.txt", fixed2);
    ASSERT_TRUE(file1 && file2);
    FileInnerJoinInfo request = Request({1}, {1});
    request.keepUnmatched1 = true;
    request.keepUnmatched2 = true;
    ASSERT_EQ(Join(*file1, *file2, request).kind, OutcomeKind::Completed);
    EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), "k1abcxyzTAILMORE\n"
                                                     "k2   z  \n"
                                                     "k3xyz   \n"
                                                     "k9   uvwLAST\n");
}

TEST_F(JoinRowsTest, InputsThatCannotBeJoinedAreRefusedBeforeWriting)
{
    auto file1 = OpenScanned("1,a\n", "one.csv");
    auto file2 = OpenScanned("1,x\n", "two.csv");
    ASSERT_TRUE(file1 && file2);
    ASSERT_EQ(::symlink(file1->GetPathName().c_str(), dir.File("alias.csv").c_str()), 0);
    struct Refusal {
        const char* name;
        std::string resultPath;
        std::vector<int32_t> columns2;
    };
    const std::vector<Refusal> refusals = {
        {"result is file 1", file1->GetPathName(), {1}},
        {"result is file 1 under another spelling", dir.Path() + "//./one.csv", {1}},
        {"result is file 1 through a link", dir.File("alias.csv"), {1}},
        {"result is file 2", file2->GetPathName(), {1}},
        {"match column beyond file 2", dir.File("result.csv"), {3}},
        {"match lists of different lengths", dir.File("result.csv"), {1, 2}},
    };
    for (const Refusal& r : refusals) {
        FileInnerJoinInfo request = Request({1}, r.columns2);
        request.resultPath = r.resultPath;
        const Outcome result = Join(*file1, *file2, request);
        EXPECT_EQ(result.kind, OutcomeKind::Failed) << r.name;
        EXPECT_FALSE(result.text.empty()) << r.name;
        EXPECT_EQ(ReadFileBytes(file1->GetPathName()), "1,a\n") << r.name;
        EXPECT_EQ(ReadFileBytes(file2->GetPathName()), "1,x\n") << r.name;
        EXPECT_NE(::access(dir.File("result.csv").c_str(), F_OK), 0) << r.name;
    }
    // The same file twice, under two names.
    auto alias = OpenScanned("1,a\n", "alias.csv");
    ASSERT_TRUE(alias);
    FileInnerJoinInfo request = Request({1}, {1});
    const Outcome result = Join(*file1, *alias, request);
    EXPECT_EQ(result.kind, OutcomeKind::Failed);
    EXPECT_NE(result.text.find("Failed to retrieve values from file being joined."), std::string::npos);
    EXPECT_NE(::access(dir.File("result.csv").c_str(), F_OK), 0);
}

TEST_F(JoinRowsTest, File2BusyOrChangedIsNotTakenAndClosingItDuringTheJoinIsHarmless)
{
    auto file1 = OpenScanned("1,a\n2,b\n", "one.csv");
    auto file2 = OpenScanned("2,x\n", "two.csv");
    ASSERT_TRUE(file1 && file2);
    JoinInputFile taken;
    std::string reason;
    {
        DocumentIndex::Writer index = file2->fileIndex.Write();
        index->scanComplete = false;
    }
    EXPECT_FALSE(TakeJoinInput(*file2, taken, &reason));
    EXPECT_NE(reason.find("still being read"), std::string::npos) << reason;
    {
        DocumentIndex::Writer index = file2->fileIndex.Write();
        index->scanComplete = true;
    }
    file2->operationCode = OP_SORT;
    EXPECT_FALSE(TakeJoinInput(*file2, taken, &reason));
    EXPECT_NE(reason.find("busy"), std::string::npos) << reason;
    file2->operationCode = OP_NONE;

    FileInnerJoinInfo request = Request({1}, {1});
    JoinRowsRequest run(request, *file1);
    ASSERT_TRUE(TakeJoinInput(*file1, run.file1, &reason)) << reason;
    ASSERT_TRUE(TakeJoinInput(*file2, run.file2, &reason)) << reason;
    file2.reset();  // closed after the join took it: the join reads its own view
    ASSERT_EQ(Run(run).kind, OutcomeKind::Completed);
    EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), "2,b,x\n");
}

// Runs `change` on the file at `path` once at the first sync of a result file (a change during the run,
// just before its commit checks its sources).
class ChangeBeforeCommit : public platform::ReplacingFileCalls {
public:
    explicit ChangeBeforeCommit(std::function<void()> change) : change_(std::move(change)) {}
    int Sync(int fd) override
    {
        if (change_) {
            std::exchange(change_, nullptr)();
        }
        return ReplacingFileCalls::Sync(fd);
    }

private:
    std::function<void()> change_;
};

// Either file changed by another program. Its bytes rewritten in place at the same size after it was
// opened (before the join, so that the launch takes the new status as the file's): the join reads every
// segment against its check, fails and writes nothing, whether the rewrite keeps the row ends or adds one
// (which would push the file's last row past its row count). Its status alone changed, during the run (a
// chmod, a touch) or by rows appended before it: no change of the rows read, the join completes with
// them.
TEST_F(JoinRowsTest, AFileChangedByAnotherProgramFailsTheJoinUnlessOnlyItsStatusMoved)
{
    const auto pokeByte = [](const std::string& path, size_t at, char byte) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(at)), 1);
        ::close(fd);
    };
    struct Case {
        const char* name;
        bool changeFile1;                                   // else file 2
        std::function<void(const std::string&)> beforeRun;  // after the open, before the join is taken
        std::function<void(const std::string&)> duringRun;  // before the result's commit
        bool joined;
    };
    const std::string one = "1,a\n2,b\n3,c\n";
    const std::string two = "1,x\n2,y\n3,z\n";
    const Case cases[] = {
        {"file 2 rewritten in place", false, [&](const std::string& p) { pokeByte(p, two.find('y'), 'q'); }, {}, false},
        {"file 2 rewritten with a row end more",
         false,
         [&](const std::string& p) { pokeByte(p, two.find(",y"), '\n'); },
         {},
         false},
        {"file 1 rewritten in place", true, [&](const std::string& p) { pokeByte(p, one.find('b'), 'q'); }, {}, false},
        {"file 2 given rows before the join",
         false,
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "2,added\n", 8), 8);
             ::close(fd);
         },
         {},
         true},
        {"file 2's mode changed during the join",
         false,
         {},
         [](const std::string& p) { ASSERT_EQ(::chmod(p.c_str(), 0640), 0); },
         true},
        {"file 2 touched during the join",
         false,
         {},
         [](const std::string& p) { ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), nullptr, 0), 0); },
         true},
        {"file 1 touched during the join",
         true,
         {},
         [](const std::string& p) { ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), nullptr, 0), 0); },
         true},
    };
    for (const Case& c : cases) {
        for (const int32_t threads : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            auto file1 = OpenScanned(one, "one.csv");
            auto file2 = OpenScanned(two, "two.csv");
            ASSERT_TRUE(file1 && file2);
            ::unlink(dir.File("result.csv").c_str());
            const std::string changed = (c.changeFile1 ? file1 : file2)->GetPathName();
            // The change comes a clock tick after the open, so that its status tells it from the file read.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (c.beforeRun) {
                c.beforeRun(changed);
            }
            FileInnerJoinInfo request = Request({1}, {1});
            JoinRowsRequest run(request, *file1);
            std::string reason;
            ASSERT_TRUE(TakeJoinInput(*file1, run.file1, &reason)) << reason;
            ASSERT_TRUE(TakeJoinInput(*file2, run.file2, &reason)) << reason;
            ChangeBeforeCommit during([&] {
                if (c.duringRun) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    c.duringRun(changed);
                }
            });
            std::stop_source stop;
            OperationContext context(
                stop.get_token(), shell.settings, monitor, [] {}, [](int32_t) {}, privateBytes);
            context.SetThreads(threads);
            context.SetFileCalls(&during);
            const Outcome outcome = JoinRowsRun(run, *run.file1.source, context);
            if (c.joined) {
                ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
                EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), "1,a,x\n2,b,y\n3,c,z\n");
            } else {
                EXPECT_EQ(outcome.kind, OutcomeKind::Failed) << ReadFileBytes(dir.File("result.csv"));
                EXPECT_NE(::access(dir.File("result.csv").c_str(), F_OK), 0);
            }
        }
    }
}

// The rows of each file are those its index holds: rows a rule leaves out at the top and the bottom
// are no rows of the join, in either file.
TEST_F(JoinRowsTest, RowsLeftOutByTheRuleAreNotJoined)
{
    const CParsingRule skipping(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 1t,1b:,"));
    struct Case {
        const char* name;
        bool skip1;
        bool skip2;
        const char* result;
    } cases[] = {
        {"file 2 skips", false, true, "junk,d,\n1,a,x\n2,b,y\nend,c,\n"},
        {"file 1 skips", true, false, "1,a,x\n2,b,y\n"},
    };
    for (const Case& c : cases) {
        auto file1 = OpenScanned("junk,d\n1,a\n2,b\nend,c\n", "one.csv", c.skip1 ? skipping : kComma);
        auto file2 = OpenScanned("junk,j\n1,x\n2,y\nend,e\n", "two.csv", c.skip2 ? skipping : kComma);
        ASSERT_TRUE(file1 && file2) << c.name;
        for (const int32_t threads : {1, 3}) {
            FileInnerJoinInfo request = Request({1}, {1});
            request.keepUnmatched1 = true;
            ASSERT_EQ(Join(*file1, *file2, request, false, threads).kind, OutcomeKind::Completed) << c.name;
            EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), c.result) << c.name << ", threads " << threads;
        }
    }
}

// Thousands of rows joined on several threads come out in file 1's order, each with its matches in
// file 2's order, whatever the threads: rows with quoted line breaks and quotes, rows without a key,
// and a key that thousands of rows of file 2 hold (its rows of file 1 write megabytes each).
TEST_F(JoinRowsTest, ManyRowsOnSeveralThreadsKeepTheirOrder)
{
    const auto keyOf = [](int i) { return i % 1400 == 5 ? std::string("big") : "k" + std::to_string(i % 61); };
    std::string file1Bytes = "id,value\n";
    std::vector<std::pair<std::string, std::string>> rows1;
    for (int i = 0; i < 3000; ++i) {
        std::string value = i % 7 == 0 ? "\"line\nbreak " + std::to_string(i) : "v" + std::to_string(i);
        if (i % 7 == 0) {
            value += '"';
        }
        const std::string key = i % 13 == 0 ? std::string() : keyOf(i);
        rows1.emplace_back(key, value);
        file1Bytes.append(key).append(",").append(value).append("\n");
    }
    std::string file2Bytes = "id,other\n";
    std::map<std::string, std::vector<std::string>> rows2;
    const std::string padding(150, 'p');
    for (int j = 0; j < 30000; ++j) {
        const std::string key = j % 10 < 9 ? std::string("big") : "k" + std::to_string(j % 67);
        std::string other = "o" + std::to_string(j);
        if (j % 5 == 0) {
            other.insert(0, "\"say \"\"").append("\"\"\"");
        } else {
            other += padding;
        }
        rows2[key].push_back(other);
        file2Bytes.append(key).append(",").append(other).append("\n");
    }
    std::string expected = "id,value,other\n";
    for (const auto& [key1, value] : rows1) {
        for (const std::string& other : key1.empty() ? std::vector<std::string>() : rows2[key1]) {
            expected.append(key1).append(",").append(value).append(",").append(other).append("\n");
        }
    }
    auto file1 = OpenScanned(file1Bytes, "one.csv");
    auto file2 = OpenScanned(file2Bytes, "two.csv");
    ASSERT_TRUE(file1 && file2);
    for (const int32_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        FileInnerJoinInfo request = Request({1}, {1});
        request.file1Header = true;
        request.file2Header = true;
        ASSERT_EQ(Join(*file1, *file2, request, false, threads).kind, OutcomeKind::Completed);
        EXPECT_TRUE(ReadFileBytes(dir.File("result.csv")) == expected);
    }
}

// File 1 of many segments whose rows hold what a reader must cut with care: line breaks inside quotes,
// CR LF and LF mixed, a 0x00 byte, empty rows, no line end at the end.
std::string HostileFile1()
{
    std::string bytes = "id,name,note\r\n";
    for (int i = 1; i < 2500; ++i) {
        std::string key = i % 11 == 0 ? std::string() : (i % 17 == 3 ? "K" : "k") + std::to_string(i % 97);
        if (i % 601 == 7) {
            key = "big";
        }
        if (i % 23 == 5) {
            key.insert(0, 1, '"').push_back('"');
        }
        if (i % 131 == 9) {
            bytes += "\n";
            continue;
        }
        bytes += key + ",n" + std::to_string(i);
        if (i % 7 == 0) {
            bytes += ",\"line\r\nbreak, \"\"" + std::to_string(i) + "\"\"\"";
        } else if (i % 13 != 0) {
            bytes += ",note" + std::to_string(i);
        }
        bytes += i % 3 == 0 ? "\r\n" : "\n";
    }
    bytes[bytes.find("note", bytes.size() / 2) + 1] = '\0';
    bytes += "k5,last,\"no line end";
    return bytes;
}

// File 2: every key several times, in two cases, a key that hundreds of long rows hold (each row of
// file 1 that meets it passes a piece's bound), rows without a key and a line break inside quotes.
std::string HostileFile2()
{
    std::string bytes = "key,label,more\n";
    for (int j = 0; j < 1500; ++j) {
        std::string key = j % 3 == 0 ? "big" : (j % 5 == 0 ? "K" : "k") + std::to_string(j % 89);
        if (j % 41 == 0) {
            key.clear();
        }
        bytes += key + ",l" + std::to_string(j) +
                 (j % 9 == 0 ? ",\"two\nlines\"" : ",m" + std::string(key == "big" ? 2500 : 20, 'm'));
        bytes += j % 2 == 0 ? "\r\n" : "\n";
    }
    return bytes;
}

// File 1 read, cut and joined in pieces of whole segments on the pool gives the bytes, the counts and
// the failure that reading its rows front to back on one thread gives, whatever the threads.
TEST_F(JoinRowsTest, PiecesOnThePoolGiveWhatOneThreadGives)
{
    const ReadSizes small{64, 1024};
    auto file1 = OpenScanned(HostileFile1(), "one.csv", kComma, small);
    auto file2 = OpenScanned(HostileFile2(), "two.csv", kComma, ReadSizes{8192, 16384});
    const CParsingRule fixed1(true, kTypeNameFixedWidths, "3,4", "*", 0, "{none}", 0, 0);
    const CParsingRule fixed2(true, kTypeNameFixedWidths, "3,2", "*", 0, "{none}", 0, 0);
    std::string fixedBytes1;
    for (int i = 0; i < 3000; ++i) {
        fixedBytes1 += (i % 5 == 0 ? std::string("   ") : (i % 2 == 0 ? "k" : "K") + std::to_string(i % 40 + 10)) +
                       std::to_string(1000 + i).substr(0, i % 9 == 0 ? 2 : 4) + (i % 2 == 0 ? "\r\n" : "\n");
    }
    auto fixedFile1 = OpenScanned(fixedBytes1.substr(0, fixedBytes1.size() - 1), "one.txt", fixed1, small);
    auto fixedFile2 = OpenScanned("k10ab\nk11cd\nK12ef\n   gh\nk10ij\n", "two.txt", fixed2, small);
    ASSERT_TRUE(file1) << boxes.LastText();
    ASSERT_TRUE(file2) << boxes.LastText();
    ASSERT_TRUE(fixedFile1 && fixedFile2) << boxes.LastText();
    ASSERT_GT(file1->fileIndex.Snap()->segments.size(), 20u);
    ASSERT_GT(file2->fileIndex.Snap()->segments.size(), 20u);
    ASSERT_GT(fixedFile1->fileIndex.Snap()->segments.size(), 20u);
    struct Case {
        const char* name;
        bool fixed = false;
        std::vector<int32_t> columns1;
        std::vector<int32_t> columns2;
        JoinChoices choices;
    } const cases[] = {
        {.name = "headers", .columns1 = {1}, .columns2 = {1}, .choices = {.header1 = true, .header2 = true}},
        {.name = "unmatched rows of both files",
         .columns1 = {1},
         .columns2 = {1},
         .choices = {.header1 = true, .unmatched1 = true, .unmatched2 = true}},
        {.name = "any case, file 2's header only",
         .columns1 = {1},
         .columns2 = {1},
         .choices = {.header2 = true, .unmatched1 = true, .ignoreCase = true}},
        {.name = "two match columns", .columns1 = {1, 2}, .columns2 = {1, 2}, .choices = {.unmatched2 = true}},
        {.name = "no header, every row a row",
         .columns1 = {1},
         .columns2 = {1},
         .choices = {.unmatched1 = true, .ignoreCase = true}},
        {.name = "fixed widths",
         .fixed = true,
         .columns1 = {1},
         .columns2 = {1},
         .choices = {.unmatched1 = true, .unmatched2 = true}},
        {.name = "fixed widths in any case",
         .fixed = true,
         .columns1 = {1},
         .columns2 = {1},
         .choices = {.header1 = true, .ignoreCase = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        int64_t expectedRows = 0;
        for (const int32_t threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            FileInnerJoinInfo request = RequestOf(c);
            const Outcome outcome = c.fixed ? Join(*fixedFile1, *fixedFile2, request, false, threads)
                                            : Join(*file1, *file2, request, false, threads);
            ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
            const std::string written = ReadFileBytes(dir.File("result.csv"));
            if (threads == 1) {
                expected = written;
                expectedRows = request.resultRows;
                ASSERT_GT(expectedRows, 100);
                continue;
            }
            EXPECT_TRUE(written == expected) << written.size() << " bytes against " << expected.size();
            EXPECT_EQ(request.resultRows, expectedRows);
        }
    }

    // File 1 changed after it was taken: a row fewer in its middle, or cut short.
    const std::string path1 = file1->GetPathName();
    const std::string bytes1 = ReadFileBytes(path1);
    const size_t lineEnd = bytes1.find("\nk", bytes1.size() / 2);
    ASSERT_NE(lineEnd, std::string::npos);
    struct Change {
        const char* name;
        std::function<void()> apply;
    } const changes[] = {
        {"a line end made a cell's",
         [&] {
             std::FILE* file = std::fopen(path1.c_str(), "r+b");
             ASSERT_NE(file, nullptr);
             std::fseek(file, static_cast<long>(lineEnd), SEEK_SET);
             std::fputc(' ', file);
             std::fclose(file);
         }},
        {"cut short", [&] { ASSERT_EQ(::truncate(path1.c_str(), static_cast<off_t>(bytes1.size() / 2)), 0); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        std::string expected;
        for (const int32_t threads : {1, 3}) {
            SCOPED_TRACE(threads);
            testutil::WriteBytes(path1, bytes1);
            ::unlink(dir.File("result.csv").c_str());
            FileInnerJoinInfo request = Request({1}, {1});
            JoinRowsRequest run(request, *file1);
            std::string reason;
            ASSERT_TRUE(TakeJoinInput(*file1, run.file1, &reason)) << reason;
            ASSERT_TRUE(TakeJoinInput(*file2, run.file2, &reason)) << reason;
            change.apply();
            const Outcome outcome = Run(run, false, threads);
            EXPECT_EQ(outcome.kind, OutcomeKind::Failed);
            if (threads == 1) {
                expected = outcome.text;
                EXPECT_FALSE(expected.empty());
            }
            // One thread and the pieces on the pool check each segment they read alike (the one changed
            // holds a NUL, whose check covers it as stored): the same failure either way.
            EXPECT_EQ(outcome.text, expected);
            EXPECT_NE(::access(dir.File("result.csv").c_str(), F_OK), 0);
        }
    }
    testutil::WriteBytes(path1, bytes1);
}

// A stop asked for while file 1 is being joined ends the run as cancelled, with no result, whatever the
// threads.
TEST_F(JoinRowsTest, AStopInTheMiddleIsCancelled)
{
    const ReadSizes small{64, 1024};
    auto file1 = OpenScanned(HostileFile1(), "one.csv", kComma, small);
    auto file2 = OpenScanned(HostileFile2(), "two.csv");
    ASSERT_TRUE(file1 && file2);
    // Its rows 45 times over, each copy but the last without the open quote of its last row and its 0x00
    // (so many of them would make the open refuse the file): more than one window of the reader, which one
    // thread joins a window at a time.
    const std::string once = HostileFile1();
    std::string whole = once.substr(0, once.rfind('\n') + 1);
    std::replace(whole.begin(), whole.end(), '\0', 'o');
    std::string many;
    for (int copy = 0; copy < 44; ++copy) {
        many += whole;
    }
    many += once;
    ASSERT_GT(many.size(), PlainFileReader::kBlockBytes);
    auto longFile1 = OpenScanned(many, "long.csv", kComma, ReadSizes{1024, 8192});
    ASSERT_TRUE(longFile1) << boxes.LastText();
    for (const int32_t threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        ::unlink(dir.File("result.csv").c_str());
        FileInnerJoinInfo request = Request({1}, {1});
        JoinRowsRequest run(request, *longFile1);
        std::string reason;
        ASSERT_TRUE(TakeJoinInput(*longFile1, run.file1, &reason)) << reason;
        ASSERT_TRUE(TakeJoinInput(*file2, run.file2, &reason)) << reason;
        // File 2 is a small share of the work: the stop comes in file 1's pass.
        const Outcome outcome = Run(run, false, threads, 40);
        EXPECT_EQ(outcome.kind, OutcomeKind::Cancelled) << outcome.text;
        EXPECT_LT(request.doneWork, request.totalWork);
        EXPECT_GT(request.doneWork, int64_t{run.file2.rows});
        EXPECT_NE(::access(dir.File("result.csv").c_str(), F_OK), 0);
    }
}

// File 2's key table is taken within what the memory limit leaves: its slots, which are filled at once
// before the watch could see them, stop the run with the memory message when they alone do not fit,
// before a row is read; and the room taken ahead for the rows stays within the limit. The private bytes
// stay where they are, so only what the run takes ahead is at stake.
TEST_F(JoinRowsTest, TheKeyTableIsTakenWithinTheMemoryLimit)
{
    constexpr int kRows = 3000;
    std::string bytes2;
    for (int r = 1; r <= kRows; ++r) {
        bytes2 += "k" + std::to_string(r) + ",v\n";
    }
    auto file1 = OpenScanned("k1,a\nk2,b\n", "one.csv");
    auto file2 = OpenScanned(bytes2, "two.csv");
    ASSERT_TRUE(file1 && file2);
    constexpr uint64_t kPrivate = uint64_t{64} << 20;
    privateBytes = [](uint64_t& bytes) {
        bytes = kPrivate;
        return true;
    };
    const uint64_t slots = JoinKeyTable::SlotBytes(kRows);
    struct Case {
        const char* name;
        uint64_t limit;  // 0: none set
        bool joined;
    };
    const Case cases[] = {
        {"no limit", 0, true},
        {"the slots and some rows fit", kPrivate + slots + 20000, true},
        {"the slots fit exactly", kPrivate + slots, true},
        {"the slots do not fit", kPrivate + slots - 1, false},
        {"the limit is passed already", kPrivate / 2, false},
    };
    uint64_t takenWithoutLimit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.settings.MemUsageLimit = c.limit == 0 ? "TBD" : "1";
        shell.settings.MemUsageLimitBytes = c.limit;
        monitor.excessCount = 0;
        ::unlink(dir.File("result.csv").c_str());
        FileInnerJoinInfo request = Request({1}, {1});
        std::atomic<uint64_t> taken{0};
        request.keyMap.SetTakeMemory([&taken](void*, size_t size) { taken += size; });
        const Outcome outcome = Join(*file1, *file2, request, false, 2);
        if (c.joined) {
            ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
            EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), "k1,a,v\nk2,b,v\n");
            EXPECT_GE(taken.load(), slots);
            if (c.limit == 0) {
                takenWithoutLimit = taken.load();
            } else {
                EXPECT_LE(taken.load(), c.limit - kPrivate);
            }
        } else {
            EXPECT_EQ(outcome.kind, OutcomeKind::Cancelled);
            EXPECT_EQ(outcome.text, kMemoryLimitMessage);
            EXPECT_TRUE(request.outOfMemory);
            EXPECT_EQ(taken.load(), 0u);
            EXPECT_EQ(request.doneWork, 0);
            EXPECT_NE(::access(dir.File("result.csv").c_str(), F_OK), 0);
        }
    }
    // Without a limit every row's room is taken at once, as fast as ever.
    EXPECT_GT(takenWithoutLimit, slots + 20000);
}

TEST_F(JoinRowsTest, CancelOrAFailedWriteLeavesNoResult)
{
    auto file1 = OpenScanned("1,a\n", "one.csv");
    auto file2 = OpenScanned("1,x\n", "two.csv");
    ASSERT_TRUE(file1 && file2);
    FileInnerJoinInfo request = Request({1}, {1});
    // The stop is polled every few thousand rows and once more at the end of each pass.
    EXPECT_EQ(Join(*file1, *file2, request, true).kind, OutcomeKind::Cancelled);
    EXPECT_NE(::access(dir.File("result.csv").c_str(), F_OK), 0);
}

TEST_F(JoinRowsTest, ResultOpensWithoutAScan)
{
    auto file1 = OpenScanned("id,name\n1,a\n2,b\n", "one.csv");
    auto file2 = OpenScanned("1,x,y\n2,z,w\n", "two.csv");
    ASSERT_TRUE(file1 && file2);
    FileInnerJoinInfo request = Request({1}, {1});
    request.file1Header = true;
    ASSERT_EQ(Join(*file1, *file2, request).kind, OutcomeKind::Completed);
    EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), "id,name,,\n1,a,x,y\n2,b,z,w\n");
    auto result = Open(dir.File("result.csv"));
    ASSERT_TRUE(result);
    const DocumentIndex::SnapshotPtr index = result->fileIndex.Snap();
    EXPECT_TRUE(index->scanComplete);
    EXPECT_EQ(index->rowCount, 3);
    EXPECT_EQ(index->columnCount, 4);
}

// The result's side-car takes file 1's frozen row as it was when the join was launched: the user may
// toggle it on the UI thread while the join runs (the worker never reads the document's view state).
TEST_F(JoinRowsTest, TheResultKeepsTheFrozenRowOfTheLaunch)
{
    std::string rows1;
    std::string rows2;
    for (int i = 1; i <= 20000; ++i) {
        rows1 += std::to_string(i) + ",a\n";
        rows2 += std::to_string(i) + ",x\n";
    }
    auto file1 = OpenScanned(rows1, "one.csv");
    auto file2 = OpenScanned(rows2, "two.csv");
    ASSERT_TRUE(file1 && file2);
    file1->viewState.freezeFirstRow = true;
    auto request = std::make_unique<FileInnerJoinInfo>(Request({1}, {1}));
    testutil::RecordingWindow window;
    std::string reason;
    ASSERT_TRUE(LaunchJoinMatchingRows(*file1, *file2, std::move(request), window.Handle(), &reason)) << reason;
    ASSERT_TRUE(testutil::DeliverUntil([&] {
        file1->viewState.freezeFirstRow = false;
        return !window.Find(ids::WM_JOIN_ROWS_DONE).empty();
    }));
    ASSERT_EQ(window.Find(ids::WM_JOIN_ROWS_DONE).front()->wParam, 1);
    auto result = Open(dir.File("result.csv"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->viewState.freezeFirstRow);
}

}  // namespace

// A stopped run leaves the target as it was: its report names no result to open as a partial one.
TEST_F(JoinRowsTest, AStoppedRunOffersNoResult)
{
    auto file1 = OpenScanned("1,a\n2,b\n", "one.csv");
    auto file2 = OpenScanned("1,x\n2,y\n", "two.csv");
    ASSERT_TRUE(file1 && file2);
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "old result" : "no result");
        FileInnerJoinInfo request = Request({1}, {1});
        ::unlink(request.resultPath.c_str());
        if (existed) {
            testutil::WriteBytes(request.resultPath, "old\n");
        }
        const Outcome outcome = Join(*file1, *file2, request, true);
        EXPECT_NE(outcome.kind, OutcomeKind::Completed);
        const auto* report = dynamic_cast<const FileOperationReport*>(outcome.report.get());
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->resultPath, "");
        EXPECT_EQ(testutil::ReadFileBytes(request.resultPath), existed ? "old\n" : "");
    }
}
