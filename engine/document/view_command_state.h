// Whether the grid view's commands may run now: a pure function of the document's facts (taken under its
// lock) and of what the view shows, so that every idle round and every menu asks the same question cheaply.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/document/document_commands.h"

class CVantrelDoc;

// What the view's enabling looks at besides the document's facts. Rows and columns are 1-based.
struct ViewCommandFacts {
    DocCommandFacts doc;

    // The view's own copy of the counts (its snapshot) and the range of its last paint.
    int32_t viewRowCount = 0;
    int32_t viewColumnCount = 0;
    int32_t firstVisibleColumn = 0;
    int32_t lastVisibleColumn = -1;
    int32_t firstVisibleRow = 0;
    int32_t lastVisibleRow = -1;
    bool frozenFirstRow = false;
    bool selectorStripShown = false;

    // The main frame's cut or copy has a source document and a non-empty area.
    bool cutCopyPending = false;
    // The clipboard offers text (cached by the shell, refreshed when the clipboard changes).
    bool clipboardHasText = false;

    int32_t bookmarkCount = 0;
    // Looked up for the single selected cell only (false for any other selection).
    bool bookmarkAtSelectedCell = false;
    bool selectedCellEdited = false;
    // The record-ID column exists; the selected whole column is under a case form.
    bool recordIdColumn = false;
    bool selectedColumnInCaseList = false;
    // Stored sizes: any at all, and any within the normalised selection's columns or rows.
    bool anyColumnWidths = false;
    bool anyRowHeights = false;
    bool columnWidthInSelection = false;
    bool rowHeightInSelection = false;

    // The view's find request: a current occurrence, and what would replace it.
    bool findFound = false;
    bool replaceTextEmpty = true;
    bool replaceWithBlank = false;

    // The counts in range, editing allowed and no preview file (the scan need not be complete).
    bool Open() const;
    bool Idle() const { return doc.Idle(); }
    // The selection is one cell that the view shows (row 1 counts as shown under a frozen first row).
    bool VisibleSingleCell() const;
};

// Takes the view-independent part of the facts from `doc` (the scan fields under its lock, the overlay's
// under the overlay's lock): the document facts, the bookmarks, the edit and sizes of the selection, the
// custom transformations. The caller fills in the view's range, counts and the shell's flags. UI thread.
ViewCommandFacts TakeViewCommandFacts(const CVantrelDoc& doc);

// Enabled state and check mark of a view command; handled false for a command that is not the view's.
DocCommandState GetViewCommandState(int commandId, const ViewCommandFacts& facts);

// Whether `commandId` is one of the view's commands (those GetViewCommandState answers).
bool IsViewCommand(int commandId);
// Every view command, in the order of the enabling table.
const std::vector<int>& ViewCommandIds();
