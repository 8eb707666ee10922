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

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>

#include "dialogs/combo_box_recent_items.h"
#include "dialogs/file_dedup_dlg.h"
#include "dialogs/file_extract_dlg.h"
#include "dialogs/file_join_dlg.h"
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
    const std::string result = Path("people-joined.csv");

    int stage = 0;
    bool boxTickedByTyping = false;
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
            Type(dialog->outputEdit, QString::fromStdString(result));
            Press(*dialog, dialog->okButton);  // Join
        }
    });
    EXPECT_TRUE(boxTickedByTyping);
    ASSERT_EQ(stage, 3) << LastBox();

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
        dialog.resultEdit->clear();
        QTest::mouseDClick(dialog.resultEdit, Qt::LeftButton);
        result = dialog.resultEdit->text().toStdString();
        if (result.empty()) {
            ADD_FAILURE() << "no result name suggested";
            dialog.reject();
            return;
        }
        Press(dialog, dialog.okButton);
    }));
    ASSERT_FALSE(result.empty());
    if (result.find('/') == std::string::npos) {
        result = Path(result);
    }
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
        dialog.resultEdit->clear();
        QTest::mouseDClick(dialog.resultEdit, Qt::LeftButton);
        result = dialog.resultEdit->text().toStdString();
        if (result.empty()) {
            ADD_FAILURE() << "no result name suggested";
            dialog.reject();
            return;
        }
        Press(dialog, dialog.okButton);
    }));
    ASSERT_FALSE(result.empty());
    if (result.find('/') == std::string::npos) {
        result = Path(result);
    }
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0; })) << result;
    EXPECT_EQ(boxes.LastText(), "Duplicate rows removed: 1.");
    const std::vector<std::string> lines = PeopleLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(ReadAll(result), lines[0] + lines[1] + lines[2] + lines[3] + lines[4]) << "Carol's row is removed";
}

}  // namespace
