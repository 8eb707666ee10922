// The settings export file codec: byte-exact values, in-place updates and private-profile lookups.
#include "platform/ini_codec.h"

#include "tests/core/platform_temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using platform::IniFile;
using platform::IniSectionIndex;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each value is written under its own key, serialized, parsed back and compared byte for byte, and
// re-serializing the parsed file must reproduce the first text exactly.
TEST(PlatformIniCodec, ValuesRoundTripByteForByte)
{
    // Each entry holds characters that a looser reader might trim or treat specially: surrounding
    // quotes, leading and trailing blanks and tabs, "=", ";" and "#" inside the value, an empty
    // value, and bytes above 0x7F.
    const std::string values[] = {
        "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,",
        "1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:\t",
        "\"quoted\"",
        "'single'",
        " leading and trailing blanks \t",
        "\tcols\t0\t\tfilter = a;b\t1\trule\t",  // an entry with empty first and middle fields
        "a;b;c # not a comment",
        "x==y",
        "",
        "-13:400:0:Arial",
        "\xC3\xA9t\xC3\xA9 \x80\xFF",
    };
    IniFile ini;
    // The counter gives keys Rule_1 to Rule_11 in array order, and it is reset before the read
    // loop so each lookup pairs with its write.
    int n = 0;
    for (const std::string& v : values) {
        ASSERT_TRUE(ini.WriteString("Rules", "Rule_" + std::to_string(++n), v)) << v;
    }
    const std::string text = ini.Serialize();

    IniFile back;
    ASSERT_TRUE(back.Parse(text));
    n = 0;
    for (const std::string& v : values) {
        EXPECT_EQ(back.GetString("Rules", "Rule_" + std::to_string(++n), "<missing>"), v);
    }
    // The parsed file serializes to the same bytes, so parsing keeps the layout as well as the
    // values.
    EXPECT_EQ(back.Serialize(), text);
}

TEST(PlatformIniCodec, LayoutOfAWrittenFileAndUnchangedRewrite)
{
    IniFile ini;
    ASSERT_TRUE(ini.WriteString("General", "Warning", "---------------DO-NOT-EDIT---------------"));
    ASSERT_TRUE(ini.WriteInt("Settings", "AutoStartFileScan", 1));
    ASSERT_TRUE(ini.WriteInt("Settings", "ReplaceNullsWith", -32));
    ASSERT_TRUE(ini.WriteString("General", "Second", "x"));  // a new key goes into its section
    // Lines end in CRLF, and sections appear in the order of their first write, so "Second" joins
    // [General] even though a [Settings] write came in between.
    EXPECT_EQ(ini.Serialize(), "[General]\r\nWarning=---------------DO-NOT-EDIT---------------\r\nSecond=x\r\n"
                               "[Settings]\r\nAutoStartFileScan=1\r\nReplaceNullsWith=-32\r\n");

    // A hand-edited file: comments, blank lines, blanks around names, LF endings, a line without "=".
    const std::string edited = "; exported settings\n"
                               "\n"
                               "[ Settings ]\n"
                               "  MouseWheelRows  =5\n"
                               "; rows per notch\n"
                               "junk line\n"
                               "\n"
                               "[VantrelRules]\n"
                               "Total=2\n";
    // Parse replaces everything written before; the check below sees only the two sections of the
    // edited text.
    ASSERT_TRUE(ini.Parse(edited));
    // Blanks inside the brackets are trimmed from the section name.
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Settings", "VantrelRules"}));
    EXPECT_EQ(ini.Keys("settings"), (std::vector<std::string>{"MouseWheelRows"}));
    // Both the section and the key match without regard to case, and blanks around the key are
    // ignored.
    EXPECT_EQ(ini.GetInt("SETTINGS", "mousewheelrows", 0), 5);

    ASSERT_TRUE(ini.WriteInt("Settings", "MouseWheelRows", 3));  // replaced in place
    ASSERT_TRUE(ini.WriteInt("Settings", "MouseWheelCols", 2));  // after the section's last key
    ASSERT_TRUE(ini.WriteString("ExtractRules", "Total", "0"));  // new section at the end
    // On output every line ends in CRLF, and the replaced key loses its surrounding blanks. The
    // header keeps its original spelling with blanks, and comments, blank lines and the junk line
    // stay where they were.
    EXPECT_EQ(ini.Serialize(), "; exported settings\r\n"
                               "\r\n"
                               "[ Settings ]\r\n"
                               "MouseWheelRows=3\r\n"
                               "MouseWheelCols=2\r\n"
                               "; rows per notch\r\n"
                               "junk line\r\n"
                               "\r\n"
                               "[VantrelRules]\r\n"
                               "Total=2\r\n"
                               "[ExtractRules]\r\n"
                               "Total=0\r\n");

    // Deletion matches names without regard to case; the second call returns false because the key
    // is already gone.
    ASSERT_TRUE(ini.DeleteKey("settings", "MOUSEWHEELROWS"));
    EXPECT_FALSE(ini.DeleteKey("Settings", "MouseWheelRows"));
    // Deleting a section removes its header and its keys together, as the HasKey and Sections
    // checks show.
    ASSERT_TRUE(ini.DeleteSection("vantrelrules"));
    EXPECT_FALSE(ini.HasKey("VantrelRules", "Total"));
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Settings", "ExtractRules"}));
}

TEST(PlatformIniCodec, LookupRules)
{
    IniFile ini;
    // The text has a key before any section, two keys that differ only by case, a second header
    // [a] that repeats A in another case, and a key behind ";" in B.
    ASSERT_TRUE(ini.Parse("Orphan=1\r\n[A]\r\nk=first\r\nK=second\r\n[a]\r\nk=third\r\n[B]\r\n;k=comment\r\n"));
    EXPECT_EQ(ini.GetString("A", "k"), "first");  // the first of duplicates counts
    // The repeated header [a] does not add a second section, and its "k=third" does not displace
    // "first".
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(ini.HasKey("B", ";k"));
    EXPECT_EQ(ini.GetString("B", "k", "dflt"), "dflt");
    EXPECT_EQ(ini.GetString("", "Orphan", "none"), "none");  // lines before any section are not keys

    struct IntCase {
        const char* value;
        int expected;
    };
    // GetInt skips leading blanks, takes an optional sign and reads digits up to the first
    // non-digit. It gives 0 when no digit is found and clamps overflow to the int limits, so
    // "99999999999" yields 2147483647.
    const IntCase ints[] = {
        {"42", 42},
        {"-7", -7},
        {"  12", 12},
        {"+3", 3},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"1.9", 1},
    };
    for (const IntCase& c : ints) {
        // Every case overwrites the same key "v" in section N, which the first write creates.
        ASSERT_TRUE(ini.WriteString("N", "v", c.value));
        // A present but non-numeric value such as "abc" or "" yields 0, not the default -1.
        EXPECT_EQ(ini.GetInt("N", "v", -1), c.expected) << '"' << c.value << '"';
    }
    // Only a missing key falls back to the default.
    EXPECT_EQ(ini.GetInt("N", "missing", -1), -1);
}

// The index of one section answers exactly as the file's own lookups do, integers included.
TEST(PlatformIniCodec, SectionIndexAnswersAsTheFileDoes)
{
    IniFile ini;
    // The text adds a key " n " with blanks, a comment line ";c", and a repeated header [a] that
    // carries a key "late" not found under [A].
    ASSERT_TRUE(ini.Parse("Orphan=1\r\n[A]\r\nk=first\r\nK=second\r\n n = 12abc\r\n;c=x\r\n"
                          "[a]\r\nk=third\r\nlate=1\r\n[B]\r\nv= -7\r\n"));
    // The section name is given with blanks and in lower case, and it must still find [A].
    const IniSectionIndex a(ini, " a ");
    EXPECT_TRUE(a.Exists());
    // Keys come in file order from the first [A] only; "late", which sits under the repeated [a],
    // is not among them.
    EXPECT_EQ(a.Keys(), (std::vector<std::string>{"k", "K", "n"}));
    // The probes cover a case variant of a key, a key from the repeated header, the comment's name
    // with and without ";", and an absent key. For each one, every answer of the index must match
    // the file's own lookup.
    for (const char* key : {"k", "K", "n", "N", "late", "c", ";c", "missing"}) {
        EXPECT_EQ(a.HasKey(key), ini.HasKey("A", key)) << key;
        EXPECT_EQ(a.GetString(key, "dflt"), ini.GetString("A", key, "dflt")) << key;
        EXPECT_EQ(a.GetInt(key, -1), ini.GetInt("A", key, -1)) << key;
    }
    // The blank after "=" is skipped when the value is read as an integer.
    EXPECT_EQ(IniSectionIndex(ini, "B").GetInt("v", 0), -7);
    // "Orphan" is a key before any section, not a section name.
    EXPECT_FALSE(IniSectionIndex(ini, "Orphan").Exists());
    // An index on the empty section name does not see keys that come before the first header.
    EXPECT_FALSE(IniSectionIndex(ini, "").HasKey("Orphan"));
}

// Appending writes the same file as writing key by key into an empty file, also after other writes.
TEST(PlatformIniCodec, AppendingWritesTheFileInOrder)
{
    IniFile appended;
    IniFile written;
    struct Entry {
        const char* section;
        const char* key;
        const char* value;
    };
    // "settings" in lower case must land in the same section as "Settings", and an empty value
    // must be appended like any other.
    const Entry entries[] = {{"General", "Warning", "x"}, {"Settings", "a", "1"},  {"settings", "b", ""},
                             {"Rules", "Total", "2"},     {"Rules", "R_1", "one"}, {"Rules", "R_2", "two"}};
    for (const Entry& e : entries) {
        ASSERT_TRUE(appended.AppendString(e.section, e.key, e.value));
        ASSERT_TRUE(written.WriteString(e.section, e.key, e.value));
    }
    // AppendString and WriteString must produce identical bytes for the same sequence of entries.
    EXPECT_EQ(appended.Serialize(), written.Serialize());
    // AppendString refuses a value with a line break, just as WriteString does.
    EXPECT_FALSE(appended.AppendString("Rules", "k", "two\nlines"));

    // After a change made another way, an append still joins the file's last section.
    ASSERT_TRUE(appended.WriteString("Other", "x", "1"));
    ASSERT_TRUE(written.WriteString("Other", "x", "1"));
    ASSERT_TRUE(appended.AppendString("Other", "y", "2"));
    ASSERT_TRUE(written.WriteString("Other", "y", "2"));
    EXPECT_EQ(appended.Serialize(), written.Serialize());
}

TEST(PlatformIniCodec, RefusesWhatWouldBreakTheLineStructure)
{
    IniFile ini;
    // A CR or LF in a value, a key with "=", a key starting with "[" or ";", a blank key, a
    // section name with "]" and an empty section name are all refused.
    EXPECT_FALSE(ini.WriteString("S", "k", "two\nlines"));
    EXPECT_FALSE(ini.WriteString("S", "k", "cr\r"));
    EXPECT_FALSE(ini.WriteString("S", "a=b", "v"));
    EXPECT_FALSE(ini.WriteString("S", "[x", "v"));
    EXPECT_FALSE(ini.WriteString("S", ";x", "v"));
    EXPECT_FALSE(ini.WriteString("S", " ", "v"));
    EXPECT_FALSE(ini.WriteString("S]", "k", "v"));
    EXPECT_FALSE(ini.WriteString("", "k", "v"));
    // Refused writes leave nothing behind.
    EXPECT_EQ(ini.Serialize(), "");
}

TEST(PlatformIniCodec, SaveAndLoadThroughAFile)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("settings.ini");

    IniFile ini;
    // Tabs and "=" inside the value are written as they are.
    ASSERT_TRUE(ini.WriteString("ExtractRules", "ExtractRule_1", "n\t1,2\t0\t1-10\tA=1\t1\trule\tout.csv"));
    std::string err;
    ASSERT_TRUE(ini.Save(path, &err)) << err;
    EXPECT_EQ(ReadBytes(path), "[ExtractRules]\r\nExtractRule_1=n\t1,2\t0\t1-10\tA=1\t1\trule\tout.csv\r\n");

    // A UTF-8 byte-order mark written by an editor survives a rewrite.
    {
        // The stream writes the bytes directly, without going through IniFile, so the file begins
        // with a byte-order mark that the codec itself did not produce.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "\xEF\xBB\xBF[S]\r\nk=v\r\n";
    }
    IniFile loaded;
    // Load must look past the byte-order mark, or the first header would not be recognised and "k"
    // would not be found.
    ASSERT_TRUE(loaded.Load(path, &err)) << err;
    EXPECT_EQ(loaded.GetString("S", "k"), "v");
    ASSERT_TRUE(loaded.Save(path, &err)) << err;
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF[S]\r\nk=v\r\n");

    // A failed Load must fill in the error text.
    EXPECT_FALSE(loaded.Load(dir.File("missing.ini"), &err));
    EXPECT_FALSE(err.empty());
    // Saving into a folder that does not exist fails, and the check after it confirms that the
    // earlier file is left untouched.
    EXPECT_FALSE(ini.Save(dir.File("no-folder/x.ini"), &err));
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF[S]\r\nk=v\r\n");
}

}  // namespace
