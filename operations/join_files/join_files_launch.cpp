/*
 * Takes a join of opened documents from check to result. PlanJoinOpenedFiles decides whether the
 * documents can be joined and in which direction. CheckJoinOutput and WriteJoinPlaceholder vet and
 * claim the output path. LaunchJoinFiles runs JoinFilesRun on a worker and attaches the shared
 * request as its report. FinishJoinFiles then has the output document adopt either the written
 * index, rows and rule, or the one-line failure text. SettleUnreportedJoin covers an end that
 * brought no report: it writes the failure text and, for a cancel, the cancel message.
 */
#include "operations/join_files/join_files_launch.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "engine/common/string_utils.h"
#include "engine/document/operation_launcher.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/plain_file_reader.h"
#include "engine/reading/row_source.h"
#include "engine/writing/adopt_written_file.h"
#include "engine/writing/result_check.h"
#include "platform/file.h"
#include "platform/ids.h"
#include "platform/replacing_file.h"

namespace {

constexpr const char* kUnableToJoinOpened = "Unable to join opened files.\n";
constexpr const char* kUnableToCreate =
    "Unable to create join file: \n%s\n\nIf the file is open, please close it and try again.";

// The index of a file of one unsplit line `length` bytes long (the failure text).
RowIndex OneLineIndex(int64_t length)
{
    CSegmentOffset segment(1, 0);
    segment.lastRow = 1;
    // The length is clamped to at least one byte, so an empty or unreadable output still gets one
    // row: a stat that fails gives 0, which becomes 1, and 5,000,000,000 becomes INT32_MAX.
    segment.byteLength = static_cast<int32_t>(std::clamp<int64_t>(length, 1, INT32_MAX));
    segment.widestRow = 1;
    return RowIndex{segment};
}

// Whether every row the index holds has the same number of columns: each segment with rows is uniform and
// all of them have the same widest row.
bool RowsAreUniform(const RowIndex& index)
{
    int32_t columns = 0;
    for (const CSegmentOffset& segment : index) {
        // Segments IsOpen reports are left out of the comparison.
        if (segment.IsOpen()) {
            continue;
        }
        // `columns` stays 0 until the first counted segment sets it. Widest rows 3, 3, 4 return
        // false at the third segment; an index with no counted segment returns true.
        if (!segment.uniform || (columns != 0 && segment.widestRow != columns)) {
            return false;
        }
        columns = segment.widestRow;
    }
    return true;
}

}  // namespace

JoinOpenedPlan PlanJoinOpenedFiles(const std::vector<JoinOpenedDocument>& documents)
{
    JoinOpenedPlan plan;
    // With fewer than two documents only the message is set.
    if (documents.size() < 2) {
        plan.message = "Open at least two files to join.";
        return plan;
    }
    bool allSaved = true;
    bool sameRule = true;
    bool sameColumns = true;
    bool sameRows = true;
    bool horizontalOnly = false;
    // Every later document is compared with the first, not with its neighbour.
    const JoinRuleInput& first = documents.front().input;
    plan.rule = first.rule;
    for (size_t i = 0; i < documents.size(); ++i) {
        const JoinOpenedDocument& d = documents[i];
        allSaved = allSaved && !d.modified;
        if (i > 0) {
            bool onlySideBySide = false;
            sameRule = sameRule && HaveSameParsingRule(first, d.input, &onlySideBySide);
            // Once any pair is side-by-side only, it stays so for the whole plan.
            horizontalOnly = horizontalOnly || onlySideBySide;
            sameColumns = sameColumns && d.input.columns == first.columns;
            sameRows = sameRows && d.input.rows == first.rows;
        }
        plan.paths.push_back(d.path);
        plan.inputs.push_back(d.input);
    }
    // Fixed widths that differ can only go side by side, whatever the column counts say.
    const bool vertical = sameColumns && !horizontalOnly;
    // The checks run in this order and the first failing one gives the message: unsaved changes,
    // then the rule, then the shape.
    if (!allSaved) {
        plan.message = std::string(kUnableToJoinOpened) + "At least one file has been modified but not saved.";
    } else if (!sameRule) {
        plan.message = std::string(kUnableToJoinOpened) + "Not all files have the same delimitation rule.";
    } else if (!vertical && !sameRows) {
        plan.message = std::string(kUnableToJoinOpened) + "Not all files have the same number of columns or rows.";
    } else {
        plan.ok = true;
        // Same columns and rows gives kJoinBothDirections, left for the dialog to choose; same
        // columns but different rows gives vertical; different columns (or side-by-side only
        // widths) with the same rows gives horizontal.
        plan.mode = vertical && sameRows ? kJoinBothDirections : vertical ? kJoinVertically : kJoinHorizontally;
    }
    // A refused plan lists no paths or inputs.
    if (!plan.ok) {
        plan.paths.clear();
        plan.inputs.clear();
    }
    return plan;
}

std::string CheckJoinOutput(const JoinFilesInfo& request, const std::vector<std::string>& openPaths)
{
    if (request.targetPath.empty()) {
        return "Please specify the result file name.";
    }
    for (const auto& file : request.files) {
        // Equal strings are caught before SameResultFile is asked about differently written paths.
        if (file->path == request.targetPath || SameResultFile(file->path, request.targetPath)) {
            return "Result file name cannot be the same as one of the files in the list of files to join.";
        }
    }
    // Inputs are checked first, so a path that is both an input and open gets the input message.
    for (const std::string& open : openPaths) {
        if (open == request.targetPath || SameResultFile(open, request.targetPath)) {
            return FormatStd(kUnableToCreate, request.targetPath.c_str());
        }
    }
    return {};
}

bool WriteJoinPlaceholder(const std::string& path, std::string* message)
{
    platform::ReplacingFile file(4096);
    // Any step that fails, including the final Commit, gives the could-not-create message.
    if (file.Open(path) && file.Append(std::string_view(kJoinInProgressText)) && file.Commit()) {
        return true;
    }
    if (message != nullptr) {
        *message = FormatStd(kUnableToCreate, path.c_str());
    }
    return false;
}

bool LaunchJoinFiles(CVantrelDoc& output, const std::shared_ptr<JoinFilesInfo>& request,
                     platform::WindowHandle completionWindow)
{
    if (!request) {
        return false;
    }
    // Progress starts from zero even when a request is launched again.
    request->outputBytes.store(0);
    // The inputs' bytes are replaced as the output document's reads replace them.
    request->replacement = output.mainFile.Replacement();
    // The source is made before launch and captured by shared pointer, so it lives as long as the
    // worker's lambda.
    std::shared_ptr<PlainFileReader> rows = MakeJoinFilesSource(*request);
    return output.LaunchOperation(OP_JOIN_FILES, completionWindow, [request, rows](OperationContext& context) {
        Outcome outcome = JoinFilesRun(*request, *rows, context);
        auto report = std::make_unique<JoinFilesReport>();
        report->request = request;
        outcome.report = std::move(report);
        return outcome;
    });
}

void SettleUnreportedJoin(JoinFilesInfo& request, OutcomeKind outcome)
{
    // The output gets the failure text on every unreported end, but the message is replaced only
    // for a cancel; a failure keeps whatever message it had.
    WriteJoinFailed(request.targetPath);
    if (outcome == OutcomeKind::Cancelled) {
        request.message = kJoinCanceledText;
    }
}

bool FinishJoinFiles(CVantrelDoc& doc, JoinFilesInfo& request, bool succeeded, std::string* message)
{
    int32_t expected = OP_JOIN_PENDING;
    // The code is cleared only if it still holds OP_JOIN_PENDING; any other operation's code is
    // left in place.
    doc.operationCode.compare_exchange_strong(expected, OP_NONE);
    WrittenFile written;
    written.path = doc.GetPathName();
    if (succeeded) {
        written.index = std::move(request.resultIndex);
        written.rows = request.resultRows;
        written.columns = std::max(1, request.resultColumns);
        written.rule = request.rule;
        written.ruleAssigned = true;
        written.lineEnding = request.lineEnding;
        // What a scan of the output would have found: its line ends by kind and whether its rows agree on
        // their column count.
        written.lineEnds = request.resultLineEnds;
        written.consistency = RowsAreUniform(written.index) ? ColumnConsistency::kYes : ColumnConsistency::kNo;
    } else {
        // The output holds the failure's words: one row, one column, not delimited.
        platform::FileStat status;
        written.index = OneLineIndex(platform::StatPath(written.path, status) ? status.size : 0);
        written.rows = 1;
        written.columns = 1;
        written.rule = CParsingRule(std::string_view("Not delimited"));
    }
    // If adoption fails, the views are not told to reload and AdoptWrittenFile's message goes back
    // to the caller.
    if (!AdoptWrittenFile(doc, std::move(written), message)) {
        return false;
    }
    doc.UpdateAllViews(nullptr, ids::HINT_RESULT_RELOADED);
    return true;
}
