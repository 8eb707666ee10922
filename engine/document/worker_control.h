// The control block of a document's operation thread and the values that tell what a document's
// threads are doing.
//
// The control owns a joinable thread that only the UI thread starts, stops and joins; the worker asks
// its stop token whether to give up and reports only by posting (see engine/document/operation_launcher.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>

#include "engine/reading/scan_state.h"
#include "platform/messaging.h"
#include "platform/worker_thread.h"

// What the operation slot of a document is doing.
enum OperationCode : int32_t {
    OP_NONE = 0,
    OP_FIND_REPLACE = 1,
    OP_SAVE = 2,
    OP_EXTRACT = 3,
    OP_SPLIT_EQUALLY = 4,
    OP_SORT = 5,
    OP_SHUFFLE = 6,
    OP_JOIN_PENDING = 7,
    OP_JOIN_FILES = 8,
    OP_JOIN_ROWS = 9,
    OP_DEDUPLICATE = 10,
    OP_COPY_SOURCE = 11,
    OP_COPY_TO_FILE = 12,
    OP_PASTE = 13,
    OP_FILL = 14,
    OP_SPLIT_JOIN_COLUMN = 15,
};

// Base of the in-grid operation records (engine/in_grid/op_records.h).
class OperationInfo {
public:
    virtual ~OperationInfo() = default;
};

// A progress payload: which document reports (its DocumentId; never dereferenced by the receiver).
using DocumentIdPayload = platform::ValuePayload<uint64_t>;

class WorkerThreadControl {
public:
    WorkerThreadControl() = default;
    WorkerThreadControl(const WorkerThreadControl&) = delete;
    WorkerThreadControl& operator=(const WorkerThreadControl&) = delete;
    // Stops and joins a thread still owned (an owner going away must not leave it running).
    ~WorkerThreadControl();

    // Asks the running worker to give up (any thread; the memory watch asks from the worker itself).
    void RequestCancel() { stop_.request_stop(); }
    // Polled per row or unit of work by the worker.
    bool CancelRequested() const { return stop_.stop_requested(); }
    // The token of the current run; valid for the worker from its start to its end.
    std::stop_token StopToken() const { return stop_.get_token(); }

    // True from the launch until the worker has made the slot idle (set on the UI thread before the
    // thread starts, so nothing that must not overlap a worker can slip in before the body runs).
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }

    // UI thread: starts `body` on the owned thread, a few nice steps below the window's, with a fresh
    // stop token. The previous thread must have been stopped or joined. False when the thread cannot be started.
    bool Start(std::function<void()> body);
    // Called by the worker thread once it no longer touches the document's slot.
    void MarkEnded() { running_.store(false, std::memory_order_release); }

    platform::WindowHandle completionWindow = 0;  // receives the completion message (set before launch)
    platform::WindowHandle progressWindow = 0;    // receives progress messages
    platform::WorkerThread thread;                // touched by the UI thread only

private:
    friend bool StopWorkerThread(WorkerThreadControl& control);
    std::stop_source stop_;  // replaced by the UI thread only while no thread is owned
    std::atomic<bool> running_{false};
};

// On the UI thread: when a worker thread is owned, asks it to stop and joins it. Returns true when the
// worker had not ended by itself yet (it was stopped), false when no thread was owned or it had ended.
bool StopWorkerThread(WorkerThreadControl& control);
