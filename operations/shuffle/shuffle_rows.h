// Shuffle every row of a document into a result file, or draw N of its rows at random, without
// replacement and in the order drawn. A header row is written first and never drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "operations/shared/file_op_records.h"

class RowSource;

// The operation's name in messages.
inline constexpr const char* kShuffleName = "Randomize rows";

// Rows read and composed as one unit of the run's pool.
inline constexpr int32_t kShufflePartRows = 16384;

// How the rows of N random rows are found. Both give the same rows in the same order for the same
// generator state: the draw depends only on how many records are left.
enum class RandomRowsMethod {
    kAuto,        // kDrawnOnly for a small share of the rows, else kAllOffsets
    kAllOffsets,  // record where every data row lies, then draw from those records
    kDrawnOnly,   // draw the record positions first, then look up only the rows drawn
};

// The positions (0-based, into the records of the data rows in file order) that `rowsToWrite` calls of
// PickRandomRow over `records` records would draw, in draw order. Uses info's generator as PickRandomRow
// does (reseeding first when pending); memory grows with the number drawn, not with `records`.
std::vector<int32_t> DrawRecordPositions(RandomRowsInfo& info, int32_t records, int32_t rowsToWrite);

// The body (worker thread): runs the shuffle (info.rowsToWrite equal to the data rows) or the random
// draw on the rows of the document info.document describes (filled at the launch), read through readers made from
// `rows`' read view (the header and a small draw's rows as the grid reads them, the rest as stored), and writes
// info.resultPath, then its side-car under the context's settings. The draw starts from the request's generator state.
// The document must be fully indexed and stay open and unchanged while it runs. The rows go out in parts of `partRows`
// rows, read and composed on the context's threads (tests use small parts). The report is a FileOperationReport.
Outcome ShuffleRun(const RandomRowsInfo& info, RowSource& rows, OperationContext& context,
                   RandomRowsMethod method = RandomRowsMethod::kAuto, int32_t partRows = kShufflePartRows);
