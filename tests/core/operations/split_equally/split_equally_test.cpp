// The split into equal parts over opened documents: parts by rows with a repeated header, parts by
// columns written in one pass, part names, empty rows and cells that keep parts aligned, fixed widths,
// a template that would name the source, and a source another program changes while the parts are put
// in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/open_scan/rule_detection.h"
#include "operations/split_equally/split_equally.h"
#include "platform/path.h"
#include "tests/core/open_test_support.h"
#include "tests/core/standalone_context.h"

namespace {

using testutil::ReadFileBytes;

class SplitEquallyTest : public testutil::OpenFixture {
protected:
    FileSplitInfo Info(CVantrelDoc& doc, int32_t direction, IntRange range, int32_t size, const std::string& name)
    {
        FileSplitInfo info;
        info.sourcePath = doc.mainFile.Path();
        info.direction = direction;
        info.range = range;
        info.partSize = size;
        info.partPathTemplate = dir.File(name);
        return info;
    }

    // How a run ended, with the parts its report names.
    struct SplitEnd {
        OutcomeKind status = OutcomeKind::Failed;
        std::string message;
        std::vector<std::string> partPaths;
    };

    // Runs the body on this thread; `percents` gets each percent posted.
    SplitEnd RunOn(CVantrelDoc& doc, FileSplitInfo& info, std::vector<int32_t>* percents = nullptr)
    {
        RowSource rows(doc.ReadView());
        testutil::StandaloneContext run(doc, shell.settings, false, nullptr, [percents](int32_t p) {
            if (percents != nullptr) {
                percents->push_back(p);
            }
        });
        const Outcome outcome = SplitEquallyRun(testutil::Launched(info, doc), rows, run.context);
        const auto* report = dynamic_cast<const SplitReport*>(outcome.report.get());
        EXPECT_NE(report, nullptr);
        return {outcome.kind, outcome.text, report != nullptr ? report->partPaths : std::vector<std::string>()};
    }
};

std::string TenRows()
{
    std::string bytes;
    for (int i = 1; i <= 10; ++i) {
        bytes += "r" + std::to_string(i) + ",x" + std::to_string(i) + "\n";
    }
    return bytes;
}

// A CR LF file of a header and `count` rows "r,plain..." (padded by r % padEvery x's) in which the rows
// r % quotedEvery == quotedAt hold a quoted line break, the rows r % emptyEvery == 0 are empty and row
// `nulRow` holds a 0x00; its last row has no line end.
struct HostileRows {
    std::vector<std::string> rows;  // the header first, no line ends
    std::string bytes;
};
HostileRows MakeHostileRows(int count, int quotedEvery, int quotedAt, int emptyEvery, int nulRow, int padEvery)
{
    HostileRows file;
    file.rows = {"id,text"};
    for (int r = 1; r <= count; ++r) {
        std::string row = std::to_string(r) + ",";
        if (r % quotedEvery == quotedAt) {
            row += "\"two\r\nlines\"";
        } else if (r % emptyEvery == 0) {
            row = "";  // an empty row
        } else if (r == nulRow) {
            row += std::string("nul") + '\0' + "here";
        } else {
            row += "plain" + std::string(static_cast<size_t>(r % padEvery), 'x');
        }
        file.rows.push_back(row);
    }
    for (size_t i = 0; i < file.rows.size(); ++i) {
        file.bytes += file.rows[i] + (i + 1 < file.rows.size() ? "\r\n" : "");
    }
    return file;
}

// Each part holds the header, then its `size` rows of `rows` in turn, 0x00 shown as a space
// (ReplaceNullsWith 32), every row ending in CR LF.
void ExpectPartsAreRows(const std::vector<std::string>& partPaths, const std::vector<std::string>& rows, size_t size)
{
    for (size_t part = 0; part < partPaths.size(); ++part) {
        std::string expected = rows[0] + "\r\n";
        for (size_t r = 1 + part * size; r < std::min<size_t>(rows.size(), 1 + (part + 1) * size); ++r) {
            std::string row = rows[r];
            std::replace(row.begin(), row.end(), '\0', ' ');
            expected += row + "\r\n";
        }
        EXPECT_EQ(ReadFileBytes(partPaths[part]), expected) << "part " << part + 1;
    }
}

TEST_F(SplitEquallyTest, RowsGoIntoNumberedPartsWithTheLastPartShort)
{
    auto doc = OpenScanned(TenRows());
    ASSERT_TRUE(doc);
    FileSplitInfo info = Info(*doc, kSplitByRows, {1, 10}, 3, "part%PN.csv");
    info.digits = 2;
    std::vector<int32_t> percents;
    const SplitEnd result = RunOn(*doc, info, &percents);
    ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
    const std::vector<std::string> expected = {dir.File("part01.csv"), dir.File("part02.csv"), dir.File("part03.csv"),
                                               dir.File("part04.csv")};
    EXPECT_EQ(result.partPaths, expected);
    EXPECT_EQ(ReadFileBytes(expected[0]), "r1,x1\nr2,x2\nr3,x3\n");
    EXPECT_EQ(ReadFileBytes(expected[1]), "r4,x4\nr5,x5\nr6,x6\n");
    EXPECT_EQ(ReadFileBytes(expected[2]), "r7,x7\nr8,x8\nr9,x9\n");
    EXPECT_EQ(ReadFileBytes(expected[3]), "r10,x10\n");
    EXPECT_EQ(percents, (std::vector<int32_t>{0, 25, 50, 75, 100}));  // one step per part
}

TEST_F(SplitEquallyTest, RepeatedHeaderRowsHeadEveryPart)
{
    // Small segments put the header and the parts' rows in different segments.
    auto doc = OpenScanned("h1,h2\n" + TenRows(), ReadSizes{16, 4096});
    ASSERT_TRUE(doc);
    FileSplitInfo info = Info(*doc, kSplitByRows, {2, 11}, 4, "p%PN.csv");
    info.repeatFirst = 1;
    info.repeatCount = 1;
    const SplitEnd result = RunOn(*doc, info);
    ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
    ASSERT_EQ(result.partPaths.size(), 3u);
    EXPECT_EQ(ReadFileBytes(dir.File("p1.csv")), "h1,h2\nr1,x1\nr2,x2\nr3,x3\nr4,x4\n");
    EXPECT_EQ(ReadFileBytes(dir.File("p3.csv")), "h1,h2\nr9,x9\nr10,x10\n");
}

// Parts by rows are copied as byte blocks: at every segment size, a part starting or ending inside a
// segment or spanning several holds exactly its rows, a quoted line break stays inside its row, a NUL
// is replaced as the reads replace it, and the file's last row, which has no line end, gets the
// document's.
TEST_F(SplitEquallyTest, PartsByRowsAreTheSourceRowsAtEverySegmentSize)
{
    const HostileRows file = MakeHostileRows(40, 7, 0, 11, 13, 5);
    for (const uint32_t block : {8u, 16u, 64u, 1u << 20}) {
        SCOPED_TRACE(block);
        auto doc = OpenScanned(file.bytes, ReadSizes{block, 4096});
        ASSERT_TRUE(doc);
        ASSERT_EQ(Rows(*doc), 41);
        FileSplitInfo info = Info(*doc, kSplitByRows, {2, 41}, 6, "b" + std::to_string(block) + "-%PN.csv");
        info.repeatFirst = 1;
        info.repeatCount = 1;
        const SplitEnd result = RunOn(*doc, info);
        ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
        ASSERT_EQ(result.partPaths.size(), 7u);
        ExpectPartsAreRows(result.partPaths, file.rows, 6);
    }
}

// Parts longer than a segment: the segments wholly inside a part go out as ranges of the file, the
// others row by row; every part is still the source's rows (a quoted line break, an empty row, a row
// whose 0x00 is replaced, the file's last row without a line end).
TEST_F(SplitEquallyTest, PartsByRowsSpanningWholeSegmentsAreTheSourceRows)
{
    const HostileRows file = MakeHostileRows(400, 37, 5, 53, 130, 9);
    for (const int32_t size : {40, 150, 400}) {
        SCOPED_TRACE(size);
        auto doc = OpenScanned(file.bytes, ReadSizes{16, 4096});
        ASSERT_TRUE(doc);
        ASSERT_EQ(Rows(*doc), 401);
        FileSplitInfo info = Info(*doc, kSplitByRows, {2, 401}, size, "w" + std::to_string(size) + "-%PN.csv");
        info.repeatFirst = 1;
        info.repeatCount = 1;
        const SplitEnd result = RunOn(*doc, info);
        ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
        ASSERT_EQ(result.partPaths.size(), static_cast<size_t>((400 + size - 1) / size));
        ExpectPartsAreRows(result.partPaths, file.rows, static_cast<size_t>(size));
    }
}

// Every row of a part ends in the document's line ending (the file's first), whatever it ended in
// within the source; a line break inside quotes stays as it is.
TEST_F(SplitEquallyTest, PartsByRowsEndEveryRowInTheDocumentsLineEnding)
{
    struct Case {
        const char* name;
        std::string source;
        IntRange range;
        int32_t size;
        int32_t repeat;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {"CR LF first, then LF, CR and a last row without one",
         "h,i\r\n1,a\n2,b\r3,c\r\n4,d\n5,e",
         {2, 6},
         2,
         1,
         {"h,i\r\n1,a\r\n2,b\r\n", "h,i\r\n3,c\r\n4,d\r\n", "h,i\r\n5,e\r\n"}},
        {"LF first, then CR LF", "h\n1\r\n2\r\n3\n", {1, 4}, 3, 0, {"h\n1\n2\n", "3\n"}},
        {"CR first, an empty row and a quoted CR LF",
         "h,i\r\"x\r\ny\",1\r\n\n2,b\r",
         {1, 4},
         4,
         0,
         {"h,i\r\"x\r\ny\",1\r\r2,b\r"}},
    };
    for (const Case& c : cases) {
        for (const uint32_t block : {8u, 16u, 1u << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
            auto doc = OpenScanned(c.source, ReadSizes{block, 4096});
            ASSERT_TRUE(doc);
            FileSplitInfo info = Info(*doc, kSplitByRows, c.range, c.size, "e" + std::to_string(block) + "-%PN.csv");
            if (c.repeat > 0) {
                info.repeatFirst = 1;
                info.repeatCount = c.repeat;
            }
            const SplitEnd result = RunOn(*doc, info);
            ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
            ASSERT_EQ(result.partPaths.size(), c.parts.size());
            for (size_t i = 0; i < c.parts.size(); ++i) {
                EXPECT_EQ(ReadFileBytes(result.partPaths[i]), c.parts[i]) << "part " << i + 1;
            }
        }
    }
}

TEST_F(SplitEquallyTest, ColumnsWithARepeatedBlockKeepEveryRow)
{
    auto doc = OpenScanned("a,b,c,d,e\n1,2,3,4,5\n\"q,1\",b2,,d2,e2\n");
    ASSERT_TRUE(doc);
    FileSplitInfo info = Info(*doc, kSplitByColumns, {2, 5}, 2, "c%PN.csv");
    info.repeatFirst = 1;
    info.repeatCount = 1;
    const SplitEnd result = RunOn(*doc, info);
    ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
    ASSERT_EQ(result.partPaths.size(), 2u);
    EXPECT_EQ(ReadFileBytes(dir.File("c1.csv")), "a,b,c\n1,2,3\n\"q,1\",b2,\n");
    EXPECT_EQ(ReadFileBytes(dir.File("c2.csv")), "a,d,e\n1,4,5\n\"q,1\",d2,e2\n");
}

TEST_F(SplitEquallyTest, EmptyRowsAndEmptyCellsKeepPartsAligned)
{
    // Row 3 is empty and column 2 is empty in rows 2 and 4: every part keeps a line for every row.
    auto doc = OpenScanned("a,b,c\n1,,3\n\n4,,6\n7,8,9\n", ReadSizes{8, 4096});
    ASSERT_TRUE(doc);
    FileSplitInfo byColumns = Info(*doc, kSplitByColumns, {1, 3}, 1, "col%PN.csv");
    SplitEnd result = RunOn(*doc, byColumns);
    ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
    EXPECT_EQ(ReadFileBytes(dir.File("col1.csv")), "a\n1\n\n4\n7\n");
    EXPECT_EQ(ReadFileBytes(dir.File("col2.csv")), "b\n\n\n\n8\n");
    EXPECT_EQ(ReadFileBytes(dir.File("col3.csv")), "c\n3\n\n6\n9\n");

    // With a repeated column a part's empty row is still an empty line, not a separator.
    FileSplitInfo pairs = Info(*doc, kSplitByColumns, {2, 3}, 1, "pair%PN.csv");
    pairs.repeatFirst = 1;
    pairs.repeatCount = 1;
    result = RunOn(*doc, pairs);
    ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
    EXPECT_EQ(ReadFileBytes(dir.File("pair1.csv")), "a,b\n1,\n\n4,\n7,8\n");
    EXPECT_EQ(ReadFileBytes(dir.File("pair2.csv")), "a,c\n1,3\n\n4,6\n7,9\n");

    FileSplitInfo byRows = Info(*doc, kSplitByRows, {1, 5}, 3, "row%PN.csv");
    result = RunOn(*doc, byRows);
    ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
    EXPECT_EQ(ReadFileBytes(dir.File("row1.csv")), "a,b,c\n1,,3\n\n");
    EXPECT_EQ(ReadFileBytes(dir.File("row2.csv")), "4,,6\n7,8,9\n");
}

// A fixed-width file whose rows are shorter than the full width, shorter than the first column, longer
// than the last width, or empty: a part by rows holds every row's bytes as they stand, a part by columns
// each of its columns at its own width, the part of the last column the text past the last width too.
TEST_F(SplitEquallyTest, FixedWidthPartsKeepEveryRowsBytes)
{
    const std::string rows[] = {"ab12345xyz", "c", "de1", "fg123456789EXTRA", "", "hi12"};
    std::string bytes;
    for (const std::string& row : rows) {
        bytes += row + "\n";
    }
    // Small segments put the rows of a part in several of them.
    auto doc = OpenScanned(bytes, ReadSizes{16, 4096}, "fixed.txt");
    ASSERT_TRUE(doc);
    const CParsingRule fixed(true, kTypeNameFixedWidths, "2,5,3", "*", 0, kNoQualifier, 0, 0);
    ASSERT_EQ(testutil::Answered(AssignParsingRule(*doc, fixed)), 3) << boxes.LastText();
    WaitForScanThread(*doc);
    ScanToEnd(*doc);
    struct Case {
        const char* name;
        int32_t direction;
        IntRange range;
        int32_t size;
        int32_t block;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"rows", kSplitByRows, {1, 6}, 4, 0, {"ab12345xyz\nc\nde1\nfg123456789EXTRA\n", "\nhi12\n"}},
        {"rows under a header",
         kSplitByRows,
         {2, 6},
         3,
         1,
         {"ab12345xyz\nc\nde1\nfg123456789EXTRA\n", "ab12345xyz\n\nhi12\n"}},
        {"columns",
         kSplitByColumns,
         {1, 3},
         2,
         0,
         {"ab12345\nc      \nde1    \nfg12345\n\nhi12   \n", "xyz\n\n\n6789EXTRA\n\n\n"}},
        {"columns beside the first",
         kSplitByColumns,
         {2, 3},
         1,
         1,
         {"ab12345\nc      \nde1    \nfg12345\n\nhi12   \n", "abxyz\nc    \nde   \nfg6789EXTRA\n\nhi   \n"}},
    };
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sub = "case" + std::to_string(++folder);
        ASSERT_EQ(::mkdir(dir.File(sub).c_str(), 0700), 0);
        FileSplitInfo info = Info(*doc, c.direction, c.range, c.size, sub + "/part%PN.txt");
        info.repeatFirst = c.block > 0 ? 1 : 0;
        info.repeatCount = c.block;
        const SplitEnd result = RunOn(*doc, info);
        ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
        ASSERT_EQ(result.partPaths.size(), c.parts.size());
        for (size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(ReadFileBytes(result.partPaths[i]), c.parts[i]) << "part " << i + 1;
        }
    }
}

TEST_F(SplitEquallyTest, ManyColumnPartsOverManyChunksMatchTheirColumns)
{
    // More parts than are held open at once, over many small segments: every part holds its column of
    // every row, and each part's index covers its rows.
    std::string bytes;
    for (int r = 1; r <= 300; ++r) {
        for (int c = 1; c <= 40; ++c) {
            bytes += (c > 1 ? "," : "") + std::to_string(r * 100 + c);
        }
        bytes += "\n";
    }
    auto doc = OpenScanned(bytes, ReadSizes{1024, 8192});
    ASSERT_TRUE(doc);
    FileSplitInfo info = Info(*doc, kSplitByColumns, {1, 40}, 2, "w%PN.csv");
    const SplitEnd result = RunOn(*doc, info);
    ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
    ASSERT_EQ(result.partPaths.size(), 20u);
    for (int part : {1, 16, 17, 20}) {
        std::string expected;
        for (int r = 1; r <= 300; ++r) {
            expected += std::to_string(r * 100 + 2 * part - 1) + "," + std::to_string(r * 100 + 2 * part) + "\n";
        }
        EXPECT_EQ(ReadFileBytes(dir.File("w" + std::to_string(part) + ".csv")), expected) << part;
    }
}

TEST_F(SplitEquallyTest, PartNamesFollowStartDigitsAndTheFolder)
{
    struct Case {
        int32_t start;
        int32_t digits;
        int64_t index;
        const char* templ;
        const char* expected;
    };
    const Case cases[] = {
        {0, 1, 0, "/o/p%PN.csv", "/o/p0.csv"},
        {0, 1, 2, "/o/p%PN.csv", "/o/p2.csv"},
        {1, 1, 11, "/o/p%PN.csv", "/o/p12.csv"},  // more digits than asked: written in full
        {995, 4, 9, "/o/p%PN.csv", "/o/p1004.csv"},
        {7, 3, 0, "/o%PN/p%PN.csv", "/o007/p007.csv"},             // the folder's placeholder too
        {2000000000, 10, 200000000, "/o/p%PN", "/o/p2200000000"},  // past 32 bits
    };
    for (const Case& c : cases) {
        FileSplitInfo info;
        info.startNumber = c.start;
        info.digits = c.digits;
        info.partPathTemplate = c.templ;
        EXPECT_EQ(SplitPartPath(info, c.index), c.expected) << c.templ << " " << c.index;
    }
}

TEST_F(SplitEquallyTest, PartInAFolderNamedByTheNumberIsWritten)
{
    auto doc = OpenScanned(TenRows());
    ASSERT_TRUE(doc);
    ASSERT_EQ(::mkdir(dir.File("out1").c_str(), 0700), 0);
    FileSplitInfo info = Info(*doc, kSplitByRows, {1, 10}, 10, "out%PN/part%PN.csv");
    const SplitEnd result = RunOn(*doc, info);
    ASSERT_EQ(result.status, OutcomeKind::Completed) << result.message;
    EXPECT_EQ(ReadFileBytes(dir.File("out1/part1.csv")), TenRows());
}

// The sync of the part numbered `failingPart` (1-based, counted in the order the parts are synced) fails.
class FailingPartSync : public platform::ReplacingFileCalls {
public:
    explicit FailingPartSync(int failingPart) : failingPart_(failingPart) {}
    int Sync(int fd) override
    {
        if (++syncs_ == failingPart_) {
            errno = EIO;
            return -1;
        }
        return ReplacingFileCalls::Sync(fd);
    }

private:
    int failingPart_;
    int syncs_ = 0;
};

TEST_F(SplitEquallyTest, APartThatFailsLeavesTheFirstPartsInPlaceAndNothingElse)
{
    // Rows "rN,xN" of 6 to 8 bytes: in parts of 3, parts 1 and 2 hold 18 bytes each. Forty parts of one
    // row are more than wait to be put in place at once.
    struct Case {
        const char* what;
        int rows;
        int size;
        size_t diskBytes;  // what the disk takes (0: no limit)
        int failingSync;   // the part whose sync fails (0: none)
        int kept;          // the first parts left in place
    };
    const Case cases[] = {
        {"the disk fills in part 3", 10, 3, 36, 0, 2},
        {"the disk fills in part 1", 10, 3, 10, 0, 0},
        {"part 2's sync fails", 10, 3, 0, 2, 1},
        {"the last part's sync fails", 10, 3, 0, 4, 3},
        {"part 2's sync fails with many parts written after it", 40, 1, 0, 2, 1},
        {"the disk fills in part 30 of 40", 40, 1, 6 * 9 + 8 * 20, 0, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::ScopedTempDir out;
        ASSERT_TRUE(out.Valid());
        std::vector<std::string> rows;
        std::string bytes;
        for (int r = 1; r <= c.rows; ++r) {
            rows.push_back("r" + std::to_string(r) + ",x" + std::to_string(r) + "\n");
            bytes += rows.back();
        }
        auto doc = OpenScanned(bytes);
        ASSERT_TRUE(doc);
        FileSplitInfo info = Info(*doc, kSplitByRows, {1, c.rows}, c.size, "x");
        info.partPathTemplate = out.File("p%PN.csv");
        testutil::FullDisk fullDisk(c.diskBytes);
        FailingPartSync failingSync(c.failingSync);
        platform::ReplacingFileCalls* calls = c.diskBytes > 0 ? static_cast<platform::ReplacingFileCalls*>(&fullDisk)
                                                              : &failingSync;
        RowSource source(doc->ReadView());
        testutil::StandaloneContext run(*doc, shell.settings, false, calls);
        run.context.SetThreads(1);  // the scripted calls count in the order of one thread
        const Outcome outcome = SplitEquallyRun(testutil::Launched(info, *doc), source, run.context);
        EXPECT_EQ(outcome.kind, OutcomeKind::Failed);
        const auto* report = dynamic_cast<const SplitReport*>(outcome.report.get());
        ASSERT_NE(report, nullptr);
        std::vector<std::string> expectedNames;
        for (int part = 1; part <= c.kept; ++part) {
            expectedNames.push_back("p" + std::to_string(part) + ".csv");
        }
        std::vector<std::string> named;
        for (const std::string& path : report->partPaths) {
            named.push_back(path.substr(path.rfind('/') + 1));
        }
        EXPECT_EQ(named, expectedNames);
        std::vector<std::string> present;
        for (const auto& entry : std::filesystem::directory_iterator(out.Path())) {
            present.push_back(entry.path().filename().string());
        }
        std::sort(present.begin(), present.end());
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(present, expectedNames) << "no other part and no temporary file";
        for (int part = 0; part < c.kept; ++part) {
            std::string expected;
            for (int r = part * c.size; r < std::min(c.rows, (part + 1) * c.size); ++r) {
                expected += rows[static_cast<size_t>(r)];
            }
            EXPECT_EQ(ReadFileBytes(out.File("p" + std::to_string(part + 1) + ".csv")), expected) << part + 1;
        }
    }
}

// Runs `change` on the file at `path` until its change time has moved: two changes within one tick of the
// file system's clock keep the same time, and another program's later change would not.
void UntilTheChangeTimeMoves(const std::string& path, const std::function<void()>& change)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    for (int n = 0;; ++n) {
        change();
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) {
            return;
        }
        ASSERT_LT(n, 5000) << "the change time does not move";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Another program at the split's commit seam: `first` runs as part 1's commit is about to check the source
// (its sync), `second` once part 1 is in place (its rename).
class ChangesAtTheFirstCommit : public platform::ReplacingFileCalls {
public:
    ChangesAtTheFirstCommit(std::function<void()> first, std::function<void()> second)
        : first_(std::move(first)), second_(std::move(second))
    {
    }
    int Sync(int fd) override
    {
        if (syncs_++ == 0 && first_) {
            first_();
        }
        return ReplacingFileCalls::Sync(fd);
    }
    int Rename(const char* from, const char* to) override
    {
        const int renamed = ReplacingFileCalls::Rename(from, to);
        if (renames_++ == 0 && second_) {
            second_();
        }
        return renamed;
    }

private:
    std::function<void()> first_;
    std::function<void()> second_;
    int syncs_ = 0;  // the worker's alone: parts are put in place there
    int renames_ = 0;
};

// Two changes by another program while a split by rows puts its parts in place: first one that leaves
// every indexed byte where it was (a chmod, a touch, rows appended), then a rewrite in place of one row,
// at the same size with the modification time put back, in a part already in place or in one still to
// be written. Parts by rows go out as ranges of the source that no check reads: the split must fail, or
// put every part of one version of the file in place. A change of the status alone is no change: the
// split completes with every part as the file was.
TEST_F(SplitEquallyTest, ASourceChangedTwiceWhileThePartsGoInPlaceGivesPartsOfOneVersion)
{
    constexpr int kRows = 400;
    constexpr int kPartRows = 20;  // 20 parts: more than wait to be put in place at once
    std::string bytes;
    for (int r = 1; r <= kRows; ++r) {
        bytes += "row" + std::to_string(r) + ",value" + std::to_string(r) + "\n";
    }
    const auto rowStart = [&bytes](int row) {
        size_t at = 0;
        for (int r = 1; r < row; ++r) {
            at = bytes.find('\n', at) + 1;
        }
        return at;
    };
    // What each part holds when split from `from`.
    const auto partsOf = [&](const std::string& from) {
        std::vector<std::string> parts;
        for (int first = 1; first <= kRows; first += kPartRows) {
            const size_t begin = rowStart(first);
            const size_t end = first + kPartRows > kRows ? from.size() : rowStart(first + kPartRows);
            parts.push_back(from.substr(begin, end - begin));
        }
        return parts;
    };
    struct FirstChange {
        const char* name;
        std::function<void(const std::string&, int)> apply;  // the path, the attempt
    };
    const FirstChange firstChanges[] = {
        {"chmod",
         [](const std::string& path, int n) { ASSERT_EQ(::chmod(path.c_str(), n % 2 == 0 ? 0640 : 0600), 0); }},
        {"touch", [](const std::string& path, int) { ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0); }},
        {"rows appended",
         [](const std::string& path, int n) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
             ASSERT_GE(fd, 0);
             const std::string row = "added" + std::to_string(n) + ",x\n";
             ASSERT_EQ(::write(fd, row.data(), row.size()), static_cast<ssize_t>(row.size()));
             ::close(fd);
         }},
    };
    // The rows rewritten (none: the status change alone): one in part 1, already in place, or in part 3,
    // written and waiting, and one in part 19, written after the rewrite.
    const std::vector<std::vector<int>> rewrites = {{}, {5, 370}, {45, 370}};
    for (const FirstChange& firstChange : firstChanges) {
        for (const std::vector<int>& rewrittenRows : rewrites) {
            for (const int32_t threads : {1, 3}) {
                const std::string rowsText = rewrittenRows.empty() ? std::string("no rows")
                                                                   : "rows " + std::to_string(rewrittenRows[0]) +
                                                                         " and " + std::to_string(rewrittenRows[1]);
                SCOPED_TRACE(std::string(firstChange.name) + ", " + rowsText + ", " + std::to_string(threads) +
                             " threads");
                testutil::ScopedTempDir out;
                ASSERT_TRUE(out.Valid());
                auto doc = OpenScanned(bytes, ReadSizes{64, 4096}, "twice.csv");
                ASSERT_TRUE(doc);
                const std::string path = doc->mainFile.Path();
                std::string rewritten = bytes;
                for (const int row : rewrittenRows) {
                    rewritten[rowStart(row) + 1] = 'X';  // the "o" of "row"
                }
                int attempt = 0;
                const auto first = [&] { UntilTheChangeTimeMoves(path, [&] { firstChange.apply(path, attempt++); }); };
                const auto second = [&] {
                    if (rewrittenRows.empty()) {
                        return;
                    }
                    UntilTheChangeTimeMoves(path, [&] {
                        struct stat before {};
                        ASSERT_EQ(::stat(path.c_str(), &before), 0);
                        const int fd = ::open(path.c_str(), O_WRONLY);
                        ASSERT_GE(fd, 0);
                        for (const int row : rewrittenRows) {
                            ASSERT_EQ(::pwrite(fd, "X", 1, static_cast<off_t>(rowStart(row) + 1)), 1);
                        }
                        const struct timespec times[2] = {before.st_atim, before.st_mtim};
                        ASSERT_EQ(::futimens(fd, times), 0);
                        ::close(fd);
                    });
                };
                ChangesAtTheFirstCommit calls(first, second);
                FileSplitInfo info = Info(*doc, kSplitByRows, {1, kRows}, kPartRows, "x");
                info.partPathTemplate = out.File("p%PN.csv");
                RowSource source(doc->ReadView());
                testutil::StandaloneContext run(*doc, shell.settings, false, &calls);
                run.context.SetThreads(threads);
                const Outcome outcome = SplitEquallyRun(testutil::Launched(info, *doc), source, run.context);
                const auto* report = dynamic_cast<const SplitReport*>(outcome.report.get());
                ASSERT_NE(report, nullptr);
                const std::vector<std::string> before = partsOf(bytes);
                const std::vector<std::string> after = partsOf(rewritten);
                bool allBefore = true;
                bool allAfter = true;
                for (size_t part = 0; part < report->partPaths.size(); ++part) {
                    const std::string held = ReadFileBytes(report->partPaths[part]);
                    allBefore = allBefore && held == before[part];
                    allAfter = allAfter && held == after[part];
                }
                EXPECT_TRUE(allBefore || allAfter) << "the parts in place mix two versions of the source";
                if (rewrittenRows.empty()) {
                    EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
                    EXPECT_TRUE(allBefore);
                }
                if (outcome.kind == OutcomeKind::Completed) {
                    EXPECT_EQ(report->partPaths.size(), before.size());
                } else {
                    EXPECT_EQ(outcome.kind, OutcomeKind::Failed);
                    EXPECT_FALSE(outcome.text.empty());
                }
            }
        }
    }
}

TEST_F(SplitEquallyTest, APartThatCannotBeMadeKeepsThePartsBeforeItAtAnyThreadCount)
{
    // Twelve parts of one row, each in a folder of its own; part 5's folder is missing. Parts written
    // on other threads beside it, before and after, are no matter: parts 1 to 4 are kept, nothing else.
    std::string bytes;
    for (int r = 1; r <= 12; ++r) {
        bytes += "row" + std::to_string(r) + ",x\n";
    }
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        testutil::ScopedTempDir out;
        ASSERT_TRUE(out.Valid());
        for (int part = 1; part <= 12; ++part) {
            if (part != 5) {
                ASSERT_EQ(::mkdir(out.File("d" + std::to_string(part)).c_str(), 0700), 0);
            }
        }
        auto doc = OpenScanned(bytes);
        ASSERT_TRUE(doc);
        FileSplitInfo info = Info(*doc, kSplitByRows, {1, 12}, 1, "x");
        info.partPathTemplate = out.File("d%PN/p.csv");
        RowSource source(doc->ReadView());
        testutil::StandaloneContext run(*doc, shell.settings);
        run.context.SetThreads(threads);
        const Outcome outcome = SplitEquallyRun(testutil::Launched(info, *doc), source, run.context);
        EXPECT_EQ(outcome.kind, OutcomeKind::Failed);
        const auto* report = dynamic_cast<const SplitReport*>(outcome.report.get());
        ASSERT_NE(report, nullptr);
        std::vector<std::string> expected;
        for (int part = 1; part <= 4; ++part) {
            expected.push_back(out.File("d" + std::to_string(part) + "/p.csv"));
            EXPECT_EQ(ReadFileBytes(expected.back()), "row" + std::to_string(part) + ",x\n");
        }
        EXPECT_EQ(report->partPaths, expected);
        for (int part = 6; part <= 12; ++part) {
            const std::filesystem::path folder(out.File("d" + std::to_string(part)));
            EXPECT_TRUE(std::filesystem::is_empty(folder)) << folder;
        }
    }
}

TEST_F(SplitEquallyTest, TemplateThatNamesTheSourceIsRefusedBeforeAnyPart)
{
    // Part 2 of "data%PN.csv" is the source itself: writing part 1 first would already be allowed, and
    // part 2 would truncate the file still being read.
    const std::string bytes = TenRows();
    auto doc = Open(Make(bytes, "data2.csv"));
    ASSERT_TRUE(doc);
    ScanToEnd(*doc);
    FileSplitInfo info = Info(*doc, kSplitByRows, {1, 10}, 3, "data%PN.csv");
    const SplitEnd result = RunOn(*doc, info);
    EXPECT_EQ(result.status, OutcomeKind::Failed);
    EXPECT_NE(result.message.find("data2.csv"), std::string::npos) << result.message;
    EXPECT_TRUE(result.partPaths.empty());
    EXPECT_FALSE(platform::Exists(dir.File("data1.csv")));  // refused before the first part
    EXPECT_EQ(ReadFileBytes(dir.File("data2.csv")), bytes);
}

TEST_F(SplitEquallyTest, RangesThatHoldNothingOrPassTheEndFail)
{
    auto doc = OpenScanned(TenRows());
    ASSERT_TRUE(doc);
    struct Case {
        int32_t direction;
        IntRange range;
        int32_t size;
    };
    for (const Case& c : {Case{kSplitByRows, {0, 0}, 3}, Case{kSplitByRows, {1, 11}, 3},
                          Case{kSplitByColumns, {1, 3}, 1}, Case{kSplitByRows, {1, 10}, 0}, Case{0, {1, 10}, 3}}) {
        FileSplitInfo info = Info(*doc, c.direction, c.range, c.size, "none%PN.csv");
        const SplitEnd result = RunOn(*doc, info);
        EXPECT_EQ(result.status, OutcomeKind::Failed) << c.range.first << ".." << c.range.last;
        EXPECT_FALSE(platform::Exists(dir.File("none1.csv")));
    }
}

}  // namespace

// What the run writes comes from what its launch took of the document on the UI thread: a line ending
// the UI thread sets on the document after the launch does not reach the parts written on the worker.
TEST_F(SplitEquallyTest, PartsKeepTheLineEndingTheLaunchFound)
{
    auto doc = OpenScanned(TenRows());
    ASSERT_TRUE(doc);
    FileSplitInfo info = Info(*doc, kSplitByRows, {1, 10}, 5, "part%PN.csv");
    testutil::Launched(info, *doc);
    doc->lineEnding = "\r\n";
    RowSource rows(doc->ReadView());
    testutil::StandaloneContext run(*doc, shell.settings);
    const Outcome outcome = SplitEquallyRun(info, rows, run.context);
    ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
    EXPECT_EQ(ReadFileBytes(dir.File("part1.csv")), "r1,x1\nr2,x2\nr3,x3\nr4,x4\nr5,x5\n");
}
