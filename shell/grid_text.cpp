// Cell text bounds, qualifier un-doubling and decoding for the grid.
#include "shell/grid_text.h"

#include <algorithm>

int32_t NarrowestAdvance(const QFontMetrics& metrics)
{
    // Starts from the average width and lowers it to the narrowest printable ASCII glyph.
    int narrowest = metrics.averageCharWidth();
    for (char16_t ch = 0x21; ch < 0x7F; ++ch) {
        narrowest = std::min(narrowest, metrics.horizontalAdvance(QChar(ch)));
    }
    // A blank can be narrower than any letter.
    narrowest = std::min(narrowest, metrics.horizontalAdvance(QChar(u' ')));
    // Kept at least 1 because callers divide by it.
    return std::max(narrowest, 1);
}

CellTextBound CellTextBoundFor(int32_t width, int32_t height, int32_t lineSpacing, int32_t narrowestAdvance, bool wrap,
                               bool utf8)
{
    CellTextBound bound;
    bound.wrap = wrap;
    const int32_t spacing = std::max(lineSpacing, 1);
    // Ceiling division, so a partly shown line counts. Height 40 with spacing 18 gives (40 + 17) /
    // 18 = 3 lines; height 0 still gives 1.
    bound.maxLines = std::max(1, (std::max(height, 0) + spacing - 1) / spacing);
    // Two characters beyond what the width holds at the narrowest advance. Width 100 at advance 5
    // gives 22 characters, which is 88 bytes in UTF-8, since one character takes up to 4 bytes.
    const int32_t chars = std::max(width, 0) / std::max(narrowestAdvance, 1) + 2;
    bound.maxBytesPerLine = chars * (utf8 ? 4 : 1);
    return bound;
}

size_t UndoubleQualifier(char* text, size_t length, char qualifier)
{
    // A zero qualifier means none: the text is left as it is.
    if (qualifier == 0) {
        return length;
    }
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        // Works in place: out never passes i, so no write overtakes a read.
        text[out++] = text[i];
        // Each doubled qualifier keeps one copy. With a quote as qualifier, three in a row become
        // two, because only the first pair collapses.
        if (text[i] == qualifier && i + 1 < length && text[i + 1] == qualifier) {
            ++i;
        }
    }
    return out;
}

namespace {

// Windows-1252 code points of the bytes 0x80 to 0x9F; the five unassigned bytes map to the C1 controls.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of an incomplete UTF-8 sequence at the end of text (0 when the text ends on a whole character).
size_t IncompleteUtf8Tail(const char* text, size_t length)
{
    size_t back = 0;
    // Walks back over continuation bytes (10xxxxxx), at most four, to the lead byte.
    while (back < length && back < 4) {
        const auto byte = static_cast<unsigned char>(text[length - 1 - back]);
        if ((byte & 0xC0) != 0x80) {
            int need = 1;
            if ((byte & 0xE0) == 0xC0) {
                need = 2;
            } else if ((byte & 0xF0) == 0xE0) {
                need = 3;
            } else if ((byte & 0xF8) == 0xF0) {
                need = 4;
            }
            // The lead byte tells how many bytes the character needs. A three-byte lead followed
            // by one continuation byte gives back 1, need 3, so it returns 2. Four continuation
            // bytes with no lead return 0.
            return static_cast<int>(back + 1) < need ? back + 1 : 0;
        }
        ++back;
    }
    return 0;
}

}  // namespace

QString DecodeCellBytes(const char* text, size_t length, bool utf8, bool truncated)
{
    if (utf8) {
        if (truncated) {
            // Only a truncated text drops its partial last character, so the cut is not decoded
            // into a replacement character.
            length -= IncompleteUtf8Tail(text, length);
        }
        return QString::fromUtf8(text, static_cast<qsizetype>(length));
    }
    // One QChar per byte, so the string is as long as the bytes.
    QString out(static_cast<qsizetype>(length), Qt::Uninitialized);
    QChar* dst = out.data();
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes 0x80 to 0x9F go through the Windows-1252 table; every other byte maps to the code
        // point of the same value.
        dst[i] = (byte >= 0x80 && byte < 0xA0) ? QChar(kCp1252High[byte - 0x80]) : QChar(static_cast<char16_t>(byte));
    }
    return out;
}

std::string EncodeCellText(const QString& text, bool utf8)
{
    if (utf8) {
        const QByteArray bytes = text.toUtf8();
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // Reverse of the decoding: ASCII and U+00A0 to U+00FF pass through as the same byte.
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        // A character found neither in that range nor in the table becomes '?'. Each half of a
        // surrogate pair becomes one as well.
        char byte = '?';
        for (int i = 0; i < 32; ++i) {
            if (kCp1252High[i] == u) {
                byte = static_cast<char>(0x80 + i);
                break;
            }
        }
        out.push_back(byte);
    }
    return out;
}
