// Recording a cut or copy and composing a selection's text for the clipboard.
#include "engine/in_grid/cut_copy.h"
#include "engine/document/thrown_failure.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "engine/writing/output_row.h"
#include "platform/message_box.h"

void SetCutCopySource(CVantrelDoc& doc, const CGridSelection& area, const std::string& text, int kind)
{
    ShellServices* shell = doc.Shell();
    if (shell == nullptr) {
        return;
    }
    CCopyInfo& record = shell->CutCopyRecord();
    record.sourceDocument = doc.DocumentId();
    record.sourceArea = area.Normalized();
    record.text = text;
    record.rule = doc.rule;
    record.sourceRuleAssigned = doc.ruleAssigned;
    record.cut = kind == kCutKind;
    record.freezeFirstRow = doc.viewState.freezeFirstRow;
    record.wrapText = doc.viewState.wrapText;
    record.expandTabs = doc.viewState.expandTabs;
}

std::string CellTextOf(CVantrelDoc& doc, int32_t column, int32_t row)
{
    RowSource rows(doc.ReadView());
    rows.SetColumns(column, column);
    RowView view;
    if (!rows.Read(row, view)) {
        // A row that could not be read: the edit made here in the cell is all that is known of it.
        return doc.overlay.EditAt(column, row).value_or(std::string());
    }
    if (!view.Cell(column).exists) {
        return {};
    }
    return std::string(view.Cell(column).View());
}

bool CutOrCopySelection(CVantrelDoc& doc, int kind)
{
    ShellServices* shell = doc.Shell();
    // A cut empties its cells when pasted, and the copy of one cell starts a run: neither while a run
    // works on the document or reads it.
    if (shell == nullptr || doc.viewState.selection.IsEmpty() || doc.RefuseWhileBusy()) {
        return false;
    }
    CCopyInfo& record = shell->CutCopyRecord();
    if (record.inUse) {
        platform::MessageBox(kCutCopyInUse, platform::MB_OK);
        return false;
    }
    record.Reset();
    const CGridSelection area = doc.viewState.selection.Normalized();
    const bool oneCell = area.left == area.right && area.top == area.bottom;
    SetCutCopySource(doc, area, oneCell ? CellTextOf(doc, area.left, area.top) : std::string(), kind);
    if (oneCell) {
        StartCopyToClipboard(doc, false);
    }
    return true;
}

std::unique_ptr<CCopyInfo> MakeClipboardRequest(const CVantrelDoc& doc, bool withHeaders)
{
    auto request = std::make_unique<CCopyInfo>();
    request->sourceArea = doc.viewState.selection.Normalized();
    request->rule = doc.rule;
    request->withHeaders = withHeaders;
    request->operationName = "Copy";
    int32_t columns = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        columns = index->columnCount;
    }
    const CGridSelection& s = request->sourceArea;
    const bool severalRows = s.bottom > s.top;
    const bool wholeRow = s.top == s.bottom && s.left == 1 && s.right == columns;
    if (withHeaders || severalRows || wholeRow) {
        request->lineEnding = "\r\n";
    }
    return request;
}

bool StartCopyToClipboard(CVantrelDoc& doc, bool withHeaders)
{
    ShellServices* shell = doc.Shell();
    if (shell == nullptr || shell->MainWindow() == 0 || doc.viewState.selection.IsEmpty()) {
        return false;
    }
    std::shared_ptr<CCopyInfo> request = MakeClipboardRequest(doc, withHeaders);
    auto rows = std::make_unique<RowSource>(doc.ReadView());
    return doc.LaunchOperation(OP_COPY_SOURCE, shell->MainWindow(),
                               [request, facts = FactsOf(doc), rows = std::move(rows)](OperationContext& context) {
                                   return CopyToClipboardRun(*request, facts, *rows, context);
                               });
}

void FileColumnsOfArea(const EditOverlay& overlay, int32_t first, int32_t last, IntRangeList& ranges, bool& rebuild)
{
    ranges.clear();
    const EditOverlay::Reader edits = overlay.Read();
    const CRowColMap& map = edits.Map();
    rebuild = !edits.CaseColumns().Empty();
    if (!map.active) {
        ranges.push_back({first, last});
        return;
    }
    // Columns no longer stand as in the file once the map is not the identity it was made as.
    if (static_cast<int64_t>(map.columnMap.size()) != int64_t{map.savedColumnCount} + 1) {
        rebuild = true;
    }
    for (size_t i = 1; i < map.columnMap.size() && !rebuild; ++i) {
        rebuild = map.columnMap[i] != static_cast<int32_t>(i);
    }
    std::vector<int32_t> fileColumns;
    for (int32_t c = first; c <= last; ++c) {
        const int32_t id = map.ColumnIdentity(c);
        if (id > 0) {
            fileColumns.push_back(id);
        }
    }
    std::sort(fileColumns.begin(), fileColumns.end());
    for (const int32_t c : fileColumns) {
        if (!ranges.empty() && ranges.back().last + 1 >= c) {
            ranges.back().last = std::max(ranges.back().last, c);
        } else {
            ranges.push_back({c, c});
        }
    }
}

namespace {

// Step by which the clipboard text grows once the estimate is used up.
constexpr size_t kClipboardGrowth = size_t{64} << 20;

// The text's likely size: the rows' share of the indexed bytes (at most 1 GB; a larger copy grows).
int64_t EstimatedTextBytes(const DocumentIndex::Snapshot& index, int64_t rows, int64_t width, size_t lineEnd)
{
    int64_t bytes = 0;
    if (!index.segments.empty() && !index.segments.back().IsOpen()) {
        bytes = index.segments.back().EndOffset() - index.segments.front().offset;
    }
    const int32_t indexedRows = index.rowCount;
    const int32_t columns = std::max(index.columnCount, 1);
    if (indexedRows < 1 || bytes <= 0) {
        return 0;
    }
    const int64_t perRow = bytes / indexedRows * std::min(width, int64_t{columns}) / columns +
                           static_cast<int64_t>(lineEnd);
    return std::min<int64_t>(perRow * rows + perRow * rows / 16, int64_t{1} << 30);
}

std::unique_ptr<ClipboardFailureReport> FailureReport(const OperationContext& context, bool outOfMemory,
                                                      int32_t stopRow)
{
    auto report = std::make_unique<ClipboardFailureReport>();
    report->outOfMemory = outOfMemory || context.OutOfMemory();
    report->stopRow = stopRow;
    return report;
}

// Every grid cell of columns left..right in `row` holds an edit.
bool EveryCellEdited(const EditOverlay& overlay, int32_t left, int32_t right, int32_t row)
{
    for (int32_t column = left; column <= right; ++column) {
        if (!overlay.HasEditAt(column, row)) {
            return false;
        }
    }
    return true;
}

// Appends grid row `row`, at which `rows` stands, to `text`, with `compose`'s line ending. A row that could
// not be read (the file changed on disk since it was read) is composed from the cells edited here, as a row
// with no bytes, when the selection holds nothing else of it: they are the user's own text. False for any
// other such row, whose cells are not known.
bool AppendClipboardRow(RowSource& rows, RowView& view, OutputRowRequest& compose, OutputRowScratch& scratch,
                        const EditOverlay& overlay, int32_t row, std::string& text)
{
    size_t bytes = 0;
    if (rows.Next(view)) {
        const std::string_view read = view.Bytes();
        const bool hasBytes = view.fileRow > 0;
        compose.SetRow(row, view.fileRow, hasBytes ? read.data() : nullptr,
                       hasBytes ? read.data() + read.size() : nullptr);
        bytes = read.size();
    } else {
        if (!EveryCellEdited(overlay, compose.firstColumn, compose.lastColumn, row)) {
            return false;
        }
        compose.SetRow(row, 0, nullptr, nullptr);
        rows.Seek(row + 1);
    }
    // Grown in large steps: copying a text of hundreds of megabytes at every doubling is what a large copy
    // would otherwise spend its time on.
    if (text.capacity() - text.size() < bytes + compose.lineEnding.size() + 4096) {
        text.reserve(text.capacity() + kClipboardGrowth);
    }
    ComposeOutputRow(compose, scratch, text);
    return true;
}

}  // namespace

Outcome CopyToClipboardRun(const CCopyInfo& request, const DocumentFacts& doc, RowSource& rows,
                           OperationContext& context)
{
    const CGridSelection area = request.sourceArea.Normalized();
    if (area.IsEmpty() || area.top < 1 || area.left < 1) {
        return Outcome::Failed("Nothing is selected.", FailureReport(context, false, 0));
    }
    const int64_t total = area.RowCount() + (request.withHeaders ? 1 : 0);
    const char sourceQuote = QuoteCharOf(doc.rule);
    // The request's own copy of the rule governs the quoting of separated rows: composing never touches
    // the document's rule. Fixed widths and unsplit rows are written under the document's own widths.
    const bool separated = request.rule.type == kRuleCharDelimited || request.rule.type == kRuleTextDelimited;
    const CParsingRule* outputRule = separated ? &request.rule : nullptr;
    IntRangeList fileColumns;
    bool rebuild = false;
    FileColumnsOfArea(*doc.overlay, area.left, area.right, fileColumns, rebuild);
    OutputRowRequest compose{.doc = GridOf(doc),
                             .firstColumn = area.left,
                             .lastColumn = area.right,
                             .fileColumns = fileColumns,
                             .rebuild = rebuild,
                             // Whole rows carry the file's cells past its columns too.
                             .wholeRows = area.left == 1 && area.right == doc.Columns(),
                             .sourceQuote = sourceQuote,
                             .lineEnding = request.lineEnding,
                             .outputRule = outputRule};

    auto report = std::make_unique<ClipboardReport>();
    report->document = doc.id;
    std::string& text = report->text;
    OutputRowScratch scratch;
    RowView view;
    MemoryWatchPace pace;
    const int64_t width = area.ColumnCount();
    rows.SetColumns(1, 1);  // the composer splits the rows it rebuilds itself
    int64_t done = 0;
    int32_t row = 0;
    Thrown thrown = Thrown::kNothing;
    Outcome ended = RunCatching(
        [&] {
            text.reserve(static_cast<size_t>(EstimatedTextBytes(*doc.index, total, width, request.lineEnding.size())));
            const auto writeRows = [&](int32_t top, int32_t bottom) -> bool {
                rows.Seek(top);
                for (row = top; row <= bottom; ++row) {
                    if (context.StopRequested()) {
                        return false;
                    }
                    if (!AppendClipboardRow(rows, view, compose, scratch, *doc.overlay, row, text)) {
                        return false;
                    }
                    ++done;
                    if (pace.Due(width) && context.CheckMemoryLimit()) {
                        return false;
                    }
                    if (total > 1000) {
                        context.ReportProgress(done, total);
                    }
                }
                return true;
            };
            if ((request.withHeaders && !writeRows(1, 1)) || !writeRows(area.top, area.bottom)) {
                if (context.OutOfMemory()) {
                    return Outcome::Cancelled(kMemoryLimitMessage, FailureReport(context, true, 0));
                }
                if (context.StopRequested()) {
                    return Outcome::Cancelled({}, FailureReport(context, false, 0));
                }
                return Outcome::Failed("The file could not be read.", FailureReport(context, false, row));
            }
            return Outcome::Completed();
        },
        {kMemoryLimitMessage}, &thrown);
    if (thrown != Thrown::kNothing) {
        report.reset();  // frees the text before the failure is reported
        return Outcome::Failed(std::move(ended.text), FailureReport(context, thrown == Thrown::kMemory, row));
    }
    if (ended.report) {
        return ended;  // stopped or failed with its own report
    }
    return Outcome::Completed(std::move(report));
}
