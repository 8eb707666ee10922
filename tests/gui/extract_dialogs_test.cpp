// The extract, convert and rows-based-on-another-file dialogs offscreen: their start state, the saved
// settings buttons, and OK closing only on a valid request.
#include "dialogs/file_convert_dlg.h"
#include "dialogs/file_extract_dlg.h"
#include "dialogs/file_extract_using_file_dlg.h"
#include "dialogs/parsing_rule_dlg.h"
#include "engine/settings/app_settings.h"
#include "filter/filter_compiler.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Makes a fresh directory under the system temp folder with mkdtemp and deletes it, with
// everything in it, when the object goes out of scope, so each test writes its files in a folder
// of its own.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp needs the pattern to end in six X characters and rewrites them in place, which
        // is why it gets the string's writable buffer rather than a copy.
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-gui-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) {
            path_ = made;
        }
    }
    ~TempFolder()
    {
        // The error_code overload keeps the destructor from throwing, for example when the folder
        // was already removed or never made.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Returns the full path of `name` inside the folder and writes `content` there only when it is
    // given; with no content it just names a file for the code under test to create, such as
    // File("out.csv"), which is later compared with request.resultPath.
    std::string File(const std::string& name, const char* content = nullptr) const
    {
        std::string path = path_ + "/" + name;
        if (content != nullptr) {
            // The temporary stream is closed at the end of this statement, so the bytes are on
            // disk before the path is returned.
            std::ofstream(path) << content;
        }
        return path;
    }

private:
    std::string path_;
};

// Each test gets its own folder holding src.csv with "a,b\n", a comma-delimited rule for it, and a
// single column named "Id" at position 1.
struct ExtractDialogTest : ::testing::Test {
    ExtractDialogTest()
    {
        request.sourcePath = folder.File("src.csv", "a,b\n");
        request.rule = CParsingRule(true, CParsingRule::GetTypeName(kRuleCharDelimited), ",", "*", 0, "\"", 0, 0);
    }

    // `rows` is the row count the dialog is told about: the default 500 keeps the preview button
    // hidden, and the tests pass 20,000 to show it. Previews get a path inside the temporary
    // folder.
    std::unique_ptr<CFileExtractDlg> Make(int32_t rows = 500)
    {
        auto dialog = std::make_unique<CFileExtractDlg>(&names, &cells, 10, rows, false, false, request, "", "",
                                                        settings, nullptr, box, nullptr);
        dialog->SetPreviewPathSource([this] { return folder.File("preview.tmp"); });
        return dialog;
    }

    // Declared first, so it is built before the constructor body writes src.csv and is destroyed
    // after the other fields.
    TempFolder folder;
    platform::ScriptedMessageBox box;
    // Lets a typed column name resolve to a number: " Id " in the columns box becomes the range
    // {1, 1}.
    ColumnNameMap names{{"Id", 1}};
    std::vector<std::string> cells{"Id"};
    AppSettings settings;
    CFileExtractInfo request;
};

TEST_F(ExtractDialogTest, StartsWithBoundsAndEveryRowAndHidesTheReservedEntry)
{
    // Entries are tab-separated with the name first; here the second field fills the columns box
    // ("2", "3"), the sixth the header box (1 checks it) and the last the result name. The entry
    // named kLastUsedEntryName is kept out of the list and only feeds Last Used.
    settings.ExtractRules = {"Kept\t2\t0\t*\t\t0\t\tk.csv",
                             std::string(kLastUsedEntryName) + "\t3\t0\t*\t\t1\t\tl.csv"};
    auto dialog = Make();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Extract Rows Using a Filter: src.csv"));
    // The label is found by its control id and must show the 1..10 column bounds passed to Make.
    auto* columnsLabel = qobject_cast<QLabel*>(dialog->ControlById(1100));
    ASSERT_NE(columnsLabel, nullptr);
    EXPECT_TRUE(columnsLabel->text().contains(QStringLiteral("(valid range: 1..10, * = all):")));
    EXPECT_EQ(dialog->columnsEdit->text(), QStringLiteral("*"));
    EXPECT_EQ(dialog->rowsEdit->text(), QStringLiteral("*"));
    EXPECT_TRUE(dialog->previewButton->isHidden());  // below 10,000 rows
    ASSERT_EQ(dialog->savedList->count(), 1);
    EXPECT_EQ(dialog->savedList->itemText(0), QStringLiteral("Kept"));
    EXPECT_TRUE(dialog->lastUsedButton->isEnabled());
    EXPECT_FALSE(dialog->deleteButton->isEnabled());

    // Choosing a saved entry fills the fields and enables Delete; Last Used then loads the
    // reserved entry ("3", header on), and Reset puts back "*", an empty result and the header
    // off.
    dialog->OnSelectSaved(0);
    EXPECT_EQ(dialog->columnsEdit->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog->resultEdit->text(), QStringLiteral("k.csv"));
    EXPECT_TRUE(dialog->deleteButton->isEnabled());
    dialog->OnLastUsed();
    EXPECT_EQ(dialog->columnsEdit->text(), QStringLiteral("3"));
    EXPECT_TRUE(dialog->headerBox->isChecked());
    dialog->OnReset();
    EXPECT_EQ(dialog->columnsEdit->text(), QStringLiteral("*"));
    EXPECT_TRUE(dialog->resultEdit->text().isEmpty());
    EXPECT_FALSE(dialog->headerBox->isChecked());
}

// "Settings:" frames what a saved setting holds, with the two buttons that fill it in; choosing a saved
// setting, deleting one and naming a new one stay outside it, as do the buttons that close the dialog.
TEST_F(ExtractDialogTest, SettingsGroupHoldsWhatASavedSettingHolds)
{
    auto dialog = Make(20000);
    QGroupBox* group = nullptr;
    // The title must match exactly, colon included; if several groups matched, the last one would
    // be kept.
    for (QGroupBox* candidate : dialog->findChildren<QGroupBox*>()) {
        if (candidate->title() == QStringLiteral("Settings:")) {
            group = candidate;
        }
    }
    ASSERT_NE(group, nullptr);
    const std::vector<int> inside = {1342, 1340, 1101, 1103, 1105, 1107, 1108, 1364, 1110, 1113, 1095};
    const std::vector<int> outside = {1116, 1117, 1115, 1341, 1, 2};
    // One loop checks both lists, `held` saying whether each control must sit inside the group;
    // the ASSERT stops the test if an id has no control at all.
    for (const auto& [ids, held] : {std::pair{inside, true}, std::pair{outside, false}}) {
        for (const int id : ids) {
            QWidget* control = dialog->ControlById(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_EQ(group->isAncestorOf(control), held) << id;
        }
    }
}

TEST_F(ExtractDialogTest, ReopensWithThePreviewsSettingsOnlyForThePreviewedFile)
{
    // A last-used entry with columns "4" and filter "$1 = 2" is applied only when LastPreviewPath
    // is the source being opened: with "/elsewhere.csv" the columns box stays "*".
    settings.ExtractRules = {std::string(kLastUsedEntryName) + "\t4\t0\t*\t$1 = 2\t0\t\t"};
    settings.LastPreviewPath = "/elsewhere.csv";
    EXPECT_EQ(Make()->columnsEdit->text(), QStringLiteral("*"));
    settings.LastPreviewPath = request.sourcePath;
    auto dialog = Make(20000);
    EXPECT_EQ(dialog->columnsEdit->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog->filterEdit->toPlainText(), QStringLiteral("$1 = 2"));
    EXPECT_FALSE(dialog->previewButton->isHidden());
}

TEST_F(ExtractDialogTest, ExtractClosesOnlyOnAValidRequestAndKeepsTheFontSize)
{
    auto dialog = Make();
    // All columns, all rows and no filter select nothing: the dialog stays Rejected, says so, and
    // saves no entry.
    dialog->accept();  // "*", "*" and no filter
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(box.LastText(), kExtractNothingChosen);
    EXPECT_TRUE(settings.ExtractRules.empty());

    // The spaces are trimmed and the cleaned text written back, the name resolves to column 1, and
    // a bare result name lands in the temporary folder.
    dialog->columnsEdit->setText(QStringLiteral(" Id "));
    dialog->resultEdit->setText(QStringLiteral("out.csv"));
    dialog->fontSlider->setValue(5);
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->columnsEdit->text(), QStringLiteral("Id"));  // cleaned text put back
    EXPECT_EQ(request.columnRanges, (IntRangeList{{1, 1}}));
    EXPECT_EQ(request.resultPath, folder.File("out.csv"));
    EXPECT_EQ(settings.FilterFontRelativeSize, 5);
    ASSERT_EQ(settings.ExtractRules.size(), 1u);
}

// Answers the parsing-rule dialog that the convert dialog's "..." button opens: `fill` works its controls,
// then OK; a refused OK leaves it open, and it is then cancelled so that the button's handler returns.
void AnswerRuleDialog(const std::function<void(CParsingRuleDlg&)>& fill)
{
    // The zero-delay timer fires once the button's handler is blocked inside the modal rule
    // dialog, so it finds that dialog as the active modal widget; a failed ASSERT only leaves this
    // lambda.
    QTimer::singleShot(0, [fill] {
        auto* rule = qobject_cast<CParsingRuleDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(rule, nullptr) << "the button opens the parsing-rule dialog";
        fill(*rule);
        // A refused OK leaves the dialog visible, and rejecting it then is what lets the click
        // that opened it return.
        rule->accept();
        if (rule->isVisible()) {
            rule->reject();
        }
    });
}

TEST(ConvertDialog, ChoosingARuleAndALineEnding)
{
    TempFolder folder;
    platform::ScriptedMessageBox box;
    CFileExtractInfo request;
    request.sourcePath = folder.File("src.csv", "a,b\n");
    request.columnRanges = {{1, 2}};
    const CParsingRule current(true, CParsingRule::GetTypeName(kRuleCharDelimited), ",", "*", 0, "\"", 0, 0);
    CFileConvertDlg dialog(current, "Windows (CRLF)", request, box, nullptr);
    EXPECT_TRUE(dialog.newRuleEdit->isHidden());
    EXPECT_TRUE(dialog.lineEndingList->isHidden());
    ASSERT_EQ(dialog.lineEndingList->count(), 2);
    EXPECT_EQ(dialog.lineEndingList->itemText(0), QStringLiteral("Unix/Linux (LF)"));

    // With neither the rule nor the line ending marked for change, OK reports kConvertNoChange and
    // the dialog stays Rejected.
    dialog.accept();
    EXPECT_EQ(box.LastText(), kConvertNoChange);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    dialog.changeRuleBox->click();
    EXPECT_FALSE(dialog.newRuleEdit->isHidden());

    // The rule dialog opens in its convert mode with the rule and the source's qualifier; its own checks
    // run: a cleared delimiter is refused and nothing is chosen.
    QString caption;
    QStringList qualifiers;
    // Unchecking the comma leaves no delimiter, so the rule dialog refuses OK and the request
    // keeps its original rule, unassigned.
    AnswerRuleDialog([&](CParsingRuleDlg& rule) {
        caption = rule.windowTitle();
        const auto* qualifierList = rule.Control<QComboBox>(kRuleCtlQualifier);
        for (int i = 0; i < qualifierList->count(); ++i) {
            qualifiers << qualifierList->itemText(i);
        }
        EXPECT_TRUE(rule.Control<QCheckBox>(kRuleCtlComma)->isChecked());
        rule.Control<QCheckBox>(kRuleCtlComma)->click();
    });
    dialog.chooseRuleButton->click();
    EXPECT_EQ(caption, QStringLiteral("Set Delimitation Rule"));
    EXPECT_EQ(qualifiers, (QStringList{QStringLiteral("\""), QStringLiteral("{none}")}));
    EXPECT_EQ(box.LastText(), "Delimiter not specified.");
    EXPECT_TRUE(dialog.newRuleEdit->text().isEmpty());
    EXPECT_EQ(request.rule, current);
    EXPECT_FALSE(request.ruleAssigned);

    // Tab with the double quote: the new rule, its description shown from the start.
    AnswerRuleDialog([](CParsingRuleDlg& rule) { rule.Control<QCheckBox>(kRuleCtlTab)->click(); });
    dialog.chooseRuleButton->click();
    EXPECT_EQ(request.rule.GetSeparator(), "\t");
    EXPECT_EQ(request.rule.qualifier, "\"");
    EXPECT_TRUE(request.ruleAssigned);
    EXPECT_EQ(dialog.newRuleEdit->text().toStdString(), request.rule.GetDescription());
    EXPECT_EQ(dialog.newRuleEdit->cursorPosition(), 0);
    EXPECT_EQ(dialog.currentRuleEdit->cursorPosition(), 0);
    // Unchecking and checking again discards the chosen rule.
    dialog.changeRuleBox->click();
    dialog.changeRuleBox->click();
    EXPECT_TRUE(dialog.newRuleEdit->text().isEmpty());
    EXPECT_EQ(request.rule, current);
    AnswerRuleDialog([](CParsingRuleDlg& rule) { rule.Control<QCheckBox>(kRuleCtlTab)->click(); });
    dialog.chooseRuleButton->click();

    // Index 0 is the LF entry, which sets request.lineEnding to "\n".
    dialog.changeLineEndingBox->click();
    dialog.lineEndingList->setCurrentIndex(0);
    dialog.resultEdit->setText(QStringLiteral("out.tsv"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(request.rule.GetSeparator(), "\t");
    EXPECT_EQ(request.lineEnding, "\n");
    EXPECT_EQ(request.resultPath, folder.File("out.tsv"));
}

TEST(UsingFileDialog, ModesPreselectionAndTheFilterByPath)
{
    TempFolder folder;
    platform::ScriptedMessageBox box;
    // Both offers carry the title "a.csv" from different files, so the filter built below must
    // name file B by its path, not its title.
    std::vector<UsingFileOffer> offers(2);
    offers[0].document = {folder.File("a.csv", "k\n"), "a.csv", 2};
    offers[0].headerCells = {"Key", "Other"};
    offers[0].freezeFirstRow = true;
    // With the first row frozen as a header, column 2 preselects the header cell "Other" in A's
    // combo.
    offers[0].selectedColumn = 2;
    offers[1].document = {folder.File("b.csv", "k\n"), "a.csv", 3};  // the same title in another folder
    offers[1].headerCells = {"x", "x", "y"};

    CFileExtractInfo request;
    // Deduplicate mode hides the comparison list and fixes it at "not equal".
    CFileExtractUsingFileDlg dedup(kUsingFileDeduplicate, offers, request, box, nullptr);
    EXPECT_EQ(dedup.windowTitle(), QStringLiteral("Deduplicate Based on Another File"));
    EXPECT_TRUE(dedup.comparisonList->isHidden());
    EXPECT_EQ(dedup.comparisonList->currentText(), QStringLiteral("not equal"));

    CFileExtractUsingFileDlg dialog(kUsingFileExtract, offers, request, box, nullptr);
    EXPECT_FALSE(dialog.comparisonList->isHidden());
    EXPECT_EQ(dialog.fileAList->currentIndex(), 0);
    EXPECT_EQ(dialog.fileBList->currentIndex(), 1);
    EXPECT_TRUE(dialog.headerABox->isChecked());
    EXPECT_EQ(dialog.columnsACombo->currentText(), QStringLiteral("Other"));
    // B's header box: duplicate names switch its combo to numbers and show the warning.
    dialog.headerBBox->click();
    EXPECT_FALSE(dialog.duplicatesBLabel->isHidden());
    EXPECT_EQ(dialog.columnsBCombo->itemText(0), QStringLiteral("1"));
    dialog.columnsBCombo->setEditText(QStringLiteral("3"));
    dialog.resultEdit->setText(QStringLiteral("out.csv"));
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << box.LastText();
    EXPECT_EQ(dialog.FileA(), 0);
    EXPECT_EQ(dialog.FileB(), 1);
    std::string compiled;
    int position = 0;
    // The expected filter is built from column 2 of A against column 3 of B, named by B's path,
    // and compiled the same way, so it must equal the request's filter.
    ASSERT_EQ(CompileFilterExpression("$2 in [" + offers[1].document.path + "].$3", compiled, position), kCompileOk);
    EXPECT_EQ(request.filter, compiled);
    EXPECT_TRUE(request.header);
}

}  // namespace
