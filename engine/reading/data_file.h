// Reading a data file: the file handle that cleans the bytes it reads, the whole-row block reader, the
// segment loader and the line-ending detection.
//
// Nothing here shows a message: a failure comes back as a value with the text to show, and only the
// UI thread shows it (BlockReadResult::message).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/reading/file_buffer.h"
#include "engine/reading/row_index.h"
#include "platform/file.h"

// Production sizes of the block reader; tests shrink them to a few bytes.
struct ReadSizes {
    uint32_t chunkSize = 0x200000;  // bytes per read; buffers are kept at multiples of it
    uint32_t maxBlock = 0x8000000;  // most bytes one block read takes (128 MB)
    uint32_t markBytes = 0x10000;   // bytes between the row marks a block read notes
    // Bytes of a segment a byte-first search reads at a time to look for a candidate before it loads
    // the segment (SegmentWalker::SkipToCandidate).
    uint32_t probePiece = 0x40000;
};

// A read-only handle on a data file whose reads replace the bytes 0x00, 0x1E and 0x1F (the NUL ends
// every buffer, and the compiled filter uses the other two as markers) and end the data with a NUL.
// One thread uses a handle at a time; replacedChars may be read from any thread.
class CFileEx {
public:
    CFileEx() = default;
    CFileEx(const CFileEx&) = delete;
    CFileEx& operator=(const CFileEx&) = delete;

    // Opens the file read-only; on failure returns false with the system's text in *error.
    bool Open(const std::string& filePath, std::string* error = nullptr);
    // Opens the handle's path again, for the file that now lies there (another file renamed over the one
    // open). On failure the file open before stays open, and false comes with the system's text in *error.
    bool Reopen(std::string* error = nullptr);
    // Opens a handle of its own on the very file `held` has open, under `held`'s path (for messages),
    // whatever that path holds now (the file moved, deleted or replaced under its name since). The
    // replacement byte is not taken: the caller sets it. The caller makes sure `held` is not opened or
    // closed meanwhile (the document changes its handle only while no reader of it runs elsewhere).
    bool OpenSame(const CFileEx& held, std::string* error = nullptr);
    // The same over a plain handle `held` (a run's share of the document's, CFileEx::Share), named `path`.
    bool OpenSame(const platform::File& held, const std::string& path, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& Path() const { return path_; }
    // The file's length in bytes, -1 when not open or on error.
    int64_t Length() const { return file_.Size(); }
    // The open file's status (times, identity); false when not open.
    bool Stat(platform::FileStat& out) const { return platform::StatFile(file_, out); }

    // The byte that replaces 0x00, 0x1E and 0x1F (the ReplaceNullsWith setting). A blank stands in for
    // a value that would put those bytes back, break rows (CR, LF) or is not a byte.
    void SetReplacement(int character);
    char Replacement() const { return replacement_; }

    // Reads up to `count` bytes at `offset` into `buffer`, which must hold count + 1 bytes; cleans
    // them and writes a NUL after the last one. Returns the bytes read (fewer only at the end of the
    // file) or -1 on an error.
    int64_t ReadAt(char* buffer, size_t count, int64_t offset);
    // As ReadAt, but a read of fewer than `count` bytes (a file truncated meanwhile) is a failure.
    bool ReadExactAt(char* buffer, size_t count, int64_t offset);
    // As ReadAt, but the bytes stay as they lie in the file (0x00, 0x1E and 0x1F not replaced): what a
    // segment's check covers. The caller checks them, then cleans them (Clean) before any row is cut.
    int64_t ReadRawAt(char* buffer, size_t count, int64_t offset);
    // Cleans `count` bytes of this file read by other means, as ReadAt cleans what it reads (no NUL is
    // written).
    void Clean(char* buffer, size_t count);
    // The handle itself, for the kernel's copies of ranges of the file: what goes through it is not
    // cleaned.
    platform::File& Handle() { return file_; }
    // The handle, for opening others on the same file (platform::File::OpenSame) or looking at it.
    const platform::File& Held() const { return file_; }
    // A handle of its own on the file this one has open, for the readers of a run and its check that the
    // file is still as it was read; null when none is open or the system gives no other handle.
    std::shared_ptr<const platform::File> Share() const;

    // Set by a read that replaced at least one byte.
    std::atomic<bool> replacedChars{false};
    // How many reads (and cleanings) replaced at least one byte; its user compares it before and after
    // a read to learn whether that read did.
    uint64_t ReplacingReads() const { return replacingReads_; }

private:
    platform::File file_;
    uint64_t replacingReads_ = 0;
    std::string path_;
    char replacement_ = ' ';
};

// Cleans `count` bytes in place; true when any byte was replaced.
bool ReplaceUnsupportedBytes(char* data, size_t count, char replacement);
// True when [data, data + count) holds a NUL, 0x1E or 0x1F byte (the bytes ReplaceUnsupportedBytes replaces).
bool HoldsUnsupportedBytes(const char* data, size_t count);
// True when `count` bytes `stored` (as they lie in a file) give `cleaned` once ReplaceUnsupportedBytes has
// put `replacement` in place of their 0x00, 0x1E and 0x1F.
bool CleansTo(const char* stored, const char* cleaned, size_t count, char replacement);

enum class BlockReadError {
    kNone,
    kNothingToRead,  // the offset lies at or beyond the end of the file, or no rows were wanted
    kNoMemory,       // "Not enough memory to allocate file buffer."
    kReadFailed,     // "Failed while reading file."
    kNoRows,         // the bytes read hold no complete row
    kBufferLimit,    // "Unable to load minimum number of rows.\nMax buffer size reached: %s bytes."
};

// What one block read gave.
struct BlockReadResult {
    int32_t rows = 0;  // rows held; 0 on any failure
    BlockReadError error = BlockReadError::kNone;
    std::string message;               // the text the UI thread shows for the error, empty when none
    int64_t bytes = 0;                 // bytes read into the buffer
    int64_t rowsEnd = 0;               // bytes of the buffer taken by the complete rows counted, line ends included
    bool atFileEnd = false;            // the read reached the end of the file
    bool unterminatedLastRow = false;  // at the end of the file, a last row without a line end was counted
    bool openQuote = false;            // the walk ended inside quotes (an unbalanced qualifier)
    LineEndTally eol;                  // line ends counted in the rows held
    bool replacedBytes = false;        // a byte 0x00, 0x1E or 0x1F of the block was replaced
};

// The rows of a block of bytes already in memory, counted as the block reader counts them: complete
// rows, and at the end of the file also a final CR and a last row without a line end. With `marks`, a row
// mark is added after every `markBytes` bytes walked, as the block reader notes them.
struct BlockRows {
    int32_t rows = 0;
    int64_t rowsEnd = 0;  // bytes taken by the rows counted, line ends included
    bool unterminatedLastRow = false;
    bool openQuote = false;
    LineEndTally eol;
};
BlockRows CountBlockRows(const char* data, size_t length, char quote, bool atFileEnd, uint32_t markBytes = 0,
                         std::vector<RowMark>* marks = nullptr);

// Reads whole chunks from `offset` into `buffer` until at least `rowsWanted` rows are held, the file
// ends or sizes.maxBlock bytes were read, walking the rows with one walker across the chunks (quote
// state and a CR that ends a chunk carry over). The bytes go straight into one buffer, whose capacity
// stays a multiple of the chunk size; at offset 0 the buffer's uncleanedFileStart bytes are taken as
// read. Fewer rows than wanted because the file ended is success. With `marks`, a row mark is added
// there after every sizes.markBytes bytes walked (where the last row that ended before them ends).
BlockReadResult ReadRowBlocks(CFileEx& file, int64_t offset, CFileReadBuffer& buffer, int32_t rowsWanted, char quote,
                              const ReadSizes& sizes = {}, std::vector<RowMark>* marks = nullptr);

// Reads one segment into `buffer` (reused when its capacity already equals the segment length rounded
// up to the chunk size). Marks the buffer with `index` and `quote`. A segment of no bytes, or a read
// that fails, fails and leaves the buffer empty. So does a read shorter than the segment (the file was
// cut shorter) and a segment whose bytes hold another number of rows than its index entry says: the
// index does not fit the file, and `*indexMismatch` (when given) is set true; it is left alone on every
// other outcome.
bool LoadSegmentInto(CFileEx& file, const CSegmentOffset& segment, int32_t index, CFileReadBuffer& buffer, char quote,
                     const ReadSizes& sizes = {}, bool* indexMismatch = nullptr);

// The line ending of the first row end of [data, end): "\n", "\r", or "\r\n" (also when there is none).
std::string DetectLineEnding(const char* data, const char* end, char quote);
