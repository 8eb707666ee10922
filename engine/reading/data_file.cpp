// The data-file handle, the whole-row block reader and the segment loader.
#include "engine/reading/data_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/common/string_utils.h"
#include "engine/reading/row_count_kernel.h"
#include "engine/reading/row_walker.h"

bool CFileEx::Open(const std::string& filePath, std::string* error)
{
    replacedChars = false;
    if (!file_.Open(filePath, platform::FileMode::Read, error)) {
        path_.clear();
        return false;
    }
    path_ = filePath;
    return true;
}

bool CFileEx::OpenSame(const CFileEx& held, std::string* error)
{
    return OpenSame(held.file_, held.path_, error);
}

bool CFileEx::OpenSame(const platform::File& held, const std::string& path, std::string* error)
{
    replacedChars = false;
    if (!file_.OpenSame(held, path, error)) {
        path_.clear();
        return false;
    }
    path_ = path;
    return true;
}

std::shared_ptr<const platform::File> CFileEx::Share() const
{
    if (!file_.IsOpen()) {
        return nullptr;
    }
    auto shared = std::make_shared<platform::File>();
    if (!shared->OpenSame(file_, path_)) {
        return nullptr;
    }
    return shared;
}

bool CFileEx::Reopen(std::string* error)
{
    platform::File fresh;
    if (path_.empty() || !fresh.Open(path_, platform::FileMode::Read, error)) {
        return false;
    }
    file_ = std::move(fresh);
    replacedChars = false;
    return true;
}

void CFileEx::Close()
{
    file_.Close();
}

void CFileEx::SetReplacement(int character)
{
    // A code stored as a signed byte (-128..-1) is the character 128..255.
    if (character >= -128 && character <= -1) {
        character += 256;
    }
    // The replacement must not be one of the bytes it replaces, nor a line end (it would split rows).
    const bool unusable = character <= 0 || character > 0xFF || character == 0x1E || character == 0x1F ||
                          character == '\r' || character == '\n';
    replacement_ = unusable ? ' ' : static_cast<char>(character);
}

namespace {

// The bytes the reader replaces: a NUL, 0x1E and 0x1F.
bool IsUnsupportedByte(unsigned char c)
{
    return c == 0x00 || c == 0x1E || c == 0x1F;
}

}  // namespace

bool HoldsUnsupportedBytes(const char* data, size_t count)
{
    for (size_t i = SkipCleanBytes(data, count); i < count; ++i) {
        if (IsUnsupportedByte(static_cast<unsigned char>(data[i]))) {
            return true;
        }
    }
    return false;
}

bool CleansTo(const char* stored, const char* cleaned, size_t count, char replacement)
{
    for (size_t i = 0; i < count; ++i) {
        const char expected = IsUnsupportedByte(static_cast<unsigned char>(stored[i])) ? replacement : stored[i];
        if (cleaned[i] != expected) {
            return false;
        }
    }
    return true;
}

bool ReplaceUnsupportedBytes(char* data, size_t count, char replacement)
{
    bool replaced = false;
    size_t i = SkipCleanBytes(data, count);
#if defined(__SSE2__)
    // The bytes are rare: 16 at a time are checked, and only a group that holds one is cleaned.
    const __m128i nul = _mm_setzero_si128();
    const __m128i rs = _mm_set1_epi8(0x1E);
    const __m128i us = _mm_set1_epi8(0x1F);
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(x, nul),
                                         _mm_or_si128(_mm_cmpeq_epi8(x, rs), _mm_cmpeq_epi8(x, us)));
        if (_mm_movemask_epi8(hit) == 0) {
            continue;
        }
        for (size_t k = i; k < i + 16; ++k) {
            if (IsUnsupportedByte(static_cast<unsigned char>(data[k]))) {
                data[k] = replacement;
                replaced = true;
            }
        }
    }
#endif
    for (; i < count; ++i) {
        if (IsUnsupportedByte(static_cast<unsigned char>(data[i]))) {
            data[i] = replacement;
            replaced = true;
        }
    }
    return replaced;
}

int64_t CFileEx::ReadAt(char* buffer, size_t count, int64_t offset)
{
    const int64_t n = ReadRawAt(buffer, count, offset);
    if (n > 0) {
        Clean(buffer, static_cast<size_t>(n));
    }
    return n;
}

int64_t CFileEx::ReadRawAt(char* buffer, size_t count, int64_t offset)
{
    const int64_t n = file_.ReadAt(buffer, count, offset);
    if (n < 0) {
        return -1;
    }
    buffer[n] = '\0';
    return n;
}

void CFileEx::Clean(char* buffer, size_t count)
{
    if (ReplaceUnsupportedBytes(buffer, count, replacement_)) {
        replacedChars = true;
        ++replacingReads_;
    }
}

bool CFileEx::ReadExactAt(char* buffer, size_t count, int64_t offset)
{
    return ReadAt(buffer, count, offset) == static_cast<int64_t>(count);
}

namespace {

BlockReadResult Fail(BlockReadResult r, BlockReadError error, std::string message)
{
    r.rows = 0;
    r.error = error;
    r.message = std::move(message);
    return r;
}

// Walks the block's bytes [from, to) (the walk stands at `from`), noting a row mark each time the walk
// passes a multiple of `every` bytes: the end of the last row that ended before it, once per row.
void CountMarkingRows(RowWalker& walker, const char* block, int64_t from, int64_t to, uint32_t every,
                      LineEndTally& tally, std::vector<RowMark>& marks)
{
    const int64_t step = std::max<uint32_t>(every, 1);
    for (int64_t at = from; at < to;) {
        const int64_t next = std::min(to, (at / step + 1) * step);
        walker.CountRowEnds(block + at, static_cast<size_t>(next - at), tally);
        at = next;
        const auto rows = static_cast<uint64_t>(walker.RowEnds());
        const auto bytes = static_cast<uint64_t>(walker.LastRowEndOffset());
        if (at % step == 0 && rows > 0 && rows <= UINT32_MAX && bytes <= UINT32_MAX &&
            (marks.empty() || marks.back().rows != rows)) {
            marks.push_back(RowMark{static_cast<uint32_t>(rows), static_cast<uint32_t>(bytes)});
        }
    }
}

}  // namespace

BlockRows CountBlockRows(const char* data, size_t length, char quote, bool atFileEnd, uint32_t markBytes,
                         std::vector<RowMark>* marks)
{
    BlockRows result;
    RowWalker walker;
    walker.Reset(0, quote);
    LineEndTally tally;
    if (marks == nullptr) {
        walker.CountRowEnds(data, length, tally);
    } else {
        CountMarkingRows(walker, data, 0, static_cast<int64_t>(length), markBytes, tally, *marks);
    }
    result.eol += tally;
    auto countRow = [&](const RowEndInfo& e) {
        result.eol.Add(e.kind);
        return true;
    };
    int64_t rows = 0;
    if (atFileEnd && walker.Finish(countRow)) {
        ++rows;
        result.unterminatedLastRow = true;
    }
    rows += walker.RowEnds();
    result.rowsEnd = result.unterminatedLastRow ? static_cast<int64_t>(length) : walker.LastRowEndOffset();
    result.openQuote = walker.InQuotes();
    result.rows = rows > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rows);
    return result;
}

BlockReadResult ReadRowBlocks(CFileEx& file, int64_t offset, CFileReadBuffer& buffer, int32_t rowsWanted, char quote,
                              const ReadSizes& sizes, std::vector<RowMark>* marks)
{
    BlockReadResult result;
    const int64_t fileLength = file.Length();
    if (fileLength < 0) {
        return Fail(result, BlockReadError::kReadFailed, "Failed while reading file.");
    }
    if (offset >= fileLength || offset < 0 || rowsWanted < 1) {
        return Fail(result, BlockReadError::kNothingToRead, {});
    }
    const uint32_t chunk = sizes.chunkSize == 0 ? 1 : sizes.chunkSize;
    const uint64_t replacingBefore = file.ReplacingReads();
    buffer.replacedBytes = false;
    // The file's first bytes the buffer holds already, as stored: cleaned and counted below, not read.
    const int64_t held = offset == 0 && buffer.data != nullptr
                             ? std::min<int64_t>({buffer.uncleanedFileStart, buffer.length, fileLength})
                             : 0;
    if (held > 0) {
        buffer.length = 0;
        buffer.uncleanedFileStart = 0;
    } else if (buffer.capacity == chunk && buffer.data != nullptr) {
        buffer.Clear(false);
    } else {
        buffer.FreeBuffer();
        if (!buffer.Allocate(chunk, false)) {
            return Fail(result, BlockReadError::kNoMemory, "Not enough memory to allocate file buffer.");
        }
    }
    buffer.loadedSegment = -1;
    buffer.quoteChar = 0;

    RowWalker walker;
    walker.Reset(0, quote);
    int64_t rows = 0;
    LineEndTally eol;
    LineEndTally tally;
    auto countRow = [&](const RowEndInfo& e) {
        eol.Add(e.kind);
        return true;
    };
    int64_t bytes = 0;
    bool atEnd = false;
    while (!atEnd && bytes < sizes.maxBlock) {
        const int64_t left = fileLength - (offset + bytes);
        const auto want = static_cast<uint32_t>(left < chunk ? left : chunk);
        const uint64_t needed = static_cast<uint64_t>(bytes) + chunk;
        if (needed > UINT32_MAX || !buffer.Grow(static_cast<uint32_t>(needed))) {
            buffer.FreeBuffer();
            return Fail(result, BlockReadError::kNoMemory, "Not enough memory to allocate file buffer.");
        }
        int64_t n = 0;
        if (bytes < held) {
            // Their NUL is written once the block ends: it would land on a held byte. A chunk larger
            // than what is held is read on from the file.
            n = std::min<int64_t>(held - bytes, want);
            file.Clean(buffer.data + bytes, static_cast<size_t>(n));
            if (n < want) {
                const int64_t more = file.ReadAt(buffer.data + bytes + n, static_cast<size_t>(want - n),
                                                 offset + bytes + n);
                n = more < 0 ? -1 : n + more;
            }
        } else {
            n = file.ReadAt(buffer.data + bytes, want, offset + bytes);
        }
        if (n <= 0) {
            buffer.Clear(false);
            return Fail(result, BlockReadError::kReadFailed, "Failed while reading file.");
        }
        if (marks == nullptr) {
            walker.CountRowEnds(buffer.data + bytes, static_cast<size_t>(n), tally);
        } else {
            CountMarkingRows(walker, buffer.data, bytes, bytes + n, sizes.markBytes, tally, *marks);
        }
        bytes += n;
        buffer.length = static_cast<uint32_t>(bytes);
        atEnd = offset + bytes >= fileLength;
        bool unterminated = false;
        if (atEnd) {
            // A CR ending the file ends its row; a last row without a line end counts too.
            unterminated = walker.Finish(countRow);
            result.unterminatedLastRow = unterminated;
        }
        rows = walker.RowEnds() + (unterminated ? 1 : 0);
        if (rows >= rowsWanted) {
            break;
        }
    }
    buffer.Terminate();
    eol += tally;
    result.replacedBytes = file.ReplacingReads() != replacingBefore;
    buffer.replacedBytes = result.replacedBytes;
    result.bytes = bytes;
    result.atFileEnd = atEnd;
    result.rowsEnd = result.unterminatedLastRow ? bytes : walker.LastRowEndOffset();
    result.openQuote = walker.InQuotes();
    result.eol = eol;
    if (rows < rowsWanted && !atEnd && bytes >= sizes.maxBlock) {
        buffer.Clear(false);
        std::string count;
        FormatWithThousands(count, bytes);
        return Fail(result, BlockReadError::kBufferLimit,
                    FormatStd("Unable to load minimum number of rows.\nMax buffer size reached: %s bytes.",
                              count.c_str()));
    }
    if (rows == 0) {
        buffer.Clear(false);
        return Fail(result, BlockReadError::kNoRows, {});
    }
    buffer.quoteChar = quote;
    result.rows = rows > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rows);
    return result;
}

bool LoadSegmentInto(CFileEx& file, const CSegmentOffset& segment, int32_t index, CFileReadBuffer& buffer, char quote,
                     const ReadSizes& sizes, bool* indexMismatch)
{
    buffer.Clear(false);
    if (segment.byteLength <= 0 || segment.offset < 0) {
        return false;
    }
    const uint64_t chunk = sizes.chunkSize == 0 ? 1 : sizes.chunkSize;
    const uint64_t rounded = (static_cast<uint64_t>(segment.byteLength) + chunk - 1) / chunk * chunk;
    if (rounded > UINT32_MAX) {
        return false;
    }
    if (buffer.capacity != rounded || buffer.data == nullptr) {
        buffer.FreeBuffer();
        if (!buffer.Allocate(static_cast<uint32_t>(rounded), false)) {
            return false;
        }
    }
    // Read as the bytes lie in the file: the check covers them so, whatever replaces 0x00, 0x1E and 0x1F.
    const int64_t got = file.ReadRawAt(buffer.data, static_cast<size_t>(segment.byteLength), segment.offset);
    if (got != segment.byteLength) {
        buffer.Clear(false);
        // A file now shorter than its index: the index does not fit it either (a read error is no such
        // thing).
        if (got >= 0 && indexMismatch != nullptr) {
            *indexMismatch = true;
        }
        return false;
    }
    buffer.length = static_cast<uint32_t>(segment.byteLength);
    // The same rows may be other bytes (a file rewritten in place whose segments kept their row counts):
    // its check tells, taken before the bytes are cleaned.
    const bool fits = segment.Fits(buffer.data);
    file.Clean(buffer.data, buffer.length);
    // The index may come from a side-car that no longer tells the truth about the file: a segment whose
    // bytes hold another number of rows would show shifted or invented rows, so it is not served.
    const int64_t expectedRows = static_cast<int64_t>(segment.lastRow) - segment.firstRow + 1;
    int64_t rows = expectedRows;
    if (fits && expectedRows > 0) {
        SkipRows(buffer.data, buffer.data + buffer.length, quote, expectedRows + 1, &rows);
    }
    if (!fits || rows != expectedRows) {
        buffer.Clear(false);
        if (indexMismatch != nullptr) {
            *indexMismatch = true;
        }
        return false;
    }
    buffer.loadedSegment = index;
    buffer.quoteChar = quote;
    return true;
}

std::string DetectLineEnding(const char* data, const char* end, char quote)
{
    const char* p = FindRowEnd(data, end, quote);
    int length = 0;
    switch (LineEndAt(p, end, length)) {
    case LineEndKind::kLf:
        return "\n";
    case LineEndKind::kCr:
        return "\r";
    default:
        return "\r\n";
    }
}
