// POSIX implementation of the owned file and its status.
#include "platform/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// Nanoseconds since the epoch from a seconds and nanoseconds pair: 2 s and 5 ns give 2000000005.
int64_t ToNs(int64_t sec, int64_t nsec)
{
    return sec * 1000000000LL + nsec;
}

void SetError(std::string* error, const std::string& what, int err)
{
    if (error != nullptr) {
        *error = what + ": " + ErrnoText(err);
    }
}

void SetNotRegularError(std::string* error, const std::string& path)
{
    if (error != nullptr) {
        *error = path + ": " + kNotRegularFileText;
    }
}

bool FillFromStatx(const struct statx& sx, FileStat& out)
{
    out.exists = true;
    out.isDirectory = S_ISDIR(sx.stx_mode);
    out.isRegular = S_ISREG(sx.stx_mode);
    out.size = static_cast<int64_t>(sx.stx_size);
    out.mtimeNs = ToNs(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    // A birth time counts only when the kernel reports it in stx_mask and it is not zero; a zero
    // stamp is treated as unrecorded.
    if ((sx.stx_mask & STATX_BTIME) != 0 && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0)) {
        out.birthOrChangeNs = ToNs(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    } else {
        // Without a birth time the change time stands in: it moves whenever the file is rewritten or
        // replaced, so a changed file is never taken for an unchanged one.
        out.birthOrChangeNs = ToNs(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
    }
    out.changeTimeNs = ToNs(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
    // Major and minor are joined with makedev so device compares equal to st_dev from the stat
    // fallback.
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.inode = sx.stx_ino;
    return true;
}

bool FillFromStat(const struct stat& st, FileStat& out)
{
    out.exists = true;
    out.isDirectory = S_ISDIR(st.st_mode);
    out.isRegular = S_ISREG(st.st_mode);
    out.size = static_cast<int64_t>(st.st_size);
    out.mtimeNs = ToNs(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    // stat has no birth time, so the change time fills both fields, as on the statx path when no
    // birth time is recorded.
    out.birthOrChangeNs = ToNs(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    out.changeTimeNs = out.birthOrChangeNs;
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

// statx on dirfd/path (path "" with AT_EMPTY_PATH for a descriptor), falling back to stat/fstat on
// kernels or file systems that do not offer statx.
bool StatAt(int dirfd, const char* path, int flags, FileStat& out)
{
    // Reset first so every failure return leaves exists false and all fields zero.
    out = FileStat{};
    struct statx sx {};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (statx(dirfd, path, flags, mask, &sx) == 0) {
        return FillFromStatx(sx, out);
    }
    // Only a missing statx falls back; any other error, such as an absent path or denied access,
    // is a real failure.
    if (errno != ENOSYS && errno != EOPNOTSUPP) {
        return false;
    }
    struct stat st {};
    // AT_EMPTY_PATH means dirfd itself is the file; otherwise dirfd is AT_FDCWD from StatPath and
    // stat follows symbolic links as statx does with flags 0.
    const int rc = (flags & AT_EMPTY_PATH) != 0 ? fstat(dirfd, &st) : stat(path, &st);
    if (rc != 0) {
        return false;
    }
    return FillFromStat(st, out);
}

}  // namespace

File::~File()
{
    Close();
}

File::File(File&& other) noexcept
    : fd_(other.fd_), writePos_(other.writePos_), lastError_(other.lastError_), notRegular_(other.notRegular_)
{
    // The source is left closed, so its destructor or Close cannot close the descriptor now owned
    // here.
    other.fd_ = -1;
    other.writePos_ = 0;
}

File& File::operator=(File&& other) noexcept
{
    // Without this guard a self-move would close the very descriptor it then keeps.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        writePos_ = other.writePos_;
        lastError_ = other.lastError_;
        notRegular_ = other.notRegular_;
        other.fd_ = -1;
        other.writePos_ = 0;
    }
    return *this;
}

bool File::Open(const std::string& path, FileMode mode, std::string* error)
{
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case FileMode::Read:
        flags |= O_RDONLY;
        break;
    case FileMode::ReadWrite:
        flags |= O_RDWR;
        break;
    case FileMode::CreateTruncate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case FileMode::CreateExclusive:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    }
    // Opened without blocking: a named pipe would otherwise wait for a writer (or a reader) forever,
    // and a device may never answer. Only regular files are taken; the flag is dropped again so reads
    // and writes block as usual.
    flags |= O_NONBLOCK | O_NOCTTY;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        lastError_ = errno;
        // ENXIO and EISDIR are the open errors counted as a path that is not a regular file; any
        // other errno gets the system's text.
        notRegular_ = lastError_ == ENXIO || lastError_ == EISDIR;
        if (notRegular_) {
            SetNotRegularError(error, path);
        } else {
            SetError(error, path, lastError_);
        }
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        lastError_ = errno;
        notRegular_ = false;
        ::close(fd);
        SetError(error, path, lastError_);
        return false;
    }
    // A folder opened read-only, or a pipe or device that did open, passes open, so the type is
    // checked on the descriptor itself.
    if (!S_ISREG(st.st_mode)) {
        // No errno exists for this refusal, so one is chosen: EISDIR for a folder, EINVAL for
        // anything else.
        lastError_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        notRegular_ = true;
        ::close(fd);
        SetNotRegularError(error, path);
        return false;
    }
    // Clears O_NONBLOCK so later reads and writes wait as usual; the other status flags are kept.
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags >= 0) {
        ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
    }
    notRegular_ = false;
    fd_ = fd;
    // Write appends from the current size; Size's -1 on error becomes 0.
    const int64_t size = Size();
    writePos_ = size > 0 ? size : 0;
    return true;
}

bool File::OpenSame(const File& held, const std::string& what, std::string* error)
{
    Close();
    if (held.fd_ < 0) {
        lastError_ = EBADF;
        SetError(error, what, lastError_);
        return false;
    }
    // A second descriptor of the open file: positioned reads never touch the offset the two share.
    const int fd = ::fcntl(held.fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        lastError_ = errno;
        SetError(error, what, lastError_);
        return false;
    }
    notRegular_ = false;
    fd_ = fd;
    const int64_t size = Size();
    writePos_ = size > 0 ? size : 0;
    return true;
}

void File::Close()
{
    if (fd_ >= 0) {
        // Never retry close on EINTR: the descriptor is released either way on Linux.
        ::close(fd_);
        fd_ = -1;
    }
    writePos_ = 0;
}

int64_t File::ReadAt(void* buf, size_t n, int64_t offset)
{
    const int64_t got = ReadAtShared(buf, n, offset);
    if (got < 0) {
        // ReadAtShared sets no errno for its own refusals, so those are recorded as EBADF rather
        // than a stale errno.
        lastError_ = fd_ < 0 || offset < 0 ? EBADF : errno;
    }
    return got;
}

int64_t File::ReadAtShared(void* buf, size_t n, int64_t offset) const
{
    if (fd_ < 0 || offset < 0) {
        return -1;
    }
    auto* out = static_cast<char*>(buf);
    size_t done = 0;
    while (done < n) {
        // Each retry resumes after what arrived: with offset 100 and 40 bytes done, the next pread
        // starts at byte 140 for n - 40 bytes.
        const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;  // end of file
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool File::ReadExactAt(void* buf, size_t n, int64_t offset)
{
    const int64_t got = ReadAt(buf, n, offset);
    if (got < 0) {
        return false;
    }
    // With n 100 and only 60 bytes left before the end, ReadAt returns 60 and this fails with EIO.
    if (static_cast<size_t>(got) != n) {
        lastError_ = EIO;  // the range should exist: a file that became shorter is an error
        return false;
    }
    return true;
}

bool File::WriteAt(const void* buf, size_t n, int64_t offset)
{
    if (fd_ < 0 || offset < 0) {
        lastError_ = EBADF;
        return false;
    }
    const auto* in = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            lastError_ = errno;
            return false;
        }
        // A write that takes no bytes would loop forever, so it is reported as a full device.
        if (put == 0) {
            lastError_ = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool File::Write(const void* buf, size_t n)
{
    // writePos_ 10 and n 5 write bytes 10 to 14, then writePos_ becomes 15; on failure it stays at
    // 10 even if some bytes were written.
    if (!WriteAt(buf, n, writePos_)) {
        return false;
    }
    writePos_ += static_cast<int64_t>(n);
    return true;
}

int64_t File::Size() const
{
    if (fd_ < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool File::Sync()
{
    if (fd_ < 0) {
        lastError_ = EBADF;
        return false;
    }
    if (::fsync(fd_) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool File::Truncate(int64_t size)
{
    if (fd_ < 0 || size < 0) {
        lastError_ = EBADF;
        return false;
    }
    int rc;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        lastError_ = errno;
        return false;
    }
    // Truncating to 50 with writePos_ 80 moves the next append to 50, so Write does not leave a
    // gap of zeros.
    if (writePos_ > size) {
        writePos_ = size;
    }
    return true;
}

bool StatPath(const std::string& path, FileStat& out)
{
    if (path.empty()) {
        out = FileStat{};
        return false;
    }
    return StatAt(AT_FDCWD, path.c_str(), 0, out);
}

bool StatFile(const File& file, FileStat& out)
{
    if (!file.IsOpen()) {
        out = FileStat{};
        return false;
    }
    return StatAt(file.Fd(), "", AT_EMPTY_PATH, out);
}

bool SourceFile::Unchanged(const std::stop_token& stop) const
{
    FileStat now;
    // With held the open file is examined wherever its name has gone; without it, whatever file is
    // at path now.
    const bool looked = held != nullptr ? StatFile(*held, now) : StatPath(path, now);
    if (!looked) {
        return false;
    }
    // Same size, times, device and inode: the bytes are taken as those read, without reading them.
    if (identity.Matches(now)) {
        return true;
    }
    // Another file (device or inode differ), a shorter file, a longer one when mayGrow is false,
    // or no stillHolds check all count as changed.
    if (!stillHolds || now.device != identity.device || now.inode != identity.inode || now.size < identity.size ||
        (!mayGrow && now.size != identity.size)) {
        return false;
    }
    // The byte check runs last and once, only for the same file at an acceptable size.
    return stillHolds(stop);
}

std::string ErrnoText(int err)
{
    // strerrordesc_np gives the description without locale translation, or null for a value it
    // does not know, which becomes "error " and the number.
    if (const char* text = strerrordesc_np(err)) {
        return text;
    }
    return "error " + std::to_string(err);
}

}  // namespace platform
