// Starting extract, convert and the extracts based on another file on a document's worker slot: the
// body runs ExtractConvertRun with the launch's protected paths and pinned references; its outcome is
// what the main frame reads (the preview setting travels in the report).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/document/document_pin.h"
#include "engine/document/operation_launcher.h"
#include "operations/extract/extract_convert.h"
#include "operations/shared/file_op_records.h"

class CVantrelDoc;

// What a launch gathered on the UI thread besides the request.
struct ExtractLaunch {
    std::unique_ptr<CFileExtractInfo> request;
    // Files no result may replace: the sources and every open document that is modified or busy.
    std::vector<std::string> protectedPaths;
    // The filter's references to other files, each with the document chosen for it; every such document
    // is pinned for the run.
    std::vector<FileReference> references;
    std::vector<DocumentPin> pins;
};

// UI thread: what a run will read of `doc`, which a reference of its filter names (the caller pins it).
std::shared_ptr<const ListSource> ListSourceOf(CVantrelDoc& doc);

// UI thread: starts the run on `doc`'s worker slot (OP_EXTRACT). The pins are released when the run's
// body ends, before its completion is posted. False when nothing was started.
bool LaunchExtractConvert(CVantrelDoc& doc, ExtractLaunch launch, platform::WindowHandle completionWindow);

// The request of Convert over the whole of `doc` (UI thread): kind convert, every column and row, the
// view flags, the line ending, the rule-assigned flag and the document's rule as output rule.
std::unique_ptr<CFileExtractInfo> PrepareConvertRequest(const CVantrelDoc& doc);
// The request of Extract Rows Using a Filter before its dialog runs: the source, its rule (a character
// rule normalised to one separator), the flags and the line ending.
std::unique_ptr<CFileExtractInfo> PrepareExtractRequest(const CVantrelDoc& doc);
// After the extract dialog's OK for a fixed-width source: the output rule takes the widths of the chosen
// columns in their order (unless every column is written in order). False when no width results.
bool ApplyChosenColumnWidths(CFileExtractInfo& request, const CVantrelDoc& doc);
// The fields of a request based on another file that come from file A's document.
void FillRequestFromDocument(CFileExtractInfo& request, const CVantrelDoc& a);
