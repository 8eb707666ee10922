// Join matching rows of two files: every row of file 1 followed by the non-match cells of each row of
// file 2 whose match cells hold the same values; unmatched rows of either file on request.
//
// Both files are read through views of their own (JoinInputFile: a mapped view and a copy of the row
// index taken on the UI thread), so file 2's document may close, rescan or start another operation while
// the join runs: the join never touches it again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/row_index.h"
#include "engine/reading/tokenizer.h"
#include "engine/writing/result_check.h"
#include "operations/shared/file_op_records.h"
#include "operations/shared/run_control.h"
#include "platform/messaging.h"

class AppSettings;
class CVantrelDoc;

namespace platform {
class File;
class MappedFile;
}  // namespace platform

// What a join reads of one input: taken from its document while it is Loaded and idle.
struct JoinInputFile {
    std::string path;
    CParsingRule rule;
    RowIndex index;
    int32_t rows = 0;
    int32_t columns = 1;
    std::string lineEnding;
    char replacement = ' ';                           // what the document's reads put in place of 0x00, 0x1E and 0x1F
    std::shared_ptr<const platform::MappedFile> map;  // rows fetched by offset
    std::shared_ptr<platform::File> file;             // the same file, read in order segment by segment
    ReadSources read;                                 // the file as it was indexed, checked at the commit
};

// Takes `doc`'s rule, index and counts, and maps and opens its file. False with the reason for the user when the
// document is still being read, has unsaved changes, runs an operation or cannot be mapped.
bool TakeJoinInput(const CVantrelDoc& doc, JoinInputFile& out, std::string* reason);

// Appends to `key` the key of one row: each match cell (its stored text, enclosing qualifiers taken
// off, blanks trimmed at both ends, A to Z lowered with `ignoreCase`) framed by its length, so that
// ("ab","c") and ("a","bc") differ and an empty cell is simply a zero length. False (the row has no
// key) when the row lacks a match column or every match cell is empty. `spans` are the row's cells
// from column 1.
bool BuildJoinRowKey(std::string_view row, const std::vector<CellSpan>& spans, int32_t cellsMet,
                     const std::vector<int32_t>& columns, char quote, bool ignoreCase, std::string& key);

// Runs the join of `request` (file1MatchColumns and file2MatchColumns of equal length, the headers,
// keepUnmatched1/2, ignoreCase, resultPath, lineEnding) over the two inputs, writes the result through
// a unique temporary file put in place at the end, and its side-car (left out for a result of more
// than 2,000,000,000 rows). `file1Doc` is file 1's document (the side-car takes its view settings).
// The failure message names the cause; never throws.
RunResult RunJoinMatchingRows(FileInnerJoinInfo& request, const JoinInputFile& file1, const JoinInputFile& file2,
                              const CVantrelDoc& file1Doc, const AppSettings& settings, const RunControl& control);

// Takes both inputs and starts the join on file 1's worker. False, starting nothing, with the reason
// in *reason when an input cannot be taken, a file is both inputs or the result is an input.
bool LaunchJoinMatchingRows(CVantrelDoc& file1, CVantrelDoc& file2, std::unique_ptr<FileInnerJoinInfo> request,
                            platform::WindowHandle completionWindow, std::string* reason);
