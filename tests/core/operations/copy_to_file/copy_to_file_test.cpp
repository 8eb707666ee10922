// Copy to File: the selected cells as the grid shows them, the qualifier decided before writing, the
// result's side-car, the checked writes and the progress threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

#include "engine/document/document_commands.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/cut_copy.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/reading/row_source.h"
#include "engine/writing/output_row.h"
#include "operations/copy_to_file/copy_to_file.h"
#include "platform/ids.h"
#include "tests/core/deliver_until.h"
#include "tests/core/open_test_support.h"
#include "tests/core/standalone_context.h"

namespace {

using testutil::ReadFileBytes;
using Grid = testutil::Rows;
using testutil::FullDisk;
using testutil::RecordedRanges;
using testutil::ShownRows;

// The cells of `area` of a shown grid (rows and columns 1-based; missing cells read as empty).
Grid CellsOf(const Grid& shown, const CGridSelection& area, bool withHeaders)
{
    Grid out;
    const auto take = [&](int32_t row) {
        std::vector<std::string> cells;
        const auto& source = shown[static_cast<size_t>(row - 1)];
        for (int32_t c = area.left; c <= area.right; ++c) {
            cells.push_back(static_cast<size_t>(c) <= source.size() ? source[static_cast<size_t>(c - 1)] : "");
        }
        out.push_back(std::move(cells));
    };
    if (withHeaders) {
        take(1);
    }
    for (int32_t r = area.top; r <= area.bottom; ++r) {
        take(r);
    }
    return out;
}

// Rows as the reopened result gives them, every row padded to `width` cells.
Grid Padded(Grid rows, size_t width)
{
    for (auto& row : rows) {
        row.resize(std::max(row.size(), width));
    }
    return rows;
}

class CopyToFileTest : public testutil::OpenFixture {
protected:
    std::unique_ptr<CVantrelDoc> OpenScanned(const std::string& bytes, const std::string& name = "grid.csv",
                                             ReadSizes sizes = {})
    {
        auto doc = Open(Make(bytes, name), sizes);
        if (doc != nullptr) {
            ScanToEnd(*doc);
        }
        return doc;
    }

    // Runs the body on this thread over `area` of `doc` into `target`.
    Outcome Copy(CVantrelDoc& doc, const CGridSelection& area, bool withHeaders, const std::string& target,
                 platform::ReplacingFileCalls* calls = nullptr, bool stopped = false, int32_t threads = 0)
    {
        doc.viewState.selection = area;
        std::unique_ptr<CopyToFileRequest> request = MakeCopyToFileRequest(doc, withHeaders, target);
        EXPECT_NE(request, nullptr);
        if (request == nullptr) {
            return Outcome::Failed("no request");
        }
        RowSource rows(doc.ReadView());
        testutil::StandaloneContext run(doc, shell.settings, stopped, calls);
        if (threads > 0) {
            run.context.SetThreads(threads);
        }
        return CopyToFileRun(*request, rows, run.context);
    }
};

constexpr const char* kGrid = "h1,h2,h3\r\n1,2,3\r\n4,5,6\r\n7,8,9\r\n";

TEST_F(CopyToFileTest, WritesTheCellsTheGridShowsAndTheResultReopensFromItsSideCar)
{
    struct Case {
        const char* name;
        std::function<void(CVantrelDoc&)> arrange;
        CGridSelection area;  // left, top, right, bottom
        bool withHeaders;
        const char* bytes;
    } cases[] = {
        {"unedited rows go out as they stand", {}, {1, 2, 3, 3}, false, "1,2,3\r\n4,5,6\r\n"},
        {"headers over part of the columns", {}, {2, 3, 3, 4}, true, "h2,h3\r\n5,6\r\n8,9\r\n"},
        {"an edited cell",
         [](CVantrelDoc& d) { d.StoreEditedCell(2, 3, "five"); },
         {1, 3, 3, 3},
         false,
         "4,five,6\r\n"},
        {"an edited cell holding the separator is quoted",
         [](CVantrelDoc& d) {
             std::string text = "a,b";
             d.UpdateCellText(1, 2, text);
         },
         {1, 2, 2, 2},
         false,
         "\"a,b\",2\r\n"},
        {"an inserted row",
         [](CVantrelDoc& d) { InsertEmptyRows(d, 3, 1); },
         {1, 2, 3, 4},
         false,
         "1,2,3\r\n,,\r\n4,5,6\r\n"},
        {"a moved column",
         [](CVantrelDoc& d) {
             d.viewState.selection.SetEmpty();
             d.viewState.columnSelectorOrder = {3, 1, 2};
             ASSERT_TRUE(OnReorderColumns(d));
         },
         {1, 1, 2, 2},
         false,
         "h3,h1\r\n3,1\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = OpenScanned(kGrid, "grid" + std::to_string(++n) + ".csv");
        ASSERT_NE(doc, nullptr);
        if (c.arrange) {
            c.arrange(*doc);
        }
        const CParsingRule ruleBefore = doc->rule;
        const Grid expected = CellsOf(ShownRows(*doc), c.area, c.withHeaders);
        const std::string target = dir.File("copy" + std::to_string(n) + ".csv");
        const Outcome outcome = Copy(*doc, c.area, c.withHeaders, target);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        ASSERT_NE(dynamic_cast<FileOperationReport*>(outcome.report.get()), nullptr);
        EXPECT_EQ(static_cast<FileOperationReport&>(*outcome.report).resultPath, target);
        EXPECT_EQ(ReadFileBytes(target), c.bytes);
        EXPECT_TRUE(doc->rule == ruleBefore);

        auto result = Open(target);
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->context.indexLoaded) << "opened from its side-car";
        EXPECT_TRUE(Complete(*result)) << "no scan";
        EXPECT_EQ(Padded(ShownRows(*result), expected.front().size()), expected);
        EXPECT_EQ(Columns(*result), c.area.right - c.area.left + 1);
    }
}

// Every column of many small segments: the untouched segments inside the selection go out as byte
// blocks, the rows around an edit, an inserted row and the selection's ends are composed, and the whole
// reads back as the grid shows it.
TEST_F(CopyToFileTest, WholeRowsMixByteBlocksAndComposedRows)
{
    std::string bytes = "id,name,note\r\n";
    for (int r = 1; r <= 300; ++r) {
        bytes += std::to_string(r) + ",n" + std::to_string(r) + (r % 9 == 0 ? ",\"q,\r\nbreak\"" : ",plain") + "\r\n";
    }
    auto doc = OpenScanned(bytes, "blocks.csv", ReadSizes{64, 4096});
    ASSERT_NE(doc, nullptr);
    ASSERT_GT(IndexOf(*doc).size(), 10u);
    doc->StoreEditedCell(2, 120, "edited");
    InsertEmptyRows(*doc, 200, 1);
    const CGridSelection area(1, 5, 3, 290);
    const Grid expected = CellsOf(ShownRows(*doc), area, true);
    const std::string target = dir.File("blocks-copy.csv");
    const Outcome outcome = Copy(*doc, area, true, target);
    ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
    auto result = Open(target);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->context.indexLoaded);
    EXPECT_EQ(Rows(*result), 287);
    EXPECT_EQ(Padded(ShownRows(*result), 3), expected);
    testutil::ExpectIndexSound(*result, static_cast<int64_t>(ReadFileBytes(target).size()));
}

// A whole-file copy: runs of untouched segments go out as ranges of the source file with the source's
// index entries, and the result holds the bytes a row-by-row copy writes: the segment holding an edited
// cell is composed, the last row gets the line ending it lacks, and a file whose row ends are not all the
// document's line ending takes no range at all (every row then ends in the document's). Quoted cells hold
// line breaks of both kinds.
TEST_F(CopyToFileTest, UntouchedSegmentsGoOutAsRangesOfTheSource)
{
    // About 12 MB: the runs on both sides of the edit are longer than the result's write buffer, so the
    // kernel copies them.
    constexpr int32_t kRows = 200000;
    constexpr int32_t kEdited = 100000;
    for (const testutil::LargeFileCase& c : testutil::kLargeFileCases) {
        SCOPED_TRACE(c.name);
        const testutil::LargeEditedFile file = testutil::MakeLargeEditedFile(kRows, kEdited, c.lfRow);
        const std::string& source = file.source;
        const std::string& expected = file.expected;
        auto doc = OpenScanned(source, std::string("ranges") + (c.ranges ? "1" : "2") + ".csv");
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(Rows(*doc), kRows + 1);
        doc->StoreEditedCell(2, kEdited + 1, "edited");
        const RowIndex sourceIndex = IndexOf(*doc);
        ASSERT_GT(sourceIndex.size(), 3u);

        const std::string target = dir.File(std::string("ranges-copy") + (c.ranges ? "1" : "2") + ".csv");
        RecordedRanges calls;
        const Outcome outcome = Copy(*doc, {1, 1, 3, kRows + 1}, false, target, &calls);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        EXPECT_TRUE(ReadFileBytes(target) == expected) << "the bytes of a row-by-row copy";
        EXPECT_EQ(!calls.ranges.empty(), c.ranges);
        calls.ExpectOutside(sourceIndex, kEdited + 1);

        auto result = Open(target);
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->context.indexLoaded) << "opened from its side-car";
        EXPECT_EQ(Rows(*result), kRows + 1);
        EXPECT_EQ(Columns(*result), 3);
        testutil::ExpectIndexSound(*result, static_cast<int64_t>(expected.size()));
        EXPECT_EQ(testutil::DocumentRows(*result, kEdited, kEdited + 2),
                  testutil::DocumentRows(*doc, kEdited, kEdited + 2));
        if (c.ranges) {
            // The segments before the edit were copied with their own entries.
            const RowIndex resultIndex = IndexOf(*result);
            ASSERT_FALSE(resultIndex.empty());
            EXPECT_TRUE(resultIndex.front() == sourceIndex.front());
        }
    }
}

// Rows composed on several threads, and the selected cells of an unedited row cut from its bytes, give
// the bytes the composer gives row by row: over quoted line breaks, doubled and stray quotes, short rows,
// CRLF and CR rows and a last row without a line end, in small segments, with and without edits.
TEST_F(CopyToFileTest, ColumnsComposedInUnitsAreTheRowByRowBytes)
{
    // The rows, `#` standing for the row's number; the last one for every row after the others.
    constexpr const char* kRows[] = {
        "#,\"two\r\nlines\",b#,c\r\n",
        "#,a\"\"q,\"x\"\"y\",d\r\n",
        "#\r\n",
        "#,only\r\n",
        "\"#,in\",a,b,c\r",
        "#,,,\r\n",
        "#,a#,b,c,extra\r\n",
    };
    constexpr size_t kKinds = std::size(kRows);
    std::string source = "h1,h2,h3,h4\r\n";
    for (size_t r = 1; r <= 3000; ++r) {
        for (const char* c = kRows[std::min(r % 9, kKinds - 1)]; *c != '\0'; ++c) {
            if (*c == '#') {
                source += std::to_string(r);
            } else {
                source.push_back(*c);
            }
        }
    }
    source += "last,a,b";  // no line end
    const auto rowByRow = [](CVantrelDoc& doc, const CGridSelection& area) {
        IntRangeList fileColumns;
        bool rebuild = false;
        FileColumnsOfArea(doc.overlay, area.left, area.right, fileColumns, rebuild);
        RowSource rows(doc.ReadView());
        rows.SetColumns(1, 1);
        rows.Seek(area.top);
        OutputRowScratch scratch;
        RowView view;
        std::string out;
        OutputRowRequest request{.doc = GridOf(doc),
                                 .firstColumn = area.left,
                                 .lastColumn = area.right,
                                 .fileColumns = fileColumns,
                                 .rebuild = rebuild,
                                 .sourceQuote = QuoteCharOf(doc.rule),
                                 .lineEnding = doc.lineEnding};
        for (int32_t row = area.top; row <= area.bottom && rows.Next(view); ++row) {
            const std::string_view bytes = view.Bytes();
            const bool hasBytes = view.fileRow > 0;
            request.SetRow(row, view.fileRow, hasBytes ? bytes.data() : nullptr,
                           hasBytes ? bytes.data() + bytes.size() : nullptr);
            ComposeOutputRow(request, scratch, out);
        }
        return out;
    };
    for (const bool edited : {false, true}) {
        auto doc = OpenScanned(source, edited ? "units-edited.csv" : "units.csv", ReadSizes{64, 4096});
        ASSERT_NE(doc, nullptr);
        testutil::Answered(AssignParsingRule(*doc, CParsingRule("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,")));
        WaitForScanThread(*doc);
        ScanToEnd(*doc);
        ASSERT_EQ(QuoteCharOf(doc->rule), '"');
        ASSERT_GT(IndexOf(*doc).size(), 10u);
        const int32_t rows = Rows(*doc);
        if (edited) {
            doc->StoreEditedCell(2, 100, "edited");
            InsertEmptyRows(*doc, 50, 2);
        }
        for (const CGridSelection& area :
             {CGridSelection{2, 1, 3, rows}, CGridSelection{1, 7, 2, rows - 3}, CGridSelection{3, 2, 3, rows}}) {
            const std::string expected = rowByRow(*doc, area);
            for (const int32_t threads : {1, 4}) {
                SCOPED_TRACE(testing::Message()
                             << "edited " << edited << " left " << area.left << " threads " << threads);
                const std::string target = dir.File("units" + std::to_string(threads) + ".csv");
                const Outcome outcome = Copy(*doc, area, false, target, nullptr, false, threads);
                ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
                EXPECT_TRUE(ReadFileBytes(target) == expected);
            }
        }
    }
}

// A file without a qualifier: an edited cell in the last row needs one, so every row of the result is
// written under `"`, a cell of the file holding `"` included; the document keeps its own rule.
TEST_F(CopyToFileTest, AnUnqualifiedFileGetsTheQualifierBeforeTheFirstByte)
{
    auto doc = OpenScanned("a\"b,2\n3,4\n5,6\n", "bare.csv");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(testutil::Answered(
                  AssignParsingRule(*doc, CParsingRule("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,"))),
              3);
    ASSERT_EQ(QuoteCharOf(doc->rule), 0);
    doc->StoreEditedCell(2, 3, "x,\"y");
    const Grid expected = ShownRows(*doc);
    ASSERT_EQ(expected, (Grid{{"a\"b", "2"}, {"3", "4"}, {"5", "x,\"y"}}));

    const std::string target = dir.File("quoted.csv");
    const Outcome outcome = Copy(*doc, {1, 1, 2, 3}, false, target);
    ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
    EXPECT_EQ(ReadFileBytes(target), "\"a\"\"b\",2\n3,4\n5,\"x,\"\"y\"\n");
    EXPECT_EQ(QuoteCharOf(doc->rule), 0) << "the document's rule is never changed";

    auto result = Open(target);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->context.indexLoaded);
    EXPECT_EQ(QuoteCharOf(result->rule), '"');
    EXPECT_EQ(ShownRows(*result), expected);
}

TEST_F(CopyToFileTest, FixedWidthsAreCutToTheSelectedColumns)
{
    auto doc = OpenScanned("abcde12345xyz\nfghij67890uvw\n", "fixed.txt");
    ASSERT_NE(doc, nullptr);
    doc->rule = CParsingRule(true, kTypeNameFixedWidths, "5,5,3", "*", 0, kNoQualifier, 0, 0);
    doc->InvalidateRowSources();
    {
        DocumentIndex::Writer index = doc->fileIndex.Write();
        index->columnCount = 3;
    }
    const std::string target = dir.File("fixed-part.txt");
    const Outcome outcome = Copy(*doc, {2, 1, 3, 2}, false, target);
    ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
    EXPECT_EQ(ReadFileBytes(target), "12345xyz\n67890uvw\n");
    auto result = Open(target);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->rule.type, kRuleFixedWidths);
    EXPECT_EQ(result->rule.delimiter, "5,3");
    EXPECT_EQ(ShownRows(*result), (Grid{{"12345", "xyz"}, {"67890", "uvw"}}));
}

// A refused append (the disk fills while rows are written), a failed write of the last bytes, a target
// that cannot be made and a stop: none reports success, and an existing target keeps its bytes.
TEST_F(CopyToFileTest, FailuresAndStopLeaveTheTargetAsItWas)
{
    std::string big;
    for (int r = 1; r <= 120000; ++r) {
        big += std::to_string(r) + ",some text to make the rows longer than a few bytes,end\n";
    }
    auto doc = OpenScanned(big, "big.csv");
    ASSERT_NE(doc, nullptr);
    const int32_t rows = Rows(*doc);
    ASSERT_EQ(rows, 120000);
    const std::string target = dir.File("kept.csv");
    testutil::WriteBytes(target, "old bytes\n");
    struct Case {
        const char* name;
        size_t allowed;  // bytes the disk takes
        bool stopped;
        std::string path;
        OutcomeKind kind;
    } cases[] = {
        {"the disk fills while rows are appended", 1u << 20, false, target, OutcomeKind::Failed},
        {"the last write fails", big.size() - 10, false, target, OutcomeKind::Failed},
        {"the target's folder does not exist", SIZE_MAX, false, dir.File("none/out.csv"), OutcomeKind::Failed},
        {"stopped", SIZE_MAX, true, target, OutcomeKind::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullDisk disk(c.allowed);
        const Outcome outcome = Copy(*doc, {1, 1, 3, rows}, false, c.path, &disk, c.stopped);
        EXPECT_EQ(outcome.kind, c.kind);
        if (c.kind == OutcomeKind::Failed) {
            EXPECT_FALSE(outcome.text.empty());
        }
        auto* report = dynamic_cast<FileOperationReport*>(outcome.report.get());
        ASSERT_NE(report, nullptr);
        EXPECT_TRUE(report->resultPath.empty()) << "no partial result is offered";
        EXPECT_EQ(ReadFileBytes(target), "old bytes\n");
    }
    EXPECT_NE(Copy(*doc, {1, 1, 3, 2}, false, doc->GetPathName()).kind, OutcomeKind::Completed)
        << "the document's own file is refused";
    EXPECT_EQ(ReadFileBytes(doc->GetPathName()), big);
}

// Progress shows only for more than 1,000 rows; the launch posts the completion to the shell's window.
TEST_F(CopyToFileTest, ProgressFromOneThousandAndOneRows)
{
    std::string bytes;
    for (int r = 1; r <= 1001; ++r) {
        bytes += std::to_string(r) + "\n";
    }
    auto doc = OpenScanned(bytes, "count.csv");
    ASSERT_NE(doc, nullptr);
    for (const int32_t bottom : {1000, 1001}) {
        SCOPED_TRACE(bottom);
        shell.mainWindow.messages.clear();
        doc->viewState.selection = {1, 1, 1, bottom};
        const std::string target = dir.File("rows" + std::to_string(bottom) + ".csv");
        ASSERT_TRUE(LaunchCopyToFile(*doc, MakeCopyToFileRequest(*doc, false, target),
                                     ProtectedPaths{{doc->GetPathName()}}, shell.mainWindow.Handle()));
        testutil::DeliverUntil([&] { return !shell.mainWindow.Find(ids::WM_COPY_TO_FILE_DONE).empty(); });
        const auto done = shell.mainWindow.Find(ids::WM_COPY_TO_FILE_DONE);
        ASSERT_EQ(done.size(), 1u);
        auto* completion = dynamic_cast<OperationCompletion*>(done.front()->payload.get());
        ASSERT_NE(completion, nullptr);
        EXPECT_TRUE(completion->Succeeded()) << completion->outcome.text;
        const auto progress = shell.mainWindow.Find(ids::WM_COPY_PROGRESS);
        if (bottom == 1000) {
            EXPECT_TRUE(progress.empty());
        } else {
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back()->wParam, 100);
        }
        EXPECT_EQ(Rows(*Open(target)), bottom);
    }
}

// The copy reads the document's edits while it runs (the blocks decided at launch, the composed rows
// as it reaches them): the document takes no edit from the moment it is launched until it ends, so the
// copy writes the grid as it was at the launch. An edit tried right after each launch is refused, with
// the reason in the status bar, and lands once the copy has ended. Launched many times, so that a launch
// whose worker has not begun yet is among them.
TEST_F(CopyToFileTest, TheDocumentTakesNoEditFromTheLaunchToTheEnd)
{
    std::string bytes;
    for (int r = 1; r <= 2000; ++r) {
        bytes += std::to_string(r) + ",x\n";
    }
    auto doc = OpenScanned(bytes, "busy.csv");
    ASSERT_NE(doc, nullptr);
    doc->StoreEditedCell(2, 1500, "edited");
    doc->viewState.selection = {1, 1, 2, 2000};
    std::string expected = bytes;
    expected.replace(expected.find("1500,x"), 6, "1500,edited");
    for (int launch = 0; launch < 20; ++launch) {
        SCOPED_TRACE(launch);
        shell.mainWindow.messages.clear();
        const std::string target = dir.File("busy" + std::to_string(launch) + ".csv");
        ASSERT_TRUE(LaunchCopyToFile(*doc, MakeCopyToFileRequest(*doc, false, target),
                                     ProtectedPaths{{doc->GetPathName()}}, shell.mainWindow.Handle()));
        EXPECT_FALSE(TakeCommandFacts(*doc).Editable()) << "editable before the worker began";
        shell.statusTexts.clear();
        std::string late = "late";
        EXPECT_FALSE(doc->UpdateCellText(2, 1000, late)) << "an edit during the copy";
        ASSERT_FALSE(shell.statusTexts.empty());
        EXPECT_EQ(shell.statusTexts.back(), kBusyWithOperationText);
        testutil::DeliverUntil([&] { return !shell.mainWindow.Find(ids::WM_COPY_TO_FILE_DONE).empty(); });
        ASSERT_EQ(shell.mainWindow.Find(ids::WM_COPY_TO_FILE_DONE).size(), 1u);
        EXPECT_TRUE(TakeCommandFacts(*doc).Editable());
        EXPECT_EQ(ReadFileBytes(target), expected);
        EXPECT_EQ(testutil::DocumentRows(*doc, 1000, 1000), (Grid{{"1000", "x"}})) << "the refused edit left nothing";
    }
    std::string late = "late";
    ASSERT_TRUE(doc->UpdateCellText(2, 1000, late)) << "editable once the copy has ended";
    EXPECT_EQ(testutil::DocumentRows(*doc, 1000, 1000), (Grid{{"1000", "late"}}));
}

}  // namespace

// Bytes 0x00, 0x1E and 0x1F, which the open promised to replace, come out replaced from a whole-file copy;
// the segments without them still go out as ranges of the source copied by the kernel.
TEST_F(CopyToFileTest, BytesEveryReadReplacesAreReplacedInTheCopy)
{
    // Segments of about 1 MB, so that a run of clean ones is long enough for the kernel's copy.
    std::string source;
    for (int i = 1; i <= 200000; ++i) {
        source += "r" + std::to_string(i) + ",some text that makes the row longer " + std::to_string(i) + "\n";
    }
    source[source.find("\nr20000,") + 8] = '\0';
    source[source.find("\nr100000,") + 9] = '\x1e';
    source[source.find("\nr150000,") + 9] = '\x1f';
    auto doc = OpenScanned(source, "unsupported.csv", ReadSizes{1u << 20, 1u << 22});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(Rows(*doc), 200000);
    std::string expected = source;
    std::replace_if(
        expected.begin(), expected.end(), [](char b) { return b == '\0' || b == '\x1e' || b == '\x1f'; },
        doc->mainFile.Replacement());
    const std::string target = dir.File("unsupported-copy.csv");
    RecordedRanges calls;
    const Outcome outcome = Copy(*doc, {1, 1, Columns(*doc), 200000}, false, target, &calls);
    ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
    EXPECT_FALSE(calls.ranges.empty()) << "the clean segments are copied by the kernel";
    EXPECT_TRUE(ReadFileBytes(target) == expected) << "the bytes the document shows";
}
