// Random filters evaluated by the prepared form, the text interface and the plain reference must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "filter/filter_compiler.h"
#include "filter/filter_evaluator.h"
#include "filter/filter_operators.h"
#include "tests/core/filter_test_support.h"
#include "tests/core/locale_guard.h"

namespace {

using filter_test::PlainEvaluate;
using filter_test::Readable;
using filter_test::Substitute;
using filter_test::ValuesForTokens;

// NaN never equals itself under ==, so two NaN results are taken as the same here; 0 and -0
// compare equal.
bool Same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Cell values that reach every branch: numbers in their odd spellings, texts, dates, list names.
const std::vector<std::string> kCellPool = {"12",
                                            "-3.5",
                                            " 7",
                                            "7 ",
                                            "1e3",
                                            "0",
                                            "0.0",
                                            "-0",
                                            "abc",
                                            "ABC",
                                            "",
                                            "\"q\"",
                                            "\"",
                                            "2024-01-31",
                                            "1/2/2024",
                                            "Jan 5, 2024",
                                            "12:30",
                                            "2024-01-31 12:00:00",
                                            "a*c",
                                            "b",
                                            "x",
                                            "inf",
                                            "nan",
                                            "1e400",
                                            "0x1A",
                                            "2147483648",
                                            "-2147483648",
                                            "-1",
                                            "0.5",
                                            "1e300",
                                            "3.000000",
                                            "12abc",
                                            "mapval-guid-cb459a8rf7e1-1",
                                            "setval-guid-d64em20m981p-1",
                                            "a b",
                                            "Zz"};

// Operands for generated expressions: numbers, bare words, quoted texts, list names that
// kValueLists or kSetLists hold (ending -1) and ones they don't (-2, -9), references $1 to $3,
// $1,2 and $$_ROW, and a braced list.
const std::vector<std::string> kLiteralPool = {"1",
                                               "0",
                                               "-1",
                                               "2",
                                               "100",
                                               "0.5",
                                               "-2.5",
                                               "1e3",
                                               "abc",
                                               "x",
                                               "b",
                                               "\"\"",
                                               "\"3\"",
                                               "\"a*\"",
                                               "\"?c\"",
                                               "\"ABC\"",
                                               "\"2024-06-15\"",
                                               "\"Jan 5, 2024\"",
                                               "\"12:30\"",
                                               "\"3.000000\"",
                                               "\"mapval-guid-cb459a8rf7e1-1\"",
                                               "\"mapval-guid-cb459a8rf7e1-2\"",
                                               "\"setval-guid-d64em20m981p-1\"",
                                               "\"setval-guid-d64em20m981p-9\"",
                                               "\"a \\\"q\\\"\"",
                                               "$1",
                                               "$2",
                                               "$3",
                                               "$1,2",
                                               "$$_ROW",
                                               "{a, b}"};

// Produces expressions, rows and raw compiled texts from one std::mt19937 seed; the engine's
// sequence is fixed by the standard, so a failing seed reproduces on any platform.
class RandomFilter {
public:
    explicit RandomFilter(uint32_t seed) : rng_(seed) {}

    std::string Expression(int depth)
    {
        // At depth 0, or one time in three, a literal ends the branch, so a depth of 3 gives at
        // most 8 literals joined by 7 operators.
        if (depth == 0 || Pick(3) == 0) {
            return kLiteralPool[Pick(kLiteralPool.size())];
        }
        // Left and right are drawn in separate statements, so the order of random draws, and with
        // it each generated text, is fixed.
        std::string left = Expression(depth - 1);
        std::string right = Expression(depth - 1);
        // Index 0 of OperatorTable is skipped; the pick covers entries 1 to kOperatorCount.
        const std::string op(OperatorTable[1 + Pick(kOperatorCount)].text);
        std::string text = left + " " + op + " " + right;
        // One text in three gets parentheses, which exercises the compiler's grouping.
        return Pick(3) == 0 ? "(" + text + ")" : text;
    }

    std::vector<std::string> Row()
    {
        std::vector<std::string> row;
        // Three cells, enough for the references $1 to $3 in the literal pool.
        row.reserve(3);
        for (int i = 0; i < 3; ++i) {
            row.push_back(kCellPool[Pick(kCellPool.size())]);
        }
        return row;
    }

    // A compiled-looking text made of random pieces, odd ones included.
    std::string Pieces()
    {
        // Each piece follows the separator 30.
        static const std::vector<std::string> pieces = {"1\x1f", "abc\x1f", "\"\"\x1f", "\x1f",
                                                        " \x1f", "5 \x1f",  "+",        "=",
                                                        "%",     "!&&",     "d<",       "xor",
                                                        "+|-",   "",        " ",        "\"2024-01-31\"\x1f",
                                                        "0\x1f", "nan\x1f", "has",      "<"};
        std::string text;
        // 0 to 7 pieces, each after a 30; a count of 0 gives the empty text.
        const size_t n = Pick(8);
        for (size_t i = 0; i < n; ++i) {
            text += '\x1e';
            text += pieces[Pick(pieces.size())];
        }
        return text;
    }

    // n must be above zero; every caller passes a pool size or a fixed count.
    size_t Pick(size_t n) { return static_cast<size_t>(rng_() % n); }

private:
    std::mt19937 rng_;
};

// One value list and one set list, named as the -1 entries of the pools, so generated filters hit
// both present and missing names.
const FilterValueLists kValueLists = {{"mapval-guid-cb459a8rf7e1-1", {"abc", "12", ""}}};
const FilterSetLists kSetLists = {{"setval-guid-d64em20m981p-1", {"b", "a*", "?c", "7"}}};

void RunRandomFilters(uint32_t seed, int filters, int rowsPerFilter)
{
    RandomFilter gen(seed);
    int compiledCount = 0;
    // Texts that don't compile are skipped, and only the ones that do are counted.
    for (int f = 0; f < filters; ++f) {
        const std::string text = gen.Expression(3);
        std::string compiled;
        int position = 0;
        if (CompileFilterExpression(text, compiled, position) != kCompileOk) {
            continue;
        }
        ++compiledCount;
        // The prepared form is built once per filter from the unsubstituted text and reused for
        // every row.
        PreparedFilter prepared(compiled);
        for (int r = 0; r < rowsPerFilter; ++r) {
            const std::vector<std::string> row = gen.Row();
            // Three rows in four see the lists; the fourth passes null, so list names must then
            // act as plain texts.
            const bool lists = gen.Pick(4) != 0;
            const FilterValueLists* valueLists = lists ? &kValueLists : nullptr;
            const FilterSetLists* setLists = lists ? &kSetLists : nullptr;
            // Row numbers 0 to 999 for $$_ROW.
            const long long rowNumber = static_cast<long long>(gen.Pick(1000));

            // The text interface and the reference read the compiled text with each reference
            // replaced by its cell.
            const std::string substituted = Substitute(compiled, row, rowNumber);
            double plain = -1;
            const int plainCode = PlainEvaluate(substituted, plain, valueLists, setLists);

            double viaText = -1;
            const int textCode = EvaluateFilterSafely(substituted, viaText, valueLists, setLists);

            // The prepared form gets one value per reference token instead.
            const std::vector<std::string> values = ValuesForTokens(prepared, row, rowNumber);
            const std::vector<std::string_view> views(values.begin(), values.end());
            double viaPrepared = -1;
            const int preparedCode = prepared.EvaluateSafely(views, viaPrepared, valueLists, setLists);

            // Codes first, then results; each failure stops the test and shows the source filter
            // and the substituted text.
            ASSERT_EQ(textCode, plainCode) << text << " => " << Readable(substituted);
            ASSERT_EQ(preparedCode, plainCode) << text << " => " << Readable(substituted);
            ASSERT_TRUE(Same(viaText, plain)) << text << " => " << Readable(substituted);
            ASSERT_TRUE(Same(viaPrepared, plain)) << text << " => " << Readable(substituted);
        }
    }
    // The generator must mostly produce texts that compile, or the comparison proves little.
    EXPECT_GT(compiledCount, filters / 2);
}

TEST(FilterDifferential, PreparedTextAndPlainAgree)
{
    // Seed 12345, 4,000 filters and 8 rows each: up to 32,000 rows compared three ways.
    RunRandomFilters(12345, 4000, 8);
}

TEST(FilterDifferential, OddCompiledTextsAgree)
{
    // These texts are not compiler output, so no prepared form is built; the text interface and
    // the reference must still agree on odd and malformed input.
    RandomFilter gen(777);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = gen.Pieces();
        double plain = -1;
        const int plainCode = PlainEvaluate(text, plain, &kValueLists, &kSetLists);
        double viaText = -1;
        const int textCode = EvaluateFilterSafely(text, viaText, &kValueLists, &kSetLists);
        ASSERT_EQ(textCode, plainCode) << Readable(text);
        ASSERT_TRUE(Same(viaText, plain)) << Readable(text);
    }
}

// The same random filters under a German process locale: "%f" and strtod would change meaning there,
// the evaluator must not. The expected results are computed by the reference before the switch.
TEST(FilterDifferential, GermanProcessLocaleGivesTheSameResults)
{
    RandomFilter gen(4242);
    // A substituted text with the reference's code and result, both computed before the locale
    // changes.
    struct Run {
        std::string substituted;
        int code;
        double result;
    };
    std::vector<Run> runs;
    for (int f = 0; f < 1500; ++f) {
        std::string compiled;
        int position = 0;
        if (CompileFilterExpression(gen.Expression(3), compiled, position) != kCompileOk) {
            continue;
        }
        // Row number 3 stands for $$_ROW in every text.
        const std::string substituted = Substitute(compiled, gen.Row(), 3);
        Run run{substituted, 0, -1};
        run.code = PlainEvaluate(substituted, run.result, &kValueLists, &kSetLists);
        runs.push_back(run);
    }
    // The guard is made only after every expected result exists, so no expected value comes from
    // the German locale.
    test_support::ProcessLocaleGuard guard;
    if (!guard.UseGerman()) {
        GTEST_SKIP() << "no German locale on this system";
    }
    // Each stored text must give the same code and result under the German locale.
    for (const Run& run : runs) {
        double result = -1;
        const int code = EvaluateFilterSafely(run.substituted, result, &kValueLists, &kSetLists);
        ASSERT_EQ(code, run.code) << Readable(run.substituted);
        ASSERT_TRUE(Same(result, run.result)) << Readable(run.substituted);
    }
    // A computed number compares as its "%f" text with a point, and "1.5" is still a number.
    std::string compiled;
    int position = 0;
    // With $1 = 1.5, $1 * 2 is 3, written "3.000000" with a point and so equal to the quoted text,
    // and 1.5 > 1.25 is true, so the result is 1.
    ASSERT_EQ(CompileFilterExpression("($1 * 2) = \"3.000000\" and $1 > 1.25", compiled, position), kCompileOk);
    double result = 0;
    EXPECT_EQ(EvaluateFilterSafely(Substitute(compiled, {"1.5"}), result, nullptr, nullptr), kFilterEvaluated);
    EXPECT_EQ(result, 1);
}

}  // namespace
