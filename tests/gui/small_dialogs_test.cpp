// The Go To, value and occurrences dialogs driven through their widgets, offscreen.
#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <gtest/gtest.h>

#include "dialogs/get_value_dlg.h"
#include "dialogs/goto_dlg.h"
#include "dialogs/help_service.h"
#include "dialogs/occurrences_dlg.h"
#include "dialogs/small_dialog_checks.h"
#include "platform/message_box.h"

namespace {

// Stands in for the help service and keeps each requested topic in call order, so a test can
// compare the exact sequence of topics a dialog asked for without any help being shown.
class RecordingHelp : public HelpService {
public:
    void ShowHelpTopic(const std::string& topic) override { topics.push_back(topic); }
    std::vector<std::string> topics;
};

// The label text of the form's first row.
QString FirstFieldLabel(const CGotoDlg& dialog)
{
    // Takes the first QFormLayout among the dialog's children and reads the widget in the label
    // role of row 0; if that widget is not a QLabel an empty QString comes back. The two Go To
    // templates differ in which field comes first, so this text tells them apart.
    const auto* form = dialog.findChild<QFormLayout*>();
    const auto* label = qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::LabelRole)->widget());
    return label ? label->text() : QString();
}

TEST(GotoDialog, BothTemplatesRefuseRow501AndColumn0OnFiveHundredByTwenty)
{
    // The same checks run for both templates; SCOPED_TRACE puts the template id on every failure
    // so it is clear which layout broke.
    for (const int templateId : {IDD_GOTO_ROW_FIRST, IDD_GOTO_COLUMN_FIRST}) {
        SCOPED_TRACE(templateId);
        platform::ScriptedMessageBox boxes;
        RecordingHelp help;
        CGotoDlg dialog(templateId, boxes, &help);
        EXPECT_EQ(FirstFieldLabel(dialog), templateId == IDD_GOTO_ROW_FIRST ? "&Row:" : "&Column:");
        EXPECT_EQ(dialog.windowTitle(), "Go To Cell");
        dialog.rowMax = 500;
        dialog.columnMax = 20;
        // Row and column were never set here, and after UpdateControls both edits are expected to
        // show 1.
        dialog.UpdateControls();
        EXPECT_EQ(dialog.RowEdit()->text(), "1");
        EXPECT_EQ(dialog.ColumnEdit()->text(), "1");

        dialog.RowEdit()->setText("501");
        dialog.ColumnEdit()->setText("0");
        // Row 501 is above rowMax and column 0 is below 1; the expected message gives the column's
        // range of 1 to 20, so the column is checked and reported before the row.
        dialog.accept();  // both wrong: the column is named and stays in focus
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(boxes.LastText(), "Enter an integer between 1 and 20.");

        // With the column now at its upper bound of 20, the next refusal is the row's: 501 against
        // the range 1 to 500.
        dialog.ColumnEdit()->setText("20");
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(boxes.LastText(), "Enter an integer between 1 and 500.");

        // 500 equals rowMax, so the bounds are inclusive and this OK is accepted; the two refusals
        // above are the only boxes shown, hence a call count of 2.
        dialog.RowEdit()->setText("500");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.row, 500);
        EXPECT_EQ(dialog.column, 20);
        EXPECT_EQ(boxes.CallCount(), 2u);

        // OnHelpInfo maps the control id of a help request to a topic: the column edit gives
        // GotoDlg_Column and id 1 gives GotoDlg_Goto.
        dialog.OnHelpInfo({HELPINFO_WINDOW, kGotoColumnEdit});
        dialog.OnHelpInfo({HELPINFO_WINDOW, 1});
        EXPECT_EQ(help.topics, (std::vector<std::string>{"GotoDlg_Column", "GotoDlg_Goto"}));
    }
}

TEST(GotoDialog, EditsTakeDigitsOnly)
{
    platform::ScriptedMessageBox boxes;
    CGotoDlg dialog(IDD_GOTO_ROW_FIRST, boxes, nullptr);
    QString text = QStringLiteral("-5");
    int position = 0;
    // A leading minus sign is Invalid, not Intermediate, so a negative number cannot even be
    // typed; plain digits are Acceptable. The position variable is reused for both calls.
    EXPECT_EQ(dialog.RowEdit()->validator()->validate(text, position), QValidator::Invalid);
    text = QStringLiteral("12");
    EXPECT_EQ(dialog.ColumnEdit()->validator()->validate(text, position), QValidator::Acceptable);
}

TEST(GotoDialog, DoModalShowsTheMembersAndReturnsOnGoTo)
{
    platform::ScriptedMessageBox boxes;
    CGotoDlg dialog(IDD_GOTO_COLUMN_FIRST, boxes, nullptr);
    dialog.row = 3;
    dialog.column = 4;
    dialog.rowMax = 10;
    dialog.columnMax = 10;
    QString shownRow;
    // The zero-delay timer fires inside DoModal's own event loop, once the dialog is running: it
    // records what the row edit shows, types 9 and accepts, which ends the modal loop.
    QTimer::singleShot(0, &dialog, [&] {
        shownRow = dialog.RowEdit()->text();
        dialog.RowEdit()->setText("9");
        dialog.accept();
    });
    // DoModal copies the edit back into row; column keeps 4 because its edit was never touched,
    // and 9 lies within rowMax of 10.
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(shownRow, "3");
    EXPECT_EQ(dialog.row, 9);
    EXPECT_EQ(dialog.column, 4);
}

TEST(GetValueDialog, TypedTenThousandAndOneIsRefusedWithTheMessage)
{
    platform::ScriptedMessageBox boxes;
    CGetValueDlg dialog(boxes);
    dialog.caption = "Insert Column";
    dialog.prompt = "Column width:";
    dialog.hint = "Fixed width";
    dialog.value = 12;
    // OnInitDialog carries caption, prompt, hint and value into the title, the labels and the
    // edit, and the spin's range is expected to be 1 to 10000.
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), "Insert Column");
    EXPECT_EQ(dialog.PromptLabel()->text(), "Column width:");
    EXPECT_EQ(dialog.HintLabel()->text(), "Fixed width");
    EXPECT_EQ(dialog.ValueEdit()->text(), "12");
    EXPECT_EQ(dialog.spin->Lower(), 1);
    EXPECT_EQ(dialog.spin->Upper(), 10000);

    dialog.ValueEdit()->setText("10001");  // typing is not held back by the arrows' range
    EXPECT_EQ(dialog.ValueEdit()->text(), "10001");
    // The refused OK leaves value at 12; the member changes only with an accepted OK, as the 10000
    // read after the next accept shows.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.LastText(), "Enter an integer between 1 and 10000.");
    EXPECT_EQ(dialog.value, 12);

    dialog.ValueEdit()->setText("10000");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.value, 10000);
}

// The column-width question: the title shows whole beside the title bar's buttons, and each line of the
// prompt and the hint fits without a break of its own.
TEST(GetValueDialog, TheDialogIsWideEnoughForItsTitleAndItsLines)
{
    platform::ScriptedMessageBox boxes;
    CGetValueDlg dialog(boxes);
    dialog.caption = "Fixed Column Width File";
    dialog.prompt = "Only one column can be added at a time. \nWhat is the width of the new column?";
    dialog.hint = "(number of characters)";
    dialog.OnInitDialog();
    dialog.show();
    QApplication::processEvents();
    const QFontMetrics metrics(dialog.font());
    const int titleBarButtons = 96;  // the icon and the close, minimise and maximise buttons
    // The width must hold the caption's advance plus the 96 pixels allowed for the title bar; a
    // caption 200 pixels wide, for example, needs a dialog at least 296 pixels wide.
    EXPECT_GE(dialog.width(), metrics.horizontalAdvance(dialog.caption) + titleBarButtons);
    // The prompt is split on its newline and each line must fit in the label's contents rect, so
    // no line wraps by itself; a label height of at least two line spacings keeps both lines
    // visible.
    for (const QString& line : dialog.prompt.split('\n')) {
        EXPECT_GE(dialog.PromptLabel()->contentsRect().width(), metrics.horizontalAdvance(line)) << line.toStdString();
    }
    EXPECT_GE(dialog.HintLabel()->contentsRect().width(), metrics.horizontalAdvance(dialog.hint));
    EXPECT_GE(dialog.PromptLabel()->height(), 2 * metrics.lineSpacing());
}

TEST(GetValueDialog, ArrowsStopAtOneAndTenThousand)
{
    platform::ScriptedMessageBox boxes;
    CGetValueDlg dialog(boxes);
    struct Case {
        const char* start;
        int steps;
        const char* after;
    };
    // Each case sets the edit, steps the spin and checks the clamped text: 9999 up one gives 10000
    // and stops there, 2 down one gives 1 and stops there, an empty edit stepped up gives 1, and
    // 50000, above the range, stepped down lands on 10000 rather than 49999.
    const Case cases[] = {{"9999", 1, "10000"}, {"10000", 1, "10000"}, {"2", -1, "1"},
                          {"1", -1, "1"},       {"", 1, "1"},          {"50000", -1, "10000"}};
    dialog.OnInitDialog();
    for (const Case& c : cases) {
        dialog.ValueEdit()->setText(c.start);
        dialog.spin->StepBy(c.steps);
        EXPECT_EQ(dialog.ValueEdit()->text(), c.after) << c.start << " " << c.steps;
    }
    // The arrow buttons behave like StepBy: up at 10000 stays at 10000, and down gives 9999.
    dialog.ValueEdit()->setText("10000");
    dialog.spin->UpButton()->click();
    EXPECT_EQ(dialog.ValueEdit()->text(), "10000");
    dialog.spin->DownButton()->click();
    EXPECT_EQ(dialog.ValueEdit()->text(), "9999");
}

TEST(OccurrencesDialog, TextsAndTheIconOfTheSuccessFlag)
{
    platform::ScriptedMessageBox boxes;
    // One dialog per success flag, each filled with the same texts, so only the icon kind may
    // differ; a pixmap is expected either way.
    for (const bool success : {true, false}) {
        COccurrencesDlg dialog(boxes);
        EXPECT_EQ(dialog.caption, "Vantrel");
        dialog.heading = "Search complete.";
        dialog.fileSearched = "data.csv";
        dialog.itemSearched = "abc";
        dialog.options = "Match case";
        dialog.rowsSearched = "1,234";
        dialog.total = "17";
        dialog.totalLabel = "Total occurrences found:";
        dialog.success = success;
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.windowTitle(), "Vantrel");
        EXPECT_EQ(dialog.ShowsInformationIcon(), success);
        EXPECT_FALSE(dialog.Icon()->pixmap().isNull());
        // Pairs of a control id and the text its label must show after OnInitDialog, each looked
        // up through Field.
        const std::pair<int, const char*> fields[] = {
            {1086, "Search complete."}, {1087, "data.csv"}, {1088, "abc"},
            {1090, "Match case"},       {1089, "1,234"},    {1289, "Total occurrences found:"}};
        for (const auto& [id, text] : fields) {
            const auto* label = qobject_cast<QLabel*>(dialog.Field(id));
            ASSERT_NE(label, nullptr) << id;
            EXPECT_EQ(label->text(), text) << id;
        }
        // The total is shown in a read-only QLineEdit rather than in a label, and it has its own
        // id.
        const auto* total = qobject_cast<QLineEdit*>(dialog.Field(1228));
        ASSERT_NE(total, nullptr);
        EXPECT_EQ(total->text(), "17");
        EXPECT_TRUE(total->isReadOnly());
    }
}

}  // namespace
