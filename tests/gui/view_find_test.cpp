// Find and replace through a grid view of a real document: the dialog's answer starts the search on the
// document's worker, a found cell becomes the selection, Find Next moves on, Replace All ends with its
// summary and marks the document modified.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTest>
#include <QTextCursor>
#include <fstream>
#include <functional>

#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/cell_edit_pane.h"
#include "shell/document_manager.h"
#include "shell/find_match_pane.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/qt_services.h"
#include "shell/vantrel_view.h"
#include "shell/vantrel_view_find.h"
#include "tests/gui/document_app_fixture.h"
#include "tests/gui/find_dialog_answer.h"

namespace {

class ViewFindTest : public EngineAppTest {
protected:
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

    bool Idle() { return !document->Doc().worker.IsRunning() && document->Doc().operationCode == OP_NONE; }

    OpenDocument* document = nullptr;
};

TEST_F(ViewFindTest, FindSelectsTheCellAndFindNextMovesOn)
{
    CVantrelView* view = OpenView("Id,Name\r\n1,tom\r\n2,anna\r\n3,tomtom\r\n");
    ASSERT_NE(view, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    view->Find().SetDialogOpener(AnswerFind("tom", false));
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
    ASSERT_NE(view, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    std::vector<FindSummary> shown;
    view->Find().SetSummaryShower([&](const FindSummary& summary) { shown.push_back(summary); });
    view->Find().SetDialogOpener(AnswerFind("a", true, "aa"));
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

// Replacing a text by itself, or empty cells by blank text, changes no cell: the summary counts the
// occurrences, and the document stays unmodified with nothing to undo.
TEST_F(ViewFindTest, ReplaceAllThatChangesNoCellLeavesTheDocumentUnmodified)
{
    CVantrelView* view = OpenView("Id,Text\r\n1,aaa\r\n2,\r\n");
    ASSERT_NE(view, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    std::vector<FindSummary> shown;
    view->Find().SetSummaryShower([&](const FindSummary& summary) { shown.push_back(summary); });
    view->Find().SetDialogOpener(AnswerFind("a", true, "a"));
    view->Find().OnEditFind();
    ASSERT_TRUE(WaitFor([&] { return Idle() && shown.size() == 1; }));
    EXPECT_EQ(shown[0].total, "3");
    EXPECT_FALSE(document->Doc().IsModified());
    EXPECT_FALSE(document->Doc().overlay.EditAt(2, 2).has_value());
    const QString title = Frame().MdiArea()->subWindowList().first()->windowTitle();
    EXPECT_FALSE(title.endsWith(QChar('*'))) << title.toStdString();

    view->Find().SetDialogOpener([](FindDialogCall& call, FindRequest& request) {
        call.replaceAll = true;
        call.parsed.kind = 2;
        call.parsed.columnsText = "*";
        call.parsed.rowsText = "*";
        request.columnRanges = {{1, call.columns}};
        request.rowRanges = {{1, call.rows}};
        return true;
    });
    view->Find().OnEditFind();
    ASSERT_TRUE(WaitFor([&] { return Idle() && shown.size() == 2; }));
    EXPECT_EQ(shown[1].total, "1");
    EXPECT_FALSE(document->Doc().IsModified());
}

// Cancelling a find ends its progress, so that no bar of a stopped search stays in the status bar: Esc in
// the grid and the Find/Replace command both post the final progress.
TEST_F(ViewFindTest, CancellingAFindPostsTheFinalProgress)
{
    CVantrelView* view = OpenView("Id,Name\r\n1,tom\r\n");
    ASSERT_NE(view, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    const auto settle = [] {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            platform::DeliverPostedMessages();
        }
    };
    struct Case {
        const char* name;
        std::function<void()> cancel;
    } const cases[] = {
        {"Esc in the grid", [view] { QTest::keyClick(view, Qt::Key_Escape); }},
        {"the Find/Replace command, its dialog cancelled",
         [view] {
             view->Find().SetDialogOpener([](FindDialogCall&, FindRequest&) { return false; });
             view->Find().OnEditFind();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bar as a search's progress left it.
        platform::PostMessage(document->Doc().worker.progressWindow, ids::WM_FIND_PROGRESS, 40,
                              std::make_unique<DocumentIdPayload>(document->Doc().DocumentId()));
        settle();
        ASSERT_NE(Frame().ProgressBar(), nullptr);
        c.cancel();
        settle();
        EXPECT_EQ(Frame().ProgressBar(), nullptr);
        EXPECT_EQ(document->Doc().fileIndex.StoredPercent(), 100);
    }
}

// The found match is selected in the Edit Cell Content pane: the search counts the cell's stored bytes
// (doubled qualifiers, UTF-8, CR LF), the pane shows the text undoubled, decoded, with one break.
TEST_F(ViewFindTest, FoundMatchIsSelectedInTheCellEditPane)
{
    CVantrelView* view = OpenView("Id,Text\r\n1,\"\xC3\xA9 \"\"q\"\"\r\ntom tom\"\r\n");
    ASSERT_NE(view, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    CellEditBox* box = Frame().CellEditor();
    ASSERT_NE(box, nullptr);
    const auto selected = [box] {
        const QTextCursor cursor = box->textCursor();
        return std::pair{cursor.selectionStart(), cursor.selectedText()};
    };
    view->Find().SetDialogOpener(AnswerFind("tom", false));
    view->Find().OnEditFind();
    ASSERT_TRUE(WaitFor([&] {
        return Idle() && selected() == std::pair{6, QStringLiteral("tom")};
    })) << selected().first
        << " " << selected().second.toStdString();
    EXPECT_EQ(box->toPlainText(), QStringLiteral(u"\u00E9 \"q\"\ntom tom"));
    EXPECT_EQ(view->Find().Request().matchOffset, 10) << "a byte offset into the stored text";

    // Find Next in the same cell moves the selection to the second occurrence.
    view->Find().OnFindNext();
    ASSERT_TRUE(WaitFor([&] {
        return Idle() && selected() == std::pair{10, QStringLiteral("tom")};
    })) << selected().first
        << " " << selected().second.toStdString();

    // A new Find starts with nothing selected in the pane.
    view->Find().SetDialogOpener([](FindDialogCall&, FindRequest&) { return false; });
    view->Find().OnEditFind();
    EXPECT_FALSE(box->textCursor().hasSelection());
}

TEST(PaneRangeOfMatch, StoredBytesToPanePositions)
{
    struct Case {
        const char* name;
        std::string stored;
        size_t offset;
        size_t length;
        char qualifier;
        bool utf8;
        PaneTextRange expected;
    };
    const Case cases[] = {
        {"plain", "abcdef", 2, 3, 0, true, {2, 5}},
        {"doubled qualifier before and inside", "a\"\"b\"\"c", 3, 3, '"', true, {2, 4}},
        {"doubled pair without a qualifier", "a\"\"b", 3, 1, 0, true, {3, 4}},
        {"two-byte character before", "\xC3\xA9x", 2, 1, 0, true, {1, 2}},
        {"Windows-1252 byte is one character", "\xE9x", 1, 1, 0, false, {1, 2}},
        {"four-byte character takes two units", "\xF0\x9F\x98\x80x", 4, 1, 0, true, {2, 3}},
        {"end inside a character leaves it out", "x\xC3\xA9", 0, 2, 0, true, {0, 1}},
        {"CR LF is one break", "a\r\nbc", 3, 2, 0, true, {2, 4}},
        {"lone CR is one sign", "a\rbc", 2, 1, 0, true, {2, 3}},
        {"past the end", "abc", 2, 10, 0, true, {2, 3}},
        {"starts past the end", "abc", 7, 1, 0, true, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaneTextRange range = PaneRangeOfMatch(c.stored, c.offset, c.length, c.qualifier, c.utf8);
        EXPECT_EQ(range.start, c.expected.start);
        EXPECT_EQ(range.end, c.expected.end);
    }
}

}  // namespace
