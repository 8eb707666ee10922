#include "operations/sort_split/sort_kernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/common/byte_words.h"
#include "engine/common/run_pool.h"

namespace {

// Entries per chunk of a radix pass at the least: smaller chunks cost more in counts than they save.
constexpr size_t kMinChunk = size_t{1} << 15;
// A run of equal prefixes at least this long is sorted by blocks on the pool; shorter ones on one thread.
constexpr size_t kMinSplitRun = size_t{1} << 16;

using Entries = std::vector<SortEntry>;
using Counts = std::array<size_t, 256>;

inline size_t DigitOf(uint64_t prefix, int shift)
{
    return static_cast<size_t>((prefix >> shift) & 0xFF);
}

// [begin, end) of part `i` of `parts` equal parts of `n`.
inline std::pair<size_t, size_t> PartOf(size_t n, size_t parts, size_t i)
{
    return {n * i / parts, n * (i + 1) / parts};
}

// The key the radix sort orders by: the prefix, then the row. Levels 0-7 are the prefix's bytes from the
// top, 8-11 the row's; rows are unique, so the order is complete and the sort needs not be stable.
constexpr int kLevels = 12;

inline size_t ByteAt(const SortEntry& entry, int level)
{
    return level < 8 ? DigitOf(entry.prefix, 56 - 8 * level)
                     : static_cast<size_t>((entry.row >> (88 - 8 * level)) & 0xFF);
}

inline bool KeyLess(const SortEntry& x, const SortEntry& y)
{
    return x.prefix != y.prefix ? x.prefix < y.prefix : x.row < y.row;
}

// Parts at most this long are sorted by comparison instead of a further radix level.
constexpr size_t kSmallPart = 128;

using Levels = std::array<bool, kLevels>;  // the levels whose byte is not the same in every entry

// Orders [a, a + n) in place by the byte of `level` (one swap cycle per misplaced entry) and gives where
// each byte's entries begin (bounds[256] = n).
void Partition(SortEntry* a, size_t n, int level, std::array<size_t, 257>& bounds)
{
    Counts counts{};
    for (size_t i = 0; i < n; ++i) {
        ++counts[ByteAt(a[i], level)];
    }
    std::array<size_t, 256> next{};
    std::array<size_t, 256> end{};
    size_t at = 0;
    for (size_t d = 0; d < 256; ++d) {
        bounds[d] = at;
        next[d] = at;
        at += counts[d];
        end[d] = at;
    }
    bounds[256] = n;
    for (size_t d = 0; d < 256; ++d) {
        while (next[d] < end[d]) {
            SortEntry entry = a[next[d]];
            size_t digit = ByteAt(entry, level);
            while (digit != d) {
                std::swap(entry, a[next[digit]++]);
                digit = ByteAt(entry, level);
            }
            a[next[d]++] = entry;
        }
    }
}

inline int NextLevel(int level, const Levels& varies)
{
    while (level < kLevels && !varies[static_cast<size_t>(level)]) {
        ++level;
    }
    return level;
}

// Sorts [a, a + n), whose entries agree on every level before `level`, on the calling thread.
void SortPart(SortEntry* a, size_t n, int level, const Levels& varies)
{
    level = NextLevel(level, varies);
    if (n <= kSmallPart || level == kLevels) {
        std::sort(a, a + n, KeyLess);
        return;
    }
    std::array<size_t, 257> bounds{};
    Partition(a, n, level, bounds);
    for (size_t d = 0; d < 256; ++d) {
        if (bounds[d + 1] - bounds[d] > 1) {
            SortPart(a + bounds[d], bounds[d + 1] - bounds[d], level + 1, varies);
        }
    }
}

// The radix sort of the entries on (prefix, row), in place: parts larger than a thread's share are split
// by one level at a time (the first on the calling thread, then the large parts side by side), and the
// parts are then sorted each on one thread.
bool RadixSort(Entries& entries, RunPool& pool)
{
    const size_t n = entries.size();
    const size_t chunks = std::max<size_t>(1, std::min(static_cast<size_t>(pool.Threads()) * 2, n / kMinChunk));
    // Every level's byte in one read, to skip the levels that are the same everywhere.
    std::vector<std::array<uint8_t, kLevels>> seen(chunks);
    std::vector<Levels> differs(chunks);
    if (!pool.ForEach(chunks, [&](size_t c) {
            const auto [begin, end] = PartOf(n, chunks, c);
            Levels& varies = differs[c];
            varies.fill(false);
            for (int level = 0; level < kLevels; ++level) {
                seen[c][static_cast<size_t>(level)] = static_cast<uint8_t>(ByteAt(entries[begin], level));
            }
            for (size_t i = begin; i < end; ++i) {
                for (int level = 0; level < kLevels; ++level) {
                    varies[static_cast<size_t>(level)] |= ByteAt(entries[i], level) !=
                                                          seen[c][static_cast<size_t>(level)];
                }
            }
        })) {
        return false;
    }
    Levels varies{};
    for (size_t c = 0; c < chunks; ++c) {
        for (size_t level = 0; level < varies.size(); ++level) {
            varies[level] = varies[level] || differs[c][level] || seen[c][level] != seen[0][level];
        }
    }

    struct Part {
        size_t begin;
        size_t size;
        int level;
    };
    std::vector<Part> parts{{0, n, 0}};
    const size_t share = std::max(kMinChunk, n / (static_cast<size_t>(pool.Threads()) * 4));
    for (bool split = pool.Threads() > 1; split;) {
        std::vector<Part> large;
        std::vector<Part> rest;
        for (Part part : parts) {
            part.level = NextLevel(part.level, varies);
            (part.size > share && part.level < kLevels ? large : rest).push_back(part);
        }
        split = !large.empty();
        std::vector<std::array<size_t, 257>> bounds(large.size());
        if (!pool.ForEach(large.size(), [&](size_t p) {
                Partition(entries.data() + large[p].begin, large[p].size, large[p].level, bounds[p]);
            })) {
            return false;
        }
        for (size_t p = 0; p < large.size(); ++p) {
            for (size_t d = 0; d < 256; ++d) {
                const size_t size = bounds[p][d + 1] - bounds[p][d];
                if (size > 1) {
                    rest.push_back({large[p].begin + bounds[p][d], size, large[p].level + 1});
                }
            }
        }
        parts.swap(rest);
    }
    // The largest first, so that no thread is left with a large part at the end.
    std::sort(parts.begin(), parts.end(), [](const Part& x, const Part& y) { return x.size > y.size; });
    return pool.ForEach(parts.size(), [&](size_t p) {
        SortPart(entries.data() + parts[p].begin, parts[p].size, parts[p].level, varies);
    });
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

// Puts the prefix the entries of one run share back in place of their words.
void Restore(Entries& entries, size_t begin, size_t end, uint64_t prefix)
{
    for (size_t i = begin; i < end; ++i) {
        entries[i].prefix = prefix;
    }
}

// Gives the entries of [first, last) their words of the first level from `level` on where they do not all
// agree, and that level; false when they agree on every level (equal on every key).
bool UseWords(Entries& entries, size_t first, size_t last, size_t& level, const SortTieWord& word)
{
    for (;; ++level) {
        uint64_t head = 0;
        if (!word(entries[first].row, level, head)) {
            return false;
        }
        entries[first].prefix = head;
        bool same = true;
        for (size_t i = first + 1; i < last; ++i) {
            uint64_t next = 0;
            word(entries[i].row, level, next);
            entries[i].prefix = next;
            same = same && next == head;
        }
        if (!same) {
            return true;
        }
    }
}

// Calls visit(begin, end) for every run of two or more equal prefixes in [first, last).
template <typename Visit>
void ForEachRun(const Entries& entries, size_t first, size_t last, const Visit& visit)
{
    for (size_t at = first; at < last;) {
        size_t end = at + 1;
        while (end < last && entries[end].prefix == entries[at].prefix) {
            ++end;
        }
        if (end - at > 1) {
            visit(at, end);
        }
        at = end;
    }
}

// Orders [first, last), rows that agree on every level before `level` and stand in row order, by their
// words from `level` on, on the calling thread (a list of runs left to order, not recursion: long keys
// may take many levels). Leaves words in the prefixes.
void SortByWords(Entries& entries, size_t first, size_t last, size_t level, const SortTieWord& word)
{
    struct Run {
        size_t first;
        size_t last;
        size_t level;
    };
    std::vector<Run> runs{{first, last, level}};
    while (!runs.empty()) {
        Run run = runs.back();
        runs.pop_back();
        if (!UseWords(entries, run.first, run.last, run.level, word)) {
            continue;
        }
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(run.first),
                  entries.begin() + static_cast<std::ptrdiff_t>(run.last), KeyLess);
        ForEachRun(entries, run.first, run.last, [&](size_t begin, size_t end) {
            runs.push_back({begin, end, run.level + 1});
        });
    }
}

// Orders [begin, end) of `entries` (one run, its words in place) stably: by blocks on the pool, then
// merged pairwise through a spare array of the run's size, round by round. A run already in order takes
// no spare.
bool SortRunOnPool(Entries& entries, size_t begin, size_t end, RunPool& pool, const SortTieCompare& tie)
{
    const RunLess less{tie};
    const auto runBegin = entries.begin() + static_cast<std::ptrdiff_t>(begin);
    const size_t n = end - begin;
    size_t blocks = 1;
    while (blocks < static_cast<size_t>(pool.Threads()) * 2 && n / (blocks * 2) >= kMinChunk) {
        blocks *= 2;
    }
    std::vector<size_t> bounds(blocks + 1);
    for (size_t b = 0; b <= blocks; ++b) {
        bounds[b] = n * b / blocks;
    }
    std::vector<char> ordered(blocks, 0);
    if (!pool.ForEach(blocks, [&](size_t b) {
            const auto first = runBegin + static_cast<std::ptrdiff_t>(bounds[b]);
            const auto last = runBegin + static_cast<std::ptrdiff_t>(bounds[b + 1]);
            ordered[b] = std::is_sorted(first, last, less) ? 1 : 0;
        })) {
        return false;
    }
    bool inOrder = std::all_of(ordered.begin(), ordered.end(), [](char o) { return o != 0; });
    for (size_t b = 1; inOrder && b < blocks; ++b) {
        const auto at = runBegin + static_cast<std::ptrdiff_t>(bounds[b]);
        inOrder = !less(*at, *(at - 1));
    }
    if (inOrder) {
        return true;
    }
    if (!pool.ForEach(blocks, [&](size_t b) {
            if (ordered[b] == 0) {
                std::stable_sort(runBegin + static_cast<std::ptrdiff_t>(bounds[b]),
                                 runBegin + static_cast<std::ptrdiff_t>(bounds[b + 1]), less);
            }
        })) {
        return false;
    }
    Entries spare(n);
    SortEntry* from = &*runBegin;
    SortEntry* to = spare.data();
    for (size_t width = 1; width < blocks; width *= 2) {
        const size_t pairs = (blocks + 2 * width - 1) / (2 * width);
        if (!pool.ForEach(pairs, [&](size_t p) {
                const size_t lo = bounds[p * 2 * width];
                const size_t mid = bounds[std::min(blocks, p * 2 * width + width)];
                const size_t hi = bounds[std::min(blocks, p * 2 * width + 2 * width)];
                // Halves already in order (rows equal on every key, the common case) are only copied.
                if (mid == lo || mid == hi || !less(from[mid], from[mid - 1])) {
                    std::copy(from + lo, from + hi, to + lo);
                } else {
                    std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, less);
                }
            })) {
            return false;
        }
        std::swap(from, to);
    }
    if (from != &*runBegin) {
        std::copy(from, from + n, runBegin);
    }
    return true;
}

// Orders every run of equal prefixes by `tie`: the runs are found and the short ones sorted by parts of
// the array on the pool; the long ones are then sorted one after the other, each spread over the pool.
bool SortTies(Entries& entries, RunPool& pool, const SortTieCompare& tie, const SortTieWord& word)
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
                } else if (last - first > 1 && word) {
                    const uint64_t prefix = entries[first].prefix;
                    SortByWords(entries, first, last, 0, word);
                    Restore(entries, first, last, prefix);
                } else if (last - first > 1) {
                    const auto runBegin = entries.begin() + static_cast<std::ptrdiff_t>(first);
                    const auto runEnd = entries.begin() + static_cast<std::ptrdiff_t>(last);
                    // Rows equal on every key are in their order already: one linear check spares the sort.
                    if (!std::is_sorted(runBegin, runEnd, less)) {
                        std::stable_sort(runBegin, runEnd, less);
                    }
                }
                first = last;
            }
        })) {
        return false;
    }
    // Found in no particular order; each is sorted on its own.
    const auto byRow = [](uint32_t, uint32_t) { return 0; };
    for (const auto& [begin, end] : longRuns) {
        if (!word) {
            if (!SortRunOnPool(entries, begin, end, pool, tie)) {
                return false;
            }
            continue;
        }
        // The first level that tells the rows apart sorted over the pool (stably, so by row within equal
        // words), the runs it leaves side by side.
        const uint64_t prefix = entries[begin].prefix;
        size_t level = 0;
        if (UseWords(entries, begin, end, level, word)) {
            if (!SortRunOnPool(entries, begin, end, pool, byRow)) {
                return false;
            }
            std::vector<std::pair<size_t, size_t>> runs;
            ForEachRun(entries, begin, end, [&](size_t first, size_t last) { runs.emplace_back(first, last); });
            if (!pool.ForEach(runs.size(), [&](size_t r) {
                    SortByWords(entries, runs[r].first, runs[r].second, level + 1, word);
                })) {
                return false;
            }
        }
        Restore(entries, begin, end, prefix);
    }
    return !pool.StopRequested();
}

}  // namespace

uint64_t TextSortPrefix(std::string_view text, bool matchCase)
{
    // The first 8 bytes in one word, the first byte lowest, zero bytes after a short text.
    uint64_t bytes = 0;
    if (!text.empty()) {
        std::memcpy(&bytes, text.data(), std::min<size_t>(8, text.size()));
    }
    if (!matchCase) {
        bytes = FoldAsciiUpper(bytes);
    }
    if constexpr (std::endian::native == std::endian::little) {
        bytes = __builtin_bswap64(bytes);
    }
    return bytes;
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
    return RadixSort(entries, pool) && SortTies(entries, pool, tie, word);
}
