#include "platform/mapped_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/file.h"

namespace platform {

namespace {

// The copy of the calling thread that a bus error ends, if any, and the source bytes it reads.
thread_local sigjmp_buf* tGuardedCopy = nullptr;
thread_local const char* tGuardedFrom = nullptr;
thread_local const char* tGuardedTo = nullptr;
struct sigaction gFormerBusAction {};
std::once_flag gBusHandlerInstalled;

// A fault of the guarded copy itself: raised by the system for an access to the bytes the copy reads.
// One sent by a process (kill, sigqueue, tgkill) faulted nowhere, whichever thread it reaches.
bool IsGuardedCopyFault(const siginfo_t* info)
{
    if (tGuardedCopy == nullptr || info == nullptr || info->si_code <= 0 || info->si_code == SI_KERNEL) {
        return false;
    }
    const auto* at = static_cast<const char*>(info->si_addr);
    return at >= tGuardedFrom && at < tGuardedTo;
}

// Hands a bus error that is not the guarded copy's to what handled it before, as if this handler were
// not there; this handler stays in place for the faults of later copies.
void PassOnBusError(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& former = gFormerBusAction;
    // SIG_DFL and SIG_IGN stand in the handler's place whatever the flags say.
    if (former.sa_handler != SIG_DFL && former.sa_handler != SIG_IGN) {
        if ((former.sa_flags & SA_SIGINFO) != 0) {
            former.sa_sigaction(signal, info, context);
        } else {
            former.sa_handler(signal);
        }
        return;
    }
    const bool sent = info == nullptr || info->si_code <= 0;
    if (sent && former.sa_handler == SIG_IGN) {
        return;
    }
    // The default action, which ends the process (a fault cannot be ignored either: the system ends
    // the process for it whatever the action). A fault is left to run again under it, so that the
    // process ends at the faulting access; a sent signal is sent again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    struct sigaction ours {};
    ::sigaction(SIGBUS, &fallback, &ours);
    if (sent) {
        // The bus error is blocked while this handler runs: sent again, it must end the process now.
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        ::pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
        ::raise(signal);
        ::sigaction(SIGBUS, &ours, nullptr);  // reached only if the signal did not end the process
    }
}

// A bus error during a guarded copy (a mapped page past the end of a file that shrank) ends that copy;
// any other is passed on to what handled it before (by default it ends the process).
void OnBusError(int signal, siginfo_t* info, void* context)
{
    if (IsGuardedCopyFault(info)) {
        sigjmp_buf* const guard = tGuardedCopy;
        tGuardedCopy = nullptr;
        // The jump restores no signal mask (saving it would cost every copy a system call): the copy
        // goes on with the one it had when it faulted, so that the next fault is caught too.
        ::pthread_sigmask(SIG_SETMASK, &static_cast<const ucontext_t*>(context)->uc_sigmask, nullptr);
        siglongjmp(*guard, 1);
    }
    const int savedErrno = errno;
    PassOnBusError(signal, info, context);
    errno = savedErrno;
}

void InstallBusHandler()
{
    // The former action is kept before this handler takes its place, not taken from the call that
    // installs it: the C library writes that answer only after the system has switched handlers, and a
    // bus error sent in between would find no former action kept (read as the default, it would end a
    // process whose own handler should have had it).
    ::sigaction(SIGBUS, nullptr, &gFormerBusAction);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // The system blocks around this handler what it blocked around the former one: the signals that
    // action names, and the bus error itself unless it asked otherwise, so that no handler is entered
    // again while it runs (a stream of sent bus errors would nest them until the stack ran out). A call
    // a bus error interrupts starts again if the former action asked for that.
    action.sa_mask = gFormerBusAction.sa_mask;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | (gFormerBusAction.sa_flags & (SA_NODEFER | SA_RESTART));
    ::sigaction(SIGBUS, &action, nullptr);
}

// memcpy that a bus error ends with false instead of ending the process.
__attribute__((noinline)) bool GuardedCopy(char* to, const char* from, size_t size)
{
    std::call_once(gBusHandlerInstalled, InstallBusHandler);
    sigjmp_buf guard;
    if (sigsetjmp(guard, 0) != 0) {
        return false;
    }
    tGuardedFrom = from;
    tGuardedTo = from + size;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tGuardedCopy = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(to, from, size);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tGuardedCopy = nullptr;
    return true;
}

}  // namespace

MappedFile::~MappedFile()
{
    Close();
}

void MappedFile::Close()
{
    if (data_ != nullptr && size_ > 0) {
        ::munmap(const_cast<char*>(data_), static_cast<size_t>(size_));
    }
    data_ = nullptr;
    size_ = 0;
}

bool MappedFile::Open(const std::string& path, bool touchAll, std::string* error)
{
    Close();
    File file;
    // The system's words alone, without the path File's own text puts first.
    if (!file.Open(path, FileMode::Read)) {
        if (error != nullptr) {
            *error = file.NotRegularFile() ? std::string(kNotRegularFileText) : ErrnoText(file.LastError());
        }
        return false;
    }
    return Open(file, touchAll, error);
}

bool MappedFile::Open(const File& file, bool touchAll, std::string* error)
{
    Close();
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Fd(), &status) != 0 || !S_ISREG(status.st_mode)) {
        const int err = file.IsOpen() ? errno : EBADF;
        if (error != nullptr) {
            *error = file.IsOpen() && !S_ISREG(status.st_mode) ? std::string(kNotRegularFileText) : ErrnoText(err);
        }
        return false;
    }
    size_ = status.st_size;
    if (size_ == 0) {
        return true;
    }
    // The mapping holds the file on its own: the handle may be closed while it stays.
    void* mapped = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE | (touchAll ? MAP_POPULATE : 0),
                          file.Fd(), 0);
    if (mapped == MAP_FAILED) {
        const int err = errno;
        size_ = 0;
        if (error != nullptr) {
            *error = ErrnoText(err);
        }
        return false;
    }
    data_ = static_cast<const char*>(mapped);
    return true;
}

bool MappedFile::Range(int64_t offset, int64_t length, std::string_view& out) const
{
    if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset) {
        return false;
    }
    out = std::string_view(data_ + offset, static_cast<size_t>(length));
    return true;
}

bool MappedFile::CopyRange(int64_t offset, int64_t length, std::string& out) const
{
    std::string_view bytes;
    if (!Range(offset, length, bytes)) {
        return false;
    }
    out.resize(bytes.size());
    return bytes.empty() || GuardedCopy(out.data(), bytes.data(), bytes.size());
}

}  // namespace platform
