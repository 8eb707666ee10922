// The rows of a fully indexed document read straight from a mapped view of its file, segment by
// segment as its row index gives them: for the passes that only need where each row lies and its bytes
// (no edits, no column map: the whole-file operations run only on a document without unsaved edits).
// Every segment is checked to hold exactly the rows its index entry names.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/data_file.h"
#include "engine/row_count_kernel.h"
#include "engine/row_walker.h"
#include "engine/vantrel_doc.h"
#include "platform/mapped_file.h"

enum class MappedRowsStatus { kDone, kStopped, kMismatch };

// `bytes` of a mapped view as a read of the file through CFileEx gives them: when they hold 0x00, 0x1E or
// 0x1F, a copy made in `scratch` (valid until `scratch` changes) with those replaced by `replacement`;
// otherwise `bytes` themselves.
inline std::string_view CleanedBytes(std::string_view bytes, char replacement, std::string& scratch)
{
    if (SkipCleanBytes(bytes.data(), bytes.size()) == bytes.size()) {
        return bytes;
    }
    scratch.assign(bytes);
    if (!ReplaceUnsupportedBytes(scratch.data(), scratch.size(), replacement)) {
        return bytes;
    }
    return scratch;
}

// Calls `onRow(row, offset, bytes, raw)` for the file rows first..last in order (`bytes` without the
// line end, `raw` with it). `onRow` returns false to stop. `segmentOf(row, segment)` gives the index
// entry holding a row (false when none does). The rows are the bytes a read of the file gives: 0x00,
// 0x1E and 0x1F replaced by `replacement` (the views then point into a copy of the segment).
template <typename SegmentOf, typename OnRow>
MappedRowsStatus ForEachMappedRowOf(SegmentOf&& segmentOf, const platform::MappedFile& map, char quote,
                                    char replacement, int32_t first, int32_t last, OnRow&& onRow)
{
    int32_t row = first;
    std::string cleaned;
    while (row <= last) {
        CSegmentOffset segment;
        std::string_view bytes;
        if (!segmentOf(row, segment) || segment.IsOpen() || row > segment.lastRow ||
            !map.Range(segment.offset, segment.byteLength, bytes)) {
            return MappedRowsStatus::kMismatch;
        }
        bytes = CleanedBytes(bytes, replacement, cleaned);
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        int64_t skipped = 0;
        p = SkipRows(p, end, RowQuoteChar(quote), row - segment.firstRow, &skipped);
        if (skipped != row - segment.firstRow) {
            return MappedRowsStatus::kMismatch;
        }
        const int32_t stop = std::min(last, segment.lastRow);
        for (; row <= stop; ++row) {
            if (p >= end) {
                return MappedRowsStatus::kMismatch;
            }
            const char* rowEnd = FindRowEnd(p, end, RowQuoteChar(quote));
            int lineEnd = 0;
            LineEndAt(rowEnd, end, lineEnd);
            const char* next = rowEnd + lineEnd;
            if (!onRow(row, segment.offset + (p - bytes.data()), std::string_view(p, static_cast<size_t>(rowEnd - p)),
                       std::string_view(p, static_cast<size_t>(next - p)))) {
                return MappedRowsStatus::kStopped;
            }
            p = next;
        }
        if (row > segment.lastRow && p != end) {
            return MappedRowsStatus::kMismatch;
        }
    }
    return MappedRowsStatus::kDone;
}

// The rows of a document, its index read under its lock segment by segment, cleaned as the document's
// reads clean them.
template <typename OnRow>
MappedRowsStatus ForEachMappedRow(const CVantrelDoc& doc, const platform::MappedFile& map, char quote, int32_t first,
                                  int32_t last, OnRow&& onRow)
{
    const auto segmentOf = [&doc](int32_t row, CSegmentOffset& segment) {
        const int32_t index = doc.FindSegmentOfRow(row);
        return index >= 0 && doc.GetSegment(index, segment);
    };
    return ForEachMappedRowOf(segmentOf, map, quote, doc.mainFile.Replacement(), first, last,
                              std::forward<OnRow>(onRow));
}

// The rows of a copy of a complete row index.
template <typename OnRow>
MappedRowsStatus ForEachMappedRow(const RowIndex& index, const platform::MappedFile& map, char quote, char replacement,
                                  int32_t first, int32_t last, OnRow&& onRow)
{
    const auto segmentOf = [&index](int32_t row, CSegmentOffset& segment) {
        const int32_t at = FindSegmentOfRow(index, row);
        if (at < 0 || static_cast<size_t>(at) >= index.size()) {
            return false;
        }
        segment = index[static_cast<size_t>(at)];
        return true;
    };
    return ForEachMappedRowOf(segmentOf, map, quote, replacement, first, last, std::forward<OnRow>(onRow));
}
