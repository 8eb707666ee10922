// The private temporary folder: created private, refused when another user could reach it.
#include "platform/temp_folder.h"

#include "tests/core/platform_temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points XDG_RUNTIME_DIR at a folder for the test and restores the variable afterwards.
class ScopedRuntimeDir {
public:
    // The previous value is copied into old_ before setenv runs, since a later setenv may
    // invalidate the pointer that getenv returned.
    explicit ScopedRuntimeDir(const std::string& value)
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            had_ = true;
            old_ = old;
        }
        ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
    }
    ~ScopedRuntimeDir()
    {
        // had_ tells an unset variable from one set to an empty value, so an empty value is
        // restored as empty rather than removed.
        if (had_) {
            ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

private:
    bool had_ = false;
    std::string old_;
};

// lstat reports a link's own mode, not its target's; if lstat fails, st stays zeroed and the
// result is 0.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(PlatformTempFolder, CreatedWithMode0700UnderTheRuntimeFolder)
{
    testutil::ScopedTempDir runtime;
    ASSERT_TRUE(runtime.Valid());
    ScopedRuntimeDir env(runtime.Path());
    const mode_t oldMask = ::umask(0277);  // a restrictive mask must not leave the folder unusable

    std::string error;
    const std::string folder = platform::PrivateTempFolder(&error);
    ::umask(oldMask);
    ASSERT_EQ(folder, runtime.File("vantrel")) << error;
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(platform::PreviewTempPath(), folder + "/preview.tmp");
    EXPECT_EQ(platform::PrivateTempFolder(&error), folder);  // an existing good folder is accepted
}

TEST(PlatformTempFolder, RefusesFoldersOthersCouldReach)
{
    testutil::ScopedTempDir runtime;
    ASSERT_TRUE(runtime.Valid());
    ScopedRuntimeDir env(runtime.Path());
    const std::string folder = runtime.File("vantrel");
    std::string error;

    // Creating with 0700 and then calling chmod gives exactly 0755, whatever the process umask
    // would have stripped.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(platform::PrivateTempFolder(&error), "");
    EXPECT_NE(error.find(folder), std::string::npos) << error;
    EXPECT_EQ(platform::PreviewTempPath(), "");
    EXPECT_EQ(ModeOf(folder), 0755u) << "an existing folder is not silently changed";

    // Next, the name becomes a link to a 0700 folder; it is still refused, although the folder it
    // leads to is private.
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    const std::string elsewhere = runtime.File("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
    error.clear();
    EXPECT_EQ(platform::PrivateTempFolder(&error), "");
    EXPECT_FALSE(error.empty());

    // A regular file at the name is refused too; error is not cleared, so only the empty result is
    // checked here.
    ASSERT_EQ(::unlink(folder.c_str()), 0);
    {
        std::ofstream(folder) << "x";
    }
    EXPECT_EQ(platform::PrivateTempFolder(&error), "");

    if (::getuid() == 0) {
        // Only root can hand a folder to another user here.
        ASSERT_EQ(::unlink(folder.c_str()), 0);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        // 12345 only needs to differ from this process's uid; a 0700 folder owned by that user is
        // still refused.
        ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
        EXPECT_EQ(platform::PrivateTempFolder(&error), "");
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
    }
}

TEST(PlatformTempFolder, FallsBackToTmpWithoutAUsableRuntimeFolder)
{
    // The fallback is built from the uid, so uid 1000 gives "/tmp/vantrel-1000".
    const std::string fallback = "/tmp/vantrel-" + std::to_string(static_cast<unsigned long>(::getuid()));
    {
        // A relative, missing or empty runtime folder each leads to the fallback; each block
        // restores the variable before the next case.
        ScopedRuntimeDir env("relative/not/allowed");
        EXPECT_EQ(platform::PrivateTempFolderPath(), fallback);
    }
    {
        ScopedRuntimeDir env("/nonexistent-runtime-folder");
        EXPECT_EQ(platform::PrivateTempFolderPath(), fallback);
    }
    {
        ScopedRuntimeDir env("");
        EXPECT_EQ(platform::PrivateTempFolderPath(), fallback);
    }
    testutil::ScopedTempDir runtime;
    ASSERT_TRUE(runtime.Valid());
    // A trailing slash still yields the same path as runtime.File("vantrel").
    ScopedRuntimeDir env(runtime.Path() + "/");
    EXPECT_EQ(platform::PrivateTempFolderPath(), runtime.File("vantrel"));
}

}  // namespace
