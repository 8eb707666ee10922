// Parsing rules: the stored string and archive forms, the rules that must never come out of reading or
// building (no separator, bad widths), and the texts shown for a rule.
#include "engine/open_scan/parsing_rule.h"

#include "platform/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns the braced list as a vector, so that EXPECT_EQ can compare the widths and offsets arrays
// against literal lists.
std::vector<uint32_t> U32(std::initializer_list<uint32_t> values)
{
    return values;
}

TEST(ParsingRule, TenDefaultRulesRoundTrip)
{
    // separators holds each default rule's delimiter as stored, with named tokens such as <tab>
    // and <space>, while gotSeparators holds what GetSeparator yields once those tokens become
    // real characters.
    const char* separators[] = {",", ",", "<tab>", "<tab>", "|", "|", "<space>", "<space>", ":", ":"};
    const char* gotSeparators[] = {",", ",", "\t", "\t", "|", "|", " ", " ", ":", ":"};
    // Each of the ten default strings must parse to an enabled character-delimited rule with mask
    // "*", and must also rebuild to exactly the same text.
    for (int i = 0; i < 10; ++i) {
        const std::string text = kDefaultRuleStrings[i];
        const CParsingRule rule(text);
        EXPECT_TRUE(rule.enabled) << text;
        EXPECT_EQ(rule.type, kRuleCharDelimited) << text;
        EXPECT_EQ(rule.delimiter, separators[i]) << text;
        EXPECT_EQ(rule.GetSeparator(), gotSeparators[i]) << text;
        // The defaults come in pairs: even indexes carry no qualifier and odd indexes carry a
        // double quote.
        EXPECT_EQ(rule.qualifier, i % 2 == 0 ? "{none}" : "\"") << text;
        EXPECT_EQ(rule.fileMask, "*");
        EXPECT_EQ(rule.ToRuleString(), text);
        // Parsing the rebuilt text must give a rule equal to the first one, so the string form
        // loses nothing that operator== compares.
        EXPECT_EQ(CParsingRule(rule.ToRuleString()), rule);
    }
}

TEST(ParsingRule, DefaultConstructedRule)
{
    // A default-constructed rule is disabled and has an empty type name and mask, but its
    // qualifier is still "{none}". Its string form spells out "Not delimited" and leaves the mask
    // empty before " 0t,0b".
    const CParsingRule rule;
    EXPECT_FALSE(rule.enabled);
    EXPECT_EQ(rule.type, kRuleNotDelimited);
    EXPECT_TRUE(rule.typeName.empty());
    EXPECT_TRUE(rule.fileMask.empty());
    EXPECT_EQ(rule.qualifier, "{none}");
    EXPECT_EQ(rule.ToRuleString(), "0:Not delimited:TCDA1=N,TXTQL={none}: 0t,0b:");
}

// One expected parse. consecutive comes from the TCDA1 option (Y gives 1), qualifier from TXTQL,
// and top and bottom from the "Nt,Nb" counts after the mask.
struct StringCase {
    const char* text;
    bool enabled;
    int32_t type;
    const char* typeName;
    const char* delimiter;
    const char* mask;
    int32_t consecutive;
    const char* qualifier;
    int32_t top;
    int32_t bottom;
};

TEST(ParsingRule, ReadsStringForm)
{
    // The first four rows show the enabled not-delimited fallback with mask "*": empty text, a
    // bare type name, a not-delimited string (whose 0 flag, mask and counts are dropped) and an
    // unknown type name. The delimiter is everything after the fourth ":", as in the row whose
    // delimiter is ":".
    const StringCase cases[] = {
        {"", true, 0, "Not delimited", "", "*", 0, "{none}", 0, 0},
        {"Not delimited", true, 0, "Not delimited", "", "*", 0, "{none}", 0, 0},
        {"0:Not delimited:TCDA1=N,TXTQL={none}:*.txt 0t,0b:", true, 0, "Not delimited", "", "*", 0, "{none}", 0, 0},
        {"1:Bogus kind:TCDA1=Y,TXTQL=':*.txt 4t,4b:,", true, 0, "Not delimited", "", "*", 0, "{none}", 0, 0},
        {"1:Character delimited:TCDA1=Y,TXTQL=#:*.csv 3t,1b::", true, 1, "Character delimited", ":", "*.csv", 1, "#", 3,
         1},
        {"0:Text delimited:TCDA1=N,TXTQL=\":data?.* 0t,2b:<tab>", false, 2, "Text delimited", "<tab>", "data?.*", 0,
         "\"", 0, 2},
        // The option keys are not checked: the options are taken by position.
        {"1:Character delimited:A=Y,B=':* 0t,0b:;", true, 1, "Character delimited", ";", "*", 1, "'", 0, 0},
        // Malformed options keep their defaults.
        {"1:Character delimited:TCDA1,TXTQL=a=b:* 0t,0b:;", true, 1, "Character delimited", ";", "*", 0, "{none}", 0,
         0},
        // An empty qualifier stays empty (the tokenizer treats it as none).
        {"1:Character delimited:TCDA1=N,TXTQL=:* 0t,0b:;", true, 1, "Character delimited", ";", "*", 0, "", 0, 0},
        // A fixed-width rule keeps no qualifier; its widths may hold blanks.
        {"1:Fixed column widths:TCDA1=N,TXTQL=\":*.dat 2t,0b:10, 5 ,20", true, 3, "Fixed column widths", "10, 5 ,20",
         "*.dat", 0, "{none}", 2, 0},
        // A mask with blanks is cut at the first blank; its counts are then not read.
        {"1:Character delimited:TCDA1=N,TXTQL={none}:my file.csv 2t,2b:,", true, 1, "Character delimited", ",", "my", 0,
         "{none}", 0, 0},
        // A fourth piece of blanks gives the mask "*".
        {"1:Character delimited:TCDA1=N,TXTQL={none}:   :,", true, 1, "Character delimited", ",", "*", 0, "{none}", 0,
         0},
        // Counts that cannot be read stay 0: signed, beyond 32 bits, or missing the bottom count.
        {"1:Character delimited:TCDA1=N,TXTQL={none}:* -1t,5b:,", true, 1, "Character delimited", ",", "*", 0, "{none}",
         0, 0},
        {"1:Character delimited:TCDA1=N,TXTQL={none}:* 9999999999t,5b:,", true, 1, "Character delimited", ",", "*", 0,
         "{none}", 0, 0},
        {"1:Character delimited:TCDA1=N,TXTQL={none}:* 7t:,", true, 1, "Character delimited", ",", "*", 0, "{none}", 7,
         0},
        // The delimiter may itself hold ":".
        {"1:Text delimited:TCDA1=N,TXTQL={none}:* 0t,0b:a:b:", true, 2, "Text delimited", "a:b:", "*", 0, "{none}", 0,
         0},
    };
    for (const auto& c : cases) {
        const CParsingRule rule(c.text);
        // Tags every failed expectation with the input text, so the failing row can be found.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rule.enabled, c.enabled);
        EXPECT_EQ(rule.type, c.type);
        EXPECT_EQ(rule.typeName, c.typeName);
        EXPECT_EQ(rule.delimiter, c.delimiter);
        EXPECT_EQ(rule.fileMask, c.mask);
        EXPECT_EQ(rule.consecutive, c.consecutive);
        EXPECT_EQ(rule.qualifier, c.qualifier);
        EXPECT_EQ(rule.skipTop, c.top);
        EXPECT_EQ(rule.skipBottom, c.bottom);
    }
}

TEST(ParsingRule, MalformedStringsGiveTheDisabledDefaultRule)
{
    // Unlike the fallbacks above, these inputs must give the disabled default rule. The last width
    // case fails because the widths total one past the largest 32-bit signed value, even though
    // each width fits on its own.
    const char* cases[] = {
        "1:Character delimited:TCDA1=N",
        "1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b",  // four pieces
        // A separator rule without a separator would make the tokenizer step by zero.
        "1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:",
        "1:Text delimited:TCDA1=N,TXTQL={none}:* 0t,0b:",
        // Widths that are not positive whole numbers.
        "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:",
        "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:10,0,5",
        "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:10,abc",
        "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:10,,5",
        "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:10,",
        "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:-5",
        "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:+5",
        "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:2.5",
        "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:99999999999",
        "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:2147483647,1",
    };
    for (const char* text : cases) {
        // Comparing with CParsingRule() checks every compared field at once; the enabled check is
        // kept separate to make the disabled state explicit.
        EXPECT_EQ(CParsingRule(text), CParsingRule()) << text;
        EXPECT_FALSE(CParsingRule(text).enabled) << text;
    }
}

TEST(ParsingRule, LongMaskIsCutWithoutOverrunning)
{
    // A 300-character mask is cut to kMaxRuleMaskLength. After the cut the " 4t,5b" counts are not
    // read and stay 0, but the delimiter after the next ":" still is.
    const std::string mask(300, 'm');
    const CParsingRule rule("1:Character delimited:TCDA1=N,TXTQL={none}:" + mask + " 4t,5b:,");
    EXPECT_EQ(rule.fileMask, mask.substr(0, kMaxRuleMaskLength));
    EXPECT_EQ(rule.skipTop, 0);
    EXPECT_EQ(rule.skipBottom, 0);
    EXPECT_EQ(rule.delimiter, ",");

    // A mask of exactly the maximum length is not cut, so its counts 4 and 5 are read.
    const std::string fits(kMaxRuleMaskLength, 'f');
    const CParsingRule ok("1:Character delimited:TCDA1=N,TXTQL={none}:" + fits + " 4t,5b:,");
    EXPECT_EQ(ok.fileMask, fits);
    EXPECT_EQ(ok.skipTop, 4);
    EXPECT_EQ(ok.skipBottom, 5);
}

TEST(ParsingRule, FixedWidthsBeyondSixteenBits)
{
    const CParsingRule rule("1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:70000,5,65536");
    // Widths above 65535 must survive. offsets are running sums starting at 0, so n widths give
    // n+1 offsets: 0, 70000, 70000+5=70005, 70005+65536=135541.
    EXPECT_EQ(rule.widths, U32({70000, 5, 65536}));
    EXPECT_EQ(rule.offsets, U32({0, 70000, 70005, 135541}));
    EXPECT_EQ(rule.ToRuleString(), "1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:70000,5,65536");

    // Blanks around widths are dropped from the numbers (10,5,20 giving offsets 0,10,15,35),
    // though the delimiter text keeps them as written.
    const CParsingRule spaced("1:Fixed column widths:TCDA1=N,TXTQL=\":*.dat 2t,0b:10, 5 ,20");
    EXPECT_EQ(spaced.widths, U32({10, 5, 20}));
    EXPECT_EQ(spaced.offsets, U32({0, 10, 15, 35}));
}

TEST(ParsingRule, BuildingNeverGivesARuleThatCannotSplit)
{
    // An empty separator (allowed by the Join Columns dialog) gives a not-delimited rule whose separator
    // is still the empty text.
    const CParsingRule empty(true, "Text delimited", "", "", 0, "\"", 0, 0);
    EXPECT_EQ(empty.type, kRuleNotDelimited);
    EXPECT_EQ(empty.typeName, "Not delimited");
    EXPECT_EQ(empty.GetSeparator(), "");
    EXPECT_EQ(empty.qualifier, "{none}");
    EXPECT_EQ(empty.fileMask, "*");

    // Rejected widths demote the rule and clear widths, but the mask and skip counts passed in are
    // kept.
    const CParsingRule badWidths(true, "Fixed column widths", "10,0", "*.txt", 0, "{none}", 2, 1);
    EXPECT_EQ(badWidths.type, kRuleNotDelimited);
    EXPECT_TRUE(badWidths.widths.empty());
    EXPECT_EQ(badWidths.fileMask, "*.txt");
    EXPECT_EQ(badWidths.skipTop, 2);

    CParsingRule rule(true, "Character delimited", ";", "*", 1, "'", 0, 0);
    EXPECT_EQ(rule.type, kRuleCharDelimited);
    EXPECT_EQ(rule.qualifier, "'");
    // Clearing the delimiter after construction demotes a character-delimited rule in the same way
    // the constructor does.
    rule.SetDelimiter("");
    EXPECT_EQ(rule.type, kRuleNotDelimited);

    // A fixed-width rule always drops its qualifier, even when a double quote is passed in.
    CParsingRule fixed(true, "Fixed column widths", "3,4", "*", 0, "\"", 0, 0);
    EXPECT_EQ(fixed.offsets, U32({0, 3, 7}));
    EXPECT_EQ(fixed.qualifier, "{none}");
    // SetDelimiter only stores the text; the following ParseFixedWidths finds "x" is no width
    // list, returns false and demotes the rule.
    fixed.SetDelimiter("x");
    EXPECT_FALSE(fixed.ParseFixedWidths());
    EXPECT_EQ(fixed.type, kRuleNotDelimited);
}

TEST(ParsingRule, SetFixedWidths)
{
    CParsingRule fixed(true, "Fixed column widths", "3,4", "*", 0, "{none}", 0, 0);
    // A successful SetFixedWidths stores the new text as the delimiter and rebuilds offsets from
    // it: 0, 1, 1+2=3, 3+3=6.
    EXPECT_TRUE(fixed.SetFixedWidths("1,2,3"));
    EXPECT_EQ(fixed.delimiter, "1,2,3");
    EXPECT_EQ(fixed.offsets, U32({0, 1, 3, 6}));

    const CParsingRule before = fixed;
    // A rejected width list must leave the whole rule untouched, offsets included, since
    // operator== alone would not catch stale offsets.
    EXPECT_FALSE(fixed.SetFixedWidths("1,0"));
    EXPECT_EQ(fixed, before);
    EXPECT_EQ(fixed.offsets, U32({0, 1, 3, 6}));

    CParsingRule comma(kDefaultRuleStrings[0]);
    const CParsingRule commaBefore = comma;
    // SetFixedWidths on a rule that is not fixed-width fails without changing the rule or filling
    // widths.
    EXPECT_FALSE(comma.SetFixedWidths("10,20"));
    EXPECT_EQ(comma, commaBefore);
    EXPECT_TRUE(comma.widths.empty());
}

TEST(ParsingRule, SettersAndSeparators)
{
    CParsingRule rule(true, "Text delimited", "<tab>", "", 0, "{none}", 0, 0);
    // For a text-delimited rule GetSeparator returns the stored text as it is; named tokens become
    // characters only in character-delimited rules.
    EXPECT_EQ(rule.GetSeparator(), "<tab>");
    rule.SetTextQualifier("");
    EXPECT_EQ(rule.qualifier, "");
    // An empty qualifier is stored as given, while an empty mask becomes "*", as in the string
    // form.
    rule.SetFileMask("");
    EXPECT_EQ(rule.fileMask, "*");

    struct Case {
        const char* before;
        const char* after;
    };
    // Each input of several characters is reduced to a single separator, where a whole named token
    // counts as one. The table pins the exact choice case by case, including the cut-off "<sp"
    // giving "<".
    const Case cases[] = {{";,<tab>", "<tab>"}, {";,", ","}, {"x<space>", "<space>"}, {";:", ";"}, {"<sp", "<"}};
    for (const auto& c : cases) {
        CParsingRule r(true, "Character delimited", c.before, "*", 0, "{none}", 0, 0);
        r.NormalizeCharDelimiter();
        EXPECT_EQ(r.delimiter, c.after) << c.before;
    }
    CParsingRule text(true, "Text delimited", ";:", "*", 0, "{none}", 0, 0);
    // NormalizeCharDelimiter leaves a text-delimited rule's multi-character delimiter alone.
    text.NormalizeCharDelimiter();
    EXPECT_EQ(text.delimiter, ";:");
}

TEST(ParsingRule, EqualityIgnoresDerivedArraysOnly)
{
    const CParsingRule a(kDefaultRuleStrings[1]);
    CParsingRule b = a;
    EXPECT_EQ(a, b);
    // offsets is derived from the widths, so an extra entry must not affect equality. The
    // qualifier, mask and skip counts checked below must each affect it.
    b.offsets.push_back(9);
    EXPECT_EQ(a, b);
    b = a;
    b.qualifier = "'";
    EXPECT_FALSE(a == b);
    b = a;
    b.fileMask = "*.CSV";
    EXPECT_FALSE(a == b);
    b = a;
    b.skipBottom = 1;
    EXPECT_FALSE(a == b);
}

TEST(ParsingRule, GoldenArchiveBytes)
{
    // Both counts are set to nonzero values with distinct bytes, so the byte order of the integers
    // shows in the expected data.
    CParsingRule rule(kDefaultRuleStrings[1]);  // comma, double-quote qualifier
    rule.skipTop = 2;
    rule.skipBottom = 0x01020304;
    platform::ArchiveWriter writer;
    rule.Serialize(writer);
    // Fields are written in this order: enabled flag, type name, delimiter, mask, consecutive
    // count, qualifier, top count and bottom count. These strings each carry a one-byte length,
    // the numeric type is not stored, and 0x01020304 comes out low byte first.
    const std::string expected = std::string("\x01", 1) +
                                 "\x13"
                                 "Character delimited" +
                                 "\x01"
                                 "," +
                                 "\x01"
                                 "*" +
                                 std::string("\0\0\0\0", 4) +
                                 "\x01"
                                 "\"" +
                                 std::string("\x02\0\0\0", 4) + "\x04\x03\x02\x01";
    EXPECT_EQ(writer.Data(), expected);

    platform::ArchiveReader reader(writer.Data());
    CParsingRule back;
    ASSERT_TRUE(back.Deserialize(reader));
    EXPECT_EQ(back, rule);
    // Reading back must consume exactly the bytes written, with nothing left over.
    EXPECT_TRUE(reader.AtEnd());
}

TEST(ParsingRule, ArchiveRoundTrip)
{
    std::vector<CParsingRule> rules;
    for (const char* text : kDefaultRuleStrings) {
        rules.emplace_back(text);
    }
    // The extra rules cover a width above 16 bits, a 300-character delimiter with the flag off,
    // the empty-text fallback and a default-constructed rule.
    rules.emplace_back("1:Fixed column widths:TCDA1=N,TXTQL={none}:*.dat 2t,0b:10,5,70000");
    rules.emplace_back("0:Text delimited:TCDA1=Y,TXTQL=':a*b 0t,9b:" + std::string(300, '~'));
    rules.emplace_back("");
    rules.emplace_back();

    platform::ArchiveWriter writer;
    // All rules go back to back into one archive, so each Deserialize must stop exactly at the end
    // of its own record or every later rule would misread.
    for (const auto& rule : rules) {
        rule.Serialize(writer);
    }
    platform::ArchiveReader reader(writer.Data());
    for (const auto& rule : rules) {
        CParsingRule back;
        ASSERT_TRUE(back.Deserialize(reader));
        EXPECT_EQ(back, rule) << rule.ToRuleString();
        // widths and offsets are checked apart because operator== ignores offsets; they must be
        // rebuilt on load.
        EXPECT_EQ(back.widths, rule.widths);
        EXPECT_EQ(back.offsets, rule.offsets);
    }
    EXPECT_TRUE(reader.AtEnd());
}

TEST(ParsingRule, ArchiveLoadsRecordSeparatorRuleAsNotDelimited)
{
    // The constructor accepts the record-separator character as a character delimiter, but loading
    // such a rule from an archive turns it into a not-delimited rule with an empty delimiter.
    const CParsingRule stored(true, "Character delimited", "\x1E", "*.log", 1, "\"", 1, 0);
    ASSERT_EQ(stored.type, kRuleCharDelimited);
    platform::ArchiveWriter writer;
    stored.Serialize(writer);
    platform::ArchiveReader reader(writer.Data());
    CParsingRule loaded;
    ASSERT_TRUE(loaded.Deserialize(reader));
    EXPECT_EQ(loaded.type, kRuleNotDelimited);
    EXPECT_EQ(loaded.typeName, "Not delimited");
    EXPECT_EQ(loaded.delimiter, "");
    // Everything else is taken as stored.
    EXPECT_EQ(loaded.fileMask, "*.log");
    EXPECT_EQ(loaded.qualifier, "\"");
    EXPECT_EQ(loaded.skipTop, 1);
}

TEST(ParsingRule, ArchiveTakesQualifierAndMaskAsStoredButNeverAnEmptySeparator)
{
    platform::ArchiveWriter writer;
    // This hand-built record uses the same field order as Serialize: flag, type name, delimiter,
    // mask, consecutive, qualifier, top and bottom counts.
    writer.WriteFlag(true);
    writer.WriteString("Character delimited");
    writer.WriteString("");
    writer.WriteString("");
    writer.WriteI32(0);
    writer.WriteString("");
    writer.WriteI32(0);
    writer.WriteI32(0);
    platform::ArchiveReader reader(writer.Data());
    CParsingRule loaded;
    ASSERT_TRUE(loaded.Deserialize(reader));
    EXPECT_EQ(loaded.type, kRuleNotDelimited);
    // The archive keeps an empty mask empty, unlike the string form and SetFileMask, which give
    // "*".
    EXPECT_EQ(loaded.fileMask, "");
}

TEST(ParsingRule, DamagedArchiveFailsAndLeavesRuleUnchanged)
{
    platform::ArchiveWriter writer;
    CParsingRule(kDefaultRuleStrings[3]).Serialize(writer);
    const std::string full = writer.Data();
    const CParsingRule original("1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:1,2");
    // Every cut of a valid record, from zero bytes up to one byte short, must fail, and the target
    // rule must come out equal to before, down to its offsets.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        const std::string part = full.substr(0, cut);
        platform::ArchiveReader reader(part);
        CParsingRule rule = original;
        EXPECT_FALSE(rule.Deserialize(reader)) << cut;
        EXPECT_EQ(rule, original);
        EXPECT_EQ(rule.offsets, original.offsets);
    }

    CParsingRule negative(kDefaultRuleStrings[0]);
    // A negative skip count is written out, but loading it must fail and leave the reader in its
    // failed state.
    negative.skipTop = -3;
    platform::ArchiveWriter w2;
    negative.Serialize(w2);
    platform::ArchiveReader r2(w2.Data());
    CParsingRule loaded;
    EXPECT_FALSE(loaded.Deserialize(r2));
    EXPECT_TRUE(r2.Failed());
}

TEST(ParsingRule, DescriptionsAndLabels)
{
    struct Case {
        CParsingRule rule;
        const char* description;
        const char* rowsToSkip;
    };
    // Expected texts: the comma is shown as <comma>, delimiting text is quoted, an empty qualifier
    // reads {none}, and parts are joined by five blanks. The rows-to-skip text names only nonzero
    // counts and is empty when both are 0.
    const Case cases[] = {
        {CParsingRule(kDefaultRuleStrings[0]), "Delimiter: <comma>     Consecutive: No     Text qualifier: {none}", ""},
        {CParsingRule("1:Text delimited:TCDA1=Y,TXTQL=\":* 2t,0b:;;"),
         "Delimiting text: \";;\"     Consecutive: Yes     Text qualifier: \"", "top 2"},
        {CParsingRule("1:Character delimited:TCDA1=N,TXTQL=:* 0t,1b:<tab>"),
         "Delimiter: <tab>     Consecutive: No     Text qualifier: {none}", "bottom 1"},
        {CParsingRule("1:Fixed column widths:TCDA1=N,TXTQL={none}:* 2t,1b:10,5"), "Widths: 10,5", "top 2, bottom 1"},
        {CParsingRule("Not delimited"), "Not delimited", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rule.GetDescription(), c.description);
        EXPECT_EQ(c.rule.GetRowsToSkipText(), c.rowsToSkip);
    }
    // A type number with no name gives the empty text.
    EXPECT_EQ(CParsingRule::GetTypeName(7), "");
    EXPECT_EQ(CParsingRule("1:Text delimited:TCDA1=N,TXTQL={none}:* 0t,0b:ab").GetSeparatorLabel(), "Delimiting text");
}

TEST(ParsingRule, FileDialogFilters)
{
    const CParsingRule comma(kDefaultRuleStrings[0]);
    const CParsingRule tab(kDefaultRuleStrings[2]);
    const CParsingRule semicolon("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:;");
    const CParsingRule text("1:Text delimited:TCDA1=N,TXTQL={none}:* 0t,0b:ab");
    const CParsingRule fixed("1:Fixed column widths:TCDA1=N,TXTQL={none}:* 0t,0b:1,2");
    const CParsingRule none("Not delimited");

    // Filters are "label|patterns" pairs ending in "||". Argument 0 gives only the rule's own
    // entry, 1 puts it first before the others, and 2 gives only all files.
    EXPECT_EQ(comma.GetFileDialogFilter(0), "CSV Comma delimited (*.csv)|*.csv||");
    EXPECT_EQ(comma.GetFileDialogFilter(1),
              "CSV Comma delimited (*.csv)|*.csv|Tab delimited (*.txt;*.tsv;*.tab)|*.txt;*.tsv;*.tab|Space delimited "
              "(*.txt)|*.txt|Pipe delimited (*.txt)|*.txt|Other... (*.*)|*.*||");
    EXPECT_EQ(tab.GetFileDialogFilter(1),
              "Tab delimited (*.txt;*.tsv;*.tab)|*.txt;*.tsv;*.tab|CSV Comma delimited (*.csv)|*.csv|Space delimited "
              "(*.txt)|*.txt|Pipe delimited (*.txt)|*.txt|Other... (*.*)|*.*||");
    EXPECT_EQ(CParsingRule(kDefaultRuleStrings[6]).GetFileDialogFilter(0), "Space delimited (*.txt)|*.txt||");
    EXPECT_EQ(CParsingRule(kDefaultRuleStrings[4]).GetFileDialogFilter(1),
              "Pipe delimited (*.txt)|*.txt|CSV Comma delimited (*.csv)|*.csv|Tab delimited "
              "(*.txt;*.tsv;*.tab)|*.txt;*.tsv;*.tab|Space delimited (*.txt)|*.txt|Other... (*.*)|*.*||");
    // A semicolon rule has no standard entry, so it gets its own *.txt and *.* entries ahead of
    // the four standard ones and "Other...".
    EXPECT_EQ(semicolon.GetFileDialogFilter(0), "Character delimited (;) (*.txt)|*.txt||");
    EXPECT_EQ(semicolon.GetFileDialogFilter(1),
              "Character delimited (;) (*.txt)|*.txt|Character delimited (;) (*.*)|*.*|CSV Comma delimited "
              "(*.csv)|*.csv|Tab delimited (*.txt;*.tsv;*.tab)|*.txt;*.tsv;*.tab|Space delimited (*.txt)|*.txt|Pipe "
              "delimited (*.txt)|*.txt|Other... (*.*)|*.*||");
    EXPECT_EQ(text.GetFileDialogFilter(0), "Text delimited (*.txt)|*.txt||");
    EXPECT_EQ(text.GetFileDialogFilter(1),
              "Text delimited (*.txt)|*.txt|Text delimited (*.*)|*.*|Other... (*.*)|*.*||");
    // Fixed-width and not-delimited rules list only their own entries, with no "Other..." entry.
    EXPECT_EQ(fixed.GetFileDialogFilter(1), "Fixed Column Widths (*.txt)|*.txt|Fixed Column Widths (*.*)|*.*||");
    EXPECT_EQ(none.GetFileDialogFilter(1), "Not delimited (*.*)|*.*||");
    EXPECT_EQ(comma.GetFileDialogFilter(2), "All Files (*.*)|*.*||");
}

TEST(ParsingRule, FilterToNameFilters)
{
    // Each label and pattern pair becomes one name filter, with semicolons between patterns turned
    // into blanks. A label already ending in its pattern list is not given a second one.
    EXPECT_EQ(FileDialogFilterToNameFilters(CParsingRule(kDefaultRuleStrings[0]).GetFileDialogFilter(1)),
              (std::vector<std::string>{"CSV Comma delimited (*.csv)", "Tab delimited (*.txt *.tsv *.tab)",
                                        "Space delimited (*.txt)", "Pipe delimited (*.txt)", "Other... (*.*)"}));
    // A "(" delimiter inside the label must not be taken for the start of the pattern list.
    EXPECT_EQ(FileDialogFilterToNameFilters(
                  CParsingRule("1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:(").GetFileDialogFilter(0)),
              (std::vector<std::string>{"Character delimited (() (*.txt)"}));
    // A label without patterns gets them appended in parentheses, and empty input gives an empty
    // list.
    EXPECT_EQ(FileDialogFilterToNameFilters("Plain|*.a;*.b||"), (std::vector<std::string>{"Plain (*.a *.b)"}));
    EXPECT_TRUE(FileDialogFilterToNameFilters("").empty());
}

}  // namespace
