// A plain evaluator of compiled filters and the row substitution, used as the reference in filter tests.
#include "filter_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/common/string_utils.h"
#include "filter/filter_operators.h"
#include "platform/ole_date_time.h"

namespace filter_test {

// Makes a copy in which byte 30 becomes "^" and byte 31 becomes "~", so a compiled form can be
// written and compared as plain text in test messages; every other byte stays as it is.
std::string Readable(const std::string& compiled)
{
    std::string out = compiled;
    for (char& c : out) {
        if (c == '\x1e') {
            c = '^';
        } else if (c == '\x1f') {
            c = '~';
        }
    }
    return out;
}

std::string Substitute(const std::string& compiled, const std::vector<std::string>& values, long long row)
{
    // The row token is replaced before any column value goes in, so a value whose text happens to
    // hold "$$_ROW$" is left as it is.
    std::string text = ReplaceAll(compiled, "$$_ROW$", std::to_string(row));
    // Each token has a closing "$", so "$1$" never matches inside "$10$"; with twelve values,
    // column 10's token is replaced only by values[9].
    for (size_t i = 0; i < values.size(); ++i) {
        std::string token(1, '$');
        token += std::to_string(i + 1);
        token += '$';
        // An empty value still leaves a two-character quoted text, which ReadOperand later
        // unquotes, instead of leaving nothing before the operand's closing 31.
        text = ReplaceAll(text, token, values[i].empty() ? "\"\"" : values[i]);
    }
    return text;
}

// Returns one entry per reference token, in the same order. The row token gives the row number, a
// column token gives its column's value, and any other token gives the token itself, as Substitute
// leaves it.
std::vector<std::string> ValuesForTokens(const PreparedFilter& prepared, const std::vector<std::string>& values,
                                         long long row)
{
    std::vector<std::string> out;
    for (const std::string& token : prepared.ReferenceTokens()) {
        if (token == "$$_ROW$") {
            out.push_back(std::to_string(row));
            continue;
        }
        // Only the single-column tokens are replaced by Substitute; the rest stay as they are.
        const std::string inner = token.substr(1, token.size() - 2);
        const bool digits = !inner.empty() && inner.find_first_not_of("0123456789") == std::string::npos;
        const size_t column = digits ? std::stoul(inner) : 0;
        // Column 0 and any column beyond the given values keep the token unchanged.
        out.push_back(column >= 1 && column <= values.size() ? values[column - 1] : token);
    }
    return out;
}

namespace {

// The class texts list operator names between bars, so wrapping `op` in bars matches only a whole
// name: "|d<|" is not found in a text holding only "|d<=|".
bool Contains(const std::string& classText, const std::string& op)
{
    return classText.find("|" + op + "|") != std::string::npos;
}

// Every computed value is printed with six decimals, so 1.0 becomes "1.000000"; that text is what
// a later text operator sees for it.
std::string PrintF(double v)
{
    char buffer[400];  // the longest "%f" of a double has 317 characters
    std::snprintf(buffer, sizeof buffer, "%f", v);
    return buffer;
}

double Truth(bool value)
{
    return value ? 1.0 : 0.0;
}

// The status codes of PlainEvaluate.
constexpr int kEvaluated = 0;
// PlainEvaluate returns 1 (too few operands) and 7 (operands left over) as plain numbers, without
// names.
constexpr int kUnknownOperator = 2;
constexpr int kWrongOperands = 3;
constexpr int kDivisionByZero = 4;

// An operand piece without its closing 31: a text between quotes, else a number when strtod reads all of it.
FilterValue ReadOperand(const std::string& text)
{
    FilterValue v;
    // A quoted text is never read as a number. A bare text counts as a number only when strtod
    // reads all of it, so "12ab" is no number, though `number` holds 12. The text has at least one
    // character, because PlainEvaluate passes only pieces of two or more bytes, less their closing
    // 31.
    if (text.front() == '"' && text.back() == '"') {
        v.text = Unquote(text);
    } else {
        v.text = text;
        char* end = nullptr;
        v.number = std::strtod(text.c_str(), &end);
        v.isNumber = end == text.c_str() + text.size();
    }
    return v;
}

// Both operands read as dates; two times within half a second of each other are the same.
int EvaluateDate(const std::string& op, const FilterValue& l, const FilterValue& r, double& value)
{
    platform::OleDateTime a;
    platform::OleDateTime b;
    if (!a.ParseDateTime(l.text) || !b.ParseDateTime(r.text)) {
        return kWrongOperands;
    }
    const double x = a.Days();
    const double y = b.Days();
    // The tolerance is half a second expressed in days. "d<=" and "d>=" accept it, but "d<" and
    // "d>" compare exactly. So with x = y + 0.3 seconds, "d=" and "d>" are both true.
    const bool same = std::fabs(x - y) < 0.5 / 86400.0;
    if (op == "d=") {
        value = Truth(same);
    } else if (op == "d<>") {
        value = Truth(!same);
    } else if (op == "d<" || op == "before") {
        value = Truth(x < y);
    } else if (op == "d>" || op == "after") {
        value = Truth(x > y);
    } else if (op == "d<=") {
        value = Truth(x < y || same);
    } else if (op == "d>=") {
        value = Truth(x > y || same);
    } else {
        return kUnknownOperator;
    }
    return kEvaluated;
}

// The two texts compared (folded for the operators that ignore case) and the value list or set list
// the right one names, if any.
struct TextOperands {
    std::string a;
    std::string b;
    bool mapList = false;
    bool setList = false;
    const FilterValueList* map = nullptr;
    const FilterSetList* set = nullptr;
};

TextOperands ReadTextOperands(const std::string& op, const FilterValue& l, const FilterValue& r,
                              const FilterValueLists* valueLists, const FilterSetLists* setLists)
{
    TextOperands t;
    t.a = l.text;
    t.b = r.text;
    // Case folding happens before the list lookups, so for the folding operators a list is looked
    // up by its lowered name.
    if (Contains(std::string(CaseInsensitiveOperators), op)) {
        t.a = ToLowerAscii(t.a);
        t.b = ToLowerAscii(t.b);
    }
    // A right text counts as a list name when it holds the marker, and only when the matching
    // lists were passed. A named list that is missing leaves `map` or `set` null while the flag
    // stays set.
    t.mapList = valueLists != nullptr && t.b.find("mapval-guid-cb459a8rf7e1") != std::string::npos;
    t.setList = setLists != nullptr && t.b.find("setval-guid-d64em20m981p") != std::string::npos;
    if (t.mapList && valueLists->contains(t.b)) {
        t.map = &valueLists->at(t.b);
    }
    if (t.setList && setLists->contains(t.b)) {
        t.set = &setLists->at(t.b);
    }
    return t;
}

// The orderings of two texts, byte by byte.
int EvaluateTextOrder(const std::string& op, const std::string& a, const std::string& b, double& value)
{
    // These compare bytes, so "10" < "9" is true.
    if (op == "<") {
        value = Truth(a < b);
    } else if (op == "<=") {
        value = Truth(a <= b);
    } else if (op == ">") {
        value = Truth(a > b);
    } else if (op == ">=") {
        value = Truth(a >= b);
    } else {
        return kUnknownOperator;
    }
    return kEvaluated;
}

// The text operators: equality and "in" against a value list, the searches item by item against a set
// list, else against the right text itself; then the orderings.
int EvaluateText(const std::string& op, const TextOperands& t, double& value)
{
    const std::string& a = t.a;
    const std::string& b = t.b;
    const bool inMap = t.map != nullptr && t.map->Contains(a);
    // With no set, anyItem is false: "has" gives 0 and "hasn" gives 1.
    const auto anyItem = [&](auto test) { return t.set != nullptr && std::any_of(t.set->begin(), t.set->end(), test); };
    const auto has = [&](const std::string& item) { return a.find(item) != std::string::npos; };
    const auto like = [&](const std::string& item) { return WildcardMatch(a, item); };
    // Adding "*" after the item makes a prefix pattern; endw puts it before.
    const auto begw = [&](const std::string& item) { return WildcardMatch(a, item + "*"); };
    const auto endw = [&](const std::string& item) { return WildcardMatch(a, "*" + item); };
    if (op == "=" || op == "=i") {
        // A list name that was not found makes both "=" and "<>" give 0.
        value = Truth(t.mapList ? inMap : a == b);
    } else if (op == "<>" || op == "<>i") {
        value = Truth(t.mapList ? (t.map != nullptr && !inMap) : a != b);
    } else if (op == "in" || op == "ini") {
        // Without a list, "in" asks whether the left text lies within the right one ("b" in "abc"
        // gives 1). "has" asks the reverse.
        value = Truth(t.mapList ? inMap : b.find(a) != std::string::npos);
    } else if (op == "has" || op == "hasi") {
        value = Truth(t.setList ? anyItem(has) : has(b));
    } else if (op == "hasn" || op == "hasni") {
        value = Truth(t.setList ? !anyItem(has) : !has(b));
    } else if (op == "like" || op == "likei") {
        value = Truth(t.setList ? anyItem(like) : like(b));
    } else if (op == "begw" || op == "begwi") {
        value = Truth(t.setList ? anyItem(begw) : begw(b));
    } else if (op == "endw" || op == "endwi") {
        value = Truth(t.setList ? anyItem(endw) : endw(b));
    } else {
        return EvaluateTextOrder(op, a, b, value);
    }
    return kEvaluated;
}

// The remainder of the two numbers' whole parts, as 64-bit integers.
int EvaluateModulo(double x, double y, double& value)
{
    // Exact zero is caught first. The negated checks below also refuse NaN and values of 2^63 or
    // more, which would not fit a long long.
    if (y == 0) {
        return kDivisionByZero;
    }
    const double limit = 9223372036854775808.0;
    if (!(std::fabs(x) < limit) || !(std::fabs(y) < limit)) {
        return kWrongOperands;
    }
    const auto a = static_cast<long long>(std::trunc(x));
    const auto b = static_cast<long long>(std::trunc(y));
    // A nonzero divisor can truncate to zero; for example, y = 0.5 gives b = 0.
    if (b == 0) {
        return kDivisionByZero;
    }
    // A divisor of -1 always leaves remainder 0, and taking it directly avoids the overflow of
    // LLONG_MIN % -1. The sign follows the left operand: -7 % 3 gives -1.
    value = b == -1 ? 0.0 : static_cast<double>(a % b);
    return kEvaluated;
}

int EvaluateArithmetic(const std::string& op, double x, double y, double& value)
{
    if (op == "*") {
        value = x * y;
    } else if (op == "+") {
        value = x + y;
    } else if (op == "-") {
        value = x - y;
    } else if (op == "/") {
        // Only an exact zero is refused; a tiny divisor still divides.
        if (y == 0) {
            return kDivisionByZero;
        }
        value = x / y;
    } else if (op == "%") {
        return EvaluateModulo(x, y, value);
    } else {
        return kUnknownOperator;
    }
    return kEvaluated;
}

// The comparisons and the logic of two numbers; then the arithmetic.
int EvaluateNumber(const std::string& op, double x, double y, double& value)
{
    if (op == "=") {
        value = Truth(x == y);
    } else if (op == "<>") {
        value = Truth(x != y);
    } else if (op == "<") {
        value = Truth(x < y);
    } else if (op == "<=") {
        value = Truth(x <= y);
    } else if (op == ">") {
        value = Truth(x > y);
    } else if (op == ">=") {
        value = Truth(x >= y);
    } else if (op == "and" || op == "And" || op == "AND") {
        value = Truth(x != 0 && y != 0);
    } else if (op == "or" || op == "Or" || op == "OR") {
        value = Truth(x != 0 || y != 0);
    } else if (op == "!&&") {
        // NaN counts as nonzero, and whole parts are tested, so 0.4 counts as zero. With x = 0.4
        // and y = 5, the result is 1.
        const auto nonZero = [](double v) { return std::isnan(v) || std::trunc(v) != 0; };
        value = Truth(!(nonZero(x) && nonZero(y)));
    } else {
        return EvaluateArithmetic(op, x, y, value);
    }
    return kEvaluated;
}

// One operator applied to its two operands: the date operators on dates, the text operators (and every
// comparison where an operand is empty or no number) on texts, else on numbers.
int EvaluateOperator(const std::string& op, const FilterValue& l, const FilterValue& r,
                     const FilterValueLists* valueLists, const FilterSetLists* setLists, double& value)
{
    // Arithmetic is refused outright unless both operands are numbers; it never falls through to
    // the text operators.
    if (Contains(std::string(ArithmeticOperators), op) && (!l.isNumber || !r.isNumber)) {
        return kWrongOperands;
    }
    if (Contains(std::string(DateOperators), op)) {
        return EvaluateDate(op, l, r, value);
    }
    // Date operators were routed above, so they never reach here. Any other operator with an empty
    // or non-numeric operand compares texts, so "abc" = "abc" gives 1.
    if (Contains(std::string(TextOperators), op) || l.text.empty() || r.text.empty() || !l.isNumber || !r.isNumber) {
        return EvaluateText(op, ReadTextOperands(op, l, r, valueLists, setLists), value);
    }
    return EvaluateNumber(op, l.number, r.number, value);
}

}  // namespace

// Evaluates the compiled text as a postfix stack. For example, "1", 31, 30, "2", 31, 30, "+"
// splits into the pieces "1~", "2~" and "+", pushes 1 and 2, and leaves 3.
int PlainEvaluate(const std::string& expression, double& result, const FilterValueLists* valueLists,
                  const FilterSetLists* setLists)
{
    std::vector<std::string> pieces;
    SplitString(expression, "\x1e", pieces, 2);
    std::vector<FilterValue> stack;
    for (const std::string& piece : pieces) {
        // An operand piece ends in 31 and has at least one byte before it; every other piece, an
        // empty one included, is taken as an operator.
        if (piece.size() >= 2 && piece.back() == '\x1f') {
            stack.push_back(ReadOperand(piece.substr(0, piece.size() - 1)));
            continue;
        }
        if (stack.size() < 2) {
            return 1;
        }
        // The right operand was pushed last, so it is popped first.
        const FilterValue r = stack.back();
        stack.pop_back();
        const FilterValue l = stack.back();
        stack.pop_back();
        double value = 0;
        const int status = EvaluateOperator(piece, l, r, valueLists, setLists, value);
        if (status != kEvaluated) {
            return status;
        }
        FilterValue computed;
        computed.number = value;
        computed.isNumber = true;
        computed.text = PrintF(value);
        stack.push_back(computed);
    }
    if (stack.empty()) {
        return 1;
    }
    // The top value is stored in `result` even when operands are left over, in which case the
    // status is 7.
    result = stack.back().number;
    return stack.size() > 1 ? 7 : 0;
}

}  // namespace filter_test
