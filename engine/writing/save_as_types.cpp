// Save As's file types per rule kind.
#include "engine/writing/save_as_types.h"

#include "engine/open_scan/parsing_rule.h"

namespace {

// True when `text` begins with `prefix`. An empty prefix matches any text, and a text shorter than
// the prefix never matches.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

struct SeparatorType {
    const char* description;
    const char* separator;
};

// Types that name their separator. The separator strings are spelled as a rule's delimiter is,
// with "<tab>" and "<space>" standing for those characters.
constexpr SeparatorType kSeparatorTypes[] = {
    {"CSV Comma delimited (*.csv)", ","},
    {"Tab delimited (*.txt *.tsv *.tab)", "<tab>"},
    {"Space delimited (*.txt)", "<space>"},
    {"Pipe delimited (*.txt)", "|"},
};

}  // namespace

bool IsOtherSaveAsType(const std::string& filter)
{
    return StartsWith(filter, "Other...");
}

std::vector<std::string> SaveAsFilters(const CParsingRule& rule)
{
    // The rule's own type first: the file dialog proposes its extension.
    return FileDialogFilterToNameFilters(rule.GetFileDialogFilter(1));
}

std::optional<std::string> SeparatorOfSaveAsFilter(const CParsingRule& rule, const std::string& filter)
{
    switch (rule.type) {
    case kRuleCharDelimited:
        if (StartsWith(filter, "Character delimited (" + rule.delimiter + ")")) {
            return std::string();
        }
        for (const SeparatorType& type : kSeparatorTypes) {
            if (StartsWith(filter, type.description)) {
                // Picking the type of the separator the rule already has also yields empty text.
                // For example, with a rule delimiter of ",", "CSV Comma delimited" gives "" and
                // "Pipe delimited" gives "|".
                return rule.delimiter == type.separator ? std::string() : std::string(type.separator);
            }
        }
        // Any filter that matches none of these types falls through to nothing.
        return std::nullopt;
    case kRuleTextDelimited:
        // Other rule kinds accept only their own type, which keeps the separator.
        return StartsWith(filter, "Text delimited") ? std::optional<std::string>(std::string()) : std::nullopt;
    case kRuleFixedWidths:
        return StartsWith(filter, "Fixed Column Widths") ? std::optional<std::string>(std::string()) : std::nullopt;
    default:
        return StartsWith(filter, "Not delimited") ? std::optional<std::string>(std::string()) : std::nullopt;
    }
}
