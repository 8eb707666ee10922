/*
 * Turns the column texts of the sort and split-on-value dialogs into column numbers and checks the
 * keys. BuildSortColumnChoices makes the lookup table: header names when they are all distinct,
 * otherwise the 1-based column numbers as text, plus the combo's item list, which has a limit on
 * its length. The resolve functions and CheckSortKeys read that table and use the list item's data
 * only while the edit still shows that item exactly. FillSortRequest then copies the columns that
 * CheckSortKeys wrote into the sort request. CheckSplitOnValueDialog applies the same column rules
 * to a single key, then checks the folder and the name pattern.
 */
#include "dialogs/sort_key_checks.h"

#include <algorithm>

#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/ole_date_time.h"
#include "platform/path.h"

namespace {

// `text` without any of `chars` at either end.
std::string_view TrimChars(std::string_view text, std::string_view chars)
{
    // A text made only of the given characters comes back empty instead of giving a bad substring.
    const size_t first = text.find_first_not_of(chars);
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(chars);
    return text.substr(first, last - first + 1);
}

std::string_view TrimBlanks(std::string_view text)
{
    return TrimChars(text, " \t\r\n\v\f");
}

std::string_view TrimQuotes(std::string_view text)
{
    // Removes every leading and trailing quote, whatever their number; quotes inside the text
    // stay.
    while (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '"') {
        text.remove_suffix(1);
    }
    return text;
}

// A key text as OK reads it: blanks and double quotes stripped from both ends in any mix, whatever
// their number.
std::string_view AcceptedKeyText(std::string_view text)
{
    return TrimChars(text, " \"");
}

bool PickedFromList(const SortColumnChoices& choices, std::string_view editText, int32_t currentItem)
{
    // The item counts only while the edit text equals it exactly, so typing over a picked item
    // falls back to looking the text up.
    return currentItem >= 0 && static_cast<size_t>(currentItem) < choices.items.size() &&
           choices.items[static_cast<size_t>(currentItem)] == editText;
}

}  // namespace

SortColumnChoices BuildSortColumnChoices(const std::vector<std::string>& headerNames, int32_t columns, bool header)
{
    SortColumnChoices choices;
    // A negative column count is treated as zero, which gives an empty table and list.
    columns = std::max(0, columns);
    choices.columnOf.reserve(static_cast<size_t>(columns));
    if (header) {
        for (int32_t c = 1; c <= columns; ++c) {
            // A column without a header name gets an empty name, so two such columns collide and
            // force numbers.
            const std::string name = static_cast<size_t>(c) <= headerNames.size()
                                         ? headerNames[static_cast<size_t>(c - 1)]
                                         : "";
            // A repeated name, for example headers "a", "b", "a", gives up names entirely, and the
            // table is rebuilt below from "1", "2", "3".
            if (!choices.columnOf.emplace(name, c).second) {
                choices.duplicateNames = true;
                choices.columnOf.clear();
                break;
            }
        }
    }
    choices.namesInUse = header && !choices.duplicateNames;
    if (!choices.namesInUse) {
        for (int32_t c = 1; c <= columns; ++c) {
            choices.columnOf.emplace(std::to_string(c), c);
        }
    }
    // At most kSortColumnListLimit columns are listed; the others can only be typed.
    const int32_t listed = std::min(columns, kSortColumnListLimit);
    choices.items.reserve(static_cast<size_t>(listed) + 1);
    for (int32_t c = 1; c <= listed; ++c) {
        choices.items.push_back(choices.namesInUse ? headerNames[static_cast<size_t>(c - 1)] : std::to_string(c));
        choices.itemData.push_back(c);
    }
    if (columns > kSortColumnListLimit) {
        choices.items.push_back(std::string("... list too long, enter column ") +
                                (choices.namesInUse ? "name" : "number") + " instead");
        // The notice item carries 0, so picking it resolves to column 0, which every check below
        // refuses as invalid.
        choices.itemData.push_back(0);
    }
    return choices;
}

std::optional<int32_t> ResolveSortKeyColumn(const SortColumnChoices& choices, std::string_view editText,
                                            int32_t currentItem)
{
    if (PickedFromList(choices, editText, currentItem)) {
        return choices.itemData[static_cast<size_t>(currentItem)];
    }
    const std::string_view trimmed = TrimBlanks(editText);
    // Unlike AcceptedKeyText, this lookup allows only zero or two quotes in all: "Name" in quotes
    // resolves, but ""Name"" (four quotes) or one unmatched quote gives no column.
    const auto quotes = std::count(trimmed.begin(), trimmed.end(), '"');
    const std::string_view rest = TrimQuotes(trimmed);
    if (rest.empty() || (quotes != 0 && quotes != 2)) {
        return std::nullopt;
    }
    const auto it = choices.columnOf.find(std::string(rest));
    if (it == choices.columnOf.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<int32_t> ResolveAcceptedKeyColumn(const SortColumnChoices& choices, std::string_view editText,
                                                int32_t currentItem)
{
    if (PickedFromList(choices, editText, currentItem)) {
        return choices.itemData[static_cast<size_t>(currentItem)];
    }
    const std::string_view text = AcceptedKeyText(editText);
    // An empty text is never looked up, so an empty header name can only be reached by picking it
    // from the list.
    const auto it = text.empty() ? choices.columnOf.end() : choices.columnOf.find(std::string(text));
    if (it == choices.columnOf.end()) {
        return std::nullopt;
    }
    return it->second;
}

int32_t PresetSortKeyType(std::string_view firstDataCell)
{
    // 0 means no type; the number test runs before the date test, so a text both tests accept is
    // typed 2 (number).
    if (firstDataCell.empty()) {
        return 0;
    }
    double value = 0;
    if (platform::ParseDouble(firstDataCell, value)) {
        return 2;
    }
    platform::OleDateTime moment;
    if (moment.ParseDateTime(firstDataCell)) {
        return 3;
    }
    return 1;
}

SortKeyCheck CheckSortKeys(const SortColumnChoices& choices, const SortKeyEntry (&keys)[3], int32_t (&columns)[3])
{
    static const char* const kTypeMessages[3] = {"Please select Data Type for first column.",
                                                 "Please select Data Type for second column.",
                                                 "Please select Data Type for third column."};
    for (int32_t k = 0; k < 3; ++k) {
        // Every slot starts at -1, so keys not in use or not yet checked never match a column in
        // the repeat test below.
        columns[k] = -1;
        const SortKeyEntry& key = keys[k];
        if (!key.inUse) {
            continue;
        }
        if (AcceptedKeyText(key.editText).empty() && !PickedFromList(choices, key.editText, key.currentItem)) {
            // The first failing key stops the checks; its index is returned so the dialog can
            // point at that key.
            return {false, "Please select or enter a column.", k, false};
        }
        const std::optional<int32_t> column = ResolveAcceptedKeyColumn(choices, key.editText, key.currentItem);
        if (!column || *column < 1) {
            return {false,
                    std::string("Please select or enter a valid column ") + (choices.namesInUse ? "name" : "number") +
                        ".",
                    k, false};
        }
        if (key.type < 1 || key.type > 3) {
            // Only this refusal sets the last field true, marking the data type as the fault
            // rather than the column.
            return {false, kTypeMessages[k], k, true};
        }
        for (int32_t j = 0; j < k; ++j) {
            // Only earlier keys are compared, so of two keys with the same column the later one is
            // reported.
            if (columns[j] == *column) {
                return {false, "Column already selected, choose another column.", k, false};
            }
        }
        columns[k] = *column;
    }
    return {};
}

int32_t SortKeyCombination(int32_t type1, int32_t type2, int32_t type3)
{
    // Each key whose type is not 1 adds a bit, first key 4, second 2, third 1, plus 1, giving 1 to
    // 8; for example types 2, 1, 3 give 1 + 4 + 0 + 1 = 6. Type 0 also counts as not 1.
    return 1 + 4 * (type1 != 1 ? 1 : 0) + 2 * (type2 != 1 ? 1 : 0) + (type3 != 1 ? 1 : 0);
}

void FillSortRequest(CFileSortInfo& request, const SortKeyEntry (&keys)[3], const int32_t (&columns)[3],
                     const bool (&ascending)[3], const std::string& resultPath, bool header)
{
    for (size_t k = 0; k < 3; ++k) {
        SortKey key;  // not in use unless checked
        // A key is filled only when it is in use and CheckSortKeys found a column for it; any
        // other slot gets a default key.
        if (keys[k].inUse && columns[k] >= 1) {
            key.column = columns[k];
            key.type = keys[k].type;
            key.ascending = ascending[k] ? 1 : 0;
        }
        request.keys[k] = key;
    }
    // The combination is taken from the stored keys, so default keys left in unused slots count by
    // their own type.
    request.keyCombination = SortKeyCombination(request.keys[0].type, request.keys[1].type, request.keys[2].type);
    request.resultPath = resultPath;
    request.header = header;
}

bool CheckSplitOnValueDialog(const SortColumnChoices& choices, const SplitOnValueFields& fields, bool header,
                             CFileSortInfo& request, platform::MessageBoxService& messages, int* focus)
{
    const auto refuse = [&](int control, const std::string& text, unsigned icon = platform::MB_OK) {
        // The default icon argument is MB_OK, which adds no icon.
        messages.MessageBox(text, platform::MB_OK | icon);
        if (focus != nullptr) {
            *focus = control;
        }
        return false;
    };
    const std::string word = choices.namesInUse ? "name" : "number";
    // The column checks match CheckSortKeys, and the messages use "name" or "number" to fit what
    // the table holds.
    if (AcceptedKeyText(fields.columnText).empty() && !PickedFromList(choices, fields.columnText, fields.currentItem)) {
        return refuse(kSplitColumnCombo, "Please select or enter a column " + word + ".");
    }
    const std::optional<int32_t> column = ResolveAcceptedKeyColumn(choices, fields.columnText, fields.currentItem);
    if (!column || *column < 1) {
        return refuse(kSplitColumnCombo, "Please select or enter a valid column " + word + ".");
    }
    const std::string folder(TrimBlanks(fields.folder));
    if (folder.empty()) {
        return refuse(kSplitFolderCombo, "Please specify the folder where result files are to be saved.");
    }
    if (!platform::IsFolder(folder)) {
        return refuse(kSplitFolderCombo, "Invalid folder specified or folder does not exist.",
                      platform::MB_ICONWARNING);
    }
    const std::string name(TrimBlanks(fields.resultName));
    if (name.empty()) {
        return refuse(kSplitNameEdit, "Please specify a name for the result file.");
    }
    // The placeholder "%VAL" is required, and it is kept as typed inside the result path.
    if (name.find("%VAL") == std::string::npos) {
        return refuse(kSplitNameEdit, "Please enter \"%VAL\" as a placeholder for the column value that will be "
                                      "added to the file name.");
    }
    // Path separators, among the other characters in the set, are refused, so the name cannot
    // reach outside the chosen folder.
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) {
        return refuse(kSplitNameEdit,
                      "A file name cannot contain any of the following characters:\n\\ / : * ? \" < > |");
    }
    SortKey key;
    key.column = *column;
    key.type = 1;
    key.ascending = 1;
    request.keys = {key, SortKey{}, SortKey{}};
    // The second and third types are passed as 0, which counts as not 1, so the value is 1 + 0 + 2
    // + 1 = 4.
    request.keyCombination = SortKeyCombination(1, 0, 0);
    // A '/' is added only when the folder lacks one, so "/data" and "/data/" with "out_%VAL.csv"
    // both give "/data/out_%VAL.csv".
    request.resultPath = folder.back() == '/' ? folder + name : folder + "/" + name;
    request.header = header;
    return true;
}
