// An owned worker thread (joined, never detached) that can lower its own scheduling priority.
#pragma once

#include <functional>
#include <thread>

namespace platform {

// Owns one std::thread. The body runs on a plain std::thread, whose stack on Linux is the process's
// default thread stack (8 MB with glibc's usual limits): enough for the recursive parsers and sorts
// the workers run. Not thread-safe itself: start, join and destroy from the owning thread.
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();  // joins a running thread: the owner must have asked the body to stop first
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // The nice steps a worker runs below the program's main thread (the window's): enough that the window's thread is
    // served first, few enough that a long run still gets its share of a machine other programs keep
    // busy (at nice 19 a run beside busy programs gets next to nothing and takes several times longer).
    static constexpr int kLoweredBy = 4;

    // Starts body on a new thread. With lowPriority the thread first sets its own nice value kLoweredBy
    // steps above the main thread's (at most 19; setpriority on its thread id; failure is ignored); the
    // threads it starts inherit that. Returns false when a thread is still joinable (join it first) or
    // the system cannot create a thread. The body must not throw: an escaping exception is caught and
    // dropped so it never crosses the thread.
    bool Start(std::function<void()> body, bool lowPriority = true);
    void Join();
    bool Joinable() const { return thread_.joinable(); }
    std::thread::id Id() const { return thread_.get_id(); }

private:
    std::thread thread_;
};

}  // namespace platform
