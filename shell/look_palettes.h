// The visual looks: the ribbon's accent colours and a complete widget palette for each look.
#pragma once

#include <QColor>
#include <QPalette>

struct LookColors {
    int id;
    QColor tabRow;     // the ribbon's tab row and the frame around it
    QColor panel;      // the ribbon's panels
    QColor text;       // text on the panels
    QColor workspace;  // the document area behind the windows
};

// The colours of a look id (ID_VIEW_APPLOOK_...); ids without colours of their own get the blue look's.
const LookColors& LookFor(int id);

// Every role a widget draws text or a background with (window, text, base, button, highlight, tool tips,
// links, the disabled text), so that no text keeps a colour of another look. Each text colour has at
// least the contrast ContrastRatio calls readable (4.5) on the background it is drawn on.
QPalette LookPalette(int id);

// The contrast of two colours as (L1 + 0.05) / (L2 + 0.05) of their relative luminances, the lighter
// first: 1 for equal colours, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);
