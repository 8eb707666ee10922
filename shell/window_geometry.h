// Where the main window goes on the screens there are: its first size and whether a saved place still fits.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

// The main window's size when nothing was saved.
inline constexpr QSize kPreferredMainWindowSize{1560, 900};

// The window manager's frame around the client area when the real one is not known yet (before the
// window first shows): a title bar and thin borders.
inline constexpr QMargins kAssumedFrameMargins{8, 32, 8, 8};

// The first client geometry of a window of `preferred` client size on a screen whose available area
// (without panels and docks) is `available`: the window with its frame `margins` is at most that area's
// size and centred in it.
QRect FirstWindowGeometry(QSize preferred, const QRect& available, const QMargins& margins);

// True when `geometry` lies wholly inside the available area of one of the screens (a window saved on a
// larger screen, or on one that is gone, does not).
bool GeometryFitsAScreen(const QRect& geometry, const QList<QRect>& availableAreas);
