// Worker thread start-up: lowering the priority from inside the thread, then running the body.
#include "platform/worker_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

namespace platform {

namespace {

constexpr int kLowestPriorityNice = 19;

void LowerCurrentThreadPriority()
{
    // On Linux the nice value is per thread when addressed by thread id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, kLowestPriorityNice);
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
