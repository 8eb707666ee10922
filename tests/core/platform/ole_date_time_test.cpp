// The date-time parser's accepted and refused forms, the locale order and the formatter's round trip.
#include "platform/ole_date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <locale.h>
#include <random>

#include "tests/core/locale_guard.h"

namespace {

using platform::DateOrder;
using platform::OleDateTime;

// Short aliases keep each table row on one line.
constexpr DateOrder MDY = DateOrder::MonthDayYear;
constexpr DateOrder DMY = DateOrder::DayMonthYear;
constexpr DateOrder YMD = DateOrder::YearMonthDay;

struct ParseCase {
    const char* text;
    DateOrder order;
    const char* expected;  // Format() of the result; nullptr when the text must be refused
};

// ISO forms read the same in every order, while slash, dash and dot numeric forms follow the row's
// order. Two-digit years pivot: 00 to 29 become 20xx and 30 to 99 become 19xx, so 29 gives 2029
// and 30 gives 1930. Fractions of a second are dropped by Format, as the .250 row shows. Refused
// rows include a 31 read as a month, a 12-hour time outside 1 to 12, single-digit seconds, time
// zone suffixes, years below 100, and number-like texts such as "1e5" and "3.000000".
const ParseCase kParseCases[] = {
    // ISO, in every order
    {"2024-01-31", MDY, "2024-01-31"},
    {"2024-01-31", DMY, "2024-01-31"},
    {"2024/1/5", DMY, "2024-01-05"},
    {"2024.01.31", YMD, "2024-01-31"},
    {" 2024-01-31 14:30 ", MDY, "2024-01-31 14:30:00"},
    {"2024-01-31T14:30:05", DMY, "2024-01-31 14:30:05"},
    {"2024-01-31t14:30", MDY, "2024-01-31 14:30:00"},
    {"2024-01-31 14:30:05.250", MDY, "2024-01-31 14:30:05"},
    {"2024-01-31\t23:59:59", MDY, "2024-01-31 23:59:59"},
    // numeric dates in the locale's order
    {"3/4/2024", MDY, "2024-03-04"},
    {"3/4/2024", DMY, "2024-04-03"},
    {"3-4-24", MDY, "2024-03-04"},
    {"31.01.2024", DMY, "2024-01-31"},
    {"31.01.2024 08:15", DMY, "2024-01-31 08:15:00"},
    {"24-01-31", YMD, "2024-01-31"},
    {"1/2/30", MDY, "1930-01-02"},
    {"1/2/29", MDY, "2029-01-02"},
    {"1/2/99", MDY, "1999-01-02"},
    {"1/2/00", MDY, "2000-01-02"},
    {"12/31/1999 11:59:59 PM", MDY, "1999-12-31 23:59:59"},
    // month names
    {"Jan 5, 2024", MDY, "2024-01-05"},
    {"Jan 5, 2024", DMY, "2024-01-05"},
    {"January 5 2024", MDY, "2024-01-05"},
    {"5 Jan 2024", MDY, "2024-01-05"},
    {"05-Jan-24", DMY, "2024-01-05"},
    {"5. January 2024", DMY, "2024-01-05"},
    {"Mon, Jan 5, 2024", MDY, "2024-01-05"},
    {"Friday 5 January 2024", MDY, "2024-01-05"},
    {"sept 9 2024", MDY, "2024-09-09"},
    {"SEP 9 2024", MDY, "2024-09-09"},
    {"5 Jan 2024 3:04 PM", MDY, "2024-01-05 15:04:00"},
    {"Dec 31, 1999 11:59:59 pm", MDY, "1999-12-31 23:59:59"},
    // times alone fall on day 0
    {"14:30", MDY, "14:30:00"},
    {"2:30 PM", MDY, "14:30:00"},
    {"2:30PM", MDY, "14:30:00"},
    {"12:00 AM", MDY, "00:00:00"},
    {"12:00 PM", MDY, "12:00:00"},
    {"3 PM", MDY, "15:00:00"},
    {"3am", MDY, "03:00:00"},
    {"0:00", MDY, "00:00:00"},
    // calendar limits
    {"2024-02-29", MDY, "2024-02-29"},
    {"2000-02-29", MDY, "2000-02-29"},
    {"0100-01-01", MDY, "0100-01-01"},
    {"9999-12-31 23:59:59", MDY, "9999-12-31 23:59:59"},
    // refused
    {"", MDY, nullptr},
    {"   ", MDY, nullptr},
    {"abc", MDY, nullptr},
    {"12", MDY, nullptr},
    {"12.5", DMY, nullptr},
    {"2024", MDY, nullptr},
    {"1/2", MDY, nullptr},
    {"Jan 5", MDY, nullptr},
    {"31.01.2024", MDY, nullptr},
    {"3/4/2024", YMD, nullptr},
    {"3/4/123", MDY, nullptr},
    {"1-2/2024", MDY, nullptr},
    {"1/2/2024/5", MDY, nullptr},
    {"2024-13-01", MDY, nullptr},
    {"2024-00-10", MDY, nullptr},
    {"2023-02-29", MDY, nullptr},
    {"1900-02-29", MDY, nullptr},
    {"0099-12-31", MDY, nullptr},
    {"2024-01-31Z", MDY, nullptr},
    {"2024-01-31T14:30Z", MDY, nullptr},
    {"2024-01-31 14:30 +01:00", MDY, nullptr},
    {"2024-01-31 14", MDY, nullptr},
    {"2024-01-3114:30", MDY, nullptr},
    {"2024-01-31 2024-02-01", MDY, nullptr},
    {"Jan 5 2024 foo", MDY, nullptr},
    {"Foo 5 2024", MDY, nullptr},
    {"5 Janu 2024", MDY, nullptr},
    {"1/2/2024T10:00", MDY, nullptr},
    {"24:00", MDY, nullptr},
    {"12:60", MDY, nullptr},
    {"14:30:5", MDY, nullptr},
    {"13:00 PM", MDY, nullptr},
    {"0:30 AM", MDY, nullptr},
    {"T14:30", MDY, nullptr},
    {"1e5", MDY, nullptr},
    {"3.000000", MDY, nullptr},
};

// Both the default-locale test and the German one run this table, so every row must parse
// identically regardless of the process locale; the order always comes from the row.
void RunParseTable()
{
    for (const ParseCase& c : kParseCases) {
        // The odd starting value shows whether a refused parse wrote anything: failure must leave
        // Days() at -4242.
        OleDateTime value(-4242.0);
        const bool ok = value.ParseDateTime(c.text, c.order);
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok) << "[" << c.text << "] gave " << value.Format();
            EXPECT_EQ(value.Days(), -4242.0) << c.text;  // left as it was
        } else {
            EXPECT_TRUE(ok) << "[" << c.text << "]";
            EXPECT_EQ(value.Format(), c.expected) << "[" << c.text << "]";
        }
    }
}

TEST(OleDateTime, ParseTable)
{
    RunParseTable();
}

TEST(OleDateTime, ParseTableUnderGermanProcessLocale)
{
    // English month names and point separators in the table must still be read while the process
    // locale is German.
    test_support::ProcessLocaleGuard guard;
    if (!guard.UseGerman()) {
        GTEST_SKIP() << "no German locale on this system";
    }
    RunParseTable();
}

TEST(OleDateTime, KnownValues)
{
    // Days counts from midnight of day 0, and the fraction is the time of day, so 18:00 adds 0.75.
    // Below zero the time still adds forward: day -1 at 06:00 is -1 + 0.25 = -0.75.
    const struct {
        const char* text;
        double days;
    } cases[] = {
        {"1899-12-30", 0},     {"1899-12-31", 1},
        {"1900-01-01", 2},     {"1899-12-29 06:00", -0.75},  // continuous before day 0
        {"2024-01-31", 45322}, {"2024-01-31 18:00", 45322.75},
        {"06:00", 0.25},       {"0100-01-01", -657434},
    };
    for (const auto& c : cases) {
        OleDateTime value;
        ASSERT_TRUE(value.ParseDateTime(c.text, MDY)) << c.text;
        EXPECT_DOUBLE_EQ(value.Days(), c.days) << c.text;
    }
    OleDateTime fromParts;
    // FromParts takes year, month, day, hour, minute and second, and refuses what the calendar
    // lacks: a February 29 in a non-leap year, or hour 24.
    ASSERT_TRUE(OleDateTime::FromParts({2024, 1, 31, 18, 0, 0}, fromParts));
    EXPECT_DOUBLE_EQ(fromParts.Days(), 45322.75);
    EXPECT_FALSE(OleDateTime::FromParts({2023, 2, 29, 0, 0, 0}, fromParts));
    EXPECT_FALSE(OleDateTime::FromParts({2024, 1, 1, 24, 0, 0}, fromParts));
    // Values order by their day count.
    EXPECT_LT(OleDateTime(1.0), OleDateTime(2.0));
}

// The plain ISO reading agrees with the general parser in every order: it reads exactly the texts of its
// shape that the parser reads, to the same value, and leaves the value alone otherwise. Texts of ten
// characters drawn from digits, the separators and a few others cover the shape's edges.
TEST(OleDateTime, PlainIsoDateAgreesWithTheParser)
{
    // For each order, the general parser and the plain ISO reader start from the same -1.5
    // sentinel so a refusal that writes anything shows up.
    const auto check = [](const std::string& text) {
        for (const DateOrder order : {MDY, DMY, YMD}) {
            OleDateTime general(-1.5);
            const bool parsed = general.ParseDateTime(text, order);
            OleDateTime plain(-1.5);
            const bool read = plain.ParsePlainIsoDate(text);
            // The shape is ten characters of digits and separators with one separator kind at
            // positions 4 and 7 and none elsewhere: four year digits, two month digits, two day
            // digits.
            const bool shape = text.size() == 10 && text.find_first_not_of("0123456789-/.") == std::string::npos &&
                               (text[4] == '-' || text[4] == '/' || text[4] == '.') && text[7] == text[4] &&
                               text.find_first_of("-/.", 0) == 4 && text.find_first_of("-/.", 5) == 7 &&
                               text.find_first_of("-/.", 8) == std::string::npos;
            // The plain reader accepts only what the general parser accepts and has this shape, so
            // "2024-1-31", padded text and a time suffix must be refused by it even though the
            // general parser may take them.
            EXPECT_EQ(read, parsed && shape) << "[" << text << "]";
            // On refusal the plain value must still hold the sentinel.
            EXPECT_EQ(plain.Days(), read ? general.Days() : -1.5) << "[" << text << "]";
        }
    };
    for (const char* text : {"2024-01-31", "2024/02/29", "2023.02.29", "1899-12-30", "0100-01-01", "0099-12-31",
                             "9999-12-31", "2024-1-31", "2024-01-31 ", " 2024-01-31", "2024-01-31T00:00", "2024-00-10",
                             "2024-13-10", "2024-12-32", "2024-01/31", "31.01.2024", "", "2024-01-3a"}) {
        check(text);
    }
    std::mt19937 rng(11);
    // Digits appear twice to weight them; space, T, a and colon make near misses of the shape.
    const std::string alphabet = "0123456789-/.0123456789 Ta:";
    std::string text(10, '0');
    for (int i = 0; i < 200000; ++i) {
        for (char& c : text) {
            c = alphabet[rng() % alphabet.size()];
        }
        if (i % 2 == 0) {  // half of them of the shape, to reach the calendar checks
            text[4] = text[7] = "-/."[rng() % 3];
            for (const size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
                // Month tens are drawn from 0 to 1 and day tens from 0 to 3, so shaped texts are
                // near valid and reach the month and day-of-month checks, including month 00 and
                // day 00.
                text[at] = static_cast<char>('0' + rng() % (at == 5 ? 2 : at == 8 ? 4 : 10));
            }
        }
        check(text);
    }
}

TEST(OleDateTime, FormatRoundTrip)
{
    std::mt19937_64 rng(99);
    // Whole seconds from the start of day -657434, the earliest value KnownValues reads, through
    // the last second of day 2958465.
    std::uniform_int_distribution<int64_t> seconds(-657434LL * 86400, 2958465LL * 86400 + 86399);
    for (int i = 0; i < 20000; ++i) {
        // Dividing by 86400 seldom gives an exact double, hence the 1e-9 tolerance below instead
        // of equality.
        const OleDateTime original(static_cast<double>(seconds(rng)) / 86400.0);
        const std::string text = original.Format();
        for (const DateOrder order : {MDY, DMY, YMD}) {
            OleDateTime back;
            // Format's output must parse back under all three orders, so it has to be the
            // order-free ISO form.
            ASSERT_TRUE(back.ParseDateTime(text, order)) << text;
            ASSERT_LT(std::fabs(back.Days() - original.Days()), 1e-9) << text;
        }
    }
    // A value between seconds comes back to the nearest second.
    const OleDateTime between(45322.75 + 0.4 / 86400.0);
    OleDateTime back;
    ASSERT_TRUE(back.ParseDateTime(between.Format(), MDY));
    EXPECT_LT(std::fabs(back.Days() - between.Days()), OleDateTime::kHalfSecond);
    // Day 0 prints as a time alone even at midnight, a midnight on any other day prints as a date
    // alone, and other values print both.
    EXPECT_EQ(OleDateTime(0).Format(), "00:00:00");
    EXPECT_EQ(OleDateTime(45322.5).Format(), "2024-01-31 12:00:00");
    EXPECT_EQ(OleDateTime(45322.0).Format(), "2024-01-31");
    const OleDateTime now = OleDateTime::CurrentLocal();
    // With no order given, ParseDateTime uses its default, and the current local time must still
    // round trip.
    ASSERT_TRUE(back.ParseDateTime(now.Format()));
    EXPECT_LT(std::fabs(back.Days() - now.Days()), 1e-9);
}

// Each row gives a strftime-style format and the order its day, month and year fields imply: %D
// and %F expand to month-first and year-first forms, flags such as %- are passed over, non-ASCII
// bytes between fields are skipped, and an empty format falls back to month first. "%%d" is a
// literal percent followed by d, not a day field.
TEST(OleDateTime, OrderFromLocaleFormat)
{
    const struct {
        const char* format;
        DateOrder order;
    } cases[] = {
        {"%m/%d/%y", MDY}, {"%d.%m.%Y", DMY}, {"%Y-%m-%d", YMD},   {"%d/%m/%Y", DMY},
        {"%D", MDY},       {"%F", YMD},       {"%e. %B %Y", DMY},  {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d", YMD},
        {"", MDY},         {"%%d %m", MDY},   {"%-d.%-m.%Y", DMY}, {"%b %d, %Y", MDY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::DateOrderFromFormat(c.format), c.order) << c.format;
    }
    // The C locale's own format gives month first; a locale the system lacks falls back to it.
    EXPECT_EQ(platform::DateOrderOfLocale("C"), MDY);
    // A locale name the system cannot load yields the C locale's month-first order.
    EXPECT_EQ(platform::DateOrderOfLocale("xx_NOPE.UTF-8"), MDY);
    // The German locale is opened only to learn whether it exists and is freed at once;
    // DateOrderOfLocale then looks it up by name.
    locale_t german = newlocale(LC_TIME_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (german == static_cast<locale_t>(nullptr)) {
        GTEST_SKIP() << "no German locale on this system";
    }
    freelocale(german);
    EXPECT_EQ(platform::DateOrderOfLocale("de_DE.UTF-8"), DMY);
}

}  // namespace
