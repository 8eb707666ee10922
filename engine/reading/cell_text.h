// A cell's text as every reader of a document sees it: the file's bytes, or what the edit overlay puts
// in their place (an edit, a case transformation, a computed record ID).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/overlay/edit_overlay.h"
#include "engine/reading/document_index.h"

// Longest cell text a case transformation copies (longer cells are shown unchanged).
inline constexpr int32_t kMaxTransformedCell = 0x100000;

// One cell as a reader gets it: bytes that are either the file's (inside the source's read buffer) or the
// overlay's (an edit, a case transformation, a computed record ID; `edited` set), valid until the row view
// is filled again.
struct CellView {
    const char* data = nullptr;
    int32_t length = 0;
    bool exists = false;  // false for a column the file row does not have (shown empty)
    bool edited = false;  // the text differs from the file's bytes
    std::string_view View() const { return {data, static_cast<size_t>(length)}; }
};

// A cell's text as a reader gets it: bytes (not NUL-terminated) and whether they differ from the file's
// (an edit, a computed or transformed value).
struct CellText {
    const char* text = nullptr;
    int32_t length = 0;
    bool flag = false;
    std::string_view View() const { return {text, static_cast<size_t>(length)}; }
};

// The record-ID value of a display row: base + row - 1, the base being 10 to the number of decimal
// digits of (rowCount - 1) (0 for at most one row).
int64_t RecordIdBase(int32_t rows);

// The row count OverlayCell numbers the record-ID column from, looked up once a row: the index's (read
// under its lock, which readers on many threads would otherwise take for every cell) only when the
// overlay has a record-ID column, else 0.
inline int32_t RecordIdRowCount(const EditOverlay::Reader& edits, const DocumentIndex& index)
{
    return edits.RecordIdColumn().columnId != 0 ? index.RowCount() : 0;
}
// The same for a caller that took the row count already (a run, at its launch).
inline int32_t RecordIdRowCount(const EditOverlay::Reader& edits, int32_t rowCount)
{
    return edits.RecordIdColumn().columnId != 0 ? rowCount : 0;
}

// The text of a cell as every reader sees it, for a caller that holds the overlay through `edits`: the
// edit (withEdits), the file's text, the case transformations, the record-ID column (its values counted
// from `rowCount`, the document's rows). The cell at file identities (fileColumn, fileRow) shown at grid
// row `row`, whose file bytes are `fileCell` (not existing when the file row lacks the column). False
// only for a real row that has fewer columns than asked (callers show it empty). A text that is not the
// file's is appended to `scratch` and `inScratch` set (its bytes start where scratch ended before the
// call).
bool OverlayCell(const EditOverlay::Reader& edits, int32_t rowCount, int32_t fileColumn, int32_t fileRow, int32_t row,
                 const CellView& fileCell, bool withEdits, CellText& out, std::string& scratch, bool& inScratch);
