// The plain file reader: blocks read after the bytes not consumed, rows cut with the one row-end
// definition.
#include "engine/reading/plain_file_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/reading/data_file.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/tokenizer.h"

PlainFileReader::PlainFileReader(std::string path, const CParsingRule& rule, size_t blockBytes)
    : path_(std::move(path)), blockBytes_(blockBytes > 0 ? blockBytes : 1), quote_(RowQuoteChar(QuoteCharOf(rule)))
{
}

bool PlainFileReader::Open(std::string* error)
{
    // Rewinding first puts offset_ at first_ from SetRange and drops the window, the replaced
    // ranges and the row count.
    Rewind();
    return file_.Open(path_, platform::FileMode::Read, error);
}

bool PlainFileReader::OpenSame(const platform::File& held, std::string* error)
{
    Rewind();
    return file_.OpenSame(held, path_, error);
}

void PlainFileReader::Rewind()
{
    begin_ = 0;
    end_ = 0;
    offset_ = first_;
    atEnd_ = false;
    replaced_.clear();
    row_ = 0;
}

void PlainFileReader::Consume(size_t count)
{
    // The count is clamped to the window, so consuming more than is held empties the window
    // instead of passing end_.
    begin_ += std::min(count, end_ - begin_);
}

bool PlainFileReader::ReadMore()
{
    if (atEnd_) {
        return true;
    }
    // Keep the bytes not consumed at the front; grow only when they leave less than a block of room.
    const size_t kept = end_ - begin_;
    if (begin_ > 0 && kept > 0) {
        // `memmove`, because the kept bytes and their new place may overlap.
        std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
    }
    // offset_ moves on by the consumed bytes, so buffer_[0] still sits at file offset offset_
    // after the move.
    offset_ += static_cast<int64_t>(begin_);
    begin_ = 0;
    end_ = kept;
    // Ranges ending at or before the new window start can no longer be asked about. They are
    // oldest first, so the loop stops at the first live one.
    while (!replaced_.empty() && replaced_.front().second <= offset_) {
        replaced_.erase(replaced_.begin());
    }
    if (buffer_.size() < kept + blockBytes_) {
        // Room past the block for the bytes a read usually leaves over, so that the buffer is not moved
        // to one twice its size (new memory touched again) when they first come.
        if (buffer_.capacity() < kept + blockBytes_) {
            // The reserve at least doubles, so growth is amortised. With a 2 MiB block and 1 MiB
            // kept in an empty buffer, it reserves 3 MiB plus 128 KiB.
            buffer_.reserve(std::max(kept + blockBytes_ + blockBytes_ / 16, 2 * buffer_.capacity()));
        }
        buffer_.resize(kept + blockBytes_);
    }
    char* const into = buffer_.data() + end_;
    const int64_t at = offset_ + static_cast<int64_t>(end_);
    size_t room = buffer_.size() - end_;
    if (last_ >= 0) {
        // A set range end cuts the read: with last_ 1000, at 990 and room 4096, only 10 bytes are
        // read; at or past last_, nothing is read.
        room = static_cast<size_t>(std::clamp<int64_t>(last_ - at, 0, static_cast<int64_t>(room)));
    }
    const int64_t got = room == 0 ? 0 : file_.ReadAt(into, room, at);
    if (got < 0) {
        return false;
    }
    // A block is recorded only when the replacement reports that it changed a byte.
    if (replacement_ != 0 && ReplaceUnsupportedBytes(into, static_cast<size_t>(got), replacement_)) {
        replaced_.emplace_back(at, at + got);
    }
    end_ += static_cast<size_t>(got);
    // A short or empty read marks the end of the file or of the range.
    atEnd_ = got == 0 || static_cast<size_t>(got) < room;
    return true;
}

bool PlainFileReader::NextRow(RowView& view, bool mayRead)
{
    view.cells_.clear();
    for (;;) {
        const std::string_view bytes = Window();
        const char* const start = bytes.data();
        const char* const end = start + bytes.size();
        if (bytes.empty() && atEnd_) {
            status_ = Status::kEnd;
            return false;
        }
        // The scan respects quotes. An empty window that can still grow skips the scan and goes
        // straight to reading.
        const char* const rowEnd = bytes.empty() ? end : FindRowEnd(start, end, quote_);
        // The row is whole once its line end is in hand with the byte after it (a CR may be followed by
        // its LF), or the file ends.
        if (!atEnd_ && (rowEnd == end || (*rowEnd == '\r' && rowEnd + 1 == end))) {
            if (!mayRead) {
                status_ = Status::kOk;
                // kOk together with false tells the caller that the row is unfinished, not that
                // the file has ended.
                return false;
            }
            if (!ReadMore()) {
                status_ = Status::kReadFailed;
                return false;
            }
            continue;
        }
        // FillBytes takes the row with its line end and returns the byte after it. Consuming
        // afterwards leaves the view pointing into the buffer until the next ReadMore.
        const char* const next = view.FillBytes(start, rowEnd, end, WindowOffset());
        view.row = ++row_;
        view.fileRow = view.row;
        Consume(static_cast<size_t>(next - start));
        status_ = Status::kOk;
        return true;
    }
}

bool PlainFileReader::ReadSegmentsAt(const CSegmentOffset* first, size_t count, std::string& scratch,
                                     std::string_view& out) const
{
    if (count == 0) {
        return false;
    }
    const int64_t begin = first->offset;
    // The span runs from the first segment's start to the last one's end. A negative length means
    // the segments are out of order.
    const int64_t length = first[count - 1].EndOffset() - begin;
    if (length < 0) {
        return false;
    }
    scratch.resize(static_cast<size_t>(length));
    if (file_.ReadAtShared(scratch.data(), scratch.size(), begin) != length) {
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        const CSegmentOffset& segment = first[k];
        // Each segment must lie within the span and pass Fits on the stored bytes, which is why
        // the replacement is applied only after this loop.
        if (segment.offset < begin || segment.EndOffset() > begin + length ||
            !segment.Fits(scratch.data() + (segment.offset - begin))) {
            return false;
        }
    }
    if (replacement_ != 0) {
        ReplaceUnsupportedBytes(scratch.data(), scratch.size(), replacement_);
    }
    out = scratch;
    return true;
}

bool PlainFileReader::ServedAsStored(int64_t offset, int64_t length) const
{
    return std::none_of(replaced_.begin(), replaced_.end(), [&](const std::pair<int64_t, int64_t>& range) {
        // Half-open overlap: the range [100,200) against offset 200, length 10 gives 100<210 but
        // not 200<200, so there is no overlap.
        return range.first < offset + length && offset < range.second;
    });
}

bool PlainFileReader::WindowHoldsSegment(const CSegmentOffset& segment, std::string& scratch) const
{
    const std::string_view window = Window();
    if (WindowOffset() != segment.offset || segment.byteLength < 0 ||
        static_cast<int64_t>(window.size()) < segment.byteLength) {
        return false;
    }
    const std::string_view held = window.substr(0, static_cast<size_t>(segment.byteLength));
    // When no byte was replaced, the window equals the file's bytes and is checked directly.
    if (ServedAsStored(segment.offset, segment.byteLength)) {
        return segment.Fits(held.data());
    }
    scratch.resize(held.size());
    // Otherwise the stored bytes must fit and, once replaced, must equal the window's bytes.
    return file_.ReadAtShared(scratch.data(), scratch.size(), segment.offset) == segment.byteLength &&
           segment.Fits(scratch.data()) && CleansTo(scratch.data(), held.data(), held.size(), replacement_);
}

std::string PlainFileReader::ErrorText() const
{
    return platform::ErrnoText(file_.LastError());
}
