// The single-pass operator-stack compiler of filter texts.
#include "filter/filter_compiler.h"

#include <algorithm>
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
    return std::ranges::all_of(s, [](char c) { return (c >= '0' && c <= '9') || c == ','; });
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

// One compilation: the postfix text written so far, the operators waiting on their stack and what the
// previous token was. Each step returns kCompileOk to go on, or the error with `errorPosition` set.
class Compilation {
public:
    Compilation(std::string& compiled, int& errorPosition) : compiled_(compiled), errorPosition_(errorPosition)
    {
        compiled_.clear();
    }

    // The operators down to the "(" that a ")" closes.
    int CloseParenthesis()
    {
        for (;;) {
            if (stack_.empty()) {
                return kCompileUnbalanced;
            }
            const std::string_view top = stack_.back();
            stack_.pop_back();
            if (top == "(") {
                return kCompileOk;
            }
            AppendOperator(compiled_, top);
        }
    }

    void OpenParenthesis() { stack_.emplace_back("("); }

    // The operand at the start of `rest` (at `pos` of the text); `length` its length on success.
    int TakeOperand(std::string_view rest, size_t pos, int& length)
    {
        if (!atStart_ && !afterOperator_) {
            return Error(pos, kCompileMisplaced);
        }
        length = ScanOperandToken(rest);
        if (length == 0) {
            return Error(pos, kCompileMisplaced);
        }
        const std::string_view operand = rest.substr(0, static_cast<size_t>(length));
        const size_t mark = operand.find("].$");
        if (mark != std::string_view::npos) {
            const std::string_view tail = operand.substr(mark + 3);
            const bool quoted = !tail.empty() && tail.front() == '"' && tail.back() == '"';
            if (!tail.empty() && !quoted && !OnlyDigitsAndCommas(tail)) {
                return Error(pos + mark + 3, kCompileBadFileColumns);
            }
        }
        compiled_ += TokenSeparator;
        if (operand.front() == '$') {
            const std::string_view name = operand.substr(1);
            if (name.empty()) {
                return Error(pos + 1, kCompileMisplaced);
            }
            compiled_ += '$';
            compiled_ += name;
            compiled_ += '$';
            lastOperand_.assign(name);
        } else {
            compiled_ += operand;
            lastOperand_.assign(operand);
        }
        compiled_ += OperandTerminator;
        atStart_ = false;
        afterOperator_ = false;
        return kCompileOk;
    }

    // Operator `op` of the table at `pos`: the operators on the stack that bind at least as tightly go
    // out first.
    int TakeOperator(int op, size_t pos)
    {
        if (afterOperator_ || compiled_.empty()) {
            return Error(pos, kCompileMisplaced);
        }
        // Operator words used as operands (in=5) are refused; a negative number is not one.
        const bool negativeNumber = lastOperand_.size() > 1 && lastOperand_[0] == '-' && lastOperand_[1] >= '0' &&
                                    lastOperand_[1] <= '9';
        if (LookupOperatorToken(lastOperand_) >= 1 && !negativeNumber) {
            return Error(pos, kCompileMisplaced);
        }
        const int precedence = OperatorTable[op].precedence;
        while (!stack_.empty() && stack_.back() != "(" && PrecedenceOf(stack_.back()) >= precedence) {
            AppendOperator(compiled_, stack_.back());
            stack_.pop_back();
        }
        stack_.push_back(OperatorTable[op].text);
        afterOperator_ = true;
        atStart_ = false;
        return kCompileOk;
    }

    // Whether a "-" here starts an operand (a negative number) rather than a subtraction.
    bool AfterOperator() const { return afterOperator_; }

    // The operators left on the stack, in order.
    int Finish()
    {
        while (!stack_.empty()) {
            const std::string_view top = stack_.back();
            stack_.pop_back();
            if (top == "(") {
                return kCompileUnbalanced;
            }
            AppendOperator(compiled_, top);
        }
        return kCompileOk;
    }

private:
    int Error(size_t pos, int code)
    {
        errorPosition_ = static_cast<int>(pos);
        return code;
    }

    std::string& compiled_;
    int& errorPosition_;
    std::vector<std::string_view> stack_;  // operators (views into the table) and "("
    bool atStart_ = true;
    bool afterOperator_ = false;
    std::string lastOperand_;
};

}  // namespace

int CompileFilterExpression(const std::string& text, std::string& compiled, int& errorPosition)
{
    Compilation compilation(compiled, errorPosition);
    const std::string_view all = text;
    for (size_t pos = 0; pos < all.size(); ++pos) {
        // A not( that was not rewritten reads as its parenthesis alone.
        if (all.compare(pos, 4, "not(") == 0) {
            pos += 3;
        }
        const char c = all[pos];
        int code = kCompileOk;
        if (IsCompilerBlank(c)) {
            continue;
        }
        if (c == '(') {
            compilation.OpenParenthesis();
        } else if (c == ')') {
            code = compilation.CloseParenthesis();
        } else {
            const std::string_view rest = all.substr(pos);
            const int op = LookupOperatorToken(rest);
            if (op < 0 || (c == '-' && compilation.AfterOperator())) {
                int length = 0;
                code = compilation.TakeOperand(rest, pos, length);
                pos += static_cast<size_t>(std::max(length, 1)) - 1;
            } else {
                code = compilation.TakeOperator(op, pos);
                pos += OperatorTable[op].text.size() - 1;
            }
        }
        if (code != kCompileOk) {
            return code;
        }
    }
    return compilation.Finish();
}
