// Inserting, deleting and moving rows and columns through the row and column map.
#include "engine/document/vantrel_doc_structure.h"

#include <algorithm>
#include <mutex>

#include "engine/common/string_utils.h"
#include "engine/document/operation_launcher.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/op_records.h"
#include "platform/ids.h"
#include "platform/message_box.h"

namespace {

// Inclusive first and last line numbers along one axis of a selection.
struct Lines {
    int32_t first;
    int32_t last;
};

Lines LinesOf(const CGridSelection& area, MapAxis axis)
{
    return axis == MapAxis::kRows ? Lines{area.top, area.bottom} : Lines{area.left, area.right};
}

// Shifts the area by `delta` along `axis` only; the other pair of edges is left as it was.
CGridSelection Moved(CGridSelection area, MapAxis axis, int64_t delta)
{
    if (axis == MapAxis::kRows) {
        area.top = static_cast<int32_t>(area.top + delta);
        area.bottom = static_cast<int32_t>(area.bottom + delta);
    } else {
        area.left = static_cast<int32_t>(area.left + delta);
        area.right = static_cast<int32_t>(area.right + delta);
    }
    return area;
}

// Inclusive overlap on both axes, so areas that share only an edge line count as meeting.
bool Meets(const CGridSelection& a, const CGridSelection& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Gives the overlay the current row and column counts. A false here makes every structural edit
// return before changing anything.
bool ActivateMap(CVantrelDoc& doc)
{
    const auto [rows, columns] = doc.fileIndex.RowsAndColumns();
    return doc.overlay.ActivateMap(rows, columns);
}

// `delta` is negative for deletions; the count is written through the index's writer.
void AddCount(CVantrelDoc& doc, bool rows, int64_t delta)
{
    DocumentIndex::Writer index = doc.fileIndex.Write();
    int32_t& count = rows ? index->rowCount : index->columnCount;
    count = static_cast<int32_t>(count + delta);
}

// Counts `handled` rows or columns into a worker's record and posts the percent when it changed (only for
// totals above 1,000, so that small jobs post nothing).
void CountProgress(CVantrelDoc& doc, CBaseOpInfo& progress, int64_t handled)
{
    // Summed in 64 bits and clamped to INT32_MAX before narrowing.
    progress.doneRows = static_cast<int32_t>(std::min<int64_t>(int64_t{progress.doneRows} + handled, INT32_MAX));
    const int32_t percent = ProgressPercent(progress.doneRows, progress.totalRows);
    if (percent == progress.lastPercent) {
        return;
    }
    progress.lastPercent = percent;
    // lastPercent is updated for small jobs too, but only totals above 1,000 store and post it.
    if (progress.totalRows > 1000) {
        doc.fileIndex.SetStoredPercent(percent);
        platform::PostMessage(doc.worker.progressWindow, ids::WM_EDIT_PROGRESS, percent,
                              std::make_unique<DocumentIdPayload>(doc.DocumentId()));
    }
}

// Only a record naming this document with a non-empty area is returned; otherwise the adjusters
// below do nothing.
CCopyInfo* PendingCutOf(CVantrelDoc& doc)
{
    ShellServices* shell = doc.Shell();
    if (shell == nullptr) {
        return nullptr;
    }
    CCopyInfo& record = shell->CutCopyRecord();
    return record.sourceDocument == doc.DocumentId() && !record.sourceArea.IsEmpty() ? &record : nullptr;
}

// An area that can no longer be followed drops the whole record rather than leaving it pointing at
// other cells.
void SetPendingArea(CCopyInfo& record, const std::optional<CGridSelection>& area)
{
    if (area.has_value()) {
        record.sourceArea = *area;
    } else {
        record.Reset();
    }
}

void RefreshPane(CVantrelDoc& doc)
{
    if (doc.Shell() != nullptr) {
        doc.Shell()->RefreshPropertiesPane(doc);
    }
}

}  // namespace

// ---- the pending cut or copy area ----

std::optional<CGridSelection> AreaAfterInsert(const CGridSelection& area, MapAxis axis, int32_t at, int32_t count)
{
    // With an area of rows 3..5 and 2 rows inserted: at 4 the area is split and dropped; at 3 (or
    // before it) the area moves to 5..7; at 6 or later it stays.
    const Lines lines = LinesOf(area, axis);
    if (lines.first < at && at <= lines.last) {
        return std::nullopt;  // the new lines would split the area
    }
    if (lines.first >= at) {
        return Moved(area, axis, count);
    }
    return area;
}

std::optional<CGridSelection> AreaAfterDelete(const CGridSelection& area, MapAxis axis, const CGridSelection& deleted)
{
    // Any overlap with the deleted lines drops the area, since some of the cells it names are
    // gone.
    if (Meets(area, deleted)) {
        return std::nullopt;
    }
    const Lines gone = LinesOf(deleted, axis);
    const Lines lines = LinesOf(area, axis);
    // Deleted lines wholly before the area pull it back by their count. For example, rows 2..3
    // deleted moves 5..6 to 3..4.
    if (gone.last < lines.first) {
        const int64_t count = int64_t{gone.last} - gone.first + 1;
        if (lines.first - count < 1) {
            return std::nullopt;
        }
        return Moved(area, axis, -count);
    }
    return area;
}

void AdjustPendingCutForInsert(CVantrelDoc& doc, MapAxis axis, int32_t at, int32_t count)
{
    if (CCopyInfo* record = PendingCutOf(doc)) {
        SetPendingArea(*record, AreaAfterInsert(record->sourceArea.Normalized(), axis, at, count));
    }
}

void AdjustPendingCutForDelete(CVantrelDoc& doc, MapAxis axis, const CGridSelection& deleted)
{
    if (CCopyInfo* record = PendingCutOf(doc)) {
        SetPendingArea(*record, AreaAfterDelete(record->sourceArea.Normalized(), axis, deleted.Normalized()));
    }
}

void DropPendingCutOf(CVantrelDoc& doc)
{
    if (CCopyInfo* record = PendingCutOf(doc)) {
        record->Reset();
    }
}

// ---- the core operations ----

int32_t InsertEmptyRows(CVantrelDoc& doc, int32_t at, int32_t count, CBaseOpInfo* progress)
{
    // A worker's call (with its record) is its own run's work; the UI thread's waits for the document.
    if (progress == nullptr && doc.RefuseWhileBusy()) {
        // Zero means nothing was inserted; callers such as OnInsertEmptyRows test for it.
        return 0;
    }
    if (count < 1 || !ActivateMap(doc) || !doc.overlay.InsertLines(MapAxis::kRows, at, count)) {
        return 0;
    }
    // The count grows only after the overlay has taken the lines, so a refusal leaves the index
    // unchanged.
    AddCount(doc, true, count);
    // A worker's run stops here. The cut area, the pane, the modified flag and the views are left
    // to it, and SettleAfterWorkerStructureEdit covers the view state.
    if (progress != nullptr) {
        CountProgress(doc, *progress, count);
        return count;
    }
    AdjustPendingCutForInsert(doc, MapAxis::kRows, at, count);
    RefreshPane(doc);
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews(nullptr, ids::HINT_ROWS_INSERTED);
    return count;
}

namespace {

// DeleteRows and DeleteColumns: the lines of `selected` along `axis` go.
bool DeleteLines(CVantrelDoc& doc, MapAxis axis, const CGridSelection& selected, CBaseOpInfo* progress)
{
    const bool rows = axis == MapAxis::kRows;
    const CGridSelection area = selected.Normalized();
    const Lines lines = LinesOf(area, axis);
    const int64_t count = int64_t{lines.last} - lines.first + 1;
    bool bookmarksChanged = false;
    if (progress == nullptr && doc.RefuseWhileBusy()) {
        return false;
    }
    if (lines.first < 1 || count < 1 || count > INT32_MAX || !ActivateMap(doc)) {
        return false;
    }
    const auto n = static_cast<int32_t>(count);
    if (!doc.overlay.EraseLines(axis, lines.first, n, &bookmarksChanged)) {
        return false;
    }
    AddCount(doc, rows, -count);
    // As with inserts, a worker's run skips the settling below.
    if (progress != nullptr) {
        CountProgress(doc, *progress, count);
        return true;
    }
    const auto [rowsLeft, columnsLeft] = doc.fileIndex.RowsAndColumns();
    // Deleting row 1, or leaving no rows or no columns, removes the frozen first row's content, so
    // freezing is turned off.
    if ((rows && lines.first == 1) || rowsLeft == 0 || columnsLeft == 0) {
        doc.viewState.freezeFirstRow = false;
    }
    if (!rows) {
        // The column selector's numbers named columns that may now be gone or shifted.
        doc.viewState.columnSelectorOrder.clear();
    }
    AdjustPendingCutForDelete(doc, axis, area);
    RefreshPane(doc);
    doc.viewState.selection.SetEmpty();
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews(nullptr, rows ? ids::HINT_ROWS_DELETED : ids::HINT_COLUMNS_DELETED);
    return true;
}

}  // namespace

bool DeleteRows(CVantrelDoc& doc, const CGridSelection& rows, CBaseOpInfo* progress)
{
    return DeleteLines(doc, MapAxis::kRows, rows, progress);
}

int32_t InsertEmptyColumns(CVantrelDoc& doc, int32_t at, int32_t count, CPasteInfo* paste,
                           const CVantrelDoc* pasteSource)
{
    std::vector<int32_t> identities;
    if (paste == nullptr && doc.RefuseWhileBusy()) {
        return 0;
    }
    if (count < 1 || !ActivateMap(doc) || !doc.overlay.InsertLines(MapAxis::kColumns, at, count, &identities)) {
        return 0;
    }
    // For fixed widths, each inserted column takes the width of the column it is pasted from.
    if (paste != nullptr && pasteSource != nullptr && doc.rule.type == kRuleFixedWidths) {
        // The copied columns stood n columns further right when they come from this document at or after
        // the insertion.
        int32_t sourceLeft = paste->sourceArea.Normalized().left;
        // For example, source columns 5..6 with 2 columns inserted at 3 in the same document are
        // now at 7..8, so widths are read from 7 and 8.
        if (pasteSource == &doc && sourceLeft >= at) {
            sourceLeft += count;
        }
        for (int32_t i = 0; i < count; ++i) {
            doc.overlay.SetInsertedColumnWidth(identities[static_cast<size_t>(i)],
                                               pasteSource->GetFixedColumnWidth(sourceLeft + i));
        }
    }
    AddCount(doc, false, count);
    if (paste != nullptr) {
        CountProgress(doc, *paste, count);
        return count;
    }
    // Unlike InsertEmptyRows, the UI path adjusts no cut area, pane, modified flag or views here.
    // OnInsertEmptyColumns and OnCustomAddRecordId do that themselves.
    doc.viewState.columnSelectorOrder.clear();
    return count;
}

bool DeleteColumns(CVantrelDoc& doc, const CGridSelection& columns, CBaseOpInfo* progress)
{
    return DeleteLines(doc, MapAxis::kColumns, columns, progress);
}

// For worker runs, which return early from the insert and delete paths above; called once their
// structural edits are done.
void SettleAfterWorkerStructureEdit(CVantrelDoc& doc, bool columnsChanged, bool rowOneDeleted)
{
    if (columnsChanged) {
        doc.viewState.columnSelectorOrder.clear();
    }
    const auto [rows, columns] = doc.fileIndex.RowsAndColumns();
    if (rowOneDeleted || rows == 0 || columns == 0) {
        doc.viewState.freezeFirstRow = false;
    }
}

// ---- fixed widths ----

std::string GetFixedWidthsText(const CVantrelDoc& doc, int32_t first, int32_t last)
{
    std::string text;
    if (doc.rule.type != kRuleFixedWidths) {
        return text;
    }
    // The loop stops at once if `first` is below 1, so such a range yields empty text.
    for (int32_t column = first; column <= last && column >= 1; ++column) {
        const int32_t width = doc.GetFixedColumnWidth(column);
        // Zero widths are left out; widths 10, 0, 5 give "10,5".
        if (width == 0) {
            continue;
        }
        // A comma only between two widths written: a leading one would make the rule refuse the text.
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(width);
    }
    return text;
}

// ---- the commands ----

bool OnInsertEmptyRows(CVantrelDoc& doc, bool below)
{
    // Needs a shell with a main window, which the insert command uses.
    if (doc.Shell() == nullptr || doc.Shell()->MainWindow() == 0 || doc.RefuseWhileBusy()) {
        return false;
    }
    const auto [rows, columns] = doc.fileIndex.RowsAndColumns();
    if (below && rows == 0 && doc.overlay.MapActive()) {
        doc.viewState.selection.SetEmpty();  // every row was deleted: one row goes in at row 1
    }
    const CGridSelection sel = doc.viewState.selection.Normalized();
    // Below inserts after the bottom row, otherwise at the top row. The count is the selection's
    // height, so rows 4..6 inserted below put 3 rows at 7.
    const int32_t at = below ? sel.bottom + 1 : sel.top;
    const int64_t count = int64_t{sel.bottom} - sel.top + 1;
    if (at < 1 || count < 1 || count > INT32_MAX) {
        return false;
    }
    // The pending cut or copy follows inside InsertEmptyRows (dropped when the rows go in inside it).
    const int32_t inserted = InsertEmptyRows(doc, at, static_cast<int32_t>(count));
    if (inserted == 0) {
        return false;
    }
    // An empty selection becomes one spanning every column (at least one) on the new rows. With
    // rows 7..9 inserted, the selection then covers rows 7..9.
    CGridSelection selected = doc.viewState.selection.IsEmpty() ? CGridSelection(1, at, std::max(columns, 1), at) : sel;
    selected.top = at;
    selected.bottom = at + inserted - 1;
    doc.viewState.selection = selected;
    doc.UpdateAllViews(nullptr, 0);
    return true;
}

bool OnDeleteRows(CVantrelDoc& doc)
{
    if (doc.viewState.selection.IsEmpty()) {
        return false;
    }
    return DeleteRows(doc, doc.viewState.selection);
}

bool OnInsertEmptyColumns(CVantrelDoc& doc, bool right, const FixedWidthQuestion& askWidth)
{
    if (doc.Shell() == nullptr || doc.Shell()->MainWindow() == 0 || doc.viewState.selection.IsEmpty() ||
        doc.RefuseWhileBusy()) {
        return false;
    }
    const CGridSelection sel = doc.viewState.selection.Normalized();
    const int32_t at = right ? sel.right + 1 : sel.left;
    int32_t count = sel.right - sel.left + 1;
    std::optional<int32_t> width;
    // Fixed widths ask one width, told whether several columns were selected. With no callback or
    // no answer nothing is inserted, and only one column goes in whatever the selection's width.
    if (doc.rule.type == kRuleFixedWidths) {
        width = askWidth ? askWidth(count > 1) : std::nullopt;
        if (!width.has_value()) {
            return false;
        }
        count = 1;
    }
    const int32_t inserted = InsertEmptyColumns(doc, at, count);
    if (inserted == 0) {
        return false;
    }
    if (width.has_value()) {
        // The width is set by grid position after the insert, since the new column now stands at
        // `at`.
        doc.overlay.SetInsertedColumnWidthAt(at, *width);
    }
    doc.viewState.selection.left = at;
    doc.viewState.selection.right = at + inserted - 1;
    // Done here because InsertEmptyColumns' UI path does not adjust the pending cut.
    AdjustPendingCutForInsert(doc, MapAxis::kColumns, at, inserted);
    RefreshPane(doc);
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews(nullptr, ids::HINT_COLUMNS_INSERTED);
    return true;
}

bool OnDeleteColumns(CVantrelDoc& doc)
{
    if (doc.RefuseWhileBusy()) {
        return false;
    }
    // Columns chosen in the selector and a grid selection together are refused rather than
    // guessing which to delete.
    if (!doc.viewState.columnSelectorOrder.empty() && !doc.viewState.selection.IsEmpty()) {
        platform::MessageBox(kColumnsSelectedBothWays, platform::MB_OK);
        return false;
    }
    if (doc.viewState.columnSelectorOrder.empty()) {
        return !doc.viewState.selection.IsEmpty() && DeleteColumns(doc, doc.viewState.selection);
    }
    // One range per chosen column, merged into runs and sorted by their first column, highest
    // first. Columns 2, 3 and 7 give 7..7, then 2..3.
    IntRangeList ranges;
    for (const int32_t column : doc.viewState.columnSelectorOrder) {
        ranges.push_back({column, column});
    }
    MergeRanges(ranges);
    std::sort(ranges.begin(), ranges.end(), [](const IntRange& a, const IntRange& b) { return a.first > b.first; });
    const int32_t rows = doc.fileIndex.RowCount();
    bool deleted = false;
    // Rightmost first, so that the column numbers of the ranges still to go stay valid.
    for (const IntRange& range : ranges) {
        // Each range spans all rows, at least one so the area is never empty. The call comes
        // before `|| deleted` so every range is tried even after one succeeds.
        deleted = DeleteColumns(doc, CGridSelection(range.first, 1, range.last, std::max(rows, 1))) || deleted;
    }
    return deleted;
}

bool OnReorderColumns(CVantrelDoc& doc)
{
    // The new order is the column selector's; a refused reorder leaves the map and the selector as
    // they were.
    if (doc.RefuseWhileBusy() || !ActivateMap(doc) || !doc.overlay.ReorderColumns(doc.viewState.columnSelectorOrder)) {
        return false;
    }
    // The pending cut or copy names grid columns, which now hold other columns.
    DropPendingCutOf(doc);
    // The pane is refreshed only when bookmarks exist, since they move with their columns.
    if (doc.overlay.BookmarkCount() > 0) {
        RefreshPane(doc);
    }
    doc.SetModifiedFlag(true);
    doc.context.SetChanged();
    // The selector order is cleared once applied, since its numbers now name the reordered
    // columns.
    doc.viewState.columnSelectorOrder.clear();
    doc.UpdateAllViews(nullptr, 0);
    return true;
}
