// Reading and writing numbers as text the same way whatever the process locale is ("." as the point).
//
// Qt sets the process locale from the environment, which would change what strtod and "%f" mean;
// nothing here consults it. Every function is pure and may be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Reads a number at the start of `text` as strtod does in the C locale: leading blanks (space, tab,
// line feed, vertical tab, form feed, carriage return), an optional sign, then a decimal number with
// optional "." fraction and exponent, a hexadecimal number after "0x", "inf", "infinity" or "nan"
// (letters in any case). A value too large for a double reads as an infinity, one too small as zero or
// a subnormal. Returns the number of characters consumed, 0 when no number could be read (then `value`
// is 0).
size_t ReadDoublePrefix(std::string_view text, double& value);

// True when the whole text is one number by ReadDoublePrefix (leading blanks allowed, trailing not).
// `value` receives what was read, also when the result is false (0 when nothing could be read).
bool ParseDouble(std::string_view text, double& value);

// Appends `value` as printf("%.*f", decimals, value) writes it in the C locale: "1.000000",
// "-0.500000", "inf", "-inf", "nan", "-nan". Large values take as many digits as they need (1e308
// gives 316 characters with six decimals); nothing is cut.
void AppendFixed(std::string& out, double value, int decimals = 6);

// The same as a new string.
std::string FormatFixed(double value, int decimals = 6);

}  // namespace platform
