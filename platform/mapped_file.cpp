#include "platform/mapped_file.h"

#include <fcntl.h>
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

// The copy of the calling thread that a bus error ends, if any.
thread_local sigjmp_buf* tGuardedCopy = nullptr;
struct sigaction gFormerBusAction {};
std::once_flag gBusHandlerInstalled;

// A bus error during a guarded copy (a mapped page past the end of a file that shrank) ends that copy;
// any other is left to what handled it before (by default it ends the process).
void OnBusError(int signal, siginfo_t* info, void* context)
{
    if (sigjmp_buf* const guard = tGuardedCopy) {
        tGuardedCopy = nullptr;
        siglongjmp(*guard, 1);
    }
    if ((gFormerBusAction.sa_flags & SA_SIGINFO) != 0) {
        if (gFormerBusAction.sa_sigaction != nullptr) {
            gFormerBusAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (gFormerBusAction.sa_handler != SIG_DFL && gFormerBusAction.sa_handler != SIG_IGN) {
        gFormerBusAction.sa_handler(signal);
        return;
    }
    // The default action: put back, the faulting access runs again and ends the process as it would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
}

void InstallBusHandler()
{
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // Not blocked while handled: the copy leaves the handler by a jump that restores no signal mask.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &gFormerBusAction);
}

// memcpy that a bus error ends with false instead of ending the process.
__attribute__((noinline)) bool GuardedCopy(char* to, const char* from, size_t size)
{
    std::call_once(gBusHandlerInstalled, InstallBusHandler);
    sigjmp_buf guard;
    if (sigsetjmp(guard, 0) != 0) {
        return false;
    }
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) {
            *error = ErrnoText(errno);
        }
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int err = errno;
        ::close(fd);
        if (error != nullptr) {
            *error = S_ISREG(status.st_mode) ? ErrnoText(err) : std::string(kNotRegularFileText);
        }
        return false;
    }
    size_ = status.st_size;
    if (size_ == 0) {
        ::close(fd);
        return true;
    }
    void* mapped = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE | (touchAll ? MAP_POPULATE : 0),
                          fd, 0);
    const int err = errno;
    ::close(fd);
    if (mapped == MAP_FAILED) {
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
