// The parsing-rule dialog without widgets: filling by mode, what each mode opens with, which controls a
// kind shows in each mode, the separator boxes, width lists and the checks of OK.
#include <gtest/gtest.h>

#include "dialogs/parsing_rule_checks.h"
#include "platform/message_box.h"

namespace {

// The tests read from it the mask "*.csv", consecutive 1, a double-quote qualifier, and 2 rows to
// skip at the top and 1 at the bottom.
const CParsingRule kSemicolonRule(true, "Character delimited", ";", "*.csv", 1, "\"", 2, 1);

// Kind, separator and both qualifiers are copied in every mode, while consecutive, skips and mask
// depend on the mode. New and Edit take all of them, Set Delimiter all but the mask, and Join
// Files only consecutive. Split, Join Columns, Convert and Save As take none.
TEST(ParsingRuleFields, SetRuleCopiesFieldsByMode)
{
    struct Case {
        int mode;
        int consecutive;
        int skipTop;
        int skipBottom;
        const char* mask;
    };
    const Case cases[] = {
        {kRuleDlgNewRule, 1, 2, 1, "*.csv"}, {kRuleDlgEditRule, 1, 2, 1, "*.csv"}, {kRuleDlgSplitColumn, 0, 0, 0, ""},
        {kRuleDlgJoinColumns, 0, 0, 0, ""},  {kRuleDlgSetDelimiter, 1, 2, 1, ""},  {kRuleDlgJoinFiles, 1, 0, 0, ""},
        {kRuleDlgConvert, 0, 0, 0, ""},      {kRuleDlgSaveAs, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ParsingRuleFields fields;
        fields.mode = c.mode;
        // An empty source qualifier lets sourceQualifier follow the rule's own qualifier.
        SetRuleFields(fields, kSemicolonRule, "");
        EXPECT_EQ(fields.kindName, "Character delimited");
        EXPECT_EQ(fields.separator, ";");
        EXPECT_EQ(fields.qualifier, "\"");
        EXPECT_EQ(fields.sourceQualifier, "\"");
        EXPECT_EQ(fields.consecutive, c.consecutive);
        EXPECT_EQ(fields.skipTop, c.skipTop);
        EXPECT_EQ(fields.skipBottom, c.skipBottom);
        EXPECT_EQ(fields.fileMask, c.mask);
    }
}

TEST(ParsingRuleFields, SetRuleEdgeCases)
{
    // A not-split rule sets only the kind name.
    for (const int mode : {kRuleDlgJoinFiles, kRuleDlgSetDelimiter, kRuleDlgNewRule}) {
        ParsingRuleFields fields;
        fields.mode = mode;
        fields.separator = "kept";
        // The given "'" is not used here: sourceQualifier becomes {none}, and the separator keeps
        // its old text.
        SetRuleFields(fields, CParsingRule(""), "'");
        // Join Files names the kind "Not delimited", and the other modes use the longer name.
        EXPECT_EQ(fields.kindName, mode == kRuleDlgJoinFiles ? "Not delimited" : "Not delimited (show file as is)");
        EXPECT_EQ(fields.separator, "kept");
        EXPECT_EQ(fields.sourceQualifier, "{none}");
    }
    // A given source qualifier wins; a mask "*" shows empty in the rule list modes.
    ParsingRuleFields fields;
    // Edit Rule blanks a mask of "*". The given quote replaces the rule's {none} as source
    // qualifier, while the qualifier stays {none}.
    fields.mode = kRuleDlgEditRule;
    SetRuleFields(fields, CParsingRule(true, "Text delimited", "||", "*", 0, "{none}", 0, 0), "'");
    EXPECT_EQ(fields.sourceQualifier, "'");
    EXPECT_EQ(fields.qualifier, "{none}");
    EXPECT_EQ(fields.fileMask, "");
}

// RuleDlgOpeningFor gives the caption, the kind list and what to select. SelectListEntry turns a
// name into its index, or -1 when the name is not listed. An empty kind selects the first entry.
// New Rule, Split and Join Columns open on {none} (index 2) even with a double quote in the
// fields, while Set Delimiter and Save As keep the quote (index 0). Only Edit disables the kind
// list.
TEST(ParsingRuleOpening, EachModeOffersItsKindsAndSelection)
{
    const std::vector<std::string> three = {"Character delimited", "Text delimited", "Fixed column widths"};
    struct Case {
        int mode;
        const char* kindName;
        const char* qualifier;
        const char* caption;
        std::vector<std::string> kinds;
        bool enabled;
        int kindIndex;
        int qualifierIndex;  // in the list "\"", "'", "{none}"
    };
    const Case cases[] = {
        {kRuleDlgNewRule, "Text delimited", "\"", "New Delimitation Rule", three, true, 0, 2},
        {kRuleDlgEditRule, "Fixed column widths", "'", "Edit Delimitation Rule", three, false, 2, 1},
        {kRuleDlgSplitColumn,
         "",
         "\"",
         "Split Column",
         {"some character", "some text", "some fixed widths"},
         true,
         0,
         2},
        {kRuleDlgJoinColumns, "", "\"", "Join Columns", {"some character", "some text"}, true, 0, 2},
        {kRuleDlgSetDelimiter,
         "",
         "\"",
         "Set Delimiter",
         {"Character delimited", "Text delimited", "Fixed column widths", "Auto assign",
          "Not delimited (show file as is)"},
         true,
         0,
         0},
        {kRuleDlgSetDelimiter,
         "Not delimited (show file as is)",
         "{none}",
         "Set Delimiter",
         {"Character delimited", "Text delimited", "Fixed column widths", "Auto assign",
          "Not delimited (show file as is)"},
         true,
         4,
         2},
        {kRuleDlgJoinFiles,
         "Not delimited",
         "",
         "Set Delimitation Rule",
         {"Character delimited", "Text delimited", "Fixed column widths", "Not delimited"},
         true,
         3,
         2},
        // A not-split rule names no entry of the convert dialog's list: nothing is selected.
        {kRuleDlgConvert, "Not delimited (show file as is)", "'", "Set Delimitation Rule", three, true, -1, 1},
        {kRuleDlgSaveAs, "Text delimited", "\"", "Save As Delimitation Rule", {"Text delimited"}, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ParsingRuleFields fields;
        fields.mode = c.mode;
        fields.kindName = c.kindName;
        fields.qualifier = c.qualifier;
        const RuleDlgOpening opening = RuleDlgOpeningFor(fields);
        EXPECT_EQ(opening.caption, c.caption);
        EXPECT_EQ(opening.kinds, c.kinds);
        EXPECT_EQ(opening.kindListEnabled, c.enabled);
        EXPECT_EQ(SelectListEntry(opening.kinds, opening.kindToSelect), c.kindIndex);
        EXPECT_EQ(SelectListEntry(opening.qualifiers, opening.qualifierToSelect), c.qualifierIndex);
    }
}

// Convert offers only the source's own quote together with {none}. A source without a qualifier
// gets all three.
TEST(ParsingRuleOpening, ConvertDropsTheOtherQuoteOfItsSource)
{
    ParsingRuleFields fields;
    fields.mode = kRuleDlgConvert;
    fields.sourceQualifier = "\"";
    EXPECT_EQ(RuleDlgOpeningFor(fields).qualifiers, (std::vector<std::string>{"\"", "{none}"}));
    fields.sourceQualifier = "'";
    EXPECT_EQ(RuleDlgOpeningFor(fields).qualifiers, (std::vector<std::string>{"'", "{none}"}));
    fields.sourceQualifier = "{none}";
    EXPECT_EQ(RuleDlgOpeningFor(fields).qualifiers.size(), 3u);
}

// Modes x kinds: which groups of controls show.
TEST(ParsingRuleLayout, ModesByKinds)
{
    // Each bool says whether a group of controls shows for the mode and kind: separator check
    // boxes, separator edit, width hint, consecutive, qualifier, rows to skip and file mask.
    struct Case {
        int mode;
        const char* entry;
        const char* delimiterLabel;
        bool boxes, edit, widths, consecutive, qualifier, rows, mask;
        const char* typeLabel;
    };
    // Character kinds use the boxes and text and width kinds use the edit; widths add the hint but
    // drop consecutive and qualifier. Only New and Edit show the mask, and rows to skip show in
    // New, Edit and Set Delimiter. Convert and Save As show only the separator, and Auto assign
    // and the not-delimited kinds show nothing. Split and Join Columns relabel to "Which:" with
    // their own type label.
    const Case cases[] = {
        {kRuleDlgNewRule, "Character delimited", "Delimiter:", true, false, false, true, true, true, true, "&Type:"},
        {kRuleDlgEditRule, "Text delimited", "Delimiting text:", false, true, false, true, true, true, true, "&Type:"},
        {kRuleDlgNewRule, "Fixed column widths", "Widths:", false, true, true, false, false, true, true, "&Type:"},
        {kRuleDlgSetDelimiter, "Character delimited", "Delimiter:", true, false, false, true, true, true, false,
         "&Type:"},
        {kRuleDlgSetDelimiter, "Fixed column widths", "Widths:", false, true, true, false, false, true, false,
         "&Type:"},
        {kRuleDlgSetDelimiter, "Auto assign", "", false, false, false, false, false, false, false, "&Type:"},
        {kRuleDlgSetDelimiter, "Not delimited (show file as is)", "", false, false, false, false, false, false, false,
         "&Type:"},
        {kRuleDlgJoinFiles, "Text delimited", "Delimiting text:", false, true, false, true, true, false, false,
         "&Type:"},
        {kRuleDlgJoinFiles, "Not delimited", "", false, false, false, false, false, false, false, "&Type:"},
        {kRuleDlgConvert, "Character delimited", "Delimiter:", true, false, false, false, false, false, false,
         "&Type:"},
        {kRuleDlgSaveAs, "Text delimited", "Delimiting text:", false, true, false, false, false, false, false,
         "&Type:"},
        {kRuleDlgSplitColumn, "some character", "Which:", true, false, false, false, false, false, false, "Split on:"},
        {kRuleDlgSplitColumn, "some fixed widths", "Which:", false, true, true, false, false, false, false,
         "Split on:"},
        {kRuleDlgJoinColumns, "some text", "Which:", false, true, false, false, false, false, false, "Join with:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.entry);
        const RuleKindLayout layout = RuleKindLayoutFor(c.mode, c.entry);
        // known false marks an entry the mode does not list, as the empty entry of Convert shows.
        ASSERT_TRUE(layout.known);
        EXPECT_EQ(layout.delimiterLabel, c.delimiterLabel);
        EXPECT_EQ(layout.separatorBoxes, c.boxes);
        EXPECT_EQ(layout.separatorEdit, c.edit);
        EXPECT_EQ(layout.widthHint, c.widths);
        EXPECT_EQ(layout.consecutive, c.consecutive);
        EXPECT_EQ(layout.qualifier, c.qualifier);
        EXPECT_EQ(layout.rowsToSkip, c.rows);
        EXPECT_EQ(layout.fileMask, c.mask);
        EXPECT_EQ(layout.typeLabel, c.typeLabel);
    }
    EXPECT_EQ(RuleKindLayoutFor(kRuleDlgSetDelimiter, "Not delimited (show file as is)").description,
              "(Do not attempt to parse the file into columns, show it as is)");
    EXPECT_EQ(RuleKindLayoutFor(kRuleDlgSplitColumn, "some fixed widths").widthHintText,
              "(Use commas as separators, example: 10,50)");
    EXPECT_FALSE(RuleKindLayoutFor(kRuleDlgConvert, "").known);
}

// The count of widths is returned, 0 for an empty text. Blanks, tabs and line ends around a width
// are trimmed, and leading zeros are allowed. Zero, signs, hex, exponents, decimals, empty items
// and a trailing comma are refused, and so are 4294967296 and the pair 2147483647,1.
TEST(ParsingRuleWidths, ValidListsAreDecimalWidthsOfAtLeastOne)
{
    struct Case {
        const char* text;
        std::optional<int> count;
    };
    const Case cases[] = {
        {"", 0},
        {"10,20", 2},
        {" 10 ,\t5\r\n", 2},
        {"007", 1},
        {"-5", std::nullopt},
        {"0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
        {"+5", std::nullopt},
        {"10,,20", std::nullopt},
        {"10,", std::nullopt},
        {"4294967296", std::nullopt},
        {"2147483647,1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidWidthList(c.text), c.count);
    }
    // The count comes from the same check and is written with two blanks after the colon; an
    // invalid list gives no text.
    EXPECT_EQ(TotalColumnsText("10, 50, 5"), std::optional<std::string>("Total columns specified:  3"));
    EXPECT_EQ(TotalColumnsText("10,x"), std::nullopt);
}

// The <tab> token sets its box only for a character-delimited rule, and any other single character
// goes into Other. In "<tab>,<space>" the comma sets the comma box too, and rebuilding gives the
// same text back.
TEST(ParsingRuleBoxes, LoadClickAndRebuild)
{
    const SeparatorBoxes tab = SeparatorBoxesFor("Character delimited", "<tab>");
    EXPECT_TRUE(tab.tab);
    EXPECT_FALSE(tab.comma || tab.space || tab.other);
    EXPECT_EQ(tab.otherChar, "");
    const SeparatorBoxes semicolon = SeparatorBoxesFor("Character delimited", ";");
    EXPECT_TRUE(semicolon.other);
    EXPECT_EQ(semicolon.otherChar, ";");
    EXPECT_FALSE(SeparatorBoxesFor("Text delimited", "<tab>").tab);
    const SeparatorBoxes several = SeparatorBoxesFor("Character delimited", "<tab>,<space>");
    EXPECT_TRUE(several.tab && several.comma && several.space && !several.other);
    EXPECT_EQ(SeparatorFromBoxes(several), "<tab>,<space>");

    // Clicking leaves at most one box set.
    SeparatorBoxes boxes = several;
    boxes.other = true;
    boxes.otherChar = ";";
    // Clicking Other clears the other three boxes, and its character stays.
    EXPECT_TRUE(ClickSeparatorBox(boxes, kRuleCtlOther));
    EXPECT_TRUE(boxes.other && !boxes.tab && !boxes.comma && !boxes.space);
    EXPECT_EQ(SeparatorFromBoxes(boxes), ";");
    boxes.comma = true;
    // Clicking comma clears Other and its character. In these three clicks the return is true only
    // when Other ends checked.
    EXPECT_FALSE(ClickSeparatorBox(boxes, kRuleCtlComma));
    EXPECT_TRUE(boxes.comma && !boxes.other);
    EXPECT_EQ(boxes.otherChar, "");
    boxes.other = false;
    // With no box checked the separator is empty.
    EXPECT_FALSE(ClickSeparatorBox(boxes, kRuleCtlOther));
    EXPECT_EQ(SeparatorFromBoxes(boxes), "");
}

// The saving exchange and OK together, as the form runs them: the message, or the result fields.
TEST(ParsingRuleOk, MessagesAndResults)
{
    // When message is empty the case is accepted, and the result fields are compared instead.
    struct Case {
        const char* name;
        int mode;
        const char* kind;
        const char* separator;  // the edit's text
        SeparatorBoxes boxes;
        const char* qualifier;
        const char* mask;
        const char* message;  // empty: accepted
        int focus;
        const char* resultKind;
        const char* resultSeparator;
        const char* resultMask;
    };
    // The boxes list tab, comma, a third box, Other, then Other's character, as the tab and comma
    // values show.
    const SeparatorBoxes none;
    const SeparatorBoxes comma{false, true, false, false, ""};
    const SeparatorBoxes otherBlank{false, false, false, true, " "};
    const SeparatorBoxes otherComma{false, false, false, true, ","};
    // A checked box wins over the edit's text, so "ignored" yields ",". Masks and texts are
    // trimmed, a blank mask becomes "*", and widths lose their blanks. Split Column needs exactly
    // two widths. A quote in the text is refused only while it is the qualifier. Other holding a
    // blank or a comma is refused in favour of the boxes. The "some ..." kinds are saved under the
    // rule kind names.
    const Case cases[] = {
        {"new rule without a separator", kRuleDlgNewRule, "Character delimited", "", none, "{none}", "",
         "Delimiter not specified.", kRuleCtlComma, "", "", ""},
        {"split without a character", kRuleDlgSplitColumn, "some character", "", none, "{none}", "",
         "Character not specified.", kRuleCtlComma, "", "", ""},
        {"join may join directly", kRuleDlgJoinColumns, "some character", "", none, "{none}", "", "", 0,
         "Character delimited", "", "*"},
        {"other blank", kRuleDlgSetDelimiter, "Character delimited", "", otherBlank, "{none}", "",
         "Please use checkboxes for delimiters such as comma and space, not \"Other\"", kRuleCtlOtherChar, "", "", ""},
        {"other comma", kRuleDlgNewRule, "Character delimited", "", otherComma, "{none}", "",
         "Please use checkboxes for delimiters such as comma and space, not \"Other\"", kRuleCtlOtherChar, "", "", ""},
        {"comma box", kRuleDlgNewRule, "Character delimited", "ignored", comma, "\"", "  *.csv ", "", 0,
         "Character delimited", ",", "*.csv"},
        {"text of blanks", kRuleDlgSetDelimiter, "Text delimited", "   ", none, "{none}", "",
         "Delimiting text not specified.", kRuleCtlSeparatorText, "", "", ""},
        {"split text of blanks", kRuleDlgSplitColumn, "some text", " ", none, "{none}", "", "Text not specified.",
         kRuleCtlSeparatorText, "", "", ""},
        {"text trimmed", kRuleDlgJoinFiles, "Text delimited", " || ", none, "{none}", "", "", 0, "Text delimited", "||",
         "*"},
        {"widths missing", kRuleDlgNewRule, "Fixed column widths", " ", none, "{none}", "",
         "Fixed column widths not specified.", kRuleCtlSeparatorText, "", "", ""},
        {"widths compacted", kRuleDlgSplitColumn, "some fixed widths", "10, 20", none, "{none}", "", "", 0,
         "Fixed column widths", "10,20", "*"},
        {"split one width", kRuleDlgSplitColumn, "some fixed widths", "10", none, "{none}", "",
         "Split column splits the selected column into two columns, therefore please enter two column widths.",
         kRuleCtlSeparatorText, "", "", ""},
        {"split three widths", kRuleDlgSplitColumn, "some fixed widths", "1,2,3", none, "{none}", "",
         "Split column splits the selected column into two columns, therefore please enter two column widths.",
         kRuleCtlSeparatorText, "", "", ""},
        {"width with a point", kRuleDlgSplitColumn, "some fixed widths", "10.5,2", none, "{none}", "",
         "Invalid list of fixed column widths specified.", kRuleCtlSeparatorText, "", "", ""},
        {"negative width", kRuleDlgNewRule, "Fixed column widths", "-5,10", none, "{none}", "",
         "Invalid list of fixed column widths specified.", kRuleCtlSeparatorText, "", "", ""},
        {"hex width", kRuleDlgSetDelimiter, "Fixed column widths", "0x10", none, "{none}", "",
         "Invalid list of fixed column widths specified.", kRuleCtlSeparatorText, "", "", ""},
        {"qualifier in the text", kRuleDlgNewRule, "Text delimited", "a\"b", none, "\"", "",
         "Text qualifier found within the delimitation rule.", kRuleCtlQualifier, "", "", ""},
        {"qualifier none with a quote", kRuleDlgNewRule, "Text delimited", "a\"b", none, "{none}", "", "", 0,
         "Text delimited", "a\"b", "*"},
        {"mask of blanks", kRuleDlgNewRule, "Character delimited", "", comma, "{none}", "   ", "", 0,
         "Character delimited", ",", "*"},
        {"mask with a colon", kRuleDlgNewRule, "Character delimited", "", comma, "{none}", "c:*.csv",
         "The file mask cannot contain a colon (:) or blanks.", kRuleCtlFileMask, "", "", ""},
        {"mask with a blank", kRuleDlgEditRule, "Character delimited", "", comma, "{none}", "my file*.csv",
         "The file mask cannot contain a colon (:) or blanks.", kRuleCtlFileMask, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedMessageBox boxes;
        ParsingRuleFields fields;
        fields.mode = c.mode;
        fields.kindName = c.kind;
        fields.separator = c.separator;
        fields.boxes = c.boxes;
        fields.qualifier = c.qualifier;
        fields.fileMask = c.mask;
        int focus = 0;
        // The && runs CheckRuleFields only after SaveRuleFields succeeds, and focus stays 0 when
        // both accept.
        const bool ok = SaveRuleFields(fields, boxes, focus) && CheckRuleFields(fields, boxes, focus);
        EXPECT_EQ(boxes.LastText(), c.message);
        // ok is true exactly when no message was shown.
        EXPECT_EQ(ok, std::string(c.message).empty());
        EXPECT_EQ(focus, c.focus);
        if (ok) {
            EXPECT_EQ(fields.kindName, c.resultKind);
            EXPECT_EQ(fields.separator, c.resultSeparator);
            EXPECT_EQ(fields.fileMask, c.resultMask);
        }
    }
}

// An accepted new rule goes through the settings' string form and reads back the same.
TEST(ParsingRuleOk, AcceptedRuleSurvivesTheRuleStringForm)
{
    platform::ScriptedMessageBox boxes;
    ParsingRuleFields fields;
    fields.mode = kRuleDlgNewRule;
    fields.kindName = "Fixed column widths";
    fields.separator = " 3 , 4 ";
    fields.fileMask = "*.dat";
    fields.skipTop = 2;
    int focus = 0;
    ASSERT_TRUE(SaveRuleFields(fields, boxes, focus) && CheckRuleFields(fields, boxes, focus));
    // RuleFromFields parses " 3 , 4 " into widths 3 and 4, and the string form then reads back an
    // equal rule.
    const CParsingRule rule = RuleFromFields(fields);
    EXPECT_EQ(rule.type, kRuleFixedWidths);
    EXPECT_EQ(rule.widths, (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(CParsingRule(rule.ToRuleString()), rule);
}

// Split Column and Join Columns build their rule from the accepted dialog: the split or join then uses
// the separator the boxes stand for, not their tokens, and an empty join separator joins directly.
TEST(ParsingRuleOk, ColumnOpRuleFromTheDialog)
{
    const SeparatorBoxes none;
    const SeparatorBoxes tab{true, false, false, false, ""};
    struct Case {
        bool split;
        const char* kind;
        const char* separator;
        SeparatorBoxes boxes;
        int32_t type;
        // used holds what GetSeparator returns for the built rule.
        const char* used;  // GetSeparator
        std::vector<uint32_t> widths;
    };
    // The tab box gives a real tab character, and a text is trimmed. Widths go to the widths list
    // with no separator. An empty join character gives a not-delimited rule, and a text kind keeps
    // "<tab>" literally.
    const Case cases[] = {
        {true, kKindSomeCharacter, "", tab, kRuleCharDelimited, "\t", {}},
        {true, kKindSomeText, " :: ", none, kRuleTextDelimited, "::", {}},
        {true, kKindSomeWidths, "3, 2", none, kRuleFixedWidths, "", {3, 2}},
        {false, kKindSomeCharacter, "", none, kRuleNotDelimited, "", {}},
        {false, kKindSomeText, "<tab>", none, kRuleTextDelimited, "<tab>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.separator);
        platform::ScriptedMessageBox boxes;
        // ColumnOpRuleFields picks Split or Join mode from the flag.
        ParsingRuleFields fields = ColumnOpRuleFields(c.split);
        EXPECT_EQ(fields.mode, c.split ? kRuleDlgSplitColumn : kRuleDlgJoinColumns);
        fields.kindName = c.kind;
        fields.separator = c.separator;
        fields.boxes = c.boxes;
        int focus = 0;
        ASSERT_TRUE(SaveRuleFields(fields, boxes, focus) && CheckRuleFields(fields, boxes, focus)) << boxes.LastText();
        const CParsingRule rule = ColumnOpRuleFromFields(fields);
        EXPECT_EQ(rule.type, c.type);
        EXPECT_EQ(rule.GetSeparator(), c.used);
        EXPECT_EQ(rule.widths, c.widths);
        // Consecutive is 0 and the mask is "*" whatever the dialog held.
        EXPECT_EQ(rule.consecutive, 0);
        EXPECT_EQ(rule.fileMask, "*");
    }
}

}  // namespace
