#include "operations/shuffle/shuffle_rows.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>

#include "engine/common/run_pool.h"
#include "engine/document/thrown_failure.h"
#include "engine/reading/row_source.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/stored_rows.h"
#include "engine/settings/app_settings.h"
#include "engine/settings/mem_status.h"
#include "engine/side_cars/result_context.h"
#include "engine/writing/result_check.h"
#include "engine/writing/result_writer.h"
#include "operations/shared/result_left.h"
#include "operations/shared/walk_end.h"
#include "platform/memory_status.h"
#include "platform/path.h"

namespace {

constexpr const char* kUnableToOpenResult = "Unable to open result file.\n";
constexpr const char* kUnableToRandomize = "Unable to randomize rows.\n";
constexpr const char* kRowsUnreadable = "The source file changed or could not be read.";
constexpr int64_t kRowsPerCheck = 65536;

// A cancel; by the memory watch, with its message.
Outcome Cancelled(bool outOfMemory)
{
    return Outcome::Cancelled(outOfMemory ? std::string(kMemoryLimitMessage) : std::string());
}

// The memory watch of a run: the second excess of the limit ends it.
bool OverMemoryLimit(OperationContext& context)
{
    return context.CheckMemoryLimit() || context.OutOfMemory();
}

const char* RowSourceText(RowSource::Status status)
{
    return status == RowSource::Status::kIndexMismatch ? "The source file no longer holds the rows it was indexed with."
                                                       : kRowsUnreadable;
}

// The rows of a draw of few rows, in ascending file order, with their bytes as the document's reads
// clean them. Read through the document's reader a piece of a segment at a time, never through a
// mapping: every page of a mapping a run touches counts toward its memory, and the pages the kernel
// maps around a touched one make that most of the file for a draw spread over all of it.
struct FetchedRows {
    std::vector<int32_t> rows;  // ascending file rows
    std::string bytes;
    std::vector<size_t> ends;  // row i is bytes [ends[i - 1] (0 for the first), ends[i])

    // The bytes of file row `row`, which must be one of `rows`.
    std::string_view Row(int32_t row) const
    {
        const auto i = static_cast<size_t>(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
        const size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
};

// Reads the bytes of every row of `fetched.rows` through `source`. False with `result` set when a row
// cannot be read or the run stops.
bool FetchRows(RowSource& source, FetchedRows& fetched, OperationContext& context, int64_t progressTotal,
               Outcome& result)
{
    RowView view;
    fetched.bytes.clear();
    fetched.ends.clear();
    fetched.ends.reserve(fetched.rows.size());
    int64_t done = 0;
    int32_t next = -1;
    for (const int32_t row : fetched.rows) {
        if (context.StopRequested()) {
            result = Cancelled(false);
            return false;
        }
        if (row != next) {
            source.Seek(row);
        }
        if (!source.Next(view) || view.fileRow != row) {
            result = Outcome::Failed(std::string(kUnableToRandomize) + RowSourceText(source.Last()));
            return false;
        }
        next = row + 1;
        fetched.bytes.append(view.Bytes());
        fetched.ends.push_back(fetched.bytes.size());
        if (++done % kRowsPerCheck == 0) {
            context.ReportProgress(done, progressTotal);
            if (OverMemoryLimit(context)) {
                result = Cancelled(true);
                return false;
            }
        }
    }
    return true;
}

// Records where the rows of one index segment that lie in first..last are, walked once from the
// segment's stored bytes (on a helper of the run's pool): row r into out[r - first]. False when the
// bytes cannot be read or do not hold the rows the segment's entry names.
bool RecordSegmentRows(const StoredRows& stored, const CSegmentOffset& segment, int32_t first, int32_t last,
                       RandomRowRecord* out)
{
    std::string scratch;
    std::string_view bytes;
    if (!stored.CheckedSegmentBytes(segment, scratch, bytes)) {
        return false;
    }
    const char quote = stored.RowQuote();
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    for (int32_t row = segment.firstRow; row <= segment.lastRow; ++row) {
        if (p >= end) {
            return false;
        }
        const char* const rowEnd = FindRowEnd(p, end, quote);
        if (row >= first && row <= last) {
            out[row - first] = {row, segment.offset + (p - begin), static_cast<int32_t>(rowEnd - p)};
        }
        int lineEnd = 0;
        LineEndAt(rowEnd, end, lineEnd);
        p = rowEnd + lineEnd;
    }
    return p == end;
}

// Records where each of the file rows first..last lies, in order, a segment of the document's index per
// unit of `pool`. kStopped on a cancel, with `outOfMemory` set when the memory bound was met.
WalkEnd CollectOffsets(const DocumentFacts& doc, const StoredRows& stored, int32_t first, int32_t last,
                       std::vector<RandomRowRecord>& out, RunPool& pool, OperationContext& context, int64_t total,
                       bool& outOfMemory)
{
    // The draw reads these records at random: large pages spare most of its address translations.
    const auto count = static_cast<size_t>(std::max(0, last - first + 1));
    out.reserve(count);
    platform::AdviseLargePages(out.data(), out.capacity() * sizeof(RandomRowRecord));
    out.resize(count);
    const DocumentIndex::SnapshotPtr& index = doc.index;
    OrderedUnits<int64_t> walked(pool);
    const size_t inFlight = static_cast<size_t>(pool.Threads()) * 2;
    int64_t done = 0;
    int64_t reported = 0;
    const auto takeOne = [&]() {
        const std::optional<int64_t> rows = walked.Take();
        if (!rows) {
            return WalkEnd::kStopped;
        }
        if (*rows < 0) {
            if (doc.indexMismatch != nullptr) {
                *doc.indexMismatch = true;
            }
            return WalkEnd::kIndexMismatch;
        }
        done += *rows;
        if (done - reported >= kRowsPerCheck) {
            reported = done;
            context.ReportProgress(done, total);
            if (OverMemoryLimit(context)) {
                outOfMemory = true;
                return WalkEnd::kStopped;
            }
        }
        return WalkEnd::kDone;
    };
    int32_t covered = first - 1;
    for (const CSegmentOffset& segment : index->segments) {
        if (segment.lastRow < first || segment.firstRow > last) {
            continue;
        }
        if (segment.firstRow > covered + 1) {
            break;  // a gap in the index: reported below as rows it does not hold
        }
        covered = segment.lastRow;
        if (context.StopRequested()) {
            return WalkEnd::kStopped;
        }
        walked.Submit([&stored, segment, first, last, records = out.data()]() -> int64_t {
            if (!RecordSegmentRows(stored, segment, first, last, records)) {
                return -1;
            }
            return int64_t{std::min(segment.lastRow, last)} - std::max(segment.firstRow, first) + 1;
        });
        while (walked.Pending() > inFlight) {
            const WalkEnd status = takeOne();
            if (status != WalkEnd::kDone) {
                return status;
            }
        }
    }
    while (walked.Pending() > 0) {
        const WalkEnd status = takeOne();
        if (status != WalkEnd::kDone) {
            return status;
        }
    }
    if (covered < last) {
        return WalkEnd::kIndexMismatch;
    }
    return context.StopRequested() ? WalkEnd::kStopped : WalkEnd::kDone;
}

// The rows of one part of the output, composed on the run's pool: each row as the source stores it,
// cleaned as the document's reads clean it, then its line end; rowEnds[i] is where row i ends in bytes.
struct ComposedPart {
    std::string bytes;
    std::vector<uint32_t> rowEnds;
    bool readFailed = false;
};

// Appends one row of a part, then its line end.
void AppendPartRow(ComposedPart& part, std::string_view row, const std::string& lineEnd, const TokenizerRule& rule)
{
    const size_t rowStart = part.bytes.size();
    part.bytes.append(row);
    AppendRowEnd(part.bytes, rowStart, rule, lineEnd);
    part.rowEnds.push_back(static_cast<uint32_t>(part.bytes.size()));
}

// Rows fetched ahead of the one being copied: the reads land at random places in the file, so several
// cache misses are kept in flight instead of one at a time.
constexpr size_t kFetchAhead = 16;

ComposedPart ComposePart(const StoredRows& stored, const std::vector<RandomRowRecord>& records,
                         const std::string& lineEnd, const TokenizerRule& rule)
{
    ComposedPart part;
    size_t bytes = 0;
    for (const RandomRowRecord& record : records) {
        bytes += static_cast<size_t>(record.length) + lineEnd.size() + 1;
    }
    part.bytes.reserve(bytes);
    part.rowEnds.reserve(records.size());
    for (size_t i = 0; i < std::min(kFetchAhead, records.size()); ++i) {
        stored.PrefetchStored(records[i].offset, records[i].length);
    }
    std::string scratch;
    std::string_view row;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i + kFetchAhead < records.size()) {
            stored.PrefetchStored(records[i + kFetchAhead].offset, records[i + kFetchAhead].length);
        }
        if (!stored.StoredBytes(records[i].offset, records[i].length, scratch, row)) {
            part.readFailed = true;
            return part;
        }
        AppendPartRow(part, row, lineEnd, rule);
    }
    return part;
}

// Takes the next `count` draws out of `draw`'s records (what as many PickRandomRow calls take, in the
// same order). The positions come first, so that the records they read are fetched ahead.
void PickRecords(RandomRowsInfo& draw, size_t count, std::vector<RandomRowRecord>& out)
{
    std::vector<RandomRowRecord>& records = draw.rowRecords;
    count = std::min(count, records.size());
    std::vector<uint32_t> positions(count);
    for (size_t i = 0; i < count; ++i) {
        positions[i] = draw.DrawIndex(static_cast<uint32_t>(records.size() - i));
    }
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (i + kFetchAhead < count) {
            __builtin_prefetch(&records[positions[i + kFetchAhead]]);
        }
        RandomRowRecord& picked = records[positions[i]];
        out[i] = picked;
        picked = records[records.size() - 1 - i];
    }
    records.resize(records.size() - count);
}

// The data rows of a run's source and the way they are drawn.
struct DrawShape {
    int32_t firstData = 1;  // the first data row: 2 below a header
    int32_t records = 0;    // the data rows
    RandomRowsMethod method = RandomRowsMethod::kAuto;
};

// The request checked against the document: the result is not the source, the index is complete and
// holds the rows the request counted, and as many rows as asked for are there to draw.
std::optional<Outcome> CheckRequest(const RandomRowsInfo& info, RandomRowsMethod method, DrawShape& shape)
{
    const DocumentFacts& doc = info.document;
    if (platform::SameFile(info.resultPath, info.sourcePath) || platform::SameFile(info.resultPath, doc.path)) {
        return Outcome::Failed("The result file cannot be the source file.");
    }
    int32_t indexedRows = 0;
    if (doc.index) {
        indexedRows = doc.index->scanComplete ? doc.index->rowCount : -1;
    }
    if (indexedRows < 0) {
        return Outcome::Failed(std::string(kUnableToRandomize) + "The file is still being read.");
    }
    shape.firstData = info.header ? 2 : 1;
    shape.records = std::max(0, std::min(info.sourceRows, indexedRows) - (info.header ? 1 : 0));
    if (info.sourceRows != indexedRows) {
        return Outcome::Failed(std::string(kUnableToRandomize) + kRowsUnreadable);
    }
    if (info.rowsToWrite < 0 || info.rowsToWrite > shape.records) {
        return Outcome::Failed(
            FormatStd("Cannot draw %d rows from a file of %d rows.", info.rowsToWrite, shape.records));
    }
    shape.method = method;
    if (method == RandomRowsMethod::kAuto) {
        shape.method = info.rowsToWrite > shape.records / 8 ? RandomRowsMethod::kAllOffsets
                                                            : RandomRowsMethod::kDrawnOnly;
    }
    return std::nullopt;
}

// The parts of a run's output in the making: the worker hands each part to the pool, which reads and
// composes its rows while the worker draws the next ones and writes the parts done, in order.
class PartWriter {
public:
    PartWriter(ResultWriter& writer, const ReadSources& read, RunPool& pool, OperationContext& context,
               int64_t progressBase, int64_t total)
        : writer_(writer), read_(read), parts_(pool), inFlight_(static_cast<size_t>(pool.Threads()) * 2),
          context_(context), progressBase_(progressBase), total_(total)
    {
    }

    // Hands one part's composing to the pool; false with Result() set when a part written meanwhile failed.
    template <class Compose>
    bool Submit(Compose&& compose)
    {
        parts_.Submit(std::forward<Compose>(compose));
        while (parts_.Pending() > inFlight_) {
            if (!WriteOne()) {
                return false;
            }
        }
        return true;
    }

    // Writes the parts still in the pool; false with Result() set on a failure.
    bool Finish()
    {
        while (parts_.Pending() > 0) {
            if (!WriteOne()) {
                return false;
            }
        }
        return true;
    }

    Outcome& Result() { return result_; }

private:
    bool WriteOne()
    {
        std::optional<ComposedPart> part = parts_.Take();
        if (!part) {
            writer_.Discard();
            result_ = Cancelled(false);
            return false;
        }
        if (part->readFailed) {
            writer_.Discard();
            // A source cut shorter while its rows were fetched is a changed source.
            std::string changed = read_.ChangedText();
            result_ = Outcome::Failed(changed.empty() ? std::string(kRowsUnreadable) : std::move(changed));
            return false;
        }
        if (!writer_.AppendRowsEndingAt(part->bytes, part->rowEnds)) {
            writer_.Discard();
            result_ = Outcome::Failed(writer_.FailureText(kUnableToOpenResult));
            return false;
        }
        written_ += static_cast<int64_t>(part->rowEnds.size());
        context_.ReportProgress(progressBase_ + written_, total_);
        return true;
    }

    ResultWriter& writer_;
    const ReadSources& read_;
    OrderedUnits<ComposedPart> parts_;
    size_t inFlight_;
    OperationContext& context_;
    int64_t progressBase_;
    int64_t total_;
    int64_t written_ = 0;
    Outcome result_;
};

// The draw over every row's record: the records are collected first (a segment per unit of the pool),
// then each part's draws are taken from them and its rows fetched from the mapping on the pool.
class AllOffsetsDraw {
public:
    AllOffsetsDraw(const RandomRowsInfo& info, StoredRows& stored, const TokenizerRule& rule)
        : info_(info), stored_(stored), rule_(rule)
    {
        draw_.generator = info.generator;
        draw_.reseedPending = info.reseedPending;
        draw_.seedClock = info.seedClock;
    }

    std::optional<Outcome> Collect(const DocumentFacts& doc, const ReadSources& read, const DrawShape& shape,
                                   RunPool& pool, OperationContext& context, int64_t total)
    {
        bool outOfMemory = false;
        const WalkEnd collected = CollectOffsets(doc, stored_, shape.firstData, shape.firstData + shape.records - 1,
                                                 draw_.rowRecords, pool, context, total, outOfMemory);
        if (collected == WalkEnd::kIndexMismatch) {
            if (std::string changed = read.ChangedText(); !changed.empty()) {
                return Outcome::Failed(std::move(changed));
            }
            return Outcome::Failed(std::string(kUnableToRandomize) + RowSourceText(RowSource::Status::kIndexMismatch));
        }
        if (collected == WalkEnd::kStopped) {
            return Cancelled(outOfMemory);
        }
        return std::nullopt;
    }

    // Draws the next `count` rows and hands their part to `parts`; false when the records ran out
    // (`failed` set) or a part failed.
    bool SubmitPart(size_t count, PartWriter& parts, bool& failed)
    {
        std::vector<RandomRowRecord> picked;
        PickRecords(draw_, count, picked);
        if (picked.size() != count) {
            failed = true;
            return false;
        }
        return parts.Submit(
            [this, picked = std::move(picked)] { return ComposePart(stored_, picked, info_.lineEnd, rule_); });
    }

    void Release()
    {
        draw_.rowRecords.clear();
        draw_.rowRecords.shrink_to_fit();
    }

private:
    const RandomRowsInfo& info_;
    StoredRows& stored_;
    const TokenizerRule& rule_;
    RandomRowsInfo draw_;
};

// The draw of few rows: the positions are drawn first, then only the rows drawn are read, in file
// order, and each part takes its rows out of them in draw order.
class DrawnOnlyDraw {
public:
    DrawnOnlyDraw(const RandomRowsInfo& info, const TokenizerRule& rule) : info_(info), rule_(rule) {}

    std::optional<Outcome> Collect(RowSource& source, const DrawShape& shape, OperationContext& context, int64_t total)
    {
        RandomRowsInfo draw;
        draw.generator = info_.generator;
        draw.reseedPending = info_.reseedPending;
        draw.seedClock = info_.seedClock;
        drawn_ = DrawRecordPositions(draw, shape.records, info_.rowsToWrite);
        for (int32_t& position : drawn_) {
            position += shape.firstData;
        }
        fetched_.rows = drawn_;
        std::sort(fetched_.rows.begin(), fetched_.rows.end());
        Outcome result;
        if (!FetchRows(source, fetched_, context, total, result)) {
            return result;
        }
        return std::nullopt;
    }

    bool SubmitPart(size_t count, PartWriter& parts, bool& failed)
    {
        if (next_ + count > drawn_.size()) {
            failed = true;
            return false;
        }
        const std::span<const int32_t> rows(drawn_.data() + next_, count);
        next_ += count;
        return parts.Submit([this, rows] {
            ComposedPart part;
            for (const int32_t row : rows) {
                AppendPartRow(part, fetched_.Row(row), info_.lineEnd, rule_);
            }
            return part;
        });
    }

    void Release() {}

private:
    const RandomRowsInfo& info_;
    const TokenizerRule& rule_;
    std::vector<int32_t> drawn_;  // the file rows drawn, in draw order
    FetchedRows fetched_;
    size_t next_ = 0;
};

// Writes the header row, then the rows of `drawing` a part at a time.
template <class Drawing>
Outcome WriteDraw(const RandomRowsInfo& info, Drawing& drawing, ResultWriter& writer, RowSource& source,
                  PartWriter& parts, OperationContext& context, int32_t partRows)
{
    if (info.header) {
        RowView head;
        source.Seek(1);
        if (!source.Next(head)) {
            return Outcome::Failed(std::string(kUnableToRandomize) + RowSourceText(source.Last()));
        }
        if (!writer.AppendRow(head.Bytes(), info.lineEnd)) {
            return Outcome::Failed(writer.FailureText(kUnableToOpenResult));
        }
    }
    const auto rowsToWrite = static_cast<size_t>(info.rowsToWrite);
    const size_t rowsPerPart = static_cast<size_t>(std::max(1, partRows));
    for (size_t next = 0; next < rowsToWrite;) {
        if (context.StopRequested()) {
            writer.Discard();
            return Cancelled(false);
        }
        const size_t count = std::min(rowsPerPart, rowsToWrite - next);
        next += count;
        bool failed = false;
        if (!drawing.SubmitPart(count, parts, failed)) {
            if (failed) {
                writer.Discard();
                return Outcome::Failed(kRowsUnreadable);
            }
            return std::move(parts.Result());
        }
    }
    if (!parts.Finish()) {
        return std::move(parts.Result());
    }
    drawing.Release();
    if (!writer.Commit(context.StopToken())) {
        return writer.Stopped() ? Outcome::Cancelled() : Outcome::Failed(writer.FailureText(kUnableToOpenResult));
    }
    return Outcome::Completed();
}

// The result's side-car, written once the result is in place.
Outcome WriteSidecar(const RandomRowsInfo& info, ResultWriter& writer, OperationContext& context)
{
    ExtractResultContext sidecar;
    sidecar.file.path = info.resultPath;
    sidecar.file.index = writer.TakeIndex();
    sidecar.file.rowsWritten = static_cast<int32_t>(writer.Rows());
    sidecar.file.columnCount = info.columns;
    sidecar.file.lineEnding = info.lineEnd;
    sidecar.rule = info.rule;
    sidecar.ruleAssigned = info.ruleAssigned;
    sidecar.freezeFirstRow = info.header;
    sidecar.keepColumnWidths = true;
    sidecar.outputColumns = {{1, std::max(1, info.columns)}};
    std::string sidecarError;
    if (!WriteResultContextExtract(info.document.columnWidths, context.Settings(), sidecar, &sidecarError)) {
        return Outcome::Failed(sidecarError);
    }
    return Outcome::Completed();
}

// Opens the result and writes the draw of `drawing`, which has collected what it draws from, and the
// result's side-car.
template <class Drawing>
Outcome WriteResult(const RandomRowsInfo& info, Drawing& drawing, const ReadSources& read, RowSource& source,
                    RunPool& pool, OperationContext& context, const DrawShape& shape, int32_t partRows)
{
    ResultWriter writer(info.rule, context.FileCalls());
    if (!writer.Open(info.resultPath)) {
        return Outcome::Failed(writer.FailureText(kUnableToOpenResult));
    }
    writer.ReadFrom(read);
    const int64_t total = int64_t{shape.records} + info.rowsToWrite;
    PartWriter parts(writer, read, pool, context, shape.records, total);
    Outcome written = WriteDraw(info, drawing, writer, source, parts, context, partRows);
    if (written.kind != OutcomeKind::Completed) {
        return written;
    }
    Outcome sidecar = WriteSidecar(info, writer, context);
    if (sidecar.kind == OutcomeKind::Completed) {
        context.ReportProgress(total, total);
    }
    return sidecar;
}

Outcome Run(const RandomRowsInfo& info, RowSource& rows, OperationContext& context, RandomRowsMethod method,
            int32_t partRows)
{
    const DocumentFacts& doc = info.document;
    DrawShape shape;
    if (std::optional<Outcome> refused = CheckRequest(info, method, shape)) {
        return std::move(*refused);
    }
    ReadSources read;
    if (info.sourcePath == doc.path) {
        read = doc.read;
    } else {
        read.Add(info.sourcePath);
    }
    // The rows as the document reads them, without its edits: the header, and the rows of a small draw.
    RowSource source(rows.ReadView(), RowSource::Reads::kPieces);
    source.SetColumns(1, 1);
    source.SetWithEdits(false);
    // Reads and row composing run on the run's threads; the worker draws, writes and reports.
    RunPool pool(context.Threads(), context.StopToken());
    const int64_t total = int64_t{shape.records} + info.rowsToWrite;
    const TokenizerRule tokenizerRule = MakeTokenizerRule(info.rule);
    if (shape.method == RandomRowsMethod::kDrawnOnly) {
        DrawnOnlyDraw drawing(info, tokenizerRule);
        if (std::optional<Outcome> failed = drawing.Collect(source, shape, context, total)) {
            return std::move(*failed);
        }
        return WriteResult(info, drawing, read, source, pool, context, shape, partRows);
    }
    // The rows as stored: walked in file order for their offsets, fetched by offset as they go out.
    std::string error;
    StoredRows stored(rows.ReadView());
    stored.SetPath(info.sourcePath);
    if (!stored.Map(info.rowsToWrite == shape.records, &error)) {
        return Outcome::Failed(std::string(kUnableToRandomize) + error);
    }
    AllOffsetsDraw drawing(info, stored, tokenizerRule);
    if (std::optional<Outcome> failed = drawing.Collect(doc, read, shape, pool, context, total)) {
        return std::move(*failed);
    }
    return WriteResult(info, drawing, read, source, pool, context, shape, partRows);
}

}  // namespace

std::vector<int32_t> DrawRecordPositions(RandomRowsInfo& info, int32_t records, int32_t rowsToWrite)
{
    // PickRandomRow moves the last record into the hole it leaves; only the holes filled so far differ
    // from the identity, so a map of them stands for the whole array.
    std::unordered_map<int32_t, int32_t> moved;
    moved.reserve(static_cast<size_t>(std::max(0, rowsToWrite)));
    const auto at = [&moved](int32_t position) {
        const auto found = moved.find(position);
        return found == moved.end() ? position : found->second;
    };
    std::vector<int32_t> drawn;
    drawn.reserve(static_cast<size_t>(std::max(0, rowsToWrite)));
    int32_t left = records;
    for (int32_t j = 0; j < rowsToWrite && left > 0; ++j) {
        const auto index = static_cast<int32_t>(info.DrawIndex(static_cast<uint32_t>(left)));
        drawn.push_back(at(index));
        const int32_t last = left - 1;
        if (index != last) {
            moved[index] = at(last);
        }
        moved.erase(last);
        --left;
    }
    return drawn;
}

Outcome ShuffleRun(const RandomRowsInfo& info, RowSource& rows, OperationContext& context, RandomRowsMethod method,
                   int32_t partRows)
{
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = kShuffleName;
    report->resultPath = info.resultPath;
    const ResultLeft left(info.resultPath);
    Outcome outcome = RunCatching([&] { return Run(info, rows, context, method, partRows); }, {kMemoryLimitMessage});
    outcome.report = std::move(report);
    left.Apply(outcome);
    return outcome;
}
