// What the parsing-rule dialog decides without widgets: its fields, how a rule fills them by mode, what
// each mode offers at opening, which controls each kind shows, the separator boxes, the width list and
// the checks of OK. The Qt form (dialogs/parsing_rule_dlg.h) only mirrors these. UI thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/open_scan/parsing_rule.h"

namespace platform {
class MessageBoxService;
}

// Who opens the dialog; the stored values of the dialog's mode.
enum RuleDlgMode : int {
    kRuleDlgNone = 0,
    kRuleDlgNewRule = 1,       // Add in the settings' rule list
    kRuleDlgEditRule = 2,      // Edit in the settings' rule list
    kRuleDlgSplitColumn = 3,   // separator for Split Column
    kRuleDlgJoinColumns = 4,   // separator for Join Columns
    kRuleDlgSetDelimiter = 5,  // the open document's rule
    kRuleDlgJoinFiles = 6,     // the rule of the files to join
    kRuleDlgConvert = 8,       // the rule of a converted file
    kRuleDlgSaveAs = 9,        // the separator of a file written by Save As
};

// Kind list entries beyond the three split kinds of CParsingRule.
inline constexpr const char* kKindAutoAssign = "Auto assign";
inline constexpr const char* kKindShowAsIs = "Not delimited (show file as is)";
inline constexpr const char* kKindSomeCharacter = "some character";
inline constexpr const char* kKindSomeText = "some text";
inline constexpr const char* kKindSomeWidths = "some fixed widths";

// Control ids of the dialog that checks and tables name.
inline constexpr int kRuleCtlTypeLabel = 1408;
inline constexpr int kRuleCtlKind = 1002;
inline constexpr int kRuleCtlDescription = 1003;
inline constexpr int kRuleCtlDelimiterLabel = 1004;
inline constexpr int kRuleCtlSeparatorText = 1005;
inline constexpr int kRuleCtlTab = 1006;
inline constexpr int kRuleCtlComma = 1007;
inline constexpr int kRuleCtlSpace = 1008;
inline constexpr int kRuleCtlOther = 1009;
inline constexpr int kRuleCtlWidthHint = 1010;
inline constexpr int kRuleCtlOtherChar = 1011;
inline constexpr int kRuleCtlTotalColumns = 1012;
inline constexpr int kRuleCtlFileMask = 1013;
inline constexpr int kRuleCtlSkipTop = 1014;
inline constexpr int kRuleCtlSkipBottom = 1016;
inline constexpr int kRuleCtlConsecutive = 1018;
inline constexpr int kRuleCtlQualifier = 1020;

inline constexpr int kRuleSeparatorLimit = 1000;
inline constexpr int kRuleMaskLimit = 100;
inline constexpr int kRuleSkipMax = 100;

// The four separator check boxes and the other-character edit.
struct SeparatorBoxes {
    bool tab = false;
    bool comma = false;
    bool space = false;
    bool other = false;
    std::string otherChar;  // at most one character; empty whenever `other` is clear
};

// The dialog's fields; the result fields are read by the caller after OK.
struct ParsingRuleFields {
    int mode = kRuleDlgNone;
    std::string kindName;   // result: the chosen kind list entry (empty when none is chosen)
    std::string separator;  // result: separator tokens, separating text or widths "10,5,20"
    SeparatorBoxes boxes;
    int consecutive = 0;                         // result, 0/1
    std::string qualifier = kNoQualifier;        // result: "\"", "'" or "{none}"
    std::string sourceQualifier = kNoQualifier;  // the qualifier of the source file (mode 8)
    int skipTop = 0;                             // result, 0 to 100
    int skipBottom = 0;                          // result, 0 to 100
    std::string fileMask;                        // result: "*" for any file after OK
};

// Fills `fields` from `rule` according to `fields.mode` (set the mode first). A rule that is not split
// sets only the kind name ("Not delimited" in mode 6, else "Not delimited (show file as is)"). Otherwise
// the kind name, separator and qualifier always; the consecutive flag in modes 1, 2, 5 and 6 (else 0);
// the rows to skip in modes 1, 2 and 5; the mask in modes 1 and 2 ("*" shown empty). The source
// qualifier is `sourceQualifier` when not empty, else the rule's qualifier.
void SetRuleFields(ParsingRuleFields& fields, const CParsingRule& rule, std::string_view sourceQualifier);

// What the dialog offers when it opens in a mode.
struct RuleDlgOpening {
    std::string caption;
    std::vector<std::string> kinds;
    bool kindListEnabled = true;
    std::string kindToSelect;  // selected by prefix (SelectListEntry)
    std::vector<std::string> qualifiers;
    std::string qualifierToSelect;
};
RuleDlgOpening RuleDlgOpeningFor(const ParsingRuleFields& fields);

// The index of the first entry that begins with `text` (ASCII letters compared without case), or -1.
int SelectListEntry(const std::vector<std::string>& entries, std::string_view text);

// Which controls the dialog shows for a kind list entry in a mode, and the texts that change with it.
struct RuleKindLayout {
    bool known = false;  // false: no entry chosen; the dialog leaves its controls as they are
    std::string description;
    std::string typeLabel = "&Type:";  // label 1408
    std::string delimiterLabel;        // label 1004; empty: hidden
    bool separatorBoxes = false;       // 1006 to 1009 and 1011
    bool separatorEdit = false;        // 1005
    bool widthHint = false;            // 1010 and 1012
    std::string widthHintText = "(Use commas as separators, example: 10,50,5,200)";
    bool consecutive = false;  // 1018
    bool qualifier = false;    // 1019 and 1020
    bool rowsToSkip = false;   // 1203 to 1205 and 1014 to 1017
    bool fileMask = false;     // 1201, 1013 and 1202
    bool widths = false;       // the entry takes a width list
};
RuleKindLayout RuleKindLayoutFor(int mode, std::string_view entry);

// Loading a character rule's separator into the boxes: "<tab>", "<space>" and "," set their boxes and
// are removed; what is left sets "Other:" and becomes the other character. Other kinds set no box.
SeparatorBoxes SeparatorBoxesFor(std::string_view kindName, std::string_view separator);
// A click on one of the boxes (control 1006 to 1009) after the click toggled it: Tab, Comma and Space
// clear the other three and empty the other character; Other clears the first three and empties the
// character when it is now clear. True when the other-character edit is enabled afterwards.
bool ClickSeparatorBox(SeparatorBoxes& boxes, int controlId);
// The character separator the boxes stand for: "<tab>", ",", "<space>" and the other character, in
// this order, for each box set.
std::string SeparatorFromBoxes(const SeparatorBoxes& boxes);

// A list of column widths: items separated by commas, each trimmed of blanks, tabs, returns and line
// feeds, made of decimal digits only and at least 1, adding up to what a rule can hold. The empty text
// is a valid list with no items. Gives the number of items, or nothing when the list is not valid.
std::optional<int> IsValidWidthList(std::string_view text);
// "Total columns specified:  %d" for a valid list, nothing otherwise (the label keeps its text).
std::optional<std::string> TotalColumnsText(std::string_view text);

// Saving the controls into the fields, after the form copied the controls' values into `fields`
// (separator edit into `separator`, the boxes, the mask, the selected kind): rebuilds a character
// separator from the boxes, checks and compacts a width list ("Invalid list of fixed column widths
// specified."), turns the three "some" kinds into the split kinds' names in modes 3 and 4 and trims the
// mask. False with the message shown and `focusId` set when the fields cannot be taken.
bool SaveRuleFields(ParsingRuleFields& fields, platform::MessageBoxService& messages, int& focusId);

// The checks of OK on saved fields; the first that fails shows its message and gives false with the
// control to focus. On success the mask is "*" when it was empty.
bool CheckRuleFields(ParsingRuleFields& fields, platform::MessageBoxService& messages, int& focusId);

// Help topics of the dialog's controls; the dialog's own topic is "VantrelRuleDlg".
std::map<int, std::string> RuleDlgHelpTopics();

// The enabled rule every result field of an accepted dialog describes (modes 1 and 5).
CParsingRule RuleFromFields(const ParsingRuleFields& fields);

// The fields Split Column (`split`, mode 3) and Join Columns (mode 4) open the dialog with.
ParsingRuleFields ColumnOpRuleFields(bool split);
// The rule of a split or join from an accepted dialog in mode 3 or 4: the chosen kind with the separator
// text or widths, consecutive off, no qualifier, no rows skipped, mask "*". An empty join separator
// gives a rule without a separator, so the two texts are joined directly.
CParsingRule ColumnOpRuleFromFields(const ParsingRuleFields& fields);
