// The width a fixed-widths document gives a grid column: the rule's width of the file column shown
// there, or the width the user gave a column they inserted.
#pragma once

#include <cstdint>

#include "engine/open_scan/parsing_rule.h"
#include "engine/overlay/edit_overlay.h"

// The width of grid column `column` under `rule` with the column map of `overlay` (read under its lock);
// 0 under a rule other than fixed widths and for a column the rule gives no width.
inline int32_t FixedColumnWidth(const CParsingRule& rule, const EditOverlay& overlay, int32_t column)
{
    if (rule.type != kRuleFixedWidths) {
        return 0;
    }
    const EditOverlay::Reader edits = overlay.Read();
    const int32_t id = edits.ColumnIdentity(column);
    if (id < 0) {
        return edits.InsertedColumnWidth(id);  // a column the user inserted
    }
    if (id < 1 || static_cast<size_t>(id) > rule.widths.size()) {
        return 0;
    }
    return static_cast<int32_t>(rule.widths[static_cast<size_t>(id) - 1]);
}
