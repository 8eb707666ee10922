// The text a row must hold for a prepared filter to pass it: a walk over the filter's steps that
// tracks, per stack entry, whether it is a comparison result and which texts its truth requires.
#include <optional>

#include "filter/filter_evaluator.h"
#include "filter/filter_operators.h"

namespace {

bool IsComparison(int index)
{
    switch (index) {
    case kOpLess:
    case kOpLessEqual:
    case kOpGreater:
    case kOpGreaterEqual:
    case kOpEqual:
    case kOpNotEqual:
    case kOpHas:
    case kOpHasNot:
    case kOpLike:
    case kOpBeginsWith:
    case kOpEndsWith:
    case kOpIn:
    case kOpEqualNoCase:
    case kOpNotEqualNoCase:
    case kOpHasNoCase:
    case kOpHasNotNoCase:
    case kOpLikeNoCase:
    case kOpBeginsWithNoCase:
    case kOpEndsWithNoCase:
    case kOpInNoCase:
        return true;
    default:
        return false;
    }
}

bool IsAnd(int index)
{
    return index == kOpAnd || index == kOpAndTitle || index == kOpAndUpper;
}

bool IsOr(int index)
{
    return index == kOpOr || index == kOpOrTitle || index == kOpOrUpper;
}

}  // namespace

PreparedFilter::RequiredText PreparedFilter::FindRequiredText() const
{
    // One entry per stack slot: an operand (a literal or a reference), or the 0/1 result of a comparison
    // or of an and/or of such results, with the text its truth requires (when one is known).
    struct Slot {
        StepKind kind = StepKind::Literal;
        uint32_t index = 0;
        bool boolean = false;
        std::optional<RequiredText> required;
    };
    std::vector<Slot> stack;
    for (const Step& step : steps_) {
        if (step.kind != StepKind::Operator) {
            stack.push_back({step.kind, step.index, false, std::nullopt});
            continue;
        }
        if (stack.size() < 2) {
            return {};  // fails the same way for every row
        }
        const Slot right = stack.back();
        stack.pop_back();
        const Slot left = stack.back();
        stack.pop_back();
        const OperatorInfo& op = operators_[step.index];
        Slot result;
        result.boolean = true;
        if (IsComparison(op.index)) {
            // A comparison never fails: texts and numbers both compare (the text forms always take texts).
            const auto literalText = [this](const Slot& s) -> const Operand* {
                if (s.boolean || s.kind != StepKind::Literal) {
                    return nullptr;
                }
                const Operand& o = literals_[s.index];
                const bool marker = o.text.find(kValueListMarker) != std::string_view::npos ||
                                    o.text.find(kSetListMarker) != std::string_view::npos;
                return !o.isNumber && !o.text.empty() && !marker ? &o : nullptr;
            };
            const bool wildcard = [&] {
                const Operand* r = literalText(right);
                return r != nullptr && r->text.find_first_of("*?") != std::string_view::npos;
            }();
            const bool leftReference = !left.boolean && left.kind == StepKind::Reference;
            const bool rightReference = !right.boolean && right.kind == StepKind::Reference;
            const bool leftHolds = op.index == kOpEqual || op.index == kOpHas ||
                                   ((op.index == kOpBeginsWith || op.index == kOpEndsWith) && !wildcard);
            if (leftHolds && leftReference && literalText(right) != nullptr) {
                result.required = RequiredText{static_cast<int>(left.index), std::string(literalText(right)->text)};
            } else if (op.index == kOpEqual && rightReference && literalText(left) != nullptr) {
                result.required = RequiredText{static_cast<int>(right.index), std::string(literalText(left)->text)};
            }
        } else if (IsAnd(op.index) || IsOr(op.index)) {
            // Only results of comparisons are sure to be numbers here; anything else may fail.
            if (!left.boolean || !right.boolean) {
                return {};
            }
            if (IsAnd(op.index)) {
                result.required = left.required ? left.required : right.required;
            }
            // An "or" is true without either side's text.
        } else {
            return {};  // arithmetic, dates and "not both" can fail on some values
        }
        stack.push_back(std::move(result));
    }
    if (stack.size() != 1 || !stack.back().boolean || !stack.back().required) {
        return {};
    }
    return *stack.back().required;
}
