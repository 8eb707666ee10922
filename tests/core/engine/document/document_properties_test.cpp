// The File Properties pane's texts and the write-back of edited bookmark labels.
#include <gtest/gtest.h>

#include "engine/common/string_utils.h"
#include "engine/document/document_properties.h"
#include "tests/core/locale_guard.h"
#include "tests/core/open_test_support.h"

namespace {

// One expected text for one byte count.
struct SizeCase {
    uint64_t size;
    const char* text;
};

// 1126 / 1024 = 1.0996 gives "1.10 KB". 12345 / 1024 = 12.06 is cut to three digits as "12 KB".
// 123456 / 1024 = 120.56 becomes "120 KB", so digits are cut, not rounded. Nothing goes past GB,
// hence "3072 GB".
const SizeCase kSizes[] = {
    {0, "0 bytes"},
    {999, "999 bytes"},
    {1023, "1023 bytes"},
    {1024, "1 KB"},
    {1126, "1.10 KB"},
    {1536, "1.50 KB"},
    {10240, "10 KB"},
    {12345, "12 KB"},
    {123456, "120 KB"},
    {1048576, "1 MB"},
    {1572864, "1.50 MB"},
    {1073741824, "1 GB"},
    {3298534883328ULL, "3072 GB"},
};

// Shared so the same table is checked once in the "C" locale and once in a German one.
void ExpectSizes()
{
    for (const SizeCase& c : kSizes) {
        EXPECT_EQ(FormatFileSize(c.size), c.text) << c.size;
    }
}

}  // namespace

TEST(DocumentProperties, FileSizeCutToThreeDigitsInAnyLocale)
{
    // The guard puts the process locale back when the test ends, even after a skip.
    test_support::ProcessLocaleGuard guard;
    std::setlocale(LC_ALL, "C");
    ExpectSizes();
    // A ',' as the decimal point would leave no '.' to cut at: "1,10 KB" and "12,06 KB" came out.
    if (!guard.UseGerman()) {
        // The "C" pass has already run by the time a missing German locale skips the rest.
        GTEST_SKIP() << "no German locale";
    }
    ExpectSizes();
}

TEST(DocumentProperties, CountTextsMarkScanningAndLimits)
{
    struct Case {
        int64_t count;
        bool complete;
        bool limit;
        const char* suffix;
    };
    // "..." marks any count whose scan is not complete, even at the limit. "+" marks a complete
    // count at the limit. A complete count under the limit gets no suffix.
    for (const Case& c : {Case{12, false, false, "..."}, Case{12, true, false, ""}, Case{2000000000, true, true, "+"},
                          Case{2000000000, false, true, "..."}}) {
        // The expected text is built with FormatWithThousands, so the check holds whatever
        // separator the locale gives.
        EXPECT_EQ(FormatCountText(c.count, c.complete, c.limit), FormatWithThousands(c.count) + c.suffix);
    }
    EXPECT_EQ(FormatColumnCountText(7, false), FormatWithThousands(7));
    EXPECT_EQ(FormatColumnCountText(2000000, true), FormatWithThousands(2000000) + "+");
    // Bookmark coordinates are the row with thousands separators, then " : ", then the column.
    EXPECT_EQ(FormatBookmarkCoords(1234, 5), FormatWithThousands(1234) + " : 5");
}

TEST(DocumentProperties, RuleRowsOfEachKind)
{
    struct Case {
        const char* name;
        CParsingRule rule;
        bool assigned;
        const char* separatorName;
        std::vector<std::string> values;
    };
    // The first row is "User" when the rule was assigned, otherwise "Vantrel". A mask other than
    // "*" shows only for an automatic rule. Only the comma rule built with 1, "\"", 2, 1 fills the
    // fourth to sixth rows.
    const Case cases[] = {
        {"not split",
         CParsingRule(true, kTypeNameNotDelimited, "", "*.txt", 0, "{none}", 0, 0),
         false,
         "Delimiter",
         {"Vantrel", "Not delimited", "", "", "", "", ""}},
        {"comma, automatic, star mask",
         CParsingRule(true, kTypeNameCharDelimited, ",", "*", 1, "\"", 2, 1),
         false,
         "Delimiter",
         {"Vantrel", "Character delimited", ",", "Yes", "\"", "top 2, bottom 1", ""}},
        {"comma, automatic, own mask",
         CParsingRule(true, kTypeNameCharDelimited, ",", "*.csv", 0, "{none}", 0, 0),
         false,
         "Delimiter",
         {"Vantrel", "Character delimited", ",", "", "", "", "*.csv"}},
        {"comma, assigned by the user",
         CParsingRule(true, kTypeNameCharDelimited, ",", "*.csv", 0, "{none}", 0, 0),
         true,
         "Delimiter",
         {"User", "Character delimited", ",", "", "", "", ""}},
        {"text",
         CParsingRule(true, kTypeNameTextDelimited, "||", "*", 0, "{none}", 0, 0),
         false,
         "Delimiting text",
         {"Vantrel", "Text delimited", "||", "", "", "", ""}},
        {"fixed widths",
         CParsingRule(true, kTypeNameFixedWidths, "3,4,5", "*", 0, "{none}", 0, 0),
         false,
         "Widths",
         {"Vantrel", "Fixed column widths", "3,4,5", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        // A fresh document per case, so no rule or assignment carries over.
        CVantrelDoc doc;
        doc.rule = c.rule;
        doc.ruleAssigned = c.assigned;
        const RuleProperties p = TakeRuleProperties(doc);
        EXPECT_EQ(p.separatorName, c.separatorName) << c.name;
        // Every one of the kRowCount rows is compared, empty ones included.
        for (int i = 0; i < RuleProperties::kRowCount; ++i) {
            EXPECT_EQ(p.values[i], c.values[static_cast<size_t>(i)]) << c.name << " row " << i;
        }
    }
}

TEST(DocumentProperties, UniformNeedsSeveralColumns)
{
    struct Case {
        int32_t columns;
        ColumnConsistency consistency;
        const char* text;
    };
    // One column gives no text even when consistent, and kUnknown gives none either. Only with
    // several columns do kNo, kYes and kAssumed show.
    for (const Case& c :
         {Case{1, ColumnConsistency::kYes, ""}, Case{3, ColumnConsistency::kNo, "No"},
          Case{3, ColumnConsistency::kYes, "Yes"}, Case{3, ColumnConsistency::kAssumed, "Yes (assumed)"},
          Case{3, ColumnConsistency::kUnknown, ""}}) {
        CVantrelDoc doc;
        // The column count is set through the index's writer, and the consistency separately after
        // it.
        doc.fileIndex.Write()->columnCount = c.columns;
        doc.fileIndex.SetColumnConsistency(c.consistency);
        EXPECT_EQ(GetUniformPropertyText(&doc), c.text) << c.columns << "/" << static_cast<int>(c.consistency);
    }
    // Both texts come out empty when there is no document.
    EXPECT_EQ(GetUniformPropertyText(nullptr), "");
    EXPECT_EQ(GetLineEndingPropertyText(nullptr), "");
}

class DocumentPropertiesOpen : public testutil::OpenFixture {};

TEST_F(DocumentPropertiesOpen, GeneralRowsOfAnOpenedFile)
{
    // Three rows of 5 bytes ("a,b" plus CR and LF) make the 15 bytes expected, with CRLF endings.
    const std::string path = Make("a,b\r\nc,d\r\ne,f\r\n");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    const GeneralProperties p = TakeGeneralProperties(*doc);
    EXPECT_EQ(p.fileName, path);
    EXPECT_EQ(p.fileSize, "15 bytes");
    EXPECT_EQ(p.scanStatus, "Done");
    EXPECT_EQ(p.rows, "3");
    EXPECT_EQ(p.columns, "2");
    EXPECT_EQ(p.lineEnding, "Windows (CRLF)");

    // A join's output that has not started shows "Running" and nothing else.
    doc->operationCode = OP_JOIN_PENDING;
    // The code is put back right after the properties are taken, so the checks below run on an
    // idle document.
    const GeneralProperties pending = TakeGeneralProperties(*doc);
    doc->operationCode = OP_NONE;
    // A pending join shows "0 bytes" even though the file holds 15, and it shows no row count.
    EXPECT_EQ(pending.fileSize, "0 bytes");
    EXPECT_EQ(pending.scanStatus, "Running");
    EXPECT_EQ(pending.rows, "");
}

TEST(DocumentProperties, LabelCommitMarksTheSideCarOnlyForANewLabel)
{
    CVantrelDoc doc;
    // Two bookmarks. Their properties come back in row order, each starting with the label
    // "Bookmark".
    ASSERT_TRUE(doc.overlay.AddBookmark(4, 2));
    ASSERT_TRUE(doc.overlay.AddBookmark(9, 1));
    ASSERT_EQ(TakeBookmarkProperties(doc).size(), 2u);

    // The changed flag is cleared first, so each check sees only what the commit itself sets.
    doc.context.SetChanged(false);
    EXPECT_FALSE(CommitBookmarkLabel(doc, 4, 2, "Bookmark")) << "unchanged label";
    EXPECT_FALSE(doc.context.changed);

    // A label different from the stored one returns true and marks the side-car changed.
    EXPECT_TRUE(CommitBookmarkLabel(doc, 4, 2, "total"));
    EXPECT_TRUE(doc.context.changed);
    EXPECT_EQ(TakeBookmarkProperties(doc)[0].label, "total");

    // Edited back to the label the side-car holds: stored, but nothing new to write.
    doc.context.SetChanged(false);
    // The label is compared with what the side-car holds, not with "total" now shown. Going back
    // to "Bookmark" stores it but returns false.
    EXPECT_FALSE(CommitBookmarkLabel(doc, 4, 2, "Bookmark"));
    EXPECT_FALSE(doc.context.changed);
    EXPECT_EQ(TakeBookmarkProperties(doc)[0].label, "Bookmark");

    // The bookmark went away meanwhile: nothing is written anywhere.
    EXPECT_FALSE(CommitBookmarkLabel(doc, 5, 2, "gone"));
    EXPECT_FALSE(doc.context.changed);
    const std::vector<BookmarkProperty> rows = TakeBookmarkProperties(doc);
    // Both bookmarks remain in row order, and the second still has its default label.
    EXPECT_EQ(rows[0].row, 4);
    EXPECT_EQ(rows[1].row, 9);
    EXPECT_EQ(rows[1].label, "Bookmark");
}
