// Extract-type runs on the operation launcher and the requests their commands prepare.
#include "operations/extract/extract_launch.h"

#include <mutex>

#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"

namespace {

bool HasCustomColumnWidths(const CVantrelDoc& doc)
{
    // A document has custom widths when its edit overlay holds any column width; this becomes the
    // request's keepColumnWidths.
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

}  // namespace

std::shared_ptr<const ListSource> ListSourceOf(CVantrelDoc& doc)
{
    // The document's facts and read view are captured here on the UI thread and shared with the
    // run that reads them.
    return std::make_shared<const ListSource>(ListSource{FactsOf(doc), doc.ReadView()});
}

bool LaunchExtractConvert(CVantrelDoc& doc, ExtractLaunch launch, platform::WindowHandle completionWindow)
{
    if (!launch.request) {
        return false;
    }
    // The facts and the row source are taken on the UI thread, before the launch, so the worker
    // body reads neither from the document itself.
    launch.request->document = FactsOf(doc);
    auto rows = std::make_unique<RowSource>(doc.ReadView());
    return doc.LaunchOperation(OP_EXTRACT, completionWindow,
                               [launch = std::move(launch), rows = std::move(rows)](OperationContext& context) {
                                   context.SetProtected(ProtectedPaths{launch.protectedPaths});
                                   return ExtractConvertRun(*launch.request, launch.references, *rows, context);
                               });
}

std::unique_ptr<CFileExtractInfo> PrepareConvertRequest(const CVantrelDoc& doc)
{
    auto request = std::make_unique<CFileExtractInfo>();
    FillFromDocument(*request, doc);
    const auto [rows, columns] = doc.fileIndex.RowsAndColumns();
    request->kind = kExtractConvert;
    // One range over every column and one over every row; the compared columns are the same range.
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
    // Only a character-delimited rule is normalised; other rule types are kept as the document has
    // them.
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
    const int32_t columns = doc.fileIndex.ColumnCount();
    // One range from 1 to the last column, in order, keeps the rule unchanged.
    if (request.columnRanges.size() == 1 && request.columnRanges[0].first == 1 &&
        request.columnRanges[0].last == columns) {
        return true;
    }
    std::string widths;
    for (const IntRange& range : request.columnRanges) {
        // A range may run backwards: {3, 1} steps down and takes the widths of columns 3, 2 and 1;
        // the break after the range's last column makes that column included.
        const int32_t step = range.first <= range.last ? 1 : -1;
        for (int32_t column = range.first;; column += step) {
            const int32_t width = doc.GetFixedColumnWidth(column);
            // Columns with no positive width are left out of the list.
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
    // The rule is reset from the document before the widths go in; for widths 5 and 8 the text is
    // "5, 8". False when no width was found or SetFixedWidths refuses it.
    request.rule = doc.rule;
    return !widths.empty() && request.rule.SetFixedWidths(widths);
}

void FillRequestFromDocument(CFileExtractInfo& request, const CVantrelDoc& a)
{
    // File A's rule, flags and line ending, then a filter over every row and column, as
    // PrepareConvertRequest does for a convert.
    FillFromDocument(request, a);
    const auto [rows, columns] = a.fileIndex.RowsAndColumns();
    request.kind = kExtractFilter;
    request.columnRanges = {{1, columns}};
    request.compareColumnRanges = request.columnRanges;
    request.rowRanges = {{1, rows}};
}
