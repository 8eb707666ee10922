// The main window's first geometry and the check of a saved one against the screens.
#include "shell/window_geometry.h"

#include <algorithm>

QRect FirstWindowGeometry(QSize preferred, const QRect& available, const QMargins& margins)
{
    const QSize framed = preferred.grownBy(margins);
    if (available.isEmpty()) {
        return QRect(QPoint(margins.left(), margins.top()), preferred);
    }
    QRect frame(QPoint(0, 0), framed.boundedTo(available.size()));
    frame.moveCenter(available.center());
    return frame.marginsRemoved(margins);
}

bool GeometryFitsAScreen(const QRect& geometry, const QList<QRect>& availableAreas)
{
    if (geometry.isEmpty()) {
        return false;
    }
    return std::any_of(availableAreas.begin(), availableAreas.end(),
                       [&](const QRect& area) { return area.contains(geometry); });
}
