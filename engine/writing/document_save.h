// Save and Save As: the body that writes the document's rows to a new file replacing the target, and
// its completion on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/document/operation_launcher.h"
#include "engine/document/operation_results.h"
#include "engine/document/user_prompts.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/row_index.h"
#include "engine/writing/document_facts.h"
#include "platform/replacing_file.h"

class CVantrelDoc;
class RowSource;

// What a save writes, taken on the UI thread when it starts. The body reads the document only through
// its row source and what this record holds.
struct SaveRequest {
    DocumentFacts document;  // the document saved, as the launch found it
    std::string targetPath;  // as the user named it (a symbolic link is written through)
    bool targetDiffers = false;
    std::string lineEnding;  // written after every row
    // Save As to another separator: the written file's rule (enabled). Disabled: the document's rule.
    CParsingRule newRule;
    // The data file as it was indexed; the save refuses to replace anything when it changed since.
    std::string sourcePath;
    platform::FileIdentity sourceIdentity;
    bool checkSource = false;
    // A save over the document's own name requires the name to still hold the file the document holds, as
    // it was indexed, up to the moment the written file takes its place. False: the user chose to write
    // that name whatever it holds now (Save As over a file deleted, moved or replaced since).
    bool nameChecked = true;
    int64_t topBytes = 0;       // bytes before the first row (rows the rule skips at the top)
    int64_t trailingBytes = 0;  // bytes after the last row (rows skipped at the bottom)
    int32_t rowCount = 0;
    int32_t columnCount = 0;
    size_t segmentBytes = 0;  // 0: the writer's default
    // Rows of one unit composed on the run's pool (tests); 0: the rows of one source segment.
    int32_t composeRows = 0;
    // Tests: system calls of the replacing file that fail, and a hook run just before the rename.
    platform::ReplacingFileCalls* calls = nullptr;
    std::function<void()> beforeCommit;
};

// What a save hands back (the report of its outcome; FinishSave takes a completed one).
struct SaveReport : OperationReport {
    std::string targetPath;
    bool targetDiffers = false;
    RowIndex writtenIndex;
    int64_t rowsWritten = 0;
    int64_t rowsCopiedAsBlocks = 0;  // of rowsWritten, those copied with whole untouched source segments
    // Of rowsWritten, the untouched rows copied as byte runs from source segments that held edited rows.
    int64_t rowsCopiedInRuns = 0;
    CParsingRule writtenRule;
    bool ruleChanged = false;  // the written file's rule differs from the document's (separator or qualifier)
    // A save started by StartSaveWorker: the document's hold (CVantrelDoc::HoldBusyUntilTaken), which
    // keeps it busy until this report, handed over with the completion, is gone.
    std::shared_ptr<const void> documentHold;
};

// UI thread: the request for saving `doc` to `target`; `newRule` (may be null) is Save As's rule of
// another separator.
SaveRequest MakeSaveRequest(CVantrelDoc& doc, const std::string& target, const CParsingRule* newRule);

// The rule the rows are written under when it is not the document's own: Save As's new rule; or, for a
// document whose rule has no qualifier while an edited cell would need one, the document's rule with
// `"` as qualifier, decided before the first byte so that every row of the file is written the same
// way. Null: the document's rule, unedited rows copied as they stand. The document is the request's.
std::unique_ptr<CParsingRule> ChooseOutputRule(const SaveRequest& request);

// The save body (worker thread): writes every row of the grid through a ReplacingFile, building the new
// file's row index, and replaces the target only when everything was written and the source is
// unchanged. A cancelled or failed save leaves the target byte for byte as it was; a failure's cause is
// the outcome's text. The report is a SaveReport whatever the end. The rows are read as stored, by
// StoredRows made from `rows`' read view; the grid's map and edits are applied as they are written. What
// the save knows of the document is the request's `document`.
Outcome SaveRun(const SaveRequest& request, RowSource& rows, OperationContext& context);

// UI thread: starts the save on the document's worker slot through the operation launcher; the
// completion (WM_SAVE_DONE with an OperationCompletion holding the SaveReport) goes to
// `completionWindow`. The document takes no change from here until that completion was handled or
// dropped (the report holds it busy). False when it could not start, and when the save would write over
// the document's own name what can no longer be written there (CVantrelDoc::CheckSaveOverOwnFile: the
// file held rewritten by another program; with `nameChecked`, also the name holding nothing or another
// file).
bool StartSaveWorker(CVantrelDoc& doc, SaveRequest request, platform::WindowHandle completionWindow);

// UI thread, after a completed save: the document takes the written file (its index, rule, path),
// forgets its edits and structure, writes its side-car and is no longer modified. The data file is
// reopened; when that fails, the result is 0 with the message saying why and the document keeps its
// edits. Result 1 when saved; a failure to write the side-car comes as its warning, after which the
// document is marked saved.
UserPrompts FinishSave(CVantrelDoc& doc, SaveReport& report);

// The message after a failed or cancelled save.
inline constexpr const char* kSaveFailedText = "Failed to save file or save canceled.";
