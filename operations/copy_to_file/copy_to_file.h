// Copy to File: the cells of the grid's selection written to a new file exactly as the grid shows them
// (edits, inserted, deleted and moved rows and columns included), with the result's side-car written
// before completion so that the result opens at once without a scan.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/common/string_utils.h"
#include "engine/document/operation_launcher.h"
#include "engine/in_grid/op_records.h"
#include "engine/writing/document_facts.h"
#include "engine/writing/output_row.h"
#include "engine/writing/result_check.h"
#include "platform/messaging.h"
#include "platform/replacing_file.h"

class CVantrelDoc;
class RowSource;
class SaveBlockCopier;

// The operation's name in messages.
inline constexpr const char* kCopyToFileName = "Copy to file";

// A copy to file's request: the copy record and what its request maker took of the document on the UI
// thread.
struct CopyToFileRequest : CCopyInfo {
    DocumentFacts document;
    // The file columns under the selected grid columns (merged), and whether a row must be rebuilt cell by
    // cell whatever its edits (the columns are moved or inserted ones).
    IntRangeList fileColumns;
    bool rebuild = false;
    // What the grid rows are composed from: `document`'s rule, and the document's index and edit overlay
    // (its row and column map, its edits and inserted widths, read under the overlay's lock, as Save
    // reads them). The document stays open and takes no edit while the copy runs (its slot is busy).
    std::optional<ComposeSource> grid;
    // The untouched segments copied as byte blocks when whole rows of every column are copied under the
    // document's own rule; null otherwise.
    std::shared_ptr<SaveBlockCopier> blocks;
    // The document holds no edit, no moved, inserted or deleted row or column and no transformation:
    // its grid rows are its file rows and its cells the file's.
    bool untouched = false;
};

// UI thread. The request of a copy of `doc`'s selection (normalised) to `targetPath`:
// - `rule`: the document's rule, a fixed-widths rule cut to the widths of the selected columns; when an
//   edited cell would need a qualifier the rule lacks (EditsNeedAddedQualifier), the request's rule gets
//   `"` as qualifier, decided here before the first byte: every row is then written under it. The
//   document's rule is never changed.
// - `freezeFirstRow`: the document's flag, kept when the copy starts with row 1 (headers, or a selection
//   starting or ending on row 1);
// - `resultColumns` the selection's width, `lineEnding` the document's, the view flags and the
//   rule-assigned flag copied;
// - `document`, `fileColumns`, `rebuild`, `grid`, `blocks` and `untouched` from the document.
// Null when nothing is selected.
std::unique_ptr<CopyToFileRequest> MakeCopyToFileRequest(CVantrelDoc& doc, bool withHeaders,
                                                         const std::string& targetPath);

// The body (worker thread): writes, from `rows` (a row source on the document's read view), row 1 of the selected
// columns first when `withHeaders`, then every selected row, through a ReplacingFile that replaces the target only when
// everything was written. Every write is checked: a refused append or a failed write ends it as Failed with the file's
// error text, the target left as it was. Stop (Esc, closing) ends it as Cancelled the same way. Progress is posted only
// for more than 1,000 rows. After the file is in place the side-car is written through the settings
// snapshot. The report is a FileOperationReport naming the result only after a success. The target is
// checked against the context's protected paths; the file is written with its FileCalls().
Outcome CopyToFileRun(CopyToFileRequest& request, RowSource& rows, OperationContext& context);

// UI thread: runs the copy on `doc`'s worker slot (OP_COPY_TO_FILE); the completion (WM_COPY_TO_FILE_DONE)
// goes to `completionWindow`. `protectedPaths` are the files the result may not replace (the document's
// own and every open document that is modified or busy). False when nothing was started.
bool LaunchCopyToFile(CVantrelDoc& doc, std::unique_ptr<CopyToFileRequest> request, ProtectedPaths protectedPaths,
                      platform::WindowHandle completionWindow);
