// The one result writer of the whole-file operations (extract, convert, split, de-duplication, shuffle,
// sort, the joins, copy to file): rows go out through a ReplacingFile that replaces the target only at
// the commit, and only while every file the run read is still as it was read; the result's row index is
// built on the way (segments of about 2 MB with their widest row and uniform flag), so that the result
// opens from the side-car written from it (engine/side_cars/result_context.h) without a scan.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/row_count_kernel.h"
#include "engine/reading/row_index.h"
#include "engine/reading/row_run_measure.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/tokenizer.h"
#include "engine/side_cars/result_context.h"
#include "engine/writing/result_check.h"
#include "platform/replacing_file.h"

class PlainFileReader;

// Appends `lineEnd` after the row that `out` holds from `rowStart` on, a row of a file under `rule`, so
// that a reader of the written file finds that row with the cells it holds. A row that ends inside a
// quote as the row walker counts them (only a file's last row, which has no line end of its own) would
// take the line end, and any row written after it, in: when its last cell is a quoted one the row never
// closes, one more quote closes it; otherwise the odd quote lies inside a cell the tokenizer takes as
// plain text (`2,Monitor 27" wide,5`), and the row is rebuilt under the rule (AppendRebuiltRow). Only a
// row that `mayEndInsideQuotes` is looked at: a row read with a line end of its own never ends so, and
// the writer that knows it spares the pass over the row's bytes. An empty `lineEnd` appends nothing.
void AppendRowEnd(std::string& out, size_t rowStart, const TokenizerRule& rule, std::string_view lineEnd,
                  bool mayEndInsideQuotes = true);

// For a row put together from cells or pieces of rows (a subset of the columns, cells of several files),
// or one that more cells will follow: makes the row that `out` holds from `rowStart` on (no line end) one
// that a reader finds whole with the same cells, whatever follows it. When the row walker would find a
// row end inside it (a line break in a cell that no quote encloses in the composed row), the row is
// rebuilt under `rule` (AppendRebuiltRow); when it ends inside a quote, it is closed or rebuilt as
// AppendRowEnd does.
void KeepOneRow(std::string& out, size_t rowStart, const TokenizerRule& rule);

// Appends `row` (no line end) rebuilt under its separated `rule`, cell by cell as the tokenizer splits
// it: each cell's value as the grid shows it (every doubled quote single) goes out as it stands, or
// enclosed in the quote with its quotes doubled when it holds the quote, the separator or a line break
// (and, under the consecutive flag, when it is empty, which would otherwise vanish). The rebuilt row
// reads back as the same cells and never ends inside a quote.
void AppendRebuiltRow(std::string& out, std::string_view row, const TokenizerRule& rule);

// `text` with every doubled `quote` reduced to one (the stored form of a qualified cell to its value).
void UnescapeQuotes(std::string_view text, char quote, std::string& out);
// Appends `text` to `out` with every `quote` doubled.
void AppendEscapedQuotes(std::string& out, std::string_view text, char quote);

class ResultWriter {
public:
    // `calls` as ReplacingFile takes them (null: the system's); `fileBuffer` the bytes the file gathers
    // before it writes (tests use small values so that every append reaches the disk).
    explicit ResultWriter(const CParsingRule& rule, platform::ReplacingFileCalls* calls = nullptr,
                          size_t fileBuffer = 4u << 20);

    // Starts the replacement of `path`; false with ErrorText() when the file cannot be made.
    bool Open(const std::string& path);
    // Appends one row: its bytes, then `lineEnd` (empty for a row written with its own line end, or a
    // last row that has none) as AppendRowEnd writes it (`mayEndInsideQuotes` false for a row the caller
    // read with a line end). `columns` is the row's column count under the rule when the caller knows it
    // (a composed row); 0 has the segment's rows counted when it closes. False after any failure.
    bool AppendRow(std::string_view bytes, std::string_view lineEnd = {}, int32_t columns = 0,
                   bool mayEndInsideQuotes = true);
    // Makes Commit() fail unless the file at `path` (with `held`, the file read through it, wherever its
    // name has gone) still has `identity` (ReplacingFile::RequireUnchanged).
    void RequireUnchanged(const std::string& path, const platform::FileIdentity& identity,
                          std::shared_ptr<const platform::File> held = nullptr)
    {
        file_.RequireUnchanged(path, identity, std::move(held));
    }
    void RequireUnchanged(platform::SourceFile source) { file_.RequireUnchanged(std::move(source)); }
    // Makes Commit() fail once one of the files the run reads changed (after Open).
    void ReadFrom(const ReadSources& sources) { sources.RequireUnchanged(*this); }
    // Rows counted as a reader of the result finds them, not as they are appended (a save: a cell may
    // hold line breaks, and a row appended whole may read back as several): segments close at the row
    // ends a reader finds under the result's quote, and a row longer than kMaxRowBytes fails the write.
    // Call before the first row.
    void CountRowsAsRead() { asRead_ = true; }
    // Counting rows as read, for rows composed on other threads: measures `bytes` (rows as AppendRow takes
    // them, one after the other) as a reader of the result finds their rows, into `rows`. Any thread may
    // call it while the writer is in use. False when the bytes do not end at a row end (a last row
    // without line end): they are then appended row by row.
    bool MeasureAsRead(std::string_view bytes, std::vector<MeasuredRow>& rows) const;
    // Counting rows as read: appends the rows that AppendRow would have been given one by one, `bytes`
    // ending where each of them ends at `appendedEnds`, that MeasureAsRead found to be `rows`. The file and
    // the index are those of the appends one by one; the bytes go out at once, and the index entries are
    // worked out from `rows` alone (a row appended by AppendRow afterwards starts a segment of its own).
    // False after any failure.
    bool AppendRowsAsRead(std::string_view bytes, std::span<const size_t> appendedEnds,
                          std::span<const MeasuredRow> rows);
    // Writes bytes that are no rows of the result (rows the rule skips at the top or the bottom) as they
    // stand; before the first row or after Finish(). False after any failure.
    bool AppendUnindexed(std::string_view bytes);
    // Rows whose shape the caller knows (a sort writes the source's rows): every row has at most `columns`
    // columns, all of them alike when `uniform`. Segments then close before they would grow past the
    // segment bytes, their rows are not counted, and a result of no rows still has one empty segment.
    // Call before the first row.
    void SetRowShape(int32_t columns, bool uniform)
    {
        shaped_ = true;
        shapeColumns_ = std::max(1, columns);
        shapeUniform_ = uniform;
    }
    // Writes what is buffered into the file and closes the index, without putting the file in place.
    bool Finish() { return CloseSegment(); }
    // Appends `rows` complete rows at once, each with its line end (a run copied as it stands).
    bool AppendRows(std::string_view bytes, int64_t rows);
    // Appends complete rows, each with its line end, row i ending at rowEnds[i] (ascending, the last at
    // bytes.size()): the segments close where appending the rows one by one would close them, so the
    // index is the same either way.
    bool AppendRowsEndingAt(std::string_view bytes, std::span<const uint32_t> rowEnds);
    // Appends a run of `rows` rows the caller has measured (MeasureRowRun under the result's rule, the
    // run starting where a reader of the result starts a row) as an index segment of its own, written
    // without passing through the segment buffer. False after any failure. `lineEnds`: the run's line
    // ends by kind as the measure found them (RowRun::lineEnds), for a run whose last line end the bytes
    // after it cannot change (no lone CR that a following LF would join); they are then not counted again.
    bool AppendMeasuredRows(std::string_view bytes, int64_t rows, int32_t widestRow, bool uniform,
                            const LineEndTally* lineEnds = nullptr);
    // AppendMeasuredRows for rows served by `source` at its file offset `offset` exactly as they are stored
    // there (PlainFileReader::ServedAsStored): the file's range is copied, by the kernel where it can, and
    // `bytes` are only looked at for their line ends.
    // `check`: the CRC-32C of `bytes` when the caller took it (a caller that reuses their memory while the
    // range is copied must); without it the entry gets one only from bytes the writer reads itself.
    bool AppendStoredRows(std::string_view bytes, PlainFileReader& source, int64_t offset, int64_t rows,
                          int32_t widestRow, bool uniform, const LineEndTally* lineEnds = nullptr,
                          std::optional<uint32_t> check = std::nullopt);
    // Whether AppendStoredRows of a run of `length` bytes with `lineEnds` would look at the run's bytes (it
    // gathers a short run in its buffer, or counts the line ends again). When not, only the source's range
    // is read, and the caller may reuse the memory of the bytes while the rows are appended.
    bool StoredRowsReadBytes(size_t length, const LineEndTally* lineEnds) const
    {
        return !buffer_.empty() || !CopiesRange(length) || RecountsLineEnds(lineEnds);
    }
    // Appends whole segments of another file as they stand: `segments` are index entries of `source`
    // lying one after the other in it, each a run of complete rows under the result's rule. Their bytes
    // go out as one range (ReplacingFile::AppendRange, copied by the kernel where it can) and each entry
    // becomes one of the result's, its counts kept. Not with CountLineEnds; with CountRowsAsRead only for
    // segments a reader of the result finds as the source's index has them (a save of the file's own
    // rows, each ending in the result's line end). An entry keeps the source's check of its bytes: the caller
    // copies only bytes it knows to be the ones indexed. False after any failure.
    bool AppendSourceSegments(platform::File& source, std::span<const CSegmentOffset> segments);
    // Writes what is buffered and puts the file in place. False with ErrorText() on any failure (the
    // target is then left as it was). `stop`: the run's, which ends a check that reads a source again
    // (Stopped() then tells).
    bool Commit(const std::stop_token& stop = {});
    // The commit gave up because the stop was asked for while it checked a source: the run was
    // cancelled, nothing failed.
    bool Stopped() const { return FailedStep() == platform::ReplacingFile::Step::kStopped; }
    // Ends the result's last segment and has its bytes go on to the disk (ReplacingFile::FinishWrites),
    // for a run that commits it later, after writing other results. False with ErrorText() on a failure.
    bool FinishWrites();
    // Gives up: the target stays as it was.
    void Discard() { file_.Discard(); }

    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& Path() const { return file_.Target(); }
    int64_t Rows() const { return rows_; }
    // The bytes of the result so far: those written and those gathered for the next write.
    int64_t BytesWritten() const { return offset_ + static_cast<int64_t>(buffer_.size()); }
    int32_t WidestRow() const { return widest_; }
    const RowIndex& Index() const { return index_; }
    RowIndex TakeIndex() { return std::move(index_); }
    // After the commit: the result as its side-car names it, the index handed over.
    ResultFile TakeResult(const std::string& lineEnding);
    // The step of the replacing file that failed (a target refused as it stands is named to the user).
    platform::ReplacingFile::Step FailedStep() const { return file_.FailedStep(); }
    std::string ErrorText() const { return error_.empty() ? file_.ErrorText() : error_; }
    // The failure as a run reports it: `lead` (the run's own first line, with its line break) and
    // ErrorText(), or ErrorText() alone when the commit was refused over a changed source, which is the
    // cause and needs no other line before it.
    std::string FailureText(std::string_view lead) const
    {
        if (FailedStep() == platform::ReplacingFile::Step::kSourceChanged) {
            return ErrorText();
        }
        return std::string(lead) + ErrorText();
    }
    // Bytes gathered before a segment is closed (tests use small values).
    void SetSegmentBytes(size_t bytes) { segmentBytes_ = bytes; }
    // Counts the row ends written by kind from now on (a line break inside a quoted cell is no row end);
    // for a result whose rows keep the line ends of their inputs. Call before the first row.
    void CountLineEnds() { countLineEnds_ = true; }
    // The row ends counted so far (a CR as the last byte written is counted once the result ends).
    LineEndTally LineEnds() const;

    static constexpr size_t kMaxRowBytes = size_t{1} << 27;  // 128 MB

private:
    bool CloseSegment();
    // Counting rows as read: writes the rows held that a reader finds complete as one segment; with
    // `final` everything held (bytes after the last row end are one more row).
    bool CloseRowsAsRead(bool final);
    // Closes the segment of rows appended by AppendRowsAsRead, already written, at result offset `end`.
    bool CloseWrittenRun(int64_t end);
    // Adds the index entry of the `length` bytes at result offset `offset` holding the last `rows` rows
    // counted, with the check of those bytes when known.
    bool IndexSegment(int64_t offset, int64_t length, int64_t rows, int32_t widestRow, bool uniform,
                      std::optional<uint32_t> check);
    // Folds the bytes of the open run from runCheckedTo_ up to result offset `end` into runCheck_;
    // `bytes` were appended at result offset `base`.
    void FoldRunBytes(std::string_view bytes, int64_t base, int64_t end);
    // Adds the index entry of `bytes` holding `rows` rows and writes them.
    // `source`: the bytes are copied from that plain file at `sourceOffset` instead of from `bytes`.
    // `lineEnds`: the line ends of `bytes` when the caller has counted them (see AppendMeasuredRows).
    // `check`: the caller's CRC-32C of `bytes` for a range copied from `source` (whose bytes are then not read).
    bool WriteSegment(std::string_view bytes, int64_t rows, int32_t widestRow, bool uniform,
                      PlainFileReader* source = nullptr, int64_t sourceOffset = 0,
                      const LineEndTally* lineEnds = nullptr, std::optional<uint32_t> check = std::nullopt);
    // Adds the line ends of `bytes`, written after those counted so far, to the result's tally.
    void CountWrittenLineEnds(std::string_view bytes, const LineEndTally* lineEnds);
    // Rows of a source `length` bytes long go out as a copy of the source's range, not of the bytes read.
    bool CopiesRange(size_t length) const { return length >= file_.BufferSize(); }
    // The line ends of bytes written next are counted by a walk over them, not taken from `lineEnds`: the
    // caller's counts hold only when the bytes start a row as the walk sees them (no CR waiting for its LF,
    // no quoted field left open by what was written before).
    bool RecountsLineEnds(const LineEndTally* lineEnds) const
    {
        return countLineEnds_ && (lineEnds == nullptr || lineEndWalker_.HasPendingCr() || lineEndWalker_.InQuotes());
    }
    // AppendRowsEndingAt for a writer of rows whose shape it knows (SetRowShape).
    bool AppendShapedRows(std::string_view bytes, std::span<const uint32_t> rowEnds);
    // Adds a run of whole rows to the buffer; closes the segment once it is full.
    bool GatherRun(std::string_view bytes, int64_t rows);

    TokenizerRule rule_;
    platform::ReplacingFile file_;
    std::string buffer_;
    int64_t bufferRows_ = 0;
    bool bufferCounted_ = true;  // every row of the buffer came with its column count
    int32_t bufferWidest_ = 0;
    int32_t bufferNarrowest_ = 0;
    int64_t rows_ = 0;
    int64_t offset_ = 0;
    int32_t widest_ = 0;
    size_t segmentBytes_ = 0x200000;
    RowIndex index_;
    std::string error_;
    bool countLineEnds_ = false;
    bool asRead_ = false;
    char quote_ = 0;
    bool shaped_ = false;
    int32_t shapeColumns_ = 1;
    bool shapeUniform_ = false;
    // The open segment of rows appended by AppendRowsAsRead: written already, indexed once it closes.
    int64_t runStart_ = 0;
    int64_t runRows_ = 0;
    ColumnTally runColumns_;
    uint32_t runCheck_ = 0;  // the check of the run's bytes up to runCheckedTo_
    int64_t runCheckedTo_ = 0;
    RowWalker lineEndWalker_{0};
    LineEndTally lineEnds_;
};
