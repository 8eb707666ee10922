// What the views of a document show it through: the scroll position, the selection, the display
// switches and the column selector's picks. Nothing here is read by the scan or an operation body.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common/grid_cell.h"
#include "engine/common/grid_selection.h"

struct DocumentViewState {
    CGridCell topLeftCell{-1, -1};
    CGridSelection selection;
    CGridSelection shownSelection;
    bool freezeFirstRow = false;
    bool wrapText = false;
    bool expandTabs = false;
    bool showFixedWidths = false;
    // The columns picked with the column selector, in pick order.
    std::vector<int32_t> columnSelectorOrder;
};
