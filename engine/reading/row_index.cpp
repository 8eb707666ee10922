// Lookups on the segment row index, and the checks of a segment's bytes.
#include "engine/reading/row_index.h"

#include "engine/common/crc32c.h"

int32_t FindSegmentOfRow(const RowIndex& index, int32_t row)
{
    return FindSegmentOfRowIn(index, row);
}

bool CSegmentOffset::Fits(const char* bytes) const
{
    // A segment without a check fits any bytes; otherwise the CRC-32C of its byteLength bytes must
    // equal the stored check.
    return !checked || Crc32c(bytes, static_cast<size_t>(byteLength)) == check;
}

void KeepRowMarksInside(const CSegmentOffset& entry, std::vector<RowMark>& marks)
{
    // The row count is taken in int64_t so that a large lastRow cannot overflow. For example, rows
    // 1 to 10 give 10. A mark at 10 rows or more, or at byteLength bytes or more, lies at or past
    // the segment's end, and a mark at 0 rows is the segment's own start.
    const auto rows = static_cast<int64_t>(entry.lastRow) - entry.firstRow + 1;
    std::erase_if(marks, [&](const RowMark& m) {
        return m.rows == 0 || static_cast<int64_t>(m.rows) >= rows || static_cast<int64_t>(m.bytes) >= entry.byteLength;
    });
}

uint32_t CheckSegmentBytes(CSegmentOffset& segment, const char* bytes, std::vector<RowMark>* marks)
{
    const auto length = static_cast<uint32_t>(segment.byteLength);
    // The comma operator trims the marks first. When none remain, the whole segment gets one plain
    // check.
    if (marks == nullptr || (KeepRowMarksInside(segment, *marks), marks->empty())) {
        const uint32_t whole = Crc32c(bytes, length);
        segment.SetCheck(whole);
        return whole;
    }
    // One pass over the bytes: each span's check, the segment's joined from them.
    const uint32_t head = Crc32c(bytes, (*marks)[0].bytes);
    uint32_t whole = head;
    for (size_t k = 0; k < marks->size(); ++k) {
        RowMark& mark = (*marks)[k];
        const uint32_t end = RowMarkSpanEnd(*marks, k, length);
        mark.check = Crc32c(bytes + mark.bytes, end - mark.bytes);
        // Crc32cCombine extends the running check by each span in order. The result equals the
        // check of bytes 0 to length, reached in one pass.
        whole = Crc32cCombine(whole, mark.check, end - mark.bytes);
    }
    segment.SetCheck(whole);
    // This returns the head span's check; the whole segment's check is stored on the segment.
    return head;
}
