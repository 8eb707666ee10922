// Starting and stopping the owned worker thread of a control block.
#include "engine/worker_control.h"

WorkerThreadControl::~WorkerThreadControl()
{
    StopWorkerThread(*this);
}

bool WorkerThreadControl::Start(std::function<void()> body)
{
    if (thread.Joinable()) {
        return false;
    }
    // A start signal left over from a stop whose worker had already ended must not release the next one.
    startEvent.Reset();
    doneEvent.Set();
    ResetCancel();
    stoppedEvent.Reset();
    running_.store(true, std::memory_order_release);
    if (!thread.Start(std::move(body), true)) {
        running_.store(false, std::memory_order_release);
        return false;
    }
    startEvent.Set();
    return true;
}

bool StopWorkerThread(WorkerThreadControl& control)
{
    if (!control.thread.Joinable()) {
        return false;
    }
    const bool wasRunning = control.running_.load(std::memory_order_acquire);
    control.RequestCancel();
    control.startEvent.Set();
    control.thread.Join();
    control.startEvent.Reset();
    return wasRunning;
}
