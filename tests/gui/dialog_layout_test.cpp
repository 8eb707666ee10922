// The geometry a user sees of dialogs that hide controls or carry long titles: no empty band where
// hidden controls were or where spare height was handed to labels, and a width that shows the title.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/file_dedup_dlg.h"
#include "dialogs/file_join_dlg.h"
#include "dialogs/file_sort_dlg.h"
#include "operations/join_files/join_files.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"

namespace {

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// The empty bands of `dialog` as shown: gaps wider than the layout's spacing between the bands its
// visible controls fill, controls that overlap in height sharing a band. A label counts for the height
// of its text only, centred as it is drawn, so that spare height handed to a label shows as a gap.
// Empty when there is none.
std::string EmptyBands(QWidget& dialog)
{
    const int spacing = std::max(dialog.layout()->spacing(), 0);
    std::vector<std::pair<int, int>> spans;
    for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) {
            continue;
        }
        int top = w->y();
        int height = w->height();
        if (qobject_cast<QLabel*>(w) != nullptr) {
            const int text = std::min(height,
                                      w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height());
            top += (height - text) / 2;
            height = text;
        }
        spans.emplace_back(top, top + height);
    }
    std::sort(spans.begin(), spans.end());
    std::string bands;
    int bottom = spans.empty() ? 0 : spans.front().second;
    for (const auto& [top, end] : spans) {
        if (top - bottom > spacing + 2) {
            bands += std::to_string(top - bottom) + " px above y " + std::to_string(top) + "; ";
        }
        bottom = std::max(bottom, end);
    }
    return bands;
}

// The width a title bar needs for the title, in a bold font, with its icon and three buttons.
int TitleBarWidth(const QWidget& dialog)
{
    QFont bold = dialog.font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 96;
}

TEST(DialogLayout, JoinFilesLocateTabHasNoEmptyBands)
{
    platform::ScriptedMessageBox boxes;
    JoinFilesInfo request;
    CFileJoinDlg dialog(request, nullptr, boxes, nullptr);
    dialog.show();
    Settle();
    EXPECT_EQ(EmptyBands(dialog), "") << "the Select files tab";
    QTest::mouseClick(dialog.tabs, Qt::LeftButton, {}, dialog.tabs->tabRect(1).center());
    Settle();
    ASSERT_TRUE(dialog.maskEdit->isVisible());
    EXPECT_EQ(EmptyBands(dialog), "") << "the Locate files tab";
    QTest::mouseClick(dialog.tabs, Qt::LeftButton, {}, dialog.tabs->tabRect(0).center());
    Settle();
    EXPECT_EQ(EmptyBands(dialog), "") << "back on the Select files tab";
    EXPECT_GE(dialog.width(), TitleBarWidth(dialog));
}

// The one dialog of every Nth, N random and shuffle, opened as its command opens it (mode and source set,
// then shown): the rows of the other modes leave no gap, and the title shows whole.
TEST(DialogLayout, RowDrawDialogClosesUpOverTheHiddenRowsAndFitsItsTitle)
{
    const char* const modes[] = {"every Nth", "N random", "shuffle"};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(modes[mode]);
        platform::ScriptedMessageBox boxes;
        CGeneric1Dlg dialog(boxes, nullptr);
        dialog.mode = mode;
        dialog.rowCount = 1000;
        dialog.sourcePath = "/data/exports/quarterly-people-of-the-company.csv";
        dialog.show();
        Settle();
        EXPECT_EQ(EmptyBands(dialog), "");
        EXPECT_GE(dialog.width(), TitleBarWidth(dialog)) << dialog.windowTitle().toStdString();
    }
}

TEST(DialogLayout, SplitOnColumnValuesFitsItsTitle)
{
    platform::ScriptedMessageBox boxes;
    platform::MemorySettingsStore store;
    CFileSortInfo request;
    request.sourcePath = "/data/exports/quarterly-people-of-the-company.csv";
    const SampleRows rows{{"Id", "City"}, {"1", "Geneva"}};
    CFileSplitOnValueDlg dialog(request, rows, true, 0, store, boxes, nullptr);
    dialog.show();
    Settle();
    EXPECT_GE(dialog.width(), TitleBarWidth(dialog)) << dialog.windowTitle().toStdString();
    EXPECT_EQ(EmptyBands(dialog), "");
}

}  // namespace
