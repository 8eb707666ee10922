// Binary archive writer and bounds-checked reader for the side-car context file's byte layout.
//
// Layout: integers and doubles little-endian; a flag is one byte (written 0 or 1, any non-zero byte
// reads as true); a string is a length prefix followed by its bytes without a terminator, the prefix
// being one byte L when L < 255, else 0xFF and a 16-bit L when L < 0xFFFE, else 0xFF, 0xFFFF and a
// 32-bit L when L < 0xFFFFFFFF, else 0xFF, 0xFFFF, 0xFFFFFFFF and a 64-bit L (the 16-bit value 0xFFFE
// after 0xFF marks a wide-character string, which this program neither writes nor reads); a time is
// the 32-bit marker 0x8000000A followed by an int64 count of seconds since 1970-01-01 00:00:00 UTC.
//
// Neither class is thread-safe; each is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The first word of a time value in the archive.
inline constexpr uint32_t kArchiveTimeMarker = 0x8000000Au;

// Appends values to a growing byte string. Writing cannot fail (short of running out of memory).
class ArchiveWriter {
public:
    void WriteU8(uint8_t value);
    void WriteFlag(bool value) { WriteU8(value ? 1 : 0); }
    void WriteU16(uint16_t value);
    void WriteI32(int32_t value);
    void WriteU32(uint32_t value);
    void WriteI64(int64_t value);
    void WriteU64(uint64_t value);
    void WriteDouble(double value);
    // The length prefix of the header comment, then the bytes.
    void WriteString(std::string_view text);
    // The time form: the marker, then `secondsSinceEpoch` as int64.
    void WriteTime(int64_t secondsSinceEpoch);
    void WriteBytes(const void* data, size_t size);

    const std::string& Data() const { return data_; }
    // Hands the bytes over and leaves the writer empty.
    std::string Take();
    size_t Size() const { return data_.size(); }

private:
    std::string data_;
};

// Reads values from a byte span that must outlive the reader. Every read checks the bytes left; a read
// that does not fit fails, leaves its output unchanged and puts the reader in the failed state, in
// which every later read fails too. Nothing is ever read past the end of the span.
class ArchiveReader {
public:
    // The reader views the bytes; they must outlive it (a temporary string is refused at compile time).
    explicit ArchiveReader(std::string_view bytes) : bytes_(bytes) {}
    explicit ArchiveReader(std::string&&) = delete;
    ArchiveReader(const void* data, size_t size) : bytes_(static_cast<const char*>(data), size) {}

    bool ReadU8(uint8_t& value);
    bool ReadFlag(bool& value);
    bool ReadU16(uint16_t& value);
    bool ReadI32(int32_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadI64(int64_t& value);
    bool ReadU64(uint64_t& value);
    bool ReadDouble(double& value);
    // Fails on a declared length larger than the bytes left and on the wide-character marker.
    bool ReadString(std::string& text);
    // Only the length prefix of a string (the bytes of the text follow it); fails on the
    // wide-character marker. The length is not checked against the bytes left.
    bool ReadStringLength(uint64_t& length);
    // The time form. A first word other than the marker is itself the time, as a signed 32-bit count of
    // seconds since the epoch, and nothing more is read for this value.
    bool ReadTime(int64_t& secondsSinceEpoch);
    bool ReadBytes(void* out, size_t size);
    bool Skip(size_t size);

    // Reads an int32 count of items that each take at least `minItemBytes` bytes in the archive; fails
    // when the count is negative or when that many items cannot fit in the bytes left, so a damaged
    // count never makes the caller reserve or loop far beyond the data.
    bool ReadCount(int32_t& count, size_t minItemBytes);

    size_t Remaining() const { return failed_ ? 0 : bytes_.size() - pos_; }
    size_t Position() const { return pos_; }
    bool Failed() const { return failed_; }
    bool Ok() const { return !failed_; }
    bool AtEnd() const { return Remaining() == 0; }
    // Marks the reader failed, for callers that find a value out of range.
    void Fail() { failed_ = true; }

private:
    // The next `size` bytes, or nullptr (and the failed state) when they are not there.
    const char* Take(size_t size);
    template <typename T>
    bool ReadLittleEndian(T& value);

    std::string_view bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace platform
