// The settings record to and from the settings store and the export file, value by value in fixed order.
#include "shell/settings_storage.h"

#include <algorithm>
#include <limits>

#include "engine/common/string_utils.h"

namespace {

// Section names in the store and the export file.
constexpr const char* kSettings = "Settings";
constexpr const char* kRules = "VantrelRules";
constexpr const char* kExtractRules = "ExtractRules";
// An extract rule is exactly eight tab-separated fields. Entries with any other count are dropped
// on load and on import.
constexpr int kExtractFields = 8;

// The ten colours in their stored order.
struct ColorField {
    const char* name;
    // A pointer to the AppSettings member, so one table drives both the read loop and the write
    // loop.
    ColorRef AppSettings::*member;
    ColorRef defaultValue;
};
// This order is the order of reading and writing in both the store and the export file.
constexpr ColorField kColors[] = {
    {"ClrBackground", &AppSettings::ClrBackground, 0xFFFFFF},
    {"ClrBookmarks", &AppSettings::ClrBookmarks, 0xC00000},
    {"ClrCellText", &AppSettings::ClrCellText, 0x000000},
    {"ClrCellTextMultiline", &AppSettings::ClrCellTextMultiline, 0xFF0000},
    {"ClrCellTextBackground", &AppSettings::ClrCellTextBackground, 0xFFFFFF},
    {"ClrEditedCellBackground", &AppSettings::ClrEditedCellBackground, 0xE6F5FB},
    {"ClrCellSelections", &AppSettings::ClrCellSelections, 0x4080FF},
    {"ClrGridHeaders", &AppSettings::ClrGridHeaders, 0xE0E0E0},
    {"ClrGridLines", &AppSettings::ClrGridLines, 0xC0C0C0},
    {"ClrVirtualCells", &AppSettings::ClrVirtualCells, 0xE0E0E0},
};

int ClampFilterFontSize(int value)
{
    // A stored size outside 1..5 is pulled to the nearest bound: 0 gives 1, 9 gives 5.
    return std::clamp(value, 1, 5);
}

void ApplyMemoryLimitText(AppSettings& settings, const std::string& defaultMemoryLimitText)
{
    // "TBD" means no limit has been chosen yet. It takes the computed default text when one is
    // given; with an empty default it stays "TBD".
    if (settings.MemUsageLimit == "TBD" && !defaultMemoryLimitText.empty()) {
        settings.MemUsageLimit = defaultMemoryLimitText;
    }
    // Neither "TBD" nor "OFF" reaches SetMemoryUsageLimit, so no limit is applied for them.
    if (settings.MemUsageLimit != "TBD" && settings.MemUsageLimit != "OFF") {
        settings.SetMemoryUsageLimit(settings.MemUsageLimit);
    }
}

bool IsExtractEntry(const std::string& entry)
{
    std::vector<std::string> fields;
    // kSplitKeepAll keeps empty fields, so seven tabs always give eight fields even when some of
    // them are blank.
    return SplitString(entry, "\t", fields, kSplitKeepAll) == kExtractFields;
}

// Reads the values shared by the store and the export file through one getter pair, so both read the
// same names with the same defaults in the same order.
template <typename GetInt, typename GetString>
void ReadGridAndScanValues(AppSettings& s, GetInt getInt, GetString getString)
{
    s.ColRowInitialization = getInt("ColRowInitialization", 3);
    // Always 1 when read, whatever is stored, although the writer still stores the current value.
    s.RowColCoordinates = 1;
    s.MouseWheelRows = getInt("MouseWheelRows", 5);
    s.MouseWheelCols = getInt("MouseWheelCols", 5);
    s.ContinueWhereILeftOff = getInt("ContinueWhereILeftOff", 0);
    s.FilterFontRelativeSize = ClampFilterFontSize(getInt("FilterFontRelativeSize", 3));
    s.DefaultCellWidth = getInt("DefaultCellWidth", 64);
    s.DefaultCellHeight = getInt("DefaultCellHeight", 18);
    s.FontParts = getString("FontParts", kDefaultFontParts);
    for (const ColorField& color : kColors) {
        // Colours go through the int getter and are cast back; the defaults come from kColors.
        s.*color.member = static_cast<ColorRef>(getInt(color.name, static_cast<int>(color.defaultValue)));
    }
    s.CustomColors = getString("CustomColors", "");
}

// Mirrors ReadGridAndScanValues name for name and in the same order.
template <typename WriteInt, typename WriteString>
void WriteGridAndScanValues(const AppSettings& s, WriteInt writeInt, WriteString writeString)
{
    writeInt("ColRowInitialization", s.ColRowInitialization);
    writeInt("RowColCoordinates", s.RowColCoordinates);
    writeInt("MouseWheelRows", s.MouseWheelRows);
    writeInt("MouseWheelCols", s.MouseWheelCols);
    writeInt("ContinueWhereILeftOff", s.ContinueWhereILeftOff);
    writeInt("FilterFontRelativeSize", s.FilterFontRelativeSize);
    writeInt("DefaultCellWidth", s.DefaultCellWidth);
    writeInt("DefaultCellHeight", s.DefaultCellHeight);
    writeString("FontParts", s.FontParts);
    for (const ColorField& color : kColors) {
        writeInt(color.name, static_cast<int>(s.*color.member));
    }
    writeString("CustomColors", s.CustomColors);
}

// Writes entries 1..n of a numbered list, deletes the stale entries above n that exist, then the new
// total.
void SaveList(platform::SettingsStore& store, const char* section, const std::string& prefix,
              const std::vector<std::string>& entries)
{
    // Example: 3 entries over a store that held 5 writes 1..3, deletes 4 and 5, then sets Total to
    // 3. The int max limit makes NumberedNames report every number present.
    const int n = static_cast<int>(entries.size());
    for (int i = 1; i <= n; ++i) {
        store.WriteString(section, prefix + std::to_string(i), entries[static_cast<std::size_t>(i - 1)]);
    }
    for (int i : platform::NumberedNames(store.ValueNames(section), prefix, std::numeric_limits<int>::max())) {
        if (i > n) {
            store.DeleteValue(section, prefix + std::to_string(i));
        }
    }
    store.WriteInt(section, "Total", n);
}

// The non-empty entries prefix1..prefix<total> that exist, in number order; the loop runs over the
// names present, never up to a stored total.
template <typename Names, typename GetString>
std::vector<std::string> ReadList(const Names& names, const std::string& prefix, int total, bool ignoreCase,
                                  GetString getString)
{
    // Empty entries are skipped and numbering gaps close up. With names 1 and 3 present and a
    // total of 3, two entries come back.
    std::vector<std::string> entries;
    for (int i : platform::NumberedNames(names, prefix, total, ignoreCase)) {
        std::string entry = getString(prefix + std::to_string(i));
        if (!entry.empty()) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace

void LoadSettingsFromStore(AppSettings& s, const platform::SettingsStore& store,
                           const std::string& defaultMemoryLimitText)
{
    s.CurrentDir = store.GetString(kSettings, "CurrentDir", "");
    s.UsageTipsMask = store.GetInt(kSettings, "UsageTipsMask", 0xFFFF);
    s.AutoStartFileScan = store.GetInt(kSettings, "AutoStartFileScan", 1);
    s.AssumeFilesAreUniform = store.GetInt(kSettings, "AssumeFilesAreUniform", 1);
    s.ReplaceNullsWith = store.GetInt(kSettings, "ReplaceNullsWith", 32);
    s.MemUsageLimit = store.GetString(kSettings, "MemUsageLimit", "TBD");
    // The memory limit is settled before the grid values are read.
    ApplyMemoryLimitText(s, defaultMemoryLimitText);
    ReadGridAndScanValues(
        s, [&](const char* name, int fallback) { return store.GetInt(kSettings, name, fallback); },
        [&](const char* name, const char* fallback) { return store.GetString(kSettings, name, fallback); });

    s.RulesEdited = false;
    // A missing or zero Total means the default parsing rules; otherwise the stored rules replace
    // the current ones. Either way RulesEdited is reset.
    const int ruleCount = store.GetInt(kRules, "Total", 0);
    if (ruleCount < 1) {
        s.SetDefaultParsingRules();
    } else {
        s.VantrelRules = ReadList(store.ValueNames(kRules), "VantrelRule_", ruleCount, false,
                                  [&](const std::string& name) { return store.GetString(kRules, name, ""); });
    }
    // Store entries are taken as written, with no unescaping (only the export file escapes them),
    // and malformed entries are dropped.
    s.ExtractRules.clear();
    const int extractCount = store.GetInt(kExtractRules, "Total", 0);
    for (std::string& entry :
         ReadList(store.ValueNames(kExtractRules), "ExtractRule_", extractCount, false,
                  [&](const std::string& name) { return store.GetString(kExtractRules, name, ""); })) {
        if (IsExtractEntry(entry)) {
            s.ExtractRules.push_back(std::move(entry));
        }
    }
    // Runs last, over every value that has been read.
    s.SanitizeLoadedValues();
}

void SaveSettingsToStore(const AppSettings& s, platform::SettingsStore& store)
{
    store.WriteString(kSettings, "CurrentDir", s.CurrentDir);
    store.WriteInt(kSettings, "UsageTipsMask", s.UsageTipsMask);
    store.WriteInt(kSettings, "AutoStartFileScan", s.AutoStartFileScan);
    store.WriteInt(kSettings, "AssumeFilesAreUniform", s.AssumeFilesAreUniform);
    store.WriteInt(kSettings, "ReplaceNullsWith", s.ReplaceNullsWith);
    // Written as text, so an unchosen "TBD" or "OFF" stays as it is for the next load.
    store.WriteString(kSettings, "MemUsageLimit", s.MemUsageLimit);
    WriteGridAndScanValues(
        s, [&](const char* name, int value) { store.WriteInt(kSettings, name, value); },
        [&](const char* name, const std::string& value) { store.WriteString(kSettings, name, value); });
    SaveList(store, kRules, "VantrelRule_", s.VantrelRules);
    SaveList(store, kExtractRules, "ExtractRule_", s.ExtractRules);
}

bool HoldsExportedValues(const platform::IniFile& file)
{
    // The usual export answers at the first look-ups; the lists' entries are looked at only without them.
    if (file.HasKey("General", "Warning") || file.HasKey(kRules, "Total") || file.HasKey(kExtractRules, "Total")) {
        return true;
    }
    // Any value of section "Settings" an export writes, named through the same reader the import uses.
    const platform::IniSectionIndex values(file, kSettings);
    bool found = false;
    for (const char* name : {"AutoStartFileScan", "AssumeFilesAreUniform", "ReplaceNullsWith"}) {
        found = found || values.HasKey(name);
    }
    // A scratch record lets the shared reader visit every name without touching real settings. The
    // getters only note whether a name exists and hand back the fallback.
    AppSettings scratch;
    ReadGridAndScanValues(
        scratch,
        [&](const char* name, int fallback) {
            found = found || values.HasKey(name);
            return fallback;
        },
        [&](const char* name, const char* fallback) {
            found = found || values.HasKey(name);
            return std::string(fallback);
        });
    // Numbered rule entries count even without a Total key; names match case-insensitively here.
    const int any = std::numeric_limits<int>::max();
    return found || !platform::NumberedNames(file.Keys(kRules), "VantrelRule_", any, true).empty() ||
           !platform::NumberedNames(file.Keys(kExtractRules), "ExtractRule_", any, true).empty();
}

void ImportSettings(AppSettings& s, const platform::IniFile& file, const std::string& defaultMemoryLimitText)
{
    // Each section is indexed once: an export may hold hundreds of thousands of rules.
    const platform::IniSectionIndex values(file, kSettings);
    s.AutoStartFileScan = values.GetInt("AutoStartFileScan", 1);
    s.AssumeFilesAreUniform = values.GetInt("AssumeFilesAreUniform", 1);
    s.ReplaceNullsWith = values.GetInt("ReplaceNullsWith", 32);
    // An import always returns the memory limit to the computed default.
    s.MemUsageLimit = "TBD";
    ApplyMemoryLimitText(s, defaultMemoryLimitText);
    ReadGridAndScanValues(
        s, [&](const char* name, int fallback) { return values.GetInt(name, fallback); },
        [&](const char* name, const char* fallback) { return values.GetString(name, fallback); });

    const platform::IniSectionIndex rules(file, kRules);
    // The rules are replaced only when Total is above 0. A missing or zero Total keeps the current
    // rules, unlike the store load, which falls back to the defaults.
    const int ruleCount = rules.GetInt("Total", -1);
    if (ruleCount > 0) {
        s.RulesEdited = false;
        s.VantrelRules = ReadList(rules.Keys(), "VantrelRule_", ruleCount, true,
                                  [&](const std::string& name) { return rules.GetString(name, ""); });
    }
    const platform::IniSectionIndex extracts(file, kExtractRules);
    const int extractCount = extracts.GetInt("Total", 0);
    // The current extract rules are replaced only when the file lists at least one. Each entry is
    // unescaped before the field-count check, because the export escapes its line breaks.
    if (extractCount >= 1) {
        s.ExtractRules.clear();
        for (std::string& stored : ReadList(extracts.Keys(), "ExtractRule_", extractCount, true,
                                            [&](const std::string& name) { return extracts.GetString(name, ""); })) {
            std::string entry = UnescapeExportValue(stored);
            if (IsExtractEntry(entry)) {
                s.ExtractRules.push_back(std::move(entry));
            }
        }
    }
    s.SanitizeLoadedValues();
}

// An unreadable file and a file that is not an export leave the settings untouched; only kImported
// changes them.
ImportOutcome ImportSettingsFile(AppSettings& settings, const std::string& path,
                                 const std::string& defaultMemoryLimitText)
{
    platform::IniFile file;
    if (!file.Load(path)) {
        return ImportOutcome::kUnreadable;
    }
    if (!HoldsExportedValues(file)) {
        return ImportOutcome::kNotAnExport;
    }
    ImportSettings(settings, file, defaultMemoryLimitText);
    return ImportOutcome::kImported;
}

bool ExportSettings(const AppSettings& s, platform::IniFile& file)
{
    // The file is new: every value is appended in order, so a long rule list costs no lookups. A value
    // the file cannot hold (a line break) fails the export rather than silently dropping it.
    bool ok = true;
    const auto writeString = [&](const char* section, const std::string& name, std::string_view value) {
        // The append comes first in the expression, so every later value is still written after a
        // failure, and ok stays false once any append has failed.
        ok = file.AppendString(section, name, value) && ok;
    };
    const auto writeInt = [&](const char* section, const std::string& name, int value) {
        writeString(section, name, std::to_string(value));
    };
    // Also serves as the first mark HoldsExportedValues looks for.
    writeString("General", "Warning", "---------------DO-NOT-EDIT---------------");
    writeInt(kSettings, "AutoStartFileScan", s.AutoStartFileScan);
    writeInt(kSettings, "AssumeFilesAreUniform", s.AssumeFilesAreUniform);
    writeInt(kSettings, "ReplaceNullsWith", s.ReplaceNullsWith);
    WriteGridAndScanValues(
        s, [&](const char* name, int value) { writeInt(kSettings, name, value); },
        [&](const char* name, const std::string& value) { writeString(kSettings, name, value); });
    writeInt(kRules, "Total", static_cast<int>(s.VantrelRules.size()));
    for (std::size_t i = 0; i < s.VantrelRules.size(); ++i) {
        writeString(kRules, FormatStd("VantrelRule_%zu", i + 1), s.VantrelRules[i]);
    }
    writeInt(kExtractRules, "Total", static_cast<int>(s.ExtractRules.size()));
    for (std::size_t i = 0; i < s.ExtractRules.size(); ++i) {
        // Only extract rules are escaped, so a parsing rule holding a line break fails the export.
        writeString(kExtractRules, FormatStd("ExtractRule_%zu", i + 1), EscapeExportValue(s.ExtractRules[i]));
    }
    return ok;
}

std::string EscapeExportValue(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\':
            // The backslash itself is doubled, so escaped text never collides with literal text: a
            // literal backslash followed by n is written as two backslashes and n, and reads back
            // unchanged.
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::string UnescapeExportValue(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end of the value is copied as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[i + 1];
        if (next == '\\') {
            out += '\\';
        } else if (next == 'r') {
            out += '\r';
        } else if (next == 'n') {
            out += '\n';
        } else {
            // An unknown escape such as a backslash before x keeps its backslash. The next
            // character is then copied on the following pass, because the index is not advanced.
            out += value[i];
            continue;
        }
        // Skips the second character of a known escape.
        ++i;
    }
    return out;
}
