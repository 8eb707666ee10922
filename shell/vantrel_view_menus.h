// Which context menu a right click in the grid opens and how its insert items read: plain data in, plain
// data out, so the choice is tested without showing a menu.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/grid_selection.h"
#include "shell/grid_layout.h"
#include "shell/ribbon_layout.h"

struct ContextMenuFacts {
    int32_t x = 0;
    int32_t y = 0;
    GridRect dataArea;         // the visible cells' rectangle (right and bottom exclusive)
    CGridSelection selection;  // the document's, as stored
    int32_t columnCount = 0;   // the view's
    // The main frame's cut/copy record and the counts of its source document.
    bool recordHasSource = false;
    CGridSelection recordArea;
    bool recordIsCut = false;
    int32_t recordSourceRows = 0;
    int32_t recordSourceColumns = 0;
};

struct ContextMenuChoice {
    bool show = false;
    MenuResource menu = MenuResource::CellEdit;
    // Positions (separators counted) of the two insert popups; -1 where the menu has none.
    int cutPosition = -1;
    int emptyPosition = -1;
    std::string unitOne;
    std::string unitMany;
    std::string cutLabel;  // empty: the label stays
    bool cutGreyed = false;
    std::string emptyLabel;  // empty: the label stays
};

ContextMenuChoice ChooseContextMenu(const ContextMenuFacts& facts);
