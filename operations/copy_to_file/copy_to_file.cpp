// Copy to File: the request, the body that composes the selected cells into the result, and its launch.
#include "operations/copy_to_file/copy_to_file.h"

#include <algorithm>
#include <atomic>
#include <limits>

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

}  // namespace

std::unique_ptr<CCopyInfo> MakeCopyToFileRequest(CVantrelDoc& doc, bool withHeaders, const std::string& targetPath)
{
    if (doc.viewState.selection.IsEmpty()) {
        return nullptr;
    }
    auto request = std::make_unique<CCopyInfo>();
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
    return request;
}

Outcome CopyToFileRun(CCopyInfo& request, CVantrelDoc& doc, const ProtectedPaths& protectedPaths, RowSource& rows,
                      OperationContext& context, platform::ReplacingFileCalls* calls)
{
    const CGridSelection area = request.sourceArea.Normalized();
    if (area.IsEmpty() || area.top < 1 || area.left < 1) {
        return Failed("Nothing is selected.");
    }
    if (std::string refused = CheckResultTarget(request.targetPath, protectedPaths); !refused.empty()) {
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
    IntRangeList fileColumns;
    bool rebuild = false;
    FileColumnsOfArea(doc, area.left, area.right, fileColumns, rebuild);
    const int32_t width = area.right - area.left + 1;
    const bool countedByComposer = IsSeparated(request.rule);

    ResultWriter writer(request.rule, calls);
    if (!writer.Open(request.targetPath)) {
        return Failed(writer.ErrorText());
    }
    ReadSources read;
    read.Add(doc);
    writer.ReadFrom(read);
    OutputRowScratch scratch;
    RowView view;
    std::string line;
    rows.SetColumns(1, 1);  // the composer splits the rows it rebuilds itself
    // Whole rows of every column: untouched source segments inside the selection go out as byte blocks
    // with their index entries, as Save copies them; the rows between them are composed one by one.
    SaveBlockCopier blocks;
    int32_t columnCount = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        columnCount = index->columnCount;
    }
    if (area.left == 1 && area.right == columnCount && outputRule == nullptr) {
        SaveRequest blockRequest;
        blockRequest.sourcePath = doc.mainFile.Path();
        blockRequest.lineEnding = request.lineEnding;
        blockRequest.rowCount = area.bottom;  // no block reaches past the selection's last row
        blockRequest.columnCount = columnCount;
        blocks.Prepare(doc, blockRequest, rebuild, false);
    }
    CSegmentOffset block;
    std::string blockBytes;

    enum class End { kWritten, kStopped, kReadFailed, kWriteFailed };
    const auto writeRows = [&](int32_t top, int32_t bottom, bool useBlocks) {
        bool seekNeeded = true;
        for (int32_t row = top; row <= bottom; ++row) {
            if (context.StopRequested()) {
                return End::kStopped;
            }
            if (useBlocks && blocks.BlockAt(row, block, blockBytes)) {
                const int32_t count = block.lastRow - block.firstRow + 1;
                if (!writer.AppendMeasuredRows(blockBytes, count, block.widestRow, block.uniform)) {
                    return End::kWriteFailed;
                }
                request.doneRows += count;
                row += count - 1;
                seekNeeded = true;
                if (total > kQuietRows) {
                    context.ReportProgress(request.doneRows, total);
                }
                continue;
            }
            if (seekNeeded) {
                rows.Seek(row);
                seekNeeded = false;
            }
            if (!rows.Next(view)) {
                return End::kReadFailed;
            }
            line.clear();
            const std::string_view bytes = view.Bytes();
            const bool hasBytes = view.fileRow > 0;
            const ComposedRow composed = ComposeOutputRow(doc, line, row, view.fileRow, area.left, area.right,
                                                          fileColumns, rebuild, hasBytes ? bytes.data() : nullptr,
                                                          hasBytes ? bytes.data() + bytes.size() : nullptr, sourceQuote,
                                                          request.lineEnding, outputRule, scratch);
            // A rebuilt separated row holds exactly the selection's cells; a copied one is counted.
            if (!writer.AppendRow(line, {}, countedByComposer && !composed.copied ? width : 0)) {
                return End::kWriteFailed;
            }
            ++request.doneRows;
            if (total > kQuietRows) {
                context.ReportProgress(request.doneRows, total);
            }
        }
        return End::kWritten;
    };
    End end = End::kWritten;
    if (request.withHeaders) {
        end = writeRows(1, 1, false);
    }
    if (end == End::kWritten) {
        end = writeRows(area.top, area.bottom, true);
    }
    switch (end) {
    case End::kWritten:
        break;
    case End::kStopped:
        return Cancelled();
    case End::kReadFailed:
        return Failed(ReadFailure(rows));
    case End::kWriteFailed:
        return Failed(writer.ErrorText());
    }
    if (context.StopRequested()) {
        return Cancelled();
    }
    if (!writer.Commit()) {
        return Failed(writer.ErrorText());
    }
    request.resultRows = request.doneRows;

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
    // The result opens from its side-car; without one (the settings keep none) it is scanned.
    WriteResultContextCopy(doc, context.Settings(), result);
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = kCopyToFileName;
    report->resultPath = request.targetPath;
    return Outcome::Completed(std::move(report));
}

bool LaunchCopyToFile(CVantrelDoc& doc, std::unique_ptr<CCopyInfo> request, ProtectedPaths protectedPaths,
                      platform::WindowHandle completionWindow)
{
    if (!request) {
        return false;
    }
    auto rows = std::make_unique<RowSource>(doc);
    return doc.LaunchOperation(OP_COPY_TO_FILE, completionWindow,
                               [&doc, request = std::move(request), protectedPaths = std::move(protectedPaths),
                                rows = std::move(rows)](OperationContext& context) {
                                   return CopyToFileRun(*request, doc, protectedPaths, *rows, context);
                               });
}
