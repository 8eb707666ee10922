// Switching tabs to a file another program changed: the check of the file on disk, which may ask or tell
// the user something, runs once the switch is over, so that the message shows over the tab switched to,
// painted, with the tab bar in place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/document/vantrel_doc.h"
#include "platform/message_box.h"
#include "shell/child_frame.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// Records each message with what the window looked like as it was shown.
class WatchingBoxes : public platform::MessageBoxService {
public:
    int MessageBox(const std::string& text, unsigned flags, const std::string& caption) override
    {
        (void)flags;
        (void)caption;
        texts.push_back(text);
        if (look) {
            look();
        }
        return platform::IDOK;
    }

    std::vector<std::string> texts;
    std::function<void()> look;
};

class TabSwitchDiskCheckTest : public EngineAppTest {
protected:
    static CVantrelView* ViewOf(QMdiSubWindow* window)
    {
        auto* child = qobject_cast<CChildFrame*>(window->widget());
        return child != nullptr ? child->Splitter()->ActivePane() : nullptr;
    }
};

TEST_F(TabSwitchDiskCheckTest, TheMessageOfATabSwitchShowsOverTheNewTabPainted)
{
    ASSERT_TRUE(Start());
    Frame().resize(1366, 768);
    Frame().show();
    OpenDocument* first = OpenAndScan("first.csv", "Id,Name\r\n1,one\r\n2,two\r\n");
    ASSERT_NE(first, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    OpenDocument* second = OpenAndScan("second.csv", "Code,City\r\nx,Oslo\r\ny,Rome\r\n");
    ASSERT_NE(second, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    const QList<QMdiSubWindow*> windows = Frame().MdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    ASSERT_EQ(Frame().MdiArea()->activeSubWindow(), windows[1]);
    auto* tabs = Frame().MdiArea()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    CVantrelView* firstView = ViewOf(windows[0]);
    ASSERT_NE(firstView, nullptr);
    QApplication::processEvents();

    // Another program removes the first file; the user clicks its tab.
    ASSERT_EQ(::unlink(Path("first.csv").c_str()), 0);
    first->Doc().lastDiskCheck = CVantrelDoc::kLastDiskCheckInitial;
    WatchingBoxes watching;
    const platform::ScopedMessageBoxService scope(&watching);
    const int64_t paintsBefore = firstView->PaintCount();
    struct Look {
        bool switched = false;
        bool tabShown = false;
        bool painted = false;
    } look;
    watching.look = [&] {
        look.switched = Frame().MdiArea()->activeSubWindow() == windows[0] && firstView->isVisible();
        look.tabShown = tabs->isVisible() && tabs->currentIndex() == 0;
        look.painted = firstView->PaintCount() > paintsBefore;
    };
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    ASSERT_TRUE(WaitFor([&] { return !watching.texts.empty(); }));
    QApplication::processEvents();

    ASSERT_EQ(watching.texts.size(), 1u);
    EXPECT_EQ(watching.texts[0].rfind("first.csv has been deleted or moved by another program.", 0), 0u)
        << watching.texts[0];
    EXPECT_TRUE(look.switched) << "the tab switched to is the active one";
    EXPECT_TRUE(look.tabShown) << "the tab bar shows, on the tab switched to";
    EXPECT_TRUE(look.painted) << "the grid of the tab switched to is drawn";
    EXPECT_EQ(Frame().MdiArea()->activeSubWindow(), windows[0]);
    EXPECT_EQ(first->Source()->Snapshot().rowCount, 3) << "the rows stay as they were read";
}

}  // namespace
