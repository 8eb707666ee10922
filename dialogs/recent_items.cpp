// Loading and saving the most-recently-used lists of the recent-item combo boxes.
#include "dialogs/recent_items.h"

#include "engine/common/string_utils.h"
#include "platform/settings_store.h"

namespace {

// Removes one trailing slash but leaves "/" itself alone, so the root stays "/"; "a//" becomes
// "a/".
std::string WithoutTrailingSlash(const std::string& path)
{
    if (path.size() > 1 && path.back() == '/') {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

// Item keys count from 1: ItemName(1) is "Item1".
std::string ItemName(int k)
{
    return "Item" + std::to_string(k);
}

}  // namespace

int RecentItemsCapacity(int listMode)
{
    return listMode == kRecentTexts ? 20 : 10;
}

bool SameRecentItem(const std::string& a, const std::string& b, int listMode)
{
    if (listMode == kRecentFolders) {
        return WithoutTrailingSlash(a) == WithoutTrailingSlash(b);
    }
    return a == b;
}

std::vector<std::string> LoadRecentItems(const platform::SettingsStore& store, const std::string& section, int listMode)
{
    std::vector<std::string> items;
    if (section.empty()) {
        return items;
    }
    const int capacity = RecentItemsCapacity(listMode);
    const int total = store.GetInt(section, "Total", 0);
    // The unsigned comparison turns a negative Total into a huge value that fails the test, so it
    // reads the capacity. For example, Total -1 with capacity 10 gives 10, and Total 3 gives 3.
    const int count = static_cast<unsigned>(total) < static_cast<unsigned>(capacity) ? total : capacity;
    for (int k = 1; k <= count; ++k) {
        std::string item = store.GetString(section, ItemName(k));
        // Empty slots are skipped, so the list can be shorter than count.
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

int SaveRecentItems(platform::SettingsStore& store, const std::string& section, int listMode,
                    const std::string& currentText, const std::vector<std::string>& entries)
{
    if (section.empty()) {
        return 0;
    }
    const int capacity = RecentItemsCapacity(listMode);
    const std::string current = TrimString(currentText);
    // The current text always becomes Item1, even when it is empty.
    store.WriteString(section, ItemName(1), current);
    int k = 1;
    for (size_t i = 0; i < entries.size() && k < capacity; ++i) {
        // Only entries equal to the current text are skipped; repeats among the entries themselves
        // are kept. For example, with current "b" and entries a, b, c, the list written is Item1
        // b, Item2 a, Item3 c, and Total is 3.
        if (!SameRecentItem(entries[i], current, listMode)) {
            ++k;
            store.WriteString(section, ItemName(k), entries[i]);
        }
    }
    // Slots beyond k are left in the store, but LoadRecentItems reads only up to Total.
    store.WriteInt(section, "Total", k);
    return k;
}
