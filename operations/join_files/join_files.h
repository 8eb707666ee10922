// Join Files: several inputs of one parsing rule written one after another (vertically) or with their
// n-th rows side by side (horizontally) into one output file.
//
// The body reads each input through a mapped view of its own and writes a unique temporary file beside
// the output that replaces it atomically at the end; the row index, counts and rule of what it wrote go
// back to the caller (the output document adopts them on the UI thread). A join that fails leaves the
// output holding "Join failed.".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/row_count_kernel.h"
#include "engine/reading/row_index.h"
#include "operations/shared/run_control.h"

inline constexpr int32_t kJoinBothDirections = -1;
inline constexpr int32_t kJoinVertically = 1;
inline constexpr int32_t kJoinHorizontally = 2;

inline constexpr const char* kJoinFailedText = "Join failed.";
inline constexpr const char* kJoinCanceledText = "Join canceled by user.";
inline constexpr const char* kNotAllRowsJoined =
    "Not all rows from all files were joined.\nOnly the top common number of rows were joined.";

// One input of a join.
struct CFileToJoinInfo {
    std::string path;
    int64_t size = 0;        // bytes when it was listed
    int64_t nextOffset = 0;  // horizontal: the first byte not joined yet
};

struct JoinFilesInfo {
    std::vector<std::unique_ptr<CFileToJoinInfo>> files;  // in join order
    std::string targetPath;
    int64_t totalBytes = 0;
    int32_t mode = kJoinVertically;  // kJoinVertically, kJoinHorizontally (kJoinBothDirections before the dialog)
    int32_t skipLeading = 0;         // rows (vertical) or columns (horizontal) left out of every input
    bool keepFirstLeading = false;   // the first input keeps them
    bool addFileName = false;        // vertical: every row starts with its input's file name
    CParsingRule rule;               // of the inputs and of the output
    char replacement = ' ';          // what 0x00, 0x1E and 0x1F of the inputs become, as a document reads them
    std::string message;             // why the join failed (shown after "Failed to join files.\n")
    bool rowUnfinished = false;      // horizontal: an input other than the first ran out during a turn
    int64_t outputBytes = 0;         // the bytes of the output so far, set before each progress report

    // What the join wrote: the output document adopts these when the join is done.
    RowIndex resultIndex;
    int64_t resultRows = 0;
    int32_t resultColumns = 1;
    std::string lineEnding = "\r\n";
    LineEndTally resultLineEnds;  // the output's row ends by kind
};

// Runs the join of `request`: refuses an output that is one of the inputs (however named) before
// writing anything; writes the output through a temporary file put in place at the end. After a failure
// (`request.message` says why; a cancel is "Join canceled by user.") the output holds kJoinFailedText.
// Never throws.
// `readBlockBytes`: how much of an input each read takes (tests use a few bytes).
inline constexpr size_t kJoinReadBlockBytes = size_t{1} << 21;
RunResult RunJoinFiles(JoinFilesInfo& request, const RunControl& control, size_t readBlockBytes = kJoinReadBlockBytes);

// Puts kJoinFailedText in place of the output at `path` (through a temporary file beside it).
void WriteJoinFailed(const std::string& path, platform::ReplacingFileCalls* calls = nullptr);

// True when a horizontal join left rows of some input unjoined (never after a vertical one): the first input still had
// rows, or a later one ran out during a turn.
bool JoinLeftRowsOut(const JoinFilesInfo& request);

// How two open documents' rules compare for a join: same kind; separators, their consecutive flags and
// qualifiers equal; fixed widths equal, or (horizontal only) of equal row counts.
struct JoinRuleInput {
    CParsingRule rule;
    int32_t columns = 1;
    int32_t rows = 0;
};
bool HaveSameParsingRule(const JoinRuleInput& a, const JoinRuleInput& b, bool* horizontalOnly = nullptr);

// The rule of a join of `inputs` in `mode`: the first input's; for a horizontal join of fixed widths, the
// widths of all inputs one after another (a vertical join keeps the first input's widths).
CParsingRule JoinedRule(const std::vector<JoinRuleInput>& inputs, int32_t mode);
