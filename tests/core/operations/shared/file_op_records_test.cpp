// Whole-file operation records: construction values, the filter error summary, sorted row locations,
// value file names and the uniform random draw.
#include "operations/shared/file_op_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

// Default construction is checked field by field; the generator must match a std::mt19937 built
// with 5489u, the standard default seed, so no seed is taken at construction.
TEST(FileOpRecords, ConstructedValues)
{
    const CFileExtractInfo extract;
    EXPECT_EQ(extract.previewRecordLimit, 20);
    EXPECT_DOUBLE_EQ(extract.previewFraction, 0.1);
    EXPECT_EQ(extract.kind, 0);
    EXPECT_FALSE(extract.filterUsesWholeRow);
    EXPECT_TRUE(
        std::all_of(extract.filterErrors.begin(), extract.filterErrors.end(), [](int32_t c) { return c == 0; }));
    const CFileSortInfo sort;
    for (const SortKey& key : sort.keys) {
        EXPECT_EQ(key.column, -1);
        EXPECT_EQ(key.type, 0);
        EXPECT_EQ(key.ascending, 1);
    }
    const FileSplitInfo split;
    EXPECT_EQ(split.startNumber, 1);
    EXPECT_EQ(split.digits, 1);
    EXPECT_EQ(split.range, (IntRange{0, 0}));
    RandomRowsInfo random;
    std::mt19937 reference(5489u);
    EXPECT_EQ(random.generator(), reference());
    EXPECT_TRUE(random.reseedPending);
}

TEST(FileOpRecords, FilterErrorSummary)
{
    CFileExtractInfo info;
    // With every count at zero there is nothing to report, and a count in slot 0 alone, even 50,
    // still gives no summary.
    EXPECT_EQ(info.GetFilterErrorSummary(), "");
    info.filterErrors[0] = 50;
    EXPECT_EQ(info.GetFilterErrorSummary(), "");
    info.filterErrors[1] = 2;
    EXPECT_EQ(info.GetFilterErrorSummary(),
              "Errors encountered while evaluating filter.\n\nTotal number of rows skipped: 2");
    // All counts are cleared so that only slot 4 decides which message is chosen.
    info.filterErrors = {};
    info.filterErrors[4] = 1;
    EXPECT_EQ(info.GetFilterErrorSummary(),
              "Errors, associated with missing data or incompatible data, encountered while evaluating filter.\n\n"
              "Total number of rows skipped: 1");
}

TEST(FileOpRecords, KeyCombinationAndSortedRowLocation)
{
    CFileSortInfo sort;
    const struct {
        int32_t t1, t2, t3, combination;
    } cases[] = {{1, 1, 0, 2}, {1, 2, 0, 4}, {2, 1, 3, 6}, {1, 1, 1, 1}, {3, 2, 0, 8}};
    for (const auto& c : cases) {
        sort.keys[0].type = c.t1;
        sort.keys[1].type = c.t2;
        sort.keys[2].type = c.t3;
        EXPECT_EQ(sort.ComputeKeyCombination(), c.combination);
    }
    int64_t offset = -5;
    int32_t length = -5;
    // With the default combination and no key records the lookup fails and leaves the output
    // values as they were.
    EXPECT_FALSE(sort.GetSortedRowLocation(0, offset, length));
    EXPECT_EQ(offset, -5);
    // Combination 4 reads from keyRecords[3], one below the combination number; the offset of 5 <<
    // 32 checks that bits above 32 survive.
    sort.keyCombination = 4;
    SortKeyRecord record{};
    record.offset = int64_t{5} << 32;
    record.length = 77;
    sort.keyRecords[3].push_back(record);
    EXPECT_TRUE(sort.GetSortedRowLocation(0, offset, length));
    EXPECT_EQ(offset, int64_t{5} << 32);
    EXPECT_EQ(length, 77);
    // Only one record was stored, so row 1 is past the end and is rejected.
    EXPECT_FALSE(sort.GetSortedRowLocation(1, offset, length));
}

TEST(FileOpRecords, FileNameForValueCannotLeaveTheFolder)
{
    struct Case {
        const char* pathTemplate;
        std::string value;
        std::string name;
    };
    // Separators, reserved signs and control bytes are dropped from the value, and a whole name of
    // "." or ".." becomes one underscore per dot; "../../etc/passwd" therefore ends up as the
    // single name "....etcpasswd" inside /out.
    const Case cases[] = {
        {"/out/data-%VAL.csv", "a/b:c", "/out/data-abc.csv"},
        {"/out/data-%VAL.csv", "x\\*?\"<>|\ty", "/out/data-xy.csv"},
        {"/out/data-%VAL.csv", "line\r\nbreak\x7f", "/out/data-linebreak.csv"},
        {"/out/%VAL", "..", "/out/__"},
        {"/out/%VAL", ".", "/out/_"},
        {"/out/%VAL%VAL", ".", "/out/__"},
        {"/out/%VAL/part.csv", "..", "/out/__/part.csv"},
        // Dots are kept wherever the whole name is not "." or "..".
        {"/out/%VAL", "...", "/out/..."},
        {"/out/data-%VAL.csv", "..", "/out/data-...csv"},
        {"/out/p%VAL", ".", "/out/p."},
        {"/out/%VAL", "../../etc/passwd", "/out/....etcpasswd"},
        {"/out/%VAL", "", "/out/"},
    };
    for (const Case& c : cases) {
        CFileSortInfo sort;
        sort.resultPath = c.pathTemplate;
        EXPECT_EQ(sort.MakeFileNameForValue(c.value), c.name) << c.pathTemplate << " " << c.value;
    }
}

TEST(FileOpRecords, ALongValueIsCutToTheNameLimitWithAHashOfTheWholeValue)
{
    // The 10 bytes of "sales-.csv" around the placeholder leave 54 of the 64 for the value.
    const ValueFileNames names("/out/sales-%VAL.csv", 64);
    EXPECT_EQ(names.MaxValueBytes(), 64u - 10u);
    std::string part;
    names.NamePart(std::string(54, 'v'), part);
    EXPECT_EQ(part, std::string(54, 'v')) << "a value that fits stays whole";

    std::set<std::string> parts;
    // Each value longer than 54 bytes is cut to 37 value bytes, a '~' and 16 bytes of hash, which
    // makes exactly 54.
    for (const std::string& value :
         {std::string(55, 'v'), std::string(1000, 'v'), std::string(1000, 'v') + "w", std::string(999, 'v') + "w"}) {
        names.NamePart(value, part);
        EXPECT_EQ(part.size(), names.MaxValueBytes()) << value.size();
        EXPECT_EQ(part.substr(0, 37), std::string(37, 'v'));
        EXPECT_EQ(part[37], '~');
        parts.insert(part);
    }
    // The last two values differ only far past the cut, so only the hash keeps their names apart.
    EXPECT_EQ(parts.size(), 4u) << "no two long values share a name";
    std::string upper;
    names.NamePart(std::string(1000, 'V'), upper);
    names.NamePart(std::string(1000, 'v'), part);
    // The hash after the '~' is the same for upper and lower case, so case-folded groups share it.
    EXPECT_EQ(upper.substr(38), part.substr(38)) << "values grouped without case share the hash";

    // A character is never cut: the cut moves back to its first byte.
    std::string accents;
    for (int i = 0; i < 40; ++i) {
        accents += "\xc3\xa9";
    }
    // Each accent is 2 bytes, and a cut at 37 would split one, so only 36 bytes are kept before
    // the '~'.
    names.NamePart(accents, part);
    EXPECT_EQ(part.substr(0, 36), accents.substr(0, 36));
    EXPECT_EQ(part[36], '~');
    // Two names of the value in one file name share the room.
    EXPECT_EQ(ValueFileNames("/out/%VAL-%VAL", 64).MaxValueBytes(), 31u);
}

TEST(FileOpRecords, PickRandomRowDrawsEveryRecordOnce)
{
    RandomRowsInfo info;
    RandomRowRecord out;
    // An empty record list yields no row.
    EXPECT_FALSE(info.PickRandomRow(out));
    for (int32_t r = 1; r <= 1000; ++r) {
        info.rowRecords.push_back({r, int64_t{r} * 10, r});
    }
    std::set<int32_t> seen;
    // Each draw removes the record it returns, so the loop ends after 1000 draws and the set
    // catches any repeat.
    while (info.PickRandomRow(out)) {
        EXPECT_EQ(out.offset, int64_t{out.row} * 10);
        EXPECT_TRUE(seen.insert(out.row).second);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_FALSE(info.reseedPending);
}

TEST(FileOpRecords, PickRandomRowIsRoughlyUniform)
{
    // Fixed seed (no reseed) so the test is repeatable; each of 3 records should be drawn first about a
    // third of the time.
    std::array<int, 3> firsts{};
    RandomRowsInfo info;
    // Reseeding is turned off so the default seed makes the counts repeatable.
    info.reseedPending = false;
    for (int run = 0; run < 3000; ++run) {
        // The records are refilled on every run because each draw consumes one.
        info.rowRecords = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
        RandomRowRecord out;
        ASSERT_TRUE(info.PickRandomRow(out));
        ++firsts[static_cast<size_t>(out.row - 1)];
    }
    for (int count : firsts) {
        // About 1000 firsts are expected per record; the bounds allow 150 either way.
        EXPECT_GT(count, 850);
        EXPECT_LT(count, 1150);
    }
}

// With n = 3, 2^32 mod 3 = 1: an output whose product's low half is 0 (x = 0) is drawn again, so index 0
// is not favoured; a low half at or above the threshold is taken at once.
TEST(FileOpRecords, DrawUniformIndexRejectsBelowTheThreshold)
{
    struct Case {
        uint32_t n;
        std::vector<uint32_t> outputs;
        uint32_t index;
        size_t used;
    };
    // Worked out for n = 3: 0x80000000 * 3 = 0x180000000, with high half 1 and low half 0x80000000
    // ≥ 1. For n = 5: 2^32 mod 5 = 1 and 0x33333334 * 5 = 0x100000004, with low half 4 ≥ 1, so
    // index 1 is taken. For n = 1 the threshold is 0, so any output is accepted.
    for (const Case& c : std::vector<Case>{{3, {0u, 0x80000000u}, 1, 2},
                                           {3, {0u, 0u, 0xFFFFFFFFu}, 2, 3},
                                           {3, {1u}, 0, 1},
                                           {1, {0u}, 0, 1},
                                           {5, {0x33333334u}, 1, 1}}) {
        size_t used = 0;
        // The lambda hands out the listed outputs in order and counts them, and at() throws if
        // more are drawn than listed.
        const uint32_t index = DrawUniformIndex(c.n, [&] { return c.outputs.at(used++); });
        EXPECT_EQ(index, c.index) << c.n;
        EXPECT_EQ(used, c.used) << c.n;
    }
}

// The clock is read once, at the first draw; the fixed seed of a new record is never used for a draw.
TEST(FileOpRecords, FirstDrawReseedsFromTheClockOnce)
{
    // It is static so the capture-less lambda can count clock reads.
    static int reads = 0;
    RandomRowsInfo info;
    info.seedClock = [] {
        ++reads;
        return 42u;
    };
    std::mt19937 expected(42u);
    // The expected generator, seeded with the clock's 42, is drawn in step with the record, so
    // both results matching shows the clock seed is kept for later draws.
    EXPECT_EQ(info.DrawIndex(0xFFFFFFFFu), DrawUniformIndex(0xFFFFFFFFu, expected));
    EXPECT_EQ(info.DrawIndex(0xFFFFFFFFu), DrawUniformIndex(0xFFFFFFFFu, expected));
    EXPECT_EQ(reads, 1);
}

}  // namespace
