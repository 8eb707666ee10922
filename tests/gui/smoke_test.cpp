// The Qt offscreen platform starts and a main window can be shown and grabbed.
#include <QMainWindow>
#include <QPixmap>
#include <gtest/gtest.h>

TEST(GuiSmoke, MainWindowShowsOffscreen)
{
    QMainWindow window;
    window.resize(320, 200);
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.grab().isNull());
}
