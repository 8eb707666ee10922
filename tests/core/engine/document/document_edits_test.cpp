// The document's undo commands and the check for a file changed on disk while it holds edits.
#include <gtest/gtest.h>

#include "platform/ids.h"
#include "tests/core/open_test_support.h"

namespace {

class DocumentEditsTest : public testutil::OpenFixture {};

// Appends to a file as another program would.
void Append(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

}  // namespace

// Rows another program appends leave the edits alone, with no question (the rows read are all still there);
// a file cut shorter is read again only after asking while edits would move.
TEST_F(DocumentEditsTest, AChangedFileIsReadAgainOnlyAfterAskingWhenEditsWouldMove)
{
    const std::string path = Make("a,b\n1,2\n3,4\n");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    std::string text = "edited";
    ASSERT_TRUE(doc->UpdateCellText(2, 3, text));
    Append(path, "5,6\n");

    // Within 2 seconds of the last check nothing is looked at.
    double now = 46000.0;
    const auto clock = [&now] { return now; };
    doc->lastDiskCheck = now - 1.0 / 86400.0;
    EXPECT_FALSE(testutil::Answered(doc->CheckFileOnDisk(clock)));
    EXPECT_EQ(boxes.CallCount(), 0u);

    // Later: grown at its end, the document stays as read with its edits, and nothing is asked; Save over
    // the file, which would drop the row added, goes to Save As.
    now += 10.0 / 86400.0;
    EXPECT_FALSE(testutil::Answered(doc->CheckFileOnDisk(clock)));
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    EXPECT_TRUE(doc->overlay.HasEdits());
    EXPECT_EQ(Rows(*doc), 3);
    EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kGrown);

    // Cut shorter than it was read: the user is asked; No keeps the edits and the index.
    testutil::WriteBytes(path, "a,b\n1,2\n");
    now += 10.0 / 86400.0;
    boxes.PushAnswer(platform::IDNO);
    EXPECT_FALSE(testutil::Answered(doc->CheckFileOnDisk(clock)));
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_NE(boxes.LastText().find("No keeps this window with its edits"), std::string::npos) << boxes.LastText();
    EXPECT_TRUE(doc->overlay.HasEdits());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Rows(*doc), 3);
    EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kChanged);

    // Changed again: asked again, and Yes drops the edits before the rows are read again.
    testutil::WriteBytes(path, "a,b\n3,4\n");
    now += 10.0 / 86400.0;
    boxes.PushAnswer(platform::IDYES);
    EXPECT_TRUE(testutil::Answered(doc->CheckFileOnDisk(clock)));
    EXPECT_EQ(boxes.CallCount(), 2u);
    EXPECT_FALSE(doc->overlay.HasEdits());
    EXPECT_FALSE(doc->IsModified());
    ScanToEnd(*doc);
    EXPECT_EQ(Rows(*doc), 2);
    EXPECT_EQ(testutil::DocumentRows(*doc, 2, 2), (testutil::Rows{{"3", "4"}})) << "the edit did not land on a row";
    EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kMay);

    // Without edits a file that grew is read again without a question.
    Append(path, "9,10\n");
    now += 10.0 / 86400.0;
    EXPECT_TRUE(testutil::Answered(doc->CheckFileOnDisk(clock)));
    EXPECT_EQ(boxes.CallCount(), 2u);
    ScanToEnd(*doc);
    EXPECT_EQ(Rows(*doc), 3);
}

TEST_F(DocumentEditsTest, UndoEditOverASelectionAndUndoAll)
{
    const std::string path = Make("a,b,c\n1,2,3\n4,5,6\n7,8,9\n");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    for (int32_t row = 1; row <= 4; ++row) {
        std::string text = "x";
        ASSERT_TRUE(doc->UpdateCellText(2, row, text));
    }
    doc->viewState.selection = CGridSelection(3, 3, 1, 2);  // dragged upwards and leftwards
    doc->OnUndoEdit();
    EXPECT_EQ(doc->overlay.EditedRowCount(), 2u);
    EXPECT_TRUE(doc->IsModified());
    doc->viewState.selection = CGridSelection(2, 1, 2, 4);
    doc->OnUndoEdit();
    EXPECT_FALSE(doc->overlay.HasEdits());
    EXPECT_FALSE(doc->IsModified()) << "nothing is left to save";

    // Undo All puts the counts back to before the first structural edit.
    ASSERT_TRUE(doc->overlay.ActivateMap(4, 3));
    ASSERT_TRUE(doc->overlay.InsertMapEntries(MapAxis::kRows, 2, 2));
    {
        DocumentIndex::Writer index = doc->fileIndex.Write();
        index->rowCount = 6;
    }
    doc->SetModifiedFlag(true);
    boxes.PushAnswer(platform::IDYES);
    shell.statusTexts.clear();
    const int refreshes = shell.paneRefreshes;
    EXPECT_TRUE(doc->OnUndoAllEditing());
    EXPECT_EQ(Rows(*doc), 4);
    EXPECT_FALSE(doc->overlay.MapActive());
    EXPECT_FALSE(doc->IsModified());
    // The status bar says what runs, then goes back to its idle text; the pane shows the counts again.
    EXPECT_EQ(shell.statusTexts, (std::vector<std::string>{"Undoing all editing ...", ""}));
    EXPECT_GT(shell.paneRefreshes, refreshes);
}
