// Fuzzes the filter: compilation of arbitrary texts, and the prepared evaluation, the text evaluation and a
// plain reference evaluation of the same row, which must agree.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/string_utils.h"
#include "filter/filter_compiler.h"
#include "filter/filter_evaluator.h"
#include "filter_test_support.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz::Check;
using fuzz::Same;

const FilterValueLists kValueLists = {{"mapval-guid-cb459a8rf7e1-1", {"abc", "12", ""}}};
const FilterSetLists kSetLists = {{"setval-guid-d64em20m981p-1", {"b", "a*", "?c", "7", ""}}};

// The row's value for each reference token, as the row substitution puts them in.
std::vector<std::string> ValuesFor(const PreparedFilter& prepared, const std::vector<std::string>& row,
                                   long long number)
{
    std::vector<std::string> out;
    for (const std::string& token : prepared.ReferenceTokens()) {
        if (token == "$$_ROW$") {
            out.push_back(std::to_string(number));
            continue;
        }
        const std::string inner = token.substr(1, token.size() - 2);
        size_t column = 0;
        const bool digits = !inner.empty() && inner.size() < 6 &&
                            inner.find_first_not_of("0123456789") == std::string::npos;
        if (digits) {
            column = static_cast<size_t>(std::stoul(inner));
        }
        out.push_back(column >= 1 && column <= row.size() ? row[column - 1] : token);
    }
    return out;
}

// Whether the text substitution of the reference helper means the same as the prepared form: every "$"
// of the compiled text belongs to a whole reference token of a row number or one column.
bool SubstitutionComparable(const std::string& compiled, const PreparedFilter& prepared)
{
    std::string rest = compiled;
    for (const std::string& token : prepared.ReferenceTokens()) {
        const std::string inner = token.substr(1, token.size() - 2);
        const bool column = !inner.empty() && inner.size() < 6 &&
                            inner.find_first_not_of("0123456789") == std::string::npos;
        if (token != "$$_ROW$" && !column) {
            return false;
        }
        std::string reference = "\x1e";
        reference += token;
        reference += '\x1f';
        rest = ReplaceAll(rest, reference, "");
    }
    return rest.find('$') == std::string::npos;
}

void Compare(const std::string& substituted, PreparedFilter& prepared, const std::vector<std::string>& values,
             bool lists, bool comparable = true)
{
    const FilterValueLists* valueLists = lists ? &kValueLists : nullptr;
    const FilterSetLists* setLists = lists ? &kSetLists : nullptr;
    double plain = -1;
    const int plainCode = filter_test::PlainEvaluate(substituted, plain, valueLists, setLists);
    double viaText = -1;
    const int textCode = EvaluateFilterSafely(substituted, viaText, valueLists, setLists);
    const std::vector<std::string_view> views(values.begin(), values.end());
    double viaPrepared = -1;
    const int preparedCode = prepared.EvaluateSafely(views, viaPrepared, valueLists, setLists);
    if (!comparable) {
        return;
    }
    if (std::getenv("FUZZ_DEBUG") != nullptr) {
        std::fprintf(stderr, "[%s] plain %d %f text %d %f prepared %d %f\n", filter_test::Readable(substituted).c_str(),
                     plainCode, plain, textCode, viaText, preparedCode, viaPrepared);
    }
    Check(textCode == plainCode && preparedCode == plainCode);
    Check(Same(viaText, plain) && Same(viaPrepared, plain));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const bool compiledForm = in.ConsumeBool();
    const bool lists = in.ConsumeBool();
    const long long number = in.ConsumeIntegralInRange<long long>(0, 100000);
    std::vector<std::string> row(in.ConsumeIntegralInRange<size_t>(0, 3));
    for (std::string& value : row) {
        value = in.ConsumeRandomLengthString(24);
        // A value is taken whole by the prepared form; the text form would read these as filter syntax.
        for (char& c : value) {
            if (c == '$' || c == '\x1e' || c == '\x1f' || c == '"') {
                c = '_';
            }
        }
    }
    const std::string text = in.ConsumeRemainingBytesAsString();

    if (compiledForm) {
        // An arbitrary compiled text: no references are replaced.
        PreparedFilter literal(text, PreparedFilter::ReferenceMode::Literal);
        Compare(text, literal, {}, lists);
        return 0;
    }
    std::string compiled;
    int position = -1;
    const int code = CompileFilterExpression(text, compiled, position);
    Check(code == kCompileOk || code == kCompileUnbalanced || code == kCompileBadFileColumns ||
          code == kCompileMisplaced);
    if (code == kCompileBadFileColumns || code == kCompileMisplaced) {
        Check(position >= 0 && static_cast<size_t>(position) <= text.size());
    }
    if (code != kCompileOk) {
        return 0;
    }
    PreparedFilter prepared(compiled);
    const std::vector<std::string> values = ValuesFor(prepared, row, number);
    const bool comparable = SubstitutionComparable(compiled, prepared);
    Compare(filter_test::Substitute(compiled, row, number), prepared, values, lists, comparable);
    // A copy evaluates the same.
    PreparedFilter copy = prepared;
    Compare(filter_test::Substitute(compiled, row, number), copy, values, lists, comparable);
    return 0;
}
