// Text-level checks and rewrites of a filter typed in the extract dialog, run before the compiler:
// bracket matching, brackets after operators, not( X ) into "!&&" form, header names into numbers.
//
// Plain functions on texts (UI thread, no widgets). Each reports the caret position of its fault.
// Operator names and brackets are found by plain substring search, also inside quoted texts and longer
// words; column references and header names are looked for outside quoted texts only.
#pragma once

#include "dialogs/file_base_checks.h"

#include <string>

// "(" and ")" only when `parenthesesOnly`, else also "{}" and "[]". A closing bracket that does not
// close the innermost open one: caret just after it; brackets left open: caret at the end.
FilterCheckResult MatchBrackets(const std::string& text, bool parenthesesOnly);

// Refuses a "{" or "[" after an operator that does not take it. On error `op` receives the operator's
// name (without an "i") and `kind` "curly" or "square"; the caret stands just before the bracket.
FilterCheckResult CheckOperatorBrackets(const std::string& text, std::string& op, std::string& kind);

// Every "not" must be "not(" with its group closed; unless `checkOnly`, rewrites not( X ) into
// (1 !&& ( X )). Caret just before the faulty "not".
FilterCheckResult RewriteNotOperator(std::string& text, bool checkOnly);
