// The Find Replace form offscreen: its caption, the option reactions reaching the controls, a refused
// Find keeping the dialog and the request as they were, and Replace All closing with the request's lists.
#include "dialogs/combo_box_recent_items.h"
#include "dialogs/find_dlg.h"
#include "dialogs/recent_items.h"
#include "engine/in_grid/find_replace.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The control is looked up by its resource id and cast with qobject_cast, which yields null on a
// type mismatch. Callers dereference the result directly, so a wrong id or type crashes the test.
template <typename T>
T* Control(CFindDlg& dialog, int id)
{
    return qobject_cast<T*>(dialog.ControlById(id));
}

// The name map sends "Name" to column 2; the store and the box record what the dialog writes and
// shows, so tests can check both.
struct FindDlgFixture {
    ColumnNameMap names{{"Name", 2}};
    FindRequest request;
    platform::MemorySettingsStore store;
    platform::ScriptedMessageBox box;
};

TEST(FindDlgTest, OptionsReachTheControlsAndARefusalKeepsTheRequest)
{
    FindDlgFixture f;
    // The request is seeded with the column range 7..7, so the test can show that a refused Find
    // leaves it as it was.
    f.request.columnRanges = {{7, 7}};
    // The dialog is built for 9 columns and 500 rows; the caption carries only the file name, not
    // its folder.
    CFindDlg dialog("/data/files/people.csv", &f.names, 9, 500, f.request, "", "", f.store, f.box, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Find Replace: people.csv"));
    // Replace All stays disabled until a replacement text is typed.
    EXPECT_FALSE(dialog.ReplaceAllButton()->isEnabled());

    // Checking Empty Cells disables the find text, Match Case and Blank Text; a second click
    // enables the find text again.
    Control<QCheckBox>(dialog, IDC_FIND_EMPTY_CELLS)->click();
    EXPECT_FALSE(Control<QComboBox>(dialog, IDC_FIND_TEXT)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(dialog, IDC_FIND_MATCH_CASE)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(dialog, IDC_FIND_BLANK_TEXT)->isEnabled());
    Control<QCheckBox>(dialog, IDC_FIND_EMPTY_CELLS)->click();
    EXPECT_TRUE(Control<QComboBox>(dialog, IDC_FIND_TEXT)->isEnabled());

    auto* replace = Control<QComboBox>(dialog, IDC_FIND_REPLACE_TEXT);
    // A replacement text enables Replace All; checking Count then empties the replacement and
    // disables both it and Replace All.
    replace->setEditText("x");
    EXPECT_TRUE(dialog.ReplaceAllButton()->isEnabled());
    Control<QCheckBox>(dialog, IDC_FIND_COUNT)->click();
    EXPECT_EQ(replace->currentText(), QString());
    EXPECT_FALSE(replace->isEnabled());
    EXPECT_FALSE(dialog.ReplaceAllButton()->isEnabled());

    Control<QComboBox>(dialog, IDC_FIND_TEXT)->setEditText("abc");
    // The row ranges "5,2" are out of order. Find must refuse with a message, keep the dialog
    // open, leave the request's columns at 7..7 and write nothing to the store.
    Control<QLineEdit>(dialog, IDC_FIND_ROWS)->setText("5,2");
    dialog.FindButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(f.box.LastText(), "Unable to search rows or row ranges out of order.");
    EXPECT_EQ(f.request.columnRanges, (IntRangeList{{7, 7}}));
    EXPECT_TRUE(f.store.Sections().empty()) << "recent lists are written only on a successful close";
}

TEST(FindDlgTest, ReplaceAllClosesWithTheRegionAndRemembersTheTexts)
{
    FindDlgFixture f;
    // The fifth argument "Name" ends up as the column range 2..2 through the name map, and the
    // rows default to all 500. A path without a folder gives the plain caption.
    CFindDlg dialog("people.csv", &f.names, 9, 500, f.request, "Name", "", f.store, f.box, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Find Replace"));
    Control<QComboBox>(dialog, IDC_FIND_TEXT)->setEditText("a*c");
    Control<QCheckBox>(dialog, IDC_FIND_WILDCARDS)->click();
    Control<QCheckBox>(dialog, IDC_FIND_BLANK_TEXT)->click();
    ASSERT_TRUE(dialog.ReplaceAllButton()->isEnabled());
    dialog.ReplaceAllButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.replaceAll);
    EXPECT_TRUE(dialog.state.blankText);
    EXPECT_TRUE(dialog.parsed.restricted);
    EXPECT_EQ(f.request.columnRanges, (IntRangeList{{2, 2}}));
    EXPECT_EQ(f.request.rowRanges, (IntRangeList{{1, 500}}));
    // Only this accepted close writes the recent-item sections to the store.
    EXPECT_FALSE(f.store.Sections().empty());

    // Reset All brings every field back and keeps Replace All as it is.
    CFindDlg again("people.csv", &f.names, 9, 500, f.request, "", "", f.store, f.box, nullptr);
    again.show();
    again.ResetAllButton()->click();
    const FindDlgState s = again.ReadControls();
    EXPECT_EQ(s.findText, "");
    EXPECT_EQ(s.columnsText, "*");
    EXPECT_FALSE(s.useWildcards);
}

TEST(FindDlgTest, RecentItemCombosListTheirHistoryWithoutCompletingWhatIsTyped)
{
    // "aa" is in the history of both texts; typing "a" must search for "a", not for "aa".
    FindDlgFixture f;
    // Both recent-item sections are seeded with "aa", kept as at most 2 items.
    for (const char* key : {"FARSTR1", "FARSTR2"}) {
        SaveRecentItems(f.store, std::string(kRecentItemSectionPrefix) + key, 2, "aa", {});
    }
    // The find text is cleared so that neither combo starts with text already in it.
    f.request.findText = "";
    CFindDlg dialog("people.csv", &f.names, 9, 500, f.request, "", "", f.store, f.box, nullptr);
    dialog.show();
    for (int id : {IDC_FIND_TEXT, IDC_FIND_REPLACE_TEXT}) {
        SCOPED_TRACE(id);
        auto* combo = Control<QComboBox>(dialog, id);
        ASSERT_NE(combo, nullptr);
        ASSERT_GE(combo->findText("aa"), 0) << "the history is listed";
        combo->setFocus();
        // The edit is cleared and "a" is typed key by key. Inline completion would turn it into
        // "aa" and leave a selected tail; both expectations check that it does not.
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), "a");
        EXPECT_EQ(combo->currentText(), QStringLiteral("a"));
        EXPECT_EQ(combo->lineEdit()->selectedText(), QString());
    }
    // Replace All copies what was typed in each combo into the dialog's state.
    dialog.ReplaceAllButton()->click();
    EXPECT_EQ(dialog.state.findText, "a");
    EXPECT_EQ(dialog.state.replaceText, "a");

    // Every recent-item combo, the folder lists too.
    CComboBoxRecentItems folders(std::string(kRecentItemSectionPrefix) + "SEQDIR1", 1, f.store);
    folders.addItem(QStringLiteral("/data/archive"));
    folders.show();
    folders.setFocus();
    folders.lineEdit()->clear();
    QTest::keyClicks(folders.lineEdit(), "/data/a");
    EXPECT_EQ(folders.currentText(), QStringLiteral("/data/a"));
}

}  // namespace
