// The user-interface services seen from the core: scripted message boxes, clipboard, settings store.
#include "platform/clipboard.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace platform;

TEST(PlatformMessageBox, ScriptedAnswersThenDefaultsByButtons)
{
    ScriptedMessageBox box;
    // The scope installs the scripted box, and it is the one MessageBox calls use until the scope
    // ends.
    ScopedMessageBoxService scope(&box);
    // One queued answer serves only the next call; later calls get defaults.
    box.PushAnswer(IDNO);
    EXPECT_EQ(MessageBox("Overwrite?", MB_YESNO | MB_ICONQUESTION), IDNO);
    // With no queued answer, the tests expect the first button of the set: Yes, OK, and OK again
    // even when MB_DEFBUTTON2 is set.
    EXPECT_EQ(MessageBox("Save changes?", MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(MessageBox("Done.", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(MessageBox("Continue?", MB_OKCANCEL | MB_DEFBUTTON2, "Other"), IDOK);
    // The default answer then replaces the button-based choice.
    box.SetDefaultAnswer(IDCANCEL);
    EXPECT_EQ(MessageBox("Again?", MB_YESNOCANCEL), IDCANCEL);

    // Every call is recorded in order, including calls answered by default.
    const auto calls = box.Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].text, "Overwrite?");
    EXPECT_EQ(calls[0].flags, MB_YESNO | MB_ICONQUESTION);
    // A caption is filled in when the call gives none.
    EXPECT_EQ(calls[0].caption, "Vantrel");
    EXPECT_EQ(calls[3].caption, "Other");
    EXPECT_EQ(calls[3].flags & MB_DEFMASK, MB_DEFBUTTON2);
    EXPECT_EQ(box.LastText(), "Again?");
}

TEST(PlatformMessageBox, UnattendedFallbackAnswersTheCautiousButton)
{
    // With no service installed, the fallback picks No or Cancel where one is offered, and OK only
    // for an OK-only box.
    ScopedMessageBoxService none(nullptr);
    EXPECT_EQ(MessageBox("Replace the file?", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox("Save changes?", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox("Go on?", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox("Note.", MB_OK), IDOK);
}

TEST(PlatformClipboard, MemoryClipboardKeepsBytes)
{
    MemoryClipboard clip;
    // The length 8 keeps the embedded NUL and the byte after it in the string.
    const std::string text("a\tb\r\nc\0d", 8);
    clip.SetText(text);
    EXPECT_EQ(clip.GetText(), text);

    SetClipboard(&clip);
    EXPECT_EQ(CurrentClipboard().GetText(), text);
    // Passing nullptr routes CurrentClipboard away from the memory clipboard.
    SetClipboard(nullptr);
    EXPECT_NE(&CurrentClipboard(), &clip);
}

TEST(PlatformSettingsStore, ProfileCallsKeepInsertionOrder)
{
    MemorySettingsStore store;
    // A missing value yields the default for strings and integers alike.
    EXPECT_EQ(store.GetString("Settings", "Missing", "dflt"), "dflt");
    EXPECT_EQ(store.GetInt("Settings", "Missing", -5), -5);

    store.WriteString("Settings", "Zeta", "1");
    store.WriteInt("Settings", "Alpha", -42);
    store.WriteString("Recent Item List\\Find", "Item0", "x=y;z");
    store.WriteString("Settings", "Zeta", "replaced");  // keeps its place
    // Value names and sections are listed in first-insertion order, not sorted.
    EXPECT_EQ(store.ValueNames("Settings"), (std::vector<std::string>{"Zeta", "Alpha"}));
    EXPECT_EQ(store.Sections(), (std::vector<std::string>{"Settings", "Recent Item List\\Find"}));
    EXPECT_EQ(store.GetString("Settings", "Zeta"), "replaced");
    EXPECT_EQ(store.GetString("Settings", "Alpha"), "-42");
    EXPECT_EQ(store.GetInt("Settings", "Alpha", 0), -42);
    EXPECT_EQ(store.GetString("Recent Item List\\Find", "Item0"), "x=y;z");
    EXPECT_FALSE(store.HasValue("settings", "Zeta")) << "names compare exactly";

    store.DeleteValue("Settings", "Zeta");
    EXPECT_FALSE(store.HasValue("Settings", "Zeta"));
    EXPECT_TRUE(store.HasValue("Settings", "Alpha"));
    store.DeleteSection("Settings");
    EXPECT_EQ(store.Sections(), (std::vector<std::string>{"Recent Item List\\Find"}));
    EXPECT_TRUE(store.ValueNames("Settings").empty());
    // Deleting a value that is not there still returns true.
    EXPECT_TRUE(store.DeleteValue("Nope", "Nope"));
}

TEST(PlatformSettingsStore, IntegersReadOnlyFromWholeDecimalText)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Only whole decimal text with an optional "-" that fits in an int is read. Overflow, trailing
    // characters, empty text, a leading blank, hex, "+" and a decimal point all yield the default
    // 99, which is stricter than IniFile::GetInt.
    const Case cases[] = {
        {"0", 0},
        {"-1", -1},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"007", 7},
        {"2147483648", 99},
        {"12abc", 99},
        {"", 99},
        {" 5", 99},
        {"0x10", 99},
        {"+3", 99},
        {"1.5", 99},
    };
    MemorySettingsStore store;
    for (const Case& c : cases) {
        store.WriteString("S", "V", c.text);
        EXPECT_EQ(store.GetInt("S", "V", 99), c.expected) << '"' << c.text << '"';
    }
}

}  // namespace

// A numbered list is read through the names present: a damaged total costs nothing, odd spellings of a
// number are not entries, and each number counts once.
TEST(PlatformSettingsStore, NumberedNamesAreBoundedByTheNamesPresent)
{
    const std::vector<std::string> names = {"Total",  "Item_3",  "Item_1", "Item_03", "Item_-2",          "Item_+4",
                                            "Item_",  "Item_5x", "item_6", "Item_7",  "Item_99999999999", "Other_2",
                                            "Item_2", "Item_2"};
    struct Case {
        int total;
        bool ignoreCase;
        std::vector<int> expected;
    };
    // Case-sensitive, only 1, 2, 3 and 7 are entries, and the spellings with a leading zero, a
    // sign, no digits, trailing letters, overflow or another prefix are skipped. The duplicate
    // Item_2 counts once, and item_6 counts only when case is ignored. A total of 3 cuts off 7,
    // and a total of 0 or less gives none.
    const Case cases[] = {
        {INT_MAX, false, {1, 2, 3, 7}},
        {INT_MAX, true, {1, 2, 3, 6, 7}},
        {3, false, {1, 2, 3}},
        {0, false, {}},
        {-5, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::NumberedNames(names, "Item_", c.total, c.ignoreCase), c.expected)
            << c.total << (c.ignoreCase ? " ignoring case" : "");
    }
}
