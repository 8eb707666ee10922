/*
 * Reads a file from front to back through one reused buffer. Bytes() is the part read but not yet
 * consumed. Consume drops bytes from its front, and Refill moves what is left to the buffer's
 * start and reads up to one more block after it. offset_ tracks the file offset of the buffer's
 * first byte, so Offset() stays true as the buffer shifts.
 */
#include "operations/join_files/input_window.h"

#include <cstring>

#include "engine/reading/data_file.h"

// A block size of 0 becomes 1, so every refill can read at least one byte.
InputWindow::InputWindow(size_t blockBytes) : blockBytes_(blockBytes > 0 ? blockBytes : 1)
{
}

bool InputWindow::Open(const std::string& path, std::string* error)
{
    // Reopening resets the window and the end flag but keeps the buffer, so its storage is reused.
    begin_ = 0;
    end_ = 0;
    offset_ = 0;
    atEnd_ = false;
    return file_.Open(path, platform::FileMode::Read, error);
}

bool InputWindow::Refill()
{
    if (atEnd_) {
        return true;
    }
    // Keep the bytes not consumed at the front; grow only when they leave less than a block of room.
    const size_t kept = end_ - begin_;
    if (begin_ > 0 && kept > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
    }
    // Consumed bytes leave the buffer, so the buffer's file offset moves on by their count.
    offset_ += static_cast<int64_t>(begin_);
    begin_ = 0;
    end_ = kept;
    if (buffer_.size() < kept + blockBytes_) {
        buffer_.resize(kept + blockBytes_);
    }
    const int64_t got = file_.ReadAt(buffer_.data() + end_, buffer_.size() - end_,
                                     offset_ + static_cast<int64_t>(end_));
    if (got < 0) {
        return false;
    }
    if (replacement_ != 0) {
        ReplaceUnsupportedBytes(buffer_.data() + end_, static_cast<size_t>(got), replacement_);
    }
    end_ += static_cast<size_t>(got);
    // A read shorter than the room asked for marks the end. For example, with 1 byte kept and a
    // 4-byte block, reading 3 of the 4 bytes asked for sets AtEnd().
    atEnd_ = got == 0 || static_cast<size_t>(got) < buffer_.size() - kept;
    return true;
}

std::string InputWindow::ErrorText() const
{
    return platform::ErrnoText(file_.LastError());
}
