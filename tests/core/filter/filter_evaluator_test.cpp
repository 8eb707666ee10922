// The evaluator's text, number, date, list and error rules, checked on the text interface, the prepared
// form and the plain reference together.
#include "filter/filter_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "filter/filter_compiler.h"
#include "tests/core/filter_test_support.h"

namespace {

using filter_test::PlainEvaluate;
using filter_test::Substitute;
using filter_test::ValuesForTokens;

// A value no case expects; a result still equal to it shows the evaluator didn't write one.
constexpr double kUnset = -12345.0;

// NaN results count as equal, since NaN == NaN is false.
bool Same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

struct Outcome {
    int code;
    double result;
};

// Compiles `filter`, puts the values in for $1, $2, ... and evaluates it three ways, which must agree.
Outcome EvaluateAllWays(const std::string& filter, const std::vector<std::string>& values,
                        const FilterValueLists* valueLists = nullptr, const FilterSetLists* setLists = nullptr)
{
    // Every filter here must compile; a failure is recorded and the case goes on.
    std::string compiled;
    int position = -1;
    EXPECT_EQ(CompileFilterExpression(filter, compiled, position), 0) << filter;
    // The text interface and the reference read the compiled text with $1, $2, ... replaced by the
    // values.
    const std::string text = Substitute(compiled, values);

    double textResult = kUnset;
    const int textCode = EvaluateFilterSafely(text, textResult, valueLists, setLists);

    double plainResult = kUnset;
    const int plainCode = PlainEvaluate(text, plainResult, valueLists, setLists);

    // The prepared form is built from the unreplaced text and gets the values through its
    // reference tokens.
    PreparedFilter prepared(compiled);
    const std::vector<std::string> tokenValues = ValuesForTokens(prepared, values);
    const std::vector<std::string_view> views(tokenValues.begin(), tokenValues.end());
    double preparedResult = kUnset;
    const int preparedCode = prepared.EvaluateSafely(views, preparedResult, valueLists, setLists);

    // All three codes and results must match; only the text interface's outcome is returned to the
    // table.
    EXPECT_EQ(textCode, plainCode) << filter;
    EXPECT_EQ(textCode, preparedCode) << filter;
    EXPECT_TRUE(Same(textResult, plainResult)) << filter << ": " << textResult << " vs " << plainResult;
    EXPECT_TRUE(Same(textResult, preparedResult)) << filter << ": " << textResult << " vs " << preparedResult;
    return {textCode, textResult};
}

struct EvalCase {
    std::string filter;
    std::vector<std::string> values;
    int code;
    double result;  // checked for codes 0 and 7
};

// Runs each case through EvaluateAllWays, so every row is also checked for agreement of the three
// evaluations before its expected code.
void RunTable(const std::vector<EvalCase>& cases, const FilterValueLists* valueLists = nullptr,
              const FilterSetLists* setLists = nullptr)
{
    for (const EvalCase& c : cases) {
        // The label lists the filter and its values separated by " | ", so a failing row names its
        // inputs.
        std::string label = c.filter;
        for (const std::string& v : c.values) {
            label += " | " + v;
        }
        const Outcome o = EvaluateAllWays(c.filter, c.values, valueLists, setLists);
        EXPECT_EQ(o.code, c.code) << label;
        // Results under other codes are not checked.
        if (c.code == kFilterEvaluated || c.code == kFilterFailed) {
            EXPECT_TRUE(Same(o.result, c.result)) << label << ": got " << o.result;
        }
    }
}

// Quiet NaN for rows whose result is NaN; Same makes it comparable.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FilterEvaluator, NumbersAndTexts)
{
    // Worked rows: 7.9 % 2 truncates 7.9 to 7 and gives 1; 0.5 truncates to 0, so % 0.5 divides by
    // zero; -7 % 2 is -1; $1 + 1 with 2 is the text 3.000000, unequal to "3" but equal to
    // "3.000000"; -0.75 * 2 prints as -1.500000, which begins with -1.500.
    RunTable({
        {"$1 =", {"5"}, kFilterTooFewOperands, 0},
        {"$1 = 5", {"5"}, kFilterEvaluated, 1},
        {"$1 = 5", {"5.0"}, kFilterEvaluated, 1},
        {"$1 = 0", {""}, kFilterEvaluated, 0},  // the empty text against the text 0
        {"$1 + 1", {""}, kFilterNotNumberOrDate, 0},
        {"$1 + 0", {"12"}, kFilterEvaluated, 12},
        {"$1 + 0", {" 12"}, kFilterEvaluated, 12},       // leading blanks belong to a number
        {"$1 + 0", {"12 "}, kFilterNotNumberOrDate, 0},  // trailing ones do not
        {"$1 + 0", {"12abc"}, kFilterNotNumberOrDate, 0},
        {"$1 = 12", {"12 "}, kFilterEvaluated, 0},  // compared as texts
        {"$1 % $2", {"10", "4"}, kFilterEvaluated, 2},
        {"$1 / $2", {"10", "4"}, kFilterEvaluated, 2.5},
        {"$1 % 2", {"7.9"}, kFilterEvaluated, 1},
        {"$1 % 0.5", {"7"}, kFilterDivisionByZero, 0},
        {"$1 % 0", {"7"}, kFilterDivisionByZero, 0},
        {"$1 / 0", {"7"}, kFilterDivisionByZero, 0},
        {"$1 / $2", {"7", "-0"}, kFilterDivisionByZero, 0},
        {"$1 % $2", {"-7", "2"}, kFilterEvaluated, -1},  // the sign of the left side
        {"$1 % $2", {"7", "-2"}, kFilterEvaluated, 1},
        {"$1 and $2", {"abc", "1"}, kFilterNotApplicable, 0},
        {"$1 and $2", {"2", "0.5"}, kFilterEvaluated, 1},
        {"$1 !&& $2", {"2", "0.5"}, kFilterEvaluated, 1},  // 0.5 truncates to 0
        {"$1 !&& $2", {"2", "-1.5"}, kFilterEvaluated, 0},
        {"1 !&& ($1 = 2)", {"2"}, kFilterEvaluated, 0},
        {"1 !&& ($1 = 2)", {"3"}, kFilterEvaluated, 1},
        {"$1 or $2", {"0", "0"}, kFilterEvaluated, 0},
        {"$1 OR $2", {"0", "-3"}, kFilterEvaluated, 1},
        {"$1 And $2 AND 1", {"1", "1"}, kFilterEvaluated, 1},
        {"($1 + 1) = \"3\"", {"2"}, kFilterEvaluated, 0},  // 3.000000 against the text 3
        {"($1 + 1) = 3", {"2"}, kFilterEvaluated, 1},
        {"($1 + 1) = \"3.000000\"", {"2"}, kFilterEvaluated, 1},
        {"($1 * 2) begw \"-1.500\"", {"-0.75"}, kFilterEvaluated, 1},
        {"$1 * 2 - 1", {"3"}, kFilterEvaluated, 5},
        {"$1 - 2 - 3", {"10"}, kFilterEvaluated, 5},
        {"$1 = $2", {"1e3", "1000"}, kFilterEvaluated, 1},
        {"$1 = $2", {"0x10", "16"}, kFilterEvaluated, 1},
        {"$1 <> $2", {"nan", "nan"}, kFilterEvaluated, 1},
        {"$1 = $2", {"nan", "nan"}, kFilterEvaluated, 0},
        {"$1 < $2", {"nan", "1"}, kFilterEvaluated, 0},
        {"$1 >= $2", {"1", "nan"}, kFilterEvaluated, 0},
        {"$1 and 1", {"nan"}, kFilterEvaluated, 1},
        {"$1 + 1", {"inf"}, kFilterEvaluated, std::numeric_limits<double>::infinity()},
        {"$1 - $1", {"inf"}, kFilterEvaluated, kNaN},
        {"$1 * 10", {"1e308"}, kFilterEvaluated, std::numeric_limits<double>::infinity()},
        {"$1 + 0 = $1", {"1e400"}, kFilterEvaluated, 1},  // read as infinity, like strtod
        {"$1", {"42"}, kFilterEvaluated, 42},
        {"$1", {"12abc"}, kFilterEvaluated, 12},  // a text's number is what could be read of it
        {"$1", {"\"7\""}, kFilterEvaluated, 0},   // a quoted text reads as 0
        {"$$_ROW % 2 = 1", {}, kFilterEvaluated, 1},
    });
}

TEST(FilterEvaluator, RemainderAndNotBothStayInRange)
{
    // Operands are truncated and must fit a signed 64-bit integer: 9223372036854775808, 1e300, inf
    // and nan give kFilterNotNumberOrDate, while -2147483648 % -1 and -9223372036854774784 % -1
    // give 0 and 4294967297 % 2 gives 1; -0.9 truncates to 0, a division by zero. The !&& rows
    // show out-of-range and NaN operands give a result without an error.
    RunTable({
        // Once computed in 32 bits: the first traps, the others were undefined.
        {"$1 % $2", {"-2147483648", "-1"}, kFilterEvaluated, 0},
        {"$1 % $2", {"-9223372036854774784", "-1"}, kFilterEvaluated, 0},
        {"$1 % $2", {"4294967297", "2"}, kFilterEvaluated, 1},
        {"$1 % $2", {"9007199254740993", "10"}, kFilterEvaluated, 2},  // read as 9007199254740992
        {"$1 % $2", {"1e300", "7"}, kFilterNotNumberOrDate, 0},
        {"$1 % $2", {"7", "1e300"}, kFilterNotNumberOrDate, 0},
        {"$1 % $2", {"9223372036854775808", "3"}, kFilterNotNumberOrDate, 0},
        {"$1 % $2", {"inf", "3"}, kFilterNotNumberOrDate, 0},
        {"$1 % $2", {"nan", "3"}, kFilterNotNumberOrDate, 0},
        {"$1 % $2", {"5", "nan"}, kFilterNotNumberOrDate, 0},
        {"$1 % $2", {"5", "-0.9"}, kFilterDivisionByZero, 0},
        {"$1 !&& $2", {"1e300", "1"}, kFilterEvaluated, 0},
        {"$1 !&& $2", {"-1e300", "0.99"}, kFilterEvaluated, 1},
        {"$1 !&& $2", {"inf", "-2"}, kFilterEvaluated, 0},
        {"$1 !&& $2", {"nan", "1"}, kFilterEvaluated, 0},
    });
}

TEST(FilterEvaluator, TextOperators)
{
    // Worked rows: "B" < "a" since byte 66 comes before 97; "9a" and 10 aren't both numbers, so
    // "9a" follows "10" as text; $1 like 1* compiles as $1 1 * like, leaving like one operand;
    // begw and endw accept ? and * in their patterns.
    RunTable({
        {"$1 =i $2", {"ABC", "abc"}, kFilterEvaluated, 1},
        {"$1 = $2", {"ABC", "abc"}, kFilterEvaluated, 0},
        {"$1 <>i $2", {"ABC", "abd"}, kFilterEvaluated, 1},
        {"$1 < $2", {"B", "a"}, kFilterEvaluated, 1},  // byte order, upper case first
        {"$1 < $2", {"a", "ab"}, kFilterEvaluated, 1},
        {"$1 > $2", {"\xc3\xa9", "z"}, kFilterEvaluated, 1},  // bytes compare unsigned
        {"$1 <= $2", {"x", "x"}, kFilterEvaluated, 1},
        {"$1 >= $2", {"abc", "abd"}, kFilterEvaluated, 0},
        {"$1 < 10", {"9", ""}, kFilterEvaluated, 1},  // numbers when both are numbers
        {"$1 < 10", {"9a"}, kFilterEvaluated, 0},     // else texts: "9a" after "10"
        {"$1 has \"\"", {"abc"}, kFilterEvaluated, 1},
        {"$1 has $2", {"abc", "bc"}, kFilterEvaluated, 1},
        {"$1 hasi $2", {"ABC", "bC"}, kFilterEvaluated, 1},
        {"$1 hasn $2", {"abc", "x"}, kFilterEvaluated, 1},
        {"$1 hasni $2", {"abc", "B"}, kFilterEvaluated, 0},
        {"$1 in $2", {"b", "abc"}, kFilterEvaluated, 1},
        {"$1 ini $2", {"B", "abc"}, kFilterEvaluated, 1},
        {"$1 in $2", {"", "abc"}, kFilterEvaluated, 1},
        {"$1 like $2", {"abc", "a*c"}, kFilterEvaluated, 1},
        {"$1 like $2", {"abc", "a?"}, kFilterEvaluated, 0},
        {"$1 like $2", {"abc", "A*"}, kFilterEvaluated, 0},
        {"$1 likei $2", {"abc", "A*"}, kFilterEvaluated, 1},
        {"$1 begw $2", {"a*x", "a*"}, kFilterEvaluated, 1},
        {"$1 begw $2", {"abc", "ab"}, kFilterEvaluated, 1},
        {"$1 begw $2", {"abc", "a?c"}, kFilterEvaluated, 1},
        {"$1 begw $2", {"abc", "b"}, kFilterEvaluated, 0},
        {"$1 begwi $2", {"ABC", "ab"}, kFilterEvaluated, 1},
        {"$1 endw $2", {"abc", "bc"}, kFilterEvaluated, 1},
        {"$1 endw $2", {"abc", "?c"}, kFilterEvaluated, 1},
        {"$1 endw $2", {"abc", "ab"}, kFilterEvaluated, 0},
        {"$1 endwi $2", {"ABC", "bc"}, kFilterEvaluated, 1},
        {"$1 has 5", {"a5"}, kFilterEvaluated, 1},         // text operators take numbers as texts
        {"$1 like 1*", {"15"}, kFilterTooFewOperands, 0},  // unquoted "*" multiplies: $1 1 * like
        {"$1 + $2", {"a", "1"}, kFilterNotNumberOrDate, 0},
        {"$1 * $2", {"2", ""}, kFilterNotNumberOrDate, 0},
        {"$1 = \"a \\\"b\\\"\"", {"a \\\"b\\\""}, kFilterEvaluated, 1},  // backslashes stay in the text
    });
}

TEST(FilterEvaluator, Dates)
{
    // A fraction of .4 after 12:00:00 still equals 12:00:00 and .6 does not; an empty or non-date
    // side on either end gives kFilterNotNumberOrDate; a time alone compares with the same time
    // written with seconds.
    RunTable({
        {"$1 d= $2", {"2024-01-31 12:00:00", "Jan 31, 2024 12:00 PM"}, kFilterEvaluated, 1},
        {"$1 d= $2", {"2024-01-31 12:00:00", "2024-01-31 12:00:00.4"}, kFilterEvaluated, 1},
        {"$1 d= $2", {"2024-01-31 12:00:00", "2024-01-31 12:00:00.6"}, kFilterEvaluated, 0},
        {"$1 d<> $2", {"2024-01-31", "2024-02-01"}, kFilterEvaluated, 1},
        {"$1 d< $2", {"2024-01-31", "2024-02-01"}, kFilterEvaluated, 1},
        {"$1 before $2", {"2024-02-01", "2024-01-31"}, kFilterEvaluated, 0},
        {"$1 d> $2", {"2024-02-01", "2024-01-31 23:59"}, kFilterEvaluated, 1},
        {"$1 after $2", {"1999-12-31", "2000-01-01"}, kFilterEvaluated, 0},
        {"$1 d<= $2", {"2024-01-31 08:00", "January 31 2024 8:00 AM"}, kFilterEvaluated, 1},
        {"$1 d>= $2", {"2024-01-31 08:00", "2024-01-31 08:00:01"}, kFilterEvaluated, 0},
        {"$1 d>= $2", {"2024-01-31 08:00:02", "2024-01-31 08:00:01"}, kFilterEvaluated, 1},
        {"$1 d< $2", {"abc", "2024-01-01"}, kFilterNotNumberOrDate, 0},
        {"$1 d< $2", {"2024-01-01", "abc"}, kFilterNotNumberOrDate, 0},
        {"$1 d= $2", {"", "2024-01-01"}, kFilterNotNumberOrDate, 0},
        {"$1 d< \"2024-06-15\" and $2 > 3", {"2024-06-14", "4"}, kFilterEvaluated, 1},
        {"$1 d= $2", {"14:30", "14:30:00"}, kFilterEvaluated, 1},
    });
}

// The date operators read a cell of the plain ISO shape without the general parser: every form a date
// cell may take, near that shape or not, compares as the general parser reads it (the reference
// evaluation), against a constant and against another cell.
TEST(FilterEvaluator, DateFormsReadAsTheGeneralParserReadsThem)
{
    // Forms on the ISO shape, one step from it (other separators, one-digit parts, blanks, times,
    // out-of-range days and months, five-digit or signed years) and far from it.
    const char* const kForms[] = {
        "2001-06-15",
        "2001/06/15",
        "2001.06.15",
        "2001-06-14",
        "2001-06-16",
        "2001-6-15",
        "2001-06-5",
        "2001-06/15",
        "2001/06-15",
        " 2001-06-15",
        "2001-06-15 ",
        "2001-06-15 00:00",
        "2001-06-15T00:00:01",
        "2001-06-15 12:00 AM",
        "2000-02-29",
        "2001-02-29",
        "1900-02-29",
        "2001-13-01",
        "2001-00-10",
        "2001-06-00",
        "2001-06-31",
        "0099-12-31",
        "0100-01-01",
        "9999-12-31",
        "20010-06-15",
        "+001-06-15",
        "-2001-06-15",
        "2001-06-1x",
        "2001-0a-15",
        "2001 06 15",
        "2001_06_15",
        "15.06.2001",
        "06/15/2001",
        "6/15/01",
        "Jun 15, 2001",
        "15 June 2001",
        "2001-06-15Z",
        "2001-06-15\t",
        "01-06-15",
        "",
        "12:30",
        "abc",
        "2001-06-15 25:00",
    };
    // No expected values: each form, under each of the 8 operators, need only give the same code
    // and result in all three evaluations.
    for (const char* op : {"d>=", "d<", "d=", "d<>", "before", "after", "d<=", "d>"}) {
        for (const char* form : kForms) {
            // The form against a constant.
            const std::string constant = std::string("$1 ") + op + " 2001-06-15";
            EvaluateAllWays(constant, {form});
            // The form as the left cell against another cell.
            EvaluateAllWays(std::string("$1 ") + op + " $2", {form, "2001-06-15 00:00:00"});
            // The form as the right cell, against the slash form on the left.
            EvaluateAllWays(std::string("$2 ") + op + " $1", {form, "2001/06/15"});
        }
    }
}

TEST(FilterEvaluator, ValueListsAndSets)
{
    // The -2 list holds only lower case, so the =i and ini rows below show case is ignored against
    // it.
    const FilterValueLists valueLists = {
        {"mapval-guid-cb459a8rf7e1-1", {"abc", "x"}},
        {"mapval-guid-cb459a8rf7e1-2", {"abc"}},  // lower case, for the i forms
    };
    // The -1 set mixes a plain text and a ? pattern; -2 holds ab for begw.
    const FilterSetLists setLists = {
        {"setval-guid-d64em20m981p-1", {"b", "x?z"}},
        {"setval-guid-d64em20m981p-2", {"ab"}},
    };
    // Against a value list name, = and in test membership and <> its absence; against a missing
    // list both <> and in give 0, while hasn on a missing set gives 1. like matches the set's x?z
    // with xyz but not xyzz, and endw finds b at the end of ab.
    RunTable(
        {
            {"$1 = \"mapval-guid-cb459a8rf7e1-1\"", {"abc"}, kFilterEvaluated, 1},
            {"$1 = \"mapval-guid-cb459a8rf7e1-1\"", {"ab"}, kFilterEvaluated, 0},
            {"$1 in \"mapval-guid-cb459a8rf7e1-1\"", {"x"}, kFilterEvaluated, 1},
            {"$1 <> \"mapval-guid-cb459a8rf7e1-1\"", {"zzz"}, kFilterEvaluated, 1},
            {"$1 <> \"mapval-guid-cb459a8rf7e1-1\"", {"abc"}, kFilterEvaluated, 0},
            {"$1 <> \"mapval-guid-cb459a8rf7e1-9\"", {"zzz"}, kFilterEvaluated, 0},  // missing list
            {"$1 in \"mapval-guid-cb459a8rf7e1-9\"", {"abc"}, kFilterEvaluated, 0},
            {"$1 =i \"mapval-guid-cb459a8rf7e1-2\"", {"ABC"}, kFilterEvaluated, 1},
            {"$1 ini \"mapval-guid-cb459a8rf7e1-2\"", {"aBc"}, kFilterEvaluated, 1},
            {"$1 = \"mapval-guid-cb459a8rf7e1-1\"", {"5"}, kFilterEvaluated, 0},
            {"$1 has \"setval-guid-d64em20m981p-1\"", {"abc"}, kFilterEvaluated, 1},
            {"$1 has \"setval-guid-d64em20m981p-1\"", {"acd"}, kFilterEvaluated, 0},
            {"$1 hasn \"setval-guid-d64em20m981p-1\"", {"abc"}, kFilterEvaluated, 0},
            {"$1 hasn \"setval-guid-d64em20m981p-9\"", {"abc"}, kFilterEvaluated, 1},  // missing list
            {"$1 has \"setval-guid-d64em20m981p-9\"", {"abc"}, kFilterEvaluated, 0},
            {"$1 like \"setval-guid-d64em20m981p-1\"", {"xyz"}, kFilterEvaluated, 1},
            {"$1 like \"setval-guid-d64em20m981p-1\"", {"xyzz"}, kFilterEvaluated, 0},
            {"$1 begw \"setval-guid-d64em20m981p-2\"", {"abc"}, kFilterEvaluated, 1},
            {"$1 endw \"setval-guid-d64em20m981p-1\"", {"ab"}, kFilterEvaluated, 1},
            {"$1 begwi \"setval-guid-d64em20m981p-2\"", {"ABC"}, kFilterEvaluated, 1},
            {"$1 hasi \"setval-guid-d64em20m981p-1\"", {"ABC"}, kFilterEvaluated, 1},
            // A value list name after a set operator is a plain text, and the other way round.
            {"$1 has \"mapval-guid-cb459a8rf7e1-1\"", {"abc"}, kFilterEvaluated, 0},
            {"$1 = \"setval-guid-d64em20m981p-1\"", {"b"}, kFilterEvaluated, 0},
        },
        &valueLists, &setLists);

    // Without the containers the names are plain texts.
    RunTable({
        {"$1 = \"mapval-guid-cb459a8rf7e1-1\"", {"mapval-guid-cb459a8rf7e1-1"}, kFilterEvaluated, 1},
        {"$1 has \"setval-guid-d64em20m981p-1\"", {"xsetval-guid-d64em20m981p-1"}, kFilterEvaluated, 1},
        {"$1 hasn \"setval-guid-d64em20m981p-1\"", {"b"}, kFilterEvaluated, 1},
    });
}

TEST(FilterEvaluator, CompiledFormsDirectly)
{
    // Compiled texts given straight to the text interface and the reference; no prepared form is
    // built.
    const struct {
        std::string expression;
        int code;
        double result;
    } cases[] = {
        {"", kFilterTooFewOperands, kUnset},
        {"   ", kFilterTooFewOperands, kUnset},
        {"\x1e \x1e\t", kFilterTooFewOperands, kUnset},
        {"\x1e"
         "5\x1f",
         kFilterEvaluated, 5},
        {"\x1e"
         "1\x1f\x1e"
         "2\x1f",
         kFilterFailed, 2},  // a value left over; the top one is written
        {"\x1e"
         "1\x1f\x1e"
         "2\x1f\x1e"
         "3\x1f\x1e+",
         kFilterFailed, 5},
        {"\x1e"
         "1\x1f\x1e+",
         kFilterTooFewOperands, kUnset},
        {"\x1e+", kFilterTooFewOperands, kUnset},
        {"\x1e"
         "1\x1f\x1e"
         "2\x1f\x1exor",
         kFilterNotApplicable, kUnset},  // no such operator
        {"\x1e"
         "1\x1f\x1e"
         "2\x1f\x1e+|-",
         kFilterNotApplicable, kUnset},
        {"\x1e"
         "a\x1f\x1e"
         "2\x1f\x1e+|-",
         kFilterNotNumberOrDate, kUnset},  // "|+|-|" is in the class text
        {"\x1e\x1f\x1e"
         "1\x1f\x1e=",
         kFilterTooFewOperands, kUnset},      // a lone 31 is an operator piece
        {"\x1e\"\x1f", kFilterEvaluated, 0},  // a lone quote is a text
        {"\x1e\"\"\x1f\x1e\"\"\x1f\x1e=", kFilterEvaluated, 1},
        {"\x1e"
         "5 \x1f\x1e"
         "5\x1f\x1e=",
         kFilterEvaluated, 0},
        {"\x1e$3$\x1f\x1e"
         "a\x1f\x1ehas",
         kFilterEvaluated, 0},  // an unreplaced reference is a text
    };
    // Both paths must give the listed code and leave the listed result, with kUnset marking a
    // result that stays unwritten; with 1, 2 and 3 then +, 1 is left under the sum 5, so the code
    // is kFilterFailed and 5 is written.
    for (const auto& c : cases) {
        double result = kUnset;
        const int code = EvaluateFilterSafely(c.expression, result, nullptr, nullptr);
        double plain = kUnset;
        const int plainCode = PlainEvaluate(c.expression, plain, nullptr, nullptr);
        const std::string label = filter_test::Readable(c.expression);
        EXPECT_EQ(code, c.code) << label;
        EXPECT_EQ(plainCode, c.code) << label;
        EXPECT_TRUE(Same(result, c.result)) << label << ": " << result;
        EXPECT_TRUE(Same(plain, c.result)) << label << ": " << plain;
    }
}

TEST(FilterEvaluator, HugeResultsPrintInFull)
{
    // 1e308 printed with "%f" has 309 digits before the point; its text is compared in full.
    const std::string digits =
        "100000000000000001097906362944045541740492309677311846336810682903157585404911491537163328978494"
        "688899061249669721172515611590283743140088328307009198146046031271664502933027185697489699588559"
        "043338384466165001178426897626212945177628091195786707458122783970171784415105291802893207873272"
        "974885715430223118336.000000";
    // $1 * 1 turns 1e308 into a computed number whose %f text is compared whole: with the quoted
    // digits, with its last digits and, for -1e308, with its sign and leading digits.
    RunTable({
        {"($1 * 1) = $2", {"1e308", "\"" + digits + "\""}, kFilterEvaluated, 1},
        {"($1 * 1) endw \"118336.000000\"", {"1e308"}, kFilterEvaluated, 1},
        {"($1 * -1) begw \"-1000000000000000010979\"", {"1e308"}, kFilterEvaluated, 1},
    });
}

TEST(FilterEvaluator, GuardTurnsExceptionsIntoSeven)
{
    // Both exception types become kFilterFailed.
    EXPECT_EQ(RunFilterGuarded([]() -> int { throw std::bad_alloc(); }), kFilterFailed);
    EXPECT_EQ(RunFilterGuarded([]() -> int { throw std::out_of_range("x"); }), kFilterFailed);
    // A value returned without throwing passes through unchanged.
    EXPECT_EQ(RunFilterGuarded([] { return 3; }), 3);
}

TEST(FilterEvaluator, PreparedReferencesAndCopies)
{
    std::string compiled;
    int position = 0;
    // Four different references, with $2 appearing twice.
    ASSERT_EQ(CompileFilterExpression("$2 = $1,3 or $2 has \"ab\" or $$_ROW = 4 or $0 has $2", compiled, position), 0);
    PreparedFilter prepared(compiled);
    // Tokens come in order of first appearance, and $2, used twice, is listed once.
    const std::vector<std::string> expected = {"$2$", "$1,3$", "$$_ROW$", "$0$"};
    EXPECT_EQ(prepared.ReferenceTokens(), expected);
    // An index is looked up by the token's full text; a token not in the filter gives -1.
    EXPECT_EQ(prepared.ReferenceIndex("$1,3$"), 1);
    EXPECT_EQ(prepared.ReferenceIndex("$9$"), -1);

    // A value is taken whole: quotes around it make it a text, a reference inside it stays text.
    double result = kUnset;
    // Values follow the token order $2, $1,3, $$_ROW, $0: both references hold the text "$1,3$",
    // so $2 = $1,3 holds and the result is 1.
    std::vector<std::string_view> values = {"$1,3$", "$1,3$", "1", "zz"};
    EXPECT_EQ(prepared.Evaluate(values, result, nullptr, nullptr), kFilterEvaluated);
    EXPECT_EQ(result, 1);
    // $2 and $1,3 differ and x lacks ab, but $$_ROW is 4, so the result is 1.
    values = {"x", "y", "4", ""};
    EXPECT_EQ(prepared.Evaluate(values, result, nullptr, nullptr), kFilterEvaluated);
    EXPECT_EQ(result, 1);
    // With row 3 every term fails, including "" has "x", so the result is 0.
    values = {"x", "y", "3", ""};
    EXPECT_EQ(prepared.Evaluate(values, result, nullptr, nullptr), kFilterEvaluated);
    EXPECT_EQ(result, 0);

    // Copies and moves keep their own literal texts (short texts live inside the strings).
    PreparedFilter copy = prepared;
    PreparedFilter moved = std::move(prepared);
    // prepared is reassigned after the move, so copy and moved must not depend on its literal
    // texts.
    prepared = PreparedFilter("\x1e"
                              "1\x1f");
    // "xaby" has "ab" makes the result 1 in both.
    values = {"xaby", "y", "3", ""};
    for (PreparedFilter* f : {&copy, &moved}) {
        result = kUnset;
        EXPECT_EQ(f->Evaluate(values, result, nullptr, nullptr), kFilterEvaluated);
        EXPECT_EQ(result, 1);
    }
    // Fewer values than references: the missing ones are empty texts.
    result = kUnset;
    EXPECT_EQ(copy.Evaluate({}, result, nullptr, nullptr), kFilterEvaluated);
    EXPECT_EQ(result, 1);  // "" has "" through $0 has $2
}

TEST(FilterEvaluator, ErrorCounts)
{
    FilterErrorCounts filterErrors{};
    // Nine codes, 0 twice among them, along with -1 and 6; the six counters are compared as a
    // whole with the expected totals.
    for (const int code : {0, 0, 1, 3, 4, 5, 7, -1, 6}) {
        CountFilterResult(filterErrors, code);
    }
    const FilterErrorCounts expected = {2, 1, 0, 1, 1, 1};
    EXPECT_EQ(filterErrors, expected);
}

TEST(FilterEvaluator, RequiredTextOnlyWhereEveryPassingRowHoldsItAndNoRowCanFail)
{
    // token is the reference the required text belongs to, text the text itself.
    struct Case {
        const char* filter;
        const char* token;  // nullptr: no required text
        const char* text;
    } const cases[] = {
        {"$3 = \"city7\"", "$3$", "city7"},
        {"$4 < 1500 and $3 = \"city7\"", "$3$", "city7"},
        {"\"city7\" = $3 and $4 > 2", "$3$", "city7"},
        {"$3 = city7", "$3$", "city7"},
        {"$2 has \"ab\" and ($1 = 4 or $1 = 5)", "$2$", "ab"},
        {"$2 begw \"ab\"", "$2$", "ab"},
        {"$2 endw \"ab\" and $0 has \"x\"", "$2$", "ab"},
        {"$3 = \"7\"", "$3$", "7"},    // a quoted number is a text: equal texts only
        {"$3 = 7", nullptr, nullptr},  // " 7" and "7.0" equal 7 as numbers
        {"$3 = \"city7\" or $4 < 1500", nullptr, nullptr},
        {"$3 =i \"city7\"", nullptr, nullptr},
        {"$3 <> \"city7\"", nullptr, nullptr},
        {"$3 like \"city7\"", nullptr, nullptr},
        {"$2 begw \"a*b\"", nullptr, nullptr},
        {"$2 has \"\"", nullptr, nullptr},
        {"$4 / $5 > 1 and $3 = \"city7\"", nullptr, nullptr},  // a division by zero is counted per row
        {"$4 d< 2020-01-01 and $3 = \"city7\"", nullptr, nullptr},
        {"$3 and $3 = \"city7\"", nullptr, nullptr},  // "and" of a text fails
        {"$$_ROW % 3 = 0", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        std::string compiled;
        int position = -1;
        ASSERT_EQ(CompileFilterExpression(c.filter, compiled, position), 0);
        // Each case compiles and prepares its own filter.
        const PreparedFilter prepared(compiled);
        // A text is offered only when every passing row must hold it in one reference and no row
        // can fail; an or branch, a case-free or wildcard operator, <>, has with "", a number
        // compare, or a term that can fail (a division, a date, and on a text) each rule it out.
        const PreparedFilter::RequiredText required = prepared.FindRequiredText();
        // No required text shows as reference -1.
        if (c.token == nullptr) {
            EXPECT_EQ(required.reference, -1) << required.text;
            continue;
        }
        ASSERT_GE(required.reference, 0);
        // The reference is an index into ReferenceTokens, so the token text is checked through it.
        EXPECT_EQ(prepared.ReferenceTokens()[static_cast<size_t>(required.reference)], c.token);
        EXPECT_EQ(required.text, c.text);
    }
}

}  // namespace
