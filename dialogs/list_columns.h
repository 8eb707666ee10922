// The column layout texts of the report lists ("heading@width_heading@width_EOL@0") and the
// string table that holds them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ListColumnLayout {
    std::string heading;
    int width = 0;  // pixels
};

// The columns of a column layout text up to the heading "EOL" (or the end). '@' and '_' both end a
// token and empty tokens are skipped; a width that is not a number reads as 0. When the text holds
// "@-1", every column gets (controlWidth - 25) / n pixels, n being the number of '@' less one.
std::vector<ListColumnLayout> ParseListColumns(std::string_view text, int controlWidth);

// Texts of the dialogs' string table by id; null for an unknown id.
const char* LoadDialogString(int id);

inline constexpr int IDS_RULE_LIST_COLUMNS = 62001;
inline constexpr int IDS_JOIN_FILE_LIST_COLUMNS = 62003;
inline constexpr int IDS_UNKNOWN_SYNTAX = 62016;
