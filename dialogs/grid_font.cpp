// The grid font built from its stored text "height:weight:italic:face", and that text from a font.
#include "dialogs/grid_font.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdint>

// The defaults are parsed first, so an empty text on both sides still yields a complete font.
QFont CreateGridFont(const std::string& fontParts, const AppSettings& settings)
{
    int height = 0;
    int weight = 0;
    int italic = 0;
    std::string face;
    AppSettings::ParseFontParts(kDefaultFontParts, height, weight, italic, face);

    // An empty argument falls back to the stored settings text.
    const std::string& text = fontParts.empty() ? settings.FontParts : fontParts;
    if (!text.empty()) {
        // A partial parse may already have overwritten some of the four outputs, so the defaults
        // are parsed again to reset all of them together.
        if (AppSettings::ParseFontParts(text, height, weight, italic, face) != 4 || face.empty()) {
            AppSettings::ParseFontParts(kDefaultFontParts, height, weight, italic, face);
        }
    }

    QFont font(QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())));
    // Widened first: negating the smallest int would overflow.
    int64_t pixels = height < 0 ? -static_cast<int64_t>(height) : height;
    if (pixels == 0) {
        pixels = 13;
    }
    font.setPixelSize(static_cast<int>(std::min<int64_t>(pixels, 1000)));
    font.setWeight(weight <= 0 ? QFont::Normal : static_cast<QFont::Weight>(std::min(weight, 1000)));
    // Only the low byte counts, so an italic part of 256 gives an upright font.
    font.setItalic((italic & 0xFF) != 0);
    return font;
}

// A font sized in points reports a pixel size of -1, so it is converted at the primary screen's
// DPI, or 96 when there is none. Example: 10 pt at 96 DPI is 13.33, rounded to 13 and stored as
// "-13".
std::string GridFontParts(const QFont& font)
{
    int pixels = font.pixelSize();
    if (pixels <= 0) {
        double dpi = 96.0;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            dpi = screen->logicalDotsPerInchY();
        }
        pixels = static_cast<int>(std::lround(font.pointSizeF() * dpi / 72.0));
    }
    const QByteArray face = font.family().toUtf8();
    return std::to_string(-pixels) + ":" + std::to_string(static_cast<int>(font.weight())) + ":" +
           (font.italic() ? "1" : "0") + ":" + std::string(face.constData(), static_cast<size_t>(face.size()));
}
