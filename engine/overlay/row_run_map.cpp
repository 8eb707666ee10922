// Runs of consecutive row identities: lookup, insertion and deletion.
#include "engine/overlay/row_run_map.h"

#include <algorithm>

// A single run starts at position 0 with identity 0, covering positions 0..n. A negative n gives
// an empty map.
RowRunMap RowRunMap::Identity(int32_t n)
{
    RowRunMap map;
    if (n >= 0) {
        map.runs_.push_back(Run{0, 0, n + 1});
        map.size_ = static_cast<int64_t>(n) + 1;
    }
    return map;
}

RowRunMap RowRunMap::FromIdentities(const std::vector<int32_t>& identities)
{
    RowRunMap map;
    // Each identity becomes a one-long run at the next position and extends the last run when it
    // continues it. For 0,1,2,-1,-2,7, the result is the runs {0,0,3}, {3,-1,2} and {5,7,1}.
    for (const int32_t id : identities) {
        const Run single{map.size_, id, 1};
        if (!map.runs_.empty() && Continues(map.runs_.back(), single)) {
            ++map.runs_.back().length;
        } else {
            map.runs_.push_back(single);
        }
        ++map.size_;
    }
    return map;
}

void RowRunMap::Clear()
{
    runs_.clear();
    // This also releases the vector's capacity, not just its entries.
    runs_.shrink_to_fit();
    size_ = 0;
}

bool RowRunMap::Continues(const Run& a, const Run& b)
{
    // A run's direction follows the sign of its first identity, so only runs of one sign join; the
    // header's 0 starts an upward run and joins 1, 2, ...
    if ((a.first >= 0) != (b.first >= 0)) {
        return false;
    }
    // The two runs join only when b starts at the identity one step past a's last identity, in a's
    // direction.
    return static_cast<int64_t>(a.Last()) + a.Step() == b.first;
}

size_t RowRunMap::RunIndexOf(int64_t position) const
{
    // Returning runs_.size() marks a position outside the map, and callers test for it.
    if (position < 0 || position >= size_) {
        return runs_.size();
    }
    // Runs start contiguously from 0, so the run before the first one starting beyond the position
    // holds it.
    const auto it = std::upper_bound(runs_.begin(), runs_.end(), position,
                                     [](int64_t p, const Run& run) { return p < run.start; });
    return static_cast<size_t>(it - runs_.begin()) - 1;
}

int32_t RowRunMap::At(int64_t position) const
{
    const size_t i = RunIndexOf(position);
    if (i >= runs_.size()) {
        return 0;
    }
    return runs_[i].IdentityAt(position - runs_[i].start);
}

size_t RowRunMap::SplitAt(int64_t position)
{
    // A position at the end of the map yields runs_.size(), the slot for appending.
    if (position >= size_) {
        return runs_.size();
    }
    const size_t i = RunIndexOf(position);
    Run& run = runs_[i];
    if (run.start == position) {
        return i;
    }
    // Splitting run {start 10, first 20, length 5} at 12 leaves a head of length 2 and a tail
    // starting at 12 with length 3, beginning at the identity found 2 steps into the run.
    const int64_t head = position - run.start;
    const Run tail{position, run.IdentityAt(head), static_cast<int32_t>(run.length - head)};
    run.length = static_cast<int32_t>(head);
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
    return i + 1;
}

void RowRunMap::MergeWithNext(size_t i)
{
    if (i + 1 >= runs_.size() || !Continues(runs_[i], runs_[i + 1])) {
        return;
    }
    runs_[i].length += runs_[i + 1].length;
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
}

bool RowRunMap::InsertNew(int64_t index, int32_t count, int32_t first)
{
    // Only negative first identities are accepted, and the last of the count identities must not
    // fall below INT32_MIN.
    if (index < 0 || index > size_ || count < 0 || first >= 0 || static_cast<int64_t>(first) - count + 1 < INT32_MIN) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const size_t at = SplitAt(index);
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(at), Run{index, first, count});
    for (size_t j = at + 1; j < runs_.size(); ++j) {
        runs_[j].start += count;
    }
    size_ += count;
    // The new run is merged with the run after it first, so the merge with the run before can then
    // absorb all three.
    MergeWithNext(at);
    if (at > 0) {
        MergeWithNext(at - 1);
    }
    return true;
}

bool RowRunMap::Erase(int64_t index, int64_t count)
{
    if (index < 0 || count < 0 || index + count > size_) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const size_t from = SplitAt(index);
    // The second split runs on the already split vector, so `to` indexes it correctly, and the
    // erase removes whole runs only.
    const size_t to = SplitAt(index + count);
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(from), runs_.begin() + static_cast<std::ptrdiff_t>(to));
    for (size_t j = from; j < runs_.size(); ++j) {
        runs_[j].start -= count;
    }
    size_ -= count;
    // Runs that the erase has made neighbours are rejoined when they continue each other.
    if (from > 0) {
        MergeWithNext(from - 1);
    }
    return true;
}

std::vector<int32_t> RowRunMap::ToVector() const
{
    std::vector<int32_t> out;
    out.reserve(static_cast<size_t>(size_));
    for (const Run& run : runs_) {
        for (int64_t k = 0; k < run.length; ++k) {
            out.push_back(run.IdentityAt(k));
        }
    }
    return out;
}

bool operator==(const RowRunMap& a, const RowRunMap& b)
{
    // Runs are compared field by field, so two maps with the same identities but split into
    // different runs compare unequal.
    if (a.size_ != b.size_ || a.runs_.size() != b.runs_.size()) {
        return false;
    }
    for (size_t i = 0; i < a.runs_.size(); ++i) {
        if (a.runs_[i].start != b.runs_[i].start || a.runs_[i].first != b.runs_[i].first ||
            a.runs_[i].length != b.runs_[i].length) {
            return false;
        }
    }
    return true;
}
