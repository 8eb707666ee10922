// Locale-independent number reading and writing, checked against strtod and printf in the C locale.
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/core/locale_guard.h"

namespace {

// Bit equality tells -0.0 from 0.0, which == would not; any two NaNs count as equal whatever their
// sign or payload.
bool SameBits(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// The first snprintf only measures the length n, the buffer gets n + 1 bytes for the terminator,
// and resize drops it. It runs in the process locale, which the German-locale test relies on.
std::string PrintF(double v, int decimals)
{
    const int n = std::snprintf(nullptr, 0, "%.*f", decimals, v);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), "%.*f", decimals, v);
    s.resize(static_cast<size_t>(n));
    return s;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberText, ReadTable)
{
    // Each row gives the characters ReadDoublePrefix consumes, the value it writes and whether
    // ParseDouble accepts the whole text. Rows consuming 0 expect +0.0, so a failed read must
    // still overwrite the -1 placed before it. "0x" consumes only the "0", "infinit" only "inf",
    // and "1e-400" underflows to zero yet is still whole.
    const struct {
        const char* text;
        size_t consumed;
        double value;
        bool whole;
    } cases[] = {
        {"12", 2, 12, true},          {" 12", 3, 12, true},
        {"\t\n\v\f\r 7", 7, 7, true}, {"12 ", 2, 12, false},
        {"12abc", 2, 12, false},      {"-4.5e", 4, -4.5, false},
        {"+3", 2, 3, true},           {"--3", 0, 0, false},
        {"+-3", 0, 0, false},         {"-", 0, 0, false},
        {".", 0, 0, false},           {"", 0, 0, false},
        {"   ", 0, 0, false},         {".5", 2, 0.5, true},
        {"5.", 2, 5, true},           {"1e5", 3, 1e5, true},
        {"1E+2", 4, 100, true},       {"1,5", 1, 1, false},
        {"1.5", 3, 1.5, true},        {"0x1A", 4, 26, true},
        {"-0x10", 5, -16, true},      {"0x1p4", 5, 16, true},
        {"0x", 1, 0, false},          {"0xg", 1, 0, false},
        {"inf", 3, kInf, true},       {"-Infinity", 9, -kInf, true},
        {"infinit", 3, kInf, false},  {"nan", 3, kNaN, true},
        {"NaN(123)", 8, kNaN, true},  {"1e400", 5, kInf, true},
        {"-1e400", 6, -kInf, true},   {"1e-400", 6, 0, true},
        {"-0", 2, -0.0, true},        {"abc", 0, 0, false},
    };
    for (const auto& c : cases) {
        double value = -1;
        EXPECT_EQ(platform::ReadDoublePrefix(c.text, value), c.consumed) << c.text;
        EXPECT_TRUE(SameBits(value, c.value)) << c.text << ": " << value;
        double whole = -1;
        // Acceptance needs the prefix to cover the entire text: leading whitespace is consumed,
        // trailing is not, so " 12" is accepted and "12 " refused. The parsed value itself is not
        // compared here.
        EXPECT_EQ(platform::ParseDouble(c.text, whole), c.whole) << c.text;
    }
}

// Random texts over the characters that matter must read exactly as strtod reads them.
TEST(NumberText, ReadsLikeStrtod)
{
    // A fixed seed yields the same texts on every run, so a failure reproduces.
    std::mt19937 rng(20240131);
    // Point and minus appear twice to come up more often; the letters cover inf, infinity, nan and
    // hex forms, and space, comma, '(' and g are characters a read must stop at.
    const std::string alphabet = "0123456789..eE+-- xXpPaAnNiIfFtyg(,";
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        // Lengths run from 0 to 11, so the empty text is drawn too.
        const int length = static_cast<int>(rng() % 12);
        for (int k = 0; k < length; ++k) {
            text += alphabet[rng() % alphabet.size()];
        }
        char* end = nullptr;
        // strtod runs in the unchanged process locale; end minus the start is the count
        // ReadDoublePrefix must match exactly.
        const double expected = std::strtod(text.c_str(), &end);
        double value = -1;
        const size_t consumed = platform::ReadDoublePrefix(text, value);
        ASSERT_EQ(consumed, static_cast<size_t>(end - text.c_str())) << "[" << text << "]";
        ASSERT_TRUE(SameBits(value, expected)) << "[" << text << "] " << value << " vs " << expected;
    }
}

TEST(NumberText, PlainDecimalsReadAsTheGeneralReaderReadsThem)
{
    // ParseDouble reads short plain decimals without the general reader; both must give the same bits,
    // on the edges of the short form (15 and 16 digits, points at either end) and on random digits.
    std::vector<std::string> texts = {"0",
                                      "00",
                                      "007",
                                      "1.5",
                                      "0.1",
                                      "999999999999999",
                                      "9999999999999999",
                                      "1.",
                                      ".5",
                                      "1.2.3",
                                      "12a",
                                      " 12",
                                      "123456789012345.6",
                                      "0.000000000000001",
                                      "3.14159265358979",
                                      "19830.65",
                                      "-1.5",
                                      "+2"};
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        // One to seventeen digits, with a point inserted at any position in about two of three
        // texts, straddle the 15 and 16 digit edge of the short form and put points at either end.
        const size_t length = 1 + rng() % 17;
        std::string text;
        for (size_t k = 0; k < length; ++k) {
            text.push_back(static_cast<char>('0' + rng() % 10));
        }
        if (rng() % 3 != 0) {
            text.insert(rng() % (text.size() + 1), ".");
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        double general = 0;
        const size_t consumed = platform::ReadDoublePrefix(text, general);
        double value = -1;
        // ParseDouble must accept exactly the non-empty texts the general reader consumes whole:
        // "1.2.3" consumes 3 of its 5 characters and must be refused.
        EXPECT_EQ(platform::ParseDouble(text, value), consumed != 0 && consumed == text.size()) << text;
        // Values are compared only where the whole text was read, since a refused text's output is
        // not specified here.
        if (consumed == text.size()) {
            EXPECT_TRUE(SameBits(value, general)) << text;
        }
    }
}

TEST(NumberText, WritesLikePrintf)
{
    // The values probe rounding at the decimal counts used, such as 5e-7 and 2.5e-6 at 6 decimals,
    // plus signed zeros, the extreme magnitudes, infinities and NaNs of both signs, each at 0, 2
    // and 6 decimals.
    const double fixed[] = {0,     -0.0,   1,        -1.5, 0.1,   1e-7, 5e-7,  2.5e-6,    123456.789, 1e15,   1e22,
                            1e308, -1e308, 4.9e-324, kInf, -kInf, kNaN, -kNaN, 0.0000005, 2.0000005,  1.0 / 3};
    for (const double v : fixed) {
        for (const int decimals : {0, 2, 6}) {
            EXPECT_EQ(platform::FormatFixed(v, decimals), PrintF(v, decimals)) << v;
        }
    }
    // With no count given, six decimals are written.
    EXPECT_EQ(platform::FormatFixed(1), "1.000000");
    // 1e308 has 309 integer digits, so 309 + 1 point + 6 decimals = 316 characters; a short fixed
    // buffer would fail here.
    EXPECT_EQ(platform::FormatFixed(1e308).size(), 316u);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Random 64-bit patterns reach every exponent, including denormals, infinities and NaNs,
        // not only everyday magnitudes.
        const double v = std::bit_cast<double>(rng());
        ASSERT_EQ(platform::FormatFixed(v), PrintF(v, 6)) << v;
    }
    std::string out = "x=";
    // AppendFixed adds after the existing text rather than replacing it.
    platform::AppendFixed(out, 2.5, 1);
    EXPECT_EQ(out, "x=2.5");
}

TEST(NumberText, IgnoresTheProcessLocale)
{
    test_support::ProcessLocaleGuard guard;
    // A system lacking the German locale skips the test instead of failing it.
    if (!guard.UseGerman()) {
        GTEST_SKIP() << "no German locale on this system";
    }
    // The process locale is German now: printf writes a comma...
    ASSERT_EQ(PrintF(1.5, 1), "1,5");
    // ...while these read and write a point.
    double value = 0;
    EXPECT_TRUE(platform::ParseDouble("1.5", value));
    EXPECT_EQ(value, 1.5);
    // Under German rules a comma would be the decimal mark; here "1,5" reads only "1" and so is
    // not whole.
    EXPECT_FALSE(platform::ParseDouble("1,5", value));
    EXPECT_TRUE(platform::ParseDouble("1e400", value));
    EXPECT_EQ(value, kInf);
    // Hex fraction with a binary exponent: 0x1.8 is 1.5, times 2 to the power 1 gives 3.
    EXPECT_TRUE(platform::ParseDouble("0x1.8p1", value));
    EXPECT_EQ(value, 3);
    EXPECT_EQ(platform::FormatFixed(1.5), "1.500000");
    // No thousands grouping is inserted, whatever the locale.
    EXPECT_EQ(platform::FormatFixed(-1234567.25, 2), "-1234567.25");
}

}  // namespace
