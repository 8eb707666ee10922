// Mapped reads: ranges copied out of the mapping with the replacement applied.
#include "engine/reading/mapped_reads.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/reading/data_file.h"

template <typename Source>
bool MappedReads::MapFrom(const Source& source, bool touchAll, std::string* error)
{
    auto map = std::make_unique<platform::MappedFile>();
    if (!map->Open(source, touchAll, error)) {
        return false;
    }
    map_ = std::move(map);
    return true;
}

bool MappedReads::Map(const std::string& path, bool touchAll, std::string* error)
{
    return MapFrom(path, touchAll, error);
}

bool MappedReads::Map(const platform::File& file, bool touchAll, std::string* error)
{
    return MapFrom(file, touchAll, error);
}

bool MappedReads::Bytes(int64_t offset, int64_t length, char replacement, std::string& scratch,
                        std::string_view& out) const
{
    // Copied out of the mapping: a file that another program cut shorter fails the read there, where a
    // read of the mapping in place would end the process.
    if (map_ == nullptr || !map_->CopyRange(offset, length, scratch)) {
        return false;
    }
    if (replacement != 0) {
        ReplaceUnsupportedBytes(scratch.data(), scratch.size(), replacement);
    }
    out = scratch;
    return true;
}

void MappedReads::Prefetch(int64_t offset, int64_t length) const
{
    std::string_view bytes;
    if (map_ == nullptr || !map_->Range(offset, length, bytes) || bytes.empty()) {
        return;
    }
    __builtin_prefetch(bytes.data());
    // A row mostly spans two cache lines; the rest follows in the reader's own stride.
    constexpr size_t kLine = 64;
    const size_t next = kLine - (reinterpret_cast<uintptr_t>(bytes.data()) & (kLine - 1));
    if (next < bytes.size()) {
        __builtin_prefetch(bytes.data() + next);
    }
}
