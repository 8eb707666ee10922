// Runs a whole-file body on the test's own thread, as the launcher runs it on the worker.
#pragma once

#include "engine/document/operation_launcher.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "tests/core/standalone_context.h"

namespace testutil {

// `body(rows, context)` with a row source of `doc` and a StandaloneContext over `settings` (the document's
// file protected), stopped before it starts when `stopped`; `calls` makes the result files' writes fail.
template <typename Body>
Outcome RunBodyOn(CVantrelDoc& doc, const AppSettings& settings, Body&& body,
                  platform::ReplacingFileCalls* calls = nullptr, bool stopped = false)
{
    StandaloneContext run(doc, settings, stopped, calls);
    RowSource rows(doc.ReadView());
    return body(rows, run.context);
}

}  // namespace testutil
