// De-duplication: writes the rows of a document whose key (the cells of the key columns) has not been
// met in an earlier row; the others go to an optional duplicates file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/document/operation_launcher.h"
#include "engine/document/operation_results.h"
#include "operations/shared/file_op_records.h"

class RowSource;

// The operation's name in messages.
inline constexpr const char* kDeduplicateName = "Deduplicate";

// A de-duplication's report: the result files and, after a success, the count line (message) and the
// duplicates file actually written (secondResultPath, empty when none was), with the rows of each.
struct DeduplicateReport : FileOperationReport {
    int64_t writtenRows = 0;
    int64_t duplicateRows = 0;
};

// The count line shown after a de-duplication: "Duplicate rows removed: %d." and, when a duplicates
// file was written, the question whether to see it.
std::string DeduplicateSummary(int32_t duplicates, bool duplicatesWritten);

// What tests change in a de-duplication: the hash of every key (replaced to make keys collide; null
// keeps it), the bytes of key text kept in memory (past them, keys met again are confirmed from the
// file), the most rows in one of the pieces the rows are read and cut in, and the keys met from which
// the parts of the key set are decided side by side on the run's threads (before, on the worker alone).
struct DeduplicateTuning {
    uint64_t (*keyHash)(uint64_t hash) = nullptr;
    size_t keyTextBytes = size_t{32} << 20;
    int32_t pieceRows = 32768;
    size_t spreadKeys = size_t{1} << 18;
};

// The body (worker thread): runs `request` (kind de-duplicate: rowRanges, the merged key columns in
// filterColumns or, with keyIsWholeRow, every cell of a row as the key, ignoreCase, resultPath and the
// optional duplicatesPath) on the rows of the document its
// `document` describes (filled at the launch: FactsOf), read through `rows`, and writes the result and the duplicates
// file with their side-cars under the context's settings. A duplicates file that cannot be made is dropped: the run
// goes on without it. Neither result may replace the source or one of the context's protected paths. The document must
// be fully indexed and stay open and unchanged while it runs. The report is a DeduplicateReport. The rows are read as
// stored and their keys cut on up to the context's Threads(), each with a StoredRows of its own made from `rows`' read
// view; the result is the same bytes whatever their number. Memory follows the distinct keys, not the rows.
Outcome DeduplicateRun(const CFileExtractInfo& request, RowSource& rows, OperationContext& context,
                       const DeduplicateTuning& tuning = {});
