// The view's Copy to File commands end to end: the command asks for the target through the file-dialog
// seam, refuses a target the result may not replace, and opens the written result.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/command_actions.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/qt_services.h"
#include "shell/vantrel_view_copy_to_file.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// Header plus four records with CRLF endings. Record 1 quotes a name containing a comma and a
// CRLF, and record 2 has an empty last field.
constexpr const char* kSales = "id,name,city\r\n"
                               "3,c,Oslo\r\n"
                               "10,a,Bergen\r\n"
                               "1,\"b, with\r\nbreak\",Oslo\r\n"
                               "2,d,\r\n";

class CopyToFileCommandTest : public DocumentAppTest {
protected:
    // The real engine opener is used, so opening, scanning and writing run on actual files.
    CopyToFileCommandTest() : DocumentAppTest(EngineDocumentOpener()) {}

    void SetUp() override
    {
        DocumentAppTest::SetUp();
        // The dispatcher is installed before Start so message boxes raised during opening go
        // through it.
        platform::SetMessageDispatcher(&dispatcher);
        ASSERT_TRUE(Start());
        Frame().resize(900, 600);
        Frame().show();
        source = Path("sales.csv");
        document = OpenAndScan("sales.csv", kSales);
        // On failure the last message box text is printed to show why the open failed.
        ASSERT_NE(document, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    }

    void TearDown() override
    {
        // The base teardown runs while the dispatcher is still installed; it is cleared only
        // after.
        DocumentAppTest::TearDown();
        platform::SetMessageDispatcher(nullptr);
    }

    static std::string Bytes(const std::string& path)
    {
        // Read in binary so CRLF endings and quoted line breaks compare byte for byte.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Selects `area`, answers the file dialog with `target` and runs `command`.
    void Run(int command, const CGridSelection& area, const std::string& target)
    {
        document->Doc().viewState.selection = area;
        // The chooser is scoped to this call. It records the filter it was offered and answers
        // with target as if the user picked it.
        ScopedCopyTargetChooser chooser([&](std::string& path, const std::string& filter) {
            askedFilter = filter;
            path = target;
            return true;
        });
        // The enabled state is refreshed before the check, since it follows the new selection.
        Frame().UpdateCommandUI();
        ASSERT_TRUE(Frame().Actions()->Action(command)->isEnabled());
        Frame().Actions()->Execute(command);
    }

    QtMessageDispatcher dispatcher;
    std::string source;
    std::string askedFilter;
    OpenDocument* document = nullptr;
};

TEST_F(CopyToFileCommandTest, WithHeadersWritesTheSelectionAndOpensTheResult)
{
    const std::string result = Path("part.csv");
    Run(ids::ID_EDIT_COPY_TO_FILE_WHEADER, {2, 3, 3, 4}, result);
    OpenDocument* opened = nullptr;
    // The copy runs asynchronously. Success means the result is open and fully scanned, and the
    // source document's operation is back to OP_NONE.
    ASSERT_TRUE(WaitFor([&] {
        opened = manager.FindDocumentByPath(result);
        return opened != nullptr && opened->Source()->Snapshot().scanComplete &&
               document->Doc().operationCode.load() == OP_NONE;
    })) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    EXPECT_EQ(askedFilter, document->Doc().rule.GetFileDialogFilter(1));
    // Only the name and city columns of the second and third data records are written, under their
    // header line, and the embedded CRLF stays inside its quotes.
    EXPECT_EQ(Bytes(result), "name,city\r\na,Bergen\r\n\"b, with\r\nbreak\",Oslo\r\n");
    EXPECT_EQ(opened->Source()->Snapshot().rowCount, 3);
    // The source file must be left exactly as written.
    EXPECT_EQ(Bytes(source), kSales);
}

TEST_F(CopyToFileCommandTest, TheDocumentsOwnFileIsRefusedBeforeAnythingStarts)
{
    // Choosing the document's own path must raise one message box and start nothing. No operation
    // runs, no second document opens, and the file is unchanged.
    Run(ids::ID_EDIT_COPY_TO_FILE, {1, 2, 3, 3}, source);
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(document->Doc().operationCode.load(), OP_NONE);
    EXPECT_EQ(manager.Documents().size(), 1u);
    EXPECT_EQ(Bytes(source), kSales);
}

}  // namespace

// What the status bar and the tip say while the pointer is on the two commands.
TEST_F(CopyToFileCommandTest, PromptsNameWhatTheCommandsWrite)
{
    // Each Copy to File command's status prompt names what it writes; only the header variant
    // mentions column headers.
    const std::pair<int, const char*> prompts[] = {
        {ids::ID_EDIT_COPY_TO_FILE, "Copy selection to a file"},
        {ids::ID_EDIT_COPY_TO_FILE_WHEADER, "Copy selection to a file with column headers"},
    };
    for (const auto& [id, prompt] : prompts) {
        QAction* action = Frame().Actions()->Action(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(action->statusTip().toStdString(), prompt) << id;
    }
}
