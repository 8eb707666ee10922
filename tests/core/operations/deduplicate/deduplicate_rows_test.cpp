// De-duplication over opened documents: framed keys, blank lines, short rows, case folding, the
// duplicates file, the results' side-cars, cancel and the memory limit, and exact results against a
// reference over many keys across small segments.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "engine/open_scan/rule_detection.h"
#include "engine/reading/row_source.h"
#include "engine/writing/result_writer.h"
#include "operations/deduplicate/dedup_key_set.h"
#include "operations/deduplicate/deduplicate_rows.h"
#include "operations/shared/shuffle_dedup_launch.h"
#include "platform/file.h"
#include "platform/ids.h"
#include "platform/path.h"
#include "platform/replacing_file.h"
#include "tests/core/deliver_until.h"
#include "tests/core/open_test_support.h"
#include "tests/core/standalone_context.h"

namespace {

using testutil::ReadFileBytes;

class DeduplicateTest : public testutil::OpenFixture {
protected:
    std::unique_ptr<CVantrelDoc> OpenScanned(const std::string& bytes, ReadSizes sizes = {})
    {
        auto doc = Open(Make(bytes), sizes);
        if (doc) {
            ScanToEnd(*doc);
            // Comma-separated with " as qualifier, whatever the detection made of a few short rows.
            const CParsingRule comma(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));
            EXPECT_EQ(testutil::Answered(AssignParsingRule(*doc, comma)), 3) << boxes.LastText();
            WaitForScanThread(*doc);
            ScanToEnd(*doc);
        }
        return doc;
    }

    CFileExtractInfo Request(CVantrelDoc& doc, const IntRangeList& keys, bool ignoreCase = false,
                             std::string duplicates = {})
    {
        CFileExtractInfo request;
        request.kind = kExtractDeduplicate;
        request.sourcePath = doc.GetPathName();
        request.resultPath = dir.File("result.csv");
        request.duplicatesPath = std::move(duplicates);
        request.rule = doc.rule;
        request.rowRanges = {{1, Rows(doc)}};
        // No columns named: the key is every cell, as the dialog asks for it on "*".
        request.keyIsWholeRow = keys.empty();
        request.filterColumns = keys.empty() ? IntRangeList{{1, Columns(doc)}} : keys;
        request.compareColumnRanges = request.filterColumns;
        request.ignoreCase = ignoreCase;
        request.lineEnding = "\n";
        return request;
    }

    struct RunOptions {
        bool stopped = false;
        bool overMemoryLimit = false;  // the process always over its memory limit
        platform::ReplacingFileCalls* calls = nullptr;
        DeduplicateTuning tuning = {};
        ProtectedPaths protectedPaths = {};
        int32_t threads = 0;  // 0: the context's own
    };

    // Runs the body on this thread.
    Outcome RunOn(CVantrelDoc& doc, const CFileExtractInfo& request) { return RunOn(doc, request, RunOptions()); }
    Outcome RunOn(CVantrelDoc& doc, const CFileExtractInfo& request, const RunOptions& options)
    {
        std::stop_source stop;
        if (options.stopped) {
            stop.request_stop();
        }
        if (options.overMemoryLimit) {
            shell.settings.MemUsageLimit = "1";
            shell.settings.MemUsageLimitBytes = 1000;
            doc.memoryMonitor.excessCount = 0;
        }
        RowSource rows(doc.ReadView());
        OperationContext context(
            stop.get_token(), shell.settings, doc.memoryMonitor, [&] { stop.request_stop(); }, [](int32_t) {},
            [&](uint64_t& bytes) {
                bytes = options.overMemoryLimit ? uint64_t{1} << 40 : 0;
                return true;
            });
        context.SetFileCalls(options.calls);
        context.SetProtected(options.protectedPaths);
        if (options.threads > 0) {
            context.SetThreads(options.threads);
        }
        return DeduplicateRun(testutil::Launched(request, doc), rows, context, options.tuning);
    }
};

// The report of a de-duplication's outcome (every outcome carries one).
const DeduplicateReport& ReportOf(const Outcome& outcome)
{
    static const DeduplicateReport kNone;
    const auto* report = dynamic_cast<const DeduplicateReport*>(outcome.report.get());
    EXPECT_NE(report, nullptr);
    return report != nullptr ? *report : kNone;
}

// The key of a case that names no columns: every cell of a row, as "*" asks.
const IntRangeList kEveryCell = {};

struct KeyCase {
    const char* name;
    std::string bytes;
    IntRangeList keys;  // kEveryCell: every cell a row has
    bool ignoreCase;
    std::string kept;
    std::string removed;
    ReadSizes reads = {};
    int32_t countedColumns = 0;  // not 0: the columns the open counts
};

// Rows of three cells that fill the first blocks a tiny read takes, so that the columns are counted
// before the rows after them.
std::string FirstBlockRows()
{
    std::string rows;
    for (int i = 0; i < 800; ++i) {
        rows += "r" + std::to_string(i) + ",x,y\n";
    }
    return rows;
}

TEST_F(DeduplicateTest, KeysDecideWhichRowsAreKept)
{
    const std::string guid = "7E15FB65-B82F-4ADC-947A-14401F9AF67F";
    const std::vector<KeyCase> cases = {
        {"cells framed by their length", "ab,c\na,bc\nab,c\n", {{1, 2}}, false, "ab,c\na,bc\n", "ab,c\n"},
        {"blank lines all removed, the first included", "x\n\ny\n\nx\n", {{1, 1}}, false, "x\ny\n", "\n\nx\n"},
        {"a row short of the first key column always kept",
         "a,1\nb\nb\na,1\n",
         {{2, 2}},
         false,
         "a,1\nb\nb\n",
         "a,1\n"},
        {"a missing key cell counts as empty", "k\nk,\nk,,\n", {{1, 3}}, false, "k\n", "k,\nk,,\n"},
        {"all-empty keys are one key, the marker text another",
         ",a\n,b\n" + guid + ",c\n",
         {{1, 1}},
         false,
         ",a\n" + guid + ",c\n",
         ",b\n"},
        {"match case off folds A to Z",
         "Abc,1\naBC,2\n\xC3\x89t\xC3\xA9,3\n\xC3\xA9t\xC3\xA9,4\n",
         {{1, 1}},
         true,
         "Abc,1\n\xC3\x89t\xC3\xA9,3\n\xC3\xA9t\xC3\xA9,4\n",
         "aBC,2\n"},
        {"match case on keeps both", "Abc,1\naBC,2\n", {{1, 1}}, false, "Abc,1\naBC,2\n", ""},
        {"key ranges in two pieces", "1,x,2\n1,y,2\n1,y,3\n", {{1, 1}, {3, 3}}, false, "1,x,2\n1,y,3\n", "1,y,2\n"},
        {"a last row without a line end stays so", "a\nb\na", {{1, 1}}, false, "a\nb\n", "a"},
        {"quoted key holding the separator",
         "\"a,b\",1\na,\"b,1\"\n\"a,b\",1\n",
         {{1, 2}},
         false,
         "\"a,b\",1\na,\"b,1\"\n",
         "\"a,b\",1\n"},
        // NUL, 0x1E and 0x1F read as the blank the document shows: keys and written rows alike.
        // A file taken as uniform whose later rows are wider: "*" compares every cell a row has, a list
        // of columns only the cells it names.
        {"every cell of rows wider than the count",
         FirstBlockRows() + "dup,x,y,EXTRA1\ndup,x,y,EXTRA2\ndup,x,y\n",
         kEveryCell,
         false,
         FirstBlockRows() + "dup,x,y,EXTRA1\ndup,x,y,EXTRA2\ndup,x,y\n",
         "",
         {256, 4096},
         3},
        {"the counted columns of rows wider than the count",
         FirstBlockRows() + "dup,x,y,EXTRA1\ndup,x,y,EXTRA2\ndup,x,y\n",
         {{1, 3}},
         false,
         FirstBlockRows() + "dup,x,y,EXTRA1\n",
         "dup,x,y,EXTRA2\ndup,x,y\n",
         {256, 4096},
         3},
        {"every cell: a missing cell counts as empty, cells stay framed",
         "a,b\na,b,\na,b,,\nab,c\na,bc\na,b,,x\n,\n\"\",\n", kEveryCell, false, "a,b\nab,c\na,bc\na,b,,x\n,\n",
         "a,b,\na,b,,\n\"\",\n"},
        {"every cell folded when match case is off", "Ab,C,d\naB,c,D,\naB,c\n", kEveryCell, true, "Ab,C,d\naB,c\n",
         "aB,c,D,\n"},
        {"replaced bytes as the document shows them",
         std::string("a b,first row\na\0b,second row\nc\x1e,third row\nc\x1f,fourth row\nd\0,fifth row\n", 69),
         {{1, 1}},
         false,
         "a b,first row\nc ,third row\nd ,fifth row\n",
         "a b,second row\nc ,fourth row\n"},
    };
    for (const KeyCase& c : cases) {
        auto doc = OpenScanned(c.bytes, c.reads);
        ASSERT_TRUE(doc) << c.name;
        if (c.countedColumns != 0) {
            ASSERT_EQ(Columns(*doc), c.countedColumns) << c.name;
        }
        CFileExtractInfo request = Request(*doc, c.keys, c.ignoreCase, dir.File("dups.csv"));
        const Outcome result = RunOn(*doc, request);
        ASSERT_EQ(result.kind, OutcomeKind::Completed) << c.name << ": " << result.text;
        EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), c.kept) << c.name;
        EXPECT_EQ(ReadFileBytes(dir.File("dups.csv")), c.removed) << c.name;
        const bool unendedLastRow = !c.removed.empty() && c.removed.back() != '\n';
        const auto removedRows = static_cast<int32_t>(std::count(c.removed.begin(), c.removed.end(), '\n') +
                                                      (unendedLastRow ? 1 : 0));
        EXPECT_EQ(ReportOf(result).duplicateRows, removedRows) << c.name;
        EXPECT_EQ(ReportOf(result).message, DeduplicateSummary(removedRows, true)) << c.name;
    }
}

TEST_F(DeduplicateTest, SummaryOffersTheDuplicatesOnlyWhenWritten)
{
    EXPECT_EQ(DeduplicateSummary(2, true), "Duplicate rows removed: 2.\nDo you wish to see which rows were removed?");
    EXPECT_EQ(DeduplicateSummary(0, false), "Duplicate rows removed: 0.");
}

TEST_F(DeduplicateTest, DuplicatesFileThatCannotBeMadeIsDroppedWithoutAQuestion)
{
    auto doc = OpenScanned("a\na\nb\n");
    ASSERT_TRUE(doc);
    CFileExtractInfo request = Request(*doc, {{1, 1}}, false, dir.File("missing/dups.csv"));
    const Outcome result = RunOn(*doc, request);
    ASSERT_EQ(result.kind, OutcomeKind::Completed) << result.text;
    EXPECT_TRUE(ReportOf(result).secondResultPath.empty());
    EXPECT_EQ(ReportOf(result).message, "Duplicate rows removed: 1.");
    EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), "a\nb\n");
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(DeduplicateTest, OneFileUnderTwoNamesIsRefused)
{
    auto doc = OpenScanned("a\na\n");
    ASSERT_TRUE(doc);
    ASSERT_EQ(::symlink(dir.File("result.csv").c_str(), dir.File("link.csv").c_str()), 0);
    for (const std::string& dups :
         {dir.File("result.csv"), dir.Path() + "//result.csv", dir.File("link.csv"), doc->GetPathName()}) {
        CFileExtractInfo request = Request(*doc, {{1, 1}}, false, dups);
        EXPECT_EQ(RunOn(*doc, request).kind, OutcomeKind::Failed) << dups;
    }
    EXPECT_EQ(ReadFileBytes(doc->GetPathName()), "a\na\n");
}

TEST_F(DeduplicateTest, CancelAndTheMemoryLimitEndTheRunWithoutResults)
{
    std::string bytes;
    for (int i = 0; i < 200000; ++i) {
        bytes += std::to_string(i % 1000) + "\n";
    }
    auto doc = OpenScanned(bytes);
    ASSERT_TRUE(doc);
    const CFileExtractInfo request = Request(*doc, {{1, 1}}, false, dir.File("dups.csv"));
    const Outcome cancelled = RunOn(*doc, request, {.stopped = true});
    EXPECT_EQ(cancelled.kind, OutcomeKind::Cancelled);
    EXPECT_EQ(cancelled.text, "");

    // The memory limit: its message, and neither the count line nor the offer of the duplicates file.
    const Outcome limit = RunOn(*doc, request, {.overMemoryLimit = true});
    EXPECT_EQ(limit.kind, OutcomeKind::Cancelled);
    EXPECT_EQ(limit.text, kMemoryLimitMessage);
    EXPECT_EQ(ReportOf(limit).operationName, "Deduplicate");
    EXPECT_TRUE(ReportOf(limit).secondResultPath.empty());
    EXPECT_TRUE(ReportOf(limit).message.empty());
    EXPECT_FALSE(platform::Exists(dir.File("dups.csv")));
    EXPECT_FALSE(platform::Exists(dir.File("result.csv")));
}

// A disk that takes no more bytes, or a file that cannot be put in place.
class FailingCalls : public platform::ReplacingFileCalls {
public:
    bool failWrite = false;
    bool failRename = false;
    ssize_t Write(int fd, const void* data, size_t size) override
    {
        if (failWrite) {
            errno = ENOSPC;
            return -1;
        }
        return ReplacingFileCalls::Write(fd, data, size);
    }
    int Rename(const char* from, const char* to) override
    {
        if (failRename) {
            errno = EXDEV;
            return -1;
        }
        return ReplacingFileCalls::Rename(from, to);
    }
};

TEST_F(DeduplicateTest, AFailedWriteEndsTheRunAsFailed)
{
    auto doc = OpenScanned("a\na\nb\n");
    ASSERT_TRUE(doc);
    for (const bool write : {true, false}) {
        FailingCalls calls;
        calls.failWrite = write;
        calls.failRename = !write;
        CFileExtractInfo request = Request(*doc, {{1, 1}}, false, dir.File("dups.csv"));
        const Outcome result = RunOn(*doc, request, {.calls = &calls});
        EXPECT_EQ(result.kind, OutcomeKind::Failed) << write;
        EXPECT_NE(result.text.find(platform::ErrnoText(write ? ENOSPC : EXDEV)), std::string::npos) << result.text;
        EXPECT_FALSE(platform::Exists(dir.File("result.csv")));
    }
}

TEST_F(DeduplicateTest, ResultsReopenWithTheirCountsWithoutAScan)
{
    std::string bytes = "id,v\n";
    for (int i = 0; i < 3000; ++i) {
        bytes += std::to_string(i % 700) + "," + std::to_string(i) + "\n";
    }
    auto doc = OpenScanned(bytes, ReadSizes{256, 4096});
    ASSERT_TRUE(doc);
    CFileExtractInfo request = Request(*doc, {{1, 1}}, false, dir.File("dups.csv"));
    const Outcome outcome = RunOn(*doc, request);
    ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
    EXPECT_EQ(ReportOf(outcome).writtenRows, 701);
    EXPECT_EQ(ReportOf(outcome).duplicateRows, 2300);
    for (const auto& [name, rows] :
         std::vector<std::pair<std::string, int32_t>>{{"result.csv", 701}, {"dups.csv", 2300}}) {
        auto result = Open(dir.File(name));
        ASSERT_TRUE(result) << name;
        EXPECT_TRUE(Complete(*result)) << name;
        EXPECT_EQ(Rows(*result), rows) << name;
        testutil::ExpectIndexSound(*result, static_cast<int64_t>(ReadFileBytes(dir.File(name)).size()));
    }
}

// Waits (bounded) for the completion, delivering posted messages meanwhile.
const OperationCompletion* WaitForCompletion(testutil::RecordingWindow& window, uint32_t message)
{
    if (!testutil::DeliverUntil([&] { return !window.Find(message).empty(); }, std::chrono::seconds(20))) {
        return nullptr;
    }
    return dynamic_cast<const OperationCompletion*>(window.Find(message).front()->payload.get());
}

// On the worker slot: the completion carries the count line and offers the duplicates file; shuffle's
// failures travel in the completion too (no message box from the worker).
TEST_F(DeduplicateTest, LaunchedRunsCompleteWithTheirReports)
{
    auto doc = OpenScanned("a\nb\na\n");
    ASSERT_TRUE(doc);
    testutil::RecordingWindow window;
    auto request = std::make_unique<CFileExtractInfo>(Request(*doc, {{1, 1}}, false, dir.File("dups.csv")));
    ASSERT_TRUE(LaunchDeduplicate(*doc, std::move(request), window.Handle()));
    const OperationCompletion* done = WaitForCompletion(window, ids::WM_DEDUP_DONE);
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->Succeeded()) << done->outcome.text;
    const auto* report = done->Report<FileOperationReport>();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->operationName, "Deduplicate");
    EXPECT_EQ(report->resultPath, dir.File("result.csv"));
    EXPECT_EQ(report->message, DeduplicateSummary(1, true));
    EXPECT_EQ(report->secondResultPath, dir.File("dups.csv"));

    auto info = std::make_unique<RandomRowsInfo>();
    info->sourcePath = doc->GetPathName();
    info->resultPath = dir.File("missing/out.csv");
    info->rule = doc->rule;
    info->sourceRows = Rows(*doc);
    info->rowsToWrite = Rows(*doc);
    info->lineEnd = "\n";
    ASSERT_TRUE(LaunchShuffleOrRandomRows(*doc, std::move(info), window.Handle()));
    const OperationCompletion* failed = WaitForCompletion(window, ids::WM_SHUFFLE_DONE);
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->Succeeded());
    EXPECT_EQ(failed->outcome.text.rfind("Unable to open result file.\n", 0), 0u) << failed->outcome.text;
    ASSERT_NE(failed->Report<FileOperationReport>(), nullptr);
    EXPECT_EQ(failed->Report<FileOperationReport>()->operationName, "Randomize rows");
    EXPECT_TRUE(boxes.Texts().empty());
}

// The index entries a result reopened from its side-car has, against those expected.
void ExpectSameIndex(const RowIndex& got, const RowIndex& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].firstRow, want[i].firstRow) << i;
        EXPECT_EQ(got[i].lastRow, want[i].lastRow) << i;
        EXPECT_EQ(got[i].offset, want[i].offset) << i;
        EXPECT_EQ(got[i].byteLength, want[i].byteLength) << i;
        EXPECT_EQ(got[i].widestRow, want[i].widestRow) << i;
    }
}

// Key hashes that collide: every key the same hash, or eight hashes for all keys.
uint64_t EqualHash(uint64_t /*hash*/)
{
    return 42;
}
uint64_t EightHashes(uint64_t hash)
{
    return hash & 7;
}
// Every key's text kept in memory.
constexpr size_t kAll = size_t{32} << 20;

// A run's trace: the rows, how the key hashes collide, the key text kept in memory and the case folding.
std::string TuningName(int rows, const DeduplicateTuning& tuning, bool ignoreCase)
{
    const char* hash = "h&7";
    if (tuning.keyHash == nullptr) {
        hash = "kept";
    } else if (tuning.keyHash == EqualHash) {
        hash = "42";
    }
    return std::to_string(rows) + " rows, hash " + hash + ", text " + std::to_string(tuning.keyTextBytes) + ", fold " +
           std::to_string(static_cast<int>(ignoreCase));
}

// Many keys across small segments, some differing only in case or in where a cell boundary falls:
// the rows kept are those a plain set of framed keys keeps. So they are when hashes collide (every hash
// made equal, or eight hashes for all keys) and whether the keys met before are confirmed from the text
// kept in memory, from the file (no text kept) or from both (the budget spent part way).
TEST_F(DeduplicateTest, ExactAgainstAReferenceSetOfKeys)
{
    const struct {
        int rows;
        uint32_t values;
        DeduplicateTuning tuning;
    } cases[] = {
        {20000, 5000, {nullptr, kAll}}, {20000, 5000, {nullptr, 0}}, {20000, 5000, {nullptr, 4000}},
        {1500, 20, {EqualHash, kAll}},  {1500, 20, {EqualHash, 0}},  {1500, 20, {EqualHash, 300}},
        {1500, 20, {EightHashes, 0}},
    };
    for (const auto& c : cases) {
        std::mt19937 random(7);
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < c.rows; ++i) {
            const std::string whole = std::to_string(random() % c.values) + (random() % 2 != 0 ? "Ab" : "aB");
            const size_t cut = random() % (whole.size() + 1);
            rows.emplace_back(whole.substr(0, cut), whole.substr(cut));
            bytes += rows.back().first + "," + rows.back().second + "\n";
        }
        auto doc = OpenScanned(bytes, ReadSizes{512, 8192});
        ASSERT_TRUE(doc);
        for (const bool ignoreCase : {false, true}) {
            std::set<std::pair<std::string, std::string>> seen;
            std::string expected;
            for (auto [a, b] : rows) {
                std::string line = a;
                line.append(",").append(b).append("\n");
                if (ignoreCase) {
                    for (std::string* s : {&a, &b}) {
                        for (char& ch : *s) {
                            ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
                        }
                    }
                }
                if (seen.insert({a, b}).second) {
                    expected += line;
                }
            }
            CFileExtractInfo request = Request(*doc, {{1, 2}}, ignoreCase);
            const std::string name = TuningName(c.rows, c.tuning, ignoreCase);
            ASSERT_EQ(RunOn(*doc, request, {.tuning = c.tuning}).kind, OutcomeKind::Completed) << name;
            EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), expected) << name;
        }
    }
}

// Rows of one to five cells, as written and as cell lists: the first 200 of two cells (the count the open
// takes), then rows of short texts, many of them empty, so that rows alike but for empty cells at their
// ends, or for where a cell boundary falls, are common.
struct RaggedRows {
    std::string bytes;
    std::vector<std::string> lines;  // each with its line end
    std::vector<std::vector<std::string>> cells;
};
RaggedRows MakeRaggedRows(int count)
{
    const char* const texts[] = {"", "", "a", "A", "b", "ab", "aB", "ba"};
    std::mt19937 random(11);
    RaggedRows rows;
    for (int i = 0; i < count; ++i) {
        const size_t cells = i < 200 ? 2 : 1 + random() % 5;
        std::vector<std::string>& row = rows.cells.emplace_back();
        std::string& line = rows.lines.emplace_back();
        for (size_t k = 0; k < cells; ++k) {
            row.emplace_back(i < 200 ? std::to_string(i) : texts[random() % std::size(texts)]);
            line += (k == 0 ? "" : ",") + row.back();
        }
        line += "\n";
        rows.bytes += line;
    }
    return rows;
}

// The rows a plain set of cell lists keeps, each list without its empty cells at the end (folded A to Z
// when asked). A row of no bytes is always removed; one of empty cells only is a key like any other.
std::string KeptByReference(const RaggedRows& rows, bool ignoreCase)
{
    std::set<std::vector<std::string>> seen;
    std::string kept;
    for (size_t r = 0; r < rows.cells.size(); ++r) {
        std::vector<std::string> key = rows.cells[r];
        while (!key.empty() && key.back().empty()) {
            key.pop_back();
        }
        for (std::string& cell : key) {
            for (char& ch : cell) {
                ch = ignoreCase && ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
            }
        }
        if (rows.lines[r] != "\n" && seen.insert(key).second) {
            kept += rows.lines[r];
        }
    }
    return kept;
}

// "*" over ragged rows, the wider ones past the columns counted in the first block: the rows kept are
// those a plain set of cell lists keeps (KeptByReference). So they are when hashes collide, whether the
// keys met before are confirmed from the text kept, from the file or from both, on one thread or three.
TEST_F(DeduplicateTest, EveryCellKeysExactAgainstAReference)
{
    const struct {
        int rows;
        DeduplicateTuning tuning;
    } cases[] = {
        {6000, {nullptr, kAll}}, {6000, {nullptr, 0}},     {6000, {nullptr, 3000}},  {1500, {EqualHash, kAll}},
        {1500, {EqualHash, 0}},  {1500, {EqualHash, 300}}, {1500, {EightHashes, 0}},
    };
    for (const auto& c : cases) {
        const RaggedRows rows = MakeRaggedRows(c.rows);
        auto doc = OpenScanned(rows.bytes, ReadSizes{512, 2048});
        ASSERT_TRUE(doc);
        ASSERT_EQ(Columns(*doc), 2);
        for (const bool ignoreCase : {false, true}) {
            const std::string expected = KeptByReference(rows, ignoreCase);
            CFileExtractInfo request = Request(*doc, kEveryCell, ignoreCase);
            const std::string name = TuningName(c.rows, c.tuning, ignoreCase);
            for (const int32_t threads : {1, 3}) {
                ASSERT_EQ(RunOn(*doc, request, {.tuning = c.tuning, .threads = threads}).kind, OutcomeKind::Completed)
                    << name;
                EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), expected) << name << ", threads " << threads;
            }
        }
    }
}

// Rows read, cut and decided on several threads, in pieces of any size, give the bytes and the index one
// thread gives: quoted line breaks, mixed line ends, blank and short rows, a replaced NUL and a last
// row inside an unclosed quote, duplicates far apart across segments of a few bytes, hashes that
// collide, keys confirmed from the file or from the text kept, and the parts of the keys decided side
// by side from the first key on.
TEST_F(DeduplicateTest, ThreadsAndPiecesGiveTheSameResults)
{
    std::mt19937 random(5);
    const char* const cells[] = {"a", "A", "b", "\"two\r\nlines\"", "\"two\nlines\"", "", "B,c"};
    std::string bytes;
    for (int i = 0; i < 1200; ++i) {
        if (i % 101 == 7) {
            bytes += i % 2 == 0 ? "\n" : "short\r\n";
            continue;
        }
        bytes += cells[random() % 7] + std::string(",") + std::to_string(random() % 6) + "," + cells[random() % 7];
        bytes += random() % 3 == 0 ? "\r\n" : "\n";
    }
    bytes[bytes.find(",3,") + 1] = '\0';
    bytes += "a,1,\"open";
    auto doc = OpenScanned(bytes, ReadSizes{48, 256});
    ASSERT_TRUE(doc);
    ASSERT_GT(doc->fileIndex.Snap()->segments.size(), 50u);

    const struct {
        int32_t threads;
        DeduplicateTuning tuning;
    } settings[] = {
        {1, {nullptr, kAll, 1 << 20, 0}},  {1, {nullptr, kAll, 1, 0}},       {3, {nullptr, 0, 1, 0}},
        {3, {EightHashes, kAll, 7, 0}},    {4, {nullptr, 300, 64}},          {8, {EqualHash, 0, 3, 0}},
        {8, {EightHashes, 0, 1 << 20, 0}}, {2, {nullptr, kAll, 5, 1 << 20}},
    };
    for (const IntRangeList& keys : std::vector<IntRangeList>{{{1, 3}}, {{3, 3}}, {{1, 1}, {3, 3}}}) {
        for (const bool ignoreCase : {false, true}) {
            const CFileExtractInfo request = Request(*doc, keys, ignoreCase, dir.File("dups.csv"));
            std::string kept;
            std::string removed;
            RowIndex index;
            for (const auto& setting : settings) {
                SCOPED_TRACE("keys from " + std::to_string(keys.front().first) + ", fold " +
                             std::to_string(ignoreCase) + ", threads " + std::to_string(setting.threads) +
                             ", pieces of " + std::to_string(setting.tuning.pieceRows));
                const Outcome result = RunOn(*doc, request, {.tuning = setting.tuning, .threads = setting.threads});
                ASSERT_EQ(result.kind, OutcomeKind::Completed) << result.text;
                auto opened = Open(dir.File("result.csv"));
                ASSERT_TRUE(opened);
                ASSERT_TRUE(Complete(*opened));
                const RowIndex segments = opened->fileIndex.Snap()->segments.ToVector();
                if (kept.empty()) {
                    kept = ReadFileBytes(dir.File("result.csv"));
                    removed = ReadFileBytes(dir.File("dups.csv"));
                    index = segments;
                    EXPECT_LT(kept.size(), bytes.size() / 2);
                    EXPECT_NE(kept.find("\r\n"), std::string::npos);
                    continue;
                }
                EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), kept);
                EXPECT_EQ(ReadFileBytes(dir.File("dups.csv")), removed);
                ExpectSameIndex(segments, index);
            }
        }
    }
}

// Kept rows go out as runs, yet the result's index (a few segments here) is the one the writer builds for
// the same rows appended one by one, as the pass once wrote them.
TEST_F(DeduplicateTest, RunsOfKeptRowsKeepTheIndexOfRowByRowAppends)
{
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 50000; ++i) {
        std::string row = "row " + std::to_string(i % 45000) + (i % 9 == 0 ? ",a,b" : ",ab");
        row.resize(99, 'x');
        if (i < 45000) {
            expected.push_back(row + "\n");
        }
        bytes += row + "\n";
    }
    auto doc = OpenScanned(bytes);
    ASSERT_TRUE(doc);
    CFileExtractInfo request = Request(*doc, {{1, 1}});
    ASSERT_EQ(RunOn(*doc, request, {.tuning = {nullptr, size_t{32} << 20, 1000, 0}, .threads = 3}).kind,
              OutcomeKind::Completed);

    ResultWriter oneByOne(doc->rule);
    ASSERT_TRUE(oneByOne.Open(dir.File("rows.csv")));
    for (const std::string& row : expected) {
        ASSERT_TRUE(oneByOne.AppendRow(row));
    }
    ASSERT_TRUE(oneByOne.Commit());
    EXPECT_EQ(ReadFileBytes(dir.File("result.csv")), ReadFileBytes(dir.File("rows.csv")));
    const RowIndex want = oneByOne.TakeIndex();
    ASSERT_GT(want.size(), 2u);

    auto result = Open(dir.File("result.csv"));
    ASSERT_TRUE(result);
    ASSERT_TRUE(Complete(*result));
    const RowIndex segments = result->fileIndex.Snap()->segments.ToVector();
    ExpectSameIndex(segments, want);
}

// Every hash made equal: each key met again is told apart by reading the earlier row back.
TEST(DedupKeySet, EqualHashesAreToldApartByTheConfirmation)
{
    DedupKeySet set;
    const std::vector<std::string> keys = {"a", "b", "a", "c", "b", "d"};
    std::vector<bool> met;
    for (size_t i = 0; i < keys.size(); ++i) {
        met.push_back(set.Contains(42, {static_cast<int64_t>(i), 0}, [&](const DedupKeySet::FirstRow& earlier) {
            return keys[static_cast<size_t>(earlier.offset)] == keys[i];
        }));
    }
    EXPECT_EQ(met, (std::vector<bool>{false, false, true, false, true, false}));
    EXPECT_EQ(set.Size(), 4u);
}

// Enough keys that the slots grow many times and the keys fill many blocks cut from several chunks, the
// hashes differing in their top byte only: every key met again is found with the first row it was
// entered with, before and after the set is cleared.
TEST(DedupKeySet, ManyKeysKeepTheirFirstRowsAcrossBlocksAndChunks)
{
    const auto hashOf = [](uint64_t i) {
        uint64_t h = (i + 1) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 31;
        return (h & 0x00FFFFFFFFFFFFFFull) | ((i % 3) << 56);
    };
    constexpr uint64_t kKeys = 300000;
    DedupKeySet set(0);
    for (int round = 0; round < 2; ++round) {
        for (uint64_t i = 0; i < kKeys; ++i) {
            const DedupKeySet::FirstRow first{static_cast<int64_t>(i) * 10, static_cast<int32_t>(i % 1000)};
            ASSERT_FALSE(set.Contains(hashOf(i), first, [](const DedupKeySet::FirstRow&) { return true; }))
                << "round " << round << ", key " << i;
        }
        ASSERT_EQ(set.Size(), kKeys);
        for (uint64_t i = 0; i < kKeys; i += 7) {
            DedupKeySet::FirstRow found;
            ASSERT_TRUE(set.Contains(hashOf(i), {-1, 0}, [&](const DedupKeySet::FirstRow& earlier) {
                found = earlier;
                return true;
            }));
            EXPECT_EQ(found.offset, static_cast<int64_t>(i) * 10) << "round " << round << ", key " << i;
            EXPECT_EQ(found.length, static_cast<int32_t>(i % 1000)) << "round " << round << ", key " << i;
        }
        set.Clear();
        EXPECT_EQ(set.Size(), 0u);
    }
}

TEST(KeyHasher, FramingAndFolding)
{
    const auto hash = [](const std::vector<std::string>& cells, bool fold) {
        KeyHasher h;
        for (const std::string& c : cells) {
            h.AddCell(c, fold);
        }
        return h.Value();
    };
    EXPECT_NE(hash({"ab", "c"}, false), hash({"a", "bc"}, false));
    EXPECT_NE(hash({"", ""}, false), hash({""}, false));
    EXPECT_EQ(hash({"ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{"}, true), hash({"abcdefghijklmnopqrstuvwxyz@[`{"}, true));
    EXPECT_NE(hash({"@"}, true), hash({"`"}, true));
    EXPECT_NE(hash({"\xC3\x89"}, true), hash({"\xC3\xA9"}, true));
    EXPECT_NE(hash({"Abc"}, false), hash({"abc"}, false));
}

}  // namespace

namespace {

TEST_F(DeduplicateTest, AResultOverAnOpenModifiedDocumentIsRefused)
{
    auto doc = OpenScanned("a\na\n");
    ASSERT_TRUE(doc);
    const std::string open = dir.File("open.csv");
    std::ofstream(open) << "kept\n";
    CFileExtractInfo request = Request(*doc, {{1, 1}});
    request.resultPath = open;
    EXPECT_EQ(RunOn(*doc, request, {.protectedPaths = ProtectedPaths{{open}}}).kind, OutcomeKind::Failed);
    EXPECT_EQ(ReadFileBytes(open), "kept\n");
}

}  // namespace

// A stopped or failed run leaves the target as it was: its report names no result to open as a partial one.
TEST_F(DeduplicateTest, AStoppedOrFailedRunOffersNoResult)
{
    auto doc = OpenScanned("k,1\nk,2\nj,3\n");
    ASSERT_NE(doc, nullptr);
    testutil::FullDisk disk(0);
    for (const bool stopped : {true, false}) {
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(stopped ? "stopped" : "full disk") + (existed ? ", old result" : ", no result"));
            const CFileExtractInfo request = Request(*doc, {{1, 1}});
            ::unlink(request.resultPath.c_str());
            if (existed) {
                testutil::WriteBytes(request.resultPath, "old\n");
            }
            RunOptions options;
            options.stopped = stopped;
            options.calls = stopped ? nullptr : &disk;
            const Outcome outcome = RunOn(*doc, request, options);
            EXPECT_NE(outcome.kind, OutcomeKind::Completed);
            EXPECT_EQ(ReportOf(outcome).resultPath, "");
            EXPECT_EQ(ReadFileBytes(request.resultPath), existed ? "old\n" : "");
        }
    }
}
