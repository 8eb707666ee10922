// The split into equal parts: part names, the parts by rows (byte blocks of the source under a separated
// or fixed-width rule, else one engine run per part over a reader kept for the whole split) and the parts
// by columns (one pass, the rows read in chunks and handed to every part's engine run).
#include "operations/split_equally/split_equally.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <new>
#include <vector>

#include "engine/common/run_pool.h"
#include "engine/document/operation_launcher.h"
#include "engine/document/operation_results.h"
#include "engine/document/thrown_failure.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/data_file.h"
#include "engine/reading/document_index.h"
#include "engine/reading/row_source.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/stored_rows.h"
#include "engine/settings/app_settings.h"
#include "platform/path.h"

namespace {

// Parts by columns held open at once: each holds an output buffer and a segment buffer, so a split into
// many parts goes over the source once per group of this many parts.
constexpr int64_t kColumnPartsPerPass = 16;
// Parts by rows written whole and not yet put in place, at the most.
constexpr size_t kPartsWaitingForCommit = 16;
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

// Whether a part by rows holds each row as the source holds it: under a separated rule, and under fixed
// widths, where a row shorter than the full width stays as short and text past the last width stays.
bool CopiesRowsAsTheyStand(const CParsingRule& rule)
{
    return rule.type == kRuleCharDelimited || rule.type == kRuleTextDelimited || rule.type == kRuleFixedWidths;
}

// Copies runs of a document's rows into a part as byte blocks. Where a part's row is the source row as
// it stands (CopiesRowsAsTheyStand) followed by the document's line ending, a run whose rows end that way
// is the source's bytes: the segments inside the run are copied whole with the counts their index
// entries hold, the segments at its two ends are cut at row ends, and no cell is looked at. A last row
// that ends otherwise (the file's last row without a line end) is written with the document's. In a
// segment whose rows end in other line endings too (a file of mixed line endings) every row is written
// on its own with the document's line ending.
class RowRunCopier {
public:
    // `source` serves the document's file rows, opened already.
    RowRunCopier(const DocumentFacts& doc, StoredRows& source) : doc_(doc), source_(source)
    {
        // Every line end of the file is the document's own once the scan has counted them all alike: whole
        // segments then go out as ranges of the file, copied by the kernel from the reader's own handle
        // without being read here; but only bytes known to be the ones indexed, since nothing checks them
        // on the way (DocumentFacts::UnreadCopiesAllowed, asked before each range).
        rangesAllowed_ = doc_.bytesVerified && doc_.index != nullptr && doc_.index->scanComplete &&
                         doc_.index->eolCounts.AllAre(doc_.lineEnding) && source_.RangeHandle() != nullptr;
    }

    // Appends rows first..last (1-based, first <= last) to `writer`; the stop is polled per segment.
    // Completed once every row went out.
    Outcome Copy(int32_t first, int32_t last, ResultWriter& writer, const OperationContext& context)
    {
        const std::string_view lineEnding = doc_.lineEnding;
        source_.Seek(first);
        StoredRun run;
        for (int32_t row = first; row <= last; row = source_.Position()) {
            if (context.StopRequested()) {
                return Outcome::Cancelled();
            }
            if (const int32_t copied = AppendWholeSegments(row, last, writer); copied != 0) {
                if (copied < 0) {
                    return Outcome::Failed(writer.ErrorText());
                }
                source_.Seek(row + copied);
                continue;
            }
            if (!source_.NextRun(last, run)) {
                return Outcome::Failed(RowSourceError(source_.Last()));
            }
            if (MixedEndings(lineEnding)) {
                if (!RebuildRows(run, lineEnding, writer)) {
                    return Outcome::Failed(writer.ErrorText());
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
                return Outcome::Failed(writer.ErrorText());
            }
            if (!ownEnding && !writer.AppendRow(run.lastRow.substr(0, run.lastRow.size() -
                                                                          static_cast<size_t>(run.lastLineEndLength)),
                                                lineEnding)) {
                return Outcome::Failed(writer.ErrorText());
            }
        }
        return Outcome::Completed();
    }

private:
    // Appends the segments of the index that start at `row` and lie one after the other within rows
    // ..`last` as one range of the file (at most kMostRangeBytes), when the file's line ends are all the
    // document's own. The file's last segment is left to the rows' copy (its last row may lack a line
    // end), and so is a segment holding bytes every read replaces. The rows that went out; 0 when no such
    // segment starts at `row` or the file's bytes may no longer go out unread, -1 when the write failed.
    int32_t AppendWholeSegments(int32_t row, int32_t last, ResultWriter& writer)
    {
        auto* const handle = rangesAllowed_ ? source_.RangeHandle() : nullptr;
        if (handle == nullptr) {
            return 0;
        }
        const SegmentList& segments = doc_.index->segments;
        const int32_t found = FindSegmentOfRow(segments, row);
        if (found < 0) {
            return 0;
        }
        run_.clear();
        int64_t bytes = 0;
        for (auto i = static_cast<size_t>(found); i + 1 < segments.size(); ++i) {
            const CSegmentOffset& segment = segments[i];
            if (segment.firstRow != row || segment.lastRow > last ||
                segment.Holds(CSegmentOffset::kHoldsUnsupportedBytes) ||
                (!run_.empty() &&
                 (segment.offset != run_.back().EndOffset() || bytes + segment.byteLength > kMostRangeBytes))) {
                break;
            }
            run_.push_back(segment);
            bytes += segment.byteLength;
            row = segment.lastRow + 1;
        }
        // Once the file's status moved during the run (a chmod, a touch, rows appended, a rewrite in place),
        // the bytes it holds may no longer be the ones indexed: the rest is copied through the checked reads.
        if (run_.empty() || !doc_.UnreadCopiesAllowed()) {
            return 0;
        }
        if (!writer.AppendSourceSegments(*handle, run_)) {
            return -1;
        }
        return run_.back().lastRow - run_.front().firstRow + 1;
    }

    // Whether some row of the segment the last run came from ends in another line ending than `lineEnding`.
    bool MixedEndings(std::string_view lineEnding) { return !source_.HeldLineEnds().AllAre(lineEnding); }

    // Writes the rows of `run`, each with `lineEnding` in place of its own.
    bool RebuildRows(const StoredRun& run, std::string_view lineEnding, ResultWriter& writer)
    {
        const char quote = RowQuoteChar(QuoteCharOf(doc_.rule));
        const char* p = run.bytes.data();
        const char* const end = p + run.bytes.size();
        for (int64_t i = 0; i < run.rows; ++i) {
            const char* rowEnd = FindRowEnd(p, end, quote);
            if (!writer.AppendRow(std::string_view(p, static_cast<size_t>(rowEnd - p)), lineEnding)) {
                return false;
            }
            int length = 0;
            LineEndAt(rowEnd, end, length);
            p = rowEnd + length;
        }
        return true;
    }

    // A range copied at once: the stop and the progress are looked at between ranges.
    static constexpr int64_t kMostRangeBytes = 16 << 20;

    const DocumentFacts& doc_;
    StoredRows& source_;
    bool rangesAllowed_ = false;
    std::vector<CSegmentOffset> run_;
};

// A thread's own reader of the document's rows and the copier that reads through it.
struct CopyLane {
    CopyLane(const DocumentFacts& doc, const DocumentReadView& view) : rows(view), copier(doc, rows) {}
    StoredRows rows;
    RowRunCopier copier;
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

// A part by columns of a fixed-width file has the widths of its own columns, in its order, so that each
// cell keeps its width.
CParsingRule PartWidths(const CParsingRule& rule, const IntRangeList& columns)
{
    std::string widths;
    for (const IntRange& range : columns) {
        for (int32_t c = range.first; c <= range.last; ++c) {
            const auto at = static_cast<size_t>(c - 1);
            widths += (widths.empty() ? "" : ",") + std::to_string(at < rule.widths.size() ? rule.widths[at] : 1);
        }
    }
    CParsingRule part = rule;
    if (!part.SetFixedWidths(widths)) {
        return rule;
    }
    return part;
}

// The request of one part: rows by rows, or columns by columns, with the repeated block first. Empty rows
// pass as empty lines, so every part keeps its rows, and parts by columns stay aligned row for row.
CFileExtractInfo PartRequest(const FileSplitInfo& info, const DocumentFacts& doc, int32_t columnCount, int32_t rowCount,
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
        if (doc.rule.type == kRuleFixedWidths) {
            request.rule = PartWidths(doc.rule, request.columnRanges);
        }
    }
    request.compareColumnRanges = request.columnRanges;
    return request;
}

struct OpenPart {
    std::string path;
    CFileExtractInfo request;
    std::unique_ptr<ResultWriter> writer;
};

// One split: the parts of the range written one after the other (by rows) or in groups of one pass over
// the source each (by columns). Each step returns Completed to go on, or how the run ends.
class SplitRun {
public:
    SplitRun(const FileSplitInfo& info, RowSource& rowSource, OperationContext& context,
             std::vector<std::string>& partPaths)
        : info_(info), doc_(info.document), rowSource_(rowSource.ReadView()), context_(context), partPaths_(partPaths)
    {
    }

    Outcome Run()
    {
        if (info_.direction != kSplitByRows && info_.direction != kSplitByColumns) {
            return Outcome::Failed("No direction to split in was given.");
        }
        parts_ = PartCount(info_.range, info_.partSize);
        if (parts_ == 0) {
            return Outcome::Failed("The range to split holds nothing.");
        }
        // Every name is checked before the first part is written: a template that names the source (or
        // an open document with unsaved changes) for one of its parts would otherwise destroy what is
        // still read.
        for (int64_t i = 0; i < parts_; ++i) {
            if (std::string refused = CheckResultTarget(SplitPartPath(info_, i), context_.Protected());
                !refused.empty()) {
                return Outcome::Failed(std::move(refused));
            }
        }
        source_.rule = doc_.rule;
        source_.columnCount = doc_.Columns();
        rowCount_ = doc_.Rows();
        const int32_t limit = info_.direction == kSplitByRows ? rowCount_ : source_.columnCount;
        if (info_.range.last > limit || (info_.repeatFirst != 0 && info_.repeatCount > limit)) {
            return Outcome::Failed("The range to split lies beyond the file's end.");
        }
        rows_ = std::make_unique<DocumentSourceRows>(rowSource_, context_.Settings().ReplaceNullsWith);
        if (!rows_->IsOpen()) {
            return Outcome::Failed(rows_->Error());
        }
        context_.ReportProgress(0, parts_);
        return info_.direction == kSplitByRows ? SplitByRows() : SplitByColumns();
    }

private:
    // Opens part `index`'s writer; its commit checks that the document's file is still the one indexed.
    Outcome OpenPartFile(OpenPart& part, int64_t index)
    {
        part.path = SplitPartPath(info_, index);
        part.request = PartRequest(info_, doc_, source_.columnCount, rowCount_, PartRange(info_, index));
        part.request.resultPath = part.path;
        part.writer = std::make_unique<ResultWriter>(part.request.rule, context_.FileCalls(),
                                                     platform::ReplacingFile::kDefaultBufferSize);
        if (!part.writer->Open(part.path)) {
            return Outcome::Failed(part.writer->ErrorText());
        }
        part.writer->ReadFrom(doc_.read);
        return Outcome::Completed();
    }

    Outcome CommitPart(OpenPart& part)
    {
        if (!part.writer->Commit(context_.StopToken())) {
            return part.writer->Stopped() ? Outcome::Cancelled() : Outcome::Failed(part.writer->ErrorText());
        }
        partPaths_.push_back(part.path);
        return Outcome::Completed();
    }

    Outcome SplitByRows()
    {
        // Under a separated or fixed-width rule every part is a run of source rows (after the repeated
        // block) and goes out as byte blocks, a group of parts at a time, each part on a thread of the
        // run's pool with a reader of its own. Other rules compose their rows through the extraction
        // engine, whose reader is shared: one part at a time.
        std::vector<std::unique_ptr<CopyLane>> lanes;
        if (CopiesRowsAsTheyStand(doc_.rule)) {
            const int64_t count = std::clamp<int64_t>(context_.Threads(), 1, parts_);
            for (int64_t i = 0; i < count; ++i) {
                lanes.push_back(std::make_unique<CopyLane>(doc_, rowSource_.ReadView()));
            }
        }
        const size_t group = std::max<size_t>(lanes.size(), 1);
        RunPool pool(static_cast<int32_t>(group), context_.StopToken());
        std::vector<OpenPart> parts(group);
        std::vector<Outcome> ends(group);
        // Parts written whole wait here to be put in place, in order, some parts later: their bytes go
        // on to the disk while the next parts are copied, and the commit's sync then waits for little.
        // The parts in place are always the first ones, as when each is committed at once.
        std::deque<OpenPart> written;
        Outcome step = Outcome::Completed();
        for (int64_t first = 0; first < parts_ && step.kind == OutcomeKind::Completed;
             first += static_cast<int64_t>(group)) {
            const auto count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(group), parts_ - first));
            for (size_t j = 0; j < count; ++j) {
                ends[j] = Outcome::Cancelled();
            }
            const bool ran = pool.ForEach(count, [&](size_t j) {
                ends[j] = WritePart(parts[j], first + static_cast<int64_t>(j),
                                    lanes.empty() ? nullptr : &lanes[j]->copier);
            });
            for (size_t j = 0; j < count; ++j) {
                if (step.kind == OutcomeKind::Completed) {
                    step = ran ? std::move(ends[j]) : Outcome::Cancelled();
                }
                if (step.kind == OutcomeKind::Completed) {
                    written.push_back(std::move(parts[j]));
                    context_.ReportProgress(first + static_cast<int64_t>(j) + 1, parts_);
                    if (written.size() > kPartsWaitingForCommit) {
                        step = CommitFirst(written);
                    }
                }
                parts[j] = OpenPart();  // a part after a failure goes with its temporary file
            }
        }
        // The parts written whole before a stop or a failure are kept, as the ones committed before it.
        while (!written.empty()) {
            Outcome committed = CommitFirst(written);
            if (committed.kind != OutcomeKind::Completed) {
                return committed;
            }
        }
        return step;
    }

    // Opens part `index`, writes its rows (as byte blocks through `copier`, or through the extraction
    // engine when there is none) and has its bytes go on to the disk. Runs on a thread of the pool.
    Outcome WritePart(OpenPart& part, int64_t index, RowRunCopier* copier)
    {
        Outcome step = OpenPartFile(part, index);
        if (step.kind == OutcomeKind::Completed) {
            step = copier != nullptr ? CopyPart(*copier, part, PartRange(info_, index))
                                     : ExtractRows(part.request, source_, *rows_, *part.writer, context_);
        }
        if (step.kind == OutcomeKind::Completed && !part.writer->FinishWrites()) {
            step = Outcome::Failed(part.writer->ErrorText());
        }
        return step;
    }

    // Puts the first waiting part in place; a failure drops the others (their temporary files go).
    Outcome CommitFirst(std::deque<OpenPart>& written)
    {
        Outcome committed = CommitPart(written.front());
        written.pop_front();
        if (committed.kind != OutcomeKind::Completed) {
            written.clear();
        }
        return committed;
    }

    // The repeated block, then the part's rows, as byte blocks of the source.
    Outcome CopyPart(RowRunCopier& copier, OpenPart& part, const IntRange& range)
    {
        if (info_.repeatFirst != 0 && info_.repeatCount > 0) {
            Outcome block = copier.Copy(1, info_.repeatCount, *part.writer, context_);
            if (block.kind != OutcomeKind::Completed) {
                return block;
            }
        }
        return copier.Copy(range.first, range.last, *part.writer, context_);
    }

    // Hands the chunk to every open part.
    Outcome WriteChunk(std::vector<OpenPart>& parts, ChunkRows& chunk)
    {
        if (chunk.Rows() == 0) {
            return Outcome::Completed();
        }
        for (OpenPart& part : parts) {
            part.request.rowRanges = {{1, static_cast<int32_t>(chunk.Rows())}};
            Outcome written = ExtractRows(part.request, source_, chunk, *part.writer, context_);
            if (written.kind != OutcomeKind::Completed) {
                return written;
            }
        }
        chunk.Clear();
        return Outcome::Completed();
    }

    Outcome SplitByColumns()
    {
        const int64_t passes = (parts_ + kColumnPartsPerPass - 1) / kColumnPartsPerPass;
        const int64_t rowsPerPass = std::max(rowCount_, 1);
        const int64_t totalWork = passes * rowsPerPass;
        ChunkRows chunk;
        for (int64_t groupStart = 0; groupStart < parts_; groupStart += kColumnPartsPerPass) {
            const int64_t pass = groupStart / kColumnPartsPerPass;
            Outcome written = WriteColumnGroup(groupStart, chunk, pass * rowsPerPass, totalWork);
            if (written.kind != OutcomeKind::Completed) {
                return written;
            }
            context_.ReportProgress((pass + 1) * rowsPerPass, totalWork);
        }
        return Outcome::Completed();
    }

    // One pass over the source for the parts from `groupStart` on (at most kColumnPartsPerPass of
    // them), the rows gathered in chunks; `workBefore` of `totalWork` was done by the passes before.
    Outcome WriteColumnGroup(int64_t groupStart, ChunkRows& chunk, int64_t workBefore, int64_t totalWork)
    {
        std::vector<OpenPart> parts;
        const int64_t groupEnd = std::min<int64_t>(parts_, groupStart + kColumnPartsPerPass);
        for (int64_t i = groupStart; i < groupEnd; ++i) {
            Outcome opened = OpenPartFile(parts.emplace_back(), i);
            if (opened.kind != OutcomeKind::Completed) {
                return opened;
            }
        }
        if (rowCount_ > 0 && !rows_->Seek(1)) {
            return Outcome::Failed(RowsError());
        }
        chunk.Clear();
        for (int32_t r = 1; r <= rowCount_; ++r) {
            std::string_view row;
            if (!rows_->Next(row)) {
                return Outcome::Failed(RowsError());
            }
            chunk.Add(row);
            if (chunk.Bytes() >= kChunkBytes) {
                Outcome written = WriteChunk(parts, chunk);
                if (written.kind != OutcomeKind::Completed) {
                    return written;
                }
                context_.ReportProgress(workBefore + r, totalWork);
            }
        }
        Outcome written = WriteChunk(parts, chunk);
        for (size_t i = 0; i < parts.size() && written.kind == OutcomeKind::Completed; ++i) {
            written = CommitPart(parts[i]);
        }
        return written;
    }

    std::string RowsError() const
    {
        return rows_->Error().empty() ? "The source does not hold the rows asked for." : rows_->Error();
    }

    const FileSplitInfo& info_;
    const DocumentFacts& doc_;
    StoredRows rowSource_;  // the rows as stored
    OperationContext& context_;
    std::vector<std::string>& partPaths_;
    int64_t parts_ = 0;
    int32_t rowCount_ = 0;
    ExtractSource source_;
    std::unique_ptr<DocumentSourceRows> rows_;
};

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

Outcome SplitEquallyRun(const FileSplitInfo& info, RowSource& rows, OperationContext& context)
{
    auto report = std::make_unique<SplitReport>();
    report->sourceName = platform::FileNamePart(info.sourcePath);
    report->resultFolderPath = info.partPathTemplate;
    // The parts put in place before a failure stay named.
    Outcome outcome = RunCatching([&] { return SplitRun(info, rows, context, report->partPaths).Run(); },
                                  {kMemoryLimitMessage});
    outcome.report = std::move(report);
    return outcome;
}

bool LaunchSplitEqually(CVantrelDoc& doc, std::unique_ptr<FileSplitInfo> info, std::vector<std::string> openPaths,
                        platform::WindowHandle completionWindow)
{
    if (!info || info->direction == 0) {
        return false;
    }
    ProtectedPaths protectedPaths{std::move(openPaths)};
    protectedPaths.paths.push_back(info->sourcePath);
    info->document = FactsOf(doc);
    auto rows = std::make_unique<RowSource>(doc.ReadView());
    return doc.LaunchOperation(OP_SPLIT_EQUALLY, completionWindow,
                               [info = std::move(info), protectedPaths = std::move(protectedPaths),
                                rows = std::move(rows)](OperationContext& context) mutable {
                                   context.SetProtected(std::move(protectedPaths));
                                   return SplitEquallyRun(*info, *rows, context);
                               });
}
