// The checks of the split-into-equal-parts dialog, free of widgets: the live number of parts while the
// user types (quiet: never a message), the automatic number of digits, and the checks on OK that fill
// the request. UI thread only (messages are shown on OK).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dialogs/file_base_checks.h"
#include "operations/shared/file_op_records.h"

// Control ids of the split dialog that a refusal moves the focus to.
inline constexpr int kSplitRangeEdit = 1122;
inline constexpr int kSplitPartSizeEdit = 1124;
inline constexpr int kSplitAddFirstEdit = 1127;
inline constexpr int kSplitPartsFolderCombo = 1354;
inline constexpr int kSplitPartNameEdit = 1132;
inline constexpr int kSplitStartEdit = 1133;
inline constexpr int kSplitDigitsEdit = 1134;

inline constexpr const char* kSplitMsgNoRange = "Please specify a range or use '*' to split-up the entire file.";
inline constexpr const char* kSplitMsgAddFirst =
    "Given the range specified, invalid value entered under:\nAdd the first [number] of rows/columns to each file part";
inline constexpr const char* kSplitMsgPartSize = "Given the other settings, invalid value entered under:\nSize of each "
                                                 "file part\n\nPlease enter a value from 1 to %lld.";
inline constexpr const char* kSplitMsgNoFolder = "Please specify the folder where file parts will be saved.";
inline constexpr const char* kSplitMsgBadFolder = "Invalid folder specified or folder does not exist.";
inline constexpr const char* kSplitMsgNoName = "Please specify file part name.";
inline constexpr const char* kSplitMsgNoPlaceholder =
    "Please specify file part name with \"%PN\" as a placeholder for the file part number.";
inline constexpr const char* kSplitMsgBadName =
    "A file name cannot contain any of the following characters:\n\\ / : * ? \" < > |";

// The dialog's fields as typed.
struct SplitDialogFields {
    bool byColumns = false;    // Horizontally
    std::string rangeText;     // "*", "2..10", a column name ...
    std::string partSizeText;  // digits only
    std::string addFirstText;  // N; empty reads as 0
    std::string folder;
    std::string partName;  // holding "%PN"
    std::string startText = "1";
    std::string digitsText = "1";
};

// A number field's leading decimal digits, blanks before them allowed: 0 when there are none, -1 when
// they do not fit 64 bits (an overflow is never wrapped into a small value).
int64_t ReadLeadingNumber(const std::string& text);

// The live number of parts, 0 when the settings give none (the box then stays empty). Runs with
// `checks.quietMode` set and leaves it set.
int64_t ComputeSplitParts(FileBaseChecks& checks, const SplitDialogFields& fields);
// The mark beside the number of parts: "!!!" above 100,000, "!!" above 10,000, "!" above 1,000.
const char* SplitPartsMark(int64_t parts);
// Automatic digits: the decimal length of the last part's number (start + parts - 1), 1 without parts.
int32_t SplitAutoDigits(int64_t parts, const std::string& startText);

// OK: runs the checks in the dialog's order with their messages; on the first refusal `focus` names the
// control and false is returned. Otherwise fills `info` (its sourcePath stays) and returns true.
// `isFolder` answers whether a folder exists (tests put in their own).
bool AcceptSplitDialog(FileBaseChecks& checks, const SplitDialogFields& fields, FileSplitInfo& info, int& focus,
                       const std::function<bool(const std::string&)>& isFolder);
