// The split dialog's checks: the live number of parts (quiet), its marks, automatic digits, and the
// checks on OK with their messages, focus and the request they fill.
#include <gtest/gtest.h>

#include "dialogs/file_split_checks.h"
#include "platform/message_box.h"

namespace {

// One live count: the fields as typed and the number ComputeSplitParts must return.
struct PartsCase {
    bool byColumns;
    std::string range;
    std::string size;
    std::string addFirst;
    int64_t parts;  // 0: the box stays empty
};

TEST(FileSplitChecks, LivePartsAreCountedQuietly)
{
    // Parts are the range's rows or columns, after its start is raised past the N copied ones,
    // divided by the size and rounded up: 1000/300 gives 4, 1..1000 with N=1 leaves 999 rows and
    // 999/333 gives 3, five columns in twos give 3.
    const std::vector<PartsCase> cases = {
        {false, "*", "300", "", 4},
        {false, "*", "1000", "", 1},
        {false, "*", "1001", "", 0},
        {false, "1..1000", "333", "1", 3},  // the range becomes 2..1000
        {false, "5..1000", "10", "10", 0},  // N reaches past the range's start
        {false, "*", "10", "1000", 0},      // N equal to the row count
        {false, "1..5", "1", "10", 0},      // the raised start would lie past the end
        {false, "1..5", "1", "5", 0},
        {false, "1..5", "1", "4", 1},
        {false, ",,", "10", "", 0},
        {false, "1..5,7", "1", "", 0},  // a single range only
        {false, "", "10", "", 0},
        {false, "*", "", "", 0},
        {false, "*", "x", "", 0},
        {false, "*", "99999999999999999999", "", 0},  // too long for 64 bits
        {false, "*", "10", "99999999999999999999", 0},
        {false, "10..1", "1", "", 0},      // reverse ranges refused
        {false, "990..1001", "1", "", 0},  // past the last row
        {true, "*", "2", "", 3},
        {true, "b..e", "2", "", 2},  // header names resolve
        {true, "*", "2", "1", 2},
        {true, "*", "1", "5", 0},
    };
    // Names a to e stand for columns 1 to 5, so b..e is the four columns 2..5.
    const ColumnNameMap names = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}};
    for (const PartsCase& c : cases) {
        platform::ScriptedMessageBox box;
        // 5 columns and 1000 rows, with a fresh box per case so any message would show.
        FileBaseChecks checks(&names, 5, 1000, box);
        SplitDialogFields fields;
        fields.byColumns = c.byColumns;
        fields.rangeText = c.range;
        fields.partSizeText = c.size;
        fields.addFirstText = c.addFirst;
        EXPECT_EQ(ComputeSplitParts(checks, fields), c.parts) << c.range << " / " << c.size << " / " << c.addFirst;
        EXPECT_EQ(box.LastText(), "") << c.range;  // never a message while typing
        // The count leaves the checks in quiet mode, a state the OK test starts from.
        EXPECT_TRUE(checks.quietMode);
    }
}

TEST(FileSplitChecks, MarksAndAutomaticDigits)
{
    // One mark from 1001 to 10000 parts, two at 10001, three at 100001; 1000 gets none.
    for (const auto& [parts, mark] : std::vector<std::pair<int64_t, std::string>>{
             {1000, ""}, {1001, "!"}, {10000, "!"}, {10001, "!!"}, {100001, "!!!"}}) {
        EXPECT_EQ(SplitPartsMark(parts), mark) << parts;
    }
    struct DigitsCase {
        int64_t parts;
        std::string start;
        int32_t digits;
    };
    // Digits are those of the last part number, start plus parts minus one: 1+249 gives 250 and 3,
    // 0+99 gives 99 and 2, 995+9 gives 1004 and 4; no parts or an unreadable start give 1, and the
    // largest 32-bit start gives 10.
    for (const DigitsCase& c : std::vector<DigitsCase>{{250, "1", 3},
                                                       {100, "0", 2},
                                                       {10, "995", 4},
                                                       {0, "5", 1},
                                                       {3, "x", 1},
                                                       {2, "2000000000", 10},
                                                       {2, "2147483647", 10}}) {
        EXPECT_EQ(SplitAutoDigits(c.parts, c.start), c.digits) << c.parts << " " << c.start;
    }
}

// focus is the control the refusal must name, 0 when accepted.
struct AcceptCase {
    SplitDialogFields fields;
    std::string message;  // "" when accepted
    int focus = 0;
};

// Defaults give a valid name and the one folder the tests' folder check accepts, so each case
// changes only what it tests.
SplitDialogFields Fields(std::string range, std::string size, std::string addFirst = "",
                         std::string name = "part%PN.csv", std::string folder = "/out")
{
    SplitDialogFields f;
    f.rangeText = std::move(range);
    f.partSizeText = std::move(size);
    f.addFirstText = std::move(addFirst);
    f.partName = std::move(name);
    f.folder = std::move(folder);
    return f;
}

TEST(FileSplitChecks, OkRefusesInOrderWithTheFocusNamed)
{
    const std::string badName = "A file name cannot contain any of the following characters:\n\\ / : * ? \" < > |";
    // Each case breaks one field: an empty or multi-range range, an N that reaches the start,
    // equals the rows or overflows, a size outside 1..1000, a blank or unknown folder, a blank
    // name, a lower-case %pn, or a forbidden character.
    std::vector<AcceptCase> cases = {
        {Fields("", "10"), kSplitMsgNoRange, kSplitRangeEdit},
        {Fields(" , , ", "10"), kSplitMsgNoRange, kSplitRangeEdit},
        {Fields("1..5,7..9", "10"), "Please specify a single range.", kSplitRangeEdit},
        {Fields("5..1000", "10", "10"), kSplitMsgAddFirst, kSplitAddFirstEdit},
        {Fields("*", "10", "1000"), kSplitMsgAddFirst, kSplitAddFirstEdit},
        {Fields("1..5", "1", "10"), kSplitMsgAddFirst, kSplitAddFirstEdit},
        {Fields("*", "1", "99999999999999999999"), kSplitMsgAddFirst, kSplitAddFirstEdit},
        {Fields("*", "1001"),
         "Given the other settings, invalid value entered under:\nSize of each file part\n\n"
         "Please enter a value from 1 to 1000.",
         kSplitPartSizeEdit},
        {Fields("*", "0"),
         "Given the other settings, invalid value entered under:\nSize of each file part\n\n"
         "Please enter a value from 1 to 1000.",
         kSplitPartSizeEdit},
        {Fields("*", "99999999999999999999"),
         "Given the other settings, invalid value entered under:\nSize of each "
         "file part\n\nPlease enter a value from 1 to 1000.",
         kSplitPartSizeEdit},
        {Fields("*", "10", "", "p%PN", " "), kSplitMsgNoFolder, kSplitPartsFolderCombo},
        {Fields("*", "10", "", "p%PN", "/missing"), kSplitMsgBadFolder, kSplitPartsFolderCombo},
        {Fields("*", "10", "", "  "), kSplitMsgNoName, kSplitPartNameEdit},
        {Fields("*", "10", "", "part%pn.csv"),
         "Please specify file part name with \"%PN\" as a placeholder for the "
         "file part number.",
         kSplitPartNameEdit},
        {Fields("*", "10", "", "a/%PN.csv"), badName, kSplitPartNameEdit},
        {Fields("*", "10", "", "a%PN?.csv"), badName, kSplitPartNameEdit},
        {Fields("*", "10", "", "a%PN|.csv"), badName, kSplitPartNameEdit},
        {Fields("*", "10"), "", 0},
    };
    // Digits and start are set here because Fields leaves them untouched.
    AcceptCase digits{Fields("*", "10"), "Enter an integer between 1 and 10.", kSplitDigitsEdit};
    digits.fields.digitsText = "11";
    cases.push_back(digits);
    AcceptCase start{Fields("*", "10"), "Enter an integer.", kSplitStartEdit};
    start.fields.startText = "";
    cases.push_back(start);
    for (const AcceptCase& c : cases) {
        platform::ScriptedMessageBox box;
        FileBaseChecks checks(nullptr, 5, 1000, box);
        checks.quietMode = true;  // as the live count leaves it
        FileSplitInfo info;
        int focus = 0;
        const bool ok = AcceptSplitDialog(checks, c.fields, info, focus,
                                          [](const std::string& folder) { return folder == "/out"; });
        EXPECT_EQ(ok, c.message.empty()) << c.message;
        // Exactly the expected message, or none when accepted; focus names the field to fix.
        EXPECT_EQ(box.LastText(), c.message);
        EXPECT_EQ(focus, c.focus) << c.message;
    }
}

TEST(FileSplitChecks, AcceptedDialogFillsTheRequest)
{
    platform::ScriptedMessageBox box;
    FileBaseChecks checks(nullptr, 5, 1000, box);
    const auto isFolder = [](const std::string&) { return true; };
    FileSplitInfo info;
    info.sourcePath = "/in/data.csv";
    int focus = 0;
    // Name and folder are trimmed and joined with one slash; N=1 on 1..1000 moves the range start
    // to 2, and repeatFirst and repeatCount are both 1.
    SplitDialogFields fields = Fields("1..1000", "333", "1", " part%PN.csv ", "/out/");
    fields.startText = "0";
    fields.digitsText = "3";
    ASSERT_TRUE(AcceptSplitDialog(checks, fields, info, focus, isFolder));
    EXPECT_EQ(info.sourcePath, "/in/data.csv");
    EXPECT_EQ(info.direction, kSplitByRows);
    EXPECT_EQ(info.range.first, 2);
    EXPECT_EQ(info.range.last, 1000);
    EXPECT_EQ(info.repeatFirst, 1);
    EXPECT_EQ(info.repeatCount, 1);
    EXPECT_EQ(info.partSize, 333);
    EXPECT_EQ(info.partPathTemplate, "/out/part%PN.csv");
    EXPECT_EQ(info.startNumber, 0);
    EXPECT_EQ(info.digits, 3);
    EXPECT_FALSE(info.writePartContext);

    // After a refused N, an emptied N leaves no copied block; by columns the folder gains its slash.
    fields = Fields("5..1000", "10", "10");
    // Refused because N=10 reaches the range start 5, which leaves info as the first call filled
    // it.
    EXPECT_FALSE(AcceptSplitDialog(checks, fields, info, focus, isFolder));
    // With N emptied and columns 2..5 in twos, the call is accepted and sets repeatFirst and
    // repeatCount to 0, though info still held 1 from the first call.
    fields.addFirstText = "";
    fields.rangeText = "2..5";
    fields.partSizeText = "2";
    fields.byColumns = true;
    ASSERT_TRUE(AcceptSplitDialog(checks, fields, info, focus, isFolder));
    EXPECT_EQ(info.direction, kSplitByColumns);
    EXPECT_EQ(info.repeatFirst, 0);
    EXPECT_EQ(info.repeatCount, 0);
    EXPECT_EQ(info.partPathTemplate, "/out/part%PN.csv");
}

}  // namespace
