// The convert dialog's checks.
#include "dialogs/convert_dlg_checks.h"

#include "dialogs/parsing_rule_checks.h"
#include "dialogs/result_file_names.h"
#include "engine/common/string_utils.h"
#include "engine/open_scan/parsing_rule.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"

namespace {

// These names are both the list's texts and the keys LineEndingBytes understands. A file whose
// line ending is "Mixed" matches none of them, so all three are offered for it.
constexpr const char* kWindows = "Windows (CRLF)";
constexpr const char* kUnix = "Unix/Linux (LF)";
constexpr const char* kOther = "Other (CR)";

// Shows `message` if one is given, records the control to focus and returns false, so each check
// can end with a single return. A null message leaves any report to the check that failed.
bool Fail(platform::MessageBoxService& messages, const char* message, int control, int* focus)
{
    if (message != nullptr) {
        messages.MessageBox(message, platform::MB_OK);
    }
    if (focus != nullptr) {
        *focus = control;
    }
    return false;
}

}  // namespace

// Keeps the fixed order Windows, Unix, Other and drops only the name equal to `current`. For
// example, a Unix file is offered Windows and Other.
std::vector<std::string> ConvertLineEndingChoices(const std::string& current)
{
    std::vector<std::string> choices;
    for (const char* name : {kWindows, kUnix, kOther}) {
        if (current != name) {
            choices.emplace_back(name);
        }
    }
    return choices;
}

// Matches the list text exactly and is case-sensitive. Any other text, such as "Mixed", gives an
// empty string.
std::string LineEndingBytes(const std::string& name)
{
    if (name == kWindows) {
        return "\r\n";
    }
    if (name == kUnix) {
        return "\n";
    }
    if (name == kOther) {
        return "\r";
    }
    return {};
}

CParsingRule BuildConvertRule(const std::string& typeName, const std::string& delimiter, int32_t consecutive,
                              const std::string& qualifier)
{
    // The rule's type comes from the type name, and that type decides whether the separator
    // options apply. A rule of any other type ignores `consecutive` and `qualifier` and keeps
    // kNoQualifier.
    CParsingRule rule(true, typeName, delimiter, "*", 0, kNoQualifier, 0, 0);
    if (rule.type == kRuleCharDelimited || rule.type == kRuleTextDelimited) {
        rule.consecutive = consecutive;
        rule.SetTextQualifier(qualifier);
    }
    return rule;
}

CParsingRule ConvertRuleFromFields(const ParsingRuleFields& fields)
{
    // An empty kind name means no kind was chosen in the rule dialog; it is replaced by
    // kTypeNameNotDelimited.
    const std::string kind = fields.kindName.empty() ? std::string(kTypeNameNotDelimited) : fields.kindName;
    return BuildConvertRule(kind, fields.separator, fields.consecutive, fields.qualifier);
}

bool CheckConvertDialog(ConvertDialogFields& fields, const CParsingRule& currentRule, CFileExtractInfo& request,
                        platform::MessageBoxService& messages, int* focus)
{
    // Cleared first, so a caller sees 0 on success and a control id only after a failed check.
    if (focus != nullptr) {
        *focus = 0;
    }
    // The first failing check wins, so "no change" is reported before the more specific complaints
    // about a checked box with nothing chosen.
    if (fields.newRuleText.empty() && fields.lineEndingChoice.empty()) {
        return Fail(messages, kConvertNoChange, kConvertNewRuleEdit, focus);
    }
    if (fields.changeRule && fields.newRuleText.empty()) {
        return Fail(messages, kConvertRuleNotChosen, kConvertNewRuleEdit, focus);
    }
    // request.rule holds the rule already picked through the rule choice; it is compared with the
    // file's current rule.
    if (!fields.newRuleText.empty() && request.rule == currentRule) {
        return Fail(messages, kConvertSameRule, kConvertNewRuleEdit, focus);
    }
    // A fixed-width rule needs one width per selected column. If the ranges count 3 and 1 columns,
    // the rule must have exactly 4 widths. The sum is kept in 64 bits.
    if (request.rule.type == kRuleFixedWidths) {
        int64_t columns = 0;
        for (const IntRange& range : request.columnRanges) {
            columns += RangeCount(range);
        }
        if (static_cast<int64_t>(request.rule.widths.size()) != columns) {
            return Fail(messages, kConvertWidthsMismatch, kConvertNewRuleEdit, focus);
        }
    }
    if (fields.changeLineEnding && fields.lineEndingChoice.empty()) {
        return Fail(messages, kConvertLineEndingNotChosen, kConvertLineEndingList, focus);
    }
    if (!CheckResultFileName(fields.resultName, request.sourcePath, messages)) {
        // No message is passed here; only the focus moves to the result field.
        return Fail(messages, nullptr, kConvertResultEdit, focus);
    }
    // The request is written only after every check has passed, so a refused OK leaves its line
    // ending and result path as they were.
    if (!fields.lineEndingChoice.empty()) {
        request.lineEnding = LineEndingBytes(fields.lineEndingChoice);
    }
    request.resultPath = fields.resultName;
    return true;
}
