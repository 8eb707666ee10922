// Splitting a document into equal parts: a range of rows or columns cut into parts of a fixed size, each
// part written to a file named from a template whose "%PN" becomes the part's number, with an optional
// block of leading rows or columns repeated at the head of every part.
//
// Parts by rows read only their own rows: under a separated rule they are copied as byte blocks of the
// source (only row ends are walked), under other rules they go through the row extraction engine. Parts
// by columns go through the engine, all written in one pass over the source, each part with its own
// output buffer and index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "operations/extract/extract_convert.h"
#include "operations/shared/file_op_records.h"
#include "platform/messaging.h"
#include "platform/replacing_file.h"

class CVantrelDoc;

// The part number's text: `number` zero-padded to at least `digits` digits (1 to 10; a longer number is
// written in full). A negative number keeps its sign before the padding.
std::string SplitPartNumberText(int64_t number, int32_t digits);
// `partPathTemplate` with every "%PN" (the folder's included) replaced by the number text of part
// `partIndex` (0-based) of `info`.
std::string SplitPartPath(const FileSplitInfo& info, int64_t partIndex);
// How many parts the range makes: 0 for an empty range or a part size below 1.
int64_t SplitPartCount(const FileSplitInfo& info);

// The body (worker thread): splits the document info.document describes (filled at the launch; scanned,
// unmodified, kept open while it runs), its rows read as stored through a StoredRows made from `rows`' read view.
// Before any part is opened, every part's path is checked against the context's protected paths (the source and the
// open documents that are modified or busy): one refused path fails the run with no file written. Parts are written
// with the context's FileCalls(). Progress goes over the parts (by rows) or over the rows of each pass (by columns).
// Never throws. The report is a SplitReport naming every part put in place, in order (also after a failure or a
// cancel).
Outcome SplitEquallyRun(const FileSplitInfo& info, RowSource& rows, OperationContext& context);

// UI thread: runs the split on `doc`'s worker slot (OP_SPLIT_EQUALLY); the completion carries a
// SplitReport. `openPaths` are the open documents the parts may not replace. False when nothing started.
bool LaunchSplitEqually(CVantrelDoc& doc, std::unique_ptr<FileSplitInfo> info, std::vector<std::string> openPaths,
                        platform::WindowHandle completionWindow);
