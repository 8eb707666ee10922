// The /proc parsers behind the physical-memory total and the process's private bytes.
#include "platform/memory_status.h"

#include <gtest/gtest.h>

namespace {

// Only the MemTotal line counts, and its kB figure is scaled by 1024, so the expected total is
// 16318412 × 1024 bytes.
constexpr const char* kMeminfo = "MemTotal:       16318412 kB\n"
                                 "MemFree:         1236044 kB\n"
                                 "MemAvailable:    9387616 kB\n";

// Tab-separated status lines: private bytes come from RssAnon plus VmSwap only, so VmRSS and
// RssFile must be skipped.
constexpr const char* kStatus = "Name:\tvantrel\n"
                                "VmRSS:\t  120000 kB\n"
                                "RssAnon:\t   90000 kB\n"
                                "RssFile:\t   30000 kB\n"
                                "VmSwap:\t    1000 kB\n";

TEST(MemoryStatus, ParsesMemTotal)
{
    EXPECT_EQ(platform::ParseMemTotal(kMeminfo), 16318412ull * 1024);
    // A missing key, a non-number, a unit other than kB and empty text all give 0 instead of a
    // partial reading.
    EXPECT_EQ(platform::ParseMemTotal("MemFree: 5 kB\n"), 0u);
    EXPECT_EQ(platform::ParseMemTotal("MemTotal: lots kB\n"), 0u);
    EXPECT_EQ(platform::ParseMemTotal("MemTotal: 5 MB\n"), 0u);
    // The key must match whole: the MemTotalX line is passed over, and a final line with no
    // newline is still read.
    EXPECT_EQ(platform::ParseMemTotal("MemTotalX: 5 kB\nMemTotal: 6 kB"), 6u * 1024);
    EXPECT_EQ(platform::ParseMemTotal(""), 0u);
}

TEST(MemoryStatus, PrivateBytesAreAnonymousPlusSwap)
{
    uint64_t bytes = 0;
    ASSERT_TRUE(platform::ParsePrivateBytes(kStatus, bytes));
    EXPECT_EQ(bytes, (90000ull + 1000) * 1024);

    bytes = 7;
    // VmSwap is optional: RssAnon alone gives 4 kB, 4096 bytes, written over the earlier 7.
    ASSERT_TRUE(platform::ParsePrivateBytes("Name:\tx\nRssAnon:\t 4 kB\n", bytes));
    EXPECT_EQ(bytes, 4096u);

    bytes = 7;
    // RssAnon is required, and an unreadable VmSwap fails the whole parse; neither failure touches
    // bytes, which still holds 7 at the next check.
    EXPECT_FALSE(platform::ParsePrivateBytes("Name:\tx\nVmSwap:\t 4 kB\n", bytes));
    EXPECT_FALSE(platform::ParsePrivateBytes("RssAnon:\t 4 kB\nVmSwap:\t ? kB\n", bytes));
    EXPECT_EQ(bytes, 7u);
}

TEST(MemoryStatus, ThisMachineAndProcessAnswer)
{
    // These read the live system, so only a positive answer is checked, never an exact value.
    EXPECT_GT(platform::TotalPhysicalMemory(), 0u);
    uint64_t bytes = 0;
    ASSERT_TRUE(platform::ProcessPrivateBytes(bytes));
    EXPECT_GT(bytes, 0u);
}

}  // namespace
