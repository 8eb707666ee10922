// The operator table, the operator classes and the operator and operand scanning rules.
#include "filter/filter_operators.h"

#include <array>

const OperatorEntry OperatorTable[kOperatorCount + 1] = {
    {"*/%+-ANDandORor=id<>hasnlikebegwendwinbeforeafter!&&", -1},
    {"*", 19},
    {"/", 19},
    {"%", 19},
    {"+", 18},
    {"-", 18},
    {"<", 16},
    {"<=", 16},
    {">", 16},
    {">=", 16},
    {"d<", 16},
    {"before", 16},
    {"d<=", 16},
    {"d>", 16},
    {"after", 16},
    {"d>=", 16},
    {"=", 15},
    {"<>", 15},
    {"has", 15},
    {"hasn", 15},
    {"like", 15},
    {"begw", 15},
    {"endw", 15},
    {"in", 15},
    {"=i", 15},
    {"<>i", 15},
    {"hasi", 15},
    {"hasni", 15},
    {"likei", 15},
    {"begwi", 15},
    {"endwi", 15},
    {"ini", 15},
    {"d=", 15},
    {"d<>", 15},
    {"AND", 10},
    {"And", 10},
    {"and", 10},
    {"!&&", 10},
    {"OR", 9},
    {"Or", 9},
    {"or", 9},
};

const std::string_view TextOperators = "|=i|<>i|has|hasi|hasn|hasni|like|likei|begw|begwi|endw|endwi|in|ini|";
const std::string_view CaseInsensitiveOperators = "|=i|<>i|hasi|hasni|likei|begwi|endwi|ini|";
const std::string_view DateOperators = "|d=|d<>|d<|before|d<=|d>|after|d>=|";
const std::string_view ArithmeticOperators = "|+|-|*|/|%|";

namespace {

// Membership of entry 0's characters, built once from the table itself.
const std::array<bool, 256> kOperatorCharacters = [] {
    std::array<bool, 256> set{};
    for (const char c : OperatorTable[0].text) {
        set[static_cast<unsigned char>(c)] = true;
    }
    return set;
}();

bool IsOperandCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '"' || c == '$' || c == '{' || c == '[' || c == ',';
}

bool IsDigitOrComma(char c)
{
    return (c >= '0' && c <= '9') || c == ',';
}

}  // namespace

bool OperatorInClass(std::string_view op, std::string_view classText)
{
    // The class texts begin and end with "|", so "|op|" occurs exactly when some "|"-delimited stretch
    // of the class equals op (op itself may hold "|").
    for (size_t at = classText.find(op); at != std::string_view::npos; at = classText.find(op, at + 1)) {
        if (at > 0 && classText[at - 1] == '|' && at + op.size() < classText.size() &&
            classText[at + op.size()] == '|') {
            return true;
        }
    }
    return false;
}

bool IsOperatorCharacter(char c)
{
    return kOperatorCharacters[static_cast<unsigned char>(c)];
}

int LookupOperatorToken(std::string_view text)
{
    size_t n = 0;
    while (n < text.size() && IsOperatorCharacter(text[n])) {
        ++n;
    }
    if (n == 0) {
        return -1;
    }
    const std::string_view run = text.substr(0, n);
    for (int i = 1; i <= kOperatorCount; ++i) {
        if (OperatorTable[i].text == run) {
            return i;
        }
    }
    return -1;
}

int ScanOperandToken(std::string_view text)
{
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const char c = text[i];
        if (!IsOperandCharacter(c)) {
            return static_cast<int>(i);
        }
        if (c == '"') {
            // The closing quote is the next one without a backslash directly before it.
            for (size_t j = i + 1; j < size; ++j) {
                if (text[j] == '"' && text[j - 1] != '\\') {
                    return static_cast<int>(j + 1);
                }
            }
            return 0;
        }
        if (c == '{') {
            const size_t close = text.find('}', i + 1);
            return close == std::string_view::npos ? 0 : static_cast<int>(close + 1);
        }
        if (c == '[') {
            const size_t mark = text.find("].$", i + 1);
            // Without "].$" the reference is taken as its first two characters and the digits and
            // commas that follow them, never past the text's end.
            size_t length = mark == std::string_view::npos ? 2 : mark + 3;
            while (length < size && IsDigitOrComma(text[length])) {
                ++length;
            }
            return static_cast<int>(length < size ? length : size);
        }
        if (c == '$' && text.substr(0, 3) == "$$_" && i + 3 <= size) {
            i += 3;  // "$$_ROW" and "$$_HDR" read as one operand; "_" is no operand character elsewhere
            continue;
        }
        ++i;
    }
    return static_cast<int>(size);
}
