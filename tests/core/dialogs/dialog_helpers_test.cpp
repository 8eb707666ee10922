// Suggested names, recent-item lists and list column layouts: the plain functions of the dialogs.
#include "dialogs/list_columns.h"
#include "dialogs/recent_items.h"
#include "dialogs/suggested_names.h"
#include "platform/settings_store.h"

#include <gtest/gtest.h>

namespace {

// The suffix goes before the last dot of the last component only. A dot in a folder ("/a.b/name")
// or a leading dot (".profile") is not taken as an extension, and a name ending in a dot keeps
// that dot after the suffix. A null or empty suffix leaves the name as it was, and "%PN" is kept
// as plain text.
TEST(SuggestedNames, SuffixGoesBeforeTheLastExtensionOfTheLastComponent)
{
    const struct {
        const char* name;
        const char* suffix;
        const char* expected;
    } cases[] = {
        {"/data/sales.csv", "-sorted", "/data/sales-sorted.csv"},
        {"/data/sales", "-sorted", "/data/sales-sorted"},
        {"/a.b/name", "-x", "/a.b/name-x"},
        {"/data/archive.tar.gz", "-x", "/data/archive.tar-x.gz"},
        {"/data/.profile", "-x", "/data/.profile-x"},
        {"/data/sales.csv", "", "/data/sales.csv"},
        {"/data/sales.csv", nullptr, "/data/sales.csv"},
        {"sales.csv", "-part%PN", "sales-part%PN.csv"},
        {"/data/x.", "-y", "/data/x-y."},
    };
    for (const auto& c : cases) {
        // Streaming the name labels the case that fails.
        EXPECT_EQ(InsertNameSuffix(c.name, c.suffix), c.expected) << c.name;
    }
}

TEST(SuggestedNames, CaptionsShowTheFileNameWithoutItsFolder)
{
    // The title and the file name are joined by ": ". A bare "sales.csv", or one sitting right
    // under the root, gives only the title.
    EXPECT_EQ(MakeDialogCaption("Deduplicate Based on Column Data", "/home/u/sales.csv"),
              "Deduplicate Based on Column Data: sales.csv");
    EXPECT_EQ(MakeDialogCaption("Sort", "sales.csv"), "Sort");
    EXPECT_EQ(MakeDialogCaption("Sort", "/sales.csv"), "Sort");
}

// One section is shared by the RecentItems tests, and each of them starts from a new
// MemorySettingsStore.
constexpr const char* kSection = "Recent Item List\\SEQDIR1";

TEST(RecentItems, FirstUseStoresTheTextAsItem1)
{
    platform::MemorySettingsStore store;
    EXPECT_TRUE(LoadRecentItems(store, kSection, kRecentFolders).empty());
    // The blanks around "  /out  " are trimmed before storing, and the return value is the count
    // of items written.
    EXPECT_EQ(SaveRecentItems(store, kSection, kRecentFolders, "  /out  ", {}), 1);
    EXPECT_EQ(store.GetString(kSection, "Item1"), "/out");
    EXPECT_EQ(store.GetInt(kSection, "Total", -1), 1);
}

TEST(RecentItems, MergeDropsTheOldCopyUnderTheModesComparison)
{
    struct Case {
        int mode;
        std::vector<std::string> stored;
        std::string current;
        std::vector<std::string> expected;
    };
    // Each case seeds `stored` and then saves `current` against what was loaded. The expected list
    // puts `current` first, drops the old copy that compares equal under the mode, and keeps the
    // rest in their order.
    const Case cases[] = {
        // Folders: a trailing slash does not make another folder; the stored spelling is kept.
        {kRecentFolders, {"/a", "/out/", "/b/"}, "/out", {"/out", "/a", "/b/"}},
        {kRecentFolders, {"/a", "/out"}, "/out/", {"/out/", "/a"}},
        // Texts: case matters, trailing slashes matter.
        {kRecentTexts, {"abc", "x/"}, "ABC", {"ABC", "abc", "x/"}},
        {kRecentTexts, {"abc", "x/"}, "x", {"x", "abc", "x/"}},
        {kRecentTexts, {"abc", "x"}, "x", {"x", "abc"}},
    };
    for (const Case& c : cases) {
        platform::MemorySettingsStore store;
        // The first stored item is saved as the current text and the others as the old list. This
        // rebuilds `stored` as it was, which the ASSERT confirms before the merge.
        SaveRecentItems(store, kSection, c.mode, c.stored.front(),
                        std::vector<std::string>(c.stored.begin() + 1, c.stored.end()));
        const auto loaded = LoadRecentItems(store, kSection, c.mode);
        ASSERT_EQ(loaded, c.stored);
        SaveRecentItems(store, kSection, c.mode, c.current, loaded);
        EXPECT_EQ(LoadRecentItems(store, kSection, c.mode), c.expected) << c.current;
        // Total is rewritten to the merged length.
        EXPECT_EQ(store.GetInt(kSection, "Total", -1), static_cast<int>(c.expected.size()));
    }
}

TEST(RecentItems, FullListLosesItsOldestItem)
{
    platform::MemorySettingsStore store;
    std::vector<std::string> old;
    for (int i = 1; i <= 10; ++i) {
        old.push_back("/d" + std::to_string(i));
    }
    // Folders hold 10 items: the new one plus /d1 to /d9, so /d10 falls off the end.
    EXPECT_EQ(SaveRecentItems(store, kSection, kRecentFolders, "/new", old), 10);
    const auto loaded = LoadRecentItems(store, kSection, kRecentFolders);
    ASSERT_EQ(loaded.size(), 10u);
    EXPECT_EQ(loaded.front(), "/new");
    EXPECT_EQ(loaded[1], "/d1");
    EXPECT_EQ(loaded.back(), "/d9");
}

TEST(RecentItems, TotalIsBoundedByTheCapacity)
{
    platform::MemorySettingsStore store;
    for (int k = 1; k <= 30; ++k) {
        store.WriteString(kSection, "Item" + std::to_string(k), "t" + std::to_string(k));
    }
    // Total is 50 over 30 stored items, yet loading is capped by the mode: 20 for texts and 10 for
    // folders. A negative Total still loads up to the cap, and Total 3 loads only the first three.
    store.WriteInt(kSection, "Total", 50);
    EXPECT_EQ(LoadRecentItems(store, kSection, kRecentTexts).size(), 20u);
    EXPECT_EQ(LoadRecentItems(store, kSection, kRecentFolders).size(), 10u);
    store.WriteInt(kSection, "Total", -3);
    EXPECT_EQ(LoadRecentItems(store, kSection, kRecentTexts).size(), 20u);
    store.WriteInt(kSection, "Total", 3);
    EXPECT_EQ(LoadRecentItems(store, kSection, kRecentTexts), (std::vector<std::string>{"t1", "t2", "t3"}));
}

TEST(RecentItems, EmptyCurrentTextIsStoredButSkippedOnLoad)
{
    platform::MemorySettingsStore store;
    // " " trims to an empty Item1 that is still written and counted (3 items). Loading then skips
    // it. An empty section name makes the save write nothing and return 0.
    EXPECT_EQ(SaveRecentItems(store, kSection, kRecentTexts, " ", {"a", "b"}), 3);
    EXPECT_EQ(store.GetString(kSection, "Item1", "missing"), "");
    EXPECT_EQ(LoadRecentItems(store, kSection, kRecentTexts), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SaveRecentItems(store, "", kRecentTexts, "x", {}), 0);
    EXPECT_TRUE(LoadRecentItems(store, "", kRecentTexts).empty());
}

TEST(ListColumnLayout, RuleListColumns)
{
    // The expected widths come from the stored column strings laid out for a width of 600.
    // LoadDialogString gives null for an id that has no string.
    const auto columns = ParseListColumns(LoadDialogString(IDS_RULE_LIST_COLUMNS), 600);
    const std::vector<std::pair<std::string, int>> expected = {{"Rule type", 140},   {"Delimiter", 120},
                                                               {"Consecutive", 80},  {"Text qualifier", 80},
                                                               {"Rows to skip", 95}, {"File mask", 95}};
    ASSERT_EQ(columns.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(columns[i].heading, expected[i].first);
        EXPECT_EQ(columns[i].width, expected[i].second);
    }
    const auto join = ParseListColumns(LoadDialogString(IDS_JOIN_FILE_LIST_COLUMNS), 600);
    ASSERT_EQ(join.size(), 1u);
    EXPECT_EQ(join[0].heading, "Files to join (in order as listed)");
    EXPECT_EQ(join[0].width, 515);
    EXPECT_EQ(LoadDialogString(1), nullptr);
}

TEST(ListColumnLayout, SharedWidthAndOddFields)
{
    // Three columns: four '@' less one; every column takes (425 - 25) / 3.
    auto columns = ParseListColumns("A@-1_B@70_C@x_EOL@0", 425);
    ASSERT_EQ(columns.size(), 3u);
    for (const auto& c : columns) {
        EXPECT_EQ(c.width, 133) << c.heading;
    }
    // Only two columns come out: the empty field between the underscores and the Z after EOL add
    // none. "A@@12" still gives 12, and a width that is not a number gives 0.
    columns = ParseListColumns("A@@12__B@abc_EOL@0_Z@5", 100);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].width, 12);
    EXPECT_EQ(columns[1].heading, "B");
    EXPECT_EQ(columns[1].width, 0);
    // A single field with no EOL still makes one column.
    EXPECT_EQ(ParseListColumns("A@10", 100).size(), 1u);
    EXPECT_TRUE(ParseListColumns("", 100).empty());
}

}  // namespace
