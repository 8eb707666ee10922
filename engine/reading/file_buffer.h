// Byte buffers of the readers and writers: the NUL-terminated block and the read buffer of one segment
// with the cached header row.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/reading/cell_range_map.h"
#include "engine/reading/row_walker.h"

// A block of bytes with room for one NUL after its capacity (addNul), so that the data in use can
// always be terminated. Owns its storage. Not thread-safe; one owner at a time.
class CFileBuffer {
public:
    CFileBuffer() = default;
    virtual ~CFileBuffer();
    CFileBuffer(const CFileBuffer&) = delete;
    CFileBuffer& operator=(const CFileBuffer&) = delete;

    // Releases the storage; capacity and length 0.
    virtual void FreeBuffer();
    // Length 0; with zeroFill the whole allocation is zeroed.
    virtual void Clear(bool zeroFill);

    // Replaces the storage by a new one of `newCapacity` usable bytes (plus the NUL byte), length 0.
    // False when the memory cannot be had (the buffer is then empty). With `largePages` the storage starts
    // on a large page and asks to be backed by them: for a buffer about to be filled whole, which then
    // takes one page fault per large page instead of one per small page.
    bool Allocate(uint32_t newCapacity, bool zeroFill, bool largePages = false);
    // Grows the storage to at least `newCapacity` bytes keeping the data in use. False when the memory
    // cannot be had (the buffer is unchanged).
    bool Grow(uint32_t newCapacity);
    // Writes the NUL after the data in use (a change of the buffer's bytes, though not of its members).
    void Terminate()  // NOLINT(readability-make-member-function-const)
    {
        if (data != nullptr) {
            data[length] = '\0';
        }
    }

    const char* Begin() const { return data; }
    const char* End() const { return data + length; }
    std::string_view View() const { return {data, length}; }

    bool addNul = true;
    char* data = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
};

// The buffer a reader keeps one segment in, with the file's first row cached for the header.
class CFileReadBuffer : public CFileBuffer {
public:
    CFileReadBuffer() = default;
    ~CFileReadBuffer() override = default;

    void FreeBuffer() override;
    void Clear(bool zeroFill) override;

    // Releases the header line and empties the header cells.
    void ClearHeaderCache();
    // Stores a NUL-terminated copy of the header row (without its line end). The header cells point
    // into this copy, so it is only replaced through here (which empties them).
    void SetHeaderLine(const char* text, size_t textLength);
    bool HasHeaderLine() const { return headerLine_ != nullptr; }
    const char* HeaderLine() const { return headerLine_.get(); }
    size_t HeaderLength() const { return headerLength_; }

    int32_t loadedSegment = -1;  // index in the row index of the segment held, -1 for none
    char quoteChar = 0;          // the quote character the held rows were read with, 0 for none
    // Bytes at the start of the buffer read from the file's start as stored, before the byte replacement
    // (the encoding check's read): the next block read at offset 0 takes them instead of reading them
    // again. Emptying or freeing the buffer drops them.
    uint32_t uncleanedFileStart = 0;
    // The block ReadRowBlocks read last replaced a byte 0x00, 0x1E or 0x1F of the file.
    bool replacedBytes = false;

private:
    std::unique_ptr<char[]> headerLine_;
    size_t headerLength_ = 0;
};
