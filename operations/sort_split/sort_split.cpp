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
#include "engine/common/spare_shelf.h"
#include "engine/common/string_utils.h"
#include "engine/document/thrown_failure.h"
#include "engine/reading/data_file.h"
#include "engine/reading/tokenizer.h"
#include "engine/settings/mem_status.h"
#include "engine/writing/result_check.h"
#include "engine/writing/result_writer.h"
#include "operations/shared/file_op_records.h"
#include "operations/shared/result_left.h"
#include "operations/sort_split/pass_rows.h"
#include "operations/sort_split/sorted_windows.h"
#include "operations/sort_split/split_on_values.h"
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

// How a write pass that did not end ends: a row that could not be read fails the run, else it was stopped.
Outcome ReadStopped(const OperationContext& context, const SortedWindows& windows)
{
    return windows.Failed() && !context.StopRequested()
               ? Outcome::Failed("Unable to sort the file.\nFailed while reading file.")
               : Stopped(context);
}

// The keys of one piece of the file, cut on a pool thread.
struct KeyPiece {
    std::optional<SortKeyPiece> keys;  // its texts' arena used again by the next piece cut into it
    std::string header;                // row 1 when the piece holds it and it is the header
    std::string error;                 // why the piece could not be read; empty when it was
};

// Cuts the keys of rows [first, last] with `rows` into the table's rows from `tableRow` on, into `piece`
// (the texts gathered in the arena of the piece cut into it before, if any). `clean` turns a key text into
// the form kept (the split keeps the value as it names a file).
template <typename Clean>
void CutKeys(const SortRequest& request, const std::vector<SortKeySpec>& keys, RowSource& rows, SortKeyTable& table,
             size_t tableRow, int32_t first, int32_t last, const std::stop_token& stop, const Clean& clean,
             KeyPiece& piece)
{
    SortTextArena text = piece.keys ? piece.keys->TakeArena() : SortTextArena();
    piece.keys.emplace(table, tableRow, std::move(text));
    piece.header.clear();
    piece.error.clear();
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
        if (!NextPieceRow(rows, view, row, stop, piece.error)) {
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
        piece.keys->Add(texts, view.fileOffset, static_cast<int32_t>(bytes.size()));
    }
}

// The key pass: every row once, its key cells cut into `table`, pieces of the file on the pool in
// parallel, each writing its rows in place, their texts taken in file order. Nothing when every row is
// in, else how the run ends.
template <typename Clean>
std::optional<Outcome> CollectKeys(const SortRequest& request, const std::vector<SortKeySpec>& keys, RowSource& rows,
                                   OperationContext& context, RunPool& pool, SortKeyTable& table, std::string& header,
                                   Clean clean)
{
    ReaderShelf<RowSource> shelf(rows, request.helperRows);
    const int64_t total = 2 * static_cast<int64_t>(request.rowCount);
    const int32_t pieceRows = std::max<int32_t>(1, request.limits.pieceRows);
    const int32_t headerRows = request.info->header ? 1 : 0;
    const std::stop_token stop = pool.StopToken();
    // Enough pieces handed out to keep every thread busy while the oldest is taken, and no more: each
    // holds its texts until then.
    const size_t ahead = static_cast<size_t>(pool.Threads()) + 2;
    int32_t next = 1;
    int32_t done = 0;
    std::optional<Outcome> ended;
    const InOrderEnd end = RunInOrder<KeyPiece>(
        pool, ahead,
        [&](size_t /*out*/) -> NextUnit<IntRange> {
            if (next > request.rowCount) {
                return std::nullopt;
            }
            const int32_t first = next;
            const int32_t last = static_cast<int32_t>(
                std::min<int64_t>(int64_t{first} + pieceRows - 1, request.rowCount));
            next = last + 1;
            table.Extend(static_cast<size_t>(last - headerRows));
            return IntRange{first, last};
        },
        [&](IntRange piece, KeyPiece& into) {
            const auto tableRow = static_cast<size_t>(std::max(0, piece.first - 1 - headerRows));
            const ReaderShelf<RowSource>::Held source = shelf.Take();
            CutKeys(request, keys, *source, table, tableRow, piece.first, piece.last, stop, clean, into);
        },
        [&](KeyPiece& piece) {
            if (context.StopRequested()) {
                ended = Stopped(context);
                return false;
            }
            if (!piece.error.empty()) {
                ended = Outcome::Failed("Unable to sort the file.\n" + piece.error);
                return false;
            }
            if (done == 0) {
                header = std::move(piece.header);
            }
            const int32_t read = static_cast<int32_t>(piece.keys->Rows()) + (done == 0 ? headerRows : 0);
            done += read;
            if (read != std::min(pieceRows, request.rowCount - (done - read))) {
                ended = Outcome::Failed("Unable to sort the file.\nFailed while reading file.");
                return false;
            }
            table.Take(*piece.keys);
            context.ReportProgress(done, total);
            if (context.CheckMemoryLimit()) {
                ended = Stopped(context);
                return false;
            }
            return true;
        });
    if (end == InOrderEnd::kStopped) {
        return Stopped(context);
    }
    return ended;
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
    const std::string memoryText = SortMemoryText();
    Outcome outcome = RunCatching(body, {memoryText.c_str(), "Unexpected failure."});
    if (!outcome.report) {
        outcome.report = std::move(report);
    }
    return outcome;
}

// The number of parts a sorted table of part values makes: one per run of values that name one file.
int64_t CountParts(const SortKeyTable& table)
{
    int64_t parts = 0;
    for (size_t i = 0; i < table.Rows(); ++i) {
        if (i == 0 || FoldedCompare(table.KeyText(i, 0), table.KeyText(i - 1, 0)) != 0) {
            ++parts;
        }
    }
    return parts;
}

// Writes the rows of a sorted table of part values to their parts, one part file open at a time: each
// run of rows of one value within a window goes to its part at once.
class PartsInTurn {
public:
    PartsInTurn(const SortRequest& request, const SortKeyTable& table, const ValueFileNames& names,
                const std::string& header, OperationContext& context, SplitReport& split)
        : request_(request), info_(*request.info), table_(table), names_(names), header_(header), context_(context),
          split_(split)
    {
    }

    // Rows from..to of `window` (table rows) written; false when the run ends (Ended() tells why, when
    // it was not a stop).
    bool Write(const SortedWindow& window, size_t from, size_t to, int64_t done, int64_t total)
    {
        for (size_t i = from; i < to;) {
            if (context_.StopRequested()) {
                return false;
            }
            const std::string_view value = table_.KeyText(i, 0);
            if ((!out_ || FoldedCompare(value, previous_) != 0) && !StartPart(value)) {
                return false;
            }
            size_t end = i + 1;
            while (end < to && FoldedCompare(table_.KeyText(end, 0), previous_) == 0) {
                ++end;
            }
            if (!window.WriteTo(*out_, i, end, scratch_)) {
                ended_ = OpenFailed(out_->ErrorText());
                return false;
            }
            i = end;
            context_.ReportProgress(done + static_cast<int64_t>(i), total);
        }
        return true;
    }

    // Commits the last part once every row is written.
    Outcome Finish()
    {
        if (out_ && !CommitPart()) {
            return std::move(*ended_);
        }
        return Outcome::Completed();
    }

    std::optional<Outcome>& Ended() { return ended_; }

private:
    Outcome OpenFailed(const std::string& text) const
    {
        return Outcome::Failed(FormatStd("Unable to open result file %s\n%s", name_.c_str(), text.c_str()));
    }

    bool CommitPart()
    {
        if (!out_->Commit(context_.StopToken())) {
            ended_ = out_->Stopped() ? Stopped(context_) : OpenFailed(out_->ErrorText());
            return false;
        }
        split_.partPaths.push_back(name_);
        return true;
    }

    // Ends the part open and opens the one of `value`, its header row written.
    bool StartPart(std::string_view value)
    {
        if (out_ && !CommitPart()) {
            return false;
        }
        previous_ = value;
        name_ = names_.PathFor(value);
        if (const std::string reason = CheckResultTarget(name_, context_.Protected()); !reason.empty()) {
            ended_ = OpenFailed(reason);
            return false;
        }
        out_.emplace(info_.rule, context_.FileCalls(), kResultFileBuffer);
        OpenResult(*out_, request_, name_);
        if (!out_->IsOpen() || (info_.header && !out_->AppendRow(header_, info_.lineEnding))) {
            ended_ = OpenFailed(out_->ErrorText());
            return false;
        }
        return true;
    }

    const SortRequest& request_;
    const CFileSortInfo& info_;
    const SortKeyTable& table_;
    const ValueFileNames& names_;
    const std::string& header_;
    OperationContext& context_;
    SplitReport& split_;
    std::optional<ResultWriter> out_;
    std::string name_;
    std::string_view previous_;
    std::optional<Outcome> ended_;
    std::vector<uint32_t> scratch_;
};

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
    const ResultLeft left(info.resultPath);
    Outcome outcome = Guarded(std::move(report), [&]() -> Outcome {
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
        if (!rows.Open(&error)) {
            return Outcome::Failed("Unable to sort the file.\n" + error);
        }
        ReaderShelf<RowSource> shelf(rows, request.helperRows);
        SortedWindows windows(table, request.limits, shelf, pool, info.lineEnding, MakeTokenizerRule(info.rule));
        if (!windows.Prepare()) {
            return ReadStopped(context, windows);
        }
        table.ReleaseOrder();
        ResultWriter out(info.rule, context.FileCalls(), kResultFileBuffer);
        OpenResult(out, request, info.resultPath);
        if (!out.IsOpen()) {
            return Outcome::Failed("Unable to open result file.\n" + out.ErrorText());
        }
        if (info.header && !out.AppendRow(header, info.lineEnding)) {
            return Outcome::Failed(out.ErrorText());
        }
        const int64_t total = 2 * static_cast<int64_t>(request.rowCount);
        const int64_t done = total - static_cast<int64_t>(table.Rows());
        std::vector<uint32_t> scratch;
        bool writeFailed = false;
        if (!windows.Run([&](const SortedWindow& window, size_t from, size_t to) {
                if (context.StopRequested()) {
                    return false;
                }
                if (!window.WriteTo(out, from, to, scratch)) {
                    writeFailed = true;
                    return false;
                }
                context.ReportProgress(done + static_cast<int64_t>(to), total);
                return true;
            })) {
            return writeFailed ? Outcome::Failed(out.ErrorText()) : ReadStopped(context, windows);
        }
        if (!out.Commit(context.StopToken())) {
            return out.Stopped() ? Stopped(context) : Outcome::Failed(out.ErrorText());
        }
        sorted->writtenRows = static_cast<int32_t>(out.Rows());
        sorted->resultIndex = out.TakeIndex();
        return Outcome::Completed();
    });
    left.Apply(outcome);
    return outcome;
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
        if (std::optional<Outcome> end = SplitInOnePass(request, rows, context, *split)) {
            return std::move(*end);
        }
        // More parts than the pass writes at once: the rows are sorted on their values and each part is
        // written whole in turn, the bar going on from where the pass left it.
        context.HoldProgress();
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
        const int64_t parts = CountParts(table);
        if (parts > info.partsWithoutQuestion && parts > info.partsConfirmed) {
            split->partsToConfirm = parts;
            return Outcome::Cancelled();
        }

        std::string error;
        if (!rows.Open(&error)) {
            return Outcome::Failed("Unable to sort the file.\n" + error);
        }
        ReaderShelf<RowSource> shelf(rows, request.helperRows);
        SortedWindows windows(table, request.limits, shelf, pool, info.lineEnding, MakeTokenizerRule(info.rule));
        if (!windows.Prepare()) {
            return ReadStopped(context, windows);
        }
        const int64_t total = 2 * static_cast<int64_t>(request.rowCount);
        const int64_t done = total - static_cast<int64_t>(table.Rows());
        PartsInTurn writer(request, table, names, header, context, *split);
        if (!windows.Run([&](const SortedWindow& window, size_t from, size_t to) {
                return writer.Write(window, from, to, done, total);
            })) {
            return writer.Ended() ? std::move(*writer.Ended()) : ReadStopped(context, windows);
        }
        return writer.Finish();
    });
}
