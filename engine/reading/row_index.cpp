// Lookups on the segment row index.
#include "engine/reading/row_index.h"

int32_t FindSegmentOfRow(const RowIndex& index, int32_t row)
{
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(index.size()) - 1;
    while (low <= high) {
        const int64_t mid = low + (high - low) / 2;
        const int32_t first = index[static_cast<size_t>(mid)].firstRow;
        if (first < row) {
            low = mid + 1;
        } else if (first == row) {
            return static_cast<int32_t>(mid);
        } else {
            high = mid - 1;
        }
    }
    return static_cast<int32_t>(low - 1);
}
