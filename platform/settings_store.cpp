// The in-memory settings store and the shared integer reading rule.
#include "platform/settings_store.h"

#include <algorithm>
#include <charconv>

namespace platform {

// Accepts a leading '-' but no '+' and no blanks. For example, "-7" gives -7, while "", "12 ",
// "+3" and "2147483648" all give the fallback.
int ParseStoredInt(const std::string& text, int fallback)
{
    if (text.empty()) {
        return fallback;
    }
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value, 10);
    // The end check rejects trailing characters that from_chars stopped before.
    if (ec != std::errc() || end != last) {
        return fallback;
    }
    return value;
}

std::vector<int> NumberedNames(const std::vector<std::string>& names, const std::string& prefix, int total,
                               bool ignoreCase)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::vector<int> numbers;
    for (const std::string& name : names) {
        // The length check guarantees at least one character after the prefix, and that the prefix
        // comparison below stays within the name. A '0' there is a leading zero or the number 0,
        // so it is skipped before parsing.
        if (name.size() <= prefix.size() || name[prefix.size()] == '0') {
            continue;
        }
        // std::equal reads prefix.size() characters of name, which the check above ensures exist.
        // Only ASCII letters are folded.
        const bool prefixMatches = ignoreCase ? std::equal(prefix.begin(), prefix.end(), name.begin(),
                                                           [&](char a, char b) { return lower(a) == lower(b); })
                                              : name.compare(0, prefix.size(), prefix) == 0;
        if (!prefixMatches) {
            continue;
        }
        int n = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto [end, ec] = std::from_chars(first, last, n, 10);
        // For example, with prefix "Item" and total 3, "Item2" yields 2, while "Item02", "Item+1",
        // "Item-1", "Item4" and "Item2x" yield nothing.
        if (ec == std::errc() && end == last && *first != '-' && *first != '+' && n >= 1 && n <= total) {
            numbers.push_back(n);
        }
    }
    // Duplicates, such as "Item2" and "item2" read with ignoreCase, collapse to one entry.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// Callers must already hold mutex_. The returned pointer points into sections_, so any later
// push_back or erase invalidates it.
const MemorySettingsStore::Section* MemorySettingsStore::Find(const std::string& section) const
{
    for (const Section& s : sections_) {
        if (s.name == section) {
            return &s;
        }
    }
    return nullptr;
}

std::string MemorySettingsStore::GetString(const std::string& section, const std::string& name,
                                           const std::string& defaultValue) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (const Section* s = Find(section)) {
        for (const auto& [key, value] : s->values) {
            if (key == name) {
                return value;
            }
        }
    }
    return defaultValue;
}

bool MemorySettingsStore::WriteString(const std::string& section, const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A first write creates the section at the end, which keeps Sections in first-write order. The
    // iterator is re-derived after push_back because the append may reallocate.
    auto sit = std::find_if(sections_.begin(), sections_.end(), [&](const Section& s) { return s.name == section; });
    if (sit == sections_.end()) {
        sections_.push_back(Section{section, {}});
        sit = sections_.end() - 1;
    }
    // Overwriting an existing name keeps its position in ValueNames.
    for (auto& [key, stored] : sit->values) {
        if (key == name) {
            stored = value;
            return true;
        }
    }
    sit->values.emplace_back(name, value);
    // This store never refuses a change, so every write returns true.
    return true;
}

int MemorySettingsStore::GetInt(const std::string& section, const std::string& name, int defaultValue) const
{
    // HasValue and GetString each take the lock separately. If the value is deleted between the
    // two calls, GetString returns empty text and ParseStoredInt still yields defaultValue.
    if (!HasValue(section, name)) {
        return defaultValue;
    }
    return ParseStoredInt(GetString(section, name), defaultValue);
}

bool MemorySettingsStore::WriteInt(const std::string& section, const std::string& name, int value)
{
    // std::to_string writes signed decimal, for example -5 as "-5", which ParseStoredInt reads
    // back unchanged.
    return WriteString(section, name, std::to_string(value));
}

bool MemorySettingsStore::DeleteValue(const std::string& section, const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto sit = std::find_if(sections_.begin(), sections_.end(), [&](const Section& s) { return s.name == section; });
    if (sit == sections_.end()) {
        // A missing section counts as success, matching the rule that deleting what does not exist
        // succeeds.
        return true;
    }
    auto& values = sit->values;
    values.erase(std::remove_if(values.begin(), values.end(), [&](const auto& kv) { return kv.first == name; }),
                 values.end());
    // A section left empty is removed, so Sections lists only sections that hold values.
    if (values.empty()) {
        sections_.erase(sit);
    }
    return true;
}

bool MemorySettingsStore::DeleteSection(const std::string& section)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A missing section is a no-op that still returns true.
    sections_.erase(std::remove_if(sections_.begin(), sections_.end(),
                                   [&](const Section& s) { return s.name == section; }),
                    sections_.end());
    return true;
}

std::vector<std::string> MemorySettingsStore::Sections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    // The names are copied out under the lock, so the caller's list stays valid after later
    // writes.
    names.reserve(sections_.size());
    for (const Section& s : sections_) {
        names.push_back(s.name);
    }
    return names;
}

std::vector<std::string> MemorySettingsStore::ValueNames(const std::string& section) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    if (const Section* s = Find(section)) {
        for (const auto& kv : s->values) {
            names.push_back(kv.first);
        }
    }
    return names;
}

bool MemorySettingsStore::HasValue(const std::string& section, const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (const Section* s = Find(section)) {
        for (const auto& kv : s->values) {
            if (kv.first == name) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace platform
