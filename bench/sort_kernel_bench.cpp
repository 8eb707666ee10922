// Times the sort kernel (SortEntries on a run pool) against std::stable_sort with the same comparison, on
// rows shaped like gen_ops_table's: a name of two words out of 16 (256 names, so the 8-byte prefixes tie
// in long runs), an amount and a date.
//
// Usage: sort_kernel_bench [ROWS] [--threads N]   (ROWS defaults to 11000000, N to the run's default)
// Prints, per key set, the seconds of the kernel on 1 and N threads and of std::stable_sort, each as wall
// time and as the process's CPU time (on a loaded machine the CPU time of a one-thread run is the steadier
// figure), and checks that all three give the same order.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/common/run_pool.h"
#include "operations/sort_split/sort_kernel.h"
#include "operations/sort_split/sort_keys.h"

namespace {

struct Table {
    std::vector<std::string> names;  // the 256 names
    std::vector<std::string> dates;  // the dates a row may hold
    std::vector<uint8_t> name;       // per row
    std::vector<uint16_t> date;      // per row
    std::vector<double> amount;      // per row
};

Table MakeTable(size_t rows)
{
    static const char* const kWords[] = {"alpha", "bravo", "delta", "echo",  "golf",  "hotel",  "india", "kilo",
                                         "lima",  "oscar", "papa",  "romeo", "tango", "victor", "zulu",  "north"};
    Table table;
    for (const char* first : kWords) {
        for (const char* second : kWords) {
            table.names.push_back(std::string(first) + " " + second);
        }
    }
    char text[16];
    for (unsigned y = 0; y < 25; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            for (unsigned d = 1; d <= 28; ++d) {
                std::snprintf(text, sizeof text, "20%02u-%02u-%02u", y, m, d);
                table.dates.emplace_back(text);
            }
        }
    }
    std::mt19937_64 rng(7);
    table.name.resize(rows);
    table.date.resize(rows);
    table.amount.resize(rows);
    for (size_t i = 0; i < rows; ++i) {
        const uint64_t r = rng();
        table.name[i] = static_cast<uint8_t>(r & 0xFF);
        table.date[i] = static_cast<uint16_t>((r >> 8) % table.dates.size());
        table.amount[i] = static_cast<double>((r >> 20) % 100000) + static_cast<double>((r >> 40) % 90 + 10) / 100;
    }
    return table;
}

int Sign(double x, double y)
{
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Wall and CPU seconds since it was made.
struct Timer {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();

    static double CpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    std::pair<double, double> Elapsed() const
    {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(), CpuSeconds() - cpu};
    }
};

template <typename Tie>
void Run(const char* label, const std::vector<SortEntry>& made, const Tie& tie, int32_t threads)
{
    std::vector<SortEntry> one = made;
    Timer timer;
    {
        RunPool pool(1);
        SortEntries(one, pool, tie);
    }
    const auto [oneWall, oneCpu] = timer.Elapsed();

    std::vector<SortEntry> many = made;
    timer = Timer();
    {
        RunPool pool(threads);
        SortEntries(many, pool, tie);
    }
    const auto [manyWall, manyCpu] = timer.Elapsed();

    std::vector<SortEntry> reference = made;
    timer = Timer();
    std::stable_sort(reference.begin(), reference.end(), [&tie](const SortEntry& x, const SortEntry& y) {
        if (x.prefix != y.prefix) {
            return x.prefix < y.prefix;
        }
        return tie(x.row, y.row) < 0;
    });
    const auto [referenceWall, referenceCpu] = timer.Elapsed();

    const auto same = [](const std::vector<SortEntry>& a, const std::vector<SortEntry>& b) {
        return std::equal(a.begin(), a.end(), b.begin(),
                          [](const SortEntry& x, const SortEntry& y) { return x.row == y.row; });
    };
    const bool agree = same(one, reference) && same(many, reference);
    std::printf("%s\n  wall: kernel_1 %.3f  kernel_%d %.3f  stable_sort %.3f  (kernel_1 / stable_sort %.2f, "
                "kernel_%d / stable_sort %.2f)\n  cpu:  kernel_1 %.3f  kernel_%d %.3f  stable_sort %.3f  "
                "(kernel_1 / stable_sort %.2f)\n  %s\n",
                label, oneWall, threads, manyWall, referenceWall, oneWall / referenceWall, threads,
                manyWall / referenceWall, oneCpu, threads, manyCpu, referenceCpu, oneCpu / referenceCpu,
                agree ? "same order" : "ORDER DIFFERS");
}

}  // namespace

int main(int argc, char** argv)
{
    size_t rows = 11000000;
    int32_t threads = RunThreads();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else {
            rows = std::strtoull(argv[i], nullptr, 10);
        }
    }
    const Table table = MakeTable(rows);
    std::printf("rows: %zu\nthreads: %d\n", rows, threads);

    std::vector<SortEntry> entries(rows);
    // One text key: the name.
    for (uint32_t i = 0; i < rows; ++i) {
        entries[i] = {TextSortPrefix(table.names[table.name[i]], false), i};
    }
    const auto byName = [&table](uint32_t a, uint32_t b) {
        return FoldedCompare(table.names[table.name[a]], table.names[table.name[b]]);
    };
    Run("text", entries, byName, threads);

    // Three keys: the name, the amount descending, the date as text.
    const auto byThree = [&table](uint32_t a, uint32_t b) {
        int c = FoldedCompare(table.names[table.name[a]], table.names[table.name[b]]);
        if (c == 0) {
            c = -Sign(table.amount[a], table.amount[b]);
        }
        if (c == 0) {
            c = FoldedCompare(table.dates[table.date[a]], table.dates[table.date[b]]);
        }
        return c;
    };
    Run("text, number desc, text", entries, byThree, threads);

    // One number key, descending: the amount (few ties).
    for (uint32_t i = 0; i < rows; ++i) {
        entries[i] = {DescendingSortPrefix(NumberSortPrefix(table.amount[i])), i};
    }
    const auto byAmount = [&table](uint32_t a, uint32_t b) { return -Sign(table.amount[a], table.amount[b]); };
    Run("number desc", entries, byAmount, threads);
    return 0;
}
