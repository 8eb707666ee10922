// The segment row index: one entry per block of whole rows, in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One segment of the row index. Rows are 1-based data rows (rows skipped at the top excluded).
class CSegmentOffset {
public:
    CSegmentOffset() = default;
    CSegmentOffset(int32_t first, int64_t fileOffset) : firstRow(first), offset(fileOffset) {}
    virtual ~CSegmentOffset() = default;
    CSegmentOffset(const CSegmentOffset&) = default;
    CSegmentOffset& operator=(const CSegmentOffset&) = default;
    // What the scan found in a segment's bytes, one bit each (see `holds`).
    enum Holding : uint8_t {
        kHoldsUnsupportedBytes = 1u << 0,  // a 0x00, 0x1E or 0x1F byte, which every read replaces
    };

    // The entries place the same rows; what the scan noted of their bytes (`holds`) is not compared.
    friend bool operator==(const CSegmentOffset& a, const CSegmentOffset& b)
    {
        return a.firstRow == b.firstRow && a.offset == b.offset && a.lastRow == b.lastRow &&
               a.byteLength == b.byteLength && a.widestRow == b.widestRow && a.uniform == b.uniform;
    }

    // The segment is the open end of an incomplete index (no rows closed into it yet).
    bool IsOpen() const { return lastRow == 0 && byteLength == 0; }
    int64_t EndOffset() const { return offset + byteLength; }
    bool Holds(Holding what) const { return (holds & what) != 0; }
    void SetHolds(Holding what, bool on) { holds = static_cast<uint8_t>(on ? holds | what : holds & ~what); }
    // The CRC-32C of its bytes as they lie in the file (0x00, 0x1E and 0x1F as stored, before any read
    // replaces them), as they were when it was indexed or written: one rule for the scan, every writer and
    // every reader, whatever replacement the settings name. A segment without one (a side-car of an
    // earlier layout) is only checked for its row count.
    void SetCheck(uint32_t crc)
    {
        check = crc;
        checked = true;
    }
    void ClearCheck()
    {
        check = 0;
        checked = false;
    }
    // `bytes` (byteLength of them, as they lie in the file: not yet cleaned) are the ones indexed, as far
    // as its check can tell.
    bool Fits(const char* bytes) const;

    int32_t firstRow = 1;
    int64_t offset = 0;      // file offset of the segment's first byte
    int32_t lastRow = 0;     // 0 while open
    int32_t byteLength = 0;  // bytes of its rows with their line ends; 0 while open
    int32_t widestRow = 1;   // most columns in any of its rows
    bool uniform = true;     // all its rows have the same number of columns (not stored in the side-car)
    // Holding bits: what the scan found in its bytes. Bytes a writer of this program made hold none; a
    // side-car that cannot say sets them all.
    uint8_t holds = 0;
    // Whether `check` holds the CRC-32C of the segment's bytes (not compared by ==: a side-car's entry
    // places the same rows as the scan's).
    bool checked = false;
    uint32_t check = 0;
};

// Where one row starts inside a segment, counted from the segment's first byte. The scan notes one every
// so many bytes, so that a reader can start a few rows before the row it wants instead of at the
// segment's start.
struct RowMark {
    uint32_t rows = 0;   // rows before it in the segment: the row is the segment's firstRow + rows
    uint32_t bytes = 0;  // their bytes with their line ends
    // The CRC-32C of the bytes from this mark to the next one (or to the segment's end), so that a piece
    // read from the middle of a segment is checked as a whole segment is.
    uint32_t check = 0;
};

// A list of entries by value: what a writer builds, what a side-car holds. The document's own index is a
// DocumentIndex (engine/reading/document_index.h), whose snapshots readers hold while a scan appends.
using RowIndex = std::vector<CSegmentOffset>;

// The index of the segment whose first row is the largest one not above `row`; -1 when the index is
// empty or the row lies before the first segment. The caller checks the row against the segment's
// last row. Binary search over any list of entries by index (a RowIndex, a snapshot's SegmentList).
template <class Segments>
int32_t FindSegmentOfRowIn(const Segments& index, int32_t row)
{
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(index.size()) - 1;
    while (low <= high) {
        const int64_t mid = low + (high - low) / 2;
        const int32_t first = index[static_cast<size_t>(mid)].firstRow;
        if (first < row) {
            low = mid + 1;
        } else if (first == row) {
            return static_cast<int32_t>(mid);
        } else {
            high = mid - 1;
        }
    }
    return static_cast<int32_t>(low - 1);
}
int32_t FindSegmentOfRow(const RowIndex& index, int32_t row);

// Where the span of mark `k` of `marks` ends, counted from the segment's first byte: at the next mark, or at
// the end of the segment's `segmentBytes`.
inline uint32_t RowMarkSpanEnd(const std::vector<RowMark>& marks, size_t k, uint32_t segmentBytes)
{
    return k + 1 < marks.size() ? marks[k + 1].bytes : segmentBytes;
}

// Drops the marks that do not lie inside `entry` past its first row; the rest stay in order.
void KeepRowMarksInside(const CSegmentOffset& entry, std::vector<RowMark>& marks);

// Gives the closed `segment` the check of `bytes` (its byteLength of them, as they lie in the file) and
// each of `marks` (those inside it, others dropped; may be null) the check of its span. Returns the check
// of the bytes before the first mark (the whole segment's when there is none).
uint32_t CheckSegmentBytes(CSegmentOffset& segment, const char* bytes, std::vector<RowMark>* marks);
