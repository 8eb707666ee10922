// The one reader of a document's rows: its own file handle, read buffer and segment cache, the rows in
// grid order with the row and column map and the edit overlay applied.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reading/data_file.h"
#include "engine/reading/document_index.h"
#include "engine/reading/file_buffer.h"
#include "engine/reading/row_count_kernel.h"
#include "engine/reading/row_index.h"
#include "engine/reading/segment_cache.h"
#include "engine/reading/tokenizer.h"
#include "platform/file.h"
#include "platform/mapped_file.h"

class CVantrelDoc;

// Whole rows of one segment served as one byte range, for block copies.
struct StoredRun {
    std::string_view bytes;    // the rows with their line ends, as read (the replacement applied)
    int64_t rows = 0;          // rows in `bytes`
    std::string_view lastRow;  // the run's last row with its line end (inside `bytes`)
    int32_t lastLineEndLength = 0;
    // The run is one whole segment of the index: its entry's widest row and uniformity hold for it.
    bool wholeSegment = false;
    int32_t widestRow = 0;
    bool uniform = false;
};

// One cell as a reader gets it: bytes that are either the file's (inside the source's read buffer) or the
// overlay's (an edit, a case transformation, a computed record ID; `edited` set), valid until the row view
// is filled again.
struct CellView {
    const char* data = nullptr;
    int32_t length = 0;
    bool exists = false;  // false for a column the file row does not have (shown empty)
    bool edited = false;  // the text differs from the file's bytes
    std::string_view View() const { return {data, static_cast<size_t>(length)}; }
};

// One row served by a RowSource. Its storage is reused from row to row, so a reader that passes the same
// view to every Next allocates nothing once the views have grown. What it points to is valid until the
// source reads another segment (NextInHeldSegment tells when that would happen) or the view is refilled.
class RowView {
public:
    int32_t row = 0;      // the row in grid order (1-based; the map applied)
    int32_t fileRow = 0;  // the file's row shown there; 0 or below for a row the user inserted
    // The file row's bytes with their line end, exactly as in the file (empty for an inserted row).
    std::string_view raw;
    int32_t lineEndLength = 0;
    // File bytes the source moved past to serve this row (for progress; 0 for an inserted row).
    int64_t bytesConsumed = 0;
    // Where the row's first byte lies in the file (-1 for an inserted row).
    int64_t fileOffset = -1;

    // The row's bytes without the line end.
    std::string_view Bytes() const { return raw.substr(0, raw.size() - static_cast<size_t>(lineEndLength)); }
    // Grid columns firstColumn..LastColumn() are held.
    int32_t FirstColumn() const { return firstColumn_; }
    int32_t LastColumn() const { return firstColumn_ + static_cast<int32_t>(cells_.size()) - 1; }
    // The cell of grid column `column`; an empty, not existing cell outside the columns held.
    const CellView& Cell(int32_t column) const
    {
        static const CellView kAbsent;
        const int64_t i = static_cast<int64_t>(column) - firstColumn_;
        return i >= 0 && i < static_cast<int64_t>(cells_.size()) ? cells_[static_cast<size_t>(i)] : kAbsent;
    }
    // Copies the row's bytes into the view's own storage, so that it stays valid whatever the source reads
    // next (the frozen header keeps its row this way).
    void Detach();

private:
    friend class RowSource;

    int32_t firstColumn_ = 1;
    std::vector<CellView> cells_;
    std::vector<int32_t> scratchOffsets_;  // per cell: where its text starts in scratch_, -1 when in the file
    std::vector<CellSpan> spans_;
    std::string scratch_;
    std::string owned_;
};

// Reads the rows of one document. Built from the document's rule, read sizes and row index as they are
// when it is made (Refresh takes them again); it holds a snapshot of the row index and takes the latest
// one when a row lies past it, so a source made during a scan follows the index as it grows. Any thread may
// own a source; one thread uses it at a time. The document must outlive it and must not change its rule
// or index without bumping its reader generation (every source then forgets what it has cached).
class RowSource {
public:
    enum class Status {
        kOk,
        kEnd,            // the row lies beyond the rows indexed (or beyond the map)
        kReadFailed,     // the file could not be read (truncated, gone, I/O error)
        kIndexMismatch,  // a segment's bytes do not hold the rows its index entry says (reported to the document)
    };

    explicit RowSource(CVantrelDoc& doc);
    // A source on a plain file with no document: the file at `path` read front to back under `rule` (its
    // qualifier tells where rows end), in blocks of `blockBytes` (tests use a few bytes). Only the
    // plain-file readers below serve it; SetReplacement gives the byte its 0x00, 0x1E and 0x1F are read
    // as (by default they are kept).
    RowSource(std::string path, const CParsingRule& rule, size_t blockBytes = kPlainBlockBytes);
    ~RowSource();
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;

    static constexpr size_t kPlainBlockBytes = size_t{1} << 21;

    // ---- a plain file read front to back (a source made on a path) ----
    // Opens the file and stands at the start of its rows; false with the system's words in *error.
    bool OpenPlain(std::string* error = nullptr);
    // Stands at the start of the rows again, on the file opened before (a second pass over the same file
    // even if another has been put under its name since).
    void RewindPlain();
    // The rows are the bytes [begin, end) of the file (those its index covers): reads start at `begin`
    // and end at `end` (or the file's end, when negative). Before OpenPlain.
    void SetPlainRange(int64_t begin, int64_t end)
    {
        plain_.first = begin;
        plain_.last = end;
    }
    void ClosePlain() { plain_.file.Close(); }
    const std::string& PlainPath() const { return plain_.path; }
    size_t PlainBlockBytes() const { return plain_.blockBytes; }
    // The file's length in bytes, -1 when it is not open.
    int64_t PlainSize() const { return plain_.file.Size(); }
    // The bytes read and not consumed yet.
    std::string_view Window() const
    {
        return std::string_view(plain_.buffer.data() + plain_.begin, plain_.end - plain_.begin);
    }
    // True when the window runs to the end of the file (as it was when read).
    bool WindowAtEnd() const { return plain_.atEnd; }
    // File offset of Window().data().
    int64_t WindowOffset() const { return plain_.offset + static_cast<int64_t>(plain_.begin); }
    // Drops the first `count` bytes of the window.
    void Consume(size_t count);
    // Reads up to one more block after the bytes kept (the buffer grows when they already fill it). False
    // on a read error (PlainErrorText() says why); at the end of the file it reads nothing and sets
    // WindowAtEnd().
    bool ReadMore();
    // Serves the window's next row, reading on as far as the row needs, and consumes it: the view gets its
    // bytes with their line end and its file offset (no cells). False at the end of the file or on a read
    // error (Last() tells which). The view is valid until the window is read again: with `mayRead` false
    // a row the window does not hold whole is not served (false with Last() kOk), so that the views
    // served before stay valid until the caller is done with them.
    bool NextPlainRow(RowView& view, bool mayRead = true);
    // Maps the file for PlainBytesAt; false with the system's words in *error.
    bool MapPlain(std::string* error = nullptr);
    // The bytes [offset, offset + length) of the mapped file as rows are served (the replacement
    // applied), for readers that fetch rows met earlier by where they lie. False when the file does not
    // hold them. `out` is valid until the next call.
    bool PlainBytesAt(int64_t offset, int64_t length, std::string_view& out);
    // PlainBytesAt with the copy made in `scratch`: readers on several threads may call it at once, each
    // with its own scratch, once MapPlain has succeeded and until the source maps again.
    bool PlainBytesAt(int64_t offset, int64_t length, std::string& scratch, std::string_view& out) const;
    // True when no byte of [offset, offset + length) was replaced as it was read (a copy of that range of
    // the file holds the bytes served). Only for bytes still in the window.
    bool ServedAsStored(int64_t offset, int64_t length) const;
    std::string PlainErrorText() const;
    // The open file, for copies of ranges of it (ResultWriter::AppendStoredRows).
    platform::File& PlainFile() { return plain_.file; }

    // Takes the document's rule and read sizes again and forgets every cached segment and the header.
    void Refresh();

    // ---- whole-file readers ----
    // Opens the file now, so that a reader can report a file it cannot open before it starts; false with
    // the system's words in *error. Other reads open the file when they first need it.
    bool Open(std::string* error = nullptr);
    // The byte that replaces 0x00, 0x1E and 0x1F in what is read, as CFileEx::SetReplacement takes it
    // (default: the document's own).
    void SetReplacement(int replacement);
    // Reads `path` in place of the document's file (a source named apart from the document that holds
    // the same bytes, as its index describes them).
    void SetPath(std::string path);
    // Maps the file for StoredBytes; `touchAll` maps every page at once (a reader that will visit the
    // whole file in no particular order). False with the system's words in *error.
    bool Map(bool touchAll, std::string* error = nullptr);
    // The stored bytes [offset, offset + length) with the replacement applied, from the mapping (Map
    // first): for readers that fetch rows met earlier by where they lie. False when the file does not
    // hold them. `out` is valid until the next call.
    bool StoredBytes(int64_t offset, int64_t length, std::string_view& out);
    // StoredBytes with the copy of bytes that needed the replacement made in `scratch`: readers on several
    // threads may call it at once, each with its own scratch, once Map has succeeded and until the source
    // maps or reads again.
    bool StoredBytes(int64_t offset, int64_t length, std::string& scratch, std::string_view& out) const;
    // A hint that StoredBytes will soon be asked for [offset, offset + length): its first cache lines are
    // fetched ahead, so that a reader visiting rows in no particular order keeps several misses in flight.
    void PrefetchStored(int64_t offset, int64_t length) const;
    // Serves the file's rows as they are stored, in file order: Seek and Next take file rows, and a view
    // gets the row's bytes only (no cells; neither the map nor the overlay is looked at). For the
    // whole-file operations, which run on a document without unsaved edits.
    void SetFileRows(bool fileRows)
    {
        fileRows_ = fileRows;
        Refresh();
    }
    // Seek(row), and loads the segment holding it: false when the row cannot be reached (Last() tells why).
    bool SeekLoaded(int32_t row);
    // Serves the rows from the one the source stands at up to `lastRow` or the end of its segment,
    // whichever comes first, as one byte range, and moves past them. File rows; false at the end or on a
    // failure (Last() tells which). `run` is valid until the source reads another segment.
    bool NextRun(int32_t lastRow, StoredRun& run);
    // The line ends of every row of the segment the last run came from (a last row without a line end
    // counts in none).
    const LineEndTally& HeldLineEnds();
    // Reads up to `count` bytes at file offset `offset` into `into` (which holds count + 1 bytes) with
    // the replacement applied; the bytes read (fewer only at the end of the file), -1 on a failure.
    int64_t ReadAt(int64_t offset, char* into, size_t count);
    // The grid columns each row view gets (1-based, inclusive). Default: 1 to the document's column count
    // when the source was made or refreshed.
    void SetColumns(int32_t first, int32_t last);
    // Whether the overlay's edited cells replace the file's (default true); the map and the computed
    // columns apply either way.
    void SetWithEdits(bool withEdits) { withEdits_ = withEdits; }
    // Whether Next may load only the part of a segment around the row it serves, between the row marks
    // the scan noted (default false): a jump into the middle of a segment then reads a few tens of
    // kilobytes, not the whole segment. For the views' reader; the other readers take whole segments.
    void SetPieceReads(bool pieceReads) { pieceReads_ = pieceReads; }
    // Row marks a piece spans.
    static constexpr size_t kPieceMarks = 2;

    // Positions the source before grid row `row` (1-based).
    void Seek(int32_t row);
    // Serves the row the source stands at and moves past it. False at the end or on a failure (Last()
    // tells which); `view` is then left empty.
    bool Next(RowView& view);
    // Seek(row) then Next(view).
    bool Read(int32_t row, RowView& view)
    {
        Seek(row);
        return Next(view);
    }
    // Finds in [begin, end) the first byte that may belong to a row a reader wants, or returns `end`.
    using CandidateFinder = std::function<const char*(const char* begin, const char* end)>;
    // Byte-first search: moves forward from the row the source stands at over the rows in which `finder`
    // finds nothing, without splitting them, and stops at the row holding the first candidate byte, at
    // the start of the next segment, or after `lastRow`, whichever comes first. Only for a document whose
    // row map is inactive (grid row = file row) and whose cells are the file's bytes: the caller checks.
    // Returns the rows moved over; on a failure 0, with Last() telling which (the position stays).
    // A segment that lies wholly in the rows asked for, reached after a segment that held no candidate,
    // is searched first in pieces read straight from the file into a small buffer; when it holds none
    // its rows are passed over by its index entry alone (no row of it is served, so it is neither loaded
    // nor its rows counted). `span`: the most bytes one candidate covers; pieces overlap by span - 1.
    int64_t SkipToCandidate(int32_t lastRow, const CandidateFinder& finder, size_t span = 1);
    // The piece size of that search (tests use a few bytes).
    void SetProbePiece(size_t bytes) { probePiece_ = bytes > 0 ? bytes : 1; }
    // Whether the next row can be served without reading another segment (true for an inserted row),
    // so that views already filled stay valid.
    bool NextInHeldSegment();
    // The grid's first row with the map and the overlay applied, from a copy of its bytes that the source
    // keeps until the index or the rule changes; views filled before stay valid.
    bool ReadHeader(RowView& view);
    // Serves grid row `row` like Read, but reads only its segment's bytes up to that row's end, in chunks
    // that start at `firstChunk` bytes and double, never the whole segment unless the row needs it: the
    // header rows a dialog shows cost a few kilobytes whatever the size of the first segment. The view
    // points into a buffer of its own, valid until the next PeekRow; the held segment is left alone.
    // Last() tells a failure as Next does.
    bool PeekRow(int32_t row, RowView& view, uint32_t firstChunk = 0x10000);
    // Bytes PeekRow read from the file since the source was made.
    int64_t PeekedBytes() const { return peekedBytes_; }
    // Takes over `block` as the index's first segment when it holds that segment's bytes: either it is
    // that segment (loaded as segment 0), or it was read from the file's start and the segment starts
    // there too. `block` is left empty when taken. UI thread at the end of an open.
    bool AdoptFirstSegment(CFileReadBuffer& block);
    // The file cells of file columns first..last in one row's bytes [start, end) (its line end left off),
    // split as Next splits them: spans[i] is column first + i, fewer when the row has fewer fields.
    // `mapActive`: the document's row and column map is active (a one-column grid may then show one
    // column of wider file rows).
    void FileCellSpans(const char* start, const char* end, int32_t first, int32_t last, bool mapActive,
                       std::vector<CellSpan>& spans) const;
    // The quote character rows are walked with (0: none).
    char RowQuote() const { return quote_; }
    // The outcome of the last Next or ReadHeader.
    Status Last() const { return last_; }

    // The row the source stands at.
    int32_t Position() const { return position_; }
    const SegmentCache& Cache() const { return cache_; }
    // The raw bytes of the buffer held (for the codec guess of the first rows shown).
    std::string_view HeldBytes() const { return buffer_.View(); }

private:
    struct Held {
        int32_t index = -1;
        CSegmentOffset segment;
        const char* position = nullptr;  // start of fileRow `row` in the buffer
        int32_t row = 0;
        const char* begin = nullptr;  // the segment's bytes: in the buffer, or in the mapping (`mapped`)
        const char* end = nullptr;
        bool mapped = false;
        bool piece = false;  // `segment` is a part of entry `index` (see SetPieceReads)
    };
    // Whether the segment held is still there to serve file row `fileRow` (a part of one only when
    // `allowPiece`).
    bool HeldServes(int32_t fileRow, bool allowPiece = false) const;
    // Serves segment `index` from a copy of its mapped bytes (a stored-rows reader that mapped the file).
    Status HoldMapped(int32_t index, const CSegmentOffset& segment);

    bool EnsureOpen();
    bool OpenFile(std::string* error);
    // Maps `path` for MappedBytes.
    bool MapPath(const std::string& path, bool touchAll, std::string* error);
    // The mapped bytes [offset, offset + length), copied into `scratch` (MappedFile::CopyRange: false
    // once the file no longer holds them), with `replacement` (0: none) applied.
    bool MappedBytes(int64_t offset, int64_t length, char replacement, std::string& scratch,
                     std::string_view& out) const;
    // What a plain file's 0x00, 0x1E and 0x1F are read as; 0 keeps them.
    char PlainReplacement() const { return replacementSet_ ? static_cast<char>(replacement_) : '\0'; }
    void CheckGeneration();
    // The closed segment holding `fileRow` in the held snapshot of the index, taking the latest one when
    // the held one does not reach the row (the scan has grown the index since). False when neither does.
    bool FindClosedSegment(int32_t fileRow, int32_t& index, CSegmentOffset& segment);
    // Makes the buffer hold the segment of file row `fileRow`, positioned at that row; with `allowPiece`
    // only the part of it between row marks, when the scan noted them and the segment is not at hand.
    Status PositionAt(int32_t fileRow, bool allowPiece = false);
    enum class Probe { kNone, kCandidate, kReadFailed };
    // Searches the bytes of `segment` for a candidate in pieces read from the file, before loading it.
    Probe ProbeSegment(const CSegmentOffset& segment, const CandidateFinder& finder, size_t span);
    // Tokenizes [start, end) and applies the map and the overlay into `view`.
    void BuildCells(RowView& view, const char* start, const char* end, int32_t gridRow, int32_t fileRow);

    // Fills `view` with the bytes of the row at `start` whose line end (if any) is at `rowEnd`, in bytes
    // ending at `end`; returns where the next row starts.
    static const char* FillRowBytes(RowView& view, const char* start, const char* rowEnd, const char* end,
                                    int64_t fileOffset);
    // Fills `view` with the bytes of the row at the held position and moves that position past it;
    // returns where the row's bytes end (at its line end).
    const char* TakeHeldRow(RowView& view);
    // Serves file row position_ as its bytes only (SetFileRows).
    bool NextFileRow(RowView& view);

    CVantrelDoc* doc_ = nullptr;  // null for a source on a plain file
    CFileEx file_;
    std::string path_;  // when set, read in place of the document's file
    std::unique_ptr<platform::MappedFile> map_;
    std::string cleaned_;     // StoredBytes' copy of its mapped bytes, the replacement applied
    std::string mapCleaned_;  // the same for a segment served from the mapping
    int replacement_ = 0;
    bool replacementSet_ = false;
    bool fileRows_ = false;
    int32_t tallySegment_ = -1;  // the segment heldTally_ counts
    LineEndTally heldTally_;
    CFileReadBuffer buffer_;
    SegmentCache cache_;
    ReadSizes sizes_;
    TokenizerRule tokenizerRule_;
    char quote_ = 0;
    bool fixedWidths_ = false;
    int32_t firstColumn_ = 1;
    int32_t lastColumn_ = 1;
    bool columnsSet_ = false;
    bool singleColumn_ = false;
    bool withEdits_ = true;  // the document has one column: rows are not split
    bool pieceReads_ = false;
    uint64_t generation_ = 0;
    DocumentIndex::SnapshotPtr index_;  // the index as last read: its segments and counts
    int32_t position_ = 1;
    Held held_;
    Status last_ = Status::kOk;
    bool openFailed_ = false;
    std::string headerLine_;  // the header row's bytes (no line end); valid while headerKnown_
    int32_t headerFileRow_ = 0;
    bool headerKnown_ = false;
    std::vector<int32_t> fileColumns_;  // per grid column of the window: its file identity (map applied)
    CFileBuffer peek_;                  // PeekRow's bytes: the start of one segment
    int64_t peekedBytes_ = 0;

    // A plain file read front to back: the window is buffer[begin, end), buffer[0] at file offset
    // `offset`; `replaced` the file ranges of the blocks in which bytes were replaced, oldest first.
    struct Plain {
        platform::File file;
        std::string path;
        size_t blockBytes = kPlainBlockBytes;
        std::vector<char> buffer;
        size_t begin = 0;
        size_t end = 0;
        int64_t offset = 0;
        int64_t first = 0;  // the bytes read: [first, last), last < 0 for the file's end
        int64_t last = -1;
        bool atEnd = false;
        std::vector<std::pair<int64_t, int64_t>> replaced;
        int32_t row = 0;
    };
    Plain plain_;

    // Byte-first search: the last segment in which a candidate was found, whether the next segment is
    // searched in pieces before it is loaded (the last one searched held none); the pieces' buffer.
    int32_t candidateSegment_ = -1;
    bool probeNext_ = false;
    size_t probePiece_ = size_t{1} << 18;
    std::vector<char> probe_;
};
