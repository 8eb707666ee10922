// Sort all rows on up to three keys into one result file, and split a file into one file per distinct
// value of a column.
//
// Both run in three steps on the worker: a key pass reads every row once through a row source and cuts
// its keys into a SortKeyTable, the table is sorted, and a write pass fetches the rows from the source
// in sorted order, a window of rows at a time read in file-offset order into one reused buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/row_index.h"
#include "engine/reading/row_source.h"
#include "engine/writing/result_check.h"
#include "operations/sort_split/sort_keys.h"

class CFileSortInfo;

// What a run needs from whoever launched it. Called on the worker thread only.
class SortRunControl {
public:
    virtual ~SortRunControl() = default;
    // True once the run is asked to stop (Esc, closing, the memory watch).
    virtual bool StopRequested() const = 0;
    // The work done so far out of `total`.
    virtual void ReportProgress(int64_t done, int64_t total) = 0;
    // The memory watch, called every few thousand rows; true when it asked the run to stop.
    virtual bool CheckMemoryLimit() = 0;
    // The memory watch stopped the run.
    virtual bool OutOfMemory() const = 0;
};

// The source as the run reads it.
struct SortSource {
    RowSource* rows = nullptr;   // the document's rows, unmodified (the commands need no edits)
    int32_t rowCount = 0;        // rows of the document, header included
    int64_t firstRowOffset = 0;  // file offset of row 1 (the first segment's offset)
    std::string path;            // the file, reopened by the write pass
    char replacement = ' ';      // the byte that replaces 0x00, 0x1E and 0x1F, as the document reads them
    // Every row of the source has the same number of columns (as its scan counted or assumed them); the
    // result holds the same rows, so its index entries say so too.
    bool uniformRows = false;
    // Files a result must never replace: the source itself and every open document.
    std::vector<std::string> protectedPaths;
    // The source as it was indexed, checked before each result is put in place (empty: `path` as it is
    // when the run starts).
    ReadSources read;
};

enum class SortRunEnd { kCompleted, kCancelled, kFailed };

struct SortRunResult {
    SortRunEnd end = SortRunEnd::kFailed;
    std::string text;                // why it failed or stopped; empty when there is nothing to add
    std::vector<std::string> files;  // result files written, in order, each once
    int32_t writtenRows = 0;         // rows written to the sorted result, header included
    // A split that stopped before its first part (end kCancelled) because it would write this many
    // parts, more than the request's partsWithoutQuestion and partsConfirmed.
    int64_t partsToConfirm = 0;
};

// The key pass's rows per memory check and the write pass's window (rows and bytes).
struct SortRunLimits {
    int32_t rowsPerMemoryCheck = 10000;
    size_t windowRows = size_t{1} << 22;
    size_t windowBytes = size_t{128} << 20;
    size_t chunkBytes = size_t{4} << 20;  // the source is read in chunks of this size
};

// The text given when a run ran out of memory (the memory watch or a failed allocation).
std::string SortMemoryText();

// Sorts the source's rows by request.keys (request.header: row 1 stays first) into request.resultPath.
// Sets request.resultIndex (the result's row index) and request.outOfMemory.
SortRunResult SortRun(CFileSortInfo& request, const SortSource& source, SortRunControl& control,
                      const SortRunLimits& limits = {});

// Writes one file per distinct value of key 1's column (A-Z folded) named by request.resultPath with
// "%VAL" replaced by the value made fit for a file name (ValueFileNames; nothing for an empty value).
// Values that give one name share its file. request.header: row 1 heads every file. Nothing is written
// when the split would write more parts than it may without asking (SortRunResult::partsToConfirm).
SortRunResult SplitOnValuesRun(CFileSortInfo& request, const SortSource& source, SortRunControl& control,
                               const SortRunLimits& limits = {});
