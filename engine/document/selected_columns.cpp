/*
 * Turns a view's column picks and selection into the columns, or the column or row list text, that
 * the operation dialogs start from. All three readers share one rule: when the setting takes picks
 * (2 or 3) and there are any, the picks win and the selection is not looked at. Otherwise the
 * setting must take the selection (1 or 3), which is normalised first and gives nothing when it is
 * empty or a single cell. SelectionInputOf gathers these inputs from a view state for the readers.
 */
#include "engine/document/selected_columns.h"

#include "engine/common/string_utils.h"

namespace {

bool SpansEveryRow(const CGridSelection& s, int32_t rowCount)
{
    // A selection counts as whole columns only when it runs from row 1 down to exactly the last
    // row.
    return s.top == 1 && s.bottom == rowCount;
}

bool SingleCell(const CGridSelection& s)
{
    return s.left == s.right && s.top == s.bottom;
}

}  // namespace

std::vector<int32_t> GetSelectedColumns(const SelectedColumnsInput& input, int32_t most)
{
    std::vector<int32_t> columns;
    // Setting 3 sets both flags, so the picks are tried first and the selection only when no
    // column is picked.
    const bool usePicks = input.setting == 2 || input.setting == 3;
    const bool useSelection = input.setting == 1 || input.setting == 3;
    if (usePicks && !input.picks.empty()) {
        // With `most` 1 and several picks the result is empty rather than the first pick.
        if (most == 1 && input.picks.size() > 1) {
            return columns;
        }
        for (const int32_t column : input.picks) {
            // A negative `most` never stops the loop and `most` 0 gives nothing; picks {7, 2, 9}
            // with `most` 2 give {7, 2}.
            if (most >= 0 && columns.size() >= static_cast<size_t>(most)) {
                break;
            }
            columns.push_back(column);
        }
        return columns;
    }
    const CGridSelection s = input.selection.Normalized();
    // The selection must span every row; with `most` 1, a selection wider than one column gives
    // none instead of its leftmost column.
    if (!useSelection || s.IsEmpty() || SingleCell(s) || !SpansEveryRow(s, input.rowCount) ||
        (most == 1 && s.left != s.right)) {
        return columns;
    }
    for (int32_t column = s.left; column <= s.right; ++column) {
        if (most >= 0 && columns.size() >= static_cast<size_t>(most)) {
            break;
        }
        columns.push_back(column);
    }
    return columns;
}

std::string GetSelectedColumnsText(const SelectedColumnsInput& input, bool wholeColumnsOnly)
{
    const bool usePicks = input.setting == 2 || input.setting == 3;
    const bool useSelection = input.setting == 1 || input.setting == 3;
    if (usePicks && !input.picks.empty()) {
        std::string text;
        size_t runStart = 0;
        // The loop runs one past the last pick so that the final run is written when i reaches the
        // size. A run goes on while each step is +1 or -1 and matches the run's first step. Picks
        // {3, 4, 5, 9, 8}: 3, 4, 5 go on; 9 breaks (step 4), so {3, 5} is written; 8 starts its
        // run's first step (-1); the end writes {9, 8}.
        for (size_t i = 1; i <= input.picks.size(); ++i) {
            const bool runGoesOn = i < input.picks.size() &&
                                   (input.picks[i] - input.picks[i - 1] == 1 ||
                                    input.picks[i] - input.picks[i - 1] == -1) &&
                                   (i - runStart < 2 || input.picks[i] - input.picks[i - 1] ==
                                                            input.picks[runStart + 1] - input.picks[runStart]);
            if (runGoesOn) {
                continue;
            }
            if (!text.empty()) {
                text += ", ";
            }
            text += RangeToText({input.picks[runStart], input.picks[i - 1]}, 3);
            runStart = i;
        }
        return text;
    }
    const CGridSelection s = input.selection.Normalized();
    // Unlike GetSelectedColumns, there is no width limit, and a selection that misses some rows
    // still counts when wholeColumnsOnly is false.
    if (!useSelection || s.IsEmpty() || SingleCell(s) || (wholeColumnsOnly && !SpansEveryRow(s, input.rowCount))) {
        return {};
    }
    return RangesToText({{s.left, s.right}});
}

std::string GetSelectedRowsText(const SelectedColumnsInput& input, bool wholeRowsOnly)
{
    const bool usePicks = input.setting == 2 || input.setting == 3;
    const bool useSelection = input.setting == 1 || input.setting == 3;
    if (usePicks && !input.picks.empty()) {
        // Any pick makes every row the marked range, whatever the selection is.
        return RangesToText({{1, input.rowCount}});
    }
    const CGridSelection s = input.selection.Normalized();
    if (!useSelection || s.IsEmpty() || SingleCell(s) ||
        (wholeRowsOnly && !(s.left == 1 && s.right == input.columnCount))) {
        return {};
    }
    return RangesToText({{s.top, s.bottom}});
}

SelectedColumnsInput SelectionInputOf(const DocumentViewState& view, int32_t setting, int32_t rowCount,
                                      int32_t columnCount)
{
    SelectedColumnsInput input;
    input.setting = setting;
    input.picks = view.columnSelectorOrder;
    input.selection = view.selection;
    input.rowCount = rowCount;
    input.columnCount = columnCount;
    return input;
}
