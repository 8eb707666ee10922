// A read-only view of a whole file in memory (mmap), for readers that fetch many small byte ranges at
// known offsets in no particular order. The view is of the file as it is while mapped: a reader checks
// every range against Size(). Another program may shrink the file while it is mapped, and a read of a
// page past the file's new end then faults (SIGBUS): the bytes are read only through CopyRange, which
// catches that fault and fails the read. Every other bus error (one another process sends, a fault
// outside the bytes a copy reads) goes to the action the process had for it before the first copy,
// with the signals that action blocks blocked while its handler runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class File;

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps `path`; false with the system's words in *error. `touchAll` maps every page at once (for a
    // reader that will visit the whole file in no particular order).
    bool Open(const std::string& path, bool touchAll, std::string* error = nullptr);
    // Maps the file `file` has open (whatever its name holds now); the handle may be closed afterwards.
    bool Open(const File& file, bool touchAll, std::string* error = nullptr);
    void Close();

    int64_t Size() const { return size_; }
    // Copies the bytes [offset, offset + length) into `out` (its size becomes `length`). False when they
    // do not all lie in the file as it was mapped, or when the file no longer holds them (it was cut
    // shorter since: the fault is caught, and `out` then holds no meaningful bytes).
    bool CopyRange(int64_t offset, int64_t length, std::string& out) const;
    // Where the bytes [offset, offset + length) are mapped, for hints that never fault (a prefetch);
    // false when they do not all lie in the file. Never read through it: the file may have shrunk.
    bool Range(int64_t offset, int64_t length, std::string_view& out) const;

private:
    const char* data_ = nullptr;
    int64_t size_ = 0;
};

}  // namespace platform
