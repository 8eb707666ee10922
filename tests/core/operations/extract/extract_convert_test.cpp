// The extract and convert body over opened documents: row ranges across small segments, the result
// check against the source (through a link too), cancel, and a result that reopens with its counts.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "dialogs/using_file_checks.h"
#include "engine/open_scan/rule_detection.h"
#include "filter/filter_compiler.h"
#include "operations/extract/extract_convert.h"
#include "operations/extract/extract_launch.h"
#include "platform/path.h"
#include "tests/core/open_test_support.h"
#include "tests/core/standalone_context.h"

namespace {

using testutil::ReadFileBytes;

class ExtractConvertTest : public testutil::OpenFixture {
protected:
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

    // Compiles `filter` into `request` and finds the files it refers to, every one read from `referred`
    // (the launcher's choice, by the name given).
    static void CompileReferring(CFileExtractInfo& request, const std::string& filter, CVantrelDoc& referred,
                                 std::vector<FileReference>& references)
    {
        int position = -1;
        ASSERT_EQ(CompileFilterExpression(filter, request.filter, position), kCompileOk);
        std::string error;
        ASSERT_TRUE(FindFileReferences(request.filter, references, error)) << error;
        const auto source = ListSourceOf(referred);
        for (FileReference& ref : references) {
            ref.document = source;
        }
    }

    // How a run ended: its outcome's kind, its text (a failure's reason) or, after a success, the
    // report's message.
    struct Ended {
        OutcomeKind status = OutcomeKind::Failed;
        std::string message;
    };

    Ended RunOn(CVantrelDoc& doc, CFileExtractInfo& request, bool stopped = false,
                const std::vector<FileReference>& references = {}, platform::ReplacingFileCalls* calls = nullptr)
    {
        RowSource rows(doc.ReadView());
        testutil::StandaloneContext run(doc, shell.settings, stopped, calls);
        const Outcome outcome = ExtractConvertRun(testutil::Launched(request, doc), references, rows, run.context);
        const auto* report = dynamic_cast<const FileOperationReport*>(outcome.report.get());
        EXPECT_NE(report, nullptr);
        const bool completed = outcome.kind == OutcomeKind::Completed;
        return {outcome.kind, completed && report != nullptr ? report->message : outcome.text};
    }

    // A run on `threads` threads; the result's bytes are read after a completed run.
    struct ThreadedRun {
        OutcomeKind status = OutcomeKind::Failed;
        std::string text;
        std::string result;
    };
    ThreadedRun RunThreaded(CVantrelDoc& doc, CFileExtractInfo& request, int32_t threads,
                            const std::vector<FileReference>& references)
    {
        RowSource rows(doc.ReadView());
        testutil::StandaloneContext run(doc, shell.settings);
        run.context.SetThreads(threads);
        const Outcome outcome = ExtractConvertRun(testutil::Launched(request, doc), references, rows, run.context);
        ThreadedRun ended{outcome.kind, outcome.text, {}};
        if (outcome.kind == OutcomeKind::Completed) {
            ended.result = ReadFileBytes(request.resultPath);
        }
        return ended;
    }
};

const CParsingRule kCommaRule(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));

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
    request.rowRanges = {{3, 4}, {6, 6}, {2, 2}, {150, 152}, {7, 7}};
    const Ended outcome = RunOn(*doc, request);
    ASSERT_EQ(outcome.status, OutcomeKind::Completed) << outcome.message;
    EXPECT_EQ(ReadFileBytes(request.resultPath), "2\n3\n5\n1\n149\n150\n151\n6\n");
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
    for (const std::string& target : {source, link, dir.Path() + "/./data.csv"}) {
        SCOPED_TRACE(target);
        CFileExtractInfo request = Request(*doc, target);
        const Ended outcome = RunOn(*doc, request);
        EXPECT_EQ(outcome.status, OutcomeKind::Failed);
        EXPECT_NE(outcome.message.find("cannot be"), std::string::npos) << outcome.message;
        EXPECT_EQ(ReadFileBytes(source), bytes);
    }
}

TEST_F(ExtractConvertTest, CancelFailsAndConvertNamesItself)
{
    auto doc = OpenScanned("a,b\n1,2\n");
    ASSERT_TRUE(doc);
    CFileExtractInfo request = Request(*doc, dir.File("cancelled.csv"));
    EXPECT_EQ(RunOn(*doc, request, true).status, OutcomeKind::Cancelled);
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
    ASSERT_EQ(CompileFilterExpression("($$_ROW - 1) % 7 = 0", request.filter, position), kCompileOk);
    const Ended outcome = RunOn(*doc, request);
    ASSERT_EQ(outcome.status, OutcomeKind::Completed) << outcome.message;

    // The result opens from its side-car at once, with the counts a fresh scan of the same bytes finds.
    auto result = Open(request.resultPath);
    ASSERT_TRUE(result);
    EXPECT_TRUE(Complete(*result));
    EXPECT_TRUE(result->context.indexLoaded) << "opened from its side-car";
    auto fresh = Open(Make(ReadFileBytes(request.resultPath), "fresh.csv"));
    ASSERT_TRUE(fresh);
    ScanToEnd(*fresh);
    EXPECT_EQ(Rows(*result), Rows(*fresh));
    EXPECT_EQ(Columns(*result), Columns(*fresh));
    EXPECT_EQ(Rows(*result), request.writtenRows);
    EXPECT_EQ(request.writtenRows, 1 + 499 / 7);
}

// The files in the test folder other than the sources and the context folder: a refused or failed convert
// must leave no temporary file behind.
std::vector<std::string> Leftovers(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "context" && name.rfind("src", 0) != 0 && name != "target.txt") {
            names.push_back(name);
        }
    }
    return names;
}

// A convert whose output rule cannot write the rows back is refused with nothing written: the target
// keeps its bytes. Rules that can write them give these bytes.
TEST_F(ExtractConvertTest, ConvertRefusesAnOutputRuleThatCannotWriteTheRowsBack)
{
    const CParsingRule noDelimiter(true, kTypeNameCharDelimited, "", "*", 0, kNoQualifier, 0, 0);
    const CParsingRule tabsBare(true, kTypeNameCharDelimited, "<tab>", "*", 0, kNoQualifier, 0, 0);
    const auto fixed = [](const char* widths) {
        return CParsingRule(true, kTypeNameFixedWidths, widths, "*", 0, kNoQualifier, 0, 0);
    };
    const std::string breakInRow2 = "a,b\n\"x\ny\",z\n";
    struct Case {
        const char* name;
        std::string source;
        CParsingRule rule;
        std::string message;  // empty: the convert completes
        std::string result;   // the target's bytes afterwards
    } const cases[] = {
        {"no delimiter for two columns", breakInRow2, noDelimiter, ConvertRequestRefusal([] {
             CFileExtractInfo twoColumns;
             twoColumns.kind = kExtractConvert;
             twoColumns.columnRanges = {{1, 2}};
             return twoColumns;
         }()),
         "old\n"},
        {"fixed widths cannot hold a quoted line break", breakInRow2, fixed("3,1"), ConvertLineBreakRefusal(2),
         "old\n"},
        {"fixed widths that cut the line break off", "ab,c\n\"xy\nz\",w\n", fixed("2,1"), "", "abc\nxyw\n"},
        {"no delimiter for one column", "a\nb\n", noDelimiter, "", "a\nb\n"},
        {"a separator without a qualifier encloses the line break in quotes", breakInRow2, tabsBare, "",
         "a\tb\n\"x\ny\"\tz\n"},
    };
    ASSERT_EQ(noDelimiter.type, kRuleNotDelimited) << "an empty separator leaves a rule that does not split";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.message.empty() && c.result == "old\n");
        auto doc = OpenScanned(c.source, {}, "src" + std::to_string(++n) + ".csv");
        ASSERT_TRUE(doc);
        const std::string target = Make("old\n", "target.txt");
        CFileExtractInfo request = Request(*doc, target);
        request.kind = kExtractConvert;
        request.rule = c.rule;
        const Ended outcome = RunOn(*doc, request);
        if (c.message.empty()) {
            EXPECT_EQ(outcome.status, OutcomeKind::Completed) << outcome.message;
        } else {
            EXPECT_EQ(outcome.status, OutcomeKind::Failed);
            EXPECT_EQ(outcome.message, c.message);
        }
        EXPECT_EQ(ReadFileBytes(target), c.result);
        EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
    }
}

TEST_F(ExtractConvertTest, FullDiskFailsAndLeavesNoResult)
{
    const std::string bytes = "a,b\n1,2\n3,4\n";
    auto doc = OpenScanned(bytes);
    ASSERT_TRUE(doc);
    struct FullDisk : platform::ReplacingFileCalls {
        ssize_t Write(int /*fd*/, const void* /*data*/, size_t /*size*/) override
        {
            errno = ENOSPC;
            return -1;
        }
    } fullDisk;
    CFileExtractInfo request = Request(*doc, dir.File("full.csv"));
    const Ended outcome = RunOn(*doc, request, false, {}, &fullDisk);
    EXPECT_EQ(outcome.status, OutcomeKind::Failed);
    EXPECT_EQ(outcome.message, platform::ErrnoText(ENOSPC));
    EXPECT_FALSE(platform::Exists(request.resultPath));
    EXPECT_EQ(ReadFileBytes(doc->mainFile.Path()), bytes);
}

TEST_F(ExtractConvertTest, ListsOfAnotherFileFrameSeveralColumnsOnBothSides)
{
    auto a = OpenScanned("ab,c,abc\na,bc,x\nq,r,s\n");
    ASSERT_TRUE(a);
    auto b = Open(Make("k,ab,c\nm,n,o\np,x,y\n", "b.csv"));
    ASSERT_TRUE(b);
    ScanToEnd(*b);
    struct Case {
        const char* filter;
        const char* expected;
    };
    // Two columns against two columns are framed: ("ab","c") matches, ("a","bc") does not. One column
    // against two keeps the concatenation, as does "$1,2" where no list of the other file is met.
    for (const Case& c : {Case{"$1,2 in [b.csv].$2,3", "ab,c,abc\n"}, Case{"$3 in [b.csv].$2,3", "ab,c,abc\n"},
                          Case{"$1,2 in [b.csv].$2,3 or $1,2 = \"abc\"", "ab,c,abc\na,bc,x\n"},
                          Case{"$1 ini [B.CSV].$2", "ab,c,abc\n"}}) {
        SCOPED_TRACE(c.filter);
        CFileExtractInfo request = Request(*a, dir.File("using.csv"));
        std::vector<FileReference> references;
        ASSERT_NO_FATAL_FAILURE(CompileReferring(request, c.filter, *b, references));
        ASSERT_FALSE(references.empty());
        const Ended outcome = RunOn(*a, request, false, references);
        ASSERT_EQ(outcome.status, OutcomeKind::Completed) << outcome.message;
        EXPECT_EQ(ReadFileBytes(request.resultPath), c.expected);
    }
}

// References alike (the same file, by its name or its path, and the same columns, case and framing)
// share one list, and each occurrence keeps its own form: a second framed comparison is framed too, and a
// concatenated one beside a framed one stays concatenated.
TEST_F(ExtractConvertTest, ReferencesToOneFileShareAListAndKeepTheirOwnForm)
{
    auto a = OpenScanned("ab,c,abc\na,bc,x\nq,ab,c\nz,z,abc\nn,q,q\n");
    ASSERT_TRUE(a);
    auto b = Open(Make("k,ab,c\nm,n,o\np,x,y\n", "b.csv"));
    ASSERT_TRUE(b);
    ScanToEnd(*b);
    const std::string pathB = b->GetPathName();
    struct Case {
        std::string filter;
        const char* expected;
        size_t lists;
    };
    for (const Case& c :
         {Case{"$1 in [b.csv].$2 or $3 in [" + pathB + "].$2", "ab,c,abc\na,bc,x\nn,q,q\n", 1},
          Case{"$1,2 in [b.csv].$2,3 or $2,3 in [b.csv].$2,3", "ab,c,abc\nq,ab,c\n", 1},
          Case{"$1,2 in [b.csv].$2,3 or $3 in [b.csv].$2,3", "ab,c,abc\nz,z,abc\n", 2},
          Case{"$1 in [b.csv].$2 or $1 ini [b.csv].$2 or $3 in [b.csv].$3", "ab,c,abc\nq,ab,c\nn,q,q\n", 3}}) {
        SCOPED_TRACE(c.filter);
        CFileExtractInfo request = Request(*a, dir.File("shared.csv"));
        std::vector<FileReference> references;
        ASSERT_NO_FATAL_FAILURE(CompileReferring(request, c.filter, *b, references));  // for either name
        const Ended outcome = RunOn(*a, request, false, references);
        ASSERT_EQ(outcome.status, OutcomeKind::Completed) << outcome.message;
        EXPECT_EQ(ReadFileBytes(request.resultPath), c.expected);
        EXPECT_EQ(request.valueLists.size(), c.lists);
    }
}

TEST_F(ExtractConvertTest, RowsOfTheOtherFileWithoutTheListedColumnsAddNoValue)
{
    // Row "2," of A has an empty key; row "4" has none. B's blank line and its short line hold none of
    // the listed columns, so they add no value that the empty key could be found in.
    auto a = OpenScanned("k,v\n1,a\n2,\n3,c\n4\n5,z\n", {}, "ua.csv");
    ASSERT_TRUE(a);
    struct Case {
        const char* other;  // B's bytes
        std::string filter;
        const char* expected;
    };
    const char* oneColumn = "x\nc\n\nz\n";
    const char* secondColumn = "x,y\nq,c\nshort\n\np,z\n\n";
    const std::string pathB = dir.File("ub.csv");
    for (const Case& c : {
             Case{oneColumn, BuildUsingFileFilter("2", true, pathB, "1", true), "3,c\n5,z\n"},
             Case{oneColumn, BuildUsingFileFilter("2", false, pathB, "1", true), "3,c\n5,z\n"},
             Case{oneColumn, BuildUsingFileFilter("2", true, pathB, "1", false), "k,v\n1,a\n2,\n"},
             Case{oneColumn, "$2 in [ub.csv].$1", "3,c\n5,z\n"},
             Case{oneColumn, "$2 ini [ub.csv].$1", "3,c\n5,z\n"},
             Case{secondColumn, "$2 in [ub.csv].$2", "3,c\n5,z\n"},
             Case{secondColumn, BuildUsingFileFilter("2", true, pathB, "2", false), "k,v\n1,a\n2,\n"},
         }) {
        SCOPED_TRACE(c.filter);
        auto b = Open(Make(c.other, "ub.csv"));
        ASSERT_TRUE(b);
        ScanToEnd(*b);
        // Comma-separated whatever the detection makes of the short rows.
        ASSERT_EQ(testutil::Answered(AssignParsingRule(*b, kCommaRule)), 3) << boxes.LastText();
        WaitForScanThread(*b);
        ScanToEnd(*b);
        CFileExtractInfo request = Request(*a, dir.File("using.csv"));
        std::vector<FileReference> references;
        ASSERT_NO_FATAL_FAILURE(CompileReferring(request, c.filter, *b, references));
        ASSERT_EQ(references.size(), 1u);
        request.multiColumnOperands["$2$"] = {2};
        request.filterColumns = {{2, 2}};
        const Ended outcome = RunOn(*a, request, false, references);
        ASSERT_EQ(outcome.status, OutcomeKind::Completed) << outcome.message;
        EXPECT_EQ(ReadFileBytes(request.resultPath), c.expected);
    }
}

TEST_F(ExtractConvertTest, LoadingAnotherFilesValuesMovesTheBarAndIsWatchedForMemory)
{
    // Three rows to extract against a list of 30,000 values: the list is most of the work.
    auto a = OpenScanned("7\n70\n700\n", {}, "a.csv");
    std::string listed;
    for (int i = 0; i < 30000; ++i) {
        listed += std::to_string(i) + "\n";
    }
    auto b = Open(Make(listed, "b.csv"));
    ASSERT_TRUE(a && b);
    ScanToEnd(*b);
    struct Case {
        bool overMemoryLimit;
    };
    for (const Case& c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.overMemoryLimit);
        CFileExtractInfo request = Request(*a, dir.File(c.overMemoryLimit ? "stopped.csv" : "found.csv"));
        std::vector<FileReference> references;
        ASSERT_NO_FATAL_FAILURE(CompileReferring(request, "$1 in [b.csv].$1", *b, references));
        ASSERT_EQ(references.size(), 1u);
        if (c.overMemoryLimit) {
            shell.settings.MemUsageLimit = "1";
            shell.settings.MemUsageLimitBytes = 1000;
            a->memoryMonitor.excessCount = 0;
        }
        std::vector<int32_t> percents;
        std::stop_source stop;
        RowSource rows(a->ReadView());
        OperationContext context(
            stop.get_token(), shell.settings, a->memoryMonitor, [&] { stop.request_stop(); },
            [&](int32_t percent) { percents.push_back(percent); },
            [&](uint64_t& bytes) {
                bytes = c.overMemoryLimit ? uint64_t{1} << 40 : 0;
                return true;
            });
        context.SetProtected(ProtectedPaths{{a->mainFile.Path()}});
        const Outcome outcome = ExtractConvertRun(testutil::Launched(request, *a), references, rows, context);
        if (c.overMemoryLimit) {
            EXPECT_NE(outcome.kind, OutcomeKind::Completed);
            EXPECT_EQ(outcome.text, kMemoryLimitMessage);
            EXPECT_TRUE(request.outOfMemory);
            EXPECT_FALSE(platform::Exists(request.resultPath));
            continue;
        }
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        EXPECT_EQ(ReadFileBytes(request.resultPath), "7\n70\n700\n");
        // The bar moves through the loading and never goes back.
        EXPECT_GE(percents.size(), 90u);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.back(), 100);
    }
}

// A list of another file's values is held whole and grows by doubling its table: each growth is made only
// when the memory limit leaves room for it, so that the last doubling of a large list stops the run with
// the memory message instead of passing the limit before the watch sees it. The private bytes stay where
// they are, so only what the list takes at once is at stake.
TEST_F(ExtractConvertTest, AListGrowsOnlyWithinTheMemoryLimit)
{
    constexpr int kValues = 40000;
    auto a = OpenScanned("k7\nk70\nk700\nx\n", {}, "a.csv");
    std::string listed;
    for (int i = 0; i < kValues; ++i) {
        listed += "k" + std::to_string(i) + "\n";
    }
    auto b = Open(Make(listed, "b.csv"));
    ASSERT_TRUE(a && b);
    ScanToEnd(*b);
    constexpr uint64_t kPrivate = uint64_t{64} << 20;
    struct Case {
        const char* name;
        uint64_t limit;  // 0: none set
        bool extracted;
    };
    const Case cases[] = {
        {"no limit", 0, true},
        {"room for the whole list", kPrivate + (uint64_t{16} << 20), true},
        {"room for a small table only", kPrivate + (uint64_t{256} << 10), false},
        {"the limit is passed already", kPrivate / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(dir.File("result.csv").c_str());
        CFileExtractInfo request = Request(*a, dir.File("result.csv"));
        std::vector<FileReference> references;
        ASSERT_NO_FATAL_FAILURE(CompileReferring(request, "$1 in [b.csv].$1", *b, references));
        ASSERT_EQ(references.size(), 1u);
        shell.settings.MemUsageLimit = c.limit == 0 ? "TBD" : "1";
        shell.settings.MemUsageLimitBytes = c.limit;
        a->memoryMonitor.excessCount = 0;
        std::stop_source stop;
        RowSource rows(a->ReadView());
        OperationContext context(
            stop.get_token(), shell.settings, a->memoryMonitor, [&] { stop.request_stop(); }, {},
            [](uint64_t& bytes) {
                bytes = kPrivate;
                return true;
            });
        context.SetProtected(ProtectedPaths{{a->mainFile.Path()}});
        const Outcome outcome = ExtractConvertRun(testutil::Launched(request, *a), references, rows, context);
        ASSERT_EQ(request.valueLists.size(), 1u);
        const FilterValueList& list = request.valueLists.begin()->second;
        if (c.extracted) {
            ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
            EXPECT_EQ(ReadFileBytes(request.resultPath), "k7\nk70\nk700\n");
            EXPECT_EQ(list.Size(), size_t{kValues});
            continue;
        }
        EXPECT_NE(outcome.kind, OutcomeKind::Completed);
        EXPECT_EQ(outcome.text, kMemoryLimitMessage);
        EXPECT_TRUE(request.outOfMemory);
        EXPECT_FALSE(platform::Exists(request.resultPath));
        // Stopped while the list grew, not once it was whole.
        EXPECT_LT(list.Size(), size_t{kValues} / 2);
    }
}

TEST_F(ExtractConvertTest, FileReferencesRefuseColumnsBelowOne)
{
    for (const char* filter : {"$1 in [b.csv].$0", "$1 in [b.csv].$-2", "$1 in [b.csv].$1,0"}) {
        SCOPED_TRACE(filter);
        std::string compiled;
        int position = -1;
        if (CompileFilterExpression(filter, compiled, position) != kCompileOk) {
            continue;  // refused by the compiler already
        }
        std::vector<FileReference> references;
        std::string error;
        EXPECT_FALSE(FindFileReferences(compiled, references, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(ExtractConvertTest, AReferenceWithoutItsDocumentFailsWithoutAResult)
{
    auto a = OpenScanned("a\n");
    ASSERT_TRUE(a);
    CFileExtractInfo request = Request(*a, dir.File("none.csv"));
    int position = -1;
    ASSERT_EQ(CompileFilterExpression("$1 in [gone.csv].$1", request.filter, position), kCompileOk);
    std::vector<FileReference> references;
    std::string error;
    ASSERT_TRUE(FindFileReferences(request.filter, references, error));
    const Ended outcome = RunOn(*a, request, false, references);
    EXPECT_EQ(outcome.status, OutcomeKind::Failed);
    EXPECT_EQ(outcome.message, kInListFailedText);
    EXPECT_FALSE(platform::Exists(request.resultPath));
}

// A source with what the row walk must get right: quoted line breaks (LF and CRLF), quotes inside and in
// the middle of cells, a NUL byte, blank, short and long rows, LF and CRLF line ends, and a last row
// without its line end. Columns: id, city, amount, date, note.
std::string HostileSource()
{
    std::mt19937 random(11);
    const char* const cities[] = {
        "Oslo", "Lima", "\"Rio\nde Janeiro\"", "Baku", "\"Quito, \"\"EC\"\"\"", "", "\"Cairo\r\nEG\"", "\"Rio, BR\""};
    std::string bytes = "id,city,amount,date,note\r\n";
    for (int i = 1; i < 1500; ++i) {
        if (i % 97 == 5) {
            bytes += "\n";
            continue;
        }
        if (i % 89 == 3) {
            bytes += std::to_string(i) + ",Oslo\n";
            continue;
        }
        // The first rows plain, for the detection of the rule.
        bytes += std::to_string(i) + "," + cities[i < 40 ? (i % 3 == 0 ? 7 : i % 2) : random() % 7] + "," +
                 (i % 31 == 0 ? std::string("n/a") : std::to_string(random() % 100000)) + ",200" +
                 std::to_string(random() % 3) + "-0" + std::to_string(1 + random() % 9) + "-1" +
                 std::to_string(random() % 9) + ",n" + std::to_string(i);
        if (i == 1400) {
            bytes += ",Ba\"ku";  // a quote in the middle of a cell: the rows after it read differently
        }
        if (i % 113 == 9) {
            bytes += ",extra,\"cells\",x";
        }
        bytes += random() % 3 == 0 ? "\r\n" : "\n";
    }
    bytes[bytes.find("Lima", bytes.size() / 2) + 1] = '\0';
    bytes += "1500,Oslo,5,2001-06-15,\"last";
    return bytes;
}

// Extract, the extract based on another file, every Nth row and convert read in pieces on the run's pool
// give the bytes, the index, the counts and the failure that reading the rows one by one gives, whatever
// the threads.
TEST_F(ExtractConvertTest, PiecesOnThePoolGiveWhatOneThreadGives)
{
    auto doc = OpenScanned(HostileSource(), ReadSizes{64, 1024});
    ASSERT_TRUE(doc);
    ASSERT_GT(doc->fileIndex.Snap()->segments.size(), 40u);
    auto keys = Open(Make("Oslo\nCAIRO\nQuito\nnone\n", "keys.csv"));
    ASSERT_TRUE(keys);
    ScanToEnd(*keys);
    const CParsingRule tabs(true, kTypeNameCharDelimited, "<tab>", "*", 0, "\"", 0, 0);
    const CParsingRule tabsBare(true, kTypeNameCharDelimited, "<tab>", "*", 0, kNoQualifier, 0, 0);
    const CParsingRule fixed(true, kTypeNameFixedWidths, "4,12", "*", 0, kNoQualifier, 0, 0);
    struct Case {
        const char* name;
        const char* filter;
        int32_t kind;
        IntRangeList columns;  // empty: every column
        bool header;
        bool emptyRowsPass;
        const CParsingRule* rule;  // null: the source's
        OutcomeKind status;
    } const cases[] = {
        {"a text every passing row holds",
         "$2 = \"Oslo\"",
         kExtractFilter,
         {},
         true,
         false,
         nullptr,
         OutcomeKind::Completed},
        {"a date and an amount",
         "$4 d>= 2001-06-15 and $3 < 50000",
         kExtractFilter,
         {{2, 3}},
         false,
         false,
         nullptr,
         OutcomeKind::Completed},
        {"values of another file",
         "$2 in [keys.csv].$1",
         kExtractFilter,
         {},
         true,
         false,
         nullptr,
         OutcomeKind::Completed},
        {"values of another file in any case",
         "$2 ini [keys.csv].$1",
         kExtractFilter,
         {{5, 5}, {1, 1}},
         false,
         true,
         nullptr,
         OutcomeKind::Completed},
        {"numbers that fail on some rows",
         "$3 > 90000",
         kExtractFilter,
         {{3, 1}},
         true,
         false,
         nullptr,
         OutcomeKind::Completed},
        {"every 7th row", "($$_ROW - 1) % 7 = 0", kExtractEveryNth, {}, true, false, nullptr, OutcomeKind::Completed},
        {"no filter, empty rows kept", "", kExtractFilter, {{4, 6}}, false, true, nullptr, OutcomeKind::Completed},
        {"convert to tab", "", kExtractConvert, {}, false, false, &tabs, OutcomeKind::Completed},
        {"convert to tab without a qualifier", "", kExtractConvert, {}, true, false, &tabsBare, OutcomeKind::Completed},
        {"convert to widths that cannot hold a line break",
         "",
         kExtractConvert,
         {{1, 2}},
         false,
         false,
         &fixed,
         OutcomeKind::Failed},
    };
    for (const Case& c : cases) {
        std::optional<CFileExtractInfo> first;
        ThreadedRun one;
        for (const int32_t threads : {1, 3, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            CFileExtractInfo request = Request(*doc, dir.File("pieces.csv"));
            request.kind = c.kind;
            request.header = c.header;
            request.emptyRowsPass = c.emptyRowsPass;
            if (!c.columns.empty()) {
                request.columnRanges = c.columns;
            }
            if (c.rule != nullptr) {
                request.rule = *c.rule;
            }
            std::vector<FileReference> references;
            if (*c.filter != 0) {
                ASSERT_NO_FATAL_FAILURE(CompileReferring(request, c.filter, *keys, references));
            }
            const ThreadedRun run = RunThreaded(*doc, request, threads, references);
            ASSERT_EQ(run.status, c.status) << run.text;
            if (!first) {
                first = request;
                one = run;
                if (c.status == OutcomeKind::Completed) {
                    EXPECT_GT(request.writtenRows, 1);
                }
                if (*c.filter != 0) {
                    EXPECT_LT(request.writtenRows, request.doneRows / 2) << "the filter passes some rows";
                }
                continue;
            }
            EXPECT_EQ(run.text, one.text);
            EXPECT_EQ(run.result, one.result);
            EXPECT_EQ(request.writtenRows, first->writtenRows);
            // Code 0 counts the rows evaluated, which the byte search passes over differently where a
            // piece starts; the failures must be the same.
            EXPECT_TRUE(std::equal(request.filterErrors.begin() + 1, request.filterErrors.end(),
                                   first->filterErrors.begin() + 1));
            EXPECT_EQ(request.rule.qualifier, first->rule.qualifier);
            EXPECT_EQ(request.resultColumns, first->resultColumns);
            if (c.status != OutcomeKind::Completed) {
                continue;
            }
            EXPECT_EQ(request.doneRows, first->doneRows);
            ASSERT_EQ(request.resultIndex.size(), first->resultIndex.size());
            for (size_t i = 0; i < request.resultIndex.size(); ++i) {
                const CSegmentOffset& a = request.resultIndex[i];
                const CSegmentOffset& b = first->resultIndex[i];
                EXPECT_EQ(std::tie(a.firstRow, a.lastRow, a.offset, a.byteLength, a.widestRow),
                          std::tie(b.firstRow, b.lastRow, b.offset, b.byteLength, b.widestRow))
                    << "segment " << i;
            }
        }
    }
}

// A stop asked while the pieces are out ends the run as cancelled on any number of threads, with no
// result; the bar moved before it and never went back.
TEST_F(ExtractConvertTest, AStopInTheMiddleOfThePiecesCancelsTheRun)
{
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        bytes += std::to_string(i) + ",\"cell\n" + std::to_string(i % 13) + "\",x\n";
    }
    auto doc = OpenScanned(bytes, ReadSizes{256, 4096});
    ASSERT_TRUE(doc);
    for (const int32_t threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        CFileExtractInfo request = Request(*doc, dir.File("stopped.csv"));
        int position = -1;
        ASSERT_EQ(CompileFilterExpression("$2 has \"1\"", request.filter, position), kCompileOk);
        std::vector<int32_t> percents;
        OperationContext* running = nullptr;
        std::stop_source* stop = nullptr;
        const auto progress = [&](int32_t percent) {
            percents.push_back(percent);
            if (percent >= 30 && running != nullptr) {
                stop->request_stop();
            }
        };
        RowSource rows(doc->ReadView());
        testutil::StandaloneContext run(*doc, shell.settings, false, nullptr, progress);
        run.context.SetThreads(threads);
        running = &run.context;
        stop = &run.stop;
        const Outcome outcome = ExtractConvertRun(testutil::Launched(request, *doc), {}, rows, run.context);
        EXPECT_EQ(outcome.kind, OutcomeKind::Cancelled) << outcome.text;
        EXPECT_FALSE(platform::Exists(request.resultPath));
        EXPECT_LT(request.doneRows, 20000);
        ASSERT_FALSE(percents.empty());
        EXPECT_GE(percents.back(), 30);
        EXPECT_LT(percents.back(), 100);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    }
}

}  // namespace

// A stopped or failed run leaves the target as it was: its report names no result to open as a partial one.
TEST_F(ExtractConvertTest, AStoppedOrFailedRunOffersNoResult)
{
    auto doc = OpenScanned("a,b\n1,2\n3,4\n");
    ASSERT_TRUE(doc);
    testutil::FullDisk disk(0);
    for (const bool stopped : {true, false}) {
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(stopped ? "stopped" : "full disk") + (existed ? ", old result" : ", no result"));
            CFileExtractInfo request = Request(*doc, dir.File("out.csv"));
            ::unlink(request.resultPath.c_str());
            if (existed) {
                testutil::WriteBytes(request.resultPath, "old\n");
            }
            RowSource rows(doc->ReadView());
            testutil::StandaloneContext run(*doc, shell.settings, stopped, stopped ? nullptr : &disk);
            const Outcome outcome = ExtractConvertRun(testutil::Launched(request, *doc), {}, rows, run.context);
            EXPECT_NE(outcome.kind, OutcomeKind::Completed);
            const auto* report = dynamic_cast<const FileOperationReport*>(outcome.report.get());
            ASSERT_NE(report, nullptr);
            EXPECT_EQ(report->resultPath, "");
            EXPECT_EQ(ReadFileBytes(request.resultPath), existed ? "old\n" : "");
        }
    }
}
