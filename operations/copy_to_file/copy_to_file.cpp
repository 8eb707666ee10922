// Copy to File: the request, the body that composes the selected cells into the result, and its launch.
#include "operations/copy_to_file/copy_to_file.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/document/vantrel_doc.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/cut_copy.h"
#include "engine/reading/row_source.h"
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

std::string ReadFailure(const RowSource& rows)
{
    return rows.Last() == RowSource::Status::kIndexMismatch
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
// one (the settings keep none) the result is scanned when it opens.
void WriteSideCar(const CopyToFileRequest& request, const AppSettings& settings, const CGridSelection& area,
                  ResultWriter& writer)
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
    WriteResultContextCopy(request.document.columnWidths, settings, result);
}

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
    FileColumnsOfArea(doc, area.left, area.right, request->fileColumns, request->rebuild);
    request->grid.emplace(ComposeSource{request->document.rule, doc.fileIndex, doc.overlay});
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
        request->blocks->Prepare(doc, blockRequest, request->rebuild, false);
    }
    return request;
}

Outcome CopyToFileRun(CopyToFileRequest& request, RowSource& rows, OperationContext& context)
{
    const DocumentFacts& doc = request.document;
    const CGridSelection area = request.sourceArea.Normalized();
    if (area.IsEmpty() || area.top < 1 || area.left < 1) {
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
    const char sourceQuote = QuoteCharOf(doc.rule);
    // Rows are rebuilt under the request's rule only when it names a qualifier the document's rule lacks;
    // otherwise they go out under the document's own rule, unedited rows as they stand in the file.
    const bool ownQualifier = QuoteCharOf(request.rule) != sourceQuote;
    const CParsingRule* outputRule = ownQualifier ? &request.rule : nullptr;
    const IntRangeList& fileColumns = request.fileColumns;
    const bool rebuild = request.rebuild;
    if (!request.grid) {
        return Failed("Nothing is selected.");
    }
    const ComposeSource& grid = *request.grid;
    const int32_t width = area.right - area.left + 1;
    const bool countedByComposer = IsSeparated(request.rule);

    ResultWriter writer(request.rule, context.FileCalls());
    if (!writer.Open(request.targetPath)) {
        return Failed(writer.ErrorText());
    }
    writer.ReadFrom(doc.read);
    OutputRowScratch composerScratch;
    RowView view;
    std::string line;
    rows.SetColumns(1, 1);  // the composer splits the rows it rebuilds itself
    // Whole rows of every column: untouched source segments inside the selection go out as byte blocks
    // with their index entries, as Save copies them (runs of them whose row ends are known without a
    // read as ranges of the source file, copied by the kernel); the rows between them are composed one
    // by one.
    SaveBlockCopier* const blocks = request.blocks.get();
    BlockScratch scratch;

    const auto progress = [&] {
        if (total > kQuietRows) {
            context.ReportProgress(request.doneRows, total);
        }
    };
    // Writes rows top..bottom; Completed when all of them went out.
    const auto writeRows = [&](int32_t top, int32_t bottom, bool useBlocks) {
        bool seekNeeded = true;
        for (int32_t row = top; row <= bottom; ++row) {
            if (context.StopRequested()) {
                return Cancelled();
            }
            const int32_t count = useBlocks && blocks != nullptr ? CopyBlocksAt(*blocks, writer, row, scratch) : 0;
            if (count < 0) {
                return Failed(writer.ErrorText());
            }
            if (count > 0) {
                request.doneRows += count;
                row += count - 1;
                seekNeeded = true;
                progress();
                continue;
            }
            if (seekNeeded) {
                rows.Seek(row);
                seekNeeded = false;
            }
            if (!rows.Next(view)) {
                return Failed(ReadFailure(rows));
            }
            line.clear();
            const std::string_view bytes = view.Bytes();
            const bool hasBytes = view.fileRow > 0;
            const ComposedRow composed = ComposeOutputRow(grid, line, row, view.fileRow, area.left, area.right,
                                                          fileColumns, rebuild, hasBytes ? bytes.data() : nullptr,
                                                          hasBytes ? bytes.data() + bytes.size() : nullptr, sourceQuote,
                                                          request.lineEnding, outputRule, composerScratch);
            // A rebuilt separated row holds exactly the selection's cells; a copied one is counted.
            if (!writer.AppendRow(line, {}, countedByComposer && !composed.copied ? width : 0)) {
                return Failed(writer.ErrorText());
            }
            ++request.doneRows;
            progress();
        }
        return Outcome::Completed();
    };
    Outcome written = request.withHeaders ? writeRows(1, 1, false) : Outcome::Completed();
    if (written.kind == OutcomeKind::Completed) {
        written = writeRows(area.top, area.bottom, true);
    }
    if (written.kind != OutcomeKind::Completed) {
        return written;
    }
    if (context.StopRequested()) {
        return Cancelled();
    }
    if (!writer.Commit()) {
        return Failed(writer.ErrorText());
    }
    request.resultRows = request.doneRows;
    WriteSideCar(request, context.Settings(), area, writer);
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
