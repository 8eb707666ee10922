// The scroll positions of a child frame's panes: one vertical position per pane row and one horizontal
// position per pane column, each a row or column number.
#pragma once

#include <QObject>
#include <cstdint>

// What moved a scroll position (the scroll-bar actions the grid answers).
enum class GridScrollAction { LineBack, LineForward, PageBack, PageForward, Track, ToStart, ToEnd };

// The new first row (column) after an action: lines and pages step by one row and by a page less
// one row, never past 1 or count; Track takes trackPosition.
int32_t ScrollPositionAfter(GridScrollAction action, int32_t position, int32_t page, int32_t count,
                            int32_t trackPosition);

// Positions are row and column numbers from 1 to their maximum (the last row or column, which may
// become the first visible one); never pixels. Every pane of a pane row shares that row's vertical
// position, every pane of a pane column its horizontal one. UI thread only.
class GridScrollModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kAxes = 4;
    static int RowAxis(int paneRow) { return paneRow; }
    static int ColumnAxis(int paneColumn) { return 2 + paneColumn; }

    struct Axis {
        int32_t position = 1;
        int32_t maximum = 1;
        int32_t page = 1;
    };

    explicit GridScrollModel(QObject* parent = nullptr);

    const Axis& Get(int axis) const { return axes_[axis]; }
    int32_t Position(int axis) const { return axes_[axis].position; }
    // Maximum below 1 counts as 1; the position is kept within 1..maximum.
    void SetRange(int axis, int32_t maximum, int32_t page);
    void SetPosition(int axis, int32_t position);
    void CopyAxis(int from, int to);
    // Applies an action with the given count of rows or columns (maximum when count is 0 or less).
    void Apply(int axis, GridScrollAction action, int32_t trackPosition = 0);

signals:
    void positionChanged(int axis);
    void rangeChanged(int axis);

private:
    Axis axes_[kAxes];
};
