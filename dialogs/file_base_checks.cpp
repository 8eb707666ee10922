// The range-list parser of the operation dialogs: normalising, resolving header names, parsing items.
#include "dialogs/file_base_checks.h"

#include "platform/message_box.h"

#include <algorithm>
#include <vector>

namespace {

bool IsDigits(std::string_view text)
{
    // Empty text is not digits, so an empty side of "..", as in "5..", fails as a syntax error.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of the leading digits of `text`; anything beyond the 32-bit range comes back as
// INT64_MAX so that an overlong number is refused as out of range instead of wrapping around.
int64_t LeadingNumber(std::string_view text)
{
    // Reading stops at the first non-digit: "12ab" gives 12 and "" gives 0, which callers refuse
    // as below 1.
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) {
            return INT64_MAX;
        }
    }
    return value;
}

bool SortByFirst(const IntRange& a, const IntRange& b)
{
    // Ties on the start are ordered by the end, so equal starts have a fixed order.
    return a.first < b.first || (a.first == b.first && a.last < b.last);
}

}  // namespace

// "3 .. 5 , 7" becomes "3..5,7", while blanks between other characters, as in "a b", stay.
void NormalizeColumnList(std::string& text)
{
    text = TrimString(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != ' ') {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && text[end] == ' ') {
            ++end;
        }
        // A run of blanks that touches a comma or a dot on either side goes.
        const bool before = i > 0 && (text[i - 1] == ',' || text[i - 1] == '.');
        const bool after = end < text.size() && (text[end] == ',' || text[end] == '.');
        if (!before && !after) {
            out.append(text, i, end - i);
        }
        i = end;
    }
    text = std::move(out);
}

bool RangesOverlap(IntRangeList pairs)
{
    if (pairs.size() < 2) {
        return false;
    }
    // Once the pairs are sorted by start, only neighbours need comparing. The list is taken by
    // value, so sorting leaves the caller's order alone.
    std::stable_sort(pairs.begin(), pairs.end(), SortByFirst);
    for (size_t i = 1; i < pairs.size(); ++i) {
        if (RangesIntersect(pairs[i - 1], pairs[i])) {
            return true;
        }
    }
    return false;
}

bool RangesOutOfOrder(const IntRangeList& pairs)
{
    IntRangeList sorted = pairs;
    std::stable_sort(sorted.begin(), sorted.end(), SortByFirst);
    // [5,7],[1,2] sorts to [1,2],[5,7], which differs from the input, so the ranges are out of
    // order.
    return sorted != pairs;
}

FileBaseChecks::FileBaseChecks(const ColumnNameMap* headerNames, int32_t columns, int32_t rows,
                               platform::MessageBoxService& messages)
    : headerNameMap(headerNames), columnCount(columns), rowCount(rows), messageBox(messages)
{
}

int FileBaseChecks::ShowMessage(const std::string& text, unsigned flags)
{
    // In quiet mode nothing is shown, and the caller sees the OK answer.
    if (quietMode) {
        return platform::IDOK;
    }
    return messageBox.MessageBox(text, flags);
}

bool FileBaseChecks::ResolveColumnItem(std::string& item)
{
    item = TrimString(item);
    // An odd number of quotes means a name is left open.
    if (CountCharOccurrences(item, '"', false) % 2 != 0) {
        ShowMessage(kMsgDoubleQuotes);
        return false;
    }
    std::vector<std::string> parts;
    // The item is split at the first ".." only; each side is then resolved on its own.
    const size_t dots = item.find("..");
    if (dots == std::string::npos) {
        parts.push_back(item);
    } else {
        parts.push_back(item.substr(0, dots));
        parts.push_back(item.substr(dots + 2));
    }
    for (std::string& part : parts) {
        part = Unquote(part);
        if (part.empty()) {
            ShowMessage(kMsgColumnMissing);
            return false;
        }
        // Numbers and "*" pass unchanged. A name is replaced by its column number: with Name
        // mapped to 2, "\"Name\"..5" becomes "2..5".
        if (IsDigits(part) || part == "*") {
            continue;
        }
        // Without a map, every name is unknown.
        const auto found = headerNameMap != nullptr ? headerNameMap->find(part) : ColumnNameMap::const_iterator{};
        if (headerNameMap == nullptr || found == headerNameMap->end()) {
            ShowMessage("Error; unknown column name: \"" + part + "\".");
            return false;
        }
        part = std::to_string(found->second);
    }
    item = parts[0];
    if (parts.size() == 2) {
        item += "..";
        item += parts[1];
    }
    return true;
}

bool FileBaseChecks::ParseRangeItem(const std::string& item, IntRange& pair, int32_t maximum, bool noReverse)
{
    if (item == "*") {
        if (maximum < 1) {
            // Nothing to name (a file without rows): "*" is out of bounds as "*..*" is, never the
            // backward range 1..0.
            ShowMessage(kMsgRangeBounds);
            return false;
        }
        pair = {1, maximum};
        return true;
    }
    const auto syntaxError = [this] {
        ShowMessage(kMsgSyntax);
        return false;
    };
    // Only digits, '*' and '.' may appear.
    if (item.empty() || item.find_first_not_of("0123456789*.") != std::string::npos) {
        return syntaxError();
    }
    const size_t dotCount = static_cast<size_t>(std::count(item.begin(), item.end(), '.'));
    const size_t dots = item.find("..");
    // Any dots must be exactly the two of one "..": "1.2" and "1...3" are syntax errors.
    if (dotCount != 0 && (dotCount != 2 || dots == std::string::npos)) {
        return syntaxError();
    }
    if (dots == std::string::npos) {
        if (item.find('*') != std::string::npos) {
            return syntaxError();
        }
        // A lone number must lie within 1..maximum; an overlong one comes back as INT64_MAX and
        // fails here.
        const int64_t n = LeadingNumber(item);
        if (n < 1 || n > maximum) {
            ShowMessage(kMsgItemRange);
            return false;
        }
        pair = {static_cast<int32_t>(n), static_cast<int32_t>(n)};
        return true;
    }
    const std::string start = item.substr(0, dots);
    const std::string end = item.substr(dots + 2);
    // Each side is a number or "*". A star may also follow the first number right before the dots, and
    // then adds nothing: "5*..7" is 5..7 and "3*..*" is 3 to the last. A star anywhere else ("*5..7",
    // "5..7*", "5..*7", "5*3..7") is a syntax error.
    const auto validStart = [](const std::string& side) {
        return side == "*" || IsDigits(side) ||
               (side.size() >= 2 && side.back() == '*' && IsDigits(std::string_view(side).substr(0, side.size() - 1)));
    };
    if (!validStart(start) || !(end == "*" || IsDigits(end))) {
        return syntaxError();
    }
    // A leading "*" is 1 and a trailing "*" is maximum. For "5*", LeadingNumber stops at the star
    // and gives 5.
    const int64_t first = start == "*" ? 1 : LeadingNumber(start);
    const int64_t last = end == "*" ? maximum : LeadingNumber(end);
    if (first < 1 || first > maximum || last < 1 || last > maximum) {
        ShowMessage(kMsgRangeBounds);
        return false;
    }
    // A backward range such as "7..3" passes only when reversal is allowed.
    if (noReverse && first > last) {
        ShowMessage(kMsgRangeReverse);
        return false;
    }
    pair = {static_cast<int32_t>(first), static_cast<int32_t>(last)};
    return true;
}

bool FileBaseChecks::ParseRangeList(std::string& text, const RangeListSettings& settings, IntRangeList& pairs,
                                    bool* every)
{
    pairs.clear();
    if (every != nullptr) {
        *every = false;
    }
    if (settings.normalize) {
        NormalizeColumnList(text);
    }
    std::vector<std::string> items;
    // Column lists drop blank items; other lists keep them, and the loop below skips them.
    SplitString(text, ",", items, settings.columnList ? kSplitDropBlank : kSplitKeepAll);
    if (settings.columnList) {
        for (std::string& item : items) {
            // Names are resolved first, so ParseRangeItem sees only numbers.
            if (!ResolveColumnItem(item)) {
                return false;
            }
        }
    }
    for (const std::string& item : items) {
        if (item.empty()) {
            continue;
        }
        IntRange pair;
        if (!ParseRangeItem(item, pair, settings.maximum, !settings.allowReverse)) {
            pairs.clear();
            return false;
        }
        // "*" replaces everything parsed so far and ends the loop: "2,*,9" gives [1,maximum], and
        // "9" is never parsed.
        if (item == "*") {
            pairs.assign(1, pair);
            if (every != nullptr) {
                *every = true;
            }
            break;
        }
        pairs.push_back(pair);
    }
    // A list of nothing but separators names no range; taking it as "no columns" would, for example, make
    // every row of a de-duplication a duplicate of the first.
    if (pairs.empty()) {
        ShowMessage(settings.emptyMessage != nullptr ? settings.emptyMessage : kMsgSyntax);
        return false;
    }
    // Overlap and order are tested only when a message is supplied for them.
    if (settings.overlapMessage != nullptr && RangesOverlap(pairs)) {
        ShowMessage(settings.overlapMessage);
        return false;
    }
    if (settings.orderMessage != nullptr && RangesOutOfOrder(pairs)) {
        ShowMessage(settings.orderMessage);
        return false;
    }
    return true;
}

bool FileBaseChecks::ParseSingleRange(const std::string& text, bool byColumns, int32_t maximum,
                                      const char* emptyMessage, IntRange& pair)
{
    std::vector<std::string> items;
    SplitString(text, ",", items, kSplitDropBlank);
    // Blank items are dropped first, so "5," counts as one range.
    if (items.size() > 1) {
        ShowMessage("Please specify a single range.");
        return false;
    }
    if (items.empty()) {
        ShowMessage(emptyMessage ? emptyMessage : kMsgSyntax);
        return false;
    }
    std::string item = items.front();
    if (byColumns && !ResolveColumnItem(item)) {
        return false;
    }
    // A single range may never run backwards.
    return ParseRangeItem(item, pair, maximum, true);
}
