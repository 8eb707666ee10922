// Shared scroll positions of the panes of one child frame.
#include "shell/grid_scroll_model.h"

#include <algorithm>

int32_t ScrollPositionAfter(GridScrollAction action, int32_t position, int32_t page, int32_t count,
                            int32_t trackPosition)
{
    // A page step keeps one row of the old page in view; with a page of one row it still moves.
    const int32_t step = std::max(page - 1, 1);
    // One row or column per line step, and a page less one row per page step (at least 1). With
    // page 10 the step is 9: PageForward from 95 with count 100 gives min(104, 100) = 100. The sum
    // is widened to 64 bits so it cannot overflow near the int32 limit.
    switch (action) {
    case GridScrollAction::LineBack:
        return position > 1 ? position - 1 : position;
    case GridScrollAction::LineForward:
        return position < count ? position + 1 : position;
    case GridScrollAction::PageBack:
        return position > 1 ? std::max<int32_t>(position - step, 1) : position;
    case GridScrollAction::PageForward:
        return position < count ? static_cast<int32_t>(std::min<int64_t>(int64_t{position} + step, count)) : position;
    // Returned unchecked here; through Apply it is clamped to 1..maximum by SetPosition.
    case GridScrollAction::Track:
        return trackPosition;
    case GridScrollAction::ToStart:
        return 1;
    case GridScrollAction::ToEnd:
        return count;
    }
    // Reached only for a value outside the listed enumerators; the position stays as it was.
    return position;
}

GridScrollModel::GridScrollModel(QObject* parent) : QObject(parent)
{
}

void GridScrollModel::SetRange(int axis, int32_t maximum, int32_t page)
{
    Axis& a = axes_[axis];
    maximum = std::max(maximum, 1);
    page = std::max(page, 1);
    // rangeChanged is emitted before the position is re-clamped. So with maximum going from 50 to
    // 30 at position 40, rangeChanged listeners still see 40 until SetPosition moves it to 30 and
    // emits positionChanged.
    if (a.maximum != maximum || a.page != page) {
        a.maximum = maximum;
        a.page = page;
        emit rangeChanged(axis);
    }
    SetPosition(axis, a.position);
}

void GridScrollModel::SetPosition(int axis, int32_t position)
{
    Axis& a = axes_[axis];
    // Needs maximum >= 1, which the default and SetRange both keep.
    position = std::clamp(position, 1, a.maximum);
    if (a.position != position) {
        a.position = position;
        emit positionChanged(axis);
    }
}

void GridScrollModel::CopyAxis(int from, int to)
{
    // A copy, so the source values stay fixed while the target axis is rewritten. The range is set
    // first, so the position is clamped against the copied maximum rather than the target's old
    // one.
    const Axis a = axes_[from];
    SetRange(to, a.maximum, a.page);
    SetPosition(to, a.position);
}

void GridScrollModel::Apply(int axis, GridScrollAction action, int32_t trackPosition)
{
    const Axis& a = axes_[axis];
    // The axis maximum is passed as count, so forward steps stop at the last row or column.
    SetPosition(axis, ScrollPositionAfter(action, a.position, a.page, a.maximum, trackPosition));
}
