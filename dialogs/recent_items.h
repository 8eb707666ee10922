// The most-recently-used lists of the recent-item combo boxes, kept in the settings store.
//
// Free of widgets so that the merge rules are tested on an in-memory store; CComboBoxRecentItems moves
// the texts between its drop-down list and these functions. UI thread.
#pragma once

#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}

// Section of a list: this prefix followed by the list's key (for example "JWFDIR1").
inline constexpr const char* kRecentItemSectionPrefix = "Recent Item List\\";

// List modes: folders compare without one trailing slash; texts compare as they stand.
inline constexpr int kRecentFolders = 1;
inline constexpr int kRecentTexts = 2;

// 20 items for texts, 10 in any other mode.
int RecentItemsCapacity(int listMode);

// Exact, case-sensitive comparison under the list's mode.
bool SameRecentItem(const std::string& a, const std::string& b, int listMode);

// The non-empty items "Item1" .. "Item<n>" of the section, most recent first, n being "Total" (0 when
// missing) or the capacity when "Total" is not below it (a negative "Total" also reads the capacity).
// An empty section name gives nothing.
std::vector<std::string> LoadRecentItems(const platform::SettingsStore& store, const std::string& section,
                                         int listMode);

// Writes the list back with `currentText` (trimmed) as "Item1", followed by the entries of `entries`
// that differ from it, in order, up to the capacity; then "Total". Returns the number written (0 for an
// empty section name, when nothing is written).
int SaveRecentItems(platform::SettingsStore& store, const std::string& section, int listMode,
                    const std::string& currentText, const std::vector<std::string>& entries);
