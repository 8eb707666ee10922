// The only way the program writes a file: the bytes go into a new temporary file beside the target,
// which takes the target's place only when every byte is written and on disk. Until then, and on any
// failure, the target stays exactly as it was and the temporary file is removed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace platform {

// The system calls a ReplacingFile makes on its temporary file. Tests derive from it to make a
// write, the flush or the rename fail; the program uses SystemCalls().
class ReplacingFileCalls {
public:
    virtual ~ReplacingFileCalls() = default;
    // As write(2): the bytes written, or -1 with errno set.
    virtual ssize_t Write(int fd, const void* data, size_t size);
    // As fsync(2).
    virtual int Sync(int fd);
    // As rename(2).
    virtual int Rename(const char* from, const char* to);
    // As copy_file_range(2) from `inFd` at `*inOffset` (advanced by what was copied) to `outFd`'s position.
    virtual ssize_t CopyRange(int inFd, off_t* inOffset, int outFd, size_t size);

    static ReplacingFileCalls& SystemCalls();
};

// Tests: while one lives, every ReplacingFile made without calls of its own (those the program's commands
// make) uses `calls` (not owned; it must outlive every file made meanwhile, and take calls from any
// thread). Made and ended on one thread, one at a time.
class ScopedDefaultReplacingFileCalls {
public:
    explicit ScopedDefaultReplacingFileCalls(ReplacingFileCalls* calls);
    ~ScopedDefaultReplacingFileCalls();
    ScopedDefaultReplacingFileCalls(const ScopedDefaultReplacingFileCalls&) = delete;
    ScopedDefaultReplacingFileCalls& operator=(const ScopedDefaultReplacingFileCalls&) = delete;

private:
    ReplacingFileCalls* previous_;
};

// One replacement of one target. Not copyable; one thread uses it at a time.
//
//     ReplacingFile out;
//     if (!out.Open(path) || !out.Append(bytes) || !out.Commit()) { report out.ErrorText() }
//
// After the first failure every further call fails at once and the temporary file is gone.
class ReplacingFile {
public:
    // Where a replacement failed.
    enum class Step {
        kNone,
        kTarget,         // the target cannot be replaced: a folder, a pipe, a device or a socket, a read-only
                         // file, or a symbolic link to nothing
        kCreate,         // the temporary file could not be made (the folder is missing or not writable)
        kWrite,          // a write of the buffered bytes
        kFlush,          // keeping the mode or syncing the temporary file to disk
        kSourceChanged,  // the checked source no longer is the file that was read
        kStopped,        // the stop was asked for while a source's bytes were checked again
        kRead,           // reading a range appended from another file
        kRename,         // putting the temporary file in the target's place
    };

    static constexpr size_t kDefaultBufferSize = 1u << 20;

    // `calls` (not owned, must outlive this object) replaces the system calls; null for the system's.
    explicit ReplacingFile(size_t bufferSize = kDefaultBufferSize, ReplacingFileCalls* calls = nullptr);
    // Removes the temporary file unless Commit() succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file (a unique hidden name in the target's folder, O_EXCL, mode 0600). The
    // target itself is not touched. A symbolic link is written through: the file it leads to is the one
    // replaced, and a link that leads nowhere is refused. False (Step::kTarget) when the target exists
    // and is not a regular file or is read-only, (Step::kCreate) when the temporary file cannot be made.
    bool Open(const std::string& target);
    // For the program's own files (side-cars), before Open: the new file takes the place of whatever
    // other than a folder lies at the target's path (a pipe, a device node, a read-only file), as the
    // entry it is: a symbolic link there is replaced itself, never the file it leads to.
    void ReplaceWhateverIsThere() { anyTarget_ = true; }
    // Buffers the bytes, writing full buffers to the temporary file (a block at least as large as the
    // buffer is written straight from `data`); every write is checked. False
    // after any failure (the bytes are then lost and the temporary file removed).
    bool Append(const void* data, size_t size);
    bool Append(std::string_view bytes) { return Append(bytes.data(), bytes.size()); }
    // Appends `length` bytes of `source` from byte `offset` on, copied by the kernel where it can
    // (copy_file_range: no pass through user space, shared extents on file systems that have them) and
    // read and written in large blocks where it cannot. A source that ends before `length` bytes fails
    // as kSourceChanged; a failed read as kRead.
    bool AppendRange(File& source, int64_t offset, int64_t length);
    // Makes Commit() refuse (Step::kSourceChanged) unless the file at `sourcePath` still has `identity`:
    // the source the new file was made from has not been changed since it was read. Each call adds a
    // source (a run that reads two files checks both); often the source is the target itself.
    // With `held`, a handle on the file the run read, the check looks at that file itself, wherever its
    // name has gone since (moved, deleted, another file renamed over it), and a refusal names it
    // `sourcePath`.
    void RequireUnchanged(const std::string& sourcePath, const FileIdentity& identity,
                          std::shared_ptr<const File> held = nullptr);
    // The same for a source described whole (SourceFile::stillHolds included).
    void RequireUnchanged(SourceFile source);
    // Writes what is buffered, checks the target again as Open did, gives the temporary file the
    // target's owner and group (where the process may), extended attributes and access lists and
    // permission bits (a new target the bits a plain creation gives), syncs it, checks the sources and
    // renames it over the target, then syncs the folder and removes the temporary files a crashed run
    // left for this same target (this user's, untouched for some minutes; nothing else). True when the target now holds
    // exactly the appended bytes. On failure the target is unchanged and the temporary file removed.
    // `stop` ends a check that reads a source again (SourceFile::stillHolds): asked for meanwhile, the
    // commit fails as Step::kStopped.
    bool Commit(const std::stop_token& stop = {});
    // For a run that writes several files before it commits them: writes what is buffered, frees the
    // buffer and starts the disk writes of every byte not yet started, so that a Commit made after the
    // next files are written waits for little. More may still be appended. False after any failure.
    bool FinishWrites();
    // Gives up: removes the temporary file, leaving the target as it was.
    void Discard();

    bool IsOpen() const { return fd_ >= 0; }
    bool Committed() const { return committed_; }
    Step FailedStep() const { return failedStep_; }
    // errno of the failure (0 when none, or for Step::kSourceChanged and Step::kStopped).
    int ErrorCode() const { return errorCode_; }
    // The cause of the failure as the system words it ("No space left on device"), the reason a target
    // is refused, or kSourceChangedText (naming the source when it is not the target); empty when
    // nothing failed.
    std::string ErrorText() const;
    const std::string& Target() const { return target_; }
    // The file replaced: the target with its symbolic links followed.
    const std::string& ReplacedPath() const { return replaced_; }
    const std::string& TempPath() const { return tempPath_; }
    // Bytes appended so far.
    int64_t Size() const { return appended_; }
    // The bytes buffered before a write; a range shorter than this goes through the buffer.
    size_t BufferSize() const { return bufferSize_; }

    static constexpr const char* kReadOnlyText = "The file is read-only.";
    static constexpr const char* kDanglingLinkText = "The file is a symbolic link to a file that does not exist.";
    static constexpr const char* kSourceChangedText = "The file was changed by another program since it was read.";
    static constexpr const char* kStoppedText = "Stopped before the file was put in place.";
    // kSourceChangedText naming the file at `path`.
    static std::string SourceChangedText(const std::string& path);

private:
    bool Fail(Step step, int error);
    bool Refuse(std::string text);
    // Refuses (Step::kTarget) a replaced path that exists and is not a writable regular file.
    bool CheckReplacedPath();
    bool FlushBuffer();
    // Writes [p, p + left) to the temporary file, every write checked.
    bool WriteAll(const char* p, size_t left);
    // Starts the disk writes of what was written since the last start, once it is `atLeast` bytes or more
    // (the writes run on while the caller goes on; nothing waits for them).
    void StartWriteBack(int64_t atLeast = kWriteBackBytes);
    static constexpr int64_t kWriteBackBytes = int64_t{32} << 20;
    // AppendRange's fallback: the range read and written in blocks of the buffer's size.
    bool AppendRangeByBlocks(File& source, int64_t offset, int64_t length);
    void RemoveTemp();

    ReplacingFileCalls* calls_;
    size_t bufferSize_;
    std::vector<char> buffer_;
    std::string target_;
    std::string replaced_;
    std::string tempPath_;
    std::vector<SourceFile> sources_;
    std::string changedSource_;
    std::string refusal_;
    bool anyTarget_ = false;
    int fd_ = -1;
    int64_t appended_ = 0;
    int64_t writtenBack_ = 0;  // the bytes whose disk writes were started
    bool committed_ = false;
    Step failedStep_ = Step::kNone;
    int errorCode_ = 0;
};

// "" when a ReplacingFile may replace `target` (a regular file this process may write, a symbolic link
// to one, or a name not taken yet); otherwise the reason it refuses the target.
std::string ReplaceRefusal(const std::string& target);

// Writes `bytes` as the whole new content of `target` through a ReplacingFile. On failure returns false
// with the cause (ErrorText) in *error when given.
bool ReplaceFileContent(const std::string& target, std::string_view bytes, std::string* error = nullptr);

}  // namespace platform
