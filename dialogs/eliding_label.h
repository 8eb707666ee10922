// A one-line label that shows a long text cut short with "..." rather than widening its dialog.
#pragma once

#include <QLabel>

// A plain-text label whose text keeps whole in text() and in its tip, but is drawn cut short in `elide`
// mode (a path in its middle) when the label is narrower than it. It asks its layout for the whole text's
// width and settles for the width of a few characters, so that a dialog showing a path longer than the
// screen stays on it. UI thread only.
class ElidingLabel : public QLabel {
    Q_OBJECT

public:
    ElidingLabel(Qt::TextElideMode elide, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // Whether the text is drawn cut short at the label's width.
    bool IsElided() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The room the text is drawn in.
    QRect TextRect() const;

    Qt::TextElideMode elide_;
};
