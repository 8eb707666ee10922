// Replace acts only while the pane still shows, selected, what the search found.
#include <gtest/gtest.h>

#include "engine/in_grid/replace_candidate.h"

namespace {

TEST(ReplaceCandidate, EditedPaneTextIsNeverReplaced)
{
    struct Case {
        const char* text;
        size_t start;
        size_t end;
        ReplaceMatchRule rule;
        bool matches;
    };
    ReplaceMatchRule plain;
    plain.findText = "abc";
    ReplaceMatchRule anyCase = plain;
    anyCase.ignoreCase = true;
    ReplaceMatchRule wild;
    wild.useWildcards = true;
    wild.matchLength = 3;
    ReplaceMatchRule empties;
    empties.searchKind = 2;
    const Case cases[] = {
        {"xxabcxx", 2, 5, plain, true},  {"xxabdxx", 2, 5, plain, false},  // the user changed the found text
        {"xxabcxx", 2, 4, plain, false},                                   // the selection no longer covers it
        {"xxABCxx", 2, 5, plain, false}, {"xxABCxx", 2, 5, anyCase, true},
        {"abc", 0, 3, plain, true},   // the whole text selected
        {"abc", 0, 0, plain, false},  // nothing selected
        {"", 0, 0, plain, false},        {"xx?#!xx", 2, 5, wild, true},
        {"xx?#xx", 2, 4, wild, false},   {"", 0, 0, empties, true},  // the found empty cell is still empty
        {"late", 0, 0, empties, false},                              // text typed into the found empty cell
    };
    for (const Case& c : cases) {
        const ReplaceCandidate candidate{c.text, c.start, c.end};
        EXPECT_EQ(ReplaceCandidateMatches(candidate, c.rule), c.matches) << c.text << " " << c.start << ".." << c.end;
    }
}

}  // namespace
