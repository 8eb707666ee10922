/*
 * Joins several delimited or fixed-width inputs into one output file, either one after another
 * (vertically) or row beside row (horizontally). Run checks the request, opens every input as a
 * whole mapping through JoinFilesRun::Open, opens the writer, and dispatches on the mode. On any
 * failure it discards the writer's output and puts the failure text in the target's place.
 * JoinFilesRun keeps its progress in the request itself: nextOffset per input, the line ending,
 * rowUnfinished and message. JoinLeftRowsOut and the result fields read these back afterwards.
 * HaveSameParsingRule and JoinedRule decide whether inputs can be joined and which rule the output
 * gets.
 */
#include "operations/join_files.h"

#include <algorithm>
#include <new>

#include "engine/data_file.h"
#include "engine/edit_overlay.h"
#include "engine/row_walker.h"
#include "engine/string_utils.h"
#include "engine/tokenizer.h"
#include "operations/deduplicate_rows.h"
#include "operations/result_rows_writer.h"
#include "platform/mapped_file.h"
#include "platform/replacing_file.h"

namespace {

constexpr const char* kCanceled = "Join canceled by user.";
constexpr size_t kRunBytes = 1u << 20;  // a vertical join copies runs of whole rows of about this size

// Only character- and text-delimited rules have a separator that a file name cell can be placed
// before.
bool Separated(int32_t type)
{
    return type == kRuleCharDelimited || type == kRuleTextDelimited;
}

std::string FileNameOf(const std::string& path)
{
    // Only '/' counts as a folder separator: "dir/a.csv" gives "a.csv", and a path without one is
    // returned whole.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The input's file name as the first cell of a row: quoted when it holds the separator, a line break
// or the qualifier.
std::string NameCell(const std::string& path, const CParsingRule& rule)
{
    const std::string name = FileNameOf(path);
    // A rule without a qualifier still quotes with '"', so "x,y.csv" under a comma separator
    // becomes "x,y.csv" wrapped in quotes. Only the chosen quote character is doubled inside.
    const char quote = QuoteCharOf(rule) != 0 ? QuoteCharOf(rule) : '"';
    const std::string quoteText(1, quote);
    if (!CellNeedsQuoting(name.data(), name.size(), rule, quoteText) && name.find('"') == std::string::npos) {
        return name;
    }
    std::string out(1, quote);
    for (const char c : name) {
        out += c;
        if (c == quote) {
            out += quote;
        }
    }
    out += quote;
    return out;
}

class JoinFilesRun {
public:
    JoinFilesRun(JoinFilesInfo& request, const RunControl& control)
        : request_(request),
          control_(control),
          quote_(RowQuoteChar(QuoteCharOf(request.rule))),
          tokenizer_(MakeTokenizerRule(request.rule))
    {
    }

    // Maps every input in order and stops at the first one that fails to open. Each input's
    // nextOffset restarts at 0, and the mapped sizes add up to the total that progress is measured
    // against.
    bool Open()
    {
        for (size_t i = 0; i < request_.files.size(); ++i) {
            maps_.push_back(std::make_unique<platform::MappedFile>());
            const std::string& path = request_.files[i]->path;
            std::string error;
            if (!maps_[i]->Open(path, false, &error)) {
                return Fail(FormatStd("Unable to open: %s", path.c_str()));
            }
            request_.files[i]->nextOffset = 0;
            total_ += maps_[i]->Size();
        }
        request_.totalBytes = total_;
        return true;
    }

    bool Vertically(ResultRowsWriter& writer)
    {
        request_.lineEnding.clear();
        for (size_t i = 0; i < maps_.size(); ++i) {
            std::string_view all;
            if (maps_[i]->Size() > 0 && !maps_[i]->Range(0, maps_[i]->Size(), all)) {
                return Fail(FormatStd("Unable to open: %s", request_.files[i]->path.c_str()));
            }
            const char* p = all.data();
            const char* const end = p + all.size();
            // The output's line ending is taken from the first non-empty input only, and later
            // inputs keep their own bytes.
            if (request_.lineEnding.empty() && !all.empty()) {
                request_.lineEnding = DetectLineEnding(p, end, quote_);
            }
            // Leading rows are skipped in every input, except the first one when keepFirstLeading
            // is set, so its header survives.
            if (request_.skipLeading > 0 && !(i == 0 && request_.keepFirstLeading)) {
                p = SkipRows(p, end, quote_, request_.skipLeading);
            }
            const std::string prefix = request_.addFileName && Separated(request_.rule.type)
                                           ? NameCell(request_.files[i]->path, request_.rule) +
                                                 request_.rule.GetSeparator()
                                           : std::string();
            // The copy is taken in runs of about kRunBytes, each ending at a row end, so a row is
            // never split between two writer calls.
            while (p < end) {
                if (control_.Stopped()) {
                    return Fail(kCanceled);
                }
                // A run of whole rows ending at the first row end after kRunBytes.
                const char* runEnd = p;
                int64_t rows = 0;
                bool lastWithoutEnd = false;
                const char* const goal = p + std::min(kRunBytes, static_cast<size_t>(end - p));
                // rows == 0 forces at least one row into each run, even when that row alone is
                // longer than kRunBytes.
                while (runEnd < end && (runEnd < goal || rows == 0)) {
                    const char* rowEnd = FindRowEnd(runEnd, end, quote_);
                    int length = 0;
                    LineEndAt(rowEnd, end, length);
                    // With a name prefix, each row is written on its own after the name cell, so
                    // no run-level append follows for it.
                    if (!prefix.empty()) {
                        line_.assign(prefix);
                        line_.append(runEnd, rowEnd);
                        line_.append(rowEnd, rowEnd + length);
                        if (length == 0) {
                            line_ += LineEnding();
                        }
                        if (!writer.AppendRow(line_)) {
                            return Fail(writer.ErrorText());
                        }
                    }
                    // Only the run's final row decides whether a line end is appended to the run.
                    lastWithoutEnd = length == 0;
                    runEnd = rowEnd + length;
                    ++rows;
                }
                if (prefix.empty()) {
                    if (lastWithoutEnd) {
                        // The input's last row gets a line end, so the next input starts a row of its own.
                        line_.assign(p, runEnd);
                        line_ += LineEnding();
                        if (!writer.AppendRows(line_, rows)) {
                            return Fail(writer.ErrorText());
                        }
                    } else if (!writer.AppendRows(std::string_view(p, static_cast<size_t>(runEnd - p)), rows)) {
                        return Fail(writer.ErrorText());
                    }
                }
                // done_ counts the bytes of input consumed, including skipped rows only through
                // p's advance, and is set against total_ for progress.
                done_ += runEnd - p;
                control_.Progress(done_, total_);
                // Exceeding the memory limit stops the join with the cancel text, and outOfMemory_
                // tells the caller why.
                if (control_.MemoryExceeded()) {
                    outOfMemory_ = true;
                    return Fail(kCanceled);
                }
                p = runEnd;
            }
        }
        return true;
    }

    bool Horizontally(ResultRowsWriter& writer)
    {
        request_.rowUnfinished = false;
        const size_t n = maps_.size();
        std::vector<std::string_view> all(n);
        for (size_t i = 0; i < n; ++i) {
            if (maps_[i]->Size() > 0 && !maps_[i]->Range(0, maps_[i]->Size(), all[i])) {
                return Fail(FormatStd("Unable to open: %s", request_.files[i]->path.c_str()));
            }
        }
        // The output's line ending comes from the last input, or is CR LF when that input is
        // empty.
        request_.lineEnding = all.back().empty() ? std::string("\r\n")
                                                 : DetectLineEnding(all.back().data(),
                                                                    all.back().data() + all.back().size(), quote_);
        std::string separator;
        // A character-delimited rule joins its pieces with the first character of its separator
        // only. Fixed-width inputs are joined with no separator at all.
        if (request_.rule.type == kRuleCharDelimited) {
            separator = request_.rule.GetSeparator().substr(0, 1);
        } else if (request_.rule.type == kRuleTextDelimited) {
            separator = request_.rule.GetSeparator();
        }
        std::vector<CellSpan> spans;
        // Each turn builds one output row from the next row of every input, in order. turn is the
        // row number reported in errors.
        for (int64_t turn = 1;; ++turn) {
            if (control_.Stopped()) {
                return Fail(kCanceled);
            }
            line_.clear();
            for (size_t f = 0; f < n; ++f) {
                CFileToJoinInfo& input = *request_.files[f];
                const std::string_view bytes = all[f];
                if (input.nextOffset >= static_cast<int64_t>(bytes.size())) {
                    request_.rowUnfinished = f > 0;
                    return true;  // the first input to run out ends the join; the row begun is dropped
                }
                const char* start = bytes.data() + input.nextOffset;
                const char* const end = bytes.data() + bytes.size();
                const char* rowEnd = FindRowEnd(start, end, quote_);
                int length = 0;
                LineEndAt(rowEnd, end, length);
                // nextOffset moves past the row and its line end, so JoinLeftRowsOut can later
                // tell whether rows of an input were left.
                input.nextOffset = rowEnd + length - bytes.data();
                if (f > 0) {
                    line_ += separator;
                }
                std::string_view row(start, static_cast<size_t>(rowEnd - start));
                // Cutting leading columns uses the same skipLeading count and the same exception
                // for the first input as skipping rows in a vertical join.
                if (request_.skipLeading > 0 && !(f == 0 && request_.keepFirstLeading) && !row.empty()) {
                    // The first column kept is skipLeading + 1. With skipLeading 2, the row is cut
                    // where column 3 begins.
                    const int32_t column = request_.skipLeading + 1;
                    const int32_t met =
                        TokenizeRowSpans(row.data(), row.data() + row.size(), column, column, tokenizer_, spans);
                    if (met < 1 || spans.empty()) {
                        return Fail(FormatStd("Failed to find start of line after specified prefix size.\nFile: %s, "
                                              "line: %lld",
                                              input.path.c_str(), static_cast<long long>(turn)));
                    }
                    size_t cut = spans[0].offset;
                    if (spans[0].quoted && cut > 0) {
                        --cut;  // the opening quote stays with its field
                    }
                    row.remove_prefix(cut);
                }
                line_ += row;
            }
            line_ += request_.lineEnding;
            if (!writer.AppendRow(line_)) {
                return Fail(writer.ErrorText());
            }
            // Progress here is the sum of all inputs' offsets. It is reported only every 4096
            // rows, and the memory limit is checked at the same interval.
            done_ = 0;
            for (size_t f = 0; f < n; ++f) {
                done_ += request_.files[f]->nextOffset;
            }
            if (turn % 4096 == 0) {
                control_.Progress(done_, total_);
                if (control_.MemoryExceeded()) {
                    outOfMemory_ = true;
                    return Fail(kCanceled);
                }
            }
        }
    }

    bool OutOfMemory() const { return outOfMemory_; }

private:
    // Records the text in the request and returns false, so callers can write "return Fail(...)".
    // Run later compares the text with kCanceled to tell cancelling from failing.
    bool Fail(std::string text)
    {
        request_.message = std::move(text);
        return false;
    }
    const std::string& LineEnding() const { return request_.lineEnding; }

    JoinFilesInfo& request_;
    const RunControl& control_;
    char quote_;
    TokenizerRule tokenizer_;
    std::vector<std::unique_ptr<platform::MappedFile>> maps_;
    int64_t total_ = 0;
    int64_t done_ = 0;
    std::string line_;
    bool outOfMemory_ = false;
};

// Puts "Join failed." in place of the output.
void WriteJoinFailed(const std::string& path, platform::ReplacingFileCalls* calls)
{
    // If opening, appending or committing fails, the replacement is discarded.
    platform::ReplacingFile file(4096, calls);
    if (!file.Open(path) || !file.Append(kJoinFailedText) || !file.Commit()) {
        file.Discard();
    }
}

RunResult Run(JoinFilesInfo& request, const RunControl& control)
{
    // The result fields are cleared first, so a failed run leaves no rows or index from an earlier
    // one.
    request.message.clear();
    request.resultRows = 0;
    request.resultIndex.clear();
    JoinFilesRun run(request, control);
    if (request.files.empty()) {
        return RunResult::Failed("No files to join.");
    }
    // Nothing is written while an input is the output: its bytes would be lost.
    for (const auto& file : request.files) {
        if (SameResultFile(file->path, request.targetPath)) {
            request.message = "The output file cannot be one of the files being joined: " + file->path;
            return RunResult::Failed(request.message);
        }
    }
    // The writer is created even when opening an input failed, so the failure path below can
    // always discard it.
    bool joined = run.Open();
    ResultRowsWriter writer(request.rule, control.fileCalls);
    if (joined && !writer.Open(request.targetPath)) {
        request.message = writer.ErrorText();
        joined = false;
    }
    if (joined) {
        if (request.mode == kJoinVertically) {
            joined = run.Vertically(writer);
        } else if (request.mode == kJoinHorizontally) {
            joined = run.Horizontally(writer);
        } else {
            request.message = "Choose how the files are joined.";
            joined = false;
        }
    }
    if (joined && !writer.Commit()) {
        request.message = writer.ErrorText();
        joined = false;
    }
    // Every failure ends the same way: the partial output is discarded and the target gets the
    // join-failed text. The status is cancelled only when the message is exactly kCanceled.
    if (!joined) {
        writer.Discard();
        WriteJoinFailed(request.targetPath, control.fileCalls);
        const bool cancelled = request.message == kCanceled;
        return {cancelled ? RunStatus::kCancelled : RunStatus::kFailed, request.message, run.OutOfMemory()};
    }
    // The CR LF default covers a join that wrote nothing, such as one whose inputs are all empty.
    if (request.lineEnding.empty()) {
        request.lineEnding = "\r\n";
    }
    request.resultRows = writer.Rows();
    // An output with no rows still reports one column.
    request.resultColumns = std::max(1, writer.WidestRow());
    request.resultIndex = writer.TakeIndex();
    control.Progress(request.totalBytes, request.totalBytes);
    return {};
}

}  // namespace

RunResult RunJoinFiles(JoinFilesInfo& request, const RunControl& control)
{
    try {
        return Run(request, control);
    } catch (const std::bad_alloc&) {
        request.message = "Out of memory.";
        WriteJoinFailed(request.targetPath, control.fileCalls);
        return {RunStatus::kFailed, request.message, true};
    } catch (const std::exception& e) {
        request.message = e.what();
        return RunResult::Failed(request.message);
    }
}

// Tells whether a horizontal join ended before using all rows of every input.
bool JoinLeftRowsOut(const JoinFilesInfo& request)
{
    if (request.mode != kJoinHorizontally) {
        return false;  // a vertical join reads every input to its end
    }
    // rowUnfinished means an input after the first ran out while a row was being built, so rows of
    // the earlier inputs in that row were dropped.
    if (request.rowUnfinished) {
        return true;
    }
    return std::any_of(request.files.begin(), request.files.end(),
                       [](const auto& file) { return file->nextOffset < file->size; });
}

// Decides whether two inputs can be joined under one rule. horizontalOnly is set when they fit
// only side by side.
bool HaveSameParsingRule(const JoinRuleInput& a, const JoinRuleInput& b, bool* horizontalOnly)
{
    if (horizontalOnly != nullptr) {
        *horizontalOnly = false;
    }
    if (a.rule.type != b.rule.type) {
        return false;
    }
    // Delimited inputs must agree on the separator, on how consecutive separators are treated, and
    // on the qualifier.
    if (Separated(a.rule.type)) {
        return a.rule.GetSeparator() == b.rule.GetSeparator() && a.rule.consecutive == b.rule.consecutive &&
               a.rule.qualifier == b.rule.qualifier;
    }
    // Fixed-width inputs with the same columns and widths fit either way. Otherwise an equal row
    // count still lets them stand side by side.
    if (a.rule.type == kRuleFixedWidths) {
        if (a.columns == b.columns && a.rule.delimiter == b.rule.delimiter) {
            return true;
        }
        if (a.rows == b.rows) {
            if (horizontalOnly != nullptr) {
                *horizontalOnly = true;
            }
            return true;
        }
        return false;
    }
    // Rule types not handled above match whenever their types are equal.
    return true;
}

CParsingRule JoinedRule(const std::vector<JoinRuleInput>& inputs, int32_t mode)
{
    if (inputs.empty()) {
        return {};
    }
    CParsingRule rule = inputs.front().rule;
    // A vertical join, and a join of any rule other than fixed widths, keeps the first input's
    // rule as it is.
    if (mode != kJoinHorizontally || rule.type != kRuleFixedWidths) {
        return rule;
    }
    // Side by side, the widths follow one another, so inputs with widths "3,5" and "4" give an
    // output rule with widths "3,5,4".
    std::string widths = rule.delimiter;
    for (size_t i = 1; i < inputs.size(); ++i) {
        widths += "," + inputs[i].rule.delimiter;
    }
    return CParsingRule(true, kTypeNameFixedWidths, widths, rule.fileMask, 0, kNoQualifier, 0, 0);
}
