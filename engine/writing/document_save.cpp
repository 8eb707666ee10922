// Save and Save As: rows composed through the output writer, written through a replacing file with the
// new row index built along, and the document taking the written file afterwards.
#include "engine/writing/document_save.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "engine/common/run_pool.h"
#include "engine/common/spare_shelf.h"
#include "engine/common/string_utils.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/reading/data_file.h"
#include "engine/reading/row_source.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/stored_rows.h"
#include "engine/writing/adopt_written_file.h"
#include "engine/writing/output_row.h"
#include "engine/writing/result_writer.h"
#include "engine/writing/save_block_copy.h"
#include "engine/writing/save_segment_patch.h"
#include "platform/file.h"
#include "platform/ids.h"
#include "platform/message_box.h"

namespace {

constexpr size_t kCopyChunk = size_t{1} << 20;
// The written file's index: a segment closes once it holds this many bytes.
constexpr size_t kSaveSegmentBytes = size_t{1} << 21;
// Rows a save rebuilding under a rule without a qualifier looks at on its own thread before it starts a
// pool to find whether any cell needs one.
constexpr int32_t kHeadRows = 4096;

// The file columns a row is split for and whether every row must be rebuilt (columns moved or inserted,
// case transformations).
void FileColumnsOf(const EditOverlay& overlay, int32_t columnCount, IntRangeList& columns, bool& rebuild)
{
    const EditOverlay::Reader edits = overlay.Read();
    columns.clear();
    if (!edits.Map().active) {
        columns.push_back({1, columnCount});
        rebuild = !edits.CaseColumns().Empty();
        return;
    }
    std::vector<int32_t> fileColumns;
    rebuild = !edits.CaseColumns().Empty();
    for (int32_t c = 1; c <= columnCount; ++c) {
        const int32_t id = edits.ColumnIdentity(c);
        if (id != c) {
            rebuild = true;
        }
        if (id > 0) {
            fileColumns.push_back(id);
        }
    }
    // Columns no longer stand as in the file once the map is not the identity it was made over: a column
    // deleted at the end leaves every other identity in its place.
    if (static_cast<int64_t>(edits.Map().columnMap.size()) != int64_t{edits.Map().savedColumnCount} + 1) {
        rebuild = true;
    }
    std::sort(fileColumns.begin(), fileColumns.end());
    for (const int32_t c : fileColumns) {
        if (!columns.empty() && columns.back().last + 1 == c) {
            columns.back().last = c;
        } else {
            columns.push_back({c, c});
        }
    }
}

}  // namespace

SaveRequest MakeSaveRequest(CVantrelDoc& doc, const std::string& target, const CParsingRule* newRule)
{
    SaveRequest request;
    request.document = FactsOf(doc);
    request.targetPath = target;
    request.targetDiffers = target != doc.GetPathName();
    request.lineEnding = doc.lineEnding;
    if (newRule != nullptr) {
        request.newRule = *newRule;
        request.newRule.enabled = true;
    } else {
        request.newRule.enabled = false;
    }
    request.sourcePath = doc.mainFile.IsOpen() ? doc.mainFile.Path() : doc.GetPathName();
    if (doc.context.identityKnown) {
        request.sourceIdentity = doc.context.Identity();
        request.checkSource = true;
    }
    const DocumentIndex::SnapshotPtr& index = request.document.index;
    request.topBytes = index->segments.empty() ? 0 : index->segments.front().offset;
    request.trailingBytes = index->trailingBytes;
    request.rowCount = index->rowCount;
    request.columnCount = index->columnCount;
    return request;
}

std::unique_ptr<CParsingRule> ChooseOutputRule(const SaveRequest& request)
{
    if (request.newRule.enabled) {
        return std::make_unique<CParsingRule>(request.newRule);
    }
    const DocumentFacts& doc = request.document;
    if (doc.overlay != nullptr && EditsNeedAddedQualifier(doc.rule, *doc.overlay)) {
        auto rule = std::make_unique<CParsingRule>(doc.rule);
        rule->qualifier = "\"";
        return rule;
    }
    return nullptr;
}

namespace {

// A run of grid rows composed on the pool: their bytes, where each row ends in them, and what was met.
struct ComposedRows {
    std::string bytes;
    std::vector<size_t> rowEnds;
    // The rows as a reader of the written file finds them, measured on the pool (asRead valid when
    // `measured`), so that the worker only writes the bytes.
    std::vector<MeasuredRow> asRead;
    bool measured = false;
    bool quoteAdded = false;
    bool complete = true;                                // false: the pool stopped before the last row
    RowSource::Status failure = RowSource::Status::kOk;  // a read that failed ends the unit
};

// What one composing thread keeps from unit to unit: its reader of the rows and its scratch.
struct RowComposer {
    StoredRows* rows = nullptr;
    std::unique_ptr<StoredRows> own;
    OutputRowScratch scratch;
    RowView view;
};

// What the worker does with the rows of a unit, taken in order.
enum class UnitTaken { kMore, kEnough, kFailed };

// One save as it runs, in the order of its steps: the qualifier decided before the first byte, the
// target opened with the bytes before the first row, the rows (whole segments as blocks, segments with
// edited rows patched, anything else row by row), the bytes after the last row, and the commit. A step
// that ends the run returns false with the run's outcome set.
class SavePass {
public:
    // `request.document` names the document's overlay and index.
    SavePass(const SaveRequest& request, RowSource& rows, OperationContext& context)
        : request_(request), doc_(request.document), grid_(GridOf(doc_)), rows_(rows.ReadView()), context_(context),
          sourceQuote_(QuoteCharOf(doc_.rule)), patcher_(MakeTokenizerRule(doc_.rule), request.lineEnding),
          outputRule_(ChooseOutputRule(request)), report_(std::make_unique<SaveReport>())
    {
        report_->targetPath = request.targetPath;
        report_->targetDiffers = request.targetDiffers;
        FileColumnsOf(*doc_.overlay, request.columnCount, fileColumns_, rebuild_);
        {
            const EditOverlay::Reader edits = doc_.overlay->Read();
            mapActive_ = edits.Map().active;
            if (mapActive_) {
                rowMap_ = edits.Map().rowMap;
            }
        }
        const SegmentList& indexed = doc_.index->segments;
        const size_t segments = std::max<size_t>(1, indexed.size());
        int64_t indexedBytes = 0;
        for (const CSegmentOffset& segment : indexed) {
            indexedBytes += std::max(0, segment.byteLength);
        }
        bytesPerRow_ = indexedBytes / std::max(1, request.rowCount) + 8;
        unitRows_ = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{request.rowCount} / static_cast<int64_t>(segments), 1024, 1 << 20));
    }

    Outcome Run()
    {
        if (!DecideQualifier() || !OpenTarget() || !WriteRows() || !WriteTrailingBytes() || !Commit()) {
            return std::move(outcome_);
        }
        return Outcome::Completed(std::move(report_));
    }

private:
    bool Cancel()
    {
        outcome_ = Outcome::Cancelled({}, std::move(report_));
        return false;
    }
    bool Fail(std::string text)
    {
        outcome_ = Outcome::Failed(std::move(text), std::move(report_));
        return false;
    }
    bool ReadFailed(RowSource::Status status)
    {
        return Fail(status == RowSource::Status::kIndexMismatch
                        ? "The file does not hold the rows its index says; it was changed by another program."
                        : "The file could not be read.");
    }

    // A composer for a unit: the one reading through the caller's reader when the units run on the worker
    // itself, else one of the pool's own (each with its own file handle).
    std::unique_ptr<RowComposer> MakeComposer(bool onWorker)
    {
        auto composer = std::make_unique<RowComposer>();
        if (onWorker) {
            composer->rows = &rows_;
        } else {
            composer->own = std::make_unique<StoredRows>(rows_.ReadView());
            composer->rows = composer->own.get();
        }
        return composer;
    }
    // Grid rows first..last composed under `rule` into `unit` (any thread; `onWorker` for a pool of one
    // thread). The unit's storage is one a unit before filled, when there is one: composing then grows no
    // buffer once the first units have (growing one of a few megabytes costs page faults on every unit).
    void ComposeUnit(int32_t first, int32_t last, const CParsingRule* rule, bool onWorker, const std::stop_token& stop,
                     bool untilQuoteAdded, ComposedRows& unit)
    {
        unit.bytes.clear();
        unit.rowEnds.clear();
        unit.asRead.clear();
        unit.measured = false;
        unit.quoteAdded = false;
        unit.complete = true;
        unit.failure = RowSource::Status::kOk;
        // The composer goes back to the shelf once the rows are composed: measuring them needs no reader.
        ComposeRows(unit, *composers_.Take(onWorker), first, last, rule, stop, untilQuoteAdded);
        if (!untilQuoteAdded && unit.complete && unit.failure == RowSource::Status::kOk) {
            unit.measured = writer_->MeasureAsRead(unit.bytes, unit.asRead);
        }
    }
    // What every row of the document is composed with, written under `rule` (null for the document's).
    OutputRowRequest ComposeRequest(const CParsingRule* rule) const
    {
        return {.doc = grid_,
                .firstColumn = 1,
                .lastColumn = request_.columnCount,
                .fileColumns = fileColumns_,
                .rebuild = rebuild_,
                .wholeRows = true,
                .sourceQuote = sourceQuote_,
                .lineEnding = request_.lineEnding,
                .outputRule = rule};
    }

    void ComposeRows(ComposedRows& unit, RowComposer& composer, int32_t first, int32_t last, const CParsingRule* rule,
                     const std::stop_token& stop, bool untilQuoteAdded)
    {
        const auto rows = static_cast<size_t>(int64_t{last} - first + 1);
        unit.rowEnds.reserve(rows);
        unit.bytes.reserve(std::min<size_t>(rows * static_cast<size_t>(bytesPerRow_), size_t{64} << 20));
        int32_t nextFileRow = 0;  // the file row the reader stands at
        RowView& view = composer.view;
        // The overlay held over 1,024 rows at a time, not taken for every row by every thread (a fixed-width
        // document written under its own rule takes it per row: its widths take a hold of their own).
        const bool holdOverlay = rule != nullptr || doc_.rule.type != kRuleFixedWidths;
        std::optional<EditOverlay::Reader> edits;
        OutputRowRequest compose = ComposeRequest(rule);
        for (int32_t r = first; r <= last; ++r) {
            if ((r - first) % 1024 == 0) {
                edits.reset();
                if (stop.stop_requested()) {
                    unit.complete = false;
                    break;
                }
                if (holdOverlay) {
                    edits.emplace(*doc_.overlay);
                }
            }
            // The file row shown at grid row r, read when it has bytes (a row the user inserted has none).
            const int32_t fileRow = mapActive_ ? rowMap_.At(r) : r;
            const char* rowStart = nullptr;
            const char* rowEnd = nullptr;
            bool rowEnded = false;
            if (fileRow == 0) {
                unit.failure = RowSource::Status::kEnd;
                break;
            }
            if (fileRow > 0) {
                if (fileRow != nextFileRow) {
                    composer.rows->Seek(fileRow);
                }
                if (!composer.rows->Next(view)) {
                    unit.failure = composer.rows->Last();
                    break;
                }
                nextFileRow = fileRow + 1;
                const std::string_view bytes = view.Bytes();
                rowStart = bytes.data();
                rowEnd = bytes.data() + bytes.size();
                rowEnded = view.lineEndLength > 0;
            }
            compose.held = edits.has_value() ? &*edits : nullptr;
            compose.SetRow(r, fileRow, rowStart, rowEnd, rowEnded);
            unit.quoteAdded = ComposeOutputRow(compose, composer.scratch, unit.bytes).quoteAdded || unit.quoteAdded;
            unit.rowEnds.push_back(unit.bytes.size());
            if (untilQuoteAdded && unit.quoteAdded) {
                break;
            }
        }
    }

    // The last grid row of the unit that starts at `first`: the end of the source segment it lies in
    // (grid rows are file rows), else a fixed count; before the next segment the copier writes whole.
    int32_t UnitEnd(int32_t first, bool segments) const
    {
        int64_t last = request_.rowCount;
        if (request_.composeRows > 0) {
            last = std::min<int64_t>(last, int64_t{first} + request_.composeRows - 1);
        } else {
            const SegmentList& indexed = doc_.index->segments;
            const int32_t index = mapActive_ ? -1 : FindSegmentOfRow(indexed, first);
            if (index >= 0 && static_cast<size_t>(index) < indexed.size() &&
                indexed[static_cast<size_t>(index)].lastRow >= first) {
                last = std::min<int64_t>(last, indexed[static_cast<size_t>(index)].lastRow);
            } else {
                last = std::min<int64_t>(last, int64_t{first} + unitRows_ - 1);
            }
        }
        if (segments) {
            last = std::min<int64_t>(last, int64_t{blocks_.NextSegmentRow(first + 1, static_cast<int32_t>(last)) - 1});
        }
        return static_cast<int32_t>(last);
    }

    // Every grid row composed under `rule` in units on a pool of the run's threads, each unit's rows handed
    // to `take` on this thread in grid order. `writing`: a row where the copier holds a source segment
    // goes to WriteSegmentAt instead, in its turn; else (the qualifier pass) a unit ends at its first row
    // that needed a quote added. False when the run ends (its outcome set) or `take` had enough.
    bool ComposeInOrder(const CParsingRule* rule, bool writing,
                        const std::function<UnitTaken(ComposedRows&, int32_t first)>& take)
    {
        RunPool pool(context_.Threads(), context_.StopToken());
        const bool onWorker = pool.Inline();
        const std::stop_token stop = pool.StopToken();
        // Enough units handed out to keep every helper busy while the worker writes, and no more (each
        // holds its bytes until written).
        const size_t lookahead = static_cast<size_t>(pool.Threads()) + 2;
        int32_t next = 1;  // the first row not handed out
        int32_t done = 1;  // the first row not taken
        bool single = false;
        bool enough = false;
        const InOrderEnd end = RunInOrder<ComposedRows>(
            pool, lookahead,
            [&](size_t out) -> NextUnit<IntRange> { return NextUnitToCompose(writing, out, next, done, single); },
            [this, rule, onWorker, stop, untilQuoteAdded = !writing](IntRange rows, ComposedRows& unit) {
                ComposeUnit(rows.first, rows.last, rule, onWorker, stop, untilQuoteAdded, unit);
            },
            [&](ComposedRows& unit) {
                if (context_.StopRequested() || !unit.complete) {
                    return Cancel();
                }
                if (unit.failure != RowSource::Status::kOk) {
                    return ReadFailed(unit.failure);
                }
                const UnitTaken taken = take(unit, done);
                enough = taken == UnitTaken::kEnough;
                done += static_cast<int32_t>(unit.rowEnds.size());
                return taken == UnitTaken::kMore;
            });
        if (end == InOrderEnd::kStopped) {
            return Cancel();
        }
        return end == InOrderEnd::kDone || enough;
    }

    // The rows of the next unit to compose from grid row `next` on, moving `next` past them. A source
    // segment starting at `next` while writing waits until every unit before it is taken (`out` 0) and
    // is then written here, in its turn (`done`, the first row not taken, is `next` then); a segment that
    // cannot be written whole has its first row composed alone (`single`).
    NextUnit<IntRange> NextUnitToCompose(bool writing, size_t out, int32_t& next, int32_t& done, bool& single)
    {
        while (next <= request_.rowCount) {
            if (single || !writing || blocks_.NextSegmentRow(next, next) != next) {
                const int32_t first = next;
                const int32_t last = single ? first : UnitEnd(first, writing);
                next = last + 1;
                single = false;
                return IntRange{first, last};
            }
            if (out > 0) {
                return std::nullopt;
            }
            if (context_.StopRequested()) {
                Cancel();
                return kLeaveLoop;
            }
            int32_t written = 0;
            if (!WriteSegmentAt(done, written)) {
                return kLeaveLoop;
            }
            if (written > 0) {
                done += written;
                next = done;
                context_.ReportProgress(done - 1, request_.rowCount);
            } else {
                single = true;  // the segment could not be written whole: its first row alone
            }
        }
        return std::nullopt;
    }

    // Rows rebuilt under a rule without a qualifier (an output rule, or the document's own when a case
    // transformation rebuilds its cells): a cell that then needs quoting gives the whole file the
    // qualifier, every cell rebuilt under it, or the file would hold quotes its rule does not read. That
    // is known only from every cell, so a read-only pass decides it before the first byte is written.
    bool DecideQualifier()
    {
        const CParsingRule& rule = outputRule_ != nullptr ? *outputRule_ : doc_.rule;
        if (QuoteCharOf(rule) != 0 || (rule.type != kRuleCharDelimited && rule.type != kRuleTextDelimited)) {
            return true;
        }
        if (outputRule_ == nullptr && doc_.overlay->Read().CaseColumns().Empty()) {
            return true;  // the document's cells go out as they stand, typed ones checked when the rule was chosen
        }
        const CParsingRule* const under = outputRule_.get();
        const auto addQualifier = [this] {
            if (outputRule_ == nullptr) {
                outputRule_ = std::make_unique<CParsingRule>(doc_.rule);
            }
            outputRule_->qualifier = "\"";
        };
        // A file that needs the qualifier mostly shows it within its first rows: they are looked at on this
        // thread first, and the pool starts only when they need none.
        if (request_.rowCount > 0) {
            ComposedRows head;
            ComposeUnit(1, std::min(request_.rowCount, kHeadRows), under, true, context_.StopToken(), true, head);
            if (head.quoteAdded) {
                addQualifier();
                return true;
            }
        }
        bool quoteAdded = false;
        const bool passed = ComposeInOrder(under, false, [&quoteAdded](ComposedRows& unit, int32_t) {
            quoteAdded = unit.quoteAdded;
            return quoteAdded ? UnitTaken::kEnough : UnitTaken::kMore;
        });
        if (!passed && !quoteAdded) {
            return false;
        }
        if (quoteAdded) {
            addQualifier();
        }
        return true;
    }

    const CParsingRule& WrittenRule() const { return outputRule_ != nullptr ? *outputRule_ : doc_.rule; }

    // Whether the written rule is the document's own with the qualifier added that an edit needed.
    bool QualifierAddedOnly() const
    {
        if (outputRule_ == nullptr || request_.newRule.enabled || QuoteCharOf(doc_.rule) != 0) {
            return false;
        }
        CParsingRule added = doc_.rule;
        added.qualifier = "\"";
        return *outputRule_ == added;
    }

    // Opens the replacement of the target, the source as the index names it, and copies the bytes
    // before the first row.
    bool OpenTarget()
    {
        writer_.emplace(WrittenRule(), request_.calls, platform::ReplacingFile::kDefaultBufferSize);
        writer_->CountRowsAsRead();
        writer_->SetSegmentBytes(request_.segmentBytes != 0 ? request_.segmentBytes : kSaveSegmentBytes);
        if (!writer_->Open(request_.targetPath)) {
            // A target refused as it stands (read-only, not a regular file, a link to nothing) is named.
            const bool refused = writer_->FailedStep() == platform::ReplacingFile::Step::kTarget;
            return Fail(refused ? "\"" + request_.targetPath + "\": " + writer_->ErrorText() : writer_->ErrorText());
        }
        if (request_.checkSource) {
            // The rows come from the file the document holds: it must be as it was indexed, wherever its
            // name has gone. A save over that name must also still find that very file under it, or it
            // would put the document in the place of whatever another program put there.
            // A status that moved since (a chmod, a touch, rows appended) is no change while every indexed
            // byte is still there; the name must also hold no more than was read, or the save over it would
            // drop what another program added.
            if (doc_.dataFile != nullptr) {
                writer_->RequireUnchanged(
                    {request_.sourcePath, request_.sourceIdentity, doc_.dataFile, doc_.indexedBytesFit, true});
            }
            if (request_.nameChecked && (!request_.targetDiffers || doc_.dataFile == nullptr ||
                                         SameResultFile(request_.targetPath, request_.sourcePath))) {
                writer_->RequireUnchanged(
                    {request_.sourcePath, request_.sourceIdentity, nullptr, doc_.indexedBytesFit, false});
            }
        }
        std::string error;
        if ((request_.topBytes > 0 || request_.trailingBytes > 0) && !doc_.OpenDataFile(source_, &error)) {
            return Fail(error);
        }
        return CopySourceBytes(0, request_.topBytes);
    }

    // Copies [from, from + count) of the source file to the result, outside its index, with 0x00, 0x1E and
    // 0x1F replaced as every read of the document replaces them.
    bool CopySourceBytes(int64_t from, int64_t count)
    {
        const char replacement = doc_.replacement;
        std::string chunk;
        while (count > 0) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(kCopyChunk)));
            chunk.resize(n);
            if (!source_.ReadExactAt(chunk.data(), n, from)) {
                return Fail("The file could not be read.");
            }
            ReplaceUnsupportedBytes(chunk.data(), chunk.size(), replacement);
            if (!writer_->AppendUnindexed(chunk)) {
                return Fail(writer_->ErrorText());
            }
            from += static_cast<int64_t>(n);
            count -= static_cast<int64_t>(n);
        }
        return true;
    }

    // Untouched source segments go out as byte blocks; a segment with edited rows (or rows of another
    // line end) as the byte runs between them with only those rows written one by one; the rows of
    // anything else (inserted rows, segments the map splits, every row rebuilt) composed on the pool.
    bool WriteRows()
    {
        qualifierAdded_ = QualifierAddedOnly();
        blocks_.Prepare(doc_, request_, rebuild_, outputRule_ != nullptr, qualifierAdded_);
        countRule_ = MakeTokenizerRule(WrittenRule());
        const bool written = ComposeInOrder(outputRule_.get(), true, [this](ComposedRows& unit, int32_t first) {
            bool appended = true;
            if (unit.measured) {
                appended = writer_->AppendRowsAsRead(unit.bytes, unit.rowEnds, unit.asRead);
            } else {
                size_t from = 0;
                for (const size_t end : unit.rowEnds) {
                    appended = appended && writer_->AppendRow(std::string_view(unit.bytes).substr(from, end - from));
                    from = end;
                }
            }
            if (!appended) {
                Fail(writer_->ErrorText());
                return UnitTaken::kFailed;
            }
            context_.ReportProgress(first - 1 + static_cast<int32_t>(unit.rowEnds.size()), request_.rowCount);
            return UnitTaken::kMore;
        });
        return written && (writer_->Finish() || Fail(writer_->ErrorText()));
    }

    // The source segment that grid row `r` starts, written whole (`written` its rows) when the copier
    // holds one there: as it stands when none of its rows was edited, else patched. `written` stays 0
    // when the rows are to be written one by one.
    bool WriteSegmentAt(int32_t r, int32_t& written)
    {
        // Untouched segments whose row ends are known without reading them go out as one range of the
        // source, copied by the kernel, with their index entries as they stand.
        if (const int32_t copied = blocks_.AppendUnreadRunAt(r, *writer_, unread_); copied != 0) {
            if (copied < 0) {
                return Fail(writer_->ErrorText());
            }
            written = copied;
            report_->rowsCopiedAsBlocks += written;
            return true;
        }
        if (!blocks_.SegmentAt(r, block_, blockBytes_, editedInBlock_)) {
            return true;
        }
        const int32_t count = block_.lastRow - block_.firstRow + 1;
        // Under a qualifier the file lacked, a segment's untouched rows go out as they stand only when they
        // read as before (its edited rows are composed under the qualifier below); else every row is.
        if (qualifierAdded_ && !SaveBlockCopier::ReadAlikeWithQualifier(blockBytes_, count, QuoteCharOf(WrittenRule()),
                                                                        request_.columnCount, countRule_)) {
            return true;
        }
        if (editedInBlock_.empty() && blocks_.LineEndsMatch(blockBytes_)) {
            if (!writer_->AppendMeasuredRows(blockBytes_, count, block_.widestRow, block_.uniform)) {
                return Fail(writer_->ErrorText());
            }
            report_->rowsCopiedAsBlocks += count;
            written = count;
            return true;
        }
        // The grid shows the segment's rows in order from grid row r on.
        const int32_t rowShift = r - block_.firstRow;
        bool widthsDiffer = false;
        OutputRowRequest compose = ComposeRequest(qualifierAdded_ ? outputRule_.get() : nullptr);
        const auto composeEdited = [&](int32_t fileRow, const char* rowStart, const char* rowEnd, std::string& out) {
            const size_t before = out.size();
            compose.SetRow(fileRow + rowShift, fileRow, rowStart, rowEnd);
            ComposeOutputRow(compose, scratch_, out);
            bool uniform = true;
            widthsDiffer = widthsDiffer || CountMaxColumns(out.data() + before, out.size() - before, 1, countRule_,
                                                           uniform) != block_.widestRow;
        };
        patched_.clear();
        if (!patcher_.Patch(blockBytes_, block_.firstRow, count, editedInBlock_, composeEdited, patched_)) {
            return true;
        }
        // Untouched rows keep the widths the scan counted; only edited rows can change them.
        bool uniform = block_.uniform;
        int32_t widest = block_.widestRow;
        if (widthsDiffer || !uniform) {
            uniform = true;
            widest = CountMaxColumns(patched_.data(), patched_.size(), count, countRule_, uniform);
        }
        if (!writer_->AppendMeasuredRows(patched_, count, widest, uniform)) {
            return Fail(writer_->ErrorText());
        }
        report_->rowsCopiedInRuns += count - static_cast<int64_t>(editedInBlock_.size());
        written = count;
        return true;
    }

    bool WriteTrailingBytes()
    {
        if (request_.trailingBytes <= 0) {
            return true;
        }
        const int64_t size = source_.Size();
        if (size < request_.trailingBytes) {
            return Fail("The file could not be read.");
        }
        return CopySourceBytes(size - request_.trailingBytes, request_.trailingBytes);
    }

    bool Commit()
    {
        if (request_.beforeCommit) {
            request_.beforeCommit();
        }
        if (context_.StopRequested()) {
            return Cancel();
        }
        if (!writer_->Commit(context_.StopToken())) {
            return writer_->Stopped() ? Cancel() : Fail(writer_->ErrorText());
        }
        report_->rowsWritten = writer_->Rows();
        report_->writtenIndex = writer_->TakeIndex();
        report_->writtenRule = WrittenRule();
        report_->ruleChanged = outputRule_ != nullptr;
        return true;
    }

    const SaveRequest& request_;
    const DocumentFacts& doc_;
    const ComposeSource grid_;  // what rows are composed from: the document's rule as taken, its overlay
    // Rows are read as stored: the composer applies the map, splits the rows it rebuilds and takes the
    // overlay's cells itself.
    StoredRows rows_;
    OperationContext& context_;
    const char sourceQuote_;
    const SegmentPatcher patcher_;
    std::unique_ptr<CParsingRule> outputRule_;
    std::unique_ptr<SaveReport> report_;
    Outcome outcome_;
    IntRangeList fileColumns_;
    bool rebuild_ = false;
    bool qualifierAdded_ = false;  // the written rule is the document's with a qualifier added
    OutputRowScratch scratch_;     // the worker's, for the edited rows of a patched segment
    bool mapActive_ = false;
    RowRunMap rowMap_;          // the grid's rows as file rows, when the map is active
    int32_t unitRows_ = 1024;   // rows of a unit when source segments do not tell
    int64_t bytesPerRow_ = 64;  // a little more than the source's, for the room a unit's bytes take at once
    // The worker's composer only ever reads through the worker's own reader: it takes no helper's.
    ReaderShelf<RowComposer> composers_{[this](bool onWorker) { return MakeComposer(onWorker); },
                                        ReaderShelf<RowComposer>::WorkerTakes::kOnlyItsOwn};
    std::optional<ResultWriter> writer_;
    platform::File source_;
    SaveBlockCopier blocks_;
    TokenizerRule countRule_;
    CSegmentOffset block_;
    std::vector<CSegmentOffset> unread_;
    std::string blockBytes_;
    std::string patched_;
    std::vector<int32_t> editedInBlock_;
};

}  // namespace

Outcome SaveRun(const SaveRequest& request, RowSource& rows, OperationContext& context)
{
    if (!request.document.index || request.document.overlay == nullptr || request.document.fileIndex == nullptr) {
        return Outcome::Failed("Nothing was taken of the document to save.", std::make_unique<SaveReport>());
    }
    return SavePass(request, rows, context).Run();
}

bool StartSaveWorker(CVantrelDoc& doc, SaveRequest request, platform::WindowHandle completionWindow)
{
    // The document's own write path refuses what the command should not have offered.
    if (!request.targetDiffers) {
        const CVantrelDoc::OwnFileSave own = doc.CheckSaveOverOwnFile();
        if (own == CVantrelDoc::OwnFileSave::kChanged || own == CVantrelDoc::OwnFileSave::kGrown ||
            (own == CVantrelDoc::OwnFileSave::kElsewhere && request.nameChecked)) {
            return false;
        }
    }
    auto rows = std::make_unique<RowSource>(doc.ReadView());
    // The completion drops every edit once the written file is in place: the document stays busy until
    // then, not only while the body runs.
    std::shared_ptr<const void> hold = doc.HoldBusyUntilTaken();
    return doc.LaunchOperation(OP_SAVE, completionWindow,
                               [request = std::move(request), rows = std::move(rows),
                                hold = std::move(hold)](OperationContext& context) mutable {
                                   Outcome outcome = SaveRun(request, *rows, context);
                                   if (auto* report = dynamic_cast<SaveReport*>(outcome.report.get())) {
                                       report->documentHold = std::move(hold);
                                   }
                                   return outcome;
                               });
}

UserPrompts FinishSave(CVantrelDoc& doc, SaveReport& report)
{
    WrittenFile written;
    written.path = report.targetPath;
    written.index = std::move(report.writtenIndex);
    written.rows = report.rowsWritten;
    written.trailingBytes = doc.fileIndex.Snap()->trailingBytes;  // copied after the rows
    if (report.ruleChanged) {
        written.rule = report.writtenRule;
    }
    if (written.rule.value_or(doc.rule).type == kRuleFixedWidths && doc.overlay.MapActive()) {
        // The file now holds the grid's columns: inserted, deleted and moved ones included.
        CParsingRule rule = written.rule.value_or(doc.rule);
        rule.SetFixedWidths(GetFixedWidthsText(doc, 1, doc.fileIndex.ColumnCount()));
        written.rule = std::move(rule);
    }
    ShellServices* shell = doc.Shell();
    if (shell != nullptr) {
        // Labels typed in the pane belong to the saved file's side-car.
        shell->CommitBookmarkLabels(doc);
    }
    std::string error;
    if (!AdoptWrittenFile(doc, std::move(written), &error)) {
        // The document keeps reading what it showed; its edits stay and it stays modified.
        return UserPrompts::NotDone().Tell("Save operation failed.\n" + error);
    }
    if (report.targetDiffers && shell != nullptr) {
        shell->AddToRecentFileList(report.targetPath);
        shell->RememberFileFolder(report.targetPath);
    }
    // The document is marked saved once a warning about its side-car was read.
    return Then(doc.SaveContextFileOrWarn(), [&doc, shell](int) {
        doc.SetModifiedFlag(false);
        if (shell != nullptr) {
            shell->RefreshPropertiesPane(doc);
        }
        doc.UpdateAllViews(nullptr, ids::HINT_SAVED);
        return UserPrompts::Done();
    });
}
