// Starting and stopping the owned worker thread of a control block.
#include "engine/document/worker_control.h"

WorkerThreadControl::~WorkerThreadControl()
{
    StopWorkerThread(*this);
}

bool WorkerThreadControl::Start(std::function<void()> body)
{
    if (thread.Joinable()) {
        return false;
    }
    // A stop asked of the previous run must not reach this one.
    stop_ = std::stop_source();
    running_.store(true, std::memory_order_release);
    if (!thread.Start(std::move(body), true)) {
        running_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

bool StopWorkerThread(WorkerThreadControl& control)
{
    if (!control.thread.Joinable()) {
        return false;
    }
    const bool wasRunning = control.running_.load(std::memory_order_acquire);
    control.RequestCancel();
    control.thread.Join();
    return wasRunning;
}
