// A small dialog built on the dialog base, offscreen: help topics by F1 and "?" buttons, suggested result
// names on double-click, the bad-field protocol, and the report list.
#include "dialogs/base_dlg.h"
#include "dialogs/combo_box_recent_items.h"
#include "dialogs/file_base_dlg.h"
#include "dialogs/help_service.h"
#include "dialogs/list_columns.h"
#include "dialogs/my_list_ctrl.h"
#include "dialogs/recent_items.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "tests/gui/wait_for.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Focus and activation arrive within a few turns of the event loop; a failing wait gives up after this.
constexpr std::chrono::seconds kFocusWait{5};

// A key press and release delivered to `target`; unhandled keys travel up to its parents.
void KeyClick(QWidget* target, Qt::Key key)
{
    // Both events go through sendEvent, so they are handled before KeyClick returns and any help
    // request the key causes is already recorded when the test checks it.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// Sends press, release, double-click, release: the order Qt delivers for a real double-click. It
// sends them at (4, 4) inside `target`, with the global point mapped from it so that local and
// global positions agree.
void DoubleClick(QWidget* target)
{
    const QPointF local(4, 4);
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    QApplication::sendEvent(target, &dbl);
    QMouseEvent release2(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release2);
}

// Keeps every topic asked for, in call order, so the tests check both which topics were requested
// and how many.
class RecordingHelp : public HelpService {
public:
    void ShowHelpTopic(const std::string& topic) override { topics.push_back(topic); }
    std::vector<std::string> topics;
};

// Control ids given with SetControlId. HelpTopics keys its table by them; kHelpButton and kCancel
// have no entry there.
constexpr int kResultEdit = 1218;
constexpr int kOtherEdit = 1219;
constexpr int kHelpButton = 1400;
constexpr int kCancel = 2;
constexpr int kCount = 1220;

class SortLikeDlg : public CBaseDlg {
public:
    SortLikeDlg(platform::MessageBoxService& messages, HelpService* help) : CBaseDlg(messages, help)
    {
        auto* layout = new QVBoxLayout(this);
        result = new QLineEdit(this);
        other = new QLineEdit(this);
        question = new QPushButton("?", this);
        cancel = new QPushButton("Cancel", this);
        count = new QSpinBox(this);
        layout->addWidget(count);
        SetControlId(count, kCount);
        SetControlId(result, kResultEdit);
        SetControlId(other, kOtherEdit);
        SetControlId(question, kHelpButton);
        SetControlId(cancel, kCancel);
        for (QWidget* w : {static_cast<QWidget*>(result), static_cast<QWidget*>(other), static_cast<QWidget*>(question),
                           static_cast<QWidget*>(cancel)}) {
            layout->addWidget(w);
        }
        // Ties the "?" button to kResultEdit, so clicking it asks for the result edit's topic, not
        // one of its own.
        AddHelpButton(question, kResultEdit);
    }

    QLineEdit* result;
    QLineEdit* other;
    QPushButton* question;
    QPushButton* cancel;
    QSpinBox* count;

protected:
    // The topic asked for when the focused control has no entry in HelpTopics, as the cancel
    // button shows.
    std::string HelpName() const override { return "FileSortDlg"; }
    std::map<int, std::string> HelpTopics() const override
    {
        return {{kResultEdit, "FileSortDlg_Result_file_name"},
                {kOtherEdit, "FileSortDlg_Other"},
                {kCount, "FileSortDlg_Count"}};
    }
};

// Every test starts from a shown, active dialog. If it never becomes active within kFocusWait, the
// ASSERT in SetUp ends the test.
struct DialogFixture : ::testing::Test {
    void SetUp() override
    {
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(WaitFor([this] { return dlg.isActiveWindow(); }, kFocusWait));
    }
    // Reactivates the dialog and waits for the focus to land on `w` before sending F1, so each
    // press is handled with `w` focused.
    void FocusAndPressF1(QWidget* w)
    {
        dlg.activateWindow();
        w->setFocus();
        ASSERT_TRUE(WaitFor([w] { return QApplication::focusWidget() == w; }, kFocusWait));
        KeyClick(w, Qt::Key_F1);
    }

    // box and help are declared before dlg, so they are built before the dialog and destroyed
    // after it.
    platform::ScriptedMessageBox box;
    RecordingHelp help;
    SortLikeDlg dlg{box, &help};
};

TEST_F(DialogFixture, F1OnAFieldAsksForThatFieldsTopic)
{
    FocusAndPressF1(dlg.result);
    FocusAndPressF1(dlg.other);
    FocusAndPressF1(dlg.cancel);  // no table entry: the dialog's own topic
    FocusAndPressF1(dlg.count);   // a control that handles keys of its own
    EXPECT_EQ(help.topics, (std::vector<std::string>{"FileSortDlg_Result_file_name", "FileSortDlg_Other", "FileSortDlg",
                                                     "FileSortDlg_Count"}));
}

TEST_F(DialogFixture, QuestionButtonAsksForItsFieldsTopicAndMenusOpenNothing)
{
    dlg.question->click();
    EXPECT_EQ(help.topics, (std::vector<std::string>{"FileSortDlg_Result_file_name"}));
    // A help request from a menu item records nothing: the count stays at the single topic from
    // the click.
    dlg.OnHelpInfo({HELPINFO_MENUITEM, kResultEdit});
    EXPECT_EQ(help.topics.size(), 1u);
}

TEST_F(DialogFixture, DoubleClickFillsTheNewestSuggestionOfAnEmptyEdit)
{
    // Registers the result edit for /data/sales.csv with suffix "-x"; the next line's registration
    // for the same edit and path takes this entry's place.
    dlg.RegisterFileNameEdit(dlg.result, "/data/sales.csv", "-x");
    dlg.RegisterFileNameEdit(dlg.result, "/data/sales.csv", "-sorted");  // replaces, no second entry
    EXPECT_EQ(dlg.fileNameEdits.size(), 1u);
    dlg.RegisterFileNameEdit(dlg.other, "/data/b.csv", nullptr);
    dlg.RegisterFileNameEdit(dlg.result, "/data/c.txt", "-y");  // A, B, A: a third entry
    EXPECT_EQ(dlg.fileNameEdits.size(), 3u);

    // The empty result edit takes its newest entry, /data/c.txt with "-y": the bare name "c" plus
    // "-y" plus ".txt" gives "c-y.txt", and the cursor sits at 3, just before the extension, with
    // nothing selected.
    DoubleClick(dlg.result);
    EXPECT_EQ(dlg.result->text().toStdString(), "c-y.txt");
    EXPECT_EQ(dlg.result->cursorPosition(), 3);
    EXPECT_FALSE(dlg.result->hasSelectedText());

    // With bareFileName off the whole path is kept, and a null suffix adds nothing: "/data/b.csv",
    // with the cursor at 7, after "/data/b".
    dlg.bareFileName = false;
    DoubleClick(dlg.other);
    EXPECT_EQ(dlg.other->text().toStdString(), "/data/b.csv");
    EXPECT_EQ(dlg.other->cursorPosition(), 7);

    // An edit that holds text, even a blank, is left to the ordinary double-click.
    dlg.other->setText(" ");
    DoubleClick(dlg.other);
    EXPECT_EQ(dlg.other->text().toStdString(), " ");
}

// The focus starts on cancel, so the move to `other` can be seen; it arrives through the event
// loop, hence the WaitFor.
TEST_F(DialogFixture, FailFieldShowsTheMessageAndFocusesTheField)
{
    dlg.activateWindow();
    dlg.cancel->setFocus();
    EXPECT_FALSE(dlg.FailField(dlg.other, "Please specify a name for the result file."));
    EXPECT_EQ(box.LastText(), "Please specify a name for the result file.");
    EXPECT_EQ(box.Calls().back().flags, platform::MB_OK);
    EXPECT_TRUE(WaitFor([this] { return QApplication::focusWidget() == dlg.other; }, kFocusWait));
    // ControlById returns the widget given that id by SetControlId, and nullptr for an id nobody
    // registered.
    EXPECT_EQ(dlg.ControlById(kOtherEdit), dlg.other);
    EXPECT_EQ(dlg.ControlById(9999), nullptr);
}

TEST(FileBaseDlg, BadListKeepsTheDialogOpenWithTheFocusOnItsField)
{
    platform::ScriptedMessageBox box;
    const ColumnNameMap names{{"City", 2}};
    CFileBaseDlg dlg(&names, 5, 50, box, nullptr);
    auto* layout = new QVBoxLayout(&dlg);
    auto* columns = new QLineEdit(&dlg);
    auto* other = new QLineEdit(&dlg);
    layout->addWidget(columns);
    layout->addWidget(other);
    dlg.show();
    dlg.activateWindow();
    // The focus starts away from `columns`, so the later move onto it shows that the bad list put
    // it there.
    other->setFocus();
    ASSERT_TRUE(WaitFor([other] { return QApplication::focusWidget() == other; }, kFocusWait));

    RangeListSettings settings;
    settings.maximum = dlg.columnCount;
    settings.columnList = true;
    settings.emptyMessage = "Please specify which columns to search,\nor enter '*' to search them all.";
    IntRangeList pairs;
    // Spaces around entries are trimmed and the text is rewritten as "City,4". "City" resolves
    // through the name map to 2, and each single column becomes a pair such as {2, 2}.
    std::string text = " City , 4 ";
    EXPECT_TRUE(dlg.ParseRangeListField(columns, text, settings, pairs));
    EXPECT_EQ(text, "City,4");
    EXPECT_EQ(pairs, (IntRangeList{{2, 2}, {4, 4}}));
    // A list of separators alone counts as empty. It shows settings.emptyMessage, returns false
    // and moves the focus to `columns`.
    text = ",,";
    EXPECT_FALSE(dlg.ParseRangeListField(columns, text, settings, pairs));
    EXPECT_EQ(box.LastText(), settings.emptyMessage);
    EXPECT_TRUE(WaitFor([columns] { return QApplication::focusWidget() == columns; }, kFocusWait));
}

TEST(ListCtrl, ColumnsRowsAndSelection)
{
    CMyListCtrl list;
    list.resize(600, 200);
    // A second SetupColumns replaces the columns and drops the existing rows, which leaves 6
    // columns and no rows. An unknown id returns false and keeps the columns.
    ASSERT_TRUE(list.SetupColumns(IDS_JOIN_FILE_LIST_COLUMNS));
    EXPECT_EQ(list.InsertRow(-1, {"old"}, nullptr), 0);
    ASSERT_TRUE(list.SetupColumns(IDS_RULE_LIST_COLUMNS));
    EXPECT_EQ(list.columnCount(), 6);
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(list.headerItem()->text(3).toStdString(), "Text qualifier");
    EXPECT_EQ(list.columnWidth(4), 95);
    EXPECT_FALSE(list.SetupColumns(12345));
    EXPECT_EQ(list.columnCount(), 6);

    int data[5] = {};
    // A row with no texts is refused with -1. Index -1 appends and returns the new row's index;
    // index 0 inserts in front, pushing data[0]'s row down to 1. GetItemData gives nullptr past
    // the last row.
    EXPECT_EQ(list.InsertRow(-1, {}, nullptr), -1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.InsertRow(-1, {"r" + std::to_string(i), "sep"}, &data[i]), i);
    }
    EXPECT_EQ(list.InsertRow(-1, {"last"}, nullptr), 5);
    EXPECT_EQ(list.InsertRow(0, {"first"}, &data[4]), 0);
    EXPECT_EQ(list.GetItemData(0), &data[4]);
    EXPECT_EQ(list.GetItemData(1), &data[0]);
    EXPECT_EQ(list.GetItemData(99), nullptr);
    // SetCellText returns the row on success. It returns -1 for column 6 (only 0..5 exist) or row
    // 70 (only 7 rows).
    EXPECT_EQ(list.SetCellText(1, 5, "*.csv"), 1);
    EXPECT_EQ(list.topLevelItem(1)->text(5).toStdString(), "*.csv");
    EXPECT_EQ(list.SetCellText(1, 6, "x"), -1);
    EXPECT_EQ(list.SetCellText(70, 0, "x"), -1);

    // SelectRow refuses -1 and the row count. Selecting 3 and then 2 leaves row 2 as the only
    // selection.
    EXPECT_EQ(list.GetFirstSelectedRow(), -1);
    EXPECT_FALSE(list.SelectRow(-1));
    EXPECT_FALSE(list.SelectRow(list.topLevelItemCount()));
    EXPECT_EQ(list.GetFirstSelectedRow(), -1);
    EXPECT_TRUE(list.SelectRow(3));
    EXPECT_TRUE(list.SelectRow(2));
    EXPECT_EQ(list.GetFirstSelectedRow(), 2);
    EXPECT_EQ(list.selectedItems().size(), 1);
}

TEST(ListCtrl, SharedWidthUsesTheControlsWidth)
{
    // The two columns marked -1 share the 425 pixels given as the control's width, and the second
    // of them comes out 200 wide.
    EXPECT_EQ(ParseListColumns("A@-1_B@-1_EOL@0", 425)[1].width, 200);
}

TEST(RecentCombo, LoadsKeepsTypedTextAndSavesMostRecentFirst)
{
    platform::MemorySettingsStore store;
    const std::string section = "Recent Item List\\FARSTR1";
    store.WriteString(section, "Item1", "alpha");
    store.WriteString(section, "Item2", "beta");
    store.WriteInt(section, "Total", 2);
    // LoadItems reads Item1..ItemN, with N taken from "Total", into the list and leaves the edit
    // text empty.
    CComboBoxRecentItems combo(section, kRecentTexts, store);
    EXPECT_TRUE(combo.LoadItems());
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentText().toStdString(), "");
    // Typed text is cut to 1000 characters.
    combo.setEditText(QString(1200, QChar('z')));
    EXPECT_EQ(combo.currentText().size(), 1000);
    combo.setEditText("beta");
    // Saving writes the current text first ("beta") and the remaining item after it, with a total
    // of 2 and no duplicate of "beta". Afterwards the combo's list is empty.
    EXPECT_TRUE(combo.SaveItems());
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(store.GetString(section, "Item1"), "beta");
    EXPECT_EQ(store.GetString(section, "Item2"), "alpha");
    EXPECT_EQ(store.GetInt(section, "Total", 0), 2);
}

}  // namespace
