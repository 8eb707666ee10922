// The settings export file: an INI codec with the lookup and update rules of private profile files.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// An INI file held as its lines, so that rewriting keeps what it does not change.
//
// Reading:
// - Lines end with LF or CR LF. A UTF-8 byte-order mark at the start is skipped and written back.
// - "[name]" starts a section (blanks around the name are trimmed; text after "]" is ignored).
// - Inside a section, a line with "=" is a key: the first "=" splits it; the key is trimmed of
//   blanks (spaces and tabs); the value is every byte after that "=" up to the line end, unchanged.
//   Values are not trimmed and their quotes are not removed (the profile functions drop blanks and
//   one pair of enclosing quotes, which loses data a value may legitimately hold: a tab-separated
//   entry with an empty first or last field, a separator that is a blank or a quote), so what is
//   written reads back byte for byte.
// - Blank lines, lines starting with ";" and any other line are kept as they are and never match.
// - Section and key names match case-insensitively (ASCII). With duplicates, the first one counts.
//
// Writing:
// - Writing a key that exists replaces its line in place; a new key goes after the last key of its
//   section; a new section is appended at the end of the file.
// - Serialize ends every line with CR LF, the line ending these files have always had.
// - Names and values that would break the line structure are refused (false): a line break in any of
//   them, "=" in a key, a key starting with "[" or ";", "]" in a section name, an empty name.
class IniFile {
public:
    // Reads and parses the whole file. False with *err set when it cannot be read; a missing file is
    // an error too (callers treat it as an empty file if they wish).
    bool Load(const std::string& path, std::string* err = nullptr);
    // Writes the file through a temporary file beside it and a rename, so a failed save leaves the
    // old file as it was. False with *err set on failure.
    bool Save(const std::string& path, std::string* err = nullptr) const;

    // Replaces the content with the parsed text. Any text is accepted.
    bool Parse(std::string_view text);
    std::string Serialize() const;

    bool HasKey(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
    // The value read like the profile functions read integers: blanks skipped, an optional sign, the
    // decimal digits that follow (0 when there are none), clamped to int. The default only when the
    // key is missing.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);
    // Writing a new file in order: adds the key as the file's last line, under a new header when the
    // file's last section is not `section`. No existing key or earlier section is looked for, so each
    // call costs the same however long the file is; the caller writes each key and section once.
    // Refuses what WriteString refuses.
    bool AppendString(std::string_view section, std::string_view key, std::string_view value);
    // Section names in file order (first spelling of each), and the key names of one section.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;
    // Removes the key's line; false when there was no such key.
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes the section's header and every line up to the next section; false when absent.
    bool DeleteSection(std::string_view section);
    void Clear();

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        LineKind kind = LineKind::Other;
        std::string text;    // the line as read or written, without its line ending
        std::string name;    // the section name or key (trimmed)
        size_t valueAt = 0;  // Key: where the value starts in text
    };
    // A key line of `key` (trimmed) and `value`, and a section header line of `section` (trimmed).
    static Line KeyLine(std::string_view key, std::string_view value);
    static Line SectionLine(std::string_view section);
    // Index of the section header line, or npos.
    size_t FindSection(std::string_view section) const;
    // Index of the key line in the section starting at header index, or npos.
    size_t FindKey(size_t header, std::string_view key) const;
    // One past the section's last line.
    size_t SectionEnd(size_t header) const;

    friend class IniSectionIndex;

    std::vector<Line> lines_;
    bool bom_ = false;
    size_t appendHeader_ = std::string::npos;  // AppendString: the last section's header; npos after other changes
};

// The keys and values of one section, gathered in one pass so that each lookup costs no scan of the
// file: for reading many keys of a large section (an import of many thousand rules). Lookups follow
// IniFile's rules (names match case-insensitively, the first section and the first key of a name count).
// Refers into the file, which must outlive the index unchanged.
class IniSectionIndex {
public:
    IniSectionIndex(const IniFile& file, std::string_view section);

    // The section is in the file (it may hold no key).
    bool Exists() const { return exists_; }
    bool HasKey(std::string_view key) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    // As IniFile::GetInt.
    int GetInt(std::string_view key, int defaultValue) const;
    // The key names in file order.
    const std::vector<std::string>& Keys() const { return keys_; }

private:
    const std::string_view* Find(std::string_view key) const;

    std::unordered_map<std::string, std::string_view> values_;  // lower-case key -> value
    std::vector<std::string> keys_;
    bool exists_ = false;
};

}  // namespace platform
