// The filter's value lists against a plain set: values that differ in one byte anywhere, in length only
// or by a NUL, the empty value, duplicates, and enough values to grow the table many times.
#include "filter/filter_value_list.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// Values alike in every way a table may confuse them: prefixes of each other, one byte apart at either
// end of a word, a NUL inside, the empty value.
std::vector<std::string> NearValues()
{
    return {"",          std::string(1, '\0'), "a",        "ab", "abcdefg", "abcdefgh", "abcdefghi", "abcdefgh\0"s,
            "bbcdefgh",  "abcdefgi",           "Abcdefgh", "12", "012",     "1 2",      "1\0002"s,   "\"q\"",
            "abcdefgh1", "abcdefgh2",          " "};
}

// Values whose lengths need one, two and three bytes in the text, and pairs of them one byte apart at the end.
std::vector<std::string> LongValues()
{
    std::vector<std::string> values;
    for (const size_t length : {127u, 128u, 129u, 16383u, 16384u, 16385u}) {
        values.emplace_back(length, 'x');
        values.push_back(std::string(length - 1, 'x') + "y");
    }
    return values;
}

TEST(FilterValueList, FindsExactlyTheValuesAdded)
{
    std::mt19937 random(5);
    std::vector<std::string> values = NearValues();
    for (std::string& value : LongValues()) {
        values.push_back(std::move(value));
    }
    // Numbers as a key column holds them, many of one length: the case the table is sized for.
    for (int i = 0; i < 100000; ++i) {
        values.push_back(std::to_string(random() % 150000));
    }
    for (int i = 0; i < 2000; ++i) {
        std::string text(random() % 40, ' ');
        for (char& c : text) {
            c = static_cast<char>(random() % 4);  // a small alphabet: many near collisions
        }
        values.push_back(text);
    }
    FilterValueList list;
    std::set<std::string> reference;
    std::vector<std::string> order;
    for (size_t i = 0; i < values.size(); i += 2) {  // every other value; the rest are looked up absent
        const bool added = reference.insert(values[i]).second;
        ASSERT_EQ(list.Add(values[i]), added) << i;
        if (added) {
            order.push_back(values[i]);
        }
    }
    ASSERT_EQ(list.Size(), reference.size());
    for (const std::string& value : values) {
        ASSERT_EQ(list.Contains(value), reference.contains(value)) << testing::PrintToString(value);
    }
    std::vector<std::string> listed;
    list.ForEachValue([&](std::string_view value) { listed.emplace_back(value); });
    EXPECT_EQ(listed, order);
    // A copy finds the same values.
    const FilterValueList copy = list;
    EXPECT_EQ(copy, list);
    EXPECT_TRUE(copy.Contains(order.back()) && !copy.Contains("absent"));
}

TEST(FilterValueList, ComparesAsSetsAndReservesWithoutChange)
{
    const FilterValueList ab{"a", "b"};
    EXPECT_EQ(ab, (FilterValueList{"b", "a", "b"}));
    EXPECT_NE(ab, (FilterValueList{"a"}));
    EXPECT_NE(ab, (FilterValueList{"a", "c"}));
    EXPECT_FALSE(FilterValueList().Contains(""));
    EXPECT_TRUE(FilterValueList{""}.Contains(""));

    FilterValueList reserved{"x", "y"};
    reserved.Reserve(100000, 1000000);
    EXPECT_EQ(reserved, (FilterValueList{"y", "x"}));
    for (int i = 0; i < 1000; ++i) {
        reserved.Add(std::to_string(i));
    }
    EXPECT_EQ(reserved.Size(), 1002u);
    EXPECT_TRUE(reserved.Contains("x") && reserved.Contains("999") && !reserved.Contains("1000"));
}

// A list asks for room before it takes memory at once (its first table, a table twice the size, a larger
// text), so that a loader can stop under a memory limit before the memory is taken rather than after: a
// refusal leaves the list as it was, a value it holds never asks, and a list refused once grows on when
// the room is there again.
TEST(FilterValueList, TakesNoMemoryAtOnceThatItsRoomRefuses)
{
    uint64_t most = 0;  // what the room gives at once
    int asked = 0;
    const FilterValueList::RoomFor room = [&](uint64_t bytes) {
        ++asked;
        return bytes <= most;
    };
    auto add = [&room](FilterValueList& list, const std::string& value) {
        return list.AddWithin(value, FilterValueList::Hash(value), room);
    };
    using Added = FilterValueList::Added;

    FilterValueList list;
    EXPECT_EQ(add(list, "a"), Added::kNoRoom) << "not even the first table is made";
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.BytesHeld(), FilterValueList().BytesHeld());
    EXPECT_FALSE(list.Contains("a"));

    // 64 KiB at a time: the list grows until a table twice the size would take more.
    most = uint64_t{64} << 10;
    std::vector<std::string> added;
    std::string refused;
    for (int i = 0; refused.empty(); ++i) {
        ASSERT_LT(i, 1000000) << "never refused";
        const std::string value = "value" + std::to_string(i);
        const Added result = add(list, value);
        if (result == Added::kNoRoom) {
            refused = value;
        } else {
            ASSERT_EQ(result, Added::kAdded);
            added.push_back(value);
        }
    }
    const size_t held = list.BytesHeld();
    EXPECT_GT(added.size(), 1000u);
    EXPECT_LT(asked, 60) << "room is asked at each growth, not for each value";
    EXPECT_EQ(list.Size(), added.size());
    EXPECT_FALSE(list.Contains(refused));
    for (const std::string& value : added) {
        ASSERT_TRUE(list.Contains(value)) << value;
    }
    // The values it holds are found again without asking, however full the table is.
    const int askedBefore = asked;
    for (const std::string& value : added) {
        ASSERT_EQ(add(list, value), Added::kHeld);
    }
    EXPECT_EQ(asked, askedBefore);
    EXPECT_EQ(list.BytesHeld(), held);

    // With the room there, the refused value goes in, and what it took was more than was refused.
    most = UINT64_MAX;
    EXPECT_EQ(add(list, refused), Added::kAdded);
    EXPECT_GT(list.BytesHeld(), held + (uint64_t{64} << 10));
    EXPECT_TRUE(list.Contains(refused) && list.Contains(added.front()) && list.Contains(added.back()));
}

}  // namespace
