// The program's settings record: defaults, copy and comparison rules and the text forms it stores.
#include "engine/settings/app_settings.h"

#include "engine/common/string_utils.h"

#include <charconv>
#include <limits>

namespace {

// Reads a decimal whole number the way the C library's atoi does (leading white space, an optional
// sign, digits up to the first other character), locale-independently; no digits or overflow give 0.
int ReadLeadingInt(std::string_view text)
{
    size_t p = 0;
    while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r'))) {
        ++p;
    }
    if (p + 1 < text.size() && text[p] == '+' && text[p + 1] != '-') {
        ++p;
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data() + p, text.data() + text.size(), value);
    (void)end;
    return ec == std::errc() ? value : 0;
}

// Reads the leading decimal number of a text (leading white space, optional sign, fraction and
// exponent allowed), locale-independently; no number gives 0.
double ReadLeadingDouble(std::string_view text)
{
    size_t p = 0;
    while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r'))) {
        ++p;
    }
    if (p < text.size() && text[p] == '+') {
        ++p;
    }
    // Only a plain decimal form: no "inf", "nan" or hexadecimal.
    if (p >= text.size() || !((text[p] >= '0' && text[p] <= '9') || text[p] == '.' || text[p] == '-')) {
        return 0.0;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + p, text.data() + text.size(), value, std::chars_format::fixed);
    (void)end;
    return ec == std::errc() ? value : 0.0;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

AppSettings::AppSettings() = default;
AppSettings::~AppSettings() = default;

AppSettings::AppSettings(const AppSettings& other)
{
    CopiedMembers(*this) = CopiedMembers(other);
}

AppSettings& AppSettings::operator=(const AppSettings& other)
{
    if (this != &other) {
        CopiedMembers(*this) = CopiedMembers(other);
    }
    return *this;
}

bool AppSettings::operator==(const AppSettings& other) const
{
    return CopiedMembers(*this) == CopiedMembers(other);
}

void AppSettings::SetDefaultParsingRules()
{
    VantrelRules.assign(std::begin(kDefaultRuleStrings), std::end(kDefaultRuleStrings));
}

void AppSettings::SetMemoryUsageLimit(std::string_view text)
{
    MemUsageLimit.assign(text);
    if (text == "OFF") {
        MemUsageLimitBytes = 0;
        return;
    }
    const double gib = ReadLeadingDouble(ReplaceAll(text, "GB", ""));
    // A negative or absent number means no limit rather than a wrapped huge one.
    if (!(gib > 0.0)) {
        MemUsageLimitBytes = 0;
        return;
    }
    const double bytes = gib * 1073741824.0;
    MemUsageLimitBytes = bytes >= 18446744073709551616.0 ? std::numeric_limits<uint64_t>::max()
                                                         : static_cast<uint64_t>(bytes);
}

void AppSettings::CustomColorsToText(const CustomColorArray& colors)
{
    CustomColors.clear();
    for (size_t i = 0; i < colors.size(); ++i) {
        if (colors[i] == kWhite) {
            continue;
        }
        if (!CustomColors.empty()) {
            CustomColors += ':';
        }
        CustomColors += '[';
        CustomColors += std::to_string(i);
        CustomColors += "]=";
        CustomColors += std::to_string(static_cast<int32_t>(colors[i]));
    }
}

CustomColorArray AppSettings::CustomColorsFromText() const
{
    CustomColorArray colors;
    colors.fill(kWhite);
    const std::string_view text = CustomColors;
    for (size_t open = text.find('['); open != std::string_view::npos; open = text.find('[', open + 1)) {
        const char* first = text.data() + open + 1;
        const char* last = text.data() + text.size();
        unsigned index = 0;
        auto [p, ec] = std::from_chars(first, last, index);
        if (ec != std::errc() || p == first || index >= colors.size() || last - p < 2 || p[0] != ']' || p[1] != '=') {
            continue;
        }
        p += 2;
        int64_t value = 0;
        const auto [end, ec2] = std::from_chars(p, last, value);
        if (ec2 != std::errc() || end == p) {
            continue;
        }
        colors[index] = static_cast<ColorRef>(value) & 0xFFFFFFu;
    }
    return colors;
}

int AppSettings::ParseFontParts(std::string_view text, int& height, int& weight, int& italic, std::string& face)
{
    std::vector<std::string> pieces;
    if (SplitString(text, ":", pieces, kSplitKeepAll) != 4) {
        return 0;
    }
    height = ReadLeadingInt(pieces[0]);
    weight = ReadLeadingInt(pieces[1]);
    italic = ReadLeadingInt(pieces[2]);
    face = pieces[3];
    return 4;
}

void AppSettings::SanitizeLoadedValues()
{
    // A character code above 127 is kept as a signed byte (-128..-1), the form the settings dialog
    // stores; an older store may hold the byte itself (128..255), which becomes that same signed value.
    if (ReplaceNullsWith >= 128 && ReplaceNullsWith <= 255) {
        ReplaceNullsWith -= 256;
    }
    switch (ReplaceNullsWith) {
    case 0:
    case 10:
    case 13:
    case 30:
    case 31:
        ReplaceNullsWith = 32;
        break;
    default:
        if (ReplaceNullsWith < -128 || ReplaceNullsWith > 127) {
            ReplaceNullsWith = 32;
        }
        break;
    }
    DefaultCellWidth = Clamp(DefaultCellWidth, 20, 1000);
    DefaultCellHeight = Clamp(DefaultCellHeight, 10, 500);
    MouseWheelRows = Clamp(MouseWheelRows, 1, 1000);
    MouseWheelCols = Clamp(MouseWheelCols, 1, 1000);
}
