// Commands that open the parsing-rule dialog on real documents (Set Delimiter, Save As's "Other..."),
// with the dialog answered by a scripted runner, and Save As over another open document.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <fstream>
#include <iterator>

#include "engine/document/document_commands.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "platform/path.h"
#include "shell/command_actions.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/parsing_rule_commands.h"
#include "shell/qt_services.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// The fixture opens real files through the engine opener, installs a Qt message dispatcher before
// Start, and drops out of the test if Start fails.
class RuleCommandsTest : public DocumentAppTest {
protected:
    RuleCommandsTest() : DocumentAppTest(EngineDocumentOpener()) {}

    void SetUp() override
    {
        DocumentAppTest::SetUp();
        platform::SetMessageDispatcher(&dispatcher);
        ASSERT_TRUE(Start());
    }

    void TearDown() override
    {
        // The runner is reset so that a lambda capturing a test's locals is not left installed
        // after the test.
        SetParsingRuleDialogRunner({});
        DocumentAppTest::TearDown();
        // The dispatcher is a member, so the global pointer to it is cleared once the base
        // teardown has finished.
        platform::SetMessageDispatcher(nullptr);
    }

    // Binary mode writes the bytes as given, so CRLF line ends reach the file unchanged.
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static bool Settled(OpenDocument& document)
    {
        // The document is settled once no operation runs (code 0) and its scan has finished; this
        // returns WaitFor's result.
        return WaitFor(
            [&] { return document.Doc().operationCode.load() == 0 && document.Source()->Snapshot().scanComplete; });
    }

    // Returns null if the file did not open as an OpenDocument or never settled.
    OpenDocument* OpenAndScan(const std::string& path)
    {
        auto* document = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(path));
        if (document == nullptr || !Settled(*document)) {
            return nullptr;
        }
        // Shown, so that the document's views take part in the command route.
        if (QMdiSubWindow* window = Frame().MdiArea()->currentSubWindow()) {
            window->showMaximized();
        }
        QApplication::processEvents();
        return document;
    }

    bool IsOpen(DocumentId id) { return manager.FindById(id) != nullptr; }

    QtMessageDispatcher dispatcher;
};

TEST_F(RuleCommandsTest, SetDelimiterAssignsTheChosenRuleAndRefusesAModifiedFile)
{
    const std::string path = WriteFile("semi.txt", "a;b\r\n1;2\r\n3;4\r\n");
    OpenDocument* document = OpenAndScan(path);
    ASSERT_NE(document, nullptr);
    int runs = 0;
    // The runner stands in for the dialog: it checks the mode, fills in a semicolon rule and
    // returns true as OK.
    SetParsingRuleDialogRunner([&runs](ParsingRuleFields& fields) {
        ++runs;
        EXPECT_EQ(fields.mode, kRuleDlgSetDelimiter);
        fields.kindName = "Character delimited";
        fields.separator = ";";
        fields.fileMask = "*";
        return true;
    });
    // Refreshes the actions' enabled state before it is read.
    Frame().UpdateCommandUI();
    QAction* setRule = Frame().Actions()->Action(ids::ID_FILE_SCAN_SET_RULE);
    ASSERT_NE(setRule, nullptr);
    {
        // On failure, the facts behind the enabled state are printed.
        const DocCommandFacts facts = TakeCommandFacts(document->Doc());
        ASSERT_TRUE(setRule->isEnabled()) << facts.modified << " " << facts.scanState << " " << facts.operationCode;
    }
    setRule->trigger();
    ASSERT_TRUE(Settled(*document));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(document->Doc().rule.delimiter, ";");
    EXPECT_TRUE(document->Doc().ruleAssigned);
    // After rescanning with ; each line a;b splits into 2 columns.
    EXPECT_EQ(document->Source()->Snapshot().columnCount, 2);

    // "Not delimited (show file as is)": one cell per line.
    SetParsingRuleDialogRunner([](ParsingRuleFields& fields) {
        EXPECT_EQ(fields.kindName, "Character delimited") << "the dialog opens on the document's rule";
        fields.kindName = kKindShowAsIs;
        return true;
    });
    RunSetDelimiter(document->Doc());
    ASSERT_TRUE(Settled(*document));
    EXPECT_EQ(document->Doc().rule.type, kRuleNotDelimited);
    EXPECT_EQ(document->Source()->Snapshot().columnCount, 1);

    // A modified document is refused before any dialog opens.
    document->StoreEditedCell(1, 1, "x");
    runs = 0;
    SetParsingRuleDialogRunner([&runs](ParsingRuleFields&) { return ++runs, true; });
    RunSetDelimiter(document->Doc());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(boxes.LastText(), "Unable to change file delimitation rule; file has been modified.\n\nEither first save "
                                "the file or undo all editing before attempting to change the delimitation rule.");
    // Clears the modified flag the edit set.
    document->SetModifiedFlag(false);
}

// Show Column Selectors: the header strip grows to 2.2 cell heights and back, checked while grown; the
// side-car is not marked, since the header height is never stored.
TEST_F(RuleCommandsTest, ShowColumnSelectorsTogglesTheHeaderStrip)
{
    const std::string path = WriteFile("cols.csv", "a,b,c\n1,2,3\n");
    OpenDocument* document = OpenAndScan(path);
    ASSERT_NE(document, nullptr);
    CVantrelDoc& doc = document->Doc();
    const int32_t defaultHeader = doc.GetRowHeight(0);
    // Cleared first, so the false checks below show that neither toggle set it.
    doc.context.SetChanged(false);
    Frame().UpdateCommandUI();
    QAction* show = Frame().Actions()->Action(ids::ID_EXTRACTCOLS_SHOW);
    ASSERT_NE(show, nullptr);
    ASSERT_TRUE(show->isEnabled());
    EXPECT_FALSE(show->isChecked());

    show->trigger();
    // Integer maths: a default cell height of 20 gives 20 * 22 / 10 = 44.
    EXPECT_EQ(doc.GetRowHeight(0), doc.Settings().DefaultCellHeight * 22 / 10);
    Frame().UpdateCommandUI();
    EXPECT_TRUE(show->isChecked());
    EXPECT_FALSE(doc.context.changed);

    show->trigger();
    EXPECT_EQ(doc.GetRowHeight(0), defaultHeader);
    Frame().UpdateCommandUI();
    EXPECT_FALSE(show->isChecked());
    EXPECT_FALSE(doc.context.changed);
}

TEST_F(RuleCommandsTest, SaveAsOtherWritesTheSeparatorChosenInTheDialog)
{
    const std::string path = WriteFile("comma.csv", "a,b\n1,2\n");
    OpenDocument* document = OpenAndScan(path);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->Doc().rule.delimiter, ",");
    SetParsingRuleDialogRunner([](ParsingRuleFields& fields) {
        EXPECT_EQ(fields.mode, kRuleDlgSaveAs);
        fields.separator = ";";
        return true;
    });
    const std::string target = Path("semi.txt");
    // The Other... filter opens the rule dialog in Save As mode; the file is rewritten with ; and
    // keeps its \n line ends.
    ASSERT_TRUE(document->SaveAs(target, "Other... (*)"));
    // The save finishes later, so the test waits for the new path and an idle operation code.
    ASSERT_TRUE(WaitFor([&] { return document->PathName() == target && document->Doc().operationCode.load() == 0; }));
    EXPECT_EQ(ReadFile(target), "a;b\n1;2\n");
    EXPECT_EQ(document->Doc().rule.delimiter, ";");

    // Cancelled, or another kind back: nothing is written.
    SetParsingRuleDialogRunner([](ParsingRuleFields&) { return false; });
    EXPECT_FALSE(document->SaveAs(Path("none.txt"), "Other... (*)"));
    SetParsingRuleDialogRunner([](ParsingRuleFields& fields) {
        fields.kindName = "Text delimited";
        fields.separator = "::";
        return true;
    });
    EXPECT_FALSE(document->SaveAs(Path("none.txt"), "Other... (*)"));
    EXPECT_FALSE(platform::Exists(Path("none.txt")));
}

TEST_F(RuleCommandsTest, SaveAsOverAnotherOpenDocument)
{
    const std::string first = WriteFile("first.csv", "a,b\n1,2\n");
    const std::string second = WriteFile("second.csv", "x,y\n");
    OpenDocument* source = OpenAndScan(first);
    OpenDocument* other = OpenAndScan(second);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(other, nullptr);
    const DocumentId otherId = other->Id();
    // The file-type string for the document's own comma format, so no rule dialog opens.
    const std::string ownType = "Character delimited (,) (*.txt)";

    // The other document holds edits: No keeps both files and both windows.
    other->StoreEditedCell(1, 1, "edited");
    // Answers are used in order: first to replace the existing file, then for the open modified
    // document.
    boxes.PushAnswer(platform::IDYES);  // replace the existing file
    boxes.PushAnswer(platform::IDNO);   // but not the open, modified document
    EXPECT_FALSE(source->SaveAs(second, ownType));
    EXPECT_NE(boxes.LastText().find("is open with changes that are not saved"), std::string::npos) << boxes.LastText();
    EXPECT_TRUE(IsOpen(otherId));
    EXPECT_EQ(ReadFile(second), "x,y\n");

    // Yes: the file is replaced and only then the other window closes.
    boxes.PushAnswer(platform::IDYES);
    boxes.PushAnswer(platform::IDYES);
    ASSERT_TRUE(source->SaveAs(second, ownType));
    // The other window closes later, so its closing is waited for.
    ASSERT_TRUE(WaitFor([&] { return !IsOpen(otherId); }));
    EXPECT_EQ(ReadFile(second), "a,b\n1,2\n");
    EXPECT_EQ(source->PathName(), second);
    EXPECT_EQ(ReadFile(first), "a,b\n1,2\n") << "Save As leaves the source file alone";
}

}  // namespace
