// Row height spans: sorted, non-overlapping ranges of rows sharing one height.
#include "engine/overlay/row_height_spans.h"

#include <algorithm>

namespace {

// The first span whose last row is at or after `row`.
std::vector<RowHeightSpans::Span>::const_iterator FirstEndingAtOrAfter(const std::vector<RowHeightSpans::Span>& spans,
                                                                       int32_t row)
{
    // The spans are sorted and do not overlap, so their last rows rise in order and lower_bound on
    // `last < r` is valid. With spans 1..5 and 10..20 and row 7, this returns the 10..20 span, and
    // the caller must still check whether it starts at or before the row.
    return std::lower_bound(spans.begin(), spans.end(), row,
                            [](const RowHeightSpans::Span& s, int32_t r) { return s.last < r; });
}

}  // namespace

// The kept vector is rebuilt in order, so it stays sorted. Reserving one extra slot covers the one
// case that grows the list: a span reaching past both ends, which splits in two.
int64_t RowHeightSpans::Erase(int32_t first, int32_t last)
{
    if (first > last) {
        return 0;
    }
    int64_t erased = 0;
    std::vector<Span> kept;
    kept.reserve(spans_.size() + 1);
    for (const Span& span : spans_) {
        if (span.last < first || span.first > last) {
            kept.push_back(span);
            continue;
        }
        // This counts only the overlap. For span 1..10 with 4..6 erased, erased adds 3, and the
        // pieces 1..3 and 7..10 are kept.
        erased += int64_t{std::min(span.last, last)} - std::max(span.first, first) + 1;
        if (span.first < first) {
            kept.push_back({span.first, first - 1, span.height});
        }
        if (span.last > last) {
            kept.push_back({last + 1, span.last, span.height});
        }
    }
    spans_ = std::move(kept);
    return erased;
}

void RowHeightSpans::Set(int32_t first, int32_t last, int32_t height)
{
    if (first > last) {
        std::swap(first, last);
    }
    // Clearing the overlap first means the new span fits at the insertion point without
    // overlapping either neighbour.
    Erase(first, last);
    const auto at = FirstEndingAtOrAfter(spans_, first);
    // The offset is taken from cbegin because the helper returns a const_iterator.
    spans_.insert(spans_.begin() + (at - spans_.cbegin()), Span{first, last, height});
}

std::optional<int32_t> RowHeightSpans::Find(int32_t row) const
{
    const auto at = FirstEndingAtOrAfter(spans_, row);
    // The first span ending at or after the row holds it only if it also starts at or before it.
    if (at != spans_.end() && at->first <= row) {
        return at->height;
    }
    return std::nullopt;
}

bool RowHeightSpans::Any(int32_t first, int32_t last) const
{
    if (first > last) {
        return false;
    }
    const auto at = FirstEndingAtOrAfter(spans_, first);
    // Any span meeting first..last must be the first one ending at or after `first`, so one search
    // decides it.
    return at != spans_.end() && at->first <= last;
}

void RowHeightSpans::InsertRows(int32_t at, int32_t count)
{
    if (count <= 0) {
        return;
    }
    std::vector<Span> moved;
    moved.reserve(spans_.size() + 1);
    for (const Span& span : spans_) {
        if (span.last < at) {
            moved.push_back(span);
            continue;
        }
        // A span straddling `at` is cut there. For span 3..8 with 2 rows inserted at 5, the pieces
        // become 3..4 and 7..10. The sums are done in 64 bits before narrowing.
        if (span.first < at) {
            moved.push_back({span.first, at - 1, span.height});
            moved.push_back({static_cast<int32_t>(int64_t{at} + count),
                             static_cast<int32_t>(int64_t{span.last} + count), span.height});
            continue;
        }
        moved.push_back({static_cast<int32_t>(int64_t{span.first} + count),
                         static_cast<int32_t>(int64_t{span.last} + count), span.height});
    }
    spans_ = std::move(moved);
}

void RowHeightSpans::EraseRows(int32_t first, int32_t count)
{
    if (count <= 0) {
        return;
    }
    const int64_t last = int64_t{first} + count - 1;
    // After Erase, every span lies wholly before `first` or wholly after `last`, so only later
    // spans move. For span 2..10 with rows 4..5 erased, the pieces 2..3 and 6..10 become 2..3 and
    // 4..8 and stay separate spans.
    Erase(first, static_cast<int32_t>(last));
    for (Span& span : spans_) {
        if (span.first > last) {
            span.first = static_cast<int32_t>(span.first - int64_t{count});
            span.last = static_cast<int32_t>(span.last - int64_t{count});
        }
    }
}
