// The vocabulary of the filter language: the operator table, the operator classes and the rules that
// recognise an operator or measure an operand at the start of a text.
//
// Everything here is constant or a pure function; any thread may use it without a lock.
#pragma once

#include <string_view>

// Leads every token of a compiled filter.
inline constexpr char TokenSeparator = '\x1e';
// Ends every operand token of a compiled filter.
inline constexpr char OperandTerminator = '\x1f';

struct OperatorEntry {
    std::string_view text;
    int precedence;
};

// Entry 0 holds the operator characters (only its set of characters matters), precedence -1; entries
// 1 to 40 are the operators. A higher precedence binds more tightly.
inline constexpr int kOperatorCount = 40;
extern const OperatorEntry OperatorTable[kOperatorCount + 1];

// Indexes into OperatorTable, for code that names one operator.
enum OperatorIndex : int {
    kOpMultiply = 1,
    kOpDivide,
    kOpRemainder,
    kOpAdd,
    kOpSubtract,
    kOpLess,
    kOpLessEqual,
    kOpGreater,
    kOpGreaterEqual,
    kOpDateBefore,
    kOpBefore,
    kOpDateBeforeEqual,
    kOpDateAfter,
    kOpAfter,
    kOpDateAfterEqual,
    kOpEqual,
    kOpNotEqual,
    kOpHas,
    kOpHasNot,
    kOpLike,
    kOpBeginsWith,
    kOpEndsWith,
    kOpIn,
    kOpEqualNoCase,
    kOpNotEqualNoCase,
    kOpHasNoCase,
    kOpHasNotNoCase,
    kOpLikeNoCase,
    kOpBeginsWithNoCase,
    kOpEndsWithNoCase,
    kOpInNoCase,
    kOpDateEqual,
    kOpDateNotEqual,
    kOpAndUpper,
    kOpAndTitle,
    kOpAnd,
    kOpNotBoth,
    kOpOrUpper,
    kOpOrTitle,
    kOpOr,
};

// The operator classes: an operator belongs to a class when the class text contains "|" + operator + "|".
extern const std::string_view TextOperators;
extern const std::string_view CaseInsensitiveOperators;
extern const std::string_view DateOperators;
extern const std::string_view ArithmeticOperators;

// True when `classText` contains "|" + op + "|".
bool OperatorInClass(std::string_view op, std::string_view classText);

// True for the characters of entry 0 of the table.
bool IsOperatorCharacter(char c);

// The index 1..40 of the operator at the start of `text`, or -1. The whole leading run of operator
// characters must be one operator's text: "<=" is 7, "=-5" is -1, "andy" is 36, "order" is -1.
int LookupOperatorToken(std::string_view text);

// The length of the operand at the start of `text`, 0 when none can be read (an unclosed quote or
// brace, or no operand character). Never more than the text's length.
int ScanOperandToken(std::string_view text);
