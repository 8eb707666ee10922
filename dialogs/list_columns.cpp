// Parsing of the report lists' column layout texts, and the dialogs' string table.
#include "dialogs/list_columns.h"

#include <algorithm>
#include <charconv>

namespace {

int ReadWidth(std::string_view token)
{
    int value = 0;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // from_chars does not accept '+' for integers, so it is skipped here: "+80" reads 80.
    if (first != last && *first == '+') {
        ++first;
    }
    // "12px" reads 12, "-1" reads -1, and "abc" reads 0.
    std::from_chars(first, last, value);  // leading number only; no number leaves 0
    return value;
}

}  // namespace

std::vector<ListColumnLayout> ParseListColumns(std::string_view text, int controlWidth)
{
    std::vector<std::string_view> tokens;
    size_t start = 0;
    // Runs one past the end so the last token is closed; "a@@b" yields "a" and "b" with no empty
    // token.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '@' || text[i] == '_') {
            if (i > start) {
                tokens.push_back(text.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    const bool shared = text.find("@-1") != std::string_view::npos;
    // For "A@-1_B@-1_EOL@0" there are three '@', so two columns; a 500-pixel control gives each
    // (500-25)/2 = 237.
    const long columns = static_cast<long>(std::count(text.begin(), text.end(), '@')) - 1;
    const int sharedWidth = shared && columns >= 1 ? static_cast<int>((controlWidth - 25) / columns) : 0;

    std::vector<ListColumnLayout> result;
    // Tokens come in heading/width pairs; a heading with no width after it gets 0.
    for (size_t i = 0; i < tokens.size(); i += 2) {
        if (tokens[i] == "EOL") {
            break;
        }
        ListColumnLayout column;
        column.heading = std::string(tokens[i]);
        const int own = i + 1 < tokens.size() ? ReadWidth(tokens[i + 1]) : 0;
        column.width = shared && columns >= 1 ? sharedWidth : own;
        result.push_back(std::move(column));
    }
    return result;
}

const char* LoadDialogString(int id)
{
    switch (id) {
    case IDS_RULE_LIST_COLUMNS:
        return "Rule type@140_Delimiter@120_Consecutive@80_Text qualifier@80_Rows to skip@95_File mask@95_EOL@0";
    case IDS_JOIN_FILE_LIST_COLUMNS:
        return "Files to join (in order as listed)@515_EOL@0";
    case IDS_UNKNOWN_SYNTAX:
        return "Error; unknown or incorrect syntax used.";
    default:
        return nullptr;
    }
}
