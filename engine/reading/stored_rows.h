// The reader of a document's rows as they are stored: file rows in file order, each served as its bytes
// only (no cells; neither the row and column map nor the edit overlay is looked at), runs of whole rows
// for block copies, and rows fetched by where they lie from a mapping of the file. For Save's unread
// rows and the whole-file operations, which read a document without unsaved edits. The grid's rows
// are read by a RowSource (engine/reading/row_source.h); both walk the segments with SegmentWalker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/reading/segment_walker.h"

// Segments are read into one buffer with no cache (the reader goes through the file once), or served
// from the file's mapping once Map has succeeded. See SegmentWalker for the threads and the document.
class StoredRows : public SegmentWalker {
public:
    explicit StoredRows(const DocumentReadView& doc);

    // Positions the reader before file row `row` (1-based).
    void Seek(int32_t row);
    // Serves the file row the reader stands at as its bytes and moves past it. False at the end or on a
    // failure (Last() tells which); `view` is then left empty.
    bool Next(RowView& view);
    // Seek(row), and loads the segment holding it: false when the row cannot be reached (Last() tells why).
    bool SeekLoaded(int32_t row);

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
    // A hint that StoredBytes will soon be asked for [offset, offset + length): its first cache lines are
    // fetched ahead, so that a reader visiting rows in no particular order keeps several misses in flight.
    void PrefetchStored(int64_t offset, int64_t length) const;

private:
    std::string cleaned_;  // StoredBytes' copy of its mapped bytes, the replacement applied
};
