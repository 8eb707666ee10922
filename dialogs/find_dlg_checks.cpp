// The option interplay and the checks of the Find Replace dialog.
#include "dialogs/find_dlg_checks.h"

// The state is taken by value and a changed copy is returned. Each click event toggles its own
// flag, so the caller passes the state as it was before the click.
FindDlgState ApplyFindDlgEvent(FindDlgState s, FindDlgEvent event, const std::string& text)
{
    switch (event) {
    // Example: Blank text is on and Count is off, then Empty cells is switched on. The find text
    // and match options are cleared and disabled, blankText becomes false and blankEnabled false,
    // the replace combo stays enabled, and Replace All is disabled because blank was on. The
    // replacement controls change only while Count is off.
    case FindDlgEvent::kEmptyCellsClicked: {
        const bool blankBefore = s.blankText;
        s.emptyCells = !s.emptyCells;
        s.findText.clear();
        s.findEnabled = !s.emptyCells;
        s.matchCase = s.entireCell = s.useWildcards = false;
        s.matchOptionsEnabled = !s.emptyCells;
        if (!s.countOccurrences) {
            s.replaceEnabled = true;
            if (s.emptyCells) {
                s.blankText = false;
            }
            s.blankEnabled = !s.emptyCells;
        }
        if (s.emptyCells && blankBefore) {
            s.replaceAllEnabled = false;
        }
        break;
    }
    // Toggling Count in either direction clears the replace text and Blank text. Example:
    // replaceText "x" with Count turning on gives an empty replace text, a disabled replace combo,
    // a disabled Blank box and a disabled Replace All. Turning Count off leaves Replace All as it
    // was.
    case FindDlgEvent::kCountClicked: {
        const bool hadReplacement = !s.replaceText.empty() || s.blankText;
        s.countOccurrences = !s.countOccurrences;
        s.replaceText.clear();
        s.replaceEnabled = !s.countOccurrences;
        s.blankText = false;
        s.blankEnabled = !s.countOccurrences && !s.emptyCells;
        if (s.countOccurrences && hadReplacement) {
            s.replaceAllEnabled = false;
        }
        break;
    }
    // While Blank text is on, the replace combo is disabled, and Replace All is enabled exactly
    // when Blank text is on.
    case FindDlgEvent::kBlankClicked:
        s.blankText = !s.blankText;
        s.replaceText.clear();
        s.replaceEnabled = !s.blankText;
        s.replaceAllEnabled = s.blankText;
        break;
    case FindDlgEvent::kReplaceTextTyped:
        s.replaceText = text;
        s.replaceAllEnabled = !text.empty();
        break;
    case FindDlgEvent::kReplaceTextPicked:
        s.replaceText = text;
        s.replaceAllEnabled = true;
        break;
    // Reset All restores the defaults: empty texts, columns and rows "*", start from the beginning
    // and every control enabled. Only the enabled state of Replace All is kept.
    case FindDlgEvent::kResetAll: {
        const bool replaceAll = s.replaceAllEnabled;
        s = FindDlgState{};
        s.replaceAllEnabled = replaceAll;
        break;
    }
    }
    return s;
}

// The caller's selection and start choice come first; with mode 0 nothing else is applied. Empty
// cells is switched on through the event, so it gets the same reactions as a click. The
// replacement follows a priority: Count over Blank over replace text. Example: selectedColumns ""
// and selectedRows "3-5" give columns "*" and rows "3-5", so the previous search's region is
// ignored.
FindDlgState InitialFindDlgState(const FindDlgPreset& previous, const std::string& selectedColumns,
                                 const std::string& selectedRows, bool fromSelectedCell)
{
    FindDlgState s;
    s.columnsText = selectedColumns.empty() ? "*" : selectedColumns;
    s.rowsText = selectedRows.empty() ? "*" : selectedRows;
    s.fromSelectedCell = fromSelectedCell;
    if (previous.mode == 0) {
        return s;
    }
    if (previous.searchKind == 2) {
        s = ApplyFindDlgEvent(s, FindDlgEvent::kEmptyCellsClicked);
    } else {
        s.findText = previous.findText;
        s.matchCase = !previous.ignoreCase;
        s.entireCell = previous.wholeCell;
        s.useWildcards = previous.useWildcards;
    }
    if (previous.countOccurrences) {
        s = ApplyFindDlgEvent(s, FindDlgEvent::kCountClicked);
    } else if (previous.replaceWithBlank) {
        s = ApplyFindDlgEvent(s, FindDlgEvent::kBlankClicked);
    } else if (!previous.replaceText.empty()) {
        s.replaceText = previous.replaceText;
        s.replaceAllEnabled = true;
    }
    // The previous region is used only when the caller gave neither columns nor rows, including
    // the case where both were typed as "*".
    if (s.columnsText == "*" && s.rowsText == "*") {
        s.columnsText = previous.columnsText.empty() ? "*" : previous.columnsText;
        s.rowsText = previous.rowsText.empty() ? "*" : previous.rowsText;
    }
    return s;
}

namespace {

// One of the two lists: refused with `emptyMessage` when empty, else parsed into its normalised text and
// its ranges. False after a message.
bool ParseFindList(FileBaseChecks& checks, const std::string& typed, const char* emptyMessage,
                   const RangeListSettings& settings, std::string& normalised, IntRangeList& ranges)
{
    // An empty list is refused with its own message before any parsing is tried.
    if (typed.empty()) {
        checks.ShowMessage(emptyMessage);
        return false;
    }
    // ParseRangeList receives this copy by reference, so whatever text it leaves there becomes the
    // result's text.
    normalised = typed;
    return checks.ParseRangeList(normalised, settings, ranges);
}

}  // namespace

// result is reset first, so after a failure it holds only the fields filled before the failing
// check. The checks run in a fixed order: find text, wildcards, columns, rows. The ranges are
// merged only after both lists parse, and 0 means every check passed.
int ValidateFindInput(FileBaseChecks& checks, const FindDlgState& state, FindDlgResult& result)
{
    result = FindDlgResult{};
    result.kind = state.emptyCells ? 2 : 1;
    if (result.kind == 1 && state.findText.empty()) {
        checks.ShowMessage("Enter the text to search for.");
        return IDC_FIND_TEXT;
    }
    // Example: "ab*" passes, while "abc" with Use wildcards on is refused. Empty-cell searches
    // skip both text checks.
    if (result.kind == 1 && state.useWildcards && state.findText.find_first_of("*?") == std::string::npos) {
        checks.ShowMessage("Use wildcards has been selected but no wildcard characters, such as * or ?, specified.");
        return IDC_FIND_TEXT;
    }
    RangeListSettings columns;
    columns.maximum = checks.columnCount;
    columns.columnList = true;
    columns.overlapMessage = "Unable to search columns or column ranges which repeat or overlap.";
    columns.orderMessage = "Unable to search columns or column ranges out of order.";
    if (!ParseFindList(checks, state.columnsText,
                       "Please specify which columns to search,\nor enter '*' to search them all.", columns,
                       result.columnsText, result.columnRanges)) {
        return IDC_FIND_COLUMNS;
    }
    RangeListSettings rows;
    rows.maximum = checks.rowCount;
    rows.overlapMessage = "Unable to search rows or row ranges which repeat or overlap.";
    rows.orderMessage = "Unable to search rows or row ranges out of order.";
    if (!ParseFindList(checks, state.rowsText, "Please specify which rows to search,\nor enter '*' to search them all.",
                       rows, result.rowsText, result.rowRanges)) {
        return IDC_FIND_ROWS;
    }
    // The typed texts, not the normalised ones, are compared to "*", and the comparison is exact.
    result.restricted = !(state.columnsText == "*" && state.rowsText == "*");
    MergeRanges(result.columnRanges);
    MergeRanges(result.rowRanges);
    return 0;
}
