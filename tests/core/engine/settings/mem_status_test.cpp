// Memory-limit choices for typical machine sizes, and the watch that tolerates one excess and cancels
// at the second.
#include "engine/settings/mem_status.h"

#include "engine/settings/app_settings.h"
#include "platform/event.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <string_view>

namespace {

// 2^30 bytes; the limit texts are read in units of this size.
constexpr uint64_t kGiB = 1073741824ull;

struct ChoiceCase {
    double totalGiB;
    double totalShown;
    std::vector<std::string> texts;
    std::string defaultText;
};

// In every row, the choices are the multiples of one step below the rounded total, and the default
// is the choice nearest five eighths of it. For example, 16 GiB offers 2..14 in steps of 2 with a
// default of 10, and 6 GiB offers 1..5 with a default of 4. Totals of 0.25 GiB or less offer
// nothing.
TEST(MemStatus, ChoiceTable)
{
    const ChoiceCase cases[] = {
        {2, 2.00, {"0.25  GB", "0.50  GB", "0.75  GB", "1.00  GB", "1.25  GB", "1.50  GB", "1.75  GB"}, "1.25  GB"},
        {4, 4.00, {"0.50  GB", "1.00  GB", "1.50  GB", "2.00  GB", "2.50  GB", "3.00  GB", "3.50  GB"}, "2.50  GB"},
        {6, 6.00, {"1  GB", "2  GB", "3  GB", "4  GB", "5  GB"}, "4  GB"},
        {7.9, 7.90, {"1  GB", "2  GB", "3  GB", "4  GB", "5  GB", "6  GB", "7  GB"}, "5  GB"},
        {8, 8.00, {"1  GB", "2  GB", "3  GB", "4  GB", "5  GB", "6  GB", "7  GB"}, "5  GB"},
        {12, 12.00, {"2  GB", "4  GB", "6  GB", "8  GB", "10  GB"}, "8  GB"},
        {16, 16.00, {"2  GB", "4  GB", "6  GB", "8  GB", "10  GB", "12  GB", "14  GB"}, "10  GB"},
        {32, 32.00, {"4  GB", "8  GB", "12  GB", "16  GB", "20  GB", "24  GB", "28  GB"}, "20  GB"},
        {64, 64.00, {"8  GB", "16  GB", "24  GB", "32  GB", "40  GB", "48  GB", "56  GB"}, "40  GB"},
        {0.5, 0.50, {"0.25  GB"}, "0.25  GB"},
        {0.25, 0.25, {}, ""},
        {0.1, 0.10, {}, ""},
        // A machine reporting a little under its nominal size rounds to it.
        {15.886, 15.89, {"2  GB", "4  GB", "6  GB", "8  GB", "10  GB", "12  GB", "14  GB"}, "10  GB"},
        // 3.80 rounds to the quarter 3.75, stepped by halves.
        {3.8, 3.80, {"0.25  GB", "0.75  GB", "1.25  GB", "1.75  GB", "2.25  GB", "2.75  GB", "3.25  GB"}, "2.25  GB"},
        // Just above 4 GiB the total rounds to 4 with half steps: the texts keep their decimals.
        {4.05, 4.05, {"0.50  GB", "1.00  GB", "1.50  GB", "2.00  GB", "2.50  GB", "3.00  GB", "3.50  GB"}, "2.50  GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.totalGiB);
        // The byte count is truncated from the product, so 15.886 GiB arrives a few bytes short;
        // the shown total is still rounded to two decimals (15.89).
        const CMemStatus status(static_cast<uint64_t>(c.totalGiB * static_cast<double>(kGiB)));
        EXPECT_DOUBLE_EQ(status.GetTotalMemoryGB(), c.totalShown);
        std::vector<std::string> texts;
        EXPECT_EQ(status.GetMemoryLimitChoiceTexts(texts), !c.texts.empty());
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(status.GetDefaultMemoryLimitText(), c.defaultText);
        // The choices member holds one entry for each text, so texts and choices stay in step.
        EXPECT_EQ(status.choices.size(), c.texts.size());
    }
}

TEST(MemStatus, UnknownMemoryGivesNoChoices)
{
    // A total of 0 stands for memory that could not be read: no choices are built and the default
    // text is empty.
    CMemStatus status(0);
    EXPECT_EQ(status.GetTotalMemoryGB(), 0.0);
    EXPECT_EQ(status.BuildMemoryLimitChoices(), 0);
    std::vector<std::string> texts{"kept"};
    EXPECT_TRUE(status.GetMemoryLimitChoiceTexts(texts));  // the list was not empty before
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_EQ(status.GetDefaultMemoryLimitText(), "");
}

TEST(MemStatus, TextsIgnoreTheProcessLocale)
{
    // The numeric locale is saved so that it can be put back before the expectation, whichever
    // locale the switch picks.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    const CMemStatus status(2 * kGiB);
    const std::string text = status.GetDefaultMemoryLimitText();
    // Restored before the check, so a failure does not leave the process in a decimal-comma
    // locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "1.25  GB");
}

TEST(MemStatus, DefaultChoiceParsesIntoTheLimit)
{
    const CMemStatus status(16 * kGiB);
    AppSettings settings;
    settings.SetMemoryUsageLimit(status.GetDefaultMemoryLimitText());
    // The default text parses back to exactly 10 GiB, so the choice texts and SetMemoryUsageLimit
    // agree on their units.
    EXPECT_EQ(settings.MemUsageLimitBytes, 10 * kGiB);
}

// Sets a 1 GB limit on a 16 GiB monitor and counts cancel calls and queries. The query always
// succeeds and reports privateBytes.
struct Watch {
    AppSettings settings;
    CMemStatusMonitor monitor{16 * kGiB};
    std::atomic<bool> outOfMemory{false};
    int cancels = 0;
    int queries = 0;
    uint64_t privateBytes = 0;

    Watch() { settings.SetMemoryUsageLimit("1.00  GB"); }
    // CheckMemoryLimit returns true only on the call that cancels the operation.
    bool Check()
    {
        return CheckMemoryLimit(
            settings, monitor, outOfMemory, [this] { ++cancels; },
            [this](uint64_t& bytes) {
                ++queries;
                bytes = privateBytes;
                return true;
            });
    }
};

TEST(MemStatus, OneExcessToleratedSecondCancels)
{
    Watch w;
    w.privateBytes = 2 * kGiB;
    // The first reading above the limit only raises excessCount to 1; no cancel is made and the
    // flag stays clear.
    EXPECT_FALSE(w.Check());
    EXPECT_EQ(w.monitor.excessCount, 1);
    EXPECT_FALSE(w.outOfMemory);

    // Memory falls below the limit: nothing happens.
    w.privateBytes = kGiB;  // equal is not above
    EXPECT_FALSE(w.Check());
    EXPECT_EQ(w.monitor.excessCount, 1);
    EXPECT_EQ(w.cancels, 0);

    // A second excess later in the same operation ends it.
    w.privateBytes = kGiB + 1;
    // excessCount was not cleared when memory fell back, so this is the second excess: the cancel
    // runs and outOfMemory is set.
    EXPECT_TRUE(w.Check());
    EXPECT_TRUE(w.outOfMemory);
    EXPECT_EQ(w.cancels, 1);

    // A new operation starts from zero.
    w.monitor.excessCount = 0;
    w.outOfMemory = false;
    // privateBytes is still over the limit, but with the count at zero this is a first excess
    // again and is tolerated.
    EXPECT_FALSE(w.Check());
    EXPECT_FALSE(w.outOfMemory);
}

TEST(MemStatus, SecondExcessSetsTheCancelEvent)
{
    AppSettings settings;
    settings.SetMemoryUsageLimit("1.00  GB");
    CMemStatusMonitor monitor(8 * kGiB);
    std::atomic<bool> flag{false};
    platform::Event cancel(true);
    const auto over = [](uint64_t& bytes) {
        bytes = 3 * kGiB;
        return true;
    };
    EXPECT_FALSE(CheckMemoryLimit(settings, monitor, flag, &cancel, over));
    EXPECT_FALSE(cancel.IsSet());
    // On the cancelling call the given event is set as well as the flag.
    EXPECT_TRUE(CheckMemoryLimit(settings, monitor, flag, &cancel, over));
    EXPECT_TRUE(cancel.IsSet());
    EXPECT_TRUE(flag);
    // Without an event the flag alone reports it.
    std::atomic<bool> flag2{false};
    // The monitor's count is already past one from the calls above, so this single call cancels
    // immediately, with no event given.
    EXPECT_TRUE(CheckMemoryLimit(settings, monitor, flag2, static_cast<platform::Event*>(nullptr), over));
    EXPECT_TRUE(flag2);
}

TEST(MemStatus, NoQueryWhenTheWatchIsOff)
{
    // The texts "TBD" and "OFF" turn the watch off whatever the byte count says, so even a 1-byte
    // limit triggers no query.
    for (const char* limit : {"TBD", "OFF"}) {
        Watch w;
        w.settings.MemUsageLimit = limit;
        w.settings.MemUsageLimitBytes = 1;
        w.privateBytes = 100 * kGiB;
        EXPECT_FALSE(w.Check());
        EXPECT_FALSE(w.Check());
        EXPECT_EQ(w.queries, 0) << limit;
        EXPECT_EQ(w.cancels, 0);
    }
    Watch zero;
    // A text without a number gives a byte count of 0, which also turns the watch off.
    zero.settings.SetMemoryUsageLimit("no number");
    zero.privateBytes = 100 * kGiB;
    EXPECT_FALSE(zero.Check());
    EXPECT_FALSE(zero.Check());
    EXPECT_EQ(zero.queries, 0);
}

TEST(MemStatus, FailedQueryDoesNothing)
{
    Watch w;
    std::atomic<bool> flag{false};
    int cancels = 0;
    for (int i = 0; i < 3; ++i) {
        // A query that fails leaves the count at zero and never cancels, however often it is
        // repeated.
        EXPECT_FALSE(CheckMemoryLimit(
            w.settings, w.monitor, flag, [&] { ++cancels; }, [](uint64_t&) { return false; }));
    }
    EXPECT_EQ(w.monitor.excessCount, 0);
    EXPECT_EQ(cancels, 0);
}

// What the limit leaves for memory taken at once: the limit less the private bytes, none once they are
// above it, and no bound where the watch would not look.
TEST(MemStatus, MemoryLeftUnderTheLimit)
{
    constexpr uint64_t kNoBound = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* limit;
        uint64_t privateBytes;
        bool readable;
        uint64_t left;
    };
    const Case cases[] = {
        {"1.00  GB", kGiB / 4, true, 3 * kGiB / 4},
        {"1.00  GB", kGiB, true, 0},
        {"1.00  GB", 2 * kGiB, true, 0},
        {"1.00  GB", kGiB / 4, false, kNoBound},
        {"OFF", 2 * kGiB, true, kNoBound},
        {"TBD", 2 * kGiB, true, kNoBound},
        {"no number", 2 * kGiB, true, kNoBound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.limit) + " " + std::to_string(c.privateBytes) + (c.readable ? "" : " unread"));
        AppSettings settings;
        if (std::string_view(c.limit) == "TBD") {
            settings.MemUsageLimit = "TBD";  // the record's own start, with its byte count of 1 GB
        } else {
            settings.SetMemoryUsageLimit(c.limit);
        }
        EXPECT_EQ(MemoryLeftUnderLimit(settings,
                                       [&c](uint64_t& bytes) {
                                           bytes = c.privateBytes;
                                           return c.readable;
                                       }),
                  c.left);
    }
}

TEST(MemStatus, RealQueryBelowAHugeLimit)
{
    AppSettings settings;
    // With no query function the call takes its own reading; under a limit of a million GB that
    // reading is never an excess.
    settings.SetMemoryUsageLimit("1000000  GB");
    CMemStatusMonitor monitor(8 * kGiB);
    std::atomic<bool> flag{false};
    EXPECT_FALSE(CheckMemoryLimit(settings, monitor, flag, [] {}));
    EXPECT_EQ(monitor.excessCount, 0);
}

}  // namespace
