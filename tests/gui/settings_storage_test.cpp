// Settings to and from the settings store and the export file, with the values' ranges enforced.
#include <fstream>
#include <limits>
#include <sstream>

#include "dialogs/settings_checks.h"
#include "engine/settings/mem_status.h"
#include "platform/ini_codec.h"
#include "shell/settings_storage.h"
#include "tests/gui/shell_fixture.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The record the expected export file was written from.
AppSettings ExportedRecord()
{
    AppSettings s;
    // Several values differ from their defaults so that a reset is visible: the import-default
    // test expects AssumeFilesAreUniform to go back to 1 and MouseWheelRows to go back to 5.
    s.AssumeFilesAreUniform = 0;
    s.ColRowInitialization = 2;
    s.MouseWheelRows = 7;
    s.ContinueWhereILeftOff = 1;
    s.FilterFontRelativeSize = 4;
    s.DefaultCellWidth = 80;
    s.FontParts = "-16:700:1:Consolas";
    s.ClrVirtualCells = 0x0000FF;
    s.CustomColors = "[0]=255:[3]=65280";
    // Each string has to come through the export file unchanged: quotes, an embedded comma, a
    // semicolon and leading and trailing blanks; the byte-exact test compares them after a
    // reparse.
    s.VantrelRules = {"Comma;\"quoted, with comma\"", " padded "};
    // This extract rule has eight tab-separated fields, so it is kept; a store entry with only
    // seven fields is dropped on load.
    s.ExtractRules = {"Saved one\t1,2\t0\t*\tC1 = \"a;b\"\t1\t<tab>\tout.csv"};
    // Never exported.
    s.CurrentDir = "/somewhere/";
    // On import, CurrentDir keeps its current value, while MemUsageLimit returns to the default
    // text rather than taking this value.
    s.UsageTipsMask = 2;
    s.MemUsageLimit = "OFF";
    return s;
}

// The default limit text comes from a fixed total of 8ull << 30 = 8589934592 bytes, and every load
// and import below is given this text as its default.
const std::string kDefaultLimit = CMemStatus(8ull << 30).GetDefaultMemoryLimitText();

// The equality check covers the whole record; the explicit checks cover a value the export leaves
// out (CurrentDir) and the byte count parsed from the limit text.
TEST(SettingsStorage, StoreRoundTripKeepsEveryStoredValue)
{
    AppSettings saved = ExportedRecord();
    // The text should parse to 2ull << 30 = 2147483648 bytes, while the store keeps the text
    // exactly as given, double space included.
    saved.SetMemoryUsageLimit("2.00  GB");
    platform::MemorySettingsStore store;
    SaveSettingsToStore(saved, store);
    AppSettings loaded;
    LoadSettingsFromStore(loaded, store, kDefaultLimit);
    EXPECT_TRUE(loaded == saved);
    EXPECT_EQ(loaded.CurrentDir, "/somewhere/");
    EXPECT_EQ(loaded.MemUsageLimitBytes, 2ull << 30);
    EXPECT_EQ(loaded.FilterFontRelativeSize, 4);
    EXPECT_EQ(loaded.ExtractRules, saved.ExtractRules);
    EXPECT_EQ(store.GetString("Settings", "MemUsageLimit"), "2.00  GB");
}

// A replacement character above 127 picked in the Settings dialog (é) is the same value after a restart
// and after an export and import, kept as a signed byte (-23); a store holding the byte itself (233) loads
// as that same value.
TEST(SettingsStorage, ReplacementCharacterKeepsOneFormAcrossRestarts)
{
    platform::ScriptedMessageBox boxes;
    AppSettings saved;
    // ASSERT ends the test if the check rejects the character, because every later step uses the
    // value it stores.
    ASSERT_TRUE(CheckNullReplacement(U'\u00e9', saved.ReplaceNullsWith, boxes));
    platform::MemorySettingsStore store;
    SaveSettingsToStore(saved, store);
    AppSettings restarted;
    LoadSettingsFromStore(restarted, store, kDefaultLimit);
    EXPECT_EQ(restarted.ReplaceNullsWith, saved.ReplaceNullsWith);

    platform::IniFile file;
    ASSERT_TRUE(ExportSettings(saved, file));
    AppSettings imported;
    ImportSettings(imported, file, kDefaultLimit);
    EXPECT_EQ(imported.ReplaceNullsWith, saved.ReplaceNullsWith);

    EXPECT_EQ(saved.ReplaceNullsWith, -23);
    // 233 is the same byte read as unsigned (233 - 256 = -23), so the load must fold it back into
    // the signed form.
    store.WriteInt("Settings", "ReplaceNullsWith", 233);
    LoadSettingsFromStore(restarted, store, kDefaultLimit);
    EXPECT_EQ(restarted.ReplaceNullsWith, -23);
}

// A load from an empty store must equal a fresh record given the same three default steps: parsing
// rules, memory limit and font parts.
TEST(SettingsStorage, EmptyStoreGivesEveryDefault)
{
    platform::MemorySettingsStore store;
    AppSettings loaded;
    LoadSettingsFromStore(loaded, store, kDefaultLimit);
    AppSettings defaults;
    defaults.SetDefaultParsingRules();
    defaults.SetMemoryUsageLimit(kDefaultLimit);
    defaults.FontParts = kDefaultFontParts;
    EXPECT_TRUE(loaded == defaults);
    // An absent rules section falls back to the default parsing rules, which number ten.
    EXPECT_EQ(loaded.VantrelRules.size(), 10u);
    EXPECT_FALSE(kDefaultLimit.empty());
    EXPECT_EQ(loaded.MemUsageLimit, kDefaultLimit);
    // Nothing is written by a load.
    EXPECT_TRUE(store.Sections().empty());
}

TEST(SettingsStorage, SavingFewerRulesRemovesTheStaleEntries)
{
    platform::MemorySettingsStore store;
    // Five old entries are seeded, so saving three rules must also delete VantrelRule_4 and
    // VantrelRule_5 and not only rewrite the total.
    store.WriteInt("VantrelRules", "Total", 5);
    for (int i = 1; i <= 5; ++i) {
        store.WriteString("VantrelRules", "VantrelRule_" + std::to_string(i), "old");
    }
    AppSettings s;
    s.VantrelRules = {"a", "b", "c"};
    SaveSettingsToStore(s, store);
    EXPECT_EQ(store.GetInt("VantrelRules", "Total", 0), 3);
    EXPECT_EQ(store.GetString("VantrelRules", "VantrelRule_3"), "c");
    EXPECT_FALSE(store.HasValue("VantrelRules", "VantrelRule_4"));
    EXPECT_FALSE(store.HasValue("VantrelRules", "VantrelRule_5"));
    // An empty extract list still writes a total of 0, so GetInt returns 0 and not the -1
    // fallback.
    EXPECT_EQ(store.GetInt("ExtractRules", "Total", -1), 0);
}

// A damaged total (the largest int) costs no more than the entries that exist, in the store, when the
// lists are saved over it, and in an export file.
TEST(SettingsStorage, HugeTotalsAreBoundedByTheEntriesPresent)
{
    constexpr int kHuge = std::numeric_limits<int>::max();
    const std::string extract = "1\t2\t3\t4\t5\t6\t7\t8";
    platform::MemorySettingsStore store;
    store.WriteInt("VantrelRules", "Total", kHuge);
    store.WriteString("VantrelRules", "VantrelRule_1", "first");
    store.WriteString("VantrelRules", "VantrelRule_3", "third");
    // The load keeps only the entries that exist, in index order, and skips the missing
    // VantrelRule_2; an index at the very top of the int range must still be read.
    store.WriteString("VantrelRules", "VantrelRule_2147483647", "last");
    store.WriteInt("ExtractRules", "Total", kHuge);
    store.WriteString("ExtractRules", "ExtractRule_2", extract);
    AppSettings loaded;
    LoadSettingsFromStore(loaded, store, kDefaultLimit);
    EXPECT_EQ(loaded.VantrelRules, (std::vector<std::string>{"first", "third", "last"}));
    EXPECT_EQ(loaded.ExtractRules, std::vector<std::string>{extract});

    loaded.VantrelRules = {"only"};
    // Saving one rule over the huge total must leave only Total and VantrelRule_1; ValueNames
    // shows that neither VantrelRule_3 nor the top entry survives.
    SaveSettingsToStore(loaded, store);
    EXPECT_EQ(store.GetInt("VantrelRules", "Total", 0), 1);
    EXPECT_EQ(store.ValueNames("VantrelRules"), (std::vector<std::string>{"Total", "VantrelRule_1"}));

    platform::IniFile file;
    file.WriteInt("VantrelRules", "Total", kHuge);
    // The lowercase name is still matched, and entries written as 2 then 1 come back in index
    // order as one, two.
    file.WriteString("VantrelRules", "vantrelrule_2", "two");
    file.WriteString("VantrelRules", "VantrelRule_1", "one");
    file.WriteInt("ExtractRules", "Total", kHuge);
    // ExtractRule_9 is the only extract entry, and none of indexes 1 to 8 exist.
    file.WriteString("ExtractRules", "ExtractRule_9", extract);
    AppSettings imported;
    ImportSettings(imported, file, kDefaultLimit);
    EXPECT_EQ(imported.VantrelRules, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(imported.ExtractRules, std::vector<std::string>{extract});
}

TEST(SettingsStorage, LoadClampsAndFiltersWhatItReads)
{
    // Each case gives a key, the raw text written under Settings, a pointer to the int member it
    // loads into, and the value expected after bounding.
    struct Case {
        const char* name;
        const char* stored;
        int AppSettings::*field;
        int expected;
    };
    // Values outside the range move to the nearest bound: FilterFontRelativeSize 9 becomes 5 and
    // -4 becomes 1, DefaultCellWidth 5000 becomes 1000, and DefaultCellHeight 0 and -7 both become
    // 10.
    const Case cases[] = {
        {"FilterFontRelativeSize", "9", &AppSettings::FilterFontRelativeSize, 5},
        {"FilterFontRelativeSize", "0", &AppSettings::FilterFontRelativeSize, 1},
        {"FilterFontRelativeSize", "-4", &AppSettings::FilterFontRelativeSize, 1},
        {"DefaultCellWidth", "0", &AppSettings::DefaultCellWidth, 20},
        {"DefaultCellWidth", "5000", &AppSettings::DefaultCellWidth, 1000},
        {"DefaultCellHeight", "0", &AppSettings::DefaultCellHeight, 10},
        {"DefaultCellHeight", "-7", &AppSettings::DefaultCellHeight, 10},
        {"MouseWheelRows", "0", &AppSettings::MouseWheelRows, 1},
        {"MouseWheelCols", "2000", &AppSettings::MouseWheelCols, 1000},
        {"RowColCoordinates", "0", &AppSettings::RowColCoordinates, 1},
    };
    for (const Case& c : cases) {
        platform::MemorySettingsStore store;
        store.WriteString("Settings", c.name, c.stored);
        AppSettings fromStore;
        LoadSettingsFromStore(fromStore, store, kDefaultLimit);
        // The member pointer selects the field, and the streamed key and text identify which case
        // failed.
        EXPECT_EQ(fromStore.*c.field, c.expected) << c.name << "=" << c.stored;

        // The same text goes through an export file, so the store reader and the import must apply
        // the same bounds.
        platform::IniFile file;
        file.WriteString("Settings", c.name, c.stored);
        AppSettings imported;
        ImportSettings(imported, file, kDefaultLimit);
        EXPECT_EQ(imported.*c.field, c.expected) << "import " << c.name << "=" << c.stored;
    }
}

TEST(SettingsStorage, RuleTotalsOfZeroAndShortExtractEntries)
{
    platform::MemorySettingsStore store;
    // In the store, a total of 0 gives the ten default parsing rules and not an empty list.
    store.WriteInt("VantrelRules", "Total", 0);
    store.WriteInt("ExtractRules", "Total", 2);
    store.WriteString("ExtractRules", "ExtractRule_1", "1\t2\t3\t4\t5\t6\t7");     // seven fields: dropped
    store.WriteString("ExtractRules", "ExtractRule_2", "1\t2\t3\t4\t5\t6\t7\t8");  // kept
    AppSettings loaded;
    LoadSettingsFromStore(loaded, store, kDefaultLimit);
    EXPECT_EQ(loaded.VantrelRules.size(), 10u);
    EXPECT_EQ(loaded.ExtractRules, std::vector<std::string>{"1\t2\t3\t4\t5\t6\t7\t8"});

    // In an export file a total of 0 leaves the current lists alone.
    platform::IniFile file;
    file.WriteInt("VantrelRules", "Total", 0);
    file.WriteInt("ExtractRules", "Total", 0);
    // The record starts with its own non-default lists, so leaving them alone can be told apart
    // from resetting them.
    AppSettings current = ExportedRecord();
    ImportSettings(current, file, kDefaultLimit);
    EXPECT_EQ(current.VantrelRules, ExportedRecord().VantrelRules);
    EXPECT_EQ(current.ExtractRules, ExportedRecord().ExtractRules);
}

TEST(SettingsStorage, ExportIsByteExactAndImportsBackUnchanged)
{
    platform::IniFile file;
    EXPECT_TRUE(ExportSettings(ExportedRecord(), file));
    // The expected file is read from the source tree; ASSERT stops the test on an empty read
    // instead of comparing against nothing.
    const std::string expected = ReadAll(std::string(VANTREL_SOURCE_DIR) + "/tests/gui/data/expected_export.ini");
    ASSERT_FALSE(expected.empty());
    // Serialize must match the checked-in file byte for byte, line endings included.
    EXPECT_EQ(file.Serialize(), expected);

    platform::IniFile reread;
    // Importing from the reparsed expected file checks what the parser reads back, not only what
    // the writer produced.
    ASSERT_TRUE(reread.Parse(expected));
    AppSettings imported;
    // Set beforehand so the later check can show that the import leaves CurrentDir untouched.
    imported.CurrentDir = "/kept/";
    ImportSettings(imported, reread, kDefaultLimit);
    const AppSettings original = ExportedRecord();
    EXPECT_EQ(imported.VantrelRules, original.VantrelRules);  // quotes, commas, semicolons, blanks
    EXPECT_EQ(imported.ExtractRules, original.ExtractRules);  // tabs
    EXPECT_EQ(imported.FontParts, original.FontParts);
    EXPECT_EQ(imported.CustomColors, original.CustomColors);
    EXPECT_EQ(imported.ClrVirtualCells, original.ClrVirtualCells);
    EXPECT_EQ(imported.MouseWheelRows, 7);
    EXPECT_EQ(imported.FilterFontRelativeSize, 4);
    EXPECT_EQ(imported.CurrentDir, "/kept/");          // never exported, never imported
    EXPECT_EQ(imported.MemUsageLimit, kDefaultLimit);  // an import returns the limit to its default
}

TEST(SettingsStorage, ImportResetsMissingValuesToTheirDefaults)
{
    platform::IniFile file;
    // Only DefaultCellWidth is in the file; other values go back to their defaults instead of
    // keeping the record's values: MouseWheelRows 7 becomes 5, AssumeFilesAreUniform 0 becomes 1,
    // and ClrVirtualCells becomes 0xE0E0E0.
    file.WriteString("Settings", "DefaultCellWidth", "120");
    AppSettings s = ExportedRecord();
    ImportSettings(s, file, kDefaultLimit);
    EXPECT_EQ(s.DefaultCellWidth, 120);
    EXPECT_EQ(s.MouseWheelRows, 5);
    EXPECT_EQ(s.AssumeFilesAreUniform, 1);
    EXPECT_EQ(s.FontParts, kDefaultFontParts);
    EXPECT_EQ(s.ClrVirtualCells, 0xE0E0E0u);
}

}  // namespace
