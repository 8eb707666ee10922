// Side-cars for the result files of whole-file operations: the operation knows what a scan of its
// result would learn (rule, row index, counts, line ending), so it writes the result's side-car before
// it reports completion and the result then opens without a scan.
//
// Each writer gathers a ResultSideCar from what the operation hands over (the index it built while
// writing, its rule) and from the source document's facts taken at the launch, and writes it into the
// context folder of the settings given (the worker's snapshot). They run on the source document's worker
// thread and show nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/string_utils.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/row_index.h"

#include "engine/overlay/edit_overlay.h"

class AppSettings;
struct DocumentFacts;

// What every operation knows about a result file it has written and put in place.
struct ResultFile {
    std::string path;
    // The row index built while writing.
    RowIndex index;
    int32_t rowsWritten = 0;
    // The count a result whose index measured no row is recorded with; otherwise the side-car records the
    // widest row the index measured (WrittenColumnCount).
    int32_t columnCount = 1;
    std::string lineEnding = "\r\n";
};

// An extract, a convert, every Nth row, extract or de-duplicate based on another file, a
// de-duplication (its result and its duplicates file) and a part of a split into equal parts.
struct ExtractResultContext {
    ResultFile file;
    CParsingRule rule;  // the output rule
    bool ruleAssigned = false;
    // The duplicates file of a de-duplication: Freeze First Row is off in it.
    bool duplicatesFile = false;
    // A part of a split into equal parts: the view flags are left as a new document has them.
    bool splitPart = false;
    bool freezeFirstRow = false;
    bool wrapText = false;
    bool expandTabs = false;
    // The result's columns take the widths of the source columns they came from.
    bool keepColumnWidths = false;
    // The source columns written, in output order; a range may run backwards.
    IntRangeList outputColumns;
};

struct SortResultContext {
    ResultFile file;
    CParsingRule rule;
    bool ruleAssigned = false;
    bool freezeFirstRow = false;
};

// Join matching rows: D is the first file's document. The result holds the first file's columns, then
// the second file's columns that are not among its match columns.
struct JoinRowsResultContext {
    ResultFile file;
    int32_t secondRuleType = kRuleNotDelimited;
    // The second file's columns (1-based) and, for a fixed-width second file, the width of each of its
    // columns in characters (index 0 is column 1), as GetFixedColumnWidth gives them.
    int32_t secondColumns = 0;
    std::vector<int32_t> secondColumnWidths;
    std::vector<int32_t> secondMatchColumns;
};

// Copy to file of the grid columns leftColumn to rightColumn.
struct CopyResultContext {
    ResultFile file;
    CParsingRule rule;  // the source's
    bool ruleAssigned = false;
    bool freezeFirstRow = false;
    bool wrapText = false;
    bool expandTabs = false;
    int32_t leftColumn = 1;
    int32_t rightColumn = 1;
    // Rows went out with the counts of the source's index, which only assumed its rows uniform: the
    // result's uniform rows stay assumed.
    bool uniformAssumed = false;
};

// What a result's side-car holds: the file as written, its index and rule, and the view state it opens
// with. The scan is complete and no limit was reached; every row ends with `lineEnding`.
struct ResultSideCar {
    const ResultFile* file = nullptr;
    std::string lineEnding = "\r\n";
    const CParsingRule* rule = nullptr;
    bool ruleAssigned = false;
    bool freezeFirstRow = false;
    bool wrapText = false;
    bool expandTabs = false;
    // Uniform rows keep the source's "assumed" consistency rather than "counted".
    bool uniformAssumed = false;
    // The widths of the result's columns (0 the row-number strip), filled in the order they are set.
    SizeMap columnWidths;
};

// Writes the side-car of `x.file`. True when it was written; false when the result file cannot be
// examined, when the settings save nothing, or when it cannot be written (the message for the user in
// *failureMessage).
bool WriteResultSideCar(const ResultSideCar& x, const AppSettings& settings, std::string* failureMessage = nullptr);

// Each returns true when the side-car was written; false when the result file cannot be examined, when
// the settings save nothing or the side-car cannot be written (the message for the user, if any, in
// *failureMessage), and, for the join, when the two files' rules cannot be combined.
// `sourceWidths`: the source document's stored column widths (0 the row-number strip), taken with the
// rest of what the run knows of it.
bool WriteResultContextExtract(const SizeMap& sourceWidths, const AppSettings& settings, const ExtractResultContext& x,
                               std::string* failureMessage = nullptr);
bool WriteResultContextSort(const DocumentFacts& source, const AppSettings& settings, const SortResultContext& x,
                            std::string* failureMessage = nullptr);
// `first`: the first file's document as the join's launch took it (its rule, line ending and frozen row).
bool WriteResultContextJoinRows(const DocumentFacts& first, const AppSettings& settings, const JoinRowsResultContext& x,
                                std::string* failureMessage = nullptr);
bool WriteResultContextCopy(const SizeMap& sourceWidths, const AppSettings& settings, const CopyResultContext& x,
                            std::string* failureMessage = nullptr);
