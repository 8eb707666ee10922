// Eight bytes looked at together in one 64-bit word: which of them equal a byte, which lie below a
// value, and the ASCII capitals among them turned into small letters. Words are read from memory with
// LoadWord (machine order: on a little-endian machine the lowest byte is the first in memory, so the
// lowest mark is the first match in memory).
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr uint64_t kByteOnes = 0x0101010101010101ULL;   // 0x01 in every byte
inline constexpr uint64_t kByteHighs = 0x8080808080808080ULL;  // the high bit of every byte

// `c` in every byte.
constexpr uint64_t EveryByte(uint8_t c)
{
    return kByteOnes * c;
}

// The eight bytes at `p`.
inline uint64_t LoadWord(const char* p)
{
    uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The bytes of `word` below `n` (n at most 0x80), marked by their high bits. A borrow may also mark a
// byte above a true one, never below it: the lowest mark is always exact, and the result is 0 exactly
// when no byte is below `n`.
constexpr uint64_t BytesBelow(uint64_t word, uint8_t n)
{
    return (word - EveryByte(n)) & ~word & kByteHighs;
}

// The bytes of `word` equal to `c`, marked by their high bits; as BytesBelow, only the lowest mark is
// exact, and the result is 0 exactly when no byte equals `c`.
constexpr uint64_t MatchBytes(uint64_t word, uint8_t c)
{
    return BytesBelow(word ^ EveryByte(c), 1);
}

// Whether a byte of `word` has its high bit set (is not ASCII).
constexpr bool HasHighByte(uint64_t word)
{
    return (word & kByteHighs) != 0;
}

// `word` with every byte 'A'..'Z' turned into its small letter; no other byte changes.
constexpr uint64_t FoldAsciiUpper(uint64_t word)
{
    const uint64_t low7 = word & ~kByteHighs;
    const uint64_t atLeastA = low7 + EveryByte(0x80 - 'A');
    const uint64_t aboveZ = low7 + EveryByte(0x80 - 'Z' - 1);
    const uint64_t upper = atLeastA & ~aboveZ & ~word & kByteHighs;
    return word | (upper >> 2);
}
