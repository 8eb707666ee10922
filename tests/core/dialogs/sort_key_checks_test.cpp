// The sort dialogs' column lists, key resolution, type preset and accept checks, without widgets.
#include "dialogs/sort_key_checks.h"

#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "tests/core/platform_temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// Returns prefix + "1" through prefix + count, one name per column.
std::vector<std::string> Numbered(int32_t count, const std::string& prefix)
{
    std::vector<std::string> names;
    for (int32_t c = 1; c <= count; ++c) {
        names.push_back(prefix + std::to_string(c));
    }
    return names;
}

// A picked item resolves to its column even when the name is padded, quoted or empty. Typed text
// is matched case-sensitively after trimming blanks and a pair of quotes, and a lone quote is not
// stripped. An item index whose text no longer matches the edit resolves by the text. Past 2000
// columns the list holds 2000 names plus a "list too long" item, which resolves to 0, while typed
// names and numbers still reach column 2300.
TEST(SortKeyChecksTest, ColumnListsAndTheKeyEachTextNames)
{
    // One empty name among unique ones keeps names in use; the next test shows repeated names
    // switch to numbers.
    const std::vector<std::string> padded = {" id ", "\"name\"", "", "amount"};
    const std::vector<std::string> wide = Numbered(2500, "col");
    struct Case {
        const char* name;
        const std::vector<std::string>* header;
        int32_t columns;
        bool useHeader;
        std::string editText;
        int32_t currentItem;
        std::optional<int32_t> column;
        bool namesInUse;
    };
    const std::vector<Case> cases = {
        {"a padded name picked from the list", &padded, 4, true, " id ", 0, 1, true},
        {"a quoted name picked from the list", &padded, 4, true, "\"name\"", 1, 2, true},
        {"an empty name picked from the list", &padded, 4, true, "", 2, 3, true},
        {"a typed name", &padded, 4, true, "  amount ", -1, 4, true},
        {"a typed quoted name", &padded, 4, true, "\"amount\"", -1, 4, true},
        {"one quote is no name", &padded, 4, true, "\"amount", -1, std::nullopt, true},
        {"names are case-sensitive", &padded, 4, true, "Amount", -1, std::nullopt, true},
        {"an edited text no longer follows the item", &padded, 4, true, "amount", 0, 4, true},
        {"without the header, numbers", &padded, 4, false, "3", -1, 3, false},
        {"2,500 columns: a column past the list typed", &wide, 2500, true, "col2300", -1, 2300, true},
        {"2,500 columns: the list-too-long item", &wide, 2500, true, "... list too long, enter column name instead",
         2000, 0, true},
        {"2,500 numbered columns typed", &wide, 2500, false, "2300", -1, 2300, false},
    };
    for (const Case& c : cases) {
        const SortColumnChoices choices = BuildSortColumnChoices(*c.header, c.columns, c.useHeader);
        EXPECT_EQ(choices.namesInUse, c.namesInUse) << c.name;
        EXPECT_EQ(ResolveSortKeyColumn(choices, c.editText, c.currentItem), c.column) << c.name;
        // columnOf has one entry per column even when the visible list is cut short.
        EXPECT_EQ(choices.columnOf.size(), static_cast<size_t>(c.columns)) << c.name;
        // 4 columns give 4 items; 2500 give 2000 + 1 = 2001.
        EXPECT_EQ(choices.items.size(), static_cast<size_t>(std::min(c.columns, 2000) + (c.columns > 2000 ? 1 : 0)))
            << c.name;
    }
}

// Repeated names, two empty ones included, switch both the list and resolution to numbers: "b" no
// longer resolves, but "2" gives column 2.
TEST(SortKeyChecksTest, DuplicateOrEmptyHeaderNamesSwitchToNumbers)
{
    for (const std::vector<std::string>& header :
         {std::vector<std::string>{"a", "b", "a"}, std::vector<std::string>{"", "b", ""}}) {
        const SortColumnChoices choices = BuildSortColumnChoices(header, 3, true);
        EXPECT_TRUE(choices.duplicateNames);
        EXPECT_FALSE(choices.namesInUse);
        EXPECT_EQ(choices.items, (std::vector<std::string>{"1", "2", "3"}));
        EXPECT_EQ(ResolveSortKeyColumn(choices, "b", -1), std::nullopt);
        EXPECT_EQ(ResolveSortKeyColumn(choices, "2", -1), 2);
    }
}

// Types are 0 for an empty cell, 2 for a number, 3 for a date with or without a time, and 1 for
// other text. A leading blank is allowed, but a trailing one makes text. "12,5" stays text even
// under a German locale, where the comma is the decimal separator.
TEST(SortKeyChecksTest, TypePresetReadsNumbersInTheCLocaleWhateverTheProcessLocale)
{
    struct Case {
        const char* cell;
        int32_t type;
    };
    const Case cases[] = {
        {"", 0},    {"12.5", 2}, {" 7", 2}, {"1e3", 2}, {"12,5", 1}, {"2024-01-31", 3}, {"2024-01-31 10:00", 3},
        {"abc", 1}, {"7 ", 1}};
    // setlocale(LC_ALL, nullptr) returns the current locale in a buffer that a later setlocale may
    // overwrite. So it is copied before the loop and restored after.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8", "de_DE.utf8"}) {
        // Locales not installed on the machine are skipped rather than failed.
        if (std::setlocale(LC_ALL, locale) == nullptr) {
            continue;
        }
        for (const Case& c : cases) {
            EXPECT_EQ(PresetSortKeyType(c.cell), c.type) << locale << " " << c.cell;
        }
    }
    std::setlocale(LC_ALL, saved.c_str());
}

// Each entry is in use, edit text, picked item and type. An empty column, an unknown column, a
// missing type, and a later key naming an earlier key's column are each refused. key is the
// 0-based index of the entry at fault. On acceptance, columns gets each in-use key's 1-based
// column and -1 for the rest.
TEST(SortKeyChecksTest, AcceptChecksAndKeyCombinations)
{
    const SortColumnChoices choices = BuildSortColumnChoices({"id", "name", "date"}, 3, true);
    struct Case {
        const char* name;
        SortKeyEntry keys[3];
        std::string message;
        int32_t key;
        std::vector<int32_t> columns;
    };
    const std::vector<Case> cases = {
        {"one key", {{true, "name", 1, 1}, {}, {}}, "", 0, {2, -1, -1}},
        {"no column", {{true, "  ", -1, 1}, {}, {}}, "Please select or enter a column.", 0, {}},
        {"unknown column", {{true, "nope", -1, 1}, {}, {}}, "Please select or enter a valid column name.", 0, {}},
        {"no type", {{true, "id", 0, 0}, {}, {}}, "Please select Data Type for first column.", 0, {}},
        {"second key same column",
         {{true, "id", 0, 2}, {true, "\"id\"", -1, 1}, {}},
         "Column already selected, choose another column.",
         1,
         {}},
        {"third key without a type",
         {{true, "id", 0, 2}, {true, "name", 1, 1}, {true, "date", 2, 0}},
         "Please select Data Type for third column.",
         2,
         {}},
        {"three keys", {{true, "id", 0, 2}, {true, "name", 1, 1}, {true, "date", 2, 3}}, "", 0, {1, 2, 3}},
        // OK strips blanks and double quotes from both ends in any mix and does not count the quotes.
        {"one quote", {{true, "\"name", -1, 1}, {}, {}}, "", 0, {2, -1, -1}},
        {"three quotes", {{true, "\"\"date\"", -1, 3}, {}, {}}, "", 0, {3, -1, -1}},
        {"blanks inside the quotes", {{true, " \" id \" ", -1, 2}, {}, {}}, "", 0, {1, -1, -1}},
        {"only blanks and quotes", {{true, " \" \" ", -1, 1}, {}, {}}, "Please select or enter a column.", 0, {}},
        {"a quote inside the name is kept",
         {{true, "na\"me", -1, 1}, {}, {}},
         "Please select or enter a valid column name.",
         0,
         {}},
    };
    for (const Case& c : cases) {
        int32_t columns[3] = {};
        // Unlike ResolveSortKeyColumn, which leaves "\"amount" unresolved, CheckSortKeys takes
        // "\"name" as column 2.
        const SortKeyCheck check = CheckSortKeys(choices, c.keys, columns);
        EXPECT_EQ(check.ok, c.message.empty()) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
        if (!check.ok) {
            EXPECT_EQ(check.key, c.key) << c.name;
        } else {
            EXPECT_EQ(std::vector<int32_t>(columns, columns + 3), c.columns) << c.name;
        }
    }
    struct Combination {
        int32_t types[3];
        int32_t combination;
    };
    // SortKeyCombination maps the three types, with 0 for an unused key, to the numbers this table
    // pins.
    const Combination combinations[] = {{{1, 1, 1}, 1}, {{1, 1, 0}, 2}, {{1, 2, 1}, 3}, {{1, 0, 0}, 4},
                                        {{3, 1, 1}, 5}, {{2, 1, 0}, 6}, {{2, 3, 1}, 7}, {{3, 0, 0}, 8}};
    for (const Combination& c : combinations) {
        EXPECT_EQ(SortKeyCombination(c.types[0], c.types[1], c.types[2]), c.combination);
    }
}

}  // namespace

namespace split_checks {

// The split dialog's OK: each refusal with its message, icon and control; an accepted one fills the
// request.
TEST(SplitOnValueChecksTest, RefusalsAndTheAcceptedRequest)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::vector<std::string> header = {" region ", "city", "city2"};
    const SortColumnChoices named = BuildSortColumnChoices(header, 3, true);
    // The repeated "a" switches these choices to numbers, so messages say "column number" and "a"
    // is refused as a name.
    const SortColumnChoices numbered = BuildSortColumnChoices({"a", "a", "b"}, 3, true);
    struct Case {
        const char* name;
        const SortColumnChoices* choices;
        SplitOnValueFields fields;
        std::string message;  // "" when accepted
        unsigned icon;
        int focus;
    };
    const std::string& folder = dir.Path();
    // Only the missing folder carries an icon, a warning; the other refusals have none. "%VAL"
    // must appear in upper case. A file name holding any of the listed characters is refused.
    const std::vector<Case> cases = {
        {"no column",
         &named,
         {"  ", -1, folder, "%VAL.csv"},
         "Please select or enter a column name.",
         0,
         kSplitColumnCombo},
        {"no column, numbers in use",
         &numbered,
         {"", -1, folder, "%VAL.csv"},
         "Please select or enter a column number.",
         0,
         kSplitColumnCombo},
        {"an unknown name",
         &named,
         {"town", -1, folder, "%VAL.csv"},
         "Please select or enter a valid column name.",
         0,
         kSplitColumnCombo},
        {"a name where numbers are in use",
         &numbered,
         {"a", -1, folder, "%VAL.csv"},
         "Please select or enter a valid column number.",
         0,
         kSplitColumnCombo},
        {"no folder",
         &named,
         {"city", -1, "  ", "%VAL.csv"},
         "Please specify the folder where result files are to be saved.",
         0,
         kSplitFolderCombo},
        {"a missing folder",
         &named,
         {"city", -1, folder + "/none", "%VAL.csv"},
         "Invalid folder specified or folder does not exist.",
         platform::MB_ICONWARNING,
         kSplitFolderCombo},
        {"no name", &named, {"city", -1, folder, " "}, "Please specify a name for the result file.", 0, kSplitNameEdit},
        {"no placeholder",
         &named,
         {"city", -1, folder, "sales.csv"},
         "Please enter \"%VAL\" as a placeholder for the column value that will be added to the file name.",
         0,
         kSplitNameEdit},
        {"a lower-case placeholder",
         &named,
         {"city", -1, folder, "%val.csv"},
         "Please enter \"%VAL\" as a placeholder for the column value that will be added to the file name.",
         0,
         kSplitNameEdit},
        {"a colon",
         &named,
         {"city", -1, folder, "a:%VAL.csv"},
         "A file name cannot contain any of the following characters:\n\\ / : * ? \" < > |",
         0,
         kSplitNameEdit},
        {"a slash",
         &named,
         {"city", -1, folder, "sub/%VAL.csv"},
         "A file name cannot contain any of the following characters:\n\\ / : * ? \" < > |",
         0,
         kSplitNameEdit},
        {"a padded name picked from the list", &named, {" region ", 0, folder, "Sales-%VAL.csv"}, "", 0, 0},
        {"a quoted name typed", &named, {"\"city2\"", -1, folder + "/", " Sales-%VAL.csv "}, "", 0, 0},
        {"one quote and blanks inside it", &named, {"\" city", -1, folder, "%VAL.csv"}, "", 0, 0},
        {"only quotes",
         &named,
         {"\"\"\"", -1, folder, "%VAL.csv"},
         "Please select or enter a column name.",
         0,
         kSplitColumnCombo},
        {"a number where numbers are in use", &numbered, {"3", -1, folder, "%VAL"}, "", 0, 0},
    };
    for (const Case& c : cases) {
        platform::ScriptedMessageBox box;
        CFileSortInfo request;
        int focus = 0;
        // The true argument becomes request.header.
        const bool ok = CheckSplitOnValueDialog(*c.choices, c.fields, true, request, box, &focus);
        EXPECT_EQ(ok, c.message.empty()) << c.name;
        if (!c.message.empty()) {
            ASSERT_EQ(box.CallCount(), 1u) << c.name;
            EXPECT_EQ(box.LastText(), c.message) << c.name;
            // MB_ICONMASK keeps only the icon bits of the flags, so 0 means no icon.
            EXPECT_EQ(box.Calls()[0].flags & platform::MB_ICONMASK, c.icon) << c.name;
            EXPECT_EQ(focus, c.focus) << c.name;
            // A refusal writes nothing, so keyCombination keeps its initial 0.
            EXPECT_EQ(request.keyCombination, 0) << c.name << ": nothing written";
            continue;
        }
        EXPECT_EQ(box.CallCount(), 0u) << c.name;
        // One Text key, ascending, gives combination 4, as the table above gives for types {1, 0,
        // 0}. The second key is left unused with column -1.
        EXPECT_EQ(request.keyCombination, 4) << c.name;
        EXPECT_EQ(request.keys[0].type, 1) << c.name;
        EXPECT_EQ(request.keys[0].ascending, 1) << c.name;
        EXPECT_EQ(request.keys[1].column, -1) << c.name;
        EXPECT_TRUE(request.header) << c.name;
    }
    // The folder and the name join with one separator, the name trimmed; the column resolves.
    platform::ScriptedMessageBox box;
    CFileSortInfo request;
    ASSERT_TRUE(
        CheckSplitOnValueDialog(named, {"\"city2\"", -1, folder + "/", " Sales-%VAL.csv "}, false, request, box));
    // folder + "/" and " Sales-%VAL.csv " join into one path with a single separator and the name
    // trimmed; "%VAL" stays in the path as typed.
    EXPECT_EQ(request.resultPath, folder + "/Sales-%VAL.csv");
    // "\"city2\"" strips to city2, the third header name.
    EXPECT_EQ(request.keys[0].column, 3);
    EXPECT_FALSE(request.header);
}

// Keys not in use are written as column -1, type 0 and ascending 1, whatever type their entry
// held, as the fourth case shows with its type 2.
TEST(SortRequestTest, AcceptedKeysWriteTheirTypesOrdersAndCombination)
{
    struct Case {
        const char* name;
        bool inUse2, inUse3;
        int32_t types[3];
        bool ascending[3];
        int32_t combination;
    };
    const std::vector<Case> cases = {
        {"one Number key", false, false, {2, 0, 0}, {true, true, true}, 8},
        {"three Text keys", true, true, {1, 1, 1}, {true, false, true}, 1},
        {"Text, Date, Number descending", true, true, {1, 3, 2}, {true, true, false}, 4},
        {"key 2 read, then its box unchecked", false, false, {1, 2, 0}, {false, true, true}, 4},
    };
    for (const Case& c : cases) {
        SortKeyEntry keys[3];
        keys[0] = {true, "1", 0, c.types[0]};
        keys[1] = {c.inUse2, "2", 1, c.types[1]};
        keys[2] = {c.inUse3, "3", 2, c.types[2]};
        // Columns are 1-based for keys in use and -1 otherwise, as CheckSortKeys writes them.
        const int32_t columns[3] = {1, c.inUse2 ? 2 : -1, c.inUse3 ? 3 : -1};
        CFileSortInfo request;
        FillSortRequest(request, keys, columns, c.ascending, "/out/sorted.csv", true);
        EXPECT_EQ(request.keyCombination, c.combination) << c.name;
        // The stored combination must agree with the one the request computes from its own keys.
        EXPECT_EQ(request.keyCombination, request.ComputeKeyCombination()) << c.name;
        EXPECT_EQ(request.keys[0].column, 1) << c.name;
        EXPECT_EQ(request.keys[0].type, c.types[0]) << c.name;
        // The ascending flag is stored as 1 or 0.
        EXPECT_EQ(request.keys[0].ascending, c.ascending[0] ? 1 : 0) << c.name;
        if (!c.inUse2) {
            EXPECT_EQ(request.keys[1].column, -1) << c.name;
            EXPECT_EQ(request.keys[1].type, 0) << c.name;
            EXPECT_EQ(request.keys[1].ascending, 1) << c.name;
        }
        EXPECT_EQ(request.resultPath, "/out/sorted.csv") << c.name;
        EXPECT_TRUE(request.header) << c.name;
    }
}

}  // namespace split_checks
