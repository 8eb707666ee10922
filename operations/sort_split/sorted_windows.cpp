/*
 * Fetches the sorted rows for the write pass into two window buffers that take turns, using the
 * run pool. Prepare builds rank_, which holds each row's sorted position by sequence number. It
 * also cuts the sequence numbers into file ranges and settles how the last row is written. Run
 * then repeats Measure, Place and Finish for each window. Measure submits one unit per range that
 * records row sizes by place; Place waits for those units, turns sizes into end offsets, trims the
 * window to its byte limit and submits one read unit per range; Finish waits for those reads.
 */
#include "operations/sort_split/sorted_windows.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/reading/row_walker.h"
#include "engine/writing/result_writer.h"

namespace {

// Rows handed to the writer at a time: the caller looks at a stop and reports progress between them.
constexpr size_t kWriteRows = size_t{1} << 16;
// Rows of a range visited between two looks at a stop.
constexpr size_t kStopCheckRows = size_t{1} << 12;
// Rows of a range of the file at the least.
constexpr size_t kRangeRows = 256;
// A window's bytes at the most (its row ends are 32-bit).
constexpr size_t kMostWindowBytes = size_t{1} << 30;

}  // namespace

bool SortedWindow::WriteTo(ResultWriter& out, size_t from, size_t to, std::vector<uint32_t>& scratch) const
{
    // Ends are kept relative to the window's start; they are rebased to `from` so the writer gets
    // offsets into Bytes(from, to). For example, ends 60, 110, 140 with `from` at the second row
    // give base 60 and scratch 50, 80.
    const size_t base = StartOf(from);
    scratch.resize(to - from);
    for (size_t i = from; i < to; ++i) {
        scratch[i - from] = static_cast<uint32_t>(ends_[i - first_] - base);
    }
    return out.AppendRowsEndingAt(Bytes(from, to), scratch);
}

SortedWindows::SortedWindows(const SortKeyTable& table, const SortRunLimits& limits, ReaderShelf<RowSource>& shelf,
                             RunPool& pool, std::string_view lineEnd, const TokenizerRule& rule)
    : table_(table), limits_(limits), shelf_(shelf), pool_(pool), lineEnd_(lineEnd), rule_(rule), units_(pool)
{
}

SortedWindows::~SortedWindows() = default;

bool SortedWindows::Prepare()
{
    const size_t rows = table_.Rows();
    rank_.resize(rows);
    // Inverts the table's order in parallel, with each part taking an even share of sorted
    // positions. There are at most four parts per thread and one per 65,536 rows, and never fewer
    // than one. For example, 1,000,000 rows on 8 threads give min(32, 15) = 15 parts, and each
    // position is written by one part only.
    const size_t parts = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(pool_.Threads()) * 4, rows >> 16));
    if (!pool_.ForEach(parts, [&](size_t part) {
            for (size_t i = rows * part / parts, end = rows * (part + 1) / parts; i < end; ++i) {
                rank_[table_.Sequence(i)] = static_cast<uint32_t>(i);
            }
        })) {
        return false;
    }
    // One range of the file for the single thread; else several per thread, so that none is left last
    // with a long one.
    const size_t ranges = pool_.Inline()
                              ? 1
                              : std::clamp<size_t>(rows / kRangeRows, 1, static_cast<size_t>(pool_.Threads()) * 8);
    // ranges_ holds ranges + 1 boundaries; for example, 1,000 rows over 3 ranges give 0, 333, 666,
    // 1000. Each range is one unit of ForRanges and one of ReadRange.
    ranges_.resize(ranges + 1);
    for (size_t r = 0; r <= ranges; ++r) {
        ranges_[r] = static_cast<uint32_t>(rows * r / ranges);
    }
    // With no rows there is no last row to read; with no line end the last row is not examined and
    // lastRowOpen_ stays false.
    if (rows == 0 || lineEnd_.empty()) {
        return true;
    }
    // Only a row without a line end of its own, the file's last, may end inside a quoted cell.
    const SortRowLocation last = table_.PlaceOf(static_cast<uint32_t>(rows - 1));
    std::vector<char> bytes(static_cast<size_t>(last.length) + 1);
    const ReaderShelf<RowSource>::Held lease = shelf_.Take();
    // A short read means the file no longer holds the indexed bytes, so the run is marked Failed
    // rather than stopped.
    if (lease->ReadAt(last.offset, bytes.data(), static_cast<size_t>(last.length)) < last.length) {
        failed_ = true;
        return false;
    }
    lastRowOpen_ = EndsInsideQuotes(bytes.data(), bytes.data() + last.length, RowQuoteChar(rule_.quote));
    // The rebuilt last row, line end included, stands in for its raw bytes. SizeOf and ReadRange
    // both use lastRowWritten_ for it, so the measured size and the copied bytes agree.
    if (lastRowOpen_) {
        lastRowWritten_.assign(bytes.data(), static_cast<size_t>(last.length));
        AppendRowEnd(lastRowWritten_, 0, rule_, lineEnd_);
    }
    return true;
}

uint32_t SortedWindows::SizeOf(uint32_t row) const
{
    if (lastRowOpen_ && row + size_t{1} == table_.Rows()) {
        return static_cast<uint32_t>(lastRowWritten_.size());
    }
    return static_cast<uint32_t>(table_.PlaceOf(row).length) + static_cast<uint32_t>(lineEnd_.size());
}

template <typename Visit>
void SortedWindows::ForRanges(size_t first, size_t end, Visit visit)
{
    for (size_t range = 0; range + 1 < ranges_.size(); ++range) {
        // Each unit gets its own copy of `visit` and may run alongside the others. Each unit looks
        // for a stop every 4,096 rows of its range and returns false on one, which Place then
        // reports.
        units_.Submit([this, range, first, end, visit]() mutable {
            const std::stop_token stop = pool_.StopToken();
            const uint32_t from = ranges_[range];
            const uint32_t to = ranges_[range + 1];
            for (uint32_t row = from; row < to; ++row) {
                if (((row - from) % kStopCheckRows) == 0 && stop.stop_requested()) {
                    return false;
                }
                const size_t place = rank_[row];
                if (place >= first && place < end && !visit(row, place)) {
                    return false;
                }
            }
            return true;
        });
    }
}

void SortedWindows::Measure(SortedWindow& window, size_t first)
{
    // Takes at least one row and at most windowRows. Place may end the window earlier by bytes,
    // and the next window then starts at that new end.
    const size_t count = std::min(std::max<size_t>(1, limits_.windowRows), table_.Rows() - first);
    window.first_ = first;
    window.end_ = first + count;
    window.ends_.resize(count);
    ForRanges(first, first + count, [this, &window, first](uint32_t row, size_t place) {
        window.ends_[place - first] = SizeOf(row);
        return true;
    });
}

bool SortedWindows::Place(SortedWindow& window)
{
    // Drains the measuring units submitted by Measure; a stopped unit or a missing result ends the
    // pass before any byte is placed, without marking a failure.
    while (units_.Pending() > 0) {
        const std::optional<bool> done = units_.Take();
        if (!done || !*done) {
            return false;
        }
    }
    // The window ends where its bytes would pass the limit (it holds one row at least).
    const size_t limit = std::min(std::max<size_t>(1, limits_.windowBytes), kMostWindowBytes);
    size_t need = 0;
    size_t count = 0;
    // Row sizes are turned into running ends in place. For example, sizes 60, 50, 30 with a limit
    // of 100 keep only the first row, since the second would reach 110; the rest are measured
    // again for the next window. The first row is kept even when it alone passes the limit.
    for (; count < window.ends_.size(); ++count) {
        const size_t size = window.ends_[count];
        if (count != 0 && need + size > limit) {
            break;
        }
        need += size;
        window.ends_[count] = static_cast<uint32_t>(need);
    }
    window.ends_.resize(count);
    window.end_ = window.first_ + count;
    if (window.capacity_ < need || !window.bytes_) {
        // Room for any window that follows (untouched room costs no memory), so that the buffer is made
        // once and its pages are not mapped again for every window.
        window.bytes_.reset();
        // The capacity is at least the limit, so later windows reuse this buffer; only a single
        // row larger than the limit forces a new one.
        window.capacity_ = std::max<size_t>({1, need, limit});
        window.bytes_ = std::make_unique_for_overwrite<char[]>(window.capacity_);
    }
    for (size_t range = 0; range + 1 < ranges_.size(); ++range) {
        units_.Submit([this, &window, range] { return ReadRange(window, range); });
    }
    return true;
}

bool SortedWindows::ReadRange(SortedWindow& window, size_t range)
{
    // Chunk buffers pass between units through chunks_, so a unit reuses an earlier buffer instead
    // of allocating its own.
    std::vector<char> chunk = chunks_.Take().value_or(std::vector<char>());
    int64_t chunkOffset = 0;
    size_t chunkSize = 0;
    bool read = true;
    {
        const ReaderShelf<RowSource>::Held lease = shelf_.Take();
        RowSource& source = *lease;
        const size_t first = window.first_;
        const size_t end = window.end_;
        const std::stop_token stop = pool_.StopToken();
        const uint32_t from = ranges_[range];
        const uint32_t to = ranges_[range + 1];
        const uint32_t lastRow = static_cast<uint32_t>(table_.Rows() - 1);
        for (uint32_t row = from; row < to && read; ++row) {
            if (((row - from) % kStopCheckRows) == 0 && stop.stop_requested()) {
                read = false;
                break;
            }
            const size_t place = rank_[row];
            if (place < first || place >= end) {
                continue;
            }
            const SortRowLocation at = table_.PlaceOf(row);
            const auto length = static_cast<size_t>(at.length);
            // Rows come in file order, so a chunk read at one row's offset usually also covers the
            // window's next rows. A new read happens only when a row starts before the chunk or
            // ends past it, and a row longer than chunkBytes gets a chunk of its own length.
            if (chunkSize == 0 || at.offset < chunkOffset ||
                at.offset + at.length > chunkOffset + static_cast<int64_t>(chunkSize)) {
                const size_t size = std::max(limits_.chunkBytes, length);
                if (chunk.size() < size + 1) {
                    chunk.resize(size + 1);
                }
                const int64_t got = source.ReadAt(at.offset, chunk.data(), size);
                // Only this row's bytes must be present; a read that falls short near the end of
                // the file is accepted when it still covers the row.
                if (got < at.length) {
                    read = false;
                    break;
                }
                chunkOffset = at.offset;
                chunkSize = static_cast<size_t>(got);
            }
            char* out = window.bytes_.get() + window.StartOf(place);
            // The open last row goes out as Prepare rebuilt it, with its line end already
            // included, so its raw chunk bytes are not used.
            if (lastRowOpen_ && row == lastRow) {
                std::memcpy(out, lastRowWritten_.data(), lastRowWritten_.size());
                continue;
            }
            std::memcpy(out, chunk.data() + (at.offset - chunkOffset), length);
            std::memcpy(out + length, lineEnd_.data(), lineEnd_.size());
        }
    }
    // The chunk returns to the shelf whether or not the reads succeeded. failed_ is not set here;
    // Finish sets it from the unit's result.
    chunks_.Put(std::move(chunk));
    return read;
}

bool SortedWindows::Finish()
{
    while (units_.Pending() > 0) {
        const std::optional<bool> done = units_.Take();
        // A missing result ends the pass without marking a failure. A false unit counts as a
        // failure only when no stop was requested, so a stop is not reported as a read error.
        if (!done) {
            return false;
        }
        if (!*done) {
            failed_ = !pool_.StopRequested();
            return false;
        }
    }
    return true;
}

bool SortedWindows::Run(const Write& write)
{
    const size_t rows = table_.Rows();
    if (rows == 0) {
        return true;
    }
    size_t current = 0;
    // The first window is fetched in full before anything is written; each later window is fetched
    // while the one before it is written.
    Measure(windows_[0], 0);
    if (!Place(windows_[0]) || !Finish()) {
        return false;
    }
    for (;;) {
        const SortedWindow& window = windows_[current];
        SortedWindow& next = windows_[1 - current];
        // The next window is measured while the first half of this one is written, and read while the
        // second half is.
        const bool more = window.end_ < rows;
        if (more) {
            Measure(next, window.end_);
        }
        // Place(next) waits for next's measuring, so it is put off until half of this window is
        // written; after that, next's reads overlap the second half. A window of at most 65,536
        // rows is written in one call, and next is placed right after it.
        const size_t half = window.first_ + (window.end_ - window.first_) / 2;
        bool placed = !more;
        for (size_t from = window.first_; from < window.end_;) {
            const size_t to = std::min(window.end_, from + kWriteRows);
            if (!write(window, from, to)) {
                return false;
            }
            from = to;
            if (!placed && from >= half) {
                if (!Place(next)) {
                    return false;
                }
                placed = true;
            }
        }
        if (!more) {
            return true;
        }
        // Next's reads must end before it is written, and before the window just written is
        // measured again as the one after.
        if (!Finish()) {
            return false;
        }
        current = 1 - current;
    }
}
