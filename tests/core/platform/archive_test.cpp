// The side-car byte layout: string prefixes at every width boundary, the time form, and readers that
// fail on truncated or lying archives instead of reading past the end.
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ArchiveReader;
using platform::ArchiveWriter;

namespace {

// Each int is cast to char, so values 0x80 to 0xFF are stored as their low eight bits, which is
// how the tests spell raw prefix and marker bytes.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

TEST(Archive, StringPrefixesAtEveryBoundary)
{
    struct Case {
        size_t length;
        std::string prefix;
    };
    // The prefix grows by width: one byte below 255; 0xFF then a 16-bit length; 0xFF, 0xFFFF, then
    // a 32-bit length. For 70000 = 0x11170, the 32-bit part reads 0x70 0x11 0x01 0x00,
    // little-endian.
    const Case cases[] = {
        {0, Bytes({0x00})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},  // 0xFFFE would read as the wide marker
        {65535, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const auto& c : cases) {
        std::string text(c.length, 'x');
        // The empty case has no last character to change.
        if (!text.empty()) {
            // A different last character makes a read that drops or shifts the final byte show up
            // as a mismatch, which all-'x' text would hide.
            text.back() = 'z';
        }
        ArchiveWriter writer;
        writer.WriteString(text);
        const std::string& data = writer.Data();
        ASSERT_EQ(data.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(data.substr(0, c.prefix.size()), c.prefix) << c.length;

        ArchiveReader reader(data);
        // Starting from a non-empty value checks that ReadString replaces the output, not appends
        // to it, including down to empty.
        std::string back = "stale";
        ASSERT_TRUE(reader.ReadString(back)) << c.length;
        EXPECT_EQ(back, text);
        // The prefix and the text together must use up every byte that was written.
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(Archive, ShortStringWithSixteenBitPrefixIsAccepted)
{
    // Another writer may use a wider prefix than needed.
    const std::string bytes = Bytes({0xFF, 0x03, 0x00, 'a', 'b', 'c'});
    ArchiveReader reader(bytes);
    std::string text;
    ASSERT_TRUE(reader.ReadString(text));
    EXPECT_EQ(text, "abc");
}

TEST(Archive, NumbersAreLittleEndian)
{
    ArchiveWriter writer;
    writer.WriteI32(-2);
    writer.WriteU16(0x1234);
    writer.WriteI64(0x0102030405060708);
    writer.WriteFlag(true);
    writer.WriteDouble(1.5);
    // Only the first 15 bytes are compared, which stops before the double's eight bytes. The
    // double's layout is checked only by the round trip below.
    EXPECT_EQ(writer.Data().substr(0, 15),
              Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x01}));

    ArchiveReader reader(writer.Data());
    int32_t i32 = 0;
    uint16_t u16 = 0;
    int64_t i64 = 0;
    bool flag = false;
    double d = 0;
    ASSERT_TRUE(reader.ReadI32(i32) && reader.ReadU16(u16) && reader.ReadI64(i64) && reader.ReadFlag(flag) &&
                reader.ReadDouble(d));
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i64, 0x0102030405060708);
    EXPECT_TRUE(flag);
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(Archive, AnyNonZeroFlagByteReadsTrue)
{
    // The 0x02 byte must read true. The 0x00 byte must overwrite b, which starts true.
    const std::string bytes = Bytes({0x02, 0x00});
    ArchiveReader reader(bytes);
    bool a = false;
    bool b = true;
    ASSERT_TRUE(reader.ReadFlag(a) && reader.ReadFlag(b));
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
}

TEST(Archive, TimeFormAndOldThirtyTwoBitForm)
{
    ArchiveWriter writer;
    writer.WriteTime(4102444800);  // 2100-01-01: past the 32-bit range
    writer.WriteU32(1000);         // an old value without the marker
    // The time form opens with these four bytes, which ReadTime looks for. The plain U32 of 1000
    // written after lacks them.
    EXPECT_EQ(writer.Data().substr(0, 4), Bytes({0x0A, 0x00, 0x00, 0x80}));

    ArchiveReader reader(writer.Data());
    int64_t t1 = 0;
    int64_t t2 = 0;
    ASSERT_TRUE(reader.ReadTime(t1));
    // With no marker at the reader's position, the four bytes are taken as an old 32-bit time.
    ASSERT_TRUE(reader.ReadTime(t2));
    EXPECT_EQ(t1, 4102444800);
    EXPECT_EQ(t2, 1000);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(Archive, TruncatedArchiveFailsAndStaysFailed)
{
    ArchiveWriter writer;
    writer.WriteI32(7);
    writer.WriteString("hello");
    writer.WriteI64(9);
    const std::string full = writer.Data();
    // Every proper prefix must fail somewhere without reading past its end.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        const std::string part = full.substr(0, cut);
        ArchiveReader reader(part);
        int32_t a = 0;
        std::string s;
        int64_t b = -1;
        // Because of the &&, reads after the failing one never run. The checks below therefore
        // come from the reader's own state.
        const bool ok = reader.ReadI32(a) && reader.ReadString(s) && reader.ReadI64(b);
        EXPECT_FALSE(ok) << cut;
        EXPECT_TRUE(reader.Failed());
        // After a failure the reader reports no bytes left, whatever was still unread.
        EXPECT_EQ(reader.Remaining(), 0u);
        // A failed reader refuses even a read that would fit the bytes.
        uint8_t byte = 0;
        EXPECT_FALSE(reader.ReadU8(byte));
    }
}

TEST(Archive, FailedReadLeavesOutputUnchanged)
{
    const std::string bytes = Bytes({0x01, 0x02});
    ArchiveReader reader(bytes);
    int32_t value = 42;
    EXPECT_FALSE(reader.ReadI32(value));
    EXPECT_EQ(value, 42);
}

TEST(Archive, HugeDeclaredLengthsFail)
{
    // Each case declares a length larger than the bytes after its prefix, at each prefix width in
    // turn.
    const std::string cases[] = {
        Bytes({0x05, 'a', 'b'}),
        Bytes({0xFF, 0xFD, 0xFF, 'a'}),
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}),
        // A 64-bit length near the top must not wrap the position arithmetic.
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0, 0, 0, 0, 0, 'a'}),
        // The wide-character marker.
        Bytes({0xFF, 0xFE, 0xFF, 0x01, 'a', 0}),
    };
    for (const auto& data : cases) {
        ArchiveReader reader(data);
        std::string text = "unchanged";
        EXPECT_FALSE(reader.ReadString(text));
        // A failed string read must leave the caller's string untouched.
        EXPECT_EQ(text, "unchanged");
        EXPECT_TRUE(reader.Failed());
    }
}

TEST(Archive, ReadCountIsBoundedByBytesLeft)
{
    ArchiveWriter writer;
    writer.WriteI32(3);
    // Three items of eight bytes make 24 bytes after the count, an exact fit.
    for (int i = 0; i < 3 * 8; ++i) {
        writer.WriteU8(0);
    }
    {
        ArchiveReader reader(writer.Data());
        int32_t count = 0;
        // ReadCount accepts a count only when count times the item size fits in what is left: 3 ×
        // 8 = 24 ≤ 24.
        ASSERT_TRUE(reader.ReadCount(count, 8));
        EXPECT_EQ(count, 3);
    }
    {
        ArchiveReader reader(writer.Data());
        int32_t count = -5;
        EXPECT_FALSE(reader.ReadCount(count, 9));  // 3 items of 9 bytes cannot fit in 24
        EXPECT_EQ(count, -5);
    }
    // A negative count fails outright. INT32_MAX one-byte items cannot fit in the zero bytes left
    // after the count.
    for (int32_t bad : {-1, INT32_MAX}) {
        ArchiveWriter w;
        w.WriteI32(bad);
        ArchiveReader reader(w.Data());
        int32_t count = 0;
        EXPECT_FALSE(reader.ReadCount(count, 1)) << bad;
    }
}

}  // namespace
