// An operation's run context for tests that call an engine or a body on their own thread, without a
// document's worker slot: default settings, a memory monitor that never trips, and a stop the test may
// ask before the run.
#pragma once

#include <cstdint>
#include <stop_token>

#include "engine/document/operation_launcher.h"
#include "engine/settings/app_settings.h"
#include "engine/settings/mem_status.h"

namespace testutil {

struct StandaloneContext {
    explicit StandaloneContext(bool stopped = false)
    {
        if (stopped) {
            stop.request_stop();
        }
    }

    AppSettings settings;
    CMemStatusMonitor monitor{uint64_t{1} << 40};
    std::stop_source stop;
    OperationContext context{stop.get_token(), settings, monitor, [] {}, [](int32_t) {}};
};

}  // namespace testutil
