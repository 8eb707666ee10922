// De-duplication: writes the rows of a document whose key (the cells of the key columns) has not been
// met in an earlier row; the others go to an optional duplicates file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "operations/file_op_records.h"
#include "operations/run_control.h"

class AppSettings;
class CVantrelDoc;

// Two names of one file: the same file on disk (a hard or symbolic link), the same path however it is
// spelled, or the same place once symbolic links are followed (a link to a file not made yet).
bool SameResultFile(const std::string& a, const std::string& b);

// The count line shown after a de-duplication: "Duplicate rows removed: %d." and, when a duplicates
// file was written, the question whether to see it.
std::string DeduplicateSummary(int32_t duplicates, bool duplicatesWritten);

// Runs `request` (kind de-duplicate: rowRanges, the merged key columns in filterColumns, ignoreCase,
// resultPath and the optional duplicatesPath) on `doc`'s rows, writes the result and the duplicates file
// with their side-cars under `settings`. A duplicates file that cannot be made is dropped: the run goes on
// without it and request.duplicatesPath is emptied. A completed run's message is DeduplicateSummary's.
// The document must be fully indexed and stay open and unchanged while it runs; its dedupKeys hold the
// keys met while it runs and are empty afterwards. Never throws.
RunResult RunDeduplicate(CFileExtractInfo& request, CVantrelDoc& doc, const AppSettings& settings,
                         const RunControl& control);
