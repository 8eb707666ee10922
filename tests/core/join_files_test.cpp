// Join Files over files on disk: vertical and horizontal joins with leading rows or columns left out,
// file names as a first cell, empty lines, last rows without a line end, outputs that are inputs,
// cancel and failed writes leaving "Join failed.", and the rule comparison of Join Files Currently Open.
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <gtest/gtest.h>

#include "open_test_support.h"
#include "operations/join_files.h"
#include "platform/replacing_file.h"

namespace {

using testutil::ReadFileBytes;
using testutil::WriteBytes;

// The comma rule every request uses unless a test sets another.
const CParsingRule kComma(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));

class JoinFilesTest : public ::testing::Test {
protected:
    // Writes each named file into the temporary folder and records its byte size. The target is
    // filled beforehand, so a test can tell whether the run replaced it.
    JoinFilesInfo Request(const std::vector<std::pair<std::string, std::string>>& files, int32_t mode)
    {
        JoinFilesInfo request;
        for (const auto& [name, bytes] : files) {
            WriteBytes(dir.File(name), bytes);
            auto input = std::make_unique<CFileToJoinInfo>();
            input->path = dir.File(name);
            input->size = static_cast<int64_t>(bytes.size());
            request.files.push_back(std::move(input));
        }
        request.targetPath = dir.File("out.csv");
        WriteBytes(request.targetPath, "Join in progress ...");
        request.mode = mode;
        request.rule = kComma;
        return request;
    }

    testutil::ScopedTempDir dir;
};

// One join. `skip` gives the leading rows (vertical) or columns (horizontal) left out of each
// file, and `keepFirst` keeps them for the first file. `rows` is the expected resultRows, and
// `leftOut` is what JoinLeftRowsOut should report.
struct FilesCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int32_t mode;
    int32_t skip = 0;
    bool keepFirst = false;
    bool addName = false;
    std::string output;
    int64_t rows;
    bool leftOut = false;
};

TEST_F(JoinFilesTest, JoinsWriteTheExpectedRows)
{
    const std::vector<FilesCase> cases = {
        {"vertical, first header kept", {{"a.csv", "h,i\n1,2\n"}, {"b.csv", "h,i\n3,4\n"}}, kJoinVertically, 1,
         true, false, "h,i\n1,2\n3,4\n", 3},
        {"vertical, a last row without line end gets one", {{"a.csv", "1\r\n2"}, {"b.csv", "3\r\n"}},
         kJoinVertically, 0, false, false, "1\r\n2\r\n3\r\n", 3},
        {"vertical with file names, a comma in a name kept in one cell",
         {{"a.csv", "1\n"}, {"x,y.csv", "2\n3\n"}}, kJoinVertically, 0, false, true,
         "a.csv,1\n\"x,y.csv\",2\n\"x,y.csv\",3\n", 3},
        {"vertical, a quoted line break stays in its row", {{"a.csv", "\"p\nq\",1\n"}, {"b.csv", "2\n"}},
         kJoinVertically, 0, false, false, "\"p\nq\",1\n2\n", 2},
        {"horizontal 5, 3 and 4 rows", {{"a.csv", "a1\na2\na3\na4\na5\n"}, {"b.csv", "b1\nb2\nb3\n"},
          {"c.csv", "c1\nc2\nc3\nc4\n"}}, kJoinHorizontally, 0, false, false, "a1,b1,c1\na2,b2,c2\na3,b3,c3\n", 3,
         true},
        {"horizontal, the first file shortest still leaves rows out", {{"a.csv", "a1\n"}, {"b.csv", "b1\nb2\n"}},
         kJoinHorizontally, 0, false, false, "a1,b1\n", 1, true},
        {"horizontal, equal rows leave nothing out", {{"a.csv", "a1\na2"}, {"b.csv", "b1\nb2\n"}},
         kJoinHorizontally, 0, false, false, "a1,b1\na2,b2\n", 2, false},
        {"horizontal, an empty line takes its turn", {{"a.csv", "a1\n\na3\n"}, {"b.csv", "b1\nb2\nb3\n"}},
         kJoinHorizontally, 0, false, false, "a1,b1\n,b2\na3,b3\n", 3, false},
        {"horizontal, leading columns cut, the opening quote kept",
         {{"a.csv", "k,l,a\n"}, {"b.csv", "k,l,\"b,c\"\n"}}, kJoinHorizontally, 2, true, false,
         "k,l,a,\"b,c\"\n", 1, false},
    };
    for (const FilesCase& c : cases) {
        JoinFilesInfo request = Request(c.files, c.mode);
        request.skipLeading = c.skip;
        request.keepFirstLeading = c.keepFirst;
        request.addFileName = c.addName;
        RunControl control;
        const RunResult result = RunJoinFiles(request, control);
        ASSERT_EQ(result.status, RunStatus::kCompleted) << c.name << ": " << request.message;
        EXPECT_EQ(ReadFileBytes(request.targetPath), c.output) << c.name;
        EXPECT_EQ(request.resultRows, c.rows) << c.name;
        EXPECT_EQ(JoinLeftRowsOut(request), c.leftOut) << c.name;
        // The result index segments must cover exactly the rows written.
        int64_t indexed = 0;
        for (const CSegmentOffset& s : request.resultIndex) {
            indexed += s.lastRow - s.firstRow + 1;
        }
        EXPECT_EQ(indexed, c.rows) << c.name;
    }
}

// The default rule does not split cells, so a horizontal join puts the rows one after the other
// with no separator: "x" and "y" give "xy".
TEST_F(JoinFilesTest, NotSplittingRuleGluesRowsTogether)
{
    JoinFilesInfo request = Request({{"a.txt", "x\n"}, {"b.txt", "y\n"}}, kJoinHorizontally);
    request.rule = CParsingRule();
    RunControl control;
    ASSERT_EQ(RunJoinFiles(request, control).status, RunStatus::kCompleted) << request.message;
    EXPECT_EQ(ReadFileBytes(request.targetPath), "xy\n");
}

// Row 2 of b.csv has one cell, so nothing follows the one column to cut. The message names the
// file and the line, and the target is left holding kJoinFailedText.
TEST_F(JoinFilesTest, AMissingColumnToCutFailsNamingTheRow)
{
    JoinFilesInfo request = Request({{"a.csv", "1,2\n3,4\n"}, {"b.csv", "5,6\n7\n"}}, kJoinHorizontally);
    request.skipLeading = 1;
    RunControl control;
    EXPECT_EQ(RunJoinFiles(request, control).status, RunStatus::kFailed);
    EXPECT_EQ(request.message, "Failed to find start of line after specified prefix size.\nFile: " +
                                   dir.File("b.csv") + ", line: 2");
    EXPECT_EQ(ReadFileBytes(request.targetPath), kJoinFailedText);
}

TEST_F(JoinFilesTest, AnInputAsOutputIsRefusedBeforeWriting)
{
    JoinFilesInfo request = Request({{"a.csv", "1\n"}, {"b.csv", "2\n"}}, kJoinVertically);
    ASSERT_EQ(::symlink(dir.File("b.csv").c_str(), dir.File("link.csv").c_str()), 0);
    // The same input named three ways: its own path, a path through "./", and a symbolic link.
    // Each is refused, and neither input changes.
    for (const std::string& target : {dir.File("a.csv"), dir.Path() + "/./b.csv", dir.File("link.csv")}) {
        request.targetPath = target;
        RunControl control;
        EXPECT_EQ(RunJoinFiles(request, control).status, RunStatus::kFailed) << target;
        EXPECT_EQ(ReadFileBytes(dir.File("a.csv")), "1\n") << target;
        EXPECT_EQ(ReadFileBytes(dir.File("b.csv")), "2\n") << target;
    }
}

// Every write fails as on a full disk, leaving errno set to ENOSPC.
class FailingWrites : public platform::ReplacingFileCalls {
public:
    ssize_t Write(int, const void*, size_t) override
    {
        errno = ENOSPC;
        return -1;
    }
};

TEST_F(JoinFilesTest, CancelOrAFailedWriteLeavesJoinFailed)
{
    for (const int32_t mode : {kJoinVertically, kJoinHorizontally}) {
        JoinFilesInfo request = Request({{"a.csv", "1\n"}, {"b.csv", "2\n"}}, mode);
        // With the stop flag already set, the run is cancelled in both modes, and the target still
        // ends up holding the failure text.
        std::atomic<bool> stop{true};
        RunControl control;
        control.stop = &stop;
        EXPECT_EQ(RunJoinFiles(request, control).status, RunStatus::kCancelled) << mode;
        EXPECT_EQ(request.message, "Join canceled by user.");
        EXPECT_EQ(ReadFileBytes(request.targetPath), kJoinFailedText) << mode;
    }
    JoinFilesInfo request = Request({{"a.csv", "1\n"}, {"b.csv", "2\n"}}, kJoinVertically);
    FailingWrites failing;
    RunControl control;
    // A failing write must produce a message and must not leave the joined text in the target.
    control.fileCalls = &failing;
    EXPECT_EQ(RunJoinFiles(request, control).status, RunStatus::kFailed);
    EXPECT_FALSE(request.message.empty());
    EXPECT_NE(ReadFileBytes(request.targetPath), "1\n2\n");
}

TEST_F(JoinFilesTest, RulesCompareForJoiningOpenFiles)
{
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
    // Cases with different widths are accepted only when their third values match, and then only
    // for joining side by side.
    const std::vector<RuleCase> cases = {
        {"same separator", {kComma, 2, 5}, {kComma, 3, 9}, true, false},
        {"other separator", {kComma, 2, 5}, {semicolon, 2, 5}, false, false},
        {"separator against widths", {kComma, 2, 5}, {fixed34, 2, 5}, false, false},
        {"same widths", {fixed34, 2, 5}, {fixed34, 2, 9}, true, false},
        {"other widths, equal rows: side by side only", {fixed34, 2, 5}, {fixed2, 1, 5}, true, true},
        {"other widths, other rows", {fixed34, 2, 5}, {fixed2, 1, 6}, false, false},
    };
    for (const RuleCase& c : cases) {
        bool horizontalOnly = false;
        EXPECT_EQ(HaveSameParsingRule(c.a, c.b, &horizontalOnly), c.same) << c.name;
        EXPECT_EQ(horizontalOnly, c.horizontalOnly) << c.name;
    }
    // The widths are put one after the other only when the files go side by side.
    const std::vector<JoinRuleInput> inputs = {{fixed34, 2, 5}, {fixed2, 1, 5}};
    // Side by side, the widths of each file are joined in order, so "3,4" and "2" give "3,4,2".
    // One under the other keeps the first file's widths.
    EXPECT_EQ(JoinedRule(inputs, kJoinHorizontally).delimiter, "3,4,2");
    EXPECT_EQ(JoinedRule(inputs, kJoinVertically).delimiter, "3,4");
}

}  // namespace
