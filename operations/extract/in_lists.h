// Value lists of other open files for the filter's "in" and "ini" operators ($2 in [other.txt].$1).
//
// The references are found and their documents chosen on the UI thread when the operation is launched
// (FindFileReferences, then the launcher resolves each file name to an open, idle, unmodified document,
// keeps it from closing and takes what the worker will read of it); the worker reads each referenced
// document's rows through a reader of its own (LoadFileLists) and rewrites the filter so that the
// reference names the loaded list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/reading/document_read_view.h"
#include "engine/writing/document_facts.h"
#include "operations/extract/extract_rows.h"
#include "operations/shared/file_op_records.h"

// What a run reads of a document a reference names, taken on the UI thread when the run is launched:
// its facts (rule, index, identity) and the view its rows are read through. The launcher pins the
// document for the run, so the view stays valid and the facts hold while the run goes on.
struct ListSource {
    DocumentFacts facts;
    DocumentReadView view;
};

// One "[file].$columns in|ini" reference of a compiled filter.
struct FileReference {
    std::string token;             // the operand token as it stands in the compiled filter (no terminator)
    std::string fileName;          // the text between "[" and "].$"
    std::vector<int32_t> columns;  // the referenced file's columns, each 1 or more
    bool ignoreCase = false;       // "ini"
    // The operand the list is compared with stands for several columns and so does the list: both
    // sides are framed (AppendFramedPart) instead of concatenated.
    bool framed = false;
    std::string leftToken;  // that operand's token, when framed
    // The document chosen for the file name, null when none was; references to one document (by any
    // name) share one.
    std::shared_ptr<const ListSource> document;
};

// The file references of `compiled`. False with `error` set when a reference's column list holds a
// column below 1 or anything but numbers and commas.
bool FindFileReferences(const std::string& compiled, std::vector<FileReference>& references, std::string& error);

// Worker: loads the values of every reference's columns from its document (read privately) into the
// request's value lists and rewrites the request's filter; references to the same document with the
// same columns, case and framing share one list, loaded once. Adds the framed operands
// to `source`; posts the progress of the loading and runs the memory watch on the context. A list's
// growth that would take more at once than the memory limit leaves (OperationContext::MemoryLeft) is not
// made: the loading stops with the request's `outOfMemory` set. False with `error` when a document cannot
// be read, the context's stop was asked or a list found no room.
bool LoadFileLists(CFileExtractInfo& request, ExtractSource& source, const std::vector<FileReference>& references,
                   int replaceNullsWith, OperationContext& context, std::string& error);

// The message of a run whose lists could not be loaded.
inline constexpr const char* kInListFailedText =
    "Failed to retrieve values from file referenced by the \"in\" operator.";
