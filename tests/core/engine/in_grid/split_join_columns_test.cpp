// Split Column and Join Columns: the text rules as tables, then whole runs over a document.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/document/operation_results.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/op_records.h"
#include "engine/in_grid/split_join_columns.h"
#include "engine/writing/document_save.h"
#include "platform/ids.h"
#include "tests/core/deliver_until.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::Rows;

// A table of SplitCellText cases. A separator rule cuts only at its first occurrence. A
// fixed-width rule takes the first width, then the second. nullopt marks a part that is not
// produced at all, unlike the empty second part after a trailing separator.
TEST(SplitCellText, SeparatorsAndFixedWidths)
{
    struct Case {
        const char* name;
        CParsingRule rule;
        const char* value;
        std::optional<std::string> first;
        std::optional<std::string> second;
    };
    const CParsingRule comma = MakeColumnOpRule(kTypeNameCharDelimited, ",");
    const CParsingRule text = MakeColumnOpRule(kTypeNameTextDelimited, "::");
    // The widths are 3 and 2, so abcdefg gives abc and de and drops fg; the type check makes sure
    // the name really built a fixed-width rule before those cases run.
    const CParsingRule widths = MakeColumnOpRule(kTypeNameFixedWidths, "3,2");
    ASSERT_EQ(widths.type, kRuleFixedWidths);
    const Case cases[] = {
        {"the first separator splits, the rest stays whole", comma, "a,b,c", "a", "b,c"},
        {"no separator: all in the first part", comma, "abc", "abc", std::nullopt},
        {"an empty cell gives nothing", comma, "", std::nullopt, std::nullopt},
        {"a separator at the end gives an empty second part", comma, "a,", "a", ""},
        {"a text separator", text, "x::y::z", "x", "y::z"},
        {"fixed widths cut at the first two widths", widths, "abcdefg", "abc", "de"},
        {"a short text leaves the second part out", widths, "ab", "ab", std::nullopt},
        {"exactly the first width", widths, "abc", "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        const SplitParts parts = SplitCellText(c.value, c.rule);
        EXPECT_EQ(parts.first, c.first) << c.name;
        EXPECT_EQ(parts.second, c.second) << c.name;
    }
}

// An empty side adds neither itself nor the separator, so x and empty give x; nullopt means
// nothing is stored, which happens only when both sides are empty.
TEST(JoinCellTexts, MissingOrEmptyCells)
{
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        const char* separator;
        std::optional<std::string> joined;
    };
    const Case cases[] = {
        {"both", "x", "y", "-", "x-y"},
        {"second empty or missing keeps the first", "x", "", "-", "x"},
        {"first empty keeps the second", "", "y", "-", "y"},
        {"both empty store nothing", "", "", "-", std::nullopt},
        {"an empty separator joins directly", "x", "y", "", "xy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinCellTexts(c.a, c.b, c.separator), c.joined) << c.name;
    }
}

// Opens CSV text through the fixture, indexes it to the end, selects whole columns and runs a
// column command until its completion is posted, so each test reads the document only after the
// command has finished.
class SplitJoinColumnsTest : public testutil::OpenFixture {
protected:
    std::unique_ptr<CVantrelDoc> OpenCsv(const std::string& bytes)
    {
        auto doc = Open(Make(bytes));
        if (doc) {
            // The scan runs to the end first so that Rows is final when SelectColumns spans down
            // to the last row.
            ScanToEnd(*doc);
        }
        return doc;
    }

    // Runs the command and waits for its completion on the main window.
    const OperationCompletion* RunToEnd(const std::function<bool()>& start)
    {
        // Messages from an earlier run are cleared so that Find sees only this command's progress
        // and completion; the thousand-row test calls RunToEnd twice on the same window.
        shell.mainWindow.messages.clear();
        // A command refused at its start posts nothing, so there is nothing to wait for and
        // nullptr reports the failure.
        if (!start()) {
            return nullptr;
        }
        // Posted messages are delivered until the completion appears; if DeliverUntil gives up,
        // nullptr is returned instead of taking front() of an empty list.
        if (!testutil::DeliverUntil([&] { return !shell.mainWindow.Find(ids::WM_COLUMN_OP_DONE).empty(); })) {
            return nullptr;
        }
        // A payload of another type casts to nullptr, which each test catches with ASSERT_NE
        // before reading the result.
        return dynamic_cast<const OperationCompletion*>(
            shell.mainWindow.Find(ids::WM_COLUMN_OP_DONE).front()->payload.get());
    }

    static void SelectColumns(CVantrelDoc& doc, int32_t left, int32_t right)
    {
        // The selection covers rows 1 to the last indexed row and columns left..right: a split
        // passes one column, a join two adjacent ones.
        doc.viewState.selection = CGridSelection(left, 1, right, Rows(doc));
    }
};

TEST_F(SplitJoinColumnsTest, SplitWritesTwoNewColumnsAndKeepsTheSelectedOne)
{
    // Column 2 holds a qualified a,b,c, the word plain, an empty cell and a value with a doubled
    // qualifier, so one run meets each split case.
    auto doc = OpenCsv("id,\"a,b,c\",z\n2,plain,z\n3,,z\n4,\"q\"\"x,y\",z\n");
    ASSERT_NE(doc, nullptr);
    SelectColumns(*doc, 2, 2);
    const OperationCompletion* done = RunToEnd(
        [&] { return SplitColumn(*doc, MakeColumnOpRule(kTypeNameCharDelimited, ",")); });
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->Succeeded()) << done->outcome.text;
    const ColumnOpReport* report = done->Report<ColumnOpReport>();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->rowsProcessed, 4);
    EXPECT_EQ(report->kind, ColumnOpKind::kSplit);
    EXPECT_TRUE(shell.mainWindow.Find(ids::WM_COLUMN_OP_PROGRESS).empty()) << "4 rows post no progress";
    // Split keeps the selected column and inserts its two parts right after it, so 3 columns
    // become 5 and z moves to column 5.
    EXPECT_EQ(Columns(*doc), 5);
    // Cells compare as stored text: row 4's doubled qualifier stays doubled in the kept column and
    // in the first part, and rows without a separator get an empty second part.
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 4), (testutil::Rows{{"id", "a,b,c", "a", "b,c", "z"},
                                                                  {"2", "plain", "plain", "", "z"},
                                                                  {"3", "", "", "", "z"},
                                                                  {"4", "q\"\"x,y", "q\"\"x", "y", "z"}}));
}

TEST_F(SplitJoinColumnsTest, FixedWidthSplitNeverCutsADoubledQualifierInTwo)
{
    // The value a"bcd is stored as a""bcd: cutting the stored text at 2 would leave a lone qualifier.
    auto doc = OpenCsv("k,\"a\"\"bcd\"\nk,abcdefg\nk,ab\n");
    ASSERT_NE(doc, nullptr);
    SelectColumns(*doc, 2, 2);
    const OperationCompletion* done = RunToEnd(
        [&] { return SplitColumn(*doc, MakeColumnOpRule(kTypeNameFixedWidths, "2,2")); });
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->Succeeded()) << done->outcome.text;
    // Widths 2,2 on the stored a"" followed by bcd give a"" (the value a" is two characters) and
    // then bc, so widths count values, not stored bytes; abcdefg gives ab and cd, and ab fills
    // only the first part.
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 3),
              (testutil::Rows{{"k", "a\"\"bcd", "a\"\"", "bc"}, {"k", "abcdefg", "ab", "cd"}, {"k", "ab", "ab", ""}}));
}

TEST_F(SplitJoinColumnsTest, JoinKeepsTheFirstCellWhenTheSecondIsMissing)
{
    // Row 2 has no second cell at all; row 3 has two empty cells.
    auto doc = OpenCsv("x,y,t\nonly\n,,t\n\"p\"\"\",q,t\n");
    ASSERT_NE(doc, nullptr);
    // Join inserts one new column after the two selected ones, so 3 columns become 4 and t moves
    // to column 4.
    SelectColumns(*doc, 1, 2);
    const OperationCompletion* done = RunToEnd(
        [&] { return JoinColumns(*doc, MakeColumnOpRule(kTypeNameCharDelimited, "-")); });
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->Succeeded()) << done->outcome.text;
    EXPECT_EQ(Columns(*doc), 4);
    // EditAt takes the column first, then the row: the joined values sit in column 3, rows 1 to 4.
    EXPECT_EQ(doc->overlay.EditAt(3, 1), std::optional<std::string>("x-y"));
    EXPECT_EQ(doc->overlay.EditAt(3, 2), std::optional<std::string>("only")) << "a missing second cell is empty";
    EXPECT_EQ(doc->overlay.EditAt(3, 3), std::nullopt) << "two empty cells store nothing";
    // The join works on stored text, so the doubled qualifier of p"" stays doubled before the
    // separator.
    EXPECT_EQ(doc->overlay.EditAt(3, 4), std::optional<std::string>("p\"\"-q"));
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 1), (testutil::Rows{{"x", "y", "x-y", "t"}}));
}

// The new cells hold a cell's line breaks byte for byte: a CR LF inside a qualified cell comes out of the
// saved file as the source held it, next to the doubled qualifiers.
TEST_F(SplitJoinColumnsTest, NewCellsKeepTheSourceLineBreaksInTheSavedFile)
{
    struct Case {
        const char* name;
        bool split;
        int32_t left;
        const char* separator;
        std::string source;
        std::string saved;
    } const cases[] = {
        {"split at a character", true, 2, ";", "k,\"a\r\nb;c\"\r\nk,\"x\"\"\ny;z\"\r\n",
         "k,\"a\r\nb;c\",\"a\r\nb\",c\r\nk,\"x\"\"\ny;z\",\"x\"\"\ny\",z\r\n"},
        {"join with a text", false, 1, "::", "\"a\r\nb\",\"q\"\"r\"\r\np,\"\r\n\"\r\n",
         "\"a\r\nb\",\"q\"\"r\",\"a\r\nb::q\"\"r\"\r\np,\"\r\n\",\"p::\r\n\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.source);
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        // A split selects only its column, a join the column and the one to its right.
        SelectColumns(*doc, c.left, c.split ? c.left : c.left + 1);
        const CParsingRule rule = MakeColumnOpRule(kTypeNameCharDelimited, c.separator);
        const OperationCompletion* done = RunToEnd([&] {
            // The split uses a character rule, the join a text rule with the same separator, so ::
            // acts as one two-character separator.
            return c.split ? SplitColumn(*doc, rule)
                           : JoinColumns(*doc, MakeColumnOpRule(kTypeNameTextDelimited, c.separator));
        });
        ASSERT_NE(done, nullptr);
        ASSERT_TRUE(done->Succeeded()) << done->outcome.text;

        // The document is saved over its own source path by calling SaveRun directly, with an
        // empty stop token and callbacks that do nothing, so the file then holds exactly what the
        // grid writes.
        SaveRequest request = MakeSaveRequest(*doc, path, nullptr);
        RowSource rows(doc->ReadView());
        OperationContext context(
            std::stop_token(), shell.settings, doc->memoryMonitor, [] {}, [](int32_t) {});
        const Outcome outcome = SaveRun(request, rows, context);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        // In the split case the cell a CR LF b;c splits at the semicolon: the first part keeps its
        // CR LF and is written qualified, while c is written bare.
        EXPECT_EQ(testutil::ReadFileBytes(path), c.saved);
    }
}

// 1000 rows post no progress and 1001 do, ending at 100 percent; the last row's joined value shows
// that the run reached the end.
TEST_F(SplitJoinColumnsTest, ProgressStartsAboveAThousandRows)
{
    for (const int rows : {1000, 1001}) {
        std::string bytes;
        for (int i = 1; i <= rows; ++i) {
            // Row i reads a<i>,b, so the last row joins to a<rows>::b.
            bytes += "a" + std::to_string(i) + ",b\n";
        }
        auto doc = OpenCsv(bytes);
        ASSERT_NE(doc, nullptr);
        SelectColumns(*doc, 1, 2);
        const OperationCompletion* done = RunToEnd(
            [&] { return JoinColumns(*doc, MakeColumnOpRule(kTypeNameTextDelimited, "::")); });
        ASSERT_NE(done, nullptr);
        EXPECT_TRUE(done->Succeeded());
        const auto progress = shell.mainWindow.Find(ids::WM_COLUMN_OP_PROGRESS);
        if (rows == 1000) {
            EXPECT_TRUE(progress.empty());
        } else {
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back()->wParam, 100);
        }
        EXPECT_EQ(doc->overlay.EditAt(3, rows), std::optional<std::string>("a" + std::to_string(rows) + "::b"));
    }
}

}  // namespace
