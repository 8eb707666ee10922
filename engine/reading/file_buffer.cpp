// Storage management of the read and output buffers.
#include "engine/reading/file_buffer.h"

#include <cstdlib>
#include <cstring>

#include "platform/memory_status.h"

// Only `data` is released here. `free` on a null pointer does nothing, so a buffer that was never
// allocated, or was already freed, is destroyed without trouble.
CFileBuffer::~CFileBuffer()
{
    std::free(data);
}

void CFileBuffer::FreeBuffer()
{
    std::free(data);
    data = nullptr;
    capacity = 0;
    length = 0;
}

void CFileBuffer::Clear(bool zeroFill)
{
    length = 0;
    if (zeroFill && capacity != 0 && data != nullptr) {
        // The zeroed span is the whole allocation: the capacity plus the NUL byte when addNul is
        // set. For example, capacity 100 with addNul clears 101 bytes.
        std::memset(data, 0, static_cast<size_t>(capacity) + (addNul ? 1 : 0));
    } else if (data != nullptr) {
        // Without zeroFill only the first byte is reset, so the buffer reads as an empty C string.
        data[0] = '\0';
    }
}

bool CFileBuffer::Allocate(uint32_t newCapacity, bool zeroFill, bool largePages)
{
    // The old storage is dropped before the new one is asked for, so a failed request leaves the
    // buffer empty rather than holding its old bytes. Carrying the bytes over is Grow's job.
    std::free(data);
    data = nullptr;
    capacity = 0;
    length = 0;
    const size_t bytes = static_cast<size_t>(newCapacity) + (addNul ? 1 : 0);
    constexpr size_t kPage = platform::kLargePageBytes;
    if (largePages && bytes >= kPage) {
        // aligned_alloc takes whole multiples of the alignment; the pages past `bytes` are never touched.
        data = static_cast<char*>(std::aligned_alloc(kPage, (bytes + kPage - 1) / kPage * kPage));
        if (data != nullptr) {
            platform::AdviseLargePages(data, bytes);
            if (zeroFill) {
                // `aligned_alloc` does not zero its memory, so zeroFill is done by hand, and only
                // over the requested bytes, not the rounding.
                std::memset(data, 0, bytes);
            }
        }
    } else {
        data = static_cast<char*>(zeroFill ? std::calloc(bytes, 1) : std::malloc(bytes));
    }
    if (data == nullptr) {
        return false;
    }
    // A fresh buffer reads as an empty string even without zeroFill.
    data[0] = '\0';
    capacity = newCapacity;
    return true;
}

bool CFileBuffer::Grow(uint32_t newCapacity)
{
    // Grow never shrinks the storage. With no storage yet, `realloc` of null acts as `malloc`.
    if (newCapacity <= capacity && data != nullptr) {
        return true;
    }
    // realloc moves large blocks by remapping pages, so growing a block chunk by chunk does not hold
    // two copies of it.
    const size_t bytes = static_cast<size_t>(newCapacity) + (addNul ? 1 : 0);
    char* grown = static_cast<char*>(std::realloc(data, bytes));
    // On failure `realloc` keeps the old block, which is why its result is checked before `data`
    // is replaced.
    if (grown == nullptr) {
        return false;
    }
    data = grown;
    capacity = newCapacity;
    // The grown tail is uninitialised, so the terminator after the data in use is written again.
    data[length] = '\0';
    return true;
}

void CFileReadBuffer::FreeBuffer()
{
    CFileBuffer::FreeBuffer();
    loadedSegment = -1;
    quoteChar = 0;
    uncleanedFileStart = 0;
}

void CFileReadBuffer::Clear(bool zeroFill)
{
    CFileBuffer::Clear(zeroFill);
    loadedSegment = -1;
    quoteChar = 0;
    uncleanedFileStart = 0;
}

void CFileReadBuffer::ClearHeaderCache()
{
    headerLine_.reset();
    headerLength_ = 0;
}

void CFileReadBuffer::SetHeaderLine(const char* text, size_t textLength)
{
    ClearHeaderCache();
    headerLine_ = std::make_unique<char[]>(textLength + 1);
    if (textLength != 0) {
        std::memcpy(headerLine_.get(), text, textLength);
    }
    headerLine_[textLength] = '\0';
    headerLength_ = textLength;
}
