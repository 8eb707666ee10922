// Composing output rows: copies of untouched rows, rebuilt rows under the document's rule and under an
// output rule, quoting and unquoting with the right qualifier, fixed widths, inserted rows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/writing/output_row.h"

namespace {

CParsingRule Separated(const char* delimiter, const char* qualifier)
{
    return CParsingRule(true, kTypeNameCharDelimited, delimiter, "*", 0, qualifier, 0, 0);
}

struct Edit {
    int32_t column;
    std::string text;  // as the user typed it
};

struct RowCase {
    const char* name;
    CParsingRule source;
    std::string row;  // one file row, no line end
    int32_t columns;  // the document's column count
    std::vector<Edit> edits;
    std::optional<CParsingRule> output;
    int32_t first;
    int32_t last;
    std::string expected;
    bool copied;
    bool quoteAdded;
};

std::string Compose(CVantrelDoc& doc, const RowCase& c, ComposedRow& result)
{
    OutputRowScratch scratch;
    std::string out;
    const IntRangeList ranges{{c.first, c.last}};
    const CParsingRule* output = c.output ? &*c.output : nullptr;
    OutputRowRequest request{.doc = GridOf(doc),
                             .firstColumn = c.first,
                             .lastColumn = c.last,
                             .fileColumns = ranges,
                             .sourceQuote = QuoteCharOf(doc.rule),
                             .lineEnding = "\n",
                             .outputRule = output};
    request.SetRow(1, 1, c.row.data(), c.row.data() + c.row.size());
    result = ComposeOutputRow(request, scratch, out);
    return out;
}

TEST(OutputRowTest, RowsComposeUnderTheirRules)
{
    const CParsingRule comma = Separated(",", "\"");
    const CParsingRule commaBare = Separated(",", "{none}");
    const CParsingRule commaApos = Separated(",", "'");
    const CParsingRule tabs = Separated("<tab>", "\"");
    const CParsingRule tabsApos = Separated("<tab>", "'");
    const CParsingRule tabsBare = Separated("<tab>", "{none}");

    const std::vector<RowCase> cases = {
        {"untouched row copied byte for byte",
         comma,
         R"(a,"b,c","d""e")",
         3,
         {},
         std::nullopt,
         1,
         3,
         "a,\"b,c\",\"d\"\"e\"\n",
         true,
         false},
        {"edited row keeps file cells as they stand",
         comma,
         R"(a,"b,c",d)",
         3,
         {{3, "x,y"}},
         std::nullopt,
         1,
         3,
         "a,\"b,c\",\"x,y\"\n",
         false,
         false},
        {"edited quote doubled once under the qualifier",
         comma,
         "a,b",
         2,
         {{2, R"(say "hi")"}},
         std::nullopt,
         1,
         2,
         "a,\"say \"\"hi\"\"\"\n",
         false,
         false},
        {"column window is rebuilt", comma, R"(a,"b,c",d)", 3, {}, std::nullopt, 2, 3, "\"b,c\",d\n", false, false},
        {"untouched short row stays short", comma, "a", 3, {}, std::nullopt, 1, 3, "a\n", true, false},
        {"rebuilt short row gets empty cells", comma, "a", 3, {{1, "x"}}, std::nullopt, 1, 3, "x,,\n", false, false},
        // A quoted cell the file never closes runs to the row end; written before other cells it is closed.
        {"unclosed quoted cell moved before others",
         comma,
         R"(a,"b"c)",
         3,
         {{3, "x"}},
         std::nullopt,
         2,
         3,
         "\"b\"\"c\",x\n",
         false,
         false},
        {"unclosed quoted cell with a doubled quote",
         comma,
         R"("b""c)",
         2,
         {{2, "x"}},
         std::nullopt,
         1,
         2,
         "\"b\"\"c\",x\n",
         false,
         false},
        {"unclosed quoted cell last stays as it stands",
         comma,
         R"(x,"b"c)",
         2,
         {{1, "y"}},
         std::nullopt,
         1,
         2,
         "y,\"b\"c\n",
         false,
         false},
        // A rule without a qualifier: an edit holding two quotes keeps both, doubled, inside added quotes.
        {"no qualifier: quotes doubled, never collapsed",
         commaBare,
         "a,b",
         2,
         {{2, R"(x""y,)"}},
         std::nullopt,
         1,
         2,
         "a,\"x\"\"\"\"y,\"\n",
         false,
         true},
        {"no qualifier: a plain edit stays plain",
         commaBare,
         "a,b",
         2,
         {{2, "plain"}},
         std::nullopt,
         1,
         2,
         "a,plain\n",
         false,
         false},
        // Converting: unescape with the source's qualifier, escape with the output's.
        {"convert unescapes the source qualifier",
         commaApos,
         "'it''s','x\"y'",
         2,
         {},
         tabs,
         1,
         2,
         "it's\t\"x\"\"y\"\n",
         false,
         false},
        {"convert keeps doubled quotes of an unqualified source",
         commaBare,
         R"(a,"")",
         2,
         {},
         tabs,
         1,
         2,
         "a\t\"\"\"\"\"\"\n",
         false,
         false},
        {"convert to another qualifier leaves the old one alone",
         comma,
         R"("x""y","p'q")",
         2,
         {},
         tabsApos,
         1,
         2,
         "x\"y\t'p''q'\n",
         false,
         false},
        {"convert of an unquoted cell holding the separator",
         comma,
         "a b,c",
         2,
         {},
         Separated("<space>", "\""),
         1,
         2,
         "\"a b\" c\n",
         false,
         false},
        {"convert to a rule without a qualifier reports the added quote",
         comma,
         R"("a""b",c)",
         2,
         {},
         tabsBare,
         1,
         2,
         "\"a\"\"b\"\tc\n",
         false,
         true},
        {"convert of an edited cell unescapes its stored form",
         comma,
         "a,b",
         2,
         {{1, R"(q"t)"}},
         tabs,
         1,
         2,
         "\"q\"\"t\"\tb\n",
         false,
         false},
        {"convert quotes cells holding a CR or an LF",
         comma,
         "\"a\rb\",\"c\nd\"",
         2,
         {},
         tabs,
         1,
         2,
         "\"a\rb\"\t\"c\nd\"\n",
         false,
         false},
        // A qualifier inside a cell is plain text to the tokenizer but counts for the row walk: a row whose
        // quotes the cells written leave odd is rebuilt, never closed after its last cell.
        {"an edited last row whose quote lies inside a cell",
         comma,
         "2,Monitor 27\" wide,5",
         3,
         {{3, "6"}},
         std::nullopt,
         1,
         3,
         "2,\"Monitor 27\"\" wide\",6\n",
         false,
         false},
        {"an untouched last row whose quote lies inside a cell",
         comma,
         "2,Monitor 27\" wide,5",
         3,
         {},
         std::nullopt,
         1,
         3,
         "2,\"Monitor 27\"\" wide\",5\n",
         true,
         false},
        {"a last row open in a quoted cell is closed",
         comma,
         "2,x,\"5 wide",
         3,
         {},
         std::nullopt,
         1,
         3,
         "2,x,\"5 wide\"\n",
         true,
         false},
        {"a line break in an unquoted cell stays in it without the cells whose quotes enclosed it",
         comma,
         "2,5\" screen,note\nmore\",z",
         4,
         {},
         std::nullopt,
         3,
         4,
         "\"note\nmore\"\"\",z\n",
         false,
         false},
        {"such a row with another cell edited goes out as it stands",
         comma,
         "2,5\" screen,note\nmore\",z",
         4,
         {{1, "9"}},
         std::nullopt,
         1,
         4,
         "9,5\" screen,note\nmore\",z\n",
         false,
         false},
        // The check for quoting reads a text up to its first NUL.
        {"convert leaves a separator after a NUL unquoted",
         comma,
         std::string("x\0\ty,z", 6),
         2,
         {},
         tabs,
         1,
         2,
         std::string("x\0\ty\tz\n", 7),
         false,
         false},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        CVantrelDoc doc;
        doc.rule = c.source;
        doc.fileIndex.Write()->columnCount = c.columns;
        for (const Edit& e : c.edits) {
            std::string text = e.text;
            ASSERT_EQ(doc.overlay.WriteCell(e.column, 1, text, CellQuoting::ForRule(doc.rule)),
                      CellWriteResult::kStored);
        }
        ComposedRow result;
        EXPECT_EQ(Compose(doc, c, result), c.expected);
        EXPECT_EQ(result.copied, c.copied);
        EXPECT_EQ(result.quoteAdded, c.quoteAdded);
        // The function never changes a rule: the caller decides about an added qualifier.
        EXPECT_EQ(doc.rule, c.source);
    }
}

// Cells are looked at in pieces of 16 and 8 bytes and then byte by byte: a byte that needs a quote, or a
// doubled source qualifier to take single, is found wherever it lies in a cell of any length.
TEST(OutputRowTest, ConvertFindsQuotesAndSeparatorsAtEveryPlaceOfACell)
{
    const CParsingRule commaApos = Separated(",", "'");
    const CParsingRule tabs = Separated("<tab>", "\"");
    struct Stop {
        const char* name;
        std::string inFile;   // as the file row holds it
        std::string written;  // the cell's stop as written, when the cell itself is written as it stands
        bool quoted;          // the written cell is enclosed in `"`
    };
    const std::vector<Stop> stops = {
        {"separator of the output", "\t", "\t", true},
        {"quote of the output", "\"", "\"\"", true},
        {"doubled source qualifier", "''", "'", false},
        {"no stop", "", "", false},
    };
    for (const Stop& stop : stops) {
        for (size_t length = 0; length <= 40; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                SCOPED_TRACE(std::string(stop.name) + " at " + std::to_string(at) + " of " + std::to_string(length));
                const std::string before(at + 1, 'a');  // a leading qualifier would open a quoted cell
                const std::string after(length - at, 'b');
                std::string cell = before;
                cell += stop.inFile;
                cell += after;
                std::string expected = stop.quoted ? "\"" : "";
                expected += before;
                expected += stop.written;
                expected += after;
                expected += stop.quoted ? "\"" : "";
                CVantrelDoc doc;
                doc.rule = commaApos;
                doc.fileIndex.Write()->columnCount = 2;
                const RowCase c{"", commaApos, "x," + cell, 2, {}, tabs, 1, 2, "", false, false};
                ComposedRow result;
                ASSERT_EQ(Compose(doc, c, result), "x\t" + expected + "\n");
            }
        }
    }
}

TEST(OutputRowTest, FixedWidthsArePaddedAndCut)
{
    CVantrelDoc doc;
    doc.rule = CParsingRule(true, kTypeNameFixedWidths, "3,2", "*", 0, "{none}", 0, 0);
    ASSERT_EQ(doc.rule.type, kRuleFixedWidths);
    doc.fileIndex.Write()->columnCount = 2;
    const std::string row = "ab de";
    OutputRowScratch scratch;
    std::string out;
    const IntRangeList columns{{1, 2}};
    OutputRowRequest request{.doc = GridOf(doc), .lastColumn = 2, .fileColumns = columns, .lineEnding = "\r\n"};
    request.SetRow(1, 1, row.data(), row.data() + row.size());
    const ComposedRow copied = ComposeOutputRow(request, scratch, out);
    EXPECT_FALSE(copied.copied);  // fixed widths are always rebuilt
    EXPECT_EQ(out, "ab de\r\n");

    std::string edit = "long";
    ASSERT_EQ(doc.overlay.WriteCell(1, 1, edit, CellQuoting::ForRule(doc.rule, 3, true)), CellWriteResult::kStored);
    out.clear();
    ComposeOutputRow(request, scratch, out);
    EXPECT_EQ(out, "londe\r\n");

    // Converted to separated cells, the padding goes.
    const CParsingRule csv = Separated(",", "\"");
    out.clear();
    request.lineEnding = "\n";
    request.outputRule = &csv;
    ComposeOutputRow(request, scratch, out);
    EXPECT_EQ(out, "lon,de\n");
}

TEST(OutputRowTest, InsertedRowHasOnlyItsEditsAndNoBytes)
{
    CVantrelDoc doc;
    doc.rule = Separated(",", "{none}");
    doc.fileIndex.Write()->columnCount = 3;
    ASSERT_TRUE(doc.overlay.ActivateMap(2, 3));
    ASSERT_TRUE(doc.overlay.InsertMapEntries(MapAxis::kRows, 1, 1));
    std::string text = "new,cell";
    ASSERT_EQ(doc.overlay.WriteCell(2, 1, text, CellQuoting::ForRule(doc.rule)), CellWriteResult::kStored);
    const int32_t fileRow = doc.overlay.Read().RowIdentity(1);
    ASSERT_LT(fileRow, 0);

    OutputRowScratch scratch;
    std::string out;
    const IntRangeList columns{{1, 3}};
    OutputRowRequest request{.doc = GridOf(doc), .lastColumn = 3, .fileColumns = columns, .lineEnding = "\n"};
    request.SetRow(1, fileRow, nullptr, nullptr);
    const ComposedRow result = ComposeOutputRow(request, scratch, out);
    EXPECT_EQ(out, ",\"new,cell\",\n");
    EXPECT_TRUE(result.quoteAdded);
    EXPECT_TRUE(EditsNeedAddedQualifier(doc));

    doc.rule = Separated(",", "\"");
    EXPECT_FALSE(EditsNeedAddedQualifier(doc));  // the rule already has a qualifier
}

}  // namespace
