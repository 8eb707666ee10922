// Find and replace through a grid view of a real document: the dialog's answer starts the search on the
// document's worker, a found cell becomes the selection, Find Next moves on, Replace All ends with its
// summary and marks the document modified.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <fstream>

#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/qt_services.h"
#include "shell/vantrel_view.h"
#include "shell/vantrel_view_find.h"
#include "tests/gui/document_app_fixture.h"

namespace {

class ViewFindTest : public DocumentAppTest {
protected:
    ViewFindTest() : DocumentAppTest(EngineDocumentOpener()) {}

    void SetUp() override
    {
        DocumentAppTest::SetUp();
        platform::SetMessageDispatcher(&dispatcher);
    }

    void TearDown() override
    {
        DocumentAppTest::TearDown();
        platform::SetMessageDispatcher(nullptr);
    }

    template <typename Condition>
    bool WaitFor(Condition done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 60000) {
                return false;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            platform::DeliverPostedMessages();
        }
        return true;
    }

    CVantrelView* OpenView(const std::string& bytes)
    {
        const std::string path = Path("data.csv");
        std::ofstream(path, std::ios::binary) << bytes;
        if (!Start()) {
            return nullptr;
        }
        Frame().resize(1000, 700);
        Frame().show();
        document = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(path));
        if (document == nullptr || !WaitFor([&] { return document->Source()->Snapshot().scanComplete; })) {
            return nullptr;
        }
        QApplication::processEvents();
        return manager.GridHost()->ActiveGridView();
    }

    // A dialog that answers at once with `text` and the given choices.
    static ViewFind::DialogOpener Answer(const std::string& text, bool replaceAll, const std::string& replacement = {})
    {
        return [=](FindDialogCall& call, FindRequest& request) {
            call.state.findText = text;
            call.state.replaceText = replacement;
            call.replaceAll = replaceAll;
            call.parsed.kind = 1;
            call.parsed.columnsText = "*";
            call.parsed.rowsText = "*";
            request.columnRanges = {{1, call.columns}};
            request.rowRanges = {{1, call.rows}};
            return true;
        };
    }

    bool Idle() { return !document->Doc().worker.IsRunning() && document->Doc().operationCode == OP_NONE; }

    QtMessageDispatcher dispatcher;
    OpenDocument* document = nullptr;
};

TEST_F(ViewFindTest, FindSelectsTheCellAndFindNextMovesOn)
{
    CVantrelView* view = OpenView("Id,Name\r\n1,tom\r\n2,anna\r\n3,tomtom\r\n");
    ASSERT_NE(view, nullptr) << (boxes.CallCount() ? boxes.LastText() : "");
    view->Find().SetDialogOpener(Answer("tom", false));
    view->Find().OnEditFind();
    ASSERT_TRUE(WaitFor([&] { return Idle() && document->Source()->Selection() == (GridCellArea{2, 2, 2, 2}); }));
    EXPECT_TRUE(view->Find().Request().found);

    view->Find().OnFindNext();
    ASSERT_TRUE(WaitFor([&] { return Idle() && document->Source()->Selection() == (GridCellArea{2, 4, 2, 4}); }));
    EXPECT_EQ(view->Find().Request().matchOffset, 0);
    view->Find().OnFindNext();
    ASSERT_TRUE(WaitFor([&] { return Idle() && view->Find().Request().matchOffset == 3; }));

    // Nothing more: the question to search again from the top, answered No.
    boxes.PushAnswer(platform::IDNO);
    view->Find().OnFindNext();
    ASSERT_TRUE(WaitFor([&] { return Idle() && boxes.CallCount() == 1; }));
    EXPECT_EQ(boxes.LastText(), "Search done, no additional occurrences found.\nSearch again from the beginning?");
}

TEST_F(ViewFindTest, ReplaceAllShowsItsSummaryAndMarksTheDocument)
{
    CVantrelView* view = OpenView("Id,Text\r\n1,aaa\r\n2,b\r\n");
    ASSERT_NE(view, nullptr) << (boxes.CallCount() ? boxes.LastText() : "");
    std::vector<FindSummary> shown;
    view->Find().SetSummaryShower([&](const FindSummary& summary) { shown.push_back(summary); });
    view->Find().SetDialogOpener(Answer("a", true, "aa"));
    view->Find().OnEditFind();
    ASSERT_TRUE(WaitFor([&] { return Idle() && shown.size() == 1; }));
    EXPECT_EQ(shown[0].heading, "Find/Replace done.");
    EXPECT_EQ(shown[0].item, "a");
    EXPECT_EQ(shown[0].rowsSearched, "3 of 3");
    EXPECT_EQ(shown[0].totalLabel, "Total occurrences replaced:");
    EXPECT_EQ(shown[0].total, "3");
    EXPECT_TRUE(shown[0].success);
    EXPECT_TRUE(document->Doc().IsModified());
    EXPECT_EQ(document->Doc().overlay.EditAt(2, 2), std::optional<std::string>("aaaaaa"));
}

}  // namespace
