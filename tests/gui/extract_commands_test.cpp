// The extract command from the main frame with a filter that reads another open file: the real dialog,
// the launcher's checks of the referenced file and the rows the run writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <iterator>

#include "dialogs/file_extract_dlg.h"
#include "engine/document/document_pin.h"
#include "platform/ids.h"
#include "platform/path.h"
#include "shell/command_actions.h"
#include "tests/gui/document_app_fixture.h"
#include "tests/gui/extract_dialog_driver.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExtractCommandsTest : public EngineAppTest {
protected:
    void SetUp() override
    {
        EngineAppTest::SetUp();
        ASSERT_TRUE(Start());
        Frame().resize(900, 600);
        Frame().show();
    }

    bool Extract(const QString& filter, const QString& result) { return ExtractThroughDialog(Frame(), filter, result); }
};

// A filter naming the same open file twice, by its name and by its full path, reads it as one file: the
// launcher does not take its own hold on the file for a busy run, and the run writes the rows either
// reference lets through. A file another run really reads is still refused, and nothing is written.
TEST_F(ExtractCommandsTest, AFileNamedTwiceInTheFilterIsOneFileToTheLauncher)
{
    OpenDocument* keys = OpenAndScan("h2.csv", "b\nx\n");
    OpenDocument* data = OpenAndScan("data.csv", "a,b\nx,q\nq,q\nq,x\nx,b\n");
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(Frame().ActiveDocument(), data);
    const QString byPath = QString::fromStdString(keys->PathName());

    struct Case {
        QString filter;
        const char* result;
        const char* rows;
    };
    for (const Case& c : {Case{"$2 in [h2.csv].$1 or $1 in [h2.csv].$1", "twice.csv", "a,b\nx,q\nq,x\nx,b\n"},
                          Case{"$2 in [h2.csv].$1 and $1 in [" + byPath + "].$1", "both.csv", "x,b\n"}}) {
        SCOPED_TRACE(c.filter.toStdString());
        boxes.Clear();
        ASSERT_TRUE(Extract(c.filter, c.result)) << boxes.LastText();
        const std::string path = Path(c.result);
        ASSERT_TRUE(WaitFor([&] {
            OpenDocument* opened = manager.FindDocumentByPath(path);
            return (opened != nullptr && opened->Source()->Snapshot().scanComplete) || boxes.CallCount() > 0;
        }));
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
        EXPECT_EQ(ReadAll(path), c.rows);
        EXPECT_EQ(keys->Doc().sourceUses.load(), 0);
        Frame().ActivateDocumentFrame(data);
        QApplication::processEvents();
    }

    // Another run reading h2.csv holds it: the extract is refused at launch and writes nothing.
    DocumentPin otherRun(keys->Doc());
    boxes.Clear();
    ASSERT_TRUE(Extract("$2 in [h2.csv].$1 or $1 in [h2.csv].$1", "busy.csv")) << boxes.LastText();
    EXPECT_NE(boxes.LastText().find("Referenced file is busy"), std::string::npos) << boxes.LastText();
    EXPECT_FALSE(platform::Exists(Path("busy.csv")));
    EXPECT_EQ(keys->Doc().sourceUses.load(), 1);
}

}  // namespace
