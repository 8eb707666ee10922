// What the parts of joining matching rows share: their messages, the request's check and the pass that
// writes the joined rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/document/operation_launcher.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/plain_file_reader.h"
#include "engine/writing/result_writer.h"
#include "operations/join_rows/join_rows.h"
#include "operations/shared/file_op_records.h"

namespace join_rows_detail {

inline constexpr const char* kLookupFailed = "Failed to retrieve values from file being joined.";
inline constexpr const char* kUnableToWrite = "Unable to write the result file.\n";

inline bool Separated(int32_t type)
{
    return type == kRuleCharDelimited || type == kRuleTextDelimited;
}

// The reason for the user when `request` cannot join `file1` with `file2` (match columns that do not pair
// up or lie outside their file, a file that is both inputs, a result that is an input); empty when it can.
std::string CheckRequest(const FileInnerJoinInfo& request, const JoinInputFile& file1, const JoinInputFile& file2);

// How a pass that returned false ended: cancelled (a stop, or the memory watch: `outOfMemory`) or failed
// with `text`.
struct JoinPassEnd {
    OutcomeKind kind = OutcomeKind::Completed;
    std::string text;
    bool outOfMemory = false;
};

// Gives up the result's writer, its rows left out, and opens a new one on the same result; null, with
// the writer's words in `error`, when it cannot be opened.
using ReopenWriter = std::function<ResultWriter*(std::string& error)>;

// Writes the joined rows of `request` into `writer` under `resultRule`: file 2's keys loaded into
// request.keyMap, file 1's rows (read through `rows1`) joined with them, and file 2's unmatched rows on
// request. File 1 brings as many columns to every result row as its widest row written: when a row of
// file 1 turns out wider than its column count, its rows are joined again into the writer `reopen` gives.
// File 2 brings its non-match columns and, in a row wider than its count, the cells past it after them.
// False when the pass ended early, `end` telling how.
bool WriteJoinedRows(FileInnerJoinInfo& request, const JoinInputFile& file1, const JoinInputFile& file2,
                     PlainFileReader& rows1, const CParsingRule& resultRule, OperationContext& context,
                     ResultWriter& writer, const ReopenWriter& reopen, JoinPassEnd& end);

}  // namespace join_rows_detail
