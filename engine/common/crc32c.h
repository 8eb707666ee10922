// CRC-32C (the Castagnoli polynomial, as iSCSI and ext4 use it): the check the index keeps of every
// segment's bytes and of a side-car's layout. Computed with the processor's CRC32 instruction where it
// has one, else from tables; both give the same value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The CRC-32C of `length` bytes, continuing `crc` (the value of the bytes before them; 0 for none):
// Crc32c(b, Crc32c(a)) == Crc32c(a + b).
uint32_t Crc32c(const void* data, size_t length, uint32_t crc = 0);
inline uint32_t Crc32c(std::string_view bytes)
{
    return Crc32c(bytes.data(), bytes.size());
}

// The CRC-32C of a + b from the CRC of a, the CRC of b and the length of b, without the bytes.
uint32_t Crc32cCombine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

// The table-driven form alone: what the fast form is checked against.
uint32_t Crc32cPortable(const void* data, size_t length, uint32_t crc = 0);
