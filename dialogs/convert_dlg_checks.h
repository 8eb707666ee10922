// The checks of the convert dialog: the offered line endings, the new rule built from the rule dialog's
// answer and the OK checks that fill the convert request.
//
// Free of widgets; UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFileExtractInfo;
class CParsingRule;
struct ParsingRuleFields;

namespace platform {
class MessageBoxService;
}

// Control ids the convert dialog's checks move the focus to.
inline constexpr int kConvertNewRuleEdit = 1092;
inline constexpr int kConvertLineEndingList = 1328;
inline constexpr int kConvertResultEdit = 1094;

inline constexpr const char* kConvertNoChange = "No change specified, please try again.";
inline constexpr const char* kConvertRuleNotChosen =
    "You have indicated that you wish to change the delimitation rule, please select the new rule or uncheck the "
    "corresponding checkbox.";
inline constexpr const char* kConvertSameRule = "Please select a delimitation rule different than the current rule.";
inline constexpr const char* kConvertWidthsMismatch =
    "The selected delimitation rule does not match the number of columns in the file.";
inline constexpr const char* kConvertLineEndingNotChosen =
    "You have indicated that you wish to change the line ending, please select the new line ending or uncheck the "
    "corresponding checkbox.";

// The line endings the list offers for a file whose line ending is `current` (all three for "Mixed").
std::vector<std::string> ConvertLineEndingChoices(const std::string& current);
// The bytes of a line ending's name: CR LF, LF or CR; empty for any other text.
std::string LineEndingBytes(const std::string& name);

// The new rule of the rule dialog's answer: enabled, mask "*", nothing skipped; for a separator rule the
// consecutive flag and the qualifier as chosen, otherwise no qualifier.
CParsingRule BuildConvertRule(const std::string& typeName, const std::string& delimiter, int32_t consecutive,
                              const std::string& qualifier);

// The new rule of an accepted parsing-rule dialog in its convert mode: BuildConvertRule of its kind,
// separator, consecutive flag and qualifier; no kind chosen gives a rule that is not split.
CParsingRule ConvertRuleFromFields(const ParsingRuleFields& fields);

struct ConvertDialogFields {
    bool changeRule = false;        // box 1331
    std::string newRuleText;        // edit 1092: the chosen rule's description, empty while none
    bool changeLineEnding = false;  // box 1332
    std::string lineEndingChoice;   // list 1328's selected text, empty for no selection
    std::string resultName;         // edit 1094
};

// OK: the checks in their order; on success the request's line ending and result path are set (its
// output rule was set by the rule choice). False after a message, with the control to focus in *focus.
bool CheckConvertDialog(ConvertDialogFields& fields, const CParsingRule& currentRule, CFileExtractInfo& request,
                        platform::MessageBoxService& messages, int* focus = nullptr);
