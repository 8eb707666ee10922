// The reader of a document's rows as they are stored: file rows in file order, each served as its bytes
// only (no cells; neither the row and column map nor the edit overlay is looked at), runs of whole rows
// for block copies, rows passed over by a byte-first search, and rows fetched by where they lie from a
// mapping of the file. For Save's unread rows and the whole-file operations, which read a document
// without unsaved edits. The grid's rows are read by a RowSource (engine/reading/row_source.h); each
// reader walks the segments with a SegmentWalker of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/line_end_tally.h"
#include "engine/reading/segment_walker.h"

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

// Segments are read into one buffer with no cache (the reader goes through the file once), or served
// from the file's mapping once Map has succeeded. See SegmentWalker for the threads and the document.
class StoredRows {
public:
    using Status = ReadStatus;

    explicit StoredRows(const DocumentReadView& doc);
    StoredRows(const StoredRows&) = delete;
    StoredRows& operator=(const StoredRows&) = delete;

    // Positions the reader before file row `row` (1-based).
    void Seek(int32_t row);
    // Serves the file row the reader stands at as its bytes and moves past it. False at the end or on a
    // failure (Last() tells which); `view` is then left empty.
    bool Next(RowView& view);
    // Seek(row), and loads the segment holding it: false when the row cannot be reached (Last() tells why).
    bool SeekLoaded(int32_t row);
    // Serves the file rows from the one the reader stands at up to `lastRow` or the end of its segment,
    // whichever comes first, as one byte range, and moves past them. False at the end or on a failure
    // (Last() tells which). `run` is valid until the reader reads another segment.
    bool NextRun(int32_t lastRow, StoredRun& run);
    // The line ends of every row of the segment the last run came from (a last row without a line end
    // counts in none).
    const LineEndTally& HeldLineEnds();
    // Byte-first search: moves forward from the row the reader stands at over the rows in which `finder`
    // finds nothing, without splitting them, and stops at the row holding the first candidate byte, at
    // the start of the next segment, or after `lastRow`, whichever comes first. The rows moved over; on a
    // failure 0, with Last() telling which (the position stays). See SegmentWalker::SkipToCandidate for
    // the segments searched before they are loaded; `span`: the most bytes one candidate covers.
    int64_t SkipToCandidate(int32_t lastRow, const CandidateFinder& finder, size_t span = 1)
    {
        return walker_.SkipToCandidate(lastRow, finder, span);
    }
    // The file cells of file columns first..last in one row's bytes [start, end) (its line end left off),
    // split as a RowSource splits them when grid rows are file rows: spans[i] is column first + i, fewer
    // when the row has fewer fields.
    void FileCellSpans(const char* start, const char* end, int32_t first, int32_t last,
                       std::vector<CellSpan>& spans) const
    {
        walker_.CellSpans(start, end, first, last, true, spans);
    }

    // Maps the file for StoredBytes and for the segments Next serves; `touchAll` maps every page at once
    // (a reader that will visit the whole file in no particular order). False with the system's words in
    // *error.
    bool Map(bool touchAll, std::string* error = nullptr);
    // The stored bytes [offset, offset + length) with the replacement applied, from the mapping (Map
    // first): for readers that fetch rows met earlier by where they lie. False when the file does not
    // hold them. `out` is valid until the next call.
    bool StoredBytes(int64_t offset, int64_t length, std::string_view& out);
    // StoredBytes with the copy of bytes that needed the replacement made in `scratch`: readers on several
    // threads may call it at once, each with its own scratch, once Map has succeeded and until the reader
    // maps or reads again.
    bool StoredBytes(int64_t offset, int64_t length, std::string& scratch, std::string_view& out) const;
    // The bytes of `segment` from the mapping into `scratch`, checked against its entry as they lie in the
    // file (CSegmentOffset::Fits), then with the replacement applied. False when the file does not hold
    // them or they are not the bytes indexed. As the call above, for several threads at once.
    bool CheckedSegmentBytes(const CSegmentOffset& segment, std::string& scratch, std::string_view& out) const;
    // A hint that StoredBytes will soon be asked for [offset, offset + length): its first cache lines are
    // fetched ahead, so that a reader visiting rows in no particular order keeps several misses in flight.
    void PrefetchStored(int64_t offset, int64_t length) const;

    // The reader's own handle on the file, opened (null when it cannot be): for copying ranges of the file
    // by the kernel, which reads no byte through the reader. Valid until the reader's generation moves or
    // its path is set again.
    platform::File* RangeHandle();

    // What every reader passes on from its walker (see SegmentWalker).
    const DocumentReadView& ReadView() const { return walker_.ReadView(); }
    bool Open(std::string* error = nullptr) { return walker_.Open(error); }
    void SetReplacement(int replacement) { walker_.SetReplacement(replacement); }
    void SetPath(std::string path) { walker_.SetPath(std::move(path)); }
    int64_t ReadAt(int64_t offset, char* into, size_t count) { return walker_.ReadAt(offset, into, count); }
    char RowQuote() const { return walker_.RowQuote(); }
    Status Last() const { return walker_.Last(); }
    int32_t Position() const { return walker_.Position(); }

private:
    SegmentWalker walker_;
    std::string cleaned_;  // StoredBytes' copy of its mapped bytes, the replacement applied
    // The line ends of the segment held: which segment they count, and the walker's Forgets() then.
    int32_t tallySegment_ = -1;
    uint64_t tallyForgets_ = 0;
    LineEndTally heldTally_;
};
