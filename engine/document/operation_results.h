// What an operation hands back when it ends: the typed reports that travel inside its completion, and
// the records of the in-grid edits that the main frame finishes on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/grid_selection.h"
#include "engine/document/document_id.h"
#include "engine/in_grid/op_records.h"
#include "engine/settings/mem_status.h"

class CVantrelDoc;

// Base of every report an operation body returns with its outcome. A report belongs to the worker
// until the completion is posted, then to the completion's handler.
struct OperationReport {
    virtual ~OperationReport() = default;
};

// How the success message of a whole-file operation is shown.
enum class ResultMessageIcon : int32_t { Warning, Information };

// The result files of a whole-file operation (extract, convert, sort, shuffle, deduplicate, join matching
// rows, copy to file).
struct FileOperationReport : OperationReport {
    std::string operationName;  // the name in messages ("Extract", "Convert", "Sort" ...)
    std::string resultPath;     // the result file; opened (or reloaded) after a success
    std::string message;        // after a success: shown once the result is open (may be empty)
    ResultMessageIcon messageIcon = ResultMessageIcon::Warning;
    std::string secondResultPath;  // a second result offered with `message` (Yes opens it, No closes it)
    std::string note;              // after a success: an information note shown last (may be empty)
    // Extract: after a completed run the completion handler (UI thread) sets the LastPreviewPath setting
    // to `lastPreviewPath` (the source of a preview, empty after any other run); the worker never does.
    bool setsLastPreviewPath = false;
    std::string lastPreviewPath;
};

// The part files of a split into equal parts or on column values.
struct SplitReport : OperationReport {
    std::string sourceName;              // the split file's name in messages
    std::string resultFolderPath;        // a path in the result folder (File Open starts there)
    std::vector<std::string> partPaths;  // every part file written
    // A split on values that stopped before its first part because it would write this many parts: the
    // user is asked first. `writeAllParts` then starts the same split again on the document (on the
    // UI thread, with the completion window), this time writing every part; false when it did not start.
    int64_t partsToConfirm = 0;
    DocumentId document = 0;
    std::function<bool(CVantrelDoc& doc, uint64_t completionWindow)> writeAllParts;
};

// A clipboard copy that ended with success: the text for the clipboard.
struct ClipboardReport : OperationReport {
    std::string text;
    DocumentId document = 0;  // the copied document: its codec turns the bytes into the clipboard's text
};

// A clipboard copy (or the copy of a cut) that did not end with success.
struct ClipboardFailureReport : OperationReport {
    bool cut = false;
    bool outOfMemory = false;
    std::int64_t stopRow = 0;
};

// What every in-grid edit reports when it ends (fill, clear, paste, insert, split and join columns).
struct InGridOpReport : OperationReport {
    std::string name;  // the operation's name as shown in messages
    std::int64_t rowsProcessed = 0;
    bool outOfMemory = false;  // the memory watch cancelled it
    std::int64_t stopRow = 0;  // the row at which it stopped, 0 when none
};

// A fill, a clear or the paste of one cell into a range.
struct FillReport : InGridOpReport {
    DocumentId document = 0;
    CGridSelection rect;
    bool completesCut = false;  // the fill pastes one cut cell: the completion empties that cell
    // With completesCut: the hold of the cut cell's document (CVantrelDoc::HoldBusyUntilTaken), taken at
    // the launch, which keeps it busy until the completion has emptied the cell, so that no run or edit
    // comes between and the cut cannot end as a copy. The handler lets go of it just before.
    std::shared_ptr<const void> cutSourceHold;
};

// A paste, or an insert of cut or copied rows or columns.
struct PasteReport : InGridOpReport {
    DocumentId source = 0;
    DocumentId target = 0;
    CGridSelection sourceRect;  // where the copied cells stand after the insert
    CGridSelection targetRect;
    bool cut = false;
    PasteMode pasteMode = PasteMode::kCells;
};

// Split column or join columns.
struct ColumnOpReport : InGridOpReport {
    DocumentId document = 0;
    ColumnOpKind kind = ColumnOpKind::kSplit;
};

// The message added to a failure when the memory watch stopped the operation.
inline constexpr const char* kMemoryLimitMessage = kMemoryLimitReachedMessage;
