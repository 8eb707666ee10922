// Result-file name checks on real files in a private temporary folder, with scripted answers.
#include "dialogs/result_file_names.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The flags every refusal in these tests must carry: a warning icon and only an OK button.
constexpr unsigned kWarning = platform::MB_OK | platform::MB_ICONWARNING;

class ResultFileNames : public ::testing::Test {
protected:
    // mkdtemp fills in the six X's of the pattern in place, so it needs the string's writable
    // buffer. ASSERT here stops the test if no folder could be made. The two source files are
    // written so that they exist on disk when the checks run.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vantrel-names-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        data = root + "/data";
        fs::create_directory(data);
        source = data + "/big.csv";
        second = data + "/other.csv";
        std::ofstream(source) << "a,b\n";
        std::ofstream(second) << "c,d\n";
    }
    // Removes the whole folder, including any links a test created.
    void TearDown() override { fs::remove_all(root); }

    // Runs the check and returns the one message shown ("" when none).
    std::string Check(std::string& name, const std::vector<std::string>& sources, bool expected, int answer = 0)
    {
        // The box is cleared so that LastText can only come from this check. An answer is queued
        // only when a Yes/No question is expected. The name is taken by reference because a
        // successful check may rewrite it into a full path.
        box.Clear();
        if (answer != 0) {
            box.PushAnswer(answer);
        }
        EXPECT_EQ(CheckResultFileNames(name, sources, box), expected) << name;
        return box.LastText();
    }

    std::string root, data, source, second;
    platform::ScriptedMessageBox box;
};

// The bare name joins the folder of the first source. The second source, which does not exist,
// plays no part.
TEST_F(ResultFileNames, BareNameTakesTheFolderOfTheFirstSource)
{
    std::string name = "report.csv";
    EXPECT_EQ(Check(name, {source, root + "/elsewhere.csv"}, true), "");
    EXPECT_EQ(name, data + "/report.csv");
}

// Refused are relative paths with folders, "." and ".." parts, missing folders, a folder itself,
// and any name that reaches a source file. "big.csv" resolves into the source's folder, and "//"
// still names the same file. The wording changes when there are several sources.
TEST_F(ResultFileNames, RefusalsWithTheirMessages)
{
    const std::string invalid = "Invalid file path.";
    struct Case {
        std::string name;
        std::vector<std::string> sources;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", {source}, "Please specify a file name for the result file."},
        {"report.csv", {}, "Please specify a file name with full path."},
        {"data/report.csv", {source}, invalid},
        {data + "/../report.csv", {source}, invalid},
        {data + "/./report.csv", {source}, invalid},
        {root + "/missing/report.csv", {source}, invalid},
        {"report.csv", {root + "/missing/big.csv"}, invalid},
        {data, {source}, invalid},
        {data + "/", {source}, invalid},
        {"..", {source}, invalid},
        {source, {source}, "Invalid result file name.\nResult file cannot be the same as the source file."},
        {second,
         {source, second, root + "/x.csv"},
         "Invalid result file name.\nResult file cannot be the same as one of the source files."},
        {"big.csv", {source}, "Invalid result file name.\nResult file cannot be the same as the source file."},
        {data + "//big.csv", {source}, "Invalid result file name.\nResult file cannot be the same as the source file."},
    };
    // Each case is copied because Check needs a name it may change.
    for (Case c : cases) {
        EXPECT_EQ(Check(c.name, c.sources, false), c.message) << c.name;
        EXPECT_EQ(box.Calls().back().flags, kWarning);
    }
}

// A folder starting with a dot and a name with several dots are accepted without a message.
TEST_F(ResultFileNames, HiddenFoldersAndDottedNamesAreFine)
{
    fs::create_directory(root + "/.cache");
    std::string name = root + "/.cache/.result.v2.csv";
    EXPECT_EQ(Check(name, {source}, true), "");
}

// The same file is recognised through a symbolic link, a hard link and a linked folder. It is also
// recognised in the other direction, when the source itself is given through the link.
TEST_F(ResultFileNames, SourceThroughSymlinkOrHardLinkIsRefused)
{
    fs::create_symlink(source, data + "/link.csv");
    fs::create_hard_link(source, data + "/hard.csv");
    fs::create_directory_symlink(data, root + "/alias");
    const std::string same = "Invalid result file name.\nResult file cannot be the same as the source file.";
    for (std::string name : {data + "/link.csv", data + "/hard.csv", root + "/alias/big.csv"}) {
        EXPECT_EQ(Check(name, {source}, false), same) << name;
    }
    // The source itself given through the link.
    std::string name = source;
    EXPECT_EQ(Check(name, {data + "/link.csv"}, false), same);
}

// An existing result file prompts a Yes/No question with No as the default. No fails the check and
// Yes passes it, and the same question is shown both times.
TEST_F(ResultFileNames, ExistingFileAsksAndNoKeepsTheDialogOpen)
{
    std::ofstream(data + "/old.csv") << "x\n";
    std::string name = data + "/old.csv";
    EXPECT_EQ(Check(name, {source}, false, platform::IDNO), "old.csv already exists.\nDo you want to replace it?");
    EXPECT_EQ(box.Calls().back().flags, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
    EXPECT_EQ(Check(name, {source}, true, platform::IDYES), "old.csv already exists.\nDo you want to replace it?");
}

// The single-source form joins a bare name to the source's folder. An empty source gives the same
// full-path request as an empty source list.
TEST_F(ResultFileNames, SingleSourceForm)
{
    std::string name = "r.csv";
    EXPECT_TRUE(CheckResultFileName(name, source, box));
    EXPECT_EQ(name, data + "/r.csv");
    name = "r.csv";
    EXPECT_FALSE(CheckResultFileName(name, "", box));
    EXPECT_EQ(box.LastText(), "Please specify a file name with full path.");
}

// The preview file sits in the given folder, with or without a trailing slash. A missing folder, a
// file path or an empty string gives an empty result.
TEST_F(ResultFileNames, PreviewPathLivesInAnExistingFolder)
{
    EXPECT_EQ(GetPreviewTempPath(root), root + "/preview.tmp");
    EXPECT_EQ(GetPreviewTempPath(root + "/"), root + "/preview.tmp");
    EXPECT_EQ(GetPreviewTempPath(root + "/missing"), "");
    EXPECT_EQ(GetPreviewTempPath(source), "");
    EXPECT_EQ(GetPreviewTempPath(""), "");
}

}  // namespace
