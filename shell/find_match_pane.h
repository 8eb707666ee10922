// Where a match the search found in a cell lies in the Edit Cell Content pane's text.
#pragma once

#include <cstddef>
#include <string_view>

// Character positions in the pane's text (UTF-16 units, as its text cursor counts), start <= end.
struct PaneTextRange {
    int start = 0;
    int end = 0;

    bool operator==(const PaneTextRange&) const = default;
};

// The pane positions of the bytes `offset` to `offset` + `length` of a cell's stored text (doubled
// qualifiers kept, as the search matched it). The pane shows the text with its qualifiers undoubled,
// decoded with the document's codec and with a CR LF as one break, so each end is the length of what
// the bytes before it become there. Ends past the text are taken at its end; an end inside a UTF-8
// sequence leaves that character out. `qualifier` 0: none.
PaneTextRange PaneRangeOfMatch(std::string_view stored, size_t offset, size_t length, char qualifier, bool utf8);
