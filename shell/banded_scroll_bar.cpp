// The scroll bar painted band by band (see the header for why).
#include "shell/banded_scroll_bar.h"

#include <QPaintEngine>
#include <QPainter>

void BandedScrollBar::paintEvent(QPaintEvent* event)
{
    // The engine the widget paints through, and the part of the device this paint may touch (in device
    // pixels): a painter opened and closed on the widget gives both without drawing anything.
    QPaintEngine* engine = nullptr;
    {
        QPainter probe(this);
        engine = probe.paintEngine();
    }
    const QRegion whole = engine != nullptr && !engine->isActive() ? engine->systemClip() : QRegion();
    const QRect bounds = whole.boundingRect();
    if (bounds.height() <= kBandLines) {
        QScrollBar::paintEvent(event);
        return;
    }
    for (int top = bounds.top(); top <= bounds.bottom(); top += kBandLines) {
        const QRegion band = whole & QRect(bounds.left(), top, bounds.width(), kBandLines);
        if (!band.isEmpty()) {
            engine->setSystemClip(band);
            QScrollBar::paintEvent(event);
        }
    }
    engine->setSystemClip(whole);
}
