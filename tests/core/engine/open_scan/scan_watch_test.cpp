// A scan that goes on after another program changed the file: the rows before the offset it goes on from
// are checked when the file's status moved, and a file that grew is taken as read once the scan has read
// it to its end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "engine/open_scan/scan.h"
#include "engine/side_cars/file_context.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::OpenFixture;
using testutil::QuotedCsv;

void WriteAt(const std::string& path, int64_t offset, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

void Append(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Moves the file's times (and so its status) without changing a byte.
void Touch(const std::string& path)
{
    struct timespec times[2] = {{0, UTIME_NOW}, {12345, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class ScanWatchTest : public OpenFixture {
protected:
    // Opens the file paused after its first block and makes scan steps on this thread, as the scan thread
    // makes them (a thread paused at once may finish the file before the pause reaches it), until the index
    // has at least two closed segments and an open end.
    std::unique_ptr<CVantrelDoc> OpenPartlyScanned(const std::string& path)
    {
        shell.settings.AutoStartFileScan = 0;
        auto doc = Open(path, sizes);
        EXPECT_NE(doc, nullptr);
        if (!doc) {
            return nullptr;
        }
        doc->scanWatch.Start(doc->context.Identity(), doc->context.bytesVerified);
        for (int step = 0; step < 8 && IndexOf(*doc).size() < 3 && !Complete(*doc); ++step) {
            std::string message;
            EXPECT_TRUE(ScanNextBlock(*doc, false, doc->Settings(), 0, message)) << message;
        }
        const RowIndex index = IndexOf(*doc);
        EXPECT_FALSE(Complete(*doc));
        EXPECT_GE(index.size(), 3u) << "two closed segments and the open end";
        return doc;
    }

    // Goes on with the scan (the Unpause command) and waits until its thread has ended; then takes its
    // end in as the first view does on WM_SCAN_DONE.
    static void GoOn(CVantrelDoc& doc)
    {
        doc.OnPauseScan();
        WaitForScanThread(doc);
        testutil::Answered(doc.ScanReportPrompts());
    }

    const ReadSizes sizes{512, 1u << 20};
    const std::string bytes = QuotedCsv(6000);
};

// Changes while the scan is paused. Only the bytes before the offset it goes on from can make it stop: a
// rewrite there that moves the row ends shifts the rows it would read from that offset.
TEST_F(ScanWatchTest, AScanGoingOnAfterTheFileChangedChecksTheBytesBeforeItsOffset)
{
    struct Case {
        const char* name;
        // Changes the file at `path`; `index` is the document's index, its last segment open.
        std::function<void(const std::string& path, const RowIndex& index)> change;
        bool goesOn;
    } const cases[] = {
        {"nothing changed", [](const std::string&, const RowIndex&) {}, true},
        {"only the times moved", [](const std::string& path, const RowIndex&) { Touch(path); }, true},
        {"rows appended", [](const std::string& path, const RowIndex&) { Append(path, "more,rows\r\n"); }, true},
        {"the last segment read rewritten, its row ends moved one byte back",
         [this](const std::string& path, const RowIndex& index) {
             // Its first byte gone and one put back three rows after the offset: the size stays, and
             // the offset now lies one byte inside a row.
             const CSegmentOffset& last = index[index.size() - 2];
             const int64_t open = index.back().offset;
             std::string changed = bytes.substr(static_cast<size_t>(last.offset),
                                                static_cast<size_t>(open - last.offset + 200));
             changed.erase(0, 1);
             const size_t after = changed.find('\n', static_cast<size_t>(open - last.offset) + 50);
             changed.insert(after + 1, "r");
             WriteAt(path, last.offset, changed);
         },
         false},
        {"one letter of the last segment read rewritten",
         [](const std::string& path, const RowIndex& index) { WriteAt(path, index[index.size() - 2].offset, "X"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(bytes, "watched.csv");
        auto doc = OpenPartlyScanned(path);
        ASSERT_NE(doc, nullptr);
        const RowIndex before = IndexOf(*doc);
        const int32_t rowsBefore = Rows(*doc);
        c.change(path, before);
        GoOn(*doc);
        if (c.goesOn) {
            EXPECT_TRUE(Complete(*doc));
            EXPECT_FALSE(doc->indexMismatchFound.load());
            EXPECT_GE(Rows(*doc), 6000);
            testutil::ExpectIndexSound(*doc, doc->mainFile.Length());
        } else {
            EXPECT_FALSE(Complete(*doc)) << "the scan stops";
            EXPECT_TRUE(doc->indexMismatchFound.load()) << "and the document's decision follows";
            EXPECT_EQ(Rows(*doc), rowsBefore) << "no row cut from the rewritten bytes";
            EXPECT_EQ(IndexOf(*doc).size(), before.size());
        }
    }
}

// A status the document took without reading the file (a touch it saw) leaves the bytes unread under it:
// the next step checks them before it goes on, even though the status did not move since.
TEST_F(ScanWatchTest, AStatusTakenUnreadIsCheckedBeforeTheScanGoesOn)
{
    const std::string path = Make(bytes, "unread.csv");
    auto doc = OpenPartlyScanned(path);
    ASSERT_NE(doc, nullptr);
    const RowIndex index = IndexOf(*doc);
    const int32_t rowsBefore = Rows(*doc);
    WriteAt(path, index[index.size() - 2].offset + 1, "Z");
    doc->context.TakeUncheckedStatus();
    GoOn(*doc);
    EXPECT_FALSE(Complete(*doc));
    EXPECT_TRUE(doc->indexMismatchFound.load());
    EXPECT_EQ(Rows(*doc), rowsBefore);
}

// Rows appended while the scan had not yet reached the end: once it has read them, the document holds
// the file as read, so Save over it no longer says it would drop what was added. Only when the scan
// checked every byte indexed under the new status do ranges of it go out unread again; a rewrite before
// the bytes it checked is found where those rows are read.
TEST_F(ScanWatchTest, AFileThatGrewDuringTheScanIsTheFileAsReadOnceTheScanReachesItsEnd)
{
    const std::string added = "added,row,\"q\",plain\r\nand,one,\"more\",plain\r\n";
    struct Case {
        const char* name;
        bool rewriteFirstSegment;  // a letter of the first segment rewritten as well (before the offset)
    } const cases[] = {{"rows appended", false}, {"rows appended and the first segment rewritten", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(bytes, "grown.csv");
        auto doc = OpenPartlyScanned(path);
        ASSERT_NE(doc, nullptr);
        const int64_t indexedSize = doc->context.dataLength;
        Append(path, added);
        if (c.rewriteFirstSegment) {
            WriteAt(path, 0, "R");
        }
        EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kGrown) << "before the scan read them";
        GoOn(*doc);
        ASSERT_TRUE(Complete(*doc));
        EXPECT_EQ(Rows(*doc), 6002);
        EXPECT_EQ(doc->context.dataLength, indexedSize + static_cast<int64_t>(added.size()));
        EXPECT_TRUE(doc->context.FileUnchangedOnDisk());
        EXPECT_FALSE(doc->context.bytesVerified) << "the bytes before the offset were read under the old status";
        EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kMay);
        const testutil::Rows last = testutil::DocumentRows(*doc, 6001, 6002);
        EXPECT_EQ(last, (testutil::Rows{{"added", "row", "q", "plain"}, {"and", "one", "more", "plain"}}));
        RowSource first(doc->ReadView());
        RowView view;
        EXPECT_EQ(first.Read(1, view), !c.rewriteFirstSegment) << "the first segment read again";
        EXPECT_EQ(doc->indexMismatchFound.load(), c.rewriteFirstSegment);
    }
}

// Grown before the scan went on from the first block: the bytes checked are all the bytes indexed, so
// the file is taken as read through and through.
TEST_F(ScanWatchTest, AFileThatGrewBeforeTheScanWentOnFromItsFirstBlockStaysVerified)
{
    shell.settings.AutoStartFileScan = 0;
    const std::string path = Make(bytes, "early.csv");
    auto doc = Open(path, sizes);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(IndexOf(*doc).size(), 2u) << "the first block and the open end";
    Append(path, "added,row,\"q\",plain\r\n");
    GoOn(*doc);
    ASSERT_TRUE(Complete(*doc));
    EXPECT_EQ(Rows(*doc), 6001);
    EXPECT_TRUE(doc->context.FileUnchangedOnDisk());
    EXPECT_TRUE(doc->context.bytesVerified);
    EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kMay);
}

// A file that grew again after the scan read its end is not taken: the rows added last were not read.
TEST_F(ScanWatchTest, AFileThatGrewAgainAfterTheScanReadItsEndStaysGrown)
{
    const std::string path = Make(bytes, "again.csv");
    auto doc = OpenPartlyScanned(path);
    ASSERT_NE(doc, nullptr);
    Append(path, "added,row,\"q\",plain\r\n");
    doc->OnPauseScan();
    WaitForScanThread(*doc);
    ASSERT_TRUE(Complete(*doc));
    Append(path, "and,one,\"more\",plain\r\n");
    testutil::Answered(doc->ScanReportPrompts());
    EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kGrown);
}

}  // namespace
