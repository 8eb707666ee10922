// Result side-cars: a result file written by an operation reopens from the side-car its writer made,
// without a scan, with what a fresh scan of the same bytes under the same rule finds.
#include "engine/side_cars/result_context.h"
#include "engine/writing/document_facts.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "engine/open_scan/rule_detection.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::OpenFixture;
using WidthMap = std::map<int32_t, int32_t>;

WidthMap StoredWidths(const CVantrelDoc& doc)
{
    const SizeMap widths = doc.overlay.Read().ColumnWidths();
    return {widths.begin(), widths.end()};
}

class ResultContextTest : public OpenFixture {
protected:
    // Writes `bytes` as a result file and builds its index the way a writer does while writing: one
    // segment per flush of `rowsPerSegment` rows.
    ResultFile Written(const std::string& name, const std::string& bytes, const CParsingRule& rule,
                       const std::string& lineEnding, int32_t rowsPerSegment = 7)
    {
        ResultFile file;
        file.path = Make(bytes, name);
        file.lineEnding = lineEnding;
        const TokenizerRule tr = MakeTokenizerRule(rule);
        const char quote = QuoteCharOf(rule);
        const char* const begin = bytes.data();
        const char* const end = begin + bytes.size();
        const char* p = begin;
        int32_t row = 0;
        while (p < end) {
            CSegmentOffset s(row + 1, p - begin);
            s.uniform = true;
            for (int32_t k = 0; k < rowsPerSegment && p < end; ++k) {
                const char* rowEnd = FindRowEnd(p, end, quote);
                CellRangeMap cells;
                TokenizeRow(1, p, 1, kMaxColumns, rowEnd, tr, &cells, TokenizeMode::kCells);
                const auto count = static_cast<int32_t>(cells.size());
                s.uniform = s.uniform && (k == 0 || count == s.widestRow);
                s.widestRow = std::max(s.widestRow, count);
                p = SkipRow(p, end, quote);
                ++row;
            }
            s.lastRow = row;
            s.byteLength = static_cast<int32_t>((p - begin) - s.offset);
            CheckSegmentBytes(s, begin + s.offset, nullptr);  // as every writer checks what it wrote
            file.columnCount = std::max(file.columnCount, s.widestRow);
            file.index.push_back(s);
        }
        file.rowsWritten = row;
        return file;
    }

    // The source document: widths for the row-number strip and columns 1 to 6, Freeze First Row on.
    std::unique_ptr<CVantrelDoc> Source()
    {
        std::string bytes;
        for (int i = 1; i <= 30; ++i) {
            bytes += "a" + std::to_string(i) + ",b,c,d,e,f,g\r\n";
        }
        auto doc = Open(Make(bytes, "source.csv"));
        if (doc) {
            for (int32_t c = 0; c <= 6; ++c) {
                if (c != 2) {  // column 2 keeps the default width: nothing stored
                    doc->SetColumnWidth(c, 100 + c);
                }
            }
            doc->OnToggleFreezeFirstRow();
        }
        return doc;
    }

    // Reopens the result from its side-car and checks it against a fresh scan of a copy of its bytes
    // under the rule the side-car stored.
    std::unique_ptr<CVantrelDoc> ReopenAndCompare(const std::string& path)
    {
        auto doc = Open(path);
        EXPECT_NE(doc, nullptr);
        if (!doc) {
            return nullptr;
        }
        EXPECT_TRUE(doc->context.matched);
        EXPECT_TRUE(doc->context.indexLoaded);
        EXPECT_TRUE(Complete(*doc)) << "no scan";
        EXPECT_FALSE(doc->workerFile.IsOpen()) << "nothing was scanned";

        std::string bytes;
        {
            platform::File in;
            EXPECT_TRUE(in.Open(path, platform::FileMode::Read));
            bytes.resize(static_cast<size_t>(in.Size()));
            EXPECT_TRUE(in.ReadExactAt(bytes.data(), bytes.size(), 0));
        }
        auto fresh = Open(Make(bytes, "fresh-" + std::to_string(++copies_) + ".tmp"));
        EXPECT_NE(fresh, nullptr);
        if (!fresh) {
            return doc;
        }
        EXPECT_EQ(testutil::Answered(AssignParsingRule(*fresh, doc->rule)), 3);
        ScanToEnd(*fresh);
        EXPECT_EQ(Rows(*doc), Rows(*fresh));
        EXPECT_EQ(Columns(*doc), Columns(*fresh));
        EXPECT_EQ(doc->lineEnding, fresh->lineEnding);
        EXPECT_EQ(doc->fileIndex.Snap()->eolCounts.crlf, fresh->fileIndex.Snap()->eolCounts.crlf);
        EXPECT_EQ(doc->fileIndex.Snap()->eolCounts.lf, fresh->fileIndex.Snap()->eolCounts.lf);
        EXPECT_EQ(doc->fileIndex.Snap()->eolCounts.cr, fresh->fileIndex.Snap()->eolCounts.cr);
        EXPECT_EQ(doc->fileIndex.ColumnConsistency(), fresh->fileIndex.ColumnConsistency());
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, Rows(*doc)), testutil::DocumentRows(*fresh, 1, Rows(*fresh)));
        return doc;
    }

    int copies_ = 0;
};

TEST_F(ResultContextTest, EachWriterReopensItsResultWithoutAScanAsAFreshScanWouldFindIt)
{
    auto source = Source();
    ASSERT_NE(source, nullptr);
    const CParsingRule csv("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,");
    ASSERT_EQ(csv.qualifier, "\"");
    source->rule = csv;  // the join takes the first file's rule
    std::string threeColumnsCrLf;
    std::string threeColumnsLf;
    for (int i = 1; i <= 40; ++i) {
        threeColumnsCrLf += "x" + std::to_string(i) + ",\"y,\r\n" + std::to_string(i) + "\",z\r\n";
        threeColumnsLf += "s" + std::to_string(100 - i) + ",t,u\n";
    }

    struct Case {
        const char* what;
        // Writes the result and its side-car; returns the result's path.
        std::function<std::string()> write;
        // What the reopened result holds besides the counts.
        std::function<void(CVantrelDoc&)> check;
    };
    const std::vector<Case> cases = {
        {"extract of columns 5, 3 and 1 keeping widths",
         [&] {
             ExtractResultContext x;
             x.file = Written("extract.csv", threeColumnsCrLf, csv, "\r\n");
             x.rule = csv;
             x.freezeFirstRow = true;
             x.wrapText = true;
             x.keepColumnWidths = true;
             x.outputColumns = {{5, 5}, {3, 1}};
             EXPECT_TRUE(WriteResultContextExtract(FactsOf(*source).columnWidths, shell.settings, x));
             return x.file.path;
         },
         [](CVantrelDoc& d) {
             EXPECT_TRUE(d.viewState.freezeFirstRow);
             EXPECT_TRUE(d.viewState.wrapText);
             // Source column 2 has no stored width: result column 3 has none either.
             EXPECT_EQ((WidthMap{{0, 100}, {1, 105}, {2, 103}, {4, 101}}), StoredWidths(d));
         }},
        {"duplicates file of a de-duplication",
         [&] {
             ExtractResultContext x;
             x.file = Written("duplicates.csv", threeColumnsCrLf, csv, "\r\n", 3);
             x.rule = csv;
             x.duplicatesFile = true;
             x.freezeFirstRow = true;
             EXPECT_TRUE(WriteResultContextExtract(FactsOf(*source).columnWidths, shell.settings, x));
             return x.file.path;
         },
         [](CVantrelDoc& d) {
             EXPECT_FALSE(d.viewState.freezeFirstRow) << "the duplicates file starts with no header row";
             EXPECT_TRUE(StoredWidths(d).empty());
         }},
        {"sort with LF line ends",
         [&] {
             SortResultContext x;
             x.file = Written("sorted.csv", threeColumnsLf, csv, "\n");
             x.rule = csv;
             x.freezeFirstRow = true;
             EXPECT_TRUE(WriteResultContextSort(FactsOf(*source), shell.settings, x));
             return x.file.path;
         },
         [](CVantrelDoc& d) {
             EXPECT_EQ(d.fileIndex.Snap()->eolCounts.lf, 40);
             EXPECT_EQ(d.fileIndex.Snap()->eolCounts.crlf + d.fileIndex.Snap()->eolCounts.cr, 0);
             EXPECT_TRUE(d.viewState.freezeFirstRow);
             // Columns 0 to the result's 3 columns keep their widths.
             EXPECT_EQ((WidthMap{{0, 100}, {1, 101}, {3, 103}}), StoredWidths(d));
         }},
        {"join matching rows of two separated files",
         [&] {
             JoinRowsResultContext x;
             x.file = Written("joined.csv", threeColumnsCrLf, csv, "\r\n");
             x.secondRuleType = kRuleCharDelimited;
             EXPECT_TRUE(WriteResultContextJoinRows(FactsOf(*source), shell.settings, x));
             return x.file.path;
         },
         [](CVantrelDoc& d) {
             EXPECT_TRUE(d.viewState.freezeFirstRow) << "from the first file";
             EXPECT_TRUE(StoredWidths(d).empty());
         }},
        {"join matching rows of two fixed-width files",
         [&] {
             // The first file's widths 5,10; the second's 3,4,6 with column 2 matched.
             CParsingRule fixed(true, kTypeNameFixedWidths, "5,10", "*", 0, kNoQualifier, 0, 0);
             source->rule = fixed;
             std::string rows;
             for (int i = 1; i <= 25; ++i) {
                 rows += "aaaaabbbbbbbbbbccc" + std::string(i % 2 == 0 ? "dddddd" : "eeeeee") + "\r\n";
             }
             JoinRowsResultContext x;
             const CParsingRule joined(true, kTypeNameFixedWidths, "5,10,3,6", "*", 0, kNoQualifier, 0, 0);
             x.file = Written("joined-fixed.txt", rows, joined, "\r\n");
             x.secondRuleType = kRuleFixedWidths;
             x.secondColumns = 3;
             x.secondColumnWidths = {3, 4, 6};
             x.secondMatchColumns = {2};
             const bool written = WriteResultContextJoinRows(FactsOf(*source), shell.settings, x);
             source->rule = csv;
             EXPECT_TRUE(written);
             return x.file.path;
         },
         [](CVantrelDoc& d) {
             EXPECT_EQ(d.rule.type, kRuleFixedWidths);
             EXPECT_EQ(d.rule.delimiter, "5,10,3,6");
             EXPECT_FALSE(d.ruleAssigned);
         }},
        {"copy to file of grid columns 4 to 6",
         [&] {
             CopyResultContext x;
             x.file = Written("copy.csv", threeColumnsCrLf, csv, "\r\n");
             x.rule = csv;
             x.expandTabs = true;
             x.leftColumn = 4;
             x.rightColumn = 6;
             EXPECT_TRUE(WriteResultContextCopy(FactsOf(*source).columnWidths, shell.settings, x));
             return x.file.path;
         },
         [](CVantrelDoc& d) {
             EXPECT_TRUE(d.viewState.expandTabs);
             EXPECT_FALSE(d.viewState.freezeFirstRow);
             EXPECT_EQ((WidthMap{{0, 100}, {1, 104}, {2, 105}, {3, 106}}), StoredWidths(d));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.write();
        auto reopened = ReopenAndCompare(path);
        ASSERT_NE(reopened, nullptr);
        c.check(*reopened);
    }
    EXPECT_EQ(boxes.CallCount(), 0u);
}

// The checks of the segments a writer wrote come back with the result's index, so that its rows are
// checked as they are read, as those of a scanned file are.
TEST_F(ResultContextTest, TheResultsIndexKeepsEachSegmentsCheck)
{
    const CParsingRule csv("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,");
    std::string bytes;
    for (int i = 1; i <= 40; ++i) {
        bytes += "x" + std::to_string(i) + ",\"y,\r\n" + std::to_string(i) + "\",z\r\n";
    }
    SortResultContext x;
    x.file = Written("checked.csv", bytes, csv, "\r\n", 4);
    ASSERT_GT(x.file.index.size(), 3u);
    x.file.index[2].ClearCheck();  // a segment of bytes every read replaces keeps none
    x.rule = csv;
    auto source = Source();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(WriteResultContextSort(FactsOf(*source), shell.settings, x));
    auto doc = ReopenAndCompare(x.file.path);
    ASSERT_NE(doc, nullptr);
    const RowIndex loaded = IndexOf(*doc);
    ASSERT_EQ(loaded, x.file.index);
    for (size_t k = 0; k < loaded.size(); ++k) {
        SCOPED_TRACE("segment " + std::to_string(k));
        EXPECT_EQ(loaded[k].checked, k != 2);
        EXPECT_EQ(loaded[k].check, x.file.index[k].check);
    }
}

TEST_F(ResultContextTest, NoSideCarWhenTheRulesCannotBeJoinedOrTheResultIsMissing)
{
    auto source = Source();
    ASSERT_NE(source, nullptr);
    const std::string bytes = "a,b\r\nc,d\r\n";

    // A separated first file and a fixed-width second file: nothing is written.
    JoinRowsResultContext join;
    join.file = Written("joined.csv", bytes, source->rule, "\r\n");
    join.secondRuleType = kRuleFixedWidths;
    EXPECT_FALSE(WriteResultContextJoinRows(FactsOf(*source), shell.settings, join));
    EXPECT_FALSE(join.file.index.empty());
    auto joined = Open(join.file.path);
    ASSERT_NE(joined, nullptr);
    EXPECT_FALSE(joined->context.matched);

    // A result file that is not there.
    CopyResultContext copy;
    copy.file = Written("gone.csv", bytes, source->rule, "\r\n");
    ASSERT_EQ(::unlink(copy.file.path.c_str()), 0);
    EXPECT_FALSE(WriteResultContextCopy(FactsOf(*source).columnWidths, shell.settings, copy));

    // The settings given are what sends the side-car to the configured folder: without a folder
    // nothing is written.
    AppSettings noFolder = shell.settings;
    noFolder.ContextFolder.clear();
    SortResultContext sort;
    sort.file = Written("sorted.csv", bytes, source->rule, "\r\n");
    sort.rule = source->rule;
    EXPECT_FALSE(WriteResultContextSort(FactsOf(*source), noFolder, sort));
    EXPECT_EQ(boxes.CallCount(), 0u);
}

}  // namespace
