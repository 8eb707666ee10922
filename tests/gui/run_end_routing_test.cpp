// The end of a run on a document shown in two windows, when the window it was started from closes while it
// runs: a Save, a Replace All and a Join Files end in the window that is left, as if nothing had closed; a
// document closed during its save takes the save's end with it and says nothing more.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/string_utils.h"
#include "engine/document/vantrel_doc.h"
#include "operations/join_files/join_files.h"
#include "operations/shared/file_op_records.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "platform/replacing_file.h"
#include "shell/cell_edit_pane.h"
#include "shell/child_frame.h"
#include "shell/command_actions.h"
#include "shell/document_manager.h"
#include "shell/join_commands.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"
#include "shell/vantrel_view_find.h"
#include "tests/gui/document_app_fixture.h"
#include "tests/gui/find_dialog_answer.h"
#include "tests/gui/held_replacement.h"

namespace {

const CParsingRule kComma(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));

std::string Rows(const char* prefix, int count)
{
    std::string bytes;
    for (int i = 1; i <= count; ++i) {
        bytes += std::string(prefix) + std::to_string(i) + ",a" + std::to_string(i) + ",aa\r\n";
    }
    return bytes;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Join Files' dialog, answered with two files one above the other into `target`.
class OneJoin : public JoinDialogs {
public:
    bool EditJoinFiles(JoinFilesInfo& request) override
    {
        request.files.clear();
        for (const std::string& path : paths) {
            auto file = std::make_unique<CFileToJoinInfo>();
            file->path = path;
            file->size = static_cast<int64_t>(Bytes(path).size());
            request.files.push_back(std::move(file));
        }
        request.mode = kJoinVertically;
        request.rule = kComma;
        request.targetPath = target;
        return true;
    }
    bool EditJoinRows(const std::vector<JoinRowsOffer>& offers, FileInnerJoinInfo& request, int& fileA,
                      int& fileB) override
    {
        (void)offers;
        (void)request;
        (void)fileA;
        (void)fileB;
        return false;
    }

    std::vector<std::string> paths;
    std::string target;
};

// Answers every box with Yes, releasing a held save first: the question closing a document asks comes
// while its save waits to put the file in place.
class ReleasingBoxes : public platform::MessageBoxService {
public:
    explicit ReleasingBoxes(HeldReplacement& held) : held_(held) {}
    int MessageBox(const std::string& text, unsigned flags, const std::string& caption) override
    {
        (void)flags;
        (void)caption;
        texts.push_back(text);
        held_.Release();
        return platform::IDYES;
    }
    std::vector<std::string> texts;

private:
    HeldReplacement& held_;
};

class RunEndRoutingTest : public EngineAppTest {
protected:
    void SetUp() override
    {
        EngineAppTest::SetUp();
        ASSERT_TRUE(Start());
        Frame().resize(1366, 768);
        Frame().show();
    }

    // Opens `bytes` as `name` in an active window; the document, or null.
    OpenDocument* Open(const std::string& name, const std::string& bytes)
    {
        OpenDocument* document = OpenAndScan(name, bytes);
        Frame().activateWindow();
        if (document == nullptr || !QTest::qWaitForWindowActive(&Frame())) {
            return nullptr;
        }
        return document;
    }

    QList<QMdiSubWindow*> Windows() { return Frame().MdiArea()->subWindowList(); }

    static CVantrelView* ViewOf(QMdiSubWindow* window)
    {
        auto* child = qobject_cast<CChildFrame*>(window->widget());
        return child != nullptr ? child->Splitter()->ActivePane() : nullptr;
    }

    // View > Windows > New Window on the active document: the new window is the active one.
    void NewWindow()
    {
        Frame().UpdateCommandUI();
        ASSERT_TRUE(Frame().Actions()->Action(ids::ID_WINDOW_NEW)->isEnabled());
        Frame().Actions()->Execute(ids::ID_WINDOW_NEW);
        QApplication::processEvents();
    }

    // The window closed as its tab's close button closes it, and gone before anything else is handled:
    // no posted message is delivered in between.
    static void CloseWindow(QMdiSubWindow* window)
    {
        ASSERT_TRUE(window->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A key pressed where the keyboard is, shortcuts first, with the commands' states up to date, as by
    // the time a user presses it. Nothing else is handled meanwhile.
    static void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        MainFrame()->UpdateCommandUI();
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, mods);
    }

    // Clicks a cell of the active view and types `text` into it as a user does (the first character on
    // the grid, the rest in the Edit Cell Content pane), then Enter.
    void TypeIntoCell(int32_t column, int32_t row, const QString& text)
    {
        CVantrelView* view = manager.GridHost()->ActiveGridView();
        ASSERT_NE(view, nullptr);
        view->repaint();
        const GridRect cell = view->GetCellRect(column, row);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
        view->repaint();
        CellEditBox& box = *Frame().CellEditor();
        for (qsizetype i = 0; i < text.size(); ++i) {
            QKeyEvent press(QEvent::KeyPress, text[i].toUpper().unicode(), Qt::NoModifier, text.mid(i, 1));
            QApplication::sendEvent(i == 0 ? static_cast<QWidget*>(view) : &box, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&box, &enter);
    }

    static bool Settled(OpenDocument& document)
    {
        return !document.Doc().worker.IsRunning() && document.Doc().BusyReason() == nullptr;
    }

    std::vector<QString> Titles()
    {
        std::vector<QString> titles;
        for (QMdiSubWindow* window : Windows()) {
            titles.push_back(window->windowTitle());
        }
        return titles;
    }

    std::string BoxTexts() const
    {
        std::string all;
        for (const std::string& text : boxes.Texts()) {
            all += text + "\n";
        }
        return all;
    }
};

// Ctrl+S in window :2, and window :1 closed while the save runs: the file is saved and the document takes
// it (no mark, no edits, the new index), so that the next edit and Save work too.
TEST_F(RunEndRoutingTest, ASaveEndsInTheWindowLeftWhenTheFirstClosesDuringIt)
{
    const std::string path = Path("wide.csv");
    OpenDocument* document = Open("wide.csv", "Id,Name,Note\r\n" + Rows("r", 40));
    ASSERT_NE(document, nullptr) << BoxTexts();
    TypeIntoCell(2, 2, QStringLiteral("First"));
    ASSERT_TRUE(document->IsModified());
    NewWindow();
    ASSERT_EQ(Titles(), (std::vector<QString>{"wide.csv:1 *", "wide.csv:2 *"}));
    ASSERT_EQ(ViewOf(Windows()[1]), manager.GridHost()->ActiveGridView());

    HeldReplacement held("wide.csv");
    const platform::ScopedDefaultReplacingFileCalls calls(&held);
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return held.Reached(); })) << BoxTexts();
    CloseWindow(Windows()[0]);
    ASSERT_EQ(Windows().size(), 1);
    held.Release();

    ASSERT_TRUE(WaitFor([&] { return Settled(*document) && !document->IsModified(); })) << BoxTexts();
    EXPECT_EQ(Titles(), std::vector<QString>{"wide.csv"});
    EXPECT_EQ(document->Doc().overlay.EditedRowCount(), 0u);
    std::string expected = "Id,Name,Note\r\n" + Rows("r", 40);
    expected.replace(expected.find("r1,a1,aa"), 8, "r1,First,aa");
    EXPECT_EQ(Bytes(path), expected);
    EXPECT_EQ(CellText(*document->Source(), 2, 2), "First");
    EXPECT_EQ(CellText(*document->Source(), 2, 41), "a40");

    // The document reads the file it wrote: a second edit saves over it without a word.
    TypeIntoCell(3, 5, QStringLiteral("Second"));
    ASSERT_TRUE(document->IsModified());
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Settled(*document) && !document->IsModified(); })) << BoxTexts();
    expected.replace(expected.find("r4,a4,aa"), 8, "r4,a4,Second");
    EXPECT_EQ(Bytes(path), expected);
    EXPECT_EQ(CellText(*document->Source(), 3, 5), "Second");
    EXPECT_EQ(boxes.CallCount(), 0u) << BoxTexts();
}

// Replace All started in window :1, which closes at once: the window left shows the summary and the
// document is modified, with its title marked and the replaced cells shown.
TEST_F(RunEndRoutingTest, AReplaceAllEndsInTheWindowLeftWhenItsOwnClosesDuringIt)
{
    OpenDocument* document = Open("many.csv", "Id,Name,Note\r\n" + Rows("r", 3000));
    ASSERT_NE(document, nullptr) << BoxTexts();
    NewWindow();
    Frame().MdiArea()->setActiveSubWindow(Windows()[0]);
    CVantrelView* first = ViewOf(Windows()[0]);
    CVantrelView* second = ViewOf(Windows()[1]);
    ASSERT_TRUE(first != nullptr && second != nullptr && first != second);
    first->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(manager.GridHost()->ActiveGridView(), first);

    first->Find().SetDialogOpener(AnswerFind("aa", true, "b"));
    std::vector<FindSummary> shown;
    for (CVantrelView* view : {first, second}) {
        view->Find().SetSummaryShower([&](const FindSummary& summary) { shown.push_back(summary); });
    }
    Press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(first->Find().Awaiting()) << "Replace All started in window :1";
    CloseWindow(Windows()[0]);
    ASSERT_EQ(Windows().size(), 1);

    ASSERT_TRUE(WaitFor([&] { return Settled(*document) && !shown.empty(); })) << BoxTexts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].heading, "Find/Replace done.");
    EXPECT_EQ(shown[0].total, FormatWithThousands(3000));
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(Titles(), std::vector<QString>{"many.csv *"});
    EXPECT_EQ(CellText(*document->Source(), 3, 3000), "b");
    EXPECT_EQ(CellText(*document->Source(), 2, 3000), "a2999") << "the cells without the text stay";
    EXPECT_EQ(boxes.CallCount(), 0u) << BoxTexts();
}

// Join Files runs in its output's window; a second window opened on the output, and the first closed while
// the join puts the file in place: the window left takes the joined file.
TEST_F(RunEndRoutingTest, AJoinEndsInTheOutputsWindowLeftWhenTheFirstClosesDuringIt)
{
    const std::string a = Path("a.csv");
    const std::string b = Path("b.csv");
    std::ofstream(a, std::ios::binary) << Rows("a", 20);
    std::ofstream(b, std::ios::binary) << Rows("b", 30);
    OneJoin dialogs;
    dialogs.paths = {a, b};
    dialogs.target = Path("joined.csv");
    const ScopedJoinDialogs scopedDialogs(&dialogs);
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_FILE_JOIN);
    // The command has written the placeholder output and opened it; its view starts the join once the
    // messages are delivered. The join's own file is held just before it is put in place.
    HeldReplacement held("joined.csv");
    const platform::ScopedDefaultReplacingFileCalls calls(&held);
    ASSERT_TRUE(WaitFor([&] { return held.Reached(); })) << BoxTexts();
    OpenDocument* output = manager.FindDocumentByPath(dialogs.target);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->OperationCode(), OP_JOIN_FILES);
    NewWindow();
    ASSERT_EQ(Windows().size(), 2);
    CloseWindow(Windows()[0]);
    ASSERT_EQ(Windows().size(), 1);
    held.Release();

    ASSERT_TRUE(WaitFor([&] {
        return Settled(*output) && output->OperationCode() == OP_NONE && output->Source()->Snapshot().rowCount == 50;
    })) << BoxTexts();
    EXPECT_EQ(Bytes(dialogs.target), Rows("a", 20) + Rows("b", 30));
    EXPECT_EQ(CellText(*output->Source(), 1, 50), "b30");
    CVantrelView* left = ViewOf(Windows()[0]);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->Snapshot().rowCount, 50);
    EXPECT_EQ(boxes.CallCount(), 0u) << BoxTexts();
}

// The only window closed while the document's save waits to put the file in place: the question about the
// unsaved edits is the one thing said; the save's end finds no document and is dropped.
TEST_F(RunEndRoutingTest, ADocumentClosedDuringItsSaveDropsTheSavesEnd)
{
    OpenDocument* document = Open("gone.csv", "Id,Name,Note\r\n" + Rows("r", 50));
    ASSERT_NE(document, nullptr) << BoxTexts();
    TypeIntoCell(2, 2, QStringLiteral("Edit"));
    ASSERT_TRUE(document->IsModified());
    const DocumentId id = document->Id();

    HeldReplacement held("gone.csv");
    const platform::ScopedDefaultReplacingFileCalls calls(&held);
    ReleasingBoxes answers(held);
    const platform::ScopedMessageBoxService scope(&answers);
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return held.Reached(); }));
    Windows()[0]->close();  // the document's last window: asks, then closes the document
    ASSERT_TRUE(WaitFor([&] { return manager.FindById(id) == nullptr && Windows().empty(); }));
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        platform::DeliverPostedMessages();
    }
    EXPECT_EQ(platform::PendingMessageCount(), 0u);
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0].rfind("The following file has been modified by not saved:", 0), 0u) << answers.texts[0];
}

}  // namespace
