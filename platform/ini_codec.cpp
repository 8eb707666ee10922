// Parsing, lookup, in-place update and CR LF serialisation of INI files.
#include "platform/ini_codec.h"

#include "platform/file.h"
#include "platform/replacing_file.h"

#include <charconv>
#include <climits>

namespace platform {

namespace {

// The three bytes Parse removes from the start of the text, setting bom_, and Serialize puts back
// in front whenever bom_ is set.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// 256 << 20 is 268,435,456 bytes; Load checks the size against it before allocating a buffer of
// that size.
constexpr int64_t kMaxIniBytes = int64_t{256} << 20;  // an export file is a few KB; refuse absurd input

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Returns a view into the same bytes with blanks removed at both ends; a string of blanks alone
// becomes empty.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Sizes that differ never match, so callers trim both sides first: "Key" equals "KEY" but not "Key
// ".
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A "]" is refused because Parse ends the name at the first one: "[a]b]" would read back as "a". A
// name of blanks alone would trim to empty.
bool ValidSectionName(std::string_view s)
{
    return !TrimBlanks(s).empty() && !HasLineBreak(s) && s.find(']') == std::string_view::npos;
}

// An integer read like the profile functions read one: blanks skipped, an optional sign, the decimal
// digits that follow (0 when there are none), clamped to int.
int ProfileInt(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Accumulate in 64 bits and clamp, so a long run of digits cannot overflow.
    int64_t magnitude = 0;
    // Stops at the first byte that is not a digit: " 12abc" gives 12 and "abc" gives 0.
    for (char c : s) {
        if (c < '0' || c > '9') {
            break;
        }
        magnitude = magnitude * 10 + (c - '0');
        // The cap is INT_MAX + 1 so that a negative run can reach INT_MIN; a longer positive run
        // stops at the cap and the check below returns INT_MAX.
        if (magnitude > int64_t{INT_MAX} + 1) {
            magnitude = int64_t{INT_MAX} + 1;
        }
    }
    const int64_t v = negative ? -magnitude : magnitude;
    if (v > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(v);
}

// Mirrors what Parse would read back: an "=" would move the split point, a leading "[" would make
// the line a header and a leading ";" a comment.
bool ValidKey(std::string_view s)
{
    const std::string_view t = TrimBlanks(s);
    return !t.empty() && !HasLineBreak(s) && s.find('=') == std::string_view::npos && t.front() != '[' &&
           t.front() != ';';
}

}  // namespace

// Reads the whole file with one ReadAt at offset 0 into a buffer sized from Size; the current
// content is replaced only after the read succeeded.
bool IniFile::Load(const std::string& path, std::string* err)
{
    File file;
    if (!file.Open(path, FileMode::Read, err)) {
        return false;
    }
    const int64_t size = file.Size();
    if (size < 0 || size > kMaxIniBytes) {
        if (err != nullptr) {
            *err = path + ": " + (size < 0 ? ErrnoText(file.LastError()) : std::string("the file is too large"));
        }
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    const int64_t got = file.ReadAt(text.data(), text.size(), 0);
    if (got < 0) {
        if (err != nullptr) {
            *err = path + ": " + ErrnoText(file.LastError());
        }
        return false;
    }
    // Keeps only the bytes actually read, so a file that shrank after Size is parsed without
    // trailing zero bytes.
    text.resize(static_cast<size_t>(got));
    return Parse(text);
}

bool IniFile::Save(const std::string& path, std::string* err) const
{
    std::string cause;
    if (ReplaceFileContent(path, Serialize(), &cause)) {
        return true;
    }
    if (err != nullptr) {
        *err = path + ": " + cause;
    }
    return false;
}

bool IniFile::Parse(std::string_view text)
{
    Clear();
    if (text.substr(0, kBom.size()) == kBom) {
        bom_ = true;
        text.remove_prefix(kBom.size());
    }
    bool inSection = false;
    while (!text.empty()) {
        // Each pass takes one LF-ended line; a last line without LF is still taken, and a final LF
        // adds no empty line: "a\r\nb" and "a\r\nb\r\n" both give "a" and "b".
        const size_t lf = text.find('\n');
        std::string_view raw = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        Line line;
        line.text = std::string(raw);
        const std::string_view trimmed = TrimBlanks(raw);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const size_t close = trimmed.find(']');
            if (close != std::string_view::npos) {
                line.kind = LineKind::Section;
                // The name is what lies between "[" and the first "]", trimmed: "[ Main ]x" gives
                // "Main".
                line.name = std::string(TrimBlanks(trimmed.substr(1, close - 1)));
                inSection = true;
            }
        } else if (inSection && !trimmed.empty() && trimmed.front() != ';') {
            const size_t eq = raw.find('=');
            // The split is at the first "=" of the untrimmed line, and valueAt indexes text, which
            // holds raw unchanged: "  Name = v " gives the key "Name" and the value " v ".
            if (eq != std::string_view::npos && !TrimBlanks(raw.substr(0, eq)).empty()) {
                line.kind = LineKind::Key;
                line.name = std::string(TrimBlanks(raw.substr(0, eq)));
                line.valueAt = eq + 1;
            }
        }
        lines_.push_back(std::move(line));
    }
    return true;
}

std::string IniFile::Serialize() const
{
    // Sums the sizes first so the output is allocated once: each line adds its text plus two bytes
    // for CR LF.
    size_t total = bom_ ? kBom.size() : 0;
    for (const Line& line : lines_) {
        total += line.text.size() + 2;
    }
    std::string out;
    out.reserve(total);
    if (bom_) {
        out += kBom;
    }
    for (const Line& line : lines_) {
        out += line.text;
        out += "\r\n";
    }
    return out;
}

// Linear scan from the top, so the first header of a name wins; the query is trimmed because
// stored names are.
size_t IniFile::FindSection(std::string_view section) const
{
    const std::string_view wanted = TrimBlanks(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == LineKind::Section && EqualsNoCase(lines_[i].name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

size_t IniFile::SectionEnd(size_t header) const
{
    // Stops at the next header or the end of lines_, so a section's range includes any blank and
    // comment lines trailing it.
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != LineKind::Section) {
        ++i;
    }
    return i;
}

// Searches only between the header and SectionEnd, so the same key under a later duplicate header
// is never found.
size_t IniFile::FindKey(size_t header, std::string_view key) const
{
    const std::string_view wanted = TrimBlanks(key);
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind == LineKind::Key && EqualsNoCase(lines_[i].name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const
{
    const size_t header = FindSection(section);
    return header != std::string::npos && FindKey(header, key) != std::string::npos;
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    const size_t header = FindSection(section);
    if (header != std::string::npos) {
        const size_t at = FindKey(header, key);
        if (at != std::string::npos) {
            // The value runs from valueAt to the line end, so a key with nothing after "=" yields
            // an empty string, not the default.
            return lines_[at].text.substr(lines_[at].valueAt);
        }
    }
    return std::string(defaultValue);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    // Only a missing key gives the default; a key with an empty or non-numeric value gives 0.
    if (!HasKey(section, key)) {
        return defaultValue;
    }
    return ProfileInt(GetString(section, key));
}

// Builds the form "name=value" with no blanks around "="; valueAt is the trimmed key's size plus
// one, e.g. 5 for "Mode".
IniFile::Line IniFile::KeyLine(std::string_view key, std::string_view value)
{
    Line line;
    line.kind = LineKind::Key;
    line.name = std::string(TrimBlanks(key));
    line.text = line.name + "=";
    line.valueAt = line.text.size();
    line.text.append(value);
    return line;
}

IniFile::Line IniFile::SectionLine(std::string_view section)
{
    Line head;
    head.kind = LineKind::Section;
    head.name = std::string(TrimBlanks(section));
    head.text = "[" + head.name + "]";
    return head;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    if (!ValidSectionName(section) || !ValidKey(key) || HasLineBreak(value)) {
        return false;
    }
    // The insertions below shift indices, so the header cached for AppendString is dropped and
    // looked for again on its next call.
    appendHeader_ = std::string::npos;
    Line line = KeyLine(key, value);

    size_t header = FindSection(section);
    if (header == std::string::npos) {
        lines_.push_back(SectionLine(section));
        lines_.push_back(std::move(line));
        return true;
    }
    const size_t at = FindKey(header, key);
    if (at != std::string::npos) {
        // Keep the spelling of the existing key, replace the whole line.
        lines_[at] = KeyLine(lines_[at].name, value);
        return true;
    }
    // After the section's last key, so trailing blank and comment lines stay between sections.
    size_t insertAt = header + 1;
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind == LineKind::Key) {
            insertAt = i + 1;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
    return true;
}

bool IniFile::AppendString(std::string_view section, std::string_view key, std::string_view value)
{
    if (!ValidSectionName(section) || !ValidKey(key) || HasLineBreak(value)) {
        return false;
    }
    // The cache stays valid between AppendString calls since they only push to the end;
    // WriteString, the deletes and Clear set it back to npos.
    if (appendHeader_ == std::string::npos) {
        // After any other change: the header of the file's last section, looked for once.
        for (size_t i = lines_.size(); i-- > 0;) {
            if (lines_[i].kind == LineKind::Section) {
                appendHeader_ = i;
                break;
            }
        }
    }
    // Only the last section's name is compared, so a section named earlier in the file gets a new
    // header at the end.
    if (appendHeader_ == std::string::npos || !EqualsNoCase(lines_[appendHeader_].name, TrimBlanks(section))) {
        lines_.push_back(SectionLine(section));
        appendHeader_ = lines_.size() - 1;
    }
    lines_.push_back(KeyLine(key, value));
    return true;
}

bool IniFile::WriteInt(std::string_view section, std::string_view key, int value)
{
    // An int of 32 bits needs at most 11 characters ("-2147483648"), which fits the buffer.
    char buf[16];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return WriteString(section, key, std::string_view(buf, static_cast<size_t>(end - buf)));
}

std::vector<std::string> IniFile::Sections() const
{
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != LineKind::Section) {
            continue;
        }
        bool seen = false;
        for (const std::string& n : names) {
            seen = seen || EqualsNoCase(n, line.name);
        }
        if (!seen) {
            names.push_back(line.name);
        }
    }
    return names;
}

// The keys of the first section of that name in file order, duplicates included; a missing section
// gives an empty list.
std::vector<std::string> IniFile::Keys(std::string_view section) const
{
    std::vector<std::string> names;
    const size_t header = FindSection(section);
    if (header == std::string::npos) {
        return names;
    }
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind == LineKind::Key) {
            names.push_back(lines_[i].name);
        }
    }
    return names;
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    const size_t header = FindSection(section);
    if (header == std::string::npos) {
        return false;
    }
    const size_t at = FindKey(header, key);
    if (at == std::string::npos) {
        return false;
    }
    // Removes only the first key of that name; a later duplicate then becomes the one lookups
    // find.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
    appendHeader_ = std::string::npos;
    return true;
}

bool IniFile::DeleteSection(std::string_view section)
{
    const size_t header = FindSection(section);
    if (header == std::string::npos) {
        return false;
    }
    const size_t end = SectionEnd(header);
    // Erases the header through SectionEnd, so blank and comment lines trailing the section go
    // too; a later header of the same name stays.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    appendHeader_ = std::string::npos;
    return true;
}

void IniFile::Clear()
{
    lines_.clear();
    bom_ = false;
    appendHeader_ = std::string::npos;
}

IniSectionIndex::IniSectionIndex(const IniFile& file, std::string_view section)
{
    const size_t header = file.FindSection(section);
    if (header == std::string::npos) {
        return;
    }
    exists_ = true;
    const size_t end = file.SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        const IniFile::Line& line = file.lines_[i];
        if (line.kind != IniFile::LineKind::Key) {
            continue;
        }
        keys_.push_back(line.name);
        // Map keys are lowered with LowerAscii and Find lowers the query the same way, matching as
        // EqualsNoCase does; the stored views point into the file's line texts.
        std::string lower = line.name;
        for (char& c : lower) {
            c = LowerAscii(c);
        }
        // emplace keeps the first key of a name.
        values_.emplace(std::move(lower), std::string_view(line.text).substr(line.valueAt));
    }
}

const std::string_view* IniSectionIndex::Find(std::string_view key) const
{
    // Trimmed and lowered like the stored names; the returned pointer lives in values_ and is
    // valid as long as the index.
    std::string lower(TrimBlanks(key));
    for (char& c : lower) {
        c = LowerAscii(c);
    }
    const auto it = values_.find(lower);
    return it != values_.end() ? &it->second : nullptr;
}

bool IniSectionIndex::HasKey(std::string_view key) const
{
    return Find(key) != nullptr;
}

std::string IniSectionIndex::GetString(std::string_view key, std::string_view defaultValue) const
{
    const std::string_view* value = Find(key);
    return std::string(value != nullptr ? *value : defaultValue);
}

int IniSectionIndex::GetInt(std::string_view key, int defaultValue) const
{
    const std::string_view* value = Find(key);
    return value != nullptr ? ProfileInt(*value) : defaultValue;
}

}  // namespace platform
