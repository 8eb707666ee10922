// File 2's key table against a plain map: every key found with its rows in the order added, absent keys
// not found, through growth (no room reserved) and with room reserved up front.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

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

}  // namespace
