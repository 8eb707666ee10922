// The replacing file: the target changes only by a complete, synced rename; every failure leaves it
// byte for byte as it was and no temporary file behind.
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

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
    int copyError = 0;  // errno every copy_file_range call fails with; 0 lets them run
    int copies = 0;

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
    ssize_t CopyRange(int inFd, off_t* inOffset, int outFd, size_t size) override
    {
        ++copies;
        if (copyError != 0) {
            errno = copyError;
            return -1;
        }
        return ReplacingFileCalls::CopyRange(inFd, inOffset, outFd, size);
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
        if (at == size_t{13} * 40) {
            // Finishing the writes midway (the buffer written and freed) leaves the file open for more.
            ASSERT_TRUE(file.FinishWrites());
        }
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

// The kind of a path without following a link: 'f' file, 'd' folder, 'p' pipe, 's' socket, 'c' device,
// 'l' link, '-' nothing.
char KindOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return '-';
    }
    if (S_ISREG(st.st_mode)) {
        return 'f';
    }
    if (S_ISDIR(st.st_mode)) {
        return 'd';
    }
    if (S_ISFIFO(st.st_mode)) {
        return 'p';
    }
    if (S_ISSOCK(st.st_mode)) {
        return 's';
    }
    if (S_ISLNK(st.st_mode)) {
        return 'l';
    }
    return 'c';
}

// A bound Unix socket at `path`; the descriptor stays open for the test's life (closed at exit).
bool MakeSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::copy(path.begin(), path.end(), address.sun_path);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

TEST(ReplacingFile, OnlyAWritableRegularFileIsReplacedAtTheStartAndAtTheCommit)
{
    struct Case {
        const char* what;
        // Makes the thing at `path` in `folder`; false when this process may not (a device node needs root).
        std::function<bool(const std::string& path, const std::string& folder)> make;
        std::string refusal;
        char kind;  // what stays at the path
    };
    const std::vector<Case> cases = {
        {"a named pipe", [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0666) == 0; },
         platform::kNotRegularFileText, 'p'},
        {"a socket", [](const std::string& p, const std::string&) { return MakeSocket(p); },
         platform::kNotRegularFileText, 's'},
        {"a device node",
         [](const std::string& p, const std::string&) {
             return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // as /dev/null; root only
         },
         platform::kNotRegularFileText, 'c'},
        {"a folder", [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0700) == 0; },
         "Is a directory", 'd'},
        {"a file its owner made read-only (0444)",
         [](const std::string& p, const std::string&) {
             WriteText(p, "kept\n");
             return ::chmod(p.c_str(), 0444) == 0;
         },
         ReplacingFile::kReadOnlyText, 'f'},
        {"a file without any write permission (0500)",
         [](const std::string& p, const std::string&) {
             WriteText(p, "kept\n");
             return ::chmod(p.c_str(), 0500) == 0;
         },
         ReplacingFile::kReadOnlyText, 'f'},
        {"a symbolic link to a missing file",
         [](const std::string& p, const std::string&) { return ::symlink("missing.csv", p.c_str()) == 0; },
         ReplacingFile::kDanglingLinkText, 'l'},
        {"a link to a link to a read-only file",
         [](const std::string& p, const std::string& folder) {
             WriteText(folder + "/ro.csv", "kept\n");
             return ::chmod((folder + "/ro.csv").c_str(), 0444) == 0 &&
                    ::symlink("ro.csv", (folder + "/mid.csv").c_str()) == 0 && ::symlink("mid.csv", p.c_str()) == 0;
         },
         ReplacingFile::kReadOnlyText, 'l'},
    };
    for (const bool atCommit : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (atCommit ? ", made while the bytes are written" : ""));
            testutil::ScopedTempDir dir;
            ASSERT_TRUE(dir.Valid());
            const std::string target = dir.File("t.csv");
            ReplacingFile file(16);
            if (atCommit) {
                WriteText(target, "old\n");
                ASSERT_TRUE(file.Open(target));
                ASSERT_TRUE(file.Append(Content(100)));
                ::unlink(target.c_str());
            }
            if (!c.make(target, dir.Path())) {
                ASSERT_EQ(errno, EPERM) << "only a device node may be out of reach";
                continue;
            }
            std::set<std::string> names = NamesIn(dir.Path());
            names.erase(file.TempPath().substr(file.TempPath().rfind('/') + 1));
            const bool replaced = atCommit ? file.Commit() : file.Open(target) && file.Append("new") && file.Commit();
            EXPECT_FALSE(replaced);
            EXPECT_EQ(file.FailedStep(), Step::kTarget);
            EXPECT_EQ(file.ErrorText(), c.refusal);
            EXPECT_EQ(KindOf(target), c.kind);
            EXPECT_EQ(NamesIn(dir.Path()), names) << "nothing made, nothing left";
            if (c.kind == 'f') {
                EXPECT_EQ(ReadText(target), "kept\n");
            }
            EXPECT_EQ(platform::ReplaceRefusal(target), c.refusal);
        }
    }
}

TEST(ReplacingFile, ALinkToARegularFileIsWrittenThrough)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, where it points
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"one link", {{"t.csv", "real.csv"}}, 0644},
        {"a link to a link", {{"t.csv", "mid.csv"}, {"mid.csv", "real.csv"}}, 0644},
        {"a link into a folder, to a file only its owner may write", {{"t.csv", "sub/../real.csv"}}, 0200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::ScopedTempDir dir;
        ASSERT_TRUE(dir.Valid());
        ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
        WriteText(dir.File("real.csv"), "old\n");
        ASSERT_EQ(::chmod(dir.File("real.csv").c_str(), c.mode), 0);
        for (const auto& [name, to] : c.links) {
            ASSERT_EQ(::symlink(to.c_str(), dir.File(name).c_str()), 0);
        }
        std::string error;
        ASSERT_TRUE(platform::ReplaceFileContent(dir.File("t.csv"), "new\n", &error)) << error;
        EXPECT_EQ(KindOf(dir.File("t.csv")), 'l');
        EXPECT_EQ(ReadText(dir.File("real.csv")), "new\n");
        EXPECT_EQ(ModeOf(dir.File("real.csv")), c.mode);
    }
}

// The program's own files take the place of whatever lies at their path as the entry it is: a link there is
// replaced itself, and the file or device it leads to is left alone.
TEST(ReplacingFile, ReplacingWhateverIsThereReplacesALinkItselfNeverWhatItLeadsTo)
{
    struct Case {
        const char* what;
        std::function<bool(const std::string& folder)> makeTarget;  // what the link leads to, "far"
    };
    const std::vector<Case> cases = {
        {"a link to a regular file",
         [](const std::string& folder) {
             WriteText(folder + "/far", "theirs\n");
             return true;
         }},
        {"a link to a read-only file",
         [](const std::string& folder) {
             WriteText(folder + "/far", "theirs\n");
             return ::chmod((folder + "/far").c_str(), 0444) == 0;
         }},
        {"a link to a named pipe",
         [](const std::string& folder) { return ::mkfifo((folder + "/far").c_str(), 0666) == 0; }},
        {"a link to a device node",
         [](const std::string& folder) {
             return ::mknod((folder + "/far").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // root only
         }},
        {"a link to nothing", [](const std::string&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::ScopedTempDir dir;
        ASSERT_TRUE(dir.Valid());
        if (!c.makeTarget(dir.Path())) {
            ASSERT_EQ(errno, EPERM) << "only a device node may be out of reach";
            continue;
        }
        const char before = KindOf(dir.File("far"));
        ASSERT_EQ(::symlink("far", dir.File("slot").c_str()), 0);
        ReplacingFile file(16);
        file.ReplaceWhateverIsThere();
        ASSERT_TRUE(file.Open(dir.File("slot"))) << file.ErrorText();
        ASSERT_TRUE(file.Append("ours\n"));
        ASSERT_TRUE(file.Commit()) << file.ErrorText();
        EXPECT_EQ(KindOf(dir.File("slot")), 'f');
        EXPECT_EQ(ReadText(dir.File("slot")), "ours\n");
        EXPECT_EQ(KindOf(dir.File("far")), before);
        if (before == 'f') {
            EXPECT_EQ(ReadText(dir.File("far")), "theirs\n");
        }
    }
}

TEST(ReplacingFile, ARewriteInPlaceThatKeepsSizeAndModificationTimeIsSeenInEverySource)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string first = dir.File("first.csv");
    const std::string second = dir.File("second.csv");
    WriteText(first, "1,2\n");
    WriteText(second, "3,4\n");
    platform::FileStat status;
    ASSERT_TRUE(platform::StatPath(first, status));
    const platform::FileIdentity firstRead = platform::FileIdentity::Of(status);
    ASSERT_TRUE(platform::StatPath(second, status));
    const platform::FileIdentity secondRead = platform::FileIdentity::Of(status);
    ASSERT_TRUE(secondRead.Matches(status));

    // The same number of bytes written over the second file, its modification time set back.
    struct stat before {};
    ASSERT_EQ(::stat(second.c_str(), &before), 0);
    ::usleep(20000);
    const int fd = ::open(second.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "5,6\n", 4, 0), 4);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    ASSERT_TRUE(platform::StatPath(second, status));
    EXPECT_EQ(status.size, secondRead.size);
    EXPECT_EQ(status.mtimeNs, secondRead.mtimeNs);
    EXPECT_FALSE(secondRead.Matches(status)) << "the change time tells";

    const std::string target = dir.File("out.csv");
    WriteText(target, "old\n");
    ReplacingFile file;
    ASSERT_TRUE(file.Open(target));
    file.RequireUnchanged(first, firstRead);
    file.RequireUnchanged(second, secondRead);
    ASSERT_TRUE(file.Append("joined\n"));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.FailedStep(), Step::kSourceChanged);
    EXPECT_EQ(file.ErrorText(), "The file \"" + second + "\" was changed by another program since it was read.");
    EXPECT_EQ(ReadText(target), "old\n");
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"first.csv", "second.csv", "out.csv"}));
}

TEST(ReplacingFile, TheNewFileKeepsOwnerGroupExtendedAttributesAndAccessLists)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string target = dir.File("owned.csv");
    WriteText(target, "old\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // An access list giving user 4242 read access (the system's binary form, version 2): owner rw, user
    // 4242 r, group r, mask r, others none.
    struct Entry {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    };
    const uint32_t version = 2;
    const Entry entries[] = {
        {0x01, 6, 0xFFFFFFFF}, {0x02, 4, 4242}, {0x04, 4, 0xFFFFFFFF}, {0x10, 4, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}};
    std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    const bool hasAcl = ::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const bool hasUserAttribute = ::setxattr(target.c_str(), "user.origin", "ledger", 6, 0) == 0;
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 4242, 4343), 0);
    }
    if (!hasAcl && !hasUserAttribute && !root) {
        GTEST_SKIP() << "the file system keeps no extended attributes and the test cannot change owners";
    }
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    ASSERT_TRUE(platform::ReplaceFileContent(target, "new\n"));
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the old one's place";
    EXPECT_EQ(ReadText(target), "new\n");
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    if (root) {
        EXPECT_EQ(after.st_uid, 4242u);
        EXPECT_EQ(after.st_gid, 4343u);
    }
    char value[256];
    if (hasAcl) {
        const ssize_t n = ::getxattr(target.c_str(), "system.posix_acl_access", value, sizeof value);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(value, static_cast<size_t>(n)), acl);
    }
    if (hasUserAttribute) {
        const ssize_t n = ::getxattr(target.c_str(), "user.origin", value, sizeof value);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(value, static_cast<size_t>(n)), "ledger");
    }
}

// The number of a process that ran and has ended: a temporary file it left is a crashed run's.
pid_t EndedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    if (child < 0 || ::waitpid(child, nullptr, 0) != child || ::kill(child, 0) == 0) {
        return 0;
    }
    return child;
}

// Writes a temporary file a crashed run left for `target` in `folder`, last written an hour ago.
std::string LeaveOldTemporary(const std::string& folder, const std::string& target, pid_t ended)
{
    std::string path = folder + "/." + target + "." + std::to_string(ended) + ".5f3a.1.tmp";
    WriteText(path, "left over");
    const timespec anHourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {anHourAgo, anHourAgo};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return path;
}

TEST(ReplacingFile, OnlyTheTargetsOwnOldTemporariesOfProcessesThatNoLongerRunGoWhenItIsReplaced)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const pid_t child = EndedProcessId();
    ASSERT_NE(child, 0);
    const std::string dead = std::to_string(child);
    const std::string self = std::to_string(::getpid());

    struct Case {
        std::string name;
        bool old;  // last written an hour ago (else just now)
        bool removed;
    };
    const std::vector<Case> cases = {
        {".out.csv." + dead + ".5f3a.1.tmp", true, true},  // a crashed run's
        {".out.csv." + dead + ".5f3a.2a.tmp", true, true},
        {".out.csv." + dead + ".5f3a.3.tmp", false, false},  // maybe a live run whose process is not seen here
        {".out.csv." + self + ".5f3a.7.tmp", true, false},   // this process's own (maybe being written)
        {".out.csv.1.5f3a.3.tmp", true, false},              // a process that runs
        {".out.csv.tmp", true, false},                       // other forms
        {"out.csv." + dead + ".5f3a.1.tmp", true, false},
        {".out.csv." + dead + ".xyz.1.tmp", true, false},
        {".out.csv." + dead + ".5f3a.1.tmp.keep", true, false},
        {".notes.txt." + dead + ".0.0.tmp", true, false},  // the user's files, or another target's
        {".budget.ods.123456.deadbeef.2.tmp", true, false},
        {".out.csv.x." + dead + ".5f3a.1.tmp", true, false},
        {".ut.csv." + dead + ".5f3a.1.tmp", true, false},
    };
    const timespec anHourAgo{::time(nullptr) - 3600, 0};
    for (const Case& c : cases) {
        WriteText(dir.File(c.name), "left over");
        if (c.old) {
            const timespec times[2] = {anHourAgo, anHourAgo};
            ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(c.name).c_str(), times, 0), 0);
        }
    }
    ASSERT_TRUE(platform::ReplaceFileContent(dir.File("out.csv"), "new\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KindOf(dir.File(c.name)), c.removed ? '-' : 'f');
    }
}

// A temporary of the target's name owned by another user is not this program's to remove.
TEST(ReplacingFile, TheSweepLeavesAnotherUsersTemporaries)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file another owner";
    }
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const pid_t child = EndedProcessId();
    ASSERT_NE(child, 0);
    const std::string name = dir.File(".out.csv." + std::to_string(child) + ".5f3a.1.tmp");
    WriteText(name, "theirs");
    const timespec anHourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {anHourAgo, anHourAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    ASSERT_EQ(::chown(name.c_str(), 4242, 4242), 0);
    ASSERT_TRUE(platform::ReplaceFileContent(dir.File("out.csv"), "new\n"));
    EXPECT_EQ(KindOf(name), 'f');
}

// Each target replaced gets rid of its own leftovers, whatever was replaced in its folder just before:
// the parts of a split, a result and its duplicates file. A folder is the folder a path leads to: the
// same through a link and by its own path, and two when a link is pointed elsewhere between commits.
TEST(ReplacingFile, EveryTargetsOldTemporariesGoWhenItIsReplacedWhateverWasReplacedBeside)
{
    const pid_t ended = EndedProcessId();
    ASSERT_NE(ended, 0);
    struct Commit {
        std::string target;  // in the case's folder; "link/..." goes through the link
        std::string linkTo;  // where "link" leads from this commit on; empty: as before
    };
    struct Case {
        const char* name;
        std::vector<Commit> commits;
    };
    const std::vector<Case> cases = {
        {"split parts", {{"real/part_1.csv", "real"}, {"real/part_2.csv", ""}, {"real/part_3.csv", ""}}},
        {"result and duplicates", {{"real/result.csv", "real"}, {"real/result_duplicates.csv", ""}}},
        {"a folder through a link and by its path", {{"link/a.csv", "real"}, {"real/b.csv", ""}, {"link/c.csv", ""}}},
        {"a link pointed elsewhere", {{"link/out.csv", "real"}, {"link/out.csv", "other"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::ScopedTempDir dir;
        ASSERT_TRUE(dir.Valid());
        ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir.File("other").c_str(), 0700), 0);
        // Every commit's leftover lies in the folder the target's path reaches at that commit.
        std::vector<std::string> leftovers;
        std::string linkTo;
        for (const Commit& commit : c.commits) {
            linkTo = commit.linkTo.empty() ? linkTo : commit.linkTo;
            const std::string folder = commit.target.substr(0, commit.target.find('/'));
            const std::string name = commit.target.substr(commit.target.find('/') + 1);
            leftovers.push_back(LeaveOldTemporary(dir.File(folder == "link" ? linkTo : folder), name, ended));
        }
        for (const Commit& commit : c.commits) {
            if (!commit.linkTo.empty()) {
                ::unlink(dir.File("link").c_str());
                ASSERT_EQ(::symlink(commit.linkTo.c_str(), dir.File("link").c_str()), 0);
            }
            ASSERT_TRUE(platform::ReplaceFileContent(dir.File(commit.target), "new\n"));
        }
        for (const std::string& leftover : leftovers) {
            EXPECT_EQ(KindOf(leftover), '-') << leftover;
        }
    }
}

// A link named as an old leftover is not a file this program made: neither it nor what it leads to goes.
TEST(ReplacingFile, TheSweepLeavesALinkNamedAsALeftover)
{
    const pid_t ended = EndedProcessId();
    ASSERT_NE(ended, 0);
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    WriteText(dir.File("kept.csv"), "kept");
    const std::string link = dir.File(".out.csv." + std::to_string(ended) + ".5f3a.1.tmp");
    ASSERT_EQ(::symlink("kept.csv", link.c_str()), 0);
    const timespec anHourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {anHourAgo, anHourAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_TRUE(platform::ReplaceFileContent(dir.File("out.csv"), "new\n"));
    EXPECT_EQ(KindOf(link), 'l');
    EXPECT_EQ(ReadText(dir.File("kept.csv")), "kept");
}

}  // namespace

// Ranges of another file appended between buffered bytes come out in order, whether the kernel copies them
// or the file falls back to reading and writing them; a source shorter than the range fails the file.
TEST(ReplacingFile, RangesOfAnotherFileAreAppendedInOrderByTheKernelOrByBlocks)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string sourcePath = dir.File("source.csv");
    const std::string source = Content(300000);
    WriteText(sourcePath, source);
    platform::File input;
    ASSERT_TRUE(input.Open(sourcePath, platform::FileMode::Read));

    struct Case {
        const char* name;
        int copyError;      // every copy_file_range call fails with it (0: none fails)
        bool kernelCopies;  // copy_file_range was called at all
    } cases[] = {
        {"the kernel copies", 0, true},
        {"across file systems the bytes are read and written", EXDEV, true},
        {"a kernel without the call", ENOSYS, true},
        {"a file system that refuses it", EOPNOTSUPP, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCalls calls;
        calls.copyError = c.copyError;
        ReplacingFile file(4096, &calls);
        const std::string target = dir.File("out.csv");
        ASSERT_TRUE(file.Open(target));
        ASSERT_TRUE(file.Append("head|"));
        ASSERT_TRUE(file.AppendRange(input, 10, 200000)) << file.ErrorText();  // larger than the buffer
        ASSERT_TRUE(file.Append("|mid|"));
        ASSERT_TRUE(file.AppendRange(input, 7, 100)) << file.ErrorText();         // fits in the buffer
        ASSERT_TRUE(file.AppendRange(input, 250000, 50000)) << file.ErrorText();  // to the source's end
        ASSERT_TRUE(file.AppendRange(input, 5, 0));
        ASSERT_TRUE(file.Append("|tail"));
        EXPECT_EQ(file.Size(), static_cast<int64_t>(5 + 200000 + 5 + 100 + 50000 + 5));
        ASSERT_TRUE(file.Commit()) << file.ErrorText();
        EXPECT_EQ(ReadText(target), "head|" + source.substr(10, 200000) + "|mid|" + source.substr(7, 100) +
                                        source.substr(250000) + "|tail");
        EXPECT_EQ(calls.copies > 0, c.kernelCopies);
    }

    for (int copyError : {0, EXDEV}) {
        SCOPED_TRACE(copyError);
        ScriptedCalls calls;
        calls.copyError = copyError;
        ReplacingFile file(4096, &calls);
        const std::string target = dir.File("short.csv");
        WriteText(target, "kept\n");
        ASSERT_TRUE(file.Open(target));
        EXPECT_FALSE(file.AppendRange(input, 290000, 20000)) << "the source ends 10,000 bytes early";
        EXPECT_EQ(file.FailedStep(), Step::kSourceChanged);
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(ReadText(target), "kept\n");
    }
}
