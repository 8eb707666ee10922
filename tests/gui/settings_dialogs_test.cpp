// The Settings, Grid Settings and Import/Export dialogs driven through their widgets, and screenshots of
// the three for a look at them.
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "dialogs/file_scan_settings_dlg.h"
#include "dialogs/grid_settings_dlg.h"
#include "dialogs/imp_exp_settings_dlg.h"
#include "dialogs/my_list_ctrl.h"
#include "engine/app_settings.h"
#include "platform/message_box.h"
#include "shell/color_convert.h"
#include "shell/grid_font.h"

namespace {

const std::vector<std::string> kChoices = {"0.50  GB", "1.00  GB", "2.00  GB", "4.00  GB"};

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
    const AppSettings before = copy;
    platform::ScriptedMessageBox boxes;
    {
        CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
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
    dialog.RuleList()->topLevelItem(0)->setSelected(true);
    dialog.OnMoveDown();
    dialog.NullRadio(2)->click();
    EXPECT_TRUE(dialog.OtherEdit()->isEnabled());
    dialog.ShowTabPage(0);
    dialog.accept();
    EXPECT_EQ(boxes.LastText(), "Please specify with which character to replace Nulls if found.");
    EXPECT_EQ(dialog.CurrentPage(), 1);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(copy.ReplaceNullsWith, 32);
    EXPECT_EQ(copy.VantrelRules, SettingsWithRules().VantrelRules);

    dialog.OtherEdit()->setText(QStringLiteral("#"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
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
    EXPECT_EQ(dialog.OtherEdit()->text(), QString::fromUtf8("\xC3\xA9"));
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
        dialog.NoLimitRadio()->click();
        EXPECT_FALSE(dialog.AmountList()->isEnabled());
        dialog.accept();
        EXPECT_EQ(copy.MemUsageLimit, "OFF");
        EXPECT_EQ(copy.MemUsageLimitBytes, 0u);
    }
    {
        AppSettings copy = SettingsWithRules();
        copy.SetMemoryUsageLimit("OFF");
        CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
        EXPECT_FALSE(dialog.AmountList()->isEnabled());
        dialog.LimitRadio()->click();
        QListWidgetItem* item = dialog.AmountList()->item(3);
        dialog.AmountList()->setCurrentItem(item);
        emit dialog.AmountList()->itemClicked(item);
        dialog.accept();
        EXPECT_EQ(copy.MemUsageLimit, "4.00  GB");
        EXPECT_EQ(copy.MemUsageLimitBytes, 4ull << 30);
    }
}

TEST(SettingsDialog, UnticingARowReachesItsRuleOnOk)
{
    AppSettings copy = SettingsWithRules();
    platform::ScriptedMessageBox boxes;
    CFileScanSettingsDlg dialog(copy, kChoices, boxes, nullptr);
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
    const Case cases[] = {{0, "19", "Enter an integer between 20 and 1000."},
                          {0, "1001", "Enter an integer between 20 and 1000."},
                          {1, "9", "Enter an integer between 10 and 500."},
                          {1, "501", "Enter an integer between 10 and 500."}};
    for (const Case& c : cases) {
        AppSettings copy;
        platform::ScriptedMessageBox boxes;
        CGridSettingsDlg dialog(copy, boxes, nullptr);
        (c.field == 0 ? dialog.WidthEdit() : dialog.HeightEdit())->setText(QString::fromUtf8(c.text));
        EXPECT_FALSE(dialog.OnPreview()) << c.text;
        EXPECT_EQ(boxes.LastText(), c.message);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.text;
        EXPECT_EQ(copy.DefaultCellWidth, 64);
        EXPECT_EQ(copy.DefaultCellHeight, 18);
    }
}

TEST(GridSettingsDialog, ColourChooserGetsAndReturnsTheCustomColours)
{
    AppSettings copy;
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
    EXPECT_EQ(start, 0xC0C0C0u);
    EXPECT_EQ(seen[0], 255u);
    EXPECT_EQ(seen[3], 65280u);
    for (size_t i : {1u, 2u, 4u, 15u}) {
        EXPECT_EQ(seen[i], kWhite) << i;
    }
    EXPECT_EQ(copy.ClrGridLines, 0x123456u);
    EXPECT_EQ(copy.CustomColors, "[0]=255:[3]=65280:[5]=65280");

    dialog.SetColorChooser([](ColorRef&, CustomColorArray&) { return false; });
    dialog.OnColor();
    EXPECT_EQ(copy.ClrGridLines, 0x123456u);
}

TEST(GridSettingsDialog, ColourValuesMapRedToTheLowByte)
{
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
    boxes.PushAnswer(platform::IDNO);
    dialog.OnReset();
    EXPECT_EQ(copy.DefaultCellWidth, 300);
    EXPECT_EQ(boxes.LastText(), "Reset all grid settings to Vantrel defaults?");
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_YESNO | platform::MB_DEFBUTTON2);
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
    EXPECT_EQ(copy.FontParts, GridFontParts(CreateGridFont("-20:700:1:Courier", AppSettings())));
}

TEST(ImportExportDialog, OkKeepsTheDialogOpenUntilTheNameIsUsable)
{
    QTemporaryDir dir;
    platform::ScriptedMessageBox boxes;
    CImpExpSettingsDlg dialog(boxes, nullptr);
    EXPECT_EQ(dialog.Direction(), 0);
    dialog.FileNameEdit()->setText(QStringLiteral("settings.ini"));
    dialog.accept();
    EXPECT_EQ(boxes.LastText(), "Please specify a file name with full path.");
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    const QString existing = QDir(dir.path()).filePath("old.ini");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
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
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    platform::ScriptedMessageBox boxes;
    AppSettings settings = SettingsWithRules();
    settings.ClrEditedCellBackground = 0xE6F5FB;
    {
        CFileScanSettingsDlg dialog(settings, kChoices, boxes, nullptr);
        dialog.show();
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
