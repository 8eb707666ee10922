// Find, find next, count and replace all: the matching inside a cell, the walk over a document's
// region (start cell, ranges with gaps, edits, the map), the byte-first path against the row path, the
// memory watch, failures and the launch with its completion.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>

#include "engine/in_grid/find_replace.h"
#include "engine/in_grid/literal_probe.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/settings/app_settings.h"
#include "engine/settings/mem_status.h"
#include "engine/writing/result_writer.h"
#include "platform/ids.h"
#include "tests/core/deliver_until.h"
#include "tests/core/open_test_support.h"

namespace {

using Table = testutil::Rows;

// ---- one cell ----

struct CellCase {
    const char* name;
    const char* text;
    const char* find;
    bool ignoreCase;
    bool wholeCell;
    bool wildcards;
    int64_t count;
    std::vector<size_t> nextOffsets;  // where Find, then each Find Next, stops
};

TEST(CellMatcherTest, CountAndFindNextStops)
{
    const CellCase cases[] = {
        {"overlapping text: Find Next steps one byte, counting does not",
         "aaaa",
         "aa",
         false,
         false,
         false,
         2,
         {0, 1, 2}},
        {"case folded", "xAbCabc", "abc", true, false, false, 2, {1, 4}},
        {"case kept", "xAbCabc", "abc", false, false, false, 1, {4}},
        {"only ASCII letters fold", "\xC3\x89t\xC3\xA9", "\xC3\xA9", true, false, false, 1, {3}},
        {"whole cell refuses a part", "abc", "b", false, true, false, 0, {}},
        {"whole cell takes the cell", "abc", "ABC", true, true, false, 1, {0}},
        {"star ends after its match", "abc", "*", false, false, true, 1, {0, 1, 2}},
        {"star in an empty cell", "", "*", false, false, true, 1, {0}},
        {"one or more characters", "abc", "?*", false, false, true, 1, {0, 1, 2}},
        {"one or more in an empty cell", "", "?*", false, false, true, 0, {}},
        {"pattern inside", "xxabcxxabc", "a?c", false, false, true, 2, {2, 7}},
        {"whole cell pattern", "abc", "a*", false, true, true, 1, {0}},
        {"empty text", "", "a", false, false, false, 0, {}},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        CellMatcher matcher(c.find, c.ignoreCase, c.wholeCell, c.wildcards);
        EXPECT_EQ(matcher.Count(c.text), c.count);
        std::vector<size_t> stops;
        size_t from = 0;
        size_t offset = 0;
        size_t length = 0;
        while (from <= std::string_view(c.text).size() && matcher.FindFirst(c.text, from, offset, length)) {
            stops.push_back(offset);
            from = offset + 1;  // Find Next: one byte after the previous start
        }
        EXPECT_EQ(stops, c.nextOffsets);
    }
}

TEST(CellMatcherTest, ReplaceBuildsTheCellInOnePass)
{
    struct Case {
        const char* text;
        const char* find;
        bool wildcards;
        bool wholeCell;
        const char* replacement;
        const char* expected;
        int64_t replaced;
    } const cases[] = {
        {"aaa", "a", false, false, "aa", "aaaaaa", 3}, {"aaaa", "aa", false, false, "b", "bb", 2},
        {"abc", "*", true, false, "R", "R", 1},        {"", "*", true, false, "R", "R", 1},
        {"abcabc", "?*", true, false, "", "", 1},      {"x.y.z", ".", false, false, "", "xyz", 2},
        {"abc", "abc", false, true, "z", "z", 1},      {"abcd", "abc", false, true, "z", "abcd", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.find);
        CellMatcher matcher(c.find, false, c.wholeCell, c.wildcards);
        std::string out = "untouched";
        EXPECT_EQ(matcher.Replace(c.text, c.replacement, out), c.replaced);
        EXPECT_EQ(out, c.replaced > 0 ? std::string(c.expected) : std::string("untouched"));
    }
}

TEST(CellMatcherTest, FindTextTakesTheStoredFormOfQualifiedCells)
{
    EXPECT_EQ(StoredFindText("a\"b", '"'), "a\"\"b");
    EXPECT_EQ(StoredFindText("a\"b", 0), "a\"b");
}

// The byte-first search's probe: where the literal may start, as a reader would serve the bytes.
TEST(LiteralProbeTest, FindsTheLiteralAsTheReaderServesIt)
{
    struct Case {
        const char* name;
        std::string literal;
        bool ignoreCase;
        std::string bytes;
        bool raw;
        long expected;  // offset of the start found, -1 for none
    };
    const Case cases[] = {
        {"plain", "abc", false, "xxabcx", false, 2},
        {"absent", "abq", false, "xxabcx", false, -1},
        {"at the very end", "abc", false, "xxabc", false, 2},
        {"cut by the end", "abc", false, "xxab", false, -1},
        {"first of several", "ab", false, "zabab", false, 1},
        {"rare byte seen before a full match", "q,x", false, "q,yq,x", false, 3},
        {"case ignored", "NeEd", true, "a needle", false, 2},
        {"case kept", "NeEd", false, "a needle", false, -1},
        {"raw NUL is served as the replacement", "a b", false, std::string("a\0b", 3), true, 0},
        {"raw unit separator too", "  ", false, std::string("x\x1F ", 3), true, 1},
        {"served bytes hold no NUL", std::string("a\0", 2), false, std::string("a\0", 2), true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LiteralProbe probe(c.literal, c.ignoreCase, ' ');
        const char* begin = c.bytes.data();
        const char* end = begin + c.bytes.size();
        const char* hit = probe.Find(begin, end, c.raw);
        EXPECT_EQ(hit == end ? -1L : static_cast<long>(hit - begin), c.expected);
    }
}

// ---- the walk over a document ----

class FindReplaceTest : public testutil::OpenFixture {
protected:
    // Runs the body on this thread over a fresh row source (`probePiece`: the document's readers search
    // segments in pieces of that many bytes before they load them; 0 keeps the default).
    Outcome Run(CVantrelDoc& doc, FindRequest& request, const FindCellWriter& write = {}, uint32_t probePiece = 0)
    {
        doc.readSizes.probePiece = probePiece > 0 ? probePiece : ReadSizes{}.probePiece;
        RowSource rows(doc.ReadView());
        std::stop_source stop;
        OperationContext context(
            stop.get_token(), settings, monitor, [&stop] { stop.request_stop(); }, [](int32_t) {},
            [this](uint64_t& bytes) {
                ++memoryQueries;
                bytes = privateBytes;
                return true;
            });
        if (threads > 0) {
            context.SetThreads(threads);
        }
        const DocumentFacts facts = FactsOf(doc);
        return RunFindReplace(request, rows, context, facts, write ? write : OverlayCellWriter(facts));
    }

    static FindRequest Request(int32_t mode, const std::string& text, int32_t columns, int32_t rows)
    {
        FindRequest request;
        request.mode = mode;
        request.searchKind = FIND_KIND_TEXT;
        request.findText = text;
        request.columnRanges = {{1, columns}};
        request.rowRanges = {{1, rows}};
        request.rowsToSearch = CountRangeRowsOf(request.rowRanges);
        return request;
    }

    std::unique_ptr<CVantrelDoc> OpenScanned(const std::string& bytes, ReadSizes sizes = {})
    {
        auto doc = Open(Make(bytes), sizes);
        EXPECT_NE(doc, nullptr) << boxes.LastText();
        if (doc) {
            ScanToEnd(*doc);
        }
        return doc;
    }

    // Every stop of Find then Find Next until nothing more is found, as (column, row, offset).
    std::vector<std::tuple<int32_t, int32_t, int32_t>> Stops(CVantrelDoc& doc, FindRequest request)
    {
        std::vector<std::tuple<int32_t, int32_t, int32_t>> stops;
        for (int i = 0; i < 50; ++i) {
            const Outcome outcome = Run(doc, request);
            EXPECT_EQ(outcome.kind, OutcomeKind::Completed);
            if (!request.found) {
                break;
            }
            stops.emplace_back(request.position.column, request.position.row, request.matchOffset);
            request.mode = FIND_MODE_NEXT;
            request.found = false;
        }
        return stops;
    }

    AppSettings settings;
    CMemStatusMonitor monitor;
    uint64_t privateBytes = 0;
    int memoryQueries = 0;
    int32_t threads = 0;  // the threads Run lets the body use; 0: the machine's
};

using Stop = std::tuple<int32_t, int32_t, int32_t>;

TEST_F(FindReplaceTest, FindNextWalksCellsThenColumnsThenRows)
{
    auto doc = OpenScanned("aaaa,x,aa\r\nb,aa,\r\nc,d\r\n");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Stops(*doc, Request(FIND_MODE_FIND, "aa", 3, 3)),
              (std::vector<Stop>{{1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {3, 1, 0}, {2, 2, 0}}));

    FindRequest count = Request(FIND_MODE_FIND, "aa", 3, 3);
    count.countOccurrences = true;
    ASSERT_EQ(Run(*doc, count).kind, OutcomeKind::Completed);
    EXPECT_EQ(count.matchCount, 4);
    EXPECT_EQ(count.rowsSearched, 3);
    EXPECT_EQ(count.percent, 100);
}

TEST_F(FindReplaceTest, RegionsStartCellsAndEmptyCells)
{
    // Row 3 is short: its third column is not a cell.
    auto doc = OpenScanned("a,,a\r\n,a,a\r\na,\r\na,a,a\r\n");
    ASSERT_NE(doc, nullptr);
    struct Case {
        const char* name;
        int32_t kind;
        IntRangeList columns;
        IntRangeList rows;
        bool startAtPosition;
        CGridCell position;
        std::vector<Stop> stops;
    } const cases[] = {
        {"whole file",
         FIND_KIND_TEXT,
         {{1, 3}},
         {{1, 4}},
         false,
         {1, 1},
         {{1, 1, 0}, {3, 1, 0}, {2, 2, 0}, {3, 2, 0}, {1, 3, 0}, {1, 4, 0}, {2, 4, 0}, {3, 4, 0}}},
        {"rows with a gap",
         FIND_KIND_TEXT,
         {{2, 3}},
         {{1, 1}, {4, 4}},
         false,
         {1, 1},
         {{3, 1, 0}, {2, 4, 0}, {3, 4, 0}}},
        {"start cell skips earlier columns only in its row",
         FIND_KIND_TEXT,
         {{1, 3}},
         {{1, 4}},
         true,
         {3, 2},
         {{3, 2, 0}, {1, 3, 0}, {1, 4, 0}, {2, 4, 0}, {3, 4, 0}}},
        {"start cell in the second range",
         FIND_KIND_TEXT,
         {{1, 1}, {3, 3}},
         {{1, 1}, {3, 4}},
         true,
         {1, 3},
         {{1, 3, 0}, {1, 4, 0}, {3, 4, 0}}},
        {"start outside the region finds nothing", FIND_KIND_TEXT, {{1, 3}}, {{2, 3}}, true, {1, 4}, {}},
        {"empty cells, columns past a short row are not cells",
         FIND_KIND_EMPTY,
         {{1, 3}},
         {{1, 4}},
         false,
         {1, 1},
         {{2, 1, 0}, {1, 2, 0}, {2, 3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FindRequest request = Request(FIND_MODE_FIND, c.kind == FIND_KIND_TEXT ? "a" : "", 3, 4);
        request.searchKind = c.kind;
        request.columnRanges = c.columns;
        request.rowRanges = c.rows;
        request.startAtPosition = c.startAtPosition;
        request.position = c.position;
        EXPECT_EQ(Stops(*doc, request), c.stops);
    }
}

TEST_F(FindReplaceTest, ReplaceAllStoresEachChangedCellOnce)
{
    auto doc = OpenScanned("aaa,b,\"x\"\"a\"\r\nc,a,\r\n");
    ASSERT_NE(doc, nullptr);
    int writes = 0;
    const FindCellWriter stored = OverlayCellWriter(FactsOf(*doc));
    const FindCellWriter counting = [&](int32_t column, int32_t row, std::string& text) {
        ++writes;
        return stored(column, row, text);
    };
    FindRequest request = Request(FIND_MODE_REPLACE_ALL, "a", 3, 2);
    request.replaceText = "a\"a";
    ASSERT_EQ(Run(*doc, request, counting).kind, OutcomeKind::Completed);
    EXPECT_EQ(request.matchCount, 5);
    EXPECT_EQ(writes, 3);
    // The replacement's qualifier is stored doubled, so the row still reads as three cells.
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 2),
              (Table{{"a\"\"aa\"\"aa\"\"a", "b", "x\"\"a\"\"a"}, {"c", "a\"\"a", ""}}));

    FindRequest empties = Request(FIND_MODE_REPLACE_ALL, "", 3, 2);
    empties.searchKind = FIND_KIND_EMPTY;
    empties.replaceText = "-";
    ASSERT_EQ(Run(*doc, empties).kind, OutcomeKind::Completed);
    EXPECT_EQ(empties.matchCount, 1);
    EXPECT_EQ(testutil::DocumentRows(*doc, 2, 2), (Table{{"c", "a\"\"a", "-"}}));
}

// Replace All counts what it replaced in every case the summary reports: a fixed-width replacement wider
// than its column goes in cut to the width, and empty cells replaced with blank text count once each.
TEST_F(FindReplaceTest, ReplaceAllCountsEveryReplacementItMakes)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* fixedWidths;  // null: the file's own rule
        int32_t kind;
        std::string find;
        std::string replacement;
        int64_t count;
        Table shown;
    } const cases[] = {
        {"fixed width, replacement wider than the column",
         "abcde12\nfbhij34\n",
         "5,2",
         FIND_KIND_TEXT,
         "b",
         "bbbb",
         2,
         {{"abbbb", "12"}, {"fbbbb", "34"}}},
        {"fixed width, replacement that fits",
         "abcde12\nfghij34\n",
         "5,2",
         FIND_KIND_TEXT,
         "1",
         "9",
         1,
         {{"abcde", "92"}, {"fghij", "34"}}},
        {"empty cells with blank text",
         "a,,c\n,b,\n",
         nullptr,
         FIND_KIND_EMPTY,
         "",
         "",
         3,
         {{"a", "", "c"}, {"", "b", ""}}},
        {"empty cells with a text",
         "a,,c\n,b,\n",
         nullptr,
         FIND_KIND_EMPTY,
         "",
         "-",
         3,
         {{"a", "-", "c"}, {"-", "b", "-"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = OpenScanned(c.bytes);
        ASSERT_NE(doc, nullptr);
        int32_t columns = 3;
        if (c.fixedWidths != nullptr) {
            doc->rule = CParsingRule(true, kTypeNameFixedWidths, c.fixedWidths, "*", 0, kNoQualifier, 0, 0);
            doc->InvalidateRowSources();
            DocumentIndex::Writer index = doc->fileIndex.Write();
            index->columnCount = columns = 2;
        }
        FindRequest request = Request(FIND_MODE_REPLACE_ALL, c.find, columns, 2);
        request.searchKind = c.kind;
        request.replaceText = c.replacement;
        request.replaceWithBlank = c.replacement.empty();
        ASSERT_EQ(Run(*doc, request).kind, OutcomeKind::Completed);
        EXPECT_EQ(request.matchCount, c.count);
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, 2), c.shown);
    }
}

// The byte-first walk must count exactly what the row-by-row walk counts, whatever the segments, the
// edits, the map and the options.
TEST_F(FindReplaceTest, ByteFirstCountAgreesWithEveryCellRead)
{
    std::string bytes;
    for (int r = 1; r <= 300; ++r) {
        bytes += "r" + std::to_string(r) + (r % 7 == 0 ? ",xNeedle" : ",plain") +
                 (r % 11 == 0 ? ",\"q\r\nneedle\"" : ",z") + (r % 13 == 0 ? ",needleneedle" : ",") + "\r\n";
    }
    struct Variant {
        const char* name;
        const char* find;
        bool ignoreCase;
        bool wildcards;
        bool edits;
        bool map;
    } const variants[] = {
        {"plain", "needle", false, false, false, false},
        {"ignore case", "NEEDLE", true, false, false, false},
        {"wildcards", "n?edle", false, true, false, false},
        {"edits", "needle", false, false, true, false},
        {"active map", "needle", false, false, false, true},
        {"line end in the text", "\nneedle", false, false, false, false},
        {"one row only", "r177", false, false, false, false},
        {"one row only, any case", "R175", true, false, false, false},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        auto doc = OpenScanned(bytes, ReadSizes{256, 4096});
        ASSERT_NE(doc, nullptr);
        ASSERT_GE(IndexOf(*doc).size(), 4u);
        if (v.edits) {
            std::string text = "needle needle";
            doc->overlay.WriteCell(2, 50, text, CellQuoting::StoredForm());
            text = "x";
            doc->overlay.WriteCell(3, 77, text, CellQuoting::StoredForm());  // row 77 held "needle" in column 3
        }
        if (v.map) {
            ASSERT_TRUE(doc->overlay.ActivateMap(Rows(*doc), Columns(*doc)));
            ASSERT_TRUE(doc->overlay.EraseMapEntries(MapAxis::kRows, 14, 1));  // row 14 had a needle
        }
        const int32_t rows = Rows(*doc) - (v.map ? 1 : 0);
        int64_t expected = 0;
        CellMatcher matcher(v.find, v.ignoreCase, false, v.wildcards);
        for (const auto& row : testutil::DocumentRows(*doc, 1, rows)) {
            for (const std::string& cell : row) {
                expected += matcher.Count(cell);
            }
        }
        ASSERT_GT(expected, 0);
        // Segments without a candidate are searched in pieces before they are loaded: pieces shorter than
        // the text make every occurrence straddle a piece boundary somewhere.
        for (const uint32_t piece : {0u, 2u, 5u}) {
            SCOPED_TRACE(piece);
            FindRequest request = Request(FIND_MODE_FIND, v.find, 4, rows);
            request.countOccurrences = true;
            request.ignoreCase = v.ignoreCase;
            request.useWildcards = v.wildcards;
            ASSERT_EQ(Run(*doc, request, {}, piece).kind, OutcomeKind::Completed);
            EXPECT_EQ(request.matchCount, expected);
            EXPECT_EQ(request.rowsSearched, rows);
        }

        // A single find from the top stops at the first row holding a match, either way.
        FindRequest first = Request(FIND_MODE_FIND, v.find, 4, rows);
        first.ignoreCase = v.ignoreCase;
        first.useWildcards = v.wildcards;
        ASSERT_EQ(Run(*doc, first).kind, OutcomeKind::Completed);
        ASSERT_TRUE(first.found);
        const Table shown = testutil::DocumentRows(*doc, 1, first.position.row);
        int64_t before = 0;
        for (size_t r = 0; r + 1 < shown.size(); ++r) {
            for (const std::string& cell : shown[r]) {
                before += matcher.Count(cell);
            }
        }
        EXPECT_EQ(before, 0) << "row " << first.position.row;
    }
}

// Quoted fields with separators, doubled quotes and line breaks; mixed line ends.
std::string QuotedCountFile()
{
    std::string quoted;
    for (int r = 1; r <= 240; ++r) {
        quoted += "k" + std::to_string(r) + ",";
        quoted += r % 3 == 0 ? "\"ab,ab\"" : "xab";
        quoted += r % 4 == 0 ? ",\"say \"\"ab\"\"\r\nab\"" : ",AB";
        quoted += r % 7 == 0 ? ",\"line\nab,\"" : ",abab";
        quoted += r % 5 == 0 ? "\n" : (r % 17 == 0 ? "\r" : "\r\n");
    }
    quoted += "k241,ab,\"ab\"";  // a short last row without a line end
    return quoted;
}

// No qualifier in any row.
std::string PlainCountFile()
{
    std::string plain;
    for (int r = 1; r <= 200; ++r) {
        plain += std::to_string(r) + (r % 2 == 0 ? ",ab,x,abab\r\n" : ",x,Ab,ab\r\n");
    }
    return plain;
}

// Rows as wide as the first ones, then some wider: a file taken as uniform shows none of the extra
// cells, and a literal in them is no match. A qualifier opened after a cell's start is text.
std::string WiderCountFile()
{
    std::string wider;
    for (int r = 1; r <= 300; ++r) {
        wider += "ab" + std::to_string(r);
        wider += r > 150 && r % 3 == 0 ? ",x\"ab,ab\",ab,abab,\"ab\"\n" : ",xab,ab\n";
    }
    return wider;
}

// Quoted cells the file does not close properly: text after the closing quote, quotes inside unquoted
// cells. The tokenizer takes a cell whose closing quote is not followed by a separator as running to the
// row's end, the separators after it included.
std::string MalformedCountFile()
{
    std::string malformed = "\"h\",ab,ab,ab\n";
    for (int r = 1; r <= 240; ++r) {
        malformed += std::to_string(r) + ",";
        switch (r % 4) {
        case 0:
            malformed += "\"quoted\" ab garbage,after ab,abab\n";
            break;
        case 1:
            malformed += "\"ab\"\"x\"ab,\"ab\"ab, ab\n";
            break;
        case 2:
            malformed += "x\"ab,ab\"\"ab\",ab\n";
            break;
        default:
            malformed += "ab,\"ab\",\"ab\" ,ab\n";
            break;
        }
    }
    return malformed;
}

struct CountSearch {
    const char* name;
    const char* find;
    bool ignoreCase;
    bool wholeCell;
    bool wildcards;
    IntRangeList columns;
};

// What a row-by-row read of the cells as the grid shows them gives: each column named counted in each row.
void CountCellByCell(CVantrelDoc& doc, const CountSearch& r, int32_t rows, int64_t& expected)
{
    int32_t low = INT32_MAX;
    int32_t high = 0;
    for (const IntRange& range : r.columns) {
        low = std::min({low, range.first, range.last});
        high = std::max({high, range.first, range.last});
    }
    // The cells as the grid shows them: every doubled qualifier single.
    const char qualifier = CellQuoting::ForRule(doc.rule).qualifier;
    CellMatcher matcher(ShownFindText(r.find, qualifier), r.ignoreCase, r.wholeCell, r.wildcards);
    std::string shown;
    expected = 0;
    RowSource source(doc.ReadView());
    source.SetColumns(low, high);
    source.Seek(1);
    RowView view;
    for (int32_t row = 1; row <= rows; ++row) {
        ASSERT_TRUE(source.Next(view));
        for (const IntRange& range : r.columns) {
            for (int32_t c = std::min(range.first, range.last); c <= std::max(range.first, range.last); ++c) {
                if (view.Cell(c).exists) {
                    UnescapeQuotes(view.Cell(c).View(), qualifier, shown);
                    expected += matcher.Count(shown);
                }
            }
        }
    }
}

// Counting takes the rows that hold the literal from the file's bytes and splits only those into cells,
// or splits none where every place of the literal is a match: its count must be the one every cell read
// row by row gives, whatever the quoting, the line ends, the options, the columns searched, the rows'
// widths, the segment size and the threads.
TEST_F(FindReplaceTest, CountFromTheBytesAgreesWithEveryCellRead)
{
    const CountSearch searches[] = {
        {"every column", "ab", false, false, false, {{1, 4}}},
        {"any case", "AB", true, false, false, {{1, 4}}},
        {"whole cell", "ab", false, true, false, {{1, 4}}},
        {"whole cell, any case", "AB", true, true, false, {{1, 4}}},
        {"wildcards", "a?", false, false, true, {{1, 4}}},
        {"one column", "ab", false, false, false, {{2, 2}}},
        {"columns with a gap", "ab", false, false, false, {{1, 1}, {3, 4}}},
        {"the last column only", "ab", true, false, false, {{4, 4}}},
        {"a range given backwards", "ab", false, false, false, {{4, 3}}},
        {"every column in two ranges out of order", "ab", false, false, false, {{3, 4}, {1, 2}}},
        {"overlapping ranges count a column twice", "ab", false, false, false, {{1, 3}, {2, 4}}},
        {"columns beyond the grid", "ab", false, false, false, {{1, 9}}},
        {"the first columns only", "ab", false, false, false, {{1, 2}}},
        {"at the start of rows", "k2", false, false, false, {{1, 4}}},
        {"at the end of rows", "bab", false, false, false, {{1, 4}}},
        {"overlapping places", "abab", false, false, false, {{1, 4}}},
        {"the separator in the text", "ab,ab", false, false, false, {{1, 4}}},
        {"the qualifier in the text", "\"ab", false, false, false, {{1, 4}}},
        {"a line break in the text", "\nab", false, false, false, {{1, 4}}},
        {"across two cells", "ab,x", false, false, false, {{1, 4}}},
        {"across a closing qualifier", "b\",", false, false, false, {{1, 4}}},
        {"found nowhere", "zz", false, false, false, {{1, 4}}},
    };
    const std::pair<const char*, std::string> files[] = {{"quoted", QuotedCountFile()},
                                                         {"plain", PlainCountFile()},
                                                         {"wider", WiderCountFile()}};
    for (const auto& [fileName, bytes] : files) {
        SCOPED_TRACE(fileName);
        for (const int32_t uniform : {1, 0}) {  // the open takes a uniform file's widths from its first rows
            SCOPED_TRACE(uniform == 1 ? "taken as uniform" : "columns counted");
            settings.AssumeFilesAreUniform = uniform;
            shell.settings.AssumeFilesAreUniform = uniform;
            for (const ReadSizes sizes : {ReadSizes{}, ReadSizes{256, 4096}}) {
                auto doc = OpenScanned(bytes, sizes);
                ASSERT_NE(doc, nullptr);
                const int32_t rows = Rows(*doc);
                for (const CountSearch& r : searches) {
                    SCOPED_TRACE(r.name);
                    int64_t expected = 0;
                    ASSERT_NO_FATAL_FAILURE(CountCellByCell(*doc, r, rows, expected));
                    for (const int32_t runThreads : {1, 3}) {
                        SCOPED_TRACE(runThreads);
                        threads = runThreads;
                        FindRequest request = Request(FIND_MODE_FIND, r.find, 4, rows);
                        request.columnRanges = r.columns;
                        request.countOccurrences = true;
                        request.ignoreCase = r.ignoreCase;
                        request.wholeCell = r.wholeCell;
                        request.useWildcards = r.wildcards;
                        ASSERT_EQ(Run(*doc, request).kind, OutcomeKind::Completed);
                        EXPECT_EQ(request.matchCount, expected);
                        EXPECT_EQ(request.rowsSearched, rows);
                    }
                }
            }
        }
    }
}

// Find counts the text as typed in the cells as the grid shows them (every doubled qualifier single, a lone
// one as it stands), malformed quoted cells included.
TEST_F(FindReplaceTest, CountIsWhatTheGridShowsOfMalformedQuotedCells)
{
    auto doc = OpenScanned(MalformedCountFile(), ReadSizes{256, 4096});
    ASSERT_NE(doc, nullptr);
    // The user gives the file `"` as its qualifier (detection finds none that fits such rows).
    const CParsingRule quoted(true, kTypeNameCharDelimited, ",", "*", 0, "\"", 0, 0);
    ASSERT_TRUE(testutil::Answered(ApplyParsingRule(*doc, quoted, true, 4, false)));
    WaitForScanThread(*doc);
    ScanToEnd(*doc);
    ASSERT_EQ(QuoteCharOf(doc->rule), '"');
    const int32_t rows = Rows(*doc);
    for (const char* typed :
         {"ab", "garbage,after", "ab,ab", "d\" ab", "x\"ab", "\"ab", "ab\"", "\"", "ab\"x", "ab\"\"x"}) {
        SCOPED_TRACE(typed);
        CellMatcher matcher(typed, false, false, false);
        int64_t shown = 0;
        std::string painted;
        for (const auto& row : testutil::DocumentRows(*doc, 1, rows)) {
            for (const std::string& cell : row) {
                UnescapeQuotes(cell, '"', painted);
                shown += matcher.Count(painted);
            }
        }
        FindRequest request = Request(FIND_MODE_FIND, typed, 4, rows);
        request.countOccurrences = true;
        ASSERT_EQ(Run(*doc, request).kind, OutcomeKind::Completed);
        EXPECT_EQ(request.matchCount, shown);
    }

    // A find stops at such a cell with the match's place in the stored text, and Replace All replaces it.
    FindRequest first = Request(FIND_MODE_FIND, "d\" ab", 4, rows);
    ASSERT_EQ(Run(*doc, first).kind, OutcomeKind::Completed);
    ASSERT_TRUE(first.found);
    const std::string stored = testutil::DocumentRows(*doc, first.position.row,
                                                      first.position.row)[0][first.position.column - 1];
    EXPECT_EQ(stored.substr(first.matchOffset, first.matchLength), "d\" ab");
    FindRequest all = Request(FIND_MODE_REPLACE_ALL, "d\" ab", 4, rows);
    all.replaceText = "D";
    ASSERT_EQ(Run(*doc, all).kind, OutcomeKind::Completed);
    EXPECT_EQ(all.matchCount, rows / 4);
    FindRequest after = Request(FIND_MODE_FIND, "quoteD garbage", 4, rows);
    after.countOccurrences = true;
    ASSERT_EQ(Run(*doc, after).kind, OutcomeKind::Completed);
    EXPECT_EQ(after.matchCount, rows / 4);
}

TEST_F(FindReplaceTest, MemoryIsWatchedByRowsAndByCells)
{
    settings.SetMemoryUsageLimit("1");
    privateBytes = 1;  // below the limit: the watch only looks
    struct Case {
        const char* name;
        int rows;
        int columns;
        int queries;
    } const cases[] = {
        {"narrow rows: every 10,000 rows", 25000, 1, 2},
        {"wide rows: every 1,000,000 cells", 3, 400000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string row;
        for (int k = 0; k < c.columns; ++k) {
            row += k == 0 ? "a" : ",a";
        }
        row += "\n";
        std::string bytes;
        for (int r = 0; r < c.rows; ++r) {
            bytes += row;
        }
        auto doc = OpenScanned(bytes);
        ASSERT_NE(doc, nullptr);
        FindRequest request = Request(FIND_MODE_FIND, "b", c.columns, c.rows);
        request.searchKind = FIND_KIND_EMPTY;  // no byte-first path: every row is read
        request.countOccurrences = true;
        memoryQueries = 0;
        ASSERT_EQ(Run(*doc, request).kind, OutcomeKind::Completed);
        EXPECT_EQ(memoryQueries, c.queries);
    }

    // Above the limit twice: the run ends as cancelled and says why, before the last row, also while
    // helper threads count small segments from the file's bytes.
    privateBytes = 10ull << 30;
    std::string bytes;
    for (int r = 0; r < 60000; ++r) {
        bytes += "x\n";
    }
    auto doc = OpenScanned(bytes, ReadSizes{256, 4096});
    ASSERT_NE(doc, nullptr);
    for (const bool fromBytes : {false, true}) {
        SCOPED_TRACE(fromBytes ? "counted from the bytes" : "every row read");
        threads = fromBytes ? 3 : 1;
        FindRequest request = Request(FIND_MODE_FIND, "x", 1, 60000);
        request.searchKind = fromBytes ? FIND_KIND_TEXT : FIND_KIND_EMPTY;
        request.countOccurrences = true;
        const Outcome outcome = Run(*doc, request);
        EXPECT_EQ(outcome.kind, OutcomeKind::Cancelled);
        EXPECT_EQ(outcome.text, kMemoryLimitReachedMessage);
        EXPECT_LT(request.rowsSearched, 60000);
        EXPECT_EQ(request.matchCount, fromBytes ? request.rowsSearched : 0);
    }
}

TEST_F(FindReplaceTest, NoMemoryFailsTheRunAndKeepsWhatWasReplaced)
{
    auto doc = OpenScanned("a\r\na\r\na\r\n");
    ASSERT_NE(doc, nullptr);
    int writes = 0;
    const FindCellWriter stored = OverlayCellWriter(FactsOf(*doc));
    const FindCellWriter failing = [&](int32_t column, int32_t row, std::string& text) {
        if (++writes == 2) {
            throw std::bad_alloc();
        }
        return stored(column, row, text);
    };
    FindRequest request = Request(FIND_MODE_REPLACE_ALL, "a", 1, 3);
    request.replaceText = "b";
    const Outcome outcome = Run(*doc, request, failing);
    EXPECT_EQ(outcome.kind, OutcomeKind::Failed);
    auto* report = dynamic_cast<FindReport*>(outcome.report.get());
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->outOfMemory);
    EXPECT_EQ(report->request.matchCount, 1);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 3), (Table{{"b"}, {"a"}, {"a"}}));
}

TEST_F(FindReplaceTest, ALaunchedSearchReturnsItsResultsWithTheCompletion)
{
    auto doc = OpenScanned("x,y\r\nz,needle\r\n");
    ASSERT_NE(doc, nullptr);
    testutil::RecordingWindow view;
    FindRequest request = Request(FIND_MODE_FIND, "needle", 2, 2);
    ASSERT_TRUE(StartFindReplace(*doc, view.Handle(), request));
    testutil::DeliverUntil([&] { return !view.Find(ids::WM_FIND_DONE).empty(); }, std::chrono::seconds(30));
    const auto done = view.Find(ids::WM_FIND_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]->wParam, 1);
    auto* completion = dynamic_cast<OperationCompletion*>(done[0]->payload.get());
    ASSERT_NE(completion, nullptr);
    auto* report = completion->Report<FindReport>();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->request.found);
    EXPECT_EQ(report->request.position, CGridCell(2, 2));
    EXPECT_FALSE(request.found) << "the caller's request is not touched by the worker";
}

// Replace All writes the overlay while another thread reads cells as a painting view does (run under
// the thread sanitizer by scripts/sanitize).
TEST_F(FindReplaceTest, ReplaceAllWhileAnotherThreadReadsCells)
{
    std::string bytes;
    for (int r = 0; r < 4000; ++r) {
        bytes += "abc,def,abc\r\n";
    }
    auto doc = OpenScanned(bytes, ReadSizes{4096, 65536});
    ASSERT_NE(doc, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int64_t> reads{0};
    std::thread painter([&] {
        RowSource rows(doc->ReadView());
        RowView view;
        while (!done.load()) {
            for (int32_t r = 1; r <= 4000 && !done.load(); r += 97) {
                if (rows.Read(r, view)) {
                    const std::string_view cell = view.Cell(1).View();
                    EXPECT_TRUE(cell == "abc" || cell == "xyz") << cell;
                    ++reads;
                }
            }
        }
    });
    while (reads.load() == 0) {
        std::this_thread::yield();
    }
    FindRequest request = Request(FIND_MODE_REPLACE_ALL, "abc", 3, 4000);
    request.replaceText = "xyz";
    const Outcome outcome = Run(*doc, request);
    done = true;
    painter.join();
    EXPECT_EQ(outcome.kind, OutcomeKind::Completed);
    EXPECT_EQ(request.matchCount, 8000);
}

}  // namespace
