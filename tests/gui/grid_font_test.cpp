// Stored colours become the right Qt colours, and the stored font text the right grid font.
#include "dialogs/color_convert.h"
#include "dialogs/grid_font.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorConvert, ColorRefIsBlueGreenRed)
{
    // A ColorRef keeps red in its low byte and blue in its third, so 0x0000FF gives pure red.
    EXPECT_EQ(ColorRefToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColorRefToQColor(0x00FF00), QColor(0, 255, 0));
    EXPECT_EQ(ColorRefToQColor(0xFF0000), QColor(0, 0, 255));
    // Worked case: 0x4080FF splits into blue 0x40, green 0x80 and red 0xFF.
    EXPECT_EQ(ColorRefToQColor(0x4080FF), QColor(0xFF, 0x80, 0x40));
    EXPECT_EQ(ColorRefToQColor(0xE6F5FB), QColor(0xFB, 0xF5, 0xE6));
    // Bits above the low three bytes are dropped, so 0xFF000000 gives black.
    EXPECT_EQ(ColorRefToQColor(0xFF000000u), QColor(0, 0, 0));
    EXPECT_EQ(ColorRefToQColor(0x123456).alpha(), 255);
    for (ColorRef c : {0x000000u, 0xFFFFFFu, 0xC00000u, 0x4080FFu, 0x010203u}) {
        // Each listed value has a zero top byte, so the conversion back returns it unchanged.
        EXPECT_EQ(QColorToColorRef(ColorRefToQColor(c)), c);
    }
}

TEST(GridFont, FromStoredText)
{
    AppSettings settings;
    // The text reads height:weight:italic:family, and the height -16 gives a pixel size of 16.
    const QFont custom = CreateGridFont("-16:700:1:Consolas", settings);
    EXPECT_EQ(custom.pixelSize(), 16);
    EXPECT_EQ(custom.weight(), QFont::Bold);
    EXPECT_TRUE(custom.italic());
    EXPECT_EQ(custom.family(), "Consolas");

    // Both a bare family name and a text with an empty family give a 13-pixel, normal, upright
    // Arial.
    for (const char* fallback : {"Arial", "-16:700:1:"}) {
        const QFont font = CreateGridFont(fallback, settings);
        EXPECT_EQ(font.pixelSize(), 13) << fallback;
        EXPECT_EQ(font.weight(), QFont::Normal);
        EXPECT_FALSE(font.italic());
        EXPECT_EQ(font.family(), "Arial");
    }

    // An empty text takes the settings' font; an empty setting gives the default.
    settings.FontParts = "-20:400:256:Courier New";
    const QFont fromSettings = CreateGridFont("", settings);
    EXPECT_EQ(fromSettings.pixelSize(), 20);
    EXPECT_FALSE(fromSettings.italic());  // only the low byte counts
    EXPECT_EQ(fromSettings.family(), "Courier New");
    EXPECT_EQ(CreateGridFont("", AppSettings()).pixelSize(), 13);
    // The most negative height comes out as 1000 pixels rather than overflowing.
    EXPECT_EQ(CreateGridFont("-2147483648:400:0:Arial", settings).pixelSize(), 1000);
}

TEST(GridFont, StoredTextRoundTrips)
{
    const AppSettings settings;
    for (const char* text : {"-13:400:0:Arial", "-16:700:1:Consolas", "-9:300:0:DejaVu Sans"}) {
        EXPECT_EQ(GridFontParts(CreateGridFont(text, settings)), text);
    }
}

}  // namespace
