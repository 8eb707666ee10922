// Bookmarks: sorted insertion without duplicates, lookup, deep copy, dump and the side-car form.
#include "engine/overlay/bookmarks.h"

#include <gtest/gtest.h>

#include "platform/archive.h"

namespace {

// Lists the bookmarks as (row, column) pairs in the order At returns them, so a test can check the
// stored order.
std::vector<std::pair<int, int>> Cells(const CBookmarks& b)
{
    std::vector<std::pair<int, int>> out;
    out.reserve(b.Count());
    for (int i = 0; i < b.Count(); ++i) {
        out.emplace_back(b.At(i).row, b.At(i).column);
    }
    return out;
}

TEST(Bookmarks, SortedWithoutDuplicates)
{
    CBookmarks b;
    EXPECT_TRUE(b.Add(5, 2));
    EXPECT_TRUE(b.Add(3, 9));
    EXPECT_TRUE(b.Add(5, 1));
    // Added as (5,2), (3,9) and (5,1), the bookmarks are kept ordered by row and then by column.
    EXPECT_EQ(Cells(b), (std::vector<std::pair<int, int>>{{3, 9}, {5, 1}, {5, 2}}));

    auto duplicate = std::make_unique<CBookmark>(5, 2);
    EXPECT_FALSE(b.AddSorted(duplicate));
    ASSERT_NE(duplicate, nullptr) << "a refused bookmark stays the caller's";
    EXPECT_EQ(b.Count(), 3);

    EXPECT_TRUE(b.HasBookmarkAt(2, 5));  // column 2, row 5
    EXPECT_FALSE(b.HasBookmarkAt(5, 2));
    EXPECT_FALSE(b.HasBookmarkAt(9, 4));
    EXPECT_EQ(b.At(0).label, "Bookmark");
    // Remove takes the column first, as HasBookmarkAt does. Removing row 5, column 1 a second time
    // finds nothing, and Clear then reports the 2 bookmarks left.
    EXPECT_TRUE(b.Remove(1, 5));
    EXPECT_FALSE(b.Remove(1, 5));
    EXPECT_EQ(b.Clear(), 2);
    EXPECT_FALSE(b.HasBookmarkAt(9, 3));
}

TEST(Bookmarks, LookupAgreesWithALinearScan)
{
    CBookmarks b;
    // Makes 300 adds over 101 rows and columns 1 to 7. The probes run one past each of these
    // ranges, so absent cells are checked too.
    for (int i = 0; i < 300; ++i) {
        b.Add((i * 37) % 101, (i * 11) % 7 + 1);
    }
    for (int row = 0; row <= 102; ++row) {
        for (int column = 0; column <= 8; ++column) {
            bool linear = false;
            for (int i = 0; i < b.Count(); ++i) {
                linear = linear || (b.At(i).row == row && b.At(i).column == column);
            }
            EXPECT_EQ(b.HasBookmarkAt(column, row), linear) << row << "," << column;
        }
    }
}

TEST(Bookmarks, CopyIsDeepAndDumpIsCompact)
{
    CBookmarks a;
    a.Add(12, 3);
    a.At(0).label = "Total";
    a.keepOnLoad = false;
    CBookmarks b;
    b.Add(1, 1);
    // Assignment replaces b's own bookmark with a copy of a's, keepOnLoad included. The dump
    // writes row, comma, column and then the label with no separator.
    b = a;
    EXPECT_EQ(b.Dump(), "12,3Total\n");
    EXPECT_FALSE(b.keepOnLoad);
    EXPECT_TRUE(b.At(0).LabelChanged());
    a.At(0).label = "Changed";
    EXPECT_EQ(b.At(0).label, "Total");
}

TEST(Bookmarks, SideCarRoundTripAndSkipping)
{
    CBookmarks stored;
    stored.Add(1, 2);
    stored.Add(3, 4);
    stored.Add(5, 6);
    stored.At(2).label = "last one";
    platform::ArchiveWriter writer;
    stored.Store(writer);
    writer.WriteI32(4242);  // what follows the bookmarks in a side-car
    const std::string bytes = writer.Take();

    {
        platform::ArchiveReader reader(bytes);
        CBookmarks loaded;
        ASSERT_TRUE(loaded.Load(reader));
        EXPECT_EQ(loaded.Dump(), stored.Dump());
        // A label read from the side-car counts as unchanged, unlike one assigned after Add.
        EXPECT_FALSE(loaded.At(2).LabelChanged());
    }
    {
        platform::ArchiveReader reader(bytes);
        CBookmarks skipped;
        // With keepOnLoad false, Load still reads every bookmark but keeps none, leaving the
        // reader at the value written after them.
        skipped.keepOnLoad = false;
        ASSERT_TRUE(skipped.Load(reader));
        EXPECT_EQ(skipped.Count(), 0);
        int32_t next = 0;
        ASSERT_TRUE(reader.ReadI32(next));
        EXPECT_EQ(next, 4242) << "reading goes on after the third label";
    }
    {
        // Load over data cut short must report failure.
        const std::string cut = bytes.substr(0, bytes.size() - 10);
        platform::ArchiveReader reader(cut);
        CBookmarks damaged;
        EXPECT_FALSE(damaged.Load(reader));
    }
}

}  // namespace
