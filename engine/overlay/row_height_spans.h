// Row heights given to a whole range of rows at once (a border drag over many selected rows): kept as
// ranges, so a selection of two billion rows stores one entry, not one height per row.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class RowHeightSpans {
public:
    struct Span {
        int32_t first = 0;
        int32_t last = 0;
        int32_t height = 0;
        friend bool operator==(const Span&, const Span&) = default;
        int64_t Rows() const { return int64_t{last} - first + 1; }
    };

    // Rows first..last (1-based, first <= last) get `height`; earlier spans lose what overlaps.
    void Set(int32_t first, int32_t last, int32_t height);
    // The height of the span holding `row`, if any. A binary search.
    std::optional<int32_t> Find(int32_t row) const;
    // Rows first..last lose their span heights (a span reaching past them keeps the rest). Returns the
    // rows that lost one.
    int64_t Erase(int32_t first, int32_t last);
    bool Any(int32_t first, int32_t last) const;
    bool Empty() const { return spans_.empty(); }
    void Clear() { spans_.clear(); }
    // `count` rows inserted before row `at`: spans from `at` move down; a span holding `at` is cut there
    // (the new rows have no height).
    void InsertRows(int32_t at, int32_t count);
    // Rows first..first+count-1 removed: their heights go, later spans move up.
    void EraseRows(int32_t first, int32_t count);
    // The spans of at most `maxRows` rows each, one (row, height) pair per row, rows where `skip(row)` is
    // true left out: what a side-car stores of them. Longer spans last until the document closes.
    template <typename Skip>
    std::vector<std::pair<int32_t, int32_t>> AsPairs(int64_t maxRows, Skip&& skip) const
    {
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (const Span& span : spans_) {
            if (span.Rows() > maxRows) {
                continue;
            }
            for (int64_t row = span.first; row <= span.last; ++row) {
                if (!skip(static_cast<int32_t>(row))) {
                    pairs.emplace_back(static_cast<int32_t>(row), span.height);
                }
            }
        }
        return pairs;
    }
    const std::vector<Span>& Spans() const { return spans_; }

    // Spans up to this many rows are written to the side-car as pairs.
    static constexpr int64_t kMaxRowsInContext = 100000;

private:
    std::vector<Span> spans_;  // sorted, not overlapping
};
