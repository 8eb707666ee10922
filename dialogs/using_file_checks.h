// The checks of the dialog of rows based on another file (extract or deduplicate file A by the values of
// file B): the column lists of both files, their match-column check, and the filter the choice becomes.
//
// Free of widgets; UI thread only. Files are named by their full paths, never by titles that two open
// files may share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/file_base_checks.h"

class CFileExtractInfo;

namespace platform {
class MessageBoxService;
}

// Control ids of the dialog.
inline constexpr int kUsingFileAList = 1379;
inline constexpr int kUsingFileAColumns = 1381;
inline constexpr int kUsingFileBList = 1384;
inline constexpr int kUsingFileBColumns = 1386;
inline constexpr int kUsingFileComparison = 1390;
inline constexpr int kUsingFileResultEdit = 1388;

inline constexpr int kUsingFileExtract = 0;
inline constexpr int kUsingFileDeduplicate = 1;

inline constexpr const char* kUsingFileEqual = "equal";
inline constexpr const char* kUsingFileNotEqual = "not equal";
inline constexpr const char* kMatchColumnEmpty = "Please select or enter a column.";
inline constexpr const char* kMatchColumnMissing =
    "Column name or number missing.\nPlease make sure you do not have leading, consecutive or trailing commas.";
inline constexpr const char* kMatchColumnInvalid =
    "Valid column name or number required.\nPlease make sure you have not:\n - Misspelled a column name\n - Entered "
    "a column number out of range\n - Entered a mix of column names and numbers.";
inline constexpr const char* kMatchColumnDuplicate =
    "Duplicate column name or number found but not allowed.\nPlease correct.";
inline constexpr const char* kUsingFileSameFiles = "Same files selected. Please select a different file.";

// The texts of a mode (0 extract, 1 deduplicate).
struct UsingFileModeTexts {
    const char* caption;
    const char* fileALabel;
    const char* columnsLabel;
    const char* fileBLabel;
    const char* okText;
    const char* noFileA;
    const char* noFileB;
    const char* countMismatch;
    const char* compileError;
    const char* helpColumnsA;
    const char* helpColumnsB;
};
const UsingFileModeTexts& UsingFileTextsOf(int mode);

// One item of a column combo: its text and column (0 for the closing "list too long" item).
struct ColumnComboItem {
    std::string text;
    int32_t column = 0;
};
struct ColumnComboFill {
    std::vector<ColumnComboItem> items;
    bool duplicateNames = false;  // the header held a name twice: numbers are listed instead
    int32_t listed = 0;           // columns listed (at most 2000)
};
// Fills `names` and the combo's items for a file of `columnCount` columns: the header cells' texts when
// `header` is set and they are unique, else the numbers "1".."n". At most 2000 columns are listed, then an
// item asking to type the column.
ColumnComboFill FillColumnCombo(const std::vector<std::string>& headerCells, bool header, int32_t columnCount,
                                ColumnNameMap& names);

// The match-column list check of one file: the combo's text as numbers or names, each column in
// 1..columnCount and listed once. Appends the columns; false after a plain message.
bool CheckMatchColumnList(const std::string& text, const ColumnNameMap& names, int32_t columnCount,
                          std::vector<int32_t>& columns, platform::MessageBoxService& messages);

// An offered document as the dialog sees it.
struct UsingFileDocument {
    std::string path;   // full path: what the filter names and OK checks again
    std::string title;  // shown in the lists
    int32_t columnCount = 0;
};

struct UsingFileFields {
    int mode = kUsingFileExtract;
    int fileA = -1;  // index into the documents, -1 for none
    int fileB = -1;
    std::string columnsA;
    std::string columnsB;
    bool headerA = false;
    bool matchCase = true;
    std::string comparison = kUsingFileEqual;
    std::string resultName;
};

// The filter of a choice: "$1,2 in [/path/b.csv].$4,5", wrapped as (1 !&& (...)) for "not equal".
std::string BuildUsingFileFilter(const std::string& columnsA, bool matchCase, const std::string& pathB,
                                 const std::string& columnsB, bool equal);

// OK: the checks in their order, then the compiled filter, its column operand and columns, the header and
// the result path go into the request. The caller fills the rest of the request from file A's document.
// False after a message, with the control to focus in *focus (0: leave it).
bool CheckUsingFileDialog(UsingFileFields& fields, const std::vector<UsingFileDocument>& documents,
                          const ColumnNameMap& namesA, const ColumnNameMap& namesB, CFileExtractInfo& request,
                          platform::MessageBoxService& messages, int* focus = nullptr);
