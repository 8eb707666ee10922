// Sort keys: the key each cell gives, the order of rows by up to three keys, and the fast sort against a
// plain stable sort with the comparison written out in full.
#include "operations/sort_split/sort_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/common/run_pool.h"

namespace {

// Sorts rows of key texts and gives the rows' 0-based file positions in sorted order.
std::vector<uint32_t> SortedOrder(const std::vector<SortKeySpec>& keys,
                                  const std::vector<std::vector<std::string>>& rows, int32_t threads = 1)
{
    // Reserves room for every row first, then adds each row with its 0-based index as both offset
    // and length, so Location(i).offset identifies the row and must equal Sequence(i).
    SortKeyTable table(keys);
    EXPECT_TRUE(table.Reserve(rows.size()));
    int64_t offset = 0;
    for (const auto& row : rows) {
        std::vector<std::string_view> texts(row.begin(), row.end());
        // Rows with fewer than three cells are padded with empty views, since Add is given three
        // key texts.
        texts.resize(3);
        table.Add(texts.data(), offset, static_cast<int32_t>(offset));
        ++offset;
    }
    RunPool pool(threads);
    EXPECT_TRUE(table.Sort(pool));
    std::vector<uint32_t> order;
    for (size_t i = 0; i < table.Rows(); ++i) {
        order.push_back(table.Sequence(i));
        EXPECT_EQ(table.Location(i).offset, static_cast<int64_t>(table.Sequence(i)));
    }
    return order;
}

std::vector<std::vector<std::string>> Column(std::initializer_list<const char*> cells)
{
    std::vector<std::vector<std::string>> rows;
    for (const char* cell : cells) {
        rows.push_back({cell});
    }
    return rows;
}

TEST(SortKeysTest, OrderOfRowsByTheirKeys)
{
    const SortKeySpec textAsc{1, kSortKeyText, true};
    const SortKeySpec numberAsc{1, kSortKeyNumber, true};
    const SortKeySpec numberDesc{1, kSortKeyNumber, false};
    const SortKeySpec dateAsc{1, kSortKeyDate, true};
    struct Case {
        const char* name;
        std::vector<SortKeySpec> keys;
        std::vector<std::vector<std::string>> rows;
        std::vector<uint32_t> order;
    };
    const std::vector<Case> cases = {
        {"numbers with a word and an empty cell", {numberAsc}, Column({"10", "9", "9.5", "abc", ""}), {3, 4, 1, 2, 0}},
        {"case folds, equal forms keep file order",
         {textAsc},
         Column({"banana", "apple", "Apple", "APPLE"}),
         {1, 2, 3, 0}},
        {"underscore below z, bracket below a", {textAsc}, Column({"Zebra", "_x", "apple", "[b"}), {3, 1, 2, 0}},
        {"bytes above 127 after z", {textAsc}, Column({"\xc3\xa9t\xc3\xa9", "zoo", "Zz", "\x80"}), {1, 2, 3, 0}},
        {"prefix comes first", {textAsc}, Column({"abcdefghij", "abcdefgh", "ABCDEFGHI", "abcdefghi"}), {1, 2, 3, 0}},
        {"descending keeps equal rows in file order", {numberDesc}, Column({"1", "3", "2", "3"}), {1, 3, 2, 0}},
        {"nan counts as 0", {numberAsc}, Column({"1", "nan", "-1", "NAN", "0"}), {2, 1, 3, 4, 0}},
        {"infinities, hexadecimal, exponents, blanks",
         {numberAsc},
         Column({"inf", "0x10", "1e1", "-infinity", " 12", "12 ", "1,234"}),
         {3, 5, 6, 2, 4, 1, 0}},
        {"minus zero equals zero", {numberAsc}, Column({"0", "-0", "0.0", "-1e-400"}), {0, 1, 2, 3}},
        {"dates before and after 1900",
         {dateAsc},
         Column({"1900-01-02", "1899-12-31", "not a date", "1900-01-01", "1850-06-01 12:00"}),
         {4, 1, 2, 3, 0}},
        {"second key decides ties of the first",
         {{1, kSortKeyText, true}, {2, kSortKeyNumber, false}},
         {{"b", "1"}, {"a", "1"}, {"B", "2"}, {"a", "3"}},
         {3, 1, 2, 0}},
        {"three keys, ties in file order",
         {{1, kSortKeyNumber, true}, {2, kSortKeyText, false}, {3, kSortKeyDate, true}},
         {{"1", "x", "2020-01-02"}, {"1", "y", "2020-01-02"}, {"1", "x", "2020-01-01"}, {"1", "x", "2020-01-02"}},
         {1, 2, 0, 3}},
        {"no key in use leaves the file order", {}, Column({"b", "a"}), {0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SortedOrder(c.keys, c.rows), c.order) << c.name;
    }
}

TEST(SortKeysTest, KeyValuesOfCells)
{
    struct Case {
        const char* text;
        double number;
        double date;
    };
    // Date keys count seconds from 1900-01-01 00:00, so 1899-12-30 06:00 is -2 days + 6 hours, and
    // fractions round to the nearest second (.600 gives 1, .400 gives 0).
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"nan", 0, 0},
        {"-nan", 0, 0},
        {"  2.5", 2.5, 0},
        {"2.5 ", 0, 0},
        {"0x1A", 26, 0},
        {"1e3", 1000, 0},
        {"-inf", -HUGE_VAL, 0},
        {"1900-01-01", 0, 0},
        {"1900-01-02", 0, 86400},
        {"1899-12-31", 0, -86400},
        {"1899-12-30 06:00", 0, -2 * 86400 + 6 * 3600},
        {"1900-01-01 00:00:00.600", 0, 1},
        {"1900-01-01 00:00:00.400", 0, 0},
        {"2024-02-29 13:45:10", 0, 3918203110},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberSortKey(c.text), c.number) << c.text;
        // EXPECT_EQ treats -0.0 as equal to 0.0, so a zero key is checked separately to make sure
        // it is positive zero.
        EXPECT_FALSE(std::signbit(NumberSortKey(c.text)) && NumberSortKey(c.text) == 0) << c.text;
        EXPECT_EQ(DateSortKey(c.text), c.date) << c.text;
    }
}

// The comparison of two rows written out key by key, without prefixes.
struct Reference {
    std::vector<SortKeySpec> keys;
    const std::vector<std::vector<std::string>>* rows;

    // Only A-Z fold to lower case and bytes compare unsigned, over the whole text with no 8-byte
    // limit. A text that is a prefix of the other sorts first: for "ab" against "a", i reaches b's
    // size at 1 and the result is 1.
    static int Text(const std::string& a, const std::string& b)
    {
        for (size_t i = 0;; ++i) {
            if (i == a.size() || i == b.size()) {
                return a.size() == b.size() ? 0 : (i == a.size() ? -1 : 1);
            }
            auto x = static_cast<unsigned char>(a[i]);
            auto y = static_cast<unsigned char>(b[i]);
            x = (x >= 'A' && x <= 'Z') ? static_cast<unsigned char>(x + 32) : x;
            y = (y >= 'A' && y <= 'Z') ? static_cast<unsigned char>(y + 32) : y;
            if (x != y) {
                return x < y ? -1 : 1;
            }
        }
    }
    // A strict less-than, as stable_sort needs: a descending key counts c > 0 as less, and rows
    // equal on every key return false so file order stays.
    bool operator()(uint32_t a, uint32_t b) const
    {
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string& x = (*rows)[a][k];
            const std::string& y = (*rows)[b][k];
            int c = 0;
            if (keys[k].type == kSortKeyText) {
                c = Text(x, y);
            } else {
                // Number and date keys go through NumberSortKey and DateSortKey, so this test
                // checks ordering, not parsing.
                const double u = keys[k].type == kSortKeyNumber ? NumberSortKey(x) : DateSortKey(x);
                const double v = keys[k].type == kSortKeyNumber ? NumberSortKey(y) : DateSortKey(y);
                c = u < v ? -1 : (u > v ? 1 : 0);
            }
            if (c != 0) {
                return keys[k].ascending ? c < 0 : c > 0;
            }
        }
        return false;
    }
};

TEST(SortKeysTest, FastSortMatchesStableSortOnRandomKeysOfEveryCombination)
{
    std::mt19937 random(16);
    // NUL bytes and texts of eight bytes or just over them test the word that orders prefix ties.
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "A",
                                            "ab",
                                            "aB",
                                            "Zeta",
                                            "_",
                                            "[",
                                            "\xe4",
                                            "\xff",
                                            "a\x01",
                                            std::string("a\0", 2),
                                            "Long",
                                            "LongSha",
                                            "LongShar",
                                            "LONGSHARe",
                                            std::string(1, '\0')};
    const std::vector<std::string> numbers = {"",    "0",   "-0",   "1",   "1.0",  "-2",
                                              "nan", "inf", "-inf", "abc", "0x10", "1e300"};
    const std::vector<std::string> dates = {
        "", "1900-01-01", "1899-12-31 23:59:59", "2024-01-31", "2024-01-31 00:00:01", "1753-01-01", "x", "1/2/2003"};
    const int32_t types[] = {kSortKeyText, kSortKeyNumber, kSortKeyDate};
    for (int keyCount = 1; keyCount <= 3; ++keyCount) {
        // One type per key gives 3^keyCount combinations.
        const int combos = keyCount == 1 ? 3 : (keyCount == 2 ? 9 : 27);
        for (int combo = 0; combo < combos; ++combo) {
            std::vector<SortKeySpec> keys;
            // The combination is read in base 3, one digit per key: for two keys, combination 5
            // gives a date first key (5 % 3 = 2) and a number second key (5 / 3 = 1).
            for (int k = 0, rest = combo; k < keyCount; ++k, rest /= 3) {
                // The direction of each key is drawn from the same generator, so the rows that
                // follow depend on these draws.
                keys.push_back({k + 1, types[rest % 3], (random() & 1) != 0});
            }
            std::vector<std::vector<std::string>> rows(3000);
            for (auto& row : rows) {
                for (const SortKeySpec& key : keys) {
                    if (key.type == kSortKeyText) {
                        // Long shared prefixes make most decisions fall past the first eight bytes.
                        std::string text = (random() % 4 != 0) ? "LongSharedPrefix" : (random() % 2 != 0 ? "" : "Long");
                        // Zero to two pieces from the list are appended after the start.
                        for (unsigned n = random() % 3; n > 0; --n) {
                            text += texts[random() % texts.size()];
                        }
                        row.push_back(text);
                    } else if (key.type == kSortKeyNumber) {
                        row.push_back(numbers[random() % numbers.size()]);
                    } else {
                        row.push_back(dates[random() % dates.size()]);
                    }
                }
            }
            std::vector<uint32_t> expected(rows.size());
            std::iota(expected.begin(), expected.end(), 0u);
            std::stable_sort(expected.begin(), expected.end(), Reference{keys, &rows});
            ASSERT_EQ(SortedOrder(keys, rows), expected) << "keys " << keyCount << " combination " << combo;
        }
    }
}

// A run of one prefix long enough to be sorted over the pool, its rows told apart only past the first
// key's first words.
TEST(SortKeysTest, ALongRunOfOnePrefixSortsOverThePoolAsAStableSortDoes)
{
    std::mt19937 random(27);
    const std::vector<SortKeySpec> keys = {{1, kSortKeyText, true},
                                           {2, kSortKeyNumber, false},
                                           {3, kSortKeyText, false}};
    std::vector<std::vector<std::string>> rows(100000);
    for (auto& row : rows) {
        // The 12-byte start, 0 to 2 'x' and a final "A" or "a" that folds equal make the first key
        // tie among rows with the same count of 'x'.
        row.push_back(std::string("SharedPrefix") + std::string(random() % 3, 'x') + (random() % 2 != 0 ? "A" : "a"));
        // The second key is an integer from -2 to 2, sorted descending.
        row.push_back(std::to_string(static_cast<int>(random() % 5) - 2));
        // Runs of 0 to 19 'q' and a last letter from a to c make the third key decide late in the
        // text.
        row.push_back(std::string(random() % 20, 'q') + static_cast<char>('a' + random() % 3));
    }
    std::vector<uint32_t> expected(rows.size());
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), Reference{keys, &rows});
    for (const int32_t threads : {1, 4}) {
        ASSERT_EQ(SortedOrder(keys, rows, threads), expected) << threads << " threads";
    }
}

TEST(SortKeysTest, AFailedAddLeavesTheTableAtTheRowsAddedWhole)
{
    SortKeyTable table({{1, kSortKeyText, true}});
    // The table reserves one row, then the oversized Reserve must fail without dropping the row
    // already added.
    ASSERT_TRUE(table.Reserve(1));
    const std::string_view first[3] = {"b", {}, {}};
    table.Add(first, 0, 1);
    EXPECT_FALSE(table.Reserve(static_cast<size_t>(-1) / 2));
    EXPECT_EQ(table.Rows(), 1u);
    const std::string_view second[3] = {"a", {}, {}};
    // The table still accepts a row after the failed Reserve, and both rows sort by their key.
    table.Add(second, 2, 1);
    table.Sort();
    EXPECT_EQ(table.KeyText(0, 0), "a");
    EXPECT_EQ(table.KeyText(1, 0), "b");
}

// Places and texts too large for one word are kept beside the table; they must come back whole.
TEST(SortKeysTest, RowsAndKeyTextsTooLargeForOneWordComeBackWhole)
{
    const std::string longText = "b" + std::string(size_t{1} << 24, 'x');
    struct Row {
        std::string key;
        int64_t offset;
        int32_t length;
    };
    // Offsets of 2^40 and above, lengths on either side of 2^24 and up to INT32_MAX, and texts of
    // over 2^24 bytes each must come back unchanged after the sort.
    const std::vector<Row> rows = {
        {"d", 0, 5},
        {longText, 9, (int32_t{1} << 24) - 1},
        {"a", (int64_t{1} << 40) + 3, 7},
        {"c", int64_t{1} << 41, INT32_MAX},
        {longText + "y", 12, 1 << 24},
    };
    SortKeyTable table({{1, kSortKeyText, true}, {2, kSortKeyText, false}});
    ASSERT_TRUE(table.Reserve(rows.size()));
    for (const Row& row : rows) {
        const std::string_view texts[3] = {row.key, row.key, {}};
        table.Add(texts, row.offset, row.length);
    }
    table.Sort();
    // The first keys are all distinct: "a", then the long text, then the same text plus "y" (it is
    // a prefix of that one), then "c" and "d".
    const std::vector<uint32_t> order = {2, 1, 4, 3, 0};
    ASSERT_EQ(table.Rows(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const Row& row = rows[order[i]];
        EXPECT_EQ(table.Sequence(i), order[i]);
        EXPECT_EQ(table.Location(i).offset, row.offset) << i;
        EXPECT_EQ(table.Location(i).length, row.length) << i;
        EXPECT_TRUE(table.KeyText(i, 0) == row.key && table.KeyText(i, 1) == row.key) << i;
    }
}

// Rows cut by pieces on several threads are written into the table in place and their texts taken in
// file order, whatever order the pieces finish in: the table sorts as one filled row by row, long texts
// and wide places included.
TEST(SortKeysTest, PiecesFilledInAnyOrderGiveTheTableOfRowsAddedOneByOne)
{
    const std::string longText = "m" + std::string(size_t{1} << 24, 'q');
    struct Row {
        std::string key;
        std::string second;
        int64_t offset;
        int32_t length;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 40; ++i) {
        const std::string key = i == 4 ? longText : "k" + std::to_string((i * 7) % 9);
        // Rows 2, 13, 24 and 35 get offsets above 2^41, and rows 3, 20 and 37 get length
        // INT32_MAX.
        const int64_t offset = i % 11 == 2 ? (int64_t{1} << 41) + i : int64_t{100} * i;
        // Even rows give second texts such as "0x" and "2x", odd rows "1" and "3". The same text
        // is the number key and the descending third key.
        rows.push_back({key, std::to_string(i % 4) + (i % 2 == 0 ? "x" : ""), offset, i % 17 == 3 ? INT32_MAX : i + 1});
    }
    const std::vector<SortKeySpec> keys{{1, kSortKeyText, true}, {2, kSortKeyNumber, false}, {3, kSortKeyText, false}};
    const auto texts = [&](const Row& row) { return std::array<std::string_view, 3>{row.key, row.second, row.second}; };
    SortKeyTable single(keys);
    ASSERT_TRUE(single.Reserve(rows.size()));
    for (const Row& row : rows) {
        single.Add(texts(row).data(), row.offset, row.length);
    }
    single.Sort();
    // Pieces of `size` rows, filled last first, taken first to last.
    for (const size_t size : {size_t{1}, size_t{3}, size_t{16}}) {
        SCOPED_TRACE("rows a piece " + std::to_string(size));
        SortKeyTable table(keys);
        ASSERT_TRUE(table.Reserve(rows.size()));
        std::vector<SortKeyPiece> pieces;
        for (size_t first = 0; first < rows.size(); first += size) {
            // The table is grown to cover each piece's rows before that piece is made. With 40
            // rows and pieces of 16, the pieces start at 0, 16 and 32, and the last holds 8 rows.
            table.Extend(std::min(rows.size(), first + size));
            pieces.emplace_back(table, first);
        }
        // p-- > 0 counts from the last piece down to 0 without an unsigned wrap, so the pieces are
        // filled in reverse.
        for (size_t p = pieces.size(); p-- > 0;) {
            for (size_t r = p * size; r < std::min(rows.size(), (p + 1) * size); ++r) {
                pieces[p].Add(texts(rows[r]).data(), rows[r].offset, rows[r].length);
            }
        }
        for (SortKeyPiece& piece : pieces) {
            // Pieces are taken in file order, whatever order they were filled in.
            table.Take(piece);
        }
        table.Sort();
        ASSERT_EQ(table.Rows(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[table.Sequence(i)];
            // The order must match the table filled one row at a time, including among rows that
            // tie on every key.
            EXPECT_EQ(table.Sequence(i), single.Sequence(i)) << i;
            EXPECT_EQ(table.Location(i).offset, row.offset) << i;
            EXPECT_EQ(table.Location(i).length, row.length) << i;
            EXPECT_TRUE(table.KeyText(i, 0) == row.key) << i;
            EXPECT_EQ(table.KeyText(i, 2), row.second) << i;
        }
    }
}

}  // namespace
