// The checks of the extract, convert and rows-based-on-another-file dialogs: the validation tables in
// their order with their messages and focus, the request they fill, and the saved extract settings in
// both passes.
#include "dialogs/convert_dlg_checks.h"
#include "dialogs/extract_dlg_checks.h"
#include "dialogs/using_file_checks.h"
#include "engine/open_scan/parsing_rule.h"
#include "filter/filter_compiler.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "tests/core/platform_temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testutil::ScopedTempDir;

// ---- extract ----

struct ExtractChecksTest : ::testing::Test {
    // The source file is written in the temp folder, so the result-against-source check has a real
    // file to compare. The four names map to columns 1 to 4 in the same order as headerCells.
    ExtractChecksTest()
    {
        request.sourcePath = dir.File("src.csv");
        std::ofstream(request.sourcePath) << "a,b\n";
        names = {{"Id", 1}, {"Name", 2}, {"Price", 3}, {"PriceOld", 4}};
        headerCells = {"Id", "Name", "Price", "PriceOld"};
        request.rule = CParsingRule(true, CParsingRule::GetTypeName(kRuleCharDelimited), ",", "*", 0, "\"", 0, 0);
    }

    // Runs the whole validation; returns the messages shown.
    std::vector<std::string> Run(ExtractDialogFields& fields, bool expected, int expectedFocus, bool preview = false,
                                 const std::string& previewPath = "/tmp/preview.tmp")
    {
        // The box keeps every message across runs in one test. Counting first lets Run return only
        // the messages of this run.
        const size_t before = box.CallCount();
        // The 10 is the column count, which is why "11" is out of range. The 500 is the row count
        // that "1..*" resolves to.
        FileBaseChecks base(&names, 10, 500, box);
        ExtractFilterChecks filter(base, request, sourcePaths, &headerCells, nullptr);
        // The focus starts at -1, so a refusal that sets no focus fails the check. The focus is
        // only compared when a refusal is expected.
        int focus = -1;
        EXPECT_EQ(CheckExtractDialog(fields, preview, previewPath, base, filter, request, sourcePaths, saved, &focus),
                  expected);
        if (!expected) {
            EXPECT_EQ(focus, expectedFocus);
        }
        const std::vector<std::string> texts = box.Texts();
        return std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(before), texts.end());
    }

    // The smallest input that passes: column 2 and a result name, with every other field left at
    // its default.
    static ExtractDialogFields Valid()
    {
        ExtractDialogFields fields;
        fields.columnsText = "2";
        fields.resultName = "out.csv";
        return fields;
    }

    ScopedTempDir dir;
    platform::ScriptedMessageBox box;
    ColumnNameMap names;
    std::vector<std::string> headerCells;
    CFileExtractInfo request;
    std::vector<std::string> sourcePaths;
    std::vector<std::string> saved;
};

TEST_F(ExtractChecksTest, EachStepRefusesWithItsMessageAndFocus)
{
    struct Case {
        const char* name;
        void (*edit)(ExtractDialogFields&);
        const char* message;  // the first message shown; null: the step shows one of its own
        int focus;
    };
    // The number at the start of each name is the validation step that refuses, and the cases
    // follow step order. "$$_HDR" is the header filter that is accepted, so "$_HDR" and "$$HDR"
    // are refused as near misses with their own message. Both "*" columns with the default rows
    // and a settings name starting with "_" or "#" are refused. A result named like the source is
    // refused too.
    const Case cases[] = {
        {"3 empty columns", [](ExtractDialogFields& f) { f.columnsText = " \t "; }, kExtractColumnsEmpty,
         kExtractColumnsEdit},
        {"5 near miss of the header filter", [](ExtractDialogFields& f) { f.columnsText = "$_HDR like 'P*'"; },
         kExtractHdrSyntax, kExtractColumnsEdit},
        {"5 another near miss", [](ExtractDialogFields& f) { f.columnsText = "$$HDR = 'Id'"; }, kExtractHdrSyntax,
         kExtractColumnsEdit},
        {"6 column out of range", [](ExtractDialogFields& f) { f.columnsText = "11"; }, nullptr, kExtractColumnsEdit},
        {"6 unknown name", [](ExtractDialogFields& f) { f.columnsText = "Nope"; }, nullptr, kExtractColumnsEdit},
        {"8 empty rows", [](ExtractDialogFields& f) { f.rowsText = ""; }, kExtractRowsEmpty, kExtractRowsEdit},
        {"9 repeating rows", [](ExtractDialogFields& f) { f.rowsText = "10..20,15"; }, kExtractRowsRepeat,
         kExtractRowsEdit},
        {"9 rows out of order", [](ExtractDialogFields& f) { f.rowsText = "20,10"; }, kExtractRowsOrder,
         kExtractRowsEdit},
        {"9 backward rows", [](ExtractDialogFields& f) { f.rowsText = "20..10"; }, nullptr, kExtractRowsEdit},
        {"11 bad filter", [](ExtractDialogFields& f) { f.filterText = "$1 = ("; }, nullptr, kExtractFilterEdit},
        {"13 the whole file", [](ExtractDialogFields& f) { f.columnsText = "*"; }, kExtractNothingChosen,
         kExtractFilterEdit},
        {"14 settings name starting with _", [](ExtractDialogFields& f) { f.settingsName = "_x"; },
         kExtractSettingsNameStart, kExtractSettingsNameEdit},
        {"14 settings name starting with #", [](ExtractDialogFields& f) { f.settingsName = "#x"; },
         kExtractSettingsNameStart, kExtractSettingsNameEdit},
        {"15 result is the source", [](ExtractDialogFields& f) { f.resultName = "src.csv"; }, nullptr,
         kExtractResultEdit},
        {"15 no result", [](ExtractDialogFields& f) { f.resultName = ""; }, nullptr, kExtractResultEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from Valid, so only its one edit can be refused.
        ExtractDialogFields fields = Valid();
        c.edit(fields);
        const std::vector<std::string> texts = Run(fields, false, c.focus);
        // The ASSERT keeps front() from being read on an empty list.
        ASSERT_FALSE(texts.empty());
        if (c.message != nullptr) {
            EXPECT_EQ(texts.front(), c.message);
        }
        // Nothing was saved for a refused press.
        EXPECT_TRUE(saved.empty());
    }
}

TEST_F(ExtractChecksTest, AcceptedRequestHoldsTheListsAsTyped)
{
    ExtractDialogFields fields = Valid();
    fields.columnsText = " 5..1 , 3,3\t";
    fields.rowsText = "1..*";  // means everything, but is not "*": passes step 13
    fields.header = true;
    fields.emptyRows = true;
    fields.columnSizes = true;
    Run(fields, true, 0);
    // The column ranges stay as typed: 5..1 is not reversed and the repeated 3 is kept.
    EXPECT_EQ(request.columnRanges, (IntRangeList{{5, 1}, {3, 3}, {3, 3}}));
    // The comparison ranges are sorted and merged: 5..1 and 3 together make 1..5.
    EXPECT_EQ(request.compareColumnRanges, (IntRangeList{{1, 5}}));
    // "*" ends at the 500 rows that Run gives FileBaseChecks.
    EXPECT_EQ(request.rowRanges, (IntRangeList{{1, 500}}));
    EXPECT_TRUE(request.header);
    EXPECT_TRUE(request.freezeFirstRow);
    EXPECT_TRUE(request.emptyRowsPass);
    EXPECT_TRUE(request.keepColumnWidths);
    EXPECT_FALSE(request.preview);
    // The bare result name is completed into the source file's folder.
    EXPECT_EQ(request.resultPath, dir.File("out.csv"));
    // The columns text is written back without blanks or tabs.
    EXPECT_EQ(fields.columnsText, "5..1,3,3");
}

TEST_F(ExtractChecksTest, ColumnFilterResolvesToNumbersButIsSavedAsTyped)
{
    ExtractDialogFields fields = Valid();
    fields.columnsText = "$$_HDR like \"Price*\"";
    Run(fields, true, 0);
    // "Price*" matches Price and PriceOld, the header cells in columns 3 and 4.
    EXPECT_EQ(request.columnRanges, (IntRangeList{{3, 3}, {4, 4}}));
    // With no settings name, only the last-used entry is saved. Its column field keeps the filter
    // text rather than the numbers it resolved to.
    ASSERT_EQ(saved.size(), 1u);
    std::vector<std::string> entry;
    ASSERT_TRUE(SplitExtractEntry(saved[0], entry));
    EXPECT_EQ(entry[0], kLastUsedEntryName);
    EXPECT_EQ(entry[1], "$$_HDR like \"Price*\"");
}

TEST_F(ExtractChecksTest, TabsBecomeBlanksInTheRequestAndTheEntry)
{
    ExtractDialogFields fields = Valid();
    fields.filterText = "$2\t=\t\"x\"";
    Run(fields, true, 0);
    EXPECT_EQ(fields.filterText, "$2 = \"x\"");
    std::vector<std::string> entry;
    ASSERT_TRUE(SplitExtractEntry(saved.at(0), entry));
    // Field 4 of an entry is the filter text, after its tabs have become blanks.
    EXPECT_EQ(entry[4], "$2 = \"x\"");
}

TEST_F(ExtractChecksTest, SavedEntriesInTwoPasses)
{
    // A well-formed "Mine" entry, a line with no tabs, and a last-used entry with only two fields.
    saved = {"Mine\t1\t0\t*\t\t0\t\told.csv", "broken entry", std::string(kLastUsedEntryName) + "\tx"};
    ExtractDialogFields fields = Valid();
    fields.settingsName = "Mine";
    // Pass 2 asks before it replaces "Mine"; No keeps the dialog open with pass 1 already done, and the
    // last-used entry replaced in place even though it did not have 8 fields.
    box.PushAnswer(platform::IDNO);
    // Answering No refuses the press and sets the focus on the settings name. The last-used entry
    // at index 2 was already rewritten by then, while the other two lines stay as they were.
    Run(fields, false, kExtractSettingsNameEdit);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0], "Mine\t1\t0\t*\t\t0\t\told.csv");
    EXPECT_EQ(saved[1], "broken entry");
    EXPECT_EQ(saved[2], BuildExtractEntry(kLastUsedEntryName, "2", fields));
    const platform::ScriptedMessageBox::Call asked = box.Calls().back();
    EXPECT_EQ(asked.text, "Saved setting named: Mine already exists.\nDo you want to replace it?");
    // MB_DEFBUTTON2 makes No the default answer to the replace question.
    EXPECT_EQ(asked.flags, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);

    // Yes replaces it in place; a new name is appended.
    box.PushAnswer(platform::IDYES);
    fields = Valid();
    fields.settingsName = "Mine";
    Run(fields, true, 0);
    // Yes overwrites "Mine" at its own index 0 instead of appending it.
    EXPECT_EQ(saved[0], BuildExtractEntry("Mine", "2", fields));
    fields = Valid();
    fields.settingsName = "Other";
    Run(fields, true, 0);
    // Three earlier lines plus "Other" make 4, and the 6 characters are "Other" and its tab.
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[3].substr(0, 6), "Other\t");
}

TEST_F(ExtractChecksTest, PreviewSavesOnlyTheLastUsedEntryAndWritesThePreviewFile)
{
    ExtractDialogFields fields = Valid();
    fields.settingsName = "Named";
    fields.resultName = "typed.csv";
    // The fourth argument turns on preview, so the request is written to the preview path and not
    // to the typed result.
    Run(fields, true, 0, true);
    EXPECT_TRUE(request.preview);
    EXPECT_EQ(request.resultPath, "/tmp/preview.tmp");
    ASSERT_EQ(saved.size(), 1u);
    std::vector<std::string> entry;
    ASSERT_TRUE(SplitExtractEntry(saved[0], entry));
    EXPECT_EQ(entry[0], kLastUsedEntryName);
    // Field 7 is the result name.
    EXPECT_EQ(entry[7], "typed.csv");  // as typed, not completed

    saved.clear();
    // An empty preview path refuses the press with only kExtractPreviewFailed, and the focus is
    // expected to be 0.
    const std::vector<std::string> texts = Run(fields, false, 0, true, "");
    EXPECT_EQ(texts, std::vector<std::string>{kExtractPreviewFailed});
}

TEST_F(ExtractChecksTest, ListingApplyingAndDeletingEntries)
{
    CParsingRule other(true, CParsingRule::GetTypeName(kRuleCharDelimited), ";", "*", 0, "\"", 0, 0);
    // Fields are name, columns, column sizes, rows, filter, header, rule string and result name.
    // Zeta has all eight with an empty rule. The third line has only seven, and Alpha carries
    // another rule's string.
    saved = {"Zeta\t1\t1\t2..4\t$1 = 2\t1\t\tz.csv", std::string(kLastUsedEntryName) + "\t*\t0\t*\t\t0\t\t",
             "seven\tfields\t0\t*\t\t0\t", "Alpha\t3\t0\t*\t\t0\t" + other.ToRuleString() + "\ta.csv"};
    bool hasLastUsed = false;
    const std::vector<ListedExtractEntry> listed = ListExtractEntries(saved, hasLastUsed);
    EXPECT_TRUE(hasLastUsed);
    // Neither the last-used entry nor the seven-field line is listed, and Alpha's index is its
    // place in saved (3), not its place in the list.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Zeta");
    EXPECT_EQ(listed[1].index, 3u);

    std::vector<std::string> fields;
    ASSERT_TRUE(SplitExtractEntry(saved[0], fields));
    AppliedExtractEntry applied = ApplyExtractEntry(fields, request.rule);
    EXPECT_EQ(applied.columnsText, "1");
    EXPECT_TRUE(applied.columnSizes);
    EXPECT_EQ(applied.rowsText, "2..4");
    EXPECT_EQ(applied.filterText, "$1 = 2");
    EXPECT_TRUE(applied.header);
    EXPECT_EQ(applied.resultName, "z.csv");
    // A rule other than the file's drops the result name, and only that.
    ASSERT_TRUE(SplitExtractEntry(saved[3], fields));
    // An empty rule field, as in Zeta, keeps the result name. Alpha's rule differs from the
    // file's, so only its result name is cleared.
    applied = ApplyExtractEntry(fields, request.rule);
    EXPECT_EQ(applied.columnsText, "3");
    EXPECT_EQ(applied.resultName, "");
    EXPECT_EQ(ApplyExtractEntry(fields, other).resultName, "a.csv");

    // The eight fields of a reset entry, in entry order.
    EXPECT_EQ(ResetExtractEntryFields(true), (std::vector<std::string>{"Default", "*", "1", "*", "", "0", "", ""}));

    // Delete asks; No keeps the entry, Yes removes it. The last-used entry is never deleted.
    box.PushAnswer(platform::IDNO);
    // Answering No leaves the list as it was, and the question names the entry.
    EXPECT_FALSE(DeleteExtractEntry(saved, 0, box));
    EXPECT_EQ(box.LastText(), "Delete saved setting:\nZeta?");
    box.PushAnswer(platform::IDYES);
    EXPECT_TRUE(DeleteExtractEntry(saved, 0, box));
    EXPECT_EQ(saved.size(), 3u);
    // After Zeta is removed, index 0 is the last-used entry.
    EXPECT_FALSE(DeleteExtractEntry(saved, 0, box));  // now the last-used entry
    EXPECT_FALSE(DeleteExtractEntry(saved, 1, box));  // seven fields
}

// ---- convert ----

struct ConvertChecksTest : ::testing::Test {
    // A four-column source whose columns are all chosen, with a CRLF line ending and the current
    // rule already in the request.
    ConvertChecksTest()
    {
        request.sourcePath = dir.File("src.csv");
        std::ofstream(request.sourcePath) << "a,b,c,d\n";
        request.columnRanges = {{1, 4}};
        request.lineEnding = "\r\n";
        request.rule = current;
    }

    ScopedTempDir dir;
    platform::ScriptedMessageBox box;
    CParsingRule current{true, CParsingRule::GetTypeName(kRuleCharDelimited), ",", "*.csv", 0, "\"", 1, 0};
    CFileExtractInfo request;
};

TEST_F(ConvertChecksTest, StepsRefuseInOrder)
{
    // Against the source's four columns, three widths must be refused and four must pass.
    const CParsingRule tabs = BuildConvertRule(CParsingRule::GetTypeName(kRuleCharDelimited), "<tab>", 0, "\"");
    const CParsingRule threeWidths = BuildConvertRule(CParsingRule::GetTypeName(kRuleFixedWidths), "3,4,5", 0, "\"");
    const CParsingRule fourWidths = BuildConvertRule(CParsingRule::GetTypeName(kRuleFixedWidths), "3,4,5,6", 0, "\"");
    struct Case {
        const char* name;
        ConvertDialogFields fields;
        CParsingRule rule;
        const char* message;
        int focus;
    };
    // The fields are, in order: rule box, rule text, line-ending box, line-ending choice and
    // result name. Each case also sets request.rule to the rule the dialog would have built.
    const Case cases[] = {
        {"nothing touched", {}, current, kConvertNoChange, kConvertNewRuleEdit},
        {"box checked, no rule, no line ending",
         {true, "", false, "", "o.csv"},
         current,
         kConvertNoChange,
         kConvertNewRuleEdit},
        {"box checked, no rule, a line ending",
         {true, "", false, "Unix/Linux (LF)", "o.csv"},
         current,
         kConvertRuleNotChosen,
         kConvertNewRuleEdit},
        {"the same rule", {true, "same", false, "", "o.csv"}, current, kConvertSameRule, kConvertNewRuleEdit},
        {"three widths for four columns",
         {true, "w", false, "", "o.csv"},
         threeWidths,
         kConvertWidthsMismatch,
         kConvertNewRuleEdit},
        {"line ending box without a choice",
         {true, "t", true, "", "o.csv"},
         tabs,
         kConvertLineEndingNotChosen,
         kConvertLineEndingList},
        {"the source as result", {true, "t", false, "", "src.csv"}, tabs, nullptr, kConvertResultEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the box makes front() this case's first message.
        box.Clear();
        request.rule = c.rule;
        ConvertDialogFields fields = c.fields;
        int focus = -1;
        EXPECT_FALSE(CheckConvertDialog(fields, current, request, box, &focus));
        EXPECT_EQ(focus, c.focus);
        ASSERT_FALSE(box.Texts().empty());
        if (c.message != nullptr) {
            EXPECT_EQ(box.Texts().front(), c.message);
        }
    }
    // Four widths for four columns pass, with the line ending chosen.
    request.rule = fourWidths;
    ConvertDialogFields fields{true, "w", true, "Other (CR)", "out.txt"};
    EXPECT_TRUE(CheckConvertDialog(fields, current, request, box));
    // "Other (CR)" becomes a lone "\r", and the result is completed into the source's folder.
    EXPECT_EQ(request.lineEnding, "\r");
    EXPECT_EQ(request.resultPath, dir.File("out.txt"));
}

TEST_F(ConvertChecksTest, ALineEndingAloneKeepsTheRuleAndTheNewRuleNeverEqualsAMaskedOne)
{
    // The rule box is off and only an LF ending is chosen: the rule stays current and the ending
    // becomes "\n".
    ConvertDialogFields fields{false, "", true, "Unix/Linux (LF)", "out.csv"};
    EXPECT_TRUE(CheckConvertDialog(fields, current, request, box));
    EXPECT_EQ(request.rule, current);
    EXPECT_EQ(request.lineEnding, "\n");
    // The chosen rule has the mask "*" and skips nothing: a current rule with a mask or skipped rows is
    // never equal to it, even with the same separator.
    request.rule = BuildConvertRule(CParsingRule::GetTypeName(kRuleCharDelimited), ",", 0, "\"");
    fields = {true, "comma", false, "", "out2.csv"};
    EXPECT_TRUE(CheckConvertDialog(fields, current, request, box));
    // The line-ending box is off, so the "\n" from the check above stays in the request.
    EXPECT_EQ(request.lineEnding, "\n");  // no selection: kept
}

TEST(ConvertChoices, LineEndingsOfferedAndTheirBytes)
{
    // The ending the file already has is not offered. "Mixed" offers all three, and gives no bytes
    // of its own.
    EXPECT_EQ(ConvertLineEndingChoices("Windows (CRLF)"), (std::vector<std::string>{"Unix/Linux (LF)", "Other (CR)"}));
    EXPECT_EQ(ConvertLineEndingChoices("Mixed").size(), 3u);
    EXPECT_EQ(LineEndingBytes("Windows (CRLF)"), "\r\n");
    EXPECT_EQ(LineEndingBytes("Mixed"), "");
    // A fixed-width choice takes no qualifier; a separator choice keeps the one chosen.
    EXPECT_EQ(BuildConvertRule(CParsingRule::GetTypeName(kRuleFixedWidths), "2,3", 1, "'").qualifier, kNoQualifier);
    const CParsingRule tabs = BuildConvertRule(CParsingRule::GetTypeName(kRuleCharDelimited), "<tab>", 1, "'");
    EXPECT_EQ(tabs.qualifier, "'");
    EXPECT_EQ(tabs.consecutive, 1);
    EXPECT_EQ(tabs.fileMask, "*");
}

// ---- rows based on another file ----

struct UsingFileChecksTest : ::testing::Test {
    UsingFileChecksTest()
    {
        for (const char* name : {"a.csv", "b.csv"}) {
            std::ofstream(dir.File(name)) << "x\n";
        }
        // The third number is the column count, so "5" is past a.csv's 4 columns. The third
        // document repeats a.csv's path, so picking it as B is the same file.
        documents = {{dir.File("a.csv"), "a.csv", 4}, {dir.File("b.csv"), "b.csv", 5}, {dir.File("a.csv"), "a.csv", 4}};
        namesA = {{"Key", 3}, {"Id", 1}};
        namesB = {{"Code", 1}, {"Name", 2}};
    }

    static UsingFileFields Valid(int mode = kUsingFileExtract)
    {
        UsingFileFields fields;
        fields.mode = mode;
        fields.fileA = 0;
        fields.fileB = 1;
        fields.columnsA = "Key";
        fields.columnsB = "Code";
        fields.resultName = "out.csv";
        return fields;
    }

    ScopedTempDir dir;
    platform::ScriptedMessageBox box;
    std::vector<UsingFileDocument> documents;
    ColumnNameMap namesA;
    ColumnNameMap namesB;
    CFileExtractInfo request;
};

// Mode 0 extracts and mode 1 deduplicates, and the first message changes with the mode. Column
// names are case-sensitive, and names and numbers cannot be mixed in one list. Column 0, a repeat
// with blanks around it, and a leading comma are each refused. Deduplicating also needs equal
// column counts for A and B.
TEST_F(UsingFileChecksTest, OkRefusesInOrder)
{
    struct Case {
        const char* name;
        int mode;
        void (*edit)(UsingFileFields&);
        const char* message;
        int focus;
    };
    const Case cases[] = {
        {"no A, extract", 0, [](UsingFileFields& f) { f.fileA = -1; }, "Please select from which file to extract rows.",
         kUsingFileAList},
        {"no A, deduplicate", 1, [](UsingFileFields& f) { f.fileA = -1; }, "Please select which file to deduplicate.",
         kUsingFileAList},
        {"no B", 0, [](UsingFileFields& f) { f.fileB = -1; }, "Please select based on which file to extract rows.",
         kUsingFileBList},
        {"same document", 0, [](UsingFileFields& f) { f.fileB = 0; }, kUsingFileSameFiles, kUsingFileBList},
        {"same file listed twice", 0, [](UsingFileFields& f) { f.fileB = 2; }, kUsingFileSameFiles, kUsingFileBList},
        {"A's columns empty", 0, [](UsingFileFields& f) { f.columnsA = ""; }, kMatchColumnEmpty, kUsingFileAColumns},
        {"A's leading comma", 0, [](UsingFileFields& f) { f.columnsA = ",1"; }, kMatchColumnMissing,
         kUsingFileAColumns},
        {"A's number past the columns", 0, [](UsingFileFields& f) { f.columnsA = "5"; }, kMatchColumnInvalid,
         kUsingFileAColumns},
        {"A's column 0", 0, [](UsingFileFields& f) { f.columnsA = "0"; }, kMatchColumnInvalid, kUsingFileAColumns},
        {"A's name and number mixed", 0, [](UsingFileFields& f) { f.columnsA = "Key,2"; }, kMatchColumnInvalid,
         kUsingFileAColumns},
        {"A's repeat", 0, [](UsingFileFields& f) { f.columnsA = "1, 1"; }, kMatchColumnDuplicate, kUsingFileAColumns},
        {"B's misspelled name", 0, [](UsingFileFields& f) { f.columnsB = "code"; }, kMatchColumnInvalid,
         kUsingFileBColumns},
        {"counts differ, deduplicate", 1, [](UsingFileFields& f) { f.columnsB = "1,2"; },
         "Please ensure total number of columns listed under:\n'Base duplicates on column(s)', is the same for both "
         "files.",
         kUsingFileBColumns},
        {"no comparison", 0, [](UsingFileFields& f) { f.comparison = ""; },
         "Please select type of comparison; equal or not equal.", kUsingFileComparison},
        {"result is B", 0, [](UsingFileFields& f) { f.resultName = "b.csv"; }, nullptr, kUsingFileResultEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.Clear();
        UsingFileFields fields = Valid(c.mode);
        c.edit(fields);
        int focus = -1;
        EXPECT_FALSE(CheckUsingFileDialog(fields, documents, namesA, namesB, request, box, &focus));
        EXPECT_EQ(focus, c.focus);
        ASSERT_FALSE(box.Texts().empty());
        if (c.message != nullptr) {
            EXPECT_EQ(box.Texts().front(), c.message);
        }
        // A refused press leaves the filter in the request empty.
        EXPECT_TRUE(request.filter.empty());
    }
}

TEST_F(UsingFileChecksTest, FilterNamesBByItsFullPathAndColumnsByNumber)
{
    struct Case {
        int mode;
        const char* columnsA;
        const char* columnsB;
        bool matchCase;
        const char* comparison;
        std::string filter;
    };
    const std::string b = dir.File("b.csv");
    // B is named by its full path in brackets. A's and B's names become numbers: Id is 1 and Key
    // is 3, Name is 2 and Code is 1. Matching without case uses "ini", and "not equal" wraps the
    // test as "(1 !&& (...))".
    const Case cases[] = {
        {0, "Key", "Code", true, "equal", "$3 in [" + b + "].$1"},
        {0, "\"Id\" , Key", "Name,Code", false, "equal", "$1,3 ini [" + b + "].$2,1"},
        {0, "3", "1", true, "not equal", "(1 !&& ($3 in [" + b + "].$1))"},
        // Deduplicating always keeps the rows not found, whatever the hidden list says.
        {1, "3", "1", true, "equal", "(1 !&& ($3 in [" + b + "].$1))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        UsingFileFields fields = Valid(c.mode);
        fields.columnsA = c.columnsA;
        fields.columnsB = c.columnsB;
        fields.matchCase = c.matchCase;
        fields.comparison = c.comparison;
        fields.headerA = true;
        ASSERT_TRUE(CheckUsingFileDialog(fields, documents, namesA, namesB, request, box));
        std::string compiled;
        int position = 0;
        // The expected text is compiled with the same compiler, so the request is compared in its
        // compiled form.
        ASSERT_EQ(CompileFilterExpression(c.filter, compiled, position), kCompileOk);
        EXPECT_EQ(request.filter, compiled);
        EXPECT_TRUE(request.header);
        EXPECT_EQ(request.resultPath, dir.File("out.csv"));
    }
    // The last run's operand: A's columns in list order under their token; filterColumns merged.
    UsingFileFields fields = Valid();
    fields.columnsA = "3,1";
    fields.columnsB = "1,2";
    ASSERT_TRUE(CheckUsingFileDialog(fields, documents, namesA, namesB, request, box));
    // The operand token lists A's columns in the order typed, while filterColumns is sorted and
    // merged.
    EXPECT_EQ(request.multiColumnOperands.at("$3,1$"), (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(request.filterColumns, (IntRangeList{{1, 1}, {3, 3}}));
}

TEST(UsingFileColumns, ComboListsNamesOrNumbers)
{
    ColumnNameMap names;
    // Only two header cells exist for three columns, so two items are listed, and the names are
    // put into the map.
    ColumnComboFill fill = FillColumnCombo({"Id", "Name"}, true, 3, names);
    EXPECT_FALSE(fill.duplicateNames);
    ASSERT_EQ(fill.items.size(), 2u);  // column 3 has no header cell
    EXPECT_EQ(fill.items[1].text, "Name");
    EXPECT_EQ(names.at("Name"), 2);
    // Duplicate names switch to numbers, and names are then refused.
    fill = FillColumnCombo({"x", "x"}, true, 2, names);
    EXPECT_TRUE(fill.duplicateNames);
    EXPECT_EQ(fill.items[0].text, "1");
    platform::ScriptedMessageBox box;
    std::vector<int32_t> columns;
    EXPECT_FALSE(CheckMatchColumnList("x", names, 2, columns, box));
    // Past 2000 columns the list ends with a hint, and typed columns beyond it are still accepted.
    fill = FillColumnCombo({}, false, 2500, names);
    EXPECT_EQ(fill.listed, 2000);
    EXPECT_EQ(fill.items.back().text, "... list too long, enter column number instead");
    EXPECT_EQ(fill.items.back().column, 0);
    EXPECT_TRUE(CheckMatchColumnList("2400", names, 2500, columns, box));
    EXPECT_EQ(columns, std::vector<int32_t>{2400});
}

}  // namespace
