// How one line of a data file is split into cells, with the rule's string and archive forms.
//
// A rule is a value: copy it freely; it may be read from any thread that holds its own copy.
//
// Every rule built or read through this class can split a line: a character- or text-separated rule
// always has a separator and a fixed-width rule always has at least one width, each a positive whole
// number, with offsets that fit in 32 bits. What would break that is handled as follows:
// - the rule string form (the settings) refuses such a rule: it reads as the disabled default rule,
//   so automatic detection never offers it;
// - the constructor from parts, SetDelimiter, NormalizeCharDelimiter, ParseFixedWidths and the archive
//   form turn it into a not-delimited rule (one cell per line), keeping the flag, the mask and the rows
//   to skip; a join of columns with an empty separator still joins the texts directly, since the
//   separator of a not-delimited rule is the empty text as well.
// Code that writes the public members directly must keep the same promise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

// The kinds of rule (`CParsingRule::type`).
inline constexpr int32_t kRuleNotDelimited = 0;
inline constexpr int32_t kRuleCharDelimited = 1;
inline constexpr int32_t kRuleTextDelimited = 2;
inline constexpr int32_t kRuleFixedWidths = 3;

// The stored kind names.
inline constexpr const char* kTypeNameNotDelimited = "Not delimited";
inline constexpr const char* kTypeNameCharDelimited = "Character delimited";
inline constexpr const char* kTypeNameTextDelimited = "Text delimited";
inline constexpr const char* kTypeNameFixedWidths = "Fixed column widths";

// The qualifier text of a rule without a text qualifier.
inline constexpr const char* kNoQualifier = "{none}";

// The longest file mask the rule string form reads; a longer mask is cut to this length.
inline constexpr size_t kMaxRuleMaskLength = 255;

// The widest line layout a fixed-width rule may describe (sum of its widths), in bytes.
inline constexpr uint32_t kMaxFixedLineWidth = 0x7FFFFFFFu;

// The ten rules the settings start with, in detection order, in the rule string form.
inline constexpr const char* kDefaultRuleStrings[10] = {
    "1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,",
    "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,",
    "1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:<tab>",
    "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:<tab>",
    "1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:|",
    "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:|",
    "1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:<space>",
    "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:<space>",
    "1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b::",
    "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b::",
};

class CParsingRule {
public:
    // The default rule: disabled, kind 0, empty name, delimiter and mask, qualifier "{none}".
    CParsingRule() = default;

    // A rule from its parts. The qualifier goes through SetTextQualifier and the mask through
    // SetFileMask (an empty mask becomes "*"); negative rows to skip count as 0. A separator rule
    // without a separator, or a fixed-width rule whose widths are not all positive whole numbers,
    // becomes a not-delimited rule.
    CParsingRule(bool enabledFlag, std::string_view typeNameText, std::string_view delimiterText,
                 std::string_view fileMaskText, int32_t consecutiveFlag, std::string_view qualifierText,
                 int32_t rowsToSkipTop, int32_t rowsToSkipBottom);

    // A rule from the rule string form. Never fails: a malformed text gives the default rule (disabled)
    // or the not-delimited rule (enabled, mask "*"). The empty text and "Not delimited" give the latter.
    explicit CParsingRule(std::string_view ruleString);

    CParsingRule(const CParsingRule&) = default;
    CParsingRule& operator=(const CParsingRule&) = default;
    CParsingRule(CParsingRule&&) noexcept = default;
    CParsingRule& operator=(CParsingRule&&) noexcept = default;

    // Compares every member except the derived widths and offsets; strings byte for byte.
    bool operator==(const CParsingRule& other) const;

    // Replaces the delimiter without re-parsing widths (call ParseFixedWidths after it for a kind-3
    // rule, or use SetFixedWidths). An empty delimiter on a separator rule makes it not delimited.
    void SetDelimiter(std::string_view text);
    // For a kind-3 rule whose `text` holds valid widths: sets the delimiter, re-parses and returns true.
    // Any other kind, or an invalid widths list, changes nothing and returns false.
    bool SetFixedWidths(std::string_view text);
    // The mask, or "*" for an empty text.
    void SetFileMask(std::string_view text);
    // "{none}", except for kinds 1 and 2 with a text other than "{none}", which is taken unchanged (an
    // empty text gives an empty qualifier, treated as none). Set the kind first.
    void SetTextQualifier(std::string_view text);
    // Derives `type` from `typeName`: the four names give 0 to 3, every other name 0.
    void UpdateTypeFromName();
    // Empties widths and offsets and, for a kind-3 rule, fills them from the delimiter. Returns false
    // when a kind-3 rule's list is empty or holds an item that is not a positive whole number, or the
    // widths add up to more than kMaxFixedLineWidth; the rule is then made not delimited.
    bool ParseFixedWidths();
    // Kind 1 only: a delimiter containing "<tab>" becomes "<tab>", else one containing "," becomes ",",
    // else one containing "<space>" becomes "<space>", else it is cut to its first character.
    void NormalizeCharDelimiter();

    // The text between two cells: the delimiter for kinds 1 and 2 ("<tab>" and "<space>" of kind 1
    // turned into a tab and a blank), empty for kinds 0 and 3.
    std::string GetSeparator() const;
    std::string GetTypeName() const;
    static std::string GetTypeName(int32_t kind);
    // "Type", "Delimiter", "Delimiting text" or "Widths" by kind.
    std::string GetSeparatorLabel() const;
    // For example "top 2, bottom 1"; empty when no rows are skipped.
    std::string GetRowsToSkipText() const;
    // A one-line summary for dialogs and messages.
    std::string GetDescription() const;
    // "TCDA1=Y|N,TXTQL=<qualifier>", the third part of the rule string form.
    std::string GetOptionsText() const;
    // The rule string form, "enabled:type name:options:mask <top>t,<bottom>b:delimiter".
    std::string ToRuleString() const;
    // The file-dialog filter list ("text|pattern|...||") for a file written under this rule: mode 0
    // the one matching entry, mode 1 the matching entry first and then the others; any other mode
    // gives "All Files (*.*)|*.*||".
    std::string GetFileDialogFilter(int mode) const;

    // The archive form: enabled flag, type name, delimiter, file mask, consecutive, qualifier,
    // rows to skip at the top and at the bottom.
    void Serialize(platform::ArchiveWriter& archive) const;
    // Reads the archive form. Returns false, leaving the rule unchanged and the reader failed, when the
    // archive is truncated or a count is negative.
    bool Deserialize(platform::ArchiveReader& archive);

    bool enabled = false;
    int32_t type = kRuleNotDelimited;
    std::string typeName;
    std::string delimiter;
    std::string fileMask;
    // Kind 3: the width of each column in bytes; empty for other kinds.
    std::vector<uint32_t> widths;
    // Kind 3: the 0-based start of each column within the line, then the total width (one entry more
    // than `widths`); empty for other kinds.
    std::vector<uint32_t> offsets;
    int32_t consecutive = 0;
    std::string qualifier = kNoQualifier;
    // Rows to skip; never negative.
    int32_t skipTop = 0;
    int32_t skipBottom = 0;

private:
    // Sets the not-delimited rule's kind fields; keeps the flag, the mask and the rows to skip.
    void MakeNotDelimited();
    // Turns a separator rule without a separator into a not-delimited rule.
    void DropEmptySeparator();
    // The rule string form's not-delimited rule: enabled, mask "*".
    void SetStringFormNotDelimited();
};

// Reads a list of column widths ("10, 5 ,20"): items separated by ",", each trimmed of " \t\r\n" and
// holding only decimal digits with a value above 0, and the sum at most kMaxFixedLineWidth. Fills
// `widths` and returns true, or returns false and leaves `widths` empty.
bool ParseWidthList(std::string_view text, std::vector<uint32_t>& widths);

// Converts a file-dialog filter list ("CSV Comma delimited (*.csv)|*.csv|...||") to the name-filter
// form of a file dialog: one "Description (pattern pattern)" entry per pair, where a trailing
// parenthesised part of the description is replaced by the pair's patterns separated by blanks.
// Reading stops at the first empty description.
std::vector<std::string> FileDialogFilterToNameFilters(std::string_view filter);
