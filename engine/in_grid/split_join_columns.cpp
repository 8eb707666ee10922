// Split Column and Join Columns.
#include "engine/in_grid/split_join_columns.h"
#include "engine/document/thrown_failure.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/document/operation_results.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/fill_worker.h"
#include "engine/in_grid/op_records.h"
#include "engine/reading/row_source.h"
#include "engine/settings/mem_status.h"
#include "engine/writing/output_row.h"
#include "platform/ids.h"

// Builds the rule a split or join works from: the given type and separator text, with no text
// qualifier (kNoQualifier) and the remaining fields fixed.
CParsingRule MakeColumnOpRule(std::string_view typeName, std::string_view separatorText)
{
    return CParsingRule(true, typeName, separatorText, "*", 0, kNoQualifier, 0, 0);
}

// An empty value leaves both parts unset, so neither target cell is written and both stay as
// inserted.
SplitParts SplitCellText(std::string_view value, const CParsingRule& splitRule)
{
    SplitParts parts;
    if (value.empty()) {
        return parts;
    }
    if (splitRule.type == kRuleFixedWidths) {
        // With no widths the first part is the whole value. For "ABCDEFG" with widths {3,2}, the
        // first part is "ABC" and the second is "DE"; the rest, "FG", is dropped, and a value of 3
        // bytes or fewer gets no second part.
        const size_t w1 = splitRule.widths.empty() ? value.size() : splitRule.widths[0];
        const size_t w2 = splitRule.widths.size() < 2 ? 0 : splitRule.widths[1];
        parts.first = std::string(value.substr(0, std::min(w1, value.size())));
        if (value.size() > w1) {
            parts.second = std::string(value.substr(w1, w2));
        }
        return parts;
    }
    const std::string separator = splitRule.GetSeparator();
    // Only the first occurrence splits: "a,b,c" with "," gives "a" and "b,c", while "a," gives "a"
    // and an empty but set second part. An empty separator, or none found, keeps the whole value
    // as the first part.
    const size_t at = separator.empty() ? std::string_view::npos : value.find(separator);
    if (at == std::string_view::npos) {
        parts.first = std::string(value);
        return parts;
    }
    parts.first = std::string(value.substr(0, at));
    parts.second = std::string(value.substr(at + separator.size()));
    return parts;
}

// Both empty gives no value, so no cell is written. The separator goes only between two non-empty
// texts: "x" and "y" with "-" give "x-y", and "x" and "" give "x".
std::optional<std::string> JoinCellTexts(std::string_view a, std::string_view b, std::string_view separator)
{
    if (a.empty() && b.empty()) {
        return std::nullopt;
    }
    std::string joined(a);
    if (!a.empty() && !b.empty()) {
        joined += separator;
    }
    joined += b;
    return joined;
}

namespace {

// The value of a cell as stored (a qualified cell keeps its doubled qualifiers) without the doubling.
void ValueOf(const CellView& cell, char quote, std::string& out)
{
    out.clear();
    if (!cell.exists || cell.length <= 0) {
        return;
    }
    // A zero quote means the rule has no qualifier, so the stored bytes are already the value.
    if (quote == 0) {
        out.assign(cell.data, static_cast<size_t>(cell.length));
        return;
    }
    UnescapeQuotes(cell.View(), quote, out);
}

// A new cell goes in in the form stored cells have under the document's rule: every qualifier doubled.
// Its line breaks stay exactly as the source cell held them (a CR LF is not reduced as typed text is).
void Store(EditOverlay& overlay, int32_t column, int32_t row, std::string text, const CellQuoting& quoting)
{
    // Only character- and text-delimited rules with a qualifier double it. Fixed-width text is
    // stored unchanged.
    const bool separated = quoting.ruleKind == kRuleCharDelimited || quoting.ruleKind == kRuleTextDelimited;
    if (separated && quoting.qualifier != 0 && text.find(quoting.qualifier) != std::string::npos) {
        std::string doubled;
        AppendEscapedQuotes(doubled, text, quoting.qualifier);
        text = std::move(doubled);
    }
    overlay.WriteCell(column, row, text, CellQuoting::StoredForm());
}

}  // namespace

// Walks the source rows from top to bottom through `rows`, narrowed to the selected columns. It
// writes each row's result into the target columns of the same row in the overlay, so the target
// columns must already exist.
Outcome SplitOrJoinColumnRun(const CColumnOpInfo& request, char sourceQuote, const CellQuoting& quoting,
                             RowSource& rows, EditOverlay& overlay, OperationContext& context)
{
    auto report = std::make_unique<ColumnOpReport>();
    report->name = request.kind == ColumnOpKind::kSplit ? "Split Column" : "Join Columns";
    report->kind = request.kind;
    report->document = request.sourceDocument;
    const CGridSelection source = request.sourceArea.Normalized();
    const CGridSelection target = request.targetArea.Normalized();
    const int64_t total = source.RowCount();
    // Up to 1000 rows run quietly; longer runs report progress after each row.
    const bool showProgress = total > 1000;
    if (!showProgress) {
        context.SetQuiet();
    }
    const std::string separator = request.rule.GetSeparator();
    // Seek must follow SetColumns and come before the first Next, which then reads the rows one
    // after another from the top.
    rows.SetColumns(source.left, source.right);
    rows.Seek(source.top);
    RowView view;
    std::string a;
    std::string b;
    MemoryWatchCadence watch;
    int64_t done = 0;
    Thrown thrown = Thrown::kNothing;
    const Outcome walked = RunCatching(
        [&] {
            for (; done < total; ++done) {
                const auto row = static_cast<int32_t>(source.top + done);
                // The memory limit is checked only at the cadence's intervals, not on every row.
                if (watch.Due()) {
                    watch.Ran();
                    context.CheckMemoryLimit();
                }
                // A stop leaves `done` below `total`, which turns into Cancelled after the loop.
                if (context.StopRequested()) {
                    break;
                }
                // A row that cannot be read ends the run as Failed, with the rows finished and the
                // failing row recorded.
                if (!rows.Next(view)) {
                    report->rowsProcessed = done;
                    report->stopRow = row;
                    return Outcome::Failed(rows.Last() == RowSource::Status::kIndexMismatch
                                               ? "The file's rows do not match its index."
                                               : "The file could not be read.");
                }
                ValueOf(view.Cell(source.left), sourceQuote, a);
                if (request.kind == ColumnOpKind::kSplit) {
                    SplitParts parts = SplitCellText(a, request.rule);
                    // An unset part writes nothing, so a cell without a separator fills only the
                    // left target column.
                    if (parts.first.has_value()) {
                        Store(overlay, target.left, row, std::move(*parts.first), quoting);
                    }
                    if (parts.second.has_value()) {
                        Store(overlay, target.right, row, std::move(*parts.second), quoting);
                    }
                } else {
                    // A row without the second cell joins as if it were empty: the first cell is kept.
                    ValueOf(view.Cell(source.right), sourceQuote, b);
                    if (std::optional<std::string> joined = JoinCellTexts(a, b, separator)) {
                        Store(overlay, target.left, row, std::move(*joined), quoting);
                    }
                }
                watch.Count(1, 2);
                report->rowsProcessed = done + 1;
                if (showProgress) {
                    context.ReportProgress(done + 1, total);
                }
            }
            return Outcome::Completed();
        },
        {}, &thrown);
    // After an exception, the report records how far the walk got and the row it stopped on.
    if (thrown != Thrown::kNothing) {
        report->rowsProcessed = done;
        report->stopRow = source.top + done;
    }
    if (walked.kind == OutcomeKind::Failed) {
        return Outcome::Failed(walked.text, std::move(report));
    }
    report->rowsProcessed = done;
    // A full walk completes; anything shorter is a cancel. For example, a stop after 1200 of 5000
    // rows reports 1200 rows, with the memory-limit text only when the limit caused it.
    if (done == total) {
        return Outcome::Completed(std::move(report));
    }
    report->outOfMemory = context.OutOfMemory();
    std::string text = report->outOfMemory ? kMemoryLimitReachedMessage : "";
    return Outcome::Cancelled(std::move(text), std::move(report));
}

namespace {

// Split needs exactly one selected column and Join exactly two; any other selection returns false
// before anything is stopped or inserted. Then the running operation is stopped, the empty target
// columns are inserted right of the selection, and the worker starts.
bool StartColumnOp(CVantrelDoc& doc, const CParsingRule& rule, ColumnOpKind kind)
{
    ShellServices* shell = doc.Shell();
    // Checked before anything is stopped or inserted: the launch below stops whatever runs.
    if (shell == nullptr || shell->MainWindow() == 0 || doc.viewState.selection.IsEmpty() || doc.RefuseWhileBusy()) {
        return false;
    }
    const CGridSelection sourceArea = doc.viewState.selection.Normalized();
    const int32_t selected = kind == ColumnOpKind::kSplit ? 1 : 2;
    if (sourceArea.ColumnCount() != selected) {
        return false;
    }
    doc.StopOperation();
    // For a split of column 3, columns 4 and 5 are inserted and receive the two parts. For a join
    // of columns 3 and 4, column 5 is inserted and receives the joined text.
    const int32_t newColumns = kind == ColumnOpKind::kSplit ? 2 : 1;
    const int32_t at = sourceArea.right + 1;
    // When fewer columns go in than asked, or the overlay has no active map, no worker is
    // launched.
    if (InsertEmptyColumns(doc, at, newColumns) != newColumns || !doc.overlay.MapActive()) {
        return false;
    }
    // The columns right of the selection moved: a pending cut or copy there moves with them.
    AdjustPendingCutForInsert(doc, MapAxis::kColumns, at, newColumns);
    doc.UpdateAllViews(nullptr, ids::HINT_COLUMNS_INSERTED);

    CColumnOpInfo request;
    request.kind = kind;
    request.sourceDocument = doc.DocumentId();
    request.sourceArea = sourceArea;
    request.rule = rule;
    request.targetArea = CGridSelection(at, sourceArea.top, at + newColumns - 1, sourceArea.bottom);
    // The row count is clamped to INT32_MAX to fit the request's field.
    request.totalRows = static_cast<int32_t>(std::min<int64_t>(sourceArea.RowCount(), INT32_MAX));
    // The quote character and the quoting are captured by value, so the worker uses the rule as it
    // stood at launch.
    const char sourceQuote = doc.QuoteChar();
    const CellQuoting quoting = CellQuoting::ForRule(doc.rule);
    EditOverlay& overlay = doc.overlay;
    return doc.LaunchOperation(OP_SPLIT_JOIN_COLUMN, shell->MainWindow(),
                               [request = std::move(request), sourceQuote, quoting, &overlay,
                                rows = std::make_unique<RowSource>(doc.ReadView())](OperationContext& context) {
                                   return SplitOrJoinColumnRun(request, sourceQuote, quoting, *rows, overlay, context);
                               });
}

}  // namespace

bool SplitColumn(CVantrelDoc& doc, const CParsingRule& splitRule)
{
    return StartColumnOp(doc, splitRule, ColumnOpKind::kSplit);
}

bool JoinColumns(CVantrelDoc& doc, const CParsingRule& joinRule)
{
    return StartColumnOp(doc, joinRule, ColumnOpKind::kJoin);
}
