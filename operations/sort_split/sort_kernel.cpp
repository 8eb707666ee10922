#include "operations/sort_split/sort_kernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <utility>

#include "engine/common/run_pool.h"

namespace {

// Entries per chunk of a radix pass at the least: smaller chunks cost more in counts than they save.
constexpr size_t kMinChunk = size_t{1} << 15;
// A run of equal prefixes at least this long is sorted by blocks on the pool; shorter ones on one thread.
constexpr size_t kMinSplitRun = size_t{1} << 16;

using Entries = std::vector<SortEntry>;
using Counts = std::array<size_t, 256>;

inline unsigned char Fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline size_t DigitOf(uint64_t prefix, int shift)
{
    return static_cast<size_t>((prefix >> shift) & 0xFF);
}

// [begin, end) of part `i` of `parts` equal parts of `n`.
inline std::pair<size_t, size_t> PartOf(size_t n, size_t parts, size_t i)
{
    return {n * i / parts, n * (i + 1) / parts};
}

// The stable radix sort of the entries on their prefixes, one pass per byte that is not the same in
// every entry, each pass counted and scattered by chunks on the pool.
bool RadixSort(Entries& entries, Entries& spare, RunPool& pool)
{
    const size_t n = entries.size();
    const size_t chunks = std::max<size_t>(1, std::min(static_cast<size_t>(pool.Threads()) * 2, n / kMinChunk));
    // Every byte's counts in one read, to skip the bytes that are the same everywhere.
    std::vector<std::array<Counts, 8>> all(chunks);
    if (!pool.ForEach(chunks, [&](size_t c) {
            auto& counts = all[c];
            for (Counts& byte : counts) {
                byte.fill(0);
            }
            const auto [begin, end] = PartOf(n, chunks, c);
            for (size_t i = begin; i < end; ++i) {
                const uint64_t prefix = entries[i].prefix;
                for (int b = 0; b < 8; ++b) {
                    ++counts[static_cast<size_t>(b)][DigitOf(prefix, b * 8)];
                }
            }
        })) {
        return false;
    }
    std::vector<int> shifts;
    for (int b = 0; b < 8; ++b) {
        size_t first = 0;
        for (size_t c = 0; c < chunks; ++c) {
            first += all[c][static_cast<size_t>(b)][DigitOf(entries.front().prefix, b * 8)];
        }
        if (first != n) {
            shifts.push_back(b * 8);
        }
    }

    std::vector<Counts> counts(chunks);
    for (size_t pass = 0; pass < shifts.size(); ++pass) {
        const int shift = shifts[pass];
        if (pass == 0) {
            for (size_t c = 0; c < chunks; ++c) {
                counts[c] = all[c][static_cast<size_t>(shift / 8)];
            }
        } else if (!pool.ForEach(chunks, [&](size_t c) {
                       counts[c].fill(0);
                       const auto [begin, end] = PartOf(n, chunks, c);
                       for (size_t i = begin; i < end; ++i) {
                           ++counts[c][DigitOf(entries[i].prefix, shift)];
                       }
                   })) {
            return false;
        }
        // Where each chunk's entries of each digit go: digits in order, chunks in order within a digit,
        // so that the pass is stable.
        size_t at = 0;
        for (size_t d = 0; d < 256; ++d) {
            for (size_t c = 0; c < chunks; ++c) {
                const size_t count = counts[c][d];
                counts[c][d] = at;
                at += count;
            }
        }
        if (!pool.ForEach(chunks, [&](size_t c) {
                Counts& next = counts[c];
                const auto [begin, end] = PartOf(n, chunks, c);
                for (size_t i = begin; i < end; ++i) {
                    spare[next[DigitOf(entries[i].prefix, shift)]++] = entries[i];
                }
            })) {
            return false;
        }
        entries.swap(spare);
    }
    return true;
}

// The order of two entries of one run: by their prefixes (the second words while a run is sorted by
// them, all alike otherwise), then by the full keys.
struct RunLess {
    const SortTieCompare& tie;
    bool operator()(const SortEntry& x, const SortEntry& y) const
    {
        return x.prefix != y.prefix ? x.prefix < y.prefix : tie(x.row, y.row) < 0;
    }
};

// Gives the entries of one run their second words in place of the prefix they share (nothing without
// words); Restore puts the prefix back.
void UseWords(Entries& entries, size_t begin, size_t end, const SortTieWord& word)
{
    if (word) {
        for (size_t i = begin; i < end; ++i) {
            entries[i].prefix = word(entries[i].row);
        }
    }
}
void Restore(Entries& entries, size_t begin, size_t end, uint64_t prefix, const SortTieWord& word)
{
    if (word) {
        for (size_t i = begin; i < end; ++i) {
            entries[i].prefix = prefix;
        }
    }
}

// Orders [begin, end) of `entries` (one run, its words in place) stably: by blocks on the pool, then
// merged pairwise through `spare` (the same size as `entries`) round by round.
bool SortRunOnPool(Entries& entries, Entries& spare, size_t begin, size_t end, RunPool& pool, const SortTieCompare& tie)
{
    const RunLess less{tie};
    const size_t n = end - begin;
    size_t blocks = 1;
    while (blocks < static_cast<size_t>(pool.Threads()) * 2 && n / (blocks * 2) >= kMinChunk) {
        blocks *= 2;
    }
    std::vector<size_t> bounds(blocks + 1);
    for (size_t b = 0; b <= blocks; ++b) {
        bounds[b] = begin + n * b / blocks;
    }
    if (!pool.ForEach(blocks, [&](size_t b) {
            const auto first = entries.begin() + static_cast<std::ptrdiff_t>(bounds[b]);
            const auto last = entries.begin() + static_cast<std::ptrdiff_t>(bounds[b + 1]);
            if (!std::is_sorted(first, last, less)) {
                std::stable_sort(first, last, less);
            }
        })) {
        return false;
    }
    Entries* from = &entries;
    Entries* to = &spare;
    for (size_t width = 1; width < blocks; width *= 2) {
        const size_t pairs = (blocks + 2 * width - 1) / (2 * width);
        if (!pool.ForEach(pairs, [&](size_t p) {
                const size_t lo = bounds[p * 2 * width];
                const size_t mid = bounds[std::min(blocks, p * 2 * width + width)];
                const size_t hi = bounds[std::min(blocks, p * 2 * width + 2 * width)];
                const auto source = from->begin();
                const auto target = to->begin() + static_cast<std::ptrdiff_t>(lo);
                const auto l = static_cast<std::ptrdiff_t>(lo);
                const auto m = static_cast<std::ptrdiff_t>(mid);
                const auto h = static_cast<std::ptrdiff_t>(hi);
                // Halves already in order (rows equal on every key, the common case) are only copied.
                if (mid == lo || mid == hi || !less(source[m], source[m - 1])) {
                    std::copy(source + l, source + h, target);
                } else {
                    std::merge(source + l, source + m, source + m, source + h, target, less);
                }
            })) {
            return false;
        }
        std::swap(from, to);
    }
    if (from != &entries) {
        std::copy(spare.begin() + static_cast<std::ptrdiff_t>(begin), spare.begin() + static_cast<std::ptrdiff_t>(end),
                  entries.begin() + static_cast<std::ptrdiff_t>(begin));
    }
    return true;
}

// Orders every run of equal prefixes by `tie`: the runs are found and the short ones sorted by parts of
// the array on the pool; the long ones are then sorted one after the other, each spread over the pool.
bool SortTies(Entries& entries, Entries& spare, RunPool& pool, const SortTieCompare& tie, const SortTieWord& word)
{
    const size_t n = entries.size();
    const RunLess less{tie};
    const size_t parts = std::max<size_t>(1, std::min(static_cast<size_t>(pool.Threads()) * 8, n / kMinChunk));
    // Each part holds the runs that start in it, so that no two threads touch one run.
    std::vector<size_t> starts(parts + 1, n);
    starts[0] = 0;
    for (size_t part = 1; part < parts; ++part) {
        size_t at = std::max(PartOf(n, parts, part).first, starts[part - 1]);
        while (at < n && entries[at].prefix == entries[at - 1].prefix) {
            ++at;
        }
        starts[part] = at;
    }
    std::mutex longLock;
    std::vector<std::pair<size_t, size_t>> longRuns;
    if (!pool.ForEach(parts, [&](size_t part) {
            const size_t begin = starts[part];
            const size_t end = starts[part + 1];
            const std::stop_token stop = pool.StopToken();
            for (size_t first = begin; first < end && !stop.stop_requested();) {
                size_t last = first + 1;
                while (last < end && entries[last].prefix == entries[first].prefix) {
                    ++last;
                }
                if (last - first >= kMinSplitRun && pool.Threads() > 1) {
                    std::lock_guard<std::mutex> guard(longLock);
                    longRuns.emplace_back(first, last);
                } else if (last - first > 1) {
                    const uint64_t prefix = entries[first].prefix;
                    UseWords(entries, first, last, word);
                    const auto runBegin = entries.begin() + static_cast<std::ptrdiff_t>(first);
                    const auto runEnd = entries.begin() + static_cast<std::ptrdiff_t>(last);
                    // Rows equal on every key are in their order already: one linear check spares the sort.
                    if (!std::is_sorted(runBegin, runEnd, less)) {
                        std::stable_sort(runBegin, runEnd, less);
                    }
                    Restore(entries, first, last, prefix, word);
                }
                first = last;
            }
        })) {
        return false;
    }
    // Found in no particular order; each is sorted on its own.
    for (const auto& [begin, end] : longRuns) {
        const uint64_t prefix = entries[begin].prefix;
        UseWords(entries, begin, end, word);
        if (!SortRunOnPool(entries, spare, begin, end, pool, tie)) {
            return false;
        }
        Restore(entries, begin, end, prefix, word);
    }
    return !pool.StopRequested();
}

}  // namespace

uint64_t TextSortPrefix(std::string_view text, bool matchCase)
{
    uint64_t prefix = 0;
    const size_t n = std::min<size_t>(8, text.size());
    for (size_t i = 0; i < 8; ++i) {
        const auto c = i < n ? static_cast<unsigned char>(text[i]) : static_cast<unsigned char>(0);
        prefix = (prefix << 8) | (matchCase ? c : Fold(c));
    }
    return prefix;
}

uint64_t NumberSortPrefix(double value)
{
    if (value == 0) {
        value = 0;
    }
    const auto bits = std::bit_cast<uint64_t>(value);
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

bool SortEntries(std::vector<SortEntry>& entries, RunPool& pool, SortTieCompare tie, SortTieWord word)
{
    if (entries.size() < 2) {
        return !pool.StopRequested();
    }
    Entries spare(entries.size());
    return RadixSort(entries, spare, pool) && SortTies(entries, spare, pool, tie, word);
}
