// Placing a found match in the Edit Cell Content pane's text.
#include "shell/find_match_pane.h"

#include <algorithm>
#include <string>

#include "shell/cell_edit_pane.h"
#include "shell/grid_text.h"

namespace {

// The length in the pane of the text the bytes `prefix` stand for.
int PaneLength(std::string_view prefix, char qualifier, bool utf8, std::string& buffer)
{
    buffer.assign(prefix);
    const size_t length = qualifier != 0 ? UndoubleQualifier(buffer.data(), buffer.size(), qualifier) : buffer.size();
    // Cut short: a prefix ending inside a UTF-8 sequence does not count the character it cut.
    return static_cast<int>(CellTextToPane(DecodeCellBytes(buffer.data(), length, utf8, true)).size());
}

}  // namespace

PaneTextRange PaneRangeOfMatch(std::string_view stored, size_t offset, size_t length, char qualifier, bool utf8)
{
    const size_t begin = std::min(offset, stored.size());
    const size_t end = std::min(stored.size() - begin, length) + begin;
    std::string buffer;
    PaneTextRange range;
    range.start = PaneLength(stored.substr(0, begin), qualifier, utf8, buffer);
    range.end = std::max(range.start, PaneLength(stored.substr(0, end), qualifier, utf8, buffer));
    return range;
}
