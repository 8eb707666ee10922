// The checks of the Join Matching Rows dialog: each refusal in its order with its message and focus,
// rule compatibility, picked names that a typed list would split, and the request OK fills.
#include <gtest/gtest.h>

#include <functional>

#include "dialogs/join_rows_checks.h"
#include "dialogs/using_file_checks.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "tests/core/platform_temp_dir.h"

namespace {

// The two rules differ only in their text qualifier, which the "same separator, other qualifier"
// case relies on.
const CParsingRule kComma(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));
const CParsingRule kCommaNoQualifier(std::string_view("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,"));

// Builds a fixed-widths rule from a width text. The cases also set the document's fixedWidths to
// the same widths by hand.
CParsingRule Fixed(const char* widths)
{
    return CParsingRule(true, kTypeNameFixedWidths, widths, "*", 0, kNoQualifier, 0, 0);
}

class JoinRowsChecksTest : public ::testing::Test {
protected:
    // File a has 10 rows and 3 columns and file b has 20 rows and 2 columns, as file1Rows and
    // file2Columns confirm. Only file a has header names, so "Key" is column 3 and "Id" is column
    // 1. File b takes column numbers only.
    void SetUp() override
    {
        documents = {{dir.File("a.csv"), "a.csv", 10, 3, kComma, {}}, {dir.File("b.csv"), "b.csv", 20, 2, kComma, {}}};
        FillColumnCombo({"Id", "Name, full", "Key"}, true, 3, namesA);
        FillColumnCombo({}, false, 2, namesB);
    }

    // A choice that passes every check. Each case changes one field or document, so only that
    // refusal can fire.
    JoinRowsFields Valid() const
    {
        JoinRowsFields fields;
        fields.fileA = 0;
        fields.fileB = 1;
        fields.columnsA = "Key";
        fields.columnsB = "1";
        fields.resultName = dir.File("out.csv");
        return fields;
    }

    testutil::ScopedTempDir dir;
    std::vector<JoinRowsDocument> documents;
    ColumnNameMap namesA;
    ColumnNameMap namesB;
    platform::ScriptedMessageBox box;
    FileInnerJoinInfo request;
};

// Each case must fail with exactly one message and with the focus of the field to change; the rule
// refusals set focus 0. For a result named as file A, only the focus is checked. "3" is out of
// range because file b has 2 columns, and "1,2" against the single "Key" fails on the list
// lengths.
TEST_F(JoinRowsChecksTest, OkRefusesTheFirstBadFieldWithItsMessageAndFocus)
{
    struct Case {
        const char* name;
        std::function<void(JoinRowsFields&, std::vector<JoinRowsDocument>&)> edit;
        int focus;
        std::string message;
    };
    const std::string differentRules = "Unable to join rows.\nThe selected files are not delimited in the same "
                                       "way:\n\nDelimitation rule of file 1:\n" +
                                       kComma.GetDescription() + "\n\nDelimitation rule of file 2:\n" +
                                       kCommaNoQualifier.GetDescription();
    const std::vector<Case> cases = {
        {"no file A", [](auto& f, auto&) { f.fileA = -1; }, kJoinRowsAList,
         "Please select from which file to join rows."},
        {"no file B", [](auto& f, auto&) { f.fileB = -1; }, kJoinRowsBList, "Please select file to Join with."},
        {"same file", [](auto& f, auto&) { f.fileB = 0; }, kJoinRowsBList,
         "Same files selected. Please select a different file."},
        {"empty list", [](auto& f, auto&) { f.columnsA = ""; }, kJoinRowsAColumns, kMatchColumnEmpty},
        {"leading comma", [](auto& f, auto&) { f.columnsB = ",1"; }, kJoinRowsBColumns, kMatchColumnMissing},
        {"misspelt name", [](auto& f, auto&) { f.columnsA = "Kee"; }, kJoinRowsAColumns, kMatchColumnInvalid},
        {"a name typed with a comma splits", [](auto& f, auto&) { f.columnsA = "Name, full"; }, kJoinRowsAColumns,
         kMatchColumnInvalid},
        {"digits split by a blank", [](auto& f, auto&) { f.columnsB = "1 2"; }, kJoinRowsBColumns, kMatchColumnInvalid},
        {"a number too large for any count", [](auto& f, auto&) { f.columnsB = "99999999999"; }, kJoinRowsBColumns,
         kMatchColumnInvalid},
        {"column out of range", [](auto& f, auto&) { f.columnsB = "3"; }, kJoinRowsBColumns, kMatchColumnInvalid},
        {"listed twice", [](auto& f, auto&) { f.columnsB = "1, 1"; }, kJoinRowsBColumns, kMatchColumnDuplicate},
        {"lists of other lengths", [](auto& f, auto&) { f.columnsB = "1,2"; }, kJoinRowsBColumns,
         "Please ensure total number of columns listed under:\n'Match rows on column', is the same for both files."},
        {"same separator, other qualifier", [](auto&, auto& d) { d[1].rule = kCommaNoQualifier; }, 0, differentRules},
        {"separators against fixed widths", [](auto&, auto& d) { d[1].rule = Fixed("3,4"); }, 0,
         "Unable to join rows.\nThe selected files are not delimited in a join compatible way."},
        {"paired fixed columns of other widths",
         [](auto& f, auto& d) {
             // In the paired columns, A's column 3 is 4 wide while B's column 1 is 3 wide, so the
             // widths differ.
             d[0].rule = Fixed("2,5,4");
             d[0].fixedWidths = {2, 5, 4};
             d[1].rule = Fixed("3,4");
             d[1].fixedWidths = {3, 4};
             f.columnsB = "1";
         },
         0, "Unable to join rows.\nThe selected columns on which to match rows have different fixed column widths."},
        {"result is file A", [&](auto& f, auto&) { f.resultName = dir.File("a.csv"); }, kJoinRowsResultEdit, ""},
    };
    for (const Case& c : cases) {
        box.Clear();
        JoinRowsFields fields = Valid();
        // A copy, so one case's edits do not leak into the next.
        std::vector<JoinRowsDocument> docs = documents;
        c.edit(fields, docs);
        // Starts at -1, so every expected focus, including 0, must be written by the check.
        int focus = -1;
        EXPECT_FALSE(CheckJoinRowsDialog(fields, docs, namesA, namesB, request, box, &focus)) << c.name;
        EXPECT_EQ(focus, c.focus) << c.name;
        ASSERT_EQ(box.CallCount(), 1u) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(box.LastText(), c.message) << c.name;
        }
        // A refused OK leaves the request unfilled.
        EXPECT_TRUE(request.file1MatchColumns.empty()) << c.name;
        EXPECT_TRUE(request.resultPath.empty()) << c.name;
    }
}

TEST_F(JoinRowsChecksTest, AcceptedChoicesFillTheRequest)
{
    // Fixed widths join when the paired match columns agree, whatever the other widths are.
    std::vector<JoinRowsDocument> fixed = documents;
    fixed[0].rule = Fixed("2,5,4");
    fixed[0].fixedWidths = {2, 5, 4};
    fixed[1].rule = Fixed("4,9");
    fixed[1].fixedWidths = {4, 9};
    // A's column 3 and B's column 1 are both 4 wide, so the other widths do not matter and no
    // message is returned.
    EXPECT_EQ(CheckJoinRowsRules(fixed[0], fixed[1], {3}, {1}), "");

    JoinRowsFields fields = Valid();
    // Quotes around a name and blanks around the comma are accepted, giving columns 3 and 1.
    fields.columnsA = "\"Key\" , Id";
    fields.columnsB = "2,1";
    fields.headerA = true;
    fields.unmatchedB = true;
    fields.matchCase = false;
    fields.resultName = "out.csv";  // completed with file A's folder
    // The header and unmatched flags map to file1Header and keepUnmatched2, and unchecked match
    // case becomes ignoreCase.
    ASSERT_TRUE(CheckJoinRowsDialog(fields, documents, namesA, namesB, request, box)) << box.LastText();
    EXPECT_EQ(request.file1Path, dir.File("a.csv"));
    EXPECT_EQ(request.file2Path, dir.File("b.csv"));
    EXPECT_EQ(request.file1MatchColumns, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(request.file2MatchColumns, (std::vector<int32_t>{2, 1}));
    EXPECT_TRUE(request.file1Header);
    EXPECT_FALSE(request.file2Header);
    EXPECT_FALSE(request.keepUnmatched1);
    EXPECT_TRUE(request.keepUnmatched2);
    EXPECT_TRUE(request.ignoreCase);
    EXPECT_EQ(request.file1Rows, 10);
    EXPECT_EQ(request.file2Columns, 2);
    EXPECT_EQ(request.resultPath, dir.File("out.csv"));

    // A picked name is its item's column, commas and all.
    fields = Valid();
    fields.columnsA = "Name, full";
    // A picked item names its column as a whole, so the comma in "Name, full" no longer splits the
    // text; typed alone, the same text is refused.
    fields.pickedA = 2;
    ASSERT_TRUE(CheckJoinRowsDialog(fields, documents, namesA, namesB, request, box)) << box.LastText();
    EXPECT_EQ(request.file1MatchColumns, (std::vector<int32_t>{2}));
}

}  // namespace
