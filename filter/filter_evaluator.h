// Evaluation of a compiled filter against the values of one row.
//
// EvaluateFilterExpression / EvaluateFilterSafely run a compiled text whose column references have
// already been replaced by a row's values. PreparedFilter does the same work without re-reading the
// compiled text for every row: it splits and classifies the text once and takes the row's values for
// its column references as parameters. Both give the same code and result for the same row.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filter/filter_value_list.h"

// Result codes of an evaluation.
enum FilterEvalResult : int {
    kFilterEvaluated = 0,        // the result is the filter's value
    kFilterTooFewOperands = 1,   // an operator found fewer than two values, or nothing to evaluate
    kFilterNotApplicable = 2,    // the operator does not apply to the kinds of its operands
    kFilterNotNumberOrDate = 3,  // arithmetic on a non-number, a date operator on a non-date
    kFilterDivisionByZero = 4,   // "/" or "%" by zero
    kFilterFailed = 7,           // values left over at the end, or an exception
};

// The marks in the names of value lists ("=", "<>", "in") and value sets ("has", "like", "begw", ...),
// which stand in the compiled text as quoted operands: marker, "-" and the list's number.
inline constexpr std::string_view kValueListMarker = "mapval-guid-cb459a8rf7e1";
inline constexpr std::string_view kSetListMarker = "setval-guid-d64em20m981p";

// `valueLists` of the extract request: list name -> its values (lower case for a list used with an
// i-form operator). `setLists`: list name -> its items in the order typed.
using FilterValueLists = std::map<std::string, FilterValueList, std::less<>>;
using FilterSetList = std::vector<std::string>;
using FilterSetLists = std::map<std::string, FilterSetList, std::less<>>;

// `filterErrors` of the extract request: rows counted by result code 0 to 5.
using FilterErrorCounts = std::array<int32_t, 6>;

// Adds one row of result `code` to the counts; codes outside 0..5 (7) are not counted.
void CountFilterResult(FilterErrorCounts& filterErrors, int code);

// One value of the evaluation: an operand as the compiled text holds it, or the result of an operator.
struct FilterValue {
    double number = 0;  // the value when isNumber, else what a number reading gave (0 when none)
    std::string text;   // the operand's text (without its quotes), or the result printed with "%f"
    bool isNumber = false;
};

// An operand text as the evaluator reads it: a text between two double quotes is a text with those
// quotes removed (never a number); anything else is read as a number (leading blanks allowed, "." as
// the point) and is a number when the whole text was read.
FilterValue ReadFilterOperand(std::string_view operandText);

// Evaluates one compiled filter whose references were replaced by a row's values. `result` is written
// when the evaluation reaches its end (codes 0 and 7). Either list pointer may be null. Throws only
// what the standard library throws (std::bad_alloc); use EvaluateFilterSafely.
int EvaluateFilterExpression(const std::string& expression, double& result, const FilterValueLists* valueLists,
                             const FilterSetLists* setLists);

// EvaluateFilterExpression on a copy of `expression`; any exception gives kFilterFailed.
int EvaluateFilterSafely(const std::string& expression, double& result, const FilterValueLists* valueLists,
                         const FilterSetLists* setLists) noexcept;

// Runs `body` and turns any exception it throws into kFilterFailed; the guard of every evaluation.
template <class Body>
int RunFilterGuarded(Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return kFilterFailed;
    }
}

// A compiled filter split and classified once, evaluated many times.
//
// Every operand token that begins and ends with "$" ($3$, $1,2$, $0$, $$_ROW$, $$_HDR$) is a
// reference; ReferenceTokens() lists the distinct ones in order of first appearance, and Evaluate takes
// one value per listed token: the text that replacing the token in the compiled text would have put in
// (a row number in decimal, the joined cell texts). An empty value stands for the quoted empty text,
// as the row substitution writes it. A token the caller has no value for is given its own text, which
// is what an unreplaced token evaluates as. Values are taken whole: a value that looks like a
// reference or holds a quote is never read as part of the filter.
//
// Evaluate reuses buffers of the object and allocates nothing once they have grown, so one object
// serves one thread at a time; copies are independent.
class PreparedFilter {
public:
    // How operand tokens that look like references are treated: as places for the row's values, or as
    // plain text (the form that EvaluateFilterExpression runs).
    enum class ReferenceMode { Values, Literal };

    PreparedFilter() = default;
    explicit PreparedFilter(std::string_view compiled, ReferenceMode mode = ReferenceMode::Values);
    PreparedFilter(const PreparedFilter& other);
    PreparedFilter(PreparedFilter&& other) noexcept;
    PreparedFilter& operator=(const PreparedFilter& other);
    PreparedFilter& operator=(PreparedFilter&& other) noexcept;
    ~PreparedFilter() = default;

    const std::vector<std::string>& ReferenceTokens() const { return referenceTokens_; }
    // The index of `token` in ReferenceTokens(), -1 when the filter does not use it.
    int ReferenceIndex(std::string_view token) const;

    // A text that the value of one reference must hold for the filter to pass, found once per filter so
    // that a reader can pass over rows without that text unsplit. Given only when no values can make
    // the evaluation fail (every operator a comparison or an "and"/"or" of comparisons), so a row passed
    // over would have been evaluated without an error and not passed. The text comes from a
    // case-sensitive "=", "has", "begw" or "endw" (no wildcard) between the reference and a literal
    // that is no number, on which every "and" from the top of the filter depends.
    struct RequiredText {
        int reference = -1;  // index into ReferenceTokens(); -1 when the filter has no such text
        std::string text;
    };
    RequiredText FindRequiredText() const;

    // `values` must hold one entry per reference token (missing entries count as the empty value).
    int Evaluate(std::span<const std::string_view> values, double& result, const FilterValueLists* valueLists,
                 const FilterSetLists* setLists);
    int EvaluateSafely(std::span<const std::string_view> values, double& result, const FilterValueLists* valueLists,
                       const FilterSetLists* setLists) noexcept;

private:
    // An operand: a literal of the compiled text, or the value of a reference for the current row.
    // Its number and date are read when first asked for.
    struct Operand {
        std::string_view text;
        bool numberRead = false;
        bool isNumber = false;
        double number = 0;
        int8_t dateState = 0;  // 0 not read yet, 1 a date, 2 not a date
        double date = 0;
    };
    struct OperatorInfo {
        std::string text;
        int index = 0;  // into OperatorTable; 0 for a text that is no operator
        bool arithmetic = false;
        bool date = false;
        bool textual = false;
        bool caseInsensitive = false;
    };
    enum class StepKind : uint8_t { Literal, Reference, Operator };
    struct Step {
        StepKind kind;
        uint32_t index;
    };
    // A stack entry: an operand, or (operand null) a computed number whose text is its "%f" form.
    struct Entry {
        Operand* operand;
        double number;
    };

    void RebindLiterals() noexcept;
    static void SetOperandText(Operand& operand, std::string_view raw);
    static void ReadNumber(Operand& operand);
    static bool IsNumber(const Entry& e);
    static double NumberOf(const Entry& e);
    static std::string_view TextOf(const Entry& e, std::string& scratch);
    static bool DateOf(const Entry& e, double& date, std::string& scratch);
    int ApplyDate(const OperatorInfo& op, const Entry& left, const Entry& right, double& out);
    int ApplyText(const OperatorInfo& op, const Entry& left, const Entry& right, const FilterValueLists* valueLists,
                  const FilterSetLists* setLists, double& out);
    static int ApplyNumber(const OperatorInfo& op, double x, double y, double& out);
    bool MatchPattern(std::string_view text, std::string_view pattern, int operatorIndex);

    std::vector<Step> steps_;
    std::vector<std::string> literalTexts_;
    std::vector<Operand> literals_;
    std::vector<OperatorInfo> operators_;
    std::vector<std::string> referenceTokens_;

    // Per-evaluation state, kept to reuse its memory.
    std::vector<Operand> references_;
    std::vector<Entry> stack_;
    std::string leftScratch_;
    std::string rightScratch_;
    std::string patternScratch_;
};
