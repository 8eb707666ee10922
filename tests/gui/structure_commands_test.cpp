// The structural commands through the program: routed from the main frame to the active document,
// with the worker's completion finishing them on the UI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <fstream>

#include "dialogs/parsing_rule_dlg.h"
#include "engine/in_grid/split_join_columns.h"
#include "engine/open_scan/parsing_rule.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/command_actions.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/qt_services.h"
#include "shell/structure_commands.h"
#include "tests/gui/document_app_fixture.h"

namespace {

class StructureCommandsTest : public DocumentAppTest {
protected:
    StructureCommandsTest() : DocumentAppTest(EngineDocumentOpener()) {}

    void SetUp() override
    {
        DocumentAppTest::SetUp();
        platform::SetMessageDispatcher(&dispatcher);
        // The structure questions are shared state; saving them here and restoring them in
        // TearDown keeps a test's replaced columnOpRule from carrying over into the next test.
        saved = CurrentStructureQuestions();
    }

    void TearDown() override
    {
        CurrentStructureQuestions() = saved;
        DocumentAppTest::TearDown();
        platform::SetMessageDispatcher(nullptr);
    }

    // A document counts as idle once its operation code is back to OP_NONE, and the tests wait on
    // this for a worker's operation to finish.
    static bool Idle(OpenDocument& document) { return document.Doc().operationCode.load() == OP_NONE; }

    QtMessageDispatcher dispatcher;
    StructureQuestions saved;
};

TEST_F(StructureCommandsTest, ClearContentsKeepsAPendingCutCellOfTheSameDocument)
{
    ASSERT_TRUE(Start());
    OpenDocument* document = OpenAndScan("a.csv", "a1,b1\na2,b2\na3,b3\na4,b4\na5,b5\n");
    ASSERT_NE(document, nullptr);
    CVantrelDoc& doc = document->Doc();
    // A1 is cut (the pending record the paste would complete).
    Frame().cutCopy.Reset();
    // The cut record is set up by hand, as if A1 had just been cut in this document: first Reset,
    // then the source document, the area and the cut flag.
    Frame().cutCopy.sourceDocument = doc.DocumentId();
    Frame().cutCopy.sourceArea = CGridSelection(1, 1, 1, 1);
    Frame().cutCopy.cut = true;

    doc.viewState.selection = CGridSelection(2, 5, 2, 1);  // B5 dragged up to B1
    // Delete clears B1 to B5. The wait also covers the cut record's inUse flag, so the checks run
    // only after the command has released that record.
    Frame().Actions()->Execute(ids::ID_EDIT_DELETE);
    ASSERT_TRUE(WaitFor([&] { return Idle(*document) && !Frame().cutCopy.inUse; }));
    for (int32_t row = 1; row <= 5; ++row) {
        // Cleared cells are stored as empty-string edits in the overlay, one for each of rows 1 to
        // 5 in column 2.
        EXPECT_EQ(doc.overlay.EditAt(2, row), std::optional<std::string>("")) << row;
    }
    EXPECT_EQ(doc.overlay.EditAt(1, 1), std::nullopt) << "A1 keeps its text";
    // Clearing another column of the same document must not drop the pending cut source.
    EXPECT_TRUE(Frame().cutCopy.HasSource());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(StructureCommandsTest, InsertDeleteAndSplitThroughTheCommandRoute)
{
    ASSERT_TRUE(Start());
    OpenDocument* document = OpenAndScan("b.csv", "k,x-y\nk,p-q\n");
    ASSERT_NE(document, nullptr);
    CVantrelDoc& doc = document->Doc();

    // All of row 1, columns 1 and 2, is selected. The row count is checked without any wait, so
    // inserting a row above (2 to 3 rows) and then removing one must be done by the time Execute
    // returns.
    doc.viewState.selection = CGridSelection(1, 1, 2, 1);
    Frame().Actions()->Execute(ids::ID_EDIT_ADDROW_ABOVE);
    EXPECT_EQ(document->Source()->Snapshot().rowCount, 3);
    EXPECT_EQ(doc.viewState.selection, CGridSelection(1, 1, 2, 1));
    Frame().Actions()->Execute(ids::ID_EDIT_REMOVEROW);
    EXPECT_EQ(document->Source()->Snapshot().rowCount, 2);

    int asked = 0;
    // The rule question is replaced: it counts its calls, checks that it was asked about a split,
    // and answers with a rule delimited by '-'.
    CurrentStructureQuestions().columnOpRule = [&](bool split) {
        ++asked;
        EXPECT_TRUE(split);
        return std::optional<CParsingRule>(MakeColumnOpRule(kTypeNameCharDelimited, "-"));
    };
    // Column 2, rows 1 and 2: 'x-y' and 'p-q' split on '-' into new columns 3 and 4, so the count
    // goes from 2 to 4.
    doc.viewState.selection = CGridSelection(2, 1, 2, 2);
    Frame().Actions()->Execute(ids::ID_SPLIT_COLUMN);
    ASSERT_TRUE(WaitFor([&] { return Idle(*document); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(document->Source()->Snapshot().columnCount, 4);
    // The new cells may still be arriving when the operation is idle, so a second wait polls for
    // the last one, column 4 row 2.
    ASSERT_TRUE(WaitFor([&] { return doc.overlay.EditAt(4, 2).has_value(); }));
    EXPECT_EQ(doc.overlay.EditAt(3, 1), std::optional<std::string>("x"));
    EXPECT_EQ(doc.overlay.EditAt(4, 2), std::optional<std::string>("q"));
    EXPECT_TRUE(doc.IsModified());
}

// Answers the next modal parsing-rule dialog once it runs: records its caption, lets `fill` work its
// controls and presses OK; a refused OK is then cancelled so the command returns.
void AnswerRuleDialog(QString& caption, const std::function<void(CParsingRuleDlg&)>& fill)
{
    // The zero-delay timer runs once the command's modal loop is up, so activeModalWidget is the
    // rule dialog; caption is captured by reference, so the caller's variable must live until the
    // timer fires.
    QTimer::singleShot(0, [&caption, fill] {
        auto* dialog = qobject_cast<CParsingRuleDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        // An empty fill stands for Cancel: the dialog is rejected without touching any control.
        if (!fill) {
            dialog->reject();
            return;
        }
        fill(*dialog);
        dialog->accept();
        // A dialog still visible after accept means the OK was refused; rejecting it then lets the
        // modal call return rather than wait forever.
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
}

TEST_F(StructureCommandsTest, SplitAndJoinTakeTheirSeparatorFromTheParsingRuleDialog)
{
    ASSERT_TRUE(Start());
    using Fill = std::function<void(CParsingRuleDlg&)>;
    // kind picks the separator kind by combo index and text types the separator text; then runs
    // two fills in order through the comma operator; otherDash ticks Other and types '-'; nothing
    // presses OK with the controls as they are.
    const auto kind = [](int index) {
        return [index](CParsingRuleDlg& d) { d.Control<QComboBox>(kRuleCtlKind)->setCurrentIndex(index); };
    };
    const auto text = [](const char* value) {
        return [value](CParsingRuleDlg& d) { d.Control<QLineEdit>(kRuleCtlSeparatorText)->setText(value); };
    };
    const auto then = [](const Fill& a, const Fill& b) { return Fill([a, b](CParsingRuleDlg& d) { a(d), b(d); }); };
    const Fill otherDash = [](CParsingRuleDlg& d) {
        d.Control<QCheckBox>(kRuleCtlOther)->click();
        d.Control<QLineEdit>(kRuleCtlOtherChar)->setText(QStringLiteral("-"));
    };
    const Fill nothing = [](CParsingRuleDlg&) {};
    using Cell = std::optional<std::string>;
    struct Case {
        const char* name;
        int command;
        CGridSelection selection;
        Fill fill;  // empty: Cancel
        QString caption;
        int32_t columnsAfter;
        int32_t firstNew;            // the first inserted column
        std::vector<Cell> expected;  // rows 1 and 2 of the new columns, column by column
        std::string message;         // the refusal shown, if any
    };
    // Columns: A holds the row number, B "a-b-c" / "plain", C "abcdefg" / "ab".
    const std::vector<Case> cases = {
        {"split on an other character",
         ids::ID_SPLIT_COLUMN,
         CGridSelection(2, 1, 2, 2),
         otherDash,
         "Split Column",
         5,
         3,
         {Cell("a"), Cell("plain"), Cell("b-c"), std::nullopt},
         ""},
        {"split at two widths",
         ids::ID_SPLIT_COLUMN,
         CGridSelection(3, 1, 3, 2),
         then(kind(2), text("3, 2")),
         "Split Column",
         5,
         4,
         {Cell("abc"), Cell("ab"), Cell("de"), std::nullopt},
         ""},
        {"split refused without a character",
         ids::ID_SPLIT_COLUMN,
         CGridSelection(2, 1, 2, 2),
         nothing,
         "Split Column",
         3,
         0,
         {},
         "Character not specified."},
        {"split cancelled", ids::ID_SPLIT_COLUMN, CGridSelection(2, 1, 2, 2), Fill(), "Split Column", 3, 0, {}, ""},
        {"join with a text",
         ids::ID_JOIN_COLUMNS,
         CGridSelection(2, 1, 3, 2),
         then(kind(1), text("+")),
         "Join Columns",
         4,
         4,
         {Cell("a-b-c+abcdefg"), Cell("plain+ab")},
         ""},
        {"join with nothing between",
         ids::ID_JOIN_COLUMNS,
         CGridSelection(2, 1, 3, 2),
         nothing,
         "Join Columns",
         4,
         4,
         {Cell("a-b-cabcdefg"), Cell("plainab")},
         ""},
    };
    int fileNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a new file under its own name, so no case works on the columns an
        // earlier case changed.
        const std::string name = "rule" + std::to_string(++fileNumber) + ".csv";
        OpenDocument* document = OpenAndScan(name, "1,a-b-c,abcdefg\n2,plain,ab\n");
        ASSERT_NE(document, nullptr);
        CVantrelDoc& doc = document->Doc();
        // Clearing the boxes means LastText can only show a refusal from this case.
        boxes.Clear();
        doc.viewState.selection = c.selection;
        QString caption;
        // The answer is queued before Execute, since Execute stays in the modal dialog until the
        // timer's callback closes it.
        AnswerRuleDialog(caption, c.fill);
        Frame().Actions()->Execute(c.command);
        // expected lists cells column by column, two rows each: index i is column firstNew + i/2
        // and row 1 + i%2. In the first case column 3 gets a and plain, and column 4 gets b-c with
        // no edit in row 2. Cells expected to be absent are skipped, since only present edits can
        // be waited for.
        const auto stored = [&] {
            for (size_t i = 0; i < c.expected.size(); ++i) {
                const auto column = static_cast<int32_t>(c.firstNew + static_cast<int32_t>(i / 2));
                if (c.expected[i].has_value() && !doc.overlay.EditAt(column, static_cast<int32_t>(1 + i % 2))) {
                    return false;
                }
            }
            return true;
        };
        ASSERT_TRUE(WaitFor([&] { return Idle(*document) && stored(); }));
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(document->Source()->Snapshot().columnCount, c.columnsAfter);
        // A case that expects no message does not read the box at all, so only refusals are
        // compared with LastText.
        EXPECT_EQ(c.message.empty() ? std::string() : boxes.LastText(), c.message);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const auto column = static_cast<int32_t>(c.firstNew + static_cast<int32_t>(i / 2));
            const auto row = static_cast<int32_t>(1 + i % 2);
            EXPECT_EQ(doc.overlay.EditAt(column, row), c.expected[i]) << "column " << column << " row " << row;
        }
        EXPECT_EQ(doc.overlay.EditAt(2, 1), std::nullopt) << "the selected column keeps its text";
    }
}

}  // namespace
