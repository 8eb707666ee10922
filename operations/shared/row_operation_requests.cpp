/*
 * Builds the requests of sort, split on values, de-duplication, random rows and every Nth row from
 * a document: its path, rule, row and column counts, line ending and view flags. It also hands an
 * extract request to the extract launcher. Each Make function reads the counts once from the
 * document's file index. De-duplication is built in two steps: MakeDedupRequest before the dialog
 * and CompleteDedupRequest after it. Every Nth row compiles its row filter before filling anything
 * else, so a filter that fails to compile yields no request.
 */
#include "operations/shared/row_operation_requests.h"

#include <atomic>
#include <mutex>

#include "engine/document/operation_results.h"
#include "engine/document/vantrel_doc.h"
#include "filter/filter_compiler.h"
#include "operations/extract/extract_launch.h"

namespace {

// Only a character-delimited rule is normalised for output. De-duplication and every Nth row use
// this rule; sort and random rows copy doc.rule as it stands.
CParsingRule OutputRuleOf(const CVantrelDoc& doc)
{
    CParsingRule rule = doc.rule;
    if (rule.type == kRuleCharDelimited) {
        rule.NormalizeCharDelimiter();
    }
    return rule;
}

}  // namespace

std::unique_ptr<CFileSortInfo> MakeSortRequest(CVantrelDoc& doc, bool splitOnValues)
{
    const DocumentIndex::RowsColumns counts = doc.fileIndex.RowsAndColumns();
    auto request = std::make_unique<CFileSortInfo>();
    request->sourcePath = doc.GetPathName();
    request->sourceRows = counts.rows;
    request->sourceColumns = counts.columns;
    request->rule = doc.rule;
    request->ruleAssigned = doc.ruleAssigned;
    request->lineEnding = doc.lineEnding;
    request->splitOnValues = splitOnValues;
    return request;
}

std::unique_ptr<CFileExtractInfo> MakeDedupRequest(CVantrelDoc& doc)
{
    const DocumentIndex::RowsColumns counts = doc.fileIndex.RowsAndColumns();
    auto request = std::make_unique<CFileExtractInfo>();
    request->kind = kExtractDeduplicate;
    request->sourcePath = doc.GetPathName();
    request->rule = OutputRuleOf(doc);
    request->ruleAssigned = doc.ruleAssigned;
    // Rows 1 to the last and columns 1 to the widest, each as a single range.
    request->rowRanges = {{1, counts.rows}};
    request->columnRanges = {{1, counts.columns}};
    request->header = true;
    request->keepColumnWidths = true;
    request->emptyRowsPass = false;
    return request;
}

void CompleteDedupRequest(CFileExtractInfo& request, const CVantrelDoc& doc)
{
    // Clears the indexes and the duplicate count, so a request used for a second run starts from
    // zero.
    request.resultIndex.clear();
    request.duplicatesIndex.clear();
    request.duplicateRows = 0;
    request.lineEnding = doc.lineEnding;
    request.freezeFirstRow = doc.viewState.freezeFirstRow;
    request.wrapText = doc.viewState.wrapText;
    request.expandTabs = doc.viewState.expandTabs;
}

std::unique_ptr<RandomRowsInfo> MakeRandomRowsInfo(CVantrelDoc& doc, bool allRows, bool header, int32_t n,
                                                   std::string resultPath)
{
    const DocumentIndex::RowsColumns counts = doc.fileIndex.RowsAndColumns();
    auto info = std::make_unique<RandomRowsInfo>();
    info->resultPath = std::move(resultPath);
    info->sourcePath = doc.GetPathName();
    info->header = header;
    info->rule = doc.rule;
    info->ruleAssigned = doc.ruleAssigned;
    info->sourceRows = counts.rows;
    info->columns = counts.columns;
    info->lineEnd = doc.lineEnding;
    // A shuffle writes every row but the header, so 1000 rows with a header give 999; otherwise n
    // is used as given.
    info->rowsToWrite = allRows ? counts.rows - (header ? 1 : 0) : n;
    return info;
}

std::string EveryNthRowFilter(int32_t n, bool header)
{
    // With a header and n 3, rows 1, 4, 7 and so on pass. Row 1 is written unevaluated as the
    // header, and rows 4, 7 are the 3rd and 6th data rows. Without a header, rows 3, 6, 9 pass.
    return header ? "($$_ROW - 1) % " + std::to_string(n) + " = 0" : "$$_ROW % " + std::to_string(n) + " = 0";
}

std::unique_ptr<CFileExtractInfo> MakeEveryNthRequest(CVantrelDoc& doc, int32_t n, bool header, std::string resultPath)
{
    const DocumentIndex::RowsColumns counts = doc.fileIndex.RowsAndColumns();
    auto request = std::make_unique<CFileExtractInfo>();
    int position = -1;
    // n below 1 is rejected before compiling. The error position from the compiler is not used
    // here.
    if (n < 1 || CompileFilterExpression(EveryNthRowFilter(n, header), request->filter, position) != kCompileOk) {
        return nullptr;
    }
    request->kind = kExtractEveryNth;
    request->sourcePath = doc.GetPathName();
    request->resultPath = std::move(resultPath);
    request->rule = OutputRuleOf(doc);
    request->ruleAssigned = doc.ruleAssigned;
    request->columnRanges = {{1, counts.columns}};
    request->compareColumnRanges = request->columnRanges;
    request->rowRanges = {{1, counts.rows}};
    request->header = header;
    // The first row is frozen in the view only when it is a header.
    request->freezeFirstRow = header;
    request->keepColumnWidths = false;
    request->lineEnding = doc.lineEnding;
    request->wrapText = doc.viewState.wrapText;
    request->expandTabs = doc.viewState.expandTabs;
    return request;
}

bool LaunchExtractRequest(CVantrelDoc& doc, std::unique_ptr<CFileExtractInfo> request,
                          std::vector<std::string> protectedPaths, platform::WindowHandle completionWindow)
{
    // A null request, as MakeEveryNthRequest returns for a bad filter, starts nothing.
    if (!request) {
        return false;
    }
    // The one extract body: its outcome, its result check and the preview setting in its report.
    protectedPaths.insert(protectedPaths.begin(), request->sourcePath);
    ExtractLaunch launch;
    launch.protectedPaths = std::move(protectedPaths);
    launch.request = std::move(request);
    return LaunchExtractConvert(doc, std::move(launch), completionWindow);
}
