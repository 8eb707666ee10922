// The Split File Equally command hands its dialog the marked columns and rows as range texts.
#include <gtest/gtest.h>

#include <string>

#include "operations/shared/file_op_records.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/command_actions.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/qt_services.h"
#include "shell/split_equally_command.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// Records what the command gives the dialog and cancels it.
class RecordingSplitDialog : public SplitEquallyDialog {
public:
    // Keeps the columns and rows range texts the command passes in; returning false ends each run
    // at the dialog, so the file is never split and one document serves every case.
    bool EditSplit(FileSplitInfo& /*request*/, const ColumnNameMap& /*names*/, int32_t /*columnCount*/,
                   int32_t /*rowCount*/, const std::string& columns, const std::string& rows) override
    {
        ++calls;
        columnsText = columns;
        rowsText = rows;
        return false;
    }

    int calls = 0;
    std::string columnsText;
    std::string rowsText;
};

class SplitEquallyCommandTest : public DocumentAppTest {
protected:
    SplitEquallyCommandTest() : DocumentAppTest(EngineDocumentOpener()) {}

    void SetUp() override
    {
        DocumentAppTest::SetUp();
        // The dispatcher is installed before Start, and TearDown removes it only after the base
        // fixture's own teardown, so it stays in place for the whole life of the app.
        platform::SetMessageDispatcher(&dispatcher);
        ASSERT_TRUE(Start());
        Frame().show();
        std::string bytes;
        // Eight rows of three columns, a1,b,c through a8,b,c, so a selection can cover whole rows
        // (columns 1 to 3) or whole columns (rows 1 to 8).
        for (int r = 1; r <= 8; ++r) {
            bytes += "a" + std::to_string(r) + ",b,c\n";
        }
        document = OpenAndScan("eight.csv", bytes);
        ASSERT_NE(document, nullptr);
    }

    void TearDown() override
    {
        DocumentAppTest::TearDown();
        platform::SetMessageDispatcher(nullptr);
    }

    QtMessageDispatcher dispatcher;
    RecordingSplitDialog dialog;
    // Makes the recording dialog the one the command uses; it is declared after dialog, so it is
    // destroyed first and never refers to a dialog that is gone.
    ScopedSplitEquallyDialog scoped{&dialog};
    OpenDocument* document = nullptr;
};

TEST_F(SplitEquallyCommandTest, TheDialogGetsTheSelectedRowsOrColumns)
{
    struct Case {
        CGridSelection selection;
        const char* columns;
        const char* rows;
    } cases[] = {
        {CGridSelection(1, 3, 3, 5), "", "3..5"},  // whole rows
        {CGridSelection(2, 1, 3, 8), "2..3", ""},  // whole columns
        {CGridSelection(2, 3, 3, 5), "", ""},      // a block of cells
    };
    // A selection across all three columns counts as whole rows, and one across all eight rows
    // counts as whole columns, each passed as a first..last text; a block that covers neither
    // gives two empty texts.
    for (const Case& c : cases) {
        document->Doc().viewState.selection = c.selection;
        // The actions are updated for the new selection before the command runs.
        Frame().UpdateCommandUI();
        const int before = dialog.calls;
        Frame().Actions()->Execute(ids::ID_FILE_SPLIT);
        // Each Execute must reach the dialog exactly once.
        ASSERT_EQ(dialog.calls, before + 1);
        EXPECT_EQ(dialog.columnsText, c.columns);
        EXPECT_EQ(dialog.rowsText, c.rows);
    }
}

}  // namespace
