// Worker thread start-up: lowering the priority from inside the thread, then running the body.
#include "platform/worker_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace platform {

namespace {

constexpr int kLowestNice = 19;

void LowerCurrentThreadPriority()
{
    // On Linux the nice value is per thread when addressed by thread id (the process id addresses the
    // main thread, the window's). The worker is lowered from where the window runs, so that a program
    // started with `nice` keeps its workers below its window and a worker started by a worker is not
    // lowered twice; the threads the worker starts (a run's pool) inherit its value.
    errno = 0;
    const int window = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (window == -1 && errno != 0) {
        return;
    }
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, std::min(window + WorkerThread::kLoweredBy, kLowestNice));
}

}  // namespace

WorkerThread::~WorkerThread()
{
    Join();
}

bool WorkerThread::Start(std::function<void()> body, bool lowPriority)
{
    if (thread_.joinable() || !body) {
        return false;
    }
    try {
        thread_ = std::thread([fn = std::move(body), lowPriority]() {
            if (lowPriority) {
                LowerCurrentThreadPriority();
            }
            try {
                fn();
            } catch (...) {
                // A worker reports failure by posting; an exception must never end the process here.
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void WorkerThread::Join()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

}  // namespace platform
