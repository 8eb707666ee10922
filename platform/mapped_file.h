// A read-only view of a whole file in memory (mmap), for readers that fetch many small byte ranges at
// known offsets in no particular order. The view is of the file as it is while mapped: a reader checks
// every range against Size().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps `path`; false with the system's words in *error. `touchAll` maps every page at once (for a
    // reader that will visit the whole file in no particular order).
    bool Open(const std::string& path, bool touchAll, std::string* error = nullptr);
    void Close();

    int64_t Size() const { return size_; }
    // The bytes [offset, offset + length); false when they do not all lie in the file.
    bool Range(int64_t offset, int64_t length, std::string_view& out) const;

private:
    const char* data_ = nullptr;
    int64_t size_ = 0;
};

}  // namespace platform
