// A file another program adds rows to while its scan has not yet reached the end, met in the program's
// window: the scan reads the rows added, and Ctrl+S then saves the edit over the file with every row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <string>

#include "engine/document/vantrel_doc.h"
#include "platform/message_box.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/vantrel_view.h"
#include "tests/core/platform_temp_dir.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// A header and `rows` - 1 rows of "<row>,name <row>,<row * 7>".
std::string Orders(int rows)
{
    std::string bytes = "Id,Name,Amount\n";
    for (int r = 1; r < rows; ++r) {
        bytes += std::to_string(r) + ",name " + std::to_string(r) + "," + std::to_string(r * 7) + "\n";
    }
    return bytes;
}

class ScannedGrowthTest : public EngineAppTest {
protected:
    CVantrelView* View() { return manager.GridHost()->ActiveGridView(); }
};

}  // namespace

// The file opens with its scan paused (the setting that does not start it), another program appends rows,
// and the user lets the scan go on (Ctrl+P): once it has read them, the user edits a cell and Ctrl+S asks
// nothing and writes every row, the added ones included, with the edit.
TEST_F(ScannedGrowthTest, RowsAddedBeforeTheScanReachedTheEndAreSavedWithTheEditByCtrlS)
{
    store.WriteInt("Settings", "AutoStartFileScan", 0);
    ASSERT_TRUE(Start());
    Frame().resize(1366, 768);
    Frame().show();
    const std::string path = Path("growing.csv");
    const std::string bytes = Orders(300000);
    std::ofstream(path, std::ios::binary) << bytes;
    auto* document = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(path));
    ASSERT_NE(document, nullptr);
    if (QMdiSubWindow* window = Frame().MdiArea()->currentSubWindow()) {
        window->showMaximized();
    }
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    View()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), View());
    ASSERT_FALSE(document->Source()->Snapshot().scanComplete) << "the scan waits for the user";

    const std::string added = "300000,appended,2100000\n300001,appended too,2100007\n";
    std::ofstream(path, std::ios::binary | std::ios::app) << added;

    Press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(
        WaitFor([&] { return document->Source()->Snapshot().scanComplete && !document->Doc().ScanThreadActive(); }));
    EXPECT_EQ(document->Source()->Snapshot().rowCount, 300002) << "every row shown, the added ones too";
    // The window takes the scan's end in as it handles the scan's last message.
    EXPECT_TRUE(
        WaitFor([&] { return document->Doc().context.dataLength == static_cast<int64_t>(bytes.size() + added.size()); },
                std::chrono::seconds(10)));

    View()->GoToCell({2, 6});
    for (const char ch : std::string("edited")) {
        QTest::keyClick(QApplication::focusWidget(), ch);
        QApplication::processEvents();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(document->Doc().IsModified());

    // A Save As dialog, were one shown, is closed: the file would then not have been saved over.
    bool dialogShown = false;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogShown = true;
            dialog->reject();
        }
    });
    boxes.SetDefaultAnswer(platform::IDOK);
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !document->Doc().IsModified() && document->Doc().operationCode == OP_NONE; }))
        << boxes.LastText();
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    EXPECT_FALSE(dialogShown);
    std::string expected = bytes + added;
    const std::string lead = "\n5,";
    const size_t start = expected.find(lead) + lead.size();
    expected.replace(start, expected.find(',', start) - start, "edited");
    const std::string saved = testutil::ReadFileBytes(path);
    EXPECT_TRUE(saved == expected) << saved.size() << " bytes against " << expected.size()
                                   << ", row 5: " << saved.substr(saved.find("\n5,"), 16);
}
