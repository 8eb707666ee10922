// File 2's key table against a plain map: every key found with its rows in the order added, absent keys
// not found, through growth (no room reserved) and with room reserved up front; the memory taken at once
// when room is reserved stays within what the caller allows.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/common/run_pool.h"
#include "operations/join_rows/join_key_table.h"

namespace {

TEST(JoinKeyTableTest, FindsEveryKeyWithItsRowsInOrder)
{
    for (const bool reserve : {false, true}) {
        std::mt19937 rng(7);
        JoinKeyTable table;
        std::map<std::string, std::vector<int64_t>> reference;
        const int rows = 20000;
        if (reserve) {
            table.Reserve(rows);
        }
        for (int64_t r = 0; r < rows; ++r) {
            // Keys of several lengths, many repeated, some sharing long prefixes.
            const std::string key = std::string(rng() % 3 == 0 ? 12 : 1, 'k') + std::to_string(rng() % 7000);
            table.Add(key, r * 10, r % 5);
            reference[key].push_back(r);
        }
        ASSERT_EQ(table.size(), reference.size()) << reserve;
        ASSERT_EQ(table.RowCount(), static_cast<size_t>(rows)) << reserve;
        for (const auto& [key, want] : reference) {
            const int64_t entry = table.Find(key);
            ASSERT_GE(entry, 0) << key;
            std::vector<int64_t> got;
            table.ForEachRow(entry, [&got, &text = key](const JoinKeyTable::RowRef& ref) {
                EXPECT_EQ(ref.length, (ref.offset / 10) % 5) << text;
                got.push_back(ref.offset / 10);
                return true;
            });
            EXPECT_EQ(got, want) << key;
            EXPECT_FALSE(table.Matched(entry));
            table.SetMatched(entry);
            EXPECT_TRUE(table.Matched(table.Find(key)));
        }
        for (const std::string absent : {"", "k", "k7000", "kkkkkkkkkkkk7001", "x1"}) {
            EXPECT_EQ(table.Find(absent), -1) << absent;
        }
        table.clear();
        EXPECT_TRUE(table.empty());
        EXPECT_EQ(table.Find("k1"), -1);
    }
}

// Reserving room on a pool takes the slots and then the room of the first rows at once, within the
// bytes allowed: all of it when nothing bounds it, the slots alone (which are filled anyway) when the
// bound leaves nothing more.
TEST(JoinKeyTableTest, MemoryTakenAtOnceStaysWithinTheBytesAllowed)
{
    constexpr size_t kRows = 100000;
    const uint64_t slots = JoinKeyTable::SlotBytes(kRows);
    struct Case {
        const char* name;
        uint64_t allowed;
        uint64_t least;  // taken at the least
        uint64_t most;   // and at the most
    };
    // Room for every row: at least its place in the rows and their links.
    const uint64_t everyRow = slots + kRows * (sizeof(JoinKeyTable::RowRef) + sizeof(uint32_t));
    const uint64_t half = slots + 2'000'000;
    const Case cases[] = {
        {"no bound", std::numeric_limits<uint64_t>::max(), everyRow, std::numeric_limits<uint64_t>::max()},
        {"half", half, half - 100, half},
        {"the slots", slots, slots, slots},
        {"less than the slots", slots / 2, slots, slots},
        {"nothing", 0, slots, slots},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPool pool(3);
        JoinKeyTable table;
        std::atomic<uint64_t> taken{0};
        table.SetTakeMemory([&taken](void*, size_t bytes) { taken += bytes; });
        table.Reserve(kRows, kRows * 12, &pool, c.allowed);
        EXPECT_GE(taken.load(), c.least);
        EXPECT_LE(taken.load(), c.most);
        // The room taken or not, the rows go in as ever.
        for (size_t r = 0; r < kRows; r += 7) {
            table.Add("k" + std::to_string(r % 1000), static_cast<int64_t>(r), 1);
        }
        EXPECT_EQ(table.size(), 1000u);
        EXPECT_GE(table.Find("k999"), 0);
    }
}

}  // namespace
