// Join matching rows of two files: every row of file 1 followed by the non-match cells of each row of
// file 2 whose match cells hold the same values; unmatched rows of either file on request.
//
// Both files are read through row sources of their own on their plain files (JoinInputFile: the file
// opened and mapped, and a copy of the row index, taken on the UI thread), so file 2's document may
// close, rescan or start another operation while the join runs: the join never touches it again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/plain_file_reader.h"
#include "engine/reading/row_index.h"
#include "engine/reading/tokenizer.h"
#include "engine/writing/document_facts.h"
#include "engine/writing/result_check.h"
#include "operations/shared/file_op_records.h"
#include "platform/messaging.h"

class CVantrelDoc;

// What a join reads of one input: taken from its document while it is Loaded and idle.
struct JoinInputFile {
    std::string path;
    CParsingRule rule;
    RowIndex index;
    int32_t rows = 0;
    int32_t columns = 1;
    std::string lineEnding;
    char replacement = ' ';                   // what the document's reads put in place of 0x00, 0x1E and 0x1F
    std::shared_ptr<PlainFileReader> source;  // the file's rows, read front to back and fetched again by offset
    ReadSources read;                         // the file as it was indexed, checked at the commit
};

// UI thread: takes `doc`'s rule, index and counts, once it looked at its file on disk
// (CVantrelDoc::LookAtFileOnDisk), and opens and maps the file it holds in a row source of its own. False
// with the reason for the user when the document is still being read, has unsaved changes, runs an
// operation or cannot be read.
bool TakeJoinInput(CVantrelDoc& doc, JoinInputFile& out, std::string* reason);

// Appends to `key` the key of one row: each match cell (its stored text, enclosing qualifiers taken
// off, blanks trimmed at both ends, A to Z lowered with `ignoreCase`) framed by its length, so that
// ("ab","c") and ("a","bc") differ and an empty cell is simply a zero length. False (the row has no
// key) when the row lacks a match column or every match cell is empty. `spans` are the row's cells
// from column 1.
bool BuildJoinRowKey(std::string_view row, const std::vector<CellSpan>& spans, int32_t cellsMet,
                     const std::vector<int32_t>& columns, char quote, bool ignoreCase, std::string& key);

// One join of matching rows: the dialog's request, what the result's side-car takes of file 1's
// document (its rule, line ending and frozen row, taken on the UI thread when the request is made: the
// user may change them while the join runs) and the two inputs as TakeJoinInput took them.
struct JoinRowsRequest {
    JoinRowsRequest(FileInnerJoinInfo& request, CVantrelDoc& file1Document)
        : info(request), file1Facts(FactsOf(file1Document))
    {
    }
    FileInnerJoinInfo& info;
    DocumentFacts file1Facts;
    JoinInputFile file1;
    JoinInputFile file2;
};

// The body (worker thread): runs the join of `request.info` (file1MatchColumns and file2MatchColumns of
// equal length, the headers, keepUnmatched1/2, ignoreCase, resultPath, lineEnding), file 1's rows read
// through `rows` (file 1's source) and file 2's through its own, writes the result through a unique
// temporary file put in place at the end (with the context's file calls), and its side-car through the
// context's settings (left out for a result of more than 2,000,000,000 rows). Ends as Completed,
// Cancelled (a stop; the memory watch, with its message and `outOfMemory` set) or Failed, the text
// naming the cause; the report is a FileOperationReport naming the result. Never throws.
Outcome JoinRowsRun(JoinRowsRequest& request, PlainFileReader& rows, OperationContext& context);

// Takes both inputs and starts the join on file 1's worker. False, starting nothing, with the reason
// in *reason when an input cannot be taken, a file is both inputs or the result is an input.
bool LaunchJoinMatchingRows(CVantrelDoc& file1, CVantrelDoc& file2, std::unique_ptr<FileInnerJoinInfo> request,
                            platform::WindowHandle completionWindow, std::string* reason);
