// The check for a file changed on disk while it is open: another file renamed over it, a path that holds
// no file any more, a re-read declined or failed, and a change of the file's status alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "engine/open_scan/rule_detection.h"
#include "tests/core/open_test_support.h"

namespace {

constexpr double kSecond = 1.0 / 86400.0;
const std::string kMark = "\xEF\xBB\xBF";

// Rows "<tag><i>,<i * 3>", and ",x<i>" with three columns.
std::string Numbered(int rows, int columns, const std::string& tag)
{
    std::string s;
    for (int i = 1; i <= rows; ++i) {
        s += tag + std::to_string(i) + "," + std::to_string(i * 3);
        if (columns == 3) {
            s += ",x" + std::to_string(i);
        }
        s += "\n";
    }
    return s;
}

// Writes `bytes` beside `path` and renames them over it, as an editor's save or `sed -i` does.
void RenameOver(const std::string& path, const std::string& bytes)
{
    const std::string fresh = path + ".new";
    testutil::WriteBytes(fresh, bytes);
    ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
}

class FileOnDiskTest : public testutil::OpenFixture {
protected:
    // The check on the fixture's clock, `seconds` after the time before.
    int CheckAfter(CVantrelDoc& doc, double seconds)
    {
        clock += seconds * kSecond;
        return testutil::Answered(doc.CheckFileOnDisk([this] { return clock; }));
    }

    // Waits for a scan the check started, then scans what is left.
    static void ScanAfterCheck(CVantrelDoc& doc)
    {
        WaitForScanThread(doc);
        ScanToEnd(doc);
    }

    double clock = 46000.0;
};

// Changes the status of the file at `path` through `touch` (called with 0, 1, ...) until its change time
// has moved: two changes within one tick of the file system's clock keep the same time.
void ChangeStatus(const std::string& path, const std::function<void(const std::string&, int)>& touch)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    for (int n = 0;; ++n) {
        touch(path, n);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) {
            return;
        }
        ASSERT_LT(n, 100000) << "the change time does not move";
    }
}

// A user who takes `seconds` to answer each box: the fixture's clock moves on while it is up, and
// `whileUp` (when set) runs once meanwhile.
class SlowAnswers : public platform::MessageBoxService {
public:
    SlowAnswers(platform::ScriptedMessageBox& answers, double& clock, double seconds)
        : answers_(answers), clock_(clock), seconds_(seconds)
    {
    }
    int MessageBox(const std::string& text, unsigned flags, const std::string& caption) override
    {
        clock_ += seconds_ * kSecond;
        if (whileUp) {
            std::exchange(whileUp, nullptr)();
        }
        return answers_.MessageBox(text, flags, caption);
    }

    std::function<void()> whileUp;

private:
    platform::ScriptedMessageBox& answers_;
    double& clock_;
    double seconds_;
};

}  // namespace

TEST_F(FileOnDiskTest, AnotherFileRenamedOverTheOpenOneIsReadWholeFromIt)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        ReadSizes sizes;
        bool assignRule;
    };
    const CParsingRule comma(true, "Character delimited", ",", "*", 0, "{none}", 0, 0);
    const Case cases[] = {
        {"one block", Numbered(40, 2, "a"), Numbered(80, 3, "b"), {}, false},
        {"several segments", Numbered(400, 2, "a"), Numbered(800, 3, "b"), {64, 1024}, false},
        {"several segments, rule assigned", Numbered(400, 2, "a"), Numbered(800, 3, "b"), {64, 1024}, true},
        {"a mark gained", Numbered(40, 2, "a"), kMark + Numbered(80, 3, "b"), {}, false},
        {"a mark lost", kMark + Numbered(40, 2, "a"), Numbered(80, 3, "b"), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        const std::string path = Make(c.before, std::string(c.name) + ".csv");
        auto doc = Open(path, c.sizes);
        ASSERT_NE(doc, nullptr);
        if (c.assignRule) {
            ASSERT_EQ(testutil::Answered(AssignParsingRule(*doc, comma)), 3);
        }
        ScanAfterCheck(*doc);
        const bool segmented = c.sizes.chunkSize != ReadSizes{}.chunkSize;
        EXPECT_EQ(IndexOf(*doc).size() > 1, segmented);
        // The grid's reader holds the open file, as after a paint.
        ASSERT_EQ(testutil::SourceRows(*doc, doc->ViewRows(), 1, 3).size(), 3u);

        RenameOver(path, c.after);
        EXPECT_EQ(CheckAfter(*doc, 10), 1);
        ScanAfterCheck(*doc);
        const testutil::Rows expected = testutil::ReferenceRows(c.after, comma, 0, c.after.starts_with(kMark) ? 3 : 0);
        EXPECT_EQ(Rows(*doc), static_cast<int32_t>(expected.size()));
        EXPECT_EQ(Columns(*doc), 3);
        EXPECT_EQ(doc->ruleAssigned, c.assignRule);
        EXPECT_EQ(IndexOf(*doc).size() > 1, segmented);
        testutil::ExpectIndexSound(*doc, static_cast<int64_t>(c.after.size()));
        EXPECT_EQ(testutil::SourceRows(*doc, doc->ViewRows(), 1, INT32_MAX), expected) << "as the grid reads them";
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, INT32_MAX), expected) << "as a new reader reads them";
        EXPECT_TRUE(doc->context.FileUnchangedOnDisk()) << "the document names the file it read";
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();

        // Read once: a later check finds nothing to do.
        EXPECT_EQ(CheckAfter(*doc, 10), 0);
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    }
}

TEST_F(FileOnDiskTest, APathThatHoldsNoFileIsToldOnceAndTheOpenFileStays)
{
    const std::string before = Numbered(400, 2, "a");
    const std::string path = Make(before);
    auto doc = Open(path, {64, 1024});
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    const testutil::Rows shown = testutil::SourceRows(*doc, doc->ViewRows(), 1, INT32_MAX);
    ASSERT_EQ(shown.size(), 400u);

    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(CheckAfter(*doc, 10), 0);
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText(), "data.csv has been deleted or moved by another program.\n\nThe file stays open as it "
                                "was read.");
    EXPECT_EQ(Rows(*doc), 400);
    EXPECT_EQ(testutil::SourceRows(*doc, doc->ViewRows(), 1, INT32_MAX), shown) << "the grid reads the open file";
    for (const double later : {3.0, 60.0}) {
        EXPECT_EQ(CheckAfter(*doc, later), 0);
    }
    EXPECT_EQ(boxes.CallCount(), 1u) << "told once: " << boxes.LastText();

    // A file at the path again is read; when it goes again, that is told again.
    const std::string after = Numbered(80, 3, "b");
    RenameOver(path, after);
    EXPECT_EQ(CheckAfter(*doc, 10), 1);
    ScanAfterCheck(*doc);
    EXPECT_EQ(testutil::SourceRows(*doc, doc->ViewRows(), 1, INT32_MAX), testutil::ReferenceRows(after, doc->rule));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(CheckAfter(*doc, 10), 0);
    EXPECT_EQ(boxes.CallCount(), 2u);
}

// A re-read declined (edits held, No answered) or failed (the path now holds what cannot be opened as a
// file) is left alone, however often the views get the focus, until the path holds another file.
TEST_F(FileOnDiskTest, AReadLeftAloneIsNotBroughtUpAgainUntilTheFileChangesAgain)
{
    struct Case {
        const char* name;
        // Changes the open file at `path` so that the check's re-read is declined or fails.
        std::function<void(CVantrelDoc&, const std::string& path)> leave;
        const char* told;
        int answer;  // pressed on the box the check shows
    };
    const Case cases[] = {
        {"declined",
         [](CVantrelDoc& doc, const std::string& path) {
             std::string text = "edited";
             ASSERT_TRUE(doc.UpdateCellText(2, 3, text));
             RenameOver(path, Numbered(60, 2, "b"));
         },
         "has been changed by another program", platform::IDNO},
        {"failed",
         [](CVantrelDoc&, const std::string& path) {
             const std::string pipe = path + ".pipe";
             ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
             ASSERT_EQ(std::rename(pipe.c_str(), path.c_str()), 0);
         },
         "Unable to open: ", platform::IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(Numbered(50, 2, "a"), std::string(c.name) + ".csv");
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        c.leave(*doc, path);

        // The user reads each box for 5 seconds.
        boxes.Clear();
        SlowAnswers slow(boxes, clock, 5);
        platform::ScopedMessageBoxService slowBoxes(&slow);
        boxes.PushAnswer(c.answer);
        EXPECT_EQ(CheckAfter(*doc, 10), 0);
        ASSERT_EQ(boxes.CallCount(), 1u);
        EXPECT_NE(boxes.LastText().find(c.told), std::string::npos) << boxes.LastText();
        EXPECT_EQ(Rows(*doc), 50) << "the document stays as it was";
        // The focus comes back as the box closes, and later again and again.
        for (const double later : {0.3, 2.5, 60.0}) {
            EXPECT_EQ(CheckAfter(*doc, later), 0);
        }
        EXPECT_EQ(boxes.CallCount(), 1u) << boxes.LastText();

        // Another file at the path is another question, and this time it is read.
        const std::string after = Numbered(70, 3, "c");
        RenameOver(path, after);
        boxes.PushAnswer(platform::IDYES);
        EXPECT_EQ(CheckAfter(*doc, 10), 1) << boxes.LastText();
        ScanAfterCheck(*doc);
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, INT32_MAX), testutil::ReferenceRows(after, doc->rule));
        EXPECT_FALSE(doc->IsModified());
    }
}

// chmod, chown, an access list or a new hard link move only the change time. The index goes (the bytes
// could have been rewritten with the modification time set back), what the user set for the file stays.
TEST_F(FileOnDiskTest, AChangeOfTheFilesStatusAloneKeepsTheRuleAndTheViewAndRebuildsTheIndex)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path, int n)> touch;
    };
    const Case cases[] = {
        {"chmod", [](const std::string& path, int n) { ASSERT_EQ(::chmod(path.c_str(), n % 2 ? 0600 : 0640), 0); }},
        {"hard link",
         [](const std::string& path, int n) {
             static int links = 0;
             const std::string link = path + ".link" + std::to_string(++links);
             ASSERT_EQ(::link(path.c_str(), link.c_str()), 0) << n;
         }},
    };
    // A rule detection would not give: the view and the rows show whether it stayed.
    const CParsingRule semicolon(true, "Character delimited", ";", "*", 0, "{none}", 0, 0);
    const std::string bytes = Numbered(300, 3, "a");
    const ReadSizes sizes{64, 1024};
    const auto decorate = [&](CVantrelDoc& doc) {
        ASSERT_EQ(testutil::Answered(AssignParsingRule(doc, semicolon)), 3);
        ScanAfterCheck(doc);
        doc.overlay.AddBookmark(5, 1);
        doc.SetColumnWidth(1, 150);
        doc.OnToggleFreezeFirstRow();
    };
    const auto expectKept = [&](CVantrelDoc& doc) {
        EXPECT_TRUE(doc.ruleAssigned);
        EXPECT_TRUE(doc.rule == semicolon);
        EXPECT_TRUE(doc.HasBookmarkAt(1, 5));
        EXPECT_EQ(doc.GetColumnWidth(1), 150);
        EXPECT_TRUE(doc.viewState.freezeFirstRow);
        ScanAfterCheck(doc);
        EXPECT_EQ(Columns(doc), 1);
        testutil::ExpectIndexSound(doc, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(testutil::DocumentRows(doc, 1, INT32_MAX), testutil::ReferenceRows(bytes, semicolon));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(bytes, std::string(c.name) + ".csv");

        // While open: the check re-indexes the file and keeps the rest.
        {
            auto doc = Open(path, sizes);
            ASSERT_NE(doc, nullptr);
            decorate(*doc);
            ChangeStatus(path, c.touch);
            EXPECT_EQ(CheckAfter(*doc, 10), 1);
            expectKept(*doc);
            EXPECT_TRUE(doc->context.FileUnchangedOnDisk());
            ASSERT_TRUE(doc->SaveContextFile());
        }
        // Closed: the side-car is taken without its index.
        ChangeStatus(path, c.touch);
        auto doc = Open(path, sizes);
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(doc->context.matched);
        EXPECT_FALSE(doc->context.indexLoaded);
        expectKept(*doc);
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    }
}

// A file that goes on changing while the question is up is asked about again, but not before 2 seconds
// have passed since the answer: closing the box does not bring the next one at once.
TEST_F(FileOnDiskTest, TheTwoSecondsBetweenChecksCountFromTheAnswer)
{
    const std::string path = Make(Numbered(50, 2, "a"));
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    std::string text = "edited";
    ASSERT_TRUE(doc->UpdateCellText(2, 3, text));
    RenameOver(path, Numbered(60, 2, "b"));

    SlowAnswers slow(boxes, clock, 5);
    platform::ScopedMessageBoxService slowBoxes(&slow);
    slow.whileUp = [&path] { RenameOver(path, Numbered(70, 2, "c")); };
    boxes.SetDefaultAnswer(platform::IDNO);
    EXPECT_EQ(CheckAfter(*doc, 10), 0);
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(CheckAfter(*doc, 0.3), 0);
    EXPECT_EQ(boxes.CallCount(), 1u) << "asked again as the box closed";
    EXPECT_EQ(CheckAfter(*doc, 2.5), 0);
    EXPECT_EQ(boxes.CallCount(), 2u) << "the file changed after the question";
    EXPECT_EQ(CheckAfter(*doc, 60), 0);
    EXPECT_EQ(boxes.CallCount(), 2u);
    EXPECT_TRUE(doc->overlay.HasEdits());
    EXPECT_EQ(Rows(*doc), 50);
}
