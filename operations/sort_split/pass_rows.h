// How a piece of a pass over the file, cut on a pool thread, reads its rows. The pieces take the row
// sources they read with (the body's own and its helpers') from a ReaderShelf (engine/common/spare_shelf.h)
// that lends them out, one thread using a source at a time.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "engine/reading/row_source.h"

// Serves row `row` of a piece of the file into `view`: false when the piece ends there, stopped (looked
// at every 4,096 rows; the worker sees the stop and drops the piece) or not read (`error` says why).
inline bool NextPieceRow(RowSource& rows, RowView& view, int32_t row, const std::stop_token& stop, std::string& error)
{
    if ((row & 0xFFF) == 0 && stop.stop_requested()) {
        return false;
    }
    if (!rows.Next(view)) {
        error = rows.Last() == RowSource::Status::kIndexMismatch ? "The file changed while it was read."
                                                                 : "Failed while reading file.";
        return false;
    }
    return true;
}
