// The column count of a written file, from its row index.
#include "engine/side_cars/written_columns.h"

#include <algorithm>

int32_t MeasuredColumnCount(std::span<const CSegmentOffset> index)
{
    int32_t widest = 0;
    for (const CSegmentOffset& segment : index) {
        // An open segment, or one holding no bytes, has measured nothing, so its widestRow is
        // ignored.
        if (!segment.IsOpen() && segment.byteLength > 0) {
            widest = std::max(widest, segment.widestRow);
        }
    }
    return widest;
}

int32_t WrittenColumnCount(std::span<const CSegmentOffset> index, int32_t unmeasured)
{
    const int32_t measured = MeasuredColumnCount(index);
    // A fallback of zero or less is raised to 1.
    return measured > 0 ? measured : std::max(1, unmeasured);
}
