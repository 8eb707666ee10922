// The persistent settings store (sections of named values), as the program's profile calls use it.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Named string values grouped in sections. Integers are stored as their signed decimal text, so a
// value written with WriteInt reads back with GetString as that text and vice versa. Section and value
// names are compared exactly (case-sensitive). Implementations are thread-safe; writes take effect at
// once. Write and delete calls return false when the backing store refused the change.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::string GetString(const std::string& section, const std::string& name,
                                  const std::string& defaultValue = {}) const = 0;
    virtual bool WriteString(const std::string& section, const std::string& name, const std::string& value) = 0;
    // The value read as a whole signed decimal number that fits an int; the default when the value is
    // missing or is not such a number.
    virtual int GetInt(const std::string& section, const std::string& name, int defaultValue) const = 0;
    virtual bool WriteInt(const std::string& section, const std::string& name, int value) = 0;
    // Deleting what does not exist succeeds.
    virtual bool DeleteValue(const std::string& section, const std::string& name) = 0;
    virtual bool DeleteSection(const std::string& section) = 0;
    // Sections that hold at least one value, in the order they were first written.
    virtual std::vector<std::string> Sections() const = 0;
    // Value names of a section in the order they were first written.
    virtual std::vector<std::string> ValueNames(const std::string& section) const = 0;
    virtual bool HasValue(const std::string& section, const std::string& name) const = 0;
};

// Reads an int the way the stores do: optional '-', decimal digits only, in int range; else fallback.
int ParseStoredInt(const std::string& text, int fallback);

// The numbers n in 1..total for which `names` holds `prefix` followed by n in plain decimal (no sign, no
// leading zero), ascending and each once. A numbered list is read through these instead of counting up
// to its stored total, so a damaged total (2147483647) costs no more than the names that exist.
// ignoreCase compares the prefix ASCII case-insensitively (the export file's names match that way).
std::vector<int> NumberedNames(const std::vector<std::string>& names, const std::string& prefix, int total,
                               bool ignoreCase = false);

// An in-memory store (tests, and a program run without persistent settings). Thread-safe.
class MemorySettingsStore : public SettingsStore {
public:
    std::string GetString(const std::string& section, const std::string& name,
                          const std::string& defaultValue = {}) const override;
    bool WriteString(const std::string& section, const std::string& name, const std::string& value) override;
    int GetInt(const std::string& section, const std::string& name, int defaultValue) const override;
    bool WriteInt(const std::string& section, const std::string& name, int value) override;
    bool DeleteValue(const std::string& section, const std::string& name) override;
    bool DeleteSection(const std::string& section) override;
    std::vector<std::string> Sections() const override;
    std::vector<std::string> ValueNames(const std::string& section) const override;
    bool HasValue(const std::string& section, const std::string& name) const override;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;  // in insertion order
    };
    const Section* Find(const std::string& section) const;

    mutable std::mutex mutex_;
    std::vector<Section> sections_;  // in insertion order; a few dozen values, so linear search
};

}  // namespace platform
