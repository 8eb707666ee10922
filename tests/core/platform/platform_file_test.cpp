// The file layer under the reader and the save: exact reads, 64-bit offsets, and status.
#include "platform/file.h"
#include "platform/replacing_file.h"

#include "tests/core/platform_temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::File;
using platform::FileMode;
using platform::FileStat;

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

TEST(PlatformFile, ReadExactAtFailsOnShortReadWhileReadAtReportsWhatIsThere)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("a.csv");
    WriteText(path, "0123456789");

    File file;
    ASSERT_TRUE(file.Open(path, FileMode::Read));
    char buf[16] = {};
    EXPECT_EQ(file.ReadAt(buf, 4, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(file.ReadAt(buf, 4, 10), 0);
    EXPECT_FALSE(file.ReadExactAt(buf, 4, 8));
    EXPECT_FALSE(file.ReadExactAt(buf, 1, 10));
    ASSERT_TRUE(file.ReadExactAt(buf, 10, 0));
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(file.ReadAt(buf, 1, -1), -1);

    // The file shrinking under an open handle makes the range that should exist a failure.
    File writer;
    ASSERT_TRUE(writer.Open(path, FileMode::ReadWrite));
    ASSERT_TRUE(writer.Truncate(5));
    EXPECT_FALSE(file.ReadExactAt(buf, 10, 0));
    EXPECT_EQ(file.Size(), 5);
}

TEST(PlatformFile, OffsetsAboveFourGiBInASparseFile)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("sparse.bin");
    const int64_t far = (int64_t{5} << 30) + 123;  // past 2^32 and 2^31

    File file;
    ASSERT_TRUE(file.Open(path, FileMode::CreateTruncate));
    ASSERT_TRUE(file.WriteAt("tail", 4, far));
    EXPECT_EQ(file.Size(), far + 4);
    // Write() continues at the end position of this handle, which started at 0 for a new file.
    ASSERT_TRUE(file.Write("head", 4));
    ASSERT_TRUE(file.Sync());
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    File reader;
    ASSERT_TRUE(reader.Open(path, FileMode::Read));
    char buf[8] = {};
    ASSERT_TRUE(reader.ReadExactAt(buf, 4, far));
    EXPECT_EQ(std::string(buf, 4), "tail");
    ASSERT_TRUE(reader.ReadExactAt(buf, 4, 0));
    EXPECT_EQ(std::string(buf, 4), "head");
    ASSERT_TRUE(reader.ReadExactAt(buf, 2, int64_t{1} << 32));
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(reader.ReadAt(buf, 8, far + 2), 2);

    FileStat st;
    ASSERT_TRUE(platform::StatPath(path, st));
    EXPECT_EQ(st.size, far + 4);
}

TEST(PlatformFile, OpenModesAndErrors)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("x.txt");

    File file;
    std::string error;
    EXPECT_FALSE(file.Open(path, FileMode::Read, &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(file.IsOpen());

    ASSERT_TRUE(file.Open(path, FileMode::CreateExclusive));
    ASSERT_TRUE(file.Write("abc", 3));
    File again;
    EXPECT_FALSE(again.Open(path, FileMode::CreateExclusive, &error));

    // Reopening for writing appends with Write() after what is there.
    File appender;
    ASSERT_TRUE(appender.Open(path, FileMode::ReadWrite));
    ASSERT_TRUE(appender.Write("de", 2));
    EXPECT_EQ(ReadText(path), "abcde");

    File truncating;
    ASSERT_TRUE(truncating.Open(path, FileMode::CreateTruncate));
    EXPECT_EQ(truncating.Size(), 0);

    // Descriptors must not leak into programs the process starts.
    EXPECT_NE(::fcntl(truncating.Fd(), F_GETFD) & FD_CLOEXEC, 0);

    // Moving hands the descriptor over; the moved-from file is closed.
    File moved(std::move(truncating));
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_FALSE(truncating.IsOpen());  // NOLINT(bugprone-use-after-move)
}

// A named pipe or a folder is never taken for a file, in any mode: reading would wait for a writer,
// and a pipe opened for writing takes a few kilobytes and then waits for ever. A pipe here has no other
// end, so an open that waited would never return.
TEST(PlatformFile, OnlyRegularFilesOpen)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = dir.File("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string regular = dir.File("file");
    WriteText(regular, "abc");
    for (const std::string& path : {pipe, folder}) {
        for (FileMode mode : {FileMode::Read, FileMode::ReadWrite, FileMode::CreateTruncate}) {
            SCOPED_TRACE(path + " mode " + std::to_string(static_cast<int>(mode)));
            File file;
            std::string error;
            EXPECT_FALSE(file.Open(path, mode, &error));
            EXPECT_FALSE(file.IsOpen());
            EXPECT_TRUE(file.NotRegularFile());
            EXPECT_EQ(error, path + ": " + platform::kNotRegularFileText);
        }
    }
    platform::FileStat status;
    ASSERT_TRUE(platform::StatPath(pipe, status));
    EXPECT_FALSE(status.isRegular);

    // A regular file opens as before, and its reads block as usual again (no O_NONBLOCK left).
    File file;
    ASSERT_TRUE(file.Open(regular, FileMode::Read));
    EXPECT_FALSE(file.NotRegularFile());
    EXPECT_EQ(::fcntl(file.Fd(), F_GETFL) & O_NONBLOCK, 0);
    ASSERT_TRUE(platform::StatFile(file, status));
    EXPECT_TRUE(status.isRegular);
    File missing;
    EXPECT_FALSE(missing.Open(dir.File("missing"), FileMode::Read));
    EXPECT_FALSE(missing.NotRegularFile());
}

TEST(PlatformFile, StatSeesRewritesAndReplacement)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("data.csv");
    WriteText(path, "a,b\n");

    FileStat before;
    ASSERT_TRUE(platform::StatPath(path, before));
    EXPECT_TRUE(before.exists);
    EXPECT_FALSE(before.isDirectory);
    EXPECT_EQ(before.size, 4);
    EXPECT_GT(before.mtimeNs, 0);
    EXPECT_GT(before.birthOrChangeNs, 0);
    EXPECT_NE(before.inode, 0u);

    File open;
    ASSERT_TRUE(open.Open(path, FileMode::Read));
    FileStat viaHandle;
    ASSERT_TRUE(platform::StatFile(open, viaHandle));
    EXPECT_EQ(viaHandle.inode, before.inode);
    EXPECT_EQ(viaHandle.device, before.device);
    EXPECT_EQ(viaHandle.mtimeNs, before.mtimeNs);

    // Rewritten in place with the same size: the modification time moves (wait for the clock tick
    // of the file system rather than a fixed time).
    FileStat rewritten;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        WriteText(path, "c,d\n");
        ASSERT_TRUE(platform::StatPath(path, rewritten));
        if (rewritten.mtimeNs != before.mtimeNs) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(rewritten.size, before.size);
    EXPECT_EQ(rewritten.inode, before.inode);
    EXPECT_NE(rewritten.mtimeNs, before.mtimeNs);

    // Replaced by another file: a different inode, whatever the times say.
    ASSERT_TRUE(platform::ReplaceFileContent(path, "longer,row\n"));
    FileStat replaced;
    ASSERT_TRUE(platform::StatPath(path, replaced));
    EXPECT_NE(replaced.inode, before.inode);
    EXPECT_EQ(replaced.size, 11);

    FileStat missing;
    EXPECT_FALSE(platform::StatPath(dir.File("nope"), missing));
    EXPECT_FALSE(missing.exists);
    FileStat folder;
    ASSERT_TRUE(platform::StatPath(dir.Path(), folder));
    EXPECT_TRUE(folder.isDirectory);
}

}  // namespace
