// Paste and the insert commands: the cells of the last cut or copy, read from their source document
// (this one or another open file) through a reader of the paste's own, written into the target
// document's edit overlay on its worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/document/operation_launcher.h"
#include "engine/in_grid/op_records.h"
#include "engine/overlay/edit_overlay.h"

class CVantrelDoc;
class RowSource;

// The refusals of Paste and of the insert commands (shown with an OK button and no icon).
inline constexpr const char* kPasteRuleChanged =
    "Unable to paste.\nThe delimitation rule of the source document has changed since last Cut/Copy operation. "
    "Please perform Cut/Copy again.";  // P1
inline constexpr const char* kPasteDoesNotFit =
    "Unable to paste.\nContent that was cut or copied, if pasted at the location selected, will not fit within the "
    "dimensions of this file.";  // P2
inline constexpr const char* kPasteSizesNotSame =
    "Unable to paste.\nSource and destination selection sizes are not the same.";  // P3
inline constexpr const char* kPasteSizesDiffer =
    "Unable to paste.\nSource and destination selection sizes are different.";  // P4
inline constexpr const char* kPasteQualifiersDiffer =
    "Unable to paste.\nSource and destination files are delimited differently. The difference may be major, like "
    "different delimiters, or minor, like different Text Qualifiers.";  // P5
inline constexpr const char* kPasteDelimitedDifferently =
    "Unable to paste.\nSource and destination files are delimited differently.";  // P6
inline constexpr const char* kPasteWidthTooLarge =
    "Unable to paste.\nFixed column width of source column is larger than fixed column width of destination "
    "column.";  // P7
inline constexpr const char* kInsertWidthsDiffer =
    "Unable to insert.\nSource and destination files have different fixed column widths.";  // I1
inline constexpr const char* kInsertRowCountsDiffer =
    "Unable to insert.\nSource and destination files have different number of rows.";  // I2
inline constexpr const char* kInsertColumnCountsDiffer =
    "Unable to insert.\nSource and destination files have different number of columns.";  // I3
inline constexpr const char* kInsertDelimitedDifferently =
    "Unable to insert.\nSource and destination files are delimited differently.";  // I4
inline constexpr const char* kInsertQualifiersDiffer =
    "Unable to insert.\nSource and destination files are delimited differently. The difference may be major, like "
    "different delimiters, or minor, like different Text Qualifiers.";  // I5
// A source document that is scanning or busy (CVantrelDoc::BusyReason) is not read from.
inline constexpr const char* kPasteSourceBusy =
    "Unable to paste.\nThe source file is busy with a scan or another operation. Please try again a bit later.";
inline constexpr const char* kInsertSourceBusy =
    "Unable to insert.\nThe source file is busy with a scan or another operation. Please try again a bit later.";
// Columns cannot be given to a file whose rows are one cell each: its save would merge them.
inline constexpr const char* kInsertColumnsNotSplit =
    "Unable to insert.\nColumns cannot be inserted into a file whose rows are not split into columns.";
// The clipboard path.
inline constexpr const char* kPasteIntoSingleCellQuestion = "Paste clipboard content into single cell?";
inline constexpr const char* kPasteTruncatedWarning =
    "Pasted text was truncated.\nLimit for pasting into a single cell is 64KB.";
inline constexpr size_t kMaxPastedCellText = 0x10000;

// Insertion positions of the insert commands.
enum InsertPosition : int32_t { INSERT_ABOVE = 2, INSERT_BELOW = 3, INSERT_LEFT = 5, INSERT_RIGHT = 6 };

// Rows a reverse copy reads ahead before writing them bottom up.
inline constexpr int32_t kReverseChunkRows = 4096;

// Marks a document as read by a running paste or insert for as long as it lives: the document then
// counts as busy (no edit, no operation, no re-index, no close) apart from its own worker slot.
class SourceUse {
public:
    explicit SourceUse(CVantrelDoc& doc);
    ~SourceUse();
    SourceUse(const SourceUse&) = delete;
    SourceUse& operator=(const SourceUse&) = delete;

private:
    CVantrelDoc& doc_;
};

// UI thread. Paste into the document's selection: the cut or copied cells, or, when nothing is cut or
// copied, `clipboardText` (the clipboard's text as the document's bytes) into the one selected cell.
// Refusals show their message and change nothing; a busy document refuses first
// (CVantrelDoc::RefuseWhileBusy), as InsertCutOrCopied and StartPasteWorker do.
void PasteSelection(CVantrelDoc& doc, const std::string& clipboardText);

// UI thread. The clipboard's text into the single selected cell: at most 64 KB of it, after asking when
// it holds a line break; warns after storing a cut text. True when stored.
bool PasteTextIntoCell(CVantrelDoc& doc, const std::string& text);

// UI thread. Enabling of the insert commands at `position` (INSERT_ABOVE/BELOW for rows,
// INSERT_LEFT/RIGHT for columns; any other position gives false).
bool CanInsertCutCopiedRows(CVantrelDoc& doc, int32_t position);
bool CanInsertCutCopiedColumns(CVantrelDoc& doc, int32_t position);
// The caption of the insert drop-downs while enabled: "Insert &Cut Rows", "Insert &Copied Column" ...
std::string InsertCutCopiedCaption(const CCopyInfo& record, bool rows);

// UI thread. Insert Cut/Copied Row(s) Above/Below and Column(s) Left/Right: the selection becomes the
// rows or columns to insert, then InsertCutOrCopied.
void InsertCutCopiedRowsAt(CVantrelDoc& doc, int32_t position);
void InsertCutCopiedColumnsAt(CVantrelDoc& doc, int32_t position);
// The compatibility checks between the two files, then the paste worker in `mode` (PasteMode::kRows or
// PasteMode::kColumns). False after a refusal.
bool InsertCutOrCopied(CVantrelDoc& doc, PasteMode mode);

// UI thread. Launches the paste worker on the target: sets the record's in-use flag and mode and starts
// OP_PASTE with a request copied from the record; the completion (WM_PASTE_DONE with a PasteReport) goes
// to the shell's main window. False when nothing was started (the target busy among the reasons).
bool StartPasteWorker(CVantrelDoc& target, PasteMode mode, int32_t order, const std::string& name);

// UI thread. One cut or copied cell into every cell of the target's selection, on the worker as a fill
// named "Paste" (WM_FILL_DONE with a FillReport; a cut cell is emptied by its completion). False when
// nothing was started.
bool StartPasteFillWorker(CVantrelDoc& target, const std::string& text);

// The paste body. `source` is the document the cells come from (may be `target`), `rows` a reader of it
// that belongs to this run. Inserts the empty rows or columns (PasteMode::kRows, kColumns), copies the cells
// in the request's order, then empties (kCells) or deletes (kRows, kColumns) a cut source. The report carries
// where the source and the target stand afterwards. A reverse copy reads `reverseChunkRows` rows ahead
// (fewer for wide areas).
Outcome PasteRun(CPasteInfo& request, CVantrelDoc& target, CVantrelDoc& source, RowSource& rows,
                 OperationContext& context, int32_t reverseChunkRows = kReverseChunkRows);

// The copy order of a paste of S onto T in one document: reverse when they overlap and T starts after S
// in reading order, so no cell is read after it was overwritten.
int32_t PasteOrderFor(const CGridSelection& source, const CGridSelection& target);
