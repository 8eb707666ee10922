// The state and the entry points of the row-end counter behind RowWalker::CountRowEnds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reading/line_end_tally.h"

// A row walker's state while the counter runs (see RowWalker for the meaning of each field).
struct RowCountState {
    char quote;
    bool pendingCr;
    bool inQuotes;
    int64_t base;
    int64_t lastRowEnd;
    int64_t pendingOffset;
    int64_t rows;
};

// The counter built for processors with 256-bit vectors and a popcount instruction: counts and returns
// true on such a processor, returns false (touching nothing) on any other, which then takes the plain
// build.
bool CountRowEndsWide(RowCountState& state, const char* data, size_t length, LineEndTally& tally);

// The first offset in [data, data + length) at or after which a byte 0x00, 0x1E or 0x1F may lie: `length`
// when there is none, else a position at or before the first such byte. The wide build on processors
// that have it, else a plain scan.
size_t SkipCleanBytes(const char* data, size_t length);
