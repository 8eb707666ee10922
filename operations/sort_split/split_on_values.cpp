#include "operations/sort_split/split_on_values.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/common/run_pool.h"
#include "engine/common/spare_shelf.h"
#include "engine/common/string_utils.h"
#include "engine/reading/tokenizer.h"
#include "engine/writing/result_check.h"
#include "engine/writing/result_writer.h"
#include "operations/shared/file_op_records.h"
#include "operations/sort_split/pass_rows.h"
#include "operations/sort_split/sort_keys.h"

namespace {

constexpr size_t kFileBuffer = size_t{4} << 10;

inline unsigned char FoldByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Hash and equality of name parts with the case of A-Z ignored (FoldedCompare's equality), so that
// values differing in case only find one part.
struct FoldedHash {
    size_t operator()(std::string_view text) const
    {
        uint64_t hash = 0xcbf29ce484222325ULL;
        for (const char c : text) {
            hash = (hash ^ FoldByte(static_cast<unsigned char>(c))) * 0x100000001b3ULL;
        }
        return static_cast<size_t>(hash);
    }
};
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const { return FoldedCompare(a, b) == 0; }
};

// The rows of one piece of the file, cut on a pool thread and gathered by value: per value (numbered as
// first met in the piece) its rows as they are written, each with its line end. A piece's storage is
// used again for a later piece, so that the strings keep their room.
struct ValuePiece {
    size_t values = 0;  // values in use; names and rows hold room for more
    std::vector<std::string> names;
    std::vector<std::string> rows;
    std::vector<int64_t> counts;
    int32_t rowsRead = 0;
    std::string header;  // row 1 when the piece holds it and it is the header
    std::string error;   // why the piece could not be read; empty when it was
};

void CutValues(const SortRequest& request, const ValueFileNames& names, RowSource& rows, int32_t first, int32_t last,
               const std::stop_token& stop, ValuePiece& piece)
{
    piece.values = 0;
    piece.rowsRead = 0;
    piece.header.clear();
    piece.error.clear();
    const int32_t column = request.info->keys[0].column;
    const TokenizerRule rule = MakeTokenizerRule(request.info->rule);
    const std::string_view lineEnd = request.info->lineEnding;
    rows.SetWithEdits(false);
    rows.SetColumns(column, column);
    rows.Seek(first);
    std::unordered_map<std::string, uint32_t, FoldedHash, FoldedEqual> seen;
    RowView view;
    std::string name;
    for (int32_t row = first; row <= last; ++row) {
        if (!NextPieceRow(rows, view, row, stop, piece.error)) {
            break;
        }
        ++piece.rowsRead;
        const std::string_view bytes = view.Bytes();
        if (row == 1 && request.info->header) {
            piece.header.assign(bytes);
            continue;
        }
        names.NamePart(view.Cell(column).View(), name);
        auto [at, added] = seen.try_emplace(name, static_cast<uint32_t>(piece.values));
        if (added) {
            if (piece.values == piece.names.size()) {
                piece.names.emplace_back();
                piece.rows.emplace_back();
                piece.counts.push_back(0);
            }
            piece.names[piece.values] = name;
            piece.rows[piece.values].clear();
            piece.counts[piece.values] = 0;
            ++piece.values;
        }
        std::string& out = piece.rows[at->second];
        const size_t rowStart = out.size();
        out.append(bytes);
        // Only a row without a line end of its own (the file's last) may end inside a quoted cell.
        AppendRowEnd(out, rowStart, rule, lineEnd, view.lineEndLength == 0);
        ++piece.counts[at->second];
    }
}

// One part: the name part of its value as first met in the file, and its result file.
struct Part {
    std::string name;
    std::unique_ptr<ResultWriter> out;
};

Outcome OpenFailed(const std::string& path, const std::string& text)
{
    return Outcome::Failed(FormatStd("Unable to open result file %s\n%s", path.c_str(), text.c_str()));
}

Outcome Stopped(const OperationContext& context)
{
    return Outcome::Cancelled(context.OutOfMemory() ? SortMemoryText() : std::string());
}

// Puts the parts in place in the order of their values, as a sort on them would write them, and lists
// each part put in place in `report`. Nothing when every part went in place, else how the run ends.
std::optional<Outcome> PlaceParts(std::vector<Part>& parts, RunPool& pool, OperationContext& context,
                                  SplitReport& report)
{
    std::sort(parts.begin(), parts.end(),
              [](const Part& a, const Part& b) { return FoldedCompare(a.name, b.name) < 0; });
    // The parts go in place on the pool, several at once, each waiting for its bytes to reach the
    // disk; one by one when the file calls are a test's, whose failures come in the order of calls.
    std::vector<char> placed(parts.size(), 0);
    const auto place = [&](size_t i) { placed[i] = parts[i].out->Commit(context.StopToken()) ? 1 : 0; };
    bool whole = true;
    if (context.FileCalls() == nullptr) {
        whole = pool.ForEach(parts.size(), place);
    } else {
        for (size_t i = 0; i < parts.size() && !context.StopRequested(); ++i) {
            place(i);
            if (placed[i] == 0) {
                break;
            }
        }
    }
    // Every part in place is listed; the first that is not ends the run.
    const Part* failedPart = nullptr;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (placed[i] != 0) {
            report.partPaths.push_back(parts[i].out->Path());
        } else if (failedPart == nullptr) {
            failedPart = &parts[i];
        }
    }
    if (!whole || context.StopRequested()) {
        return Stopped(context);
    }
    if (failedPart != nullptr) {
        return OpenFailed(failedPart->out->Path(), failedPart->out->ErrorText());
    }
    return std::nullopt;
}

}  // namespace

std::optional<Outcome> SplitInOnePass(const SortRequest& request, RowSource& rows, OperationContext& context,
                                      SplitReport& report)
{
    const CFileSortInfo& info = *request.info;
    const SortRunLimits& limits = request.limits;
    const int64_t allowed = std::max<int64_t>(info.partsWithoutQuestion, info.partsConfirmed);
    const size_t most = static_cast<size_t>(std::clamp<int64_t>(allowed, 0, static_cast<int64_t>(limits.splitParts)));
    const ValueFileNames names(info.resultPath);
    const std::string_view lineEnd = info.lineEnding;

    std::vector<Part> parts;
    std::unordered_map<std::string, uint32_t, FoldedHash, FoldedEqual> partOf;
    std::string header;
    const int32_t columns = std::max(1, info.sourceColumns);
    // A new part's result file, the header first: nothing, or how the run ends when it cannot be made.
    const auto open = [&](const std::string& name) -> std::optional<Outcome> {
        Part& part = parts.emplace_back();
        part.name = name;
        const std::string path = names.PathFor(name);
        if (const std::string reason = CheckResultTarget(path, context.Protected()); !reason.empty()) {
            return OpenFailed(path, reason);
        }
        // Runs of rows reach the part's file as segments of their own: the file's own buffer gathers
        // only what the part's does not.
        part.out = std::make_unique<ResultWriter>(info.rule, context.FileCalls(), kFileBuffer);
        ResultWriter& out = *part.out;
        out.SetSegmentBytes(limits.splitPartBytes);
        out.SetRowShape(columns, request.uniformRows);
        if (!out.Open(path)) {
            return OpenFailed(path, out.ErrorText());
        }
        out.ReadFrom(request.read);
        if (info.header && !out.AppendRow(header, lineEnd)) {
            return OpenFailed(path, out.ErrorText());
        }
        return std::nullopt;
    };
    // The pass takes nine tenths of the bar, putting the parts in place the rest.
    const int64_t total = 10 * static_cast<int64_t>(request.rowCount);
    {
        RunPool pool(context.Threads(), context.StopToken());
        ReaderShelf<RowSource> shelf(rows, request.helperRows);
        // Pieces of a quarter of the sort's: each holds its rows' bytes until the worker wrote them.
        const int32_t pieceRows = std::max<int32_t>(1, limits.pieceRows / 4);
        const std::stop_token stop = pool.StopToken();
        const size_t ahead = static_cast<size_t>(pool.Threads()) * 2;
        int32_t next = 1;
        int32_t done = 0;
        std::optional<Outcome> runEnd;
        // Each value's rows to its part, the part opened as its value is first met. A run of rows as long
        // as a part gathers goes to its file at once. False when the run ends (`runEnd` set) or the values
        // are more than the parts written at once (`runEnd` empty: the sort splits the file).
        const auto writeValues = [&](const ValuePiece& piece) {
            for (size_t v = 0; v < piece.values; ++v) {
                auto [at, added] = partOf.try_emplace(piece.names[v], static_cast<uint32_t>(parts.size()));
                if (added) {
                    if (parts.size() == most) {
                        return false;
                    }
                    runEnd = open(piece.names[v]);
                    if (runEnd) {
                        return false;
                    }
                }
                ResultWriter& out = *parts[at->second].out;
                const std::string& bytes = piece.rows[v];
                const bool written = bytes.size() >= limits.splitPartBytes
                                         ? out.AppendMeasuredRows(bytes, piece.counts[v], columns, request.uniformRows)
                                         : out.AppendRows(bytes, piece.counts[v]);
                if (!written) {
                    runEnd = OpenFailed(out.Path(), out.ErrorText());
                    return false;
                }
            }
            return true;
        };
        const InOrderEnd end = RunInOrder<ValuePiece>(
            pool, ahead,
            [&](size_t /*out*/) -> NextUnit<IntRange> {
                if (next > request.rowCount) {
                    return std::nullopt;
                }
                const IntRange piece{next, static_cast<int32_t>(
                                               std::min<int64_t>(int64_t{next} + pieceRows - 1, request.rowCount))};
                next = piece.last + 1;
                return piece;
            },
            [&](IntRange piece, ValuePiece& into) {
                const ReaderShelf<RowSource>::Held lease = shelf.Take();
                CutValues(request, names, *lease, piece.first, piece.last, stop, into);
            },
            [&](const ValuePiece& piece) {
                if (context.StopRequested()) {
                    runEnd = Stopped(context);
                    return false;
                }
                if (!piece.error.empty()) {
                    runEnd = Outcome::Failed("Unable to sort the file.\n" + piece.error);
                    return false;
                }
                if (done == 0) {
                    header = piece.header;
                }
                if (!writeValues(piece)) {
                    return false;
                }
                done += piece.rowsRead;
                context.ReportProgress(9 * static_cast<int64_t>(done), total);
                if (context.CheckMemoryLimit()) {
                    runEnd = Stopped(context);
                    return false;
                }
                return true;
            });
        if (end == InOrderEnd::kStopped) {
            return Stopped(context);
        }
        if (end == InOrderEnd::kLeft) {
            return runEnd;
        }
        if (std::optional<Outcome> ended = PlaceParts(parts, pool, context, report)) {
            return std::move(*ended);
        }
        context.ReportProgress(total, total);
    }
    return Outcome::Completed();
}
