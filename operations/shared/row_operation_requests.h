// The requests of sort, split on values, de-duplication, shuffle, N random rows and every Nth row as
// their commands build them from a document before and after the dialog, and the start of every Nth
// row on the document's worker slot. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "operations/extract/extract_convert.h"
#include "operations/shared/file_op_records.h"
#include "platform/messaging.h"

class CVantrelDoc;

// Sort (splitOnValues false) or split on values: the source's path, counts, rule and line ending. The
// dialog fills the keys, the combination, the result path and the header flag.
std::unique_ptr<CFileSortInfo> MakeSortRequest(CVantrelDoc& doc, bool splitOnValues);

// De-duplication before its dialog: kind, source, the output rule (a character rule normalised) and the
// rule-assigned flag, every row (header and column widths kept, empty rows not passed without a check).
std::unique_ptr<CFileExtractInfo> MakeDedupRequest(CVantrelDoc& doc);
// After the dialog's OK: the document's line ending and view flags.
void CompleteDedupRequest(CFileExtractInfo& request, const CVantrelDoc& doc);

// Shuffle (allRows) or N random rows after the dialog: every data row, or `n` of them, drawn into
// `resultPath`; the generator seeded 5489 and reseeded from the clock at the first draw.
std::unique_ptr<RandomRowsInfo> MakeRandomRowsInfo(CVantrelDoc& doc, bool allRows, bool header, int32_t n,
                                                   std::string resultPath);

// The row-number filter of every Nth row: row k of the file for k a multiple of n, or with a header
// (row 1) the data rows k + 1.
std::string EveryNthRowFilter(int32_t n, bool header);
inline constexpr const char* kEveryNthFilterError =
    "Unexpected error in expression while preparing to extract every Nth row.";
// Every Nth row after its dialog: every column of every row, the compiled row filter, the header and
// the document's view flags. Null when the filter does not compile.
std::unique_ptr<CFileExtractInfo> MakeEveryNthRequest(CVantrelDoc& doc, int32_t n, bool header, std::string resultPath);

// Runs `request` (every Nth row, an extract or a convert) on `doc`'s worker slot (OP_EXTRACT) through
// ExtractConvertRun; the completion carries a FileOperationReport naming the result. `protectedPaths`:
// the open documents the result may not replace (the source is added). False when nothing started.
bool LaunchExtractRequest(CVantrelDoc& doc, std::unique_ptr<CFileExtractInfo> request,
                          std::vector<std::string> protectedPaths, platform::WindowHandle completionWindow);
