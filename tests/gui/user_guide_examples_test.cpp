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
    std::vector<std::string> lines;
    std::istringstream in(people);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line + "\n");
    }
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
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        if (auto* rule = qobject_cast<CParsingRuleDlg*>(modal); rule != nullptr && stage == 1) {
            stage = 2;
            rule->accept();  // "and OK"
            return;
        }
        auto* dialog = qobject_cast<CFileJoinDlg*>(modal);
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
            dialog->okButton->click();  // Join
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the join was refused: " << boxes.LastText();
                dialog->reject();
            }
        }
    });
    poll.start();
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_FILE_JOIN);
    poll.stop();
    EXPECT_TRUE(boxTickedByTyping);
    ASSERT_EQ(stage, 3) << (boxes.CallCount() ? boxes.LastText() : "");

    OpenDocument* output = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        output = manager.FindDocumentByPath(result);
        return output != nullptr && output->OperationCode() == OP_NONE && output->Source()->Snapshot().rowCount == 6;
    })) << (boxes.CallCount() ? boxes.LastText() : "");
    EXPECT_EQ(ReadAll(result), people) << "the result is byte for byte people.csv";
}

TEST_F(UserGuideExamples, ExtractWritesTheChosenColumnsOfTheRowsThatPassTheFilter)
{
    const std::string section = Section(Guide(), "op-extract");
    ASSERT_NE(section.find("<code>1,2,4</code> in <i>Columns to extract</i>"), std::string::npos);
    ASSERT_NE(section.find("<code>$4 &gt; 700</code> as the filter"), std::string::npos);
    OpenDocument* people = OpenAndScan("people.csv", People());
    ASSERT_NE(people, nullptr);

    bool done = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CFileExtractDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || done) {
            return;
        }
        done = true;
        Type(dialog->columnsEdit, QStringLiteral("1,2,4"));
        EXPECT_EQ(dialog->rowsEdit->text(), QStringLiteral("*"));  // left as it is
        dialog->filterEdit->setFocus();
        QTest::keyClicks(dialog->filterEdit, QStringLiteral("$4 > 700"));
        EXPECT_FALSE(dialog->headerBox->isChecked());
        QTest::mouseClick(dialog->headerBox, Qt::LeftButton, {}, QPoint(4, dialog->headerBox->height() / 2));
        EXPECT_TRUE(dialog->headerBox->isChecked());
        QTest::mouseDClick(dialog->resultEdit, Qt::LeftButton);
        EXPECT_EQ(dialog->resultEdit->text(), QStringLiteral("people.csv"));
        Type(dialog->resultEdit, QStringLiteral("big.csv"));
        dialog->extractButton->click();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the extract was refused: " << boxes.LastText();
            dialog->reject();
        }
    });
    poll.start();
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_FILE_EXTRACT);
    poll.stop();
    ASSERT_TRUE(done);

    const std::string result = Path("big.csv");
    OpenDocument* opened = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        opened = manager.FindDocumentByPath(result);
        return opened != nullptr && opened->Source()->Snapshot().scanComplete;
    })) << (boxes.CallCount() ? boxes.LastText() : "");
    EXPECT_EQ(ReadAll(result), "Id,Name,Amount\n1,Erin,853.20\n2,Dave,763.88\n5,Carol,1200.50\n");
}

TEST_F(UserGuideExamples, EveryNthRowCountsTheRowsAfterTheHeader)
{
    const std::string section = Section(Guide(), "op-nth");
    ASSERT_NE(section.find("N = 2 and the header box ticked"), std::string::npos);
    OpenDocument* people = OpenAndScan("people.csv", People());
    ASSERT_NE(people, nullptr);

    std::string result;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CGeneric1Dlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || !result.empty()) {
            return;
        }
        Type(dialog->nthEdit, QStringLiteral("2"));
        if (!dialog->headerCheck->isChecked()) {
            QTest::mouseClick(dialog->headerCheck, Qt::LeftButton, {}, QPoint(4, dialog->headerCheck->height() / 2));
        }
        EXPECT_TRUE(dialog->headerCheck->isChecked());
        dialog->resultEdit->clear();
        QTest::mouseDClick(dialog->resultEdit, Qt::LeftButton);
        result = dialog->resultEdit->text().toStdString();
        if (result.empty()) {
            ADD_FAILURE() << "no result name suggested";
            result = "-";
            dialog->reject();
            return;
        }
        dialog->okButton->click();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "refused: " << boxes.LastText();
            dialog->reject();
        }
    });
    poll.start();
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_FILE_EXTRACT_EVERY_NTH);
    poll.stop();
    ASSERT_FALSE(result.empty());
    if (result.find('/') == std::string::npos) {
        result = Path(result);
    }
    OpenDocument* opened = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        opened = manager.FindDocumentByPath(result);
        return opened != nullptr && opened->Source()->Snapshot().scanComplete;
    })) << result
        << " " << (boxes.CallCount() ? boxes.LastText() : "");
    std::vector<std::string> lines;
    std::istringstream in(People());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line + "\n");
    }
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
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CFileDeDupDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || !result.empty()) {
            return;
        }
        Type(dialog->columnsEdit, QStringLiteral("3"));
        EXPECT_FALSE(dialog->matchCaseCheck->isChecked());
        dialog->resultEdit->clear();
        QTest::mouseDClick(dialog->resultEdit, Qt::LeftButton);
        result = dialog->resultEdit->text().toStdString();
        if (result.empty()) {
            ADD_FAILURE() << "no result name suggested";
            result = "-";
            dialog->reject();
            return;
        }
        dialog->okButton->click();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "refused: " << boxes.LastText();
            dialog->reject();
        }
    });
    poll.start();
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_FILE_DEDUP);
    poll.stop();
    ASSERT_FALSE(result.empty());
    if (result.find('/') == std::string::npos) {
        result = Path(result);
    }
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0; })) << result;
    EXPECT_EQ(boxes.LastText(), "Duplicate rows removed: 1.");
    std::vector<std::string> lines;
    std::istringstream in(People());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line + "\n");
    }
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(ReadAll(result), lines[0] + lines[1] + lines[2] + lines[3] + lines[4]) << "Carol's row is removed";
}

}  // namespace
