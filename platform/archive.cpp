// Binary archive writer and bounds-checked reader for the side-car context file's byte layout.
#include "platform/archive.h"

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace platform {

namespace {

// Casts to the unsigned type first so shifting a negative value is well defined, then appends the
// low byte first; an int32 of -2 (0xFFFFFFFE) appends FE FF FF FF.
template <typename T>
void AppendLittleEndian(std::string& out, T value)
{
    using U = std::make_unsigned_t<T>;
    U bits = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(bits & 0xFFu));
        bits = static_cast<U>(bits >> 8);
    }
}

}  // namespace

void ArchiveWriter::WriteU8(uint8_t value)
{
    data_.push_back(static_cast<char>(value));
}
void ArchiveWriter::WriteU16(uint16_t value)
{
    AppendLittleEndian(data_, value);
}
void ArchiveWriter::WriteI32(int32_t value)
{
    AppendLittleEndian(data_, value);
}
void ArchiveWriter::WriteU32(uint32_t value)
{
    AppendLittleEndian(data_, value);
}
void ArchiveWriter::WriteI64(int64_t value)
{
    AppendLittleEndian(data_, value);
}
void ArchiveWriter::WriteU64(uint64_t value)
{
    AppendLittleEndian(data_, value);
}
void ArchiveWriter::WriteDouble(double value)
{
    // A double is stored as its raw 64-bit pattern, and ReadDouble turns the same bits back into
    // the identical value.
    AppendLittleEndian(data_, std::bit_cast<uint64_t>(value));
}

void ArchiveWriter::WriteString(std::string_view text)
{
    const uint64_t length = text.size();
    // A length of exactly 255 cannot take the one-byte form, because 0xFF is the escape byte; it
    // is written as FF FF 00.
    if (length < 0xFFu) {
        WriteU8(static_cast<uint8_t>(length));
    } else {
        WriteU8(0xFF);
        // 0xFFFE is the wide-string marker, so a 16-bit length stops one below it.
        if (length < 0xFFFEu) {
            WriteU16(static_cast<uint16_t>(length));
        } else {
            WriteU16(0xFFFF);
            // Likewise 0xFFFFFFFF is the escape to the 64-bit form, so a 32-bit length stops one
            // below it.
            if (length < 0xFFFFFFFFu) {
                WriteU32(static_cast<uint32_t>(length));
            } else {
                WriteU32(0xFFFFFFFFu);
                WriteU64(length);
            }
        }
    }
    // The text follows the prefix with no terminator; a length of 300 gives FF 2C 01 and then 300
    // bytes.
    data_.append(text);
}

void ArchiveWriter::WriteTime(int64_t secondsSinceEpoch)
{
    WriteU32(kArchiveTimeMarker);
    WriteI64(secondsSinceEpoch);
}

void ArchiveWriter::WriteBytes(const void* data, size_t size)
{
    data_.append(static_cast<const char*>(data), size);
}

// Swapping hands over the buffer without copying and leaves data_ empty for the next round of
// writes.
std::string ArchiveWriter::Take()
{
    std::string out;
    out.swap(data_);
    return out;
}

const char* ArchiveReader::Take(size_t size)
{
    // pos_ never passes the end, so the subtraction cannot wrap, and comparing against it avoids
    // overflowing pos_ + size; once failed, even a zero-byte take returns nullptr.
    if (failed_ || size > bytes_.size() - pos_) {
        failed_ = true;
        return nullptr;
    }
    const char* p = bytes_.data() + pos_;
    pos_ += size;
    return p;
}

template <typename T>
bool ArchiveReader::ReadLittleEndian(T& value)
{
    const char* p = Take(sizeof(T));
    if (!p) {
        return false;
    }
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    // Walks from the last byte to the first so the first byte ends up lowest; the bytes 2C 01 read
    // as 0x012C, which is 300.
    for (size_t i = sizeof(T); i-- > 0;) {
        bits = static_cast<U>((bits << 8) | static_cast<unsigned char>(p[i]));
    }
    value = static_cast<T>(bits);
    return true;
}

bool ArchiveReader::ReadU8(uint8_t& value)
{
    return ReadLittleEndian(value);
}
bool ArchiveReader::ReadU16(uint16_t& value)
{
    return ReadLittleEndian(value);
}
bool ArchiveReader::ReadI32(int32_t& value)
{
    return ReadLittleEndian(value);
}
bool ArchiveReader::ReadU32(uint32_t& value)
{
    return ReadLittleEndian(value);
}
bool ArchiveReader::ReadI64(int64_t& value)
{
    return ReadLittleEndian(value);
}
bool ArchiveReader::ReadU64(uint64_t& value)
{
    return ReadLittleEndian(value);
}

bool ArchiveReader::ReadFlag(bool& value)
{
    uint8_t byte = 0;
    if (!ReadU8(byte)) {
        return false;
    }
    value = byte != 0;
    return true;
}

bool ArchiveReader::ReadDouble(double& value)
{
    uint64_t bits = 0;
    if (!ReadU64(bits)) {
        return false;
    }
    value = std::bit_cast<double>(bits);
    return true;
}

// Mirrors WriteString's escapes step by step: each all-ones value at one width means the real
// length follows at the next width.
bool ArchiveReader::ReadStringLength(uint64_t& length)
{
    uint8_t length8 = 0;
    if (!ReadU8(length8)) {
        return false;
    }
    length = length8;
    if (length8 == 0xFF) {
        uint16_t length16 = 0;
        if (!ReadU16(length16)) {
            return false;
        }
        length = length16;
        if (length16 == 0xFFFE) {
            // A wide-character string: not part of this program's layout.
            failed_ = true;
            return false;
        }
        if (length16 == 0xFFFF) {
            uint32_t length32 = 0;
            if (!ReadU32(length32)) {
                return false;
            }
            length = length32;
            if (length32 == 0xFFFFFFFFu) {
                // The 64-bit length is read straight into `length`, replacing the 32-bit escape
                // value stored just above.
                if (!ReadU64(length)) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool ArchiveReader::ReadString(std::string& text)
{
    uint64_t length = 0;
    if (!ReadStringLength(length)) {
        return false;
    }
    // Compare before converting: a 64-bit length may not fit in size_t arithmetic with pos_.
    if (length > Remaining()) {
        failed_ = true;
        return false;
    }
    const char* p = Take(static_cast<size_t>(length));
    if (!p) {
        return false;
    }
    text.assign(p, static_cast<size_t>(length));
    return true;
}

bool ArchiveReader::ReadTime(int64_t& secondsSinceEpoch)
{
    uint32_t first = 0;
    if (!ReadU32(first)) {
        return false;
    }
    // Any first word other than the marker is taken as a signed 32-bit time, so 0xFFFFFFFF reads
    // as -1 and no further bytes are consumed.
    if (first != kArchiveTimeMarker) {
        secondsSinceEpoch = static_cast<int32_t>(first);
        return true;
    }
    return ReadI64(secondsSinceEpoch);
}

bool ArchiveReader::ReadBytes(void* out, size_t size)
{
    const char* p = Take(size);
    if (!p) {
        return false;
    }
    // memcpy is not called for zero bytes, so `out` is left untouched in that case.
    if (size > 0) {
        std::memcpy(out, p, size);
    }
    return true;
}

bool ArchiveReader::Skip(size_t size)
{
    return Take(size) != nullptr;
}

bool ArchiveReader::ReadCount(int32_t& count, size_t minItemBytes)
{
    int32_t value = 0;
    if (!ReadI32(value)) {
        return false;
    }
    if (value < 0) {
        failed_ = true;
        return false;
    }
    // Dividing the bytes left, rather than multiplying the count, cannot overflow; with 100 bytes
    // left and 8-byte items, a count of 13 fails while 12 passes. A minItemBytes of 0 skips this
    // bound.
    if (minItemBytes > 0 && static_cast<uint64_t>(value) > Remaining() / minItemBytes) {
        failed_ = true;
        return false;
    }
    count = value;
    return true;
}

}  // namespace platform
