// The label that cuts its text short to its width.
#include "dialogs/eliding_label.h"

#include <algorithm>

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {

// The fewest characters the label keeps room for: enough to tell what the text is about.
constexpr int kLeastCharacters = 12;

}  // namespace

ElidingLabel::ElidingLabel(Qt::TextElideMode elide, QWidget* parent) : QLabel(parent), elide_(elide)
{
    setTextFormat(Qt::PlainText);
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    const QMargins frame = contentsMargins();
    const int least = fontMetrics().averageCharWidth() * kLeastCharacters + frame.left() + frame.right() + 2 * margin();
    return {std::min(whole.width(), least), whole.height()};
}

QRect ElidingLabel::TextRect() const
{
    const int inner = margin();
    return contentsRect().adjusted(inner, inner, -inner, -inner);
}

bool ElidingLabel::IsElided() const
{
    return fontMetrics().horizontalAdvance(text()) > TextRect().width();
}

bool ElidingLabel::event(QEvent* event)
{
    // The whole text as the tip, only where it is cut short (a tip set by the caller is shown as set).
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (IsElided()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = TextRect();
    const QString shown = fontMetrics().elidedText(text(), elide_, room.width());
    style()->drawItemText(&painter, room, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shown, foregroundRole());
}
