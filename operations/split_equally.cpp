// The split into equal parts: part names, the parts by rows (one engine run per part over a reader kept
// for the whole split) and the parts by columns (one pass, the rows read in chunks and handed to every
// part's engine run).
#include "operations/split_equally.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>

#include "engine/app_settings.h"
#include "engine/operation_launcher.h"
#include "engine/operation_results.h"
#include "engine/vantrel_doc.h"
#include "platform/path.h"

namespace {

// Parts by columns held open at once: each holds an output buffer and a segment buffer, so a split into
// many parts goes over the source once per group of this many parts.
constexpr size_t kColumnPartsPerPass = 16;
// Source bytes gathered before the chunk is handed to the parts.
constexpr size_t kChunkBytes = 4u << 20;

// A run of source rows copied out of the reader's buffer, served again to each part.
class ChunkRows : public SourceRows {
public:
    // Forgets the gathered rows but keeps the buffers' capacity, so each chunk reuses the memory
    // of the one before.
    void Clear()
    {
        bytes_.clear();
        ends_.clear();
    }
    // Rows are packed end to end and `ends_` keeps each row's end offset. For example, adding
    // "ab", "" and "cde" gives "abcde" with ends {2, 2, 5}, so an empty row stays a row of its
    // own.
    void Add(std::string_view row)
    {
        bytes_.append(row);
        ends_.push_back(bytes_.size());
    }
    size_t Rows() const { return ends_.size(); }
    size_t Bytes() const { return bytes_.size(); }
    // Rows are numbered from 1. Any row below 1, or past the last, leaves the reader at the end,
    // so the next Next() returns false.
    bool Seek(int32_t row) override
    {
        next_ = row >= 1 ? static_cast<size_t>(row - 1) : ends_.size();
        return next_ < ends_.size();
    }
    // Row k spans from the end of row k-1 (0 for the first row) to its own end. With ends {2, 2,
    // 5}, row 3 is bytes 2..5 ("cde") and row 2 is the empty view at offset 2.
    bool Next(std::string_view& row) override
    {
        if (next_ >= ends_.size()) {
            return false;
        }
        const size_t from = next_ == 0 ? 0 : ends_[next_ - 1];
        row = std::string_view(bytes_).substr(from, ends_[next_] - from);
        ++next_;
        return true;
    }

private:
    std::string bytes_;
    std::vector<size_t> ends_;
    size_t next_ = 0;
};

// Counts the parts as a rounded-up division. A range 3..10 with parts of 3 gives length 8 and (8 +
// 2) / 3 = 3 parts. A bad size, a first below 1 or an inverted range gives 0, which Run refuses.
int64_t PartCount(const IntRange& range, int32_t partSize)
{
    if (partSize < 1 || range.first < 1 || range.last < range.first) {
        return 0;
    }
    // Widened to 64 bits so that a range up to the int32 maximum cannot overflow the length or the
    // rounding.
    const int64_t length = int64_t{range.last} - range.first + 1;
    return (length + partSize - 1) / partSize;
}

// Part `partIndex` (0-based) starts partIndex * partSize past the range's first, and the last part
// is cut at the range's end. For range 3..10 with size 3, part 2 is 9..10.
IntRange PartRange(const FileSplitInfo& info, int64_t partIndex)
{
    const int64_t first = int64_t{info.range.first} + partIndex * info.partSize;
    const int64_t last = std::min<int64_t>(info.range.last, first + info.partSize - 1);
    return {static_cast<int32_t>(first), static_cast<int32_t>(last)};
}

// The request of one part: rows by rows, or columns by columns, with the repeated block first. Empty rows
// pass as empty lines, so every part keeps its rows, and parts by columns stay aligned row for row.
CFileExtractInfo PartRequest(const FileSplitInfo& info, const CVantrelDoc& doc, int32_t columnCount, int32_t rowCount,
                             const IntRange& part)
{
    CFileExtractInfo request;
    request.kind = kExtractSplitPart;
    request.rule = doc.rule;
    request.ruleAssigned = doc.ruleAssigned;
    request.lineEnding = doc.lineEnding;
    request.sourcePath = info.sourcePath;
    request.emptyRowsPass = true;
    // The repeated block is taken only when it is switched on and has a size; it always starts at
    // row or column 1.
    const bool block = info.repeatFirst != 0 && info.repeatCount > 0;
    if (info.direction == kSplitByRows) {
        // Every column is taken, and at least column 1 even when the document reports none.
        request.columnRanges = {{1, std::max(columnCount, 1)}};
        if (block) {
            request.rowRanges.push_back({1, info.repeatCount});
        }
        request.rowRanges.push_back(part);
    } else {
        if (block) {
            request.columnRanges.push_back({1, info.repeatCount});
        }
        request.columnRanges.push_back(part);
        // A part by columns takes every row, so all parts by columns have the same row count.
        request.rowRanges = {{1, rowCount}};
    }
    // The compared columns follow the taken ones, block included.
    request.compareColumnRanges = request.columnRanges;
    return request;
}

struct OpenPart {
    std::string path;
    CFileExtractInfo request;
    std::unique_ptr<ResultRowsWriter> writer;
};

// The writer goes through `calls` and is created fresh for each part; on an open failure the
// writer's text is handed back in `error`.
bool OpenPartFile(OpenPart& part, platform::ReplacingFileCalls* calls, std::string& error)
{
    part.writer = std::make_unique<ResultRowsWriter>(part.request.rule, calls,
                                                     platform::ReplacingFile::kDefaultBufferSize);
    if (!part.writer->Open(part.path)) {
        error = part.writer->ErrorText();
        return false;
    }
    return true;
}

// A part's path is added to the result only after this commit succeeds.
bool CommitPart(OpenPart& part, std::string& error)
{
    if (!part.writer->Commit()) {
        error = part.writer->ErrorText();
        return false;
    }
    return true;
}

void SetFailure(SplitRunResult& result, ExtractStatus status, const std::string& text)
{
    result.status = status;
    result.message = text;
}

// Parts are written strictly one after another over the one shared reader. Each is opened, filled
// by one engine run and committed before the next is opened. On a failure or stop the loop returns
// at once, and the parts committed before it stay listed in `result.partPaths`.
void SplitByRows(FileSplitInfo& info, CVantrelDoc& doc, const ExtractSource& source, int32_t rowCount,
                 SourceRows& rows, const std::atomic<bool>& stop,
                 const std::function<void(int64_t, int64_t)>& progress, platform::ReplacingFileCalls* calls,
                 SplitRunResult& result)
{
    const int64_t parts = PartCount(info.range, info.partSize);
    for (int64_t i = 0; i < parts; ++i) {
        OpenPart part;
        part.path = SplitPartPath(info, i);
        part.request = PartRequest(info, doc, source.columnCount, rowCount, PartRange(info, i));
        part.request.resultPath = part.path;
        std::string error;
        if (!OpenPartFile(part, calls, error)) {
            SetFailure(result, ExtractStatus::kFailed, error);
            return;
        }
        // The engine run seeks `rows` to the part's own ranges, so the repeated block is read
        // again for every part.
        const ExtractResult run = ExtractRows(part.request, source, rows, *part.writer, stop, {});
        if (run.status != ExtractStatus::kCompleted) {
            SetFailure(result, run.status, run.error);
            return;
        }
        if (!CommitPart(part, error)) {
            SetFailure(result, ExtractStatus::kFailed, error);
            return;
        }
        result.partPaths.push_back(part.path);
        if (progress) {
            // Progress counts parts here: done is parts committed and total is the part count.
            progress(i + 1, parts);
        }
    }
    result.status = ExtractStatus::kCompleted;
}

// Hands the chunk to every open part; false (with the result set) when a part fails or the run stops.
bool WriteChunk(std::vector<OpenPart>& parts, const ExtractSource& source, ChunkRows& chunk,
                const std::atomic<bool>& stop, SplitRunResult& result)
{
    // An empty chunk, such as the final flush when the rows filled the last chunk exactly, writes
    // nothing.
    if (chunk.Rows() == 0) {
        return true;
    }
    for (OpenPart& part : parts) {
        // A chunk numbers its rows from 1, so every part's rows are reset to the chunk's whole
        // span before each hand-off.
        part.request.rowRanges = {{1, static_cast<int32_t>(chunk.Rows())}};
        const ExtractResult run = ExtractRows(part.request, source, chunk, *part.writer, stop, {});
        if (run.status != ExtractStatus::kCompleted) {
            SetFailure(result, run.status, run.error);
            return false;
        }
    }
    // The chunk is cleared only after every part took it; on a failure it is left as it was.
    chunk.Clear();
    return true;
}

// Parts are handled in groups of kColumnPartsPerPass. Each group opens all its writers, reads
// every source row once, and hands the rows over in chunks of about kChunkBytes. The group's parts
// are committed only after the last row, so a failure mid-pass leaves that group's parts
// uncommitted, while earlier groups stay listed.
void SplitByColumns(FileSplitInfo& info, CVantrelDoc& doc, const ExtractSource& source, int32_t rowCount,
                    SourceRows& rows, const std::atomic<bool>& stop,
                    const std::function<void(int64_t, int64_t)>& progress, platform::ReplacingFileCalls* calls,
                    SplitRunResult& result)
{
    const int64_t partCount = PartCount(info.range, info.partSize);
    // Number of groups, rounded up: 40 parts give 3 passes.
    const int64_t passes = (partCount + kColumnPartsPerPass - 1) / kColumnPartsPerPass;
    // At least 1, so that totalWork stays above zero for a file with no rows.
    const int64_t rowsPerPass = std::max(rowCount, 1);
    const int64_t totalWork = passes * rowsPerPass;
    ChunkRows chunk;
    for (int64_t groupStart = 0; groupStart < partCount; groupStart += kColumnPartsPerPass) {
        std::vector<OpenPart> parts;
        const int64_t groupEnd = std::min<int64_t>(partCount, groupStart + kColumnPartsPerPass);
        for (int64_t i = groupStart; i < groupEnd; ++i) {
            OpenPart& part = parts.emplace_back();
            part.path = SplitPartPath(info, i);
            part.request = PartRequest(info, doc, source.columnCount, rowCount, PartRange(info, i));
            part.request.resultPath = part.path;
            std::string error;
            if (!OpenPartFile(part, calls, error)) {
                SetFailure(result, ExtractStatus::kFailed, error);
                return;
            }
        }
        // The reader goes back to row 1 for each group, since every group needs every row.
        if (rowCount > 0 && !rows.Seek(1)) {
            SetFailure(result, ExtractStatus::kFailed,
                       rows.Error().empty() ? "The source does not hold the rows asked for." : rows.Error());
            return;
        }
        chunk.Clear();
        for (int32_t r = 1; r <= rowCount; ++r) {
            std::string_view row;
            if (!rows.Next(row)) {
                SetFailure(result, ExtractStatus::kFailed,
                           rows.Error().empty() ? "The source does not hold the rows asked for." : rows.Error());
                return;
            }
            chunk.Add(row);
            if (chunk.Bytes() >= kChunkBytes) {
                if (!WriteChunk(parts, source, chunk, stop, result)) {
                    return;
                }
                if (progress) {
                    // Work done is the rows of the passes before plus this pass's row. With 1000
                    // rows, row 500 of the second group reports 1500 of 3000.
                    progress(groupStart / static_cast<int64_t>(kColumnPartsPerPass) * rowsPerPass + r, totalWork);
                }
            }
        }
        if (!WriteChunk(parts, source, chunk, stop, result)) {
            return;
        }
        for (OpenPart& part : parts) {
            std::string error;
            if (!CommitPart(part, error)) {
                SetFailure(result, ExtractStatus::kFailed, error);
                return;
            }
            result.partPaths.push_back(part.path);
        }
        if (progress) {
            progress((groupStart / static_cast<int64_t>(kColumnPartsPerPass) + 1) * rowsPerPass, totalWork);
        }
    }
    result.status = ExtractStatus::kCompleted;
}

// Checks everything it can before any file is opened: the direction, a non-empty range, every part
// name, and the range against the file's size. Only then does it open the reader and split.
SplitRunResult Run(FileSplitInfo& info, CVantrelDoc& doc, const ProtectedPaths& protectedPaths, int replaceNullsWith,
                   const std::atomic<bool>& stop, const std::function<void(int64_t, int64_t)>& progress,
                   platform::ReplacingFileCalls* calls)
{
    SplitRunResult result;
    if (info.direction != kSplitByRows && info.direction != kSplitByColumns) {
        result.message = "No direction to split in was given.";
        return result;
    }
    const int64_t parts = PartCount(info.range, info.partSize);
    if (parts == 0) {
        result.message = "The range to split holds nothing.";
        return result;
    }
    // Every name is checked before the first part is written: a template that names the source (or an
    // open document with unsaved changes) for one of its parts would otherwise destroy what is still read.
    for (int64_t i = 0; i < parts; ++i) {
        if (std::string refused = CheckResultTarget(SplitPartPath(info, i), protectedPaths); !refused.empty()) {
            result.message = std::move(refused);
            return result;
        }
    }
    ExtractSource source;
    source.rule = doc.rule;
    int32_t rowCount = 0;
    {
        // Row and column counts are read together under the document's lock, so both come from the
        // same moment.
        std::lock_guard<std::mutex> guard(doc.lock);
        source.columnCount = doc.columnCount;
        rowCount = doc.rowCount;
    }
    // The range is checked against the rows when splitting by rows and against the columns when
    // splitting by columns; the repeated block must also fit.
    const int32_t limit = info.direction == kSplitByRows ? rowCount : source.columnCount;
    if (info.range.last > limit || (info.repeatFirst != 0 && info.repeatCount > limit)) {
        result.message = "The range to split lies beyond the file's end.";
        return result;
    }
    DocumentSourceRows rows(doc, replaceNullsWith);
    if (!rows.IsOpen()) {
        result.message = rows.Error();
        return result;
    }
    if (progress) {
        progress(0, parts);
    }
    if (info.direction == kSplitByRows) {
        SplitByRows(info, doc, source, rowCount, rows, stop, progress, calls, result);
    } else {
        SplitByColumns(info, doc, source, rowCount, rows, stop, progress, calls, result);
    }
    return result;
}

}  // namespace

// Zero-pads the magnitude to `digits`, which is clamped to 1..10, and puts any minus sign before
// the zeros. For example, -7 with 3 digits gives "-007", and 1234 with 2 digits stays "1234".
std::string SplitPartNumberText(int64_t number, int32_t digits)
{
    std::string text = std::to_string(number < 0 ? -number : number);
    const size_t width = static_cast<size_t>(std::clamp(digits, 1, 10));
    if (text.size() < width) {
        text.insert(0, width - text.size(), '0');
    }
    return number < 0 ? "-" + text : text;
}

// Replaces every "%PN" in the template with the part's number, counted from startNumber. The
// template "out_%PN.csv" with start 1, 3 digits and index 4 gives "out_005.csv". A template
// without "%PN" gives the same path for every part.
std::string SplitPartPath(const FileSplitInfo& info, int64_t partIndex)
{
    const std::string number = SplitPartNumberText(int64_t{info.startNumber} + partIndex, info.digits);
    std::string path = info.partPathTemplate;
    // The next search starts after the inserted number, so the number's own text is never searched
    // again.
    for (size_t at = path.find("%PN"); at != std::string::npos; at = path.find("%PN", at + number.size())) {
        path.replace(at, 3, number);
    }
    return path;
}

int64_t SplitPartCount(const FileSplitInfo& info)
{
    return PartCount(info.range, info.partSize);
}

// Turns a thrown exception into a result that carries only a message. That result names no parts,
// even ones already committed.
SplitRunResult RunSplitEqually(FileSplitInfo& info, CVantrelDoc& doc, const ProtectedPaths& protectedPaths,
                               int replaceNullsWith, const std::atomic<bool>& stop,
                               const std::function<void(int64_t done, int64_t total)>& progress,
                               platform::ReplacingFileCalls* calls)
{
    try {
        return Run(info, doc, protectedPaths, replaceNullsWith, stop, progress, calls);
    } catch (const std::bad_alloc&) {
        SplitRunResult result;
        result.message = kMemoryLimitMessage;
        return result;
    } catch (const std::exception& e) {
        SplitRunResult result;
        result.message = e.what();
        return result;
    }
}

bool LaunchSplitEqually(CVantrelDoc& doc, std::unique_ptr<FileSplitInfo> info, std::vector<std::string> openPaths,
                        platform::WindowHandle completionWindow)
{
    // A missing request or a direction of 0 launches nothing and returns false.
    if (!info || info->direction == 0) {
        return false;
    }
    ProtectedPaths protectedPaths{std::move(openPaths)};
    // The source's own path is protected, so no part's name can overwrite the file being read.
    protectedPaths.paths.push_back(info->sourcePath);
    return doc.LaunchOperation(
        OP_SPLIT_EQUALLY, completionWindow,
        [&doc, info = std::move(info), protectedPaths = std::move(protectedPaths)](OperationContext& context) {
            std::atomic<bool> stop{false};
            // The callback sets the flag the split polls once the operation's stop token is
            // requested. It lives only while this run does.
            std::stop_callback onStop(context.StopToken(), [&stop] { stop.store(true); });
            const SplitRunResult result = RunSplitEqually(
                *info, doc, protectedPaths, context.Settings().ReplaceNullsWith, stop,
                [&context](int64_t done, int64_t total) { context.ReportProgress(done, total); });
            auto report = std::make_unique<SplitReport>();
            report->sourceName = platform::FileNamePart(info->sourcePath);
            // The report keeps the part path template, %PN included, as its result folder.
            report->resultFolderPath = info->partPathTemplate;
            report->partPaths = result.partPaths;
            switch (result.status) {
            case ExtractStatus::kCompleted: return Outcome::Completed(std::move(report));
            case ExtractStatus::kCancelled: return Outcome::Cancelled(result.message, std::move(report));
            // A failed status, or any status the switch does not list, ends as a failure that
            // still reports the parts written.
            case ExtractStatus::kFailed: break;
            }
            return Outcome::Failed(result.message, std::move(report));
        });
}
