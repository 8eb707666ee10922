// Starting shuffle, N random rows and de-duplication on a document's worker slot: the body adapts the
// launcher's context to the run and turns its end into the typed outcome the main frame reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "operations/shared/file_op_records.h"
#include "operations/shared/run_control.h"
#include "platform/messaging.h"

class CVantrelDoc;

// The run's control over the launcher's context: its stop token, throttled progress and memory watch.
RunControl ControlOf(OperationContext& context);

// The outcomes as the main frame shows them: the result opened after a success; after a failure the
// failure text (the memory message when the watch stopped the run).
Outcome ShuffleOutcome(const RandomRowsInfo& info, const RunResult& result);
Outcome DeduplicateOutcome(const CFileExtractInfo& request, const RunResult& result);

// UI thread: runs the request on `doc`'s worker slot (OP_SHUFFLE, OP_DEDUPLICATE). False when nothing
// was started.
bool LaunchShuffleOrRandomRows(CVantrelDoc& doc, std::unique_ptr<RandomRowsInfo> info,
                               platform::WindowHandle completionWindow);
// `openPaths`: the open documents that are modified or busy, which no result may replace.
bool LaunchDeduplicate(CVantrelDoc& doc, std::unique_ptr<CFileExtractInfo> request,
                       platform::WindowHandle completionWindow, std::vector<std::string> openPaths = {});
