// Worked examples of the user guide, followed as the guide words them: the command from the main frame,
// the real dialog, the keys typed into its fields and the buttons it names, and the result it promises.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>

#include "dialogs/combo_box_recent_items.h"
#include "dialogs/file_convert_dlg.h"
#include "dialogs/file_dedup_dlg.h"
#include "dialogs/file_extract_dlg.h"
#include "dialogs/file_extract_using_file_dlg.h"
#include "dialogs/file_inner_join_dlg.h"
#include "dialogs/file_join_dlg.h"
#include "dialogs/file_sort_dlg.h"
#include "dialogs/file_split_dlg.h"
#include "dialogs/parsing_rule_dlg.h"
#include "operations/shared/file_op_records.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/command_actions.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/qt_services.h"
#include "tests/gui/document_app_fixture.h"

namespace {

const std::string kSourceDir = VANTREL_SOURCE_DIR;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Guide()
{
    return ReadAll(kSourceDir + "/resources/Vantrel_Help.html");
}

// The text of the guide's section `id`, from its heading to the next heading.
std::string Section(const std::string& html, const std::string& id)
{
    const size_t start = html.find("id=\"" + id + "\"");
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = html.find("<h", start + 1);
    return html.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// people.csv as the guide prints it, with the line ends the split and the join keep.
std::string People()
{
    const std::string html = Guide();
    std::smatch found;
    const std::regex block(R"re(<pre id="people-csv">([^<]*)</pre>)re");
    if (!std::regex_search(html, found, block)) {
        return {};
    }
    return found[1].str() + "\n";
}

// The lines of people.csv, each with its line end: the header, then Erin, Dave, Bob, Alice and Carol.
std::vector<std::string> PeopleLines()
{
    std::vector<std::string> lines;
    std::istringstream in(People());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line + "\n");
    }
    return lines;
}

// Replaces the text of a line edit as a user does: select all, then type.
void Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Ticks a box with the mouse unless it is ticked already.
void Tick(QCheckBox* box)
{
    if (!box->isChecked()) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }
    EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
}

// Picks the item of a list that begins with `text` by typing it, as the keyboard search does.
void Pick(QComboBox* list, const QString& text)
{
    list->setFocus();
    QTest::keyClicks(list, text);
    EXPECT_EQ(list->currentText().left(text.size()), text);
}

// The dialog's push button that reads `text`.
QPushButton* Button(QWidget& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Types the text of an editable combo box.
void Type(QComboBox* combo, const QString& text)
{
    if (combo->lineEdit() == nullptr) {
        ADD_FAILURE() << "the list takes no typing";
        return;
    }
    Type(combo->lineEdit(), text);
}

class UserGuideExamples : public DocumentAppTest {
protected:
    UserGuideExamples() : DocumentAppTest(EngineDocumentOpener()) {}

    void SetUp() override
    {
        DocumentAppTest::SetUp();
        platform::SetMessageDispatcher(&dispatcher);
        ASSERT_TRUE(Start());
        Frame().resize(900, 600);
        Frame().show();
    }

    void TearDown() override
    {
        DocumentAppTest::TearDown();
        platform::SetMessageDispatcher(nullptr);
    }

    // Runs `command` from the main frame; while it runs, every 10 ms the visible modal window, when there
    // is one, is handed to `drive`, which works its controls as the user would.
    void RunCommand(int command, const std::function<void(QWidget& modal)>& drive)
    {
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->isVisible()) {
                drive(*modal);
            }
        });
        poll.start();
        Frame().UpdateCommandUI();
        Frame().Actions()->Execute(command);
        poll.stop();
    }

    // Runs `command` and fills its dialog, once, with `fill`; false when the dialog never opened.
    template <class Dialog>
    bool FillDialog(int command, const std::function<void(Dialog& dialog)>& fill)
    {
        bool met = false;
        RunCommand(command, [&](QWidget& modal) {
            auto* dialog = qobject_cast<Dialog*>(&modal);
            if (dialog != nullptr && !met) {
                met = true;
                fill(*dialog);
            }
        });
        return met;
    }

    // Presses the dialog's button that starts the work; a dialog still open afterwards refused it, and is
    // cancelled so that the command returns.
    void Press(QDialog& dialog, QAbstractButton* button)
    {
        if (button != nullptr) {
            button->click();
        }
        if (dialog.isVisible()) {
            ADD_FAILURE() << "refused: " << LastBox();
            dialog.reject();
        }
    }

    // Waits for the result at `path` to open in a tab with its scan complete.
    bool WaitForResult(const std::string& path)
    {
        return WaitFor([&] {
            OpenDocument* opened = manager.FindDocumentByPath(path);
            return opened != nullptr && opened->Source()->Snapshot().scanComplete;
        });
    }

    // Double-clicks the emptied result name for its suggestion and presses `button`: the result's full
    // path (a bare name goes to the file's folder), or nothing when no name was suggested.
    std::string AcceptSuggestedName(QDialog& dialog, QLineEdit* resultEdit, QAbstractButton* button)
    {
        resultEdit->clear();
        QTest::mouseDClick(resultEdit, Qt::LeftButton);
        const std::string name = resultEdit->text().toStdString();
        if (name.empty()) {
            ADD_FAILURE() << "no result name suggested";
            dialog.reject();
            return {};
        }
        Press(dialog, button);
        return name.find('/') == std::string::npos ? Path(name) : name;
    }

    // The last message box's text, or nothing when none was shown.
    std::string LastBox() const { return boxes.CallCount() > 0 ? boxes.LastText() : ""; }

    QtMessageDispatcher dispatcher;
};

TEST_F(UserGuideExamples, JoinFilesPutsThePartsOfTheSplitBackTogether)
{
    const std::string join = Section(Guide(), "op-join");
    ASSERT_FALSE(join.empty());
    // Typing the number ticks "Except for the first file" already: the guide must not have the reader
    // click the box after it, which would untick it and drop the first file's header too.
    EXPECT_EQ(join.find("then tick <i>Except for the first file</i>"), std::string::npos);
    EXPECT_NE(join.find("ticks itself"), std::string::npos);
    EXPECT_NE(join.find("name the result with its full path (a name without a folder is refused here"),
              std::string::npos);

    const std::string people = People();
    ASSERT_FALSE(people.empty());
    // The parts of the split example: the header, then two rows of people.csv each.
    const std::vector<std::string> lines = PeopleLines();
    ASSERT_EQ(lines.size(), 6u);
    const std::string folder = Path("parts");
    std::filesystem::create_directories(folder);
    const std::string parts[] = {lines[0] + lines[1] + lines[2], lines[0] + lines[3] + lines[4], lines[0] + lines[5]};
    for (int i = 0; i < 3; ++i) {
        std::ofstream(folder + "/part" + std::to_string(i + 1) + ".csv", std::ios::binary) << parts[i];
    }
    const std::string result = folder + "/part-joined.csv";  // the suggestion the guide names

    int stage = 0;
    bool boxTickedByTyping = false;
    std::string bareNameMessage;
    std::string suggested;
    RunCommand(ids::ID_FILE_JOIN, [&](QWidget& modal) {
        if (auto* rule = qobject_cast<CParsingRuleDlg*>(&modal); rule != nullptr && stage == 1) {
            stage = 2;
            rule->accept();  // "and OK"
            return;
        }
        auto* dialog = qobject_cast<CFileJoinDlg*>(&modal);
        if (dialog == nullptr) {
            return;
        }
        if (stage == 0) {
            // Keep Vertically, open the Locate files tab.
            EXPECT_TRUE(dialog->verticalRadio->isChecked());
            QTest::mouseClick(dialog->tabs, Qt::LeftButton, {}, dialog->tabs->tabRect(1).center());
            Type(dialog->folderCombo->lineEdit(), QString::fromStdString(folder));
            Type(dialog->maskEdit, QStringLiteral("part%PN.csv"));
            Type(dialog->startEdit, QStringLiteral("1"));
            Type(dialog->endEdit, QStringLiteral("3"));
            Type(dialog->leaveOutEdit, QStringLiteral("1"));
            boxTickedByTyping = dialog->exceptFirstBox->isEnabled() && dialog->exceptFirstBox->isChecked();
            stage = 1;
            // Press "..." next to Delimitation rule; its dialog runs its own loop, so after this handler.
            QTimer::singleShot(0, dialog->ruleButton, [button = dialog->ruleButton] { button->click(); });
        } else if (stage == 2) {
            stage = 3;
            // A name without a folder is refused and the dialog stays; the suggestion has the full path.
            Type(dialog->outputEdit, QStringLiteral("people-joined.csv"));
            dialog->okButton->click();
            if (!dialog->isVisible()) {
                return;
            }
            bareNameMessage = LastBox();
            suggested = AcceptSuggestedName(*dialog, dialog->outputEdit, dialog->okButton);  // Join
        }
    });
    EXPECT_TRUE(boxTickedByTyping);
    ASSERT_EQ(stage, 3) << LastBox();
    EXPECT_EQ(bareNameMessage, "Please specify a file name with full path.");
    ASSERT_EQ(suggested, result);

    OpenDocument* output = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        output = manager.FindDocumentByPath(result);
        return output != nullptr && output->OperationCode() == OP_NONE && output->Source()->Snapshot().rowCount == 6;
    })) << LastBox();
    EXPECT_EQ(ReadAll(result), people) << "the result is byte for byte people.csv";
}

TEST_F(UserGuideExamples, ExtractWritesTheChosenColumnsOfTheRowsThatPassTheFilter)
{
    const std::string section = Section(Guide(), "op-extract");
    ASSERT_NE(section.find("<code>1,2,4</code> in <i>Columns to extract</i>"), std::string::npos);
    ASSERT_NE(section.find("<code>$4 &gt; 700</code> as the filter"), std::string::npos);
    OpenDocument* people = OpenAndScan("people.csv", People());
    ASSERT_NE(people, nullptr);

    ASSERT_TRUE(FillDialog<CFileExtractDlg>(ids::ID_FILE_EXTRACT, [&](CFileExtractDlg& dialog) {
        Type(dialog.columnsEdit, QStringLiteral("1,2,4"));
        EXPECT_EQ(dialog.rowsEdit->text(), QStringLiteral("*"));  // left as it is
        dialog.filterEdit->setFocus();
        QTest::keyClicks(dialog.filterEdit, QStringLiteral("$4 > 700"));
        EXPECT_FALSE(dialog.headerBox->isChecked());
        QTest::mouseClick(dialog.headerBox, Qt::LeftButton, {}, QPoint(4, dialog.headerBox->height() / 2));
        EXPECT_TRUE(dialog.headerBox->isChecked());
        QTest::mouseDClick(dialog.resultEdit, Qt::LeftButton);
        EXPECT_EQ(dialog.resultEdit->text(), QStringLiteral("people.csv"));
        Type(dialog.resultEdit, QStringLiteral("big.csv"));
        Press(dialog, dialog.extractButton);
    }));

    const std::string result = Path("big.csv");
    ASSERT_TRUE(WaitForResult(result)) << LastBox();
    EXPECT_EQ(ReadAll(result), "Id,Name,Amount\n1,Erin,853.20\n2,Dave,763.88\n5,Carol,1200.50\n");
}

TEST_F(UserGuideExamples, EveryNthRowCountsTheRowsAfterTheHeader)
{
    const std::string section = Section(Guide(), "op-nth");
    ASSERT_NE(section.find("N = 2 and the header box ticked"), std::string::npos);
    OpenDocument* people = OpenAndScan("people.csv", People());
    ASSERT_NE(people, nullptr);

    std::string result;
    ASSERT_TRUE(FillDialog<CGeneric1Dlg>(ids::ID_FILE_EXTRACT_EVERY_NTH, [&](CGeneric1Dlg& dialog) {
        Type(dialog.nthEdit, QStringLiteral("2"));
        if (!dialog.headerCheck->isChecked()) {
            QTest::mouseClick(dialog.headerCheck, Qt::LeftButton, {}, QPoint(4, dialog.headerCheck->height() / 2));
        }
        EXPECT_TRUE(dialog.headerCheck->isChecked());
        result = AcceptSuggestedName(dialog, dialog.resultEdit, dialog.okButton);
    }));
    ASSERT_FALSE(result.empty());
    ASSERT_TRUE(WaitForResult(result)) << result << " " << LastBox();
    const std::vector<std::string> lines = PeopleLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(ReadAll(result), lines[0] + lines[2] + lines[4]) << "the header, then Dave and Alice";
}

TEST_F(UserGuideExamples, DeduplicateOnTheCityIgnoringCaseRemovesCarolsRow)
{
    const std::string section = Section(Guide(), "op-dedup");
    ASSERT_NE(section.find("with columns <code>3</code>\nand <i>Match case</i> off"), std::string::npos);
    OpenDocument* people = OpenAndScan("people.csv", People());
    ASSERT_NE(people, nullptr);

    std::string result;
    ASSERT_TRUE(FillDialog<CFileDeDupDlg>(ids::ID_FILE_DEDUP, [&](CFileDeDupDlg& dialog) {
        Type(dialog.columnsEdit, QStringLiteral("3"));
        EXPECT_FALSE(dialog.matchCaseCheck->isChecked());
        result = AcceptSuggestedName(dialog, dialog.resultEdit, dialog.okButton);
    }));
    ASSERT_FALSE(result.empty());
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0; })) << result;
    EXPECT_EQ(boxes.LastText(), "Duplicate rows removed: 1.");
    const std::vector<std::string> lines = PeopleLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(ReadAll(result), lines[0] + lines[1] + lines[2] + lines[3] + lines[4]) << "Carol's row is removed";
}

TEST_F(UserGuideExamples, DeduplicateBasedOnAnotherFileDropsTheBlockedNames)
{
    const std::string section = Section(Guide(), "op-usingfile");
    ASSERT_NE(section.find("<code>Name</code>, <code>Bob</code>, <code>Alice</code>"), std::string::npos);
    ASSERT_NE(section.find("tick the header boxes and name the result\n<code>allowed.csv</code>"), std::string::npos);
    ASSERT_NE(OpenAndScan("people.csv", People()), nullptr);
    ASSERT_NE(OpenAndScan("blocked.csv", "Name\nBob\nAlice\n"), nullptr);

    ASSERT_TRUE(
        FillDialog<CFileExtractUsingFileDlg>(ids::ID_FILE_DEDUP_USING_FILE, [&](CFileExtractUsingFileDlg& dialog) {
            Pick(dialog.fileAList, QStringLiteral("people.csv"));
            Tick(dialog.headerABox);
            Type(dialog.columnsACombo, QStringLiteral("Name"));
            Pick(dialog.fileBList, QStringLiteral("blocked.csv"));
            Tick(dialog.headerBBox);
            Type(dialog.columnsBCombo, QStringLiteral("Name"));
            Type(dialog.resultEdit, QStringLiteral("allowed.csv"));
            Press(dialog, dialog.okButton);
        }));
    const std::string result = Path("allowed.csv");
    ASSERT_TRUE(WaitForResult(result)) << result << " " << LastBox();
    const std::vector<std::string> lines = PeopleLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(ReadAll(result), lines[0] + lines[1] + lines[2] + lines[5]) << "the header, Erin, Dave and Carol";
}

TEST_F(UserGuideExamples, NRandomRowsWritesTheHeaderThenTwoDrawnRows)
{
    const std::string section = Section(Guide(), "op-random");
    ASSERT_NE(section.find("N = 2 may give the header"), std::string::npos);
    ASSERT_NE(OpenAndScan("people.csv", People()), nullptr);

    std::string result;
    ASSERT_TRUE(FillDialog<CGeneric1Dlg>(ids::ID_FILE_EXTRACT_N_RANDOM, [&](CGeneric1Dlg& dialog) {
        Type(dialog.randomEdit, QStringLiteral("2"));
        Tick(dialog.headerCheck);
        result = AcceptSuggestedName(dialog, dialog.resultEdit, dialog.okButton);
    }));
    ASSERT_FALSE(result.empty());
    ASSERT_TRUE(WaitForResult(result)) << result << " " << LastBox();
    const std::vector<std::string> lines = PeopleLines();
    ASSERT_EQ(lines.size(), 6u);
    std::vector<std::string> written;
    std::istringstream in(ReadAll(result));
    for (std::string line; std::getline(in, line);) {
        written.push_back(line + "\n");
    }
    ASSERT_EQ(written.size(), 3u) << ReadAll(result);
    EXPECT_EQ(written[0], lines[0]) << "the header first, never drawn";
    EXPECT_NE(written[1], written[2]) << "no repeats";
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_NE(std::find(lines.begin() + 1, lines.end(), written[i]), lines.end()) << written[i];
    }
}

TEST_F(UserGuideExamples, SortOnTheCityAsTextKeepsBerlinBeforeBerlinLowerCase)
{
    const std::string section = Section(Guide(), "op-sort");
    ASSERT_NE(section.find("by\n<i>City</i> as Text, Ascending, with the header box ticked"), std::string::npos);
    // The examples name their results as the chapter's start says: a double-click gives the suggestion.
    const std::string chapter = Section(Guide(), "operations");
    ASSERT_NE(chapter.find("A double-click on the empty name field fills in a\nsuggestion"), std::string::npos);
    ASSERT_NE(OpenAndScan("people.csv", People()), nullptr);

    std::string result;
    ASSERT_TRUE(FillDialog<CFileSortDlg>(ids::ID_FILE_SORT, [&](CFileSortDlg& dialog) {
        Tick(dialog.headerCheck);
        Type(dialog.columnCombos[0], QStringLiteral("City"));
        Pick(dialog.typeCombos[0], QStringLiteral("Text"));
        Pick(dialog.orderCombos[0], QStringLiteral("Ascending"));
        result = AcceptSuggestedName(dialog, dialog.resultEdit, dialog.okButton);
    }));
    ASSERT_FALSE(result.empty());
    ASSERT_TRUE(WaitForResult(result)) << result << " " << LastBox();
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(section, shown, std::regex("<pre>([^<]*)</pre>")));
    EXPECT_EQ(ReadAll(result), shown[1].str() + "\n");
}

TEST_F(UserGuideExamples, SplitOnTheCityWritesOneFilePerCityIgnoringCase)
{
    const std::string section = Section(Guide(), "op-splitvalues");
    ASSERT_NE(section.find("<code>city-%VAL.csv</code> and the header box ticked, typing the folder of "
                           "<code>people.csv</code> in\n<i>Save result files in</i>"),
              std::string::npos);
    ASSERT_NE(OpenAndScan("people.csv", People()), nullptr);

    boxes.PushAnswer(platform::IDNO);  // "Do you wish to open one or more of the result files?"
    ASSERT_TRUE(FillDialog<CFileSplitOnValueDlg>(ids::ID_FILE_SPLIT_ON_VALUE, [&](CFileSplitOnValueDlg& dialog) {
        Tick(dialog.headerCheck);
        Type(dialog.columnCombo, QStringLiteral("City"));
        Type(dialog.nameEdit, QStringLiteral("city-%VAL.csv"));
        Type(dialog.folderCombo, temp.path());
        Press(dialog, dialog.okButton);
    }));
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0; }));
    EXPECT_EQ(boxes.LastText(),
              "Done splitting-up file: people.csv\nDo you wish to open one or more of the result files?");
    const std::vector<std::string> lines = PeopleLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(ReadAll(Path("city-Berlin.csv")), lines[0] + lines[3] + lines[5]) << "Bob and Carol";
    EXPECT_EQ(ReadAll(Path("city-Bern.csv")), lines[0] + lines[4]);
    EXPECT_EQ(ReadAll(Path("city-Florence.csv")), lines[0] + lines[2]);
    EXPECT_EQ(ReadAll(Path("city-Geneva.csv")), lines[0] + lines[1]);
    EXPECT_FALSE(std::filesystem::exists(Path("city-berlin.csv")));
}

TEST_F(UserGuideExamples, SplitEquallyWritesThreePartsEachWithTheHeader)
{
    const std::string section = Section(Guide(), "op-split");
    ASSERT_NE(section.find("range <code>2..6</code>, 2 rows per\npart, adding the first 1 row"), std::string::npos);
    ASSERT_NE(section.find("typing the folder of <code>people.csv</code> in <i>Save file parts in</i>"),
              std::string::npos);
    ASSERT_NE(OpenAndScan("people.csv", People()), nullptr);

    boxes.PushAnswer(platform::IDNO);  // "Do you wish to open one or more of the parts?"
    QString partsShown;
    ASSERT_TRUE(FillDialog<CFileSplitDlg>(ids::ID_FILE_SPLIT, [&](CFileSplitDlg& dialog) {
        QTest::mouseClick(dialog.verticalRadio, Qt::LeftButton, {}, QPoint(4, dialog.verticalRadio->height() / 2));
        EXPECT_TRUE(dialog.verticalRadio->isChecked());
        Type(dialog.rangeEdit, QStringLiteral("2..6"));
        Type(dialog.partSizeEdit, QStringLiteral("2"));
        Type(dialog.addFirstEdit, QStringLiteral("1"));
        Type(dialog.nameEdit, QStringLiteral("part%PN.csv"));
        Type(dialog.folderCombo, temp.path());
        Type(dialog.startEdit, QStringLiteral("1"));
        Type(dialog.digitsEdit, QStringLiteral("1"));
        partsShown = dialog.totalPartsEdit->text();
        Press(dialog, dialog.okButton);
    }));
    EXPECT_EQ(partsShown, QStringLiteral("3")) << "the number of parts as you type";
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0; }));
    const std::vector<std::string> lines = PeopleLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(ReadAll(Path("part1.csv")), lines[0] + lines[1] + lines[2]) << LastBox();
    EXPECT_EQ(ReadAll(Path("part2.csv")), lines[0] + lines[3] + lines[4]);
    EXPECT_EQ(ReadAll(Path("part3.csv")), lines[0] + lines[5]);
}

TEST_F(UserGuideExamples, JoinMatchingRowsAddsTheCountryOfEachMatchedCity)
{
    const std::string section = Section(Guide(), "op-joinrows");
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(section, shown, std::regex("<pre>([^<]*)</pre>")));
    ASSERT_NE(section.find("both with header rows, Match case on, and name the result\n"
                           "<code>people-countries.csv</code>"),
              std::string::npos);
    ASSERT_NE(OpenAndScan("people.csv", People()), nullptr);
    ASSERT_NE(OpenAndScan("countries.csv", shown[1].str() + "\n"), nullptr);

    ASSERT_TRUE(FillDialog<CFileInnerJoinDlg>(ids::ID_FILE_JOIN_INNER, [&](CFileInnerJoinDlg& dialog) {
        Pick(dialog.fileAList, QStringLiteral("people.csv"));
        Tick(dialog.headerABox);
        Type(dialog.columnsACombo, QStringLiteral("City"));
        Pick(dialog.fileBList, QStringLiteral("countries.csv"));
        Tick(dialog.headerBBox);
        Type(dialog.columnsBCombo, QStringLiteral("City"));
        EXPECT_TRUE(dialog.matchCaseBox->isChecked());
        Type(dialog.resultEdit, QStringLiteral("people-countries.csv"));
        Press(dialog, dialog.okButton);
    }));
    const std::string result = Path("people-countries.csv");
    ASSERT_TRUE(WaitForResult(result)) << result << " " << LastBox();
    EXPECT_EQ(ReadAll(result), "Id,Name,City,Amount,Date,Country\n"
                               "1,Erin,Geneva,853.20,2026-01-03,Switzerland\n"
                               "3,Bob,Berlin,568.39,2026-07-03,Germany\n"
                               "4,Alice,Bern,95.00,2025-12-24,Switzerland\n");
}

TEST_F(UserGuideExamples, ConvertWritesTabsAndWindowsLineEnds)
{
    const std::string section = Section(Guide(), "op-convert");
    ASSERT_NE(section.find("to Tab delimited with Windows (CRLF)\nline endings: tick <i>Change to</i> beside the "
                           "delimitation, press <b>...</b>, tick <i>Tab</i> in place of\n<i>Comma</i> and OK"),
              std::string::npos);
    ASSERT_NE(section.find("pick <i>Windows (CRLF)</i>"), std::string::npos);
    // people.csv as typed on Linux: its lines end with LF alone, and the list offers the other two.
    const std::vector<std::string> lines = PeopleLines();
    ASSERT_EQ(lines.size(), 6u);
    std::string expected;
    for (const std::string& line : lines) {
        expected += std::regex_replace(line.substr(0, line.size() - 1), std::regex(","), "\t") + "\r\n";
    }
    ASSERT_NE(OpenAndScan("people.csv", People()), nullptr);

    std::string result;
    int stage = 0;
    RunCommand(ids::ID_FILE_CONVERT, [&](QWidget& modal) {
        if (auto* rule = qobject_cast<CParsingRuleDlg*>(&modal); rule != nullptr && stage == 1) {
            stage = 2;
            auto* comma = rule->Control<QCheckBox>(kRuleCtlComma);
            auto* tab = rule->Control<QCheckBox>(kRuleCtlTab);
            Tick(tab);
            if (comma->isChecked()) {
                QTest::mouseClick(comma, Qt::LeftButton, {}, QPoint(4, comma->height() / 2));
            }
            rule->accept();
            if (rule->isVisible()) {
                ADD_FAILURE() << "the rule was refused: " << LastBox();
                rule->reject();
            }
            return;
        }
        auto* dialog = qobject_cast<CFileConvertDlg*>(&modal);
        if (dialog == nullptr) {
            return;
        }
        if (stage == 0) {
            stage = 1;
            Tick(dialog->changeRuleBox);
            QTimer::singleShot(0, dialog->chooseRuleButton, [button = dialog->chooseRuleButton] { button->click(); });
        } else if (stage == 2) {
            stage = 3;
            Tick(dialog->changeLineEndingBox);
            Pick(dialog->lineEndingList, QStringLiteral("Windows (CRLF)"));
            Type(dialog->resultEdit, QStringLiteral("people.tsv"));
            result = Path("people.tsv");
            Press(*dialog, Button(*dialog, QStringLiteral("Convert")));
        }
    });
    ASSERT_EQ(stage, 3) << LastBox();
    ASSERT_TRUE(WaitForResult(result)) << result << " " << LastBox();
    EXPECT_EQ(ReadAll(result), expected);
}

}  // namespace
