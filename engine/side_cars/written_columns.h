// The column count of a file the program wrote, decided from the row index built while writing it: the
// count every writer records, the count a document that takes the file in shows, and the count the
// side-car loader checks a stored index against.
#pragma once

#include <cstdint>
#include <span>

#include "engine/reading/row_index.h"

// The widest row that `index` measured: the most columns of its closed segments that hold bytes (an open
// end and a segment of no bytes measure nothing); 0 when none does.
int32_t MeasuredColumnCount(std::span<const CSegmentOffset> index);

// The column count of a file written with `index`: the widest row measured, or `unmeasured` (at least 1)
// when no row was, so that a result of no rows keeps the count it was given.
int32_t WrittenColumnCount(std::span<const CSegmentOffset> index, int32_t unmeasured);
