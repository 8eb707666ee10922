// The checks of the de-duplicate dialog and of the every-Nth / random / shuffle dialog, free of
// widgets: the dialogs hand in their texts and a message-box service. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/file_base_checks.h"
#include "operations/shared/file_op_records.h"

namespace platform {
class MessageBoxService;
}

// ---- every Nth row (mode 0), N random rows (mode 1), shuffle all rows (mode 2) ----

struct RowDrawMode {
    const char* caption;
    const char* okText;
    const char* nameSuffix;  // of the suggested result name
    const char* helpName;
};
// The texts of `mode` (0, 1 or 2; anything else is taken as 2).
const RowDrawMode& RowDrawModeOf(int mode);

// The ordinal ending shown after N in mode 0: "--" below 2, else "st", "nd", "rd" or "th". N is the value
// of the edit's leading digits (0 when there are none; a number too long for the edit counts by its
// last two digits, which decide the ending).
const char* OrdinalSuffix(const std::string& editText);

// Reads an integer the way the dialog data exchange does: blanks around it allowed, an optional sign.
// "Enter an integer." for a text that is not one or does not fit a 32-bit int (never a wrapped
// value); "Enter an integer between %d and %d." outside low..high (every value when low > high).
bool ReadBoundedInteger(const std::string& text, int32_t low, int32_t high, int32_t& value,
                        platform::MessageBoxService& messages);

// The number of `mode`: 2 <= N <= rows less the header in mode 0, 1 <= N <= the same in mode 1; mode 2
// reads none and passes.
bool CheckRowDrawNumber(int mode, const std::string& text, int32_t rowCount, bool header, int32_t& value,
                        platform::MessageBoxService& messages);

// The double-click on the result-name edit after the suggestion was filled in: N's text is inserted at
// the caret when it is not empty and the caret is past the first character with nothing selected.
// Returns the new text and moves the caret past the insertion.
std::string InsertNumberAtCaret(const std::string& editText, int32_t& selectionStart, int32_t selectionEnd,
                                const std::string& numberText);

// Control ids of the every-Nth / random / shuffle dialog.
inline constexpr int kRowDrawNthEdit = 1244;
inline constexpr int kRowDrawRandomEdit = 1296;
inline constexpr int kRowDrawResultEdit = 1294;

struct RowDrawFields {
    int mode = 2;
    bool header = false;
    std::string numberText;  // the mode's N edit (unused in mode 2)
    std::string resultName;
};

// The dialog's OK: N of the mode within its bounds, then the result name completed and checked against
// `protectedPaths` (the source first, then the open documents that must not be replaced). True with N in
// `value` (0 in mode 2) and the completed name in fields.resultName; false after a message, with the
// control to focus in *focus.
bool CheckRowDrawDialog(RowDrawFields& fields, int32_t rowCount, const std::vector<std::string>& protectedPaths,
                        int32_t& value, platform::MessageBoxService& messages, int* focus = nullptr);

// ---- de-duplicate ----

inline constexpr const char* kDedupColumnsEmpty =
    "Please specify which columns to base duplicates on,\nor enter '*' for all.";
inline constexpr const char* kDedupColumnsOverlap =
    "Please make sure columns and/or column ranges do not repeat or overlap.";
inline constexpr const char* kDedupColumnsOrder = "Please make sure columns and/or column ranges are not out of order.";
inline constexpr const char* kDedupSameFiles =
    "Invalid duplicates file name.\nDuplicates file cannot be same as Result file.";

// Control ids the focus goes to after a refusal.
inline constexpr int kDedupColumnsEdit = 1241;
inline constexpr int kDedupResultEdit = 1262;
inline constexpr int kDedupDuplicatesEdit = 1238;

struct DedupDialogFields {
    std::string columnsText;
    std::string resultName;
    std::string duplicatesName;
    bool matchCase = false;
};

// The request as the dialog's constructor prepares it: every row (1, rows), header and column widths kept.
void PrepareDedupRequest(CFileExtractInfo& request, int32_t rowCount);

// The dialog's OK: the columns (merged into filterColumns and compareColumnRanges; "*" makes every cell
// of a row its key, keyIsWholeRow; the result keeps every column), Match case, the result name and the
// optional duplicates name, each completed and checked against `protectedPaths` (the source and the open
// documents that must not be replaced). The two names may not name one file however they are spelled.
// False after a message, with the control to focus in *focus; what was stored before stays in the request.
bool CheckDedupDialog(DedupDialogFields& fields, FileBaseChecks& checks, CFileExtractInfo& request,
                      const std::vector<std::string>& protectedPaths, platform::MessageBoxService& messages,
                      int* focus = nullptr);
