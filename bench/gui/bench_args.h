// What the GUI benches share: their clock, elapsed times, and whole-text numbers from the command line.
#pragma once

#include <charconv>
#include <chrono>
#include <cstring>
#include <system_error>

namespace bench_gui {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double MicrosecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// `text` whole as a number (an integer or, for a floating type, a fraction); false for anything else.
template <typename Number>
bool ReadNumber(const char* text, Number& value)
{
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

}  // namespace bench_gui
