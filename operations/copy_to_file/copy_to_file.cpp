// Copy to File: the request, the body that composes the selected cells into the result, and its launch.
#include "operations/copy_to_file/copy_to_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stop_token>
#include <vector>

#include "engine/common/run_pool.h"
#include "engine/common/spare_shelf.h"
#include "engine/common/string_utils.h"
#include "engine/document/vantrel_doc.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/cut_copy.h"
#include "engine/reading/row_source.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/stored_rows.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/result_context.h"
#include "engine/writing/document_save.h"
#include "engine/writing/output_row.h"
#include "engine/writing/result_writer.h"
#include "engine/writing/save_block_copy.h"

namespace {

// More rows than this show progress; a smaller copy posts no progress message at all.
constexpr int64_t kQuietRows = 1000;

bool IsSeparated(const CParsingRule& rule)
{
    return rule.type == kRuleCharDelimited || rule.type == kRuleTextDelimited;
}

Outcome Failed(std::string text)
{
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = kCopyToFileName;
    return Outcome::Failed(std::move(text), std::move(report));
}

Outcome Cancelled()
{
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = kCopyToFileName;
    return Outcome::Cancelled({}, std::move(report));
}

std::string ReadFailure(RowSource::Status status)
{
    return status == RowSource::Status::kIndexMismatch
               ? "The file does not hold the rows its index says; it was changed by another program."
               : "The file could not be read.";
}

// What the block copies of one run reuse from segment to segment.
struct BlockScratch {
    CSegmentOffset block;
    std::string bytes;
    std::vector<CSegmentOffset> unread;
};

// Copies the untouched segments from grid row `row` on as they stand: a run of them whose row ends are
// known without a read as one range of the source (copied by the kernel), else one segment read into
// memory. The rows that went out; 0 when rows from `row` are no such segment, -1 when the write failed.
int32_t CopyBlocksAt(SaveBlockCopier& blocks, ResultWriter& writer, int32_t row, BlockScratch& scratch)
{
    if (const int32_t copied = blocks.AppendUnreadRunAt(row, writer, scratch.unread); copied != 0) {
        return copied;
    }
    if (!blocks.BlockAt(row, scratch.block, scratch.bytes)) {
        return 0;
    }
    const int32_t count = scratch.block.lastRow - scratch.block.firstRow + 1;
    return writer.AppendMeasuredRows(scratch.bytes, count, scratch.block.widestRow, scratch.block.uniform) ? count : -1;
}

// The result's side-car, from the index the writer built and the request's rule and view flags; without
// one (the settings keep none) the result is scanned when it opens. `sourceCounts`: rows went out as
// blocks of the source with the counts of its index.
void WriteSideCar(const CopyToFileRequest& request, const AppSettings& settings, const CGridSelection& area,
                  ResultWriter& writer, bool sourceCounts)
{
    CopyResultContext result;
    result.file.path = request.targetPath;
    result.file.rowsWritten = request.resultRows;
    result.file.columnCount = std::max(writer.WidestRow(), 1);
    result.file.lineEnding = request.lineEnding;
    result.file.index = writer.TakeIndex();
    result.rule = request.rule;
    result.ruleAssigned = request.sourceRuleAssigned;
    result.freezeFirstRow = request.freezeFirstRow;
    result.wrapText = request.wrapText;
    result.expandTabs = request.expandTabs;
    result.leftColumn = area.left;
    result.rightColumn = area.right;
    // Those counts are the source's: a source whose columns were only assumed uniform (counted in its first
    // rows) may hold wider rows in those blocks, and the result says its columns are assumed as well.
    const DocumentIndex* source = request.document.fileIndex;
    result.uniformAssumed = sourceCounts && source != nullptr &&
                            source->ColumnConsistency() == ColumnConsistency::kAssumed;
    WriteResultContextCopy(request.document.columnWidths, settings, result);
}

// Grid rows of the selection composed on other threads: their bytes one after the other, where each
// ends, and the column count the writer is given for each (0: counted by the writer).
struct ComposedUnit {
    std::string bytes;
    std::vector<size_t> rowEnds;
    std::vector<int32_t> columns;
    RowSource::Status failure = RowSource::Status::kOk;
    bool complete = true;
};

// What one thread composes rows with: a reader of the grid rows, or of the file rows for a document
// whose grid rows are its file rows, and the composer's scratch.
struct UnitComposer {
    std::unique_ptr<RowSource> own;  // a helper's reader; null on the worker, which reads through the body's
    RowSource* rows = nullptr;
    std::unique_ptr<StoredRows> stored;  // the file rows of an untouched document
    OutputRowScratch scratch;
    RowView view;
};

// The cells of columns first..last of a row of a document under a one-byte separator with quote `quote`
// (0 for none), from the first one's start to the last one's end, when the row holds all of them and no
// quote nor line break up to the last one's end: the composer then writes those bytes as they stand (no
// cell to enclose, close or rebuild), followed by the line ending. False otherwise.
bool PlainCells(std::string_view row, char separator, char quote, int32_t first, int32_t last, std::string_view& cells)
{
    const char* const begin = row.data();
    const char* const end = begin + row.size();
    const char* p = begin;
    const char* start = begin;
    for (int32_t column = 1; column <= last; ++column) {
        if (column == first) {
            start = p;
        }
        const auto* at = static_cast<const char*>(std::memchr(p, separator, static_cast<size_t>(end - p)));
        if (column == last) {
            p = at != nullptr ? at : end;
            break;
        }
        if (at == nullptr) {
            return false;  // the row lacks columns
        }
        p = at + 1;
    }
    const auto length = static_cast<size_t>(p - begin);
    if ((quote != 0 && std::memchr(begin, quote, length) != nullptr) || std::memchr(begin, '\n', length) != nullptr ||
        std::memchr(begin, '\r', length) != nullptr) {
        return false;
    }
    cells = std::string_view(start, static_cast<size_t>(p - start));
    return true;
}

// The rows of one copy: row 1 first for the headers, then the selection's rows, either as byte blocks
// of the source with the rows between them composed one by one (whole rows of every column), or
// composed in units on a pool of the run's threads and written in grid order.
class SelectionCopy {
public:
    SelectionCopy(CopyToFileRequest& request, const CGridSelection& area, RowSource& rows, ResultWriter& writer,
                  OperationContext& context)
        : request_(request), area_(area), rows_(rows), writer_(writer), context_(context),
          sourceQuote_(QuoteCharOf(request.document.rule)),
          total_(int64_t{area.bottom} - area.top + 1 + (request.withHeaders ? 1 : 0)),
          width_(area.right - area.left + 1),
          countedByComposer_(IsSeparated(request.rule)), compose_{.doc = *request.grid}
    {
        // Rows are rebuilt under the request's rule only when it names a qualifier the document's rule
        // lacks; otherwise they go out under the document's own rule, unedited rows as they stand.
        if (QuoteCharOf(request.rule) != sourceQuote_) {
            outputRule_ = &request.rule;
        }
        const CParsingRule& rule = request.document.rule;
        // Whole rows the composer copies as they stand itself.
        const bool wholeRows = area.left == 1 && area.right == request.document.Columns();
        plainCells_ = request.untouched && outputRule_ == nullptr && !request.rebuild && !wholeRows &&
                      rule.type == kRuleCharDelimited && rule.consecutive == 0 && !rule.GetSeparator().empty();
        separator_ = plainCells_ ? rule.GetSeparator()[0] : ',';
        compose_.firstColumn = area.left;
        compose_.lastColumn = area.right;
        compose_.fileColumns = request.fileColumns;
        compose_.rebuild = request.rebuild;
        compose_.wholeRows = wholeRows;
        compose_.sourceQuote = sourceQuote_;
        compose_.lineEnding = request.lineEnding;
        compose_.outputRule = outputRule_;
    }

    // Some rows went out as blocks of the source, with the column counts of its index rather than counted.
    bool SourceCounts() const { return sourceCounts_; }

    Outcome Run()
    {
        Outcome written = request_.withHeaders ? WriteRows(1, 1, false) : Outcome::Completed();
        if (written.kind != OutcomeKind::Completed) {
            return written;
        }
        return request_.blocks != nullptr ? WriteRows(area_.top, area_.bottom, true)
                                          : ComposeInUnits(area_.top, area_.bottom);
    }

private:
    void Progress()
    {
        if (total_ > kQuietRows) {
            context_.ReportProgress(request_.doneRows, total_);
        }
    }

    // Appends grid row `row`, the file row `fileRow` (0 or below for a row the user inserted) of bytes
    // `bytes` (without their line end), to `out`; the column count the writer is given for it.
    int32_t ComposeRow(std::string_view bytes, int32_t fileRow, int32_t row, std::string& out,
                       OutputRowScratch& scratch) const
    {
        const bool hasBytes = fileRow > 0;
        std::string_view cells;
        if (plainCells_ && hasBytes && PlainCells(bytes, separator_, sourceQuote_, area_.left, area_.right, cells)) {
            out.append(cells);
            out.append(request_.lineEnding);
            return width_;
        }
        // The run's request with this row: a copy of views and pointers, since units compose on several threads.
        OutputRowRequest compose = compose_;
        compose.SetRow(row, fileRow, hasBytes ? bytes.data() : nullptr,
                       hasBytes ? bytes.data() + bytes.size() : nullptr);
        const ComposedRow composed = ComposeOutputRow(compose, scratch, out);
        // A rebuilt separated row holds exactly the selection's cells and those past the file's columns; a
        // copied one is counted.
        return countedByComposer_ && !composed.copied ? width_ + composed.cellsPastCount : 0;
    }

    // Writes rows top..bottom one by one on this thread, untouched segments as byte blocks when
    // `useBlocks`; Completed when all of them went out.
    Outcome WriteRows(int32_t top, int32_t bottom, bool useBlocks)
    {
        SaveBlockCopier* const blocks = useBlocks ? request_.blocks.get() : nullptr;
        bool seekNeeded = true;
        for (int32_t row = top; row <= bottom; ++row) {
            if (context_.StopRequested()) {
                return Cancelled();
            }
            const int32_t count = blocks != nullptr ? CopyBlocksAt(*blocks, writer_, row, blockScratch_) : 0;
            if (count < 0) {
                return Failed(writer_.ErrorText());
            }
            if (count > 0) {
                sourceCounts_ = true;
                request_.doneRows += count;
                row += count - 1;
                seekNeeded = true;
                Progress();
                continue;
            }
            if (seekNeeded) {
                rows_.Seek(row);
                seekNeeded = false;
            }
            if (!rows_.Next(view_)) {
                return Failed(ReadFailure(rows_.Last()));
            }
            line_.clear();
            const int32_t columns = ComposeRow(view_.Bytes(), view_.fileRow, row, line_, scratch_);
            if (!writer_.AppendRow(line_, {}, columns)) {
                return Failed(writer_.ErrorText());
            }
            ++request_.doneRows;
            Progress();
        }
        return Outcome::Completed();
    }

    // The last row of the unit that starts at grid row `first`: the end of the source segment it lies in
    // when grid rows are file rows, else a fixed count; never past `bottom`.
    int32_t UnitEnd(int32_t first, int32_t bottom) const
    {
        int64_t last = int64_t{first} + kUnitRows - 1;
        const DocumentIndex::SnapshotPtr& index = request_.document.index;
        if (request_.untouched && index) {
            const int32_t segment = FindSegmentOfRow(index->segments, first);
            if (segment >= 0 && static_cast<size_t>(segment) < index->segments.size()) {
                const CSegmentOffset& entry = index->segments[static_cast<size_t>(segment)];
                if (entry.lastRow >= first) {
                    last = std::min<int64_t>(last, entry.lastRow);
                }
            }
        }
        return static_cast<int32_t>(std::min<int64_t>(last, bottom));
    }

    // Grid rows first..last composed into `unit`, which a unit before may have filled (any thread;
    // `onWorker` for a pool of one thread).
    void ComposeUnit(int32_t first, int32_t last, bool onWorker, const std::stop_token& stop, ComposedUnit& unit)
    {
        unit.bytes.clear();
        unit.rowEnds.clear();
        unit.columns.clear();
        unit.failure = RowSource::Status::kOk;
        unit.complete = true;
        const auto composer = composers_.Take(onWorker);
        if (request_.untouched) {
            composer->stored->Seek(first);
            ComposeStoredRows(*composer, first, last, stop, unit);
            return;
        }
        composer->rows->Seek(first);
        for (int32_t row = first; row <= last; ++row) {
            if ((row - first) % 1024 == 0 && stop.stop_requested()) {
                unit.complete = false;
                break;
            }
            if (!composer->rows->Next(composer->view)) {
                unit.failure = composer->rows->Last();
                break;
            }
            unit.columns.push_back(
                ComposeRow(composer->view.Bytes(), composer->view.fileRow, row, unit.bytes, composer->scratch));
            unit.rowEnds.push_back(unit.bytes.size());
        }
    }

    // The rows first..last of an untouched document, whose grid rows are its file rows: read as runs of
    // stored rows, each row found in the run as the reader finds it, not served one by one.
    void ComposeStoredRows(UnitComposer& composer, int32_t first, int32_t last, const std::stop_token& stop,
                           ComposedUnit& unit) const
    {
        const char quote = RowQuoteChar(sourceQuote_);
        StoredRun run;
        int32_t row = first;
        while (row <= last) {
            if (stop.stop_requested()) {
                unit.complete = false;
                return;
            }
            if (!composer.stored->NextRun(last, run)) {
                unit.failure = composer.stored->Last();
                return;
            }
            const char* p = run.bytes.data();
            const char* const end = p + run.bytes.size();
            for (int64_t i = 0; i < run.rows; ++i, ++row) {
                const char* const rowEnd = FindRowEnd(p, end, quote);
                const std::string_view bytes(p, static_cast<size_t>(rowEnd - p));
                unit.columns.push_back(ComposeRow(bytes, row, row, unit.bytes, composer.scratch));
                unit.rowEnds.push_back(unit.bytes.size());
                int length = 0;
                LineEndAt(rowEnd, end, length);
                p = rowEnd + length;
            }
        }
    }

    std::unique_ptr<UnitComposer> MakeComposer(bool onWorker)
    {
        auto composer = std::make_unique<UnitComposer>();
        if (request_.untouched) {
            composer->stored = std::make_unique<StoredRows>(rows_.ReadView());
        } else if (onWorker) {
            composer->rows = &rows_;
        } else {
            composer->own = std::make_unique<RowSource>(rows_.ReadView());
            composer->own->SetColumns(1, 1);
            composer->rows = composer->own.get();
        }
        return composer;
    }

    // Writes the rows of a unit taken back, in grid order; false when a write failed.
    bool WriteUnit(const ComposedUnit& unit)
    {
        const std::string_view bytes = unit.bytes;
        size_t from = 0;
        for (size_t i = 0; i < unit.rowEnds.size(); ++i) {
            if (!writer_.AppendRow(bytes.substr(from, unit.rowEnds[i] - from), {}, unit.columns[i])) {
                return false;
            }
            from = unit.rowEnds[i];
        }
        request_.doneRows += static_cast<int32_t>(unit.rowEnds.size());
        return true;
    }

    // Rows top..bottom composed in units on a pool of the run's threads, written in grid order.
    Outcome ComposeInUnits(int32_t top, int32_t bottom)
    {
        RunPool pool(context_.Threads(), context_.StopToken());
        const bool onWorker = pool.Inline();
        const std::stop_token stop = pool.StopToken();
        // Enough units handed out to keep every helper busy while the worker writes, and no more (each
        // holds its bytes until written).
        const size_t lookahead = static_cast<size_t>(pool.Threads()) + 2;
        int32_t next = top;
        Outcome ended = Outcome::Completed();
        const InOrderEnd end = RunInOrder<ComposedUnit>(
            pool, lookahead,
            [&](size_t /*out*/) -> NextUnit<IntRange> {
                if (next > bottom) {
                    return std::nullopt;
                }
                const IntRange rows{next, UnitEnd(next, bottom)};
                next = rows.last + 1;
                return rows;
            },
            [this, onWorker, stop](IntRange rows, ComposedUnit& unit) {
                ComposeUnit(rows.first, rows.last, onWorker, stop, unit);
            },
            [&](const ComposedUnit& unit) {
                if (context_.StopRequested() || !unit.complete) {
                    ended = Cancelled();
                    return false;
                }
                if (unit.failure != RowSource::Status::kOk) {
                    ended = Failed(ReadFailure(unit.failure));
                    return false;
                }
                if (!WriteUnit(unit)) {
                    ended = Failed(writer_.ErrorText());
                    return false;
                }
                Progress();
                return true;
            });
        return end == InOrderEnd::kStopped ? Cancelled() : std::move(ended);
    }

    // Rows a unit holds at most when the source's segments do not bound it.
    static constexpr int32_t kUnitRows = 16384;

    CopyToFileRequest& request_;
    const CGridSelection area_;
    RowSource& rows_;
    ResultWriter& writer_;
    OperationContext& context_;
    const char sourceQuote_;
    const int64_t total_;
    const int32_t width_;
    const bool countedByComposer_;
    const CParsingRule* outputRule_ = nullptr;
    bool plainCells_ = false;
    char separator_ = ',';
    OutputRowRequest compose_;  // what every row is composed with; each row is set on a copy
    // The worker's own row by row.
    OutputRowScratch scratch_;
    RowView view_;
    std::string line_;
    BlockScratch blockScratch_;
    bool sourceCounts_ = false;
    ReaderShelf<UnitComposer> composers_{[this](bool onWorker) { return MakeComposer(onWorker); }};
};
}  // namespace

std::unique_ptr<CopyToFileRequest> MakeCopyToFileRequest(CVantrelDoc& doc, bool withHeaders,
                                                         const std::string& targetPath)
{
    if (doc.viewState.selection.IsEmpty()) {
        return nullptr;
    }
    auto request = std::make_unique<CopyToFileRequest>();
    const CGridSelection area = doc.viewState.selection.Normalized();
    request->operationName = kCopyToFileName;
    request->sourceDocument = doc.DocumentId();
    request->sourceArea = area;
    request->targetPath = targetPath;
    request->lineEnding = doc.lineEnding;
    request->withHeaders = withHeaders;
    request->rule = doc.rule;
    request->sourceRuleAssigned = doc.ruleAssigned;
    if (doc.rule.type == kRuleFixedWidths) {
        const std::string widths = GetFixedWidthsText(doc, area.left, area.right);
        if (!widths.empty()) {
            request->rule.SetFixedWidths(widths);
        }
    } else if (EditsNeedAddedQualifier(doc)) {
        // Without a qualifier an edited cell holding the separator, a line break or `"` cannot be
        // written so that it reads back: the result gets `"` as qualifier for all of its rows.
        request->rule.qualifier = "\"";
    }
    request->resultColumns = area.right - area.left + 1;
    request->freezeFirstRow = doc.viewState.freezeFirstRow && (withHeaders || area.top == 1 || area.bottom == 1);
    request->wrapText = doc.viewState.wrapText;
    request->expandTabs = doc.viewState.expandTabs;
    request->document = FactsOf(doc);
    FileColumnsOfArea(doc.overlay, area.left, area.right, request->fileColumns, request->rebuild);
    request->grid.emplace(GridOf(request->document));
    request->untouched = !doc.overlay.HasEdits() && !doc.overlay.MapActive() && !doc.overlay.HasTransformations();
    // Whole rows of every column under the document's own rule: the untouched source segments inside the
    // selection go out as byte blocks (see CopyToFileRun).
    const bool ownQualifier = QuoteCharOf(request->rule) != QuoteCharOf(doc.rule);
    if (area.left == 1 && area.right == request->document.Columns() && !ownQualifier) {
        SaveRequest blockRequest;
        blockRequest.sourcePath = request->document.dataPath;
        blockRequest.lineEnding = request->lineEnding;
        blockRequest.rowCount = area.bottom;  // no block reaches past the selection's last row
        blockRequest.columnCount = request->document.Columns();
        request->blocks = std::make_shared<SaveBlockCopier>();
        request->blocks->Prepare(request->document, blockRequest, request->rebuild, false);
    }
    return request;
}

Outcome CopyToFileRun(CopyToFileRequest& request, RowSource& rows, OperationContext& context)
{
    const CGridSelection area = request.sourceArea.Normalized();
    if (area.IsEmpty() || area.top < 1 || area.left < 1 || !request.grid) {
        return Failed("Nothing is selected.");
    }
    if (std::string refused = CheckResultTarget(request.targetPath, context.Protected()); !refused.empty()) {
        return Failed(std::move(refused));
    }
    const int64_t total = int64_t{area.bottom} - area.top + 1 + (request.withHeaders ? 1 : 0);
    request.totalRows = static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
    request.doneRows = 0;
    if (total <= kQuietRows) {
        context.SetQuiet();
    }
    ResultWriter writer(request.rule, context.FileCalls());
    if (!writer.Open(request.targetPath)) {
        return Failed(writer.ErrorText());
    }
    writer.ReadFrom(request.document.read);
    rows.SetColumns(1, 1);  // the composer splits the rows it rebuilds itself
    SelectionCopy copy(request, area, rows, writer, context);
    Outcome written = copy.Run();
    if (written.kind != OutcomeKind::Completed) {
        return written;
    }
    if (context.StopRequested()) {
        return Cancelled();
    }
    if (!writer.Commit(context.StopToken())) {
        return writer.Stopped() ? Cancelled() : Failed(writer.ErrorText());
    }
    request.resultRows = request.doneRows;
    WriteSideCar(request, context.Settings(), area, writer, copy.SourceCounts());
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = kCopyToFileName;
    report->resultPath = request.targetPath;
    return Outcome::Completed(std::move(report));
}

bool LaunchCopyToFile(CVantrelDoc& doc, std::unique_ptr<CopyToFileRequest> request, ProtectedPaths protectedPaths,
                      platform::WindowHandle completionWindow)
{
    if (!request) {
        return false;
    }
    auto rows = std::make_unique<RowSource>(doc.ReadView());
    return doc.LaunchOperation(OP_COPY_TO_FILE, completionWindow,
                               [request = std::move(request), protectedPaths = std::move(protectedPaths),
                                rows = std::move(rows)](OperationContext& context) mutable {
                                   context.SetProtected(std::move(protectedPaths));
                                   return CopyToFileRun(*request, *rows, context);
                               });
}
