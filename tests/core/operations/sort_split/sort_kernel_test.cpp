/*
 * Checks the sort kernel against a plain std::stable_sort that uses the full multi-key comparison.
 * KeyRows holds one text column and one number column per key. Entries packs only the first key
 * into 64-bit prefixes paired with row numbers, and Compare serves both as the tie function handed
 * to SortEntries and as the reference in Expected. Every case draws its data from one mt19937_64
 * seeded once, so each table depends on the cases built before it. Further tests pin the prefix
 * encodings and check that a stopped pool makes SortEntries return false and that a throwing
 * comparison reaches the caller.
 */
#include "operations/sort_split/sort_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/common/run_pool.h"
#include "operations/sort_split/sort_keys.h"

namespace {

// A table of rows with up to three keys, compared as the whole-file sort compares them.
struct KeyRows {
    std::vector<SortKeySpec> keys;
    bool matchCase = false;                       // text keys compared byte by byte instead of A-Z folded
    std::vector<std::vector<std::string>> texts;  // per key, per row
    std::vector<std::vector<double>> numbers;     // per key, per row

    // Both columns are sized for every key whatever its type, so Compare and Entries can index
    // either one without checking.
    explicit KeyRows(std::vector<SortKeySpec> specs, size_t rows) : keys(std::move(specs))
    {
        texts.assign(keys.size(), std::vector<std::string>(rows));
        numbers.assign(keys.size(), std::vector<double>(rows));
    }
    // Reads the first key's text column, so a table needs at least one key.
    size_t Rows() const { return texts.front().size(); }

    // The first key that differs decides and a descending key flips the sign. Rows equal on every
    // key give 0, which leaves them in file order under a stable sort.
    int Compare(uint32_t a, uint32_t b) const
    {
        for (size_t k = 0; k < keys.size(); ++k) {
            int c = 0;
            if (keys[k].type == kSortKeyText) {
                c = matchCase ? texts[k][a].compare(texts[k][b]) : FoldedCompare(texts[k][a], texts[k][b]);
                // Keeps only the sign, so the -c applied to descending keys works on -1..1 and
                // never negates an extreme int.
                c = c < 0 ? -1 : (c > 0 ? 1 : 0);
            } else {
                const double x = numbers[k][a];
                const double y = numbers[k][b];
                // RandomNumber never yields NaN, so this three-way test is a total order. -0.0 and
                // 0.0 compare equal here.
                c = x < y ? -1 : (x > y ? 1 : 0);
            }
            if (c != 0) {
                return keys[k].ascending ? c : -c;
            }
        }
        return 0;
    }

    // Only the first key goes into the prefix. Rows whose prefixes tie must be ordered by the tie
    // function passed to SortEntries.
    std::vector<SortEntry> Entries() const
    {
        std::vector<SortEntry> entries(Rows());
        for (uint32_t row = 0; row < Rows(); ++row) {
            const uint64_t prefix = keys[0].type == kSortKeyText ? TextSortPrefix(texts[0][row], matchCase)
                                                                 : NumberSortPrefix(numbers[0][row]);
            // A descending first key stores DescendingSortPrefix, which reverses the prefix order
            // (checked in the prefix test below), so ascending entries give descending keys.
            entries[row] = {keys[0].ascending ? prefix : DescendingSortPrefix(prefix), row};
        }
        return entries;
    }
};

// The rows in the order std::stable_sort gives with the full-key comparison.
std::vector<uint32_t> Expected(const KeyRows& table)
{
    std::vector<uint32_t> rows(table.Rows());
    std::iota(rows.begin(), rows.end(), 0u);
    // The iota order is file order, and stable_sort keeps it among rows that Compare calls equal.
    // This is the exact order the kernel must reproduce.
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return table.Compare(a, b) < 0; });
    return rows;
}

std::vector<uint32_t> Sorted(const KeyRows& table, int32_t threads)
{
    RunPool pool(threads);
    std::vector<SortEntry> entries = table.Entries();
    const auto tie = [&table](uint32_t a, uint32_t b) { return table.Compare(a, b); };
    // EXPECT rather than ASSERT because this helper returns a value.
    EXPECT_TRUE(SortEntries(entries, pool, tie));
    std::vector<uint32_t> rows(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        rows[i] = entries[i].row;
    }
    return rows;
}

std::string RandomText(std::mt19937_64& rng, const std::string& stem, size_t maxTail)
{
    static const char kLetters[] = "aAbBcC zZ-09\x01\xE9";
    std::string text = stem;
    // The tail is 0 to maxTail bytes inclusive, so a maxTail of 0 gives the stem alone.
    const size_t tail = rng() % (maxTail + 1);
    for (size_t i = 0; i < tail; ++i) {
        // The -1 leaves out the array's terminating NUL, so only the listed bytes are drawn.
        text += kLetters[rng() % (sizeof kLetters - 1)];
    }
    return text;
}

double RandomNumber(std::mt19937_64& rng)
{
    static const double kOdd[] = {0.0,
                                  -0.0,
                                  -1.5,
                                  1e300,
                                  -1e300,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  5e-324};
    const uint64_t r = rng();
    // One draw in ten takes an odd value chosen by bits 8 and up. Otherwise r >> 40 is below 2^24,
    // % 200 - 100 gives -100..99, and / 4 gives quarters from -25 to 24.75, so equal numbers are
    // common.
    return r % 10 == 0 ? kOdd[(r >> 8) % 8] : static_cast<double>(static_cast<int64_t>(r >> 40) % 200 - 100) / 4;
}

struct Case {
    const char* name;
    size_t rows;
    std::function<KeyRows(std::mt19937_64&, size_t)> make;
};

const SortKeySpec kText{1, kSortKeyText, true};
const SortKeySpec kTextDown{1, kSortKeyText, false};
const SortKeySpec kNumber{2, kSortKeyNumber, true};
const SortKeySpec kNumberDown{2, kSortKeyNumber, false};

// Columns are filled key by key, all rows of one key before the next key, from the shared
// generator. Only the first key's texts get the stem, so a long stem forces prefix ties that later
// bytes or later keys must settle.
KeyRows TextRows(std::mt19937_64& rng, size_t rows, std::vector<SortKeySpec> specs, const std::string& stem,
                 size_t tail)
{
    KeyRows table(std::move(specs), rows);
    for (size_t k = 0; k < table.keys.size(); ++k) {
        for (size_t row = 0; row < rows; ++row) {
            if (table.keys[k].type == kSortKeyText) {
                table.texts[k][row] = RandomText(rng, k == 0 ? stem : "", tail);
            } else {
                table.numbers[k][row] = RandomNumber(rng);
            }
        }
    }
    return table;
}

std::vector<Case> Cases()
{
    return {
        {"one text key, short texts", 30000,
         [](std::mt19937_64& rng, size_t n) { return TextRows(rng, n, {kText}, "", 10); }},
        {"text, number descending, text", 30000,
         [](std::mt19937_64& rng, size_t n) {
             // Tails of up to 3 bytes make first-key ties common, so the number and the second
             // text key decide many pairs.
             return TextRows(rng, n, {kText, kNumberDown, kText}, "", 3);
         }},
        {"text matching case, descending", 30000,
         [](std::mt19937_64& rng, size_t n) {
             // The flag is set after filling and is read by both Entries and Compare, so the
             // prefixes and the reference agree on byte-by-byte order.
             KeyRows table = TextRows(rng, n, {kTextDown, kNumber}, "", 9);
             table.matchCase = true;
             return table;
         }},
        {"numbers with zeros of both signs and infinities", 30000,
         [](std::mt19937_64& rng, size_t n) {
             // The number first key draws ±0, the infinities and 5e-324. The short text second key
             // breaks ties among them.
             return TextRows(rng, n, {kNumber, kText}, "", 2);
         }},
        {"numbers descending", 30000,
         [](std::mt19937_64& rng, size_t n) { return TextRows(rng, n, {kNumberDown}, "", 0); }},
        // One run of equal prefixes over the whole table, long enough to be sorted by blocks on the pool.
        {"every prefix equal, long common prefixes", 150000,
         [](std::mt19937_64& rng, size_t n) {
             // The 12-byte stem is longer than the 8 bytes a prefix covers, so every entry has the
             // same prefix and the order rests wholly on the tie function.
             return TextRows(rng, n, {kText, kNumber}, "same prefix ", 4);
         }},
        {"every row equal", 150000,
         [](std::mt19937_64& rng, size_t n) {
             // With no tail every first-key text is identical, so only the number key orders rows,
             // and rows with equal numbers must stay in file order.
             return TextRows(rng, n, {kText, kNumber}, "equal", 0);
         }},
        {"rows in descending order already", 150000,
         [](std::mt19937_64& rng, size_t n) {
             // The rows are reordered into the reverse of their sorted order, copying both columns
             // of every key so each row's values stay together.
             KeyRows table = TextRows(rng, n, {kText, kNumber}, "", 12);
             std::vector<uint32_t> order = Expected(table);
             std::reverse(order.begin(), order.end());
             KeyRows reversed(table.keys, n);
             for (size_t k = 0; k < table.keys.size(); ++k) {
                 for (size_t i = 0; i < n; ++i) {
                     reversed.texts[k][i] = table.texts[k][order[i]];
                     reversed.numbers[k][i] = table.numbers[k][order[i]];
                 }
             }
             return reversed;
         }},
        {"a few rows", 5, [](std::mt19937_64& rng, size_t n) { return TextRows(rng, n, {kText}, "", 2); }},
    };
}

TEST(SortKernelTest, OrdersAsStableSortWithTheFullComparisonAtEveryThreadCount)
{
    std::mt19937_64 rng(27);
    for (const Case& c : Cases()) {
        const KeyRows table = c.make(rng, c.rows);
        const std::vector<uint32_t> expected = Expected(table);
        // Each table is sorted afresh at 1, 3 and 8 threads and compared whole against the same
        // expected order.
        for (const int32_t threads : {1, 3, 8}) {
            const std::vector<uint32_t> rows = Sorted(table, threads);
            ASSERT_EQ(rows.size(), expected.size());
            // std::mismatch finds the first position that differs, which the failure message
            // reports.
            const auto wrong = std::mismatch(rows.begin(), rows.end(), expected.begin());
            EXPECT_TRUE(wrong.first == rows.end())
                << c.name << ", " << threads << " threads: first difference at " << (wrong.first - rows.begin());
        }
    }
}

TEST(SortKernelTest, TextPrefixesOrderAsTheTextsDoInTheirFirstEightBytes)
{
    // Folded prefixes of case variants are equal. With matchCase set, 'A' (0x41) sorts below 'a'
    // (0x61).
    EXPECT_EQ(TextSortPrefix("Alpha", false), TextSortPrefix("aLPHA", false));
    EXPECT_LT(TextSortPrefix("Alpha", true), TextSortPrefix("aLPHA", true));
    EXPECT_LT(TextSortPrefix("", false), TextSortPrefix("\x01", false));
    EXPECT_LT(TextSortPrefix("abc", false), TextSortPrefix("abcd", false));
    // Bytes compare unsigned, so a byte above 127 sorts after 'z'.
    EXPECT_LT(TextSortPrefix("zz", false), TextSortPrefix("\xE9", false));
    // Texts that differ only after the eighth byte get equal prefixes.
    EXPECT_EQ(TextSortPrefix("abcdefgh1", false), TextSortPrefix("abcdefgh2", false));
    // Every byte value at every place folds as A-Z alone fold, whatever its neighbours.
    for (int c = 0; c < 256; ++c) {
        for (size_t at = 0; at < 8; ++at) {
            std::string text = "@Z[`az{\xC1";
            text[at] = static_cast<char>(c);
            uint64_t expected = 0;
            for (const char byte : text) {
                const auto u = static_cast<unsigned char>(byte);
                expected = (expected << 8) | ((u >= 'A' && u <= 'Z') ? u + 0x20u : u);
            }
            ASSERT_EQ(TextSortPrefix(text, false), expected) << c << " at " << at;
        }
    }
    EXPECT_EQ(NumberSortPrefix(-0.0), NumberSortPrefix(0.0));
    EXPECT_LT(NumberSortPrefix(-std::numeric_limits<double>::infinity()), NumberSortPrefix(-1e300));
    EXPECT_LT(NumberSortPrefix(-1), NumberSortPrefix(-0.5));
    // The smallest positive subnormal still gets a prefix above zero.
    EXPECT_LT(NumberSortPrefix(0), NumberSortPrefix(5e-324));
    EXPECT_LT(DescendingSortPrefix(NumberSortPrefix(2)), DescendingSortPrefix(NumberSortPrefix(1)));
}

TEST(SortKernelTest, AStoppedPoolEndsTheSortAndAThrowingComparisonIsRethrown)
{
    std::mt19937_64 rng(5);
    // Texts are "p" plus 0 to 3 of 14 letters, so there are at most 1+14+196+2744 = 2955 distinct
    // texts among 100000 rows. Equal prefixes are certain, and so is a call to the tie function.
    const KeyRows table = TextRows(rng, 100000, {kText}, "p", 3);
    for (const int32_t threads : {1, 4}) {
        {
            // Stop is requested before the pool exists, so the sort must return false at both
            // thread counts.
            std::stop_source run;
            run.request_stop();
            RunPool pool(threads, run.get_token());
            std::vector<SortEntry> entries = table.Entries();
            EXPECT_FALSE(SortEntries(entries, pool, [&table](uint32_t a, uint32_t b) { return table.Compare(a, b); }));
        }
        {
            RunPool pool(threads);
            std::vector<SortEntry> entries = table.Entries();
            // The exception must reach the caller even when it is thrown on a pool thread.
            const auto failing = [](uint32_t, uint32_t) -> int { throw std::runtime_error("compare failed"); };
            EXPECT_THROW(SortEntries(entries, pool, failing), std::runtime_error);
        }
    }
}

}  // namespace
