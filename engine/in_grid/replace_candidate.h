// Whether the text selected in the Edit Cell Content pane is still the occurrence a search found, so that
// Replace never overwrites a cell the user has edited since.
#pragma once

#include <cstddef>
#include <string>

struct ReplaceCandidate {
    std::string paneText;       // the pane's whole text
    size_t selectionStart = 0;  // the pane's selection, in the same units as paneText (bytes)
    size_t selectionEnd = 0;
};

struct ReplaceMatchRule {
    int searchKind = 1;  // 1 a text or pattern; 2 empty cells
    std::string findText;
    bool ignoreCase = false;    // ASCII letters compared without case
    bool useWildcards = false;  // then only the length of the match is compared
    size_t matchLength = 0;
};

// The part of the pane's text that Replace would replace: the selection, or the whole text when the
// selection covers all of it. False (nothing to replace) when, for a text search, the text or the
// selection is empty, or when the candidate no longer matches what was found.
bool ReplaceCandidateMatches(const ReplaceCandidate& candidate, const ReplaceMatchRule& rule);
