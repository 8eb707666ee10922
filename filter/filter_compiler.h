// Compiles a filter text from infix form into the postfix form that the evaluator runs for every row.
//
// The compiled form is a sequence of tokens in postfix order, each led by TokenSeparator (30); an
// operand token ends with OperandTerminator (31), an operator token is the operator's text. A column
// reference ($3, $1,2, $0, $$_ROW, $$_HDR) is written "$" + the text after its first "$" + "$"
// ($3$, $1,2$, $0$, $$_ROW$, $$_HDR$); every other operand is written exactly as it stands.
#pragma once

#include <string>

// Results of CompileFilterExpression.
enum FilterCompileResult : int {
    kCompileOk = 0,
    kCompileUnbalanced = 1,      // a parenthesis without its partner; errorPosition untouched
    kCompileBadFileColumns = 5,  // a file reference's column list holds more than digits and commas
    kCompileMisplaced = 7,       // an operand or operator missing or out of place
};

// Compiles `text` into `compiled` (emptied first; after an error it holds an incomplete form to be
// discarded). For results 5 and 7 `errorPosition` receives the 0-based index of the character at
// which the error was found; result 1 leaves it unchanged, so callers set it before the call. Only
// the order of operands and operators is checked, not their types. Pure; any thread.
int CompileFilterExpression(const std::string& text, std::string& compiled, int& errorPosition);
