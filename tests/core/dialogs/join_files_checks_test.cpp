// The Join Files dialog's checks: number fields, files located by a numbered mask, duplicates, the file
// count of a horizontal join and an output that is one of the inputs.
#include <unistd.h>

#include <gtest/gtest.h>

#include "dialogs/join_files_checks.h"
#include "tests/core/platform_temp_dir.h"

namespace {

// Only plain decimal digits are taken, and the value must fit int32_t: 2147483647 passes and
// 2147483648 fails. An empty field is accepted as 0 and leading zeros are allowed. Signs, blanks
// and exponents are refused.
TEST(JoinFilesChecks, NumberFieldsTakeDigitsThatFit)
{
    struct Case {
        const char* text;
        bool accepted;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"", true, 0},
        {"7", true, 7},
        {"0010", true, 10},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"1 ", false, 0},
        {"1e3", false, 0},
    };
    for (const Case& c : cases) {
        // value is compared only when the text is accepted.
        int32_t value = 0;
        EXPECT_EQ(ParseJoinNumber(c.text, value), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Each %PN in the mask becomes the number padded with zeros to the given digits, so 1 to 3 with 2
// digits gives part01 to part03. A number longer than the digits is kept whole: 10 with 1 digit
// gives 10-10.txt. A trailing slash on the folder gives the same paths.
TEST(JoinFilesChecks, LocatedFilesFollowTheMask)
{
    testutil::ScopedTempDir dir;
    std::vector<std::string> paths;
    JoinFilesRefusal refusal;
    ASSERT_TRUE(LocateJoinFiles(dir.Path(), "part%PN.csv", 1, 3, 2, paths, refusal)) << refusal.message;
    EXPECT_EQ(paths,
              (std::vector<std::string>{dir.File("part01.csv"), dir.File("part02.csv"), dir.File("part03.csv")}));
    ASSERT_TRUE(LocateJoinFiles(dir.Path() + "/", "%PN-%PN.txt", 9, 10, 1, paths, refusal));
    EXPECT_EQ(paths, (std::vector<std::string>{dir.File("9-9.txt"), dir.File("10-10.txt")}));

    struct Refused {
        std::string folder;
        std::string mask;
        int32_t start, end, digits;
        JoinFilesField field;
    };
    // Each refusal names the field to change: an empty or missing folder, a mask without %PN, a
    // start after the end, or 11 digits.
    const std::vector<Refused> refused = {
        {"", "p%PN", 1, 2, 1, JoinFilesField::kFolder},
        {dir.File("missing"), "p%PN", 1, 2, 1, JoinFilesField::kFolder},
        {dir.Path(), "part.csv", 1, 2, 1, JoinFilesField::kMask},
        {dir.Path(), "p%PN", 5, 4, 1, JoinFilesField::kStart},
        {dir.Path(), "p%PN", 1, 2, 11, JoinFilesField::kDigits},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(LocateJoinFiles(r.folder, r.mask, r.start, r.end, r.digits, paths, refusal)) << r.mask;
        EXPECT_EQ(refusal.field, r.field) << r.mask;
    }
}

// A horizontal join takes at most 100 files, while a vertical one accepts 101. A single file is
// refused on the files field.
TEST(JoinFilesChecks, OkRefusesTooFewTooManyAndAnInputAsOutput)
{
    testutil::ScopedTempDir dir;
    std::vector<std::string> hundred;
    hundred.reserve(101);
    for (int i = 0; i < 101; ++i) {
        hundred.push_back(dir.File("f" + std::to_string(i)));
    }
    JoinFilesRefusal refusal;
    EXPECT_FALSE(CheckJoinFiles(hundred, true, dir.File("out"), refusal));
    EXPECT_EQ(refusal.message, "When joining files horizontally, please specify no more than 100 files at a time.");
    EXPECT_TRUE(CheckJoinFiles(hundred, false, dir.File("out"), refusal));
    hundred.pop_back();
    EXPECT_TRUE(CheckJoinFiles(hundred, true, dir.File("out"), refusal));
    EXPECT_FALSE(CheckJoinFiles({dir.File("a")}, false, dir.File("out"), refusal));
    EXPECT_EQ(refusal.field, JoinFilesField::kFiles);
    // The output is matched against an input after its path is normalised, so dir/./b counts as b.
    EXPECT_FALSE(CheckJoinFiles({dir.File("a"), dir.File("b")}, false, dir.Path() + "/./b", refusal));
    EXPECT_EQ(refusal.field, JoinFilesField::kOutput);

    // The count is of repeats: the second and third "a" make 2, and "B" differs from "b".
    EXPECT_EQ(CountDuplicatePaths({"a", "b", "a", "a", "B"}), 2u);
    // "-joined" goes before the extension, and an empty path gives an empty suggestion.
    EXPECT_EQ(SuggestedJoinOutput("/data/part1.csv"), "/data/part1-joined.csv");
    EXPECT_EQ(SuggestedJoinOutput(""), "");
}

}  // namespace
