// Fill and clear: one text stored in every cell of a rectangle by the document's worker, as edits.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/grid_selection.h"
#include "engine/document/operation_launcher.h"

class CFillInfo;
class CVantrelDoc;
class EditOverlay;

// When a long in-grid edit runs the memory watch: before its first row, then once 10,000 rows or
// 1,000,000 cells were handled since the last watch, whichever comes first (a wide rectangle grows
// memory by its cells, not its rows).
class MemoryWatchCadence {
public:
    static constexpr int64_t kRows = 10000;
    static constexpr int64_t kCells = 1000000;

    // True when the watch is due before the next rows.
    bool Due() const { return first_ || rows_ >= kRows || cells_ >= kCells; }
    // The watch ran.
    void Ran()
    {
        first_ = false;
        rows_ = 0;
        cells_ = 0;
    }
    void Count(int64_t rows, int64_t cells)
    {
        rows_ += rows;
        cells_ += cells;
    }
    // Rows that may still be handled before the watch is due by rows.
    int64_t RowsLeft() const { return kRows - rows_; }

private:
    bool first_ = true;
    int64_t rows_ = 0;
    int64_t cells_ = 0;
};

// The fill body (worker thread): stores `request.fillText` (in stored form) into every cell of
// `request.area` (normalised) through `overlay`, a batch of cells per hold of its lock, with cancel per
// batch, the memory watch (MemoryWatchCadence) and progress posted only for more than 1,000 rows. A
// cancel or the memory limit keeps the rows done; memory running out while storing ends the run as
// Failed. Every outcome carries a FillReport with the rows done.
Outcome FillRun(const CFillInfo& request, EditOverlay& overlay, OperationContext& context);

// UI thread: starts the fill of `selection` (any orientation; normalised here) of `doc` with `text` (the
// stored form; empty for Clear Contents) on the document's worker. `operationName` names it in messages
// ("Delete" for Clear Contents, "Paste" for a paste); `cutSource` only for the paste of one cut cell over
// a range: the document of that cell (`doc` itself or another), which the completion then empties, and
// which stays busy from the launch until then (FillReport::cutSourceHold). Marks the shell's cut/copy
// record in use until the completion. False, starting nothing, without a main window, while the document
// is busy (CVantrelDoc::RefuseWhileBusy) or when the worker cannot start.
bool StartFillWorker(CVantrelDoc& doc, const CGridSelection& selection, std::string text, std::string operationName,
                     CVantrelDoc* cutSource = nullptr);

// Clear Contents: StartFillWorker with the selection as the user made it, the empty text and "Delete".
bool OnClearContents(CVantrelDoc& doc);
