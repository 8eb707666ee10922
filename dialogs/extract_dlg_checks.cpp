// The extract dialog's validation and its saved settings.
#include "dialogs/extract_dlg_checks.h"

#include <algorithm>

#include "dialogs/result_file_names.h"
#include "engine/common/string_utils.h"
#include "engine/open_scan/parsing_rule.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"

namespace {

// A valid entry has exactly eight tab-separated fields: name, columns as typed, sizes flag, rows,
// filter, header flag, rule and result name.
constexpr size_t kEntryFields = 8;

// Reports through the base checks' ShowMessage when a message is given, sets the control to focus
// and returns false. A null message leaves any report to the check that failed.
bool Fail(FileBaseChecks& base, const char* message, int control, int* focus)
{
    if (message != nullptr) {
        base.ShowMessage(message);
    }
    if (focus != nullptr) {
        *focus = control;
    }
    return false;
}

// Accepts only ASCII letters and digits, whatever the locale, matching the ranges the
// settings-name message lists.
bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// Tabs become blanks because a saved entry separates its fields with tabs. A tab left in a text
// would add fields, and SplitExtractEntry would then reject the entry.
std::string CleanExtractText(const std::string& text)
{
    std::string cleaned = TrimString(text);
    std::replace(cleaned.begin(), cleaned.end(), '\t', ' ');
    return cleaned;
}

// Cleans the five texts only; the three boxes are left as they are.
void CleanExtractFields(ExtractDialogFields& fields)
{
    for (std::string* text :
         {&fields.columnsText, &fields.rowsText, &fields.filterText, &fields.resultName, &fields.settingsName}) {
        *text = CleanExtractText(*text);
    }
}

std::string ExtractTruncatedMessage(int limit)
{
    return FormatStd("Entry truncated to a maximum of %s characters.", FormatWithThousands(limit).c_str());
}

bool CheckExtractDialog(ExtractDialogFields& fields, bool preview, const std::string& previewPath, FileBaseChecks& base,
                        ExtractFilterChecks& filterChecks, CFileExtractInfo& request,
                        std::vector<std::string>& sourcePaths, std::vector<std::string>& savedEntries, int* focus,
                        int* caret)
{
    // Reset so that success leaves the focus at 0 and the caret at -1. The caret is set only when
    // the row filter fails.
    if (focus != nullptr) {
        *focus = 0;
    }
    if (caret != nullptr) {
        *caret = -1;
    }
    // Set before any check, so the flag is in the request even when a check fails.
    request.preview = preview;
    CleanExtractFields(fields);
    // The entry keeps the columns as typed: a column filter is saved as the filter, not its numbers.
    const std::string columnsTyped = fields.columnsText;

    if (fields.columnsText.empty()) {
        return Fail(base, kExtractColumnsEmpty, kExtractColumnsEdit, focus);
    }
    // "$$_HDR" marks a column filter, which goes to the filter checks. The near-misses "$_HDR",
    // "$HDR" and "$$HDR" are refused with a hint instead of being parsed as column numbers.
    if (fields.columnsText.find("$$_HDR") != std::string::npos) {
        int at = -1;
        if (!filterChecks.CheckColumnFilter(fields.columnsText, at)) {
            return Fail(base, nullptr, kExtractColumnsEdit, focus);
        }
    } else if (fields.columnsText.find("$_HDR") != std::string::npos ||
               fields.columnsText.find("$HDR") != std::string::npos ||
               fields.columnsText.find("$$HDR") != std::string::npos) {
        return Fail(base, kExtractHdrSyntax, kExtractColumnsEdit, focus);
    }
    // Only the columns get columnList and allowReverse. The rows get neither; instead they get
    // messages for repeated and out-of-order ranges.
    RangeListSettings columnSettings;
    columnSettings.maximum = base.columnCount;
    columnSettings.columnList = true;
    columnSettings.allowReverse = true;
    IntRangeList columns;
    if (!base.ParseRangeList(fields.columnsText, columnSettings, columns)) {
        return Fail(base, nullptr, kExtractColumnsEdit, focus);
    }
    // columnRanges is assigned before MergeRanges runs, so it keeps the parsed list unmerged. Only
    // compareColumnRanges gets the merged copy.
    request.columnRanges = columns;
    MergeRanges(columns);
    request.compareColumnRanges = columns;
    request.keepColumnWidths = fields.columnSizes;

    if (fields.rowsText.empty()) {
        return Fail(base, kExtractRowsEmpty, kExtractRowsEdit, focus);
    }
    RangeListSettings rowSettings;
    rowSettings.maximum = base.rowCount;
    rowSettings.overlapMessage = kExtractRowsRepeat;
    rowSettings.orderMessage = kExtractRowsOrder;
    IntRangeList rows;
    if (!base.ParseRangeList(fields.rowsText, rowSettings, rows)) {
        return Fail(base, nullptr, kExtractRowsEdit, focus);
    }
    MergeRanges(rows);
    request.rowRanges = rows;

    request.emptyRowsPass = fields.emptyRows;
    filterChecks.ResetFilterRequest();  // also makes the source the only source path
    if (!fields.filterText.empty()) {
        int at = -1;
        // The position of the fault in the filter text is passed back through *caret only here.
        if (!filterChecks.CheckRowFilter(fields.filterText, at)) {
            if (caret != nullptr) {
                *caret = at;
            }
            return Fail(base, nullptr, kExtractFilterEdit, focus);
        }
    }
    request.header = fields.header;
    // This is checked after everything has parsed, on the cleaned texts. A typed " * " therefore
    // also counts as "*", and choosing all columns and all rows with no filter is refused.
    if (fields.columnsText == "*" && fields.rowsText == "*" && fields.filterText.empty()) {
        return Fail(base, kExtractNothingChosen, kExtractFilterEdit, focus);
    }
    // An empty settings name skips this check, and below it also skips saving a named entry.
    if (!fields.settingsName.empty() && !IsAsciiLetterOrDigit(fields.settingsName.front())) {
        return Fail(base, kExtractSettingsNameStart, kExtractSettingsNameEdit, focus);
    }
    // A preview writes to the given preview path and never checks the result name. A missing
    // preview path fails with focus 0, which leaves the focus where it is.
    if (preview) {
        if (previewPath.empty()) {
            return Fail(base, kExtractPreviewFailed, 0, focus);
        }
        request.resultPath = previewPath;
    } else {
        // For an extract, the result name is checked against every path in sourcePaths, which the
        // filter checks may have filled.
        if (!CheckResultFileNames(fields.resultName, sourcePaths, base.messageBox)) {
            return Fail(base, nullptr, kExtractResultEdit, focus);
        }
        request.resultPath = fields.resultName;
    }

    // Two passes: the last-used entry always, then the named one for an extract (a refused replacement
    // keeps the dialog open with the last-used entry already updated).
    StoreExtractEntry(savedEntries, kLastUsedEntryName, BuildExtractEntry(kLastUsedEntryName, columnsTyped, fields),
                      false, base.messageBox);
    // askReplace is true only for the named entry, so the last-used entry is always overwritten
    // without a question.
    if (!fields.settingsName.empty() && !preview &&
        !StoreExtractEntry(savedEntries, fields.settingsName,
                           BuildExtractEntry(fields.settingsName, columnsTyped, fields), true, base.messageBox)) {
        return Fail(base, nullptr, kExtractSettingsNameEdit, focus);
    }
    // Set only on success, as the last step.
    request.freezeFirstRow = request.header;
    return true;
}

bool SplitExtractEntry(const std::string& entry, std::vector<std::string>& fields)
{
    // Empty fields must be kept when splitting: BuildExtractEntry always writes an empty seventh
    // field, so its entries reach eight fields only that way.
    SplitString(entry, "\t", fields, kSplitKeepAll);
    if (fields.size() != kEntryFields) {
        fields.clear();
        return false;
    }
    return true;
}

std::vector<ListedExtractEntry> ListExtractEntries(const std::vector<std::string>& savedEntries, bool& hasLastUsed)
{
    // Reset first, so a list with no valid last-used entry reports false.
    hasLastUsed = false;
    std::vector<ListedExtractEntry> listed;
    std::vector<std::string> fields;
    // The index i is the entry's place in savedEntries, not in `listed`. Skipping invalid entries
    // therefore does not shift the index that DeleteExtractEntry later receives.
    for (size_t i = 0; i < savedEntries.size(); ++i) {
        if (!SplitExtractEntry(savedEntries[i], fields)) {
            continue;
        }
        // The last-used entry is only noted, never listed; if there are several, any one of them
        // sets the flag.
        if (fields[0] == kLastUsedEntryName) {
            hasLastUsed = true;
        } else {
            listed.push_back({fields[0], i});
        }
    }
    return listed;
}

AppliedExtractEntry ApplyExtractEntry(const std::vector<std::string>& fields, const CParsingRule& outputRule)
{
    AppliedExtractEntry applied;
    // With a wrong field count, the defaults are returned: empty texts and both boxes false.
    if (fields.size() != kEntryFields) {
        return applied;
    }
    applied.columnsText = fields[1];
    applied.columnSizes = fields[2] == "1";
    applied.rowsText = fields[3];
    applied.filterText = fields[4];
    applied.header = fields[5] == "1";
    // An empty seventh field gives a default-constructed rule, which is what every entry from
    // BuildExtractEntry holds. The result name is dropped only when both rules are enabled and
    // differ.
    const CParsingRule saved = fields[6].empty() ? CParsingRule() : CParsingRule(fields[6]);
    // A result written under another rule than the file's would not describe this file's result.
    const bool otherRule = saved.enabled && outputRule.enabled && !(saved == outputRule);
    applied.resultName = otherRule ? std::string() : fields[7];
    return applied;
}

std::vector<std::string> ResetExtractEntryFields(bool columnSizes)
{
    // Follows the field order: name "Default", all columns, the sizes box, all rows, no filter, no
    // header, no rule, no result name.
    return {"Default", "*", columnSizes ? "1" : "0", "*", "", "0", "", ""};
}

bool FindLastUsedExtractEntry(const std::vector<std::string>& savedEntries, std::vector<std::string>& fields)
{
    // Invalid entries are skipped, and the first valid last-used entry wins.
    for (const std::string& entry : savedEntries) {
        if (SplitExtractEntry(entry, fields) && fields[0] == kLastUsedEntryName) {
            return true;
        }
    }
    // Emptied here because a successful split of a differently named entry leaves its fields
    // behind.
    fields.clear();
    return false;
}

std::string BuildExtractEntry(const std::string& name, const std::string& columnsTyped,
                              const ExtractDialogFields& fields)
{
    std::string entry;
    // The seventh field, the rule, is written empty.
    JoinStrings({name, columnsTyped, fields.columnSizes ? "1" : "0", fields.rowsText, fields.filterText,
                 fields.header ? "1" : "0", "", fields.resultName},
                "\t", entry);
    return entry;
}

bool StoreExtractEntry(std::vector<std::string>& savedEntries, const std::string& name, const std::string& entry,
                       bool askReplace, platform::MessageBoxService& messages)
{
    for (std::string& existing : savedEntries) {
        // The name is the text before the first tab. With no tab, find gives npos and substr takes
        // the whole string, so a malformed entry holding just the name still matches and is
        // replaced.
        if (existing.substr(0, existing.find('\t')) != name) {
            continue;
        }
        // MB_DEFBUTTON2 makes No the default button, so pressing Enter does not replace the entry.
        if (askReplace &&
            messages.MessageBox(FormatStd("Saved setting named: %s already exists.\nDo you want to replace it?",
                                          name.c_str()),
                                platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2) !=
                platform::IDYES) {
            return false;
        }
        existing = entry;
        return true;
    }
    // A new name goes at the end, so entries stay in the order they were first saved.
    savedEntries.push_back(entry);
    return true;
}

bool DeleteExtractEntry(std::vector<std::string>& savedEntries, size_t index, platform::MessageBoxService& messages)
{
    std::vector<std::string> fields;
    // An index out of range, an entry that does not split into eight fields or the last-used entry
    // is refused without asking.
    if (index >= savedEntries.size() || !SplitExtractEntry(savedEntries[index], fields) ||
        fields[0] == kLastUsedEntryName) {
        return false;
    }
    if (messages.MessageBox(FormatStd("Delete saved setting:\n%s?", fields[0].c_str()),
                            platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
        return false;
    }
    // Erasing shifts every later entry down by one, so indices from an earlier ListExtractEntries
    // call are out of date after a delete.
    savedEntries.erase(savedEntries.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}
