// The row source over opened documents: the same rows and bytes at any block size, segments that do not
// fit their index entry, and readers that forget what they cached when the index or the rule changes.
#include "engine/reading/row_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/document/column_values.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/reading/stored_rows.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::OpenFixture;

class RowSourceTest : public OpenFixture {};

// Every row of a document through one source: its raw bytes concatenated, and its cells.
struct Walk {
    std::string raw;
    testutil::Rows rows;
    int64_t consumed = 0;
    RowSource::Status end = RowSource::Status::kOk;
};

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

Walk WalkAll(CVantrelDoc& doc)
{
    Walk walk;
    RowSource source(doc.ReadView());
    RowView view;
    source.Seek(1);
    while (source.Next(view)) {
        walk.raw += view.raw;
        walk.consumed += view.bytesConsumed;
        std::vector<std::string> cells;
        for (int32_t c = view.FirstColumn(); c <= view.LastColumn() && view.Cell(c).exists; ++c) {
            cells.emplace_back(view.Cell(c).View());
        }
        walk.rows.push_back(std::move(cells));
    }
    walk.end = source.Last();
    return walk;
}

TEST_F(RowSourceTest, AnyBlockSizeGivesTheFileBackByteForByteAndTheSameCells)
{
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"quoted fields with line breaks, CR LF", testutil::QuotedCsv(60)},
        {"LF", testutil::QuotedCsv(40, "\n")},
        {"CR alone", testutil::QuotedCsv(40, "\r")},
        {"last row without line end", testutil::QuotedCsv(30) + "tail,1,\"q\",x"},
        {"empty rows between", Repeat("a,b\r\n\r\n\r\nc,\"d\r\n\"\r\n\n", 40)},
    };
    for (const Case& c : cases) {
        for (uint32_t chunk : {1u, 2u, 3u, 5u, 64u}) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            const std::string path = Make(c.bytes);
            auto doc = Open(path, ReadSizes{chunk, 1024});
            ASSERT_NE(doc, nullptr) << boxes.LastText();
            ScanToEnd(*doc);
            ASSERT_TRUE(Complete(*doc));
            ASSERT_GE(IndexOf(*doc).size(), 2u) << "the rows span several segments";
            const Walk walk = WalkAll(*doc);
            EXPECT_EQ(walk.end, RowSource::Status::kEnd);
            int64_t trailing = doc->fileIndex.Snap()->trailingBytes;
            EXPECT_EQ(walk.raw, c.bytes.substr(0, c.bytes.size() - static_cast<size_t>(trailing)));
            EXPECT_EQ(walk.consumed, static_cast<int64_t>(walk.raw.size()));
            testutil::Rows expected = testutil::ReferenceRows(c.bytes, doc->rule);
            expected.resize(walk.rows.size());
            testutil::Rows got = walk.rows;
            // A one-column document shows an empty row as one empty cell, the splitter as none.
            for (auto& row : got) {
                if (row.size() == 1 && row[0].empty()) {
                    row.clear();
                }
            }
            EXPECT_EQ(got, expected);
        }
    }
}

// The stored rows of a document, read or served from a mapping, row by row or in runs of at most
// `runRows` rows, or fetched by offset: every way gives the bytes of the grid's walk.
TEST_F(RowSourceTest, StoredRowsRunsAndMappedRowsGiveTheBytesTheGridReads)
{
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"quoted fields with line breaks, CR LF", testutil::QuotedCsv(60)},
        {"mixed line ends", Repeat("a,b\r\nc,\"d\ne\"\nf\r", 30)},
        {"last row without line end", testutil::QuotedCsv(30) + "tail,1,\"q\",x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Open(Make(c.bytes), ReadSizes{5, 1024});
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        ScanToEnd(*doc);
        ASSERT_TRUE(Complete(*doc));
        ASSERT_GE(IndexOf(*doc).size(), 2u) << "the rows span several segments";
        const int32_t rows = doc->fileIndex.RowCount();
        const std::string grid = WalkAll(*doc).raw;
        for (const bool mapped : {false, true}) {
            SCOPED_TRACE(mapped ? "mapped" : "read");
            StoredRows stored(doc->ReadView());
            ASSERT_TRUE(mapped ? stored.Map(false) : stored.Open());
            std::string got;
            RowView view;
            stored.Seek(1);
            while (stored.Next(view)) {
                got += view.raw;
                std::string_view fetched;
                if (mapped) {
                    const std::string row(view.Bytes());
                    ASSERT_TRUE(stored.StoredBytes(view.fileOffset, static_cast<int64_t>(row.size()), fetched));
                    EXPECT_EQ(fetched, row);
                }
            }
            EXPECT_EQ(stored.Last(), RowSource::Status::kEnd);
            EXPECT_EQ(got, grid);
            for (const int32_t runRows : {1, 3, rows}) {
                std::string runs;
                StoredRun run;
                int64_t served = 0;
                stored.Seek(1);
                for (int32_t first = 1; first <= rows; first += runRows) {
                    const int32_t last = std::min(rows, first + runRows - 1);
                    while (stored.Position() <= last && stored.NextRun(last, run)) {
                        runs += run.bytes;
                        served += run.rows;
                        EXPECT_EQ(run.bytes.substr(run.bytes.size() - run.lastRow.size()), run.lastRow);
                    }
                }
                EXPECT_EQ(runs, grid) << runRows << " rows a run";
                EXPECT_EQ(served, rows);
            }
        }
    }
}

TEST_F(RowSourceTest, ACrLfSplitAcrossReadsIsOneLineEnd)
{
    // Chunks of 3 bytes cut "ab\r|\ncd\r|\n": the CR ends one read, its LF starts the next.
    const std::string bytes = Repeat("ab\r\ncd\r\nef\r\n", 30);
    auto doc = Open(Make(bytes), ReadSizes{3, 1024});
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    RowSource source(doc->ReadView());
    RowView view;
    source.Seek(1);
    std::vector<std::string> raws;
    while (source.Next(view)) {
        raws.emplace_back(view.raw);
        EXPECT_EQ(view.lineEndLength, 2);
    }
    ASSERT_EQ(raws.size(), 90u);
    EXPECT_EQ(raws[0], "ab\r\n");
    EXPECT_EQ(raws[1], "cd\r\n");
    EXPECT_EQ(raws[89], "ef\r\n");
}

TEST_F(RowSourceTest, ASegmentThatDoesNotHoldItsRowsIsNotServedAndIsReported)
{
    const std::string bytes = Repeat("a,1\nb,2\nc,3\nd,4\n", 100);
    auto doc = Open(Make(bytes), ReadSizes{4, 512});
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    {
        // The second segment's entry claims one row more than its bytes hold.
        DocumentIndex::Writer index = doc->fileIndex.Write();
        ASSERT_GE(index.Segments().size(), 2u);
        index.Segment(1).lastRow += 1;
        for (size_t k = 2; k < index.Segments().size(); ++k) {
            index.Segment(k).firstRow += 1;
            index.Segment(k).lastRow += 1;
        }
    }
    const CSegmentOffset lying = IndexOf(*doc)[1];
    RowSource source(doc->ReadView());
    RowView view;
    EXPECT_TRUE(source.Read(1, view)) << "the first segment tells the truth";
    EXPECT_FALSE(doc->indexMismatchFound.load());
    EXPECT_FALSE(source.Read(lying.firstRow, view));
    EXPECT_EQ(source.Last(), RowSource::Status::kIndexMismatch);
    EXPECT_TRUE(view.raw.empty());
    EXPECT_TRUE(doc->indexMismatchFound.load());
}

// A file cut shorter than its index is a file the index no longer fits (the document then looks at what
// became of it), never the end of its rows.
TEST_F(RowSourceTest, AFileCutShorterIsAMismatchNotAnEnd)
{
    const std::string path = Make("a,1\nb,2\n");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ::truncate(path.c_str(), 0);
    RowSource source(doc->ReadView());
    RowView view;
    EXPECT_FALSE(source.Read(1, view));
    EXPECT_EQ(source.Last(), RowSource::Status::kIndexMismatch);
    EXPECT_TRUE(doc->indexMismatchFound.load());
}

// A file rewritten in place keeps its segment lengths; the readers held its old rows and header.
TEST_F(RowSourceTest, ARescanAfterAnInPlaceRewriteAndARuleChangeShowsTheNewRowsAndHeader)
{
    const std::string before = "name,size\nold1,11\nold2,22\n";
    const std::string after = "NAME;SIZE\nnew1;33\nnew2;44\n";
    ASSERT_EQ(before.size(), after.size());
    const std::string path = Make(before);
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    RowSource& view = doc->ViewRows();
    RowView header;
    RowView row;
    ASSERT_TRUE(view.ReadHeader(header));
    EXPECT_EQ(header.Cell(1).View(), "name");
    ASSERT_TRUE(view.Read(2, row));
    EXPECT_EQ(row.Cell(1).View(), "old1");

    testutil::WriteBytes(path, after);
    // The same rule again (what a rescan of an assigned rule does): the segments keep offsets and lengths.
    const CParsingRule same = doc->rule;
    ASSERT_EQ(testutil::Answered(AssignParsingRule(*doc, same)), 3) << boxes.LastText();
    ScanToEnd(*doc);
    ASSERT_TRUE(view.ReadHeader(header));
    EXPECT_EQ(header.Cell(1).View(), "NAME;SIZE");
    ASSERT_TRUE(view.Read(3, row));
    EXPECT_EQ(row.Cell(1).View(), "new2;44");

    // A new rule splits the new bytes; the header is read again, not kept from the old rule.
    CParsingRule semicolon(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:;"));
    ASSERT_EQ(testutil::Answered(AssignParsingRule(*doc, semicolon)), 3) << boxes.LastText();
    ScanToEnd(*doc);
    EXPECT_EQ(Columns(*doc), 2) << doc->rule.ToRuleString();
    view.SetColumns(1, 2);
    ASSERT_TRUE(view.ReadHeader(header));
    EXPECT_EQ(header.Cell(2).View(), "SIZE");
    ASSERT_TRUE(view.Read(2, row));
    EXPECT_EQ(row.Cell(2).View(), "33");
}

TEST_F(RowSourceTest, ColumnNamesSampleRowsAndValueSetsComeFromTheFilesCells)
{
    auto doc = Open(Make("id,name,id\r\nABC,x,1\r\nabc,y,2\r\nq\r\n"), ReadSizes{4, 1024});
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    doc->StoreEditedCell(2, 1, "edited name");  // names and values are the file's, not the edits
    std::map<std::string, int32_t> names;
    std::vector<std::string> ordered;
    GetColumnNames(*doc, names, ordered);
    EXPECT_EQ(names, (std::map<std::string, int32_t>{{"id", 3}, {"name", 2}}));
    EXPECT_EQ(ordered, (std::vector<std::string>{"id", "name", "id"}));

    std::vector<std::vector<std::string>> samples(2, std::vector<std::string>(2));
    ASSERT_TRUE(GetSampleRows(*doc, samples));
    EXPECT_EQ(samples, (std::vector<std::vector<std::string>>{{"id", "name"}, {"ABC", "x"}}))
        << "written by position, never beyond the caller's sizes";

    std::map<std::string, int32_t> values;
    ValueCollection collection;
    collection.values = &values;
    collection.ignoreCase = true;
    int64_t rowsDone = 0;
    collection.onRow = [&](int64_t done) { rowsDone = done; };
    ASSERT_TRUE(CollectColumnValues(*doc, "2,1", collection));
    EXPECT_EQ(values, (std::map<std::string, int32_t>{{"nameid", 1}, {"xabc", 1}, {"yabc", 1}, {"q", 1}}));
    EXPECT_EQ(rowsDone, 4);

    std::atomic<bool> cancel{true};
    collection.cancel = &cancel;
    EXPECT_FALSE(CollectColumnValues(*doc, "1", collection));
}

TEST_F(RowSourceTest, AOneRowFileHasNoSampleRows)
{
    auto doc = Open(Make("a,b\r\n"));
    ASSERT_NE(doc, nullptr);
    std::vector<std::vector<std::string>> samples(2, std::vector<std::string>(2, "kept"));
    EXPECT_FALSE(GetSampleRows(*doc, samples));
    EXPECT_EQ(samples[0][0], "kept");
}

TEST_F(RowSourceTest, PeekRowServesWhatReadServesWhateverItsFirstChunk)
{
    // Header rows longer than the first chunk, a CR LF that a chunk splits, a quoted line break, a CR
    // alone, and a last row without a line end: the chunks grow until the row is whole.
    const std::string cases[] = {
        "\"long, quoted\r\nheader\",b\r\n1,2\r\n3,4\r\n",
        "a,b\rc,d\re,f",
        "id,name\n\n\"x\"\"y\",z\n",
        "only row, no line end",
    };
    for (const std::string& bytes : cases) {
        const std::string path = Make(bytes);
        auto doc = Open(path, ReadSizes{4, 1024});
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        ScanToEnd(*doc);
        int32_t rows = 0;
        {
            const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
            rows = index->rowCount;
        }
        for (uint32_t chunk : {1u, 2u, 3u, 7u, 64u}) {
            for (int32_t row = 1; row <= rows; ++row) {
                SCOPED_TRACE(testing::Message() << bytes << ", chunk " << chunk << ", row " << row);
                RowSource reader(doc->ReadView());
                RowSource peeker(doc->ReadView());
                RowView expected;
                RowView peeked;
                ASSERT_TRUE(reader.Read(row, expected));
                ASSERT_TRUE(peeker.PeekRow(row, peeked, chunk));
                EXPECT_EQ(peeked.raw, expected.raw);
                EXPECT_EQ(peeked.fileOffset, expected.fileOffset);
                ASSERT_EQ(peeked.LastColumn(), expected.LastColumn());
                for (int32_t c = 1; c <= expected.LastColumn(); ++c) {
                    EXPECT_EQ(peeked.Cell(c).View(), expected.Cell(c).View()) << "column " << c;
                    EXPECT_EQ(peeked.Cell(c).exists, expected.Cell(c).exists) << "column " << c;
                }
            }
        }
    }
}

TEST_F(RowSourceTest, TheHeaderRowsAreReadWithoutTheRestOfALargeFirstSegment)
{
    std::string bytes = "id,name,city\r\nfirst,row,here\r\n";
    while (bytes.size() < (5u << 20)) {
        bytes += "12345,some name or other,a city somewhere\r\n";
    }
    auto doc = Open(Make(bytes), ReadSizes{4u << 20, 1u << 27});
    ASSERT_NE(doc, nullptr) << boxes.LastText();
    ScanToEnd(*doc);
    ASSERT_GE(IndexOf(*doc).front().byteLength, 3 << 20) << "the first segment is the large one of this test";

    RowSource source(doc->ReadView());
    RowView header;
    ASSERT_TRUE(source.PeekRow(1, header));
    EXPECT_EQ(header.Cell(3).View(), "city");
    EXPECT_LE(source.PeekedBytes(), 0x10000) << "one first chunk holds the header";
    EXPECT_EQ(source.Cache().FileReads(), 0u) << "no segment was loaded";

    // The dialogs' header functions read through sources of their own: what the process read tells.
    const auto bytesRead = [] {
        std::ifstream io("/proc/self/io");
        std::string key;
        int64_t value = -1;
        while (io >> key >> value) {
            if (key == "rchar:") {
                return value;
            }
        }
        return int64_t{-1};
    };
    const int64_t before = bytesRead();
    if (before < 0) {
        GTEST_SKIP() << "the system does not count the bytes a process reads";
    }
    std::map<std::string, int32_t> names;
    std::vector<std::string> ordered;
    GetColumnNames(*doc, names, ordered);
    std::vector<std::vector<std::string>> samples(2, std::vector<std::string>(3));
    ASSERT_TRUE(GetSampleRows(*doc, samples));
    EXPECT_EQ(ordered, (std::vector<std::string>{"id", "name", "city"}));
    EXPECT_EQ(samples[1], (std::vector<std::string>{"first", "row", "here"}));
    EXPECT_LT(bytesRead() - before, 1 << 20) << "far less than the 4 MB first segment";
}

TEST(ColumnList, ColumnsCountFromOne)
{
    struct Case {
        const char* text;
        std::vector<int32_t> columns;  // empty: refused
    } const cases[] = {
        {"2,1", {2, 1}}, {" 3 , 4", {3, 4}}, {"7", {7}}, {"0", {}},  {"-1", {}},
        {"1,-2", {}},    {"", {}},           {"1,", {}}, {"2x", {}}, {"1,,2", {}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> columns{99};
        EXPECT_EQ(ParseColumnList(c.text, columns), !c.columns.empty()) << c.text;
        EXPECT_EQ(columns, c.columns) << c.text;
    }
}

TEST_F(RowSourceTest, TheViewsShowTheBlockTheOpenReadWithoutReadingItAgain)
{
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t reads;  // segment reads of the views' first paint
    } const cases[] = {
        {"plain", testutil::QuotedCsv(50), 0},
        {"UTF-8 mark before the first segment", "\xEF\xBB\xBF" + testutil::QuotedCsv(50), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Open(Make(c.bytes), ReadSizes{64, 4096});
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        RowSource& view = doc->ViewRows();
        RowView row;
        ASSERT_TRUE(view.Read(1, row));
        EXPECT_EQ(view.Cache().FileReads(), c.reads);
        EXPECT_EQ(row.raw, testutil::QuotedCsv(1));
        ScanToEnd(*doc);
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, 50), testutil::ReferenceRows(testutil::QuotedCsv(50), doc->rule));
        ASSERT_TRUE(view.Read(50, row));
        EXPECT_EQ(row.Cell(1).View(), "r50");
    }
}

// The views' reader loads only the rows around a jump's target, between the row marks the scan noted:
// the rows it serves after jumps into the middle of segments, in any order, are those of a walk from
// the start, whatever the quoted line breaks, line ends and mark spacing; edits still show over them.
TEST_F(RowSourceTest, JumpsIntoTheMiddleOfSegmentsServeTheRowsOfAWalkFromTheStart)
{
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"quoted line breaks, CR LF", testutil::QuotedCsv(120)},
        {"mixed line ends", Repeat("a,\"x\r\ny\"\r\nb,2\nc,\"p\rq\"\rd,4\r\n\n", 30)},
        {"CR alone", testutil::QuotedCsv(80, "\r")},
        {"empty rows and a last row without line end", Repeat("a,b\n\n\r\n", 200) + "end,\"x\ny\""},
        {"UTF-8 mark before the first segment", "\xEF\xBB\xBF" + testutil::QuotedCsv(120)},
    };
    for (const Case& c : cases) {
        for (uint32_t markBytes : {1u, 7u, 40u}) {
            SCOPED_TRACE(std::string(c.name) + ", marks every " + std::to_string(markBytes) + " bytes");
            auto doc = Open(Make(c.bytes), ReadSizes{256, 4096, markBytes});
            ASSERT_NE(doc, nullptr) << boxes.LastText();
            ScanToEnd(*doc);
            ASSERT_TRUE(Complete(*doc));
            const RowIndex segments = IndexOf(*doc);
            ASSERT_GE(segments.size(), 3u) << "the rows span several segments";
            CSegmentOffset piece;
            for (size_t s : {size_t{0}, size_t{1}}) {
                EXPECT_TRUE(doc->fileIndex.RowMarkPiece(s, segments[s], doc->ViewRows().RowQuote(),
                                                        segments[s].firstRow + 1, SegmentWalker::kPieceMarks, piece))
                    << "the scan noted marks in segment " << s << " (the first is the block the open read)";
            }

            // The reference: every row walked from the start with whole segments.
            struct Ref {
                std::string raw;
                int64_t offset = 0;
            };
            std::vector<Ref> ref;
            const Walk walk = WalkAll(*doc);
            {
                RowSource fresh(doc->ReadView());
                RowView view;
                fresh.Seek(1);
                while (fresh.Next(view)) {
                    ref.push_back({std::string(view.raw), view.fileOffset});
                }
            }
            const auto rows = static_cast<int32_t>(ref.size());
            ASSERT_EQ(rows, doc->fileIndex.RowCount());

            // Jumps from the end backwards, then strided forwards, each reading a screen of rows.
            std::vector<int32_t> targets;
            for (int32_t r = rows; r >= 1; r -= 3) {
                targets.push_back(r);
            }
            for (int32_t r = 2; r <= rows; r += 11) {
                targets.push_back(r);
            }
            RowSource& source = doc->ViewRows();
            RowView view;
            for (int32_t target : targets) {
                source.Seek(target);
                for (int32_t r = target; r <= std::min(rows, target + 7); ++r) {
                    ASSERT_TRUE(source.Next(view)) << "row " << r;
                    const Ref& expected = ref[static_cast<size_t>(r - 1)];
                    ASSERT_EQ(view.raw, expected.raw) << "row " << r << " after a jump to " << target;
                    ASSERT_EQ(view.fileOffset, expected.offset) << "row " << r;
                    std::vector<std::string> cells;
                    for (int32_t col = view.FirstColumn(); col <= view.LastColumn() && view.Cell(col).exists; ++col) {
                        cells.emplace_back(view.Cell(col).View());
                    }
                    ASSERT_EQ(cells, walk.rows[static_cast<size_t>(r - 1)]) << "row " << r;
                }
            }
            EXPECT_FALSE(doc->indexMismatchFound.load());

            // An edit in a row in the middle of a segment shows over the rows served around it.
            const int32_t edited = segments[1].firstRow + (segments[1].lastRow - segments[1].firstRow) / 2;
            std::string text = "edited";
            doc->overlay.WriteCell(1, edited, text, CellQuoting::StoredForm());
            ASSERT_TRUE(source.Read(edited, view));
            EXPECT_EQ(view.Cell(1).View(), "edited");
            EXPECT_TRUE(view.Cell(1).edited);
            ASSERT_TRUE(source.Read(edited - 1, view));
            EXPECT_EQ(view.raw, ref[static_cast<size_t>(edited - 2)].raw);
        }
    }
}

// The byte-first search over grid rows passes over rows by their bytes only where those bytes are what
// the grid shows: never under an active map or a transformation, and never onto or past an edited row.
TEST_F(RowSourceTest, TheByteFirstSearchOverGridRowsStopsWhereTheGridIsNotTheFile)
{
    std::string bytes;
    for (int r = 1; r <= 40; ++r) {
        bytes += "r" + std::to_string(r) + (r == 30 ? ",needle\n" : ",x\n");
    }
    const CandidateFinder finder = [](const char* begin, const char* end) {
        const std::string_view text(begin, static_cast<size_t>(end - begin));
        const size_t at = text.find("needle");
        return at == std::string_view::npos ? end : begin + at;
    };
    struct Case {
        const char* name;
        std::function<void(CVantrelDoc&)> change;
        int64_t moved;  // rows passed over from row 1, segment after segment
    } const cases[] = {
        {"the file's rows", [](CVantrelDoc&) {}, 29},
        {"an edited row before the candidate",
         [](CVantrelDoc& doc) {
             std::string text = "edited";
             doc.overlay.WriteCell(2, 12, text, CellQuoting::StoredForm());
         },
         11},
        {"the map active", [](CVantrelDoc& doc) { ASSERT_TRUE(doc.overlay.ActivateMap(40, 2)); }, 0},
        {"a record id column", [](CVantrelDoc& doc) { doc.overlay.SetRecordIdColumn(-1); }, 0},
        {"a case transformation", [](CVantrelDoc& doc) { doc.overlay.SetCaseColumn(2, CCustom810::CaseKind::kUpper); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = OpenScanned(bytes, ReadSizes{64, 4096});
        ASSERT_NE(doc, nullptr);
        c.change(*doc);
        RowSource rows(doc->ReadView());
        rows.Seek(1);
        int64_t moved = 0;
        for (int64_t step = 1; step > 0; moved += step) {
            step = rows.SkipRowsWithout(40, finder, 6);
            ASSERT_EQ(rows.Last(), RowSource::Status::kOk);
        }
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(rows.Position(), 1 + c.moved);
    }
}

}  // namespace
