// How one line of a data file is split into cells, with the rule's string and archive forms.
#include "engine/open_scan/parsing_rule.h"

#include "engine/common/string_utils.h"
#include "platform/archive.h"

#include <charconv>

namespace {

// Five blanks keep the parts of the one-line summary apart, for example between the delimiter and
// "Consecutive:" and again before "Text qualifier:".
constexpr std::string_view kBlanks5 = "     ";

// The white space of the C library's scanf: blank, tab, line feed, vertical tab, form feed, return.
bool IsScanSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an unsigned decimal count after optional white space, as a scan "%u" directive, but without a
// sign and only up to INT32_MAX (a larger or signed count cannot be read). Advances `pos` on success.
bool ReadCount(std::string_view text, size_t& pos, int32_t& value)
{
    // The digit test before from_chars matters: from_chars for a signed type would take a leading
    // '-', and a scan "%u" would take a sign too. For example, text "  12t" with pos 0 gives value
    // 12 and pos 4, at the 't'.
    size_t p = pos;
    while (p < text.size() && IsScanSpace(text[p])) {
        ++p;
    }
    const char* first = text.data() + p;
    const char* last = text.data() + text.size();
    if (p >= text.size() || text[p] < '0' || text[p] > '9') {
        return false;
    }
    int32_t parsed = 0;
    // A count above INT32_MAX gives result_out_of_range here, so both `value` and `pos` keep what
    // they held.
    const auto [end, ec] = std::from_chars(first, last, parsed);
    if (ec != std::errc()) {
        return false;
    }
    value = parsed;
    pos = static_cast<size_t>(end - text.data());
    return true;
}

// Reads the fourth piece of the rule string form, "<mask> <top>t,<bottom>b", the way the scan format
// "%255s %ut,%ub" reads it, but bounded by hand: the mask is the first run of non-blank characters.
// A mask longer than kMaxRuleMaskLength is cut to that length and the counts are then not read (the
// rest of the run stands where the counts should be). Counts that cannot be read are left unchanged.
// Returns false when the text holds no mask at all.
bool ReadMaskAndSkips(std::string_view text, std::string& mask, int32_t& top, int32_t& bottom)
{
    // For example "* 2t,1b" gives mask "*", top 2 and bottom 1. "*.csv 3" gives mask "*.csv" and
    // top 3, and leaves bottom as it was because no "t," follows.
    size_t p = 0;
    while (p < text.size() && IsScanSpace(text[p])) {
        ++p;
    }
    const size_t start = p;
    while (p < text.size() && !IsScanSpace(text[p])) {
        ++p;
    }
    if (p == start) {
        return false;
    }
    // The counts are skipped here because `p` still points inside the over-long run, not at the
    // blank before the counts.
    if (p - start > kMaxRuleMaskLength) {
        mask.assign(text.substr(start, kMaxRuleMaskLength));
        return true;
    }
    mask.assign(text.substr(start, p - start));
    if (!ReadCount(text, p, top)) {
        return true;
    }
    // Only "t," is checked between the counts; the trailing 'b' after the bottom count is never
    // looked at.
    if (p + 1 >= text.size() || text[p] != 't' || text[p + 1] != ',') {
        return true;
    }
    p += 2;
    ReadCount(text, p, bottom);
    return true;
}

// Only a delimiter that is exactly one comma is shown as "<comma>"; a delimiter such as ",;" is
// shown as it stands.
std::string ShownDelimiter(const std::string& delimiter)
{
    return delimiter == "," ? std::string("<comma>") : delimiter;
}

// Each entry is a description and a pattern, each ending in '|'. Entries can therefore be joined
// in any order, and one more '|' closes the list.
constexpr std::string_view kFilterCsv = "CSV Comma delimited (*.csv)|*.csv|";
constexpr std::string_view kFilterTab = "Tab delimited (*.txt;*.tsv;*.tab)|*.txt;*.tsv;*.tab|";
constexpr std::string_view kFilterSpace = "Space delimited (*.txt)|*.txt|";
constexpr std::string_view kFilterPipe = "Pipe delimited (*.txt)|*.txt|";
constexpr std::string_view kFilterOther = "Other... (*.*)|*.*|";

}  // namespace

// For example "10, 5 ,20" gives widths {10, 5, 20}. `widths` is cleared first and filled only at
// the end, so every refusal leaves it empty.
bool ParseWidthList(std::string_view text, std::vector<uint32_t>& widths)
{
    widths.clear();
    std::vector<std::string> pieces;
    SplitString(text, ",", pieces, kSplitKeepAll);
    if (pieces.empty()) {
        return false;
    }
    uint64_t total = 0;
    std::vector<uint32_t> parsed;
    parsed.reserve(pieces.size());
    for (const auto& piece : pieces) {
        const std::string item = TrimString(piece);
        // Only digits pass this test, so a sign, a decimal point or an item that trims to nothing
        // refuses the whole list.
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        uint64_t value = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        // Each value is at most kMaxFixedLineWidth and so is the running total before the
        // addition, so `total` cannot overflow 64 bits. A digit string too long for 64 bits fails
        // in from_chars instead.
        if (ec != std::errc() || value == 0 || value > kMaxFixedLineWidth) {
            return false;
        }
        total += value;
        if (total > kMaxFixedLineWidth) {
            return false;
        }
        parsed.push_back(static_cast<uint32_t>(value));
    }
    widths = std::move(parsed);
    return true;
}

CParsingRule::CParsingRule(bool enabledFlag, std::string_view typeNameText, std::string_view delimiterText,
                           std::string_view fileMaskText, int32_t consecutiveFlag, std::string_view qualifierText,
                           int32_t rowsToSkipTop, int32_t rowsToSkipBottom)
    : enabled(enabledFlag), typeName(typeNameText), delimiter(delimiterText), consecutive(consecutiveFlag),
      skipTop(rowsToSkipTop < 0 ? 0 : rowsToSkipTop), skipBottom(rowsToSkipBottom < 0 ? 0 : rowsToSkipBottom)
{
    // The order matters: the calls after this one all read `type`. The qualifier is set after
    // DropEmptySeparator, so a separator rule that became not delimited gets "{none}" whatever
    // qualifier was passed.
    UpdateTypeFromName();
    ParseFixedWidths();
    DropEmptySeparator();
    SetTextQualifier(qualifierText);
    SetFileMask(fileMaskText);
}

CParsingRule::CParsingRule(std::string_view ruleString)
{
    // This is the enabled not-delimited rule with mask "*", not the disabled default rule.
    if (ruleString.empty() || ruleString == kTypeNameNotDelimited) {
        SetStringFormNotDelimited();
        return;
    }
    std::vector<std::string> pieces;
    // When the text does not split into five pieces, the rule stays the disabled default rule,
    // which detection does not offer.
    if (SplitString(ruleString, ":", pieces, kSplitKeepAll, 5, true) != 5) {
        return;
    }

    // Only the exact text "1" enables the rule; "Y", "true" or " 1" leave it disabled.
    enabled = pieces[0] == "1";
    typeName = pieces[1];
    UpdateTypeFromName();
    if (type == kRuleNotDelimited) {
        SetStringFormNotDelimited();
        return;
    }

    std::vector<std::string> options;
    std::vector<std::string> keyValue;
    SplitString(pieces[2], ",", options, kSplitKeepAll);
    // Only the value after '=' is read, not the key, and only "Y" sets consecutive.
    if (!options.empty() && SplitString(options[0], "=", keyValue, kSplitKeepAll) == 2) {
        consecutive = keyValue[1] == "Y" ? 1 : 0;
    }
    if (options.size() >= 2 && SplitString(options[1], "=", keyValue, kSplitKeepAll) == 2) {
        // The qualifier is set after UpdateTypeFromName, so a kind-3 rule or an unknown kind gets
        // "{none}" here.
        SetTextQualifier(keyValue[1]);
    }

    // A fourth piece of blanks only holds no mask; such a rule is offered for every file, as an empty
    // mask given to SetFileMask is.
    if (!ReadMaskAndSkips(pieces[3], fileMask, skipTop, skipBottom)) {
        fileMask = "*";
    }

    // The fifth piece is taken whole as the delimiter, or as the widths list of a kind-3 rule.
    delimiter = std::move(pieces[4]);
    // A rule that cannot split a line is refused: detection must never offer it.
    const bool canSplit = type == kRuleFixedWidths ? ParseFixedWidths() : !delimiter.empty();
    if (!canSplit) {
        *this = CParsingRule();
    }
}

// Leaving out widths and offsets loses nothing, since both derive from `type` and `delimiter`,
// which are compared.
bool CParsingRule::operator==(const CParsingRule& other) const
{
    return enabled == other.enabled && type == other.type && typeName == other.typeName &&
           delimiter == other.delimiter && fileMask == other.fileMask && consecutive == other.consecutive &&
           qualifier == other.qualifier && skipTop == other.skipTop && skipBottom == other.skipBottom;
}

// Only the kind fields change; `enabled`, `fileMask`, `skipTop` and `skipBottom` stay, so a rule
// that loses its separator keeps where and when it applies.
void CParsingRule::MakeNotDelimited()
{
    type = kRuleNotDelimited;
    typeName = kTypeNameNotDelimited;
    delimiter.clear();
    widths.clear();
    offsets.clear();
    consecutive = 0;
    qualifier = kNoQualifier;
}

// Resetting first clears fields already read from the string, such as the rows to skip, so this
// rule always has 0 rows to skip.
void CParsingRule::SetStringFormNotDelimited()
{
    *this = CParsingRule();
    MakeNotDelimited();
    enabled = true;
    fileMask = "*";
}

// Kind 3 is left alone here; an empty widths list is handled by ParseFixedWidths.
void CParsingRule::DropEmptySeparator()
{
    if ((type == kRuleCharDelimited || type == kRuleTextDelimited) && delimiter.empty()) {
        MakeNotDelimited();
    }
}

void CParsingRule::SetDelimiter(std::string_view text)
{
    delimiter.assign(text);
    DropEmptySeparator();
}

// The list is checked into a throwaway vector first, so a refused text leaves `delimiter` and the
// current widths unchanged.
bool CParsingRule::SetFixedWidths(std::string_view text)
{
    std::vector<uint32_t> checked;
    if (type != kRuleFixedWidths || !ParseWidthList(text, checked)) {
        return false;
    }
    delimiter.assign(text);
    return ParseFixedWidths();
}

void CParsingRule::SetFileMask(std::string_view text)
{
    fileMask = text.empty() ? std::string("*") : std::string(text);
}

void CParsingRule::SetTextQualifier(std::string_view text)
{
    qualifier = kNoQualifier;
    // A kind-0 or kind-3 rule always ends with "{none}"; only separator rules keep a qualifier.
    if ((type == kRuleCharDelimited || type == kRuleTextDelimited) && text != kNoQualifier) {
        qualifier.assign(text);
    }
}

void CParsingRule::UpdateTypeFromName()
{
    if (typeName == kTypeNameCharDelimited) {
        type = kRuleCharDelimited;
    } else if (typeName == kTypeNameTextDelimited) {
        type = kRuleTextDelimited;
    } else if (typeName == kTypeNameFixedWidths) {
        type = kRuleFixedWidths;
    } else {
        type = kRuleNotDelimited;
    }
}

// For example delimiter "10,5,20" gives widths {10, 5, 20} and offsets {0, 10, 15, 35}; the last
// offset is the full line width.
bool CParsingRule::ParseFixedWidths()
{
    widths.clear();
    offsets.clear();
    if (type != kRuleFixedWidths) {
        return true;
    }
    // A bad list turns the rule into a not-delimited rule, so no kind-3 rule is ever left without
    // widths.
    if (!ParseWidthList(delimiter, widths)) {
        MakeNotDelimited();
        return false;
    }
    offsets.reserve(widths.size() + 1);
    uint32_t sum = 0;  // ParseWidthList keeps the total within 32 bits
    for (uint32_t width : widths) {
        offsets.push_back(sum);
        sum += width;
    }
    offsets.push_back(sum);
    return true;
}

// For example "<tab>," becomes "<tab>" and ";x" becomes ";". An empty delimiter stays empty and
// DropEmptySeparator then makes the rule not delimited.
void CParsingRule::NormalizeCharDelimiter()
{
    if (type != kRuleCharDelimited) {
        return;
    }
    if (delimiter.find("<tab>") != std::string::npos) {
        delimiter = "<tab>";
    } else if (delimiter.find(',') != std::string::npos) {
        delimiter = ",";
    } else if (delimiter.find("<space>") != std::string::npos) {
        delimiter = "<space>";
    } else if (delimiter.size() > 1) {
        delimiter.resize(1);
    }
    DropEmptySeparator();
}

std::string CParsingRule::GetSeparator() const
{
    if (type == kRuleCharDelimited) {
        // Only kind 1 translates "<tab>" and "<space>"; a kind-2 delimiter "<tab>" is split on as
        // the literal five characters.
        return ReplaceAll(ReplaceAll(delimiter, "<tab>", "\t"), "<space>", " ");
    }
    if (type == kRuleTextDelimited) {
        return delimiter;
    }
    return {};
}

std::string CParsingRule::GetTypeName(int32_t kind)
{
    switch (kind) {
    case kRuleNotDelimited:
        return kTypeNameNotDelimited;
    case kRuleCharDelimited:
        return kTypeNameCharDelimited;
    case kRuleTextDelimited:
        return kTypeNameTextDelimited;
    case kRuleFixedWidths:
        return kTypeNameFixedWidths;
    default:
        return {};
    }
}

std::string CParsingRule::GetTypeName() const
{
    return GetTypeName(type);
}

std::string CParsingRule::GetSeparatorLabel() const
{
    switch (type) {
    case kRuleNotDelimited:
        return "Type";
    case kRuleCharDelimited:
        return "Delimiter";
    case kRuleTextDelimited:
        return "Delimiting text";
    case kRuleFixedWidths:
        return "Widths";
    default:
        return {};
    }
}

// For example top 0 and bottom 3 give "bottom 3", with no leading separator.
std::string CParsingRule::GetRowsToSkipText() const
{
    std::string text;
    if (skipTop > 0) {
        text = "top " + std::to_string(skipTop);
    }
    if (skipBottom > 0) {
        if (!text.empty()) {
            text += ", ";
        }
        text += "bottom " + std::to_string(skipBottom);
    }
    return text;
}

// For example kind 1 with ",", consecutive 0 and qualifier "\"" gives "Delimiter: <comma>", five
// blanks, "Consecutive: No", five blanks and "Text qualifier: \"". A kind-2 delimiter is shown in
// double quotes.
std::string CParsingRule::GetDescription() const
{
    if (type == kRuleCharDelimited || type == kRuleTextDelimited) {
        const std::string quote = type == kRuleTextDelimited ? "\"" : "";
        std::string options = "Consecutive: ";
        options += consecutive != 0 ? "Yes" : "No";
        options += kBlanks5;
        options += "Text qualifier: ";
        // An empty qualifier counts as none, so it is shown as "{none}".
        options += qualifier.empty() ? std::string(kNoQualifier) : qualifier;
        return GetSeparatorLabel() + ": " + quote + ShownDelimiter(delimiter) + quote + std::string(kBlanks5) + options;
    }
    if (type == kRuleFixedWidths) {
        return GetSeparatorLabel() + ": " + ShownDelimiter(delimiter);
    }
    return kTypeNameNotDelimited;
}

// The qualifier is written exactly as stored, with no quoting, and the constructor from the rule
// string form reads it back as the text after the '='.
std::string CParsingRule::GetOptionsText() const
{
    std::string text = "TCDA1=";
    text += consecutive != 0 ? "Y" : "N";
    text += ",TXTQL=";
    text += qualifier;
    return text;
}

std::string CParsingRule::ToRuleString() const
{
    // Built by concatenation: every part is stored text, never a format.
    std::string text = enabled ? "1" : "0";
    text += ':';
    text += GetTypeName();
    text += ':';
    text += GetOptionsText();
    text += ':';
    text += fileMask;
    text += ' ';
    // The cast keeps the value, since `skipTop` and `skipBottom` are never negative.
    text += std::to_string(static_cast<uint32_t>(skipTop));
    text += "t,";
    text += std::to_string(static_cast<uint32_t>(skipBottom));
    text += "b:";
    text += delimiter;
    return text;
}

std::string CParsingRule::GetFileDialogFilter(int mode) const
{
    constexpr const char* kAll = "All Files (*.*)|*.*||";
    // Modes other than 0 and 1 skip the kind switch and offer every file.
    if (mode != 0 && mode != 1) {
        return kAll;
    }
    switch (type) {
    case kRuleNotDelimited:
        return "Not delimited (*.*)|*.*||";
    case kRuleTextDelimited:
        return mode == 0 ? "Text delimited (*.txt)|*.txt||"
                         : "Text delimited (*.txt)|*.txt|Text delimited (*.*)|*.*|Other... (*.*)|*.*||";
    case kRuleFixedWidths:
        return mode == 0 ? "Fixed Column Widths (*.txt)|*.txt||"
                         : "Fixed Column Widths (*.txt)|*.txt|Fixed Column Widths (*.*)|*.*||";
    case kRuleCharDelimited:
        break;
    default:
        return kAll;
    }

    std::string first;
    std::string rest;
    // The four common delimiters each put their own entry first and then the other three, in the
    // order comma, tab, space, pipe.
    if (delimiter == ",") {
        first = kFilterCsv;
        rest = std::string(kFilterTab) + std::string(kFilterSpace) + std::string(kFilterPipe);
    } else if (delimiter == "<tab>") {
        first = kFilterTab;
        rest = std::string(kFilterCsv) + std::string(kFilterSpace) + std::string(kFilterPipe);
    } else if (delimiter == "<space>") {
        first = kFilterSpace;
        rest = std::string(kFilterCsv) + std::string(kFilterTab) + std::string(kFilterPipe);
    } else if (delimiter == "|") {
        first = kFilterPipe;
        rest = std::string(kFilterCsv) + std::string(kFilterTab) + std::string(kFilterSpace);
    } else {
        // For example delimiter ";" with mode 0 gives "Character delimited (;) (*.txt)|*.txt||".
        first = "Character delimited (" + delimiter + ") (*.txt)|*.txt|";
        if (mode == 0) {
            return first + "|";
        }
        return first + "Character delimited (" + delimiter + ") (*.*)|*.*|" + std::string(kFilterCsv) +
               std::string(kFilterTab) + std::string(kFilterSpace) + std::string(kFilterPipe) +
               std::string(kFilterOther) + "|";
    }
    if (mode == 0) {
        return first + "|";
    }
    return first + rest + std::string(kFilterOther) + "|";
}

// The write order must match the read order in Deserialize field for field.
void CParsingRule::Serialize(platform::ArchiveWriter& archive) const
{
    archive.WriteFlag(enabled);
    archive.WriteString(typeName);
    archive.WriteString(delimiter);
    archive.WriteString(fileMask);
    archive.WriteI32(consecutive);
    archive.WriteString(qualifier);
    archive.WriteI32(skipTop);
    archive.WriteI32(skipBottom);
}

bool CParsingRule::Deserialize(platform::ArchiveReader& archive)
{
    // Fields are read into a local rule, so a failed read leaves this rule unchanged.
    CParsingRule loaded;
    if (!archive.ReadFlag(loaded.enabled) || !archive.ReadString(loaded.typeName) ||
        !archive.ReadString(loaded.delimiter)) {
        return false;
    }
    // The record separator never reaches a cell (every data read replaces it), so a rule splitting on
    // it is a rule that does not split.
    if (loaded.typeName == kTypeNameCharDelimited && loaded.delimiter == "\x1E") {
        loaded.typeName = kTypeNameNotDelimited;
        loaded.delimiter.clear();
    }
    if (!archive.ReadString(loaded.fileMask) || !archive.ReadI32(loaded.consecutive) ||
        !archive.ReadString(loaded.qualifier) || !archive.ReadI32(loaded.skipTop) ||
        !archive.ReadI32(loaded.skipBottom)) {
        return false;
    }
    if (loaded.skipTop < 0 || loaded.skipBottom < 0) {
        // The reader is marked failed here, as a truncated read already leaves it, so callers see
        // both cases the same way.
        archive.Fail();
        return false;
    }
    // The qualifier and the mask are taken as stored.
    loaded.UpdateTypeFromName();
    loaded.ParseFixedWidths();
    loaded.DropEmptySeparator();
    *this = std::move(loaded);
    return true;
}

std::vector<std::string> FileDialogFilterToNameFilters(std::string_view filter)
{
    std::vector<std::string> pieces;
    SplitString(filter, "|", pieces, kSplitKeepAll);
    std::vector<std::string> nameFilters;
    // The pieces are read in pairs: a description, then its patterns.
    for (size_t i = 0; i < pieces.size(); i += 2) {
        std::string description = pieces[i];
        // The empty piece made by the closing "||" ends the list here.
        if (description.empty()) {
            break;
        }
        // A description with no pattern after it is kept as it stands.
        const std::string patterns = i + 1 < pieces.size() ? ReplaceAll(pieces[i + 1], ";", " ") : std::string();
        if (patterns.empty()) {
            nameFilters.push_back(description);
            continue;
        }
        // "Tab delimited (*.txt;*.tsv;*.tab)": the last parenthesised part names the patterns; replace it
        // with the blank-separated list a file dialog reads.
        if (!description.empty() && description.back() == ')') {
            const size_t open = description.rfind('(');
            if (open != std::string::npos) {
                description.resize(open);
                while (!description.empty() && description.back() == ' ') {
                    description.pop_back();
                }
            }
        }
        // A description without a trailing parenthesised part keeps its whole text before the
        // added patterns.
        description += " (";
        description += patterns;
        description += ')';
        nameFilters.push_back(std::move(description));
    }
    return nameFilters;
}
