// Value lists of other open files for the filter's "in" and "ini" operators ($2 in [other.txt].$1).
//
// The references are found and their documents chosen on the UI thread when the operation is launched
// (FindFileReferences, then the launcher resolves each file name to an open, idle, unmodified document
// and keeps it from closing); the worker reads each referenced document through a reader of its own
// (LoadFileLists) and rewrites the filter so that the reference names the loaded list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "operations/extract/extract_rows.h"
#include "operations/shared/file_op_records.h"

class CVantrelDoc;

// One "[file].$columns in|ini" reference of a compiled filter.
struct FileReference {
    std::string token;             // the operand token as it stands in the compiled filter (no terminator)
    std::string fileName;          // the text between "[" and "].$"
    std::vector<int32_t> columns;  // the referenced file's columns, each 1 or more
    bool ignoreCase = false;       // "ini"
    // The operand the list is compared with stands for several columns and so does the list: both
    // sides are framed (AppendFramedPart) instead of concatenated.
    bool framed = false;
    std::string leftToken;            // that operand's token, when framed
    CVantrelDoc* document = nullptr;  // chosen on the UI thread; kept open by the launcher
};

// The file references of `compiled`. False with `error` set when a reference's column list holds a
// column below 1 or anything but numbers and commas.
bool FindFileReferences(const std::string& compiled, std::vector<FileReference>& references, std::string& error);

// Worker: loads the values of every reference's columns from its document (read privately) into the
// request's value lists and rewrites the request's filter; references to the same document (by any
// name) with the same columns, case and framing share one list, loaded once. Adds the framed operands
// to `source`; posts the progress of the loading and runs the memory watch on the context. False with
// `error` when a document cannot be read or the context's stop was asked.
bool LoadFileLists(CFileExtractInfo& request, ExtractSource& source, const std::vector<FileReference>& references,
                   int replaceNullsWith, OperationContext& context, std::string& error);

// The message of a run whose lists could not be loaded.
inline constexpr const char* kInListFailedText =
    "Failed to retrieve values from file referenced by the \"in\" operator.";
