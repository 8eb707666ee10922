#include "operations/sort_split/sort_split.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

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

// One result file: it takes the new bytes only on Commit, and keeps what it held when the run stops or
// fails before. Commit also refuses when the source changed while the run read it.
class ResultOutput {
public:
    ResultOutput(const CFileSortInfo& request, const SortSource& source) : request_(request), read_(source.read)
    {
        if (read_.Empty()) {
            read_.Add(source.path);
        }
    }

    ResultWriter& Open(const std::string& target, int32_t columns, bool uniform)
    {
        writer_.emplace(request_.rule, nullptr, kResultFileBuffer);
        writer_->SetSegmentBytes(kResultSegmentBytes);
        writer_->SetRowShape(columns, uniform);
        if (writer_->Open(target)) {
            writer_->ReadFrom(read_);
        }
        return *writer_;
    }

private:
    const CFileSortInfo& request_;
    ReadSources read_;
    std::optional<ResultWriter> writer_;
};

// Fetches the rows of the table in sorted order, a window at a time: the window's rows are read through
// the source's row reader in file-offset order (neighbours by one read) into one buffer that is reused
// and never zeroed.
class SortedRowFetcher {
public:
    SortedRowFetcher(const SortKeyTable& table, const SortRunLimits& limits, RowSource& rows)
        : table_(table), limits_(limits), rows_(rows)
    {
    }

    // Reads `path` with `replacement` from now on (the rows are cleaned as the document reads them).
    bool Open(const std::string& path, char replacement, std::string& error)
    {
        rows_.SetPath(path);
        rows_.SetReplacement(static_cast<unsigned char>(replacement));
        return rows_.Open(&error);
    }

    // Makes rows [first, End()) available through Row(); false when the file cannot be read.
    bool Load(size_t first)
    {
        first_ = first;
        size_t last = first;
        size_t bytes = 0;
        const size_t rows = table_.Rows();
        while (last < rows &&
               (last == first || (last - first < limits_.windowRows &&
                                  bytes + static_cast<size_t>(table_.Location(last).length) <= limits_.windowBytes))) {
            bytes += static_cast<size_t>(table_.Location(last).length);
            ++last;
        }
        end_ = last;
        const size_t n = last - first;
        order_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            order_[i] = static_cast<uint32_t>(i);
        }
        std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
            return table_.Location(first_ + a).offset < table_.Location(first_ + b).offset;
        });
        starts_.resize(n);
        // The rows are copied, in offset order, out of source chunks read in file order: a chunk holds
        // every wanted row that starts in it, so a dense window reads the file once and a sparse one
        // reads only around its rows. The window's buffer holds the rows' own bytes only.
        size_t need = 0;
        for (size_t i = 0; i < n; ++i) {
            need += static_cast<size_t>(table_.Location(first_ + i).length);
        }
        if (capacity_ < need + 1) {
            buffer_ = std::make_unique_for_overwrite<char[]>(need + 1);
            capacity_ = need + 1;
        }
        size_t at = 0;
        for (size_t i = 0; i < n; ++i) {
            const SortRowLocation row = table_.Location(first_ + order_[i]);
            const int64_t rowEnd = row.offset + row.length;
            if (row.offset < chunkOffset_ || rowEnd > chunkOffset_ + static_cast<int64_t>(chunkSize_)) {
                const size_t size = std::max(limits_.chunkBytes, static_cast<size_t>(row.length));
                if (chunk_.size() < size + 1) {
                    chunk_.resize(size + 1);
                }
                const int64_t got = rows_.ReadAt(row.offset, chunk_.data(), size);
                if (got < row.length) {
                    return false;
                }
                chunkOffset_ = row.offset;
                chunkSize_ = static_cast<size_t>(got);
            }
            char* const out = buffer_.get() + at;
            std::memcpy(out, chunk_.data() + (row.offset - chunkOffset_), static_cast<size_t>(row.length));
            starts_[order_[i]] = at;
            at += static_cast<size_t>(row.length);
        }
        return true;
    }

    size_t End() const { return end_; }
    std::string_view Row(size_t i) const
    {
        return {buffer_.get() + starts_[i - first_], static_cast<size_t>(table_.Location(i).length)};
    }

    SortedRowFetcher(const SortedRowFetcher&) = delete;
    SortedRowFetcher& operator=(const SortedRowFetcher&) = delete;

private:
    const SortKeyTable& table_;
    const SortRunLimits& limits_;
    RowSource& rows_;
    std::vector<char> chunk_;
    int64_t chunkOffset_ = 0;
    size_t chunkSize_ = 0;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    std::vector<uint32_t> order_;
    std::vector<size_t> starts_;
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

enum class PassEnd { kDone, kStopped, kFailed };

// The key pass: every row once, its key cells cut into `table`. `clean` turns a key text into the form
// kept (the split keeps the value as it names a file).
template <typename Clean>
PassEnd CollectKeys(const CFileSortInfo& request, const std::vector<SortKeySpec>& keys, const SortSource& source,
                    SortRunControl& control, const SortRunLimits& limits, SortKeyTable& table, std::string& header,
                    std::string& error, Clean clean)
{
    RowSource& rows = *source.rows;
    int32_t first = keys.front().column;
    int32_t last = first;
    for (const SortKeySpec& key : keys) {
        first = std::min(first, key.column);
        last = std::max(last, key.column);
    }
    rows.SetWithEdits(false);
    rows.SetColumns(first, last);
    rows.Seek(1);
    RowView view;
    int64_t offset = source.firstRowOffset;
    const int64_t total = 2 * static_cast<int64_t>(source.rowCount);
    std::string_view texts[3];
    std::string cleaned[3];
    int32_t sinceCheck = 0;
    for (int32_t row = 1; row <= source.rowCount; ++row) {
        if (control.StopRequested()) {
            return PassEnd::kStopped;
        }
        if (!rows.Next(view)) {
            error = rows.Last() == RowSource::Status::kIndexMismatch ? "The file changed while it was read."
                                                                     : "Failed while reading file.";
            return PassEnd::kFailed;
        }
        const std::string_view bytes = view.Bytes();
        if (row == 1 && request.header) {
            header.assign(bytes);
        } else {
            for (size_t k = 0; k < keys.size(); ++k) {
                texts[k] = view.Cell(keys[k].column).View();
                if constexpr (!std::is_same_v<Clean, std::nullptr_t>) {
                    clean(texts[k], cleaned[k]);
                    texts[k] = cleaned[k];
                }
            }
            table.Add(texts, offset, static_cast<int32_t>(bytes.size()));
        }
        offset += static_cast<int64_t>(view.raw.size());
        control.ReportProgress(row, total);
        if (++sinceCheck >= limits.rowsPerMemoryCheck) {
            sinceCheck = 0;
            if (control.CheckMemoryLimit()) {
                return PassEnd::kStopped;
            }
        }
    }
    return PassEnd::kDone;
}

SortRunResult Stopped(SortRunControl& control)
{
    SortRunResult result;
    result.end = SortRunEnd::kCancelled;
    if (control.OutOfMemory()) {
        result.text = SortMemoryText();
    }
    return result;
}

SortRunResult Failed(std::string text)
{
    SortRunResult result;
    result.end = SortRunEnd::kFailed;
    result.text = std::move(text);
    return result;
}

// Room for every row's key, the key pass and the sort, as the sort and the split both begin: nothing when
// the keys stand sorted in `table`, else how the run ends.
template <typename Clean>
std::optional<SortRunResult> CollectAndSort(CFileSortInfo& request, const std::vector<SortKeySpec>& keys,
                                            const SortSource& source, SortRunControl& control,
                                            const SortRunLimits& limits, SortKeyTable& table, std::string& header,
                                            Clean clean)
{
    if (!table.Reserve(static_cast<size_t>(std::max(0, source.rowCount)))) {
        request.outOfMemory = true;
        return Failed(SortMemoryText());
    }
    std::string error;
    const PassEnd pass = CollectKeys(request, keys, source, control, limits, table, header, error, clean);
    if (pass == PassEnd::kStopped) {
        request.outOfMemory = control.OutOfMemory();
        return Stopped(control);
    }
    if (pass == PassEnd::kFailed) {
        return Failed("Unable to sort the file.\n" + error);
    }
    table.Sort();
    return std::nullopt;
}

// Runs `body`, turning what it throws into the run's end: a failed allocation is the memory limit,
// anything else fails with its own text.
template <typename Body>
SortRunResult Guarded(CFileSortInfo& request, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        request.outOfMemory = true;
        return Failed(SortMemoryText());
    } catch (const std::exception& e) {
        return Failed(e.what());
    } catch (...) {
        return Failed("Unexpected failure.");
    }
}

}  // namespace

std::string SortMemoryText()
{
    return std::string("\n") + kMemoryLimitReachedMessage;
}

SortRunResult SortRun(CFileSortInfo& request, const SortSource& source, SortRunControl& control,
                      const SortRunLimits& limits)
{
    return Guarded(request, [&]() -> SortRunResult {
        const std::vector<SortKeySpec> keys = KeysOf(request);
        if (keys.empty()) {
            return Failed("Unable to sort the file.\nNo sort key.");
        }
        if (const std::string reason = CheckResultTarget(request.resultPath, source.protectedPaths); !reason.empty()) {
            return Failed("Unable to open result file.\n" + reason);
        }
        SortKeyTable table(keys);
        std::string header;
        if (std::optional<SortRunResult> stop = CollectAndSort(request, keys, source, control, limits, table, header,
                                                               nullptr)) {
            return *stop;
        }
        std::string error;

        SortedRowFetcher fetcher(table, limits, *source.rows);
        if (!fetcher.Open(source.path, source.replacement, error)) {
            return Failed("Unable to sort the file.\n" + error);
        }
        ResultOutput output(request, source);
        ResultWriter& out = output.Open(request.resultPath, request.sourceColumns, source.uniformRows);
        if (!out.IsOpen()) {
            return Failed("Unable to open result file.\n" + out.ErrorText());
        }
        const std::string_view lineEnd = request.lineEnding;
        if (request.header && !out.AppendRow(header, lineEnd)) {
            return Failed(out.ErrorText());
        }
        const size_t rows = table.Rows();
        const int64_t total = 2 * static_cast<int64_t>(source.rowCount);
        const int64_t done = total - static_cast<int64_t>(rows);
        for (size_t i = 0; i < rows;) {
            if (!fetcher.Load(i)) {
                return Failed("Unable to sort the file.\nFailed while reading file.");
            }
            for (; i < fetcher.End(); ++i) {
                if (control.StopRequested()) {
                    request.outOfMemory = control.OutOfMemory();
                    return Stopped(control);
                }
                if (!out.AppendRow(fetcher.Row(i), lineEnd)) {
                    return Failed(out.ErrorText());
                }
                control.ReportProgress(done + static_cast<int64_t>(i) + 1, total);
            }
        }
        if (!out.Commit()) {
            return Failed(out.ErrorText());
        }
        SortRunResult result;
        result.end = SortRunEnd::kCompleted;
        result.files.push_back(request.resultPath);
        result.writtenRows = static_cast<int32_t>(out.Rows());
        request.resultIndex = out.TakeIndex();
        return result;
    });
}

SortRunResult SplitOnValuesRun(CFileSortInfo& request, const SortSource& source, SortRunControl& control,
                               const SortRunLimits& limits)
{
    SortRunResult result;
    SortRunResult end = Guarded(request, [&]() -> SortRunResult {
        const SortKey& column = request.keys[0];
        if (column.column < 1) {
            return Failed("Unable to sort the file.\nNo column to split on.");
        }
        // The value kept per row is the one that names its file, so values that name one file are
        // neighbours after the sort and every file is written once.
        const std::vector<SortKeySpec> keys{{column.column, kSortKeyText, true}};
        SortKeyTable table(keys);
        std::string header;
        const ValueFileNames names(request.resultPath);
        if (std::optional<SortRunResult> stop = CollectAndSort(request, keys, source, control, limits, table, header,
                                                               [&names](std::string_view text, std::string& out) {
                                                                   names.NamePart(text, out);
                                                               })) {
            return *stop;
        }
        std::string error;
        const size_t rows = table.Rows();
        int64_t parts = 0;
        for (size_t i = 0; i < rows; ++i) {
            if (i == 0 || FoldedCompare(table.KeyText(i, 0), table.KeyText(i - 1, 0)) != 0) {
                ++parts;
            }
        }
        if (parts > request.partsWithoutQuestion && parts > request.partsConfirmed) {
            SortRunResult ask;
            ask.end = SortRunEnd::kCancelled;
            ask.partsToConfirm = parts;
            return ask;
        }

        SortedRowFetcher fetcher(table, limits, *source.rows);
        if (!fetcher.Open(source.path, source.replacement, error)) {
            return Failed("Unable to sort the file.\n" + error);
        }
        const std::string_view lineEnd = request.lineEnding;
        const int64_t total = 2 * static_cast<int64_t>(source.rowCount);
        const int64_t done = total - static_cast<int64_t>(rows);
        ResultOutput output(request, source);
        ResultWriter* out = nullptr;
        bool open = false;
        std::string name;
        std::string_view previous;
        const auto openFailed = [&](const std::string& text) {
            return Failed(FormatStd("Unable to open result file %s\n%s", name.c_str(), text.c_str()));
        };
        for (size_t i = 0; i < rows;) {
            if (!fetcher.Load(i)) {
                return Failed("Unable to sort the file.\nFailed while reading file.");
            }
            for (; i < fetcher.End(); ++i) {
                if (control.StopRequested()) {
                    request.outOfMemory = control.OutOfMemory();
                    return Stopped(control);
                }
                const std::string_view value = table.KeyText(i, 0);
                if (!open || FoldedCompare(value, previous) != 0) {
                    if (open) {
                        if (!out->Commit()) {
                            return openFailed(out->ErrorText());
                        }
                        result.files.push_back(name);
                    }
                    previous = value;
                    name = names.PathFor(value);
                    if (const std::string reason = CheckResultTarget(name, source.protectedPaths); !reason.empty()) {
                        return openFailed(reason);
                    }
                    out = &output.Open(name, request.sourceColumns, source.uniformRows);
                    if (!out->IsOpen()) {
                        return openFailed(out->ErrorText());
                    }
                    open = true;
                    if (request.header && !out->AppendRow(header, lineEnd)) {
                        return openFailed(out->ErrorText());
                    }
                }
                if (!out->AppendRow(fetcher.Row(i), lineEnd)) {
                    return openFailed(out->ErrorText());
                }
                control.ReportProgress(done + static_cast<int64_t>(i) + 1, total);
            }
        }
        if (open) {
            if (!out->Commit()) {
                return openFailed(out->ErrorText());
            }
            result.files.push_back(name);
        }
        SortRunResult completed;
        completed.end = SortRunEnd::kCompleted;
        return completed;
    });
    end.files = std::move(result.files);
    return end;
}
