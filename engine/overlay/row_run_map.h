// The row vector of the row and column map held as runs of consecutive identities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A sequence of row identities, position 0 first (the header strip, identity 0), stored as runs: a run
// is a stretch of positions whose identities follow one another, upwards for file rows (0, 1, 2, ...)
// and downwards for inserted rows (-1, -2, ...), the order in which the map hands them out. Activating
// the map over n rows is one run; every insertion or deletion adds at most two. So memory grows with
// the structural edits, not with the rows, and a lookup is a binary search over the runs.
//
// Positions and sizes are 64-bit (a map of 2,000,000,000 rows has one entry more than an int32 counts
// comfortably after insertions). Not thread-safe: EditOverlay's lock guards it.
class RowRunMap {
public:
    // One run: `length` positions from `start` holding first, first + step, ... where step is +1 for a
    // first identity of 0 or more and -1 for a negative one.
    struct Run {
        int64_t start = 0;
        int32_t first = 0;
        int32_t length = 0;

        int32_t Step() const { return first >= 0 ? 1 : -1; }
        int32_t IdentityAt(int64_t offset) const { return first + static_cast<int32_t>(offset) * Step(); }
        int32_t Last() const { return IdentityAt(length - 1); }
        int64_t End() const { return start + length; }
    };

    RowRunMap() = default;
    // The identity map 0, 1, ..., n.
    static RowRunMap Identity(int32_t n);
    // Any sequence, one entry per position (tests, and maps rebuilt elsewhere).
    static RowRunMap FromIdentities(const std::vector<int32_t>& identities);

    int64_t Size() const { return size_; }
    size_t size() const { return static_cast<size_t>(size_); }
    bool Empty() const { return size_ == 0; }
    void Clear();

    // The identity at `position`; 0 outside 0..Size()-1.
    int32_t At(int64_t position) const;
    // Inserts `count` positions before `index` (index equal to Size() appends) holding first, first - 1,
    // ... (a negative `first`: identities handed out by the map's counter). False, changing nothing,
    // for an index outside 0..Size(), a negative count or a non-negative `first`.
    bool InsertNew(int64_t index, int32_t count, int32_t first);
    // Removes `count` positions from `index`. False, changing nothing, for a range outside the map.
    bool Erase(int64_t index, int64_t count);

    // The runs in position order; the index of the run holding `position` (Runs().size() when outside).
    const std::vector<Run>& Runs() const { return runs_; }
    size_t RunIndexOf(int64_t position) const;
    // Bytes held by the runs (capacity counted), for the memory figures.
    size_t MemoryBytes() const { return runs_.capacity() * sizeof(Run); }
    // Every identity, one per position (small maps: tests, comparisons).
    std::vector<int32_t> ToVector() const;

    friend bool operator==(const RowRunMap& a, const RowRunMap& b);

private:
    // Splits the run holding `position` so that a run starts there; returns that run's index (runs_.size()
    // for position == Size()).
    size_t SplitAt(int64_t position);
    // Joins run i with run i + 1 when the identities continue; fixes nothing else.
    void MergeWithNext(size_t i);
    static bool Continues(const Run& a, const Run& b);

    std::vector<Run> runs_;
    int64_t size_ = 0;
};
