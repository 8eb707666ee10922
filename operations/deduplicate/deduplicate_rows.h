// De-duplication: writes the rows of a document whose key (the cells of the key columns) has not been
// met in an earlier row; the others go to an optional duplicates file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/writing/result_check.h"
#include "operations/shared/file_op_records.h"
#include "operations/shared/run_control.h"

class AppSettings;
class CVantrelDoc;

// The count line shown after a de-duplication: "Duplicate rows removed: %d." and, when a duplicates
// file was written, the question whether to see it.
std::string DeduplicateSummary(int32_t duplicates, bool duplicatesWritten);

// Runs `request` (kind de-duplicate: rowRanges, the merged key columns in filterColumns, ignoreCase,
// resultPath and the optional duplicatesPath) on `doc`'s rows, writes the result and the duplicates file
// with their side-cars under `settings`. A duplicates file that cannot be made is dropped: the run goes on
// without it and request.duplicatesPath is emptied. A completed run's message is DeduplicateSummary's.
// The document must be fully indexed and stay open and unchanged while it runs. Neither result may replace the source
// or one of `openPaths` (the open documents that are modified or busy, listed at the launch). Never throws.
RunResult RunDeduplicate(CFileExtractInfo& request, CVantrelDoc& doc, const AppSettings& settings,
                         const RunControl& control, const std::vector<std::string>& openPaths = {});
