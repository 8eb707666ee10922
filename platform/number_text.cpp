// Locale-independent number reading and writing on top of std::from_chars and std::to_chars.
#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace platform {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The C locale as an object of its own: strtod_l with it ignores whatever the process locale says.
locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The rare forms that from_chars does not settle (a value out of range, hexadecimal numbers) are read
// by strtod_l in the C locale on a terminated copy, which gives exactly strtod's answer.
size_t ReadWithStrtod(std::string_view text, double& value)
{
    const std::string copy(text);
    char* end = nullptr;
    const locale_t loc = CLocale();
    if (loc == static_cast<locale_t>(nullptr)) {
        value = 0;
        return 0;
    }
    value = strtod_l(copy.c_str(), &end, loc);
    return static_cast<size_t>(end - copy.c_str());
}

}  // namespace

size_t ReadDoublePrefix(std::string_view text, double& value)
{
    value = 0;
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
    const size_t numberStart = pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= text.size()) {
        return 0;
    }
    // from_chars takes no sign of its own here: a second sign ("--5") is no number, as for strtod.
    if (text[pos] == '+' || text[pos] == '-') {
        return 0;
    }
    // "0x" followed by a hexadecimal digit (or a point and one) is a hexadecimal number; "0x" alone
    // reads as the 0, which from_chars does as well.
    const auto hexDigitAt = [&](size_t i) { return i < text.size() && IsHexDigit(text[i]); };
    if (text[pos] == '0' && pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
        (hexDigitAt(pos + 2) || (pos + 2 < text.size() && text[pos + 2] == '.' && hexDigitAt(pos + 3)))) {
        const size_t consumed = ReadWithStrtod(text.substr(numberStart), value);
        return consumed == 0 ? 0 : numberStart + consumed;
    }
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    double parsed = 0;
    const auto [ptr, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (ec == std::errc::invalid_argument) {
        return 0;
    }
    if (ec == std::errc::result_out_of_range) {
        const size_t consumed = ReadWithStrtod(text.substr(numberStart), value);
        return consumed == 0 ? 0 : numberStart + consumed;
    }
    value = negative ? -parsed : parsed;
    return static_cast<size_t>(ptr - text.data());
}

namespace {

// Plain decimals of at most 15 digits ("12", "19830.65"), the common cell: the digits make an integer
// below 2^53 and the point divides it by an exact power of ten, and a division of two exact doubles is
// rounded once, so the value is the correctly rounded one the general reader gives. False for any other
// text (signs, blanks, exponents, more digits), which the general reader takes.
bool ReadPlainDecimal(std::string_view text, double& value)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (text.empty() || text.size() > 16) {
        return false;
    }
    uint64_t digits = 0;
    size_t count = 0;
    size_t point = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
            ++count;
        } else if (c == '.' && point == std::string_view::npos && i > 0 && i + 1 < text.size()) {
            point = i;
        } else {
            return false;
        }
    }
    if (count > 15) {
        return false;
    }
    const size_t decimals = point == std::string_view::npos ? 0 : text.size() - point - 1;
    value = static_cast<double>(digits) / kPowers[decimals];
    return true;
}

}  // namespace

bool ParseDouble(std::string_view text, double& value)
{
    if (ReadPlainDecimal(text, value)) {
        return true;
    }
    const size_t consumed = ReadDoublePrefix(text, value);
    return consumed != 0 && consumed == text.size();
}

void AppendFixed(std::string& out, double value, int decimals)
{
    if (decimals < 0) {
        decimals = 0;
    }
    if (std::isnan(value)) {
        out += std::signbit(value) ? "-nan" : "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // Grow until the text fits: a double below 1e309 never needs more than 311 + decimals characters.
    size_t room = 64 + static_cast<size_t>(decimals);
    const size_t start = out.size();
    for (;;) {
        out.resize(start + room);
        const auto [ptr, ec] = std::to_chars(out.data() + start, out.data() + out.size(), value,
                                             std::chars_format::fixed, decimals);
        if (ec == std::errc()) {
            out.resize(static_cast<size_t>(ptr - out.data()));
            return;
        }
        room *= 2;
    }
}

std::string FormatFixed(double value, int decimals)
{
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

}  // namespace platform
