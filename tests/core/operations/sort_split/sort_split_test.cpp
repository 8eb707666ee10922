// Sorting a whole file and splitting it on a column's values, run on opened documents: rows kept whatever
// their shape, files named from cleaned values, results that would replace the source refused, and
// runs stopped by Esc, by the memory watch or by a file that cannot be read.
#include "operations/sort_split/sort_split.h"
#include "operations/sort_split/sort_split_body.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/common/string_utils.h"
#include "engine/document/document_properties.h"
#include "engine/open_scan/rule_detection.h"
#include "operations/shared/file_op_records.h"
#include "tests/core/open_test_support.h"

namespace {

// The run's context as a test drives it: Esc once progress reaches `stopAt` percent; the memory watch
// over the limit from its `excessFrom`-th call (the run stops at the second excess). Checks that progress
// never goes back.
struct FakeControl {
    int32_t stopAt = 0;
    int excessFrom = 0;
    int checks = 0;
    int32_t lastPercent = 0;
};

using testutil::ReadFileBytes;

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != "context") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SortSplitTest : public testutil::OpenFixture {
protected:
    struct Run {
        Outcome result;
        std::unique_ptr<CFileSortInfo> request = std::make_unique<CFileSortInfo>();
        // The report's files: the sorted result once it is written, every part of a split written.
        std::vector<std::string> Files() const
        {
            if (const auto* split = dynamic_cast<const SplitReport*>(result.report.get())) {
                return split->partPaths;
            }
            return {};
        }
        int32_t WrittenRows() const
        {
            const auto* sorted = dynamic_cast<const SortReport*>(result.report.get());
            return sorted != nullptr ? sorted->writtenRows : -1;
        }
        int64_t PartsToConfirm() const
        {
            const auto* split = dynamic_cast<const SplitReport*>(result.report.get());
            return split != nullptr ? split->partsToConfirm : -1;
        }
    };

    // Opens `bytes` as data.csv and sorts (or splits) it with `keys` into `target` (a name in the test's
    // folder, the split's template holding %VAL).
    Run Start(const std::string& bytes, std::vector<SortKey> keys, bool header, const std::string& target, bool split,
              FakeControl& control, const SortRunLimits& limits = {}, ReadSizes sizes = {},
              const std::string& sourceName = "data.csv")
    {
        Run run;
        const std::string path = Path(sourceName);
        testutil::WriteBytes(path, bytes);
        auto doc = Open(path, sizes);
        EXPECT_NE(doc, nullptr);
        if (doc == nullptr) {
            return run;
        }
        SplitOnCommasToTheEnd(*doc);
        CFileSortInfo& request = *run.request;
        for (size_t k = 0; k < keys.size(); ++k) {
            request.keys[k] = keys[k];
        }
        request.keyCombination = request.ComputeKeyCombination();
        request.header = header;
        request.resultPath = Path(target);
        request.sourcePath = path;
        request.sourceRows = Rows(*doc);
        request.sourceColumns = Columns(*doc);
        request.lineEnding = doc->lineEnding;
        request.splitOnValues = split;
        if (afterOpen) {
            afterOpen(path);
        }
        if (beforeRun) {
            beforeRun(request);
        }
        RowSource rows(doc->ReadView());
        SortRequest sort;
        std::vector<std::unique_ptr<RowSource>> helpers;
        for (int32_t i = 1; i < threads; ++i) {
            helpers.push_back(std::make_unique<RowSource>(doc->ReadView()));
            sort.helperRows.push_back(helpers.back().get());
        }
        sort.info = &request;
        sort.rowCount = Rows(*doc);
        sort.firstRowOffset = IndexOf(*doc).front().offset;
        sort.read.Add(*doc, doc->mainFile.Share());
        sort.limits = limits;
        shell.settings.MemUsageLimit = "1";
        shell.settings.MemUsageLimitBytes = 1000;
        doc->memoryMonitor.excessCount = 0;
        std::stop_source stop;
        OperationContext context(
            stop.get_token(), shell.settings, doc->memoryMonitor, [&] { stop.request_stop(); },
            [&](int32_t percent) {
                EXPECT_GE(percent, control.lastPercent);
                control.lastPercent = percent;
                if (control.stopAt > 0 && percent >= control.stopAt) {
                    stop.request_stop();
                }
            },
            [&](uint64_t& privateBytes) {
                ++control.checks;
                privateBytes = control.excessFrom > 0 && control.checks >= control.excessFrom ? 5000 : 10;
                return true;
            });
        context.SetProtected(ProtectedPaths{{path}});
        context.SetThreads(threads);
        context.SetFileCalls(fileCalls);
        run.result = split ? SplitOnValuesRun(sort, rows, context) : SortRun(sort, rows, context);
        return run;
    }

    // Runs the launcher's sort body for `request` (keys, header and result set) on `doc`, the request
    // taking the document's path, counts, line ending and rule as the command gives them.
    Outcome RunBody(CVantrelDoc& doc, std::unique_ptr<CFileSortInfo> request)
    {
        request->sourcePath = doc.GetPathName();
        request->sourceRows = Rows(doc);
        request->sourceColumns = Columns(doc);
        request->lineEnding = doc.lineEnding;
        request->rule = doc.rule;
        request->ruleAssigned = doc.ruleAssigned;
        OperationBody body = MakeSortBody(std::move(request), doc, {});
        std::stop_source stop;
        OperationContext context(
            stop.get_token(), shell.settings, doc.memoryMonitor, [&] { stop.request_stop(); }, [](int32_t) {});
        return body(context);
    }

    // Scans the document, gives it the comma rule and scans it again to the end.
    void SplitOnCommasToTheEnd(CVantrelDoc& doc)
    {
        ScanToEnd(doc);
        const CParsingRule comma(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));
        EXPECT_EQ(testutil::Answered(AssignParsingRule(doc, comma)), 3) << boxes.LastText();
        if (doc.ScanThreadActive()) {
            WaitForScanThread(doc);
        }
        ScanToEnd(doc);
    }

    // Later files of the test go to a new subfolder of the test's folder.
    void UseFolder(const std::string& name)
    {
        sub_ = "case" + std::to_string(++folders_);
        ::mkdir(dir.File(sub_).c_str(), 0700);
        (void)name;
    }
    std::string Folder() const { return sub_.empty() ? dir.Path() : dir.File(sub_); }
    std::string Path(const std::string& name) const
    {
        return sub_.empty() ? dir.File(name) : dir.File(sub_ + "/" + name);
    }

    std::function<void(const std::string&)> afterOpen;
    std::function<void(CFileSortInfo&)> beforeRun;
    // The threads of the run's pool, a row source for each helper.
    int32_t threads = 1;
    // The system calls of the result files (null: the system's).
    platform::ReplacingFileCalls* fileCalls = nullptr;

private:
    std::string sub_;
    int folders_ = 0;
};

const SortKey kText1{1, 1, 1};
const SortKey kText2{2, 1, 1};
const SortKey kNumber2{2, 2, 1};

TEST_F(SortSplitTest, SortKeepsEmptyAndShortRowsAndEndsEveryRowWithTheLineEnd)
{
    FakeControl control;
    const std::string bytes = "name,n\r\nb,2\r\n\r\na\r\nc,1\r\nB,x";
    Run run = Start(bytes, {kNumber2}, true, "sorted.csv", false, control);
    ASSERT_EQ(run.result.kind, OutcomeKind::Completed) << run.result.text;
    const std::string result = ReadFileBytes(Path("sorted.csv"));
    EXPECT_EQ(result, "name,n\r\n\r\na\r\nB,x\r\nc,1\r\nb,2\r\n");
    EXPECT_EQ(run.WrittenRows(), 6);
    const auto* report = dynamic_cast<const SortReport*>(run.result.report.get());
    ASSERT_NE(report, nullptr);
    ASSERT_FALSE(report->resultIndex.empty());
    EXPECT_EQ(report->resultIndex.back().lastRow, run.WrittenRows());
    EXPECT_EQ(report->resultIndex.back().EndOffset(), static_cast<int64_t>(result.size()));
    EXPECT_EQ(control.lastPercent, 100);

    // A fresh scan of the result counts the rows the run says it wrote.
    auto reopened = Open(Path("sorted.csv"));
    ASSERT_NE(reopened, nullptr);
    ScanToEnd(*reopened);
    EXPECT_EQ(Rows(*reopened), run.WrittenRows());
    EXPECT_EQ(ReadFileBytes(Path("data.csv")), bytes);
}

TEST_F(SortSplitTest, SortKeepsTheCellsOfALastRowWhoseQuoteLiesInsideACell)
{
    // One quote inside a cell: plain text to the tokenizer, an open quote to the row walk. Moved before
    // other rows, the row is rebuilt; closing it after its last cell would change that cell.
    FakeControl control;
    beforeRun = [](CFileSortInfo& request) {
        request.rule = CParsingRule(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));
    };
    const std::string bytes = "id,size\n3,c\n1,a\n2,Monitor 27\" wide";
    Run run = Start(bytes, {kText1}, true, "sorted.csv", false, control);
    ASSERT_EQ(run.result.kind, OutcomeKind::Completed) << run.result.text;
    EXPECT_EQ(ReadFileBytes(Path("sorted.csv")), "id,size\n1,a\n2,\"Monitor 27\"\" wide\"\n3,c\n");

    // Split on the values of a column: each part ends its rows with the line end.
    UseFolder("split");
    FakeControl splitControl;
    Run split = Start(bytes, {kText1}, true, "v%VAL.csv", true, splitControl);
    ASSERT_EQ(split.result.kind, OutcomeKind::Completed) << split.result.text;
    EXPECT_EQ(ReadFileBytes(Path("v2.csv")), "id,size\n2,\"Monitor 27\"\" wide\"\n");
}

TEST_F(SortSplitTest, SortWritesReplacedBytesAsTheDocumentShowsThem)
{
    // NUL, 0x1E and 0x1F sort and come out as the blank the document shows.
    FakeControl control;
    const std::string bytes("key,value\nb\0,first row\na\x1e,second row\nc\x1f,third row\na!,fourth row\n", 64);
    Run run = Start(bytes, {kText1}, true, "sorted.csv", false, control);
    ASSERT_EQ(run.result.kind, OutcomeKind::Completed) << run.result.text;
    EXPECT_EQ(ReadFileBytes(Path("sorted.csv")),
              "key,value\na ,second row\na!,fourth row\nb ,first row\nc ,third row\n");
}

TEST_F(SortSplitTest, SortThroughSmallWindowsMatchesAPlainSortOfTheLines)
{
    std::mt19937 random(7);
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> lines;  // key, line
    for (int i = 0; i < 3000; ++i) {
        std::string key = std::to_string(random() % 50);
        std::string line = key + "," + std::string(random() % 40, static_cast<char>('a' + i % 26)) + std::to_string(i);
        bytes += line + "\n";
        lines.emplace_back(key, line);
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return std::stoi(a.first) > std::stoi(b.first); });
    std::string expected;
    for (const auto& line : lines) {
        expected += line.second + "\n";
    }
    FakeControl control;
    SortRunLimits limits;
    limits.windowRows = 7;
    limits.windowBytes = 200;
    limits.chunkBytes = 64;
    Run run = Start(bytes, {{1, 2, 0}}, false, "sorted.csv", false, control, limits, ReadSizes{4096, 1 << 16});
    ASSERT_EQ(run.result.kind, OutcomeKind::Completed) << run.result.text;
    EXPECT_EQ(ReadFileBytes(Path("sorted.csv")), expected);
    EXPECT_EQ(run.WrittenRows(), 3000);
}

TEST_F(SortSplitTest, SplitWritesOneFilePerValueNamedByItsCleanedValue)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool header;
        std::string target;
        std::vector<std::pair<std::string, std::string>> files;  // name, content, in the order written
    };
    const std::vector<Case> cases = {
        {"values differing in case share the first one's file",
         "B\na\nA\nb\n",
         false,
         "data-%VAL.csv",
         {{"data-a.csv", "a\nA\n"}, {"data-B.csv", "B\nb\n"}}},
        {"the header heads every file",
         "h\r\nB\r\na\r\n",
         true,
         "part %VAL.txt",
         {{"part a.txt", "h\r\na\r\n"}, {"part B.txt", "h\r\nB\r\n"}}},
        {"characters a name cannot hold are dropped", "1,a/b\n", false, "data-%VAL.csv", {{"data-ab.csv", "1,a/b\n"}}},
        {"values that clean to one name lose no row",
         "1,a:b\n2,ab\n3,a;c\n4,AB\n",
         false,
         "v%VAL.csv",
         {{"va;c.csv", "3,a;c\n"}, {"vab.csv", "1,a:b\n2,ab\n4,AB\n"}}},
        {"empty cells, short and empty rows go to the empty value's file",
         "1,x\n2,\n3\n\n5,x\n",
         false,
         "v%VAL.csv",
         {{"v.csv", "2,\n3\n\n"}, {"vx.csv", "1,x\n5,x\n"}}},
        {"dots only cannot name a folder", "1,..\n2,__\n", false, "%VAL", {{"__", "1,..\n2,__\n"}}},
        {"bytes the document replaces come out replaced and name their file so",
         std::string("1,a\0b\n2,ab\n", 11),
         false,
         "v%VAL.csv",
         {{"va b.csv", "1,a b\n"}, {"vab.csv", "2,ab\n"}}},
        {"dots inside a longer name stay dots",
         "1,..\n2,.\n",
         false,
         "v%VAL.csv",
         {{"v..csv", "2,.\n"}, {"v...csv", "1,..\n"}}},
        {"a tab or a line break never reaches a name",
         "1,\"a\tb\"\n2,\"a\r\nb\"\n",
         false,
         "v%VAL.csv",
         {{"vab.csv", "1,\"a\tb\"\n2,\"a\r\nb\"\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseFolder(c.name);
        FakeControl control;
        const int32_t column = c.bytes.find(',') != std::string::npos ? 2 : 1;
        Run run = Start(c.bytes, {{column, 1, 1}}, c.header, c.target, true, control);
        ASSERT_EQ(run.result.kind, OutcomeKind::Completed) << run.result.text;
        std::vector<std::string> expectedPaths;
        std::vector<std::string> expectedNames{"data.csv"};
        for (const auto& [name, content] : c.files) {
            expectedPaths.push_back(Path(name));
            expectedNames.push_back(name);
            EXPECT_EQ(ReadFileBytes(Path(name)), content) << name;
        }
        EXPECT_EQ(run.Files(), expectedPaths);
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(FolderNames(Folder()), expectedNames);
    }
}

TEST_F(SortSplitTest, ANameThatIsTheSourceOrAnOpenDocumentIsRefusedAndTheSourceIsUntouched)
{
    const std::string bytes = "East,1\nWest,2\nEast,3\n";
    // The refused value first in the file, and after a part already begun, which is then left out too.
    for (const std::string& split : {bytes, "West,0\n" + bytes}) {
        UseFolder("split");
        FakeControl control;
        Run run = Start(split, {kText1}, false, "Sales-%VAL.csv", true, control, {}, {}, "Sales-East.csv");
        EXPECT_EQ(run.result.kind, OutcomeKind::Failed);
        EXPECT_EQ(run.result.text.rfind("Unable to open result file " + Path("Sales-East.csv") + "\n", 0), 0u)
            << run.result.text;
        EXPECT_EQ(run.result.text.find(SortMemoryText()), std::string::npos);
        EXPECT_EQ(ReadFileBytes(Path("Sales-East.csv")), split);
        EXPECT_EQ(FolderNames(Folder()), std::vector<std::string>{"Sales-East.csv"});
    }
    {
        FakeControl control;
        Run run = Start(bytes, {kText1}, false, "data.csv", false, control);
        EXPECT_EQ(run.result.kind, OutcomeKind::Failed);
        EXPECT_EQ(run.result.text.rfind("Unable to open result file.\n", 0), 0u) << run.result.text;
        EXPECT_EQ(ReadFileBytes(Path("data.csv")), bytes);
    }
}

TEST_F(SortSplitTest, StoppedOrFailedRunsLeaveNoResultFile)
{
    const std::string bytes = "c,3\nb,2\na,1\nd,4\ne,5\n";
    struct Case {
        const char* name;
        bool split;
        int32_t stopAt;      // percent of progress (rows read, then rows written) before Esc
        int excessFrom;      // memory watch calls from which the limit is exceeded
        std::string target;  // in a missing folder: the result cannot be made
        OutcomeKind end;
        std::string text;
        std::vector<std::string> left{};  // split files finished before the stop (they stay)
        size_t splitParts = 512;          // 1: the split goes through the sort, a part finished at a time
    };
    const std::string memory = SortMemoryText();
    const std::vector<Case> cases = {
        {"Esc in the sort's key pass", false, 20, 0, "out.csv", OutcomeKind::Cancelled, ""},
        {"Esc in the sort's write pass", false, 70, 0, "out.csv", OutcomeKind::Cancelled, ""},
        {"Esc early in the split's one pass", true, 30, 0, "out-%VAL.csv", OutcomeKind::Cancelled, ""},
        {"Esc late in the split's one pass, every part begun", true, 80, 0, "out-%VAL.csv", OutcomeKind::Cancelled, ""},
        {"Esc in the sorted split's key pass", true, 30, 0, "out-%VAL.csv", OutcomeKind::Cancelled, "", {}, 1},
        {"Esc in the sorted split's write pass",
         true,
         80,
         0,
         "out-%VAL.csv",
         OutcomeKind::Cancelled,
         "",
         {"out-a.csv", "out-b.csv"},
         1},
        {"memory limit reached twice in the sort", false, 0, 2, "out.csv", OutcomeKind::Cancelled, memory},
        {"memory limit reached twice in the split", true, 0, 1, "out-%VAL.csv", OutcomeKind::Cancelled, memory},
        {"memory limit reached twice in the sorted split",
         true,
         0,
         1,
         "out-%VAL.csv",
         OutcomeKind::Cancelled,
         memory,
         {},
         1},
        {"result folder missing is no memory failure", false, 0, 0, "missing/out.csv", OutcomeKind::Failed,
         "Unable to open result file.\nNo such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseFolder(c.name);
        FakeControl control;
        control.stopAt = c.stopAt;
        control.excessFrom = c.excessFrom;
        SortRunLimits limits;
        limits.pieceRows = 1;
        limits.windowRows = 2;
        limits.splitParts = c.splitParts;
        Run run = Start(bytes, {kText1}, false, c.target, c.split, control, limits);
        EXPECT_EQ(run.result.kind, c.end);
        EXPECT_EQ(run.result.text, c.text);
        std::vector<std::string> names{"data.csv"};
        std::vector<std::string> paths;
        for (const std::string& name : c.left) {
            names.push_back(name);
            paths.push_back(Path(name));
        }
        EXPECT_EQ(FolderNames(Folder()), names);
        EXPECT_EQ(run.Files(), paths);
    }
}

TEST_F(SortSplitTest, APartThatCannotBeWrittenEndsTheSplitAfterThePartsBeforeIt)
{
    // The disk fills up while the second part in the order of the values is written: the first stays,
    // listed, and no later part is begun or left behind, in one pass or through the sort.
    const std::string bytes = "c,3\nb,2\na,1\nb,4\n";
    for (const size_t splitParts : {size_t{512}, size_t{1}}) {
        SCOPED_TRACE(splitParts);
        UseFolder("full disk");
        testutil::FullDisk disk(4);
        fileCalls = &disk;
        SortRunLimits limits;
        limits.splitParts = splitParts;
        FakeControl control;
        Run run = Start(bytes, {kText1}, false, "out-%VAL.csv", true, control, limits);
        fileCalls = nullptr;
        EXPECT_EQ(run.result.kind, OutcomeKind::Failed);
        EXPECT_EQ(run.result.text.rfind("Unable to open result file " + Path("out-b.csv") + "\n", 0), 0u)
            << run.result.text;
        EXPECT_EQ(run.Files(), std::vector<std::string>{Path("out-a.csv")});
        EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{"data.csv", "out-a.csv"}));
        EXPECT_EQ(ReadFileBytes(Path("out-a.csv")), "a,1\n");
    }
}

TEST_F(SortSplitTest, ARowThatCannotBeReadFailsTheRun)
{
    std::string bytes;
    for (int i = 0; i < 400; ++i) {
        bytes += std::to_string(1000 - i) + ",row\n";
    }
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "sort");
        UseFolder(split ? "split" : "sort");
        afterOpen = [&](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 600), 0); };
        FakeControl control;
        Run run = Start(bytes, {{1, 2, 1}}, false, split ? "out-%VAL.csv" : "out.csv", split, control, {},
                        ReadSizes{256, 1024});
        afterOpen = nullptr;
        EXPECT_EQ(run.result.kind, OutcomeKind::Failed);
        EXPECT_EQ(run.result.text.rfind("Unable to sort the file.\n", 0), 0u) << run.result.text;
        EXPECT_EQ(FolderNames(Folder()), std::vector<std::string>{"data.csv"});
    }
}

TEST_F(SortSplitTest, ResultsAreTheSameBytesWhateverTheThreadsAndTheBlockSizes)
{
    // Quoted cells holding line breaks, mixed line ends, keys that tie on their first eight bytes and
    // differ in case only, short rows, rows equal on every key, and bytes the document replaces.
    std::mt19937 random(11);
    const char* const names[] = {"Alpha", "alpha", "alphabetical",        "alphabetically",  "ALPHABETICAL order",
                                 "beta",  "",      "\"quoted\r\nbreak\"", "\"multi\nline\"", "zeta"};
    const char* const ends[] = {"\n", "\r\n", "\r\n", "\n"};
    std::string bytes = "name,amount,note\r\n";
    for (int i = 0; i < 3000; ++i) {
        bytes += names[random() % 10];
        if (i % 97 != 0) {
            bytes += "," + std::to_string(static_cast<int>(random() % 50) - 25) + "." + std::to_string(random() % 3);
            // Some notes hold a 0x1E, which every result writes as the document shows it.
            bytes += i % 5 == 0     ? ",\"note\n" + std::to_string(i) + "\""
                     : i % 211 == 3 ? ",n\x1e" + std::to_string(random() % 40)
                                    : ",n" + std::to_string(random() % 40);
        }
        bytes += ends[random() % 4];
    }
    struct Setting {
        int32_t threads;
        int32_t pieceRows;
        size_t windowRows;
        ReadSizes sizes;
        size_t splitParts = 512;  // fewer than the values' 9: the split goes through the sort
        size_t splitPartBytes = size_t{64} << 10;
    };
    const Setting settings[] = {
        {1, 1 << 16, size_t{1} << 22, ReadSizes{}},
        {3, 7, 50, ReadSizes{256, 1024}},
        {8, 100, 999, ReadSizes{4096, 1 << 16}, 9, 1},
        {8, 1, size_t{1} << 22, ReadSizes{512, 4096}, 8},
        {3, 1 << 16, 1, ReadSizes{}, 1},
        {1, 33, 7, ReadSizes{256, 1024}, 3, 100},
    };
    // Runs the sort or the split in a folder of its own with the setting's threads, pieces and sizes.
    const auto runWith = [&](const Setting& setting, const std::vector<SortKey>& keys, bool split) {
        UseFolder(split ? "split" : "sort");
        threads = setting.threads;
        SortRunLimits limits;
        limits.pieceRows = setting.pieceRows;
        limits.windowRows = setting.windowRows;
        limits.splitParts = setting.splitParts;
        limits.splitPartBytes = setting.splitPartBytes;
        FakeControl control;
        return Start(bytes, keys, true, split ? "part-%VAL.csv" : "sorted.csv", split, control, limits, setting.sizes);
    };
    const std::vector<std::vector<SortKey>> sorts = {{{1, 1, 1}}, {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}}, {{3, 1, 0}}};
    for (size_t k = 0; k < sorts.size(); ++k) {
        std::string first;
        for (const Setting& setting : settings) {
            SCOPED_TRACE("keys " + std::to_string(k) + ", threads " + std::to_string(setting.threads) + ", pieces " +
                         std::to_string(setting.pieceRows));
            Run run = runWith(setting, sorts[k], false);
            ASSERT_EQ(run.result.kind, OutcomeKind::Completed) << run.result.text;
            const std::string result = ReadFileBytes(Path("sorted.csv"));
            EXPECT_GT(result.size(), bytes.size() - 3000);
            if (first.empty()) {
                first = result;
            }
            EXPECT_EQ(result, first);
        }
    }
    // Parts written in one pass or through the sort: the same files, listed in the same order.
    std::vector<std::pair<std::string, std::string>> firstParts;
    for (const Setting& setting : settings) {
        SCOPED_TRACE("split, threads " + std::to_string(setting.threads) + ", parts at once " +
                     std::to_string(setting.splitParts));
        Run run = runWith(setting, {{1, 1, 1}}, true);
        ASSERT_EQ(run.result.kind, OutcomeKind::Completed) << run.result.text;
        std::vector<std::pair<std::string, std::string>> parts;
        for (const std::string& path : run.Files()) {
            parts.emplace_back(path.substr(path.rfind('/') + 1), ReadFileBytes(path));
        }
        EXPECT_EQ(parts.size(), 9u) << "values differing in case only share a part";
        EXPECT_EQ(FolderNames(Folder()).size(), 10u) << "the source and the parts only";
        if (firstParts.empty()) {
            firstParts = parts;
        }
        EXPECT_EQ(parts, firstParts);
    }
    threads = 1;
}

TEST(SortFileNamesTest, CleanedValueInTheTemplateIsTheRequestsFileName)
{
    CFileSortInfo request;
    request.resultPath = "/tmp/out/%VAL-part-%VAL.csv";
    const ValueFileNames names(request.resultPath);
    for (const std::string& value : std::vector<std::string>{"", "a/b", "a:b", "x*?\"<>|y", "..", "...", ".a",
                                                             "tab\there", "\xc3\xa9t\xc3\xa9", std::string(400, 'v')}) {
        std::string cleaned;
        names.NamePart(value, cleaned);
        EXPECT_EQ(names.PathFor(cleaned), request.MakeFileNameForValue(value)) << value;
    }
}

TEST_F(SortSplitTest, LongValuesGetNamesTheFileSystemTakesAndNeverShareAFile)
{
    // Two values of 100 KB that differ only at their ends, and one of two-byte characters.
    const std::string same(100000, 'x');
    std::string accents;
    for (int i = 0; i < 200; ++i) {
        accents += "\xc3\xa9";
    }
    const std::string bytes = "1," + same + "1\n2," + same + "2\n3," + accents + "\n4," + same + "1\n";
    FakeControl control;
    Run run = Start(bytes, {kText2}, false, "v%VAL.csv", true, control);
    ASSERT_EQ(run.result.kind, OutcomeKind::Completed) << run.result.text.substr(0, 300);
    ASSERT_EQ(run.Files().size(), 3u);
    std::set<std::string> contents;
    for (const std::string& path : run.Files()) {
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_LE(name.size(), ValueFileNames::kNameMaxBytes);
        EXPECT_EQ(name.substr(name.size() - 4), ".csv");
        // Cut at a character boundary: every lead byte has all its continuation bytes.
        for (size_t i = 0; i < name.size();) {
            const auto lead = static_cast<unsigned char>(name[i]);
            const size_t length = lead < 0x80 ? 1 : (lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : 2));
            ASSERT_LE(i + length, name.size()) << name;
            for (size_t k = 1; k < length; ++k) {
                ASSERT_EQ(static_cast<unsigned char>(name[i + k]) & 0xC0, 0x80) << name;
            }
            i += length;
        }
        contents.insert(ReadFileBytes(path));
    }
    EXPECT_EQ(contents, (std::set<std::string>{"1," + same + "1\n4," + same + "1\n", "2," + same + "2\n",
                                               "3," + accents + "\n"}));

    // A name that cannot be opened is quoted in the message as the bounded name it is.
    UseFolder("missing");
    FakeControl again;
    run = Start(bytes, {kText2}, false, "no-folder/v%VAL.csv", true, again);
    EXPECT_EQ(run.result.kind, OutcomeKind::Failed);
    EXPECT_LT(run.result.text.size(), 1000u);
}

TEST_F(SortSplitTest, MorePartsThanWrittenWithoutAQuestionStopBeforeTheFirstPart)
{
    const std::string bytes = "1,a\n2,b\n3,c\n4,B\n5,d\n";
    FakeControl control;
    beforeRun = [](CFileSortInfo& request) { request.partsWithoutQuestion = 3; };
    Run run = Start(bytes, {kText2}, false, "v%VAL.csv", true, control);
    EXPECT_EQ(run.result.kind, OutcomeKind::Cancelled);
    EXPECT_EQ(run.PartsToConfirm(), 4) << "b and B share a part";
    EXPECT_EQ(FolderNames(Folder()), std::vector<std::string>{"data.csv"});

    // Once the user agreed to that many, every part is written.
    beforeRun = [](CFileSortInfo& request) {
        request.partsWithoutQuestion = 3;
        request.partsConfirmed = 4;
    };
    FakeControl again;
    run = Start(bytes, {kText2}, false, "v%VAL.csv", true, again);
    EXPECT_EQ(run.result.kind, OutcomeKind::Completed) << run.result.text;
    EXPECT_EQ(run.PartsToConfirm(), 0);
    EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{"data.csv", "va.csv", "vb.csv", "vc.csv", "vd.csv"}));
}

}  // namespace

namespace {

// The sorted result holds the source's rows, so File Properties says of it what it says of the source,
// also when the result is opened again from its side-car.
TEST_F(SortSplitTest, TheSortedResultIsAsUniformAsItsSource)
{
    // Rows enough for a scan after the first block read at the open (blocks of at most 1 KB here); a
    // row of three columns far down is found only where the scan counts the columns.
    const auto rows = [](bool wideRow) {
        std::string bytes = "k,v\n";
        for (int r = 1; r <= 2000; ++r) {
            bytes += "r" + std::to_string(r % 97) + "," + std::to_string(r) + (r == 1500 && wideRow ? ",x\n" : "\n");
        }
        return bytes;
    };
    struct Case {
        bool wideRow;
        int32_t assumeUniform;
        const char* uniform;
    };
    const Case cases[] = {
        {false, 0, "Yes"},
        {false, 1, "Yes (assumed)"},
        {true, 0, "No"},
        {true, 1, "Yes (assumed)"},
    };
    for (const Case& c : cases) {
        shell.settings.AssumeFilesAreUniform = c.assumeUniform;
        UseFolder("uniform");
        const std::string path = Path("data.csv");
        testutil::WriteBytes(path, rows(c.wideRow));
        auto doc = Open(path, ReadSizes{256, 1024});
        ASSERT_NE(doc, nullptr);
        SplitOnCommasToTheEnd(*doc);
        const std::string name = std::string(c.wideRow ? "a wide row" : "even rows") + ", assume " +
                                 std::to_string(c.assumeUniform);
        ASSERT_EQ(GetUniformPropertyText(doc.get()), c.uniform) << name << ": the source itself";
        auto request = std::make_unique<CFileSortInfo>();
        request->keys[0] = {1, 1, 1};
        request->keyCombination = request->ComputeKeyCombination();
        request->header = true;
        request->resultPath = Path("sorted.csv");
        const Outcome outcome = RunBody(*doc, std::move(request));
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        auto sorted = Open(Path("sorted.csv"));
        ASSERT_NE(sorted, nullptr);
        EXPECT_TRUE(sorted->fileIndex.ScanComplete()) << "the result opens from its side-car";
        EXPECT_EQ(GetUniformPropertyText(sorted.get()), c.uniform) << name;
        EXPECT_EQ(GetLineEndingPropertyText(sorted.get()), "Unix/Linux (LF)") << name;
    }
}

TEST_F(SortSplitTest, TheLauncherBodySortsAndReportsTheResult)
{
    const std::string path = Make("b\na\nc\n");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    for (const bool split : {false, true}) {
        auto request = std::make_unique<CFileSortInfo>();
        request->keys[0] = {1, 1, 1};
        request->keyCombination = request->ComputeKeyCombination();
        request->resultPath = dir.File(split ? "part-%VAL.csv" : "sorted.csv");
        request->splitOnValues = split;
        const Outcome outcome = RunBody(*doc, std::move(request));
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        if (split) {
            const auto* report = dynamic_cast<const SplitReport*>(outcome.report.get());
            ASSERT_NE(report, nullptr);
            EXPECT_EQ(report->partPaths, (std::vector<std::string>{dir.File("part-a.csv"), dir.File("part-b.csv"),
                                                                   dir.File("part-c.csv")}));
        } else {
            const auto* report = dynamic_cast<const FileOperationReport*>(outcome.report.get());
            ASSERT_NE(report, nullptr);
            EXPECT_EQ(report->resultPath, dir.File("sorted.csv"));
            EXPECT_EQ(ReadFileBytes(dir.File("sorted.csv")), "a\nb\nc\n");
        }
    }
}

// The file's last row ends inside a quoted cell it never closes (a line break in it or not): sorted or
// split with the document's rule, it is closed before the line end added after it, so every result
// reopens with the source's cells.
TEST_F(SortSplitTest, ALastRowInsideAnUnclosedQuoteKeepsItsCells)
{
    for (const std::string& bytes : {std::string("k\n2,\"b\n1,a\n"), std::string("k\n1,a\n2,\"b\n"),
                                     std::string("k\n1,a\n2,\"b\r\n"), std::string("k\n1,a\n2,\"b")}) {
        for (const bool split : {false, true}) {
            SCOPED_TRACE(bytes + (split ? " split" : " sort"));
            UseFolder("unclosed");
            auto doc = Open(Make(bytes));
            ASSERT_NE(doc, nullptr);
            SplitOnCommasToTheEnd(*doc);
            auto request = std::make_unique<CFileSortInfo>();
            request->keys[0] = {1, 1, 1};
            request->keyCombination = request->ComputeKeyCombination();
            request->resultPath = Path(split ? "part-%VAL.csv" : "sorted.csv");
            request->splitOnValues = split;
            const Outcome outcome = RunBody(*doc, std::move(request));
            ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
            testutil::Rows expected = testutil::ShownRows(*doc);
            testutil::Rows written;
            for (const std::string& name : FolderNames(Folder())) {
                if (name == "data.csv") {
                    continue;
                }
                auto result = Open(Path(name));
                ASSERT_NE(result, nullptr);
                SplitOnCommasToTheEnd(*result);
                const testutil::Rows rows = testutil::ShownRows(*result);
                written.insert(written.end(), rows.begin(), rows.end());
            }
            std::sort(expected.begin(), expected.end());
            std::sort(written.begin(), written.end());
            EXPECT_EQ(written, expected);
        }
    }
}

}  // namespace

// A failed sort leaves the target as it was: its report names no result to open as a partial one.
TEST_F(SortSplitTest, AFailedSortOffersNoResult)
{
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "old result" : "no result");
        UseFolder(existed ? "old result" : "no result");
        if (existed) {
            testutil::WriteBytes(Path("out.csv"), "old\n");
        }
        testutil::FullDisk disk(0);
        fileCalls = &disk;
        FakeControl control;
        Run run = Start("c,3\nb,2\na,1\n", {kText1}, false, "out.csv", false, control);
        fileCalls = nullptr;
        EXPECT_NE(run.result.kind, OutcomeKind::Completed);
        const auto* report = dynamic_cast<const FileOperationReport*>(run.result.report.get());
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->resultPath, "");
        EXPECT_EQ(ReadFileBytes(Path("out.csv")), existed ? "old\n" : "");
    }
}
