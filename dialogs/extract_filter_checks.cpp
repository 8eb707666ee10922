// Row and column filter checkers of the extract dialog, and the value-list and file-reference checks.
#include "dialogs/extract_filter_checks.h"

#include "dialogs/filter_text_checks.h"
#include "filter/filter_compiler.h"
#include "filter/filter_evaluator.h"
#include "filter/filter_operators.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"

#include <algorithm>
#include <span>

namespace {

// Every message this file shows itself uses these flags: an OK button and a warning icon.
constexpr unsigned kWarning = platform::MB_OK | platform::MB_ICONWARNING;
constexpr const char* kMsgColumnReference = "Invalid or missing reference to a column.";
constexpr const char* kMsgNot = "Improper use of the \"not\" operator.";
// The mode passed to the resolver for references made by the "in" operator.
constexpr int kReferenceInOperator = 1;

std::string ImproperUse(std::string_view op)
{
    return "Improper use of the \"" + std::string(op) + "\" operator.";
}

// The text after the heading for a compiler result.
std::string CompileMessage(int code)
{
    switch (code) {
    case kCompileUnbalanced:
        return "Expression unbalanced. Check parenthesis, operand and operator use.";
    case kCompileBadFileColumns:
        return "Invalid \"in\" operator file column reference.";
    // Any other code gets no text, so the message shown is the heading alone.
    default:
        return {};
    }
}

// Returns the item count that SplitString reports, with blank items kept, so "1,,3" counts three.
// CheckFileColumnReferences uses it to compare the column lists on the two sides of an "in".
int CountItems(const std::string& list)
{
    std::vector<std::string> parts;
    return SplitString(list, ",", parts, kSplitKeepAll);
}

// Empty text is not digits, so "$,2$" fails the range check instead of reading as column 0.
bool IsDigitsOnly(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ExtractFilterChecks::ExtractFilterChecks(FileBaseChecks& base, CFileExtractInfo& request,
                                         std::vector<std::string>& sourcePaths,
                                         const std::vector<std::string>* headerNames,
                                         ReferencedDocumentResolver* resolver)
    : base_(base), request_(request), sourcePaths_(sourcePaths), headerNames_(headerNames), resolver_(resolver)
{
}

void ExtractFilterChecks::ResetFilterRequest()
{
    request_.filter.clear();
    request_.filterColumns.clear();
    request_.multiColumnOperands.clear();
    // An earlier filter's $0 must not change how this one treats short rows.
    request_.filterUsesWholeRow = false;
    request_.valueLists.clear();
    request_.setLists.clear();
    request_.totalRows = 0;
    // The source document is always the first path; CheckFileColumnReferences appends each
    // referenced document after it.
    sourcePaths_.assign(1, request_.sourcePath);
    // List names are then numbered afresh from the emptied containers.
    sharedLists_.clear();
}

FilterCheckResult ExtractFilterChecks::ReplaceValueLists(std::string& text, std::string_view op, bool checkOnly,
                                                         bool mapForm)
{
    // Scans every occurrence of op. The search is plain substring matching, so the text after each
    // hit decides whether it starts a list.
    size_t pos = text.find(op);
    while (pos != std::string::npos) {
        size_t p = pos + op.size();
        bool caseInsensitive = false;
        // A trailing 'i' marks the case-insensitive form; its items are lowered to ASCII below.
        if (p < text.size() && text[p] == 'i') {
            caseInsensitive = true;
            ++p;
        }
        while (p < text.size() && text[p] == ' ') {
            ++p;
        }
        // Not followed by '{': not a list, so the search goes on from here.
        if (p >= text.size() || text[p] != '{') {
            pos = text.find(op, p);
            continue;
        }
        const size_t open = p;
        // The list ends at the first '}'. A missing '}' puts the caret on the '{'.
        const size_t close = text.find('}', open + 1);
        if (close == std::string::npos) {
            return FilterCheckResult::Error(open);
        }
        std::vector<std::string> items;
        // Blank items are kept, so "{a,,b}" yields an empty middle item that the loop below
        // refuses.
        SplitString(std::string_view(text).substr(open + 1, close - open - 1), ",", items, kSplitKeepAll);
        if (items.empty()) {
            return FilterCheckResult::Error(open);
        }
        for (std::string& item : items) {
            // Blanks are trimmed before quotes are removed: '{ "A" , b }' gives A and b. An item
            // that is empty after this, such as '""', fails.
            item = Unquote(TrimString(item));
            if (item.empty()) {
                return FilterCheckResult::Error(open);
            }
            if (caseInsensitive) {
                item = ToLowerAscii(item);
            }
        }
        // Check mode stops after validation and writes nothing to the text or the request. It
        // resumes past the '}'.
        if (checkOnly) {
            pos = text.find(op, close + 1);
            continue;
        }
        // A list is shared only with the same operator in the same case form: "= {A}" and "=i {A}"
        // store different items, and a set operator must never meet a map list.
        const std::string braces = text.substr(open, close - open + 1);
        // The key takes the raw braces text, so "{A,B}" and "{A, B}" are stored as two lists even
        // though their items match. The separator character keeps the operator and the braces
        // apart.
        const std::string key = std::string(op) + (caseInsensitive ? "i" : "") + '\x1f' + braces;
        std::string name;
        const auto shared = sharedLists_.find(key);
        // A remembered name is reused only while its container of this form still holds it.
        // Otherwise a new list is made and the key is pointed at it.
        if (shared != sharedLists_.end() &&
            (mapForm ? request_.valueLists.contains(shared->second) : request_.setLists.contains(shared->second))) {
            name = shared->second;
        } else if (mapForm) {
            // The name is the marker, a dash and the container's size plus one: the third map list
            // gets "-3".
            name = std::string(kValueListMarker) + "-" + std::to_string(request_.valueLists.size() + 1);
            // operator[] creates the empty list that the items are then added to.
            FilterValueList& list = request_.valueLists[name];
            for (const std::string& item : items) {
                list.Add(item);
            }
            sharedLists_[key] = name;
        } else {
            name = std::string(kSetListMarker) + "-" + std::to_string(request_.setLists.size() + 1);
            request_.setLists[name] = items;
            sharedLists_[key] = name;
        }
        const std::string quoted = "\"" + name + "\"";
        text.replace(open, close - open + 1, quoted);
        // The search resumes after the inserted name, so the quoted name itself is never scanned
        // for op.
        pos = text.find(op, open + quoted.size());
    }
    return FilterCheckResult::Ok();
}

FilterCheckResult ExtractFilterChecks::ReplaceMapValueLists(std::string& text, std::string_view op, bool checkOnly)
{
    return ReplaceValueLists(text, op, checkOnly, true);
}

FilterCheckResult ExtractFilterChecks::ReplaceSetValueLists(std::string& text, std::string_view op, bool checkOnly)
{
    return ReplaceValueLists(text, op, checkOnly, false);
}

FilterCheckResult ExtractFilterChecks::CheckMapValueLists(const std::string& text, std::string_view op)
{
    // The copy only lets a const text reach the in-place signature; with checkOnly set nothing is
    // written to it.
    std::string copy = text;
    return ReplaceValueLists(copy, op, true, true);
}

FilterCheckResult ExtractFilterChecks::CheckSetValueLists(const std::string& text, std::string_view op)
{
    std::string copy = text;
    return ReplaceValueLists(copy, op, true, false);
}

FilterCheckResult ExtractFilterChecks::CheckFileColumnReferences(const std::string& text, std::string& detail)
{
    constexpr const char* kMissingLeft = "\nReference to column name or number missing.";
    // For "$2,3 in [b.csv].$1,4" the left side is "2,3", the file is "b.csv" and the columns are
    // "1,4".
    size_t pos = text.find("in");
    while (pos != std::string::npos) {
        // The pos == 0 guard keeps pos - 1 from wrapping. The left side is whatever lies between
        // the nearest earlier '$' and the "in".
        const size_t dollar = pos == 0 ? std::string::npos : text.rfind('$', pos - 1);
        if (dollar == std::string::npos) {
            detail = kMissingLeft;
            return FilterCheckResult::Error(pos);
        }
        const std::string left = TrimString(std::string_view(text).substr(dollar + 1, pos - dollar - 1));
        if (left.empty()) {
            detail = kMissingLeft;
            return FilterCheckResult::Error(dollar);
        }
        size_t p = pos + 2;
        if (p < text.size() && text[p] == 'i') {
            ++p;
        }
        while (p < text.size() && text[p] == ' ') {
            ++p;
        }
        // Only a '[' starts a file reference. An "in" followed by a list or anything else is left
        // to the value-list checks.
        if (p >= text.size() || text[p] != '[') {
            pos = text.find("in", p);
            continue;
        }
        const size_t bracket = p;
        // The file name runs to the first "].$". Without it, the caret goes to the '[' when there
        // is no ']', just after the ']' when no '.' follows it, and otherwise two past the ']',
        // where the '$' was expected.
        const size_t marker = text.find("].$", bracket + 1);
        if (marker == std::string::npos) {
            detail = "\nReference to file column missing or mistyped.";
            const size_t close = text.find(']', bracket + 1);
            if (close == std::string::npos) {
                return FilterCheckResult::Error(bracket);
            }
            if (close + 1 >= text.size() || text[close + 1] != '.') {
                return FilterCheckResult::Error(close + 1);
            }
            return FilterCheckResult::Error(close + 2);
        }
        const std::string fileName = TrimString(std::string_view(text).substr(bracket + 1, marker - bracket - 1));
        if (fileName.empty()) {
            detail = "\nReference to file is empty.";
            return FilterCheckResult::Error(bracket + 1);
        }
        const size_t q = marker + 3;
        size_t end = q;
        // The column list is digits and commas only, ending at the first other character.
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ',')) {
            ++end;
        }
        if (end == q) {
            detail = "\nReference to file column missing.";
            return FilterCheckResult::Error(q);
        }
        const std::string columns = text.substr(q, end - q);
        std::optional<ReferencedDocument> document;
        if (resolver_) {
            // On failure the resolver writes its own reason into detail.
            document = resolver_->ResolveReferencedDocument(kReferenceInOperator, request_.sourcePath, fileName,
                                                            columns, detail);
        } else {
            detail = kMsgFileNotOpen;
        }
        if (!document) {
            // The caret goes to the column list when the reason mentions a column, and to the file
            // name otherwise.
            return FilterCheckResult::Error(detail.find("column") != std::string::npos ? q : bracket + 1);
        }
        // Adding in 64 bits and clamping at INT32_MAX keeps many large documents from overflowing
        // the 32-bit total. A negative row count adds nothing.
        const int64_t total = int64_t{request_.totalRows} + std::max(document->rowCount, 0);
        request_.totalRows = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
        sourcePaths_.push_back(document->fullPath);
        // "$2,3 in [f].$1" compares 2 items with 1 and fails with the caret on the columns.
        if (CountItems(columns) != CountItems(left)) {
            detail = "\nNumber of columns referenced before and after the 'in' operator must be the same.";
            return FilterCheckResult::Error(q);
        }
        // The search resumes from the '[', so it finds the next "in" after this reference.
        pos = text.find("in", bracket);
    }
    return FilterCheckResult::Ok();
}

bool ExtractFilterChecks::Fail(const std::string& afterHeading, int at, int& caret)
{
    // The text goes straight to the message box, not through ShowMessage, so the quiet switch does
    // not silence it. Returning false lets callers return Fail's result directly.
    base_.messageBox.MessageBox(kFilterErrorHeading + afterHeading, kWarning);
    caret = at;
    return false;
}

bool ExtractFilterChecks::CollectColumnReferences(const std::string& compiled)
{
    int dummy = 0;
    std::vector<std::string> pieces;
    // The compiled text is cut at each TokenSeparator, and blank pieces are dropped.
    SplitString(compiled, std::string_view(&TokenSeparator, 1), pieces, kSplitDropBlank);
    for (const std::string& piece : pieces) {
        // Pieces without a '$' are skipped, as are file references ("].$") and the "$$_" names
        // such as $$_HDR.
        if (piece.find('$') == std::string::npos || piece.find("].$") != std::string::npos ||
            piece.rfind("$$_", 0) == 0) {
            continue;
        }
        // The last character of the piece is dropped before the token is examined.
        std::string token = piece.substr(0, piece.size() - 1);
        // A quoted text is a literal, whatever it holds: "$50" is fifty dollars, not column 5.
        if (!token.empty() && token.front() == '"') {
            continue;
        }
        // The shortest reference is three characters, as in "$1$".
        if (token.size() < 3 || token.front() != '$' || token.back() != '$') {
            return Fail("Invalid use of a reference to a column value.", -1, dummy);
        }
        std::vector<std::string> parts;
        // The text between the dollars is split on commas: "$2,5$" gives "2" and "5".
        SplitString(std::string_view(token).substr(1, token.size() - 2), ",", parts, kSplitKeepAll);
        std::vector<int32_t> columns;
        bool wholeRow = false;
        for (const std::string& part : parts) {
            // Digits only: "$3a" is no reference to column 3.
            int64_t number = -1;
            // At most ten digits keeps stoll within int64. Longer or non-digit parts stay -1 and
            // fail the range check.
            if (IsDigitsOnly(part) && part.size() <= 10) {
                number = std::stoll(part);
            }
            // Column 0 is allowed and stands for the whole row; the upper bound is the file's
            // column count.
            if (number < 0 || number > base_.columnCount) {
                return Fail("Invalid reference to a column, or reference out of range.", -1, dummy);
            }
            if (number == 0) {
                wholeRow = true;
                continue;
            }
            columns.push_back(static_cast<int32_t>(number));
            // Each column also becomes a one-column range; MergeRanges joins these once every
            // token is read.
            request_.filterColumns.push_back({static_cast<int32_t>(number), static_cast<int32_t>(number)});
        }
        if (wholeRow) {
            // "$0,2$" fails, because $0 must stand alone.
            if (parts.size() > 1) {
                return Fail("Invalid reference to entire; $0 cannot be combined with other column references.", -1,
                            dummy);
            }
            // The whole row is recorded as the single column 0.
            columns.assign(1, 0);
            request_.filterUsesWholeRow = true;
        }
        // Operands are keyed by their token text, so a repeated token just stores the same columns
        // again.
        request_.multiColumnOperands[token] = std::move(columns);
    }
    return true;
}

bool ExtractFilterChecks::CheckRowFilter(const std::string& filterText, int& caret)
{
    // -1 tells the dialog to leave the caret where it is.
    caret = -1;
    request_.filter.clear();
    request_.filterColumns.clear();
    request_.multiColumnOperands.clear();
    request_.filterUsesWholeRow = false;

    // Check phase: each check on a fresh copy; the first failure ends it.
    std::string copy = filterText;
    // MatchBrackets takes a non-const text, hence the copy.
    if (const FilterCheckResult r = MatchBrackets(copy, false); !r.ok) {
        return Fail("Parenthesis or bracket mismatch. For each open parenthesis or bracket you need to have a "
                    "close parenthesis or bracket.",
                    r.caret, caret);
    }
    std::string op;
    std::string kind;
    // This message is built here rather than in Fail because the operator and the bracket kind go
    // into the text.
    if (const FilterCheckResult r = CheckOperatorBrackets(filterText, op, kind); !r.ok) {
        base_.messageBox.MessageBox(FormatStd("%sThe \"%s\" operator does not support %s bracket use.",
                                              kFilterErrorHeading, op.c_str(), kind.c_str()),
                                    kWarning);
        caret = r.caret;
        return false;
    }
    bool shown = false;
    if (const FilterCheckResult r = base_.CheckColumnReferences(filterText, shown); !r.ok) {
        // When CheckColumnReferences has already shown its own message, only the caret is set, so
        // no second box appears.
        if (shown) {
            caret = r.caret;
            return false;
        }
        return Fail(kMsgColumnReference, r.caret, caret);
    }
    for (const char* mapOp : {"=", "<>", "in"}) {
        if (const FilterCheckResult r = CheckMapValueLists(filterText, mapOp); !r.ok) {
            return Fail(ImproperUse(mapOp), r.caret, caret);
        }
    }
    std::string detail;
    // File references are resolved during the check phase, so every document that resolves adds to
    // totalRows and sourcePaths_ before the later checks run.
    if (const FilterCheckResult r = CheckFileColumnReferences(filterText, detail); !r.ok) {
        return Fail(ImproperUse("in") + detail, r.caret, caret);
    }
    constexpr std::array<const char*, 5> kSetOperators{"has", "hasn", "like", "begw", "endw"};
    for (const char* setOp : kSetOperators) {
        if (const FilterCheckResult r = CheckSetValueLists(filterText, setOp); !r.ok) {
            return Fail(ImproperUse(setOp), r.caret, caret);
        }
    }
    copy = filterText;
    if (const FilterCheckResult r = RewriteNotOperator(copy, true); !r.ok) {
        return Fail(kMsgNot, r.caret, caret);
    }
    std::string compiled;
    int errorPosition = 0;
    // Compiling the text as typed gives an error position that matches the filter box. The
    // compiled output here is overwritten by the rewrite phase.
    if (const int code = CompileFilterExpression(filterText, compiled, errorPosition); code != kCompileOk) {
        return Fail(CompileMessage(code), errorPosition, caret);
    }

    // Rewrite phase on one working copy.
    std::string text = filterText;
    // Lists named by an earlier check are not shared with this one.
    sharedLists_.clear();
    // Quoted column names are resolved before the list replacements, whose output is quoted text
    // too.
    if (!base_.ResolveQuotedColumnNames(text, false).ok) {
        // From here on the text has been rewritten, so positions no longer match the filter box
        // and the caret goes to 0.
        return Fail(kMsgColumnReference, 0, caret);
    }
    for (const char* mapOp : {"=", "<>", "in"}) {
        if (!ReplaceMapValueLists(text, mapOp, false).ok) {
            return Fail(ImproperUse(mapOp), 0, caret);
        }
    }
    for (const char* setOp : kSetOperators) {
        if (!ReplaceSetValueLists(text, setOp, false).ok) {
            return Fail(ImproperUse(setOp), 0, caret);
        }
    }
    if (!RewriteNotOperator(text, false).ok) {
        return Fail(kMsgNot, 0, caret);
    }
    if (CompileFilterExpression(text, compiled, errorPosition) != kCompileOk) {
        // A failure on the rewritten text shows the heading alone.
        return Fail("", 0, caret);
    }
    // CollectColumnReferences has already shown its message.
    if (!CollectColumnReferences(compiled)) {
        return false;
    }
    // Escaped quotes in the compiled text become plain quotes.
    request_.filter = ReplaceAll(compiled, "\\\"", "\"");
    // The one-column ranges collected above are combined here.
    MergeRanges(request_.filterColumns);
    return true;
}

bool ExtractFilterChecks::CheckColumnFilter(std::string& columnText, int& caret)
{
    caret = -1;
    if (const FilterCheckResult r = MatchBrackets(columnText, true); !r.ok) {
        return Fail("Parenthesis mismatch. For each open parenthesis you need to have a close parenthesis.", r.caret,
                    caret);
    }
    // A column filter may hold neither value lists nor file references; the caret goes to the
    // first offending bracket.
    if (const size_t bracket = columnText.find_first_of("{}[]"); bracket != std::string::npos) {
        return Fail("Use of curly or square brackets with $$_HDR is not supported.", static_cast<int>(bracket), caret);
    }
    std::string text = columnText;
    if (const FilterCheckResult r = RewriteNotOperator(text, true); !r.ok) {
        return Fail(kMsgNot, r.caret, caret);
    }
    std::string compiled;
    int errorPosition = 0;
    // The typed text is compiled first so that the error position fits the box; the rewritten copy
    // is compiled after it.
    if (const int code = CompileFilterExpression(columnText, compiled, errorPosition); code != kCompileOk) {
        return Fail(CompileMessage(code), errorPosition, caret);
    }
    if (!RewriteNotOperator(text, false).ok) {
        return Fail(kMsgNot, 0, caret);
    }
    if (CompileFilterExpression(text, compiled, errorPosition) != kCompileOk) {
        return Fail("", 0, caret);
    }
    // Escaped quotes are unescaped, as for the row filter.
    compiled = ReplaceAll(compiled, "\\\"", "\"");

    // Each header is handed to the evaluator whole, as a row's cell would be: an empty header is the
    // empty text, and a header holding quotes or separators cannot change the filter.
    PreparedFilter prepared(compiled);
    const std::vector<std::string>& tokens = prepared.ReferenceTokens();
    std::vector<std::string_view> values(tokens.size());
    std::string result;
    if (headerNames_) {
        for (size_t i = 0; i < headerNames_->size(); ++i) {
            for (size_t t = 0; t < tokens.size(); ++t) {
                // For each header, every "$$_HDR$" token gets the header text and every other
                // token passes its own text.
                values[t] = tokens[t] == "$$_HDR$" ? std::string_view((*headerNames_)[i]) : std::string_view(tokens[t]);
            }
            double value = 0;
            // The request's value and set lists are passed as they stand.
            const int code = prepared.EvaluateSafely(values, value, &request_.valueLists, &request_.setLists);
            if (code != kFilterEvaluated) {
                return Fail("Unable to evaluate column filter.", 0, caret);
            }
            // A result of 1.0 means the header passes. Numbers are 1-based: with headers a, b, c
            // where b and c pass, the result is "2,3".
            if (value == 1.0) {
                if (!result.empty()) {
                    result += ',';
                }
                result += std::to_string(i + 1);
            }
        }
    }
    // When no header passes, or there are no header names, the typed text is kept.
    if (!result.empty()) {
        columnText = result;
    }
    return true;
}
