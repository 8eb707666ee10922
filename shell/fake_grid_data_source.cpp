// Computed cells, sizes and marks of the fake grid data source.
#include "shell/fake_grid_data_source.h"

#include <algorithm>
#include <charconv>

// The fake starts as fully scanned and idle, with the given row and column counts.
FakeGridDataSource::FakeGridDataSource(int32_t rows, int32_t columns)
{
    snapshot.rowCount = rows;
    snapshot.columnCount = columns;
    snapshot.scanComplete = true;
    snapshot.scanState = GridScanState::Idle;
}

// A row without an entry in `rowHeights` gets the default height; column widths below work the
// same way.
int32_t FakeGridDataSource::GetRowHeight(int32_t row) const
{
    const auto it = rowHeights.find(row);
    return it != rowHeights.end() ? it->second : defaultCellHeight;
}

int32_t FakeGridDataSource::GetColumnWidth(int32_t column) const
{
    const auto it = columnWidths.find(column);
    return it != columnWidths.end() ? it->second : defaultCellWidth;
}

int32_t FakeGridDataSource::ColumnsOfRow(int32_t row) const
{
    // With `shortRowEvery` 3 and 5 columns, rows 3, 6, 9 and so on have 4 columns. A single-column
    // grid is never shortened.
    if (shortRowEvery > 0 && row % shortRowEvery == 0 && snapshot.columnCount > 1) {
        return snapshot.columnCount - 1;
    }
    return snapshot.columnCount;
}

bool FakeGridDataSource::LoadRowsForView(const GridCellArea& visible, int32_t firstRow, int32_t& lastRow)
{
    // Every call is counted, failing ones included. `lastRow` is zeroed first, so a refusal leaves
    // it at 0.
    ++rowLoads;
    lastRow = 0;
    if (firstRow < 1 || firstRow > snapshot.rowCount || (failFromRow > 0 && firstRow >= failFromRow)) {
        return false;
    }
    // Rows come in "segments" of 1,000 so that painting has to ask again across a boundary.
    const int32_t segmentEnd = static_cast<int32_t>(
        std::min<int64_t>((firstRow - 1) / 1000 * 1000 + 1000, snapshot.rowCount));
    lastRow = std::min(visible.bottom, segmentEnd);
    if (failFromRow > 0) {
        lastRow = std::min(lastRow, failFromRow - 1);
    }
    return lastRow >= firstRow;
}

CellTextResult FakeGridDataSource::GetUnreadCellEdit(int32_t column, int32_t row, const CellTextBound& bound, char* out,
                                                     size_t capacity)
{
    CellTextResult result;
    const auto e = edits.find({row, column});
    // An edit is reported only when `failFromRow` is set, the row is at or past it, and an edit
    // exists for the cell. Otherwise the result says the cell does not exist.
    if (failFromRow == 0 || row < failFromRow || e == edits.end()) {
        return result;
    }
    result.exists = true;
    result.edited = true;
    CopyVisibleCellText(e->second, bound, out, capacity, result);
    return result;
}

CellTextResult FakeGridDataSource::GetCellText(int32_t column, int32_t row, bool frozenSlot, const CellTextBound& bound,
                                               char* out, size_t capacity)
{
    (void)frozenSlot;
    ++cellsRead;
    largestCapacityAsked = std::max(largestCapacityAsked, capacity);
    CellTextResult result;
    const auto key = std::make_pair(row, column);
    std::string_view text;
    // Precedence: an edit, then a set text, then no cell past the row's column count, then
    // generated text such as "r12c3" for row 12, column 3.
    if (const auto e = edits.find(key); e != edits.end()) {
        result.exists = true;
        result.edited = true;
        text = e->second;
    } else if (const auto t = texts.find(key); t != texts.end()) {
        result.exists = true;
        text = t->second;
    } else if (column > ColumnsOfRow(row)) {
        return result;
    } else {
        result.exists = true;
        char buf[32] = {'r'};
        // The row digits go into buf[1] up to buf[14], then 'c' is added if there is room, and the
        // column takes the rest. `scratch_` keeps the text alive until it is copied, and the next
        // generated cell overwrites it.
        auto first = std::to_chars(buf + 1, buf + 15, row);
        char* p = first.ptr;
        if (p < buf + 16) {
            *p++ = 'c';
        }
        p = std::to_chars(p, buf + sizeof buf, column).ptr;
        scratch_.assign(buf, p);
        text = scratch_;
    }
    CopyVisibleCellText(text, bound, out, capacity, result);
    return result;
}

void FakeGridDataSource::CollectBookmarks(const GridCellArea& area, std::vector<GridCellRef>& out) const
{
    const GridCellArea a = area.Normalized();
    // Entries are ordered by row, then column (first is the row, second the column). The walk
    // starts at the top-left pair, stops past the bottom row, and keeps only columns inside the
    // area. The output is {column, row}.
    for (auto it = bookmarks.lower_bound({a.top, a.left}); it != bookmarks.end() && it->first <= a.bottom; ++it) {
        if (it->second >= a.left && it->second <= a.right) {
            out.push_back({it->second, it->first});
        }
    }
}

bool FakeGridDataSource::CutCopyArea(GridCellArea& area) const
{
    // Returns false and leaves `area` untouched when no cut or copy area is set.
    if (cutCopy.IsNone()) {
        return false;
    }
    area = cutCopy;
    return true;
}

void FakeGridDataSource::StartScan()
{
    // A start while a scan is already running neither counts nor changes anything.
    if (snapshot.scanState == GridScanState::Running) {
        return;
    }
    ++scanStarts;
    snapshot.scanState = GridScanState::Running;
}

// The swap hands the reports over and leaves the list empty, so each report is taken once.
std::vector<std::string> FakeGridDataSource::TakeScanReports()
{
    std::vector<std::string> out;
    out.swap(scanReports);
    return out;
}

int32_t FakeGridDataSource::ColumnSelectorPosition(int32_t column) const
{
    // Gives the column's zero-based place in `selectorOrder`, or -1 when it is absent.
    const auto it = std::find(selectorOrder.begin(), selectorOrder.end(), column);
    return it == selectorOrder.end() ? -1 : static_cast<int32_t>(it - selectorOrder.begin());
}
