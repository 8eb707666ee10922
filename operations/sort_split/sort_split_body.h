// The sort and split-on-values runs as bodies of the operation launcher: the request and the row source
// live in the body, the launcher's context drives Esc, progress and the memory watch, and the outcome
// carries every failure's text (no message box is shown on the worker).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/document/operation_launcher.h"

class CFileSortInfo;
class CVantrelDoc;

// The body that sorts (request->splitOnValues false) or splits the rows of `doc` as `request` says.
// `openPaths`: the files of every open document, which no result may replace. The sorted result's
// side-car is written before the completion, counting the rows written.
OperationBody MakeSortBody(std::unique_ptr<CFileSortInfo> request, CVantrelDoc& doc,
                           std::vector<std::string> openPaths);
