// A plain evaluator of compiled filters and the row substitution, used as the reference in filter tests.
#include "filter_test_support.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/common/string_utils.h"
#include "filter/filter_operators.h"
#include "platform/ole_date_time.h"

namespace filter_test {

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
    std::string text = ReplaceAll(compiled, "$$_ROW$", std::to_string(row));
    for (size_t i = 0; i < values.size(); ++i) {
        std::string token(1, '$');
        token += std::to_string(i + 1);
        token += '$';
        text = ReplaceAll(text, token, values[i].empty() ? "\"\"" : values[i]);
    }
    return text;
}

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
        out.push_back(column >= 1 && column <= values.size() ? values[column - 1] : token);
    }
    return out;
}

namespace {

bool Contains(const std::string& classText, const std::string& op)
{
    return classText.find("|" + op + "|") != std::string::npos;
}

std::string PrintF(double v)
{
    char buffer[400];  // the longest "%f" of a double has 317 characters
    std::snprintf(buffer, sizeof buffer, "%f", v);
    return buffer;
}

}  // namespace

int PlainEvaluate(const std::string& expression, double& result, const FilterValueLists* valueLists,
                  const FilterSetLists* setLists)
{
    std::vector<std::string> pieces;
    SplitString(expression, "\x1e", pieces, 2);
    std::vector<FilterValue> stack;
    for (const std::string& piece : pieces) {
        if (piece.size() >= 2 && piece.back() == '\x1f') {
            const std::string text = piece.substr(0, piece.size() - 1);
            FilterValue v;
            if (text.front() == '"' && text.back() == '"') {
                v.text = Unquote(text);
            } else {
                v.text = text;
                char* end = nullptr;
                v.number = std::strtod(text.c_str(), &end);
                v.isNumber = end == text.c_str() + text.size();
            }
            stack.push_back(v);
            continue;
        }
        const std::string& op = piece;
        if (stack.size() < 2) {
            return 1;
        }
        const FilterValue r = stack.back();
        stack.pop_back();
        const FilterValue l = stack.back();
        stack.pop_back();
        if (Contains(std::string(ArithmeticOperators), op) && (!l.isNumber || !r.isNumber)) {
            return 3;
        }
        double value = 0;
        if (Contains(std::string(DateOperators), op)) {
            platform::OleDateTime a;
            platform::OleDateTime b;
            if (!a.ParseDateTime(l.text) || !b.ParseDateTime(r.text)) {
                return 3;
            }
            const double x = a.Days();
            const double y = b.Days();
            const bool same = std::fabs(x - y) < 0.5 / 86400.0;
            if (op == "d=") {
                value = same;
            } else if (op == "d<>") {
                value = !same;
            } else if (op == "d<" || op == "before") {
                value = x < y;
            } else if (op == "d>" || op == "after") {
                value = x > y;
            } else if (op == "d<=") {
                value = x < y || same;
            } else if (op == "d>=") {
                value = x > y || same;
            } else {
                return 2;
            }
        } else if (Contains(std::string(TextOperators), op) || l.text.empty() || r.text.empty() || !l.isNumber ||
                   !r.isNumber) {
            std::string a = l.text;
            std::string b = r.text;
            if (Contains(std::string(CaseInsensitiveOperators), op)) {
                a = ToLowerAscii(a);
                b = ToLowerAscii(b);
            }
            const bool mapList = valueLists != nullptr && b.find("mapval-guid-cb459a8rf7e1") != std::string::npos;
            const bool setList = setLists != nullptr && b.find("setval-guid-d64em20m981p") != std::string::npos;
            const FilterValueList* map = nullptr;
            const FilterSetList* set = nullptr;
            if (mapList && valueLists->count(b) != 0) {
                map = &valueLists->at(b);
            }
            if (setList && setLists->count(b) != 0) {
                set = &setLists->at(b);
            }
            const bool inMap = map != nullptr && map->count(a) != 0;
            const auto anyItem = [&](auto test) {
                if (set != nullptr) {
                    for (const std::string& item : *set) {
                        if (test(item)) {
                            return true;
                        }
                    }
                }
                return false;
            };
            const auto has = [&](const std::string& item) { return a.find(item) != std::string::npos; };
            const auto like = [&](const std::string& item) { return WildcardMatch(a, item); };
            const auto begw = [&](const std::string& item) { return WildcardMatch(a, item + "*"); };
            const auto endw = [&](const std::string& item) { return WildcardMatch(a, "*" + item); };
            if (op == "=" || op == "=i") {
                value = mapList ? inMap : a == b;
            } else if (op == "<>" || op == "<>i") {
                value = mapList ? (map != nullptr && !inMap) : a != b;
            } else if (op == "in" || op == "ini") {
                value = mapList ? inMap : b.find(a) != std::string::npos;
            } else if (op == "has" || op == "hasi") {
                value = setList ? anyItem(has) : has(b);
            } else if (op == "hasn" || op == "hasni") {
                value = setList ? !anyItem(has) : !has(b);
            } else if (op == "like" || op == "likei") {
                value = setList ? anyItem(like) : like(b);
            } else if (op == "begw" || op == "begwi") {
                value = setList ? anyItem(begw) : begw(b);
            } else if (op == "endw" || op == "endwi") {
                value = setList ? anyItem(endw) : endw(b);
            } else if (op == "<") {
                value = a < b;
            } else if (op == "<=") {
                value = a <= b;
            } else if (op == ">") {
                value = a > b;
            } else if (op == ">=") {
                value = a >= b;
            } else {
                return 2;
            }
        } else {
            const double x = l.number;
            const double y = r.number;
            if (op == "=") {
                value = x == y;
            } else if (op == "<>") {
                value = x != y;
            } else if (op == "<") {
                value = x < y;
            } else if (op == "<=") {
                value = x <= y;
            } else if (op == ">") {
                value = x > y;
            } else if (op == ">=") {
                value = x >= y;
            } else if (op == "and" || op == "And" || op == "AND") {
                value = x != 0 && y != 0;
            } else if (op == "or" || op == "Or" || op == "OR") {
                value = x != 0 || y != 0;
            } else if (op == "!&&") {
                const auto nonZero = [](double v) { return std::isnan(v) || std::trunc(v) != 0; };
                value = !(nonZero(x) && nonZero(y));
            } else if (op == "*") {
                value = x * y;
            } else if (op == "+") {
                value = x + y;
            } else if (op == "-") {
                value = x - y;
            } else if (op == "/") {
                if (y == 0) {
                    return 4;
                }
                value = x / y;
            } else if (op == "%") {
                if (y == 0) {
                    return 4;
                }
                const double limit = 9223372036854775808.0;
                if (!(std::fabs(x) < limit) || !(std::fabs(y) < limit)) {
                    return 3;
                }
                const long long a = static_cast<long long>(std::trunc(x));
                const long long b = static_cast<long long>(std::trunc(y));
                if (b == 0) {
                    return 4;
                }
                value = b == -1 ? 0.0 : static_cast<double>(a % b);
            } else {
                return 2;
            }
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
    result = stack.back().number;
    return stack.size() > 1 ? 7 : 0;
}

}  // namespace filter_test
