// CRC-32C: three interleaved streams of the CRC32 instruction where the processor has it (one stream is
// bound by the instruction's latency), joined by multiplication modulo the polynomial; eight tables of
// 256 entries elsewhere.
#include "engine/common/crc32c.h"

#include <array>
#include <cstring>

namespace {

// Bit 31 stands for x^0 and bit 0 for x^31, so every step below shifts right and reduces with this
// value when a bit falls off the low end.
constexpr uint32_t kPolynomial = 0x82F63B78u;  // reflected

using Table = std::array<std::array<uint32_t, 256>, 8>;

// Builds slicing-by-8 tables: t[0][n] is the register after byte n alone, and t[k][n] is the same
// byte followed by k zero bytes.
constexpr Table MakeTables()
{
    Table t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? (c >> 1) ^ kPolynomial : c >> 1;
        }
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        for (size_t k = 1; k < 8; ++k) {
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
        }
    }
    return t;
}

constexpr Table kTables = MakeTables();

// The register form (no inversion before or after) over the tables.
uint32_t RegisterPortable(uint32_t c, const unsigned char* p, size_t n)
{
    while (n >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, p, 8);
        word ^= c;
        // The first byte in memory is the lowest of the word and still has seven bytes after it,
        // so it takes table 7; the last byte takes table 0.
        c = kTables[7][word & 0xFF] ^ kTables[6][(word >> 8) & 0xFF] ^ kTables[5][(word >> 16) & 0xFF] ^
            kTables[4][(word >> 24) & 0xFF] ^ kTables[3][(word >> 32) & 0xFF] ^ kTables[2][(word >> 40) & 0xFF] ^
            kTables[1][(word >> 48) & 0xFF] ^ kTables[0][word >> 56];
        p += 8;
        n -= 8;
    }
    // Bytes left after the last full eight go through one at a time.
    while (n-- > 0) {
        c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
    }
    return c;
}

// a * b modulo the polynomial, both reflected (the top bit is x^0).
uint32_t MultiplyModP(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    // Walks a from x^0 upwards while b is multiplied by x at each step, so that each set bit of a
    // adds b times its power.
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if ((a & m) != 0) {
            product ^= b;
        }
        b = (b & 1u) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x^(2^k) modulo the polynomial, k = 0..63.
constexpr std::array<uint32_t, 64> MakePowers()
{
    std::array<uint32_t, 64> p{};
    // With bit 31 as x^0, bit 30 is x^1.
    p[0] = 1u << 30;  // x^1
    for (size_t k = 1; k < p.size(); ++k) {
        // Each entry is the previous one squared: (x^(2^(k-1)))^2 = x^(2^k).
        uint32_t a = p[k - 1];
        uint32_t b = p[k - 1];
        uint32_t product = 0;
        for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
            if ((a & m) != 0) {
                product ^= b;
            }
            b = (b & 1u) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
        }
        p[k] = product;
    }
    return p;
}

constexpr std::array<uint32_t, 64> kPowers = MakePowers();

// x^(8 * bytes) modulo the polynomial: what multiplies a register to move it past `bytes` zero bytes.
uint32_t ShiftFactor(uint64_t bytes)
{
    // x^0 is the neutral factor, so zero bytes leave the register as it is.
    uint32_t factor = 1u << 31;  // x^0
    uint64_t bits = bytes;
    // 8 * bytes is bytes shifted left by 3, so bit j of bytes picks x^(2^(j+3)); for 8192 = 2^13,
    // bit 13 picks kPowers[16] = x^65536.
    for (size_t k = 3; bits != 0 && k < kPowers.size(); ++k, bits >>= 1) {
        if ((bits & 1u) != 0) {
            factor = MultiplyModP(kPowers[k], factor);
        }
    }
    return factor;
}

#if defined(__x86_64__)

constexpr size_t kStreamBytes = 8192;  // each of the three streams' share of one round

__attribute__((target("sse4.2"))) uint32_t RegisterOneStream(uint32_t c, const unsigned char* p, size_t n)
{
    uint64_t c64 = c;
    while (n >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, p, 8);
        c64 = __builtin_ia32_crc32di(c64, word);
        p += 8;
        n -= 8;
    }
    // The instruction leaves the upper 32 bits zero, so nothing is lost here.
    auto c32 = static_cast<uint32_t>(c64);
    while (n-- > 0) {
        c32 = __builtin_ia32_crc32qi(c32, *p++);
    }
    return c32;
}

__attribute__((target("sse4.2"))) uint32_t RegisterHardware(uint32_t c, const unsigned char* p, size_t n)
{
    static const uint32_t shiftOne = ShiftFactor(kStreamBytes);
    static const uint32_t shiftTwo = ShiftFactor(2 * kStreamBytes);
    while (n >= 3 * kStreamBytes) {
        // Only the first stream continues c; the other two start from zero, and the register form
        // is linear, so their parts join by shifting a past 16384 bytes and b past 8192.
        uint64_t a = c;
        uint64_t b = 0;
        uint64_t d = 0;
        const unsigned char* pb = p + kStreamBytes;
        const unsigned char* pd = p + 2 * kStreamBytes;
        for (size_t k = 0; k < kStreamBytes; k += 8) {
            uint64_t wa = 0;
            uint64_t wb = 0;
            uint64_t wd = 0;
            std::memcpy(&wa, p + k, 8);
            std::memcpy(&wb, pb + k, 8);
            std::memcpy(&wd, pd + k, 8);
            a = __builtin_ia32_crc32di(a, wa);
            b = __builtin_ia32_crc32di(b, wb);
            d = __builtin_ia32_crc32di(d, wd);
        }
        c = MultiplyModP(shiftTwo, static_cast<uint32_t>(a)) ^ MultiplyModP(shiftOne, static_cast<uint32_t>(b)) ^
            static_cast<uint32_t>(d);
        p += 3 * kStreamBytes;
        n -= 3 * kStreamBytes;
    }
    // Fewer than 24576 bytes are left, so the rest goes through one stream.
    return RegisterOneStream(c, p, n);
}

bool HasCrcInstruction()
{
    static const bool has = static_cast<bool>(__builtin_cpu_supports("sse4.2"));
    return has;
}

#endif

}  // namespace

uint32_t Crc32cPortable(const void* data, size_t length, uint32_t crc)
{
    // Inverting before and after gives the usual start value 0xFFFFFFFF for crc 0, and turning a
    // finished value back into its register lets a call continue it.
    return ~RegisterPortable(~crc, static_cast<const unsigned char*>(data), length);
}

uint32_t Crc32c(const void* data, size_t length, uint32_t crc)
{
#if defined(__x86_64__)
    if (HasCrcInstruction()) {
        return ~RegisterHardware(~crc, static_cast<const unsigned char*>(data), length);
    }
#endif
    return Crc32cPortable(data, length, crc);
}

uint32_t Crc32cCombine(uint32_t crcA, uint32_t crcB, uint64_t lengthB)
{
    // Moves A's value past lengthB zero bytes and adds B's; the inversions around both values
    // cancel in this sum.
    return MultiplyModP(ShiftFactor(lengthB), crcA) ^ crcB;
}
