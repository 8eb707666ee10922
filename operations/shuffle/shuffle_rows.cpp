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

const char* RowSourceText(RowSource::Status status)
{
    return status == RowSource::Status::kIndexMismatch ? "The source file no longer holds the rows it was indexed with."
                                                       : kRowsUnreadable;
}

// The row records of the data rows in `rows` (ascending file rows), read through `source`. False with
// `result` set when a row cannot be read or the run stops.
bool LookUpRows(RowSource& source, const std::vector<int32_t>& rows, std::vector<RandomRowRecord>& out,
                const RunControl& control, int64_t progressTotal, RunResult& result)
{
    RowView view;
    out.clear();
    out.reserve(rows.size());
    int64_t done = 0;
    int32_t next = -1;
    for (const int32_t row : rows) {
        if (control.Stopped()) {
            result = {RunStatus::kCancelled, {}, false};
            return false;
        }
        if (row != next) {
            source.Seek(row);
        }
        if (!source.Next(view) || view.fileRow != row || view.fileOffset < 0) {
            result = RunResult::Failed(std::string(kUnableToRandomize) + RowSourceText(source.Last()));
            return false;
        }
        next = row + 1;
        out.push_back({row, view.fileOffset, static_cast<int32_t>(view.Bytes().size())});
        if (++done % kRowsPerCheck == 0) {
            control.Progress(done, progressTotal);
            if (control.MemoryExceeded()) {
                result = {RunStatus::kCancelled, {}, true};
                return false;
            }
        }
    }
    return true;
}

// Records where each of the file rows first..last lies, in order. False when the run stops (Last() of
// `stored` tells a failure; otherwise it was cancelled, `outOfMemory` set when the memory bound was met).
bool CollectOffsets(RowSource& stored, int32_t first, int32_t last, std::vector<RandomRowRecord>& out,
                    const RunControl& control, int64_t total, bool& outOfMemory)
{
    RowView view;
    stored.Seek(first);
    for (int32_t row = first; row <= last; ++row) {
        if (!stored.Next(view)) {
            return false;
        }
        out.push_back({row, view.fileOffset, static_cast<int32_t>(view.Bytes().size())});
        if (out.size() % kRowsPerCheck == 0) {
            if (control.Stopped()) {
                return false;
            }
            control.Progress(static_cast<int64_t>(out.size()), total);
            if (control.MemoryExceeded()) {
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
                 RunResult& result)
{
    std::string_view bytes;
    if (!stored.StoredBytes(record.offset, record.length, bytes)) {
        result = RunResult::Failed(kRowsUnreadable);
        return false;
    }
    if (!writer.AppendRow(bytes, lineEnd)) {
        result = RunResult::Failed(std::string(kUnableToOpenResult) + writer.ErrorText());
        return false;
    }
    return true;
}

RunResult Run(RandomRowsInfo& info, CVantrelDoc& doc, const AppSettings& settings, const RunControl& control,
              RandomRowsMethod method)
{
    if (platform::SameFile(info.resultPath, info.sourcePath) ||
        platform::SameFile(info.resultPath, doc.GetPathName())) {
        return RunResult::Failed("The result file cannot be the source file.");
    }
    int32_t indexedRows = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        indexedRows = index->scanComplete ? index->rowCount : -1;
    }
    if (indexedRows < 0) {
        return RunResult::Failed(std::string(kUnableToRandomize) + "The file is still being read.");
    }
    const int32_t firstData = info.header ? 2 : 1;
    const int32_t records = std::max(0, std::min(info.sourceRows, indexedRows) - (info.header ? 1 : 0));
    if (info.sourceRows != indexedRows) {
        return RunResult::Failed(std::string(kUnableToRandomize) + kRowsUnreadable);
    }
    if (info.rowsToWrite < 0 || info.rowsToWrite > records) {
        return RunResult::Failed(FormatStd("Cannot draw %d rows from a file of %d rows.", info.rowsToWrite, records));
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
    RowSource stored(doc);
    stored.SetPath(info.sourcePath);
    stored.SetFileRows(true);
    if (!stored.Map(shuffle, &error)) {
        return RunResult::Failed(std::string(kUnableToRandomize) + error);
    }
    RowSource source(doc);
    source.SetColumns(1, 1);
    source.SetWithEdits(false);

    // Which rows go out, in order.
    const int64_t total = int64_t{records} + info.rowsToWrite;
    RunResult result;
    std::vector<RandomRowRecord> drawn;
    if (method == RandomRowsMethod::kAllOffsets) {
        info.rowRecords.clear();
        info.rowRecords.reserve(static_cast<size_t>(records));
        bool outOfMemory = false;
        if (!CollectOffsets(stored, firstData, firstData + records - 1, info.rowRecords, control, total, outOfMemory)) {
            if (stored.Last() != RowSource::Status::kOk) {
                return RunResult::Failed(std::string(kUnableToRandomize) +
                                         RowSourceText(RowSource::Status::kIndexMismatch));
            }
            return {RunStatus::kCancelled, {}, outOfMemory};
        }
        if (control.Stopped()) {
            return {RunStatus::kCancelled, {}, outOfMemory};
        }
    } else {
        const std::vector<int32_t> positions = DrawRecordPositions(info, records, info.rowsToWrite);
        std::vector<int32_t> rows;
        rows.reserve(positions.size());
        for (const int32_t p : positions) {
            rows.push_back(firstData + p);
        }
        std::sort(rows.begin(), rows.end());
        std::vector<RandomRowRecord> found;
        if (!LookUpRows(source, rows, found, control, total, result)) {
            return result;
        }
        drawn.reserve(positions.size());
        for (const int32_t p : positions) {
            const auto at = std::lower_bound(rows.begin(), rows.end(), firstData + p);
            drawn.push_back(found[static_cast<size_t>(at - rows.begin())]);
        }
    }

    ResultWriter writer(info.rule, control.fileCalls);
    if (!writer.Open(info.resultPath)) {
        return RunResult::Failed(std::string(kUnableToOpenResult) + writer.ErrorText());
    }
    writer.ReadFrom(read);
    if (info.header) {
        RowView head;
        source.Seek(1);
        if (!source.Next(head)) {
            return RunResult::Failed(std::string(kUnableToRandomize) + RowSourceText(source.Last()));
        }
        if (!writer.AppendRow(head.Bytes(), info.lineEnd)) {
            return RunResult::Failed(std::string(kUnableToOpenResult) + writer.ErrorText());
        }
    }
    for (int32_t j = 0; j < info.rowsToWrite; ++j) {
        if (control.Stopped()) {
            writer.Discard();
            return {RunStatus::kCancelled, {}, false};
        }
        RandomRowRecord record;
        if (method == RandomRowsMethod::kAllOffsets) {
            if (!info.PickRandomRow(record)) {
                writer.Discard();
                return RunResult::Failed(kRowsUnreadable);
            }
        } else {
            record = drawn[static_cast<size_t>(j)];
        }
        if (!WriteRecord(stored, record, info.lineEnd, writer, result)) {
            writer.Discard();
            return result;
        }
        if ((j + 1) % kRowsPerCheck == 0) {
            control.Progress(int64_t{records} + j + 1, total);
        }
    }
    info.rowRecords.clear();
    info.rowRecords.shrink_to_fit();
    if (!writer.Commit()) {
        return RunResult::Failed(std::string(kUnableToOpenResult) + writer.ErrorText());
    }
    info.resultIndex = writer.TakeIndex();

    ExtractResultContext context;
    context.file.path = info.resultPath;
    context.file.index = info.resultIndex;
    context.file.rowsWritten = static_cast<int32_t>(writer.Rows());
    context.file.columnCount = info.columns;
    context.file.lineEnding = info.lineEnd;
    context.rule = info.rule;
    context.ruleAssigned = info.ruleAssigned;
    context.freezeFirstRow = info.header;
    context.keepColumnWidths = true;
    context.outputColumns = {{1, std::max(1, info.columns)}};
    std::string sidecarError;
    if (!WriteResultContextExtract(doc, settings, context, &sidecarError)) {
        return RunResult::Failed(sidecarError);
    }
    control.Progress(total, total);
    return {};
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

RunResult RunShuffleOrRandomRows(RandomRowsInfo& info, CVantrelDoc& doc, const AppSettings& settings,
                                 const RunControl& control, RandomRowsMethod method)
{
    try {
        RunResult result = Run(info, doc, settings, control, method);
        if (result.outOfMemory) {
            info.outOfMemory = true;
        }
        return result;
    } catch (const std::bad_alloc&) {
        info.outOfMemory = true;
        return {RunStatus::kFailed, {}, true};
    } catch (const std::exception& e) {
        return RunResult::Failed(e.what());
    }
}
