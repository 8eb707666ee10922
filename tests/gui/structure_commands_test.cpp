// The structural commands through the program: routed from the main frame to the active document,
// with the worker's completion finishing them on the UI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <fstream>

#include "engine/parsing_rule.h"
#include "engine/split_join_columns.h"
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
        saved = CurrentStructureQuestions();
    }

    void TearDown() override
    {
        CurrentStructureQuestions() = saved;
        DocumentAppTest::TearDown();
        platform::SetMessageDispatcher(nullptr);
    }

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
    Frame().cutCopy.sourceDocument = doc.DocumentId();
    Frame().cutCopy.sourceArea = CGridSelection(1, 1, 1, 1);
    Frame().cutCopy.cut = true;

    doc.selection = CGridSelection(2, 5, 2, 1);  // B5 dragged up to B1
    Frame().Actions()->Execute(ids::ID_EDIT_DELETE);
    ASSERT_TRUE(WaitFor([&] { return Idle(*document) && !Frame().cutCopy.inUse; }));
    for (int32_t row = 1; row <= 5; ++row) {
        EXPECT_EQ(doc.overlay.EditAt(2, row), std::optional<std::string>("")) << row;
    }
    EXPECT_EQ(doc.overlay.EditAt(1, 1), std::nullopt) << "A1 keeps its text";
    EXPECT_TRUE(Frame().cutCopy.HasSource());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(StructureCommandsTest, InsertDeleteAndSplitThroughTheCommandRoute)
{
    ASSERT_TRUE(Start());
    OpenDocument* document = OpenAndScan("b.csv", "k,x-y\nk,p-q\n");
    ASSERT_NE(document, nullptr);
    CVantrelDoc& doc = document->Doc();

    doc.selection = CGridSelection(1, 1, 2, 1);
    Frame().Actions()->Execute(ids::ID_EDIT_ADDROW_ABOVE);
    EXPECT_EQ(document->Source()->Snapshot().rowCount, 3);
    EXPECT_EQ(doc.selection, CGridSelection(1, 1, 2, 1));
    Frame().Actions()->Execute(ids::ID_EDIT_REMOVEROW);
    EXPECT_EQ(document->Source()->Snapshot().rowCount, 2);

    int asked = 0;
    CurrentStructureQuestions().columnOpRule = [&](bool split) {
        ++asked;
        EXPECT_TRUE(split);
        return std::optional<CParsingRule>(MakeColumnOpRule(kTypeNameCharDelimited, "-"));
    };
    doc.selection = CGridSelection(2, 1, 2, 2);
    Frame().Actions()->Execute(ids::ID_SPLIT_COLUMN);
    ASSERT_TRUE(WaitFor([&] { return Idle(*document); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(document->Source()->Snapshot().columnCount, 4);
    ASSERT_TRUE(WaitFor([&] { return doc.overlay.EditAt(4, 2).has_value(); }));
    EXPECT_EQ(doc.overlay.EditAt(3, 1), std::optional<std::string>("x"));
    EXPECT_EQ(doc.overlay.EditAt(4, 2), std::optional<std::string>("q"));
    EXPECT_TRUE(doc.IsModified());
}

}  // namespace
