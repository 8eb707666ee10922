// The columns the user marked in the grid, as the operation dialogs take them at their start: the
// column selectors' picks or a selection of whole columns, under the ColRowInitialization setting
// (1 the selection, 2 the picks, 3 both, the picks first). UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/grid_selection.h"
#include "engine/document/document_view_state.h"

struct SelectedColumnsInput {
    int32_t setting = 3;         // ColRowInitialization
    std::vector<int32_t> picks;  // columnSelectorOrder, in pick order
    CGridSelection selection;    // as stored (normalised here)
    int32_t rowCount = 0;
    int32_t columnCount = 0;  // for the rows text: whether a selection spans every column
};

// The marks of a document's view (its column selectors' picks and its selection) under `setting`.
SelectedColumnsInput SelectionInputOf(const DocumentViewState& view, int32_t setting, int32_t rowCount,
                                      int32_t columnCount = 0);

// Up to `most` columns (a negative `most` for no limit): the picks in pick order, else the columns of a
// selection (not a single cell) that spans every row, left to right; with `most` 1 only when exactly
// one column is marked. Empty when none.
std::vector<int32_t> GetSelectedColumns(const SelectedColumnsInput& input, int32_t most);

// The marked columns as a column list text: the picks as runs of neighbours ("3..5, 9, 8"), else the
// selection's columns ("2..4") when it is not a single cell and, with `wholeColumnsOnly`, spans every
// row. Empty when none.
std::string GetSelectedColumnsText(const SelectedColumnsInput& input, bool wholeColumnsOnly);

// The marked rows as a row list text: "1..<rowCount>" when columns are picked (and the setting takes
// picks), else the selection's rows ("5..9") when it is not a single cell and, with `wholeRowsOnly`,
// spans every column. Empty when none.
std::string GetSelectedRowsText(const SelectedColumnsInput& input, bool wholeRowsOnly);
