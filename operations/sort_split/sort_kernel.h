// The sorting core of a whole-file sort, spread over a run's pool.
//
// Rows are flat 12-byte entries: an 8-byte prefix of the first key, made so that unsigned order is key
// order, and a reference to the row (its sequence number in the key table); no string per row. The
// entries are ordered in place by a radix sort on the prefix and then the row (no second array): the
// first bytes on the calling thread until the parts are small enough, the parts then on the pool's
// threads. Runs of equal prefixes are then ordered by a second word of each row where the caller has one,
// and by a callback comparing the rows' full keys only where the words tie too, the runs spread over the
// pool. Entries equal on both end in the order of their rows (stable when they were made in row order).
// With a pool of one thread the same passes run on the calling thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

class RunPool;

// Packed to 12 bytes: the entries are most of a sort's memory.
struct __attribute__((packed, aligned(4))) SortEntry {
    uint64_t prefix = 0;
    uint32_t row = 0;
};
static_assert(sizeof(SortEntry) == 12);

// The prefix of a text key: its first 8 bytes, big-endian, shorter texts padded with zero bytes; A-Z
// folded to a-z unless `matchCase`. Texts that differ in the first 8 (folded) bytes are ordered by
// their prefixes as FoldedCompare (or a byte compare) orders them; equal prefixes need the full compare.
uint64_t TextSortPrefix(std::string_view text, bool matchCase);
// The prefix of a number (or a date's seconds): the double's bits turned so that unsigned order is
// numeric order, -0 and +0 alike.
uint64_t NumberSortPrefix(double value);
// The prefix of a descending key: the ascending prefix inverted.
inline uint64_t DescendingSortPrefix(uint64_t ascending)
{
    return ~ascending;
}

// The full-key comparison of two rows by their references, <0, 0 or >0, directions applied. Refers to
// a callable that outlives the sort (a lambda in the caller's scope); called from every pool thread at
// once, so it only reads.
class SortTieCompare {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, SortTieCompare>>>
    SortTieCompare(const F& compare)
        : object_(&compare), call_([](const void* object, uint32_t a, uint32_t b) {
              return static_cast<int>((*static_cast<const F*>(object))(a, b));
          })
    {
    }
    int operator()(uint32_t a, uint32_t b) const { return call_(object_, a, b); }

private:
    const void* object_;
    int (*call_)(const void*, uint32_t, uint32_t);
};

// A row's full keys cut into words, level by level, asked only for rows whose prefixes tie: rows whose
// words agree on every level before L either all have a word at L or none has (returns false), rows are
// ordered by their words level by level as by their full keys, and rows without a word left are equal on
// every key. Refers to a callable that outlives the sort; called from every pool thread at once, so it
// only reads.
class SortTieWord {
public:
    SortTieWord() = default;
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, SortTieWord>>>
    SortTieWord(const F& word)
        : object_(&word), call_([](const void* object, uint32_t row, size_t level, uint64_t& out) {
              return static_cast<bool>((*static_cast<const F*>(object))(row, level, out));
          })
    {
    }
    explicit operator bool() const { return call_ != nullptr; }
    bool operator()(uint32_t row, size_t level, uint64_t& out) const { return call_(object_, row, level, out); }

private:
    const void* object_ = nullptr;
    bool (*call_)(const void*, uint32_t, size_t, uint64_t&) = nullptr;
};

// Sorts `entries` by prefix, equal prefixes by `word` (when given; `tie` is then not asked) or else by
// `tie`, entries equal on
// all in the order of their rows (the file order when they were made in file order). Sorts in place; a
// spare array is taken only for a long run of equal prefixes that is out of order. False when the pool was stopped
// first (the entries are then in no particular order); what `tie` or `word` throws is rethrown.
bool SortEntries(std::vector<SortEntry>& entries, RunPool& pool, SortTieCompare tie, SortTieWord word = {});
