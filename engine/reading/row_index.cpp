// Lookups on the segment row index.
#include "engine/reading/row_index.h"

int32_t FindSegmentOfRow(const RowIndex& index, int32_t row)
{
    return FindSegmentOfRowIn(index, row);
}
