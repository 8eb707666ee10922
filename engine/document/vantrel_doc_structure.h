// Inserting, deleting and moving rows and columns of a document through its row and column map, the
// fixed widths of its columns, and what those edits do to the pending cut or copy.
//
// None of this touches the file: the map (engine/overlay/row_col_map.h) changes, the bookmarks and sizes move
// with it, and the next save writes the new layout.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/common/grid_selection.h"
#include "engine/overlay/edit_overlay.h"

class CBaseOpInfo;
class CCopyInfo;
class CPasteInfo;
class CVantrelDoc;

// ---- the pending cut or copy area (pure) ----

// The pending area after `count` rows (kRows) or columns (kColumns) were inserted before grid position
// `at`: unchanged when they go in after its last row or column; moved down or right by `count` when they go
// in at or before its first; nothing (the cut or copy is to be dropped) when they go in inside it, that is
// first < at <= last. `area` is normalised.
std::optional<CGridSelection> AreaAfterInsert(const CGridSelection& area, MapAxis axis, int32_t at, int32_t count);
// The pending area after the rows (kRows) or columns (kColumns) of the normalised `deleted` rectangle went:
// nothing when the rectangle meets the area; moved up or left when the deleted lines lie wholly before
// it (nothing when it would then start before line 1); else unchanged.
std::optional<CGridSelection> AreaAfterDelete(const CGridSelection& area, MapAxis axis, const CGridSelection& deleted);

// UI thread: applies AreaAfterInsert / AreaAfterDelete to the shell's pending cut or copy when it comes
// from `doc` and is not empty (dropping it when nothing is left). Nothing without a shell.
void AdjustPendingCutForInsert(CVantrelDoc& doc, MapAxis axis, int32_t at, int32_t count);
void AdjustPendingCutForDelete(CVantrelDoc& doc, MapAxis axis, const CGridSelection& deleted);
// UI thread: drops the shell's pending cut or copy when it comes from `doc` (a reorder gives its area
// other columns).
void DropPendingCutOf(CVantrelDoc& doc);

// ---- the core operations (also the paste worker's) ----
//
// With a progress record (a worker's: its totalRows is the total of rows or columns the job touches,
// doneRows and lastPercent are kept here) each operation counts what it did, posts WM_EDIT_PROGRESS
// when the percent changes and the total exceeds 1,000, and does nothing else visible: no repaint, no
// modified flag, no pane refresh, no change to the selection, the column selectors, the frozen first
// row or the pending cut or copy: the UI thread reads those while painting, so the worker's completion
// does them (SettleAfterWorkerStructureEdit). Without one (UI thread) each finishes the edit itself as
// said per function. A document whose counts cannot activate the map is left alone (0 / false), and so
// is a busy one when the UI thread calls (CVantrelDoc::RefuseWhileBusy); the commands below refuse a busy
// document before they ask anything.
// The map, bookmarks and sizes change under the overlay's lock and the counts through the row index's
// writer, so painting may run meanwhile.

// Inserts `count` empty rows at grid row `at` (they take that position; rows from it move down). The
// header row identity, bookmarks and row heights follow. Without progress: the pending cut or copy
// follows (AdjustPendingCutForInsert), the pane is refreshed, the document marked modified and the views
// get HINT_ROWS_INSERTED. Returns the rows inserted.
int32_t InsertEmptyRows(CVantrelDoc& doc, int32_t at, int32_t count, CBaseOpInfo* progress = nullptr);
// Deletes the rows top..bottom of `rows` (normalised here). Bookmarks in them go, below them move up; the
// first row is unfrozen when it went or no row is left. Without progress: the pending cut or copy follows
// (AdjustPendingCutForDelete with the whole rectangle), the pane is refreshed, the selection cleared
// without a hint, the document marked modified and the views get HINT_ROWS_DELETED. True when deleted.
bool DeleteRows(CVantrelDoc& doc, const CGridSelection& rows, CBaseOpInfo* progress = nullptr);
// Inserts `count` empty columns at grid column `at`; bookmarks and widths follow; the column selectors
// are emptied. Never repaints and never touches the pending cut or copy (callers do). For a paste into a
// fixed-width document, `paste` (also its progress record) and `pasteSource` (the document the columns
// come from; the same document for a paste within it) give the new columns the widths of the copied ones.
// Returns the columns inserted.
int32_t InsertEmptyColumns(CVantrelDoc& doc, int32_t at, int32_t count, CPasteInfo* paste = nullptr,
                           const CVantrelDoc* pasteSource = nullptr);
// Deletes the columns left..right of `columns` (normalised here); the widths stored for inserted ones go
// too. Without progress: the pending cut or copy follows, the pane is refreshed, the selection cleared
// without a hint, the document marked modified and the views get HINT_COLUMNS_DELETED. True when deleted.
bool DeleteColumns(CVantrelDoc& doc, const CGridSelection& columns, CBaseOpInfo* progress = nullptr);

// UI thread, in the completion of a worker that called the core operations with its progress record:
// empties the column selectors when columns were inserted or deleted, and unfreezes the first row when
// row 1 was deleted or no row or column is left.
void SettleAfterWorkerStructureEdit(CVantrelDoc& doc, bool columnsChanged, bool rowOneDeleted);

// ---- fixed widths ----

// The widths of the grid columns first..last in decimal, joined by commas, leaving out every column of
// width 0 (so the text never starts, ends or doubles a comma and the rule parser takes it back). Empty
// unless the rule is of fixed widths.
std::string GetFixedWidthsText(const CVantrelDoc& doc, int32_t first, int32_t last);

// ---- the commands (UI thread) ----

// Insert Empty Row(s) Above / Below the selection. True when rows were inserted; the selection's rows
// become the new rows.
bool OnInsertEmptyRows(CVantrelDoc& doc, bool below);
// Delete Row(s): the selected rows.
bool OnDeleteRows(CVantrelDoc& doc);
// Asks the width of a new column of a fixed-width document: `moreThanOne` when several columns are
// selected (only one is inserted). Nothing when the user cancelled.
using FixedWidthQuestion = std::function<std::optional<int32_t>(bool moreThanOne)>;
// Insert Empty Column(s) Left / Right of the selection. For a fixed-width rule one column is inserted,
// of the width `askWidth` answers. True when columns were inserted; the selection's columns become them.
bool OnInsertEmptyColumns(CVantrelDoc& doc, bool right, const FixedWidthQuestion& askWidth);
// Delete Column(s): the columns picked with the column selectors (rightmost range first), or the
// selected ones; refuses with a message when both are given.
bool OnDeleteColumns(CVantrelDoc& doc);
// Reorder Columns: the columns in the order they were picked. True when reordered.
bool OnReorderColumns(CVantrelDoc& doc);

inline constexpr const char* kColumnsSelectedBothWays =
    "You have selected columns both via Column Selectors and via cell selection. Please select columns via one "
    "or the other, but not both.";
