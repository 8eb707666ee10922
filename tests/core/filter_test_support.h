// Helpers shared by the filter tests: readable compiled forms, row substitution and a plain evaluator.
#pragma once

#include <string>
#include <vector>

#include "filter/filter_evaluator.h"

namespace filter_test {

// The compiled form with 30 shown as "^" and 31 as "~".
std::string Readable(const std::string& compiled);

// Puts a row's values into a compiled text the way the row substitution does: "$$_ROW$" first, then
// each token $1$, $2$, ... (values[i] for column i + 1), an empty value as the two characters "".
std::string Substitute(const std::string& compiled, const std::vector<std::string>& values, long long row = 1);

// The values for PreparedFilter::Evaluate in the order of its reference tokens, from the same inputs.
std::vector<std::string> ValuesForTokens(const PreparedFilter& prepared, const std::vector<std::string>& values,
                                         long long row = 1);

// A straightforward evaluation of a compiled text: split, read each piece with strtod and print with
// snprintf("%f"), following the evaluation rules step by step without any preparation. The fast paths
// are compared against it.
int PlainEvaluate(const std::string& expression, double& result, const FilterValueLists* valueLists,
                  const FilterSetLists* setLists);

}  // namespace filter_test
