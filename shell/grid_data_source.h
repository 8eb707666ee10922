// The interface through which the grid view reads one document: counts, sizes, flags, cell texts and marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CVantrelView;
namespace platform {
struct MessagePayload;
}

// One cell position, column then row, 1-based; -1 for none, 0 for a header strip (column 0 is the
// row-number strip, row 0 the column-number strip).
struct GridCellRef {
    int32_t column = -1;
    int32_t row = -1;
    friend bool operator==(const GridCellRef&, const GridCellRef&) = default;
};

// A rectangle of cells, 1-based: left/right are columns, top/bottom rows, both ends included. A selection
// is kept as the user dragged it (left may exceed right); all four zero means no selection.
struct GridCellArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const GridCellArea&, const GridCellArea&) = default;

    bool IsNone() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool IsSingleCell() const { return left == right && top == bottom; }
    GridCellArea Normalized() const;
};

enum class GridScanState { Idle, Running, Paused };

// A copy of the document's scan fields, taken from one snapshot of its index; painting and navigation use
// this copy so that a scan appending segments cannot change the counts in the middle of a paint.
struct GridDocSnapshot {
    GridScanState scanState = GridScanState::Idle;
    int32_t rowCount = 0;
    int32_t columnCount = 0;
    bool scanComplete = false;
};

// How much of a cell's text can show inside its rectangle. Texts are copied only up to this bound,
// so a single cell of 128 MB costs a few kilobytes per paint.
struct CellTextBound {
    int32_t maxLines = 1;         // text lines that fit the cell's height (at least 1)
    int32_t maxBytesPerLine = 1;  // bytes that can fill one line of the cell's width (at least 1)
    bool wrap = false;            // lines are word-wrapped (otherwise each line is clipped at the right)

    // Bytes of output the copy may need: each line plus its line feed.
    size_t Capacity() const;
};

// What a cell read gave. `length` bytes were copied into the caller's buffer.
struct CellTextResult {
    bool exists = false;     // false: the row has fewer cells than the column asked for (a virtual cell)
    bool edited = false;     // the text comes from the edit overlay
    bool multiline = false;  // a line feed was met in the part of the text that was looked at
    bool truncated = false;  // the text is longer than what was copied
    size_t length = 0;
};

// Copies of `cell` the part that can show under `bound` into `out` (capacity bytes, at least
// bound.Capacity() to get every line). Unwrapped text keeps the first maxBytesPerLine bytes of each
// of the first maxLines lines, looking for line feeds at most `scanBudget` bytes past the copied
// part; wrapped text keeps the first maxLines * maxBytesPerLine bytes. Sets length, multiline and
// truncated of the result; leaves exists and edited alone.
void CopyVisibleCellText(std::string_view cell, const CellTextBound& bound, char* out, size_t capacity,
                         CellTextResult& result, size_t scanBudget = size_t{1} << 20);

// Row heights and column widths in pixels; index 0 is the header strip (column-number row, row-number
// column). Rows and columns that were never sized report the default size of the settings.
class GridSizeSource {
public:
    virtual ~GridSizeSource() = default;
    virtual int32_t GetRowHeight(int32_t row) const = 0;
    virtual int32_t GetColumnWidth(int32_t column) const = 0;
};

// The document as the grid view sees it. Every call is made on the user-interface thread; only
// Snapshot() reads data a scan thread changes, and an implementation takes one index snapshot there.
class GridDataSource : public GridSizeSource {
public:
    // Parsing-rule kinds as the grid distinguishes them.
    static constexpr int kRuleNotSplit = 0;
    static constexpr int kRuleCharacter = 1;
    static constexpr int kRuleText = 2;
    static constexpr int kRuleFixedWidths = 3;

    virtual GridDocSnapshot Snapshot() = 0;

    // Per-file view flags.
    virtual bool FreezeFirstRow() const = 0;
    virtual bool WrapText() const { return false; }
    virtual bool ExpandTabs() const { return false; }
    virtual int RuleKind() const { return kRuleCharacter; }
    // The user chose the parsing rule (a rule found automatically, or none found, is not assigned).
    virtual bool RuleAssigned() const { return true; }
    // The text qualifier whose doubled form is shown single (0 when none).
    virtual char DisplayQualifier() const { return 0; }
    // A structural edit keeps the columns of a file that had several, so one column does not stretch.
    virtual bool KeepsSeveralColumns() const { return false; }
    virtual bool IsModified() const { return false; }
    virtual bool IsPreviewFile() const { return false; }
    // Cells are UTF-8 (else Windows-1252).
    virtual bool IsUtf8() const { return true; }
    // False while the document is the output of a pending or running join (no column numbers shown).
    virtual bool ShowsColumnHeaderTexts() const { return true; }
    // The label of a column header cell (column >= 1): its number with thousands separators, or what
    // the document shows in its place (fixed widths).
    virtual std::string ColumnHeaderText(int32_t column) const;
    // Column selectors: the 0-based place of a column among the picked columns (-1 when not picked),
    // and forgetting every pick (the selector strip was made too short to show).
    virtual int32_t ColumnSelectorPosition(int32_t column) const
    {
        (void)column;
        return -1;
    }
    virtual void ClearColumnSelectorOrder() {}

    // Prepares the cells of the rows from firstRow up to visible.bottom that the document can give in
    // one go, for the columns visible.left..visible.right; lastRow receives the last prepared row.
    // False when the row lies beyond the index or cannot be read; painting then stops.
    virtual bool LoadRowsForView(const GridCellArea& visible, int32_t firstRow, int32_t& lastRow) = 0;
    // The text of a prepared cell, bounded as CopyVisibleCellText does. frozenSlot: row is 1 and is
    // read from the cached header line (the frozen first row).
    virtual CellTextResult GetCellText(int32_t column, int32_t row, bool frozenSlot, const CellTextBound& bound,
                                       char* out, size_t capacity) = 0;
    // The edit made here in a cell of a row that could not be read (past the rows LoadRowsForView
    // prepared), bounded as GetCellText bounds a text; `exists` false when the cell holds no edit.
    virtual CellTextResult GetUnreadCellEdit(int32_t column, int32_t row, const CellTextBound& bound, char* out,
                                             size_t capacity)
    {
        (void)column, (void)row, (void)bound, (void)out, (void)capacity;
        return {};
    }

    // The bookmarks whose cells lie within area (normalised), appended to out.
    virtual void CollectBookmarks(const GridCellArea& area, std::vector<GridCellRef>& out) const = 0;
    virtual GridCellArea Selection() const = 0;
    virtual void SetSelection(const GridCellArea& selection) = 0;
    // The cells cut or copied from this document, when there are any.
    virtual bool CutCopyArea(GridCellArea& area) const
    {
        (void)area;
        return false;
    }
    // Esc: forgets a cut or copy of this document that no paste is working from; true when it did.
    virtual bool DropCutCopyArea() { return false; }
    // First column and row shown by the document's active view; a new view starts there.
    virtual GridCellRef TopLeftCell() const = 0;
    virtual void SetTopLeftCell(const GridCellRef& cell) = 0;

    // A view starts or stops showing the document (the document posts its scan reports to its views).
    virtual void AttachView(CVantrelView* view) { (void)view; }
    virtual void DetachView(CVantrelView* view) { (void)view; }

    // Background scan. StartScan returns at once; it starts nothing while a scan runs.
    virtual void StartScan() {}
    // Messages the scan met (shown once, on the user-interface thread, by the first view).
    virtual std::vector<std::string> TakeScanReports() { return {}; }
    // A read found that the document's row index does not fit its file; ReindexAfterIndexMismatch
    // rebuilds the index (when nothing else runs; otherwise the finding stays for a later call).
    virtual bool IndexMismatchFound() const { return false; }
    virtual void ReindexAfterIndexMismatch() {}
    virtual bool RowLimitReached() const { return false; }
    virtual bool ColumnLimitReached() const { return false; }

    // A number naming the document in progress messages (0 for none).
    virtual uint64_t DocumentId() const { return 0; }
    // Cell editing may start from the grid: the scan is complete and not running, no operation runs on
    // the document or reads it, and no custom column transformation is applied.
    virtual bool CanStartCellEdit() const { return false; }
    // Why the document takes no edit now because a run works on it or reads it; empty when none does.
    virtual std::string EditRefusal() const { return {}; }
    // The user began a cell edit in the grid: while a run works on the document or reads it, the edit is
    // refused with its reason in the status bar, and the result is true.
    virtual bool RefuseEditWhileBusy() { return false; }
    // Stores `text` (the document's bytes, as the user typed it) in a cell through the document's
    // validated update, which may refuse it (and may ask, for fixed widths). True when stored.
    virtual bool CommitCellText(int32_t column, int32_t row, const std::string& text)
    {
        (void)column;
        (void)row;
        (void)text;
        return false;
    }
    // Esc: stops the document's running operation and waits for it; true when one was stopped.
    virtual bool StopOperation() { return false; }
    // Column selectors: a click on the check box of `column` (Shift extends from the last click).
    virtual void ToggleColumnSelector(int32_t column, bool shift)
    {
        (void)column;
        (void)shift;
    }
    // The view got the focus: re-indexes the file when another program changed it (asking first when
    // that would drop edits); true when it did. `beforeAsking`, when set, runs once before the first
    // message or question is shown.
    virtual bool CheckFileOnDisk(const std::function<void()>& beforeAsking)
    {
        (void)beforeAsking;
        return false;
    }
    // The freeze icon was clicked: toggles the frozen first row.
    virtual void ToggleFreezeFirstRow() {}
    // A header border drag: rows first..last take `height` (row 0 is the column-number strip, whose
    // height is never kept with the file), columns first..last take `width` (column 0 is the row-number
    // strip). Stored however many rows the range holds.
    virtual void SetRowHeights(int32_t first, int32_t last, int32_t height)
    {
        (void)first;
        (void)last;
        (void)height;
    }
    virtual void SetColumnWidths(int32_t first, int32_t last, int32_t width)
    {
        (void)first;
        (void)last;
        (void)width;
    }
};
