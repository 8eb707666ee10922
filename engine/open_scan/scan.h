// The background scan: one step turns the next block of the data file into a segment of the row index;
// the scan thread repeats the step until the index is complete, paused or a step fails.
//
// Steps run on the scan thread, or on the UI thread for the first block of an open or a rule change
// (always while no scan thread runs). A step reads through workerFile and workerReadBuffer only, holds
// the index's writer only while it changes the index and the counts, and never shows anything: what it
// has to say comes back as a message, which the UI thread shows (at once for the first block, after
// WM_SCAN_DONE for the scan thread's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/document/user_prompts.h"
#include "engine/reading/data_file.h"
#include "engine/reading/document_index.h"
#include "platform/messaging.h"

class AppSettings;
class CVantrelDoc;

inline constexpr const char* kQuoteErrorMessage =
    "Error while parsing file.\nImproper use of quotation marks detected.\n\nTry revising the file's delimitation "
    "rule or contact support.";

// Closes the open last segment of the index with the rows of a block that starts at its offset, and
// appends the next open segment after them (none once the row limit is reached, which sets
// rowLimitReached). `counted` gives the block's rows as already counted (else they are counted here, the
// line ends added to eolCounts either way). Fails on an empty block or one without a row end. `index`
// is the caller's writer of the document's index.
bool IndexBlockRows(CVantrelDoc& doc, DocumentIndex::Writer& index, const char* data, size_t length, int32_t& lastRow,
                    const BlockRows* counted = nullptr);

// One scan step. With `reuseFirstBlock` the block is the first block that was just read into
// mainReadBuffer from offset 0 (an open or a rule change, UI thread), else the next block is read from
// the open segment's offset. Posts the percent to `mainWindow` when it changed (100 at the end). False
// when no step could be made (complete before, a file or memory failure, an unbalanced quote, a block
// without rows); `message` then holds the text to show, if any.
bool ScanNextBlock(CVantrelDoc& doc, bool reuseFirstBlock, const AppSettings& settings,
                   platform::WindowHandle mainWindow, std::string& message);

// UI thread: the end of indexing a fresh first block, which an open and a rule change share (no scan
// thread runs, the block was just read into mainReadBuffer and the index is one open segment at the
// first row's offset). Makes the first scan step; tells its message; when the index is complete, frees
// the worker's read buffer and handle and asks about replaced characters. Once that was answered, sets
// the column consistency (a complete index agrees when `uniform`, the detection's verdict, holds and no
// block said otherwise; an incomplete one that counts columns agrees so far unless the first block or
// the detection said otherwise, and one that does not count is assumed to) and runs `finish` with
// whether the step was made and the index is complete, which gives the result. With `endOnFailedStep`
// a step that fails ends it all at once: result 0 with the step's message, or "Loading of file failed.".
UserPrompts IndexFirstBlock(CVantrelDoc& doc, const AppSettings& settings, platform::WindowHandle mainWindow,
                            bool uniform, bool endOnFailedStep,
                            std::function<UserPrompts(bool stepMade, bool complete)> finish);

// UI thread: when a read replaced unsupported bytes, the question whether the replacement may stand (a
// refusal disables editing and operations, and is followed by a message saying so). The answer is kept
// with the document and its side-car, so a later scan or reopen does not ask again: with an answer kept,
// it applies that answer and asks nothing.
UserPrompts AskUnsupportedCharacters(CVantrelDoc& doc);
