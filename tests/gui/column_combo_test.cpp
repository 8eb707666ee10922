// The column lists of the dialogs, offscreen: opened with a click on the arrow, as the user opens them,
// each list shows its long header names and its "list too long" item whole, and stays on its screen.
#include "dialogs/file_extract_using_file_dlg.h"
#include "dialogs/file_inner_join_dlg.h"
#include "dialogs/file_sort_dlg.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Longer than the twenty characters a column field asks of its dialog, shorter than the screen.
const std::string kLongName = "Delivery address of the customer, second line as printed on the invoice";

// The header row of a file: its cells, as many as its columns.
struct Header {
    const char* what;
    std::vector<std::string> cells;
};

std::vector<std::string> Numbered(int32_t count)
{
    std::vector<std::string> names;
    for (int32_t c = 1; c <= count; ++c) {
        names.push_back("col" + std::to_string(c));
    }
    return names;
}

// One dialog opened on files headed by a Header, and its column lists a user can open.
struct OpenedDialog {
    std::unique_ptr<QDialog> dialog;
    std::vector<QComboBox*> columnLists;
};

class ColumnLists : public ::testing::Test {
protected:
    OpenedDialog Sort(const std::vector<std::string>& cells)
    {
        sortRequest.sourcePath = "/data/people.csv";
        sortRequest.sourceColumns = static_cast<int32_t>(cells.size());
        samples = {cells, std::vector<std::string>(cells.size(), "x")};
        auto dialog = std::make_unique<CFileSortDlg>(sortRequest, samples, true, std::vector<int32_t>{},
                                                     std::vector<std::string>{}, box, nullptr);
        std::vector<QComboBox*> lists = {dialog->columnCombos[0]};
        return {std::move(dialog), lists};
    }

    OpenedDialog SplitOnValues(const std::vector<std::string>& cells)
    {
        sortRequest.sourcePath = "/data/people.csv";
        sortRequest.sourceColumns = static_cast<int32_t>(cells.size());
        samples = {cells, std::vector<std::string>(cells.size(), "x")};
        auto dialog = std::make_unique<CFileSplitOnValueDlg>(sortRequest, samples, true, 0, store, box, nullptr);
        std::vector<QComboBox*> lists = {dialog->columnCombo};
        return {std::move(dialog), lists};
    }

    OpenedDialog JoinRows(const std::vector<std::string>& cells)
    {
        std::vector<JoinRowsOffer> offers(2);
        const auto columns = static_cast<int32_t>(cells.size());
        offers[0].document = {"/data/a.csv", "a.csv", 2, columns, {}, {}};
        offers[1].document = {"/data/b.csv", "b.csv", 2, columns, {}, {}};
        for (JoinRowsOffer& offer : offers) {
            offer.headerCells = cells;
            offer.freezeFirstRow = true;
        }
        auto dialog = std::make_unique<CFileInnerJoinDlg>(offers, joinRequest, box, nullptr);
        std::vector<QComboBox*> lists = {dialog->columnsACombo, dialog->columnsBCombo};
        return {std::move(dialog), lists};
    }

    OpenedDialog BasedOnAnotherFile(const std::vector<std::string>& cells)
    {
        std::vector<UsingFileOffer> offers(2);
        const auto columns = static_cast<int32_t>(cells.size());
        offers[0].document = {"/data/a.csv", "a.csv", columns};
        offers[1].document = {"/data/b.csv", "b.csv", columns};
        for (UsingFileOffer& offer : offers) {
            offer.headerCells = cells;
            offer.freezeFirstRow = true;
        }
        auto dialog = std::make_unique<CFileExtractUsingFileDlg>(kUsingFileExtract, offers, extractRequest, box,
                                                                 nullptr);
        std::vector<QComboBox*> lists = {dialog->columnsACombo, dialog->columnsBCombo};
        return {std::move(dialog), lists};
    }

    std::vector<std::function<OpenedDialog(const std::vector<std::string>&)>> Dialogs()
    {
        return {[this](const std::vector<std::string>& cells) { return Sort(cells); },
                [this](const std::vector<std::string>& cells) { return SplitOnValues(cells); },
                [this](const std::vector<std::string>& cells) { return JoinRows(cells); },
                [this](const std::vector<std::string>& cells) { return BasedOnAnotherFile(cells); }};
    }

    // Clicks the arrow of `combo`, as the user opens its list.
    static void ClickArrow(QComboBox* combo)
    {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.subControls = QStyle::SC_All;
        const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow,
                                                           combo);
        QTest::mouseClick(combo, Qt::LeftButton, {}, arrow.center());
    }

    // The row of the widest item of `combo`'s list as its view draws it.
    static int WidestRow(QComboBox* combo)
    {
        int widest = 0;
        for (int row = 1; row < combo->count(); ++row) {
            if (combo->view()->sizeHintForIndex(combo->model()->index(row, 0)).width() >
                combo->view()->sizeHintForIndex(combo->model()->index(widest, 0)).width()) {
                widest = row;
            }
        }
        return widest;
    }

    CFileSortInfo sortRequest;
    SampleRows samples;
    FileInnerJoinInfo joinRequest;
    CFileExtractInfo extractRequest;
    platform::ScriptedMessageBox box;
    platform::MemorySettingsStore store;
};

// A long header name, and the item that closes a list of a file with more columns than are listed: the
// list opens as wide as the widest of them, every dialog, every column list.
TEST_F(ColumnLists, OpenAsWideAsTheirWidestItem)
{
    const std::vector<Header> headers = {{"a long header name", {"Id", kLongName, "City"}},
                                         {"the list-too-long item", Numbered(2500)}};
    for (const Header& header : headers) {
        for (const auto& make : Dialogs()) {
            OpenedDialog opened = make(header.cells);
            SCOPED_TRACE(std::string(opened.dialog->metaObject()->className()) + ", " + header.what);
            opened.dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.dialog.get()));
            for (QComboBox* list : opened.columnLists) {
                ClickArrow(list);
                QAbstractItemView* view = list->view();
                ASSERT_TRUE(view->isVisible()) << "the click opens the list";
                const int widest = WidestRow(list);
                const QString text = list->itemText(widest);
                EXPECT_TRUE(text == QString::fromStdString(kLongName) || text.startsWith(QStringLiteral("...")))
                    << text.toStdString();
                EXPECT_GE(view->viewport()->width(), view->sizeHintForIndex(list->model()->index(widest, 0)).width())
                    << "\"" << text.toStdString() << "\" is cut short";
                list->hidePopup();
            }
        }
    }
}

// A header name wider than the screen: the list takes the screen's width, no more, and stays on it.
TEST_F(ColumnLists, StayOnTheirScreen)
{
    const std::vector<std::string> cells = {std::string(400, 'N'), "City"};
    for (const auto& make : Dialogs()) {
        OpenedDialog opened = make(cells);
        SCOPED_TRACE(opened.dialog->metaObject()->className());
        opened.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.dialog.get()));
        QComboBox* list = opened.columnLists.front();
        ClickArrow(list);
        QWidget* popup = list->view()->window();
        ASSERT_TRUE(popup->isVisible());
        const QRect screen = list->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(popup->frameGeometry()))
            << popup->frameGeometry().x() << "," << popup->frameGeometry().width() << " on " << screen.width();
        EXPECT_GT(popup->width(), screen.width() / 2) << "the list takes the room the screen gives";
        list->hidePopup();
    }
}

}  // namespace
