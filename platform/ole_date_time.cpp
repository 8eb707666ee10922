// The date-time value, its parser for the forms listed in the header and its ISO formatter.
#include "platform/ole_date_time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace platform {
namespace {

// 1970-01-01 counted in days from 1899-12-30.
constexpr int64_t kUnixEpochDay = 25569;
// Bounds shared by ValidDate, which every parsed or built date passes, and by GetParts, which
// converts only this range back.
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (exact for every year used here).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Counting years from March puts the leap day at the end of the year, so the day-of-year
    // formula needs no leap test; 1970-01-01 gives era 4 and doe 135080, and 4 * 146097 + 135080 -
    // 719468 is 0.
    y -= m <= 2 ? 1 : 0;
    // Integer division truncates toward zero, so negative years are shifted first to make era a
    // floor division.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: for z = 0, doe is 135080, yoe 369, doy 306 and mp 10, giving month 1,
// day 1 and year 369 + 1600 + 1 = 1970.
void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

bool IsLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

bool ValidDate(int y, int m, int d)
{
    // The month is checked before DaysInMonth is called, so kDays is never indexed out of range.
    return y >= kMinYear && y <= kMaxYear && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A run of digits with its length; at most nine digits are read into the value, longer runs are
// reported by their length and refused by every caller.
struct Number {
    // Nine digits at most keep value below 10^9, inside an int.
    int value = 0;
    int digits = 0;
};

// Peek past the end returns '\0', which is no digit, letter or separator, so lookahead needs no
// bounds checks; Position and Restore let a parser back off and retry. The viewed text must
// outlive the cursor.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    size_t Position() const { return pos_; }
    void Restore(size_t pos) { pos_ = pos; }
    void Advance() { ++pos_; }

    // Returns the number of blanks stepped over.
    size_t SkipBlanks()
    {
        const size_t start = pos_;
        while (!AtEnd() && IsBlank(text_[pos_])) {
            ++pos_;
        }
        return pos_ - start;
    }

    bool ReadNumber(Number& n)
    {
        n = {};
        while (!AtEnd() && IsDigit(text_[pos_])) {
            // Digits past the ninth are still counted, so callers can refuse the run by its length
            // while value cannot overflow.
            if (n.digits < 9) {
                n.value = n.value * 10 + (text_[pos_] - '0');
            }
            ++n.digits;
            ++pos_;
        }
        return n.digits > 0;
    }

    // A run of ASCII letters, lower-cased; false when none stands here.
    bool ReadWord(std::string& word)
    {
        word.clear();
        while (!AtEnd() && IsLetter(text_[pos_])) {
            word += LowerAscii(text_[pos_]);
            ++pos_;
        }
        return !word.empty();
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// A full name or its exact three-letter prefix, plus "sept": "mar" and "march" give 3, while
// "marc" gives 0, which every caller refuses.
int MonthFromName(std::string_view word)
{
    static constexpr const char* kNames[12] = {"january", "february", "march",     "april",   "may",      "june",
                                               "july",    "august",   "september", "october", "november", "december"};
    for (int i = 0; i < 12; ++i) {
        const std::string_view name = kNames[i];
        if (word == name || (word.size() == 3 && name.substr(0, 3) == word)) {
            return i + 1;
        }
    }
    return word == "sept" ? 9 : 0;
}

bool IsWeekdayName(std::string_view word)
{
    static constexpr const char* kNames[7] = {"monday", "tuesday",  "wednesday", "thursday",
                                              "friday", "saturday", "sunday"};
    return std::ranges::any_of(kNames, [word](std::string_view name) {
        return word == name || (word.size() == 3 && name.substr(0, 3) == word);
    });
}

// A year of two digits is windowed into 1930-2029; four digits stand for themselves; other lengths
// give -1.
int YearFromNumber(const Number& n)
{
    // For example 29 gives 2029 and 30 gives 1930; a one-, three- or five-digit year gives -1 and
    // is refused.
    if (n.digits == 4) {
        return n.value;
    }
    if (n.digits == 2) {
        return n.value < 30 ? 2000 + n.value : 1900 + n.value;
    }
    return -1;
}

// Between the parts of a date written with a month name: blanks, at most one of , - / . and blanks;
// at least one character.
bool SkipNameSeparator(Cursor& c)
{
    // False when nothing was consumed, so "Jan5" is refused while "Jan 5", "5-Jan" and "Jan. 5"
    // pass.
    const size_t start = c.Position();
    c.SkipBlanks();
    const char ch = c.Peek();
    if (ch == ',' || ch == '-' || ch == '/' || ch == '.') {
        c.Advance();
        c.SkipBlanks();
    }
    return c.Position() > start;
}

// iso records a year written first with four digits; only then may a "T" join the time.
struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
    bool iso = false;
};

// Three numbers joined by the same separator twice, so "12/31-2020" fails at the second one. Month
// and day ranges are left to ValidDate in the caller.
bool ParseNumericDate(Cursor& c, DateOrder order, DateParts& out)
{
    Number a;
    Number b;
    Number y;
    if (!c.ReadNumber(a)) {
        return false;
    }
    const char sep = c.Peek();
    if (sep != '/' && sep != '-' && sep != '.') {
        return false;
    }
    c.Advance();
    if (!c.ReadNumber(b) || c.Peek() != sep) {
        return false;
    }
    c.Advance();
    if (!c.ReadNumber(y)) {
        return false;
    }
    Number year;
    Number month;
    Number day;
    // A four-digit first number means year-month-day whatever the order, so "2024-03-05" reads the
    // same in every locale.
    if (a.digits == 4) {
        year = a;
        month = b;
        day = y;
        out.iso = true;
    } else if (order == DateOrder::MonthDayYear) {
        month = a;
        day = b;
        year = y;
    } else if (order == DateOrder::DayMonthYear) {
        // For example, "05.03.24" with DayMonthYear gives day 5, month 3 and year 2024.
        day = a;
        month = b;
        year = y;
    } else {
        year = a;
        month = b;
        day = y;
    }
    if (month.digits > 2 || day.digits > 2) {
        return false;
    }
    out.year = YearFromNumber(year);
    out.month = month.value;
    out.day = day.value;
    return out.year >= 0;
}

// An optional weekday, then month-name day year or day month-name year: "Tue, 5 March 2024",
// "March 5, 2024" and "5-Mar-24" all pass.
bool ParseNamedDate(Cursor& c, DateParts& out)
{
    std::string word;
    const size_t start = c.Position();
    // A first word that is no weekday is given back with Restore, so it can be read again as a
    // month name.
    if (c.ReadWord(word) && IsWeekdayName(word)) {
        if (!SkipNameSeparator(c)) {
            return false;
        }
    } else {
        c.Restore(start);
    }
    Number day;
    Number year;
    int month = 0;
    if (c.ReadWord(word)) {
        month = MonthFromName(word);
        if (month == 0 || !SkipNameSeparator(c) || !c.ReadNumber(day)) {
            return false;
        }
    } else {
        if (!c.ReadNumber(day) || !SkipNameSeparator(c) || !c.ReadWord(word)) {
            return false;
        }
        month = MonthFromName(word);
        if (month == 0) {
            return false;
        }
    }
    if (day.digits > 2 || !SkipNameSeparator(c) || !c.ReadNumber(year)) {
        return false;
    }
    out.year = YearFromNumber(year);
    out.month = month;
    out.day = day.value;
    return out.year >= 0;
}

// A time of day as seconds since midnight (with a fraction when the text has one).
bool ParseTime(Cursor& c, double& seconds)
{
    Number hour;
    Number minute;
    Number second;
    double fraction = 0;
    // Hours take one or two digits, minutes and seconds exactly two; a fraction is read only after
    // the seconds.
    if (!c.ReadNumber(hour) || hour.digits > 2) {
        return false;
    }
    bool hasMinutes = false;
    if (c.Peek() == ':') {
        c.Advance();
        if (!c.ReadNumber(minute) || minute.digits != 2) {
            return false;
        }
        hasMinutes = true;
        if (c.Peek() == ':') {
            c.Advance();
            if (!c.ReadNumber(second) || second.digits != 2) {
                return false;
            }
            // A point without a digit after it is left unread, so the caller refuses the text
            // because it does not end there.
            if (c.Peek() == '.' && IsDigit(c.Peek(1))) {
                c.Advance();
                double scale = 0.1;
                while (IsDigit(c.Peek())) {
                    fraction += (c.Peek() - '0') * scale;
                    scale /= 10;
                    c.Advance();
                }
            }
        }
    }
    // AM or PM, directly or after blanks; a word that is neither is left for the caller to refuse.
    const size_t beforeSuffix = c.Position();
    // Backing off to before the blanks leaves any other word for the caller, which then fails its
    // end check: "10:00 xyz" is refused.
    c.SkipBlanks();
    std::string word;
    int suffix = 0;  // 1 AM, 2 PM
    if (c.ReadWord(word) && (word == "am" || word == "pm")) {
        suffix = word == "am" ? 1 : 2;
    } else {
        c.Restore(beforeSuffix);
    }
    // A bare hour is a time only with a suffix: "7 pm" is accepted, "7" is not.
    if (!hasMinutes && suffix == 0) {
        return false;
    }
    int h = hour.value;
    if (suffix != 0) {
        if (h < 1 || h > 12) {
            return false;
        }
        // 12 am gives 0, 12 pm gives 12, 1 pm gives 13.
        h = h % 12 + (suffix == 2 ? 12 : 0);
    } else if (h > 23) {
        return false;
    }
    if (minute.value > 59 || second.value > 59) {
        return false;
    }
    // "1:30:15.5 pm" gives 13 * 3600 + 30 * 60 + 15 + 0.5 = 48615.5.
    seconds = h * 3600.0 + minute.value * 60.0 + second.value + fraction;
    return true;
}

}  // namespace

// Only the first day, month and year conversions count: "%d.%m.%Y" gives DayMonthYear, "%Y/%m/%d"
// YearMonthDay, and a format lacking a day or month, such as "%x", MonthDayYear.
DateOrder DateOrderFromFormat(std::string_view format)
{
    size_t dayPos = std::string_view::npos;
    size_t monthPos = std::string_view::npos;
    size_t yearPos = std::string_view::npos;
    for (size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        size_t j = i + 1;
        // Flags and modifiers of glibc conversions: %-d, %Ey, %Od.
        while (j < format.size() && (format[j] == '-' || format[j] == '_' || format[j] == '0' || format[j] == '^' ||
                                     format[j] == '#' || format[j] == 'E' || format[j] == 'O')) {
            ++j;
        }
        if (j >= format.size()) {
            break;
        }
        const char conv = format[j];
        // "%%" is a literal percent, skipped so that "%%d" is not taken as a day.
        if (conv == '%') {
            i = j;
            continue;
        }
        if (conv == 'D') {  // %m/%d/%y
            return DateOrder::MonthDayYear;
        }
        if (conv == 'F') {  // %Y-%m-%d
            return DateOrder::YearMonthDay;
        }
        if ((conv == 'd' || conv == 'e') && dayPos == std::string_view::npos) {
            dayPos = i;
        } else if ((conv == 'm' || conv == 'b' || conv == 'B' || conv == 'h') && monthPos == std::string_view::npos) {
            monthPos = i;
        } else if ((conv == 'y' || conv == 'Y' || conv == 'C' || conv == 'G') && yearPos == std::string_view::npos) {
            yearPos = i;
        }
        i = j;
    }
    if (dayPos == std::string_view::npos || monthPos == std::string_view::npos) {
        return DateOrder::MonthDayYear;
    }
    // Year comes first only when it precedes both day and month; otherwise day before month
    // decides.
    if (yearPos != std::string_view::npos && yearPos < dayPos && yearPos < monthPos) {
        return DateOrder::YearMonthDay;
    }
    return dayPos < monthPos ? DateOrder::DayMonthYear : DateOrder::MonthDayYear;
}

DateOrder DateOrderOfLocale(const char* localeName)
{
    locale_t loc = newlocale(LC_TIME_MASK, localeName, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) {
        return DateOrder::MonthDayYear;
    }
    const char* format = nl_langinfo_l(D_FMT, loc);
    const DateOrder result = format != nullptr ? DateOrderFromFormat(format) : DateOrder::MonthDayYear;
    // The format text belongs to loc, so it is read fully before the locale is freed.
    freelocale(loc);
    return result;
}

DateOrder UserDateOrder()
{
    // Computed once per process; "" takes the locale named by the environment, and later changes
    // to it are not seen.
    static const DateOrder order = DateOrderOfLocale("");
    return order;
}

// out is changed only on success. 2000-01-01 12:00:00 gives 10957 + 25569 = 36526 days plus 43200
// / 86400, so 36526.5.
bool OleDateTime::FromParts(const Parts& parts, OleDateTime& out)
{
    if (!ValidDate(parts.year, parts.month, parts.day) || parts.hour < 0 || parts.hour > 23 || parts.minute < 0 ||
        parts.minute > 59 || parts.second < 0 || parts.second > 59) {
        return false;
    }
    const int64_t day = DaysFromCivil(parts.year, parts.month, parts.day) + kUnixEpochDay;
    const int64_t secondOfDay = parts.hour * 3600 + parts.minute * 60 + parts.second;
    out.days_ = static_cast<double>(day) + static_cast<double>(secondOfDay) / 86400.0;
    return true;
}

OleDateTime OleDateTime::CurrentLocal()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Parts parts;
    parts.year = local.tm_year + 1900;
    parts.month = local.tm_mon + 1;
    parts.day = local.tm_mday;
    parts.hour = local.tm_hour;
    parts.minute = local.tm_min;
    parts.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
    OleDateTime result;
    FromParts(parts, result);
    return result;
}

// days_ is written only on success. The trimmed text is tried as a time alone, then as a numeric
// date, then as a named date, each optionally followed by a time.
bool OleDateTime::ParseDateTime(std::string_view text, DateOrder order)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return false;
    }
    double seconds = 0;
    {
        Cursor c(text);
        // A time alone is kept as a fraction of day 0 (1899-12-30): "14:30" gives 52200 / 86400.
        if (ParseTime(c, seconds) && c.AtEnd()) {
            days_ = seconds / 86400.0;
            return true;
        }
    }
    DateParts date;
    Cursor c(text);
    if (!ParseNumericDate(c, order, date)) {
        // The numeric attempt may have moved the cursor and set iso, so both are reset before the
        // named form is tried.
        c.Restore(0);
        date = {};
        if (!ParseNamedDate(c, date)) {
            return false;
        }
    }
    if (!ValidDate(date.year, date.month, date.day)) {
        return false;
    }
    seconds = 0;
    if (!c.AtEnd()) {
        // An ISO date takes its time after a "T" as well as after blanks.
        const bool isoT = date.iso && (c.Peek() == 'T' || c.Peek() == 't') && IsDigit(c.Peek(1));
        // "2024-03-05T14:30" is accepted; "03/05/2024T14:30" is not, since that date is not iso.
        if (isoT) {
            c.Advance();
        } else if (c.SkipBlanks() == 0) {
            return false;
        }
        if (!ParseTime(c, seconds) || !c.AtEnd()) {
            return false;
        }
    }
    const int64_t day = DaysFromCivil(date.year, date.month, date.day) + kUnixEpochDay;
    days_ = static_cast<double>(day) + seconds / 86400.0;
    return true;
}

// Exactly ten characters with the same separator at 4 and 7, no blanks and no time; days_ is
// written only on success.
bool OleDateTime::ParsePlainIsoDate(std::string_view text)
{
    if (text.size() != 10) {
        return false;
    }
    const char sep = text[4];
    if ((sep != '-' && sep != '/' && sep != '.') || text[7] != sep) {
        return false;
    }
    // The digits at 0-3, 5-6 and 8-9 as one number yyyymmdd.
    static constexpr size_t kDigitsAt[] = {0, 1, 2, 3, 5, 6, 8, 9};
    int value = 0;
    for (const size_t at : kDigitsAt) {
        // A character below '0' wraps to a large unsigned value, so the single > 9 test refuses
        // every non-digit.
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[at]) - '0');
        if (digit > 9) {
            return false;
        }
        value = value * 10 + static_cast<int>(digit);
    }
    // "2024-03-05" gives value 20240305, so year 2024, month 3, day 5; eight digits stay inside an
    // int.
    const int year = value / 10000;
    const int month = value / 100 % 100;
    const int day = value % 100;
    if (!ValidDate(year, month, day)) {
        return false;
    }
    days_ = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDay);
    return true;
}

OleDateTime::Parts OleDateTime::GetParts() const
{
    Parts parts;
    // Outside years 100 to 9999 (and for NaN) the parts stay those of day 0.
    static const double kFirst = static_cast<double>(DaysFromCivil(kMinYear, 1, 1) + kUnixEpochDay);
    // kEnd lies kHalfSecond before the start of year 10000, so values that the rounding below
    // could carry into year 10000 are kept out.
    static const double kEnd = static_cast<double>(DaysFromCivil(kMaxYear + 1, 1, 1) + kUnixEpochDay) - kHalfSecond;
    if (!(days_ >= kFirst && days_ < kEnd)) {
        return parts;
    }
    // Rounded to the nearest second: 36526.5 gives total 3155889600, day 36526 and second 43200,
    // that is 12:00:00.
    const int64_t total = std::llround(days_ * 86400.0);
    int64_t day = total / 86400;
    int64_t second = total % 86400;
    // Division truncates toward zero, so before day 0 the remainder is negative: total -1 becomes
    // day -1 and second 86399, that is 1899-12-29 23:59:59.
    if (second < 0) {
        second += 86400;
        --day;
    }
    CivilFromDays(day - kUnixEpochDay, parts.year, parts.month, parts.day);
    parts.hour = static_cast<int>(second / 3600);
    parts.minute = static_cast<int>(second / 60 % 60);
    parts.second = static_cast<int>(second % 60);
    return parts;
}

std::string OleDateTime::Format() const
{
    const Parts p = GetParts();
    char buffer[32];
    const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
    // Day 0 is where ParseDateTime puts a time alone, so a value parsed from "14:30" prints
    // "14:30:00"; midnight prints the date alone.
    if (p.year == 1899 && p.month == 12 && p.day == 30) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    } else if (midnight) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", p.year, p.month, p.day);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second);
    }
    return buffer;
}

}  // namespace platform
