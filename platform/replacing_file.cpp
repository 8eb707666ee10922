// The replacing file: a temporary file beside the target, renamed over it once complete and synced.
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The rename is done; a folder that cannot be synced (some file systems refuse) does not undo it.
    (void)::fsync(fd);
    ::close(fd);
}

// The process's file-creation mask, read without changing it (umask() would race with other threads).
mode_t CurrentUmask()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) {
        return 022;
    }
    char line[256];
    mode_t mask = 022;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// Creates a new file (O_EXCL, mode 0600) with a unique hidden name in the target's folder. Returns its
// descriptor and sets `path`, or -1 with errno set.
int CreateUniqueFileBeside(const std::string& target, std::string& path)
{
    static std::atomic<uint64_t> counter{0};
    const std::string folder = FolderOf(target);
    const size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Keep "." + name + suffix within the 255-byte name limit; the name only makes the file recognisable.
    constexpr size_t kMaxNameBytes = 255 - 1 - 48;
    if (name.size() > kMaxNameBytes) {
        name.resize(kMaxNameBytes);
    }
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const uint64_t n = counter.fetch_add(1) + 1;
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%d.%llx.%llx.tmp", static_cast<int>(::getpid()),
                      static_cast<unsigned long long>(now & 0xffffffffULL), static_cast<unsigned long long>(n));
        // Hidden, so that folder listings do not show it while it is written.
        path = (folder == "/" ? std::string("/") : folder + "/") + "." + name + suffix;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            path.clear();
            return -1;
        }
    }
    path.clear();
    errno = EEXIST;
    return -1;
}

}  // namespace

ssize_t ReplacingFileCalls::Write(int fd, const void* data, size_t size)
{
    return ::write(fd, data, size);
}

int ReplacingFileCalls::Sync(int fd)
{
    return ::fsync(fd);
}

int ReplacingFileCalls::Rename(const char* from, const char* to)
{
    return ::rename(from, to);
}

ReplacingFileCalls& ReplacingFileCalls::SystemCalls()
{
    static ReplacingFileCalls calls;
    return calls;
}

ReplacingFile::ReplacingFile(size_t bufferSize, ReplacingFileCalls* calls)
    : calls_(calls != nullptr ? calls : &ReplacingFileCalls::SystemCalls()), bufferSize_(bufferSize > 0 ? bufferSize : 1)
{
}

ReplacingFile::~ReplacingFile()
{
    if (!committed_) {
        RemoveTemp();
    }
}

void ReplacingFile::RemoveTemp()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    buffer_.clear();
}

bool ReplacingFile::Fail(Step step, int error)
{
    if (failedStep_ == Step::kNone) {
        failedStep_ = step;
        errorCode_ = error;
    }
    RemoveTemp();
    return false;
}

bool ReplacingFile::Open(const std::string& target)
{
    RemoveTemp();
    target_ = target;
    appended_ = 0;
    committed_ = false;
    failedStep_ = Step::kNone;
    errorCode_ = 0;
    fd_ = CreateUniqueFileBeside(target, tempPath_);
    if (fd_ < 0) {
        return Fail(Step::kCreate, errno != 0 ? errno : EACCES);
    }
    buffer_.reserve(bufferSize_);
    return true;
}

bool ReplacingFile::FlushBuffer()
{
    if (!WriteAll(buffer_.data(), buffer_.size())) {
        return false;
    }
    buffer_.clear();
    return true;
}

bool ReplacingFile::WriteAll(const char* p, size_t left)
{
    while (left > 0) {
        const ssize_t n = calls_->Write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(Step::kWrite, errno);
        }
        if (n == 0) {
            return Fail(Step::kWrite, ENOSPC);  // a write that takes nothing would loop forever
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool ReplacingFile::Append(const void* data, size_t size)
{
    if (fd_ < 0 || committed_) {
        return false;
    }
    const char* p = static_cast<const char*>(data);
    if (size >= bufferSize_) {
        // A block at least as large as the buffer goes to the file as it stands, without a copy.
        if (!FlushBuffer() || !WriteAll(p, size)) {
            return false;
        }
        appended_ += static_cast<int64_t>(size);
        return true;
    }
    while (size > 0) {
        const size_t room = bufferSize_ - buffer_.size();
        const size_t take = size < room ? size : room;
        buffer_.insert(buffer_.end(), p, p + take);
        p += take;
        size -= take;
        appended_ += static_cast<int64_t>(take);
        if (buffer_.size() == bufferSize_ && !FlushBuffer()) {
            return false;
        }
    }
    return true;
}

void ReplacingFile::RequireUnchanged(const std::string& sourcePath, const FileIdentity& identity)
{
    sourcePath_ = sourcePath;
    sourceIdentity_ = identity;
    checkSource_ = true;
}

bool ReplacingFile::Commit()
{
    if (fd_ < 0 || committed_) {
        return committed_;
    }
    if (!FlushBuffer()) {
        return false;
    }
    struct stat targetStat {};
    if (::stat(target_.c_str(), &targetStat) == 0) {
        if (S_ISDIR(targetStat.st_mode)) {
            return Fail(Step::kRename, EISDIR);
        }
        // Keep the target's permission bits; its owner becomes ours (a rename cannot keep another).
        if (::fchmod(fd_, targetStat.st_mode & 07777) != 0) {
            return Fail(Step::kFlush, errno);
        }
    } else if (::fchmod(fd_, 0666 & ~CurrentUmask()) != 0) {
        // A new file gets what a plain creation would give it, not the temporary file's private mode.
        return Fail(Step::kFlush, errno);
    }
    if (calls_->Sync(fd_) != 0) {
        return Fail(Step::kFlush, errno);
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        return Fail(Step::kFlush, errno);
    }
    fd_ = -1;
    if (checkSource_) {
        FileStat now;
        if (!StatPath(sourcePath_, now) || !sourceIdentity_.Matches(now)) {
            return Fail(Step::kSourceChanged, 0);
        }
    }
    if (calls_->Rename(tempPath_.c_str(), target_.c_str()) != 0) {
        return Fail(Step::kRename, errno);
    }
    tempPath_.clear();
    committed_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
    SyncFolder(FolderOf(target_));
    return true;
}

void ReplacingFile::Discard()
{
    if (!committed_) {
        RemoveTemp();
    }
}

std::string ReplacingFile::ErrorText() const
{
    switch (failedStep_) {
    case Step::kNone:
        return {};
    case Step::kSourceChanged:
        return kSourceChangedText;
    default:
        return ErrnoText(errorCode_ != 0 ? errorCode_ : EIO);
    }
}

bool ReplaceFileContent(const std::string& target, std::string_view bytes, std::string* error)
{
    ReplacingFile file(bytes.size() > 0 && bytes.size() < ReplacingFile::kDefaultBufferSize ? bytes.size()
                                                                                            : ReplacingFile::kDefaultBufferSize);
    if (file.Open(target) && file.Append(bytes) && file.Commit()) {
        return true;
    }
    if (error != nullptr) {
        *error = file.ErrorText();
    }
    return false;
}

}  // namespace platform
