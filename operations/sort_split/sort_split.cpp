#include "operations/sort_split/sort_split.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/common/run_pool.h"
#include "engine/common/string_utils.h"
#include "engine/reading/data_file.h"
#include "engine/settings/mem_status.h"
#include "engine/writing/result_check.h"
#include "engine/writing/result_writer.h"
#include "operations/shared/file_op_records.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {

// Result row index: a new segment before the current one would hold more than this many bytes.
constexpr size_t kResultSegmentBytes = size_t{1} << 20;
// Segments go to the file as they stand; only what is smaller than this is gathered first.
constexpr size_t kResultFileBuffer = size_t{64} << 10;

// A result file of the run: it takes the new bytes only on Commit, and Commit refuses when the source
// changed while the run read it.
void OpenResult(ResultWriter& writer, const SortRequest& request, const std::string& target)
{
    writer.SetSegmentBytes(kResultSegmentBytes);
    writer.SetRowShape(request.info->sourceColumns, request.uniformRows);
    if (writer.Open(target)) {
        writer.ReadFrom(request.read);
    }
}

// Fetches the rows of the table in sorted order, a window at a time: the window's rows are read through
// the source's row reader in file-offset order (neighbours by one read) into one buffer that is reused
// and never zeroed.
class SortedRowFetcher {
public:
    SortedRowFetcher(const SortKeyTable& table, const SortRunLimits& limits, RowSource& rows, RunPool& pool)
        : table_(table), limits_(limits), rows_(rows), pool_(pool)
    {
    }

    // Opens the source's file, so that a file that cannot be read fails the run before it writes.
    bool Open(std::string& error) { return rows_.Open(&error); }

    // Makes rows [first, End()) available through Row(); false when the file cannot be read or the pool
    // was stopped.
    bool Load(size_t first)
    {
        first_ = first;
        const size_t rows = table_.Rows();
        // The window's places, each looked up once (they lie in the table in file order, so the sorted
        // rows reach them at random).
        lengths_.clear();
        order_.clear();
        size_t need = 0;
        for (size_t i = first; i < rows; ++i) {
            const SortRowLocation row = table_.Location(i);
            const auto length = static_cast<size_t>(row.length);
            if (i != first && (i - first >= limits_.windowRows || need + length > limits_.windowBytes)) {
                break;
            }
            need += length;
            // The window's rows in file order: their offsets are, radix sorted on the pool (no two alike).
            order_.push_back({static_cast<uint64_t>(row.offset), static_cast<uint32_t>(i - first)});
            lengths_.push_back(row.length);
        }
        end_ = first + order_.size();
        const size_t n = order_.size();
        if (!SortEntries(order_, pool_, [](uint32_t, uint32_t) { return 0; })) {
            return false;
        }
        // The rows are copied, in offset order, out of source chunks read in file order: a chunk holds
        // every wanted row that starts in it, so a dense window reads the file once and a sparse one
        // reads only around its rows. Each row goes to its place in sorted order, so that the window's
        // buffer holds the rows' own bytes end to end as they are written.
        starts_.resize(n);
        for (size_t i = 0, at = 0; i < n; ++i) {
            starts_[i] = at;
            at += static_cast<size_t>(lengths_[i]);
        }
        if (capacity_ < need + 1) {
            buffer_ = std::make_unique_for_overwrite<char[]>(need + 1);
            capacity_ = need + 1;
        }
        for (size_t i = 0; i < n; ++i) {
            const auto offset = static_cast<int64_t>(order_[i].prefix);
            const int32_t length = lengths_[order_[i].row];
            const int64_t rowEnd = offset + length;
            if (offset < chunkOffset_ || rowEnd > chunkOffset_ + static_cast<int64_t>(chunkSize_)) {
                const size_t size = std::max(limits_.chunkBytes, static_cast<size_t>(length));
                if (chunk_.size() < size + 1) {
                    chunk_.resize(size + 1);
                }
                const int64_t got = rows_.ReadAt(offset, chunk_.data(), size);
                if (got < length) {
                    return false;
                }
                chunkOffset_ = offset;
                chunkSize_ = static_cast<size_t>(got);
            }
            std::memcpy(buffer_.get() + starts_[order_[i].row], chunk_.data() + (offset - chunkOffset_),
                        static_cast<size_t>(length));
        }
        return true;
    }

    size_t End() const { return end_; }
    std::string_view Row(size_t i) const
    {
        return {buffer_.get() + starts_[i - first_], static_cast<size_t>(lengths_[i - first_])};
    }

    SortedRowFetcher(const SortedRowFetcher&) = delete;
    SortedRowFetcher& operator=(const SortedRowFetcher&) = delete;

private:
    const SortKeyTable& table_;
    const SortRunLimits& limits_;
    RowSource& rows_;
    RunPool& pool_;
    std::vector<char> chunk_;
    int64_t chunkOffset_ = 0;
    size_t chunkSize_ = 0;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    std::vector<SortEntry> order_;  // the window's rows by offset: offset, place in the window
    std::vector<int32_t> lengths_;  // by place in the window
    std::vector<size_t> starts_;    // in buffer_, by place in the window
    size_t first_ = 0;
    size_t end_ = 0;
};

std::vector<SortKeySpec> KeysOf(const CFileSortInfo& request)
{
    std::vector<SortKeySpec> keys;
    for (const SortKey& key : request.keys) {
        if (key.type == kSortKeyUnused || key.column < 1) {
            break;
        }
        keys.push_back({key.column, key.type, key.ascending != 0});
    }
    return keys;
}

// How a run stopped: Cancelled, with the memory text when the memory watch stopped it.
Outcome Stopped(const OperationContext& context)
{
    return Outcome::Cancelled(context.OutOfMemory() ? SortMemoryText() : std::string());
}

// The row sources the key pass's pieces read with: the body's own and the helpers'. A piece takes one
// for its run and puts it back; one thread uses a source at a time.
class SourceShelf {
public:
    SourceShelf(RowSource& rows, const std::vector<RowSource*>& helpers) : free_{&rows}
    {
        free_.insert(free_.end(), helpers.begin(), helpers.end());
    }
    RowSource& Take()
    {
        std::unique_lock<std::mutex> guard(lock_);
        ready_.wait(guard, [this] { return !free_.empty(); });
        RowSource* rows = free_.back();
        free_.pop_back();
        return *rows;
    }
    void Put(RowSource& rows)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            free_.push_back(&rows);
        }
        ready_.notify_one();
    }

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::vector<RowSource*> free_;
};

// The keys of one piece of the file, cut on a pool thread.
struct KeyPiece {
    SortKeyTable table;
    std::string header;  // row 1 when the piece holds it and it is the header
    std::string error;   // why the piece could not be read; empty when it was
};

// Cuts the keys of rows [first, last] with `rows`. `clean` turns a key text into the form kept (the split
// keeps the value as it names a file).
template <typename Clean>
KeyPiece CutKeys(const SortRequest& request, const std::vector<SortKeySpec>& keys, RowSource& rows, int32_t first,
                 int32_t last, const std::stop_token& stop, const Clean& clean)
{
    KeyPiece piece{SortKeyTable(keys), {}, {}};
    piece.table.Reserve(static_cast<size_t>(last - first + 1));
    int32_t low = keys.front().column;
    int32_t high = low;
    for (const SortKeySpec& key : keys) {
        low = std::min(low, key.column);
        high = std::max(high, key.column);
    }
    rows.SetWithEdits(false);
    rows.SetColumns(low, high);
    rows.Seek(first);
    RowView view;
    std::string_view texts[3];
    std::string cleaned[3];
    for (int32_t row = first; row <= last; ++row) {
        if ((row & 0xFFF) == 0 && stop.stop_requested()) {
            break;  // the worker sees the stop and drops the piece
        }
        if (!rows.Next(view)) {
            piece.error = rows.Last() == RowSource::Status::kIndexMismatch ? "The file changed while it was read."
                                                                           : "Failed while reading file.";
            break;
        }
        const std::string_view bytes = view.Bytes();
        if (row == 1 && request.info->header) {
            piece.header.assign(bytes);
            continue;
        }
        for (size_t k = 0; k < keys.size(); ++k) {
            texts[k] = view.Cell(keys[k].column).View();
            if constexpr (!std::is_same_v<Clean, std::nullptr_t>) {
                clean(texts[k], cleaned[k]);
                texts[k] = cleaned[k];
            }
        }
        piece.table.Add(texts, view.fileOffset, static_cast<int32_t>(bytes.size()));
    }
    return piece;
}

// The key pass: every row once, its key cells cut into `table`, pieces of the file on the pool in
// parallel and appended in file order. Nothing when every row is in, else how the run ends.
template <typename Clean>
std::optional<Outcome> CollectKeys(const SortRequest& request, const std::vector<SortKeySpec>& keys, RowSource& rows,
                                   OperationContext& context, RunPool& pool, SortKeyTable& table, std::string& header,
                                   Clean clean)
{
    SourceShelf shelf(rows, request.helperRows);
    const int64_t total = 2 * static_cast<int64_t>(request.rowCount);
    const int32_t pieceRows = std::max<int32_t>(1, request.limits.pieceRows);
    const std::stop_token stop = pool.StopToken();
    OrderedUnits<KeyPiece> pieces(pool);
    const size_t ahead = static_cast<size_t>(pool.Threads()) * 2;
    int32_t next = 1;
    const auto submit = [&] {
        const int32_t first = next;
        const int32_t last = static_cast<int32_t>(std::min<int64_t>(int64_t{first} + pieceRows - 1, request.rowCount));
        next = last + 1;
        pieces.Submit([&, first, last] {
            RowSource& source = shelf.Take();
            const std::unique_ptr<RowSource, std::function<void(RowSource*)>> back(&source, [&shelf](RowSource* taken) {
                shelf.Put(*taken);
            });
            return CutKeys(request, keys, source, first, last, stop, clean);
        });
    };
    for (int32_t done = 0; done < request.rowCount;) {
        while (next <= request.rowCount && pieces.Pending() < ahead && !context.StopRequested()) {
            submit();
        }
        std::optional<KeyPiece> piece = pieces.Take();
        if (!piece || context.StopRequested()) {
            return Stopped(context);
        }
        if (!piece->error.empty()) {
            return Outcome::Failed("Unable to sort the file.\n" + piece->error);
        }
        if (done == 0) {
            header = std::move(piece->header);
        }
        done += static_cast<int32_t>(piece->table.Rows()) + (done == 0 && request.info->header ? 1 : 0);
        table.Append(piece->table);
        context.ReportProgress(done, total);
        if (context.CheckMemoryLimit()) {
            return Stopped(context);
        }
    }
    return std::nullopt;
}

// Room for every row's key, the key pass and the sort, as the sort and the split both begin: nothing when
// the keys stand sorted in `table`, else how the run ends.
template <typename Clean>
std::optional<Outcome> CollectAndSort(const SortRequest& request, const std::vector<SortKeySpec>& keys, RowSource& rows,
                                      OperationContext& context, RunPool& pool, SortKeyTable& table,
                                      std::string& header, Clean clean)
{
    if (!table.Reserve(static_cast<size_t>(std::max(0, request.rowCount)))) {
        return Outcome::Failed(SortMemoryText());
    }
    if (std::optional<Outcome> end = CollectKeys(request, keys, rows, context, pool, table, header, clean)) {
        return end;
    }
    if (!table.Sort(pool)) {
        return Stopped(context);
    }
    return std::nullopt;
}

// Runs `body`, turning what it throws into the run's end (a failed allocation is the memory limit,
// anything else fails with its own text), and gives the outcome `report` when the body gave none.
template <typename Body>
Outcome Guarded(std::unique_ptr<OperationReport> report, Body body)
{
    Outcome outcome;
    try {
        outcome = body();
    } catch (const std::bad_alloc&) {
        outcome = Outcome::Failed(SortMemoryText());
    } catch (const std::exception& e) {
        outcome = Outcome::Failed(e.what());
    } catch (...) {
        outcome = Outcome::Failed("Unexpected failure.");
    }
    if (!outcome.report) {
        outcome.report = std::move(report);
    }
    return outcome;
}

}  // namespace

std::string SortMemoryText()
{
    return std::string("\n") + kMemoryLimitReachedMessage;
}

Outcome SortRun(const SortRequest& request, RowSource& rows, OperationContext& context)
{
    const CFileSortInfo& info = *request.info;
    auto report = std::make_unique<SortReport>();
    report->operationName = "Sort";
    report->resultPath = info.resultPath;
    SortReport* const sorted = report.get();
    return Guarded(std::move(report), [&]() -> Outcome {
        const std::vector<SortKeySpec> keys = KeysOf(info);
        if (keys.empty()) {
            return Outcome::Failed("Unable to sort the file.\nNo sort key.");
        }
        if (const std::string reason = CheckResultTarget(info.resultPath, context.Protected()); !reason.empty()) {
            return Outcome::Failed("Unable to open result file.\n" + reason);
        }
        SortKeyTable table(keys);
        RunPool pool(context.Threads(), context.StopToken());
        std::string header;
        if (std::optional<Outcome> stop = CollectAndSort(request, keys, rows, context, pool, table, header, nullptr)) {
            return std::move(*stop);
        }
        // The write pass wants the rows' places only.
        table.ReleaseKeys();
        std::string error;
        SortedRowFetcher fetcher(table, request.limits, rows, pool);
        if (!fetcher.Open(error)) {
            return Outcome::Failed("Unable to sort the file.\n" + error);
        }
        ResultWriter out(info.rule, context.FileCalls(), kResultFileBuffer);
        OpenResult(out, request, info.resultPath);
        if (!out.IsOpen()) {
            return Outcome::Failed("Unable to open result file.\n" + out.ErrorText());
        }
        const std::string_view lineEnd = info.lineEnding;
        if (info.header && !out.AppendRow(header, lineEnd)) {
            return Outcome::Failed(out.ErrorText());
        }
        const size_t count = table.Rows();
        const int64_t total = 2 * static_cast<int64_t>(request.rowCount);
        const int64_t done = total - static_cast<int64_t>(count);
        for (size_t i = 0; i < count;) {
            if (!fetcher.Load(i)) {
                return context.StopRequested()
                           ? Stopped(context)
                           : Outcome::Failed("Unable to sort the file.\nFailed while reading file.");
            }
            for (; i < fetcher.End(); ++i) {
                if (context.StopRequested()) {
                    return Stopped(context);
                }
                if (!out.AppendRow(fetcher.Row(i), lineEnd)) {
                    return Outcome::Failed(out.ErrorText());
                }
                context.ReportProgress(done + static_cast<int64_t>(i) + 1, total);
            }
        }
        if (!out.Commit()) {
            return Outcome::Failed(out.ErrorText());
        }
        sorted->writtenRows = static_cast<int32_t>(out.Rows());
        sorted->resultIndex = out.TakeIndex();
        return Outcome::Completed();
    });
}

Outcome SplitOnValuesRun(const SortRequest& request, RowSource& rows, OperationContext& context)
{
    const CFileSortInfo& info = *request.info;
    auto report = std::make_unique<SplitReport>();
    report->sourceName = platform::FileNamePart(info.sourcePath);
    report->resultFolderPath = info.resultPath;
    SplitReport* const split = report.get();
    return Guarded(std::move(report), [&]() -> Outcome {
        const SortKey& column = info.keys[0];
        if (column.column < 1) {
            return Outcome::Failed("Unable to sort the file.\nNo column to split on.");
        }
        // The value kept per row is the one that names its file, so values that name one file are
        // neighbours after the sort and every file is written once.
        const std::vector<SortKeySpec> keys{{column.column, kSortKeyText, true}};
        SortKeyTable table(keys);
        RunPool pool(context.Threads(), context.StopToken());
        std::string header;
        const ValueFileNames names(info.resultPath);
        if (std::optional<Outcome> stop = CollectAndSort(request, keys, rows, context, pool, table, header,
                                                         [&names](std::string_view text, std::string& out) {
                                                             names.NamePart(text, out);
                                                         })) {
            return std::move(*stop);
        }
        std::string error;
        const size_t count = table.Rows();
        int64_t parts = 0;
        for (size_t i = 0; i < count; ++i) {
            if (i == 0 || FoldedCompare(table.KeyText(i, 0), table.KeyText(i - 1, 0)) != 0) {
                ++parts;
            }
        }
        if (parts > info.partsWithoutQuestion && parts > info.partsConfirmed) {
            split->partsToConfirm = parts;
            return Outcome::Cancelled();
        }

        SortedRowFetcher fetcher(table, request.limits, rows, pool);
        if (!fetcher.Open(error)) {
            return Outcome::Failed("Unable to sort the file.\n" + error);
        }
        const std::string_view lineEnd = info.lineEnding;
        const int64_t total = 2 * static_cast<int64_t>(request.rowCount);
        const int64_t done = total - static_cast<int64_t>(count);
        std::optional<ResultWriter> out;
        std::string name;
        std::string_view previous;
        const auto openFailed = [&](const std::string& text) {
            return Outcome::Failed(FormatStd("Unable to open result file %s\n%s", name.c_str(), text.c_str()));
        };
        for (size_t i = 0; i < count;) {
            if (!fetcher.Load(i)) {
                return context.StopRequested()
                           ? Stopped(context)
                           : Outcome::Failed("Unable to sort the file.\nFailed while reading file.");
            }
            for (; i < fetcher.End(); ++i) {
                if (context.StopRequested()) {
                    return Stopped(context);
                }
                const std::string_view value = table.KeyText(i, 0);
                if (!out || FoldedCompare(value, previous) != 0) {
                    if (out) {
                        if (!out->Commit()) {
                            return openFailed(out->ErrorText());
                        }
                        split->partPaths.push_back(name);
                    }
                    previous = value;
                    name = names.PathFor(value);
                    if (const std::string reason = CheckResultTarget(name, context.Protected()); !reason.empty()) {
                        return openFailed(reason);
                    }
                    out.emplace(info.rule, context.FileCalls(), kResultFileBuffer);
                    OpenResult(*out, request, name);
                    if (!out->IsOpen()) {
                        return openFailed(out->ErrorText());
                    }
                    if (info.header && !out->AppendRow(header, lineEnd)) {
                        return openFailed(out->ErrorText());
                    }
                }
                if (!out->AppendRow(fetcher.Row(i), lineEnd)) {
                    return openFailed(out->ErrorText());
                }
                context.ReportProgress(done + static_cast<int64_t>(i) + 1, total);
            }
        }
        if (out) {
            if (!out->Commit()) {
                return openFailed(out->ErrorText());
            }
            split->partPaths.push_back(name);
        }
        return Outcome::Completed();
    });
}
