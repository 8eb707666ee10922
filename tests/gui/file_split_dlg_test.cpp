// The Split Equally dialog, offscreen: the live number of parts and its digits while typing (never a
// message), a refusal on OK with the focus moved, and an accepted dialog's request.
#include "dialogs/file_split_dlg.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary folder, a scripted message box that records what it is asked to
// show, an in-memory settings store and the request that the dialog fills when it is accepted.
class FileSplitDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary folder is invalid, the test stops here, before any dialog or path is
        // built on it.
        ASSERT_TRUE(dir.isValid());
        request.sourcePath = dir.filePath(QStringLiteral("data.csv")).toStdString();
    }

    QTemporaryDir dir;
    platform::ScriptedMessageBox box;
    platform::MemorySettingsStore store;
    // Column names map to numbers 1 to 3, so the range "name..city" later resolves to 2..3, which
    // is two columns.
    ColumnNameMap names{{"id", 1}, {"name", 2}, {"city", 3}};
    FileSplitInfo request;
};

TEST_F(FileSplitDlgTest, TypingUpdatesPartsMarkAndDigitsWithoutMessages)
{
    // The dialog is built for 3 columns and 1000 rows; it starts on the vertical direction with
    // the range "*".
    CFileSplitDlg dialog(&names, 3, 1000, "", "", request, store, box, nullptr);
    EXPECT_TRUE(dialog.verticalRadio->isChecked());
    EXPECT_EQ(dialog.rangeEdit->text(), QStringLiteral("*"));
    dialog.partSizeEdit->setText(QStringLiteral("4"));
    // Non-digits are stripped before comparing, so any grouping in the count does not matter; 1000
    // rows at 4 per part give 250 parts, which needs 3 digits.
    EXPECT_EQ(dialog.totalPartsEdit->text().remove(QRegularExpression(QStringLiteral("[^0-9]"))),
              QStringLiteral("250"));
    EXPECT_EQ(dialog.markLabel->text(), QString());
    EXPECT_EQ(dialog.digitsEdit->text(), QStringLiteral("3"));
    dialog.partSizeEdit->setText(QStringLiteral("1"));
    EXPECT_EQ(dialog.markLabel->text(), QString());  // 1,000 parts: no mark
    dialog.rangeEdit->setText(QStringLiteral("5..1000"));
    dialog.addFirstEdit->setText(QStringLiteral("10"));
    // With the range 5..1000 and 10 added first, the parts field is left blank and the digits fall
    // to 1.
    EXPECT_TRUE(dialog.totalPartsEdit->text().isEmpty());
    EXPECT_EQ(dialog.digitsEdit->text(), QStringLiteral("1"));
    // An unreadable range only updates the fields while typing; the message box count stays at
    // zero.
    dialog.rangeEdit->setText(QStringLiteral("zz..x"));
    EXPECT_EQ(box.CallCount(), 0u);

    // Horizontally takes the columns' range and resolves names.
    dialog.horizontalRadio->click();
    EXPECT_EQ(dialog.rangeEdit->text(), QStringLiteral("*"));
    dialog.addFirstEdit->clear();
    dialog.rangeEdit->setText(QStringLiteral("name..city"));
    // The part size is still 1 from earlier, so the two columns 2..3 make 2 parts.
    EXPECT_EQ(dialog.totalPartsEdit->text(), QStringLiteral("2"));
    EXPECT_EQ(box.CallCount(), 0u);
}

TEST_F(FileSplitDlgTest, OkRefusesThenAcceptsAndFillsTheRequest)
{
    CFileSplitDlg dialog(&names, 3, 1000, "", "", request, store, box, nullptr);
    dialog.show();
    dialog.rangeEdit->setText(QStringLiteral("1..1000"));
    dialog.partSizeEdit->setText(QStringLiteral("333"));
    dialog.addFirstEdit->setText(QStringLiteral("1"));
    dialog.folderCombo->setEditText(dir.path());
    dialog.nameEdit->setText(QStringLiteral("part.csv"));
    // The part name has no "%PN", so OK shows the refusal and the dialog stays open.
    dialog.okButton->click();
    EXPECT_EQ(box.LastText(), "Please specify file part name with \"%PN\" as a placeholder for the file part number.");
    EXPECT_TRUE(dialog.isVisible());

    // The surrounding spaces are trimmed and the name is joined to the folder path.
    dialog.nameEdit->setText(QStringLiteral("  part%PN.csv "));
    dialog.okButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(request.direction, kSplitByRows);
    // The typed range 1..1000 with 1 added first is stored as rows 2..1000, with repeatFirst and
    // repeatCount both 1.
    EXPECT_EQ(request.range.first, 2);
    EXPECT_EQ(request.range.last, 1000);
    EXPECT_EQ(request.repeatFirst, 1);
    EXPECT_EQ(request.repeatCount, 1);
    EXPECT_EQ(request.partSize, 333);
    // Rows 2..1000 are 999 rows, and 999 / 333 gives 3 parts, so one digit is enough.
    EXPECT_EQ(request.digits, 1);  // 3 parts
    EXPECT_EQ(request.partPathTemplate, dir.path().toStdString() + "/part%PN.csv");
}

}  // namespace
