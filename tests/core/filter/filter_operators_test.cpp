// Operator lookup, operand scanning and the operator table of the filter language.
#include "filter/filter_operators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FilterOperators, LookupTable)
{
    const struct {
        const char* text;
        int index;
    } cases[] = {
        {"<= 5", 7},   {"<>i $1", 25}, {"=-5", -1},      {"and(", 36},   {"andy", 36},   {"candy", -1},
        {"or5", 40},   {"order", -1},  {"AnD", -1},      {"", -1},       {"AND", 34},    {"And 1", 35},
        {"!&&(", 37},  {"!&", -1},     {"d<>x", 33},     {"d<=", 12},    {"before", 11}, {"after ", 14},
        {"hasni", 27}, {"hasn", 19},   {"has\"x\"", 18}, {"inside", -1}, {"in{", 23},    {"ini", 31},
        {"-5", 5},     {"*", 1},       {"%2", 3},        {"=i", 24},     {"= i", 16},    {"likei", 28},
        {"begwi", 29}, {"endw", 22},   {"d=", 32},       {"Or", 39},     {"OR", 38},     {"oR", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookupOperatorToken(c.text), c.index) << c.text;
    }
}

TEST(FilterOperators, TableOrderAndPrecedences)
{
    ASSERT_EQ(OperatorTable[0].precedence, -1);
    for (int i = 1; i <= kOperatorCount; ++i) {
        // Every operator is found by its own text, at its own index.
        EXPECT_EQ(LookupOperatorToken(OperatorTable[i].text), i) << OperatorTable[i].text;
    }
    EXPECT_EQ(OperatorTable[kOpDateEqual].precedence, 15);
    EXPECT_EQ(OperatorTable[kOpDateNotEqual].precedence, 15);
    EXPECT_EQ(OperatorTable[kOpDateBefore].precedence, 16);
    EXPECT_EQ(OperatorTable[kOpAfter].precedence, 16);
    EXPECT_EQ(OperatorTable[kOpEqual].precedence, 15);
    EXPECT_EQ(OperatorTable[kOpLess].precedence, 16);
    EXPECT_EQ(OperatorTable[kOpNotBoth].precedence, 10);
    EXPECT_EQ(OperatorTable[kOpOr].precedence, 9);
    EXPECT_EQ(OperatorTable[kOpMultiply].precedence, 19);
    EXPECT_EQ(OperatorTable[kOpSubtract].precedence, 18);
    for (const char c : std::string("*/%+-ANDandORor=id<>hasnlikebegwendwinbeforeafter!&&")) {
        EXPECT_TRUE(IsOperatorCharacter(c)) << c;
    }
    for (const char c : std::string("cyBxz$\"{[,.0_ ()")) {
        EXPECT_FALSE(IsOperatorCharacter(c)) << c;
    }
}

TEST(FilterOperators, Classes)
{
    EXPECT_TRUE(OperatorInClass("in", TextOperators));
    EXPECT_TRUE(OperatorInClass("=i", TextOperators));
    EXPECT_FALSE(OperatorInClass("=", TextOperators));
    EXPECT_FALSE(OperatorInClass("i", TextOperators));  // only whole names between bars
    EXPECT_TRUE(OperatorInClass("ini", CaseInsensitiveOperators));
    EXPECT_FALSE(OperatorInClass("in", CaseInsensitiveOperators));
    EXPECT_TRUE(OperatorInClass("before", DateOperators));
    EXPECT_TRUE(OperatorInClass("d<>", DateOperators));
    EXPECT_FALSE(OperatorInClass("<", DateOperators));
    EXPECT_TRUE(OperatorInClass("%", ArithmeticOperators));
    EXPECT_FALSE(OperatorInClass("!&&", ArithmeticOperators));
    EXPECT_FALSE(OperatorInClass("", ArithmeticOperators));
    // A text holding bars is in a class when "|text|" occurs in it.
    EXPECT_TRUE(OperatorInClass("+|-", ArithmeticOperators));
}

TEST(FilterOperators, ScanOperandTable)
{
    const struct {
        std::string text;
        int length;
    } cases[] = {
        {"$12 = 4", 3},
        {"{a, b} x", 6},
        {"{a, b", 0},
        {"[f.txt].$3,4 x", 12},
        {"$$_ROW % 2", 6},
        {"$$_HDR like Q*", 6},
        {"-4.5e", 5},
        {"1,2,3", 5},
        {"=", 0},
        {"", 0},
        {"abc", 3},
        {"ab_c", 2},                    // "_" is no operand character outside "$$_"
        {"$1$$_ROW", 4},                // "$$_" joins only at the start of the text
        {"\"a \\\"b\\\" c\" = 1", 11},  // escaped quotes stay inside
        {"\"abc", 0},                   // never closed
        {"\"\"", 2},
        {"ab\"cd\" x", 6},  // a quote ends the operand wherever it stands
        {"[f.txt x", 2},    // no "].$": two characters and the digits and commas after them
        {"[1,2", 4},
        {"[", 1},  // never past the end of the text
        {"\"a\\\"", 0},
        {"x{y} z", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanOperandToken(c.text), c.length) << c.text;
    }
}

}  // namespace
