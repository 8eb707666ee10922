// What a document's background scan of its rows is doing.
#pragma once

#include <cstdint>

// State of a document's background scan.
enum ScanState : int32_t {
    SCAN_IDLE = 0,  // no scan thread; the index is complete or was never extended
    SCAN_RUNNING = 1,
    SCAN_PAUSED = 2,  // stopped before the end (user, closing, a failed block, or never started)
};
