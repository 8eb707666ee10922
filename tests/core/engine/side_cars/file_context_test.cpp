// The side-car context file: reopening without a scan, stale and damaged side-cars, naming and writing.
#include "engine/side_cars/file_context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/archive.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::OpenFixture;
using testutil::QuotedCsv;

// A side-car's bytes before its seal.
std::string Body(const std::string& sealed)
{
    return sealed.substr(0, sealed.size() - kContextSealBytes);
}

// Where the extra block starts in a side-car's body (its tag is the last one there).
size_t ExtraBlockAt(const std::string& body)
{
    platform::ArchiveWriter tag;
    tag.WriteI32(kContextExtraTag);
    return body.rfind(tag.Data());
}

// Offsets inside the extra block: the change time (after tag, version, time, device, inode and answer),
// and the count of segments holding replaced bytes after it.
constexpr size_t kChangeTimeInExtra = 4 + 4 + 8 + 8 + 8 + 4;
constexpr size_t kHoldingCountInExtra = kChangeTimeInExtra + 8;

class FileContextTest : public OpenFixture {
protected:
    // Opens, scans and decorates a document, writes its side-car and returns the side-car's bytes.
    std::string WriteDecoratedContext(const std::string& path, ReadSizes sizes)
    {
        auto doc = Open(path, sizes);
        EXPECT_NE(doc, nullptr);
        if (!doc) {
            return {};
        }
        ScanToEnd(*doc);
        expectedIndex = IndexOf(*doc);
        expectedRows = Rows(*doc);
        doc->overlay.AddBookmark(5, 2);
        doc->overlay.AddBookmark(9, 1);
        doc->SetColumnWidth(0, 40);
        doc->SetColumnWidth(3, 150);
        doc->SetRowHeight(0, 33);  // the header strip: never stored
        doc->SetRowHeight(7, 44);
        doc->OnToggleFreezeFirstRow();
        std::string message;
        EXPECT_TRUE(doc->SaveContextFile(&message)) << message;
        EXPECT_FALSE(doc->context.changed);
        return ReadContextFileBytes(*doc, path);
    }

    void WriteContext(const std::string& dataPath, const std::string& bytes)
    {
        const std::string name = FindContextFileName(shell.settings.ContextFolder, shell.settings.ContextFileExtension,
                                                     dataPath);
        testutil::WriteBytes(name, bytes);
    }

    RowIndex expectedIndex;
    int32_t expectedRows = 0;
};

TEST_F(FileContextTest, AnUnchangedFileReopensFromItsSideCarWithoutAScan)
{
    const std::string bytes = QuotedCsv(500);
    const std::string path = Make(bytes);
    const ReadSizes sizes{100, 1u << 20};
    ASSERT_FALSE(WriteDecoratedContext(path, sizes).empty());

    auto doc = Open(path, sizes);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->context.matched);
    EXPECT_TRUE(doc->context.indexLoaded);
    EXPECT_FALSE(doc->context.changed);
    EXPECT_TRUE(Complete(*doc)) << "the stored index is complete: no scan";
    EXPECT_EQ(IndexOf(*doc), expectedIndex);
    EXPECT_EQ(Rows(*doc), 500);
    EXPECT_EQ(doc->rule.qualifier, "\"");
    EXPECT_TRUE(doc->viewState.freezeFirstRow);
    EXPECT_EQ(doc->overlay.BookmarkCount(), 2);
    EXPECT_TRUE(doc->HasBookmarkAt(2, 5));
    EXPECT_EQ(doc->GetColumnWidth(0), 40);
    EXPECT_EQ(doc->GetColumnWidth(3), 150);
    EXPECT_EQ(doc->GetRowHeight(7), 44);
    EXPECT_FALSE(doc->overlay.RowHeight(0).has_value());
    EXPECT_EQ(doc->workerFile.IsOpen(), false) << "nothing was scanned";
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 500), testutil::ReferenceRows(bytes, doc->rule));
    EXPECT_EQ(boxes.CallCount(), 0u);
}

TEST_F(FileContextTest, AStoredIncompleteIndexIsTakenAndTheScanResumesFromItsEnd)
{
    const std::string bytes = QuotedCsv(20000);
    const std::string path = Make(bytes);
    const ReadSizes sizes{128, 1u << 20};
    {
        shell.settings.AutoStartFileScan = 0;
        // The stop races the scan's end; try again until a stop lands before the last block.
        bool stoppedEarly = false;
        for (int attempt = 0; attempt < 50 && !stoppedEarly; ++attempt) {
            auto doc = Open(path, sizes);
            ASSERT_NE(doc, nullptr);
            ASSERT_TRUE(doc->StartScan());
            while (Rows(*doc) < 100 && !Complete(*doc)) {
                std::this_thread::yield();
            }
            doc->StopScanThread();
            if (!Complete(*doc)) {
                stoppedEarly = true;
                ASSERT_TRUE(doc->SaveContextFile());
            }
        }
        ASSERT_TRUE(stoppedEarly);
        shell.settings.AutoStartFileScan = 1;
    }
    auto doc = Open(path, sizes);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->context.indexLoaded);
    EXPECT_FALSE(Complete(*doc));
    EXPECT_GE(Rows(*doc), 100);
    ScanToEnd(*doc);
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));

    auto whole = Open(Make(bytes, "copy.csv"), sizes);
    ASSERT_NE(whole, nullptr);
    ScanToEnd(*whole);
    EXPECT_EQ(IndexOf(*doc), IndexOf(*whole));
}

TEST_F(FileContextTest, AChangedFileIgnoresItsSideCar)
{
    const std::string bytes = QuotedCsv(100);
    const std::string path = Make(bytes);
    const std::string stored = WriteDecoratedContext(path, {});
    ASSERT_FALSE(stored.empty());

    // Appended rows: another size.
    testutil::WriteBytes(path, bytes + "r101,1,\"q\",x\r\n");
    auto grown = Open(path);
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(grown->context.matched);
    EXPECT_EQ(Rows(*grown), 101);
    EXPECT_EQ(grown->overlay.BookmarkCount(), 0);

    // The same size and the same whole second, rewritten: only the finer identity tells.
    testutil::WriteBytes(path, bytes);
    WriteContext(path, stored);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string same = bytes;
    same[1] = '9';  // "r9" for "r1"
    testutil::WriteBytes(path, same);
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_nsec = (before.st_mtim.tv_nsec + 1) % 1000000000;
    if (times[1].tv_nsec == 0) {
        times[1].tv_nsec = 1;
    }
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    auto rewritten = Open(path);
    ASSERT_NE(rewritten, nullptr);
    EXPECT_FALSE(rewritten->context.matched) << "a stale index would be kept on whole seconds alone";
    EXPECT_EQ(testutil::DocumentRows(*rewritten, 1, 1)[0][0], "r9");

    // The same side-car without its extra block (as older side-cars are) matches on seconds only.
    const std::string fresh = Body(WriteDecoratedContext(path, {}));
    const size_t extraAt = ExtraBlockAt(fresh);
    ASSERT_NE(extraAt, std::string::npos);
    WriteContext(path, SealContextBytes(fresh.substr(0, extraAt)));
    auto legacy = Open(path);
    ASSERT_NE(legacy, nullptr);
    EXPECT_TRUE(legacy->context.matched);
    EXPECT_TRUE(Complete(*legacy));
}

// Rewrites `path` in place with `bytes` (the same size) and sets its times back to what they were: only
// the change time tells the new bytes from the old.
void RewriteKeepingTimes(const std::string& path, const std::string& bytes)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the clock tick of the last change
    testutil::WriteBytes(path, bytes);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_TRUE(after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec);
}

TEST_F(FileContextTest, ARewriteThatSetsTheModificationTimeBackIsToldByTheChangeTime)
{
    const std::string bytes = QuotedCsv(200);
    std::string other = bytes;
    other[1] = '9';  // "r9" for "r1"
    const ReadSizes sizes{200, 1u << 20};
    const std::string path = Make(bytes);

    // Opened after the rewrite: the stored index is taken as no more than what its checks say, and the
    // first read of the new bytes finds it not to fit; the file is indexed anew, what the user set kept.
    ASSERT_FALSE(WriteDecoratedContext(path, sizes).empty());
    RewriteKeepingTimes(path, other);
    {
        auto doc = Open(path, sizes);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->context.indexLoaded);
        EXPECT_FALSE(doc->context.bytesVerified) << "bytes nobody read may not go out unread";
        RowView view;
        EXPECT_FALSE(doc->ViewRows().Read(1, view)) << "the old index was taken for the new bytes";
        ASSERT_TRUE(doc->indexMismatchFound.load());
        EXPECT_EQ(testutil::Answered(doc->ReindexAfterIndexMismatch(testutil::MinuteLater)), 1);
        WaitForScanThread(*doc);
        EXPECT_TRUE(doc->viewState.freezeFirstRow);
        EXPECT_EQ(doc->overlay.BookmarkCount(), 2);
        ScanToEnd(*doc);
        testutil::ExpectIndexSound(*doc, static_cast<int64_t>(other.size()));
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, 1)[0][0], "r9");
    }

    // Rewritten while open, the side-car written before the grid reads the new bytes: no index goes with
    // it, so the next open indexes the file anew.
    testutil::WriteBytes(path, bytes);
    ASSERT_FALSE(WriteDecoratedContext(path, sizes).empty());
    {
        auto doc = Open(path, sizes);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->context.matched);
        ASSERT_TRUE(doc->context.indexLoaded);
        RewriteKeepingTimes(path, other);
        EXPECT_FALSE(doc->context.FileUnchangedOnDisk());
        doc->context.SetChanged();
        ASSERT_TRUE(doc->SaveContextFile());
    }
    auto reopened = Open(path, sizes);
    ASSERT_NE(reopened, nullptr);
    EXPECT_FALSE(reopened->context.indexLoaded) << "the stale index went into the new side-car";
    ScanToEnd(*reopened);
    testutil::ExpectIndexSound(*reopened, static_cast<int64_t>(other.size()));
    EXPECT_EQ(testutil::DocumentRows(*reopened, 1, 1)[0][0], "r9");
}

TEST_F(FileContextTest, ADamagedSideCarIsOfferedToBeSkippedAndIsNeverHalfLoaded)
{
    const std::string bytes = QuotedCsv(300);
    const std::string path = Make(bytes);
    const ReadSizes sizes{200, 1u << 20};
    // The fields are damaged behind an intact seal, so that the field checks themselves are what refuse
    // them (a damaged seal is refused before them).
    const std::string good = Body(WriteDecoratedContext(path, sizes));
    ASSERT_FALSE(good.empty());
    ASSERT_GT(expectedIndex.size(), 3u);

    // Where the segments start: after the fixed fields, the rule and the presence word.
    platform::ArchiveReader probe(good);
    int32_t i32 = 0;
    int64_t i64 = 0;
    bool flag = false;
    std::string text;
    CParsingRule rule;
    probe.ReadI32(i32);
    probe.ReadString(text);
    const size_t pathEnd = probe.Position();
    probe.ReadI64(i64);
    probe.ReadTime(i64);
    probe.ReadTime(i64);
    probe.ReadI32(i32);
    probe.ReadFlag(flag);
    const size_t columnsAt = probe.Position();
    probe.ReadI32(i32);
    probe.ReadFlag(flag);
    probe.ReadString(text);
    probe.ReadFlag(flag);
    rule.Deserialize(probe);
    probe.ReadI32(i32);  // presence
    probe.ReadFlag(flag);
    const size_t countAt = probe.Position();
    const size_t segmentsAt = countAt + 4;
    int32_t storedCount = 0;
    ASSERT_TRUE(probe.ReadI32(storedCount));
    ASSERT_EQ(storedCount, static_cast<int32_t>(expectedIndex.size()));
    int32_t storedFirstRow = 0;
    ASSERT_TRUE(probe.ReadI32(storedFirstRow));
    ASSERT_EQ(storedFirstRow, 1);
    ASSERT_TRUE(expectedIndex[0].checked && expectedIndex[0].check != 0);

    auto patched = [&](size_t at, const void* value, size_t size) {
        std::string b = good;
        std::memcpy(b.data() + at, value, size);
        return SealContextBytes(b);
    };
    const int32_t hugeCount = 0x7FFFFFF0;
    const int32_t negative = -1;
    const int64_t offsetPlusOne = expectedIndex[1].offset + 1;
    const int32_t lastRowPlusOne = expectedIndex[0].lastRow + 1;
    const int32_t longLength = 1 << 30;
    const int32_t oneColumn = 1;
    const int32_t nineColumns = 9;
    // The rule's kind is stored by name, after its length.
    const std::string kind = std::string(1, static_cast<char>(std::strlen(kTypeNameCharDelimited))) +
                             kTypeNameCharDelimited;
    const size_t kindAt = good.find(kind);
    ASSERT_NE(kindAt, std::string::npos);
    const auto ruleKind = [&](const std::string& name) {
        std::string b = good;
        return SealContextBytes(b.replace(kindAt, kind.size(), std::string(1, static_cast<char>(name.size())) + name));
    };
    // The last blocks: widths {0, 3} and heights {7}, then the extra block, whose segment checks follow
    // the holding count (0 here): their count, then a flag and a check per segment.
    const size_t extraAt = ExtraBlockAt(good);
    ASSERT_NE(extraAt, std::string::npos);
    const size_t heightKeyAt = extraAt - 8;
    const size_t widthKeyAt = heightKeyAt - 8 - 16;
    const size_t checkCountAt = extraAt + kHoldingCountInExtra + 4;
    ASSERT_EQ(good.size(), checkCountAt + 4 + 5 * expectedIndex.size() + 1);  // + the verified byte
    const int32_t oneCheckMore = static_cast<int32_t>(expectedIndex.size()) + 1;
    const int32_t oneCheckLess = static_cast<int32_t>(expectedIndex.size()) - 1;
    const uint8_t flagTwo = 2;
    const uint8_t flagOff = 0;
    const int32_t beyondColumns = kMaxColumns + 1;
    const int32_t beyondRows = kMaxRows + 1;
    std::vector<std::pair<std::string, std::string>> damaged = {
        {"column count below the widest segment", patched(columnsAt, &oneColumn, 4)},
        {"column count above the widest segment", patched(columnsAt, &nineColumns, 4)},
        {"a rule of a kind the program does not know", ruleKind("Character delimiteX")},
        {"a rule that does not split rows, of several columns", ruleKind(kTypeNameNotDelimited)},
        {"width of a column beyond the column limit", patched(widthKeyAt, &beyondColumns, 4)},
        {"height of a row beyond the row limit", patched(heightKeyAt, &beyondRows, 4)},
        {"segment count too large", patched(countAt, &hugeCount, 4)},
        {"negative segment count", patched(countAt, &negative, 4)},
        {"second segment not contiguous", patched(segmentsAt + 24 + 4, &offsetPlusOne, 8)},
        {"first segment's last row off", patched(segmentsAt + 8 + 4, &lastRowPlusOne, 4)},
        {"segment past the file's end", patched(segmentsAt + 16, &longLength, 4)},
        {"more segment checks than segments", patched(checkCountAt, &oneCheckMore, 4)},
        {"fewer segment checks than segments", patched(checkCountAt, &oneCheckLess, 4)},
        {"a segment check's flag neither 0 nor 1", patched(checkCountAt + 4, &flagTwo, 1)},
        {"a segment check without its flag", patched(checkCountAt + 4, &flagOff, 1)},
        {"trailing garbage", SealContextBytes(good + "x")},
        {"extra block of another kind",
         SealContextBytes(good.substr(0, extraAt) + std::string(good.size() - extraAt, '\x07'))},
        {"the seal alone damaged", good + std::string(kContextSealBytes, '\0')},
    };
    for (size_t cut = 4; cut < good.size(); cut += 1 + cut / 8) {
        // Without its extra block a side-car is whole; one that ends inside its path names no file.
        // (A version word alone is read as an unreadable slot, which is taken; sealed, its seal would be
        // read as the length of another file's path.)
        if (cut <= 4) {
            damaged.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
        } else if (cut != extraAt && cut >= pathEnd) {
            damaged.emplace_back("cut at " + std::to_string(cut), SealContextBytes(good.substr(0, cut)));
        }
    }
    // A segment longer than one block read can take (at the reader's sizes) is never written either.
    WriteContext(path, "");  // an empty side-car is none: the file is indexed at these sizes
    damaged.emplace_back("segment longer than a block", WriteDecoratedContext(path, {4096, 1u << 20}));
    const std::string question = "Unable to load file context data.\nLoad file without it?";
    for (const auto& [what, side] : damaged) {
        SCOPED_TRACE(what);
        const ReadSizes readerSizes = what == "segment longer than a block" ? ReadSizes{64, 2048} : sizes;
        // No: the open ends and the side-car stays as it is.
        WriteContext(path, side);
        boxes.Clear();
        boxes.PushAnswer(platform::IDNO);
        EXPECT_EQ(Open(path, readerSizes), nullptr);
        ASSERT_EQ(boxes.CallCount(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, question);
        EXPECT_EQ(boxes.Calls()[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
        EXPECT_EQ(ReadContextFileBytes(CVantrelDoc(&shell), path), side);

        // Yes: the file opens and is scanned as if there were no side-car.
        boxes.Clear();
        boxes.PushAnswer(platform::IDYES);
        auto doc = Open(path, readerSizes);
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        EXPECT_EQ(boxes.CallCount(), 1u);
        EXPECT_FALSE(doc->context.matched);
        EXPECT_EQ(doc->overlay.BookmarkCount(), 0) << "nothing of a damaged side-car reaches the document";
        EXPECT_TRUE(doc->overlay.Read().ColumnWidths().empty());
        EXPECT_FALSE(doc->viewState.freezeFirstRow);
        ScanToEnd(*doc);
        EXPECT_EQ(Rows(*doc), expectedRows);
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, expectedRows), testutil::ReferenceRows(bytes, doc->rule));
    }
}

TEST_F(FileContextTest, AnIndexThatDoesNotCutTheFileAtRowEndsIsAnotherFilesAndIgnored)
{
    const std::string bytes = QuotedCsv(300);
    const std::string path = Make(bytes);
    const ReadSizes sizes{200, 1u << 20};
    auto reopen = [&] {
        auto doc = Open(path, sizes);
        EXPECT_NE(doc, nullptr);
        if (doc) {
            EXPECT_FALSE(doc->context.matched);
            ScanToEnd(*doc);
            EXPECT_EQ(Rows(*doc), 300);
            EXPECT_EQ(testutil::DocumentRows(*doc, 1, 300), testutil::ReferenceRows(bytes, doc->rule));
        }
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    };

    // An incomplete index whose open end lies inside the first row: a resumed scan would start there.
    {
        auto doc = Open(path, sizes);
        ASSERT_NE(doc, nullptr);
        {
            DocumentIndex::Writer index = doc->fileIndex.Write();
            index.Assign(RowIndex(1, CSegmentOffset(1, 5)));
            index->rowCount = 0;
            index->scanComplete = false;
        }
        ASSERT_TRUE(doc->SaveContextFile());
    }
    reopen();

    // The file edited in place keeping its size, its modification time to the nanosecond and its inode;
    // the first row grows by the bytes the last loses, so the stored segments now start mid-row.
    std::string stored = Body(WriteDecoratedContext(path, sizes));
    const size_t extraAt = ExtraBlockAt(stored);
    ASSERT_NE(extraAt, std::string::npos);
    ASSERT_GT(expectedIndex.size(), 2u);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string edited = bytes;
    const size_t firstEnd = edited.find("\r\n");
    edited.insert(firstEnd, "zz");
    edited.erase(edited.rfind("lines"), 2);
    ASSERT_EQ(edited.size(), bytes.size());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, edited.data(), edited.size(), 0), static_cast<ssize_t>(edited.size()));
    ::close(fd);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // Only the byte before the second segment tells; it must have moved off the row end. (The change
    // time would tell too: the side-car is given the one the file has now.)
    ASSERT_NE(edited[static_cast<size_t>(expectedIndex[1].offset) - 1], '\n');
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    const int64_t changeTimeNs = after.st_ctim.tv_sec * 1000000000LL + after.st_ctim.tv_nsec;
    std::memcpy(stored.data() + extraAt + kChangeTimeInExtra, &changeTimeNs, sizeof changeTimeNs);
    WriteContext(path, SealContextBytes(stored));
    auto doc = Open(path, sizes);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->context.matched);
    ScanToEnd(*doc);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 300), testutil::ReferenceRows(edited, doc->rule));
    EXPECT_EQ(boxes.CallCount(), 0u);
}

TEST_F(FileContextTest, AStoredIndexOfNoSegmentsIsNoIndex)
{
    const std::string bytes = QuotedCsv(60);
    const std::string path = Make(bytes);
    {
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        doc->overlay.AddBookmark(4, 2);
        {
            DocumentIndex::Writer index = doc->fileIndex.Write();
            index.Truncate(0);
        }
        ASSERT_TRUE(doc->SaveContextFile());
    }
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->context.matched);
    EXPECT_FALSE(doc->context.indexLoaded);
    EXPECT_TRUE(doc->HasBookmarkAt(2, 4)) << "the rest of the side-car is taken";
    ScanToEnd(*doc);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 60), testutil::ReferenceRows(bytes, doc->rule));
}

TEST_F(FileContextTest, TheSideCarNamesTheFileAsItWasIndexedNeverAsRewrittenSince)
{
    // The same size, another shape: 100 rows of 7 bytes, then 70 rows of 10 bytes.
    std::string before;
    for (int i = 0; i < 100; ++i) {
        before += "aaaa,b\n";
    }
    std::string after;
    for (int i = 0; i < 70; ++i) {
        after += "cccccc,dd\n";
    }
    ASSERT_EQ(before.size(), after.size());
    const std::string path = Make(before);
    {
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        ASSERT_EQ(Rows(*doc), 100);
        doc->overlay.AddBookmark(3, 1);
        // Another program rewrites the file while it is open (a new inode, as most writers give).
        testutil::WriteBytes(dir.File("new.tmp"), after);
        ASSERT_EQ(::rename(dir.File("new.tmp").c_str(), path.c_str()), 0);
        ASSERT_TRUE(doc->SaveContextFile());
    }
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->context.matched) << "the side-car names the file that was indexed";
    ScanToEnd(*doc);
    EXPECT_EQ(Rows(*doc), 70);
    EXPECT_EQ(testutil::DocumentRows(*doc, 70, 70)[0], (std::vector<std::string>{"cccccc", "dd"}));
    EXPECT_EQ(doc->overlay.BookmarkCount(), 0);

    // After a rescan the document's index is the new file's, and so is the side-car.
    ASSERT_TRUE(doc->SaveContextFile());
    auto again = Open(path);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->context.matched);
    EXPECT_TRUE(again->context.indexLoaded);
    EXPECT_EQ(Rows(*again), 70);
}

TEST_F(FileContextTest, ARefusalOfReplacedCharactersSurvivesAReopen)
{
    std::string bytes;
    for (int i = 0; i < 30; ++i) {
        bytes += i == 3 ? std::string("a,b\0\n", 5) : std::string("a,b \n");
    }
    const std::string path = Make(bytes);
    boxes.PushAnswer(platform::IDNO);
    {
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->editingDisabled);
        ASSERT_TRUE(doc->SaveContextFile());
    }
    boxes.Clear();
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->context.matched);
    EXPECT_TRUE(doc->editingDisabled) << "a save would otherwise write the refused bytes";
    EXPECT_EQ(boxes.CallCount(), 0u) << "not asked again";
}

TEST_F(FileContextTest, NothingIsWrittenOrReadWithTheFlagsOffOrWithoutAFolder)
{
    const std::string path = Make(QuotedCsv(50));
    shell.settings.ContextSaveRowIndex = shell.settings.ContextSaveColumnWidths = 0;
    shell.settings.ContextSaveRowHeights = shell.settings.ContextSaveBookmarks = 0;
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    std::string message = "x";
    EXPECT_FALSE(doc->SaveContextFile(&message));
    EXPECT_EQ(message, "");
    shell.settings.ContextSaveRowIndex = 1;
    shell.settings.ContextFolder.clear();
    EXPECT_FALSE(doc->SaveContextFile(&message));
    EXPECT_EQ(message, "");
    EXPECT_TRUE(doc->context.changed);
}

TEST_F(FileContextTest, AFailedWriteIsReportedOnlyByTheUiThreadsCallAndKeepsTheChangedFlag)
{
    const std::string path = Make(QuotedCsv(50));
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    // Folders that cannot be made: the message gives the folder's own cause.
    const std::string blocker = Make("x", "blocker");
    const std::string longName(300, 'f');
    const std::vector<std::pair<std::string, std::string>> folders = {
        {blocker + "/context", "Not a directory"},
        {dir.File(longName) + "/context", "File name too long"},
    };
    std::string message;
    for (const auto& [folder, cause] : folders) {
        SCOPED_TRACE(cause);
        shell.settings.ContextFolder = folder;
        EXPECT_FALSE(doc->SaveContextFile(&message));
        std::string expected = "Unable to save file context information in :\n";
        expected += folder;
        expected += "/data.csv_1.vnt\n\n";
        expected += cause;
        EXPECT_EQ(message, expected);
    }
    EXPECT_EQ(boxes.CallCount(), 0u);
    EXPECT_TRUE(doc->context.changed) << "a later close tries again";
    EXPECT_FALSE(testutil::Answered(doc->SaveContextFileOrWarn()));
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.Calls()[0].flags, platform::MB_OK | platform::MB_ICONWARNING);
}

TEST_F(FileContextTest, SlotsAreFoundByTheStoredPath)
{
    const std::string folder = shell.settings.ContextFolder;
    const std::string a = Make(QuotedCsv(20), "same.csv");
    ::mkdir(dir.File("other").c_str(), 0700);
    const std::string b = dir.File("other/same.csv");
    testutil::WriteBytes(b, QuotedCsv(30));
    const std::string upper = dir.File("SAME.csv");
    for (const std::string& p : {a, b}) {
        auto doc = Open(p);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->SaveContextFile());
    }
    EXPECT_EQ(FindContextFileName(folder, ".vnt", a), folder + "/same.csv_1.vnt");
    EXPECT_EQ(FindContextFileName(folder, ".vnt", b), folder + "/same.csv_2.vnt");
    EXPECT_EQ(FindContextFileName(folder, ".vnt", dir.File("third/same.csv")), folder + "/same.csv_3.vnt");
    EXPECT_EQ(FindContextFileName(folder, ".vnt", upper), folder + "/SAME.csv_1.vnt") << "letter case counts";
    // An unreadable side-car's slot is taken.
    testutil::WriteBytes(folder + "/same.csv_1.vnt", "\x1A");
    EXPECT_EQ(FindContextFileName(folder, ".vnt", b), folder + "/same.csv_1.vnt");
    EXPECT_EQ(FindContextFileName(folder, ".vnt", dir.File("100%s%d.csv")), folder + "/100%s%d.csv_1.vnt");
}

// A slot that holds a link, a device, a pipe or a socket is someone else's: the side-car goes to the next
// slot, and neither the entry nor what a link leads to changes.
TEST_F(FileContextTest, ASlotHoldingALinkOrASpecialFileIsPassedOverAndLeftAsItIs)
{
    const std::string folder = shell.settings.ContextFolder;
    ::mkdir(folder.c_str(), 0700);
    ::mkdir(dir.File("outside").c_str(), 0700);
    const std::string outsideFile = dir.File("outside/kept.txt");
    const std::string outsideDevice = dir.File("outside/mydev");
    struct Case {
        const char* what;
        std::function<bool(const std::string& slot)> make;
        char kind;  // what stays in the slot: 'l' link, 'p' pipe, 'c' device
    };
    const std::vector<Case> cases = {
        {"a link to a regular file",
         [&](const std::string& slot) {
             testutil::WriteBytes(outsideFile, "not a side-car\n");
             return ::symlink(outsideFile.c_str(), slot.c_str()) == 0;
         },
         'l'},
        {"a link to a device",
         [&](const std::string& slot) {
             return ::mknod(outsideDevice.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                    ::symlink("../outside/mydev", slot.c_str()) == 0;
         },
         'l'},
        {"a link to nothing", [&](const std::string& slot) { return ::symlink("missing", slot.c_str()) == 0; }, 'l'},
        {"a named pipe", [&](const std::string& slot) { return ::mkfifo(slot.c_str(), 0666) == 0; }, 'p'},
        {"a device node",
         [&](const std::string& slot) { return ::mknod(slot.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, 'c'},
    };
    const std::string path = Make(QuotedCsv(20), "t.csv");
    const std::string slot1 = folder + "/t.csv_1.vnt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(dir.File("outside"));
        ::mkdir(folder.c_str(), 0700);
        ::mkdir(dir.File("outside").c_str(), 0700);
        if (!c.make(slot1)) {
            ASSERT_EQ(errno, EPERM) << "only a device node may be out of reach";
            continue;
        }
        {
            auto doc = Open(path);
            ASSERT_NE(doc, nullptr);
            doc->overlay.AddBookmark(3, 1);
            std::string message;
            ASSERT_TRUE(doc->SaveContextFile(&message)) << message;
        }
        struct stat st {};
        ASSERT_EQ(::lstat(slot1.c_str(), &st), 0);
        EXPECT_EQ(c.kind == 'l'   ? S_ISLNK(st.st_mode)
                  : c.kind == 'p' ? S_ISFIFO(st.st_mode)
                                  : S_ISCHR(st.st_mode),
                  true);
        if (std::filesystem::exists(outsideFile)) {
            EXPECT_EQ(testutil::ReadFileBytes(outsideFile), "not a side-car\n");
        }
        if (::lstat(outsideDevice.c_str(), &st) == 0) {
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device a link leads to stays a device";
        }
        EXPECT_EQ(FindContextFileName(folder, ".vnt", path), folder + "/t.csv_2.vnt");
        ASSERT_TRUE(std::filesystem::is_regular_file(folder + "/t.csv_2.vnt"));
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(doc->context.matched);
        EXPECT_TRUE(doc->HasBookmarkAt(1, 3));
    }
}

TEST_F(FileContextTest, TwoSameNamedFilesKeepTheirOwnSideCars)
{
    // A stored path longer than the one looked for must not make its slot look unreadable (and be
    // taken over), whichever of the two files wrote its side-car first.
    const std::string deep = "a/folder/deep/enough/that/its/path/is/much/longer";
    std::filesystem::create_directories(dir.File(deep));
    const std::string shortPath = Make(QuotedCsv(20), "same.csv");
    const std::string longPath = dir.File(deep + "/same.csv");
    testutil::WriteBytes(longPath, QuotedCsv(30));
    for (const auto& order :
         {std::vector<std::string>{longPath, shortPath}, std::vector<std::string>{shortPath, longPath}}) {
        std::filesystem::remove_all(shell.settings.ContextFolder);
        for (size_t k = 0; k < order.size(); ++k) {
            auto doc = Open(order[k]);
            ASSERT_NE(doc, nullptr);
            doc->overlay.AddBookmark(static_cast<int32_t>(k) + 2, 1);
            doc->SetColumnWidth(1, 100 + static_cast<int32_t>(k));
            ASSERT_TRUE(doc->SaveContextFile());
        }
        for (size_t k = 0; k < order.size(); ++k) {
            SCOPED_TRACE(order[k]);
            auto doc = Open(order[k]);
            ASSERT_NE(doc, nullptr);
            EXPECT_TRUE(doc->context.matched);
            EXPECT_TRUE(doc->HasBookmarkAt(1, static_cast<int32_t>(k) + 2));
            EXPECT_EQ(doc->overlay.BookmarkCount(), 1);
            EXPECT_EQ(doc->GetColumnWidth(1), 100 + static_cast<int32_t>(k));
        }
    }
}

TEST_F(FileContextTest, LongTitlesGiveNamesWithinTheFileNameLimit)
{
    const std::string folder = shell.settings.ContextFolder;
    std::string title;
    while (title.size() < 250) {
        title += "\xC3\xA9";  // two-byte characters, so a cut could fall inside one
    }
    title += ".csv";
    ASSERT_LE(title.size(), 255u);
    const std::string path = Make(QuotedCsv(20), title);
    for (int n : {1, 256}) {
        const std::string name = ContextFileCandidate(folder, ".vnt", path, n);
        const std::string file = name.substr(folder.size() + 1);
        EXPECT_LE(file.size(), 255u);
        EXPECT_EQ(file.substr(file.size() - (n == 1 ? 6 : 8)), n == 1 ? "_1.vnt" : "_256.vnt");
        const size_t cut = file.rfind('_');
        EXPECT_EQ(cut % 2, 0u) << "cut between characters";
    }
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->SaveContextFile());
    auto again = Open(path);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->context.matched);
}

TEST_F(FileContextTest, AReloadTakesTheSideCarOfTheRewrittenFile)
{
    const std::string path = Make(QuotedCsv(40));
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    doc->overlay.AddBookmark(2, 2);
    std::string message;
    EXPECT_FALSE(ReloadChangedFile(*doc, message)) << "no side-car yet";
    EXPECT_EQ(message, "Failed to refresh already opened file.\nContent of the file is stale.");

    // An operation rewrites the file and writes its side-car.
    testutil::WriteBytes(dir.File("new.tmp"), QuotedCsv(70));
    ASSERT_EQ(::rename(dir.File("new.tmp").c_str(), path.c_str()), 0);
    {
        auto writer = Open(path);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->SaveContextFile());
    }
    EXPECT_TRUE(ReloadChangedFile(*doc, message));
    EXPECT_EQ(message, "");
    EXPECT_EQ(Rows(*doc), 70);
    EXPECT_EQ(doc->overlay.BookmarkCount(), 0);
    EXPECT_EQ(testutil::DocumentRows(*doc, 70, 70)[0][0], "r70");
}

// The checks the scan gave the segments come back with the index, and a segment stored without one comes
// back without one: the next open checks the bytes it serves as the scan that indexed them did.
TEST_F(FileContextTest, EverySegmentKeepsItsCheckThroughTheSideCar)
{
    const std::string bytes = QuotedCsv(400);
    const std::string path = Make(bytes);
    const ReadSizes sizes{100, 1u << 20};
    ASSERT_FALSE(WriteDecoratedContext(path, sizes).empty());
    ASSERT_GT(expectedIndex.size(), 3u);
    for (const CSegmentOffset& s : expectedIndex) {
        ASSERT_TRUE(s.checked) << "the scan checks every segment it closes";
    }
    const auto expectSameChecks = [](const RowIndex& loaded, const RowIndex& stored) {
        ASSERT_EQ(loaded, stored);
        for (size_t k = 0; k < stored.size(); ++k) {
            SCOPED_TRACE("segment " + std::to_string(k));
            EXPECT_EQ(loaded[k].checked, stored[k].checked);
            EXPECT_EQ(loaded[k].check, stored[k].check);
        }
    };
    {
        auto doc = Open(path, sizes);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->context.indexLoaded);
        expectSameChecks(IndexOf(*doc), expectedIndex);
    }

    // A record stored from an index of which one segment has no check (as a side-car of an earlier layout
    // gives it); a wrong check would refuse the rows of a segment, a lost one would let other bytes through.
    RowIndex index = expectedIndex;
    index[1].ClearCheck();
    auto scanned = Open(path, sizes);
    ASSERT_NE(scanned, nullptr);
    ContextRecord record;
    ASSERT_TRUE(ContextRecordOfFile(path, record));
    record.rows = Rows(*scanned);
    record.columns = Columns(*scanned);
    record.lineEnding = scanned->lineEnding;
    record.rule = &scanned->rule;
    record.complete = true;
    record.segments = &index;
    platform::ArchiveWriter archive;
    StoreContextRecord(archive, record, shell.settings);
    scanned.reset();
    WriteContext(path, archive.Data());
    auto doc = Open(path, sizes);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->context.indexLoaded);
    expectSameChecks(IndexOf(*doc), index);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 400), testutil::ReferenceRows(bytes, doc->rule));
}

// An extra block written before segments came with their checks still loads; its segments have none.
TEST_F(FileContextTest, AnExtraBlockOfVersionTwoLoadsItsSegmentsWithoutChecks)
{
    const std::string bytes = QuotedCsv(300);
    const std::string path = Make(bytes);
    const ReadSizes sizes{100, 1u << 20};
    const std::string body = Body(WriteDecoratedContext(path, sizes));
    const size_t extraAt = ExtraBlockAt(body);
    ASSERT_NE(extraAt, std::string::npos);
    // Version 2 ends after the places of the segments holding replaced bytes (none here).
    std::string older = body.substr(0, extraAt + kHoldingCountInExtra + 4);
    const int32_t two = 2;
    std::memcpy(older.data() + extraAt + 4, &two, sizeof two);
    WriteContext(path, SealContextBytes(older));
    auto doc = Open(path, sizes);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->context.matched);
    ASSERT_TRUE(doc->context.indexLoaded);
    const RowIndex loaded = IndexOf(*doc);
    EXPECT_EQ(loaded, expectedIndex);
    for (const CSegmentOffset& s : loaded) {
        EXPECT_FALSE(s.checked);
    }
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 300), testutil::ReferenceRows(bytes, doc->rule));
}

// Every byte of a side-car is sealed: a byte changed anywhere or a side-car cut short is damaged (another
// version when the version word itself was hit), never taken with a wrong separator, qualifier or count.
TEST_F(FileContextTest, AnyChangedByteOrCutOfASideCarIsRefusedWhole)
{
    const std::string bytes = QuotedCsv(300);
    const std::string path = Make(bytes);
    const ReadSizes sizes{200, 1u << 20};
    const std::string good = WriteDecoratedContext(path, sizes);
    ASSERT_GT(good.size(), 8u);
    WriteContext(path, "");  // the document below opens without it, and no scan starts
    shell.settings.AutoStartFileScan = 0;
    auto doc = Open(path, sizes);
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(doc->context.matched);

    using LoadResult = CFileContext::LoadResult;
    struct Case {
        std::string what;
        std::string bytes;
        LoadResult expected;
    };
    std::vector<Case> cases;
    for (size_t at = 0; at < good.size(); ++at) {
        for (const unsigned mask : {0x01u, 0x80u, 0xFFu}) {
            std::string b = good;
            b[at] = static_cast<char>(static_cast<unsigned char>(b[at]) ^ mask);
            cases.push_back({"byte " + std::to_string(at) + " xor " + std::to_string(mask), std::move(b),
                             at < 4 ? LoadResult::kOtherVersion : LoadResult::kDamaged});
        }
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut), LoadResult::kDamaged});
    }
    cases.push_back({"a byte appended", good + '\0', LoadResult::kDamaged});
    cases.push_back({"sealed twice", SealContextBytes(good), LoadResult::kDamaged});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(doc->context.Load(c.bytes), c.expected);
        EXPECT_FALSE(doc->context.matched);
    }
    EXPECT_EQ(doc->overlay.BookmarkCount(), 0) << "nothing of a refused side-car reaches the document";
    EXPECT_FALSE(doc->viewState.freezeFirstRow);

    // The side-car as written is taken.
    EXPECT_EQ(doc->context.Load(good), LoadResult::kApplied);
    EXPECT_EQ(doc->overlay.BookmarkCount(), 2);
    EXPECT_EQ(IndexOf(*doc), expectedIndex);
}

// A document that took its file's new status without reading it (a touch, a change of mode) stores no
// index: the next open would serve rows from an index nobody checked against the file as it is now.
// An index kept over a status taken without reading the file (a touch) is stored saying so: the next open
// takes it, its segments' checks judging every read, and trusts no range of the file unread.
TEST_F(FileContextTest, AnIndexOfAFileWhoseStatusWasTakenUnreadIsStoredAsSuch)
{
    const std::string bytes = QuotedCsv(200);
    const std::string path = Make(bytes);
    const ReadSizes sizes{200, 1u << 20};
    {
        auto doc = Open(path, sizes);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        doc->overlay.AddBookmark(4, 2);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 5}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        doc->context.TakeUncheckedStatus();
        ASSERT_FALSE(doc->context.bytesVerified);
        doc->context.SetChanged();
        ASSERT_TRUE(doc->SaveContextFile());
    }
    auto doc = Open(path, sizes);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->context.matched) << "the side-car names the file as its status is now";
    EXPECT_TRUE(doc->context.indexLoaded);
    EXPECT_FALSE(doc->context.bytesVerified);
    EXPECT_TRUE(doc->HasBookmarkAt(2, 4)) << "what the user set is kept";
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 200), testutil::ReferenceRows(bytes, doc->rule));

    // Indexed again, its index goes with the side-car as read from the bytes.
    testutil::Answered(doc->OnRescan());
    WaitForScanThread(*doc);
    ScanToEnd(*doc);
    EXPECT_TRUE(doc->context.bytesVerified);
    // Indexed again, its index goes with the side-car.
    doc->context.SetChanged();
    ASSERT_TRUE(doc->SaveContextFile());
    doc.reset();
    auto again = Open(path, sizes);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->context.indexLoaded);
    EXPECT_TRUE(again->context.bytesVerified);
}

}  // namespace

namespace {

TEST_F(FileContextTest, AnIndexBeyondFourGigabytesReopensAndReadsItsLastRows)
{
    // A sparse file: real rows at the start and at the end, a hole of about 5 GB between them.
    std::string head;
    int headRows = 0;
    while (head.size() < 0x210000) {
        head += "h" + std::to_string(++headRows) + ",x\n";
    }
    std::string tail;
    for (int i = 1; i <= 20; ++i) {
        tail += "t" + std::to_string(i) + ",y\n";
    }
    const std::string bottom = "bottom,z\n";
    const int64_t size = (int64_t{5} << 30) + 12345;
    const int64_t tailAt = size - static_cast<int64_t>(tail.size() + bottom.size());
    const std::string path = dir.File("sparse.csv");
    constexpr int64_t kHoleSegment = 100 << 20;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        const std::string end = tail + bottom;
        ASSERT_EQ(::pwrite(fd, end.data(), end.size(), tailAt), static_cast<ssize_t>(end.size()));
        // A line end before every segment the index below starts in the hole, as a scan would find.
        for (int64_t at = static_cast<int64_t>(head.size()) + kHoleSegment; at <= tailAt; at += kHoleSegment) {
            ASSERT_EQ(::pwrite(fd, "\n", 1, std::min(at, tailAt) - 1), 1);
        }
        ASSERT_EQ(::pwrite(fd, "\n", 1, tailAt - 1), 1);
        ::close(fd);
    }
    {
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        // The index a scan would give, with the hole in segments of one (space-filled) row each.
        RowIndex index;
        CSegmentOffset first(1, 0);
        first.lastRow = headRows;
        first.byteLength = static_cast<int32_t>(head.size());
        first.widestRow = 2;
        index.push_back(first);
        int64_t at = static_cast<int64_t>(head.size());
        while (at < tailAt) {
            CSegmentOffset s(index.back().lastRow + 1, at);
            s.lastRow = s.firstRow;
            s.byteLength = static_cast<int32_t>(std::min<int64_t>(tailAt - at, kHoleSegment));
            index.push_back(s);
            at += s.byteLength;
        }
        CSegmentOffset last(index.back().lastRow + 1, tailAt);
        last.lastRow = last.firstRow + 19;
        last.byteLength = static_cast<int32_t>(tail.size());
        last.widestRow = 2;
        index.push_back(last);
        {
            DocumentIndex::Writer writer = doc->fileIndex.Write();
            writer.Assign(index);
            writer->rowCount = last.lastRow;
            writer->columnCount = 2;
            writer->scanComplete = true;
        }
        doc->rule = CParsingRule("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,1b:,");
        ASSERT_TRUE(doc->SaveContextFile());
        expectedIndex = index;
    }
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->context.matched);
    ASSERT_TRUE(Complete(*doc));
    EXPECT_EQ(IndexOf(*doc), expectedIndex);
    EXPECT_EQ(doc->fileIndex.Snap()->trailingBytes, static_cast<int64_t>(bottom.size()));
    const int32_t lastRow = expectedIndex.back().lastRow;
    const testutil::Rows rows = testutil::DocumentRows(*doc, lastRow - 19, lastRow);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front(), (std::vector<std::string>{"t1", "y"}));
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"t20", "y"}));
}

}  // namespace
