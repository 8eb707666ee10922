// A file read front to back through one reused buffer: the bytes not consumed yet form a window that is
// refilled from the file as the reader moves on. Copies from the page cache into a buffer that stays in
// the processor's cache cost far less than walking a mapping of the whole file page by page, so the
// joins read their inputs in order this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

class InputWindow {
public:
    // `blockBytes`: how much each refill reads (tests use a few bytes).
    explicit InputWindow(size_t blockBytes = size_t{1} << 20);

    // The byte that replaces 0x00, 0x1E and 0x1F in what is read, as a document's reads replace them;
    // 0 (the default) keeps the bytes as they are.
    void SetReplacement(char replacement) { replacement_ = replacement; }
    // Opens `path` for reading from its start; false with the system's words in *error.
    bool Open(const std::string& path, std::string* error = nullptr);
    void Close() { file_.Close(); }

    // The bytes read and not consumed yet.
    std::string_view Bytes() const { return std::string_view(buffer_.data() + begin_, end_ - begin_); }
    // True when Bytes() runs to the end of the file (as it was when read).
    bool AtEnd() const { return atEnd_; }
    // Drops the first `count` bytes of Bytes().
    void Consume(size_t count) { begin_ += count < end_ - begin_ ? count : end_ - begin_; }
    // Reads up to one more block after the bytes kept (the buffer grows when they already fill it). False
    // on a read error (ErrorText() says why); at the end of the file it reads nothing and sets AtEnd().
    bool Refill();
    // File offset of Bytes().data().
    int64_t Offset() const { return offset_ + static_cast<int64_t>(begin_); }
    std::string ErrorText() const;

private:
    platform::File file_;
    size_t blockBytes_;
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    int64_t offset_ = 0;  // file offset of buffer_[0]
    bool atEnd_ = false;
    char replacement_ = 0;
};
