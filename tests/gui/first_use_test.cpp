// What a new user meets first: a file given at start (or restored) becomes the active document with its
// title, commands, panes and no stale progress; the window fits the screen; the looks are readable; the
// view commands of the ribbon reach the document; Split Window splits; the ribbon has real icons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "dialogs/base_dlg.h"
#include "dialogs/file_join_dlg.h"
#include "engine/common/string_utils.h"
#include "engine/document/document_properties.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/cell_edit_pane.h"
#include "shell/command_icons.h"
#include "shell/look_palettes.h"
#include "shell/main_frame_grid_host.h"
#include "shell/parsing_rule_commands.h"
#include "shell/properties_pane.h"
#include "shell/qt_services.h"
#include "shell/ribbon_bar.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"
#include "shell/window_geometry.h"
#include "tests/gui/document_app_fixture.h"

namespace {

class FirstUse : public EngineAppTest {
protected:
    // "<row>,name <row>,<row * 3>" rows after a header row.
    std::string WriteFile(const std::string& name, int rows)
    {
        std::string path = Path(name);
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

    static QString Shot(const char* name)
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
        bool DocumentViewState::*flag;
    };
    for (const Toggle& t :
         {Toggle{ids::ID_WINDOW_FREEZE_1ST_ROW, "Toggle Freeze 1st Row", &DocumentViewState::freezeFirstRow},
          Toggle{ids::ID_VIEW_WRAPTEXT, "Toggle Wrap Text", &DocumentViewState::wrapText},
          Toggle{ids::ID_VIEW_EXPANDTABS, "Toggle Expand Tabs", &DocumentViewState::expandTabs}}) {
        QAction* action = Frame().Actions()->Action(t.id);
        EXPECT_EQ(action->statusTip(), t.statusTip);
        Frame().UpdateCommandUI();
        EXPECT_TRUE(action->isEnabled()) << t.statusTip;
        EXPECT_FALSE(action->isChecked()) << t.statusTip;
        action->trigger();
        EXPECT_TRUE(doc.viewState.*t.flag) << t.statusTip;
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
        for (const QWidget* widget :
             {static_cast<const QWidget*>(&Frame()), static_cast<const QWidget*>(Frame().PropertiesWnd()->Grid()),
              static_cast<const QWidget*>(Frame().MdiArea())}) {
            const QPalette p = widget->palette();
            struct Pair {
                QPalette::ColorRole text;
                QPalette::ColorRole background;
            };
            for (const Pair pair :
                 {Pair{QPalette::WindowText, QPalette::Window}, Pair{QPalette::Text, QPalette::Base},
                  Pair{QPalette::ButtonText, QPalette::Button}, Pair{QPalette::HighlightedText, QPalette::Highlight},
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
    // The panes' float and close buttons stand out on their caption in every look.
    for (int id = ids::ID_VIEW_APPLOOK_WINDOWS_2000; id <= ids::ID_VIEW_APPLOOK_WINDOWS_7; ++id) {
        Frame().OnApplicationLook(id);
        for (QDockWidget* pane : {Frame().CellEditPane(), Frame().PropertiesPane()}) {
            const QColor caption = pane->palette().color(QPalette::Window);
            for (auto* button : pane->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
                const QImage glyph = button->icon().pixmap(16, 16).toImage();
                double red = 0;
                double green = 0;
                double blue = 0;
                int drawn = 0;
                for (int y = 0; y < glyph.height(); ++y) {
                    for (int x = 0; x < glyph.width(); ++x) {
                        const QColor c = glyph.pixelColor(x, y);
                        if (c.alpha() > 128) {
                            red += c.red();
                            green += c.green();
                            blue += c.blue();
                            ++drawn;
                        }
                    }
                }
                ASSERT_GT(drawn, 0) << button->objectName().toStdString();
                const QColor ink(int(red / drawn), int(green / drawn), int(blue / drawn));
                EXPECT_GE(ContrastRatio(ink, caption), 3.0) << "look " << id << " " << pane->objectName().toStdString()
                                                            << " " << button->objectName().toStdString();
            }
        }
    }
    // The darkest look, to be looked at.
    Frame().OnApplicationLook(ids::ID_VIEW_APPLOOK_OFF_2007_BLACK);
    Frame().resize(1366, 738);
    QApplication::processEvents();
    EXPECT_TRUE(Frame().grab().save(Shot("vantrel_black_look.png")));
}

// Every dialog a ribbon command opens, as a user opens it with a document in the window: a label that
// names a key ("Result &file name") underlines the key and gives its field the keyboard; none shows its
// "&" as a character.
TEST_F(FirstUse, EveryDialogUnderlinesItsLabelsKeysInsteadOfShowingAnAmpersand)
{
    const std::string a = WriteFile("a.csv", 50);
    const std::string b = WriteFile("b.csv", 50);
    ASSERT_TRUE(Start({a}));
    ASSERT_NE(app->OpenDocumentFile(b), nullptr);
    OpenDocument* active = Active();
    ASSERT_NE(active, nullptr);
    ASSERT_TRUE(WaitFor([&] { return active->Source()->Snapshot().scanComplete; }));
    // The settings dialogs are walked where the application is given them (application_test.cpp).
    const int commands[] = {ids::ID_FILE_SCAN_SET_RULE,
                            ids::ID_FILE_CONVERT,
                            ids::ID_FILE_SPLIT,
                            ids::ID_FILE_SPLIT_ON_VALUE,
                            ids::ID_FILE_JOIN,
                            ids::ID_FILE_JOIN_INNER,
                            ids::ID_FILE_EXTRACT,
                            ids::ID_FILE_EXTRACT_USING_FILE,
                            ids::ID_FILE_EXTRACT_EVERY_NTH,
                            ids::ID_FILE_EXTRACT_N_RANDOM,
                            ids::ID_FILE_RANDOMIZE_ROWS,
                            ids::ID_FILE_DEDUP,
                            ids::ID_FILE_DEDUP_USING_FILE,
                            ids::ID_FILE_SORT,
                            ids::ID_EDIT_FIND,
                            ids::ID_VIEW_GOTO,
                            ids::ID_APP_ABOUT};
    std::set<std::string> dialogs;
    std::map<std::string, std::string> buddyKinds;  // label text -> class of its buddy
    for (const int id : commands) {
        Frame().UpdateCommandUI();
        QAction* action = Frame().Actions()->Action(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        struct Probe {
            bool returned = false;
            bool seen = false;
            std::function<void()> inspect;
        };
        // The timers may fire after this iteration; they hold the probe weakly and then find nothing.
        auto probe = std::make_shared<Probe>();
        probe->inspect = [weak = std::weak_ptr<Probe>(probe), &dialogs, &buddyKinds, id] {
            const std::shared_ptr<Probe> p = weak.lock();
            if (p == nullptr) {
                return;
            }
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                if (!p->returned) {
                    QTimer::singleShot(10, p->inspect);
                }
                return;
            }
            p->seen = true;
            dialogs.insert(dialog->metaObject()->className());
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(dialog) || label->textFormat() == Qt::RichText || !HasMnemonic(label->text())) {
                    continue;
                }
                EXPECT_NE(label->buddy(), nullptr) << dialog->metaObject()->className() << " (command " << id
                                                   << ") shows \"" << label->text().toStdString() << "\"";
                if (label->buddy() != nullptr) {
                    buddyKinds[label->text().toStdString()] = label->buddy()->metaObject()->className();
                }
            }
            // A rule's description starts at its beginning, not scrolled to its end.
            if (auto* join = qobject_cast<CFileJoinDlg*>(dialog)) {
                EXPECT_EQ(join->ruleEdit->cursorPosition(), 0) << join->ruleEdit->text().toStdString();
            }
            dialog->reject();
            QTimer::singleShot(10, p->inspect);  // a dialog that opens another one after this
        };
        QTimer::singleShot(0, probe->inspect);
        action->trigger();
        probe->returned = true;
        EXPECT_TRUE(probe->seen) << "command " << id << " opened no dialog";
    }
    for (const char* name : {"CFileConvertDlg", "CFileDeDupDlg", "CFindDlg", "CFileExtractDlg", "CFileSortDlg"}) {
        EXPECT_EQ(dialogs.count(name), 1u) << name;
    }
    // The fields the labels name.
    EXPECT_EQ(buddyKinds["Result &file name  (double-click to init):"], "QLineEdit");
    EXPECT_EQ(buddyKinds["Fro&m:"], "QRadioButton");
    for (const auto& [text, kind] : buddyKinds) {
        if (text.rfind("&Duplicates file name", 0) == 0) {
            EXPECT_EQ(kind, "QLineEdit") << text;
        }
    }
}

// On a 1366 or 1400 pixel wide window every tab of the ribbon fits without a scroll bar: panels that do
// not fit collapse, from the right, into drop-downs that hold their commands; a wide window shows them all.
TEST_F(FirstUse, RibbonPanelsCollapseSoThatEveryCommandIsReachableWithoutScrolling)
{
    const std::string path = WriteFile("orders.csv", 50);
    ASSERT_TRUE(Start({path}));
    RibbonBar* ribbon = Frame().Ribbon();
    const auto menuIds = [](QMenu* menu) {
        std::set<int> found;
        std::function<void(QMenu*)> walk = [&](QMenu* m) {
            for (QAction* action : m->actions()) {
                found.insert(action->data().toInt());
                if (action->menu() != nullptr) {
                    walk(action->menu());
                }
            }
        };
        walk(menu);
        return found;
    };
    struct Case {
        int width;
        bool mayCollapse;
    };
    for (const Case c : {Case{1366, true}, Case{1400, true}, Case{2600, false}}) {
        Frame().resize(c.width, 738);
        Frame().show();
        bool anyCollapsed = false;
        for (int tab = 0; tab < ribbon->Tabs()->count(); ++tab) {
            ribbon->Tabs()->setCurrentIndex(tab);
            for (int i = 0; i < 3; ++i) {
                QApplication::processEvents();
            }
            auto* scroller = qobject_cast<QScrollArea*>(
                ribbon->findChild<QStackedWidget*>(QStringLiteral("RibbonPages"))->widget(tab));
            ASSERT_NE(scroller, nullptr);
            ASSERT_TRUE(scroller->isVisible());
            EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible()) << "tab " << tab << " at " << c.width;
            QWidget* page = scroller->widget();
            EXPECT_LE(page->width(), scroller->viewport()->width()) << "tab " << tab << " at " << c.width;
            std::set<int> collapsedIds;
            for (QToolButton* collapsed : page->findChildren<QToolButton*>(QStringLiteral("RibbonCollapsedPanel"))) {
                if (collapsed->isVisible()) {
                    anyCollapsed = true;
                    ASSERT_NE(collapsed->menu(), nullptr);
                    const std::set<int> ids = menuIds(collapsed->menu());
                    collapsedIds.insert(ids.begin(), ids.end());
                    EXPECT_LE(collapsed->mapTo(page, QPoint(collapsed->width(), 0)).x(), scroller->viewport()->width());
                }
            }
            for (RibbonButton* button : page->findChildren<RibbonButton*>()) {
                const bool shown = button->isVisible() &&
                                   button->mapTo(page, QPoint(button->width(), 0)).x() <= scroller->viewport()->width();
                EXPECT_TRUE(shown || collapsedIds.count(button->CommandId()) == 1)
                    << "command " << button->CommandId() << " on tab " << tab << " at " << c.width;
            }
        }
        if (!c.mayCollapse) {
            EXPECT_FALSE(anyCollapsed) << c.width;
        }
    }
}

// A ribbon button that opened a menu or a dialog is not left drawn as hovered when the pointer is
// elsewhere by the time the menu or the dialog closes.
TEST_F(FirstUse, RibbonButtonsDropTheirHoverWhenThePointerLeftWhileAMenuOrDialogWasOpen)
{
    const std::string path = WriteFile("orders.csv", 50);
    ASSERT_TRUE(Start({path}));
    Frame().resize(1366, 738);
    Frame().show();
    ASSERT_TRUE(WaitFor([&] { return Active() != nullptr && Active()->Source()->Snapshot().scanComplete; }));
    Frame().UpdateCommandUI();
    RibbonBar* ribbon = Frame().Ribbon();
    RibbonButton* goTo = ribbon->FindButton(ids::ID_VIEW_GOTO);
    ASSERT_NE(goTo, nullptr);
    ASSERT_TRUE(goTo->isEnabled());
    QToolButton* style = ribbon->StyleButton();
    // Closes the menu or dialog the press opens, polling until it is there.
    struct Closer {
        static void Poll()
        {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            } else if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                modal->reject();
            } else {
                QTimer::singleShot(10, &Closer::Poll);
            }
        }
    };
    const auto closeWhenOpen = [] { QTimer::singleShot(0, &Closer::Poll); };
    for (QToolButton* button : {static_cast<QToolButton*>(goTo), style}) {
        button->setAttribute(Qt::WA_UnderMouse, true);  // the pointer came onto it
        QCursor::setPos(Frame().mapToGlobal(QPoint(Frame().width() / 2, Frame().height() - 40)));
        closeWhenOpen();
        if (button == style) {
            button->showMenu();
        } else {
            button->click();
        }
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        EXPECT_FALSE(button->testAttribute(Qt::WA_UnderMouse)) << button->text().toStdString();
    }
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
                   ids::ID_FILE_SPLIT, ids::ID_WINDOW_FREEZE_1ST_ROW, ids::ID_BOOKMARK_ADD, ids::ID_WINDOW_SPLIT,
                   ids::ID_VIEW_STATUS_BAR, ids::ID_VIEW_CONTINUE, ids::ID_EDIT_FIND_REPLACE_ALL, ids::ID_VIEW_GOTO_TL,
                   ids::ID_VIEW_GOTO_TR, ids::ID_VIEW_GOTO_BL, ids::ID_VIEW_GOTO_BR}) {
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
    // The program's own icon on its window, and the desktop entry the build puts beside the program names
    // the icon it installs.
    EXPECT_FALSE(Frame().windowIcon().pixmap(32, 32).isNull());
    QFile entry(QDir(QCoreApplication::applicationDirPath()).filePath("vantrel.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << entry.fileName().toStdString();
    const QString entryText = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(entryText.contains("\nIcon=vantrel\n")) << entryText.toStdString();
    EXPECT_TRUE(entryText.contains("\nExec=vantrel")) << entryText.toStdString();
    // No button of the ribbon falls back to a drawn badge of its caption's initials.
    for (const RibbonButton* button : Frame().Ribbon()->Buttons()) {
        EXPECT_NE(CommandIconNamesOf(button->CommandId()).ownName[0], '\0')
            << button->CommandId() << " " << button->text().toStdString();
    }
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
