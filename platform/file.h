// An owned POSIX file descriptor with positioned 64-bit reads and writes, and file status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace platform {

enum class FileMode {
    Read,             // existing file, read only
    ReadWrite,        // existing file, read and write
    CreateTruncate,   // read and write; created (mode 0666 & ~umask) or emptied
    CreateExclusive,  // read and write; fails when the path already exists
};

// One open file. Move-only; closes on destruction. Every call works on the calling thread and may be
// used from any thread, but one File must not be used by two threads at once (Write() moves the end
// position). Positioned calls never change a shared file offset, so two Files on the same path are
// independent.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens with O_CLOEXEC. Closes a file already open first. On failure returns false and sets
    // *error (when given) to the system's text for the cause. Only regular files open: the path is
    // opened without blocking and a named pipe, a device, a socket or a folder is refused at once
    // (NotRegularFile() then says so and *error ends in kNotRegularFileText).
    bool Open(const std::string& path, FileMode mode, std::string* error = nullptr);
    // Opens a handle of its own on the very file `held` has open, whatever its name holds now: the file
    // may have been moved, deleted or replaced under its name since `held` opened it. Closes a file
    // already open first. Reads only (the handle shares `held`'s access mode). On failure returns false
    // and sets *error (when given) to the system's text, naming the file `what`.
    bool OpenSame(const File& held, const std::string& what = {}, std::string* error = nullptr);
    // The last Open failed because the path is not a regular file.
    bool NotRegularFile() const { return notRegular_; }
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Reads up to n bytes at a 0-based byte offset; retries interrupted and partial reads until n
    // bytes or the end of the file. Returns the bytes read (fewer than n only at the end) or -1.
    int64_t ReadAt(void* buf, size_t n, int64_t offset);
    // ReadAt without noting the error, so that several threads may read the one open file at once.
    int64_t ReadAtShared(void* buf, size_t n, int64_t offset) const;
    // Reads exactly n bytes at offset; a read that ends early (the file is shorter) is a failure.
    bool ReadExactAt(void* buf, size_t n, int64_t offset);
    // Writes all n bytes at offset (the file grows as needed); false on any error.
    bool WriteAt(const void* buf, size_t n, int64_t offset);
    // Appends all n bytes at the end position of this File (starts at the file's size when opened,
    // then advances by what this File writes through Write). False on any error.
    bool Write(const void* buf, size_t n);

    // The file's size in bytes from fstat, -1 when not open or on error.
    int64_t Size() const;
    bool Sync();
    bool Truncate(int64_t size);
    int Fd() const { return fd_; }
    // errno of the last failed call on this File (0 when none failed yet).
    int LastError() const { return lastError_; }

private:
    int fd_ = -1;
    int64_t writePos_ = 0;
    int lastError_ = 0;
    bool notRegular_ = false;
};

// The cause given when a path is a named pipe, a device, a socket or a folder.
inline constexpr const char* kNotRegularFileText = "Not a regular file (a pipe, a device or a folder)";

struct FileStat {
    bool exists = false;
    bool isDirectory = false;
    bool isRegular = false;  // a plain file (not a folder, pipe, device or socket)
    int64_t size = 0;
    int64_t mtimeNs = 0;          // modification time, nanoseconds since the epoch
    int64_t birthOrChangeNs = 0;  // birth time where the file system records it, else st_ctime
    int64_t changeTimeNs = 0;     // st_ctime: moves on every write or status change, and no program sets it back
    uint64_t device = 0;
    uint64_t inode = 0;
};

// What identifies the bytes of a file as they were read: a rewrite changes the size, the nanosecond
// modification time or the change time (which moves on every write and no program can set back), or
// (a file replaced by another) the inode.
struct FileIdentity {
    int64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;

    static FileIdentity Of(const FileStat& status)
    {
        return {status.size, status.mtimeNs, status.changeTimeNs, status.device, status.inode};
    }
    bool Matches(const FileStat& status) const
    {
        return status.exists && status.size == size && status.mtimeNs == mtimeNs && status.changeTimeNs == ctimeNs &&
               status.device == device && status.inode == inode;
    }
    bool operator==(const FileIdentity&) const = default;
};

// A file a run read, with its identity as it was read: a result made from it is put in place only while
// it still has that identity.
struct SourceFile {
    std::string path;       // its name: where it is looked at without `held`, and what a refusal names
    FileIdentity identity;  // as it was read
    // A handle on the very file read, looked at wherever its name has gone since (moved, deleted, another
    // file renamed over it); null: the file at `path`.
    std::shared_ptr<const File> held;
    // When set, the file whose status moved since is still the source while it is the same file, no
    // shorter (nor longer, without `mayGrow`), and this finds the bytes the run read still in it: a change
    // of its mode, a touch or rows appended are no change of what was read. It reads the file (the
    // caller's thread: a run's worker) and is called at most once per check; it gives up, false, once
    // the stop it is given is asked for.
    std::function<bool(const std::stop_token&)> stillHolds;
    bool mayGrow = true;

    // The file still has the identity it was read with, or (see stillHolds, which `stop` ends) still
    // holds what was read. False too when it cannot be examined.
    bool Unchanged(const std::stop_token& stop = {}) const;
};

// Status of a path (symbolic links followed). Returns false with out.exists == false when the path
// does not exist or cannot be examined.
bool StatPath(const std::string& path, FileStat& out);
// Status of an open file. False when the file is not open or fstat fails.
bool StatFile(const File& file, FileStat& out);

// The system's message for an errno value, locale-independent ("No such file or directory").
std::string ErrnoText(int err);

}  // namespace platform
