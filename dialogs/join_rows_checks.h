// The checks of the Join Matching Rows of Two Files dialog, without Qt: the match-column lists of both
// files, whether the two files are split in a way that can be joined, and the request OK fills.
//
// UI thread. Files are named by their full paths; the documents themselves are looked up again by the
// command after the dialog, since one may close while it is open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/file_base_checks.h"
#include "engine/open_scan/parsing_rule.h"

struct FileInnerJoinInfo;

namespace platform {
class MessageBoxService;
}

// Control ids of the dialog.
inline constexpr int kJoinRowsAList = 1323;
inline constexpr int kJoinRowsBList = 1324;
inline constexpr int kJoinRowsAHeader = 1325;
inline constexpr int kJoinRowsBHeader = 1326;
inline constexpr int kJoinRowsAColumns = 1318;
inline constexpr int kJoinRowsBColumns = 1319;
inline constexpr int kJoinRowsAUnmatched = 1369;
inline constexpr int kJoinRowsBUnmatched = 1370;
inline constexpr int kJoinRowsADuplicates = 1229;
inline constexpr int kJoinRowsBDuplicates = 1330;
inline constexpr int kJoinRowsMatchCase = 1321;
inline constexpr int kJoinRowsResultEdit = 1322;
inline constexpr int kJoinRowsBrowse = 1095;
inline constexpr int kJoinRowsAHelp = 1397;
inline constexpr int kJoinRowsBHelp = 1398;

inline constexpr const char* kJoinRowsCaption = "Join Matching Rows of Two Files";

// An offered document as the dialog sees it (taken while it was loaded, saved and idle).
struct JoinRowsDocument {
    std::string path;   // full path: what OK checks and the command looks up again
    std::string title;  // shown in the lists
    int32_t rows = 0;
    int32_t columns = 0;
    CParsingRule rule;
    std::vector<int32_t> fixedWidths;  // fixed-width rules: the width of each grid column (index 0 is column 1)
};

struct JoinRowsFields {
    int fileA = -1;  // index into the documents, -1 for none
    int fileB = -1;
    std::string columnsA;
    std::string columnsB;
    // The column of the list item the user picked while the combo still shows that item's text (its
    // name may hold blanks, quotes or commas that a typed list would split); 0 for typed text.
    int32_t pickedA = 0;
    int32_t pickedB = 0;
    bool headerA = false;
    bool headerB = false;
    bool unmatchedA = false;
    bool unmatchedB = false;
    bool matchCase = true;
    std::string resultName;
};

// The columns of one file's match list: the picked item's column, else the typed list checked by
// CheckMatchColumnList. False after its message.
bool JoinMatchColumns(const std::string& text, int32_t picked, const ColumnNameMap& names, int32_t columnCount,
                      std::vector<int32_t>& columns, platform::MessageBoxService& messages);

// Whether the two files are split so that their rows can be joined on these paired columns: "" when
// they can, otherwise the message. Separators (characters or a text): the rules' descriptions must be
// equal. Fixed widths: each pair of match columns must have the same width.
std::string CheckJoinRowsRules(const JoinRowsDocument& a, const JoinRowsDocument& b,
                               const std::vector<int32_t>& columnsA, const std::vector<int32_t>& columnsB);

// OK: the checks in their order (files chosen and different, both match lists, equal list lengths, the
// rules, the result name, which may be completed), then the request is reset and filled (the documents'
// pointers are left for the command). False after a message, with the control to focus in *focus (0:
// leave it).
bool CheckJoinRowsDialog(JoinRowsFields& fields, const std::vector<JoinRowsDocument>& documents,
                         const ColumnNameMap& namesA, const ColumnNameMap& namesB, FileInnerJoinInfo& request,
                         platform::MessageBoxService& messages, int* focus = nullptr);
