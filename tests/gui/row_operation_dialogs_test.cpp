// The sort, split-on-values, de-duplicate and every-Nth / random / shuffle dialogs, offscreen: fields
// set as a user sets them, OK pressed, and the request or the message checked.
#include "dialogs/file_dedup_dlg.h"
#include "dialogs/file_sort_dlg.h"
#include "dialogs/recent_items.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// Returns prefix followed by 1 through count, so Numbered(3, "col") gives col1, col2, col3; a
// count of zero or less gives an empty list.
std::vector<std::string> Numbered(int32_t count, const std::string& prefix)
{
    std::vector<std::string> names;
    for (int32_t c = 1; c <= count; ++c) {
        names.push_back(prefix + std::to_string(c));
    }
    return names;
}

// Delivers a left-button double-click at local point (4, 4) through sendEvent, which runs the
// widget's handler before returning, so the test can read the widget's text straight afterwards
// without an event loop.
void DoubleClick(QWidget* target)
{
    const QPointF local(4, 4);
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dbl);
}

// Each test gets a fresh temporary folder holding sales.csv. The request points at that file, and
// box stands in for message boxes by recording each call so the test can read the last text after
// OK.
class OperationDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test at once if the temporary folder could not be made, since every path below
        // is built inside it.
        ASSERT_TRUE(dir.isValid());
        source = Path("sales.csv");
        // The source is written to disk so that results named after it, or lying beside it, refer
        // to a real file.
        std::ofstream(source) << "id,name\n1,a\n";
        request.sourcePath = source;
    }
    // Joins a bare name onto the temporary folder; expected result paths are compared against
    // this.
    std::string Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    // The data-type combo's item data, 0 without a selection.
    static int TypeOf(QComboBox* combo) { return combo->currentIndex() < 0 ? 0 : combo->currentData().toInt(); }

    QTemporaryDir dir;
    std::string source;
    // The same scripted box is handed to every dialog, so LastText always shows the latest refusal
    // from whichever dialog ran.
    platform::ScriptedMessageBox box;
    CFileSortInfo request;
};

// ---- sort ----

TEST_F(OperationDialogTest, SortListsTwoThousandColumnsAndResolvesTypedOnes)
{
    // 2500 columns against a list that holds 2000 columns plus one closing hint item, giving 2001
    // items; column 2300 lies past the list and must be typed.
    request.sourceColumns = 2500;
    SampleRows rows = {Numbered(2500, "col"), std::vector<std::string>(2500, "abc")};
    // rows[0] holds the names, so rows[1] is the first data row, and index 2299 is one-based
    // column 2300; its 12.5 is the cell the type preset reads.
    rows[1][2299] = "12.5";
    // The same steps run with the header off, where items and the hint speak of numbers, and with
    // it on, where they speak of names.
    for (const bool header : {false, true}) {
        SCOPED_TRACE(header ? "names" : "numbers");
        CFileSortDlg dlg(request, rows, header, {}, {}, box, nullptr);
        QComboBox* column = dlg.columnCombos[0];
        ASSERT_EQ(column->count(), 2001);
        EXPECT_EQ(column->itemText(2000).toStdString(),
                  std::string("... list too long, enter column ") + (header ? "name" : "number") + " instead");
        // Picking the last item empties the key so the user types the column.
        column->setCurrentIndex(2000);
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to act
        // as the user's pick.
        emit column->activated(2000);
        EXPECT_EQ(column->currentIndex(), -1);
        EXPECT_TRUE(column->currentText().isEmpty());
        // Typed as a name or as a number, the text resolves to column 2300, and that also presets
        // the type from the sample cell.
        column->setEditText(header ? QStringLiteral("col2300") : QStringLiteral("2300"));
        EXPECT_EQ(TypeOf(dlg.typeCombos[0]), 2) << "12.5 presets Number";
        EXPECT_EQ(dlg.orderCombos[0]->currentText(), QStringLiteral("Ascending"));
        EXPECT_TRUE(dlg.thenByChecks[0]->isEnabled());
        dlg.resultEdit->setText(QString::fromStdString(Path("out.csv")));
        dlg.okButton->click();
        // On refusal, the message the box received is printed, or nothing if no box was shown.
        ASSERT_EQ(dlg.result(), QDialog::Accepted) << (box.CallCount() > 0 ? box.LastText() : "");
        EXPECT_EQ(request.keys[0].column, 2300);
        EXPECT_EQ(request.keyCombination, 8);
        EXPECT_EQ(request.header, header);
    }
}

TEST_F(OperationDialogTest, SortHeaderWithDuplicateNamesSwitchesToNumbers)
{
    request.sourceColumns = 3;
    // The two empty names count as duplicates, so names cannot identify columns: the header box
    // stays checked but locked, and the list falls back to numbers.
    const SampleRows rows = {{"a", "", ""}, {"1", "2", "3"}};
    CFileSortDlg dlg(request, rows, true, {}, {}, box, nullptr);
    EXPECT_FALSE(dlg.headerCheck->isEnabled());
    EXPECT_TRUE(dlg.headerCheck->isChecked());
    EXPECT_FALSE(dlg.duplicateLabel->isHidden());
    // Item 0 is "1", so item 1 is "2".
    EXPECT_EQ(dlg.columnCombos[0]->itemText(1), QStringLiteral("2"));
    // In number mode a name is not a valid key, so OK refuses and puts focus back on the key
    // combo.
    dlg.columnCombos[0]->setEditText(QStringLiteral("name"));
    dlg.okButton->click();
    EXPECT_EQ(box.LastText(), "Please select or enter a valid column number.");
    EXPECT_EQ(dlg.focusWidget(), dlg.columnCombos[0]);
}

TEST_F(OperationDialogTest, SortKeysThenByAndTheirRefusals)
{
    request.sourceColumns = 3;
    // Column 2's name carries blanks on both sides, its first data cell is empty, and column 3
    // holds an ISO date.
    const SampleRows rows = {{"id", " name ", "when"}, {"7", "", "2024-01-31"}};
    CFileSortDlg dlg(request, rows, true, {}, {}, box, nullptr);
    // Then-by stays off until the first key has a column.
    EXPECT_FALSE(dlg.thenByChecks[0]->isEnabled());
    // The padded name is picked from the list: its item, not the trimmed text, names the column.
    dlg.columnCombos[0]->setCurrentIndex(1);
    emit dlg.columnCombos[0]->activated(1);
    EXPECT_EQ(TypeOf(dlg.typeCombos[0]), 0) << "an empty first data cell leaves the type unset";
    ASSERT_TRUE(dlg.thenByChecks[0]->isEnabled());
    dlg.resultEdit->setText(QStringLiteral("sorted.csv"));
    dlg.okButton->click();
    EXPECT_EQ(box.LastText(), "Please select Data Type for first column.");
    EXPECT_EQ(dlg.focusWidget(), dlg.typeCombos[0]);
    // Picks the first listed type, which the final OK accepts.
    dlg.typeCombos[0]->setCurrentIndex(0);

    // Checking the first then-by box enables the second key's column combo.
    dlg.thenByChecks[0]->click();
    ASSERT_TRUE(dlg.columnCombos[1]->isEnabled());
    // OK strips blanks and quotes from both ends in any mix: typed, the padded name is no column.
    dlg.columnCombos[1]->setEditText(QStringLiteral("\" name \""));
    dlg.okButton->click();
    EXPECT_EQ(box.LastText(), "Please select or enter a valid column name.");
    EXPECT_EQ(dlg.focusWidget(), dlg.columnCombos[1]);
    // One quote is no name while typing, but OK does not count the quotes.
    dlg.columnCombos[1]->setEditText(QStringLiteral("\"when"));
    EXPECT_EQ(TypeOf(dlg.typeCombos[1]), 0);
    dlg.okButton->click();
    EXPECT_EQ(box.LastText(), "Please select Data Type for second column.");
    EXPECT_EQ(dlg.focusWidget(), dlg.typeCombos[1]);
    dlg.typeCombos[1]->setCurrentIndex(0);
    // The padded name picked from the list: the type is asked before the repeat, the repeat then.
    dlg.columnCombos[1]->setCurrentIndex(1);
    dlg.okButton->click();
    EXPECT_EQ(box.LastText(), "Column already selected, choose another column.");
    EXPECT_EQ(dlg.focusWidget(), dlg.columnCombos[1]);
    // With both quotes typed, the name resolves while typing, and the sample cell 2024-01-31
    // presets type 3.
    dlg.columnCombos[1]->setEditText(QStringLiteral("\"when\""));
    EXPECT_EQ(TypeOf(dlg.typeCombos[1]), 3) << "an ISO date presets Date/Time";
    // Index 1 is descending, stored as ascending 0.
    dlg.orderCombos[1]->setCurrentIndex(1);
    // A key whose box goes off after it was read is not in use.
    dlg.thenByChecks[1]->click();
    dlg.columnCombos[2]->setEditText(QStringLiteral("id"));
    dlg.thenByChecks[1]->click();
    // Cleared so that a failure message shows only what this OK produced.
    box.Clear();
    dlg.okButton->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << box.LastText();
    // The first key is column 2, taken from the list item, and the second is column 3; the third
    // key, checked and then unchecked, stays at -1.
    EXPECT_EQ(request.keys[0].column, 2);
    EXPECT_EQ(request.keys[1].column, 3);
    EXPECT_EQ(request.keys[1].ascending, 0);
    EXPECT_EQ(request.keys[2].column, -1);
    EXPECT_EQ(request.keyCombination, 4);
    EXPECT_EQ(request.resultPath, Path("sorted.csv")) << "a bare name lies beside the source";
}

TEST_F(OperationDialogTest, SortPreselectedColumnsAndNarrowFiles)
{
    request.sourceColumns = 3;
    const SampleRows rows = {{"a", "b", "c"}, {"x", "1", "y"}};
    // Columns 3 and 2 are passed in as preselected keys; nothing is passed as open documents.
    CFileSortDlg dlg(request, rows, false, {3, 2}, {}, box, nullptr);
    EXPECT_EQ(dlg.columnCombos[0]->currentText(), QStringLiteral("3"));
    EXPECT_TRUE(dlg.thenByChecks[0]->isChecked());
    EXPECT_EQ(dlg.columnCombos[1]->currentText(), QStringLiteral("2"));
    EXPECT_EQ(TypeOf(dlg.typeCombos[1]), 2);
    EXPECT_TRUE(dlg.thenByChecks[1]->isEnabled());
    // With the keys preset, focus starts on the result name.
    EXPECT_EQ(dlg.focusWidget(), dlg.resultEdit);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Sort All Rows: sales.csv"));

    // The header toggle starts the keys over.
    dlg.headerCheck->click();
    EXPECT_FALSE(dlg.thenByChecks[0]->isChecked());
    EXPECT_FALSE(dlg.thenByChecks[0]->isEnabled());
    EXPECT_FALSE(dlg.columnCombos[1]->isEnabled());
    EXPECT_EQ(dlg.columnCombos[0]->itemText(0), QStringLiteral("a"));

    CFileSortInfo narrow;
    narrow.sourceColumns = 1;
    const SampleRows one = {{"a"}, {"b"}};
    // A one-column file with column 1 preset still leaves then-by disabled.
    CFileSortDlg single(narrow, one, false, {1}, {}, box, nullptr);
    EXPECT_FALSE(single.thenByChecks[0]->isEnabled()) << "one column never offers a second key";
}

TEST_F(OperationDialogTest, SortRefusesTheSourceAndOpenDocumentsAsResult)
{
    request.sourceColumns = 2;
    const std::string open = Path("open.csv");
    std::ofstream(open) << "x\n";
    const SampleRows rows = {{"a", "b"}, {"1", "2"}};
    // open.csv is listed as an open document, so it may not be the result.
    CFileSortDlg dlg(request, rows, false, {1}, {open}, box, nullptr);
    // The bare name resolves beside the source, to the source itself; both it and the open
    // document are refused with exactly one message, and focus returns to the result edit.
    for (const std::string& name : {std::string("sales.csv"), open}) {
        box.Clear();
        dlg.resultEdit->setText(QString::fromStdString(name));
        dlg.okButton->click();
        EXPECT_NE(dlg.result(), QDialog::Accepted) << name;
        EXPECT_EQ(box.CallCount(), 1u) << name;
        EXPECT_EQ(dlg.focusWidget(), dlg.resultEdit) << name;
    }
}

// ---- split on values ----

TEST_F(OperationDialogTest, SplitOnValuesFillsTheTemplateAndRemembersTheFolder)
{
    // One in-memory settings store is shared by both dialogs, so the second sees the folder the
    // first one saved.
    platform::MemorySettingsStore store;
    request.sourceColumns = 3;
    const SampleRows rows = {{"id", "city", "x"}, {"1", "2", "3"}};
    const std::string out = Path("out");
    // out must exist for the accepted case; none is never created, which gives the folder refusal.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
    {
        // Header on with column 2 preset shows the name city.
        CFileSplitOnValueDlg dlg(request, rows, true, 2, store, box, nullptr);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Split on Column Values: sales.csv"));
        EXPECT_EQ(dlg.columnCombo->currentText(), QStringLiteral("city"));
        EXPECT_EQ(dlg.focusWidget(), dlg.folderCombo);
        dlg.folderCombo->setEditText(QString::fromStdString(Path("none")));
        dlg.nameEdit->setText(QStringLiteral("Sales-%VAL.csv"));
        dlg.okButton->click();
        EXPECT_EQ(box.LastText(), "Invalid folder specified or folder does not exist.");
        // Only the icon bits of the flags are compared, and they must say warning.
        EXPECT_EQ(box.Calls().back().flags & platform::MB_ICONMASK, platform::MB_ICONWARNING);
        EXPECT_EQ(dlg.focusWidget(), dlg.folderCombo);

        dlg.folderCombo->setEditText(QString::fromStdString(out));
        DoubleClick(dlg.nameEdit);
        EXPECT_EQ(dlg.nameEdit->text(), QStringLiteral("Sales-%VAL.csv")) << "a name with text is kept";
        dlg.okButton->click();
        ASSERT_EQ(dlg.result(), QDialog::Accepted) << box.LastText();
    }
    // The template is joined to the folder with %VAL kept as literal text; key 0 holds the chosen
    // column and the header setting is copied.
    EXPECT_EQ(request.resultPath, out + "/Sales-%VAL.csv");
    EXPECT_EQ(request.keyCombination, 4);
    EXPECT_EQ(request.keys[0].column, 2);
    EXPECT_TRUE(request.header);

    CFileSortInfo again;
    again.sourcePath = source;
    again.sourceColumns = 3;
    CFileSplitOnValueDlg next(again, rows, false, 0, store, box, nullptr);
    ASSERT_GE(next.folderCombo->count(), 1);
    EXPECT_EQ(next.folderCombo->itemText(0).toStdString(), out) << "the folder joins the recent list";
    // An empty name gets the source's stem followed by -%VAL.csv.
    DoubleClick(next.nameEdit);
    EXPECT_EQ(next.nameEdit->text(), QStringLiteral("sales-%VAL.csv"));
}

// ---- de-duplicate ----

TEST_F(OperationDialogTest, DeduplicateFillsTheRequestAndKeepsTheTwoFilesApart)
{
    // Column names map to one-based numbers; City is column 3.
    const ColumnNameMap names = {{"Name", 1}, {"City", 3}};
    CFileExtractInfo dedup;
    dedup.sourcePath = source;
    // 12 columns and 20 rows, with "City" given as the starting column text; the row range is set
    // to all rows, 1..20, while the dialog is built.
    CFileDeDupDlg dlg(&names, 12, 20, dedup, "\"City\"", {}, box, nullptr);
    EXPECT_EQ(dlg.columnsLabel->text().toStdString(),
              "&Column(s) to base duplicates on: (valid range: 1..12, * = all)");
    EXPECT_EQ(dlg.initialFocus, dlg.resultEdit) << "columns given: the result name is next";
    EXPECT_EQ(dedup.rowRanges, (IntRangeList{{1, 20}}));
    // An empty result name gets the source stem followed by -deduplicated.csv.
    DoubleClick(dlg.resultEdit);
    EXPECT_EQ(dlg.resultEdit->text(), QStringLiteral("sales-deduplicated.csv"));
    // The doubled slash still names the result file, so OK refuses with the same-files message.
    dlg.duplicatesEdit->setText(QString::fromStdString(dir.path().toStdString() + "//sales-deduplicated.csv"));
    dlg.okButton->click();
    EXPECT_EQ(box.LastText(), kDedupSameFiles);
    EXPECT_EQ(dlg.focusWidget(), dlg.duplicatesEdit);
    dlg.duplicatesEdit->clear();
    // Once cleared, a double-click suggests sales-duplicates.csv.
    DoubleClick(dlg.duplicatesEdit);
    // Match case checked is stored as ignoreCase false.
    dlg.matchCaseCheck->setChecked(true);
    dlg.okButton->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << box.LastText();
    // "City" resolves through the map to the single range 3..3, and the column range covers all 12
    // columns; both bare names lie beside the source.
    EXPECT_EQ(dedup.filterColumns, (IntRangeList{{3, 3}}));
    EXPECT_EQ(dedup.columnRanges, (IntRangeList{{1, 12}}));
    EXPECT_FALSE(dedup.ignoreCase);
    EXPECT_EQ(dedup.resultPath, Path("sales-deduplicated.csv"));
    EXPECT_EQ(dedup.duplicatesPath, Path("sales-duplicates.csv"));

    CFileExtractInfo empty;
    empty.sourcePath = source;
    // With no starting columns, focus starts on the columns edit and OK refuses on the empty
    // field.
    CFileDeDupDlg blank(&names, 12, 20, empty, "", {}, box, nullptr);
    EXPECT_EQ(blank.initialFocus, blank.columnsEdit);
    blank.okButton->click();
    EXPECT_EQ(box.LastText(), kDedupColumnsEmpty);
}

// ---- every Nth, random, shuffle ----

TEST_F(OperationDialogTest, EveryNthBoundsOrdinalAndTheDoubleClickSuggestion)
{
    // Configured through public fields before OnInitDialog; mode 0 is every Nth, 1 random and 2
    // shuffle, as the titles and visible edits show.
    CGeneric1Dlg dlg(box, nullptr);
    dlg.mode = 0;
    dlg.rowCount = 10;
    // 10 rows with a header leave 9 data rows, so N must lie between 2 and 9.
    dlg.header = 1;
    dlg.sourcePath = source;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Extract Every Nth Row: sales.csv"));
    EXPECT_EQ(dlg.okButton->text(), QStringLiteral("Extract"));
    EXPECT_FALSE(dlg.nthEdit->isHidden());
    EXPECT_TRUE(dlg.randomEdit->isHidden());
    EXPECT_TRUE(dlg.nthEdit->text().isEmpty());
    // The suffix follows the typed number: 11 takes th while 22 takes nd and 103 takes rd, and
    // both 1 and empty show "--".
    for (const auto& [typed, suffix] : std::vector<std::pair<QString, QString>>{
             {"1", "--"}, {"11", "th"}, {"22", "nd"}, {"103", "rd"}, {"", "--"}, {"5", "th"}}) {
        dlg.nthEdit->setText(typed);
        EXPECT_EQ(dlg.suffixLabel->text(), suffix) << typed.toStdString();
    }
    // N is still 5 from the last row of the table, so the suggestion is sales-every5.csv.
    DoubleClick(dlg.resultEdit);
    EXPECT_EQ(dlg.resultEdit->text(), QStringLiteral("sales-every5.csv"));

    dlg.nthEdit->setText(QStringLiteral("10"));
    dlg.okButton->click();
    EXPECT_EQ(box.LastText(), "Enter an integer between 2 and 9.") << "the header is not a data row";
    EXPECT_EQ(dlg.focusWidget(), dlg.nthEdit);
    // A value too large for an integer gets the plain message rather than the range message.
    dlg.nthEdit->setText(QStringLiteral("99999999999"));
    dlg.okButton->click();
    EXPECT_EQ(box.LastText(), "Enter an integer.");
    dlg.nthEdit->setText(QStringLiteral("5"));
    dlg.okButton->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << box.LastText();
    EXPECT_EQ(dlg.nthRow, 5);
    EXPECT_EQ(dlg.resultPath, Path("sales-every5.csv"));
}

TEST_F(OperationDialogTest, RandomAndShuffleModes)
{
    CGeneric1Dlg random(box, nullptr);
    random.mode = 1;
    // One row under a header leaves 0 data rows, so the range 1..0 refuses any count.
    random.rowCount = 1;
    random.header = 1;
    random.sourcePath = source;
    random.OnInitDialog();
    EXPECT_FALSE(random.randomEdit->isHidden());
    EXPECT_TRUE(random.nthEdit->isHidden());
    random.randomEdit->setText(QStringLiteral("1"));
    random.resultEdit->setText(QStringLiteral("r.csv"));
    random.okButton->click();
    EXPECT_EQ(box.LastText(), "Enter an integer between 1 and 0.") << "a header alone leaves nothing to draw";
    // With the header off, the single row counts, 1 is accepted, and header is written back as 0.
    random.headerCheck->setChecked(false);
    random.okButton->click();
    ASSERT_EQ(random.result(), QDialog::Accepted) << box.LastText();
    EXPECT_EQ(random.randomRows, 1);
    EXPECT_EQ(random.header, 0);

    CGeneric1Dlg shuffle(box, nullptr);
    shuffle.mode = 2;
    shuffle.rowCount = 5;
    // header is left unset, so shuffle runs on the default.
    shuffle.sourcePath = source;
    shuffle.OnInitDialog();
    EXPECT_EQ(shuffle.windowTitle(), QStringLiteral("Randomize/Shuffle All Rows: sales.csv"));
    EXPECT_EQ(shuffle.okButton->text(), QStringLiteral("Randomize"));
    EXPECT_TRUE(shuffle.nthEdit->isHidden());
    EXPECT_TRUE(shuffle.randomEdit->isHidden());
    box.Clear();
    // The bare source name resolves to the source and is refused.
    shuffle.resultEdit->setText(QStringLiteral("sales.csv"));
    shuffle.okButton->click();
    EXPECT_NE(shuffle.result(), QDialog::Accepted) << "the source is never the result";
    EXPECT_EQ(shuffle.focusWidget(), shuffle.resultEdit);
    // A double-click on a name that has text keeps it; only after clearing does a second
    // double-click suggest sales-randomized.csv.
    DoubleClick(shuffle.resultEdit);
    shuffle.resultEdit->clear();
    DoubleClick(shuffle.resultEdit);
    EXPECT_EQ(shuffle.resultEdit->text(), QStringLiteral("sales-randomized.csv"));
    shuffle.okButton->click();
    ASSERT_EQ(shuffle.result(), QDialog::Accepted) << box.LastText();
    EXPECT_EQ(shuffle.resultPath, Path("sales-randomized.csv"));
}

}  // namespace
