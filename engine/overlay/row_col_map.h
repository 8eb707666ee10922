// The row and column map of structural edits: for every grid row and column, the identity shown there.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/overlay/bookmarks.h"
#include "engine/overlay/row_run_map.h"

// Identities above zero are rows or columns of the file; below zero, ones the user inserted; 0 names
// none. Inactive until the first structural edit. Held by the document's EditOverlay, whose lock guards
// it (workers write it while painting reads it).
class CRowColMap {
public:
    // The identity shown at grid row r: r itself while inactive, the map's entry while active (0 when
    // r lies outside the map).
    int32_t RowIdentity(int32_t r) const
    {
        if (!active) {
            return r;
        }
        return rowMap.At(r);  // 0 outside the map
    }
    int32_t ColumnIdentity(int32_t c) const { return Translate(columnMap, c); }

    RowRunMap rowMap;                // entry 0 is the header strip, always 0; held as runs
    std::vector<int32_t> columnMap;  // entry 0 is the row-number strip, always 0
    int32_t identityCounter = 0;
    bool active = false;
    int32_t headerRowId = 1;  // the identity shown at grid row 1 (0 when no row is left)
    int32_t savedRowCount = 0;
    int32_t savedColumnCount = 0;
    CBookmarks savedBookmarks;
    std::unordered_map<int32_t, int32_t> savedRowHeights;
    std::unordered_map<int32_t, int32_t> savedColumnWidths;

private:
    int32_t Translate(const std::vector<int32_t>& map, int32_t position) const
    {
        if (!active) {
            return position;
        }
        if (position < 0 || static_cast<size_t>(position) >= map.size()) {
            return 0;
        }
        return map[static_cast<size_t>(position)];
    }
};
