#include "operations/sort_split/split_on_values.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/common/run_pool.h"
#include "engine/common/string_utils.h"
#include "engine/writing/result_check.h"
#include "engine/writing/result_writer.h"
#include "operations/shared/file_op_records.h"
#include "operations/sort_split/sort_keys.h"
#include "operations/sort_split/source_shelf.h"

namespace {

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

// The rows of one piece of the file, cut on a pool thread: their bytes one after the other and, per
// row, the piece's own number of its value (values numbered as first met in the piece).
struct ValuePiece {
    std::string bytes;
    std::vector<uint32_t> ends;    // where each row's bytes end in `bytes`
    std::vector<uint32_t> values;  // per row: its value's index in `names`
    std::vector<std::string> names;
    std::string header;  // row 1 when the piece holds it and it is the header
    std::string error;   // why the piece could not be read; empty when it was
};

ValuePiece CutValues(const SortRequest& request, const ValueFileNames& names, RowSource& rows, int32_t first,
                     int32_t last, const std::stop_token& stop)
{
    ValuePiece piece;
    const int32_t column = request.info->keys[0].column;
    rows.SetWithEdits(false);
    rows.SetColumns(column, column);
    rows.Seek(first);
    piece.ends.reserve(static_cast<size_t>(last - first + 1));
    piece.values.reserve(static_cast<size_t>(last - first + 1));
    std::unordered_map<std::string, uint32_t, FoldedHash, FoldedEqual> seen;
    RowView view;
    std::string name;
    for (int32_t row = first; row <= last; ++row) {
        if ((row & 0xFFF) == 0 && stop.stop_requested()) {
            break;  // the worker sees the stop and drops the piece
        }
        if (!rows.Next(view)) {
            piece.error = rows.Last() == RowSource::Status::kIndexMismatch ? "The file changed while it was read."
                                                                           : "Failed while reading file.";
            break;
        }
        const std::string_view bytes = view.Bytes();
        if (row == 1 && request.info->header) {
            piece.header.assign(bytes);
            continue;
        }
        names.NamePart(view.Cell(column).View(), name);
        auto [at, added] = seen.try_emplace(name, static_cast<uint32_t>(piece.names.size()));
        if (added) {
            piece.names.push_back(name);
        }
        piece.values.push_back(at->second);
        piece.bytes.append(bytes);
        piece.ends.push_back(static_cast<uint32_t>(piece.bytes.size()));
    }
    return piece;
}

// One part: the name part of its value as first met in the file, and its result file.
struct Part {
    std::string name;
    std::unique_ptr<ResultWriter> out;
};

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
    const auto failed = [](const std::string& path, const std::string& text) {
        return Outcome::Failed(FormatStd("Unable to open result file %s\n%s", path.c_str(), text.c_str()));
    };
    const auto stopped = [&context] {
        return Outcome::Cancelled(context.OutOfMemory() ? SortMemoryText() : std::string());
    };

    std::vector<Part> parts;
    std::unordered_map<std::string, uint32_t, FoldedHash, FoldedEqual> partOf;
    std::string header;
    // The pass takes nine tenths of the bar, putting the parts in place the rest.
    const int64_t total = 10 * static_cast<int64_t>(request.rowCount);
    {
        RunPool pool(context.Threads(), context.StopToken());
        SourceShelf shelf(rows, request.helperRows);
        // Pieces of a quarter of the sort's: each holds its rows' bytes until the worker wrote them.
        const int32_t pieceRows = std::max<int32_t>(1, limits.pieceRows / 4);
        const std::stop_token stop = pool.StopToken();
        OrderedUnits<ValuePiece> pieces(pool);
        const size_t ahead = static_cast<size_t>(pool.Threads()) * 2;
        int32_t next = 1;
        std::vector<uint32_t> global;
        for (int32_t done = 0; done < request.rowCount;) {
            while (next <= request.rowCount && pieces.Pending() < ahead && !context.StopRequested()) {
                const int32_t first = next;
                const int32_t last = static_cast<int32_t>(
                    std::min<int64_t>(int64_t{first} + pieceRows - 1, request.rowCount));
                next = last + 1;
                pieces.Submit([&, first, last] {
                    SourceShelf::Lease lease(shelf);
                    return CutValues(request, names, lease.Rows(), first, last, stop);
                });
            }
            std::optional<ValuePiece> piece = pieces.Take();
            if (!piece || context.StopRequested()) {
                return stopped();
            }
            if (!piece->error.empty()) {
                return Outcome::Failed("Unable to sort the file.\n" + piece->error);
            }
            if (done == 0) {
                header = std::move(piece->header);
                done += info.header ? 1 : 0;
            }
            // The piece's values to the run's parts, a part opened as its value is first met.
            global.resize(piece->names.size());
            for (size_t v = 0; v < piece->names.size(); ++v) {
                auto [at, added] = partOf.try_emplace(piece->names[v], static_cast<uint32_t>(parts.size()));
                global[v] = at->second;
                if (!added) {
                    continue;
                }
                if (parts.size() == most) {
                    return std::nullopt;
                }
                Part& part = parts.emplace_back();
                part.name = piece->names[v];
                const std::string path = names.PathFor(part.name);
                if (const std::string reason = CheckResultTarget(path, context.Protected()); !reason.empty()) {
                    return failed(path, reason);
                }
                part.out = std::make_unique<ResultWriter>(info.rule, context.FileCalls(), limits.splitPartBytes);
                ResultWriter& out = *part.out;
                out.SetSegmentBytes(limits.splitPartBytes);
                out.SetRowShape(info.sourceColumns, request.uniformRows);
                if (!out.Open(path)) {
                    return failed(path, out.ErrorText());
                }
                out.ReadFrom(request.read);
                if (info.header && !out.AppendRow(header, lineEnd)) {
                    return failed(path, out.ErrorText());
                }
            }
            uint32_t start = 0;
            for (size_t r = 0; r < piece->ends.size(); ++r) {
                if ((r & 0xFFF) == 0xFFF && context.StopRequested()) {
                    return stopped();
                }
                const uint32_t end = piece->ends[r];
                ResultWriter& out = *parts[global[piece->values[r]]].out;
                if (!out.AppendRow(std::string_view(piece->bytes).substr(start, end - start), lineEnd)) {
                    return failed(out.Path(), out.ErrorText());
                }
                start = end;
            }
            done += static_cast<int32_t>(piece->ends.size());
            context.ReportProgress(9 * static_cast<int64_t>(done), total);
            if (context.CheckMemoryLimit()) {
                return stopped();
            }
        }
    }
    // In the order of the values, as a sort on them would write them.
    std::sort(parts.begin(), parts.end(),
              [](const Part& a, const Part& b) { return FoldedCompare(a.name, b.name) < 0; });
    for (size_t i = 0; i < parts.size(); ++i) {
        if (context.StopRequested()) {
            return stopped();
        }
        ResultWriter& out = *parts[i].out;
        if (!out.Commit()) {
            return failed(out.Path(), out.ErrorText());
        }
        report.partPaths.push_back(out.Path());
        parts[i].out.reset();
        context.ReportProgress(9 * int64_t{request.rowCount} + static_cast<int64_t>(request.rowCount) *
                                                                   static_cast<int64_t>(i + 1) /
                                                                   static_cast<int64_t>(parts.size()),
                               total);
    }
    return Outcome::Completed();
}
