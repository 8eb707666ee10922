// A date and time as days since 1899-12-30 00:00, with the one text parser and formatter of the program.
//
// The filter's date operators, the Date/Time sort keys, the dialogs that guess a column's data type and
// the update reminder all read dates through OleDateTime::ParseDateTime, so a text is a date in one
// place exactly when it is a date in the others.
//
// Texts ParseDateTime accepts (blanks at either end are ignored; letters in any case):
//   ISO date            2024-01-31, 2024/01/31, 2024.01.31   (a four-digit first number is always the year)
//   ISO date and time   2024-01-31 14:30, 2024-01-31T14:30:05, 2024-01-31 14:30:05.250
//   numeric date        3/4/2024, 3-4-24, 3.4.2024: month, day and year in the order of the user's
//                       locale (C locale: month/day/year; German: day.month.year; Swedish: year-month-day);
//                       one separator ("/", "-" or ".") used twice; month and day of one or two digits,
//                       the year of two or four
//   month names         Jan 5, 2024; January 5 2024; 5 Jan 2024; 05-Jan-24; 5. January 2024; Mon, Jan 5, 2024
//                       (English names and three-letter abbreviations, also "Sept"; a leading weekday
//                       name is allowed and not checked against the date)
//   time                h:mm, h:mm:ss, h:mm:ss.fff, each with an optional AM or PM (blank before it
//                       optional), or h AM / h PM; 0-23 hours without AM/PM, 1-12 with it (12 AM is
//                       midnight)
//   date and time       any date above, blanks, then a time
//   time alone          the time on 1899-12-30 (day 0)
// Two-digit years 00-29 mean 2000-2029 and 30-99 mean 1930-1999. Years run from 100 to 9999; the day
// must exist in its month (29 February only in leap years). Everything else is refused: a date without
// its year, a month or day out of range, time zones ("Z", "+01:00"), two dates, trailing words.
//
// The value is continuous also before 1899-12-30 (1899-12-29 06:00 is -0.75), so values compare and
// subtract as plain numbers. Every function may be called from any thread.
#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace platform {

// The order of day, month and year in a numeric date.
enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

// The order a strftime date format implies ("%m/%d/%y" month first, "%d.%m.%Y" day first,
// "%Y-%m-%d" year first); a format that names no day or month gives MonthDayYear.
DateOrder DateOrderFromFormat(std::string_view format);

// The order of the date format (D_FMT) of a named locale's LC_TIME category; "" names the locale the
// environment chooses (LC_ALL, LC_TIME, LANG). A locale the system lacks gives MonthDayYear.
DateOrder DateOrderOfLocale(const char* localeName);

// The order of the user's locale: DateOrderOfLocale(""), never the process locale. Read once, at the
// first call.
DateOrder UserDateOrder();

class OleDateTime {
public:
    // The year, month, day, hour, minute and second of a value, rounded to the nearest second.
    struct Parts {
        int year = 1899;
        int month = 12;
        int day = 30;
        int hour = 0;
        int minute = 0;
        int second = 0;
    };

    // One second in days, and half of it: two moments less than half a second apart are the same.
    static constexpr double kSecond = 1.0 / 86400.0;
    static constexpr double kHalfSecond = 0.5 / 86400.0;

    OleDateTime() = default;
    explicit OleDateTime(double days) : days_(days) {}

    // False (and `out` unchanged) when a part is out of range or the day does not exist.
    static bool FromParts(const Parts& parts, OleDateTime& out);

    // The current local date and time, to the second.
    static OleDateTime CurrentLocal();

    // Reads `text` in one of the forms listed above, numeric dates in `order`. On success the value is
    // replaced and the result is true; otherwise the value stays as it was.
    bool ParseDateTime(std::string_view text, DateOrder order);
    bool ParseDateTime(std::string_view text) { return ParseDateTime(text, UserDateOrder()); }
    // ParseDateTime for the one shape yyyy-mm-dd (the same separator, "-", "/" or ".", twice; no blanks,
    // no time), read without the general parser: a reader of many such texts tries it first. False for
    // every other text, which ParseDateTime may still read; the value is then unchanged.
    bool ParsePlainIsoDate(std::string_view text);

    // "yyyy-mm-dd hh:mm:ss"; "yyyy-mm-dd" when the time is midnight; "hh:mm:ss" on day 0. The text
    // parses back, in every locale, to the same moment to the second.
    std::string Format() const;

    Parts GetParts() const;
    double Days() const { return days_; }

    friend auto operator<=>(const OleDateTime&, const OleDateTime&) = default;

private:
    double days_ = 0;
};

}  // namespace platform
