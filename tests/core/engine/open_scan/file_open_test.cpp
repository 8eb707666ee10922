// Opening data files: the encoding check, the rule chosen, the first block and the scan over files of
// every shape, the rows skipped at the top and the bottom, the scan's failures and its commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>

#include "engine/document/document_properties.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/open_scan/scan.h"
#include "engine/side_cars/file_context.h"
#include "platform/file.h"
#include "platform/ids.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::OpenFixture;
using testutil::QuotedCsv;

// The tests share OpenFixture's shell, message-box recorder, file maker and open helpers, with
// nothing added.
class FileOpenTest : public OpenFixture {};

// Each case writes its bytes under its own file name, then checks the result of CheckFileEncoding,
// the encoding it records and its message. With the control flag set, eleven control bytes open,
// yet a file named .xls is still refused as an Excel file.
TEST_F(FileOpenTest, EncodingCheck)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool control;
        bool opens;
        const char* messagePart;  // expected in the message, "" for none
        FileEncoding encoding;
    };
    // At 100 bytes, ten control bytes still open and eleven do not.
    const std::string tenControls = std::string(90, 'a') + std::string(10, '\x01');
    const std::string elevenControls = std::string(89, 'a') + std::string(11, '\x01');
    // 2 MiB (0x200000 bytes) with a control byte every 1000 bytes: 32 such bytes open and 33 are
    // refused, so the count allowed at this size is 32, not a share of the size.
    std::string big32(0x200000, 'a');
    std::string big33 = big32;
    for (int i = 0; i < 33; ++i) {
        big33[static_cast<size_t>(i) * 1000] = '\x02';
        if (i < 32) {
            big32[static_cast<size_t>(i) * 1000] = '\x02';
        }
    }
    const std::string mark = "\xEF\xBB\xBF";
    // After the mark, bytes above 126 count as refused at ten per thousand. The 400 bytes here
    // allow four such bytes (two é) and refuse a fifth.
    std::string utf8Four = mark + std::string(396, 'a') + "\xC3\xA9\xC3\xA9";
    std::string utf8Five = mark + std::string(395, 'a') + "\xC3\xA9\xC3\xA9\xC3";
    const std::vector<Case> cases = {
        {"empty.csv", "", false, false, "is empty.", FileEncoding::kNone},
        {"mark.csv", mark, false, false, "is empty.", FileEncoding::kUtf8},
        {"u16le.csv",
         std::string("\xFF\xFE"
                     "a\0b\0",
                     6),
         false, false, "UTF-16", FileEncoding::kUtf16Le},
        {"u16be.csv", std::string("\xFE\xFF\0a\0b", 6), false, false, "UTF-16", FileEncoding::kUtf16Be},
        {"u32le.csv", std::string("\xFF\xFE\0\0a\0\0\0", 8), false, false, "UTF-32", FileEncoding::kUtf32Le},
        {"u32be.csv", std::string("\0\0\xFE\xFF\0\0\0a", 8), false, false, "UTF-32", FileEncoding::kUtf32Be},
        {"ten.csv", tenControls, false, true, "", FileEncoding::kNone},
        {"eleven.csv", elevenControls, false, false, "non plain-text characters", FileEncoding::kNone},
        {"eleven-ctrl.csv", elevenControls, true, true, "", FileEncoding::kNone},
        {"Report.xls", elevenControls, true, false, "native Excel files", FileEncoding::kNone},
        {"Report.XLS", elevenControls, false, false, "non plain-text characters", FileEncoding::kNone},
        {"big32.csv", big32, false, true, "", FileEncoding::kNone},
        {"big33.csv", big33, false, false, "non plain-text characters", FileEncoding::kNone},
        {"utf8four.csv", utf8Four, false, true, "", FileEncoding::kUtf8},
        {"utf8five.csv", utf8Five, false, false, "does not fully supports UTF-8", FileEncoding::kUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.bytes, c.name);
        CVantrelDoc doc(&shell);
        std::string message;
        EXPECT_EQ(CheckFileEncoding(doc, path, message, c.control), c.opens);
        EXPECT_EQ(doc.encoding, c.encoding);
        // An empty messagePart means the check must leave message empty.
        if (c.messagePart[0] == '\0') {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
        }
    }
    CVantrelDoc doc(&shell);
    std::string message;
    // A path that does not exist fails with only the Unable to open text and the path.
    EXPECT_FALSE(CheckFileEncoding(doc, dir.File("missing.csv"), message, false));
    EXPECT_EQ(message, "Unable to open: " + dir.File("missing.csv"));
}

// Every byte value is judged alone, wherever it lies in the eight-byte words the check looks at together
// and in the bytes after the last whole word: as many refused bytes as the limit still open, one more
// does not.
TEST_F(FileOpenTest, EncodingCheckJudgesEveryByteWhereverItLies)
{
    const std::string mark = "\xEF\xBB\xBF";
    struct Mode {
        const char* name;
        std::string start;  // before the text
        size_t limit;       // refused bytes that still open
        // Byte values that never count against the limit in that mode; with the mark only tab, LF,
        // CR and 32..126 are allowed.
        bool (*allowed)(int value);
    } const modes[] = {
        {"no mark", "", 32, [](int v) { return v == 9 || v == 10 || v == 13 || (v >= 32 && v <= 254); }},
        {"UTF-8 mark", mark, 10, [](int v) { return v == 9 || v == 10 || v == 13 || (v >= 32 && v <= 126); }},
    };
    CVantrelDoc doc(&shell);
    doc.readSizes = ReadSizes{64, 4096};  // a buffer of the file's size, not of two megabytes
    for (const Mode& mode : modes) {
        for (int value = 0; value < 256; ++value) {
            // At the limit every byte value opens; one more refused byte opens only if that value
            // is allowed in the mode.
            for (const size_t count : {mode.limit, mode.limit + 1}) {
                SCOPED_TRACE(std::string(mode.name) + ", byte " + std::to_string(value) + " " + std::to_string(count) +
                             " times");
                // 1,000 bytes after the start (the mark's limit is 1 in 100), the last one a refused byte.
                std::string text(1000, 'a');
                for (size_t i = 0; i < count; ++i) {
                    // Copies go at offsets 1, 30, 59 and on; 29 leaves 5 over 8, so they cycle
                    // through all eight places of a word, while the last copy sits on the final
                    // byte.
                    text[i + 1 == count ? text.size() - 1 : 1 + i * 29] = static_cast<char>(value);
                }
                const std::string path = Make(mode.start + text, "bytes.csv");
                std::string message;
                // Expected to open when the value is allowed or when the count is exactly the
                // limit.
                EXPECT_EQ(CheckFileEncoding(doc, path, message, false), mode.allowed(value) || count == mode.limit)
                    << message;
            }
        }
    }
}

// A UTF-16 mark is refused by the open itself: no scan thread is left running, and one error box
// names the path and the reason.
TEST_F(FileOpenTest, RefusedOpenShowsItsMessageAndLeavesNoScanToWaitFor)
{
    const std::string path = Make(std::string("\xFF\xFE"
                                              "a\0b\0",
                                              6),
                                  "u16.csv");
    CVantrelDoc doc(&shell);
    EXPECT_FALSE(testutil::Answered(doc.OnOpenDocument(path, false)));
    EXPECT_FALSE(doc.ScanThreadActive());
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.Calls()[0].flags & platform::MB_ICONMASK, platform::MB_ICONERROR);
    EXPECT_EQ(boxes.LastText(), "Unable to open: " + path + "\nVantrel does not support UTF-16 character encoding.");
}

// Runs the open of `path` on its own thread and waits for it to end. An open that waits on a named pipe
// is a failure; a writer then lets it go on, so the test still ends.
bool OpenWithoutWaiting(CVantrelDoc& doc, const std::string& path)
{
    // The document and path are captured by reference; get() below waits for the thread, so both
    // outlive it.
    auto opened = std::async(std::launch::async,
                             [&doc, &path] { return testutil::Answered(doc.OnOpenDocument(path, false)); });
    if (opened.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the open waits on " << path;
        // Opening the pipe for writing without blocking gives a reader blocked in its open a
        // writer, so the open can return and get() can finish.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    return opened.get() != 0;
}

// A named pipe, a folder or a system file named as the data file: the open ends at once with a message
// that says why, and leaves no scan to wait for.
TEST_F(FileOpenTest, WhatIsNotAPlainFileIsRefusedAtOnce)
{
    const std::string pipe = dir.File("pipe.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = dir.File("folder.csv");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Pipes and folders share one message suffix, the platform's text for a path that is not a
    // regular file.
    const std::string notRegular = std::string("\n") + platform::kNotRegularFileText + ".";
    const std::pair<std::string, std::string> cases[] = {
        {pipe, "Unable to open: " + pipe + notRegular},
        {folder, "Unable to open: " + folder + notRegular},
        // Reads bytes but reports a size of 0: once "Unexpected error while determining the file
        // delimitation rule.".
        {"/proc/self/status", "Unable to open: /proc/self/status\n" + std::string(kNoSizeFileText) + "."},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        // Boxes are cleared for each case so that CallCount holds only this open's messages.
        boxes.Clear();
        CVantrelDoc doc(&shell);
        EXPECT_FALSE(OpenWithoutWaiting(doc, path));
        EXPECT_FALSE(doc.ScanThreadActive());
        ASSERT_EQ(boxes.CallCount(), 1u) << boxes.LastText();
        EXPECT_EQ(boxes.LastText(), message);
        EXPECT_EQ(boxes.Calls()[0].flags & platform::MB_ICONMASK, platform::MB_ICONERROR);
    }
}

// A named pipe lying where the side-car of a file would be is no side-car: the file opens and is
// indexed, and the side-car written at close goes beside the pipe, which stays.
TEST_F(FileOpenTest, APipeAtTheSideCarsPathIsPassedOver)
{
    const std::string path = Make(QuotedCsv(20));
    // FindContextFileName gives the side-car path for this file; a pipe is created there before
    // the open.
    const std::string sideCar = FindContextFileName(shell.settings.ContextFolder, shell.settings.ContextFileExtension,
                                                    path);
    ASSERT_EQ(::mkfifo(sideCar.c_str(), 0600), 0);
    auto doc = std::make_unique<CVantrelDoc>(&shell);
    ASSERT_TRUE(OpenWithoutWaiting(*doc, path)) << boxes.LastText();
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
    EXPECT_TRUE(Complete(*doc));
    EXPECT_EQ(Rows(*doc), 20);
    doc->context.SetChanged();
    ASSERT_TRUE(doc->SaveContextFile());
    // The pipe is someone else's: it stays, and the side-car goes to the next slot.
    platform::FileStat status;
    ASSERT_TRUE(platform::StatPath(sideCar, status));
    EXPECT_FALSE(status.isRegular);
    // Asked again, FindContextFileName skips the pipe and returns a different path, where the
    // side-car just written must be a regular file.
    const std::string next = FindContextFileName(shell.settings.ContextFolder, shell.settings.ContextFileExtension,
                                                 path);
    EXPECT_NE(next, sideCar);
    ASSERT_TRUE(platform::StatPath(next, status));
    EXPECT_TRUE(status.isRegular);
    // The first document is destroyed before the reopen, which must then take its index from the
    // side-car on disk.
    doc.reset();
    auto again = Open(path);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->context.indexLoaded) << "the index comes from the side-car written beside the pipe";
}

// A block the reader cannot give while the rule is chosen: the reader's message is shown, then the
// rule choice's own.
TEST_F(FileOpenTest, AReadFailureDuringTheRuleChoiceShowsBothMessagesInTurn)
{
    const std::string path = Make(std::string(300, 'a') + "\nb,c\n");
    // Reads of 16 bytes capped at 128 cannot hold the 300-byte first row, so the open fails and
    // returns nullptr.
    EXPECT_EQ(Open(path, ReadSizes{16, 128}), nullptr);
    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "Unable to load minimum number of rows.\nMax buffer size reached: 128 bytes.");
    EXPECT_EQ(calls[1].text, "Unexpected error while determining the file delimitation rule.");
}

// One file shape: its bytes and what the open must find, that is the rows, the columns, the
// delimiter's name, one row's cells and the line-ending text.
struct ShapeCase {
    const char* name;
    std::string bytes;
    int32_t rows;
    int32_t columns;
    const char* delimiter;  // of the rule chosen; "" for the not-split rule
    int32_t row;            // a row to read, and its cells
    std::vector<std::string> cells;
    // A value starting with CR marks a file with no line end at all, whose line-ending text must
    // be empty.
    const char* lineEnding;
};

TEST_F(FileOpenTest, FilesOfEveryShapeOpenWithTheExpectedRuleIndexAndCells)
{
    std::string sixteen;
    for (int i = 1; i <= 16; ++i) {
        // Sixteen tab-separated rows of three cells, so the last row is a16, b, c.
        sixteen += "a" + std::to_string(i) + "\tb\tc\n";
    }
    std::string varying;
    for (int i = 1; i <= 20; ++i) {
        // Every fourth row has a fourth cell, so the widest row gives 4 columns and row 4 holds w.
        varying += i % 4 == 0 ? "x\ty\tz\tw\n" : "x\ty\tz\n";
    }
    const std::vector<ShapeCase> cases = {
        {"one row without a line end", "alpha,beta,gamma", 1, 1, "", 1, {"alpha,beta,gamma"}, "\r\n"},
        {"exactly 16 rows", sixteen, 16, 3, "<tab>", 16, {"a16", "b", "c"}, "Unix/Linux (LF)"},
        {"tab rows of 3 and 4 columns", varying, 20, 4, "<tab>", 4, {"x", "y", "z", "w"}, "Unix/Linux (LF)"},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "a,b\r\nc,d\r\ne,f\r\n",
         3,
         2,
         ",",
         1,
         {"a", "b"},
         "Windows (CRLF)"},
        {"quoted line breaks",
         QuotedCsv(10),
         10,
         4,
         ",",
         5,
         {"r5", "35", "q,5", "two\r\nlines \"\"quoted\"\""},
         "Windows (CRLF)"},
        {"CR only", "a|b\rc|d\re|f\r", 3, 2, "|", 3, {"e", "f"}, "Other (CR)"},
        {"mixed line ends", "a:b\r\nc:d\ne:f\n", 3, 2, ":", 2, {"c", "d"}, "Mixed"},
        // Empty rows are walked but not measured: three values in a sample of five rows are too few.
        {"empty rows inside", "a,b\n\nc,d\n\ne,f\n", 5, 1, "", 5, {"e,f"}, "Unix/Linux (LF)"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.bytes);
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        EXPECT_TRUE(Complete(*doc)) << "small files are indexed by their first block";
        EXPECT_EQ(doc->GetScanState(), SCAN_IDLE);
        EXPECT_FALSE(doc->ScanThreadActive());
        EXPECT_EQ(Rows(*doc), c.rows);
        EXPECT_EQ(Columns(*doc), c.columns);
        EXPECT_EQ(doc->rule.delimiter, c.delimiter);
        testutil::ExpectIndexSound(*doc, static_cast<int64_t>(c.bytes.size()));
        // The marker is used by the first case only, where the file has no line end.
        if (c.lineEnding[0] == '\r') {
            EXPECT_EQ(GetLineEndingText(*doc), "") << "no line end at all";
        } else {
            EXPECT_EQ(GetLineEndingText(*doc), c.lineEnding);
        }
        const testutil::Rows rows = testutil::DocumentRows(*doc, c.row, c.row);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], c.cells);

        // Reopened from its side-car: the same index, rule and cells, without indexing anything.
        ASSERT_TRUE(doc->SaveContextFile());
        // The expected index is copied from the scanned document, then changed to match how a
        // loaded index reads.
        RowIndex index = IndexOf(*doc);
        for (CSegmentOffset& segment : index) {
            segment.uniform = true;  // not stored: a loaded segment counts as uniform
        }
        auto again = Open(path);
        ASSERT_NE(again, nullptr);
        // matched and indexLoaded show that the side-car was found for this file and its index was
        // used.
        EXPECT_TRUE(again->context.matched);
        EXPECT_TRUE(again->context.indexLoaded);
        EXPECT_EQ(IndexOf(*again), index);
        EXPECT_EQ(again->rule, doc->rule);
        EXPECT_EQ(GetLineEndingText(*again), GetLineEndingText(*doc));
        EXPECT_EQ(testutil::DocumentRows(*again, 1, c.rows), testutil::DocumentRows(*doc, 1, c.rows));
        doc.reset();
        again.reset();
        ::unlink(FindContextFileName(shell.settings.ContextFolder, ".vnt", path).c_str());
    }
}

// The 3-byte UTF-8 mark stays out of every row: the first segment starts at offset 3 and the first
// cell is v1 without the mark.
TEST_F(FileOpenTest, AUtf8MarkIsInNoRowAndTheSegmentsStayContiguous)
{
    std::string bytes = "\xEF\xBB\xBF";
    for (int i = 1; i <= 40; ++i) {
        bytes += "v" + std::to_string(i) + ",w\n";
    }
    const std::string path = Make(bytes);
    // 32-byte reads split the file into many segments, so that they are checked for being
    // contiguous.
    auto doc = Open(path, ReadSizes{32, 4096});
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(IndexOf(*doc).front().offset, 3);
    ScanToEnd(*doc);
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(Rows(*doc), 40);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 1)[0], (std::vector<std::string>{"v1", "w"}));
}

// Reads of 7, 64 and 1000 bytes, all far smaller than the file and 7 smaller than a row, must
// index the same 400 rows that a reference parser finds in the whole text.
TEST_F(FileOpenTest, SegmentedScanAtTinyBlocksGivesTheRowsOfOneWholeRead)
{
    const std::string bytes = QuotedCsv(400);
    const std::string path = Make(bytes);
    for (uint32_t chunk : {7u, 64u, 1000u}) {
        SCOPED_TRACE(chunk);
        auto doc = Open(path, ReadSizes{chunk, 1u << 20});
        ASSERT_NE(doc, nullptr);
        // None of these first blocks holds all 400 rows, so the open leaves the document
        // incomplete and waits for the scan.
        EXPECT_FALSE(Complete(*doc));
        EXPECT_EQ(doc->GetScanState(), SCAN_IDLE) << "waits for the view to start the scan";
        ScanToEnd(*doc);
        EXPECT_EQ(doc->GetScanState(), SCAN_IDLE);
        testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
        EXPECT_GT(IndexOf(*doc).size(), 2u);
        EXPECT_EQ(Rows(*doc), 400);
        EXPECT_EQ(doc->fileIndex.ColumnConsistency(), ColumnConsistency::kAssumed)
            << "a uniform first block: columns are not counted";
        EXPECT_EQ(doc->fileIndex.Snap()->eolCounts.crlf, 400) << "line breaks inside quotes are no row ends";
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, 400), testutil::ReferenceRows(bytes, doc->rule));
    }
}

TEST_F(FileOpenTest, CrLfAndQuotedCrLfAcrossTheTwoMegabyteBoundary)
{
    // kChunk is the 2 MiB boundary that a CR LF must straddle.
    constexpr size_t kChunk = 0x200000;
    for (bool quoted : {false, true}) {
        SCOPED_TRACE(quoted);
        // Rows of 100 bytes up to the boundary, with the CR of a row end (or of a quoted break) as the
        // chunk's last byte and its LF as the next chunk's first.
        std::string bytes;
        int rows = 0;
        // Rows are padded to 100 bytes (98 plus CR LF) until fewer than 200 bytes remain to the
        // boundary.
        while (bytes.size() + 200 < kChunk) {
            std::string row = "\"k" + std::to_string(++rows) + "\",";
            row += std::string(100 - row.size() - 2, 'x');
            bytes += row + "\r\n";
        }
        std::string last = "\"tail\",";
        // room puts the CR at kChunk - 1: the rows so far, the 7 bytes of "tail" with its comma,
        // then room bytes give kChunk - 1 bytes before it.
        const size_t room = kChunk - 1 - bytes.size() - last.size();
        if (quoted) {
            // In the quoted case the boundary CR LF is inside the qualifier, and the row ends only
            // after z and its closing qualifier.
            last += "\"" + std::string(room - 1, 'y') + "\r\nz\"\r\n";
        } else {
            last += std::string(room, 'y') + "\r\n";
        }
        bytes += last;
        ++rows;
        ASSERT_EQ(bytes[kChunk - 1], '\r');
        ASSERT_EQ(bytes[kChunk], '\n');
        for (int i = 0; i < 30; ++i) {
            bytes += "\"after" + std::to_string(i) + "\",1\r\n";
            ++rows;
        }
        const std::string path = Make(bytes);
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        // The qualifier must be detected as a double quote, or the quoted break would end a row.
        EXPECT_EQ(doc->rule.qualifier, "\"");
        ScanToEnd(*doc);
        testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(Rows(*doc), rows);
        // Only row ends are counted, one CR LF per row; the quoted break at the boundary adds
        // nothing.
        EXPECT_EQ(doc->fileIndex.Snap()->eolCounts.crlf, rows);
        // A CR and LF split across two blocks must not count as a lone CR and a lone LF.
        EXPECT_EQ(doc->fileIndex.Snap()->eolCounts.cr + doc->fileIndex.Snap()->eolCounts.lf, 0);
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, rows), testutil::ReferenceRows(bytes, doc->rule));
    }
}

TEST_F(FileOpenTest, RowsSkippedAtTheTopAndTheBottom)
{
    struct Case {
        int top;
        int bottom;
        int fileRows;
        uint32_t chunk;
    };
    // Bottom skips below, equal to and above the rows of the last block, and above the whole file.
    for (const Case& c : {Case{2, 0, 50, 64}, Case{0, 3, 50, 64}, Case{1, 2, 50, 4096}, Case{0, 7, 50, 40},
                          Case{0, 49, 50, 64}, Case{0, 60, 50, 64}, Case{3, 0, 3 + 20, 4096}}) {
        SCOPED_TRACE(testing::Message() << c.top << " top, " << c.bottom << " bottom, chunk " << c.chunk);
        // The settings hold only this rule, with its top and bottom skips written in from the case
        // as Nt and Mb.
        shell.settings.VantrelRules = {"1:Character delimited:TCDA1=N,TXTQL={none}:* " + std::to_string(c.top) + "t," +
                                       std::to_string(c.bottom) + "b:,"};
        std::string bytes;
        for (int i = 1; i <= c.fileRows; ++i) {
            bytes += "row" + std::to_string(i) + ",b\n";
        }
        const std::string path = Make(bytes);
        auto doc = Open(path, ReadSizes{c.chunk, 1u << 20});
        // The sample is too small when bottom is at least fileRows - top - 1: with 50 rows, 0 top
        // and 49 bottom, 49 >= 49, so no rule fits.
        if (c.bottom >= c.fileRows - c.top - 1) {
            // Too few sample rows: no rule fits and the file opens not split.
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(doc->rule.type, kRuleNotDelimited);
            continue;
        }
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        ScanToEnd(*doc);
        testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
        // For example, 50 rows with 1 top and 2 bottom give 47 rows, row2 to row48.
        const int expected = c.fileRows - c.top - c.bottom;
        EXPECT_EQ(Rows(*doc), expected);
        EXPECT_EQ(Columns(*doc), 2);
        // The bottom rows must be reported as trailing bytes: row48,b plus LF is 8 bytes, so 3
        // bottom rows of 50 give 24.
        int64_t trailing = 0;
        for (int i = c.fileRows - c.bottom + 1; i <= c.fileRows; ++i) {
            trailing += static_cast<int64_t>(("row" + std::to_string(i) + ",b\n").size());
        }
        EXPECT_EQ(doc->fileIndex.Snap()->trailingBytes, trailing);
        const testutil::Rows rows = testutil::DocumentRows(*doc, 1, expected);
        ASSERT_EQ(rows.size(), static_cast<size_t>(expected));
        EXPECT_EQ(rows.front()[0], "row" + std::to_string(c.top + 1));
        EXPECT_EQ(rows.back()[0], "row" + std::to_string(c.fileRows - c.bottom));
    }
}

TEST_F(FileOpenTest, BottomSkipBeyondEveryRowLeavesNoRowsNotANegativeCount)
{
    // The rule is assigned (detection would not pick a rule that skips more than the sample).
    const std::string bytes = "a,b\nc,d\ne,f\ng,h\n";
    const std::string path = Make(bytes);
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    boxes.Clear();
    CParsingRule rule("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,9b:,");
    ASSERT_EQ(testutil::Answered(AssignParsingRule(*doc, rule)), 3);
    ScanToEnd(*doc);
    // 9 bottom rows on a 4-row file make all 16 bytes trailing, and the row count stays at 0.
    EXPECT_EQ(Rows(*doc), 0);
    EXPECT_EQ(doc->fileIndex.Snap()->trailingBytes, static_cast<int64_t>(bytes.size()));
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
}

TEST_F(FileOpenTest, TrimmingTheBottomKeepsTheColumnCountWhenColumnsAreNotCounted)
{
    shell.settings.VantrelRules = {"1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,3b:,"};
    std::string bytes;
    for (int i = 1; i <= 60; ++i) {
        bytes += "a,b,c,d\n";
    }
    const std::string path = Make(bytes);
    // 24-byte chunks: the last block holds two rows, so the bottom skip reaches back a segment.
    auto doc = Open(path, ReadSizes{24, 1u << 20});
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->fileIndex.Snap()->countColumnsWhileScanning)
        << "a uniform first block with AssumeFilesAreUniform";
    ScanToEnd(*doc);
    // 60 rows minus the 3 skipped at the bottom give 57; the trim reaches an earlier segment, yet
    // the assumed 4 columns stay.
    EXPECT_EQ(Rows(*doc), 57);
    EXPECT_EQ(Columns(*doc), 4);
    EXPECT_EQ(doc->fileIndex.ColumnConsistency(), ColumnConsistency::kAssumed);
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
}

TEST_F(FileOpenTest, ARowLongerThanTheBlockLimitEndsTheScanPausedWithTheReaderMessageOnce)
{
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        bytes += "a,b\n";
    }
    // A 300-byte row under reads of 16 capped at 128 can never be held, so the scan stops before
    // it.
    bytes += std::string(300, 'z') + ",long\n";
    for (int i = 0; i < 40; ++i) {
        bytes += "c,d\n";
    }
    const std::string path = Make(bytes);
    testutil::FakeView view;
    auto doc = Open(path, ReadSizes{16, 128});
    ASSERT_NE(doc, nullptr);
    // A view is added so the scan's done message has a window to reach.
    doc->AddView(&view);
    boxes.Clear();
    ScanToEnd(*doc);
    EXPECT_EQ(doc->GetScanState(), SCAN_PAUSED);
    EXPECT_FALSE(Complete(*doc));
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
    // The reader's message waits in the document until ScanReportPrompts shows it on the main
    // thread.
    EXPECT_EQ(boxes.CallCount(), 0u) << "the scan thread shows nothing";
    platform::DeliverPostedMessages();
    // Exactly one WM_SCAN_DONE reaches the view even though the scan ended early.
    EXPECT_EQ(view.window.Find(ids::WM_SCAN_DONE).size(), 1u);
    testutil::Answered(doc->ScanReportPrompts());
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText(), "Unable to load minimum number of rows.\nMax buffer size reached: 128 bytes.");
    testutil::Answered(doc->ScanReportPrompts());
    EXPECT_EQ(boxes.CallCount(), 1u) << "shown once";
    // The scan that ended early also reads as paused through the Pause command's checked state.
    EXPECT_TRUE(doc->GetPauseScanState().checked);
    doc->RemoveView(&view);
}

TEST_F(FileOpenTest, AnUnbalancedQuoteEndsTheScanWithTheQuoteError)
{
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        bytes += "\"a\",\"b\"\n";
    }
    // Row 41 opens a qualifier that never closes, so the rest of the file reads as one growing
    // cell until the 256-byte limit.
    bytes += "\"open,never closed\n";
    for (int i = 0; i < 400; ++i) {
        bytes += "c,d\n";
    }
    const std::string path = Make(bytes);
    auto doc = Open(path, ReadSizes{32, 256});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->rule.qualifier, "\"");
    ScanToEnd(*doc);
    EXPECT_EQ(doc->GetScanState(), SCAN_PAUSED);
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(doc->TakeScanReports(), std::vector<std::string>{kQuoteErrorMessage});
    EXPECT_LE(doc->workerReadBuffer.capacity, 256u) << "the reader gave up at its block limit";
}

// Percent messages go to the main window, carry the document id and rise strictly to 100; each
// view gets progress and exactly one done.
TEST_F(FileOpenTest, ScanPostsPercentsToTheMainWindowAndDoneToEveryView)
{
    const std::string bytes = QuotedCsv(300);
    const std::string path = Make(bytes);
    testutil::FakeView first;
    testutil::FakeView second;
    auto doc = Open(path, ReadSizes{256, 1u << 20});
    ASSERT_NE(doc, nullptr);
    doc->AddView(&first);
    doc->AddView(&second);
    // Messages posted by the open are delivered and cleared, so only the scan's own percents are
    // checked.
    platform::DeliverPostedMessages();
    shell.mainWindow.messages.clear();
    ScanToEnd(*doc);
    platform::DeliverPostedMessages();
    const auto percents = shell.mainWindow.Find(ids::WM_SCAN_PROGRESS);
    ASSERT_FALSE(percents.empty());
    // Starting at -1 lets a first 0 percent pass the strictly greater check.
    int64_t previous = -1;
    for (const auto* m : percents) {
        EXPECT_GT(m->wParam, previous) << "posted only when the percent changes";
        previous = m->wParam;
        auto* payload = dynamic_cast<DocumentIdPayload*>(m->payload.get());
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(payload->value, doc->DocumentId());
    }
    EXPECT_EQ(previous, 100);
    for (testutil::FakeView* v : {&first, &second}) {
        EXPECT_FALSE(v->window.Find(ids::WM_SCAN_PROGRESS).empty());
        EXPECT_EQ(v->window.Find(ids::WM_SCAN_DONE).size(), 1u);
    }
    doc->RemoveView(&first);
    doc->RemoveView(&second);
}

// With auto-start off, the open indexes only its first block, at least 16 rows, and leaves the
// scan paused with the Pause command checked.
TEST_F(FileOpenTest, WithoutAutoStartALargeFileOpensPausedAfterItsFirstBlock)
{
    shell.settings.AutoStartFileScan = 0;
    const std::string bytes = QuotedCsv(200);
    auto doc = Open(Make(bytes), ReadSizes{128, 1u << 20});
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(Complete(*doc));
    EXPECT_EQ(doc->GetScanState(), SCAN_PAUSED);
    EXPECT_FALSE(doc->ScanThreadActive());
    EXPECT_GE(Rows(*doc), 16);
    const CommandState pause = doc->GetPauseScanState();
    EXPECT_TRUE(pause.enabled);
    EXPECT_TRUE(pause.checked);
    doc->OnPauseScan();  // unpause
    WaitForScanThread(*doc);
    EXPECT_TRUE(Complete(*doc));
    EXPECT_EQ(Rows(*doc), 200);
}

// A full scan at the same read sizes gives the expected index; a second document is paused and
// resumed as fast as the loop runs, and must end with the same index and line-end counts.
TEST_F(FileOpenTest, PausingAndResumingGivesTheIndexOfOneUninterruptedScan)
{
    const std::string bytes = QuotedCsv(3000);
    const std::string path = Make(bytes);
    const ReadSizes sizes{64, 1u << 20};
    auto whole = Open(path, sizes);
    ASSERT_NE(whole, nullptr);
    ScanToEnd(*whole);
    const RowIndex expected = IndexOf(*whole);

    auto doc = Open(path, sizes);
    ASSERT_NE(doc, nullptr);
    int pauses = 0;
    ASSERT_TRUE(doc->StartScan());
    while (!Complete(*doc)) {
        doc->OnPauseScan();  // pause, or resume when paused
        // The index is checked only while no scan thread runs.
        if (!doc->ScanThreadActive()) {
            ++pauses;
            testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
        }
        std::this_thread::yield();
    }
    WaitForScanThread(*doc);
    EXPECT_EQ(IndexOf(*doc), expected);
    EXPECT_EQ(doc->fileIndex.Snap()->eolCounts, whole->fileIndex.Snap()->eolCounts);
    EXPECT_EQ(Rows(*doc), 3000);
    // The number of pauses depends on thread timing, so it is recorded, not asserted.
    RecordProperty("pauses", pauses);
}

TEST_F(FileOpenTest, ClosingDuringAScanReturnsAfterTheCurrentBlock)
{
    const std::string bytes = QuotedCsv(20000);
    const std::string path = Make(bytes);
    auto doc = Open(path, ReadSizes{64, 1u << 20});
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->StartScan());
    // Waits for 200 indexed rows so the stop lands partway through the file.
    while (Rows(*doc) < 200) {
        std::this_thread::yield();
    }
    // StopScanThread returns with the thread gone and the scan paused, leaving a partial index
    // that is still sound.
    doc->StopScanThread();
    EXPECT_FALSE(doc->ScanThreadActive());
    EXPECT_FALSE(Complete(*doc)) << "stopped long before the end";
    EXPECT_EQ(doc->GetScanState(), SCAN_PAUSED);
    EXPECT_FALSE(doc->ScanThreadActive());
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
    doc.reset();  // destroying the document joins nothing more
}

// A second StartScanThread while one runs returns false at once; the first scan still indexes all
// 20000 rows.
TEST_F(FileOpenTest, AScanIsNeverStartedTwice)
{
    const std::string bytes = QuotedCsv(20000);
    auto doc = Open(Make(bytes), ReadSizes{64, 1u << 20});
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->StartScanThread());
    EXPECT_FALSE(doc->StartScanThread()) << "refused at once, without waiting for the running scan";
    WaitForScanThread(*doc);
    EXPECT_EQ(Rows(*doc), 20000);
}

TEST_F(FileOpenTest, ReplacedCharactersAreAskedOnceAndARefusalDisablesEditing)
{
    std::string bytes;
    for (int i = 0; i < 30; ++i) {
        // Rows 1 and 2 have a NUL before the LF, and the others a space there, so each row reads a
        // and "b ".
        bytes += i < 2 ? std::string("a,b\0\n", 5) : std::string("a,b \n");
    }
    const std::string path = Make(bytes);
    // Answering No to the replace question brings a second box and disables editing, while the NUL
    // still reads as a space.
    boxes.PushAnswer(platform::IDNO);
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(boxes.CallCount(), 2u);
    EXPECT_EQ(boxes.Texts()[0].rfind("Unsupported characters found in file: \n" + path, 0), 0u);
    EXPECT_NE(boxes.Texts()[0].find("replaced by space characters"), std::string::npos);
    EXPECT_EQ(boxes.Calls()[0].flags, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
    EXPECT_EQ(boxes.Texts()[1],
              "Unsupported characters found in file: \n" + path + "\n\nAll editing and Vantrel operations disabled.");
    EXPECT_TRUE(doc->editingDisabled);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 1)[0], (std::vector<std::string>{"a", "b "}));
    // Asking again once the answer is given shows no box.
    testutil::Answered(AskUnsupportedCharacters(*doc));
    EXPECT_EQ(boxes.CallCount(), 2u) << "asked once";
}

// The question names the replacement character as UTF-8 text, whether the setting holds the Windows
// byte signed or not.
TEST_F(FileOpenTest, TheQuestionNamesTheReplacementCharacterInUtf8)
{
    struct Case {
        int setting;
        const char* shown;
    };
    // Signed and unsigned forms of one byte give the same text: 233 and -23 are both 0xE9, and
    // 0x96 and -106 are both 150.
    const Case cases[] = {{'#', "#"},
                          {233, "\xC3\xA9"},  // é
                          {-23, "\xC3\xA9"},
                          {0x96, "\xE2\x80\x93"},  // en dash
                          {-106, "\xE2\x80\x93"},
                          {0x80, "\xE2\x82\xAC"}};  // euro sign
    int file = 0;
    for (const Case& c : cases) {
        boxes.Clear();
        boxes.PushAnswer(platform::IDYES);
        shell.settings.ReplaceNullsWith = c.setting;
        // A file of its own each time: the answer is remembered per file.
        std::string bytes;
        for (int i = 0; i < 30; ++i) {
            bytes += i < 2 ? std::string("a,b\0\n", 5) : std::string("a,b \n");
        }
        auto doc = Open(Make(bytes, "nul" + std::to_string(++file) + ".csv"));
        ASSERT_NE(doc, nullptr);
        ASSERT_GE(boxes.CallCount(), 1u);
        EXPECT_NE(boxes.Texts()[0].find(std::string("replaced by ") + c.shown + " characters"), std::string::npos)
            << c.setting << ": " << boxes.Texts()[0];
    }
}

// A one-row file gets the not-split rule, and a rescan answered Yes fails again with the rules
// message; a file with an assigned rule keeps that rule through a rescan and asks only the
// question.
TEST_F(FileOpenTest, RescanDetectsAgainOrReassignsTheUsersRule)
{
    const std::string path = Make("only one row\n");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->rule.type, kRuleNotDelimited);
    EXPECT_TRUE(doc->GetRescanState().enabled);
    boxes.PushAnswer(platform::IDYES);
    testutil::Answered(doc->OnRescan());
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"Rescan file?",
                                        "Unable to determine delimitation rule with current rules in Settings."}));

    std::string bytes;
    for (int i = 0; i < 30; ++i) {
        bytes += "a;b;c\n";
    }
    auto other = Open(Make(bytes, "semi.csv"));
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(testutil::Answered(
                  AssignParsingRule(*other, CParsingRule("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:;"))),
              3);
    EXPECT_TRUE(other->ruleAssigned);
    EXPECT_EQ(Columns(*other), 3);
    boxes.Clear();
    boxes.PushAnswer(platform::IDYES);
    testutil::Answered(other->OnRescan());
    EXPECT_EQ(other->rule.delimiter, ";") << "an assigned rule is assigned again, not detected";
    EXPECT_EQ(Columns(*other), 3);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Rescan file?"});
}

TEST_F(FileOpenTest, RescanWaitsUntilTheEditsAreSavedOrUndone)
{
    auto doc = Open(Make("a,b\nc,d\n"));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->GetRescanState().enabled);
    std::string text = "edited";
    // An edit turns Rescan off, and OnRescan then does nothing, not even ask; clearing the
    // modified flag turns Rescan back on.
    ASSERT_TRUE(doc->UpdateCellText(1, 2, text));
    EXPECT_FALSE(doc->GetRescanState().enabled) << "a rescan would read the edits against other rows";
    testutil::Answered(doc->OnRescan());
    EXPECT_EQ(boxes.CallCount(), 0u) << "not even asked";
    EXPECT_EQ(doc->overlay.EditAt(1, 2), "edited");
    doc->SetModifiedFlag(false);
    EXPECT_TRUE(doc->GetRescanState().enabled);
}

// Assigning the current rule while a scan runs stops that scan and starts a new one, which must
// give the rows and index of one whole scan.
TEST_F(FileOpenTest, ApplyingARuleDuringAScanStopsItFirstAndStartsAFreshOne)
{
    const std::string bytes = QuotedCsv(20000);
    auto doc = Open(Make(bytes), ReadSizes{64, 1u << 20});
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->StartScan());
    const CParsingRule rule = doc->rule;
    ASSERT_EQ(testutil::Answered(AssignParsingRule(*doc, rule)), 3);
    WaitForScanThread(*doc);
    EXPECT_EQ(Rows(*doc), 20000);
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
}

TEST(ScanStep, TheRowLimitClosesTheIndex)
{
    CVantrelDoc doc;
    doc.rule = CParsingRule("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,");
    const std::string block = "a\nb\nc\nd\ne\n";
    DocumentIndex::Writer index = doc.fileIndex.Write();
    // The writer starts at byte 1000 with its first segment at kMaxRows - 2, so only three of the
    // block's five rows fit.
    index.StartAt(1000);
    index.Segment(0).firstRow = kMaxRows - 2;
    int32_t last = 0;
    ASSERT_TRUE(IndexBlockRows(doc, index, block.data(), block.size(), last));
    EXPECT_EQ(last, kMaxRows);
    EXPECT_TRUE(doc.fileIndex.RowLimitReached());
    ASSERT_EQ(index.Segments().size(), 1u) << "no segment after the limit";
    EXPECT_EQ(index.Segments()[0].lastRow, kMaxRows);
    // Those three rows are kMaxRows - 2 to kMaxRows, 6 bytes, and the limit flag stops any further
    // segment.
    EXPECT_EQ(index.Segments()[0].byteLength, 6) << "three rows of two bytes";

    doc.fileIndex.SetRowLimitReached(false);
    index->eolCounts.Reset();
    index.StartAt(0);
    // After the reset, a block with no row end indexes nothing and returns false.
    EXPECT_FALSE(IndexBlockRows(doc, index, "abc", 3, last)) << "no row end";
    // x CR LF, y CR and z LF are three rows, one of each kind, and the next segment opens at row
    // 4, offset 7.
    ASSERT_TRUE(IndexBlockRows(doc, index, "x\r\ny\rz\n", 7, last));
    EXPECT_EQ(last, 3);
    EXPECT_EQ(index.Segments().back().firstRow, 4);
    EXPECT_EQ(index.Segments().back().offset, 7);
    EXPECT_EQ(index->eolCounts.crlf + index->eolCounts.cr + index->eolCounts.lf, 3);
}

// No counts give empty text, only CR gives Other, any two kinds give Mixed, and only CR LF gives
// Windows.
TEST(LineEndingText, NamesTheKindCounted)
{
    CVantrelDoc doc;
    EXPECT_EQ(GetLineEndingText(doc), "");
    doc.fileIndex.Write()->eolCounts.cr = 2;
    EXPECT_EQ(GetLineEndingText(doc), "Other (CR)");
    doc.fileIndex.Write()->eolCounts.lf = 1;
    EXPECT_EQ(GetLineEndingText(doc), "Mixed");
    doc.fileIndex.Write()->eolCounts.Reset();
    doc.fileIndex.Write()->eolCounts.crlf = 5;
    EXPECT_EQ(GetLineEndingText(doc), "Windows (CRLF)");
}

}  // namespace

// The Uniform property after a scan to the end: one row of another width, a single-column row among
// wider ones included, makes the file not uniform wherever it lies (the first row, inside the first block,
// in a later segment at small read sizes, the last row); empty rows, even a segment of nothing else, do
// not. Columns beyond the first block are only assumed uniform when the setting says so and the first
// block was uniform.
TEST_F(FileOpenTest, UniformOnlyWhenEveryRowHasTheSameColumns)
{
    const auto rows = [](int count, const std::string& row) {
        std::string bytes;
        for (int i = 0; i < count; ++i) {
            bytes += row;
        }
        return bytes;
    };
    const std::string wide = "a,b,c\n";
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t chunk;  // 0: the default read size, the whole file in the first block
        int assume;      // AssumeFilesAreUniform
        const char* uniform;
    };
    const Case cases[] = {
        {"single first, whole", "x\n" + rows(39, wide), 0, 0, "No"},
        {"single first, small reads", "x\n" + rows(39, wide), 24, 0, "No"},
        {"single second, small reads", wide + "x\n" + rows(38, wide), 24, 0, "No"},
        {"single in a later segment", rows(19, wide) + "x\n" + rows(20, wide), 24, 0, "No"},
        {"single last", rows(39, wide) + "x\n", 24, 0, "No"},
        {"single in the first block, assumed setting", rows(5, wide) + "x\n" + rows(34, wide), 0, 1, "No"},
        {"single first, assumed setting, small reads", "x\n" + rows(39, wide), 24, 1, "No"},
        {"single past the first block, assumed setting", rows(30, wide) + "x\n" + rows(9, wide), 24, 1,
         "Yes (assumed)"},
        {"wider in a later segment", rows(20, wide) + "a,b,c,d\n" + rows(19, wide), 24, 0, "No"},
        {"uniform, small reads", rows(40, wide), 24, 0, "Yes"},
        {"uniform, whole", rows(40, wide), 0, 1, "Yes"},
        {"a segment of empty rows", rows(20, wide) + rows(100, "\n") + rows(20, wide), 24, 0, "Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is set for each case because the fixture's shell is shared by all of them.
        shell.settings.AssumeFilesAreUniform = c.assume;
        auto doc = c.chunk == 0 ? Open(Make(c.bytes)) : Open(Make(c.bytes), ReadSizes{c.chunk, 1u << 20});
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        ASSERT_TRUE(Complete(*doc));
        // Four columns appear only where the wider row is present; a single-column row never
        // lowers the count of 3.
        EXPECT_EQ(Columns(*doc), c.bytes.find("a,b,c,d") != std::string::npos ? 4 : 3);
        if (c.chunk != 0) {
            EXPECT_GT(IndexOf(*doc).size(), 2u) << "the rows lie in several segments";
        }
        EXPECT_EQ(GetUniformPropertyText(doc.get()), c.uniform);
    }
}

// A rule the user assigns measures the first block: a first block of single-column rows gives one
// column, and the wider rows the scan meets later make the file not uniform.
TEST_F(FileOpenTest, WiderRowsAfterAFirstBlockOfOneColumnAreNotUniform)
{
    shell.settings.AssumeFilesAreUniform = 0;
    std::string bytes;
    for (int i = 0; i < 60; ++i) {
        bytes += i < 40 ? "x\n" : "a,b,c\n";
    }
    auto doc = Open(Make(bytes), ReadSizes{24, 1u << 20});
    ASSERT_NE(doc, nullptr);
    const CParsingRule comma("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,");
    // Assigning the comma rule starts a new scan, which is waited for before the rest of the file
    // is scanned.
    ASSERT_EQ(testutil::Answered(AssignParsingRule(*doc, comma)), 3) << boxes.LastText();
    WaitForScanThread(*doc);
    ScanToEnd(*doc);
    ASSERT_GT(IndexOf(*doc).size(), 2u);
    // The first segment measures its rows one cell wide, yet the three-cell rows met later make 3
    // columns and consistency No.
    EXPECT_EQ(IndexOf(*doc).front().widestRow, 1);
    EXPECT_EQ(Columns(*doc), 3);
    EXPECT_EQ(doc->fileIndex.ColumnConsistency(), ColumnConsistency::kNo);
}
