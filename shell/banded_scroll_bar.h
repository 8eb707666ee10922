// A scroll bar that paints itself in bands of a few scan lines.
#pragma once

#include <QScrollBar>

// The raster paint engine hands every fill taller than about a hundred scan lines to a pool of threads
// and waits for them. For a bar a few pixels wide the hand-over costs far more than the fill, and the
// wait lasts as long as the pool's threads take to be scheduled, so a tall vertical bar made a repaint
// of the grid slow and uneven. This bar paints as QScrollBar does, band by band under a clip of fewer
// scan lines than that: the same pixels, on the UI thread alone.
class BandedScrollBar : public QScrollBar {
public:
    // Scan lines per band, below the raster engine's threshold for a shared fill.
    static constexpr int kBandLines = 64;

    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent* event) override;
};
