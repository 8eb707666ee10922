// Results, error positions and postfix forms of the filter compiler.
#include "filter/filter_compiler.h"

#include <gtest/gtest.h>

#include "tests/core/filter_test_support.h"

namespace {

using filter_test::Readable;

struct CompileCase {
    std::string text;
    int result;
    int position;      // expected errorPosition; -99 when the call must leave it untouched
    std::string form;  // expected compiled form ("^" for 30, "~" for 31), checked for result 0
};

TEST(FilterCompiler, ResultsPositionsAndForms)
{
    const CompileCase cases[] = {
        {"", 0, -99, ""},
        {"()", 0, -99, ""},
        {"$1 =", 0, -99, "^$1$~^="},
        {"$1 = -5", 0, -99, "^$1$~^-5~^="},
        {"-5 < $1", 7, 0, ""},
        {"(-5 < $1)", 7, 1, ""},
        {"$1 =-5", 7, 3, ""},
        {"$1 $2", 7, 3, ""},
        {"$1 = = 2", 7, 5, ""},
        {"$ = 2", 7, 1, ""},
        {"($1 = 2", 1, -99, ""},
        {"$1 = 2)", 1, -99, ""},
        {"$1 > 2 and $2 < 3 or $3 = 4", 0, -99, "^$1$~^2~^>^$2$~^3~^<^and^$3$~^4~^=^or"},
        {"not($1 = 2)", 0, -99, "^$1$~^2~^="},
        {"($1 = 2)", 0, -99, "^$1$~^2~^="},
        {"$1 = \"a].$b\"", 5, 10, ""},
        {"[f.txt].$2 in $1", 0, -99, "^[f.txt].$2~^$1$~^in"},
        {"$1 in [f.txt].$2,3", 0, -99, "^$1$~^[f.txt].$2,3~^in"},
        {"$1 in [f.txt].$\"a\"", 7, 15, ""},  // the quoted name is an operand of its own
        {"$3 > 100 and $5 = \"x\"", 0, -99, "^$3$~^100~^>^$5$~^\"x\"~^=^and"},
        {"$$_ROW % 2 = 0", 0, -99, "^$$_ROW$~^2~^%^0~^="},
        {"($$_ROW - 1) % 3 = 0", 0, -99, "^$$_ROW$~^1~^-^3~^%^0~^="},
        {"$$_HDR like Q*", 0, -99, "^$$_HDR$~^Q~^*^like"},  // an unquoted pattern: "*" is an operator
        {"$1,2 = ab", 0, -99, "^$1,2$~^ab~^="},
        {"$0 has x", 0, -99, "^$0$~^x~^has"},
        {"1 - 2 - 3", 0, -99, "^1~^2~^-^3~^-"},  // equal precedence: left to right
        {"1 + 2 * 3", 0, -99, "^1~^2~^3~^*^+"},
        {"(1 + 2) * 3", 0, -99, "^1~^2~^+^3~^*"},
        {"1 !&& ($1 = 2)", 0, -99, "^1~^$1$~^2~^=^!&&"},
        {"$1 d= \"2024-01-31\" Or $2 AND $3", 0, -99, "^$1$~^\"2024-01-31\"~^d=^$2$~^$3$~^AND^Or"},
        {"in=5", 7, 2, ""},  // an operator word used as an operand
        {"$1 = andy", 7, 5, ""},
        {"= 5", 7, 0, ""},
        {"(= 5)", 7, 1, ""},
        {"$1 = 5 #", 7, 7, ""},
        {"$1 = \"abc", 7, 5, ""},
        {"$1 = {a, b", 7, 5, ""},
        {"$1 = 5 (", 1, -99, ""},
        {"-5", 7, 0, ""},
        {"$1 = -.5 and $2", 7, 9, ""},  // -.5 is a minus without a digit after it
        {"$1 = -5 and $2", 0, -99, "^$1$~^-5~^=^$2$~^and"},
        {"1 + abc", 0, -99, "^1~^abc~^+"},
        {"$1 = ", 0, -99, "^$1$~^="},
        {"\t$1\r\n=\v5\f", 0, -99, "^$1$~^5~^="},
        {"$1 = {red, blue}", 0, -99, "^$1$~^{red, blue}~^="},
    };
    for (const auto& c : cases) {
        std::string compiled = "stale";
        int position = -99;
        const int result = CompileFilterExpression(c.text, compiled, position);
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(Readable(compiled), c.form) << c.text;
        }
    }
}

}  // namespace
