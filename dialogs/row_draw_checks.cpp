/*
 * Validation and helper routines behind the row-draw dialogs and the deduplicate dialog, all free
 * of widgets, with messages going through the message-box service. A mode number picks the
 * row-draw variant: 0 extracts every Nth row, 1 extracts N random rows, and any other value
 * shuffles all rows. CheckRowDrawDialog checks the typed number first and then the result name
 * through CheckResultFileNames. CheckDedupDialog parses the key columns with FileBaseChecks, fills
 * the extract request, and checks the result name and the optional duplicates name against the
 * sources. Each check reports the control to focus through an optional pointer, which may be null.
 */
#include "dialogs/row_draw_checks.h"

#include <charconv>
#include <limits>

#include "dialogs/result_file_names.h"
#include "engine/common/string_utils.h"
#include "operations/deduplicate/deduplicate_rows.h"
#include "platform/message_box.h"
#include "platform/path.h"

// Any mode other than 0 or 1 selects the shuffle entry; for example, 5 reads index 2. The table is
// static, so the returned reference stays valid.
const RowDrawMode& RowDrawModeOf(int mode)
{
    static const RowDrawMode kModes[3] = {
        {"Extract Every Nth Row", "Extract", "-every", "ExtractEveryNthRowDlg"},
        {"Extract N Random Rows", "Extract", "-random", "ExtractNRandomRowsDlg"},
        {"Randomize/Shuffle All Rows", "Randomize", "-randomized", "RandomizeAllRowsDlg"},
    };
    return kModes[mode == 0 || mode == 1 ? mode : 2];
}

// Only the leading run of digits counts, and leading zeros are skipped. "0012" reads as 12 and
// gives "th", "21" gives "st", and "02" gives "nd". The empty text, "0" and "1" give "--".
const char* OrdinalSuffix(const std::string& editText)
{
    size_t digits = 0;
    while (digits < editText.size() && editText[digits] >= '0' && editText[digits] <= '9') {
        ++digits;
    }
    // For all zeros or no digits, find_first_not_of gives npos or a position past the digits; min
    // clamps it to digits, so the count below is 0.
    const size_t firstNonZero = std::min(editText.find_first_not_of('0'), digits);
    if (digits - firstNonZero == 0 || (digits - firstNonZero == 1 && editText[firstNonZero] < '2')) {
        return "--";  // 0 or 1 (or no digits)
    }
    // Uses the last two digits even if one of them is a zero: "102" gives 2 and so "nd". With one
    // digit, only that digit counts.
    const int lastTwo = (digits >= 2 ? (editText[digits - 2] - '0') * 10 : 0) + (editText[digits - 1] - '0');
    if (lastTwo >= 11 && lastTwo <= 13) {
        return "th";
    }
    switch (lastTwo % 10) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

bool ReadBoundedInteger(const std::string& text, int32_t low, int32_t high, int32_t& value,
                        platform::MessageBoxService& messages)
{
    // Only spaces and tabs are trimmed; a blank text leaves an empty view, which is refused below.
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    std::string_view digits = first == std::string::npos ? std::string_view{}
                                                         : std::string_view(text).substr(first, last - first + 1);
    // One '+' is allowed because from_chars rejects it; "++5" still fails, since the second '+'
    // reaches from_chars. A leading '-' is parsed by from_chars itself.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    int64_t parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // Parsing into int64 lets an int32 overflow be caught as a range failure rather than an error
    // code. Trailing text such as "1e3" stops the parse early and is refused. value is untouched
    // on any failure.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        parsed < std::numeric_limits<int32_t>::min() || parsed > std::numeric_limits<int32_t>::max()) {
        messages.MessageBox("Enter an integer.", platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // Bounds are inclusive.
    if (parsed < low || parsed > high) {
        messages.MessageBox(FormatStd("Enter an integer between %d and %d.", low, high),
                            platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

bool CheckRowDrawNumber(int mode, const std::string& text, int32_t rowCount, bool header, int32_t& value,
                        platform::MessageBoxService& messages)
{
    // Shuffling reads no number, so it always passes and value is left unchanged.
    if (mode != 0 && mode != 1) {
        return true;
    }
    // A header row is not drawn, so it comes off the maximum. With 100 rows and a header,
    // every-Nth accepts 2 to 99 and random-N accepts 1 to 99.
    const int32_t high = rowCount - (header ? 1 : 0);
    return ReadBoundedInteger(text, mode == 0 ? 2 : 1, high, value, messages);
}

std::string InsertNumberAtCaret(const std::string& editText, int32_t& selectionStart, int32_t selectionEnd,
                                const std::string& numberText)
{
    // Inserts only at a plain caret (no selection) that lies after the first character and within
    // the text; otherwise the text and caret come back unchanged. For example, "every th" with the
    // caret at 6 and "5" gives "every 5th" with the caret at 7.
    if (numberText.empty() || selectionStart != selectionEnd || selectionStart <= 0 ||
        static_cast<size_t>(selectionStart) > editText.size()) {
        return editText;
    }
    std::string text = editText;
    text.insert(static_cast<size_t>(selectionStart), numberText);
    selectionStart += static_cast<int32_t>(numberText.size());
    return text;
}

bool CheckRowDrawDialog(RowDrawFields& fields, int32_t rowCount, const std::vector<std::string>& protectedPaths,
                        int32_t& value, platform::MessageBoxService& messages, int* focus)
{
    // Reset first, so shuffle mode, which reads no number, reports 0.
    value = 0;
    if (!CheckRowDrawNumber(fields.mode, fields.numberText, rowCount, fields.header, value, messages)) {
        if (focus != nullptr) {
            *focus = fields.mode == 0 ? kRowDrawNthEdit : kRowDrawRandomEdit;
        }
        return false;
    }
    // The result name may be completed in place with the first protected path's folder.
    if (!CheckResultFileNames(fields.resultName, protectedPaths, messages)) {
        if (focus != nullptr) {
            *focus = kRowDrawResultEdit;
        }
        return false;
    }
    return true;
}

void PrepareDedupRequest(CFileExtractInfo& request, int32_t rowCount)
{
    request.kind = kExtractDeduplicate;
    // The request always covers rows 1 through rowCount.
    request.rowRanges = {{1, rowCount}};
    request.header = true;
    request.keepColumnWidths = true;
    request.emptyRowsPass = false;
}

namespace {

// A bare name completed in the source's folder, as the result-name check completes it.
std::string CompletedName(const std::string& name, const std::string& sourcePath)
{
    if (!platform::IsBareName(name) || sourcePath.empty()) {
        return name;
    }
    return platform::Combine(platform::FolderPart(sourcePath), name);
}

}  // namespace

bool CheckDedupDialog(DedupDialogFields& fields, FileBaseChecks& checks, CFileExtractInfo& request,
                      const std::vector<std::string>& protectedPaths, platform::MessageBoxService& messages, int* focus)
{
    // Records the control to focus, when a pointer was given, and returns false, so each refusal
    // is a single return.
    const auto refuse = [focus](int control) {
        if (focus != nullptr) {
            *focus = control;
        }
        return false;
    };
    // An empty column list is refused before parsing, with a plain OK box.
    if (fields.columnsText.empty()) {
        messages.MessageBox(kDedupColumnsEmpty, platform::MB_OK);
        return refuse(kDedupColumnsEdit);
    }
    RangeListSettings settings;
    settings.maximum = checks.columnCount;
    settings.columnList = true;
    settings.overlapMessage = kDedupColumnsOverlap;
    settings.orderMessage = kDedupColumnsOrder;
    settings.emptyMessage = kDedupColumnsEmpty;
    IntRangeList keys;
    bool every = false;
    // The parser shows its own messages, and sets every, which is stored as keyIsWholeRow below.
    if (!checks.ParseRangeList(fields.columnsText, settings, keys, &every)) {
        return refuse(kDedupColumnsEdit);
    }
    // The merged list serves as both the filter and the compare columns.
    MergeRanges(keys);
    request.filterColumns = keys;
    request.compareColumnRanges = keys;
    request.keyIsWholeRow = every;
    // The output keeps every column, 1 through columnCount.
    request.columnRanges = {{1, checks.columnCount}};
    request.ignoreCase = !fields.matchCase;

    std::vector<std::string> sources = protectedPaths;
    if (!request.sourcePath.empty()) {
        // The source goes first, so bare names are completed in its folder and neither output can
        // overwrite it.
        sources.insert(sources.begin(), request.sourcePath);
    }
    if (!CheckResultFileNames(fields.resultName, sources, messages)) {
        return refuse(kDedupResultEdit);
    }
    request.resultPath = fields.resultName;
    // Cleared so an earlier duplicates path does not survive when the field is now empty.
    request.duplicatesPath.clear();
    if (!fields.duplicatesName.empty()) {
        // Compared before the duplicates name's own check, so identical names are refused without
        // first asking whether to replace an existing file.
        if (SameResultFile(CompletedName(fields.duplicatesName, request.sourcePath), fields.resultName)) {
            messages.MessageBox(kDedupSameFiles, platform::MB_OK);
            return refuse(kDedupDuplicatesEdit);
        }
        // May ask whether to replace an existing duplicates file, and completes the name in place.
        if (!CheckResultFileNames(fields.duplicatesName, sources, messages)) {
            return refuse(kDedupDuplicatesEdit);
        }
        request.duplicatesPath = fields.duplicatesName;
    }
    return true;
}
