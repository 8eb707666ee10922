// The Find Replace dialog without widgets: how its options react to each other (a pure state machine
// over the values and enabled states of its controls) and the checks it runs on Find and Replace All.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/file_base_checks.h"

// Control ids of the dialog, shared by the form, its checks and the help table.
enum FindDlgControl : int {
    IDC_FIND_TEXT = 1359,
    IDC_FIND_EMPTY_CELLS = 1361,
    IDC_FIND_COUNT = 1069,
    IDC_FIND_MATCH_CASE = 1288,
    IDC_FIND_ENTIRE_CELL = 1290,
    IDC_FIND_WILDCARDS = 1367,
    IDC_FIND_REPLACE_TEXT = 1360,
    IDC_FIND_BLANK_TEXT = 1291,
    IDC_FIND_COLUMNS = 1243,
    IDC_FIND_ROWS = 1282,
    IDC_FIND_FROM_BEGINNING = 1070,
    IDC_FIND_FROM_SELECTED = 1071,
    IDC_FIND_REPLACE_ALL = 1287,
    IDC_FIND_RESET_ALL = 1398,
};

// The values and enabled states of the controls the option interplay touches.
struct FindDlgState {
    std::string findText;
    std::string replaceText;
    bool emptyCells = false;
    bool countOccurrences = false;
    bool matchCase = false;
    bool entireCell = false;
    bool useWildcards = false;
    bool blankText = false;
    bool fromSelectedCell = false;
    std::string columnsText = "*";
    std::string rowsText = "*";

    bool findEnabled = true;          // the find combo
    bool matchOptionsEnabled = true;  // Match case, Entire cell, Use wildcards
    bool replaceEnabled = true;       // the replace combo
    bool blankEnabled = true;
    bool replaceAllEnabled = false;

    friend bool operator==(const FindDlgState&, const FindDlgState&) = default;
};

// What the user does to the options.
enum class FindDlgEvent {
    kEmptyCellsClicked,  // the check box toggles, then reacts
    kCountClicked,
    kBlankClicked,
    kReplaceTextTyped,   // the replace text becomes the event's text
    kReplaceTextPicked,  // an item of the recent list becomes the replace text
    kResetAll,
};

// The state after `event`; `text` is the replace text typed or picked (ignored by other events).
FindDlgState ApplyFindDlgEvent(FindDlgState state, FindDlgEvent event, const std::string& text = {});

// What the previous search of the view presets (the dialog's start).
struct FindDlgPreset {
    int32_t mode = 0;  // 0: no previous search
    int32_t searchKind = 0;
    std::string findText;
    std::string replaceText;
    bool ignoreCase = false;
    bool wholeCell = false;
    bool useWildcards = false;
    bool countOccurrences = false;
    bool replaceWithBlank = false;
    std::string columnsText;
    std::string rowsText;
};

// The start state: the caller's column and row texts ("*" when empty) and start choice, then what the
// previous search gives (its texts, options and reactions; its region only when the caller had none).
FindDlgState InitialFindDlgState(const FindDlgPreset& previous, const std::string& selectedColumns,
                                 const std::string& selectedRows, bool fromSelectedCell);

// What Find and Replace All hand back after the checks.
struct FindDlgResult {
    int32_t kind = 1;         // 1 a text, 2 empty cells
    std::string columnsText;  // normalised
    std::string rowsText;     // normalised
    bool restricted = false;
    IntRangeList columnRanges;  // merged
    IntRangeList rowRanges;     // merged
};

// The checks of Find and Replace All, in order; the first that fails shows its message through `checks`
// and returns its control id (0 when everything passed and `result` is filled).
int ValidateFindInput(FileBaseChecks& checks, const FindDlgState& state, FindDlgResult& result);
