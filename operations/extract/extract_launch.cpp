// Extract-type runs on the operation launcher and the requests their commands prepare.
#include "operations/extract/extract_launch.h"

#include <mutex>

#include "engine/document/operation_results.h"
#include "engine/document/vantrel_doc.h"

namespace {

bool HasCustomColumnWidths(const CVantrelDoc& doc)
{
    const EditOverlay::Reader reader = doc.overlay.Read();
    return !reader.ColumnWidths().empty();
}

void FillFromDocument(CFileExtractInfo& request, const CVantrelDoc& doc)
{
    request.sourcePath = doc.GetPathName();
    request.rule = doc.rule;
    request.ruleAssigned = doc.ruleAssigned;
    request.freezeFirstRow = doc.viewState.freezeFirstRow;
    request.wrapText = doc.viewState.wrapText;
    request.expandTabs = doc.viewState.expandTabs;
    request.keepColumnWidths = HasCustomColumnWidths(doc);
    request.lineEnding = doc.lineEnding;
}

void Counts(const CVantrelDoc& doc, int32_t& rows, int32_t& columns)
{
    const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
    rows = index->rowCount;
    columns = index->columnCount;
}

}  // namespace

Outcome ExtractOutcome(const CFileExtractInfo& request, const ExtractRunOutcome& run)
{
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = ExtractOperationName(request);
    report->resultPath = request.resultPath;
    switch (run.status) {
    case ExtractStatus::kCompleted:
        report->message = run.message;
        report->note = run.note;
        report->setsLastPreviewPath = run.updatesLastPreviewPath;
        report->lastPreviewPath = run.lastPreviewPath;
        return Outcome::Completed(std::move(report));
    case ExtractStatus::kCancelled:
        return Outcome::Cancelled(request.outOfMemory ? std::string(kMemoryLimitMessage) : run.message,
                                  std::move(report));
    case ExtractStatus::kFailed:
        break;
    }
    return Outcome::Failed(request.outOfMemory ? std::string(kMemoryLimitMessage) : run.message, std::move(report));
}

bool LaunchExtractConvert(CVantrelDoc& doc, ExtractLaunch launch, platform::WindowHandle completionWindow)
{
    if (!launch.request) {
        return false;
    }
    return doc.LaunchOperation(
        OP_EXTRACT, completionWindow, [&doc, launch = std::move(launch)](OperationContext& context) mutable {
            std::atomic<bool> stop{false};
            // The engine polls a flag; the launcher's stop token (Esc, closing, the memory watch) sets it.
            std::stop_callback forward(context.StopToken(), [&stop] { stop.store(true); });
            const ExtractRunOutcome run = RunExtractConvert(*launch.request, doc, ProtectedPaths{launch.protectedPaths},
                                                            launch.references, context.Settings(), stop,
                                                            [&context](int64_t done, int64_t total) {
                                                                context.ReportProgress(done, total);
                                                                if (done % 10000 == 0) {
                                                                    context.CheckMemoryLimit();
                                                                }
                                                            });
            if (context.OutOfMemory()) {
                launch.request->outOfMemory = true;
            }
            return ExtractOutcome(*launch.request, run);
        });
}

std::unique_ptr<CFileExtractInfo> PrepareConvertRequest(const CVantrelDoc& doc)
{
    auto request = std::make_unique<CFileExtractInfo>();
    FillFromDocument(*request, doc);
    int32_t rows = 0;
    int32_t columns = 0;
    Counts(doc, rows, columns);
    request->kind = kExtractConvert;
    request->columnRanges = {{1, columns}};
    request->compareColumnRanges = request->columnRanges;
    request->rowRanges = {{1, rows}};
    return request;
}

std::unique_ptr<CFileExtractInfo> PrepareExtractRequest(const CVantrelDoc& doc)
{
    auto request = std::make_unique<CFileExtractInfo>();
    FillFromDocument(*request, doc);
    request->kind = kExtractFilter;
    if (request->rule.type == kRuleCharDelimited) {
        request->rule.NormalizeCharDelimiter();
    }
    return request;
}

bool ApplyChosenColumnWidths(CFileExtractInfo& request, const CVantrelDoc& doc)
{
    if (doc.rule.type != kRuleFixedWidths) {
        return true;
    }
    int32_t rows = 0;
    int32_t columns = 0;
    Counts(doc, rows, columns);
    if (request.columnRanges.size() == 1 && request.columnRanges[0].first == 1 &&
        request.columnRanges[0].last == columns) {
        return true;
    }
    std::string widths;
    for (const IntRange& range : request.columnRanges) {
        const int32_t step = range.first <= range.last ? 1 : -1;
        for (int32_t column = range.first;; column += step) {
            const int32_t width = doc.GetFixedColumnWidth(column);
            if (width > 0) {
                if (!widths.empty()) {
                    widths += ", ";
                }
                widths += std::to_string(width);
            }
            if (column == range.last) {
                break;
            }
        }
    }
    request.rule = doc.rule;
    return !widths.empty() && request.rule.SetFixedWidths(widths);
}

void FillRequestFromDocument(CFileExtractInfo& request, const CVantrelDoc& a)
{
    FillFromDocument(request, a);
    int32_t rows = 0;
    int32_t columns = 0;
    Counts(a, rows, columns);
    request.kind = kExtractFilter;
    request.columnRanges = {{1, columns}};
    request.compareColumnRanges = request.columnRanges;
    request.rowRanges = {{1, rows}};
}
