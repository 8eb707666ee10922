// The write pass of a sort and of a split through the sort: the rows of a sorted key table fetched in
// sorted order, a window of rows at a time, each as the result's bytes (the row, then its line end) end
// to end in one buffer. A window's rows are read and placed on the run's pool while the window before it
// is written on the worker.
//
// Each row's place in the sorted order is looked up once, by its sequence number, before the first
// window. A window is then fetched in two rounds over the rows in file order, spread over the pool by
// ranges of the file: the sizes of the rows that fall in it (their places in the buffer follow), then
// the rows themselves, read through the row sources in large chunks in file order (neighbours by one
// read; a dense window reads the file once, a sparse one only around its rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/run_pool.h"
#include "engine/common/spare_shelf.h"
#include "engine/reading/tokenizer.h"
#include "operations/sort_split/pass_rows.h"
#include "operations/sort_split/sort_keys.h"
#include "operations/sort_split/sort_split.h"

class ResultWriter;

// Rows [First(), End()) of the sorted order as the result holds them.
class SortedWindow {
public:
    size_t First() const { return first_; }
    size_t End() const { return end_; }
    // The bytes of rows [from, to) (sorted positions within the window), each with its line end.
    std::string_view Bytes(size_t from, size_t to) const
    {
        return {bytes_.get() + StartOf(from), StartOf(to) - StartOf(from)};
    }
    // Appends rows [from, to) to `out` (ResultWriter::AppendRowsEndingAt); false when it fails.
    bool WriteTo(ResultWriter& out, size_t from, size_t to, std::vector<uint32_t>& scratch) const;

private:
    friend class SortedWindows;
    size_t StartOf(size_t row) const { return row == first_ ? 0 : ends_[row - first_ - 1]; }

    size_t first_ = 0;
    size_t end_ = 0;
    std::unique_ptr<char[]> bytes_;
    size_t capacity_ = 0;
    // By place in the window: the row's size while the window is measured, then where it ends.
    std::vector<uint32_t> ends_;
};

class SortedWindows {
public:
    // Writes rows [from, to) of the window (a part of it, in order); false ends the pass.
    using Write = std::function<bool(const SortedWindow& window, size_t from, size_t to)>;

    // The rows of `table` (sorted), each followed by `lineEnd` as a result writer under `rule` appends
    // it; read through `shelf`'s sources.
    SortedWindows(const SortKeyTable& table, const SortRunLimits& limits, ReaderShelf<RowSource>& shelf, RunPool& pool,
                  std::string_view lineEnd, const TokenizerRule& rule);
    ~SortedWindows();
    SortedWindows(const SortedWindows&) = delete;
    SortedWindows& operator=(const SortedWindows&) = delete;

    // Looks up every row's place in the sorted order (the table's order may be released after) and how the
    // file's last row ends. False when the pool was stopped or the last row could not be read (Failed()).
    bool Prepare();
    // Hands every row to `write` in sorted order, a part of a window at a time (so that the caller can
    // report progress and see a stop between parts). False when `write` returned false, the pool was
    // stopped or a row could not be read (Failed()).
    bool Run(const Write& write);
    // A row could not be read: the file is shorter than its index says, or a read failed.
    bool Failed() const { return failed_; }

private:
    // Starts fetching the window from sorted position `first`: the sizes of its rows, on the pool.
    void Measure(SortedWindow& window, size_t first);
    // Ends the window where its rows fill it, places them and starts their reads on the pool.
    bool Place(SortedWindow& window);
    // Waits for the reads of the window placed last.
    bool Finish();
    // Bytes the row of sequence number `row` takes in a window.
    uint32_t SizeOf(uint32_t row) const;
    // Runs `visit(row, place)` for each row of sequence numbers in range `range` of the file whose sorted
    // position lies in [first, end), on the pool; each range is one unit.
    template <typename Visit>
    void ForRanges(size_t first, size_t end, Visit visit);
    // Reads the rows of `range` that lie in the window into its bytes.
    bool ReadRange(SortedWindow& window, size_t range);

    const SortKeyTable& table_;
    const SortRunLimits& limits_;
    ReaderShelf<RowSource>& shelf_;
    RunPool& pool_;
    std::string lineEnd_;
    TokenizerRule rule_;
    // The file's last row ends inside a quote as the row walk counts them: it goes out as AppendRowEnd
    // writes it, `lastRowWritten_` (closed or rebuilt, with the line end).
    bool lastRowOpen_ = false;
    std::string lastRowWritten_;
    bool failed_ = false;
    std::vector<uint32_t> rank_;    // each row's sorted position, by sequence number
    std::vector<uint32_t> ranges_;  // the first sequence number of each range of the file, and the end
    SpareShelf<std::vector<char>> chunks_;
    SortedWindow windows_[2];
    OrderedUnits<bool> units_;  // last: the units in flight end before what they use
};
