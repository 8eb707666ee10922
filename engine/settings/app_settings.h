// The program's settings record: folders, scan and grid settings, colours and font, the memory limit,
// the parsing rules and a few application-wide run-time values.
//
// The record belongs to the UI thread and has no lock; workers only read the values they were given a
// snapshot of. The settings dialogs edit a copy and assign it back when it compares unequal.
#pragma once

#include "engine/open_scan/parsing_rule.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// The pending Join Files request; defined by the shell.
struct JoinFilesInfo;

// A colour as stored in the settings: 0x00BBGGRR (red in the low byte).
using ColorRef = uint32_t;

struct RgbColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

// Splits a stored colour into its parts (the high byte is ignored).
constexpr RgbColor ColorRefToRgb(ColorRef color)
{
    return {static_cast<uint8_t>(color & 0xFFu), static_cast<uint8_t>((color >> 8) & 0xFFu),
            static_cast<uint8_t>((color >> 16) & 0xFFu)};
}

constexpr ColorRef RgbToColorRef(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<ColorRef>(red) | (static_cast<ColorRef>(green) << 8) | (static_cast<ColorRef>(blue) << 16);
}

// The grid font used when the settings hold none or an unusable one.
inline constexpr const char* kDefaultFontParts = "-13:400:0:Arial";

// The custom colours of the colour-choice dialog.
using CustomColorArray = std::array<ColorRef, 16>;
inline constexpr ColorRef kWhite = 0xFFFFFFu;

class AppSettings {
public:
    AppSettings();
    ~AppSettings();
    // Copies every member except FilterFontRelativeSize, LastPreviewPath and PendingJoin: a copy starts
    // with their initial values, and an assignment leaves the target's own.
    AppSettings(const AppSettings& other);
    AppSettings& operator=(const AppSettings& other);
    // Compares every member except FilterFontRelativeSize, LastPreviewPath and PendingJoin.
    bool operator==(const AppSettings& other) const;

    // Empties VantrelRules and appends the ten default rule strings in detection order.
    void SetDefaultParsingRules();

    // Sets MemUsageLimit to `text` and MemUsageLimitBytes from it: 0 for "OFF"; otherwise every "GB" is
    // removed and the leading decimal number (blanks and a fraction allowed) is taken in GiB. A text
    // without a positive number gives 0 (no limit); a number too large for 64 bits gives the largest count.
    void SetMemoryUsageLimit(std::string_view text);

    // CustomColors becomes "[i]=colour" items joined by ":" for every colour that is not white.
    void CustomColorsToText(const CustomColorArray& colors);
    // The 16 custom colours stored in CustomColors: white, except where an item "[i]=colour" with i from
    // 0 to 15 sets one (items with another index or no number are ignored).
    CustomColorArray CustomColorsFromText() const;

    // Splits "height:weight:italic:face" on ":"; with exactly four pieces reads the first three as
    // decimal whole numbers (no digits give 0), copies the fourth into `face` and returns 4; otherwise
    // returns 0 and leaves the outputs untouched.
    static int ParseFontParts(std::string_view text, int& height, int& weight, int& italic, std::string& face);

    // Brings values loaded from the settings store or an imported file into their working ranges:
    // ReplaceNullsWith 128-255 becomes its signed byte (-128..-1), the one form it is kept in;
    // 0, 10, 13, 30, 31 or a value outside -128..255 becomes 32 (those bytes would break rows or
    // stay in the data as the very bytes being replaced); DefaultCellWidth is clamped to 20-1000,
    // DefaultCellHeight to 10-500, MouseWheelRows and MouseWheelCols to 1-1000.
    void SanitizeLoadedValues();

    std::string AppFolder;
    std::string ContextFolder;
    std::string CurrentDir;
    int32_t UsageTipsMask = 0xFFFF;
    int32_t DefaultCellWidth = 64;
    int32_t DefaultCellHeight = 18;
    int32_t MouseWheelRows = 5;
    int32_t MouseWheelCols = 5;
    int32_t RowColCoordinates = 1;
    int32_t AutoStartFileScan = 1;
    int32_t AssumeFilesAreUniform = 1;
    int32_t ReplaceNullsWith = 32;
    // "TBD" (not decided yet), "OFF" (no limit) or a choice text such as "4.00  GB".
    std::string MemUsageLimit = "TBD";
    // 0 means no limit.
    uint64_t MemUsageLimitBytes = 1073741824ull;
    int32_t ColRowInitialization = 3;
    bool RulesEdited = false;
    // The parsing rules in detection order, each in the rule string form.
    std::vector<std::string> VantrelRules;
    ColorRef ClrBackground = 0xFFFFFF;
    ColorRef ClrBookmarks = 0xC00000;
    ColorRef ClrCellText = 0x000000;
    ColorRef ClrCellTextMultiline = 0xFF0000;
    ColorRef ClrCellTextBackground = 0xFFFFFF;
    ColorRef ClrEditedCellBackground = 0xE6F5FB;
    ColorRef ClrCellSelections = 0x4080FF;
    ColorRef ClrGridHeaders = 0xE0E0E0;
    ColorRef ClrGridLines = 0xC0C0C0;
    ColorRef ClrVirtualCells = 0xE0E0E0;
    // "height:weight:italic:face"; empty means kDefaultFontParts.
    std::string FontParts;
    std::string CustomColors;
    std::vector<std::string> ExtractRules;
    int32_t ContinueWhereILeftOff = 0;
    // 1 to 5; read and written by the extract dialog directly; neither copied nor compared.
    int32_t FilterFontRelativeSize = 3;
    int32_t ContextSaveRowIndex = 1;
    int32_t ContextUseRowIndex = 1;
    int32_t ContextSaveColumnWidths = 1;
    int32_t ContextUseColumnWidths = 1;
    int32_t ContextSaveRowHeights = 1;
    int32_t ContextUseRowHeights = 1;
    int32_t ContextSaveBookmarks = 1;
    int32_t ContextUseBookmarks = 1;
    bool SettingsMayBeSaved = false;
    std::string ContextFileExtension = ".vnt";
    // -1 while File Open opens the files chosen in its dialog, else 0 (a document's transformation
    // state takes this value when it is not 0).
    int32_t OpenFilesState = 0;
    bool ScanSettingsFlag = false;
    CParsingRule ParsingRule;
    // The Join Files request waiting for its output document's view; held here while pending. Neither
    // copied nor compared, so a settings copy never shares or drops it.
    std::shared_ptr<JoinFilesInfo> PendingJoin;
    int32_t OsProductType = 0;
    // Neither copied nor compared.
    std::string LastPreviewPath;

private:
    // Every member that copies and comparisons take part in, in declaration order.
    template <typename Self>
    static auto CopiedMembers(Self& s)
    {
        return std::tie(s.AppFolder, s.ContextFolder, s.CurrentDir, s.UsageTipsMask, s.DefaultCellWidth,
                        s.DefaultCellHeight, s.MouseWheelRows, s.MouseWheelCols, s.RowColCoordinates,
                        s.AutoStartFileScan, s.AssumeFilesAreUniform, s.ReplaceNullsWith, s.MemUsageLimit,
                        s.MemUsageLimitBytes, s.ColRowInitialization, s.RulesEdited, s.VantrelRules, s.ClrBackground,
                        s.ClrBookmarks, s.ClrCellText, s.ClrCellTextMultiline, s.ClrCellTextBackground,
                        s.ClrEditedCellBackground, s.ClrCellSelections, s.ClrGridHeaders, s.ClrGridLines,
                        s.ClrVirtualCells, s.FontParts, s.CustomColors, s.ExtractRules, s.ContinueWhereILeftOff,
                        s.ContextSaveRowIndex, s.ContextUseRowIndex, s.ContextSaveColumnWidths,
                        s.ContextUseColumnWidths, s.ContextSaveRowHeights, s.ContextUseRowHeights,
                        s.ContextSaveBookmarks, s.ContextUseBookmarks, s.SettingsMayBeSaved, s.ContextFileExtension,
                        s.OpenFilesState, s.ScanSettingsFlag, s.ParsingRule, s.OsProductType);
    }
};
