// The grid's scroll bars paint band by band: what the window shows of them is, pixel for pixel, what a
// plain QScrollBar of the same size and position shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <memory>

#include "shell/banded_scroll_bar.h"

namespace {

struct Shown {
    QImage onScreen;  // what the window's backing store holds of the bar
    QImage rendered;  // a fresh rendering of the bar through a painter of its own
};

// The bar, set to `value` of 1..1000 with a page of 40, alone at the same place in a window of its own.
Shown Show(std::unique_ptr<QScrollBar> made, QSize size, int value)
{
    QWidget window;
    QScrollBar* bar = made.release();
    bar->setParent(&window);  // the window deletes it
    bar->setRange(1, 1000);
    bar->setPageStep(40);
    bar->setValue(value);
    bar->setGeometry(QRect(QPoint(5, 5), size));
    window.resize(size + QSize(10, 10));
    window.show();
    QApplication::processEvents();
    bar->repaint();
    QApplication::processEvents();
    Shown shown;
    shown.onScreen = window.screen()
                         ->grabWindow(window.winId(), 5, 5, size.width(), size.height())
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32);
    shown.rendered = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shown;
}

bool OneColour(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

TEST(BandedScrollBar, ShowsThePixelsOfAPlainScrollBar)
{
    struct Case {
        const char* name;
        Qt::Orientation orientation;
        int length;  // pixels along the bar
        int value;
    } const cases[] = {
        {"tall bar at the top", Qt::Vertical, 700, 1},
        {"tall bar in the middle", Qt::Vertical, 700, 480},
        {"tall bar at the end", Qt::Vertical, 700, 1000},
        {"bar of a band and a few lines", Qt::Vertical, BandedScrollBar::kBandLines + 3, 300},
        {"bar shorter than a band", Qt::Vertical, BandedScrollBar::kBandLines - 10, 300},
        {"wide horizontal bar", Qt::Horizontal, 900, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize size = c.orientation == Qt::Vertical ? QSize(17, c.length) : QSize(c.length, 17);
        const Shown banded = Show(std::make_unique<BandedScrollBar>(c.orientation), size, c.value);
        const Shown plain = Show(std::make_unique<QScrollBar>(c.orientation), size, c.value);
        ASSERT_EQ(plain.onScreen.size(), size);
        EXPECT_FALSE(OneColour(plain.onScreen));
        EXPECT_TRUE(banded.onScreen == plain.onScreen);
        EXPECT_TRUE(banded.rendered == plain.rendered);
    }
}
