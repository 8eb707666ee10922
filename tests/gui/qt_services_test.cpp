// The Qt implementations of the settings store, message boxes, message delivery and clipboard.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "shell/qt_services.h"

namespace {

TEST(QtSettingsStore, KeepsBytesIntsAndDeletesInAFileOfItsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    // The length is given explicitly as 9, so every byte, the lone high byte included, becomes
    // part of the string.
    const std::string binary("caf\xe9\t;\"x\"", 9);  // not UTF-8
    {
        QtSettingsStore store(path);
        // This value is not a number; it is read back below with GetInt to check that the default
        // is returned.
        EXPECT_TRUE(store.WriteString("Settings", "FontParts", "-13:400:0:Arial"));
        EXPECT_TRUE(store.WriteString("Settings", "CurrentDir", binary));
        EXPECT_TRUE(store.WriteString("Settings", "Utf8", "Gr\xc3\xbc\xc3\x9f"));
        EXPECT_TRUE(store.WriteInt("VantrelRules", "Total", -3));
        EXPECT_TRUE(store.WriteString("VantrelRules", "VantrelRule_1", "Character delimited,\",\",\"\"\"\""));
        // A section name that contains '/' must still work as a single section for HasValue and
        // DeleteSection.
        EXPECT_TRUE(store.WriteString("Workspace/MDIClientArea-0", "Count", "2"));
    }
    QtSettingsStore store(path);
    EXPECT_EQ(store.GetString("Settings", "CurrentDir"), binary);
    EXPECT_EQ(store.GetString("Settings", "Utf8"), "Gr\xc3\xbc\xc3\x9f");
    EXPECT_EQ(store.GetInt("VantrelRules", "Total", 0), -3);
    EXPECT_EQ(store.GetString("VantrelRules", "VantrelRule_1"), "Character delimited,\",\",\"\"\"\"");
    EXPECT_EQ(store.GetInt("Settings", "FontParts", 7), 7);  // not a number: the default
    EXPECT_EQ(store.GetString("Settings", "Missing", "fallback"), "fallback");
    EXPECT_TRUE(store.HasValue("Workspace/MDIClientArea-0", "Count"));
    EXPECT_TRUE(store.DeleteValue("VantrelRules", "VantrelRule_1"));
    EXPECT_FALSE(store.HasValue("VantrelRules", "VantrelRule_1"));
    EXPECT_TRUE(store.DeleteSection("Workspace/MDIClientArea-0"));
    EXPECT_FALSE(store.HasValue("Workspace/MDIClientArea-0", "Count"));
    // After the deletion, "Total" is the only name left in the section.
    EXPECT_EQ(store.ValueNames("VantrelRules"), std::vector<std::string>{"Total"});
}

// Keeps the id and wParam of each message in the order it arrives and drops the payload.
struct Recorder : platform::MessageTarget {
    void HandleMessage(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> /*payload*/) override
    {
        received.push_back({message, wParam});
    }
    std::vector<std::pair<uint32_t, int64_t>> received;
};

TEST(QtMessageDispatcher, DeliversWorkerMessagesOnTheUiThreadInOrder)
{
    QtMessageDispatcher dispatcher;
    // The dispatcher is a local, so it is installed here and removed again before the test ends.
    platform::SetMessageDispatcher(&dispatcher);
    Recorder recorder;
    const platform::WindowHandle handle = platform::RegisterWindow(&recorder);
    // The worker is joined before any events are processed, so all 50 posts are queued first. The
    // loop then pumps events for up to 10000 ms, waiting at most 50 ms per call.
    std::thread worker([handle] {
        for (int i = 0; i < 50; ++i) {
            platform::PostMessage(handle, 1000, i);
        }
    });
    worker.join();
    QElapsedTimer timer;
    timer.start();
    while (recorder.received.size() < 50 && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Cleanup comes before the assertions, so an ASSERT failure that returns early still leaves no
    // window or dispatcher registered.
    platform::UnregisterWindow(handle);
    platform::SetMessageDispatcher(nullptr);
    ASSERT_EQ(recorder.received.size(), 50u);
    // The i-th message received must carry wParam i, which checks that delivery keeps the posting
    // order.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(recorder.received[static_cast<std::size_t>(i)].second, i);
    }
}

TEST(QtClipboard, KeepsTextAndBytes)
{
    QtClipboard clipboard;
    // The carriage return, line feed and tab must come back unchanged.
    clipboard.SetText("a,b\tc\r\n");
    EXPECT_EQ(clipboard.GetText(), "a,b\tc\r\n");
    // Five bytes with one high byte that is not UTF-8; it must come back byte for byte.
    const std::string latin("na\xefve", 5);
    clipboard.SetText(latin);
    EXPECT_EQ(clipboard.GetText(), latin);
}

TEST(QtMessageBoxService, MapsButtonsIconsAndTheDefaultButton)
{
    QtMessageBoxService service;
    struct Case {
        unsigned flags;
        bool pressDefault;
        int expected;
        QMessageBox::Icon icon;
    };
    // MB_DEFBUTTON2 makes No the default; a Yes/No box without it defaults to Yes. A box rejected
    // without a button answers IDNO.
    const Case cases[] = {
        {platform::MB_OK | platform::MB_ICONWARNING, true, platform::IDOK, QMessageBox::Warning},
        {platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2, true, platform::IDNO,
         QMessageBox::Warning},
        {platform::MB_YESNO | platform::MB_ICONINFORMATION, true, platform::IDYES, QMessageBox::Information},
        {platform::MB_YESNO | platform::MB_ICONERROR, false, platform::IDNO, QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
        QString shownText;
        // MessageBox blocks in the box's own event loop, so this zero-delay timer fires while the
        // box is open. It finds the visible QMessageBox, records its icon and text, and closes it.
        QTimer::singleShot(0, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) {
                    continue;
                }
                shownIcon = box->icon();
                shownText = box->text();
                if (c.pressDefault) {
                    box->defaultButton()->click();
                } else {
                    box->reject();  // closed without a button: the cautious answer
                }
            }
        });
        // This returns only after the timer's lambda has pressed the default button or rejected
        // the box.
        EXPECT_EQ(service.MessageBox("Question?", c.flags), c.expected);
        EXPECT_EQ(shownIcon, c.icon);
        EXPECT_EQ(shownText, "Question?");
    }
}

}  // namespace
