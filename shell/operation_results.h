// Payloads of the progress and completion messages that the main frame handles.
#pragma once

#include <cstdint>
#include <string>

#include "engine/op_records.h"      // PASTE_MODE_CELLS, PASTE_MODE_ROWS, PASTE_MODE_COLUMNS
#include "engine/worker_control.h"  // DocumentIdPayload: progress messages carry the reporting document's id
#include "platform/messaging.h"
#include "shell/document_ref.h"

// The main frame's record of the one pending cut or copy of the program.
struct CutCopyRecord {
    DocumentId source = 0;
    CellRect rect;
    bool cut = false;
    int pasteMode = PASTE_MODE_CELLS;
    bool inUse = false;        // a paste, insert, fill or clear that uses the record is running
    bool closeAnyway = false;  // the user chose to close the program while such an operation runs

    bool HasSelection() const { return source != 0 && !rect.IsNull(); }
    void Reset() { *this = CutCopyRecord{}; }
};

// What every in-grid edit reports when it ends (fill, clear, paste, insert, split and join columns).
struct InGridOpReport : platform::MessagePayload {
    std::string name;             // the operation's name as shown in messages
    std::int64_t rowsProcessed = 0;
    bool outOfMemory = false;     // the memory watch cancelled it
    std::int64_t stopRow = 0;     // the row at which it stopped, 0 when none
};

// WM_FILL_DONE: a fill, a clear or the paste of one cell into a range.
struct FillReport : InGridOpReport {
    DocumentId document = 0;
    CellRect rect;
};

// WM_PASTE_DONE: a paste, or an insert of cut or copied rows or columns.
struct PasteReport : InGridOpReport {
    DocumentId source = 0;
    DocumentId target = 0;
    CellRect sourceRect;  // where the copied cells stand after the insert
    CellRect targetRect;
    bool cut = false;
    int pasteMode = PASTE_MODE_CELLS;
};

// WM_COLUMN_OP_DONE: split column (kind 0) or join columns (kind 1).
struct ColumnOpReport : InGridOpReport {
    DocumentId document = 0;
    int kind = 0;
};

// WM_CLIPBOARD_DONE on failure (on success the payload is a platform::StringPayload with the text).
struct ClipboardFailureReport : platform::MessagePayload {
    bool cut = false;
    bool outOfMemory = false;
    std::int64_t stopRow = 0;
};

// The message added to a failure when the memory watch stopped the operation.
inline constexpr const char* kMemoryLimitMessage =
    "Vantrel has reached its memory usage limit as set in: Settings, Memory Usage.\n\nEither increase the limit "
    "in said Settings or add more memory to your system.";
