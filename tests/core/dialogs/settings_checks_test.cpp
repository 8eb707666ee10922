// The Settings dialog's rule list model and the checks of the settings dialogs, without widgets.
#include <gtest/gtest.h>

#include <fstream>

#include "dialogs/grid_preview_layout.h"
#include "dialogs/rule_list_model.h"
#include "dialogs/settings_checks.h"
#include "engine/settings/app_settings.h"
#include "platform/message_box.h"
#include "tests/core/platform_temp_dir.h"

namespace {

// Each rule reads as checked flag, type, options, pattern with top and bottom counts, then
// delimiter. RowTexts bears this out: the disabled third rule (TXTQL={none}, "*.txt 2t,1b", "|")
// lists as "|", no qualifier, "top 2, bottom 1" and "*.txt". The first two rules differ only in
// the delimiter.
const std::vector<std::string> kThreeRules = {
    "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:<tab>",
    "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,",
    "0:Character delimited:TCDA1=N,TXTQL={none}:*.txt 2t,1b:|",
};

// With the default qualifier and a "," delimiter this equals the second stored rule: pattern "*",
// top and bottom counts zero.
RuleListModel::RuleFields Fields(const std::string& delimiter, const std::string& qualifier = "\"")
{
    return {"Character delimited", delimiter, "*", 0, qualifier, 0, 0};
}

class RuleList : public ::testing::Test {
protected:
    // Every test starts from the three rules, with nothing selected and nothing changed.
    void SetUp() override { model.Fill(kThreeRules); }
    // Lists the delimiters in row order, which is how the tests check moves, edits and deletes.
    std::vector<std::string> Delimiters() const
    {
        std::vector<std::string> out;
        out.reserve(model.Count());
        for (int i = 0; i < model.Count(); ++i) {
            out.push_back(model.At(i).rule.delimiter);
        }
        return out;
    }
    platform::ScriptedMessageBox boxes;
    // The model reports duplicates and asks its questions through this scripted box.
    RuleListModel model{boxes};
};

TEST_F(RuleList, FillShowsEachRuleWithItsBoxAndColumnTexts)
{
    ASSERT_EQ(model.Count(), 3);
    EXPECT_TRUE(model.At(0).checked);
    EXPECT_FALSE(model.At(2).checked);
    EXPECT_EQ(model.Selected(), -1);
    EXPECT_FALSE(model.RulesChanged());
    // A "*" pattern and zero top and bottom counts show as empty columns.
    EXPECT_EQ(RuleListModel::RowTexts(model.At(0).rule),
              (std::vector<std::string>{"Character delimited", "<tab>", "", "\"", "", ""}));
    EXPECT_EQ(RuleListModel::RowTexts(model.At(2).rule),
              (std::vector<std::string>{"Character delimited", "|", "", "", "top 2, bottom 1", "*.txt"}));
}

TEST_F(RuleList, AddingARuleEqualToAnEnabledOneSelectsItAndAddsNothing)
{
    model.Select(2);
    // Fields(",") matches the enabled second row. Add refuses with an information icon and moves
    // the selection from row 2 to that row, leaving the list unchanged.
    EXPECT_FALSE(model.Add(Fields(",")));
    EXPECT_EQ(boxes.LastText(), "Same rule found, rule not added.");
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_OK | platform::MB_ICONINFORMATION);
    EXPECT_EQ(model.Selected(), 1);
    EXPECT_EQ(model.Count(), 3);
    EXPECT_FALSE(model.RulesChanged());
}

TEST_F(RuleList, AddingARuleThatOnlyADisabledRowHoldsAppendsIt)
{
    // The stored row is disabled; a new rule is enabled, so the two rule strings differ.
    RuleListModel::RuleFields fields{"Character delimited", "|", "*.txt", 0, "{none}", 2, 1};
    // The new rule goes to the end, is selected, and its box is checked.
    EXPECT_TRUE(model.Add(fields));
    EXPECT_EQ(model.Count(), 4);
    EXPECT_EQ(model.Selected(), 3);
    EXPECT_TRUE(model.At(3).checked);
    EXPECT_TRUE(model.RulesChanged());
}

TEST_F(RuleList, EditChangesTheRowUnlessAnotherRowHoldsTheResult)
{
    model.Select(0);
    EXPECT_FALSE(model.EditSelected(Fields("<tab>")));  // equal to itself: nothing
    EXPECT_FALSE(model.RulesChanged());
    EXPECT_EQ(boxes.CallCount(), 0u);

    // Row 0 edited to "," would equal row 1, so the edit is refused, row 1 is selected, and the
    // order stays as it was.
    EXPECT_FALSE(model.EditSelected(Fields(",")));
    EXPECT_EQ(boxes.LastText(), "Same rule found, rule not modified.");
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_OK);  // no icon, unlike the refused Add
    EXPECT_EQ(model.Selected(), 1);
    EXPECT_EQ(Delimiters(), (std::vector<std::string>{"<tab>", ",", "|"}));

    model.Select(0);
    model.SetChecked(0, false);
    EXPECT_TRUE(model.EditSelected(Fields(";")));
    EXPECT_EQ(Delimiters(), (std::vector<std::string>{";", ",", "|"}));
    EXPECT_TRUE(model.At(0).rule.enabled);  // the stored flag is kept
    EXPECT_FALSE(model.At(0).checked);      // and so is the unsaved box
}

TEST_F(RuleList, DeleteAsksAndSelectsTheRowAtTheSamePlaceOrTheNewLast)
{
    model.Select(1);
    // The first answer is No, so the first delete is refused. Later calls queue no answer, and the
    // scripted box's default reply lets them go ahead.
    boxes.PushAnswer(platform::IDNO);
    EXPECT_FALSE(model.DeleteSelected());
    EXPECT_EQ(model.Count(), 3);
    EXPECT_EQ(boxes.LastText(), "Delete selected rule?");

    // Deleting row 1 of three keeps the selection at 1, now "|". Deleting that last row moves the
    // selection to the new last row, 0. An empty list selects -1 and refuses a further delete.
    EXPECT_TRUE(model.DeleteSelected());
    EXPECT_EQ(Delimiters(), (std::vector<std::string>{"<tab>", "|"}));
    EXPECT_EQ(model.Selected(), 1);
    EXPECT_TRUE(model.DeleteSelected());
    EXPECT_EQ(model.Selected(), 0);
    EXPECT_TRUE(model.DeleteSelected());
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.Selected(), -1);
    EXPECT_FALSE(model.DeleteSelected());
}

TEST_F(RuleList, MovesKeepTheRuleSelectedAndStopAtBothEnds)
{
    model.Select(0);
    // Row 0 cannot move up, and a refused move marks nothing changed.
    EXPECT_FALSE(model.MoveUp());
    EXPECT_FALSE(model.RulesChanged());
    // Two moves down carry "<tab>" to the bottom, and the selection follows it.
    EXPECT_TRUE(model.MoveDown());
    EXPECT_TRUE(model.MoveDown());
    EXPECT_EQ(Delimiters(), (std::vector<std::string>{",", "|", "<tab>"}));
    EXPECT_EQ(model.Selected(), 2);
    EXPECT_FALSE(model.MoveDown());
    EXPECT_TRUE(model.MoveUp());
    EXPECT_EQ(Delimiters(), (std::vector<std::string>{",", "<tab>", "|"}));
    EXPECT_EQ(model.Selected(), 1);
    EXPECT_TRUE(model.RulesChanged());
}

// The boxes are only a view. SetAllChecked marks the list changed, but the settings see it only
// through StoreInto, which rewrites each rule's leading flag and sets RulesEdited.
TEST_F(RuleList, EnableAndDisableAllReachTheRulesOnlyWhenStored)
{
    AppSettings settings;
    settings.VantrelRules = kThreeRules;
    model.SetAllChecked(true);
    EXPECT_TRUE(model.RulesChanged());  // the third box now differs from its rule
    model.StoreInto(settings);
    EXPECT_TRUE(settings.RulesEdited);
    // The third rule, stored disabled, is now written back with "1:".
    EXPECT_EQ(settings.VantrelRules[2], "1:Character delimited:TCDA1=N,TXTQL={none}:*.txt 2t,1b:|");

    model.SetAllChecked(false);
    model.StoreInto(settings);
    for (const std::string& rule : settings.VantrelRules) {
        EXPECT_EQ(rule.substr(0, 2), "0:") << rule;
    }
}

// StoreInto writes nothing while RulesChanged is false, so even a rule list that does not match
// the model is left alone.
TEST_F(RuleList, AnUntouchedListStoresNothing)
{
    AppSettings settings;
    settings.VantrelRules = {"kept as it is"};
    model.SetChecked(0, true);  // equal to its rule's flag: no change
    model.StoreInto(settings);
    EXPECT_EQ(settings.VantrelRules, std::vector<std::string>{"kept as it is"});
    EXPECT_FALSE(settings.RulesEdited);
}

TEST_F(RuleList, ResetAsksWithNoAsTheDefaultAndReplacesTheCopysRules)
{
    AppSettings copy;
    copy.VantrelRules = kThreeRules;
    boxes.PushAnswer(platform::IDNO);
    EXPECT_FALSE(model.Reset(copy));
    EXPECT_EQ(copy.VantrelRules, kThreeRules);
    // MB_DEFBUTTON2 makes No the default button of the warning.
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);

    // No answer is queued, so the scripted reply lets the reset go ahead. The copy gets the
    // default parsing rules and is marked edited, and the model is refilled from them.
    EXPECT_TRUE(model.Reset(copy));
    AppSettings defaults;
    defaults.SetDefaultParsingRules();
    EXPECT_EQ(copy.VantrelRules, defaults.VantrelRules);
    EXPECT_TRUE(copy.RulesEdited);
    EXPECT_EQ(model.Count(), static_cast<int>(defaults.VantrelRules.size()));
}

// Stored is the character's byte in a single-byte codec, read as a signed char. For example, é is
// 0xE9 = 233, stored as 233 - 256 = -23, and € is 0x80, stored as -128. Characters with no byte,
// undefined bytes, line breaks 10 and 13, and codes 30 and 31 are refused with one message; 1 and
// tab 9 pass.
TEST(NullReplacement, RefusesEmptyUnencodableAndRowBreakingCharacters)
{
    struct Case {
        char32_t character;
        bool accepted;
        int stored;
    };
    const Case cases[] = {
        {U'#', true, 35},
        {U'~', true, 126},
        {U'\u00e9', true, -23},   // é is 0xE9
        {U'\u20ac', true, -128},  // € is 0x80
        {U'\u00ff', true, -1},
        {U'\u4e2d', false, 0},  // no single byte
        {U'\u0081', false, 0},  // undefined in the codec
        {1, true, 1},
        {10, false, 0},
        {13, false, 0},
        {30, false, 0},
        {31, false, 0},
        {9, true, 9},
    };
    for (const Case& c : cases) {
        platform::ScriptedMessageBox boxes;
        int stored = 0;
        EXPECT_EQ(CheckNullReplacement(c.character, stored, boxes), c.accepted) << static_cast<int>(c.character);
        if (c.accepted) {
            EXPECT_EQ(stored, c.stored) << static_cast<int>(c.character);
            // NullReplacementCharacter turns the stored value back into the same character on
            // every accepted case.
            EXPECT_EQ(NullReplacementCharacter(stored), c.character);
            EXPECT_EQ(boxes.CallCount(), 0u);
        } else {
            EXPECT_EQ(boxes.CallCount(), 1u);
        }
    }
    platform::ScriptedMessageBox boxes;
    int stored = 0;
    // Character 0 is the empty field and has its own message.
    EXPECT_FALSE(CheckNullReplacement(0, stored, boxes));
    EXPECT_EQ(boxes.LastText(), "Please specify with which character to replace Nulls if found.");
}

// ParseIntInRange trims blanks and shows the range message at either end. A number too large to
// read also gets the range message, while empty text or text with trailing letters gets "Enter an
// integer.".
TEST(GridNumbers, RangeMessagesAtBothEnds)
{
    struct Case {
        const char* text;
        int low;
        int high;
        const char* message;  // null: accepted
    };
    const Case cases[] = {
        {"19", 20, 1000, "Enter an integer between 20 and 1000."},
        {"20", 20, 1000, nullptr},
        {"1000", 20, 1000, nullptr},
        {"1001", 20, 1000, "Enter an integer between 20 and 1000."},
        {"9", 10, 500, "Enter an integer between 10 and 500."},
        {"501", 10, 500, "Enter an integer between 10 and 500."},
        {" 64 ", 20, 1000, nullptr},
        {"99999999999999999999", 20, 1000, "Enter an integer between 20 and 1000."},
        {"", 1, 1000, "Enter an integer."},
        {"12px", 1, 1000, "Enter an integer."},
    };
    for (const Case& c : cases) {
        platform::ScriptedMessageBox boxes;
        int value = -1;
        EXPECT_EQ(ParseIntInRange(c.text, c.low, c.high, value, boxes), c.message == nullptr) << c.text;
        // An accepted value shows no message, so LastText is empty.
        EXPECT_EQ(boxes.LastText(), c.message != nullptr ? c.message : "") << c.text;
    }
}

// Direction 0 reads a settings file and 1 writes one. A name must be an absolute path with no "."
// or ".." parts, in a folder that exists. Reading also needs an existing file, and a folder counts
// as not found.
TEST(ImportExportPath, RefusesWhatIsNotAUsableFullPath)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    // Files for the read cases: one inside a folder whose name starts with a dot, one at the top.
    std::filesystem::create_directory(dir.File(".config"));
    std::ofstream(dir.File(".config/saved.ini")) << "[General]\n";
    std::ofstream(dir.File("present.ini")) << "[General]\n";
    struct Case {
        int direction;
        std::string name;
        std::string message;  // empty: accepted
    };
    const Case cases[] = {
        {0, "", "File name missing."},
        {1, "settings.ini", "Please specify a file name with full path."},
        {1, "sub/settings.ini", "Invalid file path."},
        {1, dir.Path() + "/./settings.ini", "Invalid file path."},
        {1, dir.Path() + "/x/../settings.ini", "Invalid file path."},
        {1, dir.File(".config/new.ini"), ""},  // a hidden folder is an ordinary path
        {0, dir.File(".config/saved.ini"), ""},
        {1, dir.File("missing/settings.ini"), "Invalid file path."},
        {0, dir.File("absent.ini"), "Unable to find settings file: " + dir.File("absent.ini")},
        {0, dir.File(".config"), "Unable to find settings file: " + dir.File(".config")},
        {0, dir.File("present.ini"), ""},
    };
    for (const Case& c : cases) {
        platform::ScriptedMessageBox boxes;
        std::string name = c.name;
        EXPECT_EQ(CheckImpExpFileName(c.direction, name, boxes), c.message.empty()) << c.name;
        EXPECT_EQ(boxes.LastText(), c.message) << c.name;
    }
}

TEST(ImportExportPath, ExportAsksBeforeReplacingAFile)
{
    testutil::ScopedTempDir dir;
    std::ofstream(dir.File("old.ini")) << "x";
    platform::ScriptedMessageBox boxes;
    std::string name = dir.File("old.ini");
    // No to the replace question refuses the export; Yes on the second try accepts the same name.
    boxes.PushAnswer(platform::IDNO);
    EXPECT_FALSE(CheckImpExpFileName(1, name, boxes));
    // The question names only the file, not its folder.
    EXPECT_EQ(boxes.LastText(), "old.ini already exists.\nDo you want to replace it?");
    boxes.PushAnswer(platform::IDYES);
    EXPECT_TRUE(CheckImpExpFileName(1, name, boxes));
}

// Finds the first item of a kind and colour with exactly this rectangle.
const PreviewItem* FindItem(const std::vector<PreviewItem>& items, PreviewItem::Kind kind, PreviewColor color,
                            const PreviewRect& rect)
{
    // Returns the first match in list order, or nullptr when none matches.
    for (const PreviewItem& item : items) {
        if (item.kind == kind && item.color == color && item.rect == rect) {
            return &item;
        }
    }
    return nullptr;
}

TEST(GridPreview, LaysTheSampleOutInsideTheFrame)
{
    // A control at (10, 20), 300 x 260; the inner area starts at (12, 22). Cells 64 x 18.
    const PreviewRect area{10, 20, 310, 280};
    // The frame takes 2 pixels on each side, so the area gives the inner fill checked below. The
    // header row spans 4 cells of 64, l to l + 256, and the row header 13 rows of 18, t to t +
    // 234.
    const std::vector<PreviewItem> items = LayoutGridPreview(area, 64, 18);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().kind, PreviewItem::Fill);
    EXPECT_EQ(items.front().rect, (PreviewRect{12, 22, 308, 278}));
    const int l = 12;
    const int t = 22;
    using K = PreviewItem::Kind;
    using C = PreviewColor;
    struct Case {
        K kind;
        C color;
        PreviewRect rect;
        const char* text;  // texts only
        C textColor;
        bool right;
    };
    // Texts sit 3 pixels in from a cell's left and 2 from its right: column 1 spans l + 64 to l +
    // 128, and its header text l + 67 to l + 126. Outlines reach one pixel past the cell, l + 128
    // to l + 193. The row numbers are right-aligned.
    const Case cases[] = {
        {K::Fill, C::GridHeaders, {l, t, l + 256, t + 18}, nullptr, C::CellText, false},
        {K::Fill, C::GridHeaders, {l, t, l + 64, t + 234}, nullptr, C::CellText, false},
        {K::Fill, C::CellTextBackground, {l + 64, t + 18, l + 256, t + 234}, nullptr, C::CellText, false},
        {K::Outline, C::GridLines, {l + 128, t + 36, l + 193, t + 55}, nullptr, C::CellText, false},
        {K::Text, C::GridHeaders, {l + 67, t + 1, l + 126, t + 18}, "1", C::CellText, false},
        {K::Text, C::GridHeaders, {l + 3, t + 19, l + 62, t + 36}, "1", C::CellText, true},
        {K::Text,
         C::CellTextBackground,
         {l + 67, t + 37, l + 126, t + 54},
         "Multiline\nMultiline",
         C::CellTextMultiline,
         false},
        {K::Fill, C::VirtualCells, {l + 130, t + 92, l + 191, t + 107}, nullptr, C::CellText, false},
        {K::Fill, C::EditedCellBackground, {l + 65, t + 163, l + 128, t + 180}, nullptr, C::CellText, false},
        {K::Text, C::EditedCellBackground, {l + 67, t + 163, l + 126, t + 180}, "Edited", C::CellText, false},
        {K::Text, C::CellTextBackground, {l + 195, t + 19, l + 254, t + 36}, "Nopqrst", C::CellText, false},
        {K::Outline, C::Bookmarks, {l + 128, t + 36, l + 193, t + 55}, nullptr, C::CellText, false},
        {K::Outline, C::Bookmarks, {l + 128, t + 126, l + 193, t + 145}, nullptr, C::CellText, false},
        {K::Outline, C::CellSelections, {l, t + 73, l + 256, t + 90}, nullptr, C::CellText, false},
    };
    for (const Case& c : cases) {
        const PreviewItem* item = FindItem(items, c.kind, c.color, c.rect);
        // ASSERT ends the test on a missing item, so item is never null where it is dereferenced
        // below.
        ASSERT_NE(item, nullptr) << c.rect.left << "," << c.rect.top;
        if (c.text != nullptr) {
            EXPECT_EQ(item->text, c.text);
            EXPECT_EQ(item->textColor, c.textColor);
            EXPECT_EQ(item->alignRight, c.right);
        }
    }
    // Virtual cells are (5,2), (5,3) and (6,3) only: no text is drawn there.
    for (const PreviewItem& item : items) {
        if (item.kind == K::Text) {
            // A text in the cell at l + 128, t + 90 would start at l + 131, t + 91, by the 3-pixel
            // left and 1-pixel top insets above.
            EXPECT_FALSE(item.rect.left == l + 131 && item.rect.top == t + 91) << item.text;
        }
    }
}

}  // namespace
