// The mapped file: a read of bytes the file no longer holds fails instead of ending the process, and
// a bus error that is no such read reaches whatever handled it before, every time.
#include "platform/mapped_file.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

namespace {

using platform::MappedFile;

constexpr int64_t kFileBytes = int64_t{4} << 20;

// A file in memory of kFileBytes bytes, reached by a path while it is open.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("mapped", MFD_CLOEXEC))
    {
        if (fd_ >= 0 && ::ftruncate(fd_, kFileBytes) == 0) {
            const std::string block(1 << 16, 'x');
            for (int64_t at = 0; at < kFileBytes; at += static_cast<int64_t>(block.size())) {
                if (::pwrite(fd_, block.data(), block.size(), at) != static_cast<ssize_t>(block.size())) {
                    break;
                }
            }
        }
    }
    ~MemoryFile()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    bool Shrink() const { return ::ftruncate(fd_, 0) == 0; }

private:
    int fd_;
};

// In a process of its own: ends it with `code` and says why on the error output (which the test shows).
[[noreturn]] void EndChild(int code, const char* why)
{
    if (code != 0) {
        std::fprintf(stderr, "%s\n", why);
    }
    std::fflush(stderr);
    ::_exit(code);
}

// True when a copy of the whole file reads every byte, and then, after the file was cut to nothing
// under the mapping, a copy fails (the fault was caught and the process goes on).
bool CopiesThenCatchesTheShrink(MappedFile& mapped, const MemoryFile& file)
{
    std::string bytes;
    if (!mapped.CopyRange(0, kFileBytes, bytes) || bytes.find_first_not_of('x') != std::string::npos) {
        return false;
    }
    return file.Shrink() && !mapped.CopyRange(kFileBytes / 2, 100, bytes) && !mapped.CopyRange(0, 4096, bytes);
}

TEST(MappedFile, AReadOfBytesTheFileNoLongerHoldsFailsAndTheNextOneIsCaughtToo)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's own memcpy takes the bus error and ends the process before the "
                    "guard's handler runs";
#endif
    const MemoryFile file;
    MappedFile mapped;
    ASSERT_TRUE(mapped.Open(file.Path(), false));
    ASSERT_EQ(mapped.Size(), kFileBytes);
    std::string bytes;
    EXPECT_FALSE(mapped.CopyRange(kFileBytes - 10, 11, bytes));  // not in the file as mapped
    EXPECT_TRUE(CopiesThenCatchesTheShrink(mapped, file));
}

std::atomic<int> gFormerCalls{0};
std::atomic<int> gFormerCode{1};

void FormerHandler(int /*signal*/, siginfo_t* info, void* /*context*/)
{
    gFormerCode = info->si_code;
    gFormerCalls.fetch_add(1);
}

enum class Former { kDefault, kIgnore, kIgnoreWithInfo, kHandler };
enum class Sender { kKill, kQueue, kThread };

void SendBusError(Sender sender)
{
    switch (sender) {
    case Sender::kKill:
        ::kill(::getpid(), SIGBUS);
        break;
    case Sender::kQueue:
        ::sigqueue(::getpid(), SIGBUS, sigval{});
        break;
    case Sender::kThread:
        ::pthread_kill(::pthread_self(), SIGBUS);
        break;
    }
}

void SetFormerAction(Former former)
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (former == Former::kHandler) {
        action.sa_sigaction = FormerHandler;
        action.sa_flags = SA_SIGINFO;
    } else {
        action.sa_handler = former == Former::kDefault ? SIG_DFL : SIG_IGN;
        action.sa_flags = former == Former::kIgnoreWithInfo ? SA_SIGINFO : 0;  // the flag names no handler
    }
    ::sigaction(SIGBUS, &action, nullptr);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

// Run in a process of its own: the bus error handler is installed over `former` by the first copy,
// then a bus error is sent twice; the default action must end the process at the first, and past the
// other two actions the former action has seen both and the copies are still guarded.
[[noreturn]] void SendTwiceThenCopy(Former former, Sender sender)
{
    SetFormerAction(former);
    const MemoryFile file;
    MappedFile mapped;
    std::string bytes;
    if (!mapped.Open(file.Path(), false) || !mapped.CopyRange(0, 10, bytes)) {
        EndChild(2, "the file could not be mapped and read");
    }
    for (int i = 1; i <= 2; ++i) {
        SendBusError(sender);
        if (former == Former::kDefault) {
            EndChild(6, "a bus error sent under the default action was swallowed");
        }
        if (former == Former::kHandler && gFormerCalls.load() != i) {
            EndChild(3, "the former handler did not see every signal");
        }
    }
    if (former == Former::kHandler && gFormerCode.load() > 0) {
        EndChild(4, "the former handler got another signal's details");
    }
    if (!CopiesThenCatchesTheShrink(mapped, file)) {
        EndChild(5, "a copy failed, or a shrink was not caught");
    }
    EndChild(0, "");
}

// A bus error another process sends (or this one raises) is no fault of a copy: under the default
// action it ends the process as it would without the guard; ignored, it is ignored; a handler the
// program had gets it, each time. The guard stays for the faults of later copies.
TEST(MappedFile, ASentBusErrorGoesToTheFormerActionAndTheGuardStays)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's own memcpy takes the bus error and ends the process before the "
                    "guard's handler runs";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::pair<Sender, const char*> senders[] = {{Sender::kKill, "kill"},
                                                      {Sender::kQueue, "sigqueue"},
                                                      {Sender::kThread, "pthread_kill"}};
    for (const auto& [sender, name] : senders) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(SendTwiceThenCopy(Former::kDefault, sender), ::testing::KilledBySignal(SIGBUS), "");
        EXPECT_EXIT(SendTwiceThenCopy(Former::kIgnore, sender), ::testing::ExitedWithCode(0), "");
        EXPECT_EXIT(SendTwiceThenCopy(Former::kIgnoreWithInfo, sender), ::testing::ExitedWithCode(0), "");
        EXPECT_EXIT(SendTwiceThenCopy(Former::kHandler, sender), ::testing::ExitedWithCode(0), "");
    }
}

// Run in a process of its own: bus errors sent to a thread while it copies a whole mapped file, again
// and again, reach the former handler and fail none of the copies.
[[noreturn]] void SendWhileCopying()
{
    SetFormerAction(Former::kHandler);
    const MemoryFile file;
    MappedFile mapped;
    if (!mapped.Open(file.Path(), true)) {
        EndChild(2, "the file could not be mapped");
    }
    std::atomic<bool> done{false};
    std::atomic<bool> copying{false};
    std::atomic<int> failed{0};
    std::thread copier([&] {
        std::string bytes;
        while (!done.load()) {
            copying = true;
            if (!mapped.CopyRange(0, kFileBytes, bytes)) {
                failed.fetch_add(1);
            }
        }
    });
    while (!copying.load()) {
        std::this_thread::yield();
    }
    constexpr int kSignals = 200;
    for (int i = 1; i <= kSignals; ++i) {
        ::pthread_kill(copier.native_handle(), SIGBUS);
        while (gFormerCalls.load() < i && failed.load() == 0) {
            std::this_thread::yield();
        }
    }
    done = true;
    copier.join();
    if (failed.load() != 0) {
        EndChild(3, "a signal sent during a copy failed the copy");
    }
    EndChild(0, "");
}

TEST(MappedFile, BusErrorsSentDuringACopyDoNotFailIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SendWhileCopying(), ::testing::ExitedWithCode(0), "");
}

// Run in a process of its own (forked from one where no copy was made, so the guard is not installed
// yet, with the former handler in place and `mapped` open): the first copy installs the guard while
// three threads send bus errors to the copying thread as fast as they can, so that some arrive while
// the guard takes the former handler's place and while earlier ones are being handled. None may end
// the process (the former handler takes them all) or fail the copy.
[[noreturn]] void SendWhileTheFirstCopyInstallsTheGuard(const MappedFile& mapped)
{
    std::atomic<bool> start{false};
    std::atomic<bool> copied{false};
    std::atomic<bool> read{false};
    std::atomic<bool> stop{false};
    std::thread copier([&] {
        while (!start.load()) {}
        std::string bytes;
        read = mapped.CopyRange(0, 4096, bytes) && bytes.find_first_not_of('x') == std::string::npos;
        copied = true;
        while (!stop.load()) {  // until every sender is done with this thread
        }
    });
    const pthread_t to = copier.native_handle();
    const auto send = [&] {
        while (!copied.load()) {
            ::pthread_kill(to, SIGBUS);
        }
    };
    std::thread second(send);
    std::thread third(send);
    while (gFormerCalls.load() == 0) {  // the copy starts once bus errors are arriving
        ::pthread_kill(to, SIGBUS);
    }
    start = true;
    send();
    second.join();
    third.join();
    stop = true;
    copier.join();
    if (!read.load()) {
        EndChild(3, "the copy failed");
    }
    EndChild(0, "");
}

// Run in a process of its own: SendWhileTheFirstCopyInstallsTheGuard in many processes of their own,
// each installing the guard anew; any of them ended or failed fails this one.
[[noreturn]] void SendWhileTheGuardIsInstalledAgainAndAgain()
{
    SetFormerAction(Former::kHandler);
    const MemoryFile file;
    MappedFile mapped;
    if (!mapped.Open(file.Path(), true)) {
        EndChild(2, "the file could not be mapped");
    }
    constexpr int kProcesses = 100;
    int failed = 0;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            SendWhileTheFirstCopyInstallsTheGuard(mapped);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) {
            EndChild(2, "a process could not be started");
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
            std::fprintf(stderr, "%s %d\n", WIFEXITED(status) ? "exited with" : "ended by signal",
                         WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        }
    }
    if (failed != 0) {
        std::fprintf(stderr, "%d of %d processes failed\n", failed, kProcesses);
        EndChild(3, "a bus error sent while the guard was installed ended the process or failed the copy");
    }
    EndChild(0, "");
}

// The guard takes the place of the program's own handler while other processes may be sending bus
// errors: each goes to that handler whenever it arrives, and however many arrive, none ends the
// process. (It takes more than one processor for the senders to run while the guard is installed.)
TEST(MappedFile, BusErrorsSentWhileTheGuardIsInstalledReachTheFormerHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SendWhileTheGuardIsInstalledAgainAndAgain(), ::testing::ExitedWithCode(0), "");
}

std::atomic<int> gDepth{0};
std::atomic<int> gDeepest{0};
std::atomic<bool> gMaskHeld{true};

// A handler that notes how deeply it is entered and whether the bus error and SIGUSR1 (which its action
// blocks) are blocked while it runs; its first call sends the thread another bus error, which must
// wait until it returns.
void NotingHandler(int signal, siginfo_t* /*info*/, void* /*context*/)
{
    const int depth = gDepth.fetch_add(1) + 1;
    if (depth > gDeepest.load()) {
        gDeepest = depth;
    }
    sigset_t blocked;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    if (sigismember(&blocked, SIGBUS) != 1 || sigismember(&blocked, SIGUSR1) != 1) {
        gMaskHeld = false;
    }
    if (gFormerCalls.fetch_add(1) == 0) {
        ::pthread_kill(::pthread_self(), signal);
    }
    gDepth.fetch_sub(1);
}

// True once the thread `tid` of this process sleeps (in the one call it makes that can).
bool Sleeps(pid_t tid)
{
    std::FILE* stat = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/stat").c_str(), "r");
    if (stat == nullptr) {
        return false;
    }
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* const state = got ? std::strrchr(line, ')') : nullptr;
    return state != nullptr && state[1] == ' ' && state[2] == 'S';
}

// Run in a process of its own: with the guard installed over a handler whose action blocks SIGUSR1 and
// restarts the calls it interrupts, a bus error is sent to a thread waiting in a read from a pipe. The
// handler must run as its action asks, as it would without the guard: never entered again while it
// runs, SIGUSR1 blocked, and the read going on to get the byte written after.
[[noreturn]] void SendToAHandlerWithItsOwnAction()
{
    struct sigaction action {};
    action.sa_sigaction = NotingHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGUSR1);
    ::sigaction(SIGBUS, &action, nullptr);
    const MemoryFile file;
    MappedFile mapped;
    std::string bytes;
    int ends[2] = {-1, -1};
    if (!mapped.Open(file.Path(), false) || !mapped.CopyRange(0, 10, bytes) || ::pipe(ends) != 0) {
        EndChild(2, "the file could not be mapped and read, or no pipe made");
    }
    std::atomic<pid_t> readerId{0};
    std::atomic<ssize_t> got{0};
    std::thread reader([&] {
        readerId = ::gettid();
        char byte = 0;
        got = ::read(ends[0], &byte, 1);
    });
    while (readerId.load() == 0 || !Sleeps(readerId.load())) {
        std::this_thread::yield();
    }
    ::pthread_kill(reader.native_handle(), SIGBUS);
    while (gFormerCalls.load() < 2) {
        std::this_thread::yield();
    }
    if (::write(ends[1], "x", 1) != 1) {
        EndChild(2, "the pipe could not be written");
    }
    reader.join();
    if (gDeepest.load() != 1) {
        EndChild(3, "the handler was entered again while it ran");
    }
    if (!gMaskHeld.load()) {
        EndChild(4, "the handler ran with a signal its action blocks unblocked");
    }
    if (got.load() != 1) {
        EndChild(5, "the read the handler interrupted was not started again");
    }
    EndChild(0, "");
}

TEST(MappedFile, TheFormerHandlerRunsAsItsActionAsks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SendToAHandlerWithItsOwnAction(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
