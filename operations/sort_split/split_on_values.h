// The split on values in one pass over the file: every row goes, in file order, to the part of its
// value, each part a result file of its own that gathers its rows and writes them in large blocks; no
// sort and no second read of the file. The parts are put in place, in the order of their values, once
// every row is written, so a run that stops or fails before leaves none of them behind.
#pragma once

#include <optional>

#include "engine/document/operation_launcher.h"
#include "engine/document/operation_results.h"
#include "engine/reading/row_source.h"
#include "operations/sort_split/sort_split.h"

// Splits as SplitOnValuesRun does while the values give at most request.limits.splitParts parts, and
// no more than the run may write without asking (the larger of the request's partsWithoutQuestion and
// partsConfirmed). The parts written are added to `report`. Nothing when the values give more: the run
// then leaves no file and has read only part of the file, and the caller splits through the sort.
std::optional<Outcome> SplitInOnePass(const SortRequest& request, RowSource& rows, OperationContext& context,
                                      SplitReport& report);
