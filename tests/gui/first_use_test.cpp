// What a new user meets first: a file given at start (or restored) becomes the active document with its
// title, commands, panes and no stale progress; the window fits the screen; the looks are readable; the
// view commands of the ribbon reach the document; Split Window splits; the ribbon has real icons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTreeWidget>
#include <fstream>

#include "engine/document_properties.h"
#include "engine/string_utils.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/cell_edit_pane.h"
#include "shell/command_icons.h"
#include "shell/look_palettes.h"
#include "shell/main_frame_grid_host.h"
#include "shell/properties_pane.h"
#include "shell/qt_services.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"
#include "shell/window_geometry.h"
#include "shell/parsing_rule_commands.h"
#include "tests/gui/document_app_fixture.h"

namespace {

class FirstUse : public EngineAppTest {
protected:
    // "<row>,name <row>,<row * 3>" rows after a header row.
    std::string WriteFile(const std::string& name, int rows)
    {
        const std::string path = Path(name);
        std::ofstream out(path, std::ios::binary);
        out << "Id,Name,Amount\n";
        for (int r = 1; r < rows; ++r) {
            out << r << ",name " << r << ',' << r * 3 << '\n';
        }
        return path;
    }

    OpenDocument* Active() { return dynamic_cast<OpenDocument*>(Frame().ActiveDocument()); }

    // The document is active, named in the title, its scan done and the status bar free of progress.
    void ExpectActiveAndSettled(const std::string& path, const char* title, bool scanRuns = true)
    {
        OpenDocument* active = Active();
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->PathName(), path);
        EXPECT_EQ(Frame().windowTitle(), QString(title) + " - Vantrel");
        // A small file is indexed whole at its open; a larger one reports the end of its scan.
        if (scanRuns) {
            ASSERT_TRUE(WaitFor([&] { return manager.GridHost()->LastScanStatus() == "Done"; }));
        }
        ASSERT_TRUE(WaitFor([&] { return Frame().ProgressBar() == nullptr && Frame().ProgressLabel() == nullptr; }))
            << "progress bar left at " << (Frame().ProgressBar() ? Frame().ProgressBar()->value() : -1);
        Frame().UpdateCommandUI();
        EXPECT_TRUE(Frame().Actions()->Action(ids::ID_FILE_SCAN_RESCAN)->isEnabled());
        EXPECT_TRUE(Frame().Actions()->Action(ids::ID_WINDOW_SPLIT)->isEnabled());
        CPropertiesWnd* pane = Frame().PropertiesWnd();
        EXPECT_EQ(pane->ShownDocument(), active->Id());
        EXPECT_EQ(pane->GeneralItem(CPropertiesWnd::kFileName)->text(1).toStdString(), path);
        EXPECT_EQ(pane->GeneralItem(CPropertiesWnd::kScanStatus)->text(1), "Done");
    }

    QString Shot(const char* name)
    {
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
        QDir().mkpath(folder);
        return QDir(folder).filePath(name);
    }
};

}  // namespace

TEST_F(FirstUse, FileOfTheCommandLineBecomesTheActiveDocument)
{
    const std::string path = WriteFile("orders.csv", 300000);
    ASSERT_TRUE(Start({path}));
    ExpectActiveAndSettled(path, "orders.csv");

    // The panes show what they are for: the current cell's text and the file's counts.
    CVantrelView* view = manager.GridHost()->ActiveGridView();
    ASSERT_NE(view, nullptr);
    view->GoToCell({2, 3});
    ASSERT_TRUE(WaitFor([&] { return Frame().CellEditor()->CellText() == "name 2"; }))
        << Frame().CellEditor()->CellText().toStdString();
    CPropertiesWnd* pane = Frame().PropertiesWnd();
    EXPECT_EQ(pane->GeneralItem(CPropertiesWnd::kRows)->text(1).toStdString(), FormatWithThousands(300000));
    EXPECT_EQ(pane->GeneralItem(CPropertiesWnd::kColumns)->text(1), "3");
    EXPECT_EQ(pane->RuleItem(1)->text(1), "Character delimited");
    // Refreshed when the scan ended, not left at what the first block said.
    EXPECT_EQ(pane->GeneralItem(CPropertiesWnd::kUniform)->text(1).toStdString(),
              GetUniformPropertyText(&Active()->Doc()));
    EXPECT_EQ(pane->GeneralItem(CPropertiesWnd::kLineEnding)->text(1), "Unix/Linux (LF)");
}

TEST_F(FirstUse, RestoredLayoutActivatesTheLastWindow)
{
    const std::string a = WriteFile("a.csv", 50);
    const std::string b = WriteFile("b.csv", 50);
    store.WriteInt("Settings", "ContinueWhereILeftOff", 1);
    store.WriteInt("Workspace/MDIClientArea-0", "Count", 2);
    store.WriteString("Workspace/MDIClientArea-0", "Document_1", a);
    store.WriteString("Workspace/MDIClientArea-0", "Document_2", b);
    ASSERT_TRUE(Start());
    ASSERT_EQ(Frame().MdiArea()->subWindowList().size(), 2);
    ExpectActiveAndSettled(b, "b.csv", false);
}

TEST_F(FirstUse, PaneFollowsTheActiveDocumentAndEmptiesWhenItCloses)
{
    const std::string a = WriteFile("a.csv", 50);
    const std::string b = WriteFile("b.csv", 50);
    ASSERT_TRUE(Start());
    auto* first = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(a));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(WaitFor([&] { return first->Source()->Snapshot().scanComplete; }));
    ASSERT_TRUE(first->Doc().overlay.AddBookmark(4, 2));
    CPropertiesWnd* pane = Frame().PropertiesWnd();
    pane->RefreshDocumentProperties(first->Doc());
    ASSERT_EQ(pane->BookmarksGroup()->childCount(), 1);
    EXPECT_EQ(pane->BookmarksGroup()->child(0)->text(0), "4 : 2");

    // An edited label reaches the document when another document becomes the shown one.
    pane->BookmarksGroup()->child(0)->setText(1, "look here");
    auto* second = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(b));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pane->ShownDocument(), second->Id());
    EXPECT_EQ(TakeBookmarkProperties(first->Doc())[0].label, "look here");
    EXPECT_TRUE(first->Doc().context.changed);

    // A late refresh for the document in the background changes nothing.
    const QString secondName = pane->GeneralItem(CPropertiesWnd::kFileName)->text(1);
    pane->SetScanStatusProperty(first->Doc(), "Running");
    pane->RefreshDocumentProperties(first->Doc());
    EXPECT_EQ(pane->GeneralItem(CPropertiesWnd::kScanStatus)->text(1), "Done");
    EXPECT_EQ(pane->GeneralItem(CPropertiesWnd::kFileName)->text(1), secondName);

    // A rule row runs Set Delimiter for its document: its parsing-rule dialog opens (answered Cancel).
    int setDelimiter = 0;
    SetParsingRuleDialogRunner([&](ParsingRuleFields& fields) {
        EXPECT_EQ(fields.mode, kRuleDlgSetDelimiter);
        ++setDelimiter;
        return false;
    });
    emit pane->Grid()->itemDoubleClicked(pane->RuleItem(1), 1);
    SetParsingRuleDialogRunner({});
    EXPECT_EQ(setDelimiter, 1);

    // Closing the shown document empties the pane: nothing of it is kept.
    EXPECT_TRUE(second->OnCloseDocument());
    ASSERT_TRUE(WaitFor([&] { return Frame().MdiArea()->subWindowList().size() == 1; }));
    platform::DeliverPostedMessages();
    QApplication::processEvents();
    // The window left becomes active and is shown; closing that one too leaves the pane empty.
    ASSERT_TRUE(first->OnCloseDocument());
    ASSERT_TRUE(WaitFor([&] { return Frame().MdiArea()->subWindowList().isEmpty(); }));
    EXPECT_EQ(pane->ShownDocument(), 0u);
    EXPECT_EQ(pane->GeneralItem(CPropertiesWnd::kFileName)->text(1), "");
    EXPECT_EQ(pane->BookmarksGroup()->childCount(), 0);
}

TEST_F(FirstUse, ViewCommandsOfTheRibbonReachTheDocumentAndSplitWindowSplits)
{
    const std::string path = WriteFile("orders.csv", 200);
    ASSERT_TRUE(Start({path}));
    OpenDocument* document = Active();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(WaitFor([&] { return document->Source()->Snapshot().scanComplete; }));
    CVantrelDoc& doc = document->Doc();

    struct Toggle {
        int id;
        const char* statusTip;
        bool CVantrelDoc::*flag;
    };
    for (const Toggle& t : {Toggle{ids::ID_WINDOW_FREEZE_1ST_ROW, "Toggle Freeze 1st Row", &CVantrelDoc::freezeFirstRow},
                            Toggle{ids::ID_VIEW_WRAPTEXT, "Toggle Wrap Text", &CVantrelDoc::wrapText},
                            Toggle{ids::ID_VIEW_EXPANDTABS, "Toggle Expand Tabs", &CVantrelDoc::expandTabs}}) {
        QAction* action = Frame().Actions()->Action(t.id);
        EXPECT_EQ(action->statusTip(), t.statusTip);
        Frame().UpdateCommandUI();
        EXPECT_TRUE(action->isEnabled()) << t.statusTip;
        EXPECT_FALSE(action->isChecked()) << t.statusTip;
        action->trigger();
        EXPECT_TRUE(doc.*t.flag) << t.statusTip;
        Frame().UpdateCommandUI();
        EXPECT_TRUE(action->isChecked()) << t.statusTip;
    }

    // Remove All Bookmarks: enabled with a bookmark, asks, clears, and the pane's rows go too.
    QAction* removeAll = Frame().Actions()->Action(ids::ID_BOOKMARKS_CLEAR);
    EXPECT_EQ(removeAll->statusTip(), "Remove all bookmarks from file");
    Frame().UpdateCommandUI();
    EXPECT_FALSE(removeAll->isEnabled());
    ASSERT_TRUE(doc.overlay.AddBookmark(3, 1));
    Frame().PropertiesWnd()->RefreshDocumentProperties(doc);
    Frame().UpdateCommandUI();
    ASSERT_TRUE(removeAll->isEnabled());
    boxes.PushAnswer(platform::IDYES);
    removeAll->trigger();
    EXPECT_EQ(boxes.LastText(), "Remove all bookmarks from this file?");
    EXPECT_EQ(doc.overlay.BookmarkCount(), 0);
    EXPECT_EQ(Frame().PropertiesWnd()->BookmarksGroup()->childCount(), 0);

    // Split Window splits the idle document's window into four panes; then nothing is left to split.
    auto* child = dynamic_cast<CChildFrame*>(Frame().MdiArea()->currentSubWindow()->widget());
    ASSERT_NE(child, nullptr);
    Frame().UpdateCommandUI();
    QAction* split = Frame().Actions()->Action(ids::ID_WINDOW_SPLIT);
    ASSERT_TRUE(split->isEnabled());
    split->trigger();
    EXPECT_EQ(child->Splitter()->RowCount(), 2);
    EXPECT_EQ(child->Splitter()->ColumnCount(), 2);
    Frame().UpdateCommandUI();
    EXPECT_FALSE(split->isEnabled());
}

TEST_F(FirstUse, EveryLookKeepsItsTextsReadable)
{
    const std::string path = WriteFile("orders.csv", 100);
    ASSERT_TRUE(Start({path}));
    for (int id = ids::ID_VIEW_APPLOOK_WINDOWS_2000; id <= ids::ID_VIEW_APPLOOK_WINDOWS_7; ++id) {
        Frame().OnApplicationLook(id);
        // What the captions, the document tabs, the lists and the buttons inherit from the frame.
        for (const QWidget* widget : {static_cast<const QWidget*>(&Frame()),
                                      static_cast<const QWidget*>(Frame().PropertiesWnd()->Grid()),
                                      static_cast<const QWidget*>(Frame().MdiArea())}) {
            const QPalette p = widget->palette();
            struct Pair {
                QPalette::ColorRole text;
                QPalette::ColorRole background;
            };
            for (const Pair pair : {Pair{QPalette::WindowText, QPalette::Window}, Pair{QPalette::Text, QPalette::Base},
                                    Pair{QPalette::ButtonText, QPalette::Button},
                                    Pair{QPalette::HighlightedText, QPalette::Highlight},
                                    Pair{QPalette::ToolTipText, QPalette::ToolTipBase}}) {
                EXPECT_GE(ContrastRatio(p.color(pair.text), p.color(pair.background)), 4.5)
                    << "look " << id << " " << widget->objectName().toStdString() << " roles " << pair.text << "/"
                    << pair.background;
            }
            EXPECT_GE(ContrastRatio(p.color(QPalette::Disabled, QPalette::ButtonText),
                                    p.color(QPalette::Disabled, QPalette::Button)),
                      3.0)
                << "look " << id;
        }
    }
    // The darkest look, to be looked at.
    Frame().OnApplicationLook(ids::ID_VIEW_APPLOOK_OFF_2007_BLACK);
    Frame().resize(1366, 738);
    QApplication::processEvents();
    EXPECT_TRUE(Frame().grab().save(Shot("vantrel_black_look.png")));
}

TEST(WindowGeometry, FirstWindowFitsTheAvailableScreen)
{
    struct Case {
        QRect available;
        QMargins margins;
        QRect expected;  // the client area
    };
    const QMargins frame(4, 30, 4, 4);
    const Case cases[] = {
        {QRect(0, 0, 1366, 738), QMargins(), QRect(0, 0, 1366, 738)},
        {QRect(0, 0, 1366, 738), frame, QRect(4, 30, 1358, 704)},
        {QRect(0, 27, 1400, 873), frame, QRect(4, 57, 1392, 839)},
        {QRect(0, 0, 1920, 1040), QMargins(), QRect(180, 70, 1560, 900)},
        {QRect(1920, 0, 2560, 1400), frame, QRect(1920 + 500, 263, 1560, 900)},
    };
    for (const Case& c : cases) {
        const QRect first = FirstWindowGeometry(kPreferredMainWindowSize, c.available, c.margins);
        EXPECT_EQ(first, c.expected);
        // With its frame the window lies on the screen: the status bar and the right pane show.
        EXPECT_TRUE(c.available.contains(first.marginsAdded(c.margins)));
    }
}

TEST(WindowGeometry, SavedPlaceIsTakenOnlyWhereItFits)
{
    const QList<QRect> laptop{QRect(0, 0, 1366, 738)};
    const QList<QRect> twoScreens{QRect(0, 0, 1366, 738), QRect(1366, 0, 1920, 1040)};
    EXPECT_TRUE(GeometryFitsAScreen(QRect(10, 10, 1200, 700), laptop));
    EXPECT_FALSE(GeometryFitsAScreen(QRect(0, 0, 1560, 900), laptop)) << "saved on a larger screen";
    EXPECT_TRUE(GeometryFitsAScreen(QRect(1400, 50, 1560, 900), twoScreens));
    EXPECT_FALSE(GeometryFitsAScreen(QRect(1400, 50, 1560, 900), laptop)) << "its screen is gone";
    EXPECT_FALSE(GeometryFitsAScreen(QRect(), twoScreens));
}

TEST_F(FirstUse, FirstWindowFitsTheScreenAndAnOversizedSavedPlaceIsNotTaken)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect huge(0, 0, available.width() + 600, available.height() + 400);
    {
        // A window saved on a larger screen.
        QWidget big;
        big.setGeometry(huge);
        store.WriteString("Workspace", "MainWindowGeometry", big.saveGeometry().toBase64().toStdString());
    }
    ASSERT_TRUE(Start());
    const QRect g = Frame().frameGeometry();
    EXPECT_TRUE(available.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height() << " in "
                                       << available.x() << "," << available.y() << " " << available.width() << "x"
                                       << available.height();
}

TEST_F(FirstUse, CommandsHaveThemeOrOwnIconsAndTheScreenshotsShowThem)
{
    // Every command the table maps has an icon of the theme or of the program, never a drawn initial.
    for (int id : {ids::ID_FILE_OPEN, ids::ID_FILE_SAVE, ids::ID_EDIT_CUT, ids::ID_EDIT_FIND, ids::ID_FILE_SORT,
                   ids::ID_FILE_SPLIT, ids::ID_WINDOW_FREEZE_1ST_ROW, ids::ID_BOOKMARK_ADD, ids::ID_WINDOW_SPLIT}) {
        const CommandIconNames names = CommandIconNamesOf(id);
        ASSERT_NE(names.ownName[0], '\0') << id;
        const QString own = QStringLiteral(":/icons/%1.svg").arg(names.ownName);
        ThemedCommandIcon(id);  // registers the program's icons
        EXPECT_TRUE(QFile::exists(own)) << own.toStdString();
        EXPECT_FALSE(QIcon(own).pixmap(32, 32).isNull()) << "SVG plugin missing for " << own.toStdString();
        EXPECT_FALSE(ThemedCommandIcon(id).pixmap(16, 16).isNull()) << id;
    }

    const std::string path = WriteFile("orders.csv", 400);
    ASSERT_TRUE(Start({path}));
    Frame().resize(1366, 738);
    OpenDocument* active = Active();
    ASSERT_NE(active, nullptr);
    ASSERT_TRUE(WaitFor([&] { return active->Source()->Snapshot().scanComplete; }));
    ASSERT_TRUE(active->Doc().overlay.AddBookmark(5, 2));
    Frame().PropertiesWnd()->RefreshDocumentProperties(active->Doc());
    manager.GridHost()->ActiveGridView()->GoToCell({2, 5});
    Frame().UpdateCommandUI();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        platform::DeliverPostedMessages();
    }
    EXPECT_TRUE(Frame().PropertiesPane()->isVisible());
    EXPECT_TRUE(Frame().Ribbon()->grab().save(Shot("vantrel_ribbon.png")));
    EXPECT_TRUE(Frame().grab().save(Shot("vantrel_properties.png")));
}
