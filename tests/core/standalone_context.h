// An operation's run context for tests that call an engine or a body on their own thread, without a
// document's worker slot.
#pragma once

#include <cstdint>
#include <stop_token>
#include <utility>

#include "engine/document/operation_launcher.h"
#include "engine/document/vantrel_doc.h"
#include "engine/settings/app_settings.h"
#include "engine/settings/mem_status.h"
#include "engine/writing/document_facts.h"

namespace testutil {

// `request` with what its launcher takes of `doc` on the UI thread, for a test that runs the body itself.
template <typename Request>
Request& Launched(Request& request, CVantrelDoc& doc)
{
    request.document = FactsOf(doc);
    return request;
}
// The same for a request the test keeps unchanged: a copy.
template <typename Request>
Request Launched(const Request& request, CVantrelDoc& doc)
{
    Request launched = request;
    launched.document = FactsOf(doc);
    return launched;
}

class StandaloneContext {
public:
    // Default settings and a memory monitor that never trips; `stopped` asks the stop before the run.
    explicit StandaloneContext(bool stopped = false) : context(stop.get_token(), ownSettings_, ownMonitor_, [] {}, {})
    {
        if (stopped) {
            stop.request_stop();
        }
    }
    // A body over `doc`: `settings`, the document's memory monitor, the document's file protected,
    // result files written through `calls` (null: the system's); `progress` gets each percent posted.
    StandaloneContext(CVantrelDoc& doc, const AppSettings& settings, bool stopped = false,
                      platform::ReplacingFileCalls* calls = nullptr, OperationContext::ProgressSink progress = {})
        : context(
              stop.get_token(), settings, doc.memoryMonitor, [] {}, std::move(progress))
    {
        if (stopped) {
            stop.request_stop();
        }
        context.SetProtected(ProtectedPaths{{doc.mainFile.Path()}});
        context.SetFileCalls(calls);
    }

private:
    AppSettings ownSettings_;
    CMemStatusMonitor ownMonitor_{uint64_t{1} << 40};

public:
    std::stop_source stop;
    OperationContext context;
};

}  // namespace testutil
