// The tokenizer's flat view of a parsing rule.
#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/tokenizer.h"

char QuoteCharOf(const CParsingRule& rule)
{
    if (rule.type != kRuleCharDelimited && rule.type != kRuleTextDelimited) {
        return 0;
    }
    if (rule.qualifier.empty() || rule.qualifier == kNoQualifier) {
        return 0;
    }
    return rule.qualifier[0];
}

TokenizerRule MakeTokenizerRule(const CParsingRule& rule)
{
    switch (rule.type) {
    case kRuleCharDelimited:
    case kRuleTextDelimited:
        // An empty separator gives a rule that does not split (it could never step past a field).
        return TokenizerRule::Separated(rule.type, rule.GetSeparator(), QuoteCharOf(rule), rule.consecutive != 0);
    case kRuleFixedWidths:
        return TokenizerRule::FixedWidths(rule.widths);
    default:
        return TokenizerRule::NotSplit();
    }
}
