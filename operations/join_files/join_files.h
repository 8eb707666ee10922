// Join Files: several inputs of one parsing rule written one after another (vertically) or with their
// n-th rows side by side (horizontally) into one output file.
//
// The body reads each input front to back through a row source on its plain file (no document) and
// writes a unique temporary file beside the output that replaces it atomically at the end; rows a
// vertical join copies as they stand go out as copies of their ranges of the input. A UTF-8 byte-order
// mark at the start of an input belongs to none of its rows: the first input's starts the output, before
// its first row and outside the index; the later inputs' are left out. The row index,
// counts and rule of what it wrote go back to the caller (the output document adopts them on the UI
// thread). A join that fails leaves the output holding "Join failed.".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/plain_file_reader.h"
#include "engine/reading/row_count_kernel.h"
#include "engine/reading/row_index.h"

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

// A size the worker writes and the UI thread reads, which moves with the request it belongs to.
class JoinOutputSize {
public:
    JoinOutputSize() = default;
    JoinOutputSize(JoinOutputSize&& other) noexcept : bytes_(other.load()) {}
    JoinOutputSize& operator=(JoinOutputSize&& other) noexcept
    {
        store(other.load());
        return *this;
    }
    void store(int64_t bytes) { bytes_.store(bytes, std::memory_order_relaxed); }
    int64_t load() const { return bytes_.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> bytes_{0};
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
    // The bytes of the output so far, set before each progress report (the UI thread reads it as the
    // progress arrives).
    JoinOutputSize outputBytes;

    // What the join wrote: the output document adopts these when the join is done.
    RowIndex resultIndex;
    int64_t resultRows = 0;
    int32_t resultColumns = 1;
    std::string lineEnding = "\r\n";
    LineEndTally resultLineEnds;  // the output's row ends by kind
};

// How much of an input each read takes: enough that the runs of rows a vertical join copies as they
// stand are copied by the kernel rather than through the output's buffer.
inline constexpr size_t kJoinReadBlockBytes = size_t{1} << 23;
// The row source a join of `request` is run with: on its first input's plain file under its rule.
// `readBlockBytes`: how much of an input each read takes (tests use a few bytes).
std::unique_ptr<PlainFileReader> MakeJoinFilesSource(const JoinFilesInfo& request,
                                                     size_t readBlockBytes = kJoinReadBlockBytes);

// The body (worker thread): runs the join of `request`, its first input read through `rows`
// (MakeJoinFilesSource) and each later one through a source made like it. Refuses an output that is
// one of the inputs (however named) before writing anything; writes the output through a temporary
// file put in place at the end, with the context's file calls. Ends as Completed; Cancelled by a stop
// ("Join canceled by user." in `request.message`) or the memory watch (its message as the outcome's
// text); or Failed, `request.message` saying why. After a cancel or a failure the output holds
// kJoinFailedText. Never throws. The outcome carries no report (the launcher adds the request).
Outcome JoinFilesRun(JoinFilesInfo& request, PlainFileReader& rows, OperationContext& context);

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
