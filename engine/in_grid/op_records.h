// Requests of the operations that work inside the grid: the common base, the cut/copy and copy
// requests, paste and insert, fill and clear, split and join columns.
//
// A request is made on the UI thread, handed to the document's operation slot, used by the worker and
// travels back inside the completion message, whose handler destroys it. The program's one cut/copy
// record is a CCopyInfo held by the main frame; it lives as long as the program and belongs to the UI
// thread. Records name documents by DocumentId, never by pointer: a record may outlive its document.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/grid_selection.h"
#include "engine/document/document_id.h"
#include "engine/document/worker_control.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/row_index.h"

class CBaseOpInfo : public OperationInfo {
public:
    CBaseOpInfo() = default;

    std::string targetPath;     // the file the operation writes, where it writes one
    std::string lineEnding;     // written after each row
    std::string operationName;  // the operation's name in messages ("Paste", "Insert", "Delete" ...)
    RowIndex writtenIndex;      // row index of the file being written, built while writing
    int32_t totalRows = 0;      // rows to process (the percent's denominator)
    int32_t doneRows = 0;       // rows processed so far
    int32_t lastPercent = 0;    // a progress message is posted only when the percent changes
    bool outOfMemory = false;   // set by the memory watch
    int32_t failedRow = 0;      // the grid row a paste or column operation failed on; below 1 for none
};

// What a paste writes: cells over cells, or cut or copied rows or columns inserted. The numbers are the
// record's stored values.
enum class PasteMode : int32_t { kCells = 0, kRows = 1, kColumns = 4 };
enum PasteOrder : int32_t { PASTE_FORWARD = 1, PASTE_REVERSE = 2 };
// Split column or join columns; the numbers are the record's stored values.
enum class ColumnOpKind : int32_t { kSplit = 0, kJoin = 1 };

class CCopyInfo : public CBaseOpInfo {
public:
    CCopyInfo() { Reset(); }

    // Drops a cut or copy: empties the strings and the index, zeroes counters and flags, forgets the
    // source document and area, and resets the rule to the default rule.
    void Reset();
    // True when the record holds a cut or copy.
    bool HasSource() const { return sourceDocument != 0 && !sourceArea.IsEmpty(); }

    DocumentId sourceDocument = 0;  // the document the cells come from, 0 for none
    CGridSelection sourceArea;      // normalised
    std::string text;               // the single cell's text when one cell was cut or copied
    CParsingRule rule;
    bool cut = false;
    PasteMode pasteMode = PasteMode::kCells;
    bool inUse = false;  // an in-grid operation that may touch the record's cells is running
    bool withHeaders = false;
    bool sourceRuleAssigned = false;
    int32_t resultRows = 0;
    int32_t resultColumns = 0;
    bool freezeFirstRow = false;
    bool wrapText = false;
    bool expandTabs = false;
    bool closeAnyway = false;
};

class CPasteInfo : public CCopyInfo {
public:
    CPasteInfo() = default;
    // A paste request from the cut/copy record (its base part copied).
    explicit CPasteInfo(const CCopyInfo& source) : CCopyInfo(source) {}

    DocumentId targetDocument = 0;  // the document pasted into
    CGridSelection targetArea;      // normalised
    int32_t copyOrder = PASTE_FORWARD;
};

class CFillInfo : public CBaseOpInfo {
public:
    DocumentId document = 0;  // the document filled
    CGridSelection area;      // normalised
    std::string fillText;     // empty for Clear Contents
    // Set only by the paste of one cut cell over a range: its completion then empties the cut cell.
    // A clear or any other fill leaves a pending cut alone.
    bool completesCut = false;
};

class CColumnOpInfo : public CCopyInfo {
public:
    ColumnOpKind kind = ColumnOpKind::kSplit;
    CGridSelection targetArea;  // the new columns that receive the result
};
