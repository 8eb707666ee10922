// A plain file read front to back, with no document: the file at a path read under a rule (its
// qualifier tells where rows end) in blocks, the bytes read and not consumed kept as a window. Join
// Files reads its inputs this way, Join Matching Rows both its files (fetching rows met earlier again
// by where they lie, from a mapping).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/mapped_reads.h"
#include "engine/reading/row_source.h"
#include "platform/file.h"

class PlainFileReader {
public:
    using Status = ReadStatus;

    static constexpr size_t kBlockBytes = size_t{1} << 21;

    // The file at `path` read under `rule` in blocks of `blockBytes` (tests use a few bytes).
    PlainFileReader(std::string path, const CParsingRule& rule, size_t blockBytes = kBlockBytes);

    // The byte the file's 0x00, 0x1E and 0x1F are read as, as CFileEx::SetReplacement takes it (by
    // default they are kept).
    void SetReplacement(int replacement) { replacement_ = static_cast<char>(replacement); }
    // Opens the file and stands at the start of its rows; false with the system's words in *error.
    bool Open(std::string* error = nullptr);
    // As Open, on the very file `held` has open (a document's file, whatever its name holds now).
    bool OpenSame(const platform::File& held, std::string* error = nullptr);
    // Stands at the start of the rows again, on the file opened before (a second pass over the same file
    // even if another has been put under its name since).
    void Rewind();
    // The rows are the bytes [begin, end) of the file (those its index covers): reads start at `begin`
    // and end at `end` (or the file's end, when negative). Before Open.
    void SetRange(int64_t begin, int64_t end)
    {
        first_ = begin;
        last_ = end;
    }
    void Close() { file_.Close(); }
    const std::string& Path() const { return path_; }
    size_t BlockBytes() const { return blockBytes_; }
    // The file's length in bytes, -1 when it is not open.
    int64_t Size() const { return file_.Size(); }
    // The bytes read and not consumed yet.
    std::string_view Window() const { return {buffer_.data() + begin_, end_ - begin_}; }
    // True when the window runs to the end of the file (as it was when read).
    bool WindowAtEnd() const { return atEnd_; }
    // File offset of Window().data().
    int64_t WindowOffset() const { return offset_ + static_cast<int64_t>(begin_); }
    // Drops the first `count` bytes of the window.
    void Consume(size_t count);
    // Reads up to one more block after the bytes kept (the buffer grows when they already fill it). False
    // on a read error (ErrorText() says why); at the end of the file it reads nothing and sets
    // WindowAtEnd().
    bool ReadMore();
    // Serves the window's next row, reading on as far as the row needs, and consumes it: the view gets its
    // bytes with their line end and its file offset (no cells). False at the end of the file or on a read
    // error (Last() tells which). The view is valid until the window is read again: with `mayRead` false
    // a row the window does not hold whole is not served (false with Last() kOk), so that the views
    // served before stay valid until the caller is done with them.
    bool NextRow(RowView& view, bool mayRead = true);
    // The outcome of the last NextRow.
    Status Last() const { return status_; }
    // Maps the file for BytesAt (the file opened, else the one at the path); false with the system's
    // words in *error.
    bool Map(std::string* error = nullptr)
    {
        return file_.IsOpen() ? map_.Map(file_, false, error) : map_.Map(path_, false, error);
    }
    // The bytes [offset, offset + length) of the mapped file as rows are served (the replacement
    // applied), for readers that fetch rows met earlier by where they lie. False when the file does not
    // hold them. `out` is valid until the next call.
    bool BytesAt(int64_t offset, int64_t length, std::string_view& out)
    {
        return map_.Bytes(offset, length, replacement_, cleaned_, out);
    }
    // BytesAt with the copy made in `scratch`: readers on several threads may call it at once, each with
    // its own scratch, once Map has succeeded and until the reader maps again.
    bool BytesAt(int64_t offset, int64_t length, std::string& scratch, std::string_view& out) const
    {
        return map_.Bytes(offset, length, replacement_, scratch, out);
    }
    // The bytes of the `count` segments from `first` on (following each other in the file) read into
    // `scratch` (not mapped: they stay out of the process's memory once read), each checked against its
    // entry as the bytes lie in the file (CSegmentOffset::Fits), then served as rows are (the replacement
    // applied). Readers on several threads may call it at once, each with its own scratch. False when the
    // read fails, the file no longer holds them or one of them is not the bytes indexed; `out` is valid
    // while `scratch` is.
    bool ReadSegmentsAt(const CSegmentOffset* first, size_t count, std::string& scratch, std::string_view& out) const;
    bool IsOpen() const { return file_.IsOpen(); }
    // True when no byte of [offset, offset + length) was replaced as it was read (a copy of that range of
    // the file holds the bytes served). Only for bytes still in the window.
    bool ServedAsStored(int64_t offset, int64_t length) const;
    // The window starts with the bytes of `segment` and they are the bytes indexed, judged as every reader
    // judges a segment: its check over the bytes as they lie in the file. Where the window holds them with
    // bytes replaced, the file's own bytes are read into `scratch` for the check, and must give the window's
    // once replaced. False also when the window does not hold the segment whole.
    bool WindowHoldsSegment(const CSegmentOffset& segment, std::string& scratch) const;
    std::string ErrorText() const;
    // The open file, for copies of ranges of it (ResultWriter::AppendStoredRows).
    platform::File& File() { return file_; }

private:
    platform::File file_;
    std::string path_;
    size_t blockBytes_ = kBlockBytes;
    char quote_ = 0;
    char replacement_ = 0;  // 0 keeps the bytes
    // The window is buffer_[begin_, end_), buffer_[0] at file offset offset_; replaced_ the file ranges
    // of the blocks in which bytes were replaced, oldest first.
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    int64_t offset_ = 0;
    int64_t first_ = 0;  // the bytes read: [first_, last_), last_ < 0 for the file's end
    int64_t last_ = -1;
    bool atEnd_ = false;
    std::vector<std::pair<int64_t, int64_t>> replaced_;
    int32_t row_ = 0;
    Status status_ = Status::kOk;
    MappedReads map_;
    std::string cleaned_;  // BytesAt's copy of its mapped bytes
};
