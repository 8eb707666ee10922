// Cut and Copy in the grid: recording the cut or copied area in the main frame's record, and the
// clipboard copy of a selection, composed on the document's worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/common/string_utils.h"
#include "engine/document/operation_launcher.h"
#include "engine/in_grid/op_records.h"

class CVantrelDoc;
class EditOverlay;
class RowSource;
struct DocumentFacts;

// Kinds of SetCutCopySource.
inline constexpr int kCutKind = 0;
inline constexpr int kCopyKind = 1;

// UI thread. Records `area` (normalised) of `doc` in the shell's cut/copy record with `text` (the single
// cell's text, else empty), a copy of the document's rule and its assigned flag; `kind` kCutKind for a
// cut, any other value for a copy. Nothing without a shell. The caller resets the record first.
void SetCutCopySource(CVantrelDoc& doc, const CGridSelection& area, const std::string& text, int kind);

// Shown when a cut or copy comes while a paste or fill still works from the record.
inline constexpr const char* kCutCopyInUse =
    "Unable to cut or copy; the previous cut or copy is still in use.\nPlease try again a bit later.";

// UI thread. Cut (kCutKind) or Copy of the document's selection: refused while the document is busy
// (CVantrelDoc::RefuseWhileBusy), with kCutCopyInUse while the record is in use; otherwise the record is reset and set
// to the selection (with the cell's text when it is one cell, which also goes to the clipboard). True when recorded.
bool CutOrCopySelection(CVantrelDoc& doc, int kind);

// The text of one grid cell as the grid shows it (edits included), read through a reader of its own;
// empty for a cell the row lacks.
std::string CellTextOf(CVantrelDoc& doc, int32_t column, int32_t row);

// UI thread. The request of a clipboard copy of the document's selection: the selection normalised, a
// copy of the rule, the header flag and the line end: CR LF after every row when the copy has headers,
// spans several rows or one whole row; none for a part of one row.
std::unique_ptr<CCopyInfo> MakeClipboardRequest(const CVantrelDoc& doc, bool withHeaders);

// UI thread. Starts the clipboard copy of the document's selection on its worker (OP_COPY_SOURCE); the
// completion (WM_CLIPBOARD_DONE) goes to the shell's main window with a ClipboardReport on success, a
// ClipboardFailureReport otherwise. False when nothing was started (no selection, no main window).
bool StartCopyToClipboard(CVantrelDoc& doc, bool withHeaders);

// The file columns grid columns first..last show (the map applied, inserted columns left out), merged,
// and whether rows must be rebuilt because the columns no longer stand as in the file.
void FileColumnsOfArea(const EditOverlay& overlay, int32_t first, int32_t last, IntRangeList& ranges, bool& rebuild);

// How many cells the memory watch lets pass between two looks, whatever the rows' width.
inline constexpr int64_t kMemoryWatchRows = 10000;
inline constexpr int64_t kMemoryWatchCells = 1000000;

// Counts rows and cells done and says when the memory watch is due: every kMemoryWatchRows rows or
// kMemoryWatchCells cells, whichever comes first.
class MemoryWatchPace {
public:
    bool Due(int64_t cellsInRow)
    {
        ++rows_;
        cells_ += cellsInRow;
        if (rows_ >= kMemoryWatchRows || cells_ >= kMemoryWatchCells) {
            rows_ = 0;
            cells_ = 0;
            return true;
        }
        return false;
    }

private:
    int64_t rows_ = 0;
    int64_t cells_ = 0;
};

// The clipboard body: composes every row of the request's area (the header row first when asked) as a
// saved file holds it, under the request's copy of the rule (the document's rule is never changed), each
// followed by the request's line end. What it knows of the document is `doc`, as FactsOf took it at
// launch (its overlay is read under its own lock). Completed with the text in a ClipboardReport; Cancelled or Failed
// with a ClipboardFailureReport (out of memory when the memory watch stopped it or memory ran out).
Outcome CopyToClipboardRun(const CCopyInfo& request, const DocumentFacts& doc, RowSource& rows,
                           OperationContext& context);
