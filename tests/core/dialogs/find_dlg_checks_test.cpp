// The Find Replace dialog without widgets: its option transitions as a table, its start from a previous
// search, and the checks of Find and Replace All with their messages.
#include "dialogs/find_dlg_checks.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The state as one line: checks (E empty cells, C count, B blank, M match case, W whole cell, U
// wildcards; '-' unchecked), then the enabled controls (f find, o match options, r replace, b blank, A
// Replace All; '-' disabled), then the two texts.
std::string Line(const FindDlgState& s)
{
    // Each flag takes one character in a fixed order, so a whole state compares as one string and
    // a failure shows every flag at once.
    std::string out;
    out += s.emptyCells ? 'E' : '-';
    out += s.countOccurrences ? 'C' : '-';
    out += s.blankText ? 'B' : '-';
    out += s.matchCase ? 'M' : '-';
    out += s.entireCell ? 'W' : '-';
    out += s.useWildcards ? 'U' : '-';
    out += ' ';
    out += s.findEnabled ? 'f' : '-';
    out += s.matchOptionsEnabled ? 'o' : '-';
    out += s.replaceEnabled ? 'r' : '-';
    out += s.blankEnabled ? 'b' : '-';
    out += s.replaceAllEnabled ? 'A' : '-';
    // The texts are quoted so that an empty text shows as ''.
    out += " '" + s.findText + "' '" + s.replaceText + "'";
    return out;
}

// text defaults to empty, so an event that carries no text needs only the event in braces.
struct Step {
    FindDlgEvent event;
    const char* text = "";
};

// Every case starts from find text "abc" with match case, whole cell and wildcards checked, then
// applies its steps in order. Each ApplyFindDlgEvent call returns a new state that replaces the
// old one.
FindDlgState Start(const std::vector<Step>& steps)
{
    FindDlgState s;
    s.findText = "abc";
    s.matchCase = s.entireCell = s.useWildcards = true;
    for (const Step& step : steps) {
        s = ApplyFindDlgEvent(s, step.event, step.text);
    }
    return s;
}

using E = FindDlgEvent;

// Checking empty cells from the start state empties the find text, unchecks M, W and U and leaves
// only replace enabled, giving "E----- --r-- '' ''". Counting clears a typed replacement and
// disables the replace side and Replace All. Replace All comes on when a replacement is typed or
// picked or blank text is checked, and goes off when the text is typed away. Reset all clears the
// checks and texts yet leaves it on.
TEST(FindDlgChecksTest, OptionTransitions)
{
    struct Case {
        const char* name;
        std::vector<Step> before;
        Step event;
        const char* after;
    } const cases[] = {
        {"empty cells on: find text, match options and blank gone", {}, {E::kEmptyCellsClicked}, "E----- --r-- '' ''"},
        {"empty cells off again", {{E::kEmptyCellsClicked}}, {E::kEmptyCellsClicked}, "------ forb- '' ''"},
        {"empty cells with blank text: blank unchecked, Replace All off",
         {{E::kBlankClicked}},
         {E::kEmptyCellsClicked},
         "E----- --r-- '' ''"},
        {"empty cells while counting leaves the replace side alone",
         {{E::kCountClicked}},
         {E::kEmptyCellsClicked},
         "EC---- ----- '' ''"},
        {"count: replace text emptied, Replace All off",
         {{E::kReplaceTextTyped, "x"}},
         {E::kCountClicked},
         "-C-MWU fo--- 'abc' ''"},
        {"count off: replace side back", {{E::kCountClicked}}, {E::kCountClicked}, "---MWU forb- 'abc' ''"},
        {"count off with empty cells: blank stays disabled",
         {{E::kEmptyCellsClicked}, {E::kCountClicked}},
         {E::kCountClicked},
         "E----- --r-- '' ''"},
        {"count with blank text", {{E::kBlankClicked}}, {E::kCountClicked}, "-C-MWU fo--- 'abc' ''"},
        {"blank text on", {{E::kReplaceTextTyped, "x"}}, {E::kBlankClicked}, "--BMWU fo-bA 'abc' ''"},
        {"blank text off", {{E::kBlankClicked}}, {E::kBlankClicked}, "---MWU forb- 'abc' ''"},
        {"typing a replacement", {}, {E::kReplaceTextTyped, "x"}, "---MWU forbA 'abc' 'x'"},
        {"typing it away", {{E::kReplaceTextTyped, "x"}}, {E::kReplaceTextTyped, ""}, "---MWU forb- 'abc' ''"},
        {"picking a replacement", {}, {E::kReplaceTextPicked, "y"}, "---MWU forbA 'abc' 'y'"},
        {"reset all keeps Replace All",
         {{E::kReplaceTextTyped, "x"}, {E::kEmptyCellsClicked}},
         {E::kResetAll},
         "------ forbA '' ''"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure inside the loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Line(ApplyFindDlgEvent(Start(c.before), c.event.event, c.event.text)), c.after);
    }
}

// InitialFindDlgState takes the previous search, the selected column and row texts, and whether a
// cell is selected. Here ignore case leaves match case unchecked while whole cell sets W. With no
// selection given, the previous region is used.
TEST(FindDlgChecksTest, StartFromThePreviousSearch)
{
    FindDlgPreset previous;
    previous.mode = 1;
    previous.searchKind = 1;
    previous.findText = "abc";
    previous.replaceText = "z";
    previous.ignoreCase = true;
    previous.wholeCell = true;
    previous.columnsText = "2..3";
    previous.rowsText = "5";

    FindDlgState s = InitialFindDlgState(previous, "", "", false);
    EXPECT_EQ(Line(s), "----W- forbA 'abc' 'z'");
    EXPECT_EQ(s.columnsText, "2..3");
    EXPECT_EQ(s.rowsText, "5");

    // A selection in the grid is offered instead of the previous region.
    s = InitialFindDlgState(previous, "4", "*", true);
    // A selection's columns and rows replace the previous region, and fromSelectedCell is set.
    EXPECT_EQ(s.columnsText, "4");
    EXPECT_EQ(s.rowsText, "*");
    EXPECT_TRUE(s.fromSelectedCell);

    // Counting drops the previous replacement and disables the replace side. Replacing with blank
    // also drops it but enables the blank box and Replace All.
    previous.countOccurrences = true;
    EXPECT_EQ(Line(InitialFindDlgState(previous, "", "", false)), "-C--W- fo--- 'abc' ''");
    previous.countOccurrences = false;
    previous.replaceWithBlank = true;
    EXPECT_EQ(Line(InitialFindDlgState(previous, "", "", false)), "--B-W- fo-bA 'abc' ''");
    previous.replaceWithBlank = false;
    previous.replaceText.clear();
    // A previous search of kind 2 opens as an empty-cells search, with the find text cleared and
    // the match options unchecked.
    previous.searchKind = 2;
    EXPECT_EQ(Line(InitialFindDlgState(previous, "", "", false)), "E----- --r-- '' ''");

    // A default preset opens with nothing checked and with find, options, replace and blank
    // enabled.
    EXPECT_EQ(Line(InitialFindDlgState(FindDlgPreset{}, "", "", false)), "------ forb- '' ''");
}

// ValidateFindInput returns 0 on success, or the id of the failing control after showing one
// message. With 9 columns and 500 rows, "*" becomes {1, 9} and {1, 500}. "2..4,5" merges into {2,
// 5}, and "2,*,9" covers all columns. In these cases restricted is set only when the column text
// is not a plain "*". Wildcards without * or ? are refused, while an empty find text passes when
// searching empty cells.
TEST(FindDlgChecksTest, FindAndReplaceAllChecks)
{
    struct Case {
        const char* find;
        bool emptyCells;
        bool wildcards;
        const char* columns;
        const char* rows;
        int failedControl;
        const char* message;
        IntRangeList columnRanges;
        IntRangeList rowRanges;
        bool restricted;
    } const cases[] = {
        {"a*c", false, true, "*", "*", 0, "", {{1, 9}}, {{1, 500}}, false},
        {"abc",
         false,
         true,
         "*",
         "*",
         IDC_FIND_TEXT,
         "Use wildcards has been selected but no wildcard characters, such as * or ?, specified.",
         {},
         {},
         false},
        {"", false, false, "*", "*", IDC_FIND_TEXT, "Enter the text to search for.", {}, {}, false},
        {"", true, false, "*", "*", 0, "", {{1, 9}}, {{1, 500}}, false},
        {"a",
         false,
         false,
         "3,1",
         "*",
         IDC_FIND_COLUMNS,
         "Unable to search columns or column ranges out of order.",
         {},
         {},
         false},
        {"a",
         false,
         false,
         "1..5,3",
         "*",
         IDC_FIND_COLUMNS,
         "Unable to search columns or column ranges which repeat or overlap.",
         {},
         {},
         false},
        {"a", false, false, "2,*,9", "*", 0, "", {{1, 9}}, {{1, 500}}, true},
        {"a", false, false, "2..4,5", "*", 0, "", {{2, 5}}, {{1, 500}}, true},
        {"a", false, false, "Name", "1..*", 0, "", {{1, 1}}, {{1, 500}}, true},
        {"a",
         false,
         false,
         "",
         "*",
         IDC_FIND_COLUMNS,
         "Please specify which columns to search,\nor enter '*' to search them all.",
         {},
         {},
         false},
        {"a",
         false,
         false,
         "*",
         "",
         IDC_FIND_ROWS,
         "Please specify which rows to search,\nor enter '*' to search them all.",
         {},
         {},
         false},
        {"a",
         false,
         false,
         "*",
         "10..1",
         IDC_FIND_ROWS,
         "Error; range in reverse order is not allowed.",
         {},
         {},
         false},
        {"a",
         false,
         false,
         "*",
         "5,2",
         IDC_FIND_ROWS,
         "Unable to search rows or row ranges out of order.",
         {},
         {},
         false},
        {"a",
         false,
         false,
         "*",
         "2..5,5",
         IDC_FIND_ROWS,
         "Unable to search rows or row ranges which repeat or overlap.",
         {},
         {},
         false},
    };
    const ColumnNameMap names{{"Name", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.find) + " | " + c.columns + " | " + c.rows);
        // A fresh box and checks for each case, so an accepted case's LastText is the empty text
        // expected.
        platform::ScriptedMessageBox box;
        // Column names resolve through names, so "Name" gives column 1 and hence the range {1, 1}.
        FileBaseChecks checks(&names, 9, 500, box);
        FindDlgState s;
        s.findText = c.find;
        s.emptyCells = c.emptyCells;
        s.useWildcards = c.wildcards;
        s.columnsText = c.columns;
        s.rowsText = c.rows;
        FindDlgResult result;
        // Order and overlap are refused apart: "3,1" goes backwards, while in "1..5,3" the 3 falls
        // inside the earlier range. "10..1" is a single reversed range.
        EXPECT_EQ(ValidateFindInput(checks, s, result), c.failedControl);
        EXPECT_EQ(box.LastText(), c.message);
        if (c.failedControl == 0) {
            // The kind is 2 for an empty-cells search and 1 otherwise.
            EXPECT_EQ(result.kind, c.emptyCells ? 2 : 1);
            EXPECT_EQ(result.columnRanges, c.columnRanges);
            EXPECT_EQ(result.rowRanges, c.rowRanges);
            EXPECT_EQ(result.restricted, c.restricted);
        }
    }
}

}  // namespace
