// The control block of a worker thread and the values that tell what a document's threads are doing.
//
// Launch, run and stop follow one protocol (see CVantrelDoc::LaunchOperation, RunWorkerProtocol and
// StopWorkerThread): the control owns a joinable thread that only the UI thread starts, stops and
// joins; the worker reports only by posting; its record travels to the receiver inside the completion
// message.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/event.h"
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

// State of a document's background scan.
enum ScanState : int32_t {
    SCAN_IDLE = 0,     // no scan thread; the index is complete or was never extended
    SCAN_RUNNING = 1,
    SCAN_PAUSED = 2,   // stopped before the end (user, closing, a failed block, or never started)
};

// Base of every operation record handed to a worker. A record belongs to one thread at a time: the UI
// thread until the launch, then the worker, then (inside the completion payload) the receiver.
class OperationInfo {
public:
    virtual ~OperationInfo() = default;
};

// A completion payload carrying the operation's record back to the UI thread, with optional text lines.
struct OperationRecordPayload : platform::MessagePayload {
    std::unique_ptr<OperationInfo> record;
    std::vector<std::string> lines;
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

    // Asks the worker to give up; polled per row or unit of work from the worker thread.
    void RequestCancel() { cancelRequested_.store(true, std::memory_order_release); }
    bool CancelRequested() const { return cancelRequested_.load(std::memory_order_acquire); }
    void ResetCancel() { cancelRequested_.store(false, std::memory_order_release); }

    // True from the launch until the worker body has returned.
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }

    // Launch steps on the UI thread: prepares the events and starts `body` on the owned thread at the
    // lowest priority, then releases it. The previous thread must have been stopped or joined. False
    // when the thread cannot be started (the events are then as before the launch).
    bool Start(std::function<void()> body);
    // Called by the worker thread as the very last thing it does with the control.
    void MarkEnded() { running_.store(false, std::memory_order_release); }

    platform::Event startEvent{false, false};   // auto-reset: the launcher releases the worker with it
    platform::Event doneEvent{true, true};      // manual-reset: set while no worker runs, and after success
    platform::Event stoppedEvent{false, false}; // auto-reset: set by a worker that ended by cancel or failure
    platform::WindowHandle completionWindow = 0; // receives the completion message (set before launch)
    platform::WindowHandle progressWindow = 0;   // receives progress messages
    platform::WorkerThread thread;               // touched by the UI thread only

private:
    friend bool StopWorkerThread(WorkerThreadControl& control);
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> running_{false};
};

// On the UI thread: when a worker thread is owned, asks it to cancel, releases it should it still wait
// for its start, and joins it. Returns true when the worker had not ended by itself yet (it was stopped),
// false when no thread was owned or it had already ended.
bool StopWorkerThread(WorkerThreadControl& control);
