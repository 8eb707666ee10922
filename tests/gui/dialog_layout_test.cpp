// The geometry a user sees of dialogs that hide controls or carry long titles: no empty band where
// hidden controls were or where spare height was handed to labels, a width that shows the title, and
// no dialog wider than its screen however long the file's name.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/eliding_label.h"
#include "dialogs/file_convert_dlg.h"
#include "dialogs/file_dedup_dlg.h"
#include "dialogs/file_extract_dlg.h"
#include "dialogs/file_extract_using_file_dlg.h"
#include "dialogs/file_inner_join_dlg.h"
#include "dialogs/file_join_dlg.h"
#include "dialogs/file_sort_dlg.h"
#include "dialogs/file_split_dlg.h"
#include "dialogs/find_dlg.h"
#include "dialogs/occurrences_dlg.h"
#include "dialogs/recent_items.h"
#include "engine/in_grid/find_replace.h"
#include "engine/settings/app_settings.h"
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

// A file name of 234 characters, in the title of the dialogs that name their file and in the file lists of
// the dialogs on two open files: each dialog fits its screen with every button on it, and a title that
// had to be shortened keeps the operation's name and the file's extension and shows whole.
TEST(DialogLayout, ALongFileNameLeavesEveryDialogOnItsScreen)
{
    const std::string title = std::string(230, 'q') + ".csv";
    const std::string path = "/data/" + title;
    platform::ScriptedMessageBox boxes;
    platform::MemorySettingsStore store;
    ColumnNameMap names{{"Id", 1}, {"City", 2}};
    const std::vector<std::string> cells{"Id", "City"};
    const SampleRows rows{cells, {"1", "Geneva"}};
    CFileSortInfo sortRequest;
    sortRequest.sourcePath = path;
    sortRequest.sourceColumns = 2;
    CFileExtractInfo extractRequest;
    extractRequest.sourcePath = path;
    FileSplitInfo splitRequest;
    splitRequest.sourcePath = path;
    FindRequest findRequest;
    AppSettings settings;
    FileInnerJoinInfo joinRequest;
    std::vector<JoinRowsOffer> joinOffers(2);
    std::vector<UsingFileOffer> usingOffers(2);
    for (size_t i = 0; i < 2; ++i) {
        joinOffers[i].document = {path + std::to_string(i), title, 2, 2, {}, {}};
        usingOffers[i].document = {path + std::to_string(i), title, 2};
    }
    const CParsingRule comma(true, CParsingRule::GetTypeName(kRuleCharDelimited), ",", "*", 0, "\"", 0, 0);

    struct Case {
        const char* operation;  // the title's start; null for a dialog whose title names no file
        std::function<std::unique_ptr<CBaseDlg>()> make;
    };
    const std::vector<Case> cases = {
        {"Sort All Rows",
         [&] {
             return std::make_unique<CFileSortDlg>(sortRequest, rows, true, std::vector<int32_t>{},
                                                   std::vector<std::string>{}, boxes, nullptr);
         }},
        {"Split on Column Values",
         [&] { return std::make_unique<CFileSplitOnValueDlg>(sortRequest, rows, true, 0, store, boxes, nullptr); }},
        {"Extract Rows Using a Filter",
         [&] {
             return std::make_unique<CFileExtractDlg>(&names, &cells, 2, 20000, false, false, extractRequest, "", "",
                                                      settings, nullptr, boxes, nullptr);
         }},
        {"Convert",
         [&] { return std::make_unique<CFileConvertDlg>(comma, "Unix/Linux (LF)", extractRequest, boxes, nullptr); }},
        {"Deduplicate Based on Column Data",
         [&] {
             return std::make_unique<CFileDeDupDlg>(&names, 2, 100, extractRequest, "", std::vector<std::string>{},
                                                    boxes, nullptr);
         }},
        {"Split Equally",
         [&] { return std::make_unique<CFileSplitDlg>(&names, 2, 100, "", "", splitRequest, store, boxes, nullptr); }},
        {"Find Replace",
         [&] { return std::make_unique<CFindDlg>(path, &names, 2, 100, findRequest, "", "", store, boxes, nullptr); }},
        {nullptr, [&] { return std::make_unique<CFileInnerJoinDlg>(joinOffers, joinRequest, boxes, nullptr); }},
        {nullptr,
         [&] {
             return std::make_unique<CFileExtractUsingFileDlg>(kUsingFileExtract, usingOffers, extractRequest, boxes,
                                                               nullptr);
         }},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CBaseDlg> dialog = c.make();
        SCOPED_TRACE(dialog->metaObject()->className());
        dialog->show();
        Settle();
        const QRect screen = dialog->screen()->availableGeometry();
        const QRect frame = dialog->frameGeometry();
        EXPECT_GE(frame.left(), screen.left()) << frame.width() << " px wide";
        EXPECT_LE(frame.right(), screen.right()) << frame.width() << " px wide";
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->isVisible()) {
                const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
                EXPECT_TRUE(screen.contains(place)) << button->text().toStdString();
            }
        }
        if (c.operation != nullptr) {
            const std::string shown = dialog->windowTitle().toStdString();
            EXPECT_EQ(shown.rfind(std::string(c.operation) + ": qqq", 0), 0u) << shown;
            EXPECT_EQ(shown.substr(shown.size() - 7), "qqq.csv");
            EXPECT_LT(shown.size(), path.size()) << "shortened";
            EXPECT_GE(dialog->width(), TitleBarWidth(*dialog)) << shown;
        }
    }
}

// The texts a user's data or history puts in a dialog, each longer than a 1366-pixel screen: a search's
// file and text in the search summary, a remembered folder in the folder lists (the Locate files tab of
// Join Files shown), long header names in the column lists. Each dialog stays on its screen, and shows the
// text (whole in the label or the list, cut short where it is drawn).
TEST(DialogLayout, LongTextsLeaveEveryDialogOnItsScreen)
{
    std::string folder = "/data";
    while (folder.size() < 400) {
        folder += "/quarterly-exports-of-the-company";
    }
    const std::string name(300, 'N');
    const std::string path = folder + "/people.csv";
    platform::ScriptedMessageBox boxes;
    platform::MemorySettingsStore store;
    for (const char* key : {"SEQDIR1", "SOCDIR1", "JWFDIR1"}) {
        SaveRecentItems(store, std::string(kRecentItemSectionPrefix) + key, kRecentFolders, folder, {});
    }
    SaveRecentItems(store, std::string(kRecentItemSectionPrefix) + "FARSTR1", kRecentTexts, name, {});
    ColumnNameMap names{{name, 1}, {"City", 2}};
    const SampleRows rows{{name, "City"}, {"1", "Geneva"}};
    CFileSortInfo sortRequest;
    sortRequest.sourcePath = "/data/people.csv";
    sortRequest.sourceColumns = 2;
    FileSplitInfo splitRequest;
    splitRequest.sourcePath = "/data/people.csv";
    FindRequest findRequest;
    JoinFilesInfo joinFilesRequest;
    FileInnerJoinInfo joinRequest;
    CFileExtractInfo extractRequest;
    std::vector<JoinRowsOffer> joinOffers(2);
    std::vector<UsingFileOffer> usingOffers(2);
    for (size_t i = 0; i < 2; ++i) {
        joinOffers[i].document = {path + std::to_string(i), "people.csv", 2, 2, {}, {}};
        usingOffers[i].document = {path + std::to_string(i), "people.csv", 2};
        for (TwoFileOfferView* view :
             {static_cast<TwoFileOfferView*>(&joinOffers[i]), static_cast<TwoFileOfferView*>(&usingOffers[i])}) {
            view->freezeFirstRow = true;
            view->headerCells = {name, "City"};
        }
    }
    const QString longFolder = QString::fromStdString(folder);
    const QString longName = QString::fromStdString(name);

    struct Case {
        std::function<std::unique_ptr<QDialog>()> make;
        // After the dialog is shown: shows the part that holds the text, if hidden.
        std::function<void(QDialog&)> reveal;
        // The controls that must hold the long text, as the user can reach it.
        std::function<std::vector<QWidget*>(QDialog&)> holders;
    };
    const auto comboWith = [](QDialog& dialog, const QString& text) {
        std::vector<QWidget*> found;
        for (QComboBox* combo : dialog.findChildren<QComboBox*>()) {
            if (combo->isVisible() && combo->findText(text) >= 0) {
                found.push_back(combo);
            }
        }
        return found;
    };
    const std::vector<Case> cases = {
        {[&] {
             auto dialog = std::make_unique<COccurrencesDlg>(boxes);
             dialog->heading = QStringLiteral("Search done.");
             dialog->fileSearched = QString::fromStdString(path);
             dialog->itemSearched = longName;
             dialog->options = QStringLiteral("Match case, Match cell, Use wildcards");
             dialog->rowsSearched = QStringLiteral("1,000 of 1,000");
             dialog->totalLabel = QStringLiteral("Total occurrences found:");
             dialog->total = QStringLiteral("12");
             dialog->OnInitDialog();
             return dialog;
         },
         nullptr,
         [&](QDialog& dialog) {
             std::vector<QWidget*> found;
             for (auto* label : dialog.findChildren<ElidingLabel*>()) {
                 if (label->text() == longName || label->text().toStdString() == path) {
                     EXPECT_TRUE(label->IsElided()) << label->text().size() << " characters drawn whole";
                     found.push_back(label);
                 }
             }
             return found;
         }},
        {[&] { return std::make_unique<CFileSplitDlg>(&names, 2, 100, "", "", splitRequest, store, boxes, nullptr); },
         nullptr, [&](QDialog& dialog) { return comboWith(dialog, longFolder); }},
        {[&] { return std::make_unique<CFileSplitOnValueDlg>(sortRequest, rows, true, 0, store, boxes, nullptr); },
         nullptr,
         [&](QDialog& dialog) {
             std::vector<QWidget*> found = comboWith(dialog, longFolder);
             const std::vector<QWidget*> columns = comboWith(dialog, longName);
             found.insert(found.end(), columns.begin(), columns.end());
             return found;
         }},
        {[&] { return std::make_unique<CFileJoinDlg>(joinFilesRequest, &store, boxes, nullptr); },
         [](QDialog& dialog) {
             auto& join = static_cast<CFileJoinDlg&>(dialog);
             QTest::mouseClick(join.tabs, Qt::LeftButton, {}, join.tabs->tabRect(1).center());
         },
         [&](QDialog& dialog) { return comboWith(dialog, longFolder); }},
        {[&] {
             return std::make_unique<CFileSortDlg>(sortRequest, rows, true, std::vector<int32_t>{},
                                                   std::vector<std::string>{}, boxes, nullptr);
         },
         nullptr, [&](QDialog& dialog) { return comboWith(dialog, longName); }},
        {[&] {
             return std::make_unique<CFindDlg>("/data/people.csv", &names, 2, 100, findRequest, "", "", store, boxes,
                                               nullptr);
         },
         nullptr, [&](QDialog& dialog) { return comboWith(dialog, longName); }},
        {[&] { return std::make_unique<CFileInnerJoinDlg>(joinOffers, joinRequest, boxes, nullptr); }, nullptr,
         [&](QDialog& dialog) { return comboWith(dialog, longName); }},
        {[&] {
             return std::make_unique<CFileExtractUsingFileDlg>(kUsingFileExtract, usingOffers, extractRequest, boxes,
                                                               nullptr);
         },
         nullptr, [&](QDialog& dialog) { return comboWith(dialog, longName); }},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QDialog> dialog = c.make();
        SCOPED_TRACE(dialog->metaObject()->className());
        dialog->show();
        Settle();
        if (c.reveal) {
            c.reveal(*dialog);
            Settle();
        }
        EXPECT_FALSE(c.holders(*dialog).empty()) << "the long text is shown";
        const QRect screen = dialog->screen()->availableGeometry();
        const QRect frame = dialog->frameGeometry();
        EXPECT_LE(frame.width(), screen.width());
        EXPECT_GE(frame.left(), screen.left()) << frame.width() << " px wide";
        EXPECT_LE(frame.right(), screen.right()) << frame.width() << " px wide";
    }
}

// The "?" buttons beside the fields: the same small square in every dialog that has them, the two-file
// dialogs' beside their column lists included, however wide the field beside them.
TEST(DialogLayout, HelpButtonsAreSmallSquares)
{
    platform::ScriptedMessageBox boxes;
    ColumnNameMap names{{"Id", 1}, {"City", 2}};
    const std::vector<std::string> cells{"Id", "City"};
    CFileExtractInfo extractRequest;
    extractRequest.sourcePath = "/data/people.csv";
    AppSettings settings;
    FileInnerJoinInfo joinRequest;
    std::vector<JoinRowsOffer> joinOffers(2);
    std::vector<UsingFileOffer> usingOffers(2);
    for (size_t i = 0; i < 2; ++i) {
        joinOffers[i].document = {"/data/people" + std::to_string(i) + ".csv", "people.csv", 2, 2, {}, {}};
        usingOffers[i].document = {"/data/people" + std::to_string(i) + ".csv", "people.csv", 2};
    }
    const std::vector<std::function<std::unique_ptr<QDialog>()>> makers = {
        [&] { return std::make_unique<CFileInnerJoinDlg>(joinOffers, joinRequest, boxes, nullptr); },
        [&] {
            return std::make_unique<CFileExtractUsingFileDlg>(kUsingFileExtract, usingOffers, extractRequest, boxes,
                                                              nullptr);
        },
        [&] {
            return std::make_unique<CFileExtractDlg>(&names, &cells, 2, 20000, false, false, extractRequest, "", "",
                                                     settings, nullptr, boxes, nullptr);
        },
        [&] {
            return std::make_unique<CFileDeDupDlg>(&names, 2, 100, extractRequest, "", std::vector<std::string>{},
                                                   boxes, nullptr);
        },
    };
    int side = 0;
    for (const auto& make : makers) {
        const std::unique_ptr<QDialog> dialog = make();
        SCOPED_TRACE(dialog->metaObject()->className());
        dialog->show();
        Settle();
        int seen = 0;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->text() != QStringLiteral("?") || !button->isVisible()) {
                continue;
            }
            ++seen;
            EXPECT_EQ(button->width(), button->height());
            EXPECT_LE(button->width(), button->fontMetrics().height() * 3) << "small";
            if (side == 0) {
                side = button->width();
            }
            EXPECT_EQ(button->width(), side) << "as in the other dialogs";
        }
        EXPECT_GT(seen, 0);
    }
}

}  // namespace
