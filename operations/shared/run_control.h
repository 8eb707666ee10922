// What a whole-file body gets from whoever runs it: the stop flag, the progress sink and the memory
// watch, and how the run ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "engine/document/operation_launcher.h"

namespace platform {
class ReplacingFileCalls;
}

struct RunControl {
    const std::atomic<bool>* stop = nullptr;
    std::stop_token stopToken;
    // Receives done and total units of work; called often, it is up to the sink to throttle.
    std::function<void(int64_t done, int64_t total)> progress;
    // The memory watch: true once the process went over its limit (the run then stops as cancelled
    // with the memory message).
    std::function<bool()> memoryExceeded;
    // The system calls the result files are written with; null for the system's (tests make writes fail).
    platform::ReplacingFileCalls* fileCalls = nullptr;

    bool Stopped() const
    {
        return (stop != nullptr && stop->load(std::memory_order_relaxed)) || stopToken.stop_requested();
    }
    void Progress(int64_t done, int64_t total) const
    {
        if (progress) {
            progress(done, total);
        }
    }
    bool MemoryExceeded() const { return memoryExceeded && memoryExceeded(); }
};

enum class RunStatus { kCompleted, kCancelled, kFailed };

struct RunResult {
    RunStatus status = RunStatus::kCompleted;
    std::string message;       // why it failed; for a completed de-duplication the count line
    bool outOfMemory = false;  // the memory watch stopped it

    static RunResult Failed(std::string text) { return {RunStatus::kFailed, std::move(text), false}; }
};

// The run's control over the launcher's context: its stop token, throttled progress and memory watch.
inline RunControl ControlOf(OperationContext& context)
{
    RunControl control;
    control.stopToken = context.StopToken();
    control.progress = [&context](int64_t done, int64_t total) { context.ReportProgress(done, total); };
    control.memoryExceeded = [&context] { return context.CheckMemoryLimit() || context.OutOfMemory(); };
    return control;
}
