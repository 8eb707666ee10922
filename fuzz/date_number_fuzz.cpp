// Fuzzes the date and number texts: a parsed date formats and parses back to the same second, and the
// number reader and printer agree with the C library in the C locale.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/number_text.h"
#include "platform/ole_date_time.h"

namespace {

using fuzz::Check;
using fuzz::Same;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Dates in every order of day, month and year.
    for (platform::DateOrder order :
         {platform::DateOrder::MonthDayYear, platform::DateOrder::DayMonthYear, platform::DateOrder::YearMonthDay}) {
        platform::OleDateTime value(-12345.5);
        if (!value.ParseDateTime(text, order)) {
            Check(value.Days() == -12345.5);
            continue;
        }
        Check(std::isfinite(value.Days()));
        const std::string formatted = value.Format();
        for (platform::DateOrder other : {platform::DateOrder::MonthDayYear, platform::DateOrder::DayMonthYear,
                                          platform::DateOrder::YearMonthDay}) {
            platform::OleDateTime again;
            Check(again.ParseDateTime(formatted, other));
            Check(std::fabs(again.Days() - value.Days()) <= platform::OleDateTime::kHalfSecond * 1.0001);
            Check(again.Format() == formatted);
        }
    }

    // Numbers, against strtod in the C locale (the process locale of this program stays "C").
    double value = 0;
    const size_t used = platform::ReadDoublePrefix(text, value);
    Check(used <= text.size());
    const std::string terminated = text.substr(0, std::strlen(text.c_str()));
    char* end = nullptr;
    const double expected = std::strtod(terminated.c_str(), &end);
    const size_t expectedUsed = static_cast<size_t>(end - terminated.c_str());
    Check(used == expectedUsed && Same(value, expected));
    if (used > 0) {
        Check(std::signbit(value) == std::signbit(expected));
    }
    double whole = 0;
    Check(platform::ParseDouble(text, whole) == (used > 0 && used == text.size()));

    // Printing any double with any number of decimals, against printf.
    if (size >= 9) {
        double printed = 0;
        std::memcpy(&printed, data, sizeof printed);
        const int decimals = data[8] % 20;
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, printed);
        Check(platform::FormatFixed(printed, decimals) == buffer);
    }
    return 0;
}
