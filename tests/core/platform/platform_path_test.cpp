// Path questions the open, save and file-name checks ask, and file identity through links.
#include "platform/path.h"

#include "tests/core/platform_temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using namespace platform;

TEST(PlatformPath, NamePartsTable)
{
    struct Case {
        const char* path;
        bool bare;
        const char* folder;
        const char* name;
        bool relative;
        bool dot;
        const char* ext;
    };
    // A trailing separator leaves an empty name and a folder without the slash, and a doubled
    // slash collapses. Only the last suffix is the extension, and a single leading dot is not one,
    // while "..hidden" gives ".hidden". The root folder stays "/".
    const Case cases[] = {
        {"data.csv", true, "", "data.csv", true, false, ".csv"},
        {"/home/u/data.csv", false, "/home/u", "data.csv", false, false, ".csv"},
        {"/data.csv", false, "/", "data.csv", false, false, ".csv"},
        {"a/b/", false, "a/b", "", true, false, ""},
        {"a//b.tar.gz", false, "a", "b.tar.gz", true, false, ".gz"},
        {"/x/./y", false, "/x/.", "y", false, true, ""},
        {"../up.txt", false, "..", "up.txt", true, true, ".txt"},
        {"dir.d/noext", false, "dir.d", "noext", true, false, ""},
        {".profile", true, "", ".profile", true, false, ""},
        {"..hidden", true, "", "..hidden", true, false, ".hidden"},
        {"a/...", false, "a", "...", true, false, "."},
        {"", true, "", "", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsBareName(c.path), c.bare);
        EXPECT_EQ(FolderPart(c.path), c.folder);
        EXPECT_EQ(FileNamePart(c.path), c.name);
        // TitleOf keeps the extension and matches FileNamePart on every row.
        EXPECT_EQ(TitleOf(c.path), c.name);
        EXPECT_EQ(IsRelative(c.path), c.relative);
        EXPECT_EQ(HasDotComponent(c.path), c.dot);
        EXPECT_EQ(ExtensionOf(c.path), c.ext);
    }
}

TEST(PlatformPath, CombineNormalizeAndExtensions)
{
    // Exactly one separator joins the parts, an empty side yields the other side, and an absolute
    // second part replaces the folder.
    EXPECT_EQ(Combine("/a", "b.csv"), "/a/b.csv");
    EXPECT_EQ(Combine("/a/", "b.csv"), "/a/b.csv");
    EXPECT_EQ(Combine("/", "b.csv"), "/b.csv");
    EXPECT_EQ(Combine("", "b.csv"), "b.csv");
    EXPECT_EQ(Combine("/a", ""), "/a");
    EXPECT_EQ(Combine("/a", "/etc/x"), "/etc/x");

    // Repeated slashes and "." are dropped and ".." is resolved without touching the disk. ".." at
    // the root stays at the root, a relative path keeps leading "..", "a/.." becomes "." and empty
    // stays empty.
    const std::pair<const char*, const char*> norm[] = {
        {"/a//b/./c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/..", "/"}, {"/../a", "/a"}, {"a/..", "."},
        {"../a/../..", "../.."},  {"./a", "a"},          {"//", "/"},  {"", ""},        {"a/b/../../../c", "../c"},
    };
    for (const auto& [in, out] : norm) {
        EXPECT_EQ(NormalizePath(in), out) << in;
    }

    // A dot is added when the new extension lacks one, a dot in the folder is ignored, and an
    // empty extension removes only the last suffix.
    EXPECT_EQ(ReplaceExtension("/d/x.csv", ".txt"), "/d/x.txt");
    EXPECT_EQ(ReplaceExtension("/d/x", "txt"), "/d/x.txt");
    EXPECT_EQ(ReplaceExtension("/d.e/x", ".vtx"), "/d.e/x.vtx");
    EXPECT_EQ(ReplaceExtension("x.tar.gz", ""), "x.tar");

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // A relative path is joined to the current directory and then normalized.
    EXPECT_EQ(AbsolutePath("x/../y.csv"), NormalizePath(std::string(cwd) + "/y.csv"));
    EXPECT_EQ(AbsolutePath("/p/./q"), "/p/q");
}

TEST(PlatformPath, SameFileThroughLinksAndSpellings)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string file = dir.File("data.csv");
    std::ofstream(file) << "a,b\n";
    const std::string sym = dir.File("link.csv");
    const std::string hard = dir.File("hard.csv");
    // The symbolic and hard links reach data.csv, while other.csv has the same content but is a
    // separate file.
    ASSERT_EQ(::symlink(file.c_str(), sym.c_str()), 0);
    ASSERT_EQ(::link(file.c_str(), hard.c_str()), 0);
    const std::string other = dir.File("other.csv");
    std::ofstream(other) << "a,b\n";

    EXPECT_TRUE(Exists(file));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_TRUE(IsFolder(dir.Path()));
    EXPECT_FALSE(Exists(dir.File("missing.csv")));

    // Identity goes through links, so equal content alone does not make two paths the same file.
    EXPECT_TRUE(SameFile(file, sym));
    EXPECT_TRUE(SameFile(hard, file));
    EXPECT_TRUE(SameFile(file, dir.Path() + "//./sub/../data.csv"));
    EXPECT_FALSE(SameFile(file, other));
    EXPECT_FALSE(SameFile(file, dir.File("DATA.csv")));  // names differ by case: different files here
    // Files that do not exist yet are the same when their normalised paths are.
    EXPECT_TRUE(SameFile(dir.File("new.csv"), dir.Path() + "/./new.csv"));
    EXPECT_FALSE(SameFile(dir.File("new.csv"), dir.File("new2.csv")));
    // Two empty paths are never the same file.
    EXPECT_FALSE(SameFile("", ""));
}

}  // namespace
