// Row and column filter checkers of the extract dialog: messages, caret positions, rewritten texts,
// value lists, file references and the compiled forms stored in the request.
#include "dialogs/extract_filter_checks.h"
#include "filter/filter_compiler.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace {

// Prefix of the names given to lists stored for =, =i, <> and in; the checker numbers them -1, -2
// and so on in the order they are stored.
const std::string kMap = "mapval-guid-cb459a8rf7e1";
// Prefix for lists under has, hasn, like, begw and endw, numbered apart from the kMap lists, so
// both can start at -1.
const std::string kSet = "setval-guid-d64em20m981p";

// Open documents by title; implements the "in" mode checks the filter relies on.
class FakeDocuments : public ReferencedDocumentResolver {
public:
    // One open document: fullPath is matched as well as the title, rows is returned to the
    // checker, and columns bounds the referenced column numbers.
    struct Doc {
        std::string fullPath;
        int32_t rows;
        int32_t columns;
    };
    // Finds the document whose title or full path equals fileName, refuses it when it is the
    // source file, then checks each column number in columnList; on success returns the path and
    // row count, otherwise sets detail and returns nothing.
    std::optional<ReferencedDocument> ResolveReferencedDocument(int mode, const std::string& sourcePath,
                                                                const std::string& fileName,
                                                                const std::string& columnList,
                                                                std::string& detail) override
    {
        // The filter checker is expected to ask only with mode 1 here; any other value fails the
        // running test.
        EXPECT_EQ(mode, 1);
        for (const auto& [title, doc] : docs) {
            if (fileName != title && fileName != doc.fullPath) {
                continue;
            }
            // Checked before the columns, so a reference to the source file is refused even when
            // its column numbers are valid.
            if (doc.fullPath == sourcePath) {
                detail = "\nCircular reference found, you must reference a file other than the source file.";
                return std::nullopt;
            }
            std::vector<std::string> parts;
            // Every piece must be a number from 1 to the document's column count; an empty piece
            // counts as 0 and so fails, as does $4 against Other.csv's 3 columns.
            SplitString(columnList, ",", parts, kSplitKeepAll);
            for (const std::string& part : parts) {
                const int c = part.empty() ? 0 : std::stoi(part);
                if (c < 1 || c > doc.columns) {
                    detail = "\nReference to a column out of range.";
                    return std::nullopt;
                }
            }
            return ReferencedDocument{doc.fullPath, doc.rows};
        }
        // No title or path matched; the row filter test expects this same text after its "in"
        // message when no document is open.
        detail = kMsgFileNotOpen;
        return std::nullopt;
    }
    // Keyed by title, so map order decides which entry is tried first.
    std::map<std::string, Doc> docs;
};

// Builds one checker over a four-name column map, 10 columns and 1000 rows, with message boxes
// captured by the scripted box instead of shown; the request's source path is /data/src.csv.
struct FilterFixture : ::testing::Test {
    FilterFixture()
    {
        request.sourcePath = "/data/src.csv";
        // Starts from an empty request; the tests call ResetFilterRequest again between cases
        // because accepted filters add to it.
        checker.ResetFilterRequest();
    }

    // Runs the row filter check and returns the one message it showed ("" when none).
    std::string Row(const std::string& text, bool expected, int expectedCaret = -2)
    {
        box.Clear();
        // -7 shows an untouched caret; an expectedCaret of -2 skips the caret check.
        int caret = -7;
        EXPECT_EQ(checker.CheckRowFilter(text, caret), expected) << text;
        if (expectedCaret != -2) {
            EXPECT_EQ(caret, expectedCaret) << text;
        }
        // Every refusal must show exactly one box, either plain OK or OK with the warning icon.
        if (!expected) {
            EXPECT_EQ(box.CallCount(), 1u) << text;
            if (box.CallCount() > 0) {
                const unsigned flags = box.Calls().back().flags;
                EXPECT_TRUE(flags == (platform::MB_OK | platform::MB_ICONWARNING) || flags == platform::MB_OK);
            }
        }
        return box.LastText();
    }

    // Compiles text without the checker, so a test can compare the request's stored filter with
    // the compiler's own output; a non-zero return fails the test.
    static std::string Compiled(const std::string& text)
    {
        std::string compiled;
        int position = 0;
        EXPECT_EQ(CompileFilterExpression(text, compiled, position), 0) << text;
        return compiled;
    }

    // City is column 4, which is why $"City" appears as $4 in the compiled filter.
    ColumnNameMap names{{"A", 1}, {"B", 2}, {"C", 3}, {"City", 4}};
    std::vector<std::string> headers{"A", "B", "C", "City"};
    platform::ScriptedMessageBox box;
    // 10 columns and 1000 rows: $7 is in range while $11 is not.
    FileBaseChecks base{&names, 10, 1000, box};
    CFileExtractInfo request;
    // Receives the source path, then the path of each referenced file, once per reference.
    std::vector<std::string> sourcePaths;
    FakeDocuments documents;
    // Results appear in request and sourcePaths, which the tests read after each call; headers and
    // documents are read through pointers and may change between cases.
    ExtractFilterChecks checker{base, request, sourcePaths, &headers, &documents};
};

TEST_F(FilterFixture, ValueListsAreStoredAndNamed)
{
    // Under = the items are trimmed and unquoted, giving C, a and b c; under =i they are
    // lower-cased, so C becomes c; the has list keeps both x items.
    std::string text = "$1 = {a, \"b c\" ,C} and $2 =i {a, \"b c\",C} and $3 has {x,x}";
    ASSERT_TRUE(checker.ReplaceMapValueLists(text, "=", false).ok);
    ASSERT_TRUE(checker.ReplaceSetValueLists(text, "has", false).ok);
    // Each brace list becomes a quoted name; the = and =i lists get separate numbers even though
    // they hold the same items.
    EXPECT_EQ(text, "$1 = \"" + kMap + "-1\" and $2 =i \"" + kMap + "-2\" and $3 has \"" + kSet + "-1\"");
    EXPECT_EQ(request.valueLists[kMap + "-1"], (FilterValueList{"C", "a", "b c"}));
    EXPECT_EQ(request.valueLists[kMap + "-2"], (FilterValueList{"a", "b c", "c"}));
    EXPECT_EQ(request.setLists[kSet + "-1"], (FilterSetList{"x", "x"}));
}

TEST_F(FilterFixture, ListsAreSharedOnlyUnderTheSameOperatorAndCase)
{
    // Map replacement runs for =, <> and in and set replacement for the five other operators; $1
    // and $3 share -1 because both use = with equal items, while =i gets -2.
    std::string text = "$1 = {A} or $2 =i {A} or $3 = {A} or $4 like {A}";
    for (const char* op : {"=", "<>", "in"}) {
        ASSERT_TRUE(checker.ReplaceMapValueLists(text, op, false).ok);
    }
    for (const char* op : {"has", "hasn", "like", "begw", "endw"}) {
        ASSERT_TRUE(checker.ReplaceSetValueLists(text, op, false).ok);
    }
    EXPECT_EQ(text, "$1 = \"" + kMap + "-1\" or $2 =i \"" + kMap + "-2\" or $3 = \"" + kMap + "-1\" or $4 like \"" +
                        kSet + "-1\"");
    // Only two map lists are stored: the shared = list and the =i list.
    EXPECT_EQ(request.valueLists.size(), 2u);
    EXPECT_TRUE(request.valueLists[kMap + "-2"].Contains("a"));
    EXPECT_EQ(request.setLists[kSet + "-1"], (FilterSetList{"A"}));
}

TEST_F(FilterFixture, MalformedListsPointBeforeTheBrace)
{
    // Empty braces, blank items, a trailing comma, an unclosed brace and an empty quoted item all
    // fail; caret 5 is the index of the brace in "$1 = {".
    for (const char* text : {"$1 = {}", "$1 = { }", "$1 = {a,,b}", "$1 = {a,}", "$1 = {a", "$1 = {\"\"}"}) {
        const FilterCheckResult r = checker.CheckMapValueLists(text, "=");
        EXPECT_FALSE(r.ok) << text;
        EXPECT_EQ(r.caret, 5) << text;
    }
    // Text without braces passes, and failed checks store no list.
    EXPECT_TRUE(checker.CheckMapValueLists("$1 = 5", "=").ok);
    EXPECT_TRUE(request.valueLists.empty());
}

TEST_F(FilterFixture, FileColumnReferences)
{
    // Other.csv has 250 rows and 3 columns; src.csv has the same full path as the source, so
    // referencing it is circular.
    documents.docs["Other.csv"] = {"/data/Other.csv", 250, 3};
    documents.docs["src.csv"] = {"/data/src.csv", 1000, 10};
    const struct {
        const char* text;
        const char* detail;  // "" for success
        int caret;
    } cases[] = {
        {"$1 in [Other.csv].$2", "", 0},
        {"$1,3 ini [ /data/Other.csv ].$2,3", "", 0},
        {"$1,3 in [Other.csv].$2",
         "\nNumber of columns referenced before and after the 'in' operator must be the same.", 21},
        {"$1 in [Other.csv].$x", "\nReference to file column missing.", 19},
        {"$1 in [Other.csv].$", "\nReference to file column missing.", 19},
        {"$1 in [].$2", "\nReference to file is empty.", 7},
        {"$1 in [Other.csv", "\nReference to file column missing or mistyped.", 6},
        {"$1 in [Other.csv]x", "\nReference to file column missing or mistyped.", 17},
        {"$1 in [Other.csv].x", "\nReference to file column missing or mistyped.", 18},
        {"\"in\" = $1", "\nReference to column name or number missing.", 1},
        {"$ in [Other.csv].$1", "\nReference to column name or number missing.", 0},
        {"$1 in [Missing.csv].$1", kMsgFileNotOpen, 7},
        {"$1 in [Other.csv].$4", "\nReference to a column out of range.", 19},
        {"$1 in [src.csv].$1", "\nCircular reference found, you must reference a file other than the source file.", 7},
        {"$1 = Berlin", "", 0},
    };
    // Carets index the text: 19 is the character after the dollar in [Other.csv].$x, 7 the first
    // character of a file name, 21 the column after the file in the mismatched-count case.
    for (const auto& c : cases) {
        checker.ResetFilterRequest();
        std::string detail = "unset";
        const FilterCheckResult r = checker.CheckFileColumnReferences(c.text, detail);
        // The ini case passes with a full path padded by spaces inside the brackets.
        if (std::string(c.detail).empty()) {
            EXPECT_TRUE(r.ok) << c.text << detail;
            continue;
        }
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(detail, c.detail) << c.text;
        EXPECT_EQ(r.caret, c.caret) << c.text;
    }
    checker.ResetFilterRequest();
    std::string detail;
    // Two references to Other.csv: totalRows gains 250 twice, giving 500, and its path is added
    // after the source path once per reference.
    ASSERT_TRUE(checker.CheckFileColumnReferences("$1 in [Other.csv].$2 or $2 in [Other.csv].$1", detail).ok);
    EXPECT_EQ(request.totalRows, 500);
    EXPECT_EQ(sourcePaths, (std::vector<std::string>{"/data/src.csv", "/data/Other.csv", "/data/Other.csv"}));
}

TEST_F(FilterFixture, RowFilterMessagesAndCarets)
{
    // Most messages start with this heading; the unknown name case has none, and some cases show
    // the heading alone.
    const std::string h = kFilterErrorHeading;
    const struct {
        const char* text;
        std::string message;
        int caret;
    } cases[] = {
        {"($1 = 2",
         h + "Parenthesis or bracket mismatch. For each open parenthesis or bracket you need to have a "
             "close parenthesis or bracket.",
         7},
        {"$1 < {1,2}", h + "The \"<\" operator does not support curly bracket use.", 5},
        {"$1 = [a]", h + "The \"=\" operator does not support square bracket use.", 5},
        {"1 = 1", h + "Invalid or missing reference to a column.", 5},
        {"$11 = 1", h + "Invalid or missing reference to a column.", 1},
        {"$1 = {a,}", h + "Improper use of the \"=\" operator.", 5},
        {"$1 <> {}", h + "Improper use of the \"<>\" operator.", 6},
        {"$1 in {a,,b}", h + "Improper use of the \"in\" operator.", 6},
        {"$1 in [Other.csv].$2", h + "Improper use of the \"in\" operator." + kMsgFileNotOpen, 7},
        {"$1 hasn {,}", h + "Improper use of the \"hasn\" operator.", 8},
        {"$1 endw { }", h + "Improper use of the \"endw\" operator.", 8},
        {"not ($1 = 2)", h + "Improper use of the \"not\" operator.", 0},
        {"$1 = cannot", h + "Improper use of the \"not\" operator.", 8},
        {"$1 = = 2", h, 5},
        {"$1 $2", h, 3},
        {"$1 = \"a].$b\"",
         h + "Parenthesis or bracket mismatch. For each open parenthesis or bracket you need to "
             "have a close parenthesis or bracket.",
         8},
        {"$1 = \"[a].$b\"", h + "Invalid \"in\" operator file column reference.", 11},
        {"[f].$x in $1", h, 5},
        {"$1 = US$", h + "Invalid or missing reference to a column.", 8},
        {"$\"Town\" = 1", "Error; unknown column name: \"Town\".", 2},
    };
    // Quoted text is not exempt here: a closing bracket or a [a].$b inside quotes is still
    // refused, and "not" is refused both before a space and inside a word such as cannot, at index
    // 8.
    for (const auto& c : cases) {
        checker.ResetFilterRequest();
        EXPECT_EQ(Row(c.text, false, c.caret), c.message) << c.text;
    }
}

TEST_F(FilterFixture, CollectedReferencesAndTheirMessages)
{
    documents.docs["Other.csv"] = {"/data/Other.csv", 5, 3};
    const std::string h = kFilterErrorHeading;
    // Caret -1 is expected for these errors, which name no single position.
    EXPECT_EQ(Row("$0,2 in [Other.csv].$1,2", false, -1),
              h + "Invalid reference to entire; $0 cannot be combined with other column references.");
    checker.ResetFilterRequest();
    // US$1 outside quotes is taken as a use of a column value and refused.
    EXPECT_EQ(Row("$1 = US$1", false, -1), h + "Invalid use of a reference to a column value.");
    checker.ResetFilterRequest();
    EXPECT_EQ(Row("$3a = 1", false, -1), h + "Invalid reference to a column, or reference out of range.");

    checker.ResetFilterRequest();
    // Columns 2, 3, 4 and 7 are merged into the ranges 2-4 and 7-7, the repeated $2 counted once.
    Row("$2 = 5 and $2 > 1 and $7 < 3 and $3,4 = x", true, -1);
    EXPECT_EQ(request.filterColumns, (IntRangeList{{2, 4}, {7, 7}}));
    // Operands are keyed by their column text wrapped in dollars, with the column numbers they
    // name.
    EXPECT_EQ(request.multiColumnOperands.at("$3,4$"), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(request.multiColumnOperands.at("$2$"), (std::vector<int32_t>{2}));
    EXPECT_FALSE(request.filterUsesWholeRow);
}

TEST_F(FilterFixture, QuotedTextsWithDollarsAreLiterals)
{
    // Dollars inside quotes are literals: only columns 1 and 2 are collected, and the stored
    // filter equals the compiled unchanged text.
    Row("$1 = \"$50\" or $2 = \"US$\"", true, -1);
    EXPECT_EQ(request.filterColumns, (IntRangeList{{1, 2}}));
    EXPECT_EQ(request.multiColumnOperands.size(), 2u);
    EXPECT_EQ(request.filter, Compiled("$1 = \"$50\" or $2 = \"US$\""));
}

TEST_F(FilterFixture, CompiledFormsStoredInTheRequest)
{
    Row("$3 > 100 and $5 = \"x\"", true, -1);
    // In the stored form operands come before their operator, each column written as $n$: $3 and
    // 100 precede >, and both comparisons precede and.
    EXPECT_EQ(request.filter, "\x1e$3$\x1f\x1e"
                              "100\x1f\x1e>\x1e$5$\x1f\x1e\"x\"\x1f\x1e=\x1e"
                              "and");

    checker.ResetFilterRequest();
    // not( is rewritten as (1 !&& (...)), the City name becomes $4 and both lists become named
    // strings before compiling; columns 1 and 4 are collected.
    Row("not($\"City\" = {a,b}) and $1 like {x*}", true, -1);
    EXPECT_EQ(request.filter, Compiled("(1 !&& ($4 = \"" + kMap + "-1\")) and $1 like \"" + kSet + "-1\""));
    EXPECT_EQ(request.filterColumns, (IntRangeList{{1, 1}, {4, 4}}));

    checker.ResetFilterRequest();
    Row("$1 = \"a\\\"b\"", true, -1);
    // The backslash-escaped quote is stored as a bare quote inside the literal.
    EXPECT_EQ(request.filter, "\x1e$1$\x1f\x1e\"a\"b\"\x1f\x1e=");
}

TEST_F(FilterFixture, WholeRowFlagFollowsTheLatestFilter)
{
    // $0 sets filterUsesWholeRow and records column 0 as an operand, but adds nothing to
    // filterColumns.
    Row("$0 = \"x\"", true, -1);
    EXPECT_TRUE(request.filterUsesWholeRow);
    EXPECT_EQ(request.multiColumnOperands.at("$0$"), (std::vector<int32_t>{0}));
    EXPECT_TRUE(request.filterColumns.empty());
    checker.ResetFilterRequest();
    Row("$1 = \"x\"", true, -1);
    EXPECT_FALSE(request.filterUsesWholeRow);
    request.filterUsesWholeRow = true;
    // The next accepted filter without $0 clears the flag, even when it was set by hand after the
    // last reset.
    Row("$1 = \"y\"", true, -1);  // even without the dialog's reset
    EXPECT_FALSE(request.filterUsesWholeRow);
}

TEST_F(FilterFixture, InReferenceAddsRowsAndSources)
{
    documents.docs["Other.csv"] = {"/data/Other.csv", 42, 3};
    // The referenced file's 42 rows become totalRows, its path follows the source path, and the
    // reference is stored as written in the compiled filter.
    Row("$1 in [Other.csv].$2", true, -1);
    EXPECT_EQ(request.totalRows, 42);
    EXPECT_EQ(sourcePaths, (std::vector<std::string>{"/data/src.csv", "/data/Other.csv"}));
    EXPECT_EQ(request.filter, "\x1e$1$\x1f\x1e[Other.csv].$2\x1f\x1ein");
}

// One column filter case: on success result is the expected rewritten text, on failure the text
// must stay unchanged; message follows the heading and the caret is checked either way.
struct ColumnCase {
    std::vector<std::string> headers;
    const char* text;
    bool ok;
    const char* result;  // the column text after the call
    const char* message;
    int caret;
};

TEST_F(FilterFixture, ColumnFilter)
{
    const std::string h = kFilterErrorHeading;
    // Matching headers become a comma-separated list of their column numbers, unquoted 12 matching
    // the header 12; when none match, as with Q, the text is returned as given.
    const ColumnCase cases[] = {
        {{"A", "B", "C"}, "$$_HDR = \"B\" or $$_HDR = \"C\"", true, "2,3", "", -1},
        {{"A", "B", "C"}, "$$_HDR = \"Q\"", true, "$$_HDR = \"Q\"", "", -1},
        {{"A", "", "C"}, "$$_HDR = \"\"", true, "2", "", -1},
        {{"x\"y", "a b", "12"}, "$$_HDR has \" \" or $$_HDR = 12", true, "2,3", "", -1},
        {{"Q1", "Q2", "R"}, "not($$_HDR like \"Q*\")", true, "3", "", -1},
        {{"A"},
         "($$_HDR = A",
         false,
         "($$_HDR = A",
         "Parenthesis mismatch. For each open parenthesis you need to have a close parenthesis.",
         11},
        {{"A"}, "$$_HDR = \"{\"", false, "", "Use of curly or square brackets with $$_HDR is not supported.", 10},
        {{"A"}, "not ($$_HDR = A)", false, "", "Improper use of the \"not\" operator.", 0},
        {{"A"}, "$$_HDR = = A", false, "", "", 9},
        {{"A"}, "$$_HDR + 1 = 2", false, "", "Unable to evaluate column filter.", 0},
    };
    for (const ColumnCase& c : cases) {
        // The checker sees the new headers through the pointer it was built with.
        headers = c.headers;
        box.Clear();
        std::string text = c.text;
        int caret = -7;
        EXPECT_EQ(checker.CheckColumnFilter(text, caret), c.ok) << c.text;
        EXPECT_EQ(caret, c.caret) << c.text;
        if (c.ok) {
            EXPECT_EQ(text, c.result) << c.text;
            EXPECT_EQ(box.CallCount(), 0u) << c.text;
        } else {
            EXPECT_EQ(text, c.text);
            // An empty message expects the heading alone; carets are 11 at the end of the unclosed
            // text and 0 when evaluation fails.
            EXPECT_EQ(box.LastText(), h + c.message) << c.text;
        }
    }
}

}  // namespace
