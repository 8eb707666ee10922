// The reader of a document's grid rows: its own walker (file handle, read buffer and segment cache); the
// rows in grid order with the row and column map and the edit overlay applied, split into cells. The
// rows as stored in the file are read by a StoredRows (engine/reading/stored_rows.h), a file with no
// document by a PlainFileReader (engine/reading/plain_file_reader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/segment_walker.h"

// Reads the grid rows of one document through the read view the document builds: Seek and Next take
// grid rows, and a view gets the row's cells with the map and the overlay applied; every call takes grid
// rows. See SegmentWalker for the threads, the snapshots and the generation.
class RowSource {
public:
    using Status = ReadStatus;
    // How much of a segment Next loads to serve a row that is not at hand: the whole segment, or only the
    // part around the row between the row marks the scan noted, so that a jump into the middle of a
    // segment reads a few tens of kilobytes (the views' reader; the other readers take whole segments).
    enum class Reads { kWholeSegments, kPieces };

    explicit RowSource(const DocumentReadView& doc, Reads reads = Reads::kWholeSegments);
    ~RowSource();
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;

    // The grid columns each row view gets (1-based, inclusive). Default: 1 to the document's column count
    // when the source was made or refreshed.
    void SetColumns(int32_t first, int32_t last);
    // Whether the overlay's edited cells replace the file's (default true); the map and the computed
    // columns apply either way.
    void SetWithEdits(bool withEdits) { withEdits_ = withEdits; }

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
    // Byte-first search over grid rows: moves over the rows from the one the source stands at up to
    // `lastRow` in whose bytes `finder` finds nothing, without splitting them, and stops at the row
    // holding the first candidate byte, at the start of the next segment or after `lastRow`, as
    // StoredRows::SkipToCandidate does over file rows. Only over rows whose grid row is their file row
    // and whose cells are their bytes: with the row map active or a transformation shown it moves over
    // nothing, and it never moves onto or past a row holding an edit. The rows moved over; on a failure
    // 0, with Last() telling which (the position stays).
    int64_t SkipRowsWithout(int32_t lastRow, const CandidateFinder& finder, size_t span = 1);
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
                       std::vector<CellSpan>& spans) const
    {
        walker_.CellSpans(start, end, first, last, !mapActive, spans);
    }

    const SegmentCache& Cache() const { return walker_.cache_; }
    // The raw bytes of the buffer held (for the codec guess of the first rows shown).
    std::string_view HeldBytes() const { return walker_.buffer_.View(); }

    // What every reader passes on from its walker (see SegmentWalker).
    const DocumentReadView& ReadView() const { return walker_.ReadView(); }
    void Refresh() { walker_.Refresh(); }
    bool Open(std::string* error = nullptr) { return walker_.Open(error); }
    int64_t ReadAt(int64_t offset, char* into, size_t count) { return walker_.ReadAt(offset, into, count); }
    char RowQuote() const { return walker_.RowQuote(); }
    Status Last() const { return walker_.Last(); }
    int32_t Position() const { return walker_.Position(); }

private:
    // Tokenizes [start, end) and applies the map and the overlay into `view`.
    void BuildCells(RowView& view, const char* start, const char* end, int32_t gridRow, int32_t fileRow);

    SegmentWalker walker_;
    const Reads reads_;
    int32_t firstColumn_ = 1;
    int32_t lastColumn_ = 1;
    bool columnsSet_ = false;
    bool withEdits_ = true;
    std::string headerLine_;  // the header row's bytes (no line end); valid while headerKnown_
    int32_t headerFileRow_ = 0;
    bool headerKnown_ = false;
    uint64_t headerForgets_ = 0;        // Forgets() when the header was read: the header is forgotten with the rows
    std::vector<int32_t> fileColumns_;  // per grid column of the window: its file identity (map applied)
    CFileBuffer peek_;                  // PeekRow's bytes: the start of one segment
    int64_t peekedBytes_ = 0;
};
