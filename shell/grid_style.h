// The grid's drawing resources: colours, pens and font built from the grid settings.
#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <cstdint>

#include "engine/settings/app_settings.h"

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

GridPaintStyle CreateDrawingResources(const AppSettings& settings);
