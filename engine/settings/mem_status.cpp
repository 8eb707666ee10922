// The machine's memory, the memory-limit choices offered to the user, and the memory watch.
#include "engine/settings/mem_status.h"

#include "engine/settings/app_settings.h"
#include "platform/event.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr double kGiB = 1073741824.0;

// printf("%.<decimals>f") in the C locale, whatever the process locale is.
std::string FormatFixed(double value, int decimals)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

double ReadDouble(const std::string& text)
{
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return value;
}

}  // namespace

CMemStatus::CMemStatus() : CMemStatus(platform::TotalPhysicalMemory())
{
}

CMemStatus::CMemStatus(uint64_t totalPhysicalBytes) : totalPhysical(totalPhysicalBytes)
{
    if (totalPhysical > 0) {
        BuildMemoryLimitChoices();
    }
}

CMemStatus::~CMemStatus() = default;

double CMemStatus::GetTotalMemoryGB() const
{
    const double gib = static_cast<double>(totalPhysical) / kGiB;
    // Rounded to two decimals through the text form, so 16 GiB gives 16.00 and 15.886 GiB 15.89.
    return gib > 0.0 ? ReadDouble(FormatFixed(gib, 2)) : 0.0;
}

// The total in GiB is rounded to a multiple of 0.25 (T; a whole number above 4 GiB); the step s is the
// smallest of 0.25, 0.5, 1, 2, 4 ... with T at most 8 steps; the choices are T - s, T - 2s ... while
// above 0, ascending.
int CMemStatus::BuildMemoryLimitChoices()
{
    choices.clear();
    const double total = GetTotalMemoryGB();
    if (!(total > 0.0)) {
        return 0;
    }
    int64_t hundredths = static_cast<int64_t>(ReadDouble(FormatFixed(total * 100.0, 0)));
    const int64_t remainder = hundredths % 25;
    hundredths = hundredths - remainder + (remainder > 12 ? 25 : 0);
    const double rounded = ReadDouble(FormatFixed(static_cast<double>(hundredths) / 100.0, total <= 4.0 ? 2 : 0));
    double step = 0.25;
    while (rounded > 8.0 * step) {
        step *= 2.0;
    }
    // Multiples of 0.25 are exact in binary, so the subtraction is exact.
    for (double choice = rounded - step; choice > 0.0; choice -= step) {
        choices.insert(choices.begin(), choice);
    }
    return static_cast<int>(choices.size());
}

std::string CMemStatus::FormatChoice(double gib) const
{
    // Two decimals up to 4 GiB. Larger totals show whole numbers, except when a choice has a fraction
    // (a total just above 4 GiB rounds to 4 with half steps), which whole numbers would mislabel.
    bool twoDecimals = GetTotalMemoryGB() <= 4.0;
    for (double choice : choices) {
        twoDecimals = twoDecimals || choice != std::floor(choice);
    }
    return FormatFixed(gib, twoDecimals ? 2 : 0) + "  GB";
}

bool CMemStatus::GetMemoryLimitChoiceTexts(std::vector<std::string>& texts) const
{
    for (double choice : choices) {
        texts.push_back(FormatChoice(choice));
    }
    return !texts.empty();
}

std::string CMemStatus::GetDefaultMemoryLimitText() const
{
    if (choices.empty()) {
        return {};
    }
    // Index n / 2 rounded half up; with one choice, that choice.
    size_t index = (choices.size() + 1) / 2;
    if (index >= choices.size()) {
        index = choices.size() - 1;
    }
    return FormatChoice(choices[index]);
}

namespace {

// The watch looks only when the user chose a limit.
bool LimitSet(const AppSettings& settings)
{
    return settings.MemUsageLimit != "TBD" && settings.MemUsageLimit != "OFF" && settings.MemUsageLimitBytes != 0;
}

}  // namespace

bool CheckMemoryLimit(const AppSettings& settings, CMemStatusMonitor& monitor, std::atomic<bool>& outOfMemoryFlag,
                      const std::function<void()>& signalCancel, const std::function<bool(uint64_t&)>& privateBytes)
{
    if (!LimitSet(settings)) {
        return false;
    }
    uint64_t bytes = 0;
    if (!privateBytes || !privateBytes(bytes)) {
        return false;
    }
    if (bytes <= settings.MemUsageLimitBytes) {
        return false;
    }
    // A single excess is tolerated; the second one of the same operation ends it.
    if (monitor.excessCount.fetch_add(1) + 1 < 2) {
        return false;
    }
    outOfMemoryFlag.store(true);
    if (signalCancel) {
        signalCancel();
    }
    return true;
}

bool CheckMemoryLimit(const AppSettings& settings, CMemStatusMonitor& monitor, std::atomic<bool>& outOfMemoryFlag,
                      platform::Event* cancelEvent, const std::function<bool(uint64_t&)>& privateBytes)
{
    const std::function<void()> signalCancel = [cancelEvent] {
        if (cancelEvent) {
            cancelEvent->Set();
        }
    };
    return CheckMemoryLimit(settings, monitor, outOfMemoryFlag, signalCancel, privateBytes);
}

uint64_t MemoryLeftUnderLimit(const AppSettings& settings, const std::function<bool(uint64_t&)>& privateBytes)
{
    uint64_t bytes = 0;
    if (!LimitSet(settings) || !privateBytes || !privateBytes(bytes)) {
        return std::numeric_limits<uint64_t>::max();
    }
    return bytes < settings.MemUsageLimitBytes ? settings.MemUsageLimitBytes - bytes : 0;
}
