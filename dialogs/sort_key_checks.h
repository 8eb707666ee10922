// What the sort and split-on-values dialogs decide without widgets: the column lists and the name map
// behind them, which column a key's combo box names, the data type a column's first data cell suggests,
// and the checks of an accepted dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Column lists show at most this many columns; a further item asks to type the column instead.
inline constexpr int32_t kSortColumnListLimit = 2000;

// The key columns' lists and the map of their names (or numbers) to columns.
struct SortColumnChoices {
    bool namesInUse = false;                            // the header names name the columns (else their numbers)
    bool duplicateNames = false;                        // the header was asked for but two columns share a name
    std::unordered_map<std::string, int32_t> columnOf;  // every column of the file, not only those listed
    std::vector<std::string> items;                     // list texts, item i for column i + 1
    std::vector<int32_t> itemData;                      // the column of each item; 0 for "list too long"
};

// Builds the lists for a file of `columns` columns whose first row holds `headerNames` (one per column).
// `header`: the first row is the header, so its names are used unless two are equal (empty ones too).
SortColumnChoices BuildSortColumnChoices(const std::vector<std::string>& headerNames, int32_t columns, bool header);

// The column a key's combo names while the user types: the current item's data when the typed text is that item's text
// (a name with blanks, quotes or no text is still chosen from the list); otherwise the typed text with
// blanks and then double quotes stripped from both ends, looked up in the map (none or one quote pair
// only). 0 for the "list too long" item; nullopt when nothing matches.
std::optional<int32_t> ResolveSortKeyColumn(const SortColumnChoices& choices, std::string_view editText,
                                            int32_t currentItem);

// The column a key's combo names when the dialog is accepted: the current item's data as above;
// otherwise the typed text with blanks and double quotes stripped from both ends, in any mix and
// whatever their number, looked up in the map. 0 for the "list too long" item; nullopt when nothing
// matches.
std::optional<int32_t> ResolveAcceptedKeyColumn(const SortColumnChoices& choices, std::string_view editText,
                                                int32_t currentItem);

// The data type a first data cell suggests: 2 (Number) when the whole text is a number read in the C
// locale, 3 (Date/Time) when it reads as a date and time, 1 (Text) otherwise; 0 for an empty cell (the
// type is left as it was).
int32_t PresetSortKeyType(std::string_view firstDataCell);

// One key as the dialog holds it when the user accepts.
struct SortKeyEntry {
    bool inUse = false;        // key 1 always; keys 2 and 3 when their "Then by" box is checked
    std::string editText;      // the combo's text
    int32_t currentItem = -1;  // the combo's current item, -1 for none
    int32_t type = 0;          // 0 when no data type is selected
};

// The first failing check of an accepted sort dialog: its message and the key (0-based) whose control
// gets the focus; `columns` receives the resolved columns when every check passes.
struct SortKeyCheck {
    bool ok = true;
    std::string message;
    int32_t key = 0;
    bool typeControl = false;  // the focus goes to the key's data-type list
};
SortKeyCheck CheckSortKeys(const SortColumnChoices& choices, const SortKeyEntry (&keys)[3], int32_t (&columns)[3]);

// 1 + 4a + 2b + c where a, b, c are 1 when key 1, 2, 3 is not a Text key (a key not in use counts as not
// Text).
int32_t SortKeyCombination(int32_t type1, int32_t type2, int32_t type3);

class CFileSortInfo;
namespace platform {
class MessageBoxService;
}

// An accepted sort dialog written into the request: keys 1 to 3 (`columns` from CheckSortKeys, -1 for a
// key not in use, which keeps a new record's values), their types and orders, the combination, the
// result path and the header flag.
void FillSortRequest(CFileSortInfo& request, const SortKeyEntry (&keys)[3], const int32_t (&columns)[3],
                     const bool (&ascending)[3], const std::string& resultPath, bool header);

// ---- split on column values ----

// Control ids the focus goes to after a refusal of the split dialog.
inline constexpr int kSplitColumnCombo = 1292;
inline constexpr int kSplitFolderCombo = 1354;
inline constexpr int kSplitNameEdit = 1132;

struct SplitOnValueFields {
    std::string columnText;    // the column combo's text
    int32_t currentItem = -1;  // its current item, -1 for none
    std::string folder;        // the folder combo's text
    std::string resultName;    // the name template
};

// The split dialog's OK: the column, the folder (an existing directory), the name template (holding
// "%VAL" and none of \ / : * ? " < > |). On success writes key 1 (Text, ascending), the combination, the
// target path (folder, "/", name) and the header flag into `request`; false after a message, with the
// control to focus in *focus.
bool CheckSplitOnValueDialog(const SortColumnChoices& choices, const SplitOnValueFields& fields, bool header,
                             CFileSortInfo& request, platform::MessageBoxService& messages, int* focus = nullptr);
