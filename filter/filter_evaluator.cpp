// The stack evaluator of compiled filters, in its prepared form and through the text interface.
#include "filter/filter_evaluator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/common/string_utils.h"
#include "filter/filter_operators.h"
#include "platform/number_text.h"
#include "platform/ole_date_time.h"

namespace {

// Only the first and last characters are checked, so a text such as "a"b" counts as quoted, and so
// does a lone quote character.
bool IsQuotedText(std::string_view text)
{
    return !text.empty() && text.front() == '"' && text.back() == '"';
}

// The text between the quotes of a quoted operand, as Unquote gives it (a lone quote stays itself).
std::string_view UnquotedView(std::string_view text)
{
    // For the empty quoted text "" (size 2) this gives an empty view.
    return text.size() >= 2 ? text.substr(1, text.size() - 2) : text;
}

// A-Z lowered into a reused buffer: the hot path must not allocate per row.
std::string_view LowerInto(std::string& buffer, std::string_view text)
{
    // When TextOf has just printed a number into this buffer and returned it, `text` already is
    // the buffer, so the copy is skipped and the lowering works in place.
    if (text.data() != buffer.data() || text.size() != buffer.size()) {
        buffer.assign(text);
    }
    for (char& c : buffer) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return buffer;
}

bool HasWildcard(std::string_view pattern)
{
    // The presence of either character sends begw and endw to WildcardMatch instead of a plain
    // prefix or suffix test.
    return pattern.find_first_of("*?") != std::string_view::npos;
}

int IndexOfOperator(std::string_view text)
{
    // The search starts at 1 because index 0 means "no operator"; the comparison is of the exact
    // text, so it is case-sensitive.
    for (int i = 1; i <= kOperatorCount; ++i) {
        if (OperatorTable[i].text == text) {
            return i;
        }
    }
    return 0;
}

// Truncation toward zero is non-zero exactly when the magnitude is at least 1; NaN counts as non-zero,
// as it does for "and" and "or".
bool TruncatesToNonZero(double v)
{
    // For example 0.5 truncates to 0 and gives false, while -1.2 truncates to -1 and gives true.
    return std::isnan(v) || std::fabs(v) >= 1.0;
}

// 2^63 is exactly representable as a double; any finite magnitude below it truncates to a value
// that fits in int64_t.
constexpr double kTwoTo63 = 9223372036854775808.0;

}  // namespace

void CountFilterResult(FilterErrorCounts& filterErrors, int code)
{
    // Negative codes and codes past the array, such as kFilterFailed (7), are dropped rather than
    // counted.
    if (code >= 0 && code < static_cast<int>(filterErrors.size())) {
        ++filterErrors[static_cast<size_t>(code)];
    }
}

FilterValue ReadFilterOperand(std::string_view operandText)
{
    FilterValue value;
    // For example the operand "12" with its quotes gives the text 12 with isNumber false and
    // number 0.
    if (IsQuotedText(operandText)) {
        value.text = Unquote(operandText);
        return value;
    }
    value.text.assign(operandText);
    // The text is kept whether or not the reading succeeds, so text operators can still use it.
    value.isNumber = platform::ParseDouble(operandText, value.number);
    return value;
}

PreparedFilter::PreparedFilter(std::string_view compiled, ReferenceMode mode)
{
    std::vector<std::string> pieces;
    // Pieces are the tokens of the compiled text; blank pieces, such as one before the first
    // separator, are dropped.
    SplitString(compiled, std::string_view(&TokenSeparator, 1), pieces, kSplitDropBlank);

    // Texts first, so that the views of the literals never move.
    std::vector<std::pair<StepKind, std::string>> parsed;
    parsed.reserve(pieces.size());
    for (std::string& piece : pieces) {
        // A piece needs at least one character before the terminator to count as an operand;
        // anything else is taken as an operator text.
        if (piece.size() >= 2 && piece.back() == OperandTerminator) {
            piece.pop_back();
            // In Literal mode a "$3$" token stays a literal and is compared as its own text; a
            // lone "$" is never a reference.
            const bool reference = mode == ReferenceMode::Values && piece.size() >= 2 && piece.front() == '$' &&
                                   piece.back() == '$';
            parsed.emplace_back(reference ? StepKind::Reference : StepKind::Literal, std::move(piece));
        } else {
            parsed.emplace_back(StepKind::Operator, std::move(piece));
        }
    }
    for (auto& [kind, text] : parsed) {
        if (kind == StepKind::Literal) {
            literalTexts_.push_back(std::move(text));
            steps_.push_back({kind, static_cast<uint32_t>(literalTexts_.size() - 1)});
        } else if (kind == StepKind::Reference) {
            int index = ReferenceIndex(text);
            // A reference token used twice, say "$3$" on both sides of an "or", gets one slot, so
            // Evaluate takes one value per distinct token.
            if (index < 0) {
                referenceTokens_.push_back(std::move(text));
                index = static_cast<int>(referenceTokens_.size() - 1);
            }
            steps_.push_back({kind, static_cast<uint32_t>(index)});
        } else {
            OperatorInfo info;
            // A text not in the table gets index 0 and falls to the default cases of ApplyText or
            // ApplyNumber, which return kFilterNotApplicable.
            info.index = IndexOfOperator(text);
            info.arithmetic = OperatorInClass(text, ArithmeticOperators);
            info.date = OperatorInClass(text, DateOperators);
            info.textual = OperatorInClass(text, TextOperators);
            info.caseInsensitive = OperatorInClass(text, CaseInsensitiveOperators);
            info.text = std::move(text);
            operators_.push_back(std::move(info));
            steps_.push_back({kind, static_cast<uint32_t>(operators_.size() - 1)});
        }
    }
    literals_.resize(literalTexts_.size());
    for (size_t i = 0; i < literalTexts_.size(); ++i) {
        // Literal numbers are read once here and never again per row; quoted literals are already
        // marked as read by SetOperandText.
        SetOperandText(literals_[i], literalTexts_[i]);
        ReadNumber(literals_[i]);
    }
    references_.resize(referenceTokens_.size());
    // Each step pushes at most one entry, so the stack never outgrows this reservation.
    stack_.reserve(steps_.size());
}

// Copying goes through the assignment so that the literal views are re-pointed in one place.
PreparedFilter::PreparedFilter(const PreparedFilter& other)
{
    *this = other;
}

PreparedFilter::PreparedFilter(PreparedFilter&& other) noexcept
{
    *this = std::move(other);
}

PreparedFilter& PreparedFilter::operator=(const PreparedFilter& other)
{
    if (this != &other) {
        steps_ = other.steps_;
        literalTexts_ = other.literalTexts_;
        literals_ = other.literals_;
        operators_ = other.operators_;
        referenceTokens_ = other.referenceTokens_;
        // Reference operands view the other object's row values, so only fresh empty slots are
        // copied; Evaluate fills them for each row.
        references_.assign(other.references_.size(), Operand{});
        // Stack entries point into the other object's operands, so none are kept.
        stack_.clear();
        stack_.reserve(steps_.size());
        RebindLiterals();
    }
    return *this;
}

PreparedFilter& PreparedFilter::operator=(PreparedFilter&& other) noexcept
{
    if (this != &other) {
        steps_ = std::move(other.steps_);
        literalTexts_ = std::move(other.literalTexts_);
        literals_ = std::move(other.literals_);
        operators_ = std::move(other.operators_);
        referenceTokens_ = std::move(other.referenceTokens_);
        references_ = std::move(other.references_);
        stack_ = std::move(other.stack_);
        // After a move, short literal texts live in the new strings' own storage, so the old views
        // would point into the moved-from object.
        RebindLiterals();
    }
    return *this;
}

void PreparedFilter::RebindLiterals() noexcept
{
    // Short texts live inside their std::string, so a copied or moved literal must look at its own.
    for (size_t i = 0; i < literals_.size(); ++i) {
        const std::string_view raw = literalTexts_[i];
        // Only the view is rebuilt, the same way SetOperandText builds it; the number and date
        // already read are kept.
        literals_[i].text = IsQuotedText(raw) ? UnquotedView(raw) : raw;
    }
}

int PreparedFilter::ReferenceIndex(std::string_view token) const
{
    // Tokens are distinct by construction, so the first match is the only one.
    for (size_t i = 0; i < referenceTokens_.size(); ++i) {
        if (referenceTokens_[i] == token) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void PreparedFilter::SetOperandText(Operand& operand, std::string_view raw)
{
    // Clearing the whole operand drops the number and date read for the previous row; without it a
    // reused reference slot would keep the old row's values.
    operand = Operand{};
    if (IsQuotedText(raw)) {
        operand.text = UnquotedView(raw);
        // The number stays 0, so a quoted text on the stack at the end gives a result of 0.
        operand.numberRead = true;  // a quoted text is never a number and reads as 0
    } else {
        operand.text = raw;
    }
}

void PreparedFilter::ReadNumber(Operand& operand)
{
    // Reading is lazy: an operand used only by text operators is never parsed as a number.
    if (!operand.numberRead) {
        operand.isNumber = platform::ParseDouble(operand.text, operand.number);
        operand.numberRead = true;
    }
}

bool PreparedFilter::IsNumber(const Entry& e)
{
    if (e.operand == nullptr) {
        // A computed entry is always a number.
        return true;
    }
    ReadNumber(*e.operand);
    return e.operand->isNumber;
}

double PreparedFilter::NumberOf(const Entry& e)
{
    if (e.operand == nullptr) {
        return e.number;
    }
    ReadNumber(*e.operand);
    return e.operand->number;
}

std::string_view PreparedFilter::TextOf(const Entry& e, std::string& scratch)
{
    if (e.operand != nullptr) {
        return e.operand->text;
    }
    scratch.clear();
    // With six decimals, a computed 1 reads as "1.000000", the "%f" form that the row substitution
    // would have produced.
    platform::AppendFixed(scratch, e.number, 6);
    return scratch;
}

bool PreparedFilter::DateOf(const Entry& e, double& date, std::string& scratch)
{
    platform::OleDateTime parsed;
    if (e.operand == nullptr) {
        // A computed value is printed and parsed again on every use; only operands cache their
        // dates.
        if (!parsed.ParseDateTime(TextOf(e, scratch))) {
            return false;
        }
        date = parsed.Days();
        return true;
    }
    Operand& o = *e.operand;
    // Literal operands keep their cached date across rows; reference operands lose it each row
    // through SetOperandText.
    if (o.dateState == 0) {
        // Most dates of a column have the plain ISO shape, read without the general parser.
        o.dateState = parsed.ParsePlainIsoDate(o.text) || parsed.ParseDateTime(o.text) ? 1 : 2;
        // Days() is stored even when parsing failed; the cache is only trusted when dateState is
        // 1.
        o.date = parsed.Days();
    }
    date = o.date;
    return o.dateState == 1;
}

int PreparedFilter::ApplyDate(const OperatorInfo& op, const Entry& left, const Entry& right, double& out)
{
    double l = 0;
    double r = 0;
    if (!DateOf(left, l, leftScratch_) || !DateOf(right, r, rightScratch_)) {
        return kFilterNotNumberOrDate;
    }
    // Two times less than half a second apart count as the same.
    const bool same = std::fabs(l - r) < platform::OleDateTime::kHalfSecond;
    bool value = false;
    switch (op.index) {
    case kOpDateEqual:
        value = same;
        break;
    case kOpDateNotEqual:
        value = !same;
        break;
    case kOpDateBefore:
    case kOpBefore:
        value = l < r;
        break;
    case kOpDateAfter:
    case kOpAfter:
        value = l > r;
        break;
    case kOpDateBeforeEqual:
        // "Before or equal" is strictly earlier or the same within that half second.
        value = l < r || same;
        break;
    case kOpDateAfterEqual:
        value = l > r || same;
        break;
    default:
        return kFilterNotApplicable;  // a text that only resembles a date operator
    }
    out = value ? 1.0 : 0.0;
    return kFilterEvaluated;
}

bool PreparedFilter::MatchPattern(std::string_view text, std::string_view pattern, int operatorIndex)
{
    // begw and endw are like with "*" after or before the pattern; without wildcards in the pattern
    // that is a plain prefix or suffix test.
    if (operatorIndex == kOpBeginsWith || operatorIndex == kOpBeginsWithNoCase) {
        if (!HasWildcard(pattern)) {
            // For example begw with the pattern "ab" passes "abc"; with "a?c" the pattern becomes
            // "a?c*".
            return text.starts_with(pattern);
        }
        patternScratch_.assign(pattern);
        patternScratch_ += '*';
        return WildcardMatch(text, patternScratch_);
    }
    if (operatorIndex == kOpEndsWith || operatorIndex == kOpEndsWithNoCase) {
        if (!HasWildcard(pattern)) {
            return text.ends_with(pattern);
        }
        // Builds "*" followed by the pattern in the reused buffer, which allocates only when it
        // must grow.
        patternScratch_.resize(pattern.size() + 1);
        patternScratch_[0] = '*';
        pattern.copy(patternScratch_.data() + 1, pattern.size());
        return WildcardMatch(text, patternScratch_);
    }
    return WildcardMatch(text, pattern);
}

int PreparedFilter::ApplyText(const OperatorInfo& op, const Entry& left, const Entry& right,
                              const FilterValueLists* valueLists, const FilterSetLists* setLists, double& out)
{
    // Each side has its own scratch, so printing the right operand cannot overwrite the left one's
    // text.
    std::string_view l = TextOf(left, leftScratch_);
    std::string_view r = TextOf(right, rightScratch_);
    if (op.caseInsensitive) {
        // TextOf may already have written the scratch buffers; lowering in place keeps them valid.
        l = LowerInto(leftScratch_, l);
        r = LowerInto(rightScratch_, r);
    }
    const FilterValueList* valueList = nullptr;
    const FilterSetList* setList = nullptr;
    bool isValueList = false;
    bool isSetList = false;
    // A right operand holding the marker is looked up by its exact text, lowered first for i-form
    // operators; an unknown name leaves the list null.
    if (valueLists != nullptr && r.find(kValueListMarker) != std::string_view::npos) {
        isValueList = true;
        const auto it = valueLists->find(r);
        valueList = it == valueLists->end() ? nullptr : &it->second;
    }
    if (setLists != nullptr && r.find(kSetListMarker) != std::string_view::npos) {
        isSetList = true;
        const auto it = setLists->find(r);
        setList = it == setLists->end() ? nullptr : &it->second;
    }
    // With an unknown list both "=" and "<>" give false, as does "in".
    const auto inValueList = [&] { return valueList != nullptr && valueList->Contains(l); };
    // With an unknown set every "any item" test is false, so "has" fails and "hasnot" passes.
    const auto anyItem = [&](auto&& test) { return setList != nullptr && std::ranges::any_of(*setList, test); };
    bool value = false;
    switch (op.index) {
    case kOpEqual:
    case kOpEqualNoCase:
        value = isValueList ? inValueList() : l == r;
        break;
    case kOpNotEqual:
    case kOpNotEqualNoCase:
        value = isValueList ? valueList != nullptr && !inValueList() : l != r;
        break;
    case kOpIn:
    case kOpInNoCase:
        // Without a list, "in" tests whether the left text occurs inside the right one: "b" in
        // "abc" is true.
        value = isValueList ? inValueList() : r.find(l) != std::string_view::npos;
        break;
    case kOpHas:
    case kOpHasNoCase:
        value = isSetList ? anyItem([&](const std::string& item) { return l.find(item) != std::string_view::npos; })
                          : l.find(r) != std::string_view::npos;
        break;
    case kOpHasNot:
    case kOpHasNotNoCase:
        value = isSetList ? !anyItem([&](const std::string& item) { return l.find(item) != std::string_view::npos; })
                          : l.find(r) == std::string_view::npos;
        break;
    case kOpLike:
    case kOpLikeNoCase:
    case kOpBeginsWith:
    case kOpBeginsWithNoCase:
    case kOpEndsWith:
    case kOpEndsWithNoCase:
        value = isSetList ? anyItem([&](const std::string& item) { return MatchPattern(l, item, op.index); })
                          : MatchPattern(l, r, op.index);
        break;
    // string_view compares bytes as unsigned characters; a prefix is smaller than the longer text.
    case kOpLess:
        value = l < r;
        break;
    case kOpLessEqual:
        value = l <= r;
        break;
    case kOpGreater:
        value = l > r;
        break;
    case kOpGreaterEqual:
        value = l >= r;
        break;
    default:
        return kFilterNotApplicable;
    }
    out = value ? 1.0 : 0.0;
    return kFilterEvaluated;
}

int PreparedFilter::ApplyNumber(const OperatorInfo& op, double x, double y, double& out)
{
    switch (op.index) {
    case kOpEqual:
        // A NaN compares unequal to everything, so "=" gives 0 and "<>" gives 1.
        out = x == y ? 1 : 0;
        return kFilterEvaluated;
    case kOpNotEqual:
        out = x != y ? 1 : 0;
        return kFilterEvaluated;
    case kOpLess:
        out = x < y ? 1 : 0;
        return kFilterEvaluated;
    case kOpLessEqual:
        out = x <= y ? 1 : 0;
        return kFilterEvaluated;
    case kOpGreater:
        out = x > y ? 1 : 0;
        return kFilterEvaluated;
    case kOpGreaterEqual:
        out = x >= y ? 1 : 0;
        return kFilterEvaluated;
    case kOpAnd:
    case kOpAndTitle:
    case kOpAndUpper:
        // "and" and "or" test for non-zero without truncating, so 0.5 counts as true here but as
        // false for kOpNotBoth.
        out = x != 0 && y != 0 ? 1 : 0;
        return kFilterEvaluated;
    case kOpOr:
    case kOpOrTitle:
    case kOpOrUpper:
        out = x != 0 || y != 0 ? 1 : 0;
        return kFilterEvaluated;
    case kOpNotBoth:
        // For example x = 0.5 and y = 3: 0.5 truncates to 0, so the result is 1.
        out = TruncatesToNonZero(x) && TruncatesToNonZero(y) ? 0 : 1;
        return kFilterEvaluated;
    case kOpMultiply:
        out = x * y;
        return kFilterEvaluated;
    case kOpAdd:
        out = x + y;
        return kFilterEvaluated;
    case kOpSubtract:
        out = x - y;
        return kFilterEvaluated;
    case kOpDivide:
        // Negative zero also equals zero and is refused.
        if (y == 0) {
            return kFilterDivisionByZero;
        }
        out = x / y;
        return kFilterEvaluated;
    case kOpRemainder: {
        if (y == 0) {
            return kFilterDivisionByZero;
        }
        // The remainder of the values truncated to whole numbers, in 64 bits. A value that has no
        // 64-bit whole number (infinite, NaN, 2^63 or more) is no number for this operator.
        if (!(std::fabs(x) < kTwoTo63) || !(std::fabs(y) < kTwoTo63)) {
            return kFilterNotNumberOrDate;
        }
        // The casts truncate toward zero, and C++ gives the remainder the dividend's sign: 7.9 %
        // -2.5 becomes 7 % -2, which is 1.
        const int64_t a = static_cast<int64_t>(x);
        const int64_t b = static_cast<int64_t>(y);
        // A divisor such as 0.5 passed the test above but truncates to 0.
        if (b == 0) {
            return kFilterDivisionByZero;
        }
        // INT64_MIN % -1 overflows in hardware; every number divided by -1 leaves 0.
        out = static_cast<double>(b == -1 ? 0 : a % b);
        return kFilterEvaluated;
    }
    default:
        return kFilterNotApplicable;
    }
}

int PreparedFilter::Evaluate(std::span<const std::string_view> values, double& result,
                             const FilterValueLists* valueLists, const FilterSetLists* setLists)
{
    for (size_t i = 0; i < references_.size(); ++i) {
        // A reference with no entry in `values` gets the empty value, and so the quoted empty
        // text.
        const std::string_view value = i < values.size() ? values[i] : std::string_view();
        // An empty value is what the row substitution writes as "" (the quoted empty text).
        SetOperandText(references_[i], value.empty() ? std::string_view("\"\"") : value);
    }
    stack_.clear();
    for (const Step& step : steps_) {
        if (step.kind == StepKind::Literal) {
            stack_.push_back({&literals_[step.index], 0});
            continue;
        }
        if (step.kind == StepKind::Reference) {
            stack_.push_back({&references_[step.index], 0});
            continue;
        }
        // This count check also keeps the two pops below within the stack.
        if (stack_.size() < 2) {
            return kFilterTooFewOperands;
        }
        const OperatorInfo& op = operators_[step.index];
        // The right operand is on top, so the postfix "a b -" computes a - b.
        const Entry right = stack_.back();
        stack_.pop_back();
        const Entry left = stack_.back();
        stack_.pop_back();
        // A computed entry always counts as a number here.
        if (op.arithmetic && (!IsNumber(left) || !IsNumber(right))) {
            return kFilterNotNumberOrDate;
        }
        double value = 0;
        int code = kFilterEvaluated;
        if (op.date) {
            code = ApplyDate(op, left, right, value);
        } else if (op.textual || (left.operand != nullptr && left.operand->text.empty()) ||
                   (right.operand != nullptr && right.operand->text.empty()) || !IsNumber(left) || !IsNumber(right)) {
            code = ApplyText(op, left, right, valueLists, setLists, value);
        } else {
            code = ApplyNumber(op, NumberOf(left), NumberOf(right), value);
        }
        if (code != kFilterEvaluated) {
            return code;
        }
        // Comparison results are pushed as computed 1 or 0 and can feed "and", "or" or arithmetic.
        stack_.push_back({nullptr, value});
    }
    if (stack_.empty()) {
        return kFilterTooFewOperands;
    }
    // `result` is written even when values are left over, and the code then reports kFilterFailed.
    result = NumberOf(stack_.back());
    return stack_.size() > 1 ? kFilterFailed : kFilterEvaluated;
}

int PreparedFilter::EvaluateSafely(std::span<const std::string_view> values, double& result,
                                   const FilterValueLists* valueLists, const FilterSetLists* setLists) noexcept
{
    // Buffer growth may throw std::bad_alloc, which the guard turns into kFilterFailed.
    return RunFilterGuarded([&] { return Evaluate(values, result, valueLists, setLists); });
}

int EvaluateFilterExpression(const std::string& expression, double& result, const FilterValueLists* valueLists,
                             const FilterSetLists* setLists)
{
    // In Literal mode a "$...$" token left in the text is compared as its own text, as an
    // unreplaced reference in the text interface should be; a new object is built for each call,
    // so nothing is reused between calls.
    PreparedFilter prepared(expression, PreparedFilter::ReferenceMode::Literal);
    return prepared.Evaluate({}, result, valueLists, setLists);
}

int EvaluateFilterSafely(const std::string& expression, double& result, const FilterValueLists* valueLists,
                         const FilterSetLists* setLists) noexcept
{
    // The guard covers both building the prepared form and evaluating it.
    return RunFilterGuarded([&] { return EvaluateFilterExpression(expression, result, valueLists, setLists); });
}
