// Opening and managing documents through the application: one document per file (whatever path names
// it), several files at once, the recent-file list, closing, references from filters and joins, tips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "dialogs/usage_tip_dlg.h"
#include "engine/document/document_pin.h"
#include "engine/document/operation_launcher.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "platform/messaging.h"
#include "platform/path.h"
#include "platform/settings_store.h"
#include "platform/temp_folder.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/ribbon_bar.h"
#include "shell/split_override.h"
#include "shell/vantrel_app.h"
#include "shell/vantrel_view.h"
#include "shell/windows_dialog.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// Every hand-indexed document gets this parsing rule, so the grid has a rule without running
// detection; the same text is passed to CParsingRule in IndexByHand.
constexpr const char* kCommaRule = "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,";

// Five rounds are needed because handling one round can post more work, such as a close that posts
// a message which then schedules a deletion. QApplication::processEvents does not run deferred
// deletes on its own, so windows closed through deleteLater would stay in the sub-window list, and
// Windows() and OpenCount() would not change, without the explicit DeferredDelete pass.
void Drain()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::DeliverPostedMessages();
    }
}

// Opens a document's file and indexes it whole on the UI thread, 100 rows a segment, as the scan would
// have done; records the scan setting it met.
bool IndexByHand(CVantrelDoc& doc, const std::string& path, std::vector<int>* autoStartSeen)
{
    // A file that cannot be opened makes the loader return false, so the open through the
    // application fails and no document is left behind.
    if (!doc.mainFile.Open(path)) {
        return false;
    }
    // The AutoStartFileScan value is recorded at the moment each document is loaded. Tests expect
    // 0 for documents opened as a batch and 1 for a file opened alone.
    if (autoStartSeen != nullptr) {
        autoStartSeen->push_back(doc.Settings().AutoStartFileScan);
    }
    // The whole file is read into memory, which is enough for the small files WriteFile makes.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    doc.rule = CParsingRule(std::string_view(kCommaRule));
    std::vector<CSegmentOffset> segments;
    // row counts lines ended by '\n'; columns is the comma count plus one for the current line;
    // widest is the largest columns seen; start is the byte just after the last newline;
    // segmentStart is where the open segment began.
    int32_t row = 0;
    int32_t widest = 1;
    int64_t start = 0;
    int64_t segmentStart = 0;
    int32_t columns = 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Commas are counted without regard to quoting, which holds for WriteFile's unquoted
        // cells.
        if (bytes[i] == ',') {
            ++columns;
        }
        // Only a newline closes a row, so bytes after the final newline would not be counted as a
        // row. WriteFile always ends its last line with one.
        if (bytes[i] != '\n') {
            continue;
        }
        ++row;
        widest = std::max(widest, columns);
        columns = 1;
        start = static_cast<int64_t>(i + 1);
        // Each full block of 100 rows becomes one segment. After row 100, for example, the segment
        // covers rows 1 to 100, starts at byte 0, and its byteLength is the offset just past that
        // row's newline.
        if (row % 100 == 0) {
            CSegmentOffset s(row - 99, segmentStart);
            s.lastRow = row;
            s.byteLength = static_cast<int32_t>(start - segmentStart);
            segments.push_back(s);
            segmentStart = start;
        }
    }
    // Rows left over after the last full block form one shorter segment. For the default 5-row
    // file no segment exists yet, so it covers rows 1 to 5 from byte 0. A 300-row file ends
    // exactly on a block, start equals segmentStart, and no tail segment is added.
    if (start > segmentStart) {
        CSegmentOffset s(segments.empty() ? 1 : segments.back().lastRow + 1, segmentStart);
        s.lastRow = row;
        s.byteLength = static_cast<int32_t>(start - segmentStart);
        segments.push_back(s);
    }
    // The segments and totals are written through the index's writer. scanComplete with SCAN_IDLE
    // makes the document look fully scanned, which the reference checks require;
    // ReferencesToOtherOpenDocuments relies on this.
    DocumentIndex::Writer index = doc.fileIndex.Write();
    index.Assign(std::move(segments));
    index->rowCount = row;
    index->columnCount = widest;
    index->scanComplete = true;
    index->scanState = SCAN_IDLE;
    return true;
}

// The loader lambda given to DocumentAppTest runs for each document the application opens. It
// records the OpenFilesState setting, then indexes the file by hand; its bool argument is ignored.
class DocumentManagerTest : public DocumentAppTest {
protected:
    DocumentManagerTest()
        : DocumentAppTest([this](CVantrelDoc& doc, const std::string& path, bool) {
              openStateSeen.push_back(doc.Settings().OpenFilesState);
              return IndexByHand(doc, path, &autoStartSeen);
          })
    {
    }

    // The folders one and two let two files with the same name live apart, which the
    // ambiguous-reference case needs.
    void SetUp() override
    {
        DocumentAppTest::SetUp();
        QDir(temp.path()).mkpath("one");
        QDir(temp.path()).mkpath("two");
    }

    // The file has a header line plus data rows 2 to rows, so rows counts the header too. The
    // default of 5 gives the rowCount of 5 that resolved references report, with two columns each.
    std::string WriteFile(const std::string& name, int rows = 5)
    {
        std::string path = Path(name);
        std::ofstream out(path, std::ios::binary);
        out << "name,value\n";
        for (int r = 2; r <= rows; ++r) {
            out << "r" << r << "c1,r" << r << "c2\n";
        }
        return path;
    }

    size_t OpenCount() { return manager.Documents().size(); }
    QList<QMdiSubWindow*> Windows() { return Frame().MdiArea()->subWindowList(); }

    // Each list gets one entry per document passed to the loader, in opening order. Tests clear
    // autoStartSeen to look at a single batch.
    std::vector<int> autoStartSeen;
    std::vector<int> openStateSeen;
};

}  // namespace

// Paths are compared by the file they reach, not by their text: a dotted path and a symbolic link
// both return the first document, while a name differing only in letter case opens a second one.
TEST_F(DocumentManagerTest, OneDocumentPerFileWhateverPathNamesIt)
{
    ASSERT_TRUE(Start());
    const std::string a = WriteFile("one/a.csv");
    DocumentRef* first = app->OpenDocumentFile(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->PathName(), a);
    EXPECT_EQ(first->Title(), "a.csv");
    EXPECT_EQ(Windows().size(), 1);
    EXPECT_EQ(Frame().ActiveDocument(), first);

    // Another spelling of the same path, and a symbolic link to the file, give the open document.
    EXPECT_EQ(app->OpenDocumentFile(Path("one/../one/./a.csv")), first);
    // The link sits in the temp folder's root and points at one/a.csv.
    std::filesystem::create_symlink(a, Path("link.csv"));
    EXPECT_EQ(app->OpenDocumentFile(Path("link.csv")), first);
    EXPECT_EQ(OpenCount(), 1u);
    EXPECT_EQ(Windows().size(), 1);
    // FindOpenDocument answers with the engine document, so it is compared with the Doc() behind
    // the first reference.
    EXPECT_EQ(manager.FindOpenDocument(Path("link.csv")), &static_cast<OpenDocument*>(first)->Doc());

    // Letter case makes another file.
    const std::string upper = WriteFile("one/A.csv");
    DocumentRef* second = app->OpenDocumentFile(upper);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // "one/a.CSV" matches neither a.csv nor A.csv, which shows the lookup keeps letter case.
    EXPECT_EQ(manager.FindOpenDocument(Path("one/a.CSV")), nullptr);
    EXPECT_EQ(Frame().ActiveDocument(), second);

    // Opening the first again brings its window to the front.
    EXPECT_EQ(app->OpenDocumentFile(a), first);
    EXPECT_EQ(Frame().ActiveDocument(), first);

    // A missing file gives its message and no document.
    EXPECT_EQ(app->OpenDocumentFile(Path("gone.csv")), nullptr);
    // boxes records each message box the application shows.
    EXPECT_EQ(boxes.LastText(), "Unable to find: " + Path("gone.csv"));
    // The count stays at 2, because the missing file added no document.
    EXPECT_EQ(OpenCount(), 2u);
}

// Opening a file while another window is active: the File Properties pane shows the opened document,
// filled once, and the activations its window brought do not swallow the user's next switch.
TEST_F(DocumentManagerTest, TheOpenedDocumentIsShownOnceAndTheNextSwitchIsTheUsers)
{
    // The pane is first filled for the first document; from then on, each fill is recorded through
    // onShowProperties.
    ASSERT_TRUE(Start());
    auto* first = static_cast<OpenDocument*>(app->OpenDocumentFile(WriteFile("a.csv")));
    ASSERT_NE(first, nullptr);
    MainFrameGridHost* host = manager.GridHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->PropertiesDocument(), first->Source());
    std::vector<GridDataSource*> shown;
    host->onShowProperties = [&](GridDataSource* document) { shown.push_back(document); };

    auto* second = static_cast<OpenDocument*>(app->OpenDocumentFile(WriteFile("b.csv")));
    ASSERT_NE(second, nullptr);
    Drain();
    // Exactly one entry shows that opening b.csv filled the pane once, for b.csv, even though its
    // window brought several activations.
    EXPECT_EQ(shown, std::vector<GridDataSource*>{second->Source()});
    // A leftover skip count would make the frame ignore the user's next window switch, which the
    // block below checks.
    EXPECT_EQ(Frame().ActivationSkipCount, 0);

    shown.clear();
    Frame().MdiArea()->setActiveSubWindow(first->Frames().front());
    Drain();
    EXPECT_EQ(shown, std::vector<GridDataSource*>{first->Source()});
    EXPECT_EQ(host->PropertiesDocument(), first->Source());
    host->onShowProperties = nullptr;  // `shown` goes with this scope; the teardown's closes must not reach it
}

// Closing a tab with its close button leaves the other files filling the document area as tabs, not as
// small windows inside it.
TEST_F(DocumentManagerTest, ClosingATabLeavesTheOtherFilesFillingTheArea)
{
    // The frame is shown so the document area builds its tab bar and gives the sub-windows real
    // sizes.
    ASSERT_TRUE(Start());
    Frame().resize(900, 600);
    Frame().show();
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) {
        ASSERT_NE(app->OpenDocumentFile(WriteFile(name)), nullptr);
        Drain();
    }
    // Closing twice takes the area from three tabs to two, then to one.
    for (int closing = 0; closing < 2; ++closing) {
        auto* tabs = Frame().MdiArea()->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        // Depending on the style, the tab's close button can sit on either side, so the left side
        // is tried when the right side has none.
        QWidget* close = tabs->tabButton(tabs->currentIndex(), QTabBar::RightSide);
        if (close == nullptr) {
            close = tabs->tabButton(tabs->currentIndex(), QTabBar::LeftSide);
        }
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        Drain();
        ASSERT_EQ(Windows().size(), 2 - closing);
        const QSize area = Frame().MdiArea()->viewport()->size();
        // The tab shown next, and every other tab when it is clicked, fills the area.
        for (int index = tabs->count() - 1; index >= 0; --index) {
            if (index != tabs->currentIndex()) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
                Drain();
            }
            QMdiSubWindow* active = Frame().MdiArea()->activeSubWindow();
            ASSERT_NE(active, nullptr);
            EXPECT_TRUE(active->isVisible());
            EXPECT_TRUE(active->isMaximized()) << active->windowTitle().toStdString();
            // A maximized sub-window's geometry equals the area's viewport size; a small window
            // inside the area would fail this check.
            EXPECT_EQ(active->geometry().size(), area) << active->windowTitle().toStdString();
        }
    }
}

// Opening 101 files at once is refused; a batch of 2 or 100 opens with the automatic scan off for
// each file, while a single file keeps the setting.
TEST_F(DocumentManagerTest, FilesOpenedTogetherDoNotStartTheirScans)
{
    ASSERT_TRUE(Start());
    std::vector<std::string> paths;
    paths.reserve(101);
    for (int i = 0; i < 101; ++i) {
        paths.push_back(WriteFile("f" + std::to_string(i) + ".csv", 2));
    }
    // The 101 paths go over the limit, so nothing opens. An empty list also returns false.
    EXPECT_FALSE(app->OpenFiles(paths));
    EXPECT_EQ(boxes.LastText(), "Unable to open more than 100 files at the same time.");
    EXPECT_EQ(OpenCount(), 0u);
    EXPECT_FALSE(app->OpenFiles({}));

    // A missing file among them is reported; the others open, none with the automatic scan.
    EXPECT_TRUE(app->OpenFiles({paths[0], Path("missing.csv"), paths[1]}));
    EXPECT_EQ(boxes.LastText(), "Unable to find: " + Path("missing.csv"));
    EXPECT_EQ(OpenCount(), 2u);
    // Both documents saw AutoStartFileScan 0, yet the setting reads 1 afterwards, so the batch
    // switches it off only while its files load.
    EXPECT_EQ(autoStartSeen, (std::vector<int>{0, 0}));
    EXPECT_EQ(app->settings.AutoStartFileScan, 1);

    // One file keeps the setting.
    autoStartSeen.clear();
    EXPECT_TRUE(app->OpenFiles({paths[2]}));
    EXPECT_EQ(autoStartSeen, (std::vector<int>{1}));

    // 100 files are not too many.
    autoStartSeen.clear();
    paths.pop_back();
    EXPECT_TRUE(app->OpenFiles(paths));
    EXPECT_EQ(OpenCount(), 100u);
    // Files 0, 1 and 2 are already open from the earlier calls, so only 97 of the 100 paths reach
    // the loader, and each of them sees 0.
    EXPECT_EQ(autoStartSeen, std::vector<int>(97, 0));
}

TEST_F(DocumentManagerTest, FileOpenAndDroppedFiles)
{
    ASSERT_TRUE(Start());
    const std::string a = WriteFile("a.csv");
    const std::string b = WriteFile("b.csv");
    app->settings.CurrentDir = Path("one") + "/";
    std::string startFolder;
    bool tooMany = false;
    // The hook receives the folder the dialog starts in and fills chosen. Setting overflow and
    // returning false is how it reports too many selected files.
    app->chooseFiles = [&](const std::string& folder, std::vector<std::string>& chosen, bool& overflow) {
        startFolder = folder;
        overflow = tooMany;
        if (tooMany) {
            return false;
        }
        chosen = {a, b};
        return true;
    };
    Frame().Actions()->Execute(ids::ID_FILE_OPEN);
    EXPECT_EQ(startFolder, Path("one") + "/");
    EXPECT_EQ(OpenCount(), 2u);
    // Both documents opened through the dialog saw OpenFilesState -1 while loading; the setting
    // reads 0 once the command ends.
    EXPECT_EQ(openStateSeen, (std::vector<int>{-1, -1}));
    EXPECT_EQ(app->settings.OpenFilesState, 0);
    // The folder of the last opened file is where the next dialog starts.
    EXPECT_EQ(app->settings.CurrentDir, temp.path().toStdString() + "/");

    tooMany = true;
    Frame().Actions()->Execute(ids::ID_FILE_OPEN);
    EXPECT_EQ(boxes.LastText(), "Too many files selected. Please select fewer files to open at the same time.");
    EXPECT_EQ(OpenCount(), 2u);

    // Dropped files open one by one, as a file named alone does: each starts its own scan.
    const std::string c = WriteFile("c.csv");
    const std::string d = WriteFile("d.csv");
    autoStartSeen.clear();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(c)), QUrl::fromLocalFile(QString::fromStdString(d))});
    // The frame must accept a drag carrying local file URLs before the drop is sent.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Frame(), &drop);
    EXPECT_EQ(OpenCount(), 4u);
    // Each dropped file is loaded as a single open, so each sees the setting at 1.
    EXPECT_EQ(autoStartSeen, (std::vector<int>{1, 1}));
}

// Twelve files are opened; the list keeps the ten newest, newest first, so paths[11] leads,
// paths[2] ends it, and paths[0] and paths[1] drop out. The store mirrors this as File1 to File10,
// with no File11.
TEST_F(DocumentManagerTest, RecentFileListKeepsTenInTheStore)
{
    ASSERT_TRUE(Start());
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        paths.push_back(WriteFile("r" + std::to_string(i) + ".csv", 2));
        ASSERT_NE(app->OpenDocumentFile(paths.back()), nullptr);
    }
    ASSERT_EQ(app->RecentFiles().size(), 10u);
    EXPECT_EQ(app->RecentFiles().front(), paths[11]);
    EXPECT_EQ(app->RecentFiles().back(), paths[2]);
    EXPECT_EQ(store.GetString("Recent File List", "File1"), paths[11]);
    EXPECT_EQ(store.GetString("Recent File List", "File10"), paths[2]);
    EXPECT_FALSE(store.HasValue("Recent File List", "File11"));

    // Opening an open file again moves it to the top without a second entry.
    app->OpenDocumentFile(paths[5]);
    EXPECT_EQ(app->RecentFiles().front(), paths[5]);
    EXPECT_EQ(app->RecentFiles().size(), 10u);
    EXPECT_EQ(std::count(app->RecentFiles().begin(), app->RecentFiles().end(), paths[5]), 1);

    // The preview file never enters the list.
    app->AddToRecentFileList(platform::Combine(platform::PrivateTempFolderPath(), "preview.tmp"));
    EXPECT_EQ(app->RecentFiles().front(), paths[5]);

    // The menu offers the entries; choosing one opens it (closed first here).
    QMenu* menu = Frame().Ribbon()->RecentMenu();
    // Each entry's text ends with its path; anything before the path is not checked.
    ASSERT_EQ(menu->actions().size(), 10);
    EXPECT_TRUE(menu->actions()[0]->text().endsWith(QString::fromStdString(paths[5])));
    // After paths[5] moved up, the order starts paths[5], paths[11], so actions()[1] is paths[11].
    // It is closed first to show that the menu reopens it.
    manager.FindDocumentByPath(paths[11])->OnCloseDocument();
    Drain();
    EXPECT_EQ(manager.FindDocumentByPath(paths[11]), nullptr);
    menu->actions()[1]->trigger();
    EXPECT_NE(manager.FindDocumentByPath(paths[11]), nullptr);
}

// a.csv has 300 rows, which IndexByHand turns into three full segments.
TEST_F(DocumentManagerTest, ClosingDocumentsAndTheirWindows)
{
    ASSERT_TRUE(Start());
    const std::string a = WriteFile("a.csv", 300);
    const std::string b = WriteFile("b.csv");
    DocumentRef* first = app->OpenDocumentFile(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Frame().OpenGridViewCount, 1);

    // New Window: a second window on the same document; closing one window keeps the document.
    Frame().Actions()->Execute(ids::ID_WINDOW_NEW);
    ASSERT_EQ(Windows().size(), 2);
    EXPECT_EQ(Frame().OpenGridViewCount, 2);
    EXPECT_EQ(OpenCount(), 1u);
    // The second window is closed, leaving one window on a document that stays open.
    Windows()[1]->close();
    Drain();
    EXPECT_EQ(Windows().size(), 1);
    EXPECT_EQ(OpenCount(), 1u);

    // Closing its last window closes the document; a modified one asks first (No keeps it).
    first->StoreEditedCell(1, 2, "edited");
    EXPECT_EQ(first->Title(), "a.csv *");
    EXPECT_EQ(Windows()[0]->windowTitle(), "a.csv *");
    // The flag lives in the engine: an engine step clearing or setting it moves the title mark too.
    CVantrelDoc& engineDoc = static_cast<OpenDocument*>(first)->Doc();
    engineDoc.SetModifiedFlag(false);
    EXPECT_EQ(Windows()[0]->windowTitle(), "a.csv");
    engineDoc.SetModifiedFlag(true);
    EXPECT_EQ(Windows()[0]->windowTitle(), "a.csv *");
    // PushAnswer queues the reply for the next message box. No cancels the close, so the document
    // and its window remain.
    boxes.PushAnswer(platform::IDNO);
    Windows()[0]->close();
    Drain();
    EXPECT_EQ(boxes.LastText(), "The following file has been modified by not saved:\na.csv\n\nClose without saving?");
    // MB_DEFBUTTON2 makes No the default button of the warning.
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
    EXPECT_EQ(OpenCount(), 1u);
    EXPECT_EQ(Windows().size(), 1);
    boxes.PushAnswer(platform::IDYES);
    Windows()[0]->close();
    Drain();
    EXPECT_EQ(OpenCount(), 0u);
    EXPECT_EQ(Windows().size(), 0);
    EXPECT_EQ(Frame().OpenGridViewCount, 0);

    // Close (the active document) and Close All through the command route.
    ASSERT_NE(app->OpenDocumentFile(a), nullptr);
    ASSERT_NE(app->OpenDocumentFile(b), nullptr);
    // b.csv was opened last and is active, so Close leaves only a.csv.
    Frame().Actions()->Execute(ids::ID_FILE_CLOSE);
    Drain();
    ASSERT_EQ(OpenCount(), 1u);
    EXPECT_EQ(manager.Documents()[0]->PathName(), a);
    // b.csv is opened again so Close All has two documents to close; afterwards the properties
    // pane holds no document.
    ASSERT_NE(app->OpenDocumentFile(b), nullptr);
    Frame().Actions()->Execute(ids::ID_WINDOW_CLOSEALL);
    Drain();
    EXPECT_EQ(OpenCount(), 0u);
    EXPECT_EQ(Windows().size(), 0);
    EXPECT_EQ(manager.GridHost()->PropertiesDocument(), nullptr);
}

// Windows of one file are told apart by a number after the file's name, in the tabs and in the main
// window's title, as long as there is more than one; the modified mark stays with the name, and the
// windows left are numbered again when one closes.
TEST_F(DocumentManagerTest, WindowsOfOneFileAreNumberedInTheirTitles)
{
    // The frame is shown so the document area has a tab bar to read titles from.
    ASSERT_TRUE(Start());
    Frame().show();
    DocumentRef* document = app->OpenDocumentFile(WriteFile("wide.csv"));
    ASSERT_NE(document, nullptr);
    auto* tabs = Frame().MdiArea()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    // The windows' titles; their tabs and the Windows dialog's list show the same.
    const auto titles = [&] {
        std::vector<std::string> shown;
        for (QMdiSubWindow* window : Windows()) {
            shown.push_back(window->windowTitle().toStdString());
        }
        for (int i = 0; i < tabs->count(); ++i) {
            EXPECT_EQ(tabs->tabText(i).toStdString(), i < static_cast<int>(shown.size()) ? shown[i] : "")
                << "tab " << i;
        }
        Frame().Actions()->Execute(ids::ID_WINDOW_MANAGER);
        auto* dialog = Frame().findChild<WindowsDialog*>();
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            std::vector<std::string> listed;
            listed.reserve(static_cast<size_t>(dialog->List()->count()));
            for (int i = 0; i < dialog->List()->count(); ++i) {
                listed.push_back(dialog->List()->item(i)->text().toStdString());
            }
            EXPECT_EQ(listed, shown) << "the Windows list";
            delete dialog;
        }
        return shown;
    };
    // Windows > New Window on the ribbon.
    const auto newWindow = [&] {
        Frame().UpdateCommandUI();
        QMenu* menu = Frame().Ribbon()->FindButton(ids::ID_WINDOW_MANAGER)->menu();
        ASSERT_NE(menu, nullptr);
        emit menu->aboutToShow();
        for (QAction* item : menu->actions()) {
            if (item->data().toInt() == ids::ID_WINDOW_NEW) {
                ASSERT_TRUE(item->isEnabled());
                item->trigger();
            }
        }
        Drain();
    };
    EXPECT_EQ(titles(), std::vector<std::string>{"wide.csv"});
    EXPECT_EQ(Frame().windowTitle(), "wide.csv - Vantrel");

    // Once there are two windows, each carries its number. The main title follows the active
    // window, which is the new one, :2.
    newWindow();
    EXPECT_EQ(titles(), (std::vector<std::string>{"wide.csv:1", "wide.csv:2"}));
    EXPECT_EQ(Frame().windowTitle(), "wide.csv:2 - Vantrel");
    newWindow();
    EXPECT_EQ(titles(), (std::vector<std::string>{"wide.csv:1", "wide.csv:2", "wide.csv:3"}));

    // Closing the middle window renumbers the rest: the former :3 becomes :2.
    Windows()[1]->close();
    Drain();
    EXPECT_EQ(titles(), (std::vector<std::string>{"wide.csv:1", "wide.csv:2"}));
    // The modified mark comes after the window's number.
    document->StoreEditedCell(1, 2, "edited");
    EXPECT_EQ(titles(), (std::vector<std::string>{"wide.csv:1 *", "wide.csv:2 *"}));
    EXPECT_EQ(Frame().windowTitle(), "wide.csv:2 * - Vantrel");
    newWindow();
    EXPECT_EQ(titles(), (std::vector<std::string>{"wide.csv:1 *", "wide.csv:2 *", "wide.csv:3 *"}));
    Windows()[2]->close();
    Drain();

    // With a single window left the number goes away, while the modified mark stays on the name.
    Windows()[1]->close();
    Drain();
    EXPECT_EQ(titles(), std::vector<std::string>{"wide.csv *"});
    EXPECT_EQ(Frame().windowTitle(), "wide.csv * - Vantrel");
    EXPECT_EQ(document->Title(), "wide.csv *");
}

// Two windows each hear that the scan ended, yet the stored report is shown in one message box,
// and the status reads Done.
TEST_F(DocumentManagerTest, WhatTheScanMetIsShownOnceAfterItEnds)
{
    ASSERT_TRUE(Start());
    auto* document = static_cast<OpenDocument*>(app->OpenDocumentFile(WriteFile("a.csv")));
    ASSERT_NE(document, nullptr);
    Frame().Actions()->Execute(ids::ID_WINDOW_NEW);
    ASSERT_EQ(Windows().size(), 2);
    Drain();
    // Earlier message boxes are cleared so only the scan report is counted.
    boxes.Clear();
    // The scan thread keeps its message; every view of the document hears that the scan ended.
    document->Doc().AddScanReport("Unable to read the rest of the file.");
    for (platform::WindowHandle view : document->Doc().ViewHandles()) {
        platform::PostMessage(view, ids::WM_SCAN_DONE, 0);
    }
    Drain();
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText(), "Unable to read the rest of the file.");
    EXPECT_EQ(manager.GridHost()->LastScanStatus(), "Done");
}

// The four open documents include list.csv in both one and two, so the bare name list.csv is
// ambiguous and needs a full path.
TEST_F(DocumentManagerTest, ReferencesToOtherOpenDocuments)
{
    ASSERT_TRUE(Start());
    const std::string source = WriteFile("source.csv");
    const std::string one = WriteFile("one/list.csv");
    const std::string two = WriteFile("two/list.csv");
    const std::string other = WriteFile("two/other.csv");
    for (const std::string& path : {source, one, two, other}) {
        ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    }
    // In these cases mode 1 checks a comma-separated column list and mode 2 a single column
    // number, each with its own messages. Every target has two columns, so 3 is out of range; 2.5
    // is accepted and 0.5 is out of range.
    struct Case {
        int mode;
        std::string reference;
        std::string columns;
        const char* error;  // nullptr: resolves
    };
    const std::vector<Case> cases = {
        {1, "list.csv", "1", "\nAmbiguous reference to a file, use full path for file name."},
        {1, one, "1,2", nullptr},
        {1, Path("one/./list.csv"), "2", nullptr},
        {1, Path("one/LIST.csv"), "1",
         "\nFile referenced by the \"in\" operator must be opened in Vantrel or reference "
         "to file mistyped."},
        {2, "nothing.csv", "1", "\nFile must be opened in Vantrel before rows can be joined."},
        {1, "source.csv", "1", "\nCircular reference found, you must reference a file other than the source file."},
        {2, source, "1", "\nCircular reference found, you must select a file other than the source file."},
        {1, "other.csv", "", nullptr},
        {1, "other.csv", "1,,2", "\nReference to a column out of range."},
        {1, "other.csv", "1, 2", "\nReference to a column must be a number."},
        {1, "other.csv", "3", "\nReference to a column out of range."},
        {2, "other.csv", "2.5", nullptr},
        {2, "other.csv", "2x", "\nSelected column must be a number."},
        {2, "other.csv", "", "\nSelected column must be a number."},
        {2, "other.csv", "0.5", "\nSelected column out of range."},
        {2, "other.csv", "3", "\nSelected column out of range."},
    };
    // The application resolves references through the document manager itself.
    ASSERT_EQ(app->ReferenceResolver(), &manager);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference + " / " + c.columns);
        std::string error;
        const auto found = app->ReferenceResolver()->ResolveReferencedDocument(c.mode, source, c.reference, c.columns,
                                                                               error);
        if (c.error == nullptr) {
            ASSERT_TRUE(found.has_value()) << error;
            // Each resolved target reports WriteFile's default of 5 rows.
            EXPECT_EQ(found->rowCount, 5);
        } else {
            EXPECT_FALSE(found.has_value());
            EXPECT_EQ(error, c.error);
        }
    }

    // other.csv is shown unscanned, then modified, each refused with its own message. Both flags
    // are restored afterwards, since a modified document asks before it closes.
    OpenDocument* target = manager.FindDocumentByPath(other);
    {
        DocumentIndex::Writer index = target->Doc().fileIndex.Write();
        index->scanComplete = false;
    }
    std::string error;
    EXPECT_FALSE(manager.ResolveReferencedDocument(2, source, "other.csv", "1", error));
    EXPECT_EQ(error, "\nSelected file has not been fully scanned, first complete the scan then try again.");
    {
        DocumentIndex::Writer index = target->Doc().fileIndex.Write();
        index->scanComplete = true;
    }
    target->SetModifiedFlag(true);
    EXPECT_FALSE(manager.ResolveReferencedDocument(1, source, "other.csv", "1", error));
    EXPECT_EQ(error, "\nReferenced file has been modified, first save the file then try again.");
    target->SetModifiedFlag(false);
}

// The hook's return value plays the tick in "don't show again": false leaves the tip on, true
// switches it off.
TEST_F(DocumentManagerTest, UsageTipsUntilTheUserDeclinesThem)
{
    ASSERT_TRUE(Start());
    std::vector<std::string> shown;
    bool tick = false;
    app->showUsageTip = [&](const std::string& tip) {
        shown.push_back(tip);
        return tick;
    };
    app->ShowUsageTip(2);
    app->ShowUsageTip(2);
    // Unticked, tip 2 appears both times.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].rfind("Did you know, the standard Cut/Copy/Paste", 0), 0u);
    EXPECT_NE(shown[0].find("-  \"Copy to Clipboard\"  menu"), std::string::npos);
    tick = true;
    app->ShowUsageTip(4);
    app->ShowUsageTip(4);
    // Ticked on its first showing, tip 4 clears its bit in UsageTipsMask, so the second call shows
    // nothing and bit 2 stays set.
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(app->settings.UsageTipsMask & 4, 0);
    EXPECT_EQ(app->settings.UsageTipsMask & 2, 2);

    CUsageTipDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Vantrel Tip");
    EXPECT_EQ(dialog.CheckBox()->text(), "Got it, don't show this again.");
    EXPECT_FALSE(dialog.CheckBox()->isChecked());
    dialog.CheckBox()->setChecked(true);
    dialog.reject();  // closed without OK: the tip stays on
    EXPECT_EQ(dialog.DontShowAgain(), 0);
    dialog.accept();
    EXPECT_EQ(dialog.DontShowAgain(), 1);
}

// The '|'-separated filter ending in "||" becomes Qt's ";;"-joined form, and "*.*" becomes "*".
TEST(FileDialogFilter, ConvertsTheOpenFilter)
{
    EXPECT_EQ(QtFileDialogFilter(kFileOpenFilter).toStdString(),
              "All Files (*);;CSV Comma delimited (*.csv);;Tab delimited (*.txt *.tsv *.tab);;Text Files (*.txt)");
    EXPECT_EQ(QtFileDialogFilter("All Files (*.*)|*.*||").toStdString(), "All Files (*)");
}

// The extract family's commands before any dialog: the preview file is refused, two-file commands need
// two saved files (naming a modified one first), the commands whose operation comes later start
// nothing, and a document another run reads cannot be closed.
TEST_F(DocumentManagerTest, ExtractCommandsRefuseBeforeTheirDialogs)
{
    ASSERT_TRUE(Start());
    const std::string a = WriteFile("one/a.csv");
    const std::string b = WriteFile("two/b.csv");
    ASSERT_NE(app->OpenDocumentFile(a), nullptr);
    OpenDocument* first = manager.FindDocumentByPath(a);
    ASSERT_NE(first, nullptr);
    Drain();

    boxes.Clear();
    // Run returns true because the command is handled, even when it only shows its refusal.
    EXPECT_TRUE(first->Commands().Run(ids::ID_FILE_EXTRACT_USING_FILE));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"To perform this operation, open at least two files."});

    ASSERT_NE(app->OpenDocumentFile(b), nullptr);
    OpenDocument* second = manager.FindDocumentByPath(b);
    ASSERT_NE(second, nullptr);
    second->SetModifiedFlag(true);
    boxes.Clear();
    // Two files are open but b.csv is modified: the message naming it comes first, followed by the
    // two-saved-files message.
    EXPECT_TRUE(first->Commands().Run(ids::ID_FILE_DEDUP_USING_FILE));
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"The following file has been modified:\nb.csv\n\nPlease save the file before "
                                        "attempting to use it with this operation.",
                                        "To perform this operation, open at least two files, which have been "
                                        "previously saved and are not currently modified."}));
    // Join Matching Rows offers the same files and refuses with the same messages.
    const std::vector<std::string> dedupTexts = boxes.Texts();
    boxes.Clear();
    EXPECT_TRUE(first->Commands().Run(ids::ID_FILE_JOIN_INNER));
    EXPECT_EQ(boxes.Texts(), dedupTexts);
    second->SetModifiedFlag(false);

    // While the document is marked as the preview file, Extract is refused with its own message;
    // the flag is cleared again afterwards.
    first->Doc().isPreviewFile = true;
    boxes.Clear();
    EXPECT_TRUE(first->Commands().Run(ids::ID_FILE_EXTRACT));
    EXPECT_EQ(boxes.LastText(), "Unable to extract from preview file.\n\nWhen you are done reviewing the preview "
                                "file, close it and then click on the Extract button.");
    first->Doc().isPreviewFile = false;

    {
        // While the pin is held, closing b.csv is refused and Extract is disabled. Both documents
        // are still open once the pin is released.
        DocumentPin pin(second->Doc());
        boxes.Clear();
        EXPECT_FALSE(second->OnCloseDocument());
        EXPECT_EQ(boxes.LastText().rfind("Unable to close b.csv", 0), 0u) << boxes.LastText();
        CommandUI ui;
        EXPECT_TRUE(second->Commands().Update(ids::ID_FILE_EXTRACT, ui));
        EXPECT_FALSE(ui.enabled);
    }
    EXPECT_EQ(OpenCount(), 2u);
}
