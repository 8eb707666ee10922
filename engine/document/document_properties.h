// The texts the File Properties pane shows for a document, and the write-back of bookmark labels edited
// there. Plain functions over the document, so that the pane's widget only places texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CVantrelDoc;

// A byte count as "999 bytes", "1.10 KB", "12 KB", "120 KB", "1 MB", "3072 GB": at most three significant
// digits before the unit, cut rather than rounded again, ".0" and ".00" dropped. Formatted
// independently of the process locale (the decimal point is always '.').
std::string FormatFileSize(uint64_t size);
// The count with thousands separators, then "..." while the scan is not complete, or "+" when it is
// complete and the row limit cut the file.
std::string FormatCountText(int64_t count, bool complete, bool limitReached);
// The count with thousands separators, then "+" when the column limit was reached.
std::string FormatColumnCountText(int64_t count, bool limitReached);
// "row : column", each with thousands separators.
std::string FormatBookmarkCoords(int32_t row, int32_t column);
// "No", "Yes" or "Yes (assumed)" by the document's column consistency; empty without a document, with at
// most one column, or for any other consistency value.
std::string GetUniformPropertyText(const CVantrelDoc* doc);
// The document's line-ending kind ("Windows (CRLF)", ...), empty without a document.
std::string GetLineEndingPropertyText(const CVantrelDoc* doc);

// The "General" group's values.
struct GeneralProperties {
    std::string fileName;
    std::string fileSize;
    std::string scanStatus;
    std::string rows;
    std::string columns;
    std::string uniform;
    std::string lineEnding;
};

// The "Delimitation Rule" group: the name of the separator row and the seven values in row order
// (assigned by, rule type, separator, consecutive, qualifier, rows to skip, file mask).
struct RuleProperties {
    static constexpr int kRowCount = 7;
    std::string separatorName = "Delimiter";
    std::string values[kRowCount];
};

// One bookmark row: the cell it names and the labels it starts with.
struct BookmarkProperty {
    int32_t row = -1;
    int32_t column = -1;
    std::string label;       // what the row shows and the user edits
    std::string savedLabel;  // the label as last stored in the side-car
};

// UI thread. The counts are read from one snapshot of the row index.
GeneralProperties TakeGeneralProperties(CVantrelDoc& doc);
RuleProperties TakeRuleProperties(const CVantrelDoc& doc);
// Every bookmark of the document in the document's order (sorted by row, then column); bookmarks
// without a row are left out.
std::vector<BookmarkProperty> TakeBookmarkProperties(const CVantrelDoc& doc);

// Writes a label edited in the pane back to the bookmark at (row, column), when one is still there and
// its label differs. The side-car is marked changed only when the new label also differs from the label
// as last stored. Returns true when it marked the side-car changed.
bool CommitBookmarkLabel(CVantrelDoc& doc, int32_t row, int32_t column, const std::string& text);
