// Text checks and rewrites of filter texts: brackets, operator brackets, not( X ), header names and
// column references, with their caret positions.
#include "dialogs/filter_text_checks.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace {

// Each refused text here reports its caret at the text's end. "($1 = 2" and "$1 = 2)" both have 7
// characters and give 7, while "{a]" and "(()" give 3. With parenthesesOnly set, square and curly
// brackets are not matched at all, so "{a]" passes.
TEST(FilterTextChecks, MatchBrackets)
{
    const struct {
        const char* text;
        bool parenthesesOnly;
        bool ok;
        int caret;
    } cases[] = {
        {"($1 = 2", false, false, 7},
        {"$1 = 2)", false, false, 7},
        {"{a]", false, false, 3},
        {"$1 = \"a(\"", false, false, 9},  // brackets inside quotes count
        {"($1 = 2) and ($2 in [f].$1)", false, true, 0},
        {"{a]", true, true, 0},  // only parentheses
        {"(()", true, false, 3},
        {"", false, true, 0},
    };
    for (const auto& c : cases) {
        const FilterCheckResult r = MatchBrackets(c.text, c.parenthesesOnly);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        // Accepted rows carry caret 0 only as filler, because the caret is compared only when the
        // text is refused.
        if (!c.ok) {
            EXPECT_EQ(r.caret, c.caret) << c.text;
        }
    }
}

// A refusal's caret points at the opening bracket after the operator: "$1 < {1,2}" gives 5, the
// index of '{'. For "$2 band {x}" the reported operator is "and", the tail of the word, with the
// caret at 8. The accepted rows pair the i-suffixed operators and "in" with curly or square
// brackets.
TEST(FilterTextChecks, OperatorBrackets)
{
    const struct {
        const char* text;
        const char* op;  // "" when accepted
        const char* kind;
        int caret;
    } cases[] = {
        {"$1 < {1,2}", "<", "curly", 5},   {"$1 =i {a,b}", "", "", 0},
        {"$1 ini [f].$2", "", "", 0},      {"$1 hasni {a} and $2 <>i {b} and $3 in {c}", "", "", 0},
        {"$2 and {x}", "and", "curly", 7}, {"$2 band {x}", "and", "curly", 8},
        {"$1 = [x]", "=", "square", 5},    {"$1 like [x]", "like", "square", 8},
        {"$1 d= {1}", "d=", "curly", 6},   {"$1 + {2}", "+", "curly", 5},
        {"$1 <= {2}", "<=", "curly", 6},
    };
    for (const auto& c : cases) {
        // Both outputs start as "unset", so a failing accepted case prints whatever the call left
        // in op.
        std::string op = "unset";
        std::string kind = "unset";
        const FilterCheckResult r = CheckOperatorBrackets(c.text, op, kind);
        if (std::string(c.op).empty()) {
            EXPECT_TRUE(r.ok) << c.text << " refused for " << op;
            continue;
        }
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(op, c.op) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        EXPECT_EQ(r.caret, c.caret) << c.text;
    }
}

// Passing true only checks and leaves the text as it was. Passing false rewrites each not( X )
// into (1 !&& (X)), nested calls included, as the second pair shows.
TEST(FilterTextChecks, RewriteNot)
{
    const std::pair<const char*, const char*> rewrites[] = {
        {"not($1 = 2)", "(1 !&& ($1 = 2))"},
        {"not(not($1 = 2))", "(1 !&& ((1 !&& ($1 = 2))))"},
        {"$1 = 1 and not($2 = 3 or ($3 = 4))", "$1 = 1 and (1 !&& ($2 = 3 or ($3 = 4)))"},
        {"$1 = 2", "$1 = 2"},
    };
    for (const auto& [in, out] : rewrites) {
        std::string text = in;
        std::string checked = in;
        EXPECT_TRUE(RewriteNotOperator(checked, true).ok) << in;
        EXPECT_EQ(checked, in);
        EXPECT_TRUE(RewriteNotOperator(text, false).ok) << in;
        EXPECT_EQ(text, out);
    }
    // The carets are 0 for "not (" with a blank (the start of not), 11 for the n of an unclosed
    // not(, 8 for where the not inside "cannot" begins, and 6 for the n inside the quotes.
    const std::pair<const char*, int> errors[] = {
        {"not ($1 = 2)", 0},
        {"$1 = 1 and not($1 = 2", 11},
        {"$1 = cannot", 8},
        {"$1 = \"not\"", 6},
    };
    for (const auto& [in, caret] : errors) {
        std::string text = in;
        const FilterCheckResult r = RewriteNotOperator(text, false);
        EXPECT_FALSE(r.ok) << in;
        EXPECT_EQ(r.caret, caret) << in;
    }
}

// The other tests show that 10 is the column count ($10 passes, $11 fails) and 500 the row count.
// box records every message the checks show.
struct NamesFixture : ::testing::Test {
    // Mapping the empty name does not make $"" resolve: that text still fails with "column name
    // missing".
    ColumnNameMap names{{"City", 3}, {"New York", 7}, {"", 9}};
    platform::ScriptedMessageBox box;
    FileBaseChecks checks{&names, 10, 500, box};
};

// Passing true checks the names without rewriting, and false replaces each $"Name" by $ and its
// column number. A name after "[o.csv]." belongs to another file and stays quoted. Dollar signs
// inside quoted texts are not taken as references.
TEST_F(NamesFixture, QuotedNamesBecomeColumnNumbers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"$\"City\" <> \"City\"", "$3 <> \"City\""},
        {"$\"New York\" = 1 and $\"City\" = 2", "$7 = 1 and $3 = 2"},
        {"$1 in [o.csv].$\"City\"", "$1 in [o.csv].$\"City\""},                         // another file's column
        {"$1 = \"US$\" or $\"City\" = \"$\\\"x\"", "$1 = \"US$\" or $3 = \"$\\\"x\""},  // quoted texts stay
        {"$1 = 2", "$1 = 2"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        ASSERT_TRUE(checks.ResolveQuotedColumnNames(text, true).ok) << in;
        EXPECT_EQ(text, in);
        ASSERT_TRUE(checks.ResolveQuotedColumnNames(text, false).ok) << in;
        EXPECT_EQ(text, out);
    }
    // Resolving valid texts shows no message box at all.
    EXPECT_EQ(box.CallCount(), 0u);
}

// Name lookup is case sensitive, so "city" is unknown. The caret is 2 at the first letter of an
// unknown name, 12 at the closing quote of the empty $"" in the third text, and 10, the text's
// length, when the closing quote is missing.
TEST_F(NamesFixture, NameErrorsShowTheirMessageAndCaret)
{
    const struct {
        const char* text;
        const char* message;
        int caret;
    } cases[] = {
        {"$\"Town\" = 1", "Error; unknown column name: \"Town\".", 2},
        {"$\"city\" = 1", "Error; unknown column name: \"city\".", 2},
        {"$1 = 1 or $\"\" = 1", "Error; column name missing.", 12},
        {"$\"City = 1", "Error; improper use of double quotes or double quote missing.", 10},
    };
    for (const auto& c : cases) {
        // Clearing per case keeps LastText and Calls to this case's message only.
        box.Clear();
        std::string text = c.text;
        const FilterCheckResult r = checks.ResolveQuotedColumnNames(text, false);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.caret, c.caret) << c.text;
        EXPECT_EQ(box.LastText(), c.message);
        EXPECT_EQ(box.Calls().back().flags, platform::MB_OK);
    }
    // In quiet mode an unknown name still fails the check, but no box is shown and shown is left
    // false.
    checks.quietMode = true;
    box.Clear();
    std::string text = "$\"Town\" = 1";
    bool shown = true;
    EXPECT_FALSE(checks.CheckColumnReferences(text, shown).ok);
    EXPECT_FALSE(shown);
    EXPECT_EQ(box.CallCount(), 0u);
}

// With 10 columns, $0 and $10 pass while $11 fails with its caret at 1, just after the dollar
// sign. A text with no reference fails at its end: "1 = 1" at 5 and "\"$1\" = 1" at 8. The
// overlong number fails at 11, its first digit.
TEST_F(NamesFixture, ColumnReferences)
{
    const struct {
        const char* text;
        bool ok;
        int caret;
    } cases[] = {
        {"$0 = \"x\"", true, 0},
        {"$3 > 2 and $10 < 4", true, 0},
        {"$3,4 = x", true, 0},
        {"$$_ROW % 2 = 0", true, 0},
        {"$\"City\" = 1", true, 0},
        {"($3)", true, 0},
        {"$1 = \"$50\"", true, 0},  // a quoted text is no reference
        {"1 = 1", false, 5},
        {"\"$1\" = 1", false, 8},  // only a quoted text: no reference at all
        {"$ = 2", false, 1},
        {"($) = 2", false, 2},
        {"$-1 = 2", false, 1},
        {"$11 = 2", false, 1},
        {"$1 = 1 or $99999999999 = 2", false, 11},
    };
    for (const auto& c : cases) {
        // shown starts true so each case proves the check cleared it: none of these texts shows a
        // message.
        bool shown = true;
        const FilterCheckResult r = checks.CheckColumnReferences(c.text, shown);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_FALSE(shown);
        if (!c.ok) {
            EXPECT_EQ(r.caret, c.caret) << c.text;
        }
    }
    // Outside quiet mode an unknown name shows its message, and shown reports that it did.
    bool shown = false;
    EXPECT_FALSE(checks.CheckColumnReferences("$\"Town\" = 1", shown).ok);
    EXPECT_TRUE(shown);
}

}  // namespace
