// The file types Save As offers for a document's rule, and the separator a chosen type stands for.
#pragma once

#include <optional>
#include <string>
#include <vector>

class CParsingRule;

// The type descriptions of the save dialog for a rule of this kind, the rule's own type first
// ("CSV Comma delimited (*.csv)", "Tab delimited (*.txt *.tsv *.tab)", ...; "Character delimited (;)
// (*.txt)" only for a separator without a type of its own); separator rules end with "Other... (*.*)",
// whose separator the user states in the parsing-rule dialog.
std::vector<std::string> SaveAsFilters(const CParsingRule& rule);

// What a chosen type means for a rule: the separator text it selects ("," "<tab>" "<space>" "|"), an
// empty text for the rule's own type (the separator stays), or nothing when the type does not fit the
// rule's kind (Save As then ends without a message).
std::optional<std::string> SeparatorOfSaveAsFilter(const CParsingRule& rule, const std::string& filter);

// The "Other..." type: the separator is asked for, not given by the type.
bool IsOtherSaveAsType(const std::string& filter);
