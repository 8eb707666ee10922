// The single-pass operator-stack compiler of filter texts.
#include "filter/filter_compiler.h"

#include <string_view>
#include <vector>

#include "filter/filter_operators.h"

namespace {

bool IsCompilerBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool OnlyDigitsAndCommas(std::string_view s)
{
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || c == ',')) {
            return false;
        }
    }
    return true;
}

void AppendOperator(std::string& out, std::string_view op)
{
    out += TokenSeparator;
    out += op;
}

int PrecedenceOf(std::string_view op)
{
    const int index = LookupOperatorToken(op);
    return index > 0 ? OperatorTable[index].precedence : -1;
}

}  // namespace

int CompileFilterExpression(std::string text, std::string& compiled, int& errorPosition)
{
    compiled.clear();
    std::vector<std::string_view> stack;  // operators (views into the table) and "("
    bool atStart = true;
    bool afterOperator = false;
    std::string lastOperand;
    const std::string_view all = text;

    for (size_t pos = 0; pos < all.size(); ++pos) {
        // A not( that was not rewritten reads as its parenthesis alone.
        if (all.compare(pos, 4, "not(") == 0) {
            pos += 3;
        }
        const char c = all[pos];
        if (IsCompilerBlank(c)) {
            continue;
        }
        if (c == '(') {
            stack.push_back("(");
            continue;
        }
        if (c == ')') {
            for (;;) {
                if (stack.empty()) {
                    return kCompileUnbalanced;
                }
                const std::string_view top = stack.back();
                stack.pop_back();
                if (top == "(") {
                    break;
                }
                AppendOperator(compiled, top);
            }
            continue;
        }
        const std::string_view rest = all.substr(pos);
        const int op = LookupOperatorToken(rest);
        if (op < 0 || (c == '-' && afterOperator)) {
            if (!atStart && !afterOperator) {
                errorPosition = static_cast<int>(pos);
                return kCompileMisplaced;
            }
            const int length = ScanOperandToken(rest);
            if (length == 0) {
                errorPosition = static_cast<int>(pos);
                return kCompileMisplaced;
            }
            const std::string_view operand = rest.substr(0, static_cast<size_t>(length));
            const size_t mark = operand.find("].$");
            if (mark != std::string_view::npos) {
                const std::string_view tail = operand.substr(mark + 3);
                const bool quoted = !tail.empty() && tail.front() == '"' && tail.back() == '"';
                if (!tail.empty() && !quoted && !OnlyDigitsAndCommas(tail)) {
                    errorPosition = static_cast<int>(pos + mark + 3);
                    return kCompileBadFileColumns;
                }
            }
            compiled += TokenSeparator;
            if (operand.front() == '$') {
                const std::string_view name = operand.substr(1);
                if (name.empty()) {
                    errorPosition = static_cast<int>(pos + 1);
                    return kCompileMisplaced;
                }
                compiled += '$';
                compiled += name;
                compiled += '$';
                lastOperand.assign(name);
            } else {
                compiled += operand;
                lastOperand.assign(operand);
            }
            compiled += OperandTerminator;
            atStart = false;
            afterOperator = false;
            pos += static_cast<size_t>(length) - 1;
            continue;
        }
        if (afterOperator || compiled.empty()) {
            errorPosition = static_cast<int>(pos);
            return kCompileMisplaced;
        }
        // Operator words used as operands (in=5) are refused; a negative number is not one.
        const bool negativeNumber = lastOperand.size() > 1 && lastOperand[0] == '-' && lastOperand[1] >= '0' &&
                                    lastOperand[1] <= '9';
        if (LookupOperatorToken(lastOperand) >= 1 && !negativeNumber) {
            errorPosition = static_cast<int>(pos);
            return kCompileMisplaced;
        }
        const int precedence = OperatorTable[op].precedence;
        while (!stack.empty() && stack.back() != "(" && PrecedenceOf(stack.back()) >= precedence) {
            AppendOperator(compiled, stack.back());
            stack.pop_back();
        }
        stack.push_back(OperatorTable[op].text);
        afterOperator = true;
        atStart = false;
        pos += OperatorTable[op].text.size() - 1;
    }
    while (!stack.empty()) {
        const std::string_view top = stack.back();
        stack.pop_back();
        if (top == "(") {
            return kCompileUnbalanced;
        }
        AppendOperator(compiled, top);
    }
    return kCompileOk;
}
