// The walking core under a document's two row readers: the grid's (RowSource, engine/reading/row_source.h)
// and the stored rows' (StoredRows, engine/reading/stored_rows.h), each holding one of its own. It owns
// the file handle, the snapshot of the row index, the segment held and the buffer it lies in, and follows
// the document's reader generation; the readers that hold it decide what a row is (a grid row with cells,
// or a file row's bytes) and which calls they offer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/cell_text.h"
#include "engine/reading/data_file.h"
#include "engine/reading/document_index.h"
#include "engine/reading/document_read_view.h"
#include "engine/reading/file_buffer.h"
#include "engine/reading/mapped_reads.h"
#include "engine/reading/row_index.h"
#include "engine/reading/segment_cache.h"
#include "engine/reading/tokenizer.h"
#include "platform/file.h"

// The outcome of a reader's last read.
enum class ReadStatus {
    kOk,
    kEnd,            // the row lies beyond the rows indexed (or beyond the map, or the file's end)
    kReadFailed,     // the file could not be read (truncated, gone, I/O error)
    kIndexMismatch,  // a segment's bytes do not hold the rows its index entry says (reported to the document)
};

// One row served by a reader. Its storage is reused from row to row, so a reader that passes the same
// view to every Next allocates nothing once the views have grown. What it points to is valid until the
// reader reads another segment (RowSource::NextInHeldSegment tells when that would happen) or the view
// is refilled.
class RowView {
public:
    int32_t row = 0;      // the row in grid order (1-based; the map applied)
    int32_t fileRow = 0;  // the file's row shown there; 0 or below for a row the user inserted
    // The file row's bytes with their line end, exactly as in the file (empty for an inserted row).
    std::string_view raw;
    int32_t lineEndLength = 0;
    // File bytes the reader moved past to serve this row (for progress; 0 for an inserted row).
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
    // Copies the row's bytes into the view's own storage, so that it stays valid whatever the reader
    // reads next (the frozen header keeps its row this way).
    void Detach();

private:
    friend class SegmentWalker;
    friend class RowSource;
    friend class StoredRows;
    friend class PlainFileReader;

    // Empties the view: no bytes, no cells, no offset.
    void Clear();
    // Fills the view with the bytes of the row at `start` whose line end (if any) is at `rowEnd`, in
    // bytes ending at `end`, the row lying at file offset `offset`; returns where the next row starts.
    const char* FillBytes(const char* start, const char* rowEnd, const char* end, int64_t offset);

    int32_t firstColumn_ = 1;
    std::vector<CellView> cells_;
    std::vector<int32_t> scratchOffsets_;  // per cell: where its text starts in scratch_, -1 when in the file
    std::vector<CellSpan> spans_;
    std::string scratch_;
    std::string owned_;
};

// What a byte-first search looks for: the first byte in [begin, end) that may belong to a row the reader
// wants, or `end`.
using CandidateFinder = std::function<const char*(const char* begin, const char* end)>;

// Walks the segments of one document's file through the read view the document builds. Takes the rule
// and read sizes when it is made (Refresh takes them again); it holds a snapshot of the row index and
// takes the latest one when a row lies past it, so a reader made during a scan follows the index as it
// grows. Any thread may own a reader; one thread uses it at a time, and no lock of the document is held:
// the index is read through snapshots, the overlay under its own reader lock. The document must outlive
// it and must not change its rule or index without bumping its reader generation (every reader then
// forgets what it has cached).
//
// The core both readers hold, each one of its own: a RowSource serves grid rows over it, a StoredRows
// file rows. What a reader serves is the reader's to say: the walker's calls below are those every
// reader passes on, and its walking steps are for the two readers alone.
class SegmentWalker {
public:
    using Status = ReadStatus;
    // How a segment is loaded: through the segment cache, for a reader that comes back to rows (the
    // grid's); or into one buffer with no cache, from the file's mapping once it is mapped, for a reader
    // that goes through the file once.
    enum class Loads { kCached, kOnePass };
    // Row marks a piece of a segment spans (see PositionAt).
    static constexpr size_t kPieceMarks = 2;

    SegmentWalker(const DocumentReadView& doc, Loads loads);
    ~SegmentWalker();
    SegmentWalker(const SegmentWalker&) = delete;
    SegmentWalker& operator=(const SegmentWalker&) = delete;

    // What the reader was made from: another reader of the same rows is made from it.
    const DocumentReadView& ReadView() const { return doc_; }
    // Takes the document's rule and read sizes again and forgets every segment held or cached.
    void Refresh();
    // Opens the file now, so that a reader can report a file it cannot open before it starts; false with
    // the system's words in *error. Other reads open the file when they first need it.
    bool Open(std::string* error = nullptr);
    // The byte that replaces 0x00, 0x1E and 0x1F in what is read, as CFileEx::SetReplacement takes it
    // (default: the document's own).
    void SetReplacement(int replacement);
    // Reads `path` in place of the document's file (a source named apart from the document that holds
    // the same bytes, as its index describes them).
    void SetPath(std::string path);
    // Reads up to `count` bytes at file offset `offset` into `into` (which holds count + 1 bytes) with
    // the replacement applied; the bytes read (fewer only at the end of the file), -1 on a failure.
    int64_t ReadAt(int64_t offset, char* into, size_t count);
    // The quote character rows are walked with (0: none).
    char RowQuote() const { return quote_; }
    // The outcome of the last read.
    Status Last() const { return last_; }
    // The row the reader stands at.
    int32_t Position() const { return position_; }

private:
    friend class RowSource;
    friend class StoredRows;

    struct Held {
        int32_t index = -1;
        CSegmentOffset segment;
        const char* position = nullptr;  // start of fileRow `row` in the buffer
        int32_t row = 0;
        const char* begin = nullptr;  // the segment's bytes: in the buffer, or in the mapping (`mapped`)
        const char* end = nullptr;
        bool mapped = false;
        bool piece = false;  // `segment` is a part of entry `index` (see PositionAt)
    };
    // kMismatch: the bytes read are not the ones indexed (another check, or the file ends before them).
    enum class Probe { kNone, kCandidate, kReadFailed, kMismatch };

    // Takes the generation, the latest index snapshot and stands before row `row` (1-based).
    void StandAt(int32_t row);
    void CheckGeneration();
    bool EnsureOpen();
    // Whether the segment held is still there to serve file row `fileRow` (a part of one only when
    // `allowPiece`).
    bool HeldServes(int32_t fileRow, bool allowPiece = false) const;
    // The closed segment holding `fileRow` in the held snapshot of the index, taking the latest one when
    // the held one does not reach the row (the scan has grown the index since). False when neither does.
    bool FindClosedSegment(int32_t fileRow, int32_t& index, CSegmentOffset& segment);
    // Makes the buffer hold the segment of file row `fileRow`, positioned at that row; with `allowPiece`
    // only the part of it between row marks, when the scan noted them and the segment is not at hand.
    Status PositionAt(int32_t fileRow, bool allowPiece = false);
    // Fills `view` with the bytes of the row at the held position and moves that position past it;
    // returns where the row's bytes end (at its line end).
    const char* TakeHeldRow(RowView& view);
    // The file cells of file columns first..last in one row's bytes [start, end) (its line end left
    // off), as the document's rule splits them: spans[i] is column first + i, fewer when the row has
    // fewer fields. `wholeRowAllowed`: a one-column document's row that holds no qualifier may be taken
    // whole, as its one cell, when column 1 alone is asked for.
    void CellSpans(const char* start, const char* end, int32_t first, int32_t last, bool wholeRowAllowed,
                   std::vector<CellSpan>& spans) const;
    // Byte-first search over file rows: moves forward from the row the walker stands at over the rows in
    // which `finder` finds nothing, without splitting them, and stops at the row holding the first
    // candidate byte, at the start of the next segment, or after `lastRow`, whichever comes first.
    // Returns the rows moved over; on a failure 0, with Last() telling which (the position stays).
    // A segment that lies wholly in the rows asked for, reached after a segment that held no candidate,
    // is searched first in pieces (the read sizes' probePiece) read straight from the file into a small
    // buffer; when it holds none its rows are passed over by its index entry alone (no row of it is
    // served, so it is neither loaded nor its rows counted). `span`: the most bytes one candidate
    // covers; pieces overlap by span - 1.
    int64_t SkipToCandidate(int32_t lastRow, const CandidateFinder& finder, size_t span);
    // Searches the bytes of `segment` for a candidate in pieces read from the file, before loading it.
    Probe ProbeSegment(const CSegmentOffset& segment, const CandidateFinder& finder, size_t span);
    // Bumped whenever what was read is forgotten (Refresh, a new replacement): a reader that keeps a
    // copy of a row checks it.
    uint64_t Forgets() const { return forgets_; }
    bool OpenFile(std::string* error);
    // Serves segment `index` from a copy of its mapped bytes (a one-pass reader that mapped the file).
    Status HoldMapped(int32_t index, const CSegmentOffset& segment);
    // The bytes of `segment` copied out of the mapping into `scratch`, checked against its entry as they lie
    // in the file (CSegmentOffset::Fits), then with the replacement applied, as a segment read from the
    // file is. kReadFailed when the mapping does not hold them, kIndexMismatch (not reported) when they are
    // not the bytes indexed. Several threads may call it at once, each with its own scratch.
    Status MappedSegmentBytes(const CSegmentOffset& segment, std::string& scratch, std::string_view& out) const;
    // Forgets the segments held and cached (their bytes were read under another rule or replacement).
    void Forget();

    const DocumentReadView doc_;
    CFileEx file_;
    MappedReads map_;
    CFileReadBuffer buffer_;
    SegmentCache cache_;
    TokenizerRule tokenizerRule_;
    char quote_ = 0;
    bool fixedWidths_ = false;
    DocumentIndex::SnapshotPtr index_;  // the index as last read: its segments and counts
    bool singleColumn_ = false;         // the index stood at: the document has one column
    int32_t position_ = 1;
    Held held_;
    Status last_ = Status::kOk;

    const Loads loads_;
    std::string path_;        // when set, read in place of the document's file
    std::string mapCleaned_;  // a segment served from the mapping, the replacement applied
    int replacement_ = 0;
    bool replacementSet_ = false;
    bool openFailed_ = false;
    ReadSizes sizes_;
    uint64_t generation_ = 0;
    uint64_t forgets_ = 0;

    // Byte-first search: the last segment in which a candidate was found, whether the next segment is
    // searched in pieces before it is loaded (the last one searched held none); the pieces' buffer.
    int32_t candidateSegment_ = -1;
    bool probeNext_ = false;
    std::vector<char> probe_;
};
