// Filter text checks: brackets, operator brackets, the not( X ) rewrite and column names and references.
#include "dialogs/filter_text_checks.h"

#include "platform/message_box.h"

#include <array>
#include <vector>

namespace {

// One operator and whether a curly or a square bracket may directly follow it.
struct OperatorBrackets {
    const char* name;
    bool curly;
    bool square;
};

// Longer names before the shorter ones they contain, so that an accepted "hasn" or "<>" is masked
// before "has" or "<" is looked for.
constexpr std::array<OperatorBrackets, 28> kOperatorBrackets{{
    {"+", false, false},   {"-", false, false},     {"*", false, false},   {"/", false, false},
    {"%", false, false},   {"like", true, false},   {"begw", true, false}, {"endw", true, false},
    {"hasn", true, false}, {"has", true, false},    {"in", true, true},    {"d<>", false, false},
    {"d<=", false, false}, {"d>=", false, false},   {"d<", false, false},  {"before", false, false},
    {"d>", false, false},  {"after", false, false}, {"d=", false, false},  {"<>", true, false},
    {"<=", false, false},  {">=", false, false},    {"<", false, false},   {">", false, false},
    {"=", true, false},    {"and", false, false},   {"or", false, false},  {"not", false, false},
}};

bool IsEscapedQuote(const std::string& text, size_t i)
{
    return i > 0 && text[i - 1] == '\\';
}

// The next double quote at or after `from` that no backslash precedes; npos when none.
size_t NextUnescapedQuote(const std::string& text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"' && !IsEscapedQuote(text, i)) {
            return i;
        }
    }
    return std::string::npos;
}

// The number at the start of `text` with an optional sign; 0 when it does not start with one.
// Saturates instead of overflowing.
int64_t LeadingSignedNumber(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The value is capped at INT32_MAX + 1, so a huge reference still compares above any
        // column count and the multiply never overflows.
        if (value > INT32_MAX) {
            value = int64_t{INT32_MAX} + 1;
        }
    }
    return negative ? -value : value;
}

}  // namespace

// Keeps a stack of the closers still owed. A closer that does not match the top returns its
// 1-based position: in "(a]" the "]" fails at 3. Openers still open at the end fail at the text's
// length. With parenthesesOnly, curly and square brackets are ignored.
FilterCheckResult MatchBrackets(const std::string& text, bool parenthesesOnly)
{
    std::vector<char> expected;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        char closing = 0;
        if (c == '(') {
            closing = ')';
        } else if (!parenthesesOnly && c == '{') {
            closing = '}';
        } else if (!parenthesesOnly && c == '[') {
            closing = ']';
        }
        if (closing != 0) {
            expected.push_back(closing);
            continue;
        }
        if (c == ')' || (!parenthesesOnly && (c == '}' || c == ']'))) {
            if (expected.empty() || expected.back() != c) {
                return FilterCheckResult::Error(i + 1);
            }
            expected.pop_back();
        }
    }
    if (!expected.empty()) {
        return FilterCheckResult::Error(text.size());
    }
    return FilterCheckResult::Ok();
}

// Works on a copy. For each operator in table order it finds every occurrence, steps over one
// optional "i" and any spaces, and looks at the next character. An allowed bracket gets the name
// masked with "#" so shorter names inside it are not matched again. A forbidden one returns its
// 0-based position and sets op and kind: "d<{" gives op "d<", kind "curly".
FilterCheckResult CheckOperatorBrackets(const std::string& text, std::string& op, std::string& kind)
{
    std::string copy = text;
    for (const OperatorBrackets& entry : kOperatorBrackets) {
        const std::string_view name = entry.name;
        size_t pos = copy.find(name);
        while (pos != std::string::npos) {
            size_t p = pos + name.size();
            if (p < copy.size() && copy[p] == 'i') {
                ++p;
            }
            while (p < copy.size() && copy[p] == ' ') {
                ++p;
            }
            if (p >= copy.size() || (copy[p] != '{' && copy[p] != '[')) {
                // No bracket follows, so the search goes on past the spaces just skipped.
                pos = copy.find(name, p);
                continue;
            }
            const bool curly = copy[p] == '{';
            if ((curly && !entry.curly) || (!curly && !entry.square)) {
                op = entry.name;
                kind = curly ? "curly" : "square";
                return FilterCheckResult::Error(p);
            }
            copy.replace(pos, name.size(), name.size(), '#');
            pos = copy.find(name, p + 1);
        }
    }
    return FilterCheckResult::Ok();
}

// Each "not" must be followed directly by "("; otherwise it fails at the position of "not". The
// matching ")" is found by counting depth from that "(".
FilterCheckResult RewriteNotOperator(std::string& text, bool checkOnly)
{
    size_t pos = text.find("not");
    while (pos != std::string::npos) {
        if (text.compare(pos, 4, "not(") != 0) {
            return FilterCheckResult::Error(pos);
        }
        int depth = 0;
        size_t close = std::string::npos;
        for (size_t i = pos + 3; i < text.size(); ++i) {
            if (text[i] == '(') {
                ++depth;
            } else if (text[i] == ')' && --depth == 0) {
                close = i;
                break;
            }
        }
        if (close == std::string::npos) {
            return FilterCheckResult::Error(pos);
        }
        if (!checkOnly) {
            // The ")" is inserted before "not" is replaced, so close still indexes the text.
            // Example: "not(a=1)" becomes "(1 !&& (a=1))".
            text.insert(close + 1, ")");
            text.replace(pos, 3, "(1 !&& ");
        }
        // Continues past this rewrite or "not(", so a nested "not" inside the brackets is handled
        // on a later pass.
        pos = text.find("not", pos + 4);
    }
    return FilterCheckResult::Ok();
}

// Rewrites each $"name" outside quoted text into $ followed by the column number from
// headerNameMap: with Price mapped to 3, $"Price" becomes $3. Unknown or empty names show a
// message and fail at the name's first character. With checkOnly the text is left unchanged.
FilterCheckResult FileBaseChecks::ResolveQuotedColumnNames(std::string& text, bool checkOnly)
{
    if (CountCharOccurrences(text, '"', true) % 2 != 0) {
        ShowMessage(kMsgDoubleQuotes);
        return FilterCheckResult::Error(text.size());
    }
    // Only a "$" outside quoted texts starts a reference: "$5" inside quotes is a literal.
    bool inQuote = false;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' && !IsEscapedQuote(text, i)) {
            inQuote = !inQuote;
            ++i;
            continue;
        }
        if (inQuote || c != '$' || i + 1 >= text.size() || text[i + 1] != '"') {
            ++i;
            continue;
        }
        // The name's own quotes are stepped over here, so they never toggle inQuote.
        const size_t open = i + 1;
        const size_t close = NextUnescapedQuote(text, open + 1);
        const size_t nameEnd = close == std::string::npos ? text.size() : close;
        const std::string name = text.substr(open + 1, nameEnd - open - 1);
        if (name.empty()) {
            ShowMessage("Error; column name missing.");
            return FilterCheckResult::Error(open + 1);
        }
        if (close == std::string::npos) {
            break;  // a name running to the end stays as typed
        }
        if (i > 0 && text[i - 1] == '.') {
            i = close + 1;  // a column of another file, "].$"name""
            continue;
        }
        const auto found = headerNameMap != nullptr ? headerNameMap->find(name) : ColumnNameMap::const_iterator{};
        if (headerNameMap == nullptr || found == headerNameMap->end()) {
            ShowMessage("Error; unknown column name: \"" + name + "\".");
            return FilterCheckResult::Error(open + 1);
        }
        if (checkOnly) {
            i = close + 1;
            continue;
        }
        const std::string number = std::to_string(found->second);
        text.replace(open, close - open + 1, number);
        // Resumes right after the inserted number.
        i = open + number.size();
    }
    return FilterCheckResult::Ok();
}

// Resolves names on a copy in check-only mode first; shown tells the caller whether that step
// showed a message. It then counts references outside quotes. $n is read up to the next space or
// ")" and must lie from 0 to columnCount: with 5 columns "$3" counts, while "$7" and "$-1" fail at
// the character after "$".
FilterCheckResult FileBaseChecks::CheckColumnReferences(const std::string& text, bool& shown)
{
    shown = false;
    std::string copy = text;
    const FilterCheckResult names = ResolveQuotedColumnNames(copy, true);
    if (!names.ok) {
        shown = !quietMode;
        return names;
    }
    int valid = 0;
    bool inQuote = false;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' && !IsEscapedQuote(text, i)) {
            inQuote = !inQuote;
            ++i;
            continue;
        }
        if (inQuote || c != '$' || (i > 0 && text[i - 1] == '.')) {
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '"') {
            // A quoted header name, already checked above.
            const size_t close = NextUnescapedQuote(text, i + 2);
            ++valid;
            i = close == std::string::npos ? text.size() : close + 1;
            continue;
        }
        size_t end = text.find_first_of(" )", i + 1);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view reference(text.data() + i + 1, end - i - 1);
        const int64_t number = LeadingSignedNumber(reference);
        if (reference.empty() || number < 0 || number > columnCount) {
            return FilterCheckResult::Error(i + 1);
        }
        ++valid;
        i = end;
    }
    // Text without any column reference fails at its end.
    if (valid == 0) {
        return FilterCheckResult::Error(text.size());
    }
    return FilterCheckResult::Ok();
}
