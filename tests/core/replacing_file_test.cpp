// The replacing file: the target changes only by a complete, synced rename; every failure leaves it
// byte for byte as it was and no temporary file behind.
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "tests/core/platform_temp_dir.h"

namespace {

using platform::ReplacingFile;
using Step = platform::ReplacingFile::Step;

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// System calls that fail, cut short or get interrupted where a test asks.
class ScriptedCalls : public platform::ReplacingFileCalls {
public:
    int failWriteNumber = -1;  // 0-based number of the write call that fails
    bool failSync = false;
    bool failRename = false;
    bool shortAndInterrupted = false;  // every write takes at most 3 bytes, every other one is interrupted
    int writes = 0;

    ssize_t Write(int fd, const void* data, size_t size) override
    {
        const int number = writes++;
        if (number == failWriteNumber) {
            errno = ENOSPC;
            return -1;
        }
        if (shortAndInterrupted) {
            if (number % 2 == 1) {
                errno = EINTR;
                return -1;
            }
            size = std::min<size_t>(size, 3);
        }
        return ReplacingFileCalls::Write(fd, data, size);
    }
    int Sync(int fd) override
    {
        if (failSync) {
            errno = EIO;
            return -1;
        }
        return ReplacingFileCalls::Sync(fd);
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

std::string Content(size_t size)
{
    std::string s;
    for (size_t i = 0; i < size; ++i) {
        s += static_cast<char>('a' + i % 26);
    }
    return s;
}

TEST(ReplacingFile, ACommitPutsExactlyTheAppendedBytesInPlaceKeepingTheTargetsMode)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string target = dir.File("out.csv");
    WriteText(target, "old\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string bytes = Content(1000);

    // A buffer of 7 bytes: many flushes, and appends that straddle them.
    ScriptedCalls calls;
    calls.shortAndInterrupted = true;  // partial and interrupted writes are continued, not failures
    ReplacingFile file(7, &calls);
    ASSERT_TRUE(file.Open(target));
    EXPECT_EQ(file.TempPath().rfind(dir.Path() + "/.", 0), 0u) << "hidden, beside the target";
    EXPECT_EQ(ModeOf(file.TempPath()), 0600u);
    EXPECT_EQ(ReadText(target), "old\n") << "the target is untouched until the commit";
    for (size_t at = 0; at < bytes.size(); at += 13) {
        ASSERT_TRUE(file.Append(bytes.substr(at, 13)));
    }
    EXPECT_EQ(file.Size(), 1000);
    ASSERT_TRUE(file.Commit()) << file.ErrorText();
    EXPECT_EQ(ReadText(target), bytes);
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"out.csv"});

    // A target that does not exist yet gets the mode of a plain new file, not the private 0600.
    const mode_t oldMask = ::umask(027);
    const bool written = platform::ReplaceFileContent(dir.File("fresh.csv"), "x");
    ::umask(oldMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadText(dir.File("fresh.csv")), "x");
    EXPECT_EQ(ModeOf(dir.File("fresh.csv")), 0640u);

    // An empty replacement empties the target.
    ASSERT_TRUE(platform::ReplaceFileContent(target, ""));
    EXPECT_EQ(ReadText(target), "");
}

TEST(ReplacingFile, EveryFailureLeavesTheTargetIntactAndNoTemporaryFile)
{
    struct Case {
        const char* what;
        size_t appendBytes;
        std::function<void(ScriptedCalls&)> script;
        // Runs the replacement; false when it is expected to fail.
        std::function<bool(ReplacingFile&, const std::string& target, const std::string& folder)> act;
        Step step;
    };
    auto commit = [](ReplacingFile& f, const std::string&, const std::string&) { return f.Commit(); };
    const std::vector<Case> cases = {
        {"never committed", 100, nullptr, [](ReplacingFile&, const std::string&, const std::string&) { return false; },
         Step::kNone},
        {"discarded", 100, nullptr,
         [](ReplacingFile& f, const std::string&, const std::string&) {
             f.Discard();
             return f.Commit();
         },
         Step::kNone},
        {"the first full buffer cannot be written", 100, [](ScriptedCalls& c) { c.failWriteNumber = 0; }, commit,
         Step::kWrite},
        {"a later write fails", 100, [](ScriptedCalls& c) { c.failWriteNumber = 3; }, commit, Step::kWrite},
        {"the last partial buffer cannot be written", 20, [](ScriptedCalls& c) { c.failWriteNumber = 1; }, commit,
         Step::kWrite},
        {"the sync fails", 100, [](ScriptedCalls& c) { c.failSync = true; }, commit, Step::kFlush},
        {"the rename fails", 100, [](ScriptedCalls& c) { c.failRename = true; }, commit, Step::kRename},
        {"the source changed since it was read", 100, nullptr,
         [](ReplacingFile& f, const std::string& target, const std::string& folder) {
             platform::FileStat before;
             platform::StatPath(target, before);
             f.RequireUnchanged(target, platform::FileIdentity::Of(before));
             // Another program replaces the source (a new inode) with the same bytes.
             const std::string other = folder + "/other";
             WriteText(other, ReadText(target));
             ::chmod(other.c_str(), 0604);
             ::rename(other.c_str(), target.c_str());
             return f.Commit();
         },
         Step::kSourceChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::ScopedTempDir dir;
        ASSERT_TRUE(dir.Valid());
        const std::string target = dir.File("keep.csv");
        WriteText(target, "precious\n");
        ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
        ScriptedCalls calls;
        if (c.script) {
            c.script(calls);
        }
        bool committed = true;
        std::string tempPath;
        {
            ReplacingFile file(16, &calls);
            ASSERT_TRUE(file.Open(target));
            tempPath = file.TempPath();
            // A write that fails during Append makes the rest fail too.
            bool appended = true;
            const std::string bytes = Content(c.appendBytes);
            for (size_t at = 0; at < bytes.size(); at += 10) {
                appended = file.Append(bytes.substr(at, 10)) && appended;
            }
            committed = appended && c.act(file, target, dir.Path());
            EXPECT_EQ(file.FailedStep(), c.step);
            if (c.step != Step::kNone) {
                EXPECT_FALSE(file.ErrorText().empty());
                EXPECT_FALSE(file.Commit()) << "a failed replacement stays failed";
            }
        }
        EXPECT_FALSE(committed);
        EXPECT_EQ(ReadText(target), "precious\n");
        EXPECT_EQ(ModeOf(target), 0604u);
        EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"keep.csv"}) << tempPath;
    }
}

TEST(ReplacingFile, TargetsThatCannotBeReplacedAreRefusedWithTheirCause)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());

    // The folder does not exist: nothing is made.
    ReplacingFile missing;
    EXPECT_FALSE(missing.Open(dir.File("no-folder/x.csv")));
    EXPECT_EQ(missing.FailedStep(), Step::kCreate);
    EXPECT_EQ(missing.ErrorText(), "No such file or directory");
    EXPECT_FALSE(missing.Append("x"));

    // The target is a folder: its content stays, the temporary file goes.
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
    WriteText(dir.File("sub/inside"), "kept");
    std::string error;
    EXPECT_FALSE(platform::ReplaceFileContent(dir.File("sub"), "new", &error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_EQ(ReadText(dir.File("sub/inside")), "kept");
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"sub"});

    // A name at the file-name limit still gets a temporary name within it.
    const std::string longName = dir.File(std::string(251, 'n') + ".csv");
    WriteText(longName, "old\n");
    ASSERT_TRUE(platform::ReplaceFileContent(longName, "new\n", &error)) << error;
    EXPECT_EQ(ReadText(longName), "new\n");
}

}  // namespace
