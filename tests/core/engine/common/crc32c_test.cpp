// The segment check's CRC-32C: the published check values, the fast form against the tables at every
// length and alignment around its stream rounds, continuation and combination.
#include "engine/common/crc32c.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

TEST(Crc32cTest, KnownValues)
{
    struct Case {
        std::string bytes;
        uint32_t crc;
    };
    // Each case is checked against both the fast and the portable form.
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xC1D04330u},
        {"123456789", 0xE3069283u},
        {std::string(32, '\0'), 0x8A9136AAu},
        {std::string(32, '\xFF'), 0x62A8AB43u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crc32c(c.bytes), c.crc) << c.bytes.size() << " bytes";
        EXPECT_EQ(Crc32cPortable(c.bytes.data(), c.bytes.size()), c.crc) << c.bytes.size() << " bytes";
    }
}

TEST(Crc32cTest, FastFormMatchesTablesAtEveryShape)
{
    // The fixed seed gives every run the same bytes.
    std::mt19937 random(7);
    // The longest length, 3 * kRound = 73728 = 9 * 8192, plus a start of up to 8 fits inside the
    // 64 spare bytes.
    std::string bytes((size_t{9} * 8192) + 64, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random());
    }
    constexpr size_t kRound = 3 * size_t{8192};  // the fast form's three streams
    // Lengths sit just below, at and just above one round, plus a length ending partway through a
    // third round.
    const size_t lengths[] = {0, 1, 7, 8, 9, 100, kRound - 1, kRound, kRound + 1, 2 * kRound + 13, 3 * kRound};
    // Starts 0 to 8 cover every offset modulo 8.
    for (size_t start = 0; start < 9; ++start) {
        for (size_t length : lengths) {
            const char* p = bytes.data() + start;
            EXPECT_EQ(Crc32c(p, length), Crc32cPortable(p, length)) << start << "+" << length;
        }
    }
}

TEST(Crc32cTest, ContinuesAndCombines)
{
    std::string bytes(100000, '\0');
    for (size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<char>(k * 131 + k / 7);
    }
    const uint32_t whole = Crc32c(bytes);
    // A cut at 0 or at the full size leaves one side empty.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{4095}, size_t{24576}, size_t{99999}, bytes.size()}) {
        const std::string_view a(bytes.data(), cut);
        const std::string_view b(bytes.data() + cut, bytes.size() - cut);
        // The prefix's check, passed as the third argument, continues the computation over the
        // rest.
        EXPECT_EQ(Crc32c(b.data(), b.size(), Crc32c(a)), whole) << cut;
        EXPECT_EQ(Crc32cCombine(Crc32c(a), Crc32c(b), b.size()), whole) << cut;
    }
    // One changed byte anywhere changes the check.
    std::string changed = bytes;
    // This flips a single bit.
    changed[54321] ^= 0x20;
    EXPECT_NE(Crc32c(changed), whole);
}
