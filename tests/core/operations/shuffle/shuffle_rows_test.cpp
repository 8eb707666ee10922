// Shuffle and N random rows over opened documents: the fixed-seed order, the header, quoted rows with
// line breaks, the line end of the last row, the drawn-rows shortcut against the plain method, a
// result that reopens with its counts, and the same bytes and index whatever the threads and part sizes.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/writing/result_writer.h"
#include "operations/shuffle/shuffle_rows.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/replacing_file.h"
#include "tests/core/open_test_support.h"
#include "tests/core/operations/shared/body_run.h"

namespace {

using testutil::ReadFileBytes;

uint32_t FixedClock()
{
    return 1700000000u;
}

std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(bytes);
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

class ShuffleTest : public testutil::OpenFixture {
protected:
    static RandomRowsInfo Request(CVantrelDoc& doc, const std::string& result, bool header, int32_t n = -1)
    {
        RandomRowsInfo info;
        info.resultPath = result;
        info.sourcePath = doc.GetPathName();
        info.header = header;
        info.rule = doc.rule;
        info.sourceRows = Rows(doc);
        info.columns = Columns(doc);
        info.rowsToWrite = n >= 0 ? n : info.sourceRows - (header ? 1 : 0);
        info.lineEnd = "\n";
        info.seedClock = FixedClock;
        return info;
    }

    // Runs the body on this thread.
    Outcome RunOn(CVantrelDoc& doc, const RandomRowsInfo& info, RandomRowsMethod method = RandomRowsMethod::kAuto,
                  bool stopped = false, platform::ReplacingFileCalls* calls = nullptr)
    {
        return testutil::RunBodyOn(
            doc, shell.settings,
            [&](RowSource& rows, OperationContext& context) {
                return ShuffleRun(testutil::Launched(info, doc), rows, context, method);
            },
            calls, stopped);
    }

    // Runs the body with `threads` threads, its rows going out in parts of `partRows`.
    Outcome RunSplit(CVantrelDoc& doc, const RandomRowsInfo& info, RandomRowsMethod method, int32_t threads,
                     int32_t partRows)
    {
        return testutil::RunBodyOn(doc, shell.settings, [&](RowSource& rows, OperationContext& context) {
            context.SetThreads(threads);
            return ShuffleRun(testutil::Launched(info, doc), rows, context, method, partRows);
        });
    }
};

TEST_F(ShuffleTest, FixedSeedGivesTheGoldenOrder)
{
    auto doc = OpenScanned("r1\nr2\nr3\nr4\nr5\nr6\nr7\nr8\n");
    ASSERT_TRUE(doc);
    RandomRowsInfo info = Request(*doc, dir.File("out.csv"), false);
    const Outcome result = RunOn(*doc, info);
    ASSERT_EQ(result.kind, OutcomeKind::Completed) << result.text;
    // Worked out with an independent MT19937 and the multiply-shift draw.
    EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "r2\nr7\nr3\nr5\nr6\nr4\nr8\nr1\n");
}

// NUL, 0x1E and 0x1F come out as the blank the document shows, in a shuffle and in N random rows by
// either method (the draws of the fixed seed give the golden order above).
TEST_F(ShuffleTest, ReplacedBytesComeOutAsTheDocumentShowsThem)
{
    std::string bytes;
    for (int r = 1; r <= 8; ++r) {
        bytes += "r" + std::to_string(r) + ",cell text\n";
    }
    bytes[bytes.find("r3,") + 3] = '\0';
    bytes[bytes.find("r5,") + 4] = '\x1e';
    bytes[bytes.find("r7,") + 2] = '\x1f';
    auto doc = OpenScanned(bytes);
    ASSERT_TRUE(doc);
    const std::string order = "r2,cell text\nr7 cell text\nr3, ell text\nr5,c ll text\nr6,cell text\n"
                              "r4,cell text\nr8,cell text\nr1,cell text\n";
    struct Case {
        int32_t n;
        RandomRowsMethod method;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {-1, RandomRowsMethod::kAuto, order},
        {3, RandomRowsMethod::kAllOffsets, order.substr(0, 39)},
        {3, RandomRowsMethod::kDrawnOnly, order.substr(0, 39)},
    };
    for (const Case& c : cases) {
        RandomRowsInfo info = Request(*doc, dir.File("out.csv"), false, c.n);
        const Outcome result = RunOn(*doc, info, c.method);
        ASSERT_EQ(result.kind, OutcomeKind::Completed) << c.n << ": " << result.text;
        EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), c.expected) << c.n;
    }
}

TEST_F(ShuffleTest, HeaderStaysFirstAndEveryDataRowAppearsOnce)
{
    std::string bytes = "id,name\r\n";
    for (int i = 1; i <= 300; ++i) {
        bytes += std::to_string(i) + ",n" + std::to_string(i) + "\r\n";
    }
    auto doc = OpenScanned(bytes, ReadSizes{64, 1024});
    ASSERT_TRUE(doc);
    RandomRowsInfo info = Request(*doc, dir.File("out.csv"), true);
    ASSERT_EQ(RunOn(*doc, info).kind, OutcomeKind::Completed);
    const std::vector<std::string> lines = Lines(ReadFileBytes(dir.File("out.csv")));
    ASSERT_EQ(lines.size(), 301u);
    EXPECT_EQ(lines[0], "id,name");  // written with the request's line end, not the source's
    std::map<std::string, int> seen;
    for (size_t i = 1; i < lines.size(); ++i) {
        ++seen[lines[i]];
    }
    EXPECT_EQ(seen.size(), 300u);
    EXPECT_EQ(seen.count("id,name"), 0u);
    EXPECT_EQ(seen.count("17,n17"), 1u);
    EXPECT_EQ(ReadFileBytes(dir.File("out.csv")).find('\r'),
              std::string::npos);  // every row ends with the request's line end
}

TEST_F(ShuffleTest, QuotedLineBreaksMoveAsOneRowAndTheLastRowGetsALineEnd)
{
    auto doc = OpenScanned("a,\"x\ny\"\nb,\"p\r\nq\"\nc,z");
    ASSERT_TRUE(doc);
    ASSERT_EQ(Rows(*doc), 3);
    RandomRowsInfo info = Request(*doc, dir.File("out.csv"), false);
    ASSERT_EQ(RunOn(*doc, info).kind, OutcomeKind::Completed);
    const std::string out = ReadFileBytes(dir.File("out.csv"));
    EXPECT_EQ(out.size(), std::string("a,\"x\ny\"\nb,\"p\r\nq\"\nc,z\n").size());
    EXPECT_NE(out.find("a,\"x\ny\"\n"), std::string::npos);
    EXPECT_NE(out.find("b,\"p\r\nq\"\n"), std::string::npos);
    EXPECT_NE(out.find("c,z\n"), std::string::npos);
}

// The source's last row ends inside a quoted cell it never closes: written with a line end and rows
// after it, it is closed first, so the result reopens with the source's rows and cells.
TEST_F(ShuffleTest, ALastRowEndingInsideAnUnclosedQuoteKeepsItsCells)
{
    for (const std::string bytes :
         {"r1,a\nr2,b\nr3,\"c", "r1,a\nr2,b\r\nr3,\"c\"\"d\ne", "r1,a\nr2,b\nr3,\"c\n", "r1,a\nr2,b\nr3,\"c\r\n"}) {
        SCOPED_TRACE(bytes);
        auto doc = OpenScanned(bytes);
        ASSERT_TRUE(doc);
        ASSERT_EQ(Rows(*doc), 3);
        testutil::Rows expected = testutil::ShownRows(*doc);
        RandomRowsInfo info = Request(*doc, dir.File("out.csv"), false);
        ASSERT_EQ(RunOn(*doc, info).kind, OutcomeKind::Completed);
        auto result = Open(dir.File("out.csv"));
        ASSERT_TRUE(result);
        ScanToEnd(*result);
        testutil::Rows shuffled = testutil::ShownRows(*result);
        std::sort(expected.begin(), expected.end());
        std::sort(shuffled.begin(), shuffled.end());
        EXPECT_EQ(shuffled, expected) << ReadFileBytes(dir.File("out.csv"));
    }
}

TEST_F(ShuffleTest, RefusesMoreRowsThanTheFileHolds)
{
    auto doc = OpenScanned("h\n1\n2\n3\n");
    ASSERT_TRUE(doc);
    for (const auto& [header, n, ok] : std::vector<std::tuple<bool, int, bool>>{
             {true, 3, true}, {true, 4, false}, {false, 4, true}, {false, 5, false}}) {
        RandomRowsInfo info = Request(*doc, dir.File("out.csv"), header, n);
        const Outcome result = RunOn(*doc, info);
        EXPECT_EQ(result.kind == OutcomeKind::Completed, ok) << header << " " << n << " " << result.text;
        if (ok) {
            EXPECT_EQ(Lines(ReadFileBytes(dir.File("out.csv"))).size(), static_cast<size_t>(n + (header ? 1 : 0)));
        }
    }
}

TEST_F(ShuffleTest, ResultIsRefusedWhenItIsTheSourceUnderAnotherName)
{
    auto doc = OpenScanned("1\n2\n");
    ASSERT_TRUE(doc);
    ASSERT_EQ(::symlink(doc->GetPathName().c_str(), dir.File("link.csv").c_str()), 0);
    for (const std::string& name : {doc->GetPathName(), dir.File("link.csv"), dir.Path() + "//data.csv"}) {
        RandomRowsInfo info = Request(*doc, name, false);
        EXPECT_EQ(RunOn(*doc, info).kind, OutcomeKind::Failed) << name;
    }
    EXPECT_EQ(ReadFileBytes(doc->GetPathName()), "1\n2\n");
}

TEST_F(ShuffleTest, StopAndMissingResultFolderFailWithoutAResult)
{
    auto doc = OpenScanned("1\n2\n3\n");
    ASSERT_TRUE(doc);
    RandomRowsInfo stopped = Request(*doc, dir.File("out.csv"), false);
    EXPECT_EQ(RunOn(*doc, stopped, RandomRowsMethod::kAuto, true).kind, OutcomeKind::Cancelled);
    RandomRowsInfo missing = Request(*doc, dir.File("no/such/out.csv"), false);
    const Outcome result = RunOn(*doc, missing);
    EXPECT_EQ(result.kind, OutcomeKind::Failed);
    EXPECT_EQ(result.text.rfind("Unable to open result file.\n", 0), 0u) << result.text;
    EXPECT_FALSE(platform::Exists(dir.File("out.csv")));
}

class FullDisk : public platform::ReplacingFileCalls {
public:
    ssize_t Write(int /*fd*/, const void* /*data*/, size_t /*size*/) override
    {
        errno = ENOSPC;
        return -1;
    }
};

TEST_F(ShuffleTest, AFullDiskEndsTheRunAsFailed)
{
    auto doc = OpenScanned("1\n2\n3\n");
    ASSERT_TRUE(doc);
    FullDisk calls;
    RandomRowsInfo info = Request(*doc, dir.File("out.csv"), false);
    const Outcome result = RunOn(*doc, info, RandomRowsMethod::kAuto, false, &calls);
    EXPECT_EQ(result.kind, OutcomeKind::Failed);
    EXPECT_EQ(result.text, std::string("Unable to open result file.\n") + platform::ErrnoText(ENOSPC));
    EXPECT_FALSE(platform::Exists(dir.File("out.csv")));
}

// The positions the shortcut draws are those PickRandomRow draws from the whole array, for any seed,
// array size and count.
TEST(RandomDraw, PositionsMatchPickRandomRowOverManySeedsAndSizes)
{
    for (const int32_t records : {1, 2, 3, 5, 64, 1000, 4097}) {
        for (uint32_t seed = 0; seed < 40; ++seed) {
            for (const int32_t n : {1, records / 2 + 1, records}) {
                RandomRowsInfo plain;
                plain.generator.seed(seed);
                plain.reseedPending = false;
                for (int32_t k = 0; k < records; ++k) {
                    plain.rowRecords.push_back({k, 0, 0});
                }
                std::vector<int32_t> expected;
                RandomRowRecord out;
                for (int32_t j = 0; j < n && plain.PickRandomRow(out); ++j) {
                    expected.push_back(out.row);
                }
                RandomRowsInfo shortcut;
                shortcut.generator.seed(seed);
                shortcut.reseedPending = false;
                ASSERT_EQ(DrawRecordPositions(shortcut, records, n), expected)
                    << records << " records, seed " << seed << ", n " << n;
            }
        }
    }
}

// Both ways of finding the rows write the same bytes for the same clock seed.
TEST_F(ShuffleTest, DrawnRowsShortcutWritesThePlainMethodsBytes)
{
    std::string bytes = "head\n";
    for (int i = 1; i <= 250; ++i) {
        bytes += "row" + std::to_string(i) + (i % 7 == 0 ? ",\"multi\nline\"" : "") + "\n";
    }
    auto doc = OpenScanned(bytes, ReadSizes{32, 512});
    ASSERT_TRUE(doc);
    static uint32_t clockValue;
    for (const auto& [seed, header, n] : std::vector<std::tuple<uint32_t, bool, int32_t>>{
             {1, false, 1}, {2, true, 30}, {3, false, 251}, {4, true, 250}, {5, true, 7}}) {
        clockValue = seed;
        std::string outputs[2];
        int k = 0;
        for (const RandomRowsMethod method : {RandomRowsMethod::kAllOffsets, RandomRowsMethod::kDrawnOnly}) {
            RandomRowsInfo info = Request(*doc, dir.File("out.csv"), header, n);
            info.seedClock = [] { return clockValue; };
            ASSERT_EQ(RunOn(*doc, info, method).kind, OutcomeKind::Completed);
            outputs[k++] = ReadFileBytes(dir.File("out.csv"));
        }
        EXPECT_EQ(outputs[0], outputs[1]) << "seed " << seed << ", n " << n;
        EXPECT_EQ(outputs[0].rfind("head\n", 0) == 0, header);
    }
}

TEST_F(ShuffleTest, ResultOpensWithItsCountsWithoutAScan)
{
    std::string bytes = "a,b,c\n";
    for (int i = 0; i < 500; ++i) {
        bytes += std::to_string(i) + ",x" + (i % 3 == 0 ? ",y" : "") + "\n";
    }
    auto doc = OpenScanned(bytes, ReadSizes{64, 1024});
    ASSERT_TRUE(doc);
    RandomRowsInfo info = Request(*doc, dir.File("out.csv"), true, 120);
    ASSERT_EQ(RunOn(*doc, info).kind, OutcomeKind::Completed);
    auto result = Open(dir.File("out.csv"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(Complete(*result));
    EXPECT_EQ(Rows(*result), 121);
    EXPECT_EQ(Columns(*result), Columns(*doc));
    EXPECT_TRUE(result->viewState.freezeFirstRow);
    testutil::ExpectIndexSound(*result, static_cast<int64_t>(ReadFileBytes(dir.File("out.csv")).size()));
}

// The rows read and composed on several threads in parts of any size come out as one part on one
// thread writes them: quoted line breaks, mixed line ends, a replaced NUL and a last row inside an
// unclosed quote, segments of a few rows, a header or none, by either method.
TEST_F(ShuffleTest, ThreadsAndPartSizesWriteTheSameBytes)
{
    std::string bytes = "id,text\r\n";
    for (int i = 1; i <= 90; ++i) {
        bytes += std::to_string(i) + (i % 5 == 0 ? ",\"two\r\nlines\"" : ",plain") + (i % 3 == 0 ? "\r\n" : "\n");
    }
    bytes[bytes.find("17,") + 3] = '\0';
    bytes += "91,\"open";
    auto doc = OpenScanned(bytes, ReadSizes{48, 256});
    ASSERT_TRUE(doc);
    for (const bool header : {false, true}) {
        for (const int32_t n : {-1, 40}) {
            for (const RandomRowsMethod method : {RandomRowsMethod::kAllOffsets, RandomRowsMethod::kDrawnOnly}) {
                RandomRowsInfo info = Request(*doc, dir.File("out.csv"), header, n);
                ASSERT_EQ(RunSplit(*doc, info, method, 1, 1 << 20).kind, OutcomeKind::Completed);
                const std::string expected = ReadFileBytes(dir.File("out.csv"));
                for (const auto& [threads, partRows] :
                     std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 7}, {3, 1}, {3, 7}, {4, 64}}) {
                    const Outcome result = RunSplit(*doc, info, method, threads, partRows);
                    ASSERT_EQ(result.kind, OutcomeKind::Completed) << result.text;
                    EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), expected)
                        << "header " << header << ", n " << n << ", method " << static_cast<int>(method) << ", "
                        << threads << " threads, parts of " << partRows;
                }
            }
        }
    }
}

// Parts go out as runs of rows, yet the result's index (a few segments here) is the one the writer
// builds for the same rows appended one by one. Rows of 100 bytes after a 52-byte header: a row ends
// exactly at the first segment's 2 MB, and the header decides which row does.
TEST_F(ShuffleTest, PartsKeepTheIndexOfRowByRowAppends)
{
    std::string bytes = "head,count" + std::string(41, 'h') + "\n";
    ASSERT_EQ(bytes.size(), 52u);
    for (int i = 0; i < 50000; ++i) {
        std::string row = "row " + std::to_string(i) + (i % 9 == 0 ? ",a,b" : ",ab");
        row.resize(99, 'x');
        bytes += row + "\n";
    }
    auto doc = OpenScanned(bytes);
    ASSERT_TRUE(doc);
    RandomRowsInfo info = Request(*doc, dir.File("out.csv"), true);
    ASSERT_EQ(RunSplit(*doc, info, RandomRowsMethod::kAllOffsets, 3, 1000).kind, OutcomeKind::Completed);
    const std::string out = ReadFileBytes(dir.File("out.csv"));

    ResultWriter oneByOne(doc->rule);
    ASSERT_TRUE(oneByOne.Open(dir.File("rows.csv")));
    for (const std::string& row : Lines(out)) {
        ASSERT_TRUE(oneByOne.AppendRow(row, "\n"));
    }
    ASSERT_TRUE(oneByOne.Commit());
    const RowIndex expected = oneByOne.TakeIndex();
    ASSERT_GT(expected.size(), 2u);

    auto result = Open(dir.File("out.csv"));
    ASSERT_TRUE(result);
    ASSERT_TRUE(Complete(*result));
    const DocumentIndex::SnapshotPtr index = result->fileIndex.Snap();
    ASSERT_EQ(index->segments.size(), expected.size());
    size_t i = 0;
    for (const CSegmentOffset& segment : index->segments) {
        const CSegmentOffset& want = expected[i++];
        EXPECT_EQ(segment.firstRow, want.firstRow) << i;
        EXPECT_EQ(segment.lastRow, want.lastRow) << i;
        EXPECT_EQ(segment.offset, want.offset) << i;
        EXPECT_EQ(segment.byteLength, want.byteLength) << i;
        EXPECT_EQ(segment.widestRow, want.widestRow) << i;
    }
}

}  // namespace

// A stopped or failed run leaves the target as it was: its report names no result to open as a partial one.
TEST_F(ShuffleTest, AStoppedOrFailedRunOffersNoResult)
{
    auto doc = OpenScanned("r1\nr2\nr3\nr4\n");
    ASSERT_TRUE(doc);
    testutil::FullDisk disk(0);
    for (const bool stopped : {true, false}) {
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(stopped ? "stopped" : "full disk") + (existed ? ", old result" : ", no result"));
            const std::string target = dir.File("out.csv");
            ::unlink(target.c_str());
            if (existed) {
                testutil::WriteBytes(target, "old\n");
            }
            const Outcome outcome = RunOn(*doc, Request(*doc, target, false), RandomRowsMethod::kAuto, stopped,
                                          stopped ? nullptr : &disk);
            EXPECT_NE(outcome.kind, OutcomeKind::Completed);
            const auto* report = dynamic_cast<const FileOperationReport*>(outcome.report.get());
            ASSERT_NE(report, nullptr);
            EXPECT_EQ(report->resultPath, "");
            EXPECT_EQ(ReadFileBytes(target), existed ? "old\n" : "");
        }
    }
}
