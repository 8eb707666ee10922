// Parsing of the column and row range lists that the operation dialogs take as text ("1..3,7", "*", names).
//
// Everything here is free of widgets: the dialogs hand in their texts and a message-box service and get
// range pairs back, so the lists are tested without a window. UI thread only (messages are shown).
#pragma once

#include "engine/common/string_utils.h"

#include <cstdint>
#include <map>
#include <string>

namespace platform {
class MessageBoxService;
}

// Outcome of a filter-text check: ok, or the caret position (0 = before the first character) at fault.
struct FilterCheckResult {
    bool ok = true;
    int caret = 0;
    static FilterCheckResult Ok() { return {}; }
    static FilterCheckResult Error(size_t at) { return {false, static_cast<int>(at)}; }
};

// Header names of a source document: the text of each cell of row 1 mapped to its 1-based column number.
// Names compare byte by byte, case-sensitively; a name borne by several columns maps to the last of them.
using ColumnNameMap = std::map<std::string, int32_t>;

// How one dialog's list is parsed (see ParseRangeList).
struct RangeListSettings {
    int32_t maximum = 0;                   // the largest number an item may name (column or row count)
    bool columnList = false;               // header names resolved, blank items dropped
    bool allowReverse = false;             // a range such as 5..2 is kept as typed
    bool normalize = true;                 // blanks next to ',' and '.' removed first
    const char* overlapMessage = nullptr;  // repeats refused with this message; null: repeats allowed
    const char* orderMessage = nullptr;    // disorder refused with this message; null: any order
    const char* emptyMessage = nullptr;    // shown when the list yields no range at all (",," or blanks)
};

inline constexpr int32_t kColumnLimit = 2000000;
inline constexpr int32_t kRowLimit = 2000000000;

inline constexpr const char* kMsgDoubleQuotes = "Error; improper use of double quotes or double quote missing.";
inline constexpr const char* kMsgColumnMissing = "Error; column name or number missing.";
inline constexpr const char* kMsgSyntax = "Error; unknown or incorrect syntax used.";  // string 62016
inline constexpr const char* kMsgRangeBounds = "Error; range out of bounds.";
inline constexpr const char* kMsgRangeReverse = "Error; range in reverse order is not allowed.";
inline constexpr const char* kMsgItemRange = "Error; item out of range.";

// Trims blanks, tabs, CR and LF from both ends and removes every run of blanks (' ' only) that touches a
// comma or a dot, in one pass: "1 .. 5 , 8" becomes "1..5,8". A tab inside the text stays.
void NormalizeColumnList(std::string& text);

// True when two of the ranges share a number. The caller's list is not reordered.
bool RangesOverlap(IntRangeList pairs);

// True when the ranges were not typed in ascending order of their first ends.
bool RangesOutOfOrder(const IntRangeList& pairs);

// The list parser and the filter-name checks shared by every dialog that names the columns and rows of
// an open document. The dialogs derive from it (CFileBaseDlg); tests use it directly.
class FileBaseChecks {
public:
    // `headerNames` may be null (no names known) and must outlive this object.
    FileBaseChecks(const ColumnNameMap* headerNames, int32_t columns, int32_t rows,
                   platform::MessageBoxService& messages);
    virtual ~FileBaseChecks() = default;

    const ColumnNameMap* headerNameMap;
    int32_t columnCount;
    int32_t columnLimit = kColumnLimit;
    int32_t rowCount;
    int32_t rowLimit = kRowLimit;
    bool quietMode = false;  // while set, no message box is shown; results are the same

    // Rewrites one column-list item so that it holds only numbers, "*" and "..": header names (quoted or
    // not) become their column numbers. False after a message.
    bool ResolveColumnItem(std::string& item);

    // Parses one item ("7", "2..5", "*..4", "5*..7", "*") into `pair`. False after a message.
    bool ParseRangeItem(const std::string& item, IntRange& pair, int32_t maximum, bool noReverse);

    // The whole procedure a dialog runs on OK. `text` is normalised in place (unless the settings say
    // otherwise); `pairs` is rebuilt from nothing and holds the ranges in the order typed on success.
    // `every` (when given) tells whether an item "*" made the list every column, 1..maximum.
    bool ParseRangeList(std::string& text, const RangeListSettings& settings, IntRangeList& pairs,
                        bool* every = nullptr);

    // The single range of the split dialog: the text is not normalised, blank items are dropped, and more
    // than one item gives "Please specify a single range."; no item gives `emptyMessage`. Names are
    // resolved only for a split by columns. False after a message.
    bool ParseSingleRange(const std::string& text, bool byColumns, int32_t maximum, const char* emptyMessage,
                          IntRange& pair);

    // Filter-text checks that need the header names (defined in filter_text_checks.cpp).
    // Replaces each $"name" by its column number unless checkOnly; shows its own messages.
    FilterCheckResult ResolveQuotedColumnNames(std::string& text, bool checkOnly);
    // Checks every column reference of a copy of `text`; `shown` is set when ResolveQuotedColumnNames
    // has already shown its message.
    FilterCheckResult CheckColumnReferences(const std::string& text, bool& shown);

    // Shows `text` with the given flags unless quietMode is set; returns the button pressed (IDOK when
    // quiet).
    int ShowMessage(const std::string& text, unsigned flags = 0);

    platform::MessageBoxService& messageBox;
};
