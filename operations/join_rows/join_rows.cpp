// The body of a join of matching rows (worker thread): the request checked, the result's rule, the pass
// that writes the joined rows through a result writer, and the result's report and side-car.
#include "operations/join_rows/join_rows.h"

#include <algorithm>
#include <optional>

#include "engine/document/operation_results.h"
#include "engine/document/thrown_failure.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/result_context.h"
#include "engine/side_cars/written_columns.h"
#include "engine/writing/result_writer.h"
#include "operations/join_rows/join_rows_internal.h"
#include "operations/shared/result_left.h"

namespace {

using join_rows_detail::CheckRequest;
using join_rows_detail::kLookupFailed;
using join_rows_detail::kUnableToWrite;
using join_rows_detail::Separated;

// The operation name carried by every report this run hands back, failures included.
constexpr const char* kJoinRowsName = "Join matching rows of two files";
// Past this count no side-car is written. The count also stays below the int32 limit, so the cast
// when rowsWritten is set cannot overflow.
constexpr int64_t kMaxRowsWithSidecar = 2000000000;

// The result's rule: file 1's for separated files, file 1's widths then those of file 2's non-match
// columns for fixed widths; false when the two kinds cannot be combined.
bool ResultRule(const JoinInputFile& file1, const JoinInputFile& file2, const std::vector<int32_t>& matches2,
                CParsingRule& out)
{
    // When both files are separated, file 1's rule is used unchanged for the result.
    if (Separated(file1.rule.type) && Separated(file2.rule.type)) {
        out = file1.rule;
        return true;
    }
    // This refuses a mix of separated and fixed widths, and any pair of rules that are neither
    // both separated nor both fixed.
    if (file1.rule.type != kRuleFixedWidths || file2.rule.type != kRuleFixedWidths) {
        return false;
    }
    const TokenizerRule widths2 = MakeTokenizerRule(file2.rule);
    // The result's widths are file 1's width list as its rule holds it, followed by file 2's
    // non-match widths. For example, "5,10" with file 2 widths 4,6,8 and match column 2 gives
    // "5,10,4,8". A missing width is written as 0.
    std::string widths = file1.rule.delimiter;
    for (int32_t c = 1; c <= file2.columns; ++c) {
        const auto at = static_cast<size_t>(c - 1);
        if (std::find(matches2.begin(), matches2.end(), c) == matches2.end()) {
            widths += "," + std::to_string(at < widths2.widths.size() ? widths2.widths[at] : 0);
        }
    }
    out = CParsingRule(true, kTypeNameFixedWidths, widths, "*", 0, kNoQualifier, 0, 0);
    return true;
}

// The report names the operation and the result path, so that a failure is tied to its result
// file.
Outcome Failed(const FileInnerJoinInfo& info, std::string text)
{
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = kJoinRowsName;
    report->resultPath = info.resultPath;
    return Outcome::Failed(std::move(text), std::move(report));
}

Outcome Run(JoinRowsRequest& request, PlainFileReader& rows, OperationContext& context)
{
    FileInnerJoinInfo& info = request.info;
    const JoinInputFile& file1 = request.file1;
    const JoinInputFile& file2 = request.file2;
    if (!file2.source) {
        return Failed(info, std::string(kLookupFailed) + "\nA file being joined could not be read.");
    }
    if (std::string problem = CheckRequest(info, file1, file2); !problem.empty()) {
        return Failed(info, problem);
    }
    CParsingRule rule;
    if (!ResultRule(file1, file2, info.file2MatchColumns, rule)) {
        return Failed(info, "The two files are not split the same way.");
    }
    info.resultRows = 0;
    info.doneWork = 0;
    // File 2's match columns appear only once in the result. For example, 4 + 3 - 1 gives 6
    // columns.
    info.resultColumns = file1.columns + file2.columns - static_cast<int32_t>(info.file2MatchColumns.size());
    // The result's writer: one more in its place when the rows are joined again (the first one's
    // temporary file goes with it).
    std::optional<ResultWriter> output;
    const join_rows_detail::ReopenWriter open = [&](std::string& error) -> ResultWriter* {
        // The previous writer is reset before the new one is made, so its temporary file is gone
        // first.
        output.reset();
        output.emplace(rule, context.FileCalls());
        if (!output->Open(info.resultPath)) {
            error = output->ErrorText();
            return nullptr;
        }
        output->ReadFrom(file1.read);
        output->ReadFrom(file2.read);
        return &*output;
    };
    std::string openError;
    if (open(openError) == nullptr) {
        return Failed(info, "Unable to open result file.\n" + openError);
    }
    // File 2's rows count twice when its unmatched rows are kept. For example, 100 rows in file 1
    // and 50 in file 2 give 100 + 50 × 2 = 200.
    info.totalWork = int64_t{file1.rows} + int64_t{file2.rows} * (info.keepUnmatched2 ? 2 : 1);
    join_rows_detail::JoinPassEnd end;
    const bool joined = join_rows_detail::WriteJoinedRows(info, file1, file2, rows, rule, context, *output, open, end);
    // The key table's memory is freed before the commit, not when the request ends.
    info.keyMap.clear();
    // The writer is taken only now, because the pass may have replaced it through `open`.
    ResultWriter& writer = *output;
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = kJoinRowsName;
    report->resultPath = info.resultPath;
    if (!joined) {
        writer.Discard();
        // Running out of memory ends as a cancel with the memory-limit message, not as a failure.
        if (end.outOfMemory) {
            info.outOfMemory = true;
            return Outcome::Cancelled(kMemoryLimitMessage, std::move(report));
        }
        return end.kind == OutcomeKind::Cancelled ? Outcome::Cancelled(std::move(end.text), std::move(report))
                                                  : Outcome::Failed(std::move(end.text), std::move(report));
    }
    if (!writer.Commit(context.StopToken())) {
        // A commit stopped by the token is a cancel without text. Any other commit failure is a
        // failure with the writer's reason.
        return writer.Stopped() ? Outcome::Cancelled({}, std::move(report))
                                : Outcome::Failed(writer.FailureText(kUnableToWrite), std::move(report));
    }
    context.ReportProgress(info.totalWork, info.totalWork);
    info.resultColumns = WrittenColumnCount(writer.Index(), info.resultColumns);
    if (info.resultRows > kMaxRowsWithSidecar) {
        // Too many rows for a side-car: the result is scanned when it opens.
        return Outcome::Completed(std::move(report));
    }
    // The side-car records file 2's rule type, columns, widths and match columns, along with the
    // result's index and counts.
    JoinRowsResultContext result;
    result.file.path = info.resultPath;
    result.file.index = writer.TakeIndex();
    result.file.rowsWritten = static_cast<int32_t>(info.resultRows);
    result.file.columnCount = std::max(1, info.resultColumns);
    result.file.lineEnding = info.lineEnding;
    result.secondRuleType = file2.rule.type;
    result.secondColumns = file2.columns;
    const TokenizerRule widths2 = MakeTokenizerRule(file2.rule);
    result.secondColumnWidths.assign(widths2.widths.begin(), widths2.widths.end());
    result.secondMatchColumns = info.file2MatchColumns;
    std::string error;
    // If the side-car cannot be written, the whole run fails, even though the result is already
    // committed.
    if (!WriteResultContextJoinRows(request.file1Facts, context.Settings(), result, &error)) {
        return Outcome::Failed(error, std::move(report));
    }
    return Outcome::Completed(std::move(report));
}

}  // namespace

std::string join_rows_detail::CheckRequest(const FileInnerJoinInfo& request, const JoinInputFile& file1,
                                           const JoinInputFile& file2)
{
    // The match columns are 1-based. Each position pairs file 1's column with file 2's column at
    // the same place, so the two lists must have equal, non-zero lengths.
    if (request.file1MatchColumns.empty() || request.file1MatchColumns.size() != request.file2MatchColumns.size()) {
        return "Choose the same number of match columns in both files.";
    }
    for (size_t i = 0; i < request.file1MatchColumns.size(); ++i) {
        if (request.file1MatchColumns[i] < 1 || request.file1MatchColumns[i] > file1.columns ||
            request.file2MatchColumns[i] < 1 || request.file2MatchColumns[i] > file2.columns) {
            return "A match column lies outside its file.";
        }
    }
    if (SameResultFile(file1.path, file2.path)) {
        return std::string(kLookupFailed) + "\nThe two files are the same file.";
    }
    if (SameResultFile(request.resultPath, file1.path) || SameResultFile(request.resultPath, file2.path)) {
        return "The result file cannot be one of the files being joined.";
    }
    return {};
}

Outcome JoinRowsRun(JoinRowsRequest& request, PlainFileReader& rows, OperationContext& context)
{
    // The guard is made before the run and applied with the final outcome after it, whatever path
    // the run took.
    const ResultLeft left(request.info.resultPath);
    Thrown thrown = Thrown::kNothing;
    Outcome outcome = RunCatching([&] { return Run(request, rows, context); }, {kMemoryLimitMessage}, &thrown);
    if (thrown == Thrown::kMemory) {
        request.info.outOfMemory = true;
    }
    // Anything thrown is turned into a failure whose report names the operation and the result
    // path.
    if (thrown != Thrown::kNothing) {
        outcome = Failed(request.info, std::move(outcome.text));
    }
    // The key table is cleared here as well, since a throw skips the clear inside Run.
    request.info.keyMap.clear();
    left.Apply(outcome);
    return outcome;
}
