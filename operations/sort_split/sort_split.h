// Sort all rows on up to three keys into one result file, and split a file into one file per distinct
// value of a column.
//
// Both run in three steps on the worker and its pool: a key pass reads every row once through the row
// sources, pieces of the file side by side, and cuts their keys into a SortKeyTable, the table is sorted,
// and a write pass writes the rows in sorted order, a window of rows at a time read on the pool while the
// window before is written (sorted_windows.h). A split on values whose values are few enough is written
// in one pass instead (split_on_values.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "engine/document/operation_results.h"
#include "engine/reading/row_index.h"
#include "engine/reading/row_source.h"
#include "engine/writing/result_check.h"
#include "operations/sort_split/sort_keys.h"

class CFileSortInfo;

// The key pass's pieces (rows cut on one pool thread; the memory is checked after each) and the write
// pass's windows (rows and bytes; two are held at once, one written while the next is read).
struct SortRunLimits {
    int32_t pieceRows = int32_t{1} << 16;
    size_t windowRows = size_t{1} << 22;
    size_t windowBytes = size_t{128} << 20;
    size_t chunkBytes = size_t{4} << 20;  // the source is read in chunks of this size
    // A split on values writes its parts in one pass over the file while there are at most this many,
    // each gathering up to splitPartBytes before it writes; with more it splits through the sort.
    size_t splitParts = 512;
    size_t splitPartBytes = size_t{64} << 10;
};

// A sort or a split on values as its body runs it: the dialog's request and what the run takes of the
// source document as it starts. The row source passed beside it reads that document's file.
struct SortRequest {
    const CFileSortInfo* info = nullptr;
    int32_t rowCount = 0;        // rows of the document, header included
    int64_t firstRowOffset = 0;  // file offset of row 1 (the first segment's offset)
    // Every row of the source has the same number of columns (as its scan counted or assumed them); the
    // result holds the same rows, so its index entries say so too.
    bool uniformRows = false;
    // The source as it was indexed, checked before each result is put in place.
    ReadSources read;
    // Row sources on the same document for the pool's helpers, so that several pieces of the file are
    // read at once; with none every piece is read with the body's source, one at a time.
    std::vector<RowSource*> helperRows;
    SortRunLimits limits;
};

// What a completed sort wrote, for the side-car written after the run.
struct SortReport : FileOperationReport {
    RowIndex resultIndex;
    int32_t writtenRows = 0;  // rows written to the sorted result, header included
};

// The text given when a run ran out of memory (the memory watch or a failed allocation).
std::string SortMemoryText();

// Sorts the source's rows by the request's keys (header: row 1 stays first) into its resultPath. The
// report is a SortReport; the result's row index is in it after a success. Results may not replace the
// context's protected paths.
Outcome SortRun(const SortRequest& request, RowSource& rows, OperationContext& context);

// Writes one file per distinct value of key 1's column (A-Z folded) named by the request's resultPath with
// "%VAL" replaced by the value made fit for a file name (ValueFileNames; nothing for an empty value).
// Values that give one name share its file. header: row 1 heads every file. Nothing is written when the
// split would write more parts than it may without asking: the run is then Cancelled with a SplitReport
// whose partsToConfirm says how many. The report lists every part written, in the order of the values.
// Every row of a value goes to the file its first row in the file names, in file order.
Outcome SplitOnValuesRun(const SortRequest& request, RowSource& rows, OperationContext& context);
