// A file mapped for readers that fetch rows met earlier by where they lie: the bytes of a range copied
// out of the mapping (a file another program cut shorter then fails the read instead of ending the
// process) with 0x00, 0x1E and 0x1F replaced as the reader reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/mapped_file.h"

class MappedReads {
public:
    // Maps `path`; `touchAll` maps every page at once (a reader that will visit the whole file in no
    // particular order). False with the system's words in *error; a mapping held before stays then.
    bool Map(const std::string& path, bool touchAll, std::string* error);
    // Maps the file `file` has open, whatever its name holds now.
    bool Map(const platform::File& file, bool touchAll, std::string* error);
    void Unmap() { map_.reset(); }
    bool Mapped() const { return map_ != nullptr; }
    // The bytes [offset, offset + length), copied into `scratch`, with `replacement` (0: none) applied.
    // False when nothing is mapped or the file no longer holds them. `out` is valid while `scratch` is.
    bool Bytes(int64_t offset, int64_t length, char replacement, std::string& scratch, std::string_view& out) const;
    // Fetches the first cache lines of [offset, offset + length) ahead of a read of them.
    void Prefetch(int64_t offset, int64_t length) const;

private:
    // Maps what `source` names (a path or an open file), keeping the mapping held before on failure.
    template <typename Source>
    bool MapFrom(const Source& source, bool touchAll, std::string* error);

    std::unique_ptr<platform::MappedFile> map_;
};
