// The settings record: its defaults, the members that copies and comparisons leave out, the memory
// limit text, the custom-colour and font texts, and the clamping of loaded values.
#include "engine/settings/app_settings.h"

#include <gtest/gtest.h>

namespace {

// A default-built record holds the values listed here; later tests change one member at a time
// against this baseline.
TEST(AppSettings, Defaults)
{
    const AppSettings s;
    EXPECT_TRUE(s.AppFolder.empty());
    EXPECT_EQ(s.UsageTipsMask, 0xFFFF);
    EXPECT_EQ(s.DefaultCellWidth, 64);
    EXPECT_EQ(s.DefaultCellHeight, 18);
    EXPECT_EQ(s.MouseWheelRows, 5);
    EXPECT_EQ(s.MouseWheelCols, 5);
    EXPECT_EQ(s.RowColCoordinates, 1);
    EXPECT_EQ(s.AutoStartFileScan, 1);
    EXPECT_EQ(s.AssumeFilesAreUniform, 1);
    EXPECT_EQ(s.ReplaceNullsWith, 32);
    // The text starts as "TBD" while the byte count already holds 1 GiB (2^30), so the two members
    // need not agree until SetMemoryUsageLimit runs.
    EXPECT_EQ(s.MemUsageLimit, "TBD");
    EXPECT_EQ(s.MemUsageLimitBytes, 1073741824u);
    EXPECT_EQ(s.ColRowInitialization, 3);
    EXPECT_FALSE(s.RulesEdited);
    EXPECT_TRUE(s.VantrelRules.empty());
    EXPECT_EQ(s.ClrBackground, 0xFFFFFFu);
    EXPECT_EQ(s.ClrBookmarks, 0xC00000u);
    EXPECT_EQ(s.ClrCellText, 0u);
    EXPECT_EQ(s.ClrCellTextMultiline, 0xFF0000u);
    EXPECT_EQ(s.ClrCellTextBackground, 0xFFFFFFu);
    EXPECT_EQ(s.ClrEditedCellBackground, 0xE6F5FBu);
    EXPECT_EQ(s.ClrCellSelections, 0x4080FFu);
    EXPECT_EQ(s.ClrGridHeaders, 0xE0E0E0u);
    EXPECT_EQ(s.ClrGridLines, 0xC0C0C0u);
    EXPECT_EQ(s.ClrVirtualCells, 0xE0E0E0u);
    EXPECT_TRUE(s.FontParts.empty());
    EXPECT_TRUE(s.CustomColors.empty());
    EXPECT_TRUE(s.ExtractRules.empty());
    EXPECT_EQ(s.ContinueWhereILeftOff, 0);
    EXPECT_EQ(s.FilterFontRelativeSize, 3);
    // The eight context flags go into one list so that each can be checked in turn; every one of
    // them defaults to 1.
    for (int flag : {s.ContextSaveRowIndex, s.ContextUseRowIndex, s.ContextSaveColumnWidths, s.ContextUseColumnWidths,
                     s.ContextSaveRowHeights, s.ContextUseRowHeights, s.ContextSaveBookmarks, s.ContextUseBookmarks}) {
        EXPECT_EQ(flag, 1);
    }
    EXPECT_FALSE(s.SettingsMayBeSaved);
    EXPECT_EQ(s.ContextFileExtension, ".vnt");
    EXPECT_EQ(s.OpenFilesState, 0);
    EXPECT_FALSE(s.ScanSettingsFlag);
    EXPECT_EQ(s.ParsingRule, CParsingRule());
    EXPECT_EQ(s.PendingJoin, nullptr);
    EXPECT_EQ(s.OsProductType, 0);
    EXPECT_TRUE(s.LastPreviewPath.empty());
}

TEST(AppSettings, DefaultRulesAreTheTenInOrder)
{
    AppSettings s;
    s.VantrelRules = {"stale"};
    // SetDefaultParsingRules replaces the whole list, so the "stale" entry is gone and exactly ten
    // rules remain in a fixed order.
    s.SetDefaultParsingRules();
    ASSERT_EQ(s.VantrelRules.size(), 10u);
    EXPECT_EQ(s.VantrelRules.front(), "1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,");
    EXPECT_EQ(s.VantrelRules[3], "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:<tab>");
    EXPECT_EQ(s.VantrelRules.back(), "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b::");
}

// FilterFontRelativeSize, LastPreviewPath and PendingJoin are left out of copying and of ==, so
// records that differ only in them still compare equal.
TEST(AppSettings, CopyAndCompareLeaveOutTheRunTimeMembers)
{
    AppSettings a;
    a.SetDefaultParsingRules();
    a.FilterFontRelativeSize = 5;
    a.LastPreviewPath = "/tmp/preview.tmp";
    // The no-op deleter means the shared pointer never frees what it points at; the test only
    // needs it to be non-null.
    a.PendingJoin = std::shared_ptr<JoinFilesInfo>(reinterpret_cast<JoinFilesInfo*>(&a), [](JoinFilesInfo*) {});

    // The copy constructor gives the left-out members their defaults (3, empty, null) rather than
    // the source's values.
    const AppSettings copy(a);
    EXPECT_EQ(copy, a);
    EXPECT_EQ(copy.VantrelRules, a.VantrelRules);
    EXPECT_EQ(copy.FilterFontRelativeSize, 3);
    EXPECT_TRUE(copy.LastPreviewPath.empty());
    EXPECT_EQ(copy.PendingJoin, nullptr);

    AppSettings target;
    target.FilterFontRelativeSize = 1;
    target.LastPreviewPath = "kept";
    // Assignment keeps the target's own left-out members: 1 and "kept" survive, and PendingJoin
    // stays null.
    target = a;
    EXPECT_EQ(target, a);
    EXPECT_EQ(target.FilterFontRelativeSize, 1);
    EXPECT_EQ(target.LastPreviewPath, "kept");
    EXPECT_EQ(target.PendingJoin, nullptr);

    // Members that do take part: one change each makes the records differ.
    AppSettings b = a;
    b.RulesEdited = true;
    EXPECT_FALSE(b == a);
    b = a;
    b.VantrelRules.pop_back();
    EXPECT_FALSE(b == a);
    b = a;
    b.VantrelRules[2] += " ";
    EXPECT_FALSE(b == a);
    b = a;
    b.ParsingRule.fileMask = "*.x";
    EXPECT_FALSE(b == a);
    b = a;
    b.OsProductType = 1;
    EXPECT_FALSE(b == a);
    b = a;
    b.ClrVirtualCells = 0;
    EXPECT_FALSE(b == a);
    b = a;
    b.ScanSettingsFlag = true;
    EXPECT_FALSE(b == a);
    b = a;
    b.CurrentDir = "/Home";
    EXPECT_FALSE(b == a);
}

// SetMemoryUsageLimit keeps the text exactly as given and derives the byte count from its number
// in GiB; for example, 0.75 gives 0.75 × 2^30 = 805306368. No number, a negative value or NaN
// gives 0, and a value too large for 64 bits saturates at UINT64_MAX.
TEST(AppSettings, MemoryUsageLimitText)
{
    struct Case {
        const char* text;
        uint64_t bytes;
    };
    const Case cases[] = {
        {"OFF", 0},
        {"1.00  GB", 1073741824ull},
        {"4.00  GB", 4294967296ull},
        {"0.75  GB", 805306368ull},
        {"12  GB", 12884901888ull},
        {"  0.25GB", 268435456ull},
        {"GB", 0},
        {"no digits", 0},
        {"", 0},
        {"-4  GB", 0},
        {"nan", 0},
        {"99999999999999999999  GB", UINT64_MAX},
    };
    for (const auto& c : cases) {
        AppSettings s;
        s.SetMemoryUsageLimit(c.text);
        EXPECT_EQ(s.MemUsageLimit, c.text);
        // The case's text is streamed on failure so that the failing row can be identified.
        EXPECT_EQ(s.MemUsageLimitBytes, c.bytes) << c.text;
    }
}

// CustomColorsToText writes only the entries that are not white, as "[index]=decimal" joined by
// ':'. For example, 0x0000FF at index 5 gives "[5]=255", and an all-white array gives an empty
// text.
TEST(AppSettings, CustomColorsText)
{
    AppSettings s;
    CustomColorArray colors;
    colors.fill(kWhite);
    s.CustomColors = "stale";
    s.CustomColorsToText(colors);
    EXPECT_EQ(s.CustomColors, "");

    colors[5] = 0x0000FF;
    s.CustomColorsToText(colors);
    EXPECT_EQ(s.CustomColors, "[5]=255");

    colors[5] = kWhite;
    colors[0] = 0x0000FF;
    colors[3] = 0x00FF00;
    colors[15] = 0;
    s.CustomColorsToText(colors);
    EXPECT_EQ(s.CustomColors, "[0]=255:[3]=65280:[15]=0");
    // The text round-trips: reading it back yields the same sixteen entries, with the unlisted
    // ones white.
    EXPECT_EQ(s.CustomColorsFromText(), colors);

    // Unknown indices and broken items are ignored.
    s.CustomColors = "[16]=1:[2]=x:[-1]=5:[4]=123:garbage[7";
    // Index 16 and -1 are out of range, "x" is not a number and "garbage[7" is not an item, so
    // only [4]=123 is applied and everything else stays white.
    const CustomColorArray read = s.CustomColorsFromText();
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i], i == 4 ? 123u : kWhite) << i;
    }
}

// ParseFontParts needs exactly four colon-separated parts; on success it returns 4 and writes all
// four outputs, and on failure it returns 0 and writes none of them.
TEST(AppSettings, FontParts)
{
    int height = 1;
    int weight = 2;
    int italic = 3;
    std::string face = "keep";
    EXPECT_EQ(AppSettings::ParseFontParts("-13:400:0:Arial", height, weight, italic, face), 4);
    EXPECT_EQ(height, -13);
    EXPECT_EQ(weight, 400);
    EXPECT_EQ(italic, 0);
    EXPECT_EQ(face, "Arial");

    // Each number is read from its leading digits: "x" gives 0, "700b" gives 700 and " 1" gives 1.
    // The face is taken whole, spaces included.
    EXPECT_EQ(AppSettings::ParseFontParts("x:700b: 1:Courier New", height, weight, italic, face), 4);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(weight, 700);
    EXPECT_EQ(italic, 1);
    EXPECT_EQ(face, "Courier New");

    for (const char* bad : {"Arial", "", "-16:700:1", "-16:700:1:A:B"}) {
        height = weight = italic = 9;
        face = "keep";
        EXPECT_EQ(AppSettings::ParseFontParts(bad, height, weight, italic, face), 0) << bad;
        EXPECT_EQ(height, 9);
        EXPECT_EQ(face, "keep");
    }
    // An empty fourth part still counts as four parts and sets an empty face.
    EXPECT_EQ(AppSettings::ParseFontParts("-16:700:1:", height, weight, italic, face), 4);
    EXPECT_EQ(face, "");
}

// Loaded values are forced into range. A null replacement that falls outside the kept set goes
// back to the default 32, codes 128..255 become their signed-byte values (255 becomes -1, 233
// becomes -23), and sizes are clamped.
TEST(AppSettings, SanitizeLoadedValues)
{
    struct NullCase {
        int32_t loaded;
        int32_t kept;
    };
    // Codes above 127 are kept as signed bytes: -128..-1 are the characters 128..255, and a store that
    // holds the byte itself loads as that signed value.
    const NullCase nulls[] = {{0, 32},    {10, 32},   {13, 32},   {30, 32},   {31, 32},   {-1, -1},  {-128, -128},
                              {-89, -89}, {-129, 32}, {-256, 32}, {-226, 32}, {-246, 32}, {256, 32}, {27, 27},
                              {32, 32},   {255, -1},  {233, -23}, {1, 1},     {9, 9}};
    for (const auto& c : nulls) {
        AppSettings s;
        s.ReplaceNullsWith = c.loaded;
        s.SanitizeLoadedValues();
        EXPECT_EQ(s.ReplaceNullsWith, c.kept) << c.loaded;
    }
    AppSettings s;
    s.DefaultCellWidth = 0;
    s.DefaultCellHeight = 100000;
    s.MouseWheelRows = -5;
    s.MouseWheelCols = 1001;
    // Cell width has a floor of 20 and cell height a ceiling of 500; both wheel amounts are
    // clamped to 1..1000.
    s.SanitizeLoadedValues();
    EXPECT_EQ(s.DefaultCellWidth, 20);
    EXPECT_EQ(s.DefaultCellHeight, 500);
    EXPECT_EQ(s.MouseWheelRows, 1);
    EXPECT_EQ(s.MouseWheelCols, 1000);

    AppSettings defaults;
    AppSettings same;
    same.SanitizeLoadedValues();
    // Sanitizing the defaults changes nothing, so every default already lies within the clamped
    // ranges.
    EXPECT_EQ(same, defaults);
}

TEST(AppSettings, ColorRefParts)
{
    // The low byte of a colour reference is red and the third byte is blue: 0x4080FF splits into
    // red 0xFF, green 0x80 and blue 0x40.
    EXPECT_EQ(ColorRefToRgb(0x4080FF), (RgbColor{0xFF, 0x80, 0x40}));
    // The top byte is ignored by the split.
    EXPECT_EQ(ColorRefToRgb(0xFF0000FF), (RgbColor{0xFF, 0, 0}));
    EXPECT_EQ(RgbToColorRef(0xFF, 0x80, 0x40), 0x4080FFu);
}

}  // namespace
