// The grid's look: the settings it is drawn from and the drawing resources built from them.
#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <cstdint>
#include <string>

// The grid settings of the settings record that the view draws with. Colours are stored as the
// settings keep them, 0x00BBGGRR.
struct GridViewSettings {
    int32_t defaultCellWidth = 64;
    int32_t defaultCellHeight = 18;
    std::string fontParts;  // "height:weight:italic:face"; empty for the default "-13:400:0:Arial"
    uint32_t clrBackground = 0xFFFFFF;
    uint32_t clrBookmarks = 0xC00000;
    uint32_t clrCellText = 0x000000;
    uint32_t clrCellTextMultiline = 0xFF0000;
    uint32_t clrCellTextBackground = 0xFFFFFF;
    uint32_t clrEditedCellBackground = 0xE6F5FB;
    uint32_t clrCellSelections = 0x4080FF;
    uint32_t clrGridHeaders = 0xE0E0E0;
    uint32_t clrGridLines = 0xC0C0C0;
    uint32_t clrVirtualCells = 0xE0E0E0;
};

QColor ColorFromColorRef(uint32_t colorRef);

// Font from "height:weight:italic:face" (a negative height is a pixel size, as the settings store it);
// a text that is not four pieces, or has an empty face, gives the default font.
QFont GridFontFromParts(const std::string& parts);

// Colours, pens and font of one view, rebuilt when the grid settings change.
struct GridPaintStyle {
    int32_t defaultCellWidth = 64;
    int32_t defaultCellHeight = 18;
    QColor backgroundColor;
    QColor cellBackgroundColor;
    QColor editedCellColor;
    QColor headerColor;
    QColor virtualCellColor;
    QColor gridLineColor;
    QPen gridPen;
    QPen gridDotPen;
    QColor bookmarkColor;
    QPen bookmarkPen;
    QPen cutCopyPen;
    QColor selectionColor;
    QColor textColor;
    QColor multilineTextColor;
    QFont gridFont;
};

GridPaintStyle CreateDrawingResources(const GridViewSettings& settings);
