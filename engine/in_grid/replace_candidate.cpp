// The check Replace makes before it touches the found cell.
#include "engine/in_grid/replace_candidate.h"

#include <algorithm>

namespace {

// Only A to Z are folded to lower case; every other byte, including any above 127, compares as it
// is.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool ReplaceCandidateMatches(const ReplaceCandidate& candidate, const ReplaceMatchRule& rule)
{
    const std::string& text = candidate.paneText;
    // A selection made backwards (end before start) is ordered first, and an end past the text is
    // clipped to its size.
    const size_t start = std::min(candidate.selectionStart, candidate.selectionEnd);
    const size_t end = std::min(std::max(candidate.selectionStart, candidate.selectionEnd), text.size());
    if (rule.searchKind == 1 && (text.empty() || start >= end)) {
        return false;
    }
    // With no selection the whole text is the candidate: for "abc" with selection 2..2, the part
    // is "abc".
    const std::string part = start < end ? text.substr(start, end - start) : text;
    if (rule.useWildcards) {
        // With wildcards only the length counts: a find that matched 5 bytes accepts any 5-byte
        // part.
        return part.size() == rule.matchLength;
    }
    if (part.size() != rule.findText.size()) {
        return false;
    }
    if (!rule.ignoreCase) {
        return part == rule.findText;
    }
    return std::equal(part.begin(), part.end(), rule.findText.begin(),
                      [](char a, char b) { return Lower(a) == Lower(b); });
}
