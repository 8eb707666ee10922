// What operations learn of a document's content without reading it whole on the UI thread: the column
// names of its header row, two sample rows, and the set of values of some columns of every row.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CVantrelDoc;

// The names in grid row 1 (without edits) mapped to their 1-based columns; a name met twice keeps the
// later column. Read through a row source of its own, so the views' buffer is left alone, and only up to
// the row's end, however large the first segment. Leaves `names` unchanged when the row cannot be read.
void GetColumnNameMap(CVantrelDoc& doc, std::map<std::string, int32_t>& names);
// As GetColumnNameMap, and the names in column order into `ordered` (a column the row lacks adds nothing).
void GetColumnNames(CVantrelDoc& doc, std::map<std::string, int32_t>& names, std::vector<std::string>& ordered);
// The cells (without edits) of grid rows 1 and 2 written by position into out[0] and out[1], never beyond
// the sizes the caller gave them. False, with `out` untouched, when the index does not hold rows 1 and 2
// in its first segment or they cannot be read.
bool GetSampleRows(CVantrelDoc& doc, std::vector<std::vector<std::string>>& out);

// Reads a column list "2,1": decimal column numbers separated by commas. False (and `columns` emptied)
// for an empty list, a part that is not a whole number, or a number below 1.
bool ParseColumnList(const std::string& text, std::vector<int32_t>& columns);

// Progress and cancel of CollectColumnValues, owned by the caller.
struct ValueCollection {
    std::map<std::string, int32_t>* values = nullptr;  // every value met is entered with 1
    bool ignoreCase = false;                           // A-Z become a-z in the values
    const std::atomic<bool>* cancel = nullptr;         // polled per row
    // Called after every row with the rows read so far; may be empty.
    std::function<void(int64_t rowsDone)> onRow;
    // Called after every segment read; returning false stops the walk (the memory watch).
    std::function<bool()> onSegment;
};

// The values of the listed columns (in list order, concatenated without separator, without edits) of
// every row of `doc`, read through a row source of its own: any thread, while `doc` neither closes nor
// re-indexes. Rows in which no field is found add no value. True when every row was read; false on a
// cancel, a stop from onSegment, a bad column list or a row that cannot be read (the values met so far
// stay).
bool CollectColumnValues(CVantrelDoc& doc, const std::string& columnList, ValueCollection& collection);
