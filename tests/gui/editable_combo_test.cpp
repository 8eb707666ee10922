// The column fields the user may type into, offscreen: a name typed key by key into the real combo is the
// name the dialog resolves, even when it begins a longer name listed before it.
#include "dialogs/editable_combo.h"
#include "dialogs/file_extract_using_file_dlg.h"
#include "dialogs/file_inner_join_dlg.h"
#include "dialogs/file_sort_dlg.h"
#include "filter/filter_compiler.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const CParsingRule kComma(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));

// "Amount" begins "Amount2", which is listed first.
const std::vector<std::string> kHeader = {"Amount2", "Amount", "Name"};

// One dialog opened on files headed by kHeader: the column fields to type into, its OK button, and what its
// filled request says about the columns once "Amount" was typed into each field.
struct OpenedDialog {
    std::unique_ptr<QDialog> dialog;
    std::vector<QComboBox*> columnFields;
    QPushButton* ok = nullptr;
    std::function<void()> expectAmountResolved;
};

class EditableColumnFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pathA = Path("a.csv");
        pathB = Path("b.csv");
        for (const std::string& path : {pathA, pathB}) {
            std::ofstream(path) << "Amount2,Amount,Name\n5,7,x\n";
        }
    }

    std::string Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    OpenedDialog Sort()
    {
        sortRequest.sourcePath = pathA;
        sortRequest.sourceColumns = 3;
        auto dialog = std::make_unique<CFileSortDlg>(sortRequest, samples, true, std::vector<int32_t>{},
                                                     std::vector<std::string>{}, box, nullptr);
        dialog->resultEdit->setText(QString::fromStdString(Path("sorted.csv")));
        OpenedDialog opened{nullptr, {dialog->columnCombos[0]}, dialog->okButton, [this] {
                                EXPECT_EQ(sortRequest.keys[0].column, 2);
                            }};
        opened.dialog = std::move(dialog);
        return opened;
    }

    OpenedDialog SplitOnValues()
    {
        sortRequest.sourcePath = pathA;
        sortRequest.sourceColumns = 3;
        auto dialog = std::make_unique<CFileSplitOnValueDlg>(sortRequest, samples, true, 0, store, box, nullptr);
        dialog->folderCombo->setEditText(dir.path());
        dialog->nameEdit->setText(QStringLiteral("%VAL.csv"));
        OpenedDialog opened{nullptr, {dialog->columnCombo}, dialog->okButton, [this] {
                                EXPECT_EQ(sortRequest.keys[0].column, 2);
                            }};
        opened.dialog = std::move(dialog);
        return opened;
    }

    OpenedDialog JoinRows()
    {
        std::vector<JoinRowsOffer> offers(2);
        offers[0].document = {pathA, "a.csv", 1, 3, kComma, {}};
        offers[1].document = {pathB, "b.csv", 1, 3, kComma, {}};
        for (JoinRowsOffer& offer : offers) {
            offer.headerCells = kHeader;
            offer.freezeFirstRow = true;
        }
        auto dialog = std::make_unique<CFileInnerJoinDlg>(offers, joinRequest, box, nullptr);
        dialog->resultEdit->setText(QStringLiteral("joined.csv"));
        OpenedDialog opened{nullptr, {dialog->columnsACombo, dialog->columnsBCombo}, dialog->okButton, [this] {
                                EXPECT_EQ(joinRequest.file1MatchColumns, std::vector<int32_t>{2});
                                EXPECT_EQ(joinRequest.file2MatchColumns, std::vector<int32_t>{2});
                            }};
        opened.dialog = std::move(dialog);
        return opened;
    }

    OpenedDialog BasedOnAnotherFile(int mode)
    {
        std::vector<UsingFileOffer> offers(2);
        offers[0].document = {pathA, "a.csv", 3};
        offers[1].document = {pathB, "b.csv", 3};
        for (UsingFileOffer& offer : offers) {
            offer.headerCells = kHeader;
            offer.freezeFirstRow = true;
        }
        auto dialog = std::make_unique<CFileExtractUsingFileDlg>(mode, offers, extractRequest, box, nullptr);
        dialog->resultEdit->setText(QStringLiteral("rows.csv"));
        OpenedDialog opened{nullptr, {dialog->columnsACombo, dialog->columnsBCombo}, dialog->okButton, [this, mode] {
                                EXPECT_EQ(extractRequest.filterColumns, (IntRangeList{{2, 2}}));
                                std::string compiled;
                                int position = 0;
                                ASSERT_EQ(CompileFilterExpression(BuildUsingFileFilter("2", true, pathB, "2",
                                                                                       mode == kUsingFileExtract),
                                                                  compiled, position),
                                          kCompileOk);
                                EXPECT_EQ(extractRequest.filter, compiled);
                            }};
        opened.dialog = std::move(dialog);
        return opened;
    }

    // Shows the dialog as the active window, so that its fields take the focus as they do for the user
    // (a field completes what is typed only once it has had the focus).
    static void ShowActive(QDialog& dialog)
    {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    // Types `text` over whatever a column field shows, key by key, as the user does.
    static void TypeInto(QComboBox* field, const char* text)
    {
        field->setFocus();
        ASSERT_TRUE(field->lineEdit()->hasFocus());
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(field->lineEdit(), QString::fromUtf8(text));
    }

    QTemporaryDir dir;
    std::string pathA;
    std::string pathB;
    const SampleRows samples = {kHeader, {"5", "7", "x"}};
    platform::ScriptedMessageBox box;
    platform::MemorySettingsStore store;
    CFileSortInfo sortRequest;
    FileInnerJoinInfo joinRequest;
    CFileExtractInfo extractRequest;
};

struct DialogCase {
    const char* name;
    std::function<OpenedDialog()> open;
};

TEST_F(EditableColumnFields, ATypedPrefixOfAnEarlierColumnNamesItsOwnColumn)
{
    const std::vector<DialogCase> dialogs = {
        {"Sort", [this] { return Sort(); }},
        {"Split on Column Values", [this] { return SplitOnValues(); }},
        {"Join Matching Rows", [this] { return JoinRows(); }},
        {"Extract Based on Another File", [this] { return BasedOnAnotherFile(kUsingFileExtract); }},
        {"Deduplicate Based on Another File", [this] { return BasedOnAnotherFile(kUsingFileDeduplicate); }},
    };
    for (const DialogCase& c : dialogs) {
        SCOPED_TRACE(c.name);
        // "Amount" is a column of its own: the field keeps it and the request names column 2.
        box.Clear();
        OpenedDialog opened = c.open();
        ShowActive(*opened.dialog);
        for (QComboBox* field : opened.columnFields) {
            ASSERT_EQ(field->findText(QStringLiteral("Amount2")), 0) << "the longer name is listed first";
            TypeInto(field, "Amount");
            EXPECT_EQ(field->currentText().toStdString(), "Amount");
            EXPECT_EQ(field->lineEdit()->selectedText().toStdString(), "") << "nothing was completed";
        }
        opened.ok->click();
        ASSERT_EQ(opened.dialog->result(), QDialog::Accepted) << (box.CallCount() > 0 ? box.LastText() : "");
        opened.expectAmountResolved();

        // "Amo" begins two names and is neither: the dialog refuses it rather than taking the first.
        box.Clear();
        OpenedDialog refused = c.open();
        ShowActive(*refused.dialog);
        for (QComboBox* field : refused.columnFields) {
            TypeInto(field, "Amo");
            EXPECT_EQ(field->currentText().toStdString(), "Amo");
        }
        refused.ok->click();
        EXPECT_NE(refused.dialog->result(), QDialog::Accepted);
        EXPECT_GT(box.CallCount(), 0) << "the dialog's own message for an unknown column";
        EXPECT_EQ(refused.dialog->focusWidget(), refused.columnFields.front());
    }
}

}  // namespace
