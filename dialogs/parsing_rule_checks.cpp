// What the parsing-rule dialog decides without widgets.
#include "dialogs/parsing_rule_checks.h"

#include <algorithm>
#include <array>

#include "engine/common/string_utils.h"
#include "engine/in_grid/split_join_columns.h"
#include "platform/message_box.h"

namespace {

// These are the blanks trimmed from edits and stripped out of width lists. They are also, with
// ':', the characters a file mask may not hold.
constexpr const char* kWhiteSpace = " \t\r\n\v\f";

bool InModes(int mode, std::initializer_list<int> modes)
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// When a group of controls is shown, by the kind's row of the layout table.
enum class GroupShown { kNever, kModesA, kModesB, kModesC };

// Turns a table column's rule into visibility in a mode. kModesA covers modes 1, 2, 5 and 6,
// kModesB drops 6, and kModesC keeps only 1 and 2, so each is a subset of the one before.
bool Shown(GroupShown rule, int mode)
{
    switch (rule) {
    case GroupShown::kNever:
        return false;
    case GroupShown::kModesA:
        return InModes(mode, {kRuleDlgNewRule, kRuleDlgEditRule, kRuleDlgSetDelimiter, kRuleDlgJoinFiles});
    case GroupShown::kModesB:
        return InModes(mode, {kRuleDlgNewRule, kRuleDlgEditRule, kRuleDlgSetDelimiter});
    case GroupShown::kModesC:
        return InModes(mode, {kRuleDlgNewRule, kRuleDlgEditRule});
    }
    // Reached only for a value outside the enum.
    return false;
}

// One row of the kind layout: what each kind list entry shows.
struct KindRow {
    const char* entry;
    const char* description;
    const char* delimiterLabel;  // null: hidden
    // Shows the Tab, Comma, Space and Other boxes; only the two character kinds set it.
    bool boxes;
    // Shows the free-text separator edit, which the text and width kinds use.
    bool edit;
    bool widths;  // hint, total columns, and the entry takes a width list
    GroupShown consecutiveAndQualifier;
    GroupShown rowsToSkip;
    GroupShown mask;
    bool columnKind;  // one of the "some" entries of modes 3 and 4
};

constexpr const char* kDescChar = "(Column fields are separated by a specific character, such as a comma or a tab)";
constexpr const char* kDescText =
    "(Column fields are separated by a specific sequence of characters, i.e. by some text)";
constexpr const char* kDescWidths = "(Each column field is a specific number of characters in width)";
constexpr const char* kDescAuto = "(Let Vantrel automatically assign a delimitation rule based on the list of enabled "
                                  "rules defined in Settings)";
constexpr const char* kDescAsIs = "(Do not attempt to parse the file into columns, show it as is)";
constexpr const char* kDescNone = "(Column fields are not separated or no delimiter)";

using G = GroupShown;
// RuleKindLayoutFor looks rows up by exact entry text, and an entry missing here leaves the layout
// unknown. The three split kinds show their option groups by mode, but fixed widths never shows
// consecutive or qualifier. The "some" entries show only separator controls, and the last three
// rows show no separator control at all.
constexpr std::array<KindRow, 9> kKindRows = {{
    {kTypeNameCharDelimited, kDescChar, "Delimiter:", true, false, false, G::kModesA, G::kModesB, G::kModesC, false},
    {kTypeNameTextDelimited, kDescText, "Delimiting text:", false, true, false, G::kModesA, G::kModesB, G::kModesC,
     false},
    {kTypeNameFixedWidths, kDescWidths, "Widths:", false, true, true, G::kNever, G::kModesB, G::kModesC, false},
    {kKindSomeCharacter, "", "Which:", true, false, false, G::kNever, G::kNever, G::kNever, true},
    {kKindSomeText, "", "Which:", false, true, false, G::kNever, G::kNever, G::kNever, true},
    {kKindSomeWidths, "", "Which:", false, true, true, G::kNever, G::kNever, G::kNever, true},
    {kKindAutoAssign, kDescAuto, nullptr, false, false, false, G::kNever, G::kNever, G::kNever, false},
    {kKindShowAsIs, kDescAsIs, nullptr, false, false, false, G::kNever, G::kNever, G::kNever, false},
    {kTypeNameNotDelimited, kDescNone, nullptr, false, false, false, G::kNever, G::kNever, G::kNever, false},
}};

// The base kind list every mode starts from; some modes add to it and others replace it.
const std::vector<std::string>& SplitKinds()
{
    static const std::vector<std::string> kinds = {kTypeNameCharDelimited, kTypeNameTextDelimited,
                                                   kTypeNameFixedWidths};
    return kinds;
}

// Only A to Z are folded, so matching does not depend on the locale.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Accepts the column-operation entry as well, because SaveRuleFields reads the kind before it
// renames the "some" entries.
bool IsCharacterKind(std::string_view kind)
{
    return kind == kTypeNameCharDelimited || kind == kKindSomeCharacter;
}

bool IsWidthsKind(std::string_view kind)
{
    return kind == kTypeNameFixedWidths || kind == kKindSomeWidths;
}

// Drops every blank, inner ones too: " 10, 5 " becomes "10,5".
std::string RemoveWhiteSpace(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (std::string_view(kWhiteSpace).find(c) == std::string_view::npos) {
            out.push_back(c);
        }
    }
    return out;
}

// Shows the message, records the control to focus and gives false, so each check can return in one
// statement.
bool Fail(platform::MessageBoxService& messages, const char* message, int control, int& focusId)
{
    messages.MessageBox(message, platform::MB_OK);
    focusId = control;
    return false;
}

}  // namespace

void SetRuleFields(ParsingRuleFields& fields, const CParsingRule& rule, std::string_view sourceQualifier)
{
    const int mode = fields.mode;
    // A not-split rule loads nothing but its kind. Mode 6 gets the entry its own list adds, and
    // every other mode gets the show-as-is entry.
    if (rule.type == kRuleNotDelimited) {
        fields.kindName = mode == kRuleDlgJoinFiles ? kTypeNameNotDelimited : kKindShowAsIs;
        return;
    }
    fields.kindName = rule.GetTypeName();
    fields.separator = rule.delimiter;
    fields.consecutive = InModes(mode, {kRuleDlgNewRule, kRuleDlgEditRule, kRuleDlgSetDelimiter, kRuleDlgJoinFiles})
                             ? rule.consecutive
                             : 0;
    fields.qualifier = rule.qualifier;
    // An empty source qualifier falls back to the rule's own, which mode 8's quote filtering in
    // RuleDlgOpeningFor compares against.
    fields.sourceQualifier = sourceQualifier.empty() ? rule.qualifier : std::string(sourceQualifier);
    if (InModes(mode, {kRuleDlgNewRule, kRuleDlgEditRule, kRuleDlgSetDelimiter})) {
        fields.skipTop = rule.skipTop;
        fields.skipBottom = rule.skipBottom;
    }
    if (InModes(mode, {kRuleDlgNewRule, kRuleDlgEditRule})) {
        // "*" is shown as an empty edit; CheckRuleFields turns an empty mask back into "*".
        fields.fileMask = rule.fileMask == "*" ? std::string() : rule.fileMask;
    }
}

RuleDlgOpening RuleDlgOpeningFor(const ParsingRuleFields& fields)
{
    RuleDlgOpening opening;
    opening.kinds = SplitKinds();
    opening.qualifiers = {"\"", "'", kNoQualifier};
    // An empty qualifier is the rule form's "no qualifier".
    opening.qualifierToSelect = fields.qualifier.empty() ? std::string(kNoQualifier) : fields.qualifier;
    // With no kind chosen yet, modes 5, 6, 8 and the default case select the character-delimited
    // entry.
    const std::string kindOrDefault = fields.kindName.empty() ? std::string(kTypeNameCharDelimited) : fields.kindName;
    switch (fields.mode) {
    case kRuleDlgNewRule:
        opening.caption = "New Delimitation Rule";
        opening.kindToSelect = kTypeNameCharDelimited;
        opening.qualifierToSelect = kNoQualifier;
        break;
    case kRuleDlgEditRule:
        opening.caption = "Edit Delimitation Rule";
        // The kind list is disabled, so an edited rule keeps its kind.
        opening.kindListEnabled = false;
        opening.kindToSelect = fields.kindName;
        break;
    case kRuleDlgSplitColumn:
    case kRuleDlgJoinColumns:
        opening.caption = fields.mode == kRuleDlgSplitColumn ? "Split Column" : "Join Columns";
        // Column operations replace the split kinds with the "some" entries; only Split adds
        // widths, so Join's list has two entries.
        opening.kinds = {kKindSomeCharacter, kKindSomeText};
        if (fields.mode == kRuleDlgSplitColumn) {
            opening.kinds.push_back(kKindSomeWidths);
        }
        opening.kindToSelect = kKindSomeCharacter;
        opening.qualifierToSelect = kNoQualifier;
        break;
    case kRuleDlgSetDelimiter:
        opening.caption = "Set Delimiter";
        opening.kinds.push_back(kKindAutoAssign);
        opening.kinds.push_back(kKindShowAsIs);
        opening.kindToSelect = kindOrDefault;
        break;
    case kRuleDlgJoinFiles:
        opening.caption = "Set Delimitation Rule";
        opening.kinds.push_back(kTypeNameNotDelimited);
        opening.kindToSelect = kindOrDefault;
        break;
    case kRuleDlgConvert: {
        opening.caption = "Set Delimitation Rule";
        opening.kindToSelect = kindOrDefault;
        // A converted file keeps its source's quoting: the other quote character cannot be chosen.
        const char* removed = fields.sourceQualifier == "\"" ? "'" : fields.sourceQualifier == "'" ? "\"" : nullptr;
        if (removed != nullptr) {
            std::erase(opening.qualifiers, std::string(removed));
        }
        break;
    }
    case kRuleDlgSaveAs:
        opening.caption = "Save As Delimitation Rule";
        // Save As lists only the kind the fields already hold.
        opening.kinds = {fields.kindName};
        opening.kindToSelect = fields.kindName;
        break;
    default:
        opening.caption = "Delimitation Rule Properties";
        opening.kindToSelect = kindOrDefault;
        break;
    }
    return opening;
}

int SelectListEntry(const std::vector<std::string>& entries, std::string_view text)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        // An entry shorter than the text cannot start with it, and this check also keeps entry[k]
        // in range. For example, "some t" skips "some character" and matches "some text". An empty
        // text matches the first entry.
        if (entry.size() < text.size()) {
            continue;
        }
        bool match = true;
        for (size_t k = 0; k < text.size() && match; ++k) {
            match = LowerAscii(entry[k]) == LowerAscii(text[k]);
        }
        if (match) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

RuleKindLayout RuleKindLayoutFor(int mode, std::string_view entry)
{
    RuleKindLayout layout;
    // Exact text match here, unlike the prefix match of SelectListEntry.
    const auto* const row = std::find_if(kKindRows.begin(), kKindRows.end(),
                                         [&](const KindRow& r) { return entry == r.entry; });
    if (row == kKindRows.end()) {
        return layout;
    }
    layout.known = true;
    layout.description = row->description;
    layout.delimiterLabel = row->delimiterLabel != nullptr ? row->delimiterLabel : "";
    layout.separatorBoxes = row->boxes;
    layout.separatorEdit = row->edit;
    layout.widthHint = row->widths;
    layout.widths = row->widths;
    layout.consecutive = Shown(row->consecutiveAndQualifier, mode);
    // The qualifier group is shown exactly when the consecutive group is, from the same table
    // column.
    layout.qualifier = layout.consecutive;
    layout.rowsToSkip = Shown(row->rowsToSkip, mode);
    layout.fileMask = Shown(row->mask, mode);
    if (row->columnKind) {
        // The "some" entries relabel the kind list: "Join with:" in mode 4 and "Split on:"
        // otherwise. The widths entry always reads "Split on:" and gets the two-width example, and
        // only Split lists it.
        layout.typeLabel = mode == kRuleDlgJoinColumns ? "Join with:" : "Split on:";
        if (row->widths) {
            layout.typeLabel = "Split on:";
            layout.widthHintText = "(Use commas as separators, example: 10,50)";
        }
    }
    return layout;
}

SeparatorBoxes SeparatorBoxesFor(std::string_view kindName, std::string_view separator)
{
    SeparatorBoxes boxes;
    if (kindName != kTypeNameCharDelimited) {
        return boxes;
    }
    // Tokens are removed from a copy, so whatever is left over becomes the other character.
    std::string rest(separator);
    const auto take = [&rest](std::string_view token) {
        if (rest.find(token) == std::string::npos) {
            return false;
        }
        rest = ReplaceAll(rest, token, "");
        return true;
    };
    // "<tab>" and "<space>" are taken out before ",", and every comma is removed. For example,
    // "<tab>,;" sets Tab and Comma and leaves ";" as the other character.
    boxes.tab = take("<tab>");
    boxes.space = take("<space>");
    boxes.comma = take(",");
    if (!rest.empty()) {
        boxes.other = true;
        boxes.otherChar = rest;
    }
    return boxes;
}

bool ClickSeparatorBox(SeparatorBoxes& boxes, int controlId)
{
    // Other excludes the three fixed boxes. Its character is kept only while Other stays checked,
    // and the result enables its edit.
    if (controlId == kRuleCtlOther) {
        boxes.tab = boxes.comma = boxes.space = false;
        if (!boxes.other) {
            boxes.otherChar.clear();
        }
        return boxes.other;
    }
    // After a click on Tab, Comma or Space, at most that box stays set, as the click left it.
    // Other and its character are cleared, and false disables the other-character edit.
    const SeparatorBoxes before = boxes;
    boxes = SeparatorBoxes();
    boxes.tab = controlId == kRuleCtlTab && before.tab;
    boxes.comma = controlId == kRuleCtlComma && before.comma;
    boxes.space = controlId == kRuleCtlSpace && before.space;
    return false;
}

std::string SeparatorFromBoxes(const SeparatorBoxes& boxes)
{
    std::string separator;
    // The order is always tab, comma, space, other: Tab and Comma set with Other ";" give
    // "<tab>,;".
    if (boxes.tab) {
        separator += "<tab>";
    }
    if (boxes.comma) {
        separator += ",";
    }
    if (boxes.space) {
        separator += "<space>";
    }
    if (boxes.other) {
        separator += boxes.otherChar;
    }
    return separator;
}

std::optional<int> IsValidWidthList(std::string_view text)
{
    // The empty list is valid with 0 columns, so the total-columns label reads 0 while the edit is
    // blank.
    if (text.empty()) {
        return 0;
    }
    // Widths are whole decimal numbers of at least 1 that a rule can hold: the rule's own reader decides,
    // so a list this dialog accepts never turns the rule into a not-split one.
    std::vector<uint32_t> widths;
    if (!ParseWidthList(text, widths)) {
        return std::nullopt;
    }
    // This count feeds both the total-columns label and the two-width check of Split in
    // CheckRuleFields.
    return static_cast<int>(widths.size());
}

std::optional<std::string> TotalColumnsText(std::string_view text)
{
    const std::optional<int> count = IsValidWidthList(text);
    // An invalid list gives nothing, so the form leaves the label showing its last count.
    if (!count.has_value()) {
        return std::nullopt;
    }
    return FormatStd("Total columns specified:  %d", *count);
}

bool SaveRuleFields(ParsingRuleFields& fields, platform::MessageBoxService& messages, int& focusId)
{
    if (IsCharacterKind(fields.kindName)) {
        // The boxes decide a character separator; whatever the form copied into separator is
        // overwritten.
        fields.separator = SeparatorFromBoxes(fields.boxes);
    } else if (IsWidthsKind(fields.kindName)) {
        // Trimmed before the check and compacted after it, so a list that passes is stored without
        // any blanks.
        fields.separator = TrimString(fields.separator, kWhiteSpace);
        if (!IsValidWidthList(fields.separator).has_value()) {
            return Fail(messages, "Invalid list of fixed column widths specified.", kRuleCtlSeparatorText, focusId);
        }
        fields.separator = RemoveWhiteSpace(fields.separator);
    }
    if (InModes(fields.mode, {kRuleDlgSplitColumn, kRuleDlgJoinColumns})) {
        // The "some" entries exist only in the dialog. Renaming them lets CheckRuleFields compare
        // against the split kinds' names.
        if (fields.kindName == kKindSomeCharacter) {
            fields.kindName = kTypeNameCharDelimited;
        } else if (fields.kindName == kKindSomeText) {
            fields.kindName = kTypeNameTextDelimited;
        } else if (fields.kindName == kKindSomeWidths) {
            fields.kindName = kTypeNameFixedWidths;
        }
    }
    fields.fileMask = TrimString(fields.fileMask, kWhiteSpace);
    return true;
}

bool CheckRuleFields(ParsingRuleFields& fields, platform::MessageBoxService& messages, int& focusId)
{
    const int mode = fields.mode;
    if (fields.kindName == kTypeNameCharDelimited) {
        // Join Columns may leave the separator empty, and then the two texts are joined with
        // nothing between them. Every other mode needs one.
        if (fields.separator.empty() && mode != kRuleDlgJoinColumns) {
            return Fail(messages, mode == kRuleDlgSplitColumn ? "Character not specified." : "Delimiter not specified.",
                        kRuleCtlComma, focusId);
        }
        // A space or comma typed into Other is refused, and the message points to the matching
        // box.
        if (fields.boxes.other && (fields.boxes.otherChar == " " || fields.boxes.otherChar == ",")) {
            return Fail(messages, "Please use checkboxes for delimiters such as comma and space, not \"Other\"",
                        kRuleCtlOtherChar, focusId);
        }
    } else if (fields.kindName == kTypeNameTextDelimited) {
        fields.separator = TrimString(fields.separator, kWhiteSpace);
        if (fields.separator.empty() && mode != kRuleDlgJoinColumns) {
            return Fail(messages,
                        mode == kRuleDlgSplitColumn ? "Text not specified." : "Delimiting text not specified.",
                        kRuleCtlSeparatorText, focusId);
        }
    } else if (fields.kindName == kTypeNameFixedWidths) {
        fields.separator = TrimString(fields.separator, kWhiteSpace);
        if (fields.separator.empty()) {
            return Fail(messages, "Fixed column widths not specified.", kRuleCtlSeparatorText, focusId);
        }
        // value_or(0) makes an unparsable list fail here too. For example, "10,50,5" counts 3 and
        // is refused in Split Column.
        if (mode == kRuleDlgSplitColumn && IsValidWidthList(fields.separator).value_or(0) != 2) {
            return Fail(messages,
                        "Split column splits the selected column into two columns, therefore please enter two "
                        "column widths.",
                        kRuleCtlSeparatorText, focusId);
        }
    }
    // The qualifier may not appear inside the separator: with qualifier "'", a delimiting text
    // such as "';" is refused. An empty qualifier and the no-qualifier entry are exempt.
    if (!fields.qualifier.empty() && fields.qualifier != kNoQualifier &&
        fields.separator.find(fields.qualifier) != std::string::npos) {
        return Fail(messages, "Text qualifier found within the delimitation rule.", kRuleCtlQualifier, focusId);
    }
    fields.fileMask = TrimString(fields.fileMask, kWhiteSpace);
    // The rule string form the settings keep separates its parts with ':' and ends the mask at a blank:
    // a mask holding either would be read back as another rule.
    if (InModes(mode, {kRuleDlgNewRule, kRuleDlgEditRule}) &&
        fields.fileMask.find_first_of(std::string(":") + kWhiteSpace) != std::string::npos) {
        return Fail(messages, "The file mask cannot contain a colon (:) or blanks.", kRuleCtlFileMask, focusId);
    }
    // Whatever the mode, an empty mask ends up as "*", which SetRuleFields shows as empty.
    if (fields.fileMask.empty()) {
        fields.fileMask = "*";
    }
    return true;
}

std::map<int, std::string> RuleDlgHelpTopics()
{
    std::map<int, std::string> topics = {
        {kRuleCtlKind, "VantrelRuleDlg_Rule_type"},
        {kRuleCtlSeparatorText, "VantrelRuleDlg_Enter_rule"},
        {kRuleCtlConsecutive, "VantrelRuleDlg_Consecutive_as_one"},
        {kRuleCtlQualifier, "VantrelRuleDlg_Text_qualifier"},
        {kRuleCtlTotalColumns, "VantrelRuleDlg_Total_columns"},
        {kRuleCtlSkipTop, "VantrelRuleDlg_Rows_to_skip"},
        {kRuleCtlSkipBottom, "VantrelRuleDlg_Rows_to_skip"},
        {kRuleCtlFileMask, "VantrelRuleDlg_File_mask"},
    };
    // The four boxes and the other-character edit share one topic.
    for (const int id : {kRuleCtlTab, kRuleCtlComma, kRuleCtlSpace, kRuleCtlOther, kRuleCtlOtherChar}) {
        topics[id] = "VantrelRuleDlg_Character_delimited";
    }
    return topics;
}

CParsingRule RuleFromFields(const ParsingRuleFields& fields)
{
    // Always built enabled; the fields carry no enabled flag.
    return CParsingRule(true, fields.kindName, fields.separator, fields.fileMask, fields.consecutive, fields.qualifier,
                        fields.skipTop, fields.skipBottom);
}

ParsingRuleFields ColumnOpRuleFields(bool split)
{
    ParsingRuleFields fields;
    // Only the mode is set and every other field keeps its default. RuleDlgOpeningFor then selects
    // "some character" with no qualifier.
    fields.mode = split ? kRuleDlgSplitColumn : kRuleDlgJoinColumns;
    return fields;
}

CParsingRule ColumnOpRuleFromFields(const ParsingRuleFields& fields)
{
    // Only the kind and separator are passed on; the fields' consecutive flag, qualifier, skips
    // and mask are not.
    return MakeColumnOpRule(fields.kindName, fields.separator);
}
