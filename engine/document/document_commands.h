// Whether the document's commands may run now, as pure functions of a snapshot of the document's state,
// and the column selectors' picking rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/grid_selection.h"
#include "engine/document/worker_control.h"

class CVantrelDoc;

// What the enabling of the document's commands looks at, copied at one moment (the scan fields from one
// snapshot of the row index, the overlay's under its own lock).
struct DocCommandFacts {
    bool scanComplete = false;
    ScanState scanState = SCAN_IDLE;
    int32_t rowCount = 0;
    int32_t columnCount = 0;
    bool editingDisabled = false;
    bool isPreviewFile = false;
    int32_t operationCode = OP_NONE;
    bool transformationShown = false;  // a custom column transformation is applied
    bool modified = false;
    int32_t ruleKind = 1;  // kRuleNotDelimited ... kRuleFixedWidths
    bool hasEdits = false;
    bool mapActive = false;
    bool customised = false;  // a record-ID column or a case list
    bool showFixedWidths = false;
    CGridSelection selection;   // as stored (not normalised)
    int32_t pickedColumns = 0;  // columns picked with the column selectors
    bool canClearContents = false;
    // Why the document takes no change now (CVantrelDoc::BusyReason: an operation of its own, a save's
    // completion still to take its written file in, a run of another document reading it); null when none.
    const char* busyReason = nullptr;

    // The file is fully indexed, its counts are in range, editing is allowed and it is no preview.
    bool Loaded() const;
    // No scan runs and the document is not busy (busyReason).
    bool Idle() const;
    // Loaded, idle and no custom transformation applied.
    bool Editable() const;
    // Loaded, idle and saved: a document whose file and index stay as they are while another document's
    // operation reads it (what the two-file commands offer, and check again at OK).
    bool ReadableByOthers() const;
    // Saved and idle: a result of an operation may take the place of its file (the document is reloaded
    // then). A modified or busy one keeps its file: its edits or a run reading it would be lost.
    bool ReplaceableByResult() const;
    // The stored selection spans every column / every row.
    bool WholeRows() const;
    bool WholeColumns() const;
};

// Takes the facts of `doc` (UI thread).
DocCommandFacts TakeCommandFacts(const CVantrelDoc& doc);

// Enabled state, check mark and (where the command's caption depends on the selection) caption of a
// document command. Commands this table does not know come back disabled with handled false.
struct DocCommandState {
    bool handled = false;
    bool enabled = false;
    bool checked = false;
    std::string text;  // empty: the command keeps its own caption
};
DocCommandState GetDocCommandState(int commandId, const DocCommandFacts& facts);

// Column selectors: toggles grid column `column` in `order` (the picked columns in pick order). With
// `shift` and a remembered column, toggles the columns from the remembered one (exclusive) to `column`
// and forgets the remembered column; otherwise toggles `column` and remembers it. `lastClicked` is the
// one remembered column of the program (0 for none).
void ToggleColumnSelector(std::vector<int32_t>& order, int32_t column, bool shift, int32_t& lastClicked);
