// The one definition of where a row of a data file ends, for buffers and for streams read piece by piece.
//
// A row ends at the first CR or LF that is not inside quotes: a line break that follows an odd number
// of quote characters counted from the row start belongs to the field. CR LF is one line end. Every
// reader, scanner, writer and finder of the program walks rows with these functions, so a file is cut
// into the same rows whatever the size of the pieces it is read in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reading/line_end_tally.h"
#include "engine/reading/row_count_kernel.h"

// The quote character a row walk uses for `quote`: a CR or LF can only end rows, never open a quoted
// field (a rule read from a side-car may name one), so it counts as no quote character.
constexpr char RowQuoteChar(char quote)
{
    return quote == '\r' || quote == '\n' ? '\0' : quote;
}

// Scans [p, end) for the CR or LF that ends the current row and returns its position, or `end` when
// the row does not end inside the range. `inQuotes` is the parity of the quote characters met since
// the row start; it is updated as the scan goes, so a caller that gets `end` back continues in its next
// piece with the same flag. Linear in the bytes scanned. `quote` 0 means no quote character.
const char* ScanToRowEnd(const char* p, const char* end, char quote, bool& inQuotes);

// The position of the CR or LF that ends the row starting at `rowStart`, or `end` when there is none.
inline const char* FindRowEnd(const char* rowStart, const char* end, char quote)
{
    bool inQuotes = false;
    return ScanToRowEnd(rowStart, end, quote, inQuotes);
}

// Whether a line break after the row [rowStart, end) would fall inside a quoted field: the row holds an
// odd number of `quote` characters (0: none, never). Only a file's last row, which has no line end of
// its own, can end so. 16 bytes at a time where the instruction set has it.
bool EndsInsideQuotes(const char* rowStart, const char* end, char quote);

// The kind and length (0, 1 or 2 bytes) of the line end at `p`; kNone when `p` is at `end` or holds
// neither CR nor LF. A CR that is the last byte of the range counts as a CR alone.
LineEndKind LineEndAt(const char* p, const char* end, int& length);

// One step of every row walk over a buffer of whole rows: moves from a row start past the row and its
// line end. A position at a CR or LF is an empty row. Returns `end` when the row runs to the end.
const char* SkipRow(const char* pos, const char* end, char quote);

// Skips up to `count` rows from a row start; returns the start of the row after them, or `end` when
// the range ends first. `skipped` (when given) receives the number of rows stepped over. Long skips
// count the row ends of whole blocks 64 bytes at a time, so going to a row deep in a segment costs a
// fraction of a row-by-row walk; the result is the row-by-row walk's.
const char* SkipRows(const char* pos, const char* end, char quote, int64_t count, int64_t* skipped = nullptr);

// Where one row ended in a stream: stream offsets (from what Reset() named as the start, 0-based) of
// the line end's first byte and of the byte just past the line end (the next row's start).
struct RowEndInfo {
    int64_t lineEndOffset = 0;
    int64_t nextRowOffset = 0;
    LineEndKind kind = LineEndKind::kNone;
};

// Walks the rows of a stream fed in pieces of any size, carrying the quote parity and a CR that ends
// a piece (its LF may start the next one) from piece to piece. Feeding the same bytes in one piece or
// byte by byte reports the same row ends. Not thread-safe; one walker per reader.
class RowWalker {
public:
    explicit RowWalker(char quote = 0) : quote_(RowQuoteChar(quote)) {}

    // Starts over at a row start whose stream offset is `startOffset`.
    void Reset(int64_t startOffset = 0, char quote = 0)
    {
        quote_ = RowQuoteChar(quote);
        base_ = startOffset;
        lastRowEnd_ = startOffset;
        rows_ = 0;
        pendingCr_ = false;
        inQuotes_ = false;
    }

    // Feeds the next `length` bytes of the stream. For every row end met, calls onRowEnd(const
    // RowEndInfo&), which returns true to go on or false to stop. Returns the bytes consumed: `length`,
    // or, after a stop, the bytes up to the end of the line end reported last (feed the rest again to
    // go on). A CR as the last byte is held back until the next Feed or Finish tells CR from CR LF.
    template <typename OnRowEnd>
    size_t Feed(const char* data, size_t length, OnRowEnd&& onRowEnd);

    // Feeds the next `length` bytes like Feed with a callback that always goes on, but only counts the
    // row ends (by kind, into `tally`): 64 bytes at a time, with the quote parity as a bit mask, so the
    // block reader and the scan never step through a row byte by byte. Same state afterwards as Feed.
    void CountRowEnds(const char* data, size_t length, LineEndTally& tally);

    // Ends the stream: reports a held-back CR as a row end of its own (calls onRowEnd at most once).
    // Returns true when bytes follow the last row end: a last row without a line end.
    template <typename OnRowEnd>
    bool Finish(OnRowEnd&& onRowEnd);

    // True while the walk is inside a quoted field; at the end of the stream that means an unclosed
    // quote swallowed the rest of the data.
    bool InQuotes() const { return inQuotes_; }
    // Row ends reported so far.
    int64_t RowEnds() const { return rows_; }
    // Stream offset just past the last row end reported (the start offset before any).
    int64_t LastRowEndOffset() const { return lastRowEnd_; }
    // Stream offset of the next byte to feed.
    int64_t Position() const { return base_; }
    bool HasPendingCr() const { return pendingCr_; }

private:
    char quote_;
    bool pendingCr_ = false;
    bool inQuotes_ = false;
    int64_t base_ = 0;        // stream offset of the next byte fed
    int64_t lastRowEnd_ = 0;  // stream offset just past the last row end reported
    int64_t pendingOffset_ = 0;
    int64_t rows_ = 0;
};

template <typename OnRowEnd>
size_t RowWalker::Feed(const char* data, size_t length, OnRowEnd&& onRowEnd)
{
    const char* p = data;
    const char* const end = data + length;
    auto report = [&](RowEndInfo info) {
        lastRowEnd_ = info.nextRowOffset;
        ++rows_;
        inQuotes_ = false;
        return onRowEnd(static_cast<const RowEndInfo&>(info));
    };
    if (pendingCr_) {
        if (p == end) {
            return 0;
        }
        pendingCr_ = false;
        RowEndInfo info;
        info.lineEndOffset = pendingOffset_;
        if (*p == '\n') {
            info.kind = LineEndKind::kCrLf;
            info.nextRowOffset = pendingOffset_ + 2;
            ++p;
        } else {
            info.kind = LineEndKind::kCr;
            info.nextRowOffset = pendingOffset_ + 1;
        }
        if (!report(info)) {
            base_ += p - data;
            return static_cast<size_t>(p - data);
        }
    }
    while (p < end) {
        const char* q = ScanToRowEnd(p, end, quote_, inQuotes_);
        if (q == end) {
            break;
        }
        RowEndInfo info;
        info.lineEndOffset = base_ + (q - data);
        if (*q == '\r') {
            if (q + 1 == end) {
                pendingCr_ = true;
                pendingOffset_ = info.lineEndOffset;
                p = end;
                break;
            }
            if (q[1] == '\n') {
                info.kind = LineEndKind::kCrLf;
                p = q + 2;
            } else {
                info.kind = LineEndKind::kCr;
                p = q + 1;
            }
        } else {
            info.kind = LineEndKind::kLf;
            p = q + 1;
        }
        info.nextRowOffset = base_ + (p - data);
        if (!report(info)) {
            base_ += p - data;
            return static_cast<size_t>(p - data);
        }
    }
    base_ += static_cast<int64_t>(length);
    return length;
}

template <typename OnRowEnd>
bool RowWalker::Finish(OnRowEnd&& onRowEnd)
{
    if (pendingCr_) {
        pendingCr_ = false;
        RowEndInfo info;
        info.lineEndOffset = pendingOffset_;
        info.nextRowOffset = pendingOffset_ + 1;
        info.kind = LineEndKind::kCr;
        lastRowEnd_ = info.nextRowOffset;
        ++rows_;
        inQuotes_ = false;
        onRowEnd(static_cast<const RowEndInfo&>(info));
    }
    return base_ > lastRowEnd_;
}
