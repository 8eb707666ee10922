/*
 * Checks the split-into-equal-parts dialog's settings without any widgets. ComputeSplitParts runs
 * quietly while the user types, and AcceptSplitDialog runs with messages on OK. Both parse the
 * range through SplitRange, which uses FileBaseChecks::ParseSingleRange and moves the range's
 * start past the N leading rows or columns. Both then measure the range with RangeLength. Number
 * fields go through ReadLeadingNumber, whose -1 on overflow is refused as an invalid value. On
 * success AcceptSplitDialog copies the checked values into FileSplitInfo.
 */
#include "dialogs/file_split_checks.h"

#include <limits>

#include "dialogs/row_draw_checks.h"
#include "engine/common/string_utils.h"
#include "platform/message_box.h"

namespace {

// Strips spaces, tabs, CR and LF from both ends; text made only of these gives an empty string.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The range of the settings, with its first raised past a block of N leading rows or columns. False when
// the settings give no range (quiet or with the message shown, as `checks` is set). `addFirstFailed`
// tells a refusal of N from a refusal of the range.
bool SplitRange(FileBaseChecks& checks, const SplitDialogFields& fields, int64_t n, IntRange& range,
                bool& addFirstFailed)
{
    addFirstFailed = false;
    // m is the row or column count for the chosen direction; it bounds both the parsed range and
    // N.
    const int32_t m = fields.byColumns ? checks.columnCount : checks.rowCount;
    if (!checks.ParseSingleRange(Trimmed(fields.rangeText), fields.byColumns, m, kSplitMsgNoRange, range)) {
        return false;
    }
    if (n != 0) {  // below 0: too long to read
        // A block that reaches the range's end leaves nothing to split: the raised start would lie past it.
        if (n < 0 || n >= m || (n >= range.first && range.first > 1) || n >= range.last) {
            addFirstFailed = true;
            return false;
        }
        // Example: range 1..100 with N = 1 gives 2..100, so row 1 is only the repeated block.
        // Range 5..100 with N = 3 keeps its start, since the block lies before it. Range 2..100
        // with N = 3 was refused above.
        if (n >= range.first) {
            range.first = static_cast<int32_t>(n + 1);
        }
    }
    return true;
}

int64_t RangeLength(const IntRange& range)
{
    // {0,0} is the value callers start with, so a range left unparsed measures 0.
    if (range.first == 0 && range.last == 0) {
        return 0;
    }
    // Inclusive count in 64 bits: 2..100 gives 99.
    return int64_t{range.last} - range.first + 1;
}

}  // namespace

int64_t ReadLeadingNumber(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return 0;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying, so value * 10 + digit can never pass the int64 maximum. Digits
        // stop at the first non-digit: "12abc" reads 12.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            return -1;
        }
        value = value * 10 + digit;
    }
    return value;
}

int64_t ComputeSplitParts(FileBaseChecks& checks, const SplitDialogFields& fields)
{
    // Keeps ParseSingleRange from showing messages on every keystroke.
    checks.quietMode = true;
    const int64_t partSize = ReadLeadingNumber(fields.partSizeText);
    const int64_t n = ReadLeadingNumber(fields.addFirstText);
    // n below 0 means the add-first field overflowed.
    if (Trimmed(fields.rangeText).empty() || partSize <= 0 || n < 0) {
        return 0;
    }
    IntRange range{0, 0};
    bool addFirstFailed = false;
    if (!SplitRange(checks, fields, n, range, addFirstFailed)) {
        return 0;
    }
    const int64_t length = RangeLength(range);
    // A part larger than the range gives no count, matching the refusal on OK.
    if (partSize > length) {
        return 0;
    }
    // Rounds up: 99 rows in parts of 10 give 10 parts, the last holding 9.
    return (length + partSize - 1) / partSize;
}

const char* SplitPartsMark(int64_t parts)
{
    if (parts > 100000) {
        return "!!!";
    }
    if (parts > 10000) {
        return "!!";
    }
    if (parts > 1000) {
        return "!";
    }
    return "";
}

int32_t SplitAutoDigits(int64_t parts, const std::string& startText)
{
    if (parts <= 0) {
        return 1;
    }
    // Example: start 1 and 10 parts end at 10, giving 2 digits; start 0 and 10 parts end at 9,
    // giving 1.
    const int64_t start = std::max<int64_t>(ReadLeadingNumber(startText), 0);
    return static_cast<int32_t>(std::to_string(start + parts - 1).size());
}

bool AcceptSplitDialog(FileBaseChecks& checks, const SplitDialogFields& fields, FileSplitInfo& info, int& focus,
                       const std::function<bool(const std::string&)>& isFolder)
{
    platform::MessageBoxService& messages = checks.messageBox;
    // The fields the framework validates first.
    int32_t digits = 1;
    // Digits and start are checked before quietMode is cleared. ReadBoundedInteger gets the
    // message service directly, so these refusals still show a message.
    if (!ReadBoundedInteger(fields.digitsText, 1, 10, digits, messages)) {
        focus = kSplitDigitsEdit;
        return false;
    }
    int32_t start = 1;
    if (!ReadBoundedInteger(fields.startText, 0, fields.byColumns ? checks.columnLimit : checks.rowLimit, start,
                            messages)) {
        focus = kSplitStartEdit;
        return false;
    }
    // From here ParseSingleRange may show its own message. That is why a plain range refusal below
    // only moves the focus.
    checks.quietMode = false;
    const std::string rangeText = Trimmed(fields.rangeText);
    if (rangeText.empty()) {
        checks.ShowMessage(kSplitMsgNoRange);
        focus = kSplitRangeEdit;
        return false;
    }
    // An overflowed N (-1) reaches SplitRange, which refuses it with the add-first message.
    const int64_t n = ReadLeadingNumber(fields.addFirstText);
    IntRange range{0, 0};
    bool addFirstFailed = false;
    if (!SplitRange(checks, fields, n, range, addFirstFailed)) {
        if (addFirstFailed) {
            checks.ShowMessage(kSplitMsgAddFirst);
            focus = kSplitAddFirstEdit;
        } else {
            focus = kSplitRangeEdit;
        }
        return false;
    }
    const int64_t length = RangeLength(range);
    const int64_t partSize = ReadLeadingNumber(fields.partSizeText);
    if (partSize < 1 || partSize > length) {
        // The message names the largest part size allowed, the range length.
        checks.ShowMessage(FormatStd(kSplitMsgPartSize, static_cast<long long>(length)));
        focus = kSplitPartSizeEdit;
        return false;
    }
    std::string folder = Trimmed(fields.folder);
    if (folder.empty()) {
        checks.ShowMessage(kSplitMsgNoFolder);
        focus = kSplitPartsFolderCombo;
        return false;
    }
    // When no isFolder callback is given, the folder is treated as not existing.
    if (!isFolder || !isFolder(folder)) {
        checks.ShowMessage(kSplitMsgBadFolder, platform::MB_OK | platform::MB_ICONWARNING);
        focus = kSplitPartsFolderCombo;
        return false;
    }
    const std::string name = Trimmed(fields.partName);
    if (name.empty()) {
        checks.ShowMessage(kSplitMsgNoName);
        focus = kSplitPartNameEdit;
        return false;
    }
    if (name.find("%PN") == std::string::npos) {
        checks.ShowMessage(kSplitMsgNoPlaceholder);
        focus = kSplitPartNameEdit;
        return false;
    }
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) {
        checks.ShowMessage(kSplitMsgBadName);
        focus = kSplitPartNameEdit;
        return false;
    }
    info.direction = fields.byColumns ? kSplitByColumns : kSplitByRows;
    info.range = range;
    info.repeatFirst = n > 0 ? 1 : 0;
    info.repeatCount = n > 0 ? static_cast<int32_t>(n) : 0;
    info.partSize = static_cast<int32_t>(partSize);
    // The folder is non-empty here, so back() is valid; a "/" is added only when the folder does
    // not already end with one.
    info.partPathTemplate = folder + (folder.back() == '/' ? "" : "/") + name;
    info.startNumber = start;
    info.digits = digits;
    info.writePartContext = false;
    return true;
}
