#include "operations/shuffle/shuffle_rows.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

#include "engine/common/run_pool.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "engine/reading/row_walker.h"
#include "engine/settings/app_settings.h"
#include "engine/settings/mem_status.h"
#include "engine/side_cars/result_context.h"
#include "engine/writing/result_check.h"
#include "engine/writing/result_writer.h"
#include "operations/shared/result_left.h"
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

// The row records of the data rows in `rows` (ascending file rows), read through `source`. False with
// `result` set when a row cannot be read or the run stops.
bool LookUpRows(RowSource& source, const std::vector<int32_t>& rows, std::vector<RandomRowRecord>& out,
                OperationContext& context, int64_t progressTotal, Outcome& result)
{
    RowView view;
    out.clear();
    out.reserve(rows.size());
    int64_t done = 0;
    int32_t next = -1;
    for (const int32_t row : rows) {
        if (context.StopRequested()) {
            result = Cancelled(false);
            return false;
        }
        if (row != next) {
            source.Seek(row);
        }
        if (!source.Next(view) || view.fileRow != row || view.fileOffset < 0) {
            result = Outcome::Failed(std::string(kUnableToRandomize) + RowSourceText(source.Last()));
            return false;
        }
        next = row + 1;
        out.push_back({row, view.fileOffset, static_cast<int32_t>(view.Bytes().size())});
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
bool RecordSegmentRows(const RowSource& stored, const CSegmentOffset& segment, int32_t first, int32_t last,
                       RandomRowRecord* out)
{
    std::string scratch;
    std::string_view bytes;
    if (segment.byteLength <= 0 || !stored.StoredBytes(segment.offset, segment.byteLength, scratch, bytes)) {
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

enum class Collected { kDone, kStopped, kMismatch };

// Records where each of the file rows first..last lies, in order, a segment of the document's index per
// unit of `pool`. kStopped on a cancel, with `outOfMemory` set when the memory bound was met.
Collected CollectOffsets(CVantrelDoc& doc, const RowSource& stored, int32_t first, int32_t last,
                         std::vector<RandomRowRecord>& out, RunPool& pool, OperationContext& context, int64_t total,
                         bool& outOfMemory)
{
    // The draw reads these records at random: large pages spare most of its address translations.
    const auto count = static_cast<size_t>(std::max(0, last - first + 1));
    out.reserve(count);
    platform::AdviseLargePages(out.data(), out.capacity() * sizeof(RandomRowRecord));
    out.resize(count);
    const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
    OrderedUnits<int64_t> walked(pool);
    const size_t inFlight = static_cast<size_t>(pool.Threads()) * 2;
    int64_t done = 0;
    int64_t reported = 0;
    const auto takeOne = [&]() {
        const std::optional<int64_t> rows = walked.Take();
        if (!rows) {
            return Collected::kStopped;
        }
        if (*rows < 0) {
            doc.indexMismatchFound = true;
            return Collected::kMismatch;
        }
        done += *rows;
        if (done - reported >= kRowsPerCheck) {
            reported = done;
            context.ReportProgress(done, total);
            if (OverMemoryLimit(context)) {
                outOfMemory = true;
                return Collected::kStopped;
            }
        }
        return Collected::kDone;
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
            return Collected::kStopped;
        }
        walked.Submit([&stored, segment, first, last, records = out.data()]() -> int64_t {
            if (!RecordSegmentRows(stored, segment, first, last, records)) {
                return -1;
            }
            return int64_t{std::min(segment.lastRow, last)} - std::max(segment.firstRow, first) + 1;
        });
        while (walked.Pending() > inFlight) {
            const Collected status = takeOne();
            if (status != Collected::kDone) {
                return status;
            }
        }
    }
    while (walked.Pending() > 0) {
        const Collected status = takeOne();
        if (status != Collected::kDone) {
            return status;
        }
    }
    if (covered < last) {
        return Collected::kMismatch;
    }
    return context.StopRequested() ? Collected::kStopped : Collected::kDone;
}

// The rows of one part of the output, composed on the run's pool: each row as the source stores it,
// cleaned as the document's reads clean it, then its line end; rowEnds[i] is where row i ends in bytes.
struct ComposedPart {
    std::string bytes;
    std::vector<uint32_t> rowEnds;
    bool readFailed = false;
};

// Rows fetched ahead of the one being copied: the reads land at random places in the file, so several
// cache misses are kept in flight instead of one at a time.
constexpr size_t kFetchAhead = 16;

ComposedPart ComposePart(const RowSource& stored, const std::vector<RandomRowRecord>& records,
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
        const size_t rowStart = part.bytes.size();
        part.bytes.append(row);
        AppendRowEnd(part.bytes, rowStart, rule, lineEnd);
        part.rowEnds.push_back(static_cast<uint32_t>(part.bytes.size()));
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

Outcome Run(const RandomRowsInfo& info, CVantrelDoc& doc, RowSource& stored, OperationContext& context,
            RandomRowsMethod method, int32_t partRows)
{
    if (platform::SameFile(info.resultPath, info.sourcePath) ||
        platform::SameFile(info.resultPath, doc.GetPathName())) {
        return Outcome::Failed("The result file cannot be the source file.");
    }
    int32_t indexedRows = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        indexedRows = index->scanComplete ? index->rowCount : -1;
    }
    if (indexedRows < 0) {
        return Outcome::Failed(std::string(kUnableToRandomize) + "The file is still being read.");
    }
    const int32_t firstData = info.header ? 2 : 1;
    const int32_t records = std::max(0, std::min(info.sourceRows, indexedRows) - (info.header ? 1 : 0));
    if (info.sourceRows != indexedRows) {
        return Outcome::Failed(std::string(kUnableToRandomize) + kRowsUnreadable);
    }
    if (info.rowsToWrite < 0 || info.rowsToWrite > records) {
        return Outcome::Failed(FormatStd("Cannot draw %d rows from a file of %d rows.", info.rowsToWrite, records));
    }

    std::string error;
    const bool shuffle = info.rowsToWrite == records;
    if (method == RandomRowsMethod::kAuto) {
        method = info.rowsToWrite > records / 8 ? RandomRowsMethod::kAllOffsets : RandomRowsMethod::kDrawnOnly;
    }
    ReadSources read;
    if (info.sourcePath == doc.GetPathName()) {
        read.Add(doc);
    } else {
        read.Add(info.sourcePath);
    }
    // The rows as stored: walked in file order for their offsets, fetched by offset as they go out.
    stored.SetPath(info.sourcePath);
    stored.SetFileRows(true);
    if (!stored.Map(shuffle, &error)) {
        return Outcome::Failed(std::string(kUnableToRandomize) + error);
    }
    RowSource source(doc.ReadView());
    source.SetColumns(1, 1);
    source.SetWithEdits(false);

    // Reads and row composing run on the run's threads; the worker draws, writes and reports.
    RunPool pool(context.Threads(), context.StopToken());
    // Which rows go out, in order.
    const int64_t total = int64_t{records} + info.rowsToWrite;
    Outcome result;
    // The draw, from the request's generator state.
    RandomRowsInfo draw;
    draw.generator = info.generator;
    draw.reseedPending = info.reseedPending;
    draw.seedClock = info.seedClock;
    std::vector<RandomRowRecord> drawn;
    if (method == RandomRowsMethod::kAllOffsets) {
        bool outOfMemory = false;
        const Collected collected = CollectOffsets(doc, stored, firstData, firstData + records - 1, draw.rowRecords,
                                                   pool, context, total, outOfMemory);
        if (collected == Collected::kMismatch) {
            if (std::string changed = read.ChangedText(); !changed.empty()) {
                return Outcome::Failed(std::move(changed));
            }
            return Outcome::Failed(std::string(kUnableToRandomize) + RowSourceText(RowSource::Status::kIndexMismatch));
        }
        if (collected == Collected::kStopped) {
            return Cancelled(outOfMemory);
        }
    } else {
        const std::vector<int32_t> positions = DrawRecordPositions(draw, records, info.rowsToWrite);
        std::vector<int32_t> rows;
        rows.reserve(positions.size());
        for (const int32_t p : positions) {
            rows.push_back(firstData + p);
        }
        std::sort(rows.begin(), rows.end());
        std::vector<RandomRowRecord> found;
        if (!LookUpRows(source, rows, found, context, total, result)) {
            return result;
        }
        drawn.reserve(positions.size());
        for (const int32_t p : positions) {
            const auto at = std::lower_bound(rows.begin(), rows.end(), firstData + p);
            drawn.push_back(found[static_cast<size_t>(at - rows.begin())]);
        }
    }

    ResultWriter writer(info.rule, context.FileCalls());
    if (!writer.Open(info.resultPath)) {
        return Outcome::Failed(writer.FailureText(kUnableToOpenResult));
    }
    writer.ReadFrom(read);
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
    // The rows go out a part at a time: the worker draws a part and hands it to the pool, which reads
    // and composes its rows while the worker draws the next ones and writes the parts done, in order.
    OrderedUnits<ComposedPart> parts(pool);
    const size_t inFlight = static_cast<size_t>(pool.Threads()) * 2;
    const TokenizerRule tokenizerRule = MakeTokenizerRule(info.rule);
    int64_t written = 0;
    const auto writeOne = [&]() {
        std::optional<ComposedPart> part = parts.Take();
        if (!part) {
            writer.Discard();
            result = Cancelled(false);
            return false;
        }
        if (part->readFailed) {
            writer.Discard();
            // A source cut shorter while its rows were fetched is a changed source.
            std::string changed = read.ChangedText();
            result = Outcome::Failed(changed.empty() ? std::string(kRowsUnreadable) : std::move(changed));
            return false;
        }
        if (!writer.AppendRowsEndingAt(part->bytes, part->rowEnds)) {
            writer.Discard();
            result = Outcome::Failed(writer.FailureText(kUnableToOpenResult));
            return false;
        }
        written += static_cast<int64_t>(part->rowEnds.size());
        context.ReportProgress(int64_t{records} + written, total);
        return true;
    };
    const size_t rowsPerPart = static_cast<size_t>(std::max(1, partRows));
    for (size_t next = 0; next < static_cast<size_t>(info.rowsToWrite);) {
        if (context.StopRequested()) {
            writer.Discard();
            return Cancelled(false);
        }
        const size_t count = std::min(rowsPerPart, static_cast<size_t>(info.rowsToWrite) - next);
        std::vector<RandomRowRecord> picked;
        if (method == RandomRowsMethod::kAllOffsets) {
            PickRecords(draw, count, picked);
            if (picked.size() != count) {
                writer.Discard();
                return Outcome::Failed(kRowsUnreadable);
            }
        } else {
            picked.assign(drawn.begin() + static_cast<std::ptrdiff_t>(next),
                          drawn.begin() + static_cast<std::ptrdiff_t>(next + count));
        }
        next += count;
        parts.Submit([&stored, &info, &tokenizerRule, picked = std::move(picked)] {
            return ComposePart(stored, picked, info.lineEnd, tokenizerRule);
        });
        while (parts.Pending() > inFlight) {
            if (!writeOne()) {
                return result;
            }
        }
    }
    while (parts.Pending() > 0) {
        if (!writeOne()) {
            return result;
        }
    }
    draw.rowRecords.clear();
    draw.rowRecords.shrink_to_fit();
    if (!writer.Commit()) {
        return Outcome::Failed(writer.FailureText(kUnableToOpenResult));
    }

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
    if (!WriteResultContextExtract(doc, context.Settings(), sidecar, &sidecarError)) {
        return Outcome::Failed(sidecarError);
    }
    context.ReportProgress(total, total);
    return Outcome::Completed();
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

Outcome ShuffleRun(const RandomRowsInfo& info, CVantrelDoc& doc, RowSource& rows, OperationContext& context,
                   RandomRowsMethod method, int32_t partRows)
{
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = kShuffleName;
    report->resultPath = info.resultPath;
    const ResultLeft left(info.resultPath);
    Outcome outcome;
    try {
        outcome = Run(info, doc, rows, context, method, partRows);
    } catch (const std::bad_alloc&) {
        outcome = Outcome::Failed(kMemoryLimitMessage);
    } catch (const std::exception& e) {
        outcome = Outcome::Failed(e.what());
    }
    outcome.report = std::move(report);
    left.Apply(outcome);
    return outcome;
}
