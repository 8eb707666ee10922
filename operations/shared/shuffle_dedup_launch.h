// Starting shuffle, N random rows and de-duplication on a document's worker slot: each launch owns its
// request and its row source on the worker and runs the body, whose outcome the main frame reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "operations/shared/file_op_records.h"
#include "platform/messaging.h"

class CVantrelDoc;

// UI thread: runs the request on `doc`'s worker slot (OP_SHUFFLE, OP_DEDUPLICATE). False when nothing
// was started.
bool LaunchShuffleOrRandomRows(CVantrelDoc& doc, std::unique_ptr<RandomRowsInfo> info,
                               platform::WindowHandle completionWindow);
// `openPaths`: the open documents that are modified or busy, which no result may replace.
bool LaunchDeduplicate(CVantrelDoc& doc, std::unique_ptr<CFileExtractInfo> request,
                       platform::WindowHandle completionWindow, std::vector<std::string> openPaths = {});
