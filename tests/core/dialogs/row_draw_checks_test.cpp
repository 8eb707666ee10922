// The checks of the de-duplicate dialog and of the every-Nth / random / shuffle dialog.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dialogs/row_draw_checks.h"
#include "dialogs/suggested_names.h"
#include "platform/message_box.h"
#include "tests/core/platform_temp_dir.h"

namespace {

// OrdinalSuffix goes by the text, not a parsed int. Empty text, "0", "1", "01" and text that
// starts with a non-digit give "--". The cases 11, 12, 13, 111 and 112 take "th" although they end
// in 1, 2 or 3. "5x" still reads as 5 and gets "th". A 20-digit text, too large for any integer
// type, still gets "st" from its last digits.
TEST(RowDrawChecks, OrdinalSuffixes)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "--"},    {"0", "--"},   {"1", "--"},   {"01", "--"}, {"2", "nd"},  {"3", "rd"},
        {"4", "th"},   {"11", "th"},  {"12", "th"},  {"13", "th"}, {"21", "st"}, {"22", "nd"},
        {"103", "rd"}, {"111", "th"}, {"112", "th"}, {"5x", "th"}, {"x5", "--"}, {"99999999999999999921", "st"}};
    for (const auto& [text, suffix] : cases) {
        // Streaming the text names the failing case, since one test runs every case.
        EXPECT_EQ(OrdinalSuffix(text), suffix) << text;
    }
}

// One call of CheckRowDrawNumber. Mode 0 is every Nth row, 1 is N random rows and 2 is the
// shuffle, as the mode table in DoubleClickAddsNToTheSuggestion shows by suffix and OK text.
struct NumberCase {
    int mode;
    int32_t rows;
    bool header;
    std::string text;
    std::string message;  // "" when accepted
};

// The bounds follow the mode and the header. With 10 rows, mode 0 takes 2 to 10 and mode 1 takes 1
// to 10, and a header takes one row off the top, so 10 becomes 9. With 1 row and a header the
// range is empty ("between 1 and 0"). Text that is not a whole integer, or lies beyond int32, gets
// "Enter an integer." instead of the range message. Mode 2 reads no N, so empty text passes.
TEST(RowDrawChecks, NumberBoundsWithAndWithoutAHeader)
{
    const std::vector<NumberCase> cases = {
        {0, 10, false, "2", ""},
        {0, 10, false, "10", ""},
        {0, 10, false, "1", "Enter an integer between 2 and 10."},
        {0, 10, true, "10", "Enter an integer between 2 and 9."},
        {0, 10, true, "9", ""},
        {1, 10, true, "9", ""},
        {1, 10, true, "0", "Enter an integer between 1 and 9."},
        {1, 1, true, "1", "Enter an integer between 1 and 0."},
        {0, 1, true, "2", "Enter an integer between 2 and 0."},
        {1, 10, false, " 7 ", ""},
        {1, 10, false, "", "Enter an integer."},
        {1, 10, false, "7a", "Enter an integer."},
        {1, 10, false, "2147483648", "Enter an integer."},
        {1, 10, false, "99999999999999999999", "Enter an integer."},
        {1, 10, false, "4294967297", "Enter an integer."},
        {2, 10, false, "", ""},
    };
    for (const NumberCase& c : cases) {
        // A fresh box per case keeps LastText to this call. When nothing is shown it is empty,
        // which is what an accepted case expects.
        platform::ScriptedMessageBox box;
        int32_t value = -1;
        const bool ok = CheckRowDrawNumber(c.mode, c.text, c.rows, c.header, value, box);
        EXPECT_EQ(ok, c.message.empty()) << c.mode << " '" << c.text << "'";
        EXPECT_EQ(box.LastText(), c.message) << c.mode << " '" << c.text << "'";
        // std::stoi skips the leading blank of " 7 " and stops at the trailing one, giving the
        // same 7 the check stored.
        if (ok && c.mode != 2) {
            EXPECT_EQ(value, std::stoi(c.text));
        }
    }
}

TEST(RowDrawChecks, DoubleClickAddsNToTheSuggestion)
{
    // The suggestion is "sales-every.csv", with the mode-0 suffix inserted before the extension.
    const std::string suggestion = InsertNameSuffix("sales.csv", RowDrawModeOf(0).nameSuffix);
    // FindExtensionPosition gives 11, the index of ".csv" after the 11 characters of
    // "sales-every".
    auto caret = static_cast<int32_t>(FindExtensionPosition(suggestion));
    EXPECT_EQ(InsertNumberAtCaret(suggestion, caret, caret, "5"), "sales-every5.csv");
    // InsertNumberAtCaret takes the caret by reference and moves it past what it inserted: 11 plus
    // one digit is 12.
    EXPECT_EQ(caret, 12);
    int32_t start = 3;
    EXPECT_EQ(InsertNumberAtCaret(suggestion, start, start, ""), suggestion);  // no N: the suggestion alone
    start = 0;
    // In these cases only a collapsed caret at the extension inserted N. A caret at 0 or a
    // selection from 2 to 4 leaves the suggestion as it is.
    EXPECT_EQ(InsertNumberAtCaret(suggestion, start, 0, "5"), suggestion);
    start = 2;
    EXPECT_EQ(InsertNumberAtCaret(suggestion, start, 4, "5"), suggestion);  // a selection
    EXPECT_STREQ(RowDrawModeOf(2).okText, "Randomize");
    EXPECT_STREQ(RowDrawModeOf(1).nameSuffix, "-random");
}

// Each test gets a temporary folder holding a one-line sales.csv, and a request that names it as
// the source and is prepared for 20 rows.
class DedupDialog : public ::testing::Test {
protected:
    DedupDialog()
    {
        source = dir.File("sales.csv");
        FILE* f = std::fopen(source.c_str(), "w");
        std::fputs("a,b,c\n", f);
        std::fclose(f);
        request.sourcePath = source;
        // The 20 comes back as the row range 1..20 that an accepted check writes.
        PrepareDedupRequest(request, 20);
    }

    // Checks the fields against the shared request and box with no protected documents. When focus
    // is given, it receives the edit at fault.
    bool Ok(DedupDialogFields fields, int* focus = nullptr)
    {
        return CheckDedupDialog(fields, checks, request, {}, box, focus);
    }

    testutil::ScopedTempDir dir;
    std::string source;
    // Lets a quoted "City" in a column list stand for column 3.
    ColumnNameMap names{{"Name", 1}, {"City", 3}};
    platform::ScriptedMessageBox box;
    // The 12 and 20 match the columns 1..12 that "*" yields and the rows 1..20 written below.
    FileBaseChecks checks{&names, 12, 20, box};
    // One request serves a whole test, and each accepted check overwrites the fields the next
    // assertions read.
    CFileExtractInfo request;
};

TEST_F(DedupDialog, ColumnsAreMergedAndEveryColumnIsWritten)
{
    // Set true, the fourth field leaves ignoreCase false; set false, it turns ignoreCase on. So it
    // reads as the opposite of ignoreCase.
    ASSERT_TRUE(Ok({"*", "out.csv", "", true}));
    EXPECT_EQ(request.filterColumns, (IntRangeList{{1, 12}}));
    // "*" is every cell of a row, those past the count of a wider row too; a list of columns is as typed.
    EXPECT_TRUE(request.keyIsWholeRow);
    EXPECT_EQ(request.columnRanges, (IntRangeList{{1, 12}}));
    EXPECT_FALSE(request.ignoreCase);
    // A bare result name is completed into the source's folder, here the temporary one.
    EXPECT_EQ(request.resultPath, dir.File("out.csv"));
    EXPECT_TRUE(request.duplicatesPath.empty());
    EXPECT_EQ(request.rowRanges, (IntRangeList{{1, 20}}));

    // "City" resolves to 3 through the name map, so 1..2 and 3..5 touch and merge into the single
    // range 1..5.
    ASSERT_TRUE(Ok({"1..2,\"City\"..5", "out.csv", "dups.csv", false}));
    EXPECT_EQ(request.filterColumns, (IntRangeList{{1, 5}}));
    EXPECT_EQ(request.compareColumnRanges, request.filterColumns);
    EXPECT_FALSE(request.keyIsWholeRow);
    EXPECT_TRUE(request.ignoreCase);
    EXPECT_EQ(request.duplicatesPath, dir.File("dups.csv"));

    // Blanks, a preceding column and quotes around the star all still give a whole-row key.
    for (const char* every : {" * ", "2,*", "\"*\""}) {
        ASSERT_TRUE(Ok({every, "out.csv", "", true})) << every;
        EXPECT_TRUE(request.keyIsWholeRow) << every;
    }
    // Spelling out the same 12 columns is a list, not "*", so the key is not the whole row.
    ASSERT_TRUE(Ok({"1..12", "out.csv", "", true}));
    EXPECT_FALSE(request.keyIsWholeRow);
}

TEST_F(DedupDialog, RefusalsShowTheirMessageAndFocusTheirEdit)
{
    // sub/link.csv points at out.csv, which is never created, so the same-file check has to treat
    // a dangling link to the result as that file.
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.File("out.csv").c_str(), dir.File("sub/link.csv").c_str()), 0);
    struct Case {
        DedupDialogFields fields;
        std::string message;
        int focus;
    };
    // The duplicates name is compared with the result under a relative, an absolute, a
    // doubled-slash and a linked spelling. Naming the source as either file is refused with that
    // file's edit focused.
    const std::vector<Case> cases = {
        {{"", "out.csv", "", false}, kDedupColumnsEmpty, kDedupColumnsEdit},
        {{"3,1", "out.csv", "", false}, kDedupColumnsOrder, kDedupColumnsEdit},
        {{"1..3,2", "out.csv", "", false}, kDedupColumnsOverlap, kDedupColumnsEdit},
        {{"3..1", "out.csv", "", false}, "Error; range in reverse order is not allowed.", kDedupColumnsEdit},
        {{"1", "out.csv", "out.csv", false}, kDedupSameFiles, kDedupDuplicatesEdit},
        {{"1", dir.File("out.csv"), "out.csv", false}, kDedupSameFiles, kDedupDuplicatesEdit},
        {{"1", "out.csv", dir.Path() + "//out.csv", false}, kDedupSameFiles, kDedupDuplicatesEdit},
        {{"1", "out.csv", dir.File("sub/link.csv"), false}, kDedupSameFiles, kDedupDuplicatesEdit},
        {{"1", "out.csv", "sales.csv", false}, "", kDedupDuplicatesEdit},
        {{"1", "sales.csv", "", false}, "", kDedupResultEdit},
    };
    for (const Case& c : cases) {
        // 0 stands for no edit, so each refusal must set focus itself.
        int focus = 0;
        EXPECT_FALSE(Ok(c.fields, &focus)) << c.fields.columnsText << " " << c.fields.duplicatesName;
        EXPECT_EQ(focus, c.focus) << c.fields.columnsText << " " << c.fields.duplicatesName;
        // An empty expected message skips the text comparison; this holds for the two cases that
        // name the source.
        if (!c.message.empty()) {
            EXPECT_EQ(box.LastText(), c.message) << c.fields.columnsText << " " << c.fields.duplicatesName;
        }
        if (c.message == kDedupColumnsEmpty || c.message == kDedupSameFiles) {
            // The dialog's own field messages are plain: an OK button and no icon.
            EXPECT_EQ(box.Calls().back().flags, platform::MB_OK) << c.message;
        }
    }
    // Names that differ only in letter case are two files.
    EXPECT_TRUE(Ok({"1", "out.csv", "OUT.csv", false}));
}

}  // namespace

namespace {

// The dialog's OK: N first (with the focus on the mode's edit), then the result name, completed in the
// source's folder and kept away from the source and the protected documents.
TEST(RowDrawChecks, AcceptCompletesTheNameAndRefusesTheSource)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string source = dir.File("sales.csv");
    const std::string open = dir.File("open.csv");
    for (const std::string& path : {source, open}) {
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("a\n", f);
        std::fclose(f);
    }
    struct Case {
        const char* name;
        RowDrawFields fields;
        bool ok;
        int32_t value;
        int focus;
    };
    // The fields are mode, header, N text and result name. The shuffle ignores even "junk" and
    // stores 0. N random rows with a header tops out at 9 of 10 rows. A name equal to a protected
    // document is refused with the focus on the result edit.
    const std::vector<Case> cases = {
        {"shuffle reads no number", {2, true, "junk", "out.csv"}, true, 0, 0},
        {"every 5th row", {0, false, "5", "every5.csv"}, true, 5, 0},
        {"N random rows, all data rows", {1, true, "9", "random.csv"}, true, 9, 0},
        {"N past the data rows", {1, true, "10", "random.csv"}, false, 0, kRowDrawRandomEdit},
        {"N too large for an int", {0, false, "4294967298", "every.csv"}, false, 0, kRowDrawNthEdit},
        {"the source as the result", {2, false, "", "sales.csv"}, false, 0, kRowDrawResultEdit},
        {"an open document as the result", {0, false, "2", open}, false, 2, kRowDrawResultEdit},
    };
    for (const Case& c : cases) {
        platform::ScriptedMessageBox box;
        RowDrawFields fields = c.fields;
        int32_t value = -1;
        int focus = 0;
        // 10 rows; the source and open.csv are the documents the result may not be.
        EXPECT_EQ(CheckRowDrawDialog(fields, 10, {source, open}, value, box, &focus), c.ok) << c.name;
        EXPECT_EQ(focus, c.focus) << c.name;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.name;
            // An accepted check rewrites resultName in place to its full path in the source's
            // folder.
            EXPECT_EQ(fields.resultName, dir.File(c.fields.resultName)) << c.name;
            EXPECT_EQ(box.CallCount(), 0u) << c.name;
        } else {
            // Each refusal shows exactly one message.
            EXPECT_EQ(box.CallCount(), 1u) << c.name;
        }
    }
}

}  // namespace
