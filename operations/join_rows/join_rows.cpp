#include "operations/join_rows/join_rows.h"

#include <algorithm>
#include <new>

#include "engine/document/operation_results.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_run_measure.h"
#include "engine/reading/row_source.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/result_context.h"
#include "engine/writing/output_row.h"
#include "engine/writing/result_writer.h"
#include "operations/deduplicate/deduplicate_rows.h"
#include "operations/shared/shuffle_dedup_launch.h"
#include "platform/file.h"
#include "platform/mapped_file.h"

namespace {

enum class MappedRowsStatus { kDone, kStopped, kMismatch };

constexpr const char* kJoinRowsName = "Join matching rows of two files";
constexpr const char* kLookupFailed = "Failed to retrieve values from file being joined.";
constexpr const char* kUnableToWrite = "Unable to write the result file.\n";
constexpr int64_t kMaxRowsWithSidecar = 2000000000;
constexpr int64_t kRowsPerCheck = 4096;

bool Separated(int32_t type)
{
    return type == kRuleCharDelimited || type == kRuleTextDelimited;
}

// How the cells of one input are split and written back.
struct InputShape {
    TokenizerRule tokenizer;
    char quote = 0;
    int32_t columns = 1;
    TokenizeMode mode = TokenizeMode::kCells;

    InputShape(const JoinInputFile& input)
        : tokenizer(MakeTokenizerRule(input.rule)), quote(QuoteCharOf(input.rule)), columns(std::max(1, input.columns)),
          // Fixed-width cells keep their blanks, so that a cell written again fills its column.
          mode(input.rule.type == kRuleFixedWidths ? TokenizeMode::kCellsRaw : TokenizeMode::kCells)
    {
    }
    bool Fixed() const { return tokenizer.kind == kRuleFixedWidths; }
    uint32_t Width(int32_t column) const
    {
        const auto at = static_cast<size_t>(column - 1);
        return at < tokenizer.widths.size() ? tokenizer.widths[at] : 0;
    }
    int32_t Split(std::string_view row, std::vector<CellSpan>& spans) const { return SplitTo(row, columns, spans); }
    // The cells of columns 1..last only (enough for a key).
    int32_t SplitTo(std::string_view row, int32_t last, std::vector<CellSpan>& spans) const
    {
        return TokenizeRowSpans(row.data(), row.data() + row.size(), 1, last, tokenizer, spans, mode);
    }
};

// Walks the rows of an input segment by segment as its row index gives them, each segment read into one
// reused buffer and its rows found 64 bytes at a time. A segment that does not hold exactly the rows its
// entry names stops the walk.
class SegmentRows {
public:
    explicit SegmentRows(platform::File* file) : file_(file) {}

    // Calls onRow(row, offset, bytes, raw) for rows 1.. of `input` in order (`bytes` without the line
    // end, `raw` with it); onRow returns false to stop.
    template <typename OnRow>
    MappedRowsStatus Walk(const JoinInputFile& input, char quote, OnRow&& onRow)
    {
        return Walk(input, quote, std::forward<OnRow>(onRow), [] { return true; });
    }
    // The same, calling afterSegment() (false: stop) once the rows of each segment have been handed out,
    // before their bytes are dropped.
    template <typename OnRow, typename AfterSegment>
    MappedRowsStatus Walk(const JoinInputFile& input, char quote, OnRow&& onRow, AfterSegment&& afterSegment)
    {
        int32_t row = 1;
        for (const CSegmentOffset& segment : input.index) {
            if (row > input.rows) {
                break;
            }
            if (segment.IsOpen() || segment.firstRow != row || segment.lastRow < segment.firstRow ||
                segment.byteLength <= 0) {
                return MappedRowsStatus::kMismatch;
            }
            buffer_.resize(static_cast<size_t>(segment.byteLength));
            if (file_ == nullptr || !file_->ReadExactAt(buffer_.data(), buffer_.size(), segment.offset)) {
                return MappedRowsStatus::kMismatch;
            }
            ReplaceUnsupportedBytes(buffer_.data(), buffer_.size(), input.replacement);
            const int32_t expected = segment.lastRow - segment.firstRow + 1;
            int32_t met = 0;
            bool stopped = false;
            row_blocks::ForEachRow(buffer_.data(), buffer_.size(), RowQuoteChar(quote), 0,
                                   [&](const row_blocks::Row& r) {
                                       if (++met > expected) {
                                           return false;
                                       }
                                       const std::string_view bytes(r.start, static_cast<size_t>(r.end - r.start));
                                       const std::string_view raw(r.start,
                                                                  bytes.size() + static_cast<size_t>(r.lineEnd));
                                       if (!onRow(row, segment.offset + (r.start - buffer_.data()), bytes, raw)) {
                                           stopped = true;
                                           return false;
                                       }
                                       ++row;
                                       return true;
                                   });
            if (stopped || !afterSegment()) {
                return MappedRowsStatus::kStopped;
            }
            if (met != expected) {
                return MappedRowsStatus::kMismatch;
            }
        }
        return row > input.rows ? MappedRowsStatus::kDone : MappedRowsStatus::kMismatch;
    }

private:
    platform::File* file_;
    std::vector<char> buffer_;
};

// Appends one cell as the file held it: a quoted cell enclosed again (its inner quotes are still doubled),
// a fixed-width cell padded to its column.
void AppendCell(std::string& out, std::string_view row, const std::vector<CellSpan>& spans, int32_t met, int32_t column,
                const InputShape& shape, uint32_t width)
{
    const size_t before = out.size();
    const auto at = static_cast<size_t>(column - 1);
    if (column >= 1 && column <= met && at < spans.size()) {
        const CellSpan& span = spans[at];
        const std::string_view text = row.substr(span.offset, span.length);
        if (span.quoted && shape.quote != 0) {
            out += shape.quote;
            out += text;
            out += shape.quote;
        } else {
            out += text;
        }
    }
    if (width > 0 && out.size() - before < width) {
        out.append(width - (out.size() - before), ' ');
    }
}

class JoinRun {
public:
    JoinRun(FileInnerJoinInfo& request, const JoinInputFile& file1, const JoinInputFile& file2,
            const RunControl& control)
        : request_(request), file1_(file1), file2_(file2), shape1_(file1), shape2_(file2), control_(control)
    {
        separator_ = Separated(file1.rule.type) ? file1.rule.GetSeparator() : std::string();
        for (int32_t c = 1; c <= shape2_.columns; ++c) {
            if (std::find(request.file2MatchColumns.begin(), request.file2MatchColumns.end(), c) ==
                request.file2MatchColumns.end()) {
                otherColumns_.push_back(c);
            }
        }
        for (int32_t c = 1; c <= shape1_.columns; ++c) {
            width1_ += shape1_.Fixed() ? shape1_.Width(c) : 0;
        }
        for (size_t i = 0; i < otherColumns_.size(); ++i) {
            if (i > 0) {
                emptyPart2_ += separator_;
            }
            emptyPart2_.append(shape2_.Fixed() ? shape2_.Width(otherColumns_[i]) : 0, ' ');
        }
        total_ = int64_t{file2.rows} * (request.keepUnmatched2 ? 2 : 1) + file1.rows;
        for (const int32_t c : request.file1MatchColumns) {
            keyColumns1_ = std::max(keyColumns1_, c);
        }
        for (const int32_t c : request.file2MatchColumns) {
            keyColumns2_ = std::max(keyColumns2_, c);
        }
    }

    RunResult Run(ResultWriter& writer)
    {
        writer_ = &writer;
        if (RunResult r = LoadKeys(); r.status != RunStatus::kCompleted) {
            return r;
        }
        if (RunResult r = WriteJoined(); r.status != RunStatus::kCompleted) {
            return r;
        }
        if (request_.keepUnmatched2) {
            return WriteUnmatched2();
        }
        return {};
    }

private:
    // Counts a visited row; false when the run is to stop (the reason in stopped_).
    bool Visit()
    {
        ++request_.doneWork;
        if (request_.doneWork % kRowsPerCheck != 0) {
            return true;
        }
        if (control_.Stopped()) {
            stopped_ = {RunStatus::kCancelled, {}, false};
            return false;
        }
        control_.Progress(request_.doneWork, total_);
        if (control_.MemoryExceeded()) {
            stopped_ = {RunStatus::kCancelled, {}, true};
            return false;
        }
        return true;
    }

    RunResult Walked(MappedRowsStatus status, bool hasStopped)
    {
        if (hasStopped) {
            return stopped_;
        }
        if (status == MappedRowsStatus::kMismatch) {
            return RunResult::Failed("A file being joined no longer holds the rows it was read with.");
        }
        if (control_.Stopped()) {
            return {RunStatus::kCancelled, {}, false};
        }
        return {};
    }

    // The non-match cells of a row of file 2.
    void AppendOtherCells(std::string& out, std::string_view row)
    {
        const int32_t met = shape2_.Split(row, spans2_);
        for (size_t i = 0; i < otherColumns_.size(); ++i) {
            if (i > 0) {
                out += separator_;
            }
            const int32_t c = otherColumns_[i];
            AppendCell(out, row, spans2_, met, c, shape2_, shape2_.Fixed() ? shape2_.Width(c) : 0);
        }
    }

    // A row of file 1 as it stands, filled up to file 1's columns (missing cells, or blanks up to the
    // full width of a fixed-width row).
    void AppendRow1(std::string& out, std::string_view row, int32_t met)
    {
        out += row;
        if (shape1_.Fixed()) {
            if (row.size() < width1_) {
                out.append(width1_ - row.size(), ' ');
            }
        } else if (!separator_.empty()) {
            for (int32_t c = std::max(met, 1); c < shape1_.columns; ++c) {
                out += separator_;
            }
        }
    }

    bool Write(std::string_view part1, std::string_view part2)
    {
        line_.assign(part1);
        if (!otherColumns_.empty()) {
            line_ += separator_;
            line_ += part2;
        }
        if (!writer_->AppendRow(line_, request_.lineEnding)) {
            stopped_ = RunResult::Failed(kUnableToWrite + writer_->ErrorText());
            return false;
        }
        ++request_.resultRows;
        return true;
    }

    RunResult LoadKeys()
    {
        request_.keyMap.clear();
        request_.keyMap.Reserve(static_cast<size_t>(std::max(file2_.rows, 0)));
        request_.file2HeaderText.clear();
        bool hasStopped = false;
        std::string key;
        const MappedRowsStatus status = rows2_.Walk(
            file2_, shape2_.quote, [&](int32_t row, int64_t offset, std::string_view bytes, std::string_view) {
                if (row == 1 && request_.file2Header) {
                    AppendOtherCells(request_.file2HeaderText, bytes);
                } else if (!bytes.empty()) {
                    const int32_t met = shape2_.SplitTo(bytes, keyColumns2_, spans2_);
                    key.clear();
                    if (BuildJoinRowKey(bytes, spans2_, met, request_.file2MatchColumns, shape2_.quote,
                                        request_.ignoreCase, key)) {
                        request_.keyMap.Add(key, offset, static_cast<int64_t>(bytes.size()));
                    }
                }
                if (!Visit()) {
                    hasStopped = true;
                    return false;
                }
                return true;
            });
        RunResult r = Walked(status, hasStopped);
        if (r.status == RunStatus::kFailed) {
            r.message = std::string(kLookupFailed) + "\n" + r.message;
        }
        return r;
    }

    RunResult WriteJoined()
    {
        std::string part1;
        std::string part2;
        // Rows of file 1 looked up a batch at a time: their keys are hashed and the table's slots fetched
        // for the whole batch first, so that the lookups do not wait for memory one after another.
        struct Pending {
            std::string_view bytes;
            size_t keyStart = 0;
            size_t keyLength = 0;
            uint64_t hash = 0;
            bool keyed = false;
        };
        constexpr size_t kBatch = 32;
        std::vector<Pending> batch;
        batch.reserve(kBatch);
        std::string keys;
        bool hasStopped = false;
        const auto lookUpBatch = [&]() {
            for (const Pending& p : batch) {
                if (p.keyed) {
                    request_.keyMap.Prefetch(p.hash);
                }
            }
            for (const Pending& p : batch) {
                if (p.keyed && !WriteMatches(p.bytes, std::string_view(keys).substr(p.keyStart, p.keyLength), p.hash,
                                             part1, part2)) {
                    return false;
                }
                if (!Visit()) {
                    return false;
                }
            }
            batch.clear();
            keys.clear();
            return true;
        };
        const bool headerRow = request_.file1Header || request_.file2Header;
        const MappedRowsStatus status = rows1_.Walk(
            file1_, shape1_.quote,
            [&](int32_t row, int64_t, std::string_view bytes, std::string_view) {
                if (row == 1 && headerRow) {
                    part1.clear();
                    if (request_.file1Header) {
                        AppendRow1(part1, bytes, bytes.empty() ? 0 : shape1_.Split(bytes, spans1_));
                    } else {
                        AppendEmptyPart1(part1);
                    }
                    if (!Write(part1, request_.file2Header ? request_.file2HeaderText : emptyPart2_)) {
                        hasStopped = true;
                        return false;
                    }
                }
                Pending pending;
                pending.bytes = bytes;
                const int32_t met = bytes.empty() ? 0 : shape1_.SplitTo(bytes, keyColumns1_, spans1_);
                if (!(row == 1 && request_.file1Header) && met > 0) {
                    pending.keyStart = keys.size();
                    pending.keyed = BuildJoinRowKey(bytes, spans1_, met, request_.file1MatchColumns, shape1_.quote,
                                                    request_.ignoreCase, keys);
                    pending.keyLength = keys.size() - pending.keyStart;
                    if (!pending.keyed) {
                        keys.resize(pending.keyStart);
                    } else {
                        pending.hash = JoinKeyTable::Hash(std::string_view(keys).substr(pending.keyStart));
                    }
                }
                batch.push_back(pending);
                if (batch.size() == kBatch && !lookUpBatch()) {
                    hasStopped = true;
                    return false;
                }
                return true;
            },
            [&]() {
                if (!lookUpBatch()) {
                    hasStopped = true;
                    return false;
                }
                return true;
            });
        return Walked(status, hasStopped);
    }

    bool WriteMatches(std::string_view row, std::string_view key, uint64_t hash, std::string& part1, std::string& part2)
    {
        const int64_t entry = request_.keyMap.Find(key, hash);
        if (entry < 0 && !request_.keepUnmatched1) {
            return true;
        }
        part1.clear();
        AppendRow1(part1, row, shape1_.Split(row, spans1_));
        if (entry < 0) {
            return Write(part1, emptyPart2_);
        }
        const bool written = request_.keyMap.ForEachRow(entry, [&](const JoinKeyTable::RowRef& ref) {
            std::string_view other;
            if (!file2_.map->Range(ref.offset, ref.length, other)) {
                stopped_ = RunResult::Failed("A row of the file being joined could not be read again.");
                return false;
            }
            other = CleanedBytes(other, file2_.replacement, cleaned_);
            part2.clear();
            AppendOtherCells(part2, other);
            return Write(part1, part2);
        });
        if (written) {
            request_.keyMap.SetMatched(entry);
        }
        return written;
    }

    void AppendEmptyPart1(std::string& out) const
    {
        if (shape1_.Fixed()) {
            out.append(width1_, ' ');
            return;
        }
        for (int32_t c = 1; c < shape1_.columns; ++c) {
            out += separator_;
        }
    }

    RunResult WriteUnmatched2()
    {
        std::string part1;
        std::string part2;
        std::string key;
        bool hasStopped = false;
        const MappedRowsStatus status =
            rows2_.Walk(file2_, shape2_.quote, [&](int32_t row, int64_t, std::string_view bytes, std::string_view) {
                if (!(row == 1 && request_.file2Header) && !bytes.empty()) {
                    const int32_t met = shape2_.SplitTo(bytes, keyColumns2_, spans2_);
                    key.clear();
                    if (BuildJoinRowKey(bytes, spans2_, met, request_.file2MatchColumns, shape2_.quote,
                                        request_.ignoreCase, key)) {
                        const int64_t entry = request_.keyMap.Find(key);
                        if (entry >= 0 && !request_.keyMap.Matched(entry)) {
                            // File 1's columns, each match column holding file 2's value, built cell by cell.
                            part1.clear();
                            for (int32_t c = 1; c <= shape1_.columns; ++c) {
                                if (c > 1) {
                                    part1 += separator_;
                                }
                                const auto match = std::find(request_.file1MatchColumns.begin(),
                                                             request_.file1MatchColumns.end(), c);
                                const uint32_t width = shape1_.Fixed() ? shape1_.Width(c) : 0;
                                if (match == request_.file1MatchColumns.end()) {
                                    part1.append(width, ' ');
                                } else {
                                    const int32_t column = request_.file2MatchColumns[static_cast<size_t>(
                                        match - request_.file1MatchColumns.begin())];
                                    AppendCell(part1, bytes, spans2_, met, column, shape2_, width);
                                }
                            }
                            part2.clear();
                            AppendOtherCells(part2, bytes);
                            if (!Write(part1, part2)) {
                                hasStopped = true;
                                return false;
                            }
                        }
                    }
                }
                if (!Visit()) {
                    hasStopped = true;
                    return false;
                }
                return true;
            });
        return Walked(status, hasStopped);
    }

    FileInnerJoinInfo& request_;
    const JoinInputFile& file1_;
    const JoinInputFile& file2_;
    InputShape shape1_;
    InputShape shape2_;
    const RunControl& control_;
    ResultWriter* writer_ = nullptr;
    std::string separator_;
    std::vector<int32_t> otherColumns_;
    size_t width1_ = 0;
    std::string emptyPart2_;
    std::string cleaned_;  // a row of file 2 read again, cleaned
    int64_t total_ = 0;
    std::vector<CellSpan> spans1_;
    std::vector<CellSpan> spans2_;
    int32_t keyColumns1_ = 1;  // the last match column of each file: rows are split that far for a key
    int32_t keyColumns2_ = 1;
    SegmentRows rows1_{file1_.file.get()};
    SegmentRows rows2_{file2_.file.get()};
    std::string line_;
    RunResult stopped_;
};

// The result's rule: file 1's for separated files, file 1's widths then those of file 2's non-match
// columns for fixed widths; false when the two kinds cannot be combined.
bool ResultRule(const JoinInputFile& file1, const JoinInputFile& file2, const std::vector<int32_t>& matches2,
                CParsingRule& out)
{
    if (Separated(file1.rule.type) && Separated(file2.rule.type)) {
        out = file1.rule;
        return true;
    }
    if (file1.rule.type != kRuleFixedWidths || file2.rule.type != kRuleFixedWidths) {
        return false;
    }
    const TokenizerRule widths2 = MakeTokenizerRule(file2.rule);
    std::string widths = file1.rule.delimiter;
    for (int32_t c = 1; c <= file2.columns; ++c) {
        const auto at = static_cast<size_t>(c - 1);
        if (std::find(matches2.begin(), matches2.end(), c) == matches2.end()) {
            widths += "," + std::to_string(at < widths2.widths.size() ? widths2.widths[at] : 0);
        }
    }
    out = CParsingRule(true, kTypeNameFixedWidths, widths, "*", 0, kNoQualifier, 0, 0);
    return true;
}

std::string CheckRequest(const FileInnerJoinInfo& request, const JoinInputFile& file1, const JoinInputFile& file2)
{
    if (request.file1MatchColumns.empty() || request.file1MatchColumns.size() != request.file2MatchColumns.size()) {
        return "Choose the same number of match columns in both files.";
    }
    for (size_t i = 0; i < request.file1MatchColumns.size(); ++i) {
        if (request.file1MatchColumns[i] < 1 || request.file1MatchColumns[i] > file1.columns ||
            request.file2MatchColumns[i] < 1 || request.file2MatchColumns[i] > file2.columns) {
            return "A match column lies outside its file.";
        }
    }
    if (SameResultFile(file1.path, file2.path)) {
        return std::string(kLookupFailed) + "\nThe two files are the same file.";
    }
    if (SameResultFile(request.resultPath, file1.path) || SameResultFile(request.resultPath, file2.path)) {
        return "The result file cannot be one of the files being joined.";
    }
    return {};
}

RunResult Run(FileInnerJoinInfo& request, const JoinInputFile& file1, const JoinInputFile& file2,
              const CVantrelDoc& file1Doc, const AppSettings& settings, const RunControl& control)
{
    if (!file1.map || !file2.map || !file1.file || !file2.file) {
        return RunResult::Failed(std::string(kLookupFailed) + "\nA file being joined could not be read.");
    }
    if (std::string problem = CheckRequest(request, file1, file2); !problem.empty()) {
        return RunResult::Failed(problem);
    }
    CParsingRule rule;
    if (!ResultRule(file1, file2, request.file2MatchColumns, rule)) {
        return RunResult::Failed("The two files are not split the same way.");
    }
    request.resultRows = 0;
    request.doneWork = 0;
    request.resultColumns = file1.columns + file2.columns - static_cast<int32_t>(request.file2MatchColumns.size());
    ResultWriter writer(rule, control.fileCalls);
    if (!writer.Open(request.resultPath)) {
        return RunResult::Failed("Unable to open result file.\n" + writer.ErrorText());
    }
    writer.ReadFrom(file1.read);
    writer.ReadFrom(file2.read);
    JoinRun run(request, file1, file2, control);
    request.totalWork = int64_t{file1.rows} + int64_t{file2.rows} * (request.keepUnmatched2 ? 2 : 1);
    RunResult result = run.Run(writer);
    request.keyMap.clear();
    if (result.status != RunStatus::kCompleted) {
        writer.Discard();
        return result;
    }
    if (!writer.Commit()) {
        return RunResult::Failed(kUnableToWrite + writer.ErrorText());
    }
    control.Progress(request.totalWork, request.totalWork);
    if (request.resultRows > kMaxRowsWithSidecar) {
        return {};  // too many rows for a side-car: the result is scanned when it opens
    }
    JoinRowsResultContext context;
    context.file.path = request.resultPath;
    context.file.index = writer.TakeIndex();
    context.file.rowsWritten = static_cast<int32_t>(request.resultRows);
    context.file.columnCount = std::max(1, request.resultColumns);
    context.file.lineEnding = request.lineEnding;
    context.secondRuleType = file2.rule.type;
    context.secondColumns = file2.columns;
    const TokenizerRule widths2 = MakeTokenizerRule(file2.rule);
    context.secondColumnWidths.assign(widths2.widths.begin(), widths2.widths.end());
    context.secondMatchColumns = request.file2MatchColumns;
    std::string error;
    if (!WriteResultContextJoinRows(file1Doc, settings, context, &error)) {
        return RunResult::Failed(error);
    }
    return {};
}

}  // namespace

bool BuildJoinRowKey(std::string_view row, const std::vector<CellSpan>& spans, int32_t cellsMet,
                     const std::vector<int32_t>& columns, char quote, bool ignoreCase, std::string& key)
{
    bool anyText = false;
    std::string unescaped;
    for (const int32_t column : columns) {
        const auto at = static_cast<size_t>(column - 1);
        if (column < 1 || column > cellsMet || at >= spans.size()) {
            return false;
        }
        std::string_view text = row.substr(spans[at].offset, spans[at].length);
        if (spans[at].quoted && quote != 0 && text.find(quote) != std::string_view::npos) {
            UnescapeQuotes(text, quote, unescaped);
            text = unescaped;
        }
        const size_t first = text.find_first_not_of(' ');
        text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
        text = text.substr(0, text.find_last_not_of(' ') + 1);
        const auto length = static_cast<uint32_t>(text.size());
        key.append(reinterpret_cast<const char*>(&length), sizeof length);
        const size_t start = key.size();
        key += text;
        if (ignoreCase) {
            for (size_t i = start; i < key.size(); ++i) {
                if (key[i] >= 'A' && key[i] <= 'Z') {
                    key[i] = static_cast<char>(key[i] + ('a' - 'A'));
                }
            }
        }
        anyText = anyText || length > 0;
    }
    return anyText;
}

bool TakeJoinInput(const CVantrelDoc& doc, JoinInputFile& out, std::string* reason)
{
    const auto refuse = [reason](const std::string& text) {
        if (reason != nullptr) {
            *reason = text;
        }
        return false;
    };
    out.path = doc.GetPathName();
    if (doc.IsModified()) {
        return refuse(out.path + " has unsaved changes.");
    }
    if (doc.operationCode.load() != OP_NONE) {
        return refuse(out.path + " is busy with another operation.");
    }
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        if (!index->scanComplete) {
            return refuse(out.path + " is still being read.");
        }
        out.index = index->segments.ToVector();
        out.rows = index->rowCount;
        out.columns = index->columnCount;
    }
    out.rule = doc.rule;
    out.lineEnding = doc.lineEnding;
    out.replacement = doc.mainFile.Replacement();
    out.read = ReadSources();
    out.read.Add(doc);
    auto map = std::make_shared<platform::MappedFile>();
    std::string error;
    if (out.rows > 0 && !map->Open(out.path, false, &error)) {
        return refuse("Unable to read " + out.path + ".\n" + error);
    }
    out.map = std::move(map);
    // Opened now, so that the rows walked are those of the file the map shows even if it is replaced.
    out.file = std::make_shared<platform::File>();
    if (out.rows > 0 && !out.file->Open(out.path, platform::FileMode::Read, &error)) {
        return refuse("Unable to read " + out.path + ".\n" + error);
    }
    return true;
}

RunResult RunJoinMatchingRows(FileInnerJoinInfo& request, const JoinInputFile& file1, const JoinInputFile& file2,
                              const CVantrelDoc& file1Doc, const AppSettings& settings, const RunControl& control)
{
    RunResult outcome;
    try {
        outcome = Run(request, file1, file2, file1Doc, settings, control);
    } catch (const std::bad_alloc&) {
        outcome = {RunStatus::kFailed, {}, true};
    } catch (const std::exception& e) {
        outcome = RunResult::Failed(e.what());
    }
    request.keyMap.clear();
    if (outcome.outOfMemory) {
        request.outOfMemory = true;
    }
    return outcome;
}

bool LaunchJoinMatchingRows(CVantrelDoc& file1, CVantrelDoc& file2, std::unique_ptr<FileInnerJoinInfo> request,
                            platform::WindowHandle completionWindow, std::string* reason)
{
    if (!request) {
        return false;
    }
    auto inputs = std::make_shared<std::pair<JoinInputFile, JoinInputFile>>();
    if (&file1 == &file2) {
        if (reason != nullptr) {
            *reason = std::string(kLookupFailed) + "\nThe two files are the same file.";
        }
        return false;
    }
    std::string why;
    if (!TakeJoinInput(file1, inputs->first, &why) || !TakeJoinInput(file2, inputs->second, &why)) {
        if (reason != nullptr) {
            *reason = std::string(kLookupFailed) + "\n" + why;
        }
        return false;
    }
    if (std::string problem = CheckRequest(*request, inputs->first, inputs->second); !problem.empty()) {
        if (reason != nullptr) {
            *reason = problem;
        }
        return false;
    }
    request->file1Document = &file1;
    request->file2Document = nullptr;  // never read from the worker: the join has its own view of file 2
    request->lineEnding = file1.lineEnding;
    return file1.LaunchOperation(
        OP_JOIN_ROWS, completionWindow, [&file1, inputs, request = std::move(request)](OperationContext& context) {
            const RunResult result = RunJoinMatchingRows(*request, inputs->first, inputs->second, file1,
                                                         context.Settings(), ControlOf(context));
            auto report = std::make_unique<FileOperationReport>();
            report->operationName = kJoinRowsName;
            report->resultPath = request->resultPath;
            const std::string text = result.outOfMemory ? std::string(kMemoryLimitMessage) : result.message;
            switch (result.status) {
            case RunStatus::kCompleted:
                return Outcome::Completed(std::move(report));
            case RunStatus::kCancelled:
                return Outcome::Cancelled(text, std::move(report));
            case RunStatus::kFailed:
                break;
            }
            return Outcome::Failed(text, std::move(report));
        });
}
