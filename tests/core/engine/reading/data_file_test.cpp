// Reading data files: the block reader at chunk boundaries and its limits, segments, byte cleaning.
#include "engine/reading/data_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/common/string_utils.h"
#include "engine/reading/tokenizer.h"
#include "platform/archive.h"
#include "tests/core/platform_temp_dir.h"

namespace {

// One mebibyte, 1,048,576 bytes; the reader's chunks are counted in twice this.
constexpr uint32_t kMB = 0x100000;

// Creates or truncates the file with owner-only permissions and requires every byte to be written
// in one call.
void WriteFile(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Each test gets its own temporary directory, and Make writes the given bytes into a file there
// and returns its path.
class DataFileTest : public ::testing::Test {
protected:
    std::string Make(const std::string& bytes, const std::string& name = "data.csv")
    {
        std::string path = dir.File(name);
        WriteFile(path, bytes);
        return path;
    }

    testutil::ScopedTempDir dir;
};

// Every row of a file as the block reader delivers it, block after block, each split into cells.
struct ReadAll {
    std::vector<std::vector<std::string>> rows;
    int blocks = 0;
    LineEndTally eol;
    bool failed = false;
};

// Reads the file block after block, asking for at least 16 rows each time, and splits every
// counted row into cell texts. It stops at a block of zero rows, which counts as a failure unless
// the error is kNothingToRead, or at a block that reaches the file end.
ReadAll ReadEveryRow(CFileEx& file, const TokenizerRule& rule, const ReadSizes& sizes)
{
    ReadAll all;
    CFileReadBuffer buffer;
    int64_t offset = 0;
    for (;;) {
        const BlockReadResult r = ReadRowBlocks(file, offset, buffer, 16, rule.quote, sizes);
        if (r.rows == 0) {
            all.failed = r.error != BlockReadError::kNothingToRead;
            break;
        }
        ++all.blocks;
        all.eol += r.eol;
        const char* p = buffer.Begin();
        const char* rowsEnd = buffer.Begin() + r.rowsEnd;
        int32_t walked = 0;
        while (p < rowsEnd) {
            const char* rowEnd = FindRowEnd(p, rowsEnd, rule.quote);
            CellRangeMap cells;
            // Each row is tokenized on its own between its start and the end FindRowEnd gives, and
            // the cell texts are collected in the map's iteration order.
            TokenizeRow(1, p, 1, INT32_MAX, rowEnd, rule, &cells, TokenizeMode::kCells);
            std::vector<std::string> texts;
            for (const auto& [key, range] : cells) {
                texts.emplace_back(range.View());
            }
            all.rows.push_back(texts);
            ++walked;
            p = SkipRow(p, rowsEnd, rule.quote);
        }
        EXPECT_EQ(walked, r.rows) << "the rows counted are the rows walked";
        // rowsEnd is counted from the block's own start, so it is added to the offset; the next
        // block begins at the first row not yet counted.
        offset += r.rowsEnd;
        if (r.atFileEnd) {
            break;
        }
    }
    return all;
}

TEST_F(DataFileTest, CrLfSplitAtTheChunkBoundaryIsOneLineEnd)
{
    // 2 MB − 1 bytes of 'a' put the CR at index 2 MB − 1, the last byte of the first 2 MB chunk.
    std::string bytes(2 * kMB - 1, 'a');
    bytes += "\r\n";  // CR is the chunk's last byte, LF the next chunk's first
    for (int i = 0; i < 20; ++i) {
        bytes += "r," + std::to_string(i) + "\r\n";
    }
    CFileEx file;
    ASSERT_TRUE(file.Open(Make(bytes)));
    CFileReadBuffer buffer;
    const BlockReadResult r = ReadRowBlocks(file, 0, buffer, 16, 0);
    EXPECT_EQ(r.error, BlockReadError::kNone);
    // The long row and the 20 short rows give 21 rows, each one ended by a CRLF that is counted
    // once.
    EXPECT_EQ(r.rows, 21);
    EXPECT_EQ(r.eol.crlf, 21);
    EXPECT_EQ(r.eol.cr, 0);
    EXPECT_EQ(r.eol.lf, 0);
    EXPECT_EQ(r.rowsEnd, static_cast<int64_t>(bytes.size()));
    // The whole file is held, in a capacity made of whole 2 MB chunks, and a NUL follows the last
    // byte read.
    EXPECT_EQ(buffer.capacity % (2 * kMB), 0u);
    EXPECT_EQ(buffer.View(), bytes);
    EXPECT_EQ(buffer.data[buffer.length], '\0');
}

TEST_F(DataFileTest, QuotedCrLfAcrossTheChunkBoundaryStaysInTheRow)
{
    // The quote opens in the first chunk; the line break inside it straddles the boundary.
    std::string bytes = "\"" + std::string(2 * kMB - 2, 'a') + "\r\nb\",c\r\n";
    for (int i = 0; i < 20; ++i) {
        bytes += "x,y\r\n";
    }
    const std::string path = Make(bytes);
    CFileEx file;
    ASSERT_TRUE(file.Open(path));
    CFileReadBuffer buffer;
    const BlockReadResult quoted = ReadRowBlocks(file, 0, buffer, 16, '"');
    EXPECT_EQ(quoted.rows, 21);
    EXPECT_FALSE(quoted.openQuote);
    const BlockReadResult plain = ReadRowBlocks(file, 0, buffer, 16, 0);
    // Without a quote character the CRLF inside the quotes ends a row, splitting the first row in
    // two: 1 + 1 + 20 = 22 rows.
    EXPECT_EQ(plain.rows, 22);
}

TEST_F(DataFileTest, BlocksStopAtWholeChunksOnceEnoughRowsAreHeld)
{
    // Rows of 1,000 bytes: the first 2 MB chunk already holds more than 16 of them.
    std::string row(998, 'z');
    row += "\r\n";
    std::string bytes;
    for (int i = 0; i < 5000; ++i) {
        bytes += row;
    }
    CFileEx file;
    ASSERT_TRUE(file.Open(Make(bytes)));
    CFileReadBuffer buffer;
    const BlockReadResult r = ReadRowBlocks(file, 0, buffer, 16, 0);
    EXPECT_EQ(r.bytes, 2 * kMB);
    // The first chunk, 2,097,152 bytes, holds 2,097 whole rows; the 152 bytes of the row cut by
    // the chunk's end are not counted.
    EXPECT_EQ(r.rows, static_cast<int32_t>(2 * kMB / 1000));
    EXPECT_EQ(r.rowsEnd, static_cast<int64_t>(r.rows) * 1000);
    EXPECT_FALSE(r.atFileEnd);
    // The next block starts where the counted rows end.
    const BlockReadResult next = ReadRowBlocks(file, r.rowsEnd, buffer, 16, 0);
    // The next block starts at byte 2,097,000, at the first byte of a whole row.
    EXPECT_EQ(std::string(buffer.data, 1000), row);
    EXPECT_GT(next.rows, 16);
}

TEST_F(DataFileTest, ARowLongerThanTheBlockLimitFails)
{
    // A sparse file of 132 MB of zero bytes (read as blanks): one row without any line end.
    const std::string path = dir.File("long.txt");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate fills the file with zero bytes, and the only line end is its last byte, at 132 MB
    // − 1, past the 128 MB where the read is expected to stop.
    ASSERT_EQ(::ftruncate(fd, 132 * static_cast<off_t>(kMB)), 0);
    ASSERT_EQ(::pwrite(fd, "\n", 1, 132 * static_cast<off_t>(kMB) - 1), 1);
    ::close(fd);

    CFileEx file;
    ASSERT_TRUE(file.Open(path));
    CFileReadBuffer buffer;
    const BlockReadResult r = ReadRowBlocks(file, 0, buffer, 16, 0);
    EXPECT_EQ(r.rows, 0);
    EXPECT_EQ(r.error, BlockReadError::kBufferLimit);
    EXPECT_EQ(r.bytes, 128 * static_cast<int64_t>(kMB));
    EXPECT_EQ(r.message, FormatStd("Unable to load minimum number of rows.\nMax buffer size reached: %s bytes.",
                                   FormatWithThousands(128 * static_cast<int64_t>(kMB)).c_str()));
    // The zero bytes read were replaced, which sets the flag even though the read failed.
    EXPECT_TRUE(file.replacedChars);
    EXPECT_EQ(buffer.length, 0u);

    // The same limit at a small scale: fewer rows than wanted within the block limit.
    CFileEx small;
    ASSERT_TRUE(small.Open(Make("aaaaaaaaaaaaaaaaaaaa\nb\n", "small.txt")));
    // The first row is 21 bytes, longer than the 8-byte limit, so not even one of the two wanted
    // rows fits.
    const BlockReadResult s = ReadRowBlocks(small, 0, buffer, 2, 0, ReadSizes{4, 8});
    EXPECT_EQ(s.error, BlockReadError::kBufferLimit);
    // With 4-byte chunks the chunk from byte 20 to 23 ends row one and also holds all of "b\n", so
    // both rows are counted although one was asked for.
    const BlockReadResult enough = ReadRowBlocks(small, 0, buffer, 1, 0, ReadSizes{4, 64});
    EXPECT_EQ(enough.rows, 2);
}

TEST_F(DataFileTest, EndOfFileCases)
{
    struct Case {
        const char* bytes;
        int32_t rows;
        bool unterminated;
        LineEndTally eol;
    };
    auto eol = [](int crlf, int lf, int cr) {
        LineEndTally e;
        e.crlf = crlf;
        e.lf = lf;
        e.cr = cr;
        return e;
    };
    // "a\r\r\n" is a lone CR and then a CRLF, giving two rows; a CR at the very end of the file,
    // as in "a\r\nb\r", still ends its row.
    const Case cases[] = {
        {"only row", 1, true, eol(0, 0, 0)}, {"a\nb", 2, true, eol(0, 1, 0)},  {"a\r\nb\r", 2, false, eol(1, 0, 1)},
        {"a\r\r\n", 2, false, eol(1, 0, 1)}, {"\n\n", 2, false, eol(0, 2, 0)},
    };
    for (const Case& c : cases) {
        // Chunks of 1 to 3 bytes make a CR and its LF fall into different chunks; 2 MB reads each
        // file in a single chunk.
        for (uint32_t chunk : {1u, 2u, 3u, 2 * kMB}) {
            CFileEx file;
            ASSERT_TRUE(file.Open(Make(c.bytes)));
            CFileReadBuffer buffer;
            const BlockReadResult r = ReadRowBlocks(file, 0, buffer, 16, 0, ReadSizes{chunk, 128 * kMB});
            EXPECT_EQ(r.rows, c.rows) << c.bytes << " chunk " << chunk;
            EXPECT_EQ(r.unterminatedLastRow, c.unterminated) << c.bytes;
            EXPECT_TRUE(r.atFileEnd);
            EXPECT_EQ(r.eol, c.eol) << c.bytes;
        }
    }
    CFileEx file;
    ASSERT_TRUE(file.Open(Make("abc\n")));
    CFileReadBuffer buffer;
    // Offset 4 is the end of the four-byte file, and a request for zero rows gives the same error.
    EXPECT_EQ(ReadRowBlocks(file, 4, buffer, 16, 0).error, BlockReadError::kNothingToRead);
    EXPECT_EQ(ReadRowBlocks(file, 0, buffer, 0, 0).error, BlockReadError::kNothingToRead);
}

TEST_F(DataFileTest, TinyChunksGiveTheSameRowsAndCellsAsProductionSizes)
{
    std::mt19937 rng(7);
    const char* pieces[] = {"a", "bc", ",", ",", "\"", "\"\"", "\r\n", "\n", "\r", "x y", "\t"};
    std::string bytes;
    for (int i = 0; i < 4000; ++i) {
        // Random pieces of text, separators, quotes and line ends, where quotes may open fields
        // that run across line ends.
        bytes += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
        if (rng() % 9 == 0) {
            bytes += "\r\n";  // keep rows short enough for the small block limit
        }
    }
    bytes += "\"";
    bytes += "\n";
    CFileEx file;
    ASSERT_TRUE(file.Open(Make(bytes)));
    for (char quote : {'\0', '"'}) {
        const TokenizerRule rule = TokenizerRule::Separated(1, ",", quote, false);
        const ReadAll production = ReadEveryRow(file, rule, ReadSizes{});
        ASSERT_FALSE(production.failed);
        // Production sizes read the whole file as one block, which is what the tiny-chunk reads
        // are compared against.
        EXPECT_EQ(production.blocks, 1);
        for (uint32_t chunk : {1u, 2u, 3u, 5u, 64u}) {
            // Chunks of 1 to 64 bytes with a 4,096-byte limit force many blocks, and the rows,
            // cells and line-end counts must still match.
            const ReadAll tiny = ReadEveryRow(file, rule, ReadSizes{chunk, 4096});
            ASSERT_FALSE(tiny.failed) << "chunk " << chunk;
            EXPECT_GT(tiny.blocks, 1);
            EXPECT_EQ(tiny.rows, production.rows) << "chunk " << chunk << " quote " << int(quote);
            EXPECT_EQ(tiny.eol, production.eol);
        }
    }
}

TEST_F(DataFileTest, SegmentsLoadWholeOrFail)
{
    const std::string bytes = "h1,h2\r\na,b\r\nc,d\r\n";
    const std::string path = Make(bytes);
    CFileEx file;
    ASSERT_TRUE(file.Open(path));
    CFileReadBuffer buffer;
    // The second segment starts at row 2 and byte 7, just after "h1,h2\r\n", and its 10 bytes hold
    // rows 2 and 3.
    CSegmentOffset second(2, 7);
    second.lastRow = 3;
    second.byteLength = 10;
    ASSERT_TRUE(LoadSegmentInto(file, second, 1, buffer, '"'));
    EXPECT_EQ(buffer.View(), "a,b\r\nc,d\r\n");
    EXPECT_EQ(buffer.loadedSegment, 1);
    EXPECT_EQ(buffer.quoteChar, '"');
    // Ten bytes are held in a single 2 MB chunk of capacity.
    EXPECT_EQ(buffer.capacity, 2 * kMB);
    const char* storage = buffer.data;
    CSegmentOffset first(1, 0);
    first.lastRow = 1;
    first.byteLength = 7;
    ASSERT_TRUE(LoadSegmentInto(file, first, 0, buffer, '"'));
    EXPECT_EQ(buffer.data, storage) << "a buffer of the right size is reused";
    EXPECT_EQ(buffer.View(), "h1,h2\r\n");

    // lastRow and byteLength are left unset here, so the segment is open and cannot be loaded.
    CSegmentOffset open(4, 17);
    EXPECT_FALSE(LoadSegmentInto(file, open, 2, buffer, 0)) << "an open segment has no bytes";

    // Someone truncates the file: the segment can no longer be read whole.
    ASSERT_EQ(::truncate(path.c_str(), 12), 0);
    EXPECT_FALSE(LoadSegmentInto(file, second, 1, buffer, 0));
    EXPECT_EQ(buffer.length, 0u);
    EXPECT_EQ(buffer.loadedSegment, -1);
}

TEST_F(DataFileTest, UnsupportedBytesAreReplaced)
{
    // Eight bytes, where NUL, 0x1e and 0x1f are the bytes to be replaced.
    const std::string original("a\0b\x1e"
                               "c\x1f"
                               "d\n",
                               8);
    const std::string path = Make(original);
    CFileEx file;
    ASSERT_TRUE(file.Open(path));
    // 27 is 0x1b, the byte expected in place of each of the three.
    file.SetReplacement(27);
    char buf[16];
    ASSERT_EQ(file.ReadAt(buf, sizeof buf - 1, 0), 8);
    EXPECT_EQ(std::string(buf), "a\x1b"
                                "b\x1b"
                                "c\x1b"
                                "d\n");
    EXPECT_TRUE(file.replacedChars);

    // A replacement that would put the bytes back (or break rows) is a blank.
    for (int bad : {0, 0x1e, 0x1f, int{'\r'}, int{'\n'}, -129, 256}) {
        file.SetReplacement(bad);
        EXPECT_EQ(file.Replacement(), ' ') << bad;
    }
    // A code stored as a signed byte is the character above 127 it stands for, not a blank.
    for (const auto& [stored, character] : {std::pair{-89, 0xA7}, std::pair{-1, 0xFF}, std::pair{-128, 0x80}}) {
        file.SetReplacement(stored);
        EXPECT_EQ(static_cast<unsigned char>(file.Replacement()), character) << stored;
    }
    file.SetReplacement(-89);
    ASSERT_EQ(file.ReadAt(buf, sizeof buf - 1, 0), 8);
    EXPECT_EQ(std::string(buf), "a\xa7"
                                "b\xa7"
                                "c\xa7"
                                "d\n");
    CFileEx other;
    ASSERT_TRUE(other.Open(path));
    // The two bytes at offset 6, "d\n", need no replacement, and this second file object keeps its
    // own flag, which stays false.
    ASSERT_EQ(other.ReadAt(buf, 2, 6), 2);
    EXPECT_FALSE(other.replacedChars);

    // The file on disk is unchanged.
    CFileEx raw;
    ASSERT_TRUE(raw.Open(path));
    EXPECT_EQ(raw.Length(), 8);
    // Length reports the 8 bytes on disk, and a read of 9 exact bytes cannot be met.
    EXPECT_FALSE(raw.ReadExactAt(buf, 9, 0)) << "a read beyond the end is short";
}

// The open's encoding check leaves the file's first bytes in the buffer as stored: the block read at
// offset 0 cleans and counts them instead of reading them, reads on from the file past them, and gives
// the block a read into an empty buffer gives, whichever of the chunk and the bytes held is larger.
TEST_F(DataFileTest, ABlockReadTakesTheFileStartTheBufferHoldsAndGivesTheSameBlock)
{
    // The header row holds a NUL inside quotes; each of the 200 rows after it holds a quoted LF,
    // so the rows only come out right when the quotes are honoured.
    std::string bytes("id,\"x\0y\"\r\n", 10);
    for (int i = 0; i < 200; ++i) {
        bytes += "r" + std::to_string(i) + ",\"a\nb\"\r\n";
    }
    const std::string path = Make(bytes);
    for (uint32_t chunk : {3u, 64u, 4096u}) {
        // Held sizes from 1 byte, through the 10-byte first row, up to the whole file.
        for (size_t held : {size_t{1}, size_t{11}, size_t{100}, bytes.size()}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk) + ", " + std::to_string(held) + " bytes held");
            const ReadSizes sizes{chunk, 1u << 20};
            CFileEx fresh;
            ASSERT_TRUE(fresh.Open(path));
            CFileReadBuffer freshBuffer;
            const BlockReadResult expected = ReadRowBlocks(fresh, 0, freshBuffer, 16, '"', sizes);

            CFileEx file;
            ASSERT_TRUE(file.Open(path));
            CFileReadBuffer buffer;
            // Rounds the held bytes up to whole chunks; for example, 11 bytes with 3-byte chunks
            // give (11 + 2) / 3 × 3 = 12.
            const auto capacity = static_cast<uint32_t>((held + chunk - 1) / chunk * chunk);
            ASSERT_TRUE(buffer.Allocate(capacity, false));
            std::copy_n(bytes.data(), held, buffer.data);
            buffer.length = static_cast<uint32_t>(held);
            // Marks the held bytes as raw file bytes that still have to be cleaned and counted.
            buffer.uncleanedFileStart = buffer.length;
            const BlockReadResult got = ReadRowBlocks(file, 0, buffer, 16, '"', sizes);
            EXPECT_EQ(got.rows, expected.rows);
            EXPECT_EQ(got.bytes, expected.bytes);
            EXPECT_EQ(got.rowsEnd, expected.rowsEnd);
            EXPECT_EQ(buffer.View(), freshBuffer.View());
            EXPECT_EQ(buffer.data[buffer.length], '\0');
            EXPECT_EQ(buffer.uncleanedFileStart, 0u);
            EXPECT_EQ(file.replacedChars.load(), fresh.replacedChars.load());
            EXPECT_TRUE(file.replacedChars.load()) << "the NUL of the first row was replaced";
        }
    }
}

// A buffer on large pages (the encoding check's) holds, zeroes and keeps its bytes as any other does,
// through a growth that moves it, at sizes below, at and past one large page.
TEST(DataFile, ABufferOnLargePagesHoldsAndKeepsItsBytes)
{
    // Capacities below, one byte short of, exactly at, a few bytes past, and three times the 2 MiB
    // (1 << 21) size.
    for (const uint32_t capacity : {4096u, (1u << 21) - 1, 1u << 21, (1u << 21) + 5, 3u << 21}) {
        for (const bool zeroFill : {false, true}) {
            SCOPED_TRACE(std::to_string(capacity) + " bytes" + (zeroFill ? ", zeroed" : ""));
            CFileReadBuffer buffer;
            ASSERT_TRUE(buffer.Allocate(capacity, zeroFill, true));
            ASSERT_EQ(buffer.capacity, capacity);
            if (zeroFill) {
                // A zeroed buffer has capacity + 1 zero bytes, which includes the room for the
                // terminator.
                EXPECT_EQ(std::count(buffer.data, buffer.data + capacity + 1, '\0'), capacity + 1);
            }
            for (uint32_t i = 0; i < capacity; ++i) {
                buffer.data[i] = static_cast<char>('a' + i % 23);
            }
            buffer.length = capacity;
            buffer.Terminate();
            // Growing to three times the capacity keeps the length, the bytes and the terminator.
            ASSERT_TRUE(buffer.Grow(capacity * 3));
            ASSERT_EQ(buffer.length, capacity);
            EXPECT_EQ(buffer.data[capacity], '\0');
            uint32_t wrong = 0;
            for (uint32_t i = 0; i < capacity; ++i) {
                wrong += buffer.data[i] != static_cast<char>('a' + i % 23) ? 1 : 0;
            }
            EXPECT_EQ(wrong, 0u);
            // The write touches index capacity × 3, the terminator's room in the grown buffer, to
            // show that byte exists.
            buffer.data[size_t{capacity} * 3] = 'z';  // the last byte (the NUL's room) is there
        }
    }
}

TEST(DataFile, CountBlockRowsAgreesWithTheReaderAndTheWalk)
{
    // The rows are a quoted CRLF inside a field, then "d\n", an empty row ended by a lone CR, and
    // "e\r".
    const std::string block = "a,\"b\r\nc\"\r\nd\n\re\r";
    const BlockRows middle = CountBlockRows(block.data(), block.size(), '"', false);
    // Not being the last block, its final CR may be followed by an LF in the next block, so "e\r"
    // is left uncounted and rowsEnd stops two bytes short.
    EXPECT_EQ(middle.rows, 3) << "a final CR waits for the next block";
    EXPECT_EQ(middle.rowsEnd, static_cast<int64_t>(block.size()) - 2);
    const BlockRows last = CountBlockRows(block.data(), block.size(), '"', true);
    EXPECT_EQ(last.rows, 4);
    EXPECT_EQ(last.eol.cr, 2);
    EXPECT_EQ(last.eol.crlf, 1);
    EXPECT_EQ(last.eol.lf, 1);
    int64_t skipped = 0;
    // Skipping three rows has to stop exactly where the counted rows end.
    const char* p = SkipRows(block.data(), block.data() + block.size(), '"', 3, &skipped);
    EXPECT_EQ(skipped, 3);
    EXPECT_EQ(p - block.data(), middle.rowsEnd);
    const std::string open = "x,\"never closed\n";
    EXPECT_TRUE(CountBlockRows(open.data(), open.size(), '"', true).openQuote);
}

TEST(DataFile, DetectLineEnding)
{
    struct Case {
        const char* text;
        char quote;
        const char* expected;
    } const cases[] = {
        {"a\nb\r\n", 0, "\n"},      {"a\r\nb\n", 0, "\r\n"},       {"a\rb\n", 0, "\r"},
        {"no line end", 0, "\r\n"}, {"\"x\ny\"\r\n", '"', "\r\n"}, {"\"x\ny\"\r\n", 0, "\n"},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(DetectLineEnding(text.data(), text.data() + text.size(), c.quote), c.expected) << c.text;
    }
}

}  // namespace

namespace {

TEST(LineEndTally, SideCarForm)
{
    LineEndTally counts;
    counts.crlf = 7;
    counts.lf = 2;
    counts.cr = 1;
    platform::ArchiveWriter writer;
    counts.Store(writer);
    const std::string bytes = writer.Take();
    // Three counts in 12 bytes, four bytes each, with crlf first and its lowest byte first.
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes[0], 7);
    platform::ArchiveReader reader(bytes);
    LineEndTally loaded;
    ASSERT_TRUE(loaded.Load(reader));
    EXPECT_EQ(loaded, counts);
    // Ten bytes cannot hold all three counts, so the load fails and the target keeps its default
    // values.
    const std::string cut = bytes.substr(0, 10);
    platform::ArchiveReader shortReader(cut);
    LineEndTally untouched;
    EXPECT_FALSE(untouched.Load(shortReader));
    EXPECT_EQ(untouched, LineEndTally());
    // A count past the stored width is kept as the largest one it holds, never as a negative one.
    LineEndTally large;
    // 3 × 2^30 = 3,221,225,472, which is above the int32 maximum of 2,147,483,647.
    large.lf = int64_t{3} << 30;
    platform::ArchiveWriter largeWriter;
    large.Store(largeWriter);
    const std::string largeBytes = largeWriter.Take();
    platform::ArchiveReader largeReader(largeBytes);
    ASSERT_TRUE(loaded.Load(largeReader));
    EXPECT_EQ(loaded.lf, std::numeric_limits<int32_t>::max());
}

}  // namespace

TEST_F(DataFileTest, ASegmentWhoseBytesHoldOtherRowsThanItsIndexEntryIsNotServed)
{
    // Rows as a stale or hostile side-car could claim them: the bytes decide.
    const std::string bytes = "h1,h2\r\n\"a\r\nx\",b\r\nc,d";
    const std::string path = Make(bytes);
    CFileEx file;
    ASSERT_TRUE(file.Open(path));
    CFileReadBuffer buffer;
    struct Case {
        int32_t lastRow;
        char quote;
        bool served;
    };
    const Case cases[] = {
        {3, '"', true},   // the quoted line break stays inside row 2; the last row has no line end
        {4, '"', false},  // one row invented
        {2, '"', false},  // one row lost
        {4, 0, true},     // without a qualifier the quoted line break ends a row
        {3, 0, false},
    };
    for (const auto& c : cases) {
        CSegmentOffset segment(1, 0);
        segment.lastRow = c.lastRow;
        // Each segment covers the whole file from row 1, so only the claimed last row and the
        // quote character vary.
        segment.byteLength = static_cast<int32_t>(bytes.size());
        // The load succeeds only when the rows counted in the bytes end at the claimed last row;
        // otherwise the buffer is left empty with no segment loaded.
        EXPECT_EQ(LoadSegmentInto(file, segment, 0, buffer, c.quote), c.served)
            << "rows " << c.lastRow << " quote " << int(c.quote);
        if (!c.served) {
            EXPECT_EQ(buffer.length, 0u);
            EXPECT_EQ(buffer.loadedSegment, -1);
        }
    }
}
