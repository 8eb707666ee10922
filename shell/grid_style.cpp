// Conversion of the grid settings into the colours, pens and font the grid is painted with.
#include "shell/grid_style.h"

#include <algorithm>

#include "dialogs/color_convert.h"
#include "dialogs/grid_font.h"

GridPaintStyle CreateDrawingResources(const AppSettings& settings)
{
    GridPaintStyle s;
    // Sizes below 1 from the settings are raised to 1, so the layout never gets a zero or negative
    // default cell.
    s.defaultCellWidth = std::max(settings.DefaultCellWidth, 1);
    s.defaultCellHeight = std::max(settings.DefaultCellHeight, 1);
    s.backgroundColor = ColorRefToQColor(settings.ClrBackground);
    s.cellBackgroundColor = ColorRefToQColor(settings.ClrCellTextBackground);
    s.editedCellColor = ColorRefToQColor(settings.ClrEditedCellBackground);
    s.headerColor = ColorRefToQColor(settings.ClrGridHeaders);
    s.virtualCellColor = ColorRefToQColor(settings.ClrVirtualCells);
    s.gridLineColor = ColorRefToQColor(settings.ClrGridLines);
    // Width 0 makes a cosmetic pen in Qt: one device pixel wide whatever the painter's transform.
    s.gridPen = QPen(s.gridLineColor, 0, Qt::SolidLine);
    s.gridDotPen = QPen(s.gridLineColor, 0, Qt::DotLine);
    s.bookmarkColor = ColorRefToQColor(settings.ClrBookmarks);
    s.bookmarkPen = QPen(s.bookmarkColor, 0, Qt::SolidLine);
    // This colour is a fixed value, not taken from the settings.
    s.cutCopyPen = QPen(ColorRefToQColor(0x467321), 0, Qt::DashLine);
    s.selectionColor = ColorRefToQColor(settings.ClrCellSelections);
    s.textColor = ColorRefToQColor(settings.ClrCellText);
    s.multilineTextColor = ColorRefToQColor(settings.ClrCellTextMultiline);
    s.gridFont = CreateGridFont(std::string(), settings);
    return s;
}
