// The machine's memory, the memory-limit choices offered to the user, and the watch that cancels an
// operation whose process memory exceeds the limit twice.
#pragma once

#include "platform/memory_status.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AppSettings;

namespace platform {
class Event;
}

// The physical memory and the limit choices derived from it. Built on the UI thread; its values are
// then only read.
class CMemStatus {
public:
    // Reads the physical memory of this machine.
    CMemStatus();
    // Uses the given physical memory in bytes (0: unknown, no choices).
    explicit CMemStatus(uint64_t totalPhysicalBytes);
    virtual ~CMemStatus();

    // The physical memory in GiB, rounded to two decimals; 0 when unknown.
    double GetTotalMemoryGB() const;
    // Fills `choices` (see the .cpp) and returns their number.
    int BuildMemoryLimitChoices();
    // Appends one text per choice, ascending, such as "0.25  GB" or "4  GB"; true when the list is not
    // empty afterwards.
    bool GetMemoryLimitChoiceTexts(std::vector<std::string>& texts) const;
    // The default choice's text, or the empty text when there are no choices.
    std::string GetDefaultMemoryLimitText() const;
    // The text of one limit in GiB in the form of the choice texts.
    std::string FormatChoice(double gib) const;

    // Physical memory in bytes, 0 when the query failed.
    uint64_t totalPhysical = 0;
    // Limit choices in GiB, ascending; empty when the memory is unknown or too small.
    std::vector<double> choices;
};

// A document's memory watch: how many times its running operation found the limit exceeded.
class CMemStatusMonitor : public CMemStatus {
public:
    using CMemStatus::CMemStatus;

    // Touched by the document's one operation worker (reset at its start, counted by
    // CheckMemoryLimit); atomic so that successive workers on different threads need no other order.
    std::atomic<int32_t> excessCount{0};
};

// The memory watch, run by a worker after each segment it loads or every 10,000 rows. Does nothing
// (and makes no query) when the limit text is "TBD" or "OFF" or the limit is 0 bytes, or when the
// private bytes cannot be read. When the private bytes exceed the limit it counts one excess; at the
// second excess of the same operation it sets `outOfMemoryFlag`, calls `signalCancel` (the document's
// cancel) and returns true. Returns false otherwise.
bool CheckMemoryLimit(const AppSettings& settings, CMemStatusMonitor& monitor, std::atomic<bool>& outOfMemoryFlag,
                      const std::function<void()>& signalCancel,
                      const std::function<bool(uint64_t&)>& privateBytes = platform::ProcessPrivateBytes);

// What the memory limit leaves to a run at this moment, for memory it is about to take all at once (the
// watch sees memory only after it was taken): the limit less the private bytes, 0 when they are above it.
// The largest count when the watch would not look (no limit set, or the private bytes cannot be read).
uint64_t MemoryLeftUnderLimit(const AppSettings& settings,
                              const std::function<bool(uint64_t&)>& privateBytes = platform::ProcessPrivateBytes);

// The same with the document's cancel event, which is set at the second excess (may be null).
bool CheckMemoryLimit(const AppSettings& settings, CMemStatusMonitor& monitor, std::atomic<bool>& outOfMemoryFlag,
                      platform::Event* cancelEvent,
                      const std::function<bool(uint64_t&)>& privateBytes = platform::ProcessPrivateBytes);

// The message a watching operation adds when the limit ended it.
inline constexpr const char* kMemoryLimitReachedMessage =
    "Vantrel has reached its memory usage limit as set in: Settings, Memory Usage.\n\nEither increase the limit in "
    "said Settings or add more memory to your system.";
