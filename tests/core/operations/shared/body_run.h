// Runs a whole-file body on the test's own thread, as the launcher runs it on the worker.
#pragma once

#include <cstdint>
#include <stop_token>

#include "engine/document/operation_launcher.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"

namespace testutil {

// `body(rows, context)` with a row source of `doc` and a context over `settings`, stopped before it
// starts when `stopped`; `calls` makes the result files' writes fail.
template <typename Body>
Outcome RunBodyOn(CVantrelDoc& doc, const AppSettings& settings, Body&& body,
                  platform::ReplacingFileCalls* calls = nullptr, bool stopped = false)
{
    std::stop_source stop;
    if (stopped) {
        stop.request_stop();
    }
    RowSource rows(doc);
    OperationContext context(
        stop.get_token(), settings, doc.memoryMonitor, [] {}, [](int32_t) {});
    context.SetFileCalls(calls);
    return body(rows, context);
}

}  // namespace testutil
