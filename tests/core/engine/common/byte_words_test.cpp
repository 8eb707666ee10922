// The word-at-a-time byte helpers against a byte-by-byte look at the same eight bytes: the byte sought
// at each of the eight places, among neighbours that borrow (one above it, one below) and the edge
// bytes 0x00, 0x7F, 0x80 and 0xFF.
#include "engine/common/byte_words.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::array<uint8_t, 8>;

// Goes through LoadWord so the helpers see the same eight bytes in memory order that the
// byte-by-byte references below scan.
uint64_t WordOf(const Bytes& bytes)
{
    return LoadWord(reinterpret_cast<const char*>(bytes.data()));
}

// The place in memory of the lowest mark, 8 for none.
int FirstMarked(uint64_t marks)
{
    // countr_zero counts from bit 0, so any mark inside byte k (bits 8k to 8k+7) gives k; for
    // example, a mark at bit 23 gives 23 / 8 = 2.
    return marks == 0 ? 8 : std::countr_zero(marks) / 8;
}

// '@' and '[' sit just outside 'A' to 'Z', and 0x7F/0x80 straddle the high bit.
const std::vector<uint8_t> kEdgeBytes = {0x00, 0x01, 0x7F, 0x80, 0xFF, 'A', 'Z', 'a', 'z', '@', '[', 0xC1, 0xDA};

// Words of `filler` with `c` at `place` (and, from `secondFrom` on, at every later place too).
Bytes Placed(uint8_t filler, uint8_t c, int place, int secondFrom = 8)
{
    Bytes bytes{};
    bytes.fill(filler);
    // The place is set before the loop; with the default secondFrom of 8 the loop never runs and c
    // appears only once.
    bytes[static_cast<size_t>(place)] = c;
    for (int k = secondFrom; k < 8; ++k) {
        bytes[static_cast<size_t>(k)] = c;
    }
    return bytes;
}

// Returns 8 when c is absent, matching FirstMarked's answer for a word with no marks.
int FirstEqual(const Bytes& bytes, uint8_t c)
{
    for (int k = 0; k < 8; ++k) {
        if (bytes[static_cast<size_t>(k)] == c) {
            return k;
        }
    }
    return 8;
}

// Compares unsigned bytes, so with a limit of 0x80 every byte without its high bit counts.
int FirstBelow(const Bytes& bytes, uint8_t n)
{
    for (int k = 0; k < 8; ++k) {
        if (bytes[static_cast<size_t>(k)] < n) {
            return k;
        }
    }
    return 8;
}

TEST(ByteWords, MatchBytesFindsTheFirstEqualByteAtEveryPlace)
{
    // FirstMarked takes the lowest bits as the first place in memory, which only holds on
    // little-endian machines.
    static_assert(std::endian::native == std::endian::little, "the places below are little-endian");
    for (const uint8_t c : kEdgeBytes) {
        std::vector<uint8_t> fillers = kEdgeBytes;
        // The uint8_t casts wrap, so for c = 0xFF the neighbour above is 0x00, and for c = 0x00
        // the neighbour below is 0xFF.
        fillers.push_back(static_cast<uint8_t>(c + 1));
        fillers.push_back(static_cast<uint8_t>(c - 1));
        for (const uint8_t filler : fillers) {
            // A filler equal to c would put c at every place and leave nothing to find.
            if (filler == c) {
                continue;
            }
            EXPECT_EQ(MatchBytes(WordOf(Placed(filler, filler, 0)), c), 0u) << int{c} << " in " << int{filler};
            for (int place = 0; place < 8; ++place) {
                // With place + 1, c also fills every later place (for place 2: f f c c c c c c),
                // so the first match must still be reported at 2.
                for (const int secondFrom : {8, place + 1}) {
                    const Bytes bytes = Placed(filler, c, place, secondFrom);
                    EXPECT_EQ(FirstMarked(MatchBytes(WordOf(bytes), c)), FirstEqual(bytes, c))
                        << "c " << int{c} << " filler " << int{filler} << " place " << place;
                }
            }
        }
    }
}

TEST(ByteWords, BytesBelowFindsTheFirstByteBelowTheLimit)
{
    // A limit of 1 finds only 0x00, and 0x41 cuts just above '@'.
    for (const uint8_t n : {uint8_t{1}, uint8_t{0x20}, uint8_t{0x41}, uint8_t{0x80}}) {
        for (const uint8_t filler : kEdgeBytes) {
            for (const uint8_t c : kEdgeBytes) {
                for (int place = 0; place < 8; ++place) {
                    const Bytes bytes = Placed(filler, c, place);
                    EXPECT_EQ(FirstMarked(BytesBelow(WordOf(bytes), n)), FirstBelow(bytes, n))
                        << "n " << int{n} << " c " << int{c} << " filler " << int{filler} << " place " << place;
                }
            }
        }
    }
}

TEST(ByteWords, HasHighByteSeesAHighBitAtEveryPlace)
{
    for (const uint8_t c : kEdgeBytes) {
        for (int place = 0; place < 8; ++place) {
            EXPECT_EQ(HasHighByte(WordOf(Placed('x', c, place))), c >= 0x80) << int{c} << " at " << place;
        }
    }
}

TEST(ByteWords, FoldAsciiUpperTurnsOnlyCapitals)
{
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<uint8_t>(b);
        // Only 'A' to 'Z' gain 0x20; every other byte, including 0xC1 and 0xDA, stays as it is.
        const uint8_t folded = c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
        for (const uint8_t filler : {uint8_t{0x00}, uint8_t{'Z'}, uint8_t{0x80}, uint8_t{0xFF}}) {
            const uint8_t foldedFiller = filler == 'Z' ? uint8_t{'z'} : filler;
            for (int place = 0; place < 8; ++place) {
                // Comparing whole words also checks that no neighbouring byte was changed.
                EXPECT_EQ(FoldAsciiUpper(WordOf(Placed(filler, c, place))), WordOf(Placed(foldedFiller, folded, place)))
                    << "byte " << b << " filler " << int{filler} << " place " << place;
            }
        }
    }
}

}  // namespace
