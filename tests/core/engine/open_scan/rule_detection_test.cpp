// Parsing-rule detection: the fit test's thresholds, outright winners and candidates, and the first block
// read once for every quote character of the rule list.
#include "engine/open_scan/rule_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/core/open_test_support.h"

namespace {

using testutil::OpenFixture;

// The expected peaks are about three quarters of the rows up to 20 rows, then about 80%, 85%, 90%
// and 95% above 20, 50, 100 and 200 rows. Each threshold is tested on both sides: 20 rows need 15
// but 21 need 17, and 200 need 180 but 201 need 191.
TEST(RuleFit, RequiredPeakByThreshold)
{
    const std::pair<int32_t, int32_t> cases[] = {{2, 2},   {3, 2},    {4, 3},    {20, 15},   {21, 17},   {50, 40},
                                                 {51, 43}, {100, 85}, {101, 91}, {200, 180}, {201, 191}, {5000, 4750}};
    for (const auto& [rows, peak] : cases) {
        EXPECT_EQ(RequiredPeak(rows), peak) << rows;
    }
}

TEST(RuleFit, ValueStats)
{
    ValueStats s;
    EXPECT_TRUE(std::isnan(s.Spread()));
    // The five values have mean 3.8 and squared deviations summing to 2.8. The expected spread
    // sqrt(0.7) is 2.8 divided by n − 1 = 4. Both 3 and 4 occur twice, so the peak is 2.
    for (int v : {4, 3, 4, 5, 3}) {
        s.Add(v);
    }
    EXPECT_EQ(s.minimum, 3);
    EXPECT_EQ(s.maximum, 5);
    EXPECT_EQ(s.Peak(), 2);
    EXPECT_EQ(s.ModalValue(), 3) << "the smallest value with the peak";
    EXPECT_NEAR(s.Spread(), std::sqrt(0.7), 1e-12);
    EXPECT_FALSE(s.SpreadIsZero());
    // Two equal large values must still report a zero spread.
    ValueStats same;
    same.Add(2000000);
    same.Add(2000000);
    EXPECT_TRUE(same.SpreadIsZero());
}

TEST(RuleFit, SampleThresholdsAndFixedWidths)
{
    const CParsingRule comma("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,");
    // Builds `total` rows. The first fiveColumnRows of them split into five columns on the comma
    // and the rest into two, so the peak is fiveColumnRows in every case below.
    auto sample = [](int fiveColumnRows, int total) {
        std::string s;
        for (int i = 0; i < total; ++i) {
            s += i < fiveColumnRows ? "a,b,c,d,e\n" : "a,b\n";
        }
        return s;
    };
    ValueStats stats;
    // Each pair sits on a RequiredPeak threshold. Out of 20 rows, 15 five-column rows meet its 15
    // and 14 fall short; out of 21 rows, 17 pass and 16 fail.
    std::string s = sample(15, 20);
    EXPECT_TRUE(RuleFitsSample(s.data(), s.size(), 20, comma, stats));
    s = sample(14, 20);
    EXPECT_FALSE(RuleFitsSample(s.data(), s.size(), 20, comma, stats));
    s = sample(17, 21);
    EXPECT_TRUE(RuleFitsSample(s.data(), s.size(), 21, comma, stats));
    s = sample(16, 21);
    EXPECT_FALSE(RuleFitsSample(s.data(), s.size(), 21, comma, stats));
    s = "a\nb\nc\n";
    EXPECT_FALSE(RuleFitsSample(s.data(), s.size(), 3, comma, stats)) << "rows of one column add nothing";

    // Ten rows of exactly 20 characters fit the widths 5,15 and leave 20 as the modal value in
    // stats. The same rows one character longer do not fit.
    const CParsingRule fixed("1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:5,15");
    std::string twenty;
    std::string twentyOne;
    for (int i = 0; i < 10; ++i) {
        twenty += std::string(20, 'x') + "\n";
        twentyOne += std::string(21, 'x') + "\n";
    }
    EXPECT_TRUE(RuleFitsSample(twenty.data(), twenty.size(), 10, fixed, stats));
    EXPECT_EQ(stats.ModalValue(), 20);
    EXPECT_FALSE(RuleFitsSample(twentyOne.data(), twentyOne.size(), 10, fixed, stats));
}

// Each Detect call builds a fresh document and writes the bytes to a file of the given name; the
// rule masks are matched against that name. It then opens the file and returns DetectParsingRule's
// result. The document stays in `doc` so a test can look at its read buffer afterwards.
class DetectionTest : public OpenFixture {
protected:
    int Detect(const std::string& bytes, CParsingRule& rule, bool& uniform, int32_t& columns,
               const std::string& name = "data.csv")
    {
        doc = std::make_unique<CVantrelDoc>(&shell);
        const std::string path = Make(bytes, name);
        doc->SetPathName(path);
        EXPECT_TRUE(doc->mainFile.Open(path));
        return DetectParsingRule(*doc, rule, uniform, columns);
    }

    std::unique_ptr<CVantrelDoc> doc;
};

TEST_F(DetectionTest, DefaultRuleList)
{
    CParsingRule rule;
    bool uniform = false;
    int32_t columns = 0;

    std::string same;
    for (int i = 0; i < 30; ++i) {
        same += "a,b,c\n";
    }
    // Thirty identical three-column rows: the tests expect 2 from a delimited detection, the first
    // default rule, a uniform column count and 3 columns.
    EXPECT_EQ(Detect(same, rule, uniform, columns), 2);
    EXPECT_EQ(rule.ToRuleString(), kDefaultRuleStrings[0]) << "the comma rule wins at once";
    EXPECT_TRUE(uniform);
    EXPECT_EQ(columns, 3);

    std::string varying;
    for (int i = 0; i < 30; ++i) {
        // Every fifth row has four tab-separated columns, so 6 of 30 rows have four against 24
        // with three. The result is therefore not uniform, and columns reports the widest row, 4.
        varying += i % 5 == 0 ? "a\tb\tc\td\n" : "a\tb\tc\n";
    }
    EXPECT_EQ(Detect(varying, rule, uniform, columns), 2);
    EXPECT_EQ(rule.delimiter, "<tab>");
    EXPECT_EQ(rule.qualifier, kNoQualifier) << "the earlier of two equal candidates";
    EXPECT_FALSE(uniform);
    EXPECT_EQ(columns, 4);

    // A single row yields 1, with the not-delimited rule and one column.
    EXPECT_EQ(Detect("just one row\n", rule, uniform, columns), 1);
    EXPECT_EQ(rule.type, kRuleNotDelimited);
    EXPECT_EQ(columns, 1);
}

TEST_F(DetectionTest, QuotedFileWinsWithTheQualifierAndTheFirstBlockIsReadOnce)
{
    CParsingRule rule;
    bool uniform = false;
    int32_t columns = 0;
    EXPECT_EQ(Detect(testutil::QuotedCsv(40), rule, uniform, columns), 2);
    EXPECT_EQ(rule.ToRuleString(), kDefaultRuleStrings[1]);
    EXPECT_TRUE(uniform);
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(doc->mainReadBuffer.quoteChar, 0) << "read for the first rule, recounted for the quoted one";
}

TEST_F(DetectionTest, DisabledRulesAndMasksAreNeverTried)
{
    // The comma rule marked 0 is skipped, the second comma rule applies only to *.txt and the
    // semicolon rule only to *.csv. Each row "a,b;c" splits into 2 columns on the semicolon, so
    // data.csv gets the semicolon rule and data.txt the comma one.
    shell.settings.VantrelRules = {"0:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,",
                                   "1:Character delimited:TCDA1=N,TXTQL={none}:*.txt 0t,0b:,",
                                   "1:Character delimited:TCDA1=N,TXTQL={none}:*.csv 0t,0b:;"};
    std::string bytes;
    for (int i = 0; i < 30; ++i) {
        bytes += "a,b;c\n";
    }
    CParsingRule rule;
    bool uniform = false;
    int32_t columns = 0;
    EXPECT_EQ(Detect(bytes, rule, uniform, columns), 2);
    EXPECT_EQ(rule.delimiter, ";");
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(Detect(bytes, rule, uniform, columns, "data.txt"), 2);
    EXPECT_EQ(rule.delimiter, ",");
}

TEST_F(DetectionTest, ConsecutiveSeparatorsWinOnlyWhenTheSampleHasThem)
{
    shell.settings.VantrelRules = {"1:Character delimited:TCDA1=Y,TXTQL={none}:* 0t,0b:<space>",
                                   "1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,"};
    std::string bytes;
    for (int i = 0; i < 30; ++i) {
        // Each row splits into 2 columns on the comma and 3 on the space.
        bytes += "a b,c d\n";
    }
    CParsingRule rule;
    bool uniform = false;
    int32_t columns = 0;
    EXPECT_EQ(Detect(bytes, rule, uniform, columns), 2);
    EXPECT_EQ(rule.delimiter, ",") << "the space rule is only a candidate; the comma rule wins outright";
}

}  // namespace
