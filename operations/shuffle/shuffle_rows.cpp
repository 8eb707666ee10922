#include "operations/shuffle/shuffle_rows.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <unordered_map>

#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "engine/settings/app_settings.h"
#include "engine/settings/mem_status.h"
#include "engine/side_cars/result_context.h"
#include "engine/writing/result_check.h"
#include "engine/writing/result_writer.h"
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

// Records where each of the file rows first..last lies, in order. False when the run stops (Last() of
// `stored` tells a failure; otherwise it was cancelled, `outOfMemory` set when the memory bound was met).
bool CollectOffsets(RowSource& stored, int32_t first, int32_t last, std::vector<RandomRowRecord>& out,
                    OperationContext& context, int64_t total, bool& outOfMemory)
{
    RowView view;
    stored.Seek(first);
    for (int32_t row = first; row <= last; ++row) {
        if (!stored.Next(view)) {
            return false;
        }
        out.push_back({row, view.fileOffset, static_cast<int32_t>(view.Bytes().size())});
        if (out.size() % kRowsPerCheck == 0) {
            if (context.StopRequested()) {
                return false;
            }
            context.ReportProgress(static_cast<int64_t>(out.size()), total);
            if (OverMemoryLimit(context)) {
                outOfMemory = true;
                return false;
            }
        }
    }
    return true;
}

// Writes the row of `record` as the source stores it, cleaned as the document's reads clean it, then the
// line end.
bool WriteRecord(RowSource& stored, const RandomRowRecord& record, const std::string& lineEnd, ResultWriter& writer,
                 Outcome& result)
{
    std::string_view bytes;
    if (!stored.StoredBytes(record.offset, record.length, bytes)) {
        result = Outcome::Failed(kRowsUnreadable);
        return false;
    }
    if (!writer.AppendRow(bytes, lineEnd)) {
        result = Outcome::Failed(std::string(kUnableToOpenResult) + writer.ErrorText());
        return false;
    }
    return true;
}

Outcome Run(const RandomRowsInfo& info, CVantrelDoc& doc, RowSource& stored, OperationContext& context,
            RandomRowsMethod method)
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
    RowSource source(doc);
    source.SetColumns(1, 1);
    source.SetWithEdits(false);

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
        draw.rowRecords.reserve(static_cast<size_t>(records));
        bool outOfMemory = false;
        if (!CollectOffsets(stored, firstData, firstData + records - 1, draw.rowRecords, context, total, outOfMemory)) {
            if (stored.Last() != RowSource::Status::kOk) {
                return Outcome::Failed(std::string(kUnableToRandomize) +
                                       RowSourceText(RowSource::Status::kIndexMismatch));
            }
            return Cancelled(outOfMemory);
        }
        if (context.StopRequested()) {
            return Cancelled(false);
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
        return Outcome::Failed(std::string(kUnableToOpenResult) + writer.ErrorText());
    }
    writer.ReadFrom(read);
    if (info.header) {
        RowView head;
        source.Seek(1);
        if (!source.Next(head)) {
            return Outcome::Failed(std::string(kUnableToRandomize) + RowSourceText(source.Last()));
        }
        if (!writer.AppendRow(head.Bytes(), info.lineEnd)) {
            return Outcome::Failed(std::string(kUnableToOpenResult) + writer.ErrorText());
        }
    }
    for (int32_t j = 0; j < info.rowsToWrite; ++j) {
        if (context.StopRequested()) {
            writer.Discard();
            return Cancelled(false);
        }
        RandomRowRecord record;
        if (method == RandomRowsMethod::kAllOffsets) {
            if (!draw.PickRandomRow(record)) {
                writer.Discard();
                return Outcome::Failed(kRowsUnreadable);
            }
        } else {
            record = drawn[static_cast<size_t>(j)];
        }
        if (!WriteRecord(stored, record, info.lineEnd, writer, result)) {
            writer.Discard();
            return result;
        }
        if ((j + 1) % kRowsPerCheck == 0) {
            context.ReportProgress(int64_t{records} + j + 1, total);
        }
    }
    draw.rowRecords.clear();
    draw.rowRecords.shrink_to_fit();
    if (!writer.Commit()) {
        return Outcome::Failed(std::string(kUnableToOpenResult) + writer.ErrorText());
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
                   RandomRowsMethod method)
{
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = kShuffleName;
    report->resultPath = info.resultPath;
    Outcome outcome;
    try {
        outcome = Run(info, doc, rows, context, method);
    } catch (const std::bad_alloc&) {
        outcome = Outcome::Failed(kMemoryLimitMessage);
    } catch (const std::exception& e) {
        outcome = Outcome::Failed(e.what());
    }
    outcome.report = std::move(report);
    return outcome;
}
