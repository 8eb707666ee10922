// Opening documents in tests: a fixture with a fake shell, scripted message boxes and a private context
// folder, and checks of the row index and of the cells a document gives.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/common/crc32c.h"
#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/file_open.h"
#include "engine/reading/row_source.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/tokenizer.h"
#include "engine/settings/app_settings.h"
#include "engine_fakes.h"
#include "platform/message_box.h"
#include "platform/messaging.h"
#include "platform/replacing_file.h"
#include "platform_temp_dir.h"

namespace testutil {

using Rows = std::vector<std::vector<std::string>>;

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The cells of rows first..last through `source`, a row source of `doc` (every column the document has;
// a row's cells end at the first column it lacks).
inline Rows SourceRows(CVantrelDoc& doc, RowSource& source, int32_t first, int32_t last)
{
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        last = std::min(last, index->rowCount);
    }
    Rows rows;
    RowView view;
    source.Seek(first);
    for (int32_t r = first; r <= last; ++r) {
        if (!source.Next(view)) {
            ADD_FAILURE() << "row " << r << " cannot be read";
            break;
        }
        std::vector<std::string> cellsOfRow;
        for (int32_t c = view.FirstColumn(); c <= view.LastColumn() && view.Cell(c).exists; ++c) {
            cellsOfRow.emplace_back(view.Cell(c).View());
        }
        rows.push_back(std::move(cellsOfRow));
    }
    return rows;
}

// The same through a row source of its own.
inline Rows DocumentRows(CVantrelDoc& doc, int32_t first, int32_t last)
{
    RowSource source(doc.ReadView());
    return SourceRows(doc, source, first, last);
}

// The cells of every row as the grid shows them: the document's qualifier undoubled.
inline Rows ShownRows(CVantrelDoc& doc)
{
    Rows rows = DocumentRows(doc, 1, INT32_MAX);
    const char quote = QuoteCharOf(doc.rule);
    if (quote == 0) {
        return rows;
    }
    for (auto& row : rows) {
        for (std::string& cell : row) {
            std::string out;
            for (size_t i = 0; i < cell.size(); ++i) {
                out.push_back(cell[i]);
                if (cell[i] == quote && i + 1 < cell.size() && cell[i + 1] == quote) {
                    ++i;
                }
            }
            cell = out;
        }
    }
    return rows;
}

// The rows of the whole byte string cut and split in one piece (the reference the segmented reads
// must agree with). `skipTop` rows are dropped from the front.
inline Rows ReferenceRows(const std::string& bytes, const CParsingRule& rule, int64_t skipTop = 0, size_t from = 0)
{
    const TokenizerRule tr = MakeTokenizerRule(rule);
    const char quote = QuoteCharOf(rule);
    Rows rows;
    const char* p = bytes.data() + from;
    const char* const end = bytes.data() + bytes.size();
    p = SkipRows(p, end, quote, skipTop);
    while (p < end) {
        const char* rowEnd = FindRowEnd(p, end, quote);
        std::vector<std::string> cells;
        if (rowEnd != p) {
            CellRangeMap map;
            // A rule that does not split gives its one cell only when asked for column 1 alone.
            TokenizeRow(1, p, 1, tr.kind == kRuleNotDelimited ? 1 : kMaxColumns, rowEnd, tr, &map,
                        TokenizeMode::kCells);
            for (const auto& [key, range] : map) {
                cells.emplace_back(range.start, static_cast<size_t>(range.Length()));
            }
        }
        rows.push_back(std::move(cells));
        p = SkipRow(p, end, quote);
    }
    return rows;
}

// Checks the invariants of a document's index: contiguous rows and offsets, an open end exactly while
// incomplete, and a complete index ending at the file's length less the trailing bytes.
inline void ExpectIndexSound(CVantrelDoc& doc, int64_t fileLength)
{
    const DocumentIndex::SnapshotPtr snapshot = doc.fileIndex.Snap();
    ASSERT_FALSE(snapshot->segments.empty());
    const SegmentList& index = snapshot->segments;
    EXPECT_EQ(index.front().firstRow, 1);
    for (size_t k = 1; k < index.size(); ++k) {
        EXPECT_EQ(index[k].firstRow, index[k - 1].lastRow + 1) << "segment " << k;
        EXPECT_EQ(index[k].offset, index[k - 1].offset + index[k - 1].byteLength) << "segment " << k;
    }
    for (size_t k = 0; k + 1 < index.size(); ++k) {
        EXPECT_GT(index[k].byteLength, 0) << "segment " << k;
        EXPECT_GE(index[k].lastRow, index[k].firstRow) << "segment " << k;
    }
    if (snapshot->scanComplete) {
        EXPECT_EQ(snapshot->rowCount, index.back().lastRow);
        if (!doc.fileIndex.RowLimitReached()) {
            EXPECT_EQ(index.back().EndOffset() + snapshot->trailingBytes, fileLength);
        }
    } else {
        EXPECT_TRUE(index.back().IsOpen());
        EXPECT_EQ(snapshot->rowCount, index.back().firstRow - 1);
        EXPECT_LT(index.back().offset, fileLength);
    }
    EXPECT_GE(snapshot->rowCount, 0);
    EXPECT_GE(snapshot->columnCount, 1);
    EXPECT_GE(snapshot->trailingBytes, 0);
    // Every closed segment holds the check of its bytes as they lie in the file now, the bytes 0x00, 0x1E and
    // 0x1F included, and is judged as the readers judge it: loaded whole, and in the pieces its row marks
    // give, through a handle of its own on the file the document holds, with the document's replacement.
    std::string bytes;
    CFileEx reader;
    {
        // The file the document holds, wherever its name has gone.
        platform::File held;
        ASSERT_TRUE(held.OpenSame(doc.mainFile.Held()));
        bytes.resize(static_cast<size_t>(std::max<int64_t>(held.Size(), 0)));
        ASSERT_EQ(held.ReadAt(bytes.data(), bytes.size(), 0), static_cast<int64_t>(bytes.size()));
        ASSERT_TRUE(reader.OpenSame(doc.mainFile));
        reader.SetReplacement(static_cast<unsigned char>(doc.mainFile.Replacement()));
    }
    const char quote = RowQuoteChar(doc.QuoteChar());
    CFileReadBuffer buffer;
    for (size_t k = 0; k < index.size(); ++k) {
        const CSegmentOffset& s = index[k];
        if (s.IsOpen() || s.byteLength <= 0 || s.EndOffset() > static_cast<int64_t>(bytes.size())) {
            continue;
        }
        EXPECT_TRUE(s.checked) << "segment " << k;
        if (s.checked) {
            EXPECT_EQ(s.check, Crc32c(bytes.data() + s.offset, static_cast<size_t>(s.byteLength))) << "segment " << k;
        }
        bool mismatch = false;
        EXPECT_TRUE(LoadSegmentInto(reader, s, static_cast<int32_t>(k), buffer, quote, doc.readSizes, &mismatch))
            << "segment " << k << " does not read";
        EXPECT_FALSE(mismatch) << "segment " << k;
        for (const int32_t row : {s.firstRow, s.firstRow + (s.lastRow - s.firstRow) / 2, s.lastRow}) {
            CSegmentOffset piece;
            if (!doc.fileIndex.RowMarkPiece(k, s, quote, row, 1, piece)) {
                continue;
            }
            mismatch = false;
            EXPECT_TRUE(
                LoadSegmentInto(reader, piece, static_cast<int32_t>(k), buffer, quote, doc.readSizes, &mismatch))
                << "segment " << k << ", the piece of row " << row << " does not read";
            EXPECT_FALSE(mismatch) << "segment " << k << " row " << row;
        }
    }
}

// About 12 MB under a header row: the runs of untouched segments on both sides of data row `edited` are
// longer than a result's write buffer, so that a writer has the kernel copy them. Every row ends in CR LF
// but data row `lfRow` (0: none), in LF alone, and the last row, in none; quoted cells hold line breaks of
// both kinds. `expected` holds what a row-by-row writer writes with the second cell of data row `edited`
// "edited": every row ending in CR LF.
struct LargeEditedFile {
    std::string source;
    std::string expected;
};
inline LargeEditedFile MakeLargeEditedFile(int32_t rows, int32_t edited, int32_t lfRow)
{
    const std::string filler(40, 'x');
    const auto cell = [](int32_t r) {
        return r % 7 == 0 ? std::string("\"q\nl") : r % 11 == 0 ? std::string("\"q\r\nl") : std::string("p");
    };
    const auto rowText = [&](int32_t r, const std::string& second) {
        return std::to_string(r) + "," + second + "," + cell(r) + (cell(r)[0] == '"' ? "\"" : "");
    };
    LargeEditedFile file;
    file.source = "id,name,note\r\n";
    file.expected = file.source;
    for (int32_t r = 1; r <= rows; ++r) {
        const std::string end = r == rows ? "" : r == lfRow ? "\n" : "\r\n";
        const std::string name = "n" + std::to_string(r) + filler;
        file.source += rowText(r, name) + end;
        file.expected += rowText(r, r == edited ? std::string("edited") : name) + "\r\n";
    }
    return file;
}
// The two kinds of large file: one whose row ends are all the line ending written, whose untouched runs
// go out as ranges; one with a row of another, which takes no range at all.
struct LargeFileCase {
    const char* name;
    int32_t lfRow;  // a row ending in LF alone (0: none)
    bool ranges;
};
inline constexpr LargeFileCase kLargeFileCases[] = {{"every row end is CR LF", 0, true},
                                                    {"one row ends in LF", 5, false}};

// The kernel's copies of ranges of another file, recorded (source offset and length of each call).
class RecordedRanges : public platform::ReplacingFileCalls {
public:
    ssize_t CopyRange(int inFd, off_t* inOffset, int outFd, size_t size) override
    {
        const off_t from = *inOffset;
        const ssize_t n = ReplacingFileCalls::CopyRange(inFd, inOffset, outFd, size);
        if (n > 0) {
            ranges.emplace_back(from, n);
        }
        return n;
    }
    // No range reached into the segment of `source` holding row `editedRow`, or into its last segment.
    void ExpectOutside(const RowIndex& source, int32_t editedRow) const
    {
        for (const CSegmentOffset& segment : source) {
            if ((segment.firstRow <= editedRow && editedRow <= segment.lastRow) || &segment == &source.back()) {
                for (const auto& [from, length] : ranges) {
                    EXPECT_TRUE(from + length <= segment.offset || from >= segment.EndOffset())
                        << "range " << from << "+" << length << " holds rows " << segment.firstRow << ".."
                        << segment.lastRow;
                }
            }
        }
    }
    std::vector<std::pair<int64_t, int64_t>> ranges;
};

// Writes of the replacing file that fail as a full disk does, after `allowed` bytes.
class FullDisk : public platform::ReplacingFileCalls {
public:
    explicit FullDisk(size_t allowed) : allowed_(allowed) {}
    ssize_t Write(int fd, const void* data, size_t size) override
    {
        if (written_ + size > allowed_) {
            errno = ENOSPC;
            return -1;
        }
        written_ += size;
        return ReplacingFileCalls::Write(fd, data, size);
    }
    // Ranges copied by the kernel fill the disk as written bytes do.
    ssize_t CopyRange(int inFd, off_t* inOffset, int outFd, size_t size) override
    {
        if (written_ + size > allowed_) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t n = ReplacingFileCalls::CopyRange(inFd, inOffset, outFd, size);
        if (n > 0) {
            written_ += static_cast<size_t>(n);
        }
        return n;
    }

private:
    size_t allowed_;
    size_t written_ = 0;
};

class OpenFixture : public ::testing::Test {
protected:
    OpenFixture() : scopedBoxes(&boxes)
    {
        shell.settings.SetDefaultParsingRules();
        shell.settings.ContextFolder = dir.File("context");
        ::mkdir(shell.settings.ContextFolder.c_str(), 0700);
    }
    ~OpenFixture() override { platform::DeliverPostedMessages(); }

    std::string Make(const std::string& bytes, const std::string& name = "data.csv")
    {
        std::string path = dir.File(name);
        WriteBytes(path, bytes);
        return path;
    }

    // A new document on `path`; null when the open refused it.
    std::unique_ptr<CVantrelDoc> Open(const std::string& path, ReadSizes sizes = {}, bool controlKeyDown = false)
    {
        auto doc = std::make_unique<CVantrelDoc>(&shell);
        doc->readSizes = sizes;
        if (testutil::Answered(doc->OnOpenDocument(path, controlKeyDown)) == 0) {
            return nullptr;
        }
        return doc;
    }

    // Opens `bytes` written as `name` and scans it to the end; null when the open fails.
    std::unique_ptr<CVantrelDoc> OpenScanned(const std::string& bytes, ReadSizes sizes = {},
                                             const std::string& name = "data.csv")
    {
        auto doc = Open(Make(bytes, name), sizes);
        if (doc) {
            ScanToEnd(*doc);
        }
        return doc;
    }

    // Starts the scan when the index is incomplete and waits until the thread has ended.
    static void ScanToEnd(CVantrelDoc& doc)
    {
        {
            const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
            if (index->scanComplete) {
                return;
            }
        }
        ASSERT_TRUE(doc.StartScanThread());
        WaitForScanThread(doc);
    }

    static void WaitForScanThread(CVantrelDoc& doc)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (doc.ScanThreadActive() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(doc.ScanThreadActive());
        doc.StopScanThread();  // joins the ended thread
    }

    static int32_t Rows(CVantrelDoc& doc)
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        return index->rowCount;
    }
    static int32_t Columns(CVantrelDoc& doc)
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        return index->columnCount;
    }
    static bool Complete(CVantrelDoc& doc) { return doc.fileIndex.ScanComplete(); }
    static RowIndex IndexOf(CVantrelDoc& doc) { return doc.fileIndex.Snap()->segments.ToVector(); }

    ScopedTempDir dir;
    FakeShell shell;
    platform::ScriptedMessageBox boxes;
    platform::ScopedMessageBoxService scopedBoxes;
};

// Rows "r<i>,<i>,\"q,<i>\"" with some quoted line breaks: a file with every kind of field.
inline std::string QuotedCsv(int rows, const char* lineEnd = "\r\n")
{
    std::string s;
    for (int i = 1; i <= rows; ++i) {
        s += "r" + std::to_string(i) + "," + std::to_string(i * 7) + ",\"q," + std::to_string(i) + "\"";
        if (i % 5 == 0) {
            s += ",\"two" + std::string(lineEnd) + "lines \"\"quoted\"\"\"";
        } else {
            s += ",plain";
        }
        s += lineEnd;
    }
    return s;
}

}  // namespace testutil
