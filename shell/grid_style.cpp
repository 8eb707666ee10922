// Conversion of the grid settings into the colours, pens and font the grid is painted with.
#include "shell/grid_style.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "engine/string_utils.h"

QColor ColorFromColorRef(uint32_t colorRef)
{
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

namespace {

int ReadWhole(const std::string& text)
{
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') {
        ++begin;
    }
    std::from_chars(begin, end, value);
    return value;
}

}  // namespace

QFont GridFontFromParts(const std::string& parts)
{
    int height = -13;
    int weight = 400;
    int italic = 0;
    std::string face = "Arial";
    std::vector<std::string> pieces;
    SplitString(parts, ":", pieces);
    if (pieces.size() == 4 && !pieces[3].empty()) {
        height = ReadWhole(pieces[0]);
        weight = ReadWhole(pieces[1]);
        italic = ReadWhole(pieces[2]);
        face = pieces[3];
    }
    QFont font(QString::fromStdString(face));
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // A positive height is the cell height, which includes the internal leading.
        font.setPixelSize(std::max(1, height * 4 / 5));
    } else {
        font.setPixelSize(13);
    }
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font.setItalic(italic != 0);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

GridPaintStyle CreateDrawingResources(const GridViewSettings& settings)
{
    GridPaintStyle s;
    s.defaultCellWidth = std::max(settings.defaultCellWidth, 1);
    s.defaultCellHeight = std::max(settings.defaultCellHeight, 1);
    s.backgroundColor = ColorFromColorRef(settings.clrBackground);
    s.cellBackgroundColor = ColorFromColorRef(settings.clrCellTextBackground);
    s.editedCellColor = ColorFromColorRef(settings.clrEditedCellBackground);
    s.headerColor = ColorFromColorRef(settings.clrGridHeaders);
    s.virtualCellColor = ColorFromColorRef(settings.clrVirtualCells);
    s.gridLineColor = ColorFromColorRef(settings.clrGridLines);
    s.gridPen = QPen(s.gridLineColor, 0, Qt::SolidLine);
    s.gridDotPen = QPen(s.gridLineColor, 0, Qt::DotLine);
    s.bookmarkColor = ColorFromColorRef(settings.clrBookmarks);
    s.bookmarkPen = QPen(s.bookmarkColor, 0, Qt::SolidLine);
    s.cutCopyPen = QPen(ColorFromColorRef(0x467321), 0, Qt::DashLine);
    s.selectionColor = ColorFromColorRef(settings.clrCellSelections);
    s.textColor = ColorFromColorRef(settings.clrCellText);
    s.multilineTextColor = ColorFromColorRef(settings.clrCellTextMultiline);
    s.gridFont = GridFontFromParts(settings.fontParts);
    return s;
}
