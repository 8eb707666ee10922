// The split into equal parts: part names, the parts by rows (byte blocks of the source under a separated
// rule, else one engine run per part over a reader kept for the whole split) and the parts by columns
// (one pass, the rows read in chunks and handed to every part's engine run).
#include "operations/split_equally/split_equally.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>

#include "engine/document/operation_launcher.h"
#include "engine/document/operation_results.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/data_file.h"
#include "engine/reading/row_walker.h"
#include "engine/settings/app_settings.h"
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
    void Clear()
    {
        bytes_.clear();
        ends_.clear();
    }
    void Add(std::string_view row)
    {
        bytes_.append(row);
        ends_.push_back(bytes_.size());
    }
    size_t Rows() const { return ends_.size(); }
    size_t Bytes() const { return bytes_.size(); }
    bool Seek(int32_t row) override
    {
        next_ = row >= 1 ? static_cast<size_t>(row - 1) : ends_.size();
        return next_ < ends_.size();
    }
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

bool IsSeparatedRule(const CParsingRule& rule)
{
    return rule.type == kRuleCharDelimited || rule.type == kRuleTextDelimited;
}

// Copies runs of a document's rows into a part as byte blocks. Under a separated rule a part's row is
// the source row as it stands followed by the document's line ending, so a run whose rows end that way
// is the source's bytes: the segments inside the run are copied whole with the counts their index
// entries hold, the segments at its two ends are cut at row ends, and no cell is looked at. A last row
// that ends otherwise (the file's last row without a line end) is written with the document's. In a
// segment whose rows end in other line endings too (a file of mixed line endings) every row is written
// on its own with the document's line ending.
class RowRunCopier {
public:
    enum class End { kCopied, kCancelled, kFailed };

    RowRunCopier(CVantrelDoc& doc, int replaceNullsWith) : doc_(doc), source_(doc)
    {
        source_.SetFileRows(true);
        source_.SetReplacement(replaceNullsWith);
        open_ = source_.Open(&error_);
    }
    bool IsOpen() const { return open_; }
    const std::string& Error() const { return error_; }

    // Appends rows first..last (1-based, first <= last) to `writer`; `stop` is polled per segment.
    End Copy(int32_t first, int32_t last, ResultWriter& writer, const std::atomic<bool>& stop)
    {
        const std::string_view lineEnding = doc_.lineEnding;
        source_.Seek(first);
        StoredRun run;
        for (int32_t row = first; row <= last; row = source_.Position()) {
            if (stop.load(std::memory_order_relaxed)) {
                return End::kCancelled;
            }
            if (!source_.NextRun(last, run)) {
                return Failed(RowSourceError(source_.Last()));
            }
            if (MixedEndings(lineEnding)) {
                if (!RebuildRows(run, lineEnding, writer)) {
                    return End::kFailed;
                }
                continue;
            }
            // The run's last row is looked at only at the end of the copy: within it every row ends in
            // the document's line ending, and a last row without one gets it.
            const bool ownEnding = source_.Position() <= last ||
                                   run.lastRow.substr(run.lastRow.size() -
                                                      static_cast<size_t>(run.lastLineEndLength)) == lineEnding;
            const std::string_view bytes = ownEnding ? run.bytes
                                                     : run.bytes.substr(0, run.bytes.size() - run.lastRow.size());
            const int64_t rows = run.rows - (ownEnding ? 0 : 1);
            if (!((ownEnding && run.wholeSegment) ? writer.AppendMeasuredRows(bytes, rows, run.widestRow, run.uniform)
                                                  : writer.AppendRows(bytes, rows))) {
                return Failed(writer.ErrorText());
            }
            if (!ownEnding && !writer.AppendRow(run.lastRow.substr(0, run.lastRow.size() -
                                                                          static_cast<size_t>(run.lastLineEndLength)),
                                                lineEnding)) {
                return Failed(writer.ErrorText());
            }
        }
        return End::kCopied;
    }

private:
    End Failed(std::string text)
    {
        error_ = std::move(text);
        return End::kFailed;
    }

    // Whether some row of the segment the last run came from ends in another line ending than `lineEnding`.
    bool MixedEndings(std::string_view lineEnding)
    {
        const LineEndTally& tally = source_.HeldLineEnds();
        const int64_t own = lineEnding == "\r\n" ? tally.crlf
                            : lineEnding == "\n" ? tally.lf
                            : lineEnding == "\r" ? tally.cr
                                                 : -1;
        return own != tally.crlf + tally.lf + tally.cr;
    }

    // Writes the rows of `run`, each with `lineEnding` in place of its own.
    bool RebuildRows(const StoredRun& run, std::string_view lineEnding, ResultWriter& writer)
    {
        const char quote = RowQuoteChar(doc_.QuoteChar());
        const char* p = run.bytes.data();
        const char* const end = p + run.bytes.size();
        for (int64_t i = 0; i < run.rows; ++i) {
            const char* rowEnd = FindRowEnd(p, end, quote);
            if (!writer.AppendRow(std::string_view(p, static_cast<size_t>(rowEnd - p)), lineEnding)) {
                Failed(writer.ErrorText());
                return false;
            }
            int length = 0;
            LineEndAt(rowEnd, end, length);
            p = rowEnd + length;
        }
        return true;
    }

    CVantrelDoc& doc_;
    RowSource source_;
    bool open_ = false;
    std::string error_;
};

int64_t PartCount(const IntRange& range, int32_t partSize)
{
    if (partSize < 1 || range.first < 1 || range.last < range.first) {
        return 0;
    }
    const int64_t length = int64_t{range.last} - range.first + 1;
    return (length + partSize - 1) / partSize;
}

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
    const bool block = info.repeatFirst != 0 && info.repeatCount > 0;
    if (info.direction == kSplitByRows) {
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
        request.rowRanges = {{1, rowCount}};
    }
    request.compareColumnRanges = request.columnRanges;
    return request;
}

struct OpenPart {
    std::string path;
    CFileExtractInfo request;
    std::unique_ptr<ResultWriter> writer;
};

// Opens the part's writer; its commit checks that `doc`'s file is still the one indexed.
bool OpenPartFile(OpenPart& part, const CVantrelDoc& doc, platform::ReplacingFileCalls* calls, std::string& error)
{
    part.writer = std::make_unique<ResultWriter>(part.request.rule, calls, platform::ReplacingFile::kDefaultBufferSize);
    if (!part.writer->Open(part.path)) {
        error = part.writer->ErrorText();
        return false;
    }
    ReadSources read;
    read.Add(doc);
    part.writer->ReadFrom(read);
    return true;
}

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

void SplitByRows(FileSplitInfo& info, CVantrelDoc& doc, const ExtractSource& source, int32_t rowCount, SourceRows& rows,
                 int replaceNullsWith, const std::atomic<bool>& stop,
                 const std::function<void(int64_t, int64_t)>& progress, platform::ReplacingFileCalls* calls,
                 SplitRunResult& result)
{
    const int64_t parts = PartCount(info.range, info.partSize);
    // Under a separated rule every part is a run of source rows (after the repeated block) and goes out
    // as byte blocks; other rules compose their rows through the extraction engine.
    std::unique_ptr<RowRunCopier> copier;
    if (IsSeparatedRule(doc.rule)) {
        copier = std::make_unique<RowRunCopier>(doc, replaceNullsWith);
        if (!copier->IsOpen()) {
            SetFailure(result, ExtractStatus::kFailed, copier->Error());
            return;
        }
    }
    for (int64_t i = 0; i < parts; ++i) {
        OpenPart part;
        part.path = SplitPartPath(info, i);
        part.request = PartRequest(info, doc, source.columnCount, rowCount, PartRange(info, i));
        part.request.resultPath = part.path;
        std::string error;
        if (!OpenPartFile(part, doc, calls, error)) {
            SetFailure(result, ExtractStatus::kFailed, error);
            return;
        }
        if (copier != nullptr) {
            const IntRange range = PartRange(info, i);
            RowRunCopier::End end = RowRunCopier::End::kCopied;
            if (info.repeatFirst != 0 && info.repeatCount > 0) {
                end = copier->Copy(1, info.repeatCount, *part.writer, stop);
            }
            if (end == RowRunCopier::End::kCopied) {
                end = copier->Copy(range.first, range.last, *part.writer, stop);
            }
            if (end != RowRunCopier::End::kCopied) {
                SetFailure(result,
                           end == RowRunCopier::End::kCancelled ? ExtractStatus::kCancelled : ExtractStatus::kFailed,
                           end == RowRunCopier::End::kCancelled ? std::string() : copier->Error());
                return;
            }
        } else {
            const ExtractResult run = ExtractRows(part.request, source, rows, *part.writer, stop, {});
            if (run.status != ExtractStatus::kCompleted) {
                SetFailure(result, run.status, run.error);
                return;
            }
        }
        if (!CommitPart(part, error)) {
            SetFailure(result, ExtractStatus::kFailed, error);
            return;
        }
        result.partPaths.push_back(part.path);
        if (progress) {
            progress(i + 1, parts);
        }
    }
    result.status = ExtractStatus::kCompleted;
}

// Hands the chunk to every open part; false (with the result set) when a part fails or the run stops.
bool WriteChunk(std::vector<OpenPart>& parts, const ExtractSource& source, ChunkRows& chunk,
                const std::atomic<bool>& stop, SplitRunResult& result)
{
    if (chunk.Rows() == 0) {
        return true;
    }
    for (OpenPart& part : parts) {
        part.request.rowRanges = {{1, static_cast<int32_t>(chunk.Rows())}};
        const ExtractResult run = ExtractRows(part.request, source, chunk, *part.writer, stop, {});
        if (run.status != ExtractStatus::kCompleted) {
            SetFailure(result, run.status, run.error);
            return false;
        }
    }
    chunk.Clear();
    return true;
}

void SplitByColumns(FileSplitInfo& info, CVantrelDoc& doc, const ExtractSource& source, int32_t rowCount,
                    SourceRows& rows, const std::atomic<bool>& stop,
                    const std::function<void(int64_t, int64_t)>& progress, platform::ReplacingFileCalls* calls,
                    SplitRunResult& result)
{
    const int64_t partCount = PartCount(info.range, info.partSize);
    const int64_t passes = (partCount + kColumnPartsPerPass - 1) / kColumnPartsPerPass;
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
            if (!OpenPartFile(part, doc, calls, error)) {
                SetFailure(result, ExtractStatus::kFailed, error);
                return;
            }
        }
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
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        source.columnCount = index->columnCount;
        rowCount = index->rowCount;
    }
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
        SplitByRows(info, doc, source, rowCount, rows, replaceNullsWith, stop, progress, calls, result);
    } else {
        SplitByColumns(info, doc, source, rowCount, rows, stop, progress, calls, result);
    }
    return result;
}

}  // namespace

std::string SplitPartNumberText(int64_t number, int32_t digits)
{
    std::string text = std::to_string(number < 0 ? -number : number);
    const size_t width = static_cast<size_t>(std::clamp(digits, 1, 10));
    if (text.size() < width) {
        text.insert(0, width - text.size(), '0');
    }
    return number < 0 ? "-" + text : text;
}

std::string SplitPartPath(const FileSplitInfo& info, int64_t partIndex)
{
    const std::string number = SplitPartNumberText(int64_t{info.startNumber} + partIndex, info.digits);
    std::string path = info.partPathTemplate;
    for (size_t at = path.find("%PN"); at != std::string::npos; at = path.find("%PN", at + number.size())) {
        path.replace(at, 3, number);
    }
    return path;
}

int64_t SplitPartCount(const FileSplitInfo& info)
{
    return PartCount(info.range, info.partSize);
}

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
    if (!info || info->direction == 0) {
        return false;
    }
    ProtectedPaths protectedPaths{std::move(openPaths)};
    protectedPaths.paths.push_back(info->sourcePath);
    return doc.LaunchOperation(
        OP_SPLIT_EQUALLY, completionWindow,
        [&doc, info = std::move(info), protectedPaths = std::move(protectedPaths)](OperationContext& context) {
            std::atomic<bool> stop{false};
            std::stop_callback onStop(context.StopToken(), [&stop] { stop.store(true); });
            const SplitRunResult result = RunSplitEqually(*info, doc, protectedPaths,
                                                          context.Settings().ReplaceNullsWith, stop,
                                                          [&context](int64_t done, int64_t total) {
                                                              context.ReportProgress(done, total);
                                                          });
            auto report = std::make_unique<SplitReport>();
            report->sourceName = platform::FileNamePart(info->sourcePath);
            report->resultFolderPath = info->partPathTemplate;
            report->partPaths = result.partPaths;
            switch (result.status) {
            case ExtractStatus::kCompleted:
                return Outcome::Completed(std::move(report));
            case ExtractStatus::kCancelled:
                return Outcome::Cancelled(result.message, std::move(report));
            case ExtractStatus::kFailed:
                break;
            }
            return Outcome::Failed(result.message, std::move(report));
        });
}
