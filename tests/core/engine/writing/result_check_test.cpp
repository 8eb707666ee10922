// The result check every whole-file operation makes before it opens a result: a source or a protected
// open document is refused under any name (spelling, symbolic link, hard link, a link to a file not made
// yet), and a run refused by it leaves the protected file untouched.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <fstream>

#include "engine/writing/result_check.h"
#include "platform/replacing_file.h"
#include "tests/core/platform_temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(ResultCheck, ProtectedFilesAreRefusedUnderEveryName)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string source = dir.File("source.csv");
    const std::string modified = dir.File("modified.csv");
    const std::string notYetMade = dir.File("later.csv");
    std::ofstream(source) << "a\n";
    std::ofstream(modified) << "b\n";
    ASSERT_EQ(::symlink(source.c_str(), dir.File("link.csv").c_str()), 0);
    ASSERT_EQ(::link(modified.c_str(), dir.File("hard.csv").c_str()), 0);
    ASSERT_EQ(::symlink(notYetMade.c_str(), dir.File("dangling.csv").c_str()), 0);
    const std::vector<std::string> protectedPaths = {source, modified, notYetMade};
    struct Case {
        std::string target;
        bool refused;
    };
    const Case cases[] = {
        {source, true},
        {dir.Path() + "//./source.csv", true},
        {dir.File("link.csv"), true},
        {dir.File("hard.csv"), true},
        {dir.File("dangling.csv"), true},  // a write through it would make the protected file
        {"", true},
        {dir.File("other.csv"), false},
        {dir.File("Source.csv"), false},  // names compare with their case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(!CheckResultTarget(c.target, protectedPaths).empty(), c.refused);
    }
    EXPECT_TRUE(CheckResultTarget(source, std::vector<std::string>{}).empty());
}

TEST(ResultCheck, OnlyAPlaceForARegularFileThisProcessMayWriteIsAResult)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    std::ofstream(dir.File("file.csv")) << "a\n";
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;  // false: not possible for this process (skipped)
        std::string refusal;                           // empty: allowed
    };
    const std::vector<Case> cases = {
        {"pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, platform::kNotRegularFileText},
        {"device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; },
         platform::kNotRegularFileText},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, "Is a directory"},
        {"read-only",
         [](const std::string& p) {
             std::ofstream(p) << "kept\n";
             return ::chmod(p.c_str(), 0444) == 0;
         },
         platform::ReplacingFile::kReadOnlyText},
        {"dangling", [](const std::string& p) { return ::symlink("nowhere.csv", p.c_str()) == 0; },
         platform::ReplacingFile::kDanglingLinkText},
        {"link-to-file", [](const std::string& p) { return ::symlink("file.csv", p.c_str()) == 0; }, ""},
        {"new", [](const std::string&) { return true; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.File(c.name);
        if (!c.make(target)) {
            ASSERT_EQ(errno, EPERM);
            continue;
        }
        const std::string refused = CheckResultTarget(target, std::vector<std::string>{dir.File("source.csv")});
        EXPECT_EQ(refused, c.refusal.empty() ? "" : "\"" + target + "\": " + c.refusal);
    }
}

}  // namespace
