// The check for a file changed on disk while it is open: another file renamed over it, a path that holds
// no file any more, a re-read declined or failed, a change of the file's status alone, a file rewritten in
// place that a read meets, and the readers and saves that go on reading the file the document holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>

#include "engine/open_scan/rule_detection.h"
#include "engine/writing/document_facts.h"
#include "engine/writing/document_save.h"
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

// Writes `bytes` into the file at `path` itself (the same inode), as `cat other > path` does.
void RewriteInPlace(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good());
}

// `bytes` with the cell text of row `row`'s second cell (a row of Numbered) replaced by `text`.
std::string WithSecondCell(std::string bytes, int row, const std::string& text)
{
    size_t start = 0;
    for (int r = 1; r < row; ++r) {
        start = bytes.find('\n', start) + 1;
    }
    const size_t cell = bytes.find(',', start) + 1;
    const size_t end = bytes.find_first_of(",\n", cell);
    return bytes.replace(cell, end - cell, text);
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

    // The decision on a read that met a segment not fitting, on the fixture's clock `seconds` after the
    // time before, as the view posts it after a paint.
    int MismatchAfter(CVantrelDoc& doc, double seconds)
    {
        clock += seconds * kSecond;
        return testutil::Answered(doc.ReindexAfterIndexMismatch([this] { return clock; }));
    }

    // Waits for a scan the check started, then scans what is left.
    static void ScanAfterCheck(CVantrelDoc& doc)
    {
        WaitForScanThread(doc);
        ScanToEnd(doc);
    }

    // Saves `doc` to `target` through the save body on this thread, and on success lets the document take
    // the written file as the save's completion does.
    Outcome SaveTo(CVantrelDoc& doc, const std::string& target)
    {
        const SaveRequest request = MakeSaveRequest(doc, target, nullptr);
        RowSource rows(doc.ReadView());
        const std::stop_source stop;
        OperationContext context(
            stop.get_token(), shell.settings, doc.memoryMonitor, [] {}, [](int32_t) {});
        Outcome outcome = SaveRun(request, rows, context);
        if (outcome.kind == OutcomeKind::Completed) {
            EXPECT_EQ(testutil::Answered(FinishSave(doc, *static_cast<SaveReport*>(outcome.report.get()))), 1)
                << boxes.LastText();
        }
        return outcome;
    }

    // Reads grid row `row` through the views' reader, as scrolling to it does.
    static bool ReadRow(CVantrelDoc& doc, int32_t row)
    {
        RowView view;
        return doc.ViewRows().Read(row, view);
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

// Writes `bytes` into the file at `path` itself and puts its access and modification times back, as a
// program covering its tracks does: only the change time moves.
void RewriteKeepingTimes(const std::string& path, const std::string& bytes)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ChangeStatus(path, [&](const std::string& p, int) {
        RewriteInPlace(p, bytes);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    });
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

// chmod, chown, an access list or a new hard link move only the change time. While open, the bytes are
// checked against the index and, as they fit, the file is taken as it is; closed, the side-car's index goes
// (the bytes could have been rewritten with the modification time set back), what the user set stays.
TEST_F(FileOnDiskTest, AChangeOfTheFilesStatusAloneKeepsTheRuleAndTheView)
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

        // While open: the check finds the bytes as indexed and keeps everything.
        {
            auto doc = Open(path, sizes);
            ASSERT_NE(doc, nullptr);
            decorate(*doc);
            const RowIndex index = IndexOf(*doc);
            ChangeStatus(path, c.touch);
            EXPECT_EQ(CheckAfter(*doc, 10), 0);
            EXPECT_EQ(IndexOf(*doc), index) << "not indexed again";
            expectKept(*doc);
            EXPECT_TRUE(doc->context.FileUnchangedOnDisk());
            ASSERT_TRUE(doc->SaveContextFile());
        }
        // Closed: the side-car is taken with its index, whose checks judge every read, and no range of
        // the file goes out unread until it is indexed again.
        ChangeStatus(path, c.touch);
        auto doc = Open(path, sizes);
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(doc->context.matched);
        EXPECT_TRUE(doc->context.indexLoaded);
        EXPECT_FALSE(doc->context.bytesVerified);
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

// A file rewritten in place (the same inode) while it holds edits: the read that meets the new bytes asks
// before anything is read again. No leaves the document as it was, Save over the file refused where the
// save starts, and nothing asks again, a read or the focus, until the file changes again; Yes reads it.
TEST_F(FileOnDiskTest, ARewriteInPlaceMetByAReadAsksFirstWhileThereAreEdits)
{
    const std::string path = Make(Numbered(400, 2, "a"));
    auto doc = Open(path, {64, 1024});
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    ASSERT_TRUE(ReadRow(*doc, 1));
    std::string text = "edited";
    ASSERT_TRUE(doc->UpdateCellText(2, 6, text));

    const std::string other = Numbered(600, 3, "b");
    RewriteInPlace(path, other);
    // Ctrl+End: the last rows are read from the new bytes.
    EXPECT_FALSE(ReadRow(*doc, 400));
    ASSERT_TRUE(doc->indexMismatchFound.load());
    boxes.PushAnswer(platform::IDNO);
    EXPECT_EQ(MismatchAfter(*doc, 10), 0);
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText().rfind("data.csv has been changed by another program.\n\nRead it again?", 0), 0u)
        << boxes.LastText();
    EXPECT_EQ(Rows(*doc), 400);
    EXPECT_TRUE(doc->overlay.HasEdits());
    EXPECT_TRUE(doc->IsModified());

    // Ctrl+Home, Ctrl+End again, then the focus: nothing more is asked and nothing is read again.
    EXPECT_FALSE(ReadRow(*doc, 400));
    EXPECT_EQ(MismatchAfter(*doc, 10), 0);
    EXPECT_EQ(CheckAfter(*doc, 10), 0);
    EXPECT_EQ(boxes.CallCount(), 1u) << boxes.LastText();
    EXPECT_EQ(Rows(*doc), 400);

    // Saving over the file would write the edit into the other program's rows.
    EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kChanged);
    EXPECT_FALSE(StartSaveWorker(*doc, MakeSaveRequest(*doc, path, nullptr), 0));
    EXPECT_EQ(doc->operationCode.load(), OP_NONE);
    EXPECT_EQ(testutil::ReadFileBytes(path), other);

    // Changed again: asked again, and Yes reads it whole, without the edits.
    const std::string third = Numbered(500, 3, "c");
    RewriteInPlace(path, third);
    EXPECT_FALSE(ReadRow(*doc, 400));
    boxes.PushAnswer(platform::IDYES);
    EXPECT_EQ(MismatchAfter(*doc, 10), 1);
    ASSERT_EQ(boxes.CallCount(), 2u);
    ScanAfterCheck(*doc);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, INT32_MAX), testutil::ReferenceRows(third, doc->rule));
    EXPECT_FALSE(doc->overlay.HasEdits());
    EXPECT_FALSE(doc->IsModified());
}

// A declined re-read at the focus is not undone by the next read that meets the new bytes.
TEST_F(FileOnDiskTest, AReadAfterADeclinedReReadDoesNotReadTheFileAgain)
{
    const std::string path = Make(Numbered(400, 2, "a"));
    auto doc = Open(path, {64, 1024});
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    std::string text = "edited";
    ASSERT_TRUE(doc->UpdateCellText(2, 6, text));
    const std::string other = Numbered(200, 3, "b");  // shorter: the last segments are no longer there
    RewriteInPlace(path, other);
    boxes.PushAnswer(platform::IDNO);
    EXPECT_EQ(CheckAfter(*doc, 10), 0);
    ASSERT_EQ(boxes.CallCount(), 1u);

    EXPECT_FALSE(ReadRow(*doc, 400));
    EXPECT_TRUE(doc->indexMismatchFound.load()) << "a file cut shorter than its index does not fit it";
    EXPECT_EQ(MismatchAfter(*doc, 10), 0);
    EXPECT_EQ(boxes.CallCount(), 1u) << boxes.LastText();
    EXPECT_EQ(Rows(*doc), 400);
    EXPECT_TRUE(doc->overlay.HasEdits());
    EXPECT_EQ(testutil::ReadFileBytes(path), other);
}

// A change of the status alone (the change time moved, nothing else) while edits are held: nothing is
// asked, the edits stay and both Save and Save As write them, whether the focus looked at the file first
// or not.
TEST_F(FileOnDiskTest, AfterAChangeOfStatusAloneTheEditsAreKeptAndSaved)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path, int n)> touch;
        bool focusFirst;
    };
    const auto chmodding = [](const std::string& path, int n) {
        ASSERT_EQ(::chmod(path.c_str(), n % 2 ? 0600 : 0644), 0);
    };
    const Case cases[] = {
        {"chmod, then the focus", chmodding, true},
        {"chmod, then Save at once", chmodding, false},
        {"hard link, then the focus",
         [](const std::string& path, int n) {
             const std::string link = path + ".link" + std::to_string(n);
             ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        const std::string bytes = Numbered(300, 2, "a");
        const std::string path = Make(bytes, std::string(c.name) + ".csv");
        auto doc = Open(path, {64, 1024});
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        std::string text = "edited";
        ASSERT_TRUE(doc->UpdateCellText(2, 6, text));
        ChangeStatus(path, c.touch);
        if (c.focusFirst) {
            EXPECT_EQ(CheckAfter(*doc, 10), 0);
        }
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
        EXPECT_TRUE(doc->overlay.HasEdits());
        EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kMay);

        const std::string saved = WithSecondCell(bytes, 6, "edited");
        const std::string copy = dir.File(std::string(c.name) + " copy.csv");
        const Outcome savedAs = SaveTo(*doc, copy);
        ASSERT_EQ(savedAs.kind, OutcomeKind::Completed) << savedAs.text;
        EXPECT_EQ(testutil::ReadFileBytes(copy), saved);
        // The document is now the copy; it is saved over after a change of its status as well.
        text = "again";
        ASSERT_TRUE(doc->UpdateCellText(2, 7, text));
        ChangeStatus(copy, c.touch);
        const Outcome savedOver = SaveTo(*doc, copy);
        ASSERT_EQ(savedOver.kind, OutcomeKind::Completed) << savedOver.text;
        EXPECT_EQ(testutil::ReadFileBytes(copy), WithSecondCell(saved, 7, "again"));
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    }
}

// A rewrite in place that puts the modification time back moves only the change time, as a chmod does:
// the bytes tell it apart, and it is treated as the rewrite it is.
TEST_F(FileOnDiskTest, ARewriteInPlaceWithTheModificationTimeSetBackIsStillCaught)
{
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "edited" : "not edited");
        boxes.Clear();
        const std::string bytes = Numbered(400, 2, "a");
        const std::string path = Make(bytes, edited ? "edited.csv" : "plain.csv");
        auto doc = Open(path, {64, 1024});
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        if (edited) {
            std::string text = "edited";
            ASSERT_TRUE(doc->UpdateCellText(2, 6, text));
        }
        // As many bytes, rows moved: a third of the way in two rows become one, two thirds in one row two.
        std::string other = bytes;
        const size_t joined = other.find('\n', other.size() / 3);
        other[joined] = 'x';
        other[other.find(',', joined)] = 'y';
        other[other.find(',', 2 * other.size() / 3)] = '\n';
        RewriteKeepingTimes(path, other);
        // The focus reads nothing and asks nothing; the rows read next are checked and do not fit.
        EXPECT_EQ(CheckAfter(*doc, 10), 0);
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
        bool everyRowRead = true;
        for (int32_t row = 1; row <= 400; ++row) {
            everyRowRead = ReadRow(*doc, row) && everyRowRead;
        }
        EXPECT_FALSE(everyRowRead);
        ASSERT_TRUE(doc->indexMismatchFound.load());
        if (edited) {
            boxes.PushAnswer(platform::IDNO);
            EXPECT_EQ(MismatchAfter(*doc, 10), 0);
            ASSERT_EQ(boxes.CallCount(), 1u);
            EXPECT_NE(boxes.LastText().find("has been changed by another program"), std::string::npos);
            EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kChanged);
        } else {
            EXPECT_EQ(MismatchAfter(*doc, 10), 1);
            ScanAfterCheck(*doc);
            EXPECT_EQ(testutil::DocumentRows(*doc, 1, INT32_MAX), testutil::ReferenceRows(other, doc->rule));
            EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
        }
    }
}

// A file moved away, deleted, or replaced under its name with the re-read declined: every reader goes on
// reading the file the document holds, so its rows never read before show, Save As writes them with the
// edits, and Save over the name is refused where the save starts.
TEST_F(FileOnDiskTest, AFileMovedDeletedOrReplacedIsStillReadWholeAndSavedUnderAnotherName)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> change;
        int answer;  // to the focus check's box
    };
    const Case cases[] = {
        {"moved", [](const std::string& path) { ASSERT_EQ(std::rename(path.c_str(), (path + ".moved").c_str()), 0); },
         platform::IDOK},
        {"deleted", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }, platform::IDOK},
        {"replaced", [](const std::string& path) { RenameOver(path, Numbered(70, 3, "z")); }, platform::IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        const std::string bytes = Numbered(2000, 2, "a");
        const std::string path = Make(bytes, std::string(c.name) + ".csv");
        auto doc = Open(path, {64, 1024});
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        ASSERT_GT(IndexOf(*doc).size(), 4u);
        ASSERT_TRUE(ReadRow(*doc, 1));  // the grid has read its first rows only
        std::string text = "edited";
        ASSERT_TRUE(doc->UpdateCellText(2, 6, text));

        c.change(path);
        boxes.PushAnswer(c.answer);
        EXPECT_EQ(CheckAfter(*doc, 10), 0);
        EXPECT_EQ(boxes.CallCount(), 1u);
        const std::string saved = WithSecondCell(bytes, 6, "edited");
        const testutil::Rows expected = testutil::ReferenceRows(saved, doc->rule);
        EXPECT_EQ(testutil::SourceRows(*doc, doc->ViewRows(), 1, INT32_MAX), expected) << "as the grid reads them";
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, INT32_MAX), expected) << "as a new reader reads them";
        EXPECT_FALSE(doc->indexMismatchFound.load());

        EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kElsewhere);
        EXPECT_FALSE(StartSaveWorker(*doc, MakeSaveRequest(*doc, path, nullptr), 0));
        EXPECT_EQ(doc->operationCode.load(), OP_NONE);

        const std::string target = dir.File(std::string(c.name) + " saved.csv");
        const Outcome outcome = SaveTo(*doc, target);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        EXPECT_EQ(testutil::ReadFileBytes(target), saved);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(doc->GetPathName(), target);
    }
}

// Another file renamed over the open one while its index is being built: the scan goes on reading the file
// the document holds, so the counts and the rows are all the old file's, never half of each, until the
// document reads the new one whole.
TEST_F(FileOnDiskTest, AFileRenamedOverTheOpenOneIsReadAsItWasUntilTheDocumentReadsItAgain)
{
    const std::string before = Numbered(4000, 3, "a");
    const std::string after = Numbered(3000, 2, "b");
    const std::string path = Make(before);
    auto doc = Open(path, {64, 1024});
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(Complete(*doc)) << "the open indexes the first block only";
    RenameOver(path, after);

    ScanToEnd(*doc);
    EXPECT_EQ(Rows(*doc), 4000);
    EXPECT_EQ(Columns(*doc), 3);
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(before.size()));
    EXPECT_EQ(testutil::SourceRows(*doc, doc->ViewRows(), 1, INT32_MAX), testutil::ReferenceRows(before, doc->rule));
    EXPECT_FALSE(doc->indexMismatchFound.load());

    EXPECT_EQ(CheckAfter(*doc, 10), 1);
    ScanAfterCheck(*doc);
    EXPECT_EQ(Rows(*doc), 3000);
    EXPECT_EQ(Columns(*doc), 2);
    EXPECT_EQ(testutil::SourceRows(*doc, doc->ViewRows(), 1, INT32_MAX), testutil::ReferenceRows(after, doc->rule));
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
}

// A file touched (its modification time moved, every byte as it was) or grown by rows another program
// appended: nothing is asked, nothing is indexed again and the edits stay. The touched file is saved over;
// the grown one is not (Save would drop the rows appended), and Save As writes every row as read with the
// edit, the appended row left in the file.
TEST_F(FileOnDiskTest, AFileTouchedOrGrownKeepsItsEditsAndTheyCanBeSaved)
{
    for (const bool grown : {false, true}) {
        SCOPED_TRACE(grown ? "grown" : "touched");
        boxes.Clear();
        const std::string bytes = Numbered(300, 2, "a");
        const std::string path = Make(bytes, grown ? "grown.csv" : "touched.csv");
        auto doc = Open(path, {64, 1024});
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        const RowIndex index = IndexOf(*doc);
        std::string text = "edited";
        ASSERT_TRUE(doc->UpdateCellText(2, 6, text));
        const std::string saved = WithSecondCell(bytes, 6, "edited");
        if (grown) {
            std::ofstream(path, std::ios::binary | std::ios::app) << "a301,903\n";
        } else {
            const struct timespec later[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
        }
        EXPECT_EQ(CheckAfter(*doc, 10), 0);
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
        EXPECT_EQ(IndexOf(*doc), index) << "indexed again";
        EXPECT_TRUE(doc->overlay.HasEdits());
        EXPECT_TRUE(ReadRow(*doc, 300));
        if (grown) {
            EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kGrown);
            EXPECT_FALSE(StartSaveWorker(*doc, MakeSaveRequest(*doc, path, nullptr), 0));
            const std::string copy = dir.File("grown copy.csv");
            const Outcome savedAs = SaveTo(*doc, copy);
            ASSERT_EQ(savedAs.kind, OutcomeKind::Completed) << savedAs.text;
            EXPECT_EQ(testutil::ReadFileBytes(copy), saved);
            EXPECT_EQ(testutil::ReadFileBytes(path), bytes + "a301,903\n");
        } else {
            EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kMay);
            const Outcome savedOver = SaveTo(*doc, path);
            ASSERT_EQ(savedOver.kind, OutcomeKind::Completed) << savedOver.text;
            EXPECT_EQ(testutil::ReadFileBytes(path), saved);
        }
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    }
}

// A rewrite in place of as many bytes that keeps every row where it was (only letters change) and puts the
// modification time back: the focus takes the new status without reading, but no row of the new bytes is
// ever shown or written as the document's. What was shown before is read again and found not to fit (also
// a piece of a segment read from its row marks); Save As at once fails, writing nothing; the question says
// what No keeps, and Save over the file is refused.
TEST_F(FileOnDiskTest, ARewriteThatKeepsEveryRowCountIsToldByTheBytes)
{
    struct Case {
        const char* name;
        ReadSizes sizes;
        bool readFirst;
    };
    const Case cases[] = {
        {"whole segments, Save As at once", {64, 1024}, false},
        {"whole segments, rows read", {64, 1024}, true},
        {"pieces of segments, rows read", {64, 8192, 128}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        const std::string bytes = Numbered(400, 2, "a");
        std::string other = bytes;
        std::replace(other.begin() + static_cast<std::ptrdiff_t>(other.size() / 2), other.end(), 'a', 'b');
        const std::string path = Make(bytes, std::string(c.name) + ".csv");
        auto doc = Open(path, c.sizes);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
        std::string text = "edited";
        ASSERT_TRUE(doc->UpdateCellText(2, 6, text));
        ASSERT_TRUE(ReadRow(*doc, 390));
        RewriteKeepingTimes(path, other);
        EXPECT_EQ(CheckAfter(*doc, 10), 0);
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();

        if (!c.readFirst) {
            const std::string copy = dir.File(std::string(c.name) + " copy.csv");
            const Outcome savedAs = SaveTo(*doc, copy);
            EXPECT_EQ(savedAs.kind, OutcomeKind::Failed);
            EXPECT_NE(::access(copy.c_str(), F_OK), 0) << "a result was written";
            continue;
        }
        EXPECT_TRUE(ReadRow(*doc, 10)) << "the first half kept its bytes";
        EXPECT_FALSE(ReadRow(*doc, 390)) << "a row shown before is shown from the new bytes";
        ASSERT_TRUE(doc->indexMismatchFound.load());
        boxes.PushAnswer(platform::IDNO);
        EXPECT_EQ(MismatchAfter(*doc, 10), 0);
        ASSERT_EQ(boxes.CallCount(), 1u);
        EXPECT_NE(boxes.LastText().find("has been changed by another program"), std::string::npos);
        EXPECT_NE(boxes.LastText().find("No keeps this window with its edits"), std::string::npos);
        EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kChanged);
        EXPECT_FALSE(ReadRow(*doc, 390));
        EXPECT_TRUE(doc->overlay.HasEdits());
        EXPECT_EQ(testutil::ReadFileBytes(path), other);
    }
}

// A change of the file's mode while a save writes it is no change of what was read: the save completes.
TEST_F(FileOnDiskTest, AChmodDuringASaveDoesNotFailIt)
{
    const std::string bytes = Numbered(300, 2, "a");
    const std::string path = Make(bytes);
    auto doc = Open(path, {64, 1024});
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    std::string text = "edited";
    ASSERT_TRUE(doc->UpdateCellText(2, 6, text));
    for (const bool overItself : {false, true}) {
        SCOPED_TRACE(overItself ? "Save" : "Save As");
        const std::string target = overItself ? path : dir.File("copy.csv");
        SaveRequest request = MakeSaveRequest(*doc, target, nullptr);
        int n = 0;
        request.beforeCommit = [&] {
            ChangeStatus(path,
                         [&](const std::string& p, int) { ASSERT_EQ(::chmod(p.c_str(), n++ % 2 ? 0600 : 0644), 0); });
        };
        RowSource rows(doc->ReadView());
        const std::stop_source stop;
        OperationContext context(
            stop.get_token(), shell.settings, doc->memoryMonitor, [] {}, [](int32_t) {});
        const Outcome outcome = SaveRun(request, rows, context);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        EXPECT_EQ(testutil::ReadFileBytes(target), WithSecondCell(bytes, 6, "edited"));
    }
}

// The user answers No, late, to the question about a file rewritten in place at the same size while edits
// are held. The answer holds whatever comes next, the focus, the changed rows read again, Save, a run's
// launch, until the file changes again; then each change (its status, its bytes at the same size, rows
// added, cut shorter, another file renamed over it, deleted) brings exactly one box, answered No again.
TEST_F(FileOnDiskTest, ANoHoldsUntilTheFileChangesAgain)
{
    const std::string bytes = Numbered(400, 2, "a");
    const std::string path = Make(bytes);
    auto doc = Open(path, {64, 1024});
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    ASSERT_TRUE(ReadRow(*doc, 10));
    std::string text = "edited";
    ASSERT_TRUE(doc->UpdateCellText(2, 6, text));
    std::string other = bytes;
    std::replace(other.begin(), other.end(), 'a', 'b');
    RewriteKeepingTimes(path, other);

    // The user takes 5 seconds over each box.
    SlowAnswers slow(boxes, clock, 5);
    platform::ScopedMessageBoxService slowBoxes(&slow);
    boxes.SetDefaultAnswer(platform::IDNO);
    EXPECT_EQ(CheckAfter(*doc, 10), 0);
    EXPECT_FALSE(ReadRow(*doc, 10));
    EXPECT_EQ(MismatchAfter(*doc, 0.1), 0);
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_NE(boxes.LastText().find("has been changed by another program"), std::string::npos);

    const auto everythingButAChange = [&] {
        for (const double later : {0.3, 2.5, 60.0}) {
            EXPECT_EQ(CheckAfter(*doc, later), 0);
            ReadRow(*doc, 10);
            EXPECT_EQ(MismatchAfter(*doc, 0.1), 0);
        }
        EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kChanged);
        const DocumentFacts launch = FactsOf(*doc);
        EXPECT_EQ(launch.Rows(), 400);
        EXPECT_EQ(CheckAfter(*doc, 10), 0);
    };
    everythingButAChange();
    EXPECT_EQ(boxes.CallCount(), 1u) << boxes.LastText();
    EXPECT_TRUE(doc->overlay.HasEdits());
    EXPECT_EQ(Rows(*doc), 400);

    struct Change {
        const char* name;
        std::function<void()> make;
        const char* told;
    };
    const Change changes[] = {
        {"its status",
         [&] {
             ChangeStatus(path,
                          [](const std::string& p, int n) { ASSERT_EQ(::chmod(p.c_str(), n % 2 ? 0600 : 0644), 0); });
         },
         "has been changed by another program"},
        {"its bytes, at the same size",
         [&] {
             std::replace(other.begin(), other.end(), 'b', 'c');
             RewriteKeepingTimes(path, other);
         },
         "has been changed by another program"},
        {"rows added", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "c401,1203\n"; },
         "has been changed by another program"},
        {"cut shorter", [&] { RewriteInPlace(path, Numbered(100, 2, "d")); }, "has been changed by another program"},
        {"another file renamed over it", [&] { RenameOver(path, Numbered(70, 3, "z")); },
         "has been changed by another program"},
        {"deleted", [&] { ASSERT_EQ(::unlink(path.c_str()), 0); }, "has been deleted or moved by another program"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const size_t before = boxes.CallCount();
        change.make();
        EXPECT_EQ(CheckAfter(*doc, 10), 0);
        ReadRow(*doc, 10);
        EXPECT_EQ(MismatchAfter(*doc, 0.1), 0);
        ASSERT_EQ(boxes.CallCount(), before + 1) << boxes.LastText();
        EXPECT_NE(boxes.LastText().find(change.told), std::string::npos) << boxes.LastText();
        everythingButAChange();
        EXPECT_EQ(boxes.CallCount(), before + 1) << boxes.LastText();
        EXPECT_TRUE(doc->overlay.HasEdits());
        EXPECT_EQ(Rows(*doc), 400);
    }
}
