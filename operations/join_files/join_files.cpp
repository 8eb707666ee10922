#include "operations/join_files/join_files.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>

#include "engine/common/crc32c.h"
#include "engine/common/run_pool.h"
#include "engine/common/string_utils.h"
#include "engine/document/operation_results.h"
#include "engine/document/thrown_failure.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/reading/data_file.h"
#include "engine/reading/plain_file_reader.h"
#include "engine/reading/row_run_measure.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/tokenizer.h"
#include "engine/writing/result_writer.h"
#include "platform/replacing_file.h"

namespace {

constexpr const char* kCanceled = kJoinCanceledText;
// A UTF-8 byte-order mark: it marks where a file starts and belongs to none of its rows.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool Separated(int32_t type)
{
    return type == kRuleCharDelimited || type == kRuleTextDelimited;
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The input's file name as the first cell of a row: quoted when it holds the separator, a line break
// or the qualifier.
std::string NameCell(const std::string& path, const CParsingRule& rule)
{
    std::string name = FileNameOf(path);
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
    JoinFilesRun(JoinFilesInfo& request, PlainFileReader& first, OperationContext& context)
        : request_(request), context_(context), quote_(RowQuoteChar(QuoteCharOf(request.rule))),
          tokenizer_(MakeTokenizerRule(request.rule))
    {
        // The first input is read through the source the run was given, the others through sources
        // made like it.
        inputs_.push_back(&first);
        for (size_t i = 1; i < request.files.size(); ++i) {
            owned_.push_back(
                std::make_unique<PlainFileReader>(request.files[i]->path, request.rule, first.BlockBytes()));
            inputs_.push_back(owned_.back().get());
        }
    }

    bool Open()
    {
        for (size_t i = 0; i < request_.files.size(); ++i) {
            PlainFileReader& input = *inputs_[i];
            const std::string& path = request_.files[i]->path;
            input.SetReplacement(request_.replacement);
            if (!input.Open() || input.Size() < 0) {
                return Fail(FormatStd("Unable to open: %s", path.c_str()));
            }
            request_.files[i]->nextOffset = 0;
            total_ += input.Size();
        }
        request_.totalBytes = total_;
        return true;
    }

    bool Vertically(ResultWriter& writer)
    {
        request_.lineEnding.clear();
        bridge_.clear();
        bridgeOpenQuote_ = false;
        bridgeCr_ = false;
        for (size_t i = 0; i < request_.files.size(); ++i) {
            PlainFileReader& input = *inputs_[i];
            const std::string& path = request_.files[i]->path;
            // The input's own line ending ends its last row when that has none; the first input's is the
            // output's. Only the bytes up to the first row end are looked at.
            inputEnding_ = "\r\n";
            if (!TakeMark(input, path, i == 0 ? &writer : nullptr)) {
                return false;
            }
            if (!FirstRowEnd(input)) {
                return Fail(FormatStd("Unable to open: %s", path.c_str()));
            }
            if (!input.Window().empty()) {
                const std::string_view bytes = input.Window();
                inputEnding_ = DetectLineEnding(bytes.data(), bytes.data() + bytes.size(), quote_);
                if (request_.lineEnding.empty()) {
                    request_.lineEnding = inputEnding_;
                }
            }
            if (request_.skipLeading > 0 && !(i == 0 && request_.keepFirstLeading) && !SkipLeadingRows(input, path)) {
                return false;
            }
            const bool named = request_.addFileName && Separated(request_.rule.type);
            const bool joined = named ? NamedRows(writer, input, path,
                                                  NameCell(path, request_.rule) + request_.rule.GetSeparator())
                                      : CopiedRows(writer, input, path);
            input.Close();
            if (!joined) {
                return false;
            }
        }
        return FlushBridge(writer);
    }

    bool Horizontally(ResultWriter& writer)
    {
        request_.rowUnfinished = false;
        const size_t n = inputs_.size();
        for (size_t f = 0; f < n; ++f) {
            if (!TakeMark(*inputs_[f], request_.files[f]->path, f == 0 ? &writer : nullptr)) {
                return false;
            }
        }
        PlainFileReader& last = *inputs_.back();
        if (!FirstRowEnd(last)) {
            return Fail(FormatStd("Unable to open: %s", request_.files.back()->path.c_str()));
        }
        const std::string_view lastBytes = last.Window();
        request_.lineEnding = lastBytes.empty()
                                  ? std::string("\r\n")
                                  : DetectLineEnding(lastBytes.data(), lastBytes.data() + lastBytes.size(), quote_);
        std::string separator;
        if (request_.rule.type == kRuleCharDelimited) {
            separator = request_.rule.GetSeparator().substr(0, 1);
        } else if (request_.rule.type == kRuleTextDelimited) {
            separator = request_.rule.GetSeparator();
        }
        std::vector<CellSpan> spans;
        for (int64_t turn = 1;; ++turn) {
            if (context_.StopRequested()) {
                return Fail(kCanceled);
            }
            line_.clear();
            for (size_t f = 0; f < n; ++f) {
                const Took took = AppendInputRow(f, turn, separator, spans);
                if (took != Took::kRow) {
                    // The first input to run out ends the join; the row begun is dropped.
                    return took == Took::kEnd;
                }
            }
            if (!writer.AppendRow(line_, ending_)) {
                return Fail(writer.ErrorText());
            }
            done_ = 0;
            for (size_t f = 0; f < n; ++f) {
                done_ += request_.files[f]->nextOffset;
            }
            if (turn % 4096 == 0) {
                Progress(writer);
                if (MemoryExceeded()) {
                    outOfMemory_ = true;
                    return Fail(kCanceled);
                }
            }
        }
    }

    // What appending one input's row to the output row gave.
    enum class Took { kRow, kEnd, kFailed };

    // Appends the next row of input `f` to the output row (`turn` its number): after the separator,
    // with the leading columns cut as asked, an empty row filling its input's columns, and the last
    // input's line end. kEnd when the input has run out, kFailed with the failure set.
    Took AppendInputRow(size_t f, int64_t turn, const std::string& separator, std::vector<CellSpan>& spans)
    {
        const size_t n = inputs_.size();
        CFileToJoinInfo& input = *request_.files[f];
        if (!inputs_[f]->NextRow(view_)) {
            if (inputs_[f]->Last() != PlainFileReader::Status::kEnd) {
                ReadFailed(*inputs_[f], input.path);
                return Took::kFailed;
            }
            request_.rowUnfinished = f > 0;
            return Took::kEnd;
        }
        input.nextOffset = view_.fileOffset + static_cast<int64_t>(view_.raw.size());
        const int length = view_.lineEndLength;
        if (f > 0) {
            line_ += separator;
        }
        std::string_view row = view_.Bytes();
        const bool cutLeading = request_.skipLeading > 0 && !(f == 0 && request_.keepFirstLeading);
        if (row.empty() && f + 1 < n && !separator.empty()) {
            // An empty row still fills its input's columns, so that the cells of the inputs after it stay
            // under their own columns.
            int32_t k = 0;
            if (!EmptyRowSeparators(f, cutLeading, k)) {
                return Took::kFailed;
            }
            for (; k > 0; --k) {
                line_ += separator;
            }
        }
        if (cutLeading && !row.empty() && !CutLeadingColumns(row, input, turn, spans)) {
            return Took::kFailed;
        }
        // Each input's row keeps its own cells: one that ends inside a quote (an input's last row) or that
        // the cut left with a line break outside quotes is closed or rebuilt first.
        const size_t pieceStart = line_.size();
        line_ += row;
        KeepOneRow(line_, pieceStart, tokenizer_);
        if (f + 1 == n) {
            // The output row ends as the last input's row does; one without a line end takes the input's
            // first.
            ending_.assign(length > 0 ? view_.raw.substr(view_.raw.size() - static_cast<size_t>(length))
                                      : std::string_view(request_.lineEnding));
        }
        return Took::kRow;
    }

    // Cuts the leading columns the request skips off `row` (the opening quote of the first kept field
    // stays with it). False, the failure set, when the row has no column after them.
    bool CutLeadingColumns(std::string_view& row, const CFileToJoinInfo& input, int64_t turn,
                           std::vector<CellSpan>& spans)
    {
        const int32_t column = request_.skipLeading + 1;
        const int32_t met = TokenizeRowSpans(row.data(), row.data() + row.size(), column, column, tokenizer_, spans);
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
        return true;
    }

    bool OutOfMemory() const { return outOfMemory_; }

private:
    // Separators that stand for an empty row of input `f` in `count`: its column count, less the leading
    // columns cut from its rows, less one. Measured once per input, when it first has one, over the
    // whole input read again through a source of its own. False (the join failed) on a read error.
    bool EmptyRowSeparators(size_t f, bool cut, int32_t& count)
    {
        if (inputColumns_.size() <= f) {
            inputColumns_.resize(f + 1, 0);
        }
        if (inputColumns_[f] == 0) {
            const std::string& path = request_.files[f]->path;
            PlainFileReader whole(path, request_.rule, inputs_[f]->BlockBytes());
            whole.SetReplacement(request_.replacement);
            if (!whole.Open()) {
                return Fail(FormatStd("Unable to open: %s", path.c_str()));
            }
            int32_t widest = 0;
            for (;;) {
                const std::string_view bytes = whole.Window();
                if (bytes.empty() && whole.WindowAtEnd()) {
                    break;
                }
                const RowRun run = bytes.empty() ? RowRun()
                                                 : MeasureRowRun(bytes.data(), bytes.size(), bytes.size(), quote_,
                                                                 tokenizer_, !whole.WindowAtEnd());
                if (run.rows == 0) {
                    if (!More(whole, path)) {
                        return false;
                    }
                    continue;
                }
                widest = std::max(widest, run.widestRow);
                whole.Consume(run.length);
            }
            inputColumns_[f] = widest;
        }
        const int32_t columns = inputColumns_[f] - (cut ? request_.skipLeading : 0);
        count = std::max(columns, 1) - 1;
        return true;
    }

    // Takes a UTF-8 mark off the start of an input, so that no row of the output holds it: the first
    // input's starts the output, before its first row (`output`), the others' are left out. Reads on until
    // the window holds the input's first bytes. False (the join failed) on a read or a write error.
    bool TakeMark(PlainFileReader& input, const std::string& path, ResultWriter* output)
    {
        while (input.Window().size() < kUtf8Mark.size() && !input.WindowAtEnd()) {
            if (!More(input, path)) {
                return false;
            }
        }
        if (!input.Window().starts_with(kUtf8Mark)) {
            return true;
        }
        input.Consume(kUtf8Mark.size());
        done_ += static_cast<int64_t>(kUtf8Mark.size());
        return output == nullptr || output->AppendUnindexed(kUtf8Mark) || Fail(output->ErrorText());
    }

    // Reads an input on until its window holds its first row end with the byte after it, or all of it.
    bool FirstRowEnd(PlainFileReader& input) const
    {
        for (;;) {
            const std::string_view bytes = input.Window();
            const char* const end = bytes.data() + bytes.size();
            const char* const rowEnd = bytes.empty() ? end : FindRowEnd(bytes.data(), end, quote_);
            if (input.WindowAtEnd() || end - rowEnd >= 2) {
                return true;
            }
            if (!input.ReadMore()) {
                return false;
            }
        }
    }

    // The memory watch: true once the process went over its limit (the run then stops as cancelled with
    // the memory message).
    bool MemoryExceeded()
    {
        if (context_.CheckMemoryLimit() || context_.OutOfMemory()) {
            outOfMemory_ = true;
            return true;
        }
        return false;
    }

    // Reports the input bytes done, with the output's size so far in the request.
    void Progress(const ResultWriter& writer)
    {
        request_.outputBytes.store(writer.BytesWritten());
        context_.ReportProgress(done_, total_);
    }

    // Reads more of an input; false (the join failed) on a read error.
    bool More(PlainFileReader& input, const std::string& path) { return input.ReadMore() || ReadFailed(input, path); }
    // Fails the join on a read error of the input at `path`.
    bool ReadFailed(const PlainFileReader& input, const std::string& path)
    {
        return Fail(FormatStd("Unable to read: %s\n%s", path.c_str(), input.ErrorText().c_str()));
    }

    bool SkipLeadingRows(PlainFileReader& input, const std::string& path)
    {
        for (int32_t left = request_.skipLeading; left > 0;) {
            const std::string_view bytes = input.Window();
            if (bytes.empty() && input.WindowAtEnd()) {
                break;
            }
            const RowRun row = MeasureRowRun(bytes.data(), bytes.size(), 0, quote_, tokenizer_, !input.WindowAtEnd());
            if (row.rows == 0) {
                if (!More(input, path)) {
                    return false;
                }
                continue;
            }
            input.Consume(row.length);
            done_ += static_cast<int64_t>(row.length);
            --left;
        }
        return true;
    }

    // The run of whole rows an input's window starts with, measured (reading on while the window holds
    // no whole row), or the input's end.
    struct CopyStep {
        RowRun run;
        std::string_view bytes;  // the window measured
        int64_t offset = 0;      // its file offset
        bool atEnd = false;      // the window runs to the input's end
        bool done = false;       // nothing is left of the input
        bool readFailed = false;
        bool stopped = false;
        uint32_t check = 0;  // the CRC-32C of the run's bytes, taken while they are still in the window
    };

    // Touches `input`, this run's rule and the measuring pool only, so that it can run on the read-ahead
    // pool while the worker writes.
    CopyStep MeasureNext(PlainFileReader& input)
    {
        for (;;) {
            CopyStep step;
            step.bytes = input.Window();
            step.atEnd = input.WindowAtEnd();
            step.offset = input.WindowOffset();
            if (step.bytes.empty() && step.atEnd) {
                step.done = true;
                return step;
            }
            if (!step.bytes.empty()) {
                // Several pieces a thread, so that a thread the system runs late holds up little.
                step.run = MeasureRowRunInPieces(step.bytes.data(), step.bytes.size(), quote_, tokenizer_, !step.atEnd,
                                                 *measurePool_, 4 * static_cast<size_t>(measurePool_->Threads()),
                                                 step.stopped);
                if (step.stopped) {
                    return step;
                }
            }
            if (step.run.rows > 0) {
                step.check = Crc32c(step.bytes.data(), step.run.length);
                return step;
            }
            // The window ends inside its first row.
            step.stopped = context_.StopRequested();
            step.readFailed = !step.stopped && !input.ReadMore();
            if (step.stopped || step.readFailed) {
                return step;
            }
        }
    }

    // One input's rows copied as they stand, in runs of whole rows measured for the index and written as
    // blocks. Its last row gets a line end when it has none, so the next input starts a row of its own.
    // A last row that may still grow with the next input's bytes as a reader of the output sees them
    // (it ends in a lone CR that a leading LF would join, or inside an unclosed quote) waits in the
    // bridge, so that every index entry holds exactly the rows a reader finds.
    // A run the writer copies from the input's file needs its bytes no more once measured: with helpers,
    // the next window is read and measured on the pool while the run is written.
    bool CopiedRows(ResultWriter& writer, PlainFileReader& input, const std::string& path)
    {
        if ((bridgeCr_ || bridgeOpenQuote_) && !ExtendBridge(input, path)) {
            return false;
        }
        if (!bridgeCr_ && !bridgeOpenQuote_ && !FlushBridge(writer)) {
            return false;
        }
        if (!pool_) {
            // One window is read ahead at a time by one helper beside the worker; a few more measure it in
            // pieces with that helper. That keeps up with the kernel's copy of the window before; more
            // threads only add ones to wait for when the machine is busy.
            constexpr int32_t kMeasureThreads = 3;
            pool_.emplace(std::min(context_.Threads(), 2), context_.StopToken());
            measurePool_.emplace(std::clamp(context_.Threads() - 1, 1, kMeasureThreads), context_.StopToken());
        }
        OrderedUnits<CopyStep> ahead(*pool_);
        CopyStep step = MeasureNext(input);
        for (;;) {
            if (context_.StopRequested() || step.stopped) {
                return Fail(kCanceled);
            }
            if (step.readFailed) {
                return ReadFailed(input, path);
            }
            if (step.done) {
                return true;
            }
            const RowRun& run = step.run;
            const bool whole = run.end == RowRunEnd::kMore || run.end == RowRunEnd::kRowEnd ||
                               (run.end == RowRunEnd::kLineEnd && !run.crAtEnd);
            bool measuredAhead = false;
            if (whole) {
                // Rows read as they are stored go out as a copy of their range of the input.
                const std::string_view rows = step.bytes.substr(0, run.length);
                const bool stored = input.ServedAsStored(step.offset, static_cast<int64_t>(run.length));
                measuredAhead = stored && !pool_->Inline() && !writer.StoredRowsReadBytes(run.length, &run.lineEnds);
                if (measuredAhead) {
                    ahead.Submit([this, &input, length = run.length] {
                        input.Consume(length);
                        return MeasureNext(input);
                    });
                }
                const bool written = stored ? writer.AppendStoredRows(rows, input, step.offset, run.rows, run.widestRow,
                                                                      run.uniform, &run.lineEnds, step.check)
                                            : writer.AppendMeasuredRows(rows, run.rows, run.widestRow, run.uniform,
                                                                        &run.lineEnds);
                if (!written) {
                    return Fail(writer.ErrorText());
                }
            } else if (!LastRun(writer, step.bytes.data(), step.bytes.data() + step.bytes.size(), run)) {
                return false;
            }
            if (!measuredAhead) {
                input.Consume(run.length);
            }
            done_ += static_cast<int64_t>(run.length);
            Progress(writer);
            if (MemoryExceeded()) {
                return Fail(kCanceled);
            }
            if (!measuredAhead) {
                step = MeasureNext(input);
                continue;
            }
            std::optional<CopyStep> next = ahead.Take();
            if (!next) {
                return Fail(kCanceled);
            }
            step = *next;
        }
    }

    // The run that ends an input with a row that is not complete as it stands.
    bool LastRun(ResultWriter& writer, const char* p, const char* end, const RowRun& run)
    {
        if (run.lastRowStart > 0) {
            const RowRun head = MeasureRowRun(p, run.lastRowStart, run.lastRowStart, quote_, tokenizer_);
            if (!writer.AppendMeasuredRows(std::string_view(p, head.length), head.rows, head.widestRow, head.uniform)) {
                return Fail(writer.ErrorText());
            }
        }
        const std::string_view last(p + run.lastRowStart, static_cast<size_t>(end - p) - run.lastRowStart);
        if (run.end == RowRunEnd::kNoLineEnd) {
            // The input's last row keeps its own cells: one that ends inside a quote is closed or rebuilt
            // (AppendRowEnd), never continued by the next input's rows.
            if (!writer.AppendRow(last, inputEnding_)) {
                return Fail(writer.ErrorText());
            }
            return true;
        }
        bridge_.assign(last);
        if (run.end == RowRunEnd::kNoLineEnd) {
            bridge_ += inputEnding_;
        }
        bridgeOpenQuote_ = run.openQuote;
        bridgeCr_ = run.crAtEnd;
        return true;
    }

    // Adds to the bridge the bytes of the next input that a reader takes as part of its last row, and
    // consumes them.
    bool ExtendBridge(PlainFileReader& input, const std::string& path)
    {
        bool inQuotes = bridgeOpenQuote_;
        for (;;) {
            const std::string_view bytes = input.Window();
            if (bytes.empty()) {
                if (input.WindowAtEnd()) {
                    return true;  // nothing here: the next input may still continue the row
                }
                if (!More(input, path)) {
                    return false;
                }
                continue;
            }
            const char* const begin = bytes.data();
            const char* const end = begin + bytes.size();
            if (bridgeCr_) {
                // A leading LF makes CR LF of the lone CR before it.
                const char* const stop = *begin == '\n' ? begin + 1 : begin;
                TakeIntoBridge(input, begin, stop);
                bridgeCr_ = false;
                return true;
            }
            const char* const rowEnd = ScanToRowEnd(begin, end, quote_, inQuotes);
            if (rowEnd == end) {
                TakeIntoBridge(input, begin, end);
                if (!input.WindowAtEnd()) {
                    if (!More(input, path)) {
                        return false;
                    }
                    continue;
                }
                // The input ends inside the row; it gets a line end as any input's last row does.
                if (end[-1] != '\n' && end[-1] != '\r') {
                    bridge_ += inputEnding_;
                }
                bridgeOpenQuote_ = inQuotes;
                return true;
            }
            int length = 0;
            LineEndAt(rowEnd, end, length);
            const char* const stop = rowEnd + length;
            TakeIntoBridge(input, begin, stop);
            bridgeOpenQuote_ = false;
            bridgeCr_ = length == 1 && *rowEnd == '\r' && stop == end;
            if (!bridgeCr_) {
                return true;
            }
        }
    }

    void TakeIntoBridge(PlainFileReader& input, const char* begin, const char* stop)
    {
        bridge_.append(begin, stop);
        input.Consume(static_cast<size_t>(stop - begin));
        done_ += stop - begin;
    }

    bool FlushBridge(ResultWriter& writer)
    {
        if (bridge_.empty()) {
            return true;
        }
        const RowRun run = MeasureRowRun(bridge_.data(), bridge_.size(), bridge_.size(), quote_, tokenizer_);
        const bool written = writer.AppendMeasuredRows(bridge_, run.rows, run.widestRow, run.uniform);
        bridge_.clear();
        bridgeOpenQuote_ = false;
        bridgeCr_ = false;
        return written || Fail(writer.ErrorText());
    }

    // One input's rows, each after the input's file name as a first cell.
    bool NamedRows(ResultWriter& writer, PlainFileReader& input, const std::string& path, const std::string& prefix)
    {
        for (;;) {
            if (context_.StopRequested()) {
                return Fail(kCanceled);
            }
            const std::string_view bytes = input.Window();
            const bool last = input.WindowAtEnd();
            if (bytes.empty() && last) {
                return true;
            }
            const char* const end = bytes.data() + bytes.size();
            size_t used = 0;
            bool written = true;
            row_blocks::ForEachRow(bytes.data(), bytes.size(), quote_, 0, [&](const row_blocks::Row& row) {
                if (!last && (row.lineEnd == 0 || (row.lineEnd == 1 && *row.end == '\r' && row.end + 1 == end))) {
                    return false;  // the row may go on in the bytes not read yet
                }
                line_.assign(prefix);
                line_.append(row.start, row.end + row.lineEnd);
                // Only a last row without line end can end inside an unclosed quote.
                const bool unended = row.lineEnd == 0;
                written = writer.AppendRow(line_, unended ? std::string_view(inputEnding_) : std::string_view(), 0,
                                           unended);
                used = static_cast<size_t>(row.end + row.lineEnd - bytes.data());
                return written;
            });
            if (!written) {
                return Fail(writer.ErrorText());
            }
            if (used == 0 && !More(input, path)) {
                return false;
            }
            input.Consume(used);
            done_ += static_cast<int64_t>(used);
            Progress(writer);
            if (MemoryExceeded()) {
                return Fail(kCanceled);
            }
        }
    }

    bool Fail(std::string text)
    {
        request_.message = std::move(text);
        return false;
    }

    JoinFilesInfo& request_;
    OperationContext& context_;
    char quote_;
    TokenizerRule tokenizer_;
    std::vector<PlainFileReader*> inputs_;                 // in join order
    std::vector<std::unique_ptr<PlainFileReader>> owned_;  // the inputs after the first
    RowView view_;                                         // horizontal: the row taken from an input
    std::vector<int32_t> inputColumns_;                    // horizontal: each input's widest row, 0 until measured
    int64_t total_ = 0;
    int64_t done_ = 0;
    std::string line_;
    std::string inputEnding_;  // vertical: the line ending of the input being read
    bool outOfMemory_ = false;
    // Reads and measures ahead of the writes of a vertical join (see CopiedRows).
    std::optional<RunPool> pool_;
    std::optional<RunPool> measurePool_;  // measures a window in pieces (see MeasureNext)
    // The last row of an input that the next input's first bytes may continue (see CopiedRows).
    std::string ending_;  // the line end of the output row under construction
    std::string bridge_;
    bool bridgeOpenQuote_ = false;
    bool bridgeCr_ = false;
};

Outcome Run(JoinFilesInfo& request, PlainFileReader& rows, OperationContext& context)
{
    request.message.clear();
    request.resultRows = 0;
    request.resultIndex.clear();
    request.resultLineEnds = {};
    if (request.files.empty()) {
        return Outcome::Failed("No files to join.");
    }
    // Nothing is written while an input is the output: its bytes would be lost.
    for (const auto& file : request.files) {
        if (SameResultFile(file->path, request.targetPath)) {
            request.message = "The output file cannot be one of the files being joined: " + file->path;
            return Outcome::Failed(request.message);
        }
    }
    JoinFilesRun run(request, rows, context);
    ReadSources read;
    for (const auto& file : request.files) {
        read.Add(file->path);
    }
    bool joined = run.Open();
    ResultWriter writer(request.rule, context.FileCalls());
    // The rows keep their inputs' line ends, so the output's kinds are counted, not assumed.
    writer.CountLineEnds();
    if (joined && !writer.Open(request.targetPath)) {
        request.message = writer.ErrorText();
        joined = false;
    }
    writer.ReadFrom(read);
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
    if (!joined) {
        writer.Discard();
        WriteJoinFailed(request.targetPath, context.FileCalls());
        std::string text = run.OutOfMemory() ? std::string(kMemoryLimitMessage) : request.message;
        return request.message == kCanceled ? Outcome::Cancelled(std::move(text)) : Outcome::Failed(std::move(text));
    }
    if (request.lineEnding.empty()) {
        request.lineEnding = "\r\n";
    }
    request.outputBytes.store(writer.BytesWritten());
    request.resultRows = writer.Rows();
    request.resultColumns = std::max(1, writer.WidestRow());
    request.resultIndex = writer.TakeIndex();
    request.resultLineEnds = writer.LineEnds();
    context.ReportProgress(request.totalBytes, request.totalBytes);
    return Outcome::Completed();
}

}  // namespace

void WriteJoinFailed(const std::string& path, platform::ReplacingFileCalls* calls)
{
    platform::ReplacingFile file(4096, calls);
    if (!file.Open(path) || !file.Append(kJoinFailedText) || !file.Commit()) {
        file.Discard();
    }
}

std::unique_ptr<PlainFileReader> MakeJoinFilesSource(const JoinFilesInfo& request, size_t readBlockBytes)
{
    return std::make_unique<PlainFileReader>(request.files.empty() ? std::string() : request.files.front()->path,
                                             request.rule, readBlockBytes);
}

Outcome JoinFilesRun(JoinFilesInfo& request, PlainFileReader& rows, OperationContext& context)
{
    Thrown thrown = Thrown::kNothing;
    Outcome outcome = RunCatching([&] { return Run(request, rows, context); }, {kMemoryLimitMessage}, &thrown);
    if (thrown == Thrown::kMemory) {
        request.message = "Out of memory.";
        WriteJoinFailed(request.targetPath, context.FileCalls());
    } else if (thrown == Thrown::kOther) {
        request.message = outcome.text;
    }
    return outcome;
}

bool JoinLeftRowsOut(const JoinFilesInfo& request)
{
    if (request.mode != kJoinHorizontally) {
        return false;  // a vertical join reads every input to its end
    }
    if (request.rowUnfinished) {
        return true;
    }
    return std::any_of(request.files.begin(), request.files.end(),
                       [](const auto& file) { return file->nextOffset < file->size; });
}

bool HaveSameParsingRule(const JoinRuleInput& a, const JoinRuleInput& b, bool* horizontalOnly)
{
    if (horizontalOnly != nullptr) {
        *horizontalOnly = false;
    }
    if (a.rule.type != b.rule.type) {
        return false;
    }
    if (Separated(a.rule.type)) {
        return a.rule.GetSeparator() == b.rule.GetSeparator() && a.rule.consecutive == b.rule.consecutive &&
               a.rule.qualifier == b.rule.qualifier;
    }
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
    return true;
}

CParsingRule JoinedRule(const std::vector<JoinRuleInput>& inputs, int32_t mode)
{
    if (inputs.empty()) {
        return {};
    }
    CParsingRule rule = inputs.front().rule;
    if (mode != kJoinHorizontally || rule.type != kRuleFixedWidths) {
        return rule;
    }
    std::string widths = rule.delimiter;
    for (size_t i = 1; i < inputs.size(); ++i) {
        widths += "," + inputs[i].rule.delimiter;
    }
    return CParsingRule(true, kTypeNameFixedWidths, widths, rule.fileMask, 0, kNoQualifier, 0, 0);
}
