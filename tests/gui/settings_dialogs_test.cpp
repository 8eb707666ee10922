// The Settings, Grid Settings and Import/Export dialogs driven through their widgets, and screenshots of
// the three for a look at them.
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "dialogs/color_convert.h"
#include "dialogs/file_scan_settings_dlg.h"
#include "dialogs/get_value_dlg.h"
#include "dialogs/grid_font.h"
#include "dialogs/grid_settings_dlg.h"
#include "dialogs/imp_exp_settings_dlg.h"
#include "dialogs/my_list_ctrl.h"
#include "engine/settings/app_settings.h"
#include "platform/message_box.h"

namespace {

// The memory amounts the scan settings dialog offers, with two spaces before the unit. "2.00  GB"
// at index 2 matches the limit SettingsWithRules stores, so the dialog opens with it selected, and
// one step down reaches "4.00  GB" at index 3.
const std::vector<std::string> kChoices = {"0.50  GB", "1.00  GB", "2.00  GB", "4.00  GB"};

// Settings as the application holds them before a dialog: the default parsing rules and a memory
// limit that is one of kChoices. The tests rebuild this value to compare a copy against the
// untouched defaults.
AppSettings SettingsWithRules()
{
    AppSettings settings;
    settings.SetDefaultParsingRules();
    settings.MemUsageLimit = "2.00  GB";
    return settings;
}

TEST(SettingsDialog, ResetThenCancelLeavesTheApplicationsRulesAlone)
{
    const AppSettings application = SettingsWithRules();
    AppSettings copy = application;
    copy.VantrelRules.resize(2);  // a user's own short list
    // A snapshot of the copy as handed to the dialog, so the last check can show that the dialog
    // did write into the copy.
    const AppSettings before = copy;
    platform::ScriptedMessageBox boxes;
    {
        CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
        // Reset fills the rule list with the default rules, so its row count goes back from 2 to
        // the full default count.
        dialog.OnReset();
        EXPECT_EQ(dialog.RuleList()->topLevelItemCount(), static_cast<int>(application.VantrelRules.size()));
        dialog.reject();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // The command assigns the copy only after OK; the application keeps its record.
    EXPECT_EQ(application.VantrelRules, SettingsWithRules().VantrelRules);
    EXPECT_NE(before.VantrelRules, copy.VantrelRules);  // the discarded copy took the reset
}

TEST(SettingsDialog, AnEmptyOtherCharacterKeepsTheDialogOpenOnTheScanPage)
{
    AppSettings copy = SettingsWithRules();
    platform::ScriptedMessageBox boxes;
    CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
    // Row 0 is selected and moved down, swapping rows 0 and 1 in the dialog. The swap reaches the
    // copy only on the OK that succeeds, which the checks after the second accept show.
    dialog.RuleList()->topLevelItem(0)->setSelected(true);
    dialog.OnMoveDown();
    // The third null choice enables the character edit, which is left empty here.
    dialog.NullRadio(2)->click();
    EXPECT_TRUE(dialog.OtherEdit()->isEnabled());
    // The dialog is moved off the page that holds the null setting, so the refusal has to bring
    // page 1 back into view.
    dialog.ShowTabPage(0);
    dialog.accept();
    EXPECT_EQ(boxes.LastText(), "Please specify with which character to replace Nulls if found.");
    EXPECT_EQ(dialog.CurrentPage(), 1);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // A refused OK writes nothing: the null replacement stays 32 and the rules keep the default
    // order.
    EXPECT_EQ(copy.ReplaceNullsWith, 32);
    EXPECT_EQ(copy.VantrelRules, SettingsWithRules().VantrelRules);

    dialog.OtherEdit()->setText(QStringLiteral("#"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // '#' is stored as its character code, 35.
    EXPECT_EQ(copy.ReplaceNullsWith, 35);
    const std::vector<std::string> defaults = SettingsWithRules().VantrelRules;
    ASSERT_EQ(copy.VantrelRules.size(), defaults.size());
    EXPECT_EQ(copy.VantrelRules[0], defaults[1]);
    EXPECT_EQ(copy.VantrelRules[1], defaults[0]);
    EXPECT_TRUE(copy.RulesEdited);
}

TEST(SettingsDialog, OpensOnTheStoredOtherCharacter)
{
    AppSettings copy = SettingsWithRules();
    copy.ReplaceNullsWith = -23;  // é in the single-byte codec
    platform::ScriptedMessageBox boxes;
    CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
    EXPECT_TRUE(dialog.NullRadio(2)->isChecked());
    // The stored signed byte is shown in the edit as its Unicode character, which is é as UTF-8.
    EXPECT_EQ(dialog.OtherEdit()->text(), QString::fromUtf8("\xC3\xA9"));
    // A CJK character is put in the edit. OK is then refused and the stored value is left
    // unchanged.
    dialog.OtherEdit()->setText(QString(QChar(0x4E2D)));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(copy.ReplaceNullsWith, -23);
}

TEST(SettingsDialog, MemoryLimitStoresOffOrTheAmountsText)
{
    platform::ScriptedMessageBox boxes;
    {
        AppSettings copy = SettingsWithRules();
        CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
        EXPECT_EQ(dialog.AmountList()->currentItem()->text(), QStringLiteral("2.00  GB"));
        // Choosing no limit disables the amount list, and OK then stores the text "OFF" with a
        // byte limit of 0.
        dialog.NoLimitRadio()->click();
        EXPECT_FALSE(dialog.AmountList()->isEnabled());
        dialog.accept();
        EXPECT_EQ(copy.MemUsageLimit, "OFF");
        EXPECT_EQ(copy.MemUsageLimitBytes, 0u);
    }
    {
        AppSettings copy = SettingsWithRules();
        // A stored "OFF" makes the dialog open with the no-limit radio in effect and the amount
        // list disabled.
        copy.SetMemoryUsageLimit("OFF");
        CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
        EXPECT_FALSE(dialog.AmountList()->isEnabled());
        dialog.LimitRadio()->click();
        QListWidgetItem* item = dialog.AmountList()->item(3);
        dialog.AmountList()->setCurrentItem(item);
        // setCurrentItem moves the selection, and the emitted click is what a mouse pick would add
        // on top of it.
        emit dialog.AmountList()->itemClicked(item);
        dialog.accept();
        EXPECT_EQ(copy.MemUsageLimit, "4.00  GB");
        // 4ull << 30 is 4 × 1,073,741,824 = 4,294,967,296 bytes, the binary reading of "4.00  GB".
        EXPECT_EQ(copy.MemUsageLimitBytes, 4ull << 30);
    }
}

// Message boxes that note what the dialog showed when each message came.
struct WatchingBoxes : platform::ScriptedMessageBox {
    // Runs the watcher before the scripted answer, so what it records is the dialog's state while
    // the box is up, not after it has been answered.
    int MessageBox(const std::string& text, unsigned flags, const std::string& caption) override
    {
        if (watch) {
            watch();
        }
        return ScriptedMessageBox::MessageBox(text, flags, caption);
    }
    std::function<void()> watch;
};

// Finds the first push button whose text matches exactly, "&" mnemonic included, or returns null
// when none does.
QPushButton* ButtonNamed(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// A message about a page or a row comes after that page or row is shown: select, then tell.
TEST(SettingsDialog, MessagesComeAfterThePageOrRowTheyReferTo)
{
    AppSettings copy = SettingsWithRules();
    WatchingBoxes boxes;
    CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
    int pageShown = -1;
    int rowShown = -1;
    // Each message box records the page in view and the first selected rule row at the moment it
    // appears.
    boxes.watch = [&] {
        pageShown = dialog.CurrentPage();
        rowShown = dialog.RuleList()->GetFirstSelectedRow();
    };

    // The same empty Other character as in the earlier test. This time the check is that page 1
    // was already in view when the message came.
    dialog.NullRadio(2)->click();
    dialog.ShowTabPage(0);
    dialog.accept();
    EXPECT_EQ(boxes.LastText(), "Please specify with which character to replace Nulls if found.");
    EXPECT_EQ(pageShown, 1);

    // Add and Edit with the fields of row 2: the row is selected before "Same rule found".
    const CParsingRule& rule = dialog.Rules().At(2).rule;
    ASSERT_TRUE(rule.enabled);
    const RuleListModel::RuleFields same{rule.typeName,  rule.delimiter, rule.fileMask,  rule.consecutive,
                                         rule.qualifier, rule.skipTop,   rule.skipBottom};
    // Stands in for the rule editor and returns row 2's own fields, so both Add and Edit produce a
    // duplicate of row 2.
    dialog.SetRuleEditor([&](RuleListModel::RuleFields& fields, bool) {
        fields = same;
        return true;
    });
    dialog.ShowTabPage(0);
    struct Case {
        const char* button;
        const char* message;
        unsigned flags;  // an added duplicate is told with the information icon, an edited one with none
    };
    for (const Case& c :
         {Case{"&Add", "Same rule found, rule not added.", platform::MB_OK | platform::MB_ICONINFORMATION},
          Case{"&Edit", "Same rule found, rule not modified.", platform::MB_OK}}) {
        // Row 0 is selected before each click, so finding row 2 selected when the box appears
        // shows that the dialog moved to the duplicate before telling.
        dialog.RuleList()->SelectRow(0);
        rowShown = -1;
        QPushButton* button = ButtonNamed(&dialog, QString::fromUtf8(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        button->click();
        EXPECT_EQ(boxes.LastText(), c.message);
        // The two messages differ in their flags too: Add's box carries the information icon and
        // Edit's carries none.
        EXPECT_EQ(boxes.Calls().back().flags, c.flags) << c.button;
        EXPECT_EQ(rowShown, 2) << c.button;
    }
}

// At the size the dialog opens with, the rule list shows every column, the file mask the last of them.
TEST(SettingsDialog, TheRuleListShowsEveryColumnAtTheOpeningSize)
{
    AppSettings copy = SettingsWithRules();
    platform::ScriptedMessageBox boxes;
    CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    CMyListCtrl* list = dialog.RuleList();
    const int last = list->columnCount() - 1;
    ASSERT_EQ(list->headerItem()->text(last), QStringLiteral("File mask"));
    QHeaderView* header = list->header();
    // The last section ends no further right than the viewport's width, so the File mask column is
    // wholly visible without scrolling.
    EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last), list->viewport()->width());
    dialog.reject();
}

// An amount picked with the arrow keys is as much a pick as a click.
TEST(SettingsDialog, AnAmountPickedWithTheKeyboardIsStored)
{
    platform::ScriptedMessageBox boxes;
    AppSettings copy = SettingsWithRules();
    CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
    dialog.ShowTabPage(2);
    dialog.AmountList()->setFocus();
    // The list opens on "2.00  GB", so a single Down key moves to "4.00  GB" without any click
    // signal.
    QTest::keyClick(dialog.AmountList(), Qt::Key_Down);
    ASSERT_EQ(dialog.AmountList()->currentItem()->text(), QStringLiteral("4.00  GB"));
    dialog.accept();
    EXPECT_EQ(copy.MemUsageLimit, "4.00  GB");
    EXPECT_EQ(copy.MemUsageLimitBytes, 4ull << 30);
}

TEST(SettingsDialog, UnticingARowReachesItsRuleOnOk)
{
    AppSettings copy = SettingsWithRules();
    platform::ScriptedMessageBox boxes;
    CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
    // Unchecking row 2 marks the rules as changed. On OK only that rule's stored text starts with
    // "0:", and its neighbour keeps "1:".
    dialog.RuleList()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(dialog.Rules().RulesChanged());
    dialog.accept();
    EXPECT_EQ(copy.VantrelRules[2].substr(0, 2), "0:");
    EXPECT_EQ(copy.VantrelRules[1].substr(0, 2), "1:");
}

TEST(GridSettingsDialog, SizesOutsideTheirRangesAreRefused)
{
    struct Case {
        int field;  // 0 width, 1 height
        const char* text;
        const char* message;
    };
    // Each range is tested one step past each end: width 20 to 1000 and height 10 to 500.
    const Case cases[] = {{0, "19", "Enter an integer between 20 and 1000."},
                          {0, "1001", "Enter an integer between 20 and 1000."},
                          {1, "9", "Enter an integer between 10 and 500."},
                          {1, "501", "Enter an integer between 10 and 500."}};
    for (const Case& c : cases) {
        AppSettings copy;
        platform::ScriptedMessageBox boxes;
        CGridSettingsDlg dialog(copy, boxes, nullptr);
        (c.field == 0 ? dialog.WidthEdit() : dialog.HeightEdit())->setText(QString::fromUtf8(c.text));
        // Preview checks the fields as OK does. It returns false and shows the range message for
        // the field at fault.
        EXPECT_FALSE(dialog.OnPreview()) << c.text;
        EXPECT_EQ(boxes.LastText(), c.message);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.text;
        // Because the OK was refused, the cell size stays at the defaults, 64 by 18.
        EXPECT_EQ(copy.DefaultCellWidth, 64);
        EXPECT_EQ(copy.DefaultCellHeight, 18);
    }
}

// Each number has up-down arrows that step inside its range; typing stays free for the range message.
TEST(GridSettingsDialog, ArrowsStepInsideEachRange)
{
    struct Case {
        int field;  // 0 width, 1 height, 2 wheel rows, 3 wheel columns
        const char* start;
        bool up;
        const char* after;
    };
    // At a bound the arrow leaves the value as it is. Inside the range it steps by one, as 64 goes
    // up to 65 and 5 goes down to 4.
    const Case cases[] = {{0, "1000", true, "1000"}, {0, "20", false, "20"},    {0, "64", true, "65"},
                          {1, "500", true, "500"},   {1, "10", false, "10"},    {2, "1000", true, "1000"},
                          {2, "1", false, "1"},      {3, "1000", true, "1000"}, {3, "1", false, "1"},
                          {3, "5", false, "4"}};
    for (const Case& c : cases) {
        AppSettings copy;
        platform::ScriptedMessageBox boxes;
        CGridSettingsDlg dialog(copy, boxes, nullptr);
        QLineEdit* edits[] = {dialog.WidthEdit(), dialog.HeightEdit(), dialog.WheelRowsEdit(),
                              dialog.WheelColumnsEdit()};
        QLineEdit* edit = edits[c.field];
        edit->setText(QString::fromUtf8(c.start));
        // Spin takes the same field index as the edits array, so each case's arrows belong to its
        // own edit.
        CEditSpinButton* spin = dialog.Spin(c.field);
        ASSERT_NE(spin, nullptr);
        (c.up ? spin->UpButton() : spin->DownButton())->click();
        EXPECT_EQ(edit->text().toStdString(), c.after) << c.field << " " << c.start;
        // The Up and Down keys in the edit step the same way.
        edit->setText(QString::fromUtf8(c.start));
        QTest::keyClick(edit, c.up ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(edit->text().toStdString(), c.after) << c.field << " " << c.start;
    }
}

// A face name far wider than the dialog is cut short: the dialog keeps a size that fits the screen.
TEST(GridSettingsDialog, ALongFaceNameKeepsTheDialogNarrow)
{
    AppSettings copy;
    const std::string face(300, 'W');
    copy.FontParts = "-13:400:0:" + face;
    platform::ScriptedMessageBox boxes;
    CGridSettingsDlg dialog(copy, boxes, nullptr);
    AppSettings plain;
    CGridSettingsDlg usual(plain, boxes, nullptr);
    // The minimum width equals the width of a dialog with the default font, so the long name adds
    // no width. The full name stays in the face label's tooltip.
    EXPECT_EQ(dialog.minimumSizeHint().width(), usual.minimumSizeHint().width());
    EXPECT_LT(dialog.sizeHint().width(), 800);
    EXPECT_EQ(dialog.FaceLabel()->toolTip().toStdString(), face);
}

TEST(GridSettingsDialog, ColourChooserGetsAndReturnsTheCustomColours)
{
    AppSettings copy;
    // Custom colours are stored as "[index]=value" entries joined by colons. Once the chooser has
    // run, the stored text keeps entries 0 and 3, adds 5, and no longer holds the [16] entry.
    copy.CustomColors = "[0]=255:[3]=65280:[16]=12345";
    platform::ScriptedMessageBox boxes;
    CGridSettingsDlg dialog(copy, boxes, nullptr);
    CustomColorArray seen{};
    ColorRef start = 0;
    dialog.SetColorChooser([&](ColorRef& color, CustomColorArray& custom) {
        seen = custom;
        start = color;
        color = 0x123456;
        custom[5] = 0x00FF00;
        return true;
    });
    dialog.ColorList()->setCurrentIndex(8);  // Grid lines
    dialog.OnColor();
    // The chooser starts from the grid lines colour of the default settings, 0xC0C0C0.
    EXPECT_EQ(start, 0xC0C0C0u);
    EXPECT_EQ(seen[0], 255u);
    EXPECT_EQ(seen[3], 65280u);
    // Slots with no stored entry are handed to the chooser as white.
    for (size_t i : {1u, 2u, 4u, 15u}) {
        EXPECT_EQ(seen[i], kWhite) << i;
    }
    EXPECT_EQ(copy.ClrGridLines, 0x123456u);
    // 65280 is 0x00FF00, the value the chooser put in slot 5.
    EXPECT_EQ(copy.CustomColors, "[0]=255:[3]=65280:[5]=65280");

    // A chooser that is cancelled leaves the colour as it was.
    dialog.SetColorChooser([](ColorRef&, CustomColorArray&) { return false; });
    dialog.OnColor();
    EXPECT_EQ(copy.ClrGridLines, 0x123456u);
}

TEST(GridSettingsDialog, ColourValuesMapRedToTheLowByte)
{
    // A colour value holds red in the low byte, then green, then blue. So 0x4080FF has red 0xFF,
    // green 0x80 and blue 0x40, and the top byte is ignored.
    EXPECT_EQ(ColorRefToQColor(0x4080FF), QColor(255, 128, 64));
    EXPECT_EQ(QColorToColorRef(QColor(255, 128, 64)), 0x4080FFu);
    EXPECT_EQ(ColorRefToQColor(0xFF4080FF), QColor(255, 128, 64));
}

TEST(GridSettingsDialog, ResetRestoresTheLookButKeepsTheCustomColours)
{
    AppSettings copy;
    copy.CustomColors = "[2]=42";
    copy.DefaultCellWidth = 300;
    copy.FontParts = "-20:700:1:Courier";
    copy.ClrBackground = 0x010203;
    copy.MouseWheelRows = 40;
    copy.RowColCoordinates = 0;
    platform::ScriptedMessageBox boxes;
    CGridSettingsDlg dialog(copy, boxes, nullptr);
    // The pushed No answers the first Reset, which leaves everything as it was. The box defaults
    // to its second button, No.
    boxes.PushAnswer(platform::IDNO);
    dialog.OnReset();
    EXPECT_EQ(copy.DefaultCellWidth, 300);
    EXPECT_EQ(boxes.LastText(), "Reset all grid settings to Vantrel defaults?");
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_YESNO | platform::MB_DEFBUTTON2);
    // With no answer pushed, the scripted box's own answer lets this Reset go through. It restores
    // the width, font, colours, wheel step and coordinates, keeps the custom colours and refreshes
    // the width field.
    dialog.OnReset();
    EXPECT_EQ(copy.DefaultCellWidth, 64);
    EXPECT_EQ(copy.FontParts, "-13:400:0:Arial");
    EXPECT_EQ(copy.ClrBackground, 0xFFFFFFu);
    EXPECT_EQ(copy.MouseWheelRows, 5);
    EXPECT_EQ(copy.RowColCoordinates, 1);
    EXPECT_EQ(copy.CustomColors, "[2]=42");
    EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("64"));
}

TEST(GridSettingsDialog, ChosenFontIsStoredInItsTextForm)
{
    AppSettings copy;
    platform::ScriptedMessageBox boxes;
    CGridSettingsDlg dialog(copy, boxes, nullptr);
    dialog.SetFontChooser([](QFont& font) {
        font = CreateGridFont("-20:700:1:Courier", AppSettings());
        return true;
    });
    dialog.OnFont();
    // The stored font is compared as the text form GridFontParts makes of the same chosen font.
    EXPECT_EQ(copy.FontParts, GridFontParts(CreateGridFont("-20:700:1:Courier", AppSettings())));
}

TEST(ImportExportDialog, OkKeepsTheDialogOpenUntilTheNameIsUsable)
{
    QTemporaryDir dir;
    platform::ScriptedMessageBox boxes;
    CImpExpSettingsDlg dialog(boxes, nullptr);
    EXPECT_EQ(dialog.Direction(), 0);
    dialog.FileNameEdit()->setText(QStringLiteral("settings.ini"));
    // A bare file name is refused; the name has to carry a full path.
    dialog.accept();
    EXPECT_EQ(boxes.LastText(), "Please specify a file name with full path.");
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    const QString existing = QDir(dir.path()).filePath("old.ini");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Direction 1 asks before replacing a file that already exists. The pushed No keeps the dialog
    // open with the name unchanged.
    dialog.SetDirection(1);
    dialog.FileNameEdit()->setText(existing);
    boxes.PushAnswer(platform::IDNO);
    dialog.accept();
    EXPECT_EQ(boxes.LastText(), "old.ini already exists.\nDo you want to replace it?");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.FileNameEdit()->text(), existing);
    dialog.accept();  // Yes
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.FileName(), existing.toStdString());
}

// Saves the three settings dialogs as pictures in the build folder's screenshots.
TEST(SettingsDialogScreenshots, SavesTheThreeDialogs)
{
    // The pictures go to a screenshots folder beside the application's folder, made here if it is
    // not there.
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    platform::ScriptedMessageBox boxes;
    AppSettings settings = SettingsWithRules();
    settings.ClrEditedCellBackground = 0xE6F5FB;
    {
        CFileScanSettingsDlg dialog(settings, kChoices, boxes, nullptr);
        // The dialog is shown before grabbing, so each picture has the dialog's laid-out size.
        dialog.show();
        // Each of the four pages is shown in turn and saved as settings_dialog_0.png through
        // settings_dialog_3.png.
        for (int page = 0; page < 4; ++page) {
            dialog.ShowTabPage(page);
            EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(QStringLiteral("settings_dialog_%1.png").arg(page))));
        }
    }
    {
        CGridSettingsDlg dialog(settings, boxes, nullptr);
        dialog.show();
        EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath("grid_settings_dialog.png")));
    }
    {
        CImpExpSettingsDlg dialog(boxes, nullptr);
        dialog.show();
        EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath("import_export_dialog.png")));
    }
}

}  // namespace
