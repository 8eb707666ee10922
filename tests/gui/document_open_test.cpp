// A real generated file opened through the program: its first rows show at once, the background scan
// runs to "Done" with the counts and the last row right, and the whole window is saved as a screenshot.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QMdiArea>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ids.h"
#include "platform/message_box.h"
#include "platform/messaging.h"
#include "platform/settings_store.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/qt_services.h"
#include "shell/ribbon_bar.h"
#include "shell/vantrel_app.h"
#include "shell/vantrel_view.h"
#include "tests/gui/document_app_fixture.h"

namespace {

class DocumentOpenTest : public EngineAppTest {
protected:
    // Rows of "<row>,name <row>,<row * 7>.25,<text>", after a header row; about 45 bytes a row.
    std::string WriteOrders(const std::string& name, int rows)
    {
        std::string path = Path(name);
        std::ofstream out(path, std::ios::binary);
        out << "Id,Name,Amount,Note\n";
        for (int r = 1; r < rows; ++r) {
            out << r << ",name " << r << ',' << r * 7 << ".25,";
            if (r % 3 == 0) {
                out << "\"quoted, with comma\"";
            } else {
                out << "plain note";
            }
            out << '\n';
        }
        return path;
    }
};

}  // namespace

TEST_F(DocumentOpenTest, GeneratedFileShowsAtOnceAndReachesDone)
{
    constexpr int kRows = 400000;  // about 14 MB: several blocks for the scan
    const std::string path = WriteOrders("orders.csv", kRows);
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    frame.resize(1280, 800);

    auto* document = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(path));
    ASSERT_NE(document, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    ASSERT_EQ(frame.MdiArea()->subWindowList().size(), 1);
    DocumentGridSource& source = *document->Source();

    // At once: the first block is indexed and the first rows can be drawn before the scan has run.
    const GridDocSnapshot first = source.Snapshot();
    EXPECT_GT(first.rowCount, 20);
    EXPECT_EQ(first.columnCount, 4);
    EXPECT_EQ(CellText(source, 1, 1), "Id");
    EXPECT_EQ(CellText(source, 4, 4), "quoted, with comma");
    CVantrelView* view = manager.GridHost()->ActiveGridView();
    ASSERT_NE(view, nullptr);
    view->RenderToImage();
    EXPECT_GT(view->PaintCount(), 0);

    // The scan the view started runs to its end; the view reports "Done".
    ASSERT_TRUE(WaitFor([&] { return manager.GridHost()->LastScanStatus() == "Done"; }))
        << manager.GridHost()->LastScanStatus().toStdString();
    const GridDocSnapshot done = source.Snapshot();
    EXPECT_TRUE(done.scanComplete);
    EXPECT_EQ(done.scanState, GridScanState::Idle);
    EXPECT_EQ(done.rowCount, kRows);
    EXPECT_EQ(CellText(source, 2, kRows), "name " + std::to_string(kRows - 1));
    EXPECT_EQ(boxes.CallCount(), 0u) << (boxes.CallCount() > 0 ? boxes.LastText() : "");

    // The whole window with the file in it.
    view->GoToCell({2, 3});
    platform::DeliverPostedMessages();
    frame.UpdateCommandUI();
    QApplication::processEvents();
    const QPixmap shot = frame.grab();
    ASSERT_FALSE(shot.isNull());
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(QDir(folder).filePath("vantrel_file.png")));

    // Closing the document while nothing runs leaves no window and no document.
    EXPECT_TRUE(document->OnCloseDocument());
    ASSERT_TRUE(WaitFor([&] { return frame.MdiArea()->subWindowList().isEmpty(); }));
    EXPECT_TRUE(manager.Documents().empty());
}

TEST_F(DocumentOpenTest, CommandLineFileOpensAtStartAndClosingDuringTheScanStopsIt)
{
    const std::string path = WriteOrders("big.csv", 600000);
    ASSERT_TRUE(Start({path}));
    ASSERT_EQ(manager.Documents().size(), 1u);
    auto* document = static_cast<OpenDocument*>(manager.Documents()[0]);
    EXPECT_EQ(document->PathName(), path);
    // Let the scan begin, then close in the middle of it: the close waits for one block, not the scan.
    ASSERT_TRUE(WaitFor([&] {
        return manager.GridHost()->LastScanStatus() == "Running" || manager.GridHost()->LastScanStatus() == "Done";
    }));
    EXPECT_TRUE(document->OnCloseDocument());
    ASSERT_TRUE(WaitFor([&] { return manager.Documents().empty() && Frame().MdiArea()->subWindowList().isEmpty(); }));
}

TEST_F(DocumentOpenTest, FilesOpenedTogetherWaitPaused)
{
    const std::string a = WriteOrders("a.csv", 200000);
    const std::string b = WriteOrders("b.csv", 200000);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app->OpenFiles({a, b}));
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        platform::DeliverPostedMessages();
    }
    ASSERT_EQ(manager.Documents().size(), 2u);
    for (DocumentRef* ref : manager.Documents()) {
        auto* document = static_cast<OpenDocument*>(ref);
        const GridDocSnapshot s = document->Source()->Snapshot();
        EXPECT_EQ(s.scanState, GridScanState::Paused) << document->PathName();
        EXPECT_FALSE(s.scanComplete);
        EXPECT_FALSE(document->Doc().ScanThreadActive());
    }

    // Unpausing the active one runs its scan to the end; the other stays paused.
    auto* second = static_cast<OpenDocument*>(manager.FindDocumentByPath(b));
    ASSERT_EQ(Frame().ActiveDocument(), second);
    EXPECT_EQ(RouteUpdate(Frame().CommandRoute(), ids::ID_FILE_SCAN_PAUSE).check, 1);
    // The ribbon's Pause Scan looks pressed while the scan waits; a click on it goes on with the scan.
    Frame().UpdateCommandUI();
    RibbonButton* pause = Frame().Ribbon()->FindButton(ids::ID_FILE_SCAN_PAUSE);
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(pause->isCheckable());
    EXPECT_TRUE(pause->isChecked());
    QTest::mouseClick(pause, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return second->Source()->Snapshot().scanComplete; }));
    Frame().UpdateCommandUI();
    EXPECT_FALSE(pause->isChecked());
    EXPECT_EQ(second->Source()->Snapshot().rowCount, 200000);
    EXPECT_EQ(manager.FindDocumentByPath(a)->Source()->Snapshot().scanState, GridScanState::Paused);
}

TEST_F(DocumentOpenTest, ContinueWhereILeftOffReopensEveryWindow)
{
    const std::string a = WriteOrders("a.csv", 100);
    const std::string b = WriteOrders("b.csv", 100);
    store.WriteInt("Settings", "ContinueWhereILeftOff", 1);
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(a), nullptr);
    Frame().Actions()->Execute(ids::ID_WINDOW_NEW);
    ASSERT_NE(app->OpenDocumentFile(b), nullptr);
    ASSERT_EQ(Frame().MdiArea()->subWindowList().size(), 3);
    Frame().SaveMDIState();
    manager.DestroyAll();
    app.reset();

    ASSERT_TRUE(Start());
    const auto windows = Frame().MdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows[0]->windowTitle(), "a.csv:1");
    EXPECT_EQ(windows[1]->windowTitle(), "a.csv:2");
    EXPECT_EQ(windows[2]->windowTitle(), "b.csv");
    EXPECT_EQ(manager.Documents().size(), 2u);
}

// What scripts/run shows: the bundled sample named on the command line.
TEST_F(DocumentOpenTest, BundledSampleOpensFromTheCommandLine)
{
    const std::string sample = QDir(QCoreApplication::applicationDirPath()).filePath("sample.csv").toStdString();
    ASSERT_TRUE(Start({sample}));
    Frame().resize(1280, 800);
    ASSERT_EQ(manager.Documents().size(), 1u);
    auto* document = static_cast<OpenDocument*>(manager.Documents()[0]);
    DocumentGridSource& source = *document->Source();
    ASSERT_TRUE(WaitFor([&] { return source.Snapshot().scanComplete; }));
    const GridDocSnapshot done = source.Snapshot();
    EXPECT_EQ(done.rowCount, 201);
    EXPECT_EQ(done.columnCount, 6);
    EXPECT_EQ(CellText(source, 2, 1), "Name");
    EXPECT_EQ(CellText(source, 1, 201), "200");
    EXPECT_EQ(boxes.CallCount(), 0u) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    EXPECT_EQ(app->RecentFiles().front(), sample);
    QApplication::processEvents();
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(Frame().grab().save(QDir(folder).filePath("vantrel_sample.png")));
}

TEST_F(DocumentOpenTest, CommandLineFileThatCannotBeFoundEndsTheStart)
{
    EXPECT_FALSE(Start({Path("missing.csv")}));
    EXPECT_EQ(boxes.LastText(), "Unable to find: " + Path("missing.csv"));
}

TEST_F(DocumentOpenTest, ASideCarWhoseIndexDoesNotFitTheFileIsReplacedWithoutAsking)
{
    constexpr int kRows = 3000;
    const std::string path = WriteOrders("lying.csv", kRows);
    ASSERT_TRUE(Start());
    Frame().resize(1280, 800);

    // A first open writes the side-car on close. Its index is cut in two segments (rows 1-100 and the
    // rest), and the last one is made to claim 5 rows more than its bytes hold.
    {
        auto* document = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(path));
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(WaitFor([&] { return document->Source()->Snapshot().scanComplete; }));
        CVantrelDoc& doc = document->Doc();
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t cut = 0;
        for (int row = 0; row < 100; ++row) {
            cut = bytes.find('\n', cut) + 1;
        }
        {
            DocumentIndex::Writer index = doc.fileIndex.Write();
            ASSERT_EQ(index->rowCount, kRows);
            ASSERT_EQ(index.Segments().size(), 1u);
            CSegmentOffset head = index.Segments().front();
            CSegmentOffset tail = head;
            head.lastRow = 100;
            head.byteLength = static_cast<int32_t>(cut) - static_cast<int32_t>(head.offset);
            tail.firstRow = 101;
            tail.offset = static_cast<int64_t>(cut);
            tail.byteLength -= head.byteLength;
            tail.lastRow = kRows + 5;
            // Entries made by hand carry no check of their bytes.
            head.ClearCheck();
            tail.ClearCheck();
            index.Assign({head, tail});
            index->rowCount = kRows + 5;
        }
        doc.context.SetChanged();
        EXPECT_TRUE(document->OnCloseDocument());
        ASSERT_TRUE(
            WaitFor([&] { return manager.Documents().empty() && Frame().MdiArea()->subWindowList().isEmpty(); }));
    }
    ASSERT_EQ(boxes.CallCount(), 0u) << boxes.LastText();

    auto* document = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(path));
    ASSERT_NE(document, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    DocumentGridSource& source = *document->Source();
    ASSERT_TRUE(document->Doc().context.indexLoaded);
    ASSERT_EQ(source.Snapshot().rowCount, kRows + 5) << "the side-car's index is taken";
    EXPECT_EQ(CellText(source, 1, 1), "Id");
    EXPECT_FALSE(document->Doc().indexMismatchFound.load()) << "the first segment tells the truth";

    // Showing the last rows meets the lie; the view re-indexes the file on its own.
    CVantrelView* view = manager.GridHost()->ActiveGridView();
    ASSERT_NE(view, nullptr);
    view->GoToCell({1, kRows + 5});
    ASSERT_TRUE(WaitFor([&] {
        view->update();
        const GridDocSnapshot s = source.Snapshot();
        return s.scanComplete && s.rowCount == kRows && !document->Doc().indexMismatchFound.load();
    })) << source.Snapshot().rowCount;
    EXPECT_EQ(source.Snapshot().columnCount, 4);
    EXPECT_EQ(CellText(source, 2, kRows), "name " + std::to_string(kRows - 1));
    EXPECT_EQ(CellText(source, 1, 1), "Id");
    EXPECT_TRUE(document->Doc().context.changed) << "the side-car is rewritten on close";
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
}

// The questions of an open are the shell's: each answer has its outcome, and the engine shows nothing.
TEST_F(DocumentOpenTest, ADamagedSideCarIsOpenedWithoutOnlyWhenTheUserSaysYes)
{
    const std::string path = WriteOrders("damaged.csv", 50);
    ASSERT_TRUE(Start());
    ASSERT_NE(OpenAndScan(path), nullptr);
    ASSERT_TRUE(manager.Documents()[0]->OnCloseDocument());
    ASSERT_TRUE(WaitFor([&] { return manager.Documents().empty() && Frame().MdiArea()->subWindowList().isEmpty(); }));
    std::vector<std::string> sideCars;
    QDirIterator found(QString::fromStdString(Path("data")), QDir::Files, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        sideCars.push_back(found.next().toStdString());
    }
    ASSERT_EQ(sideCars.size(), 1u);
    std::ofstream(sideCars[0], std::ios::binary | std::ios::trunc) << "\x01";
    ASSERT_EQ(boxes.CallCount(), 0u) << boxes.LastText();

    const std::string question = "Unable to load file context data.\nLoad file without it?";
    boxes.PushAnswer(platform::IDNO);
    EXPECT_EQ(app->OpenDocumentFile(path), nullptr);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{question});
    EXPECT_EQ(boxes.Calls()[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
    EXPECT_TRUE(manager.Documents().empty());
    EXPECT_TRUE(Frame().MdiArea()->subWindowList().isEmpty());

    boxes.Clear();
    boxes.PushAnswer(platform::IDYES);
    OpenDocument* document = OpenAndScan(path);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{question});
    EXPECT_FALSE(document->Doc().context.indexLoaded);
    EXPECT_EQ(document->Source()->Snapshot().rowCount, 50);
    EXPECT_EQ(CellText(*document->Source(), 2, 50), "name 49");
}

TEST_F(DocumentOpenTest, ABinaryLookingFileIsRefusedWithItsError)
{
    const std::string path = Path("binary.csv");
    std::string bytes;
    for (int i = 0; i < 400; ++i) {
        bytes += static_cast<char>(i % 8 + 1);
    }
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->OpenDocumentFile(path), nullptr);
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText().rfind("Error while opening: " + path + "\n\nA significant number of non plain-text", 0),
              0u)
        << boxes.LastText();
    EXPECT_EQ(boxes.Calls()[0].flags, platform::MB_OK | platform::MB_ICONERROR);
    EXPECT_TRUE(manager.Documents().empty());
    EXPECT_TRUE(Frame().MdiArea()->subWindowList().isEmpty());
}

TEST_F(DocumentOpenTest, ReplacedCharactersAreAskedAboutOnceAndRescanAsksFirst)
{
    const std::string path = Path("nul.csv");
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 30; ++i) {
            out << (i < 2 ? std::string("a,b\0\n", 5) : std::string("a,b \n"));
        }
    }
    ASSERT_TRUE(Start());
    boxes.PushAnswer(platform::IDNO);
    OpenDocument* document = OpenAndScan(path);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(boxes.CallCount(), 2u);
    EXPECT_EQ(boxes.Texts()[0].rfind("Unsupported characters found in file: \n" + path + "\n\n", 0), 0u);
    EXPECT_NE(boxes.Texts()[0].find("Do you wish to allow Vantrel to replace the unsupported characters?"),
              std::string::npos);
    EXPECT_EQ(boxes.Calls()[0].flags, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
    EXPECT_EQ(boxes.Texts()[1],
              "Unsupported characters found in file: \n" + path + "\n\nAll editing and Vantrel operations disabled.");
    EXPECT_EQ(boxes.Calls()[1].flags, platform::MB_OK | platform::MB_ICONINFORMATION);
    EXPECT_TRUE(document->Doc().editingDisabled);
    EXPECT_EQ(document->Source()->Snapshot().rowCount, 30);

    // Rescan through its command: No leaves the file alone; Yes indexes it again, which reads the
    // characters afresh and asks about them again.
    QAction* rescan = Frame().Actions()->Action(ids::ID_FILE_SCAN_RESCAN);
    ASSERT_NE(rescan, nullptr);
    CVantrelDoc& doc = document->Doc();
    doc.fileIndex.SetColumnConsistency(ColumnConsistency::kUnknown);  // not measured: a rescan measures the file again
    boxes.Clear();
    boxes.PushAnswer(platform::IDNO);
    Frame().UpdateCommandUI();
    ASSERT_TRUE(rescan->isEnabled());
    rescan->trigger();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Rescan file?"});
    EXPECT_EQ(boxes.Calls()[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
    EXPECT_EQ(doc.fileIndex.ColumnConsistency(), ColumnConsistency::kUnknown);

    boxes.Clear();
    boxes.PushAnswer(platform::IDYES);
    boxes.PushAnswer(platform::IDNO);
    Frame().UpdateCommandUI();
    rescan->trigger();
    ASSERT_TRUE(WaitFor([&] { return document->Source()->Snapshot().scanComplete; }));
    ASSERT_EQ(boxes.CallCount(), 3u);
    EXPECT_EQ(boxes.Texts()[0], "Rescan file?");
    EXPECT_EQ(boxes.Texts()[1].rfind("Unsupported characters found in file: \n" + path + "\n\n", 0), 0u);
    EXPECT_EQ(boxes.Calls()[2].flags, platform::MB_OK | platform::MB_ICONINFORMATION);
    EXPECT_NE(doc.fileIndex.ColumnConsistency(), ColumnConsistency::kUnknown);
    EXPECT_TRUE(doc.editingDisabled);
    EXPECT_EQ(document->Source()->Snapshot().rowCount, 30);
    EXPECT_EQ(CellText(*document->Source(), 2, 30), "b ");
}

// A file no rule splits shows the banner over its one column; a click on it explains why, with the
// information icon.
TEST_F(DocumentOpenTest, ClickOnTheBannerExplainsTheMissingRule)
{
    ASSERT_TRUE(Start());
    Frame().resize(1366, 768);
    Frame().show();
    OpenDocument* document = OpenAndScan("words.txt", "alpha\nbeta\ngamma\ndelta\n");
    ASSERT_NE(document, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    CVantrelView* view = manager.GridHost()->ActiveGridView();
    ASSERT_NE(view, nullptr);
    view->repaint();
    const GridRect banner = view->BannerRect();
    ASSERT_FALSE(banner.IsEmpty());
    boxes.Clear();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      QPoint((banner.left + banner.right) / 2, (banner.top + banner.bottom) / 2));
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText().rfind("Vantrel was unable to automatically determine", 0), 0u);
    EXPECT_EQ(boxes.Calls()[0].flags, platform::MB_OK | platform::MB_ICONINFORMATION);
}

// A file opened while another shows a selection gets the status text of its own window, not the
// selection text of the window it covers.
TEST_F(DocumentOpenTest, ANewWindowShowsItsOwnStatusText)
{
    ASSERT_TRUE(Start());
    Frame().resize(1366, 768);
    Frame().show();
    OpenDocument* first = OpenAndScan("first.csv", "a,b,c\n1,2,3\n4,5,6\n7,8,9\n");
    ASSERT_NE(first, nullptr);
    CVantrelView* view = manager.GridHost()->ActiveGridView();
    ASSERT_NE(view, nullptr);
    view->repaint();
    const GridRect cell = view->GetCellRect(2, 3);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    const QString firstText = Frame().StatusText();
    ASSERT_TRUE(firstText.startsWith("Selected")) << firstText.toStdString();

    OpenDocument* second = OpenAndScan("second.csv", "x,y\n1,2\n");
    ASSERT_NE(second, nullptr);
    QApplication::processEvents();
    platform::DeliverPostedMessages();
    EXPECT_NE(Frame().StatusText(), firstText);
    if (second->Source()->Selection().IsNone()) {
        EXPECT_EQ(Frame().StatusText(), "Ready");
    }
}

// The check for a file changed on disk runs when a view gets the focus, as when the user comes back from
// another program: a file renamed over the open one is read whole from the new one, a declined read is
// not asked about again, and a file removed is told once while its rows stay.
TEST_F(DocumentOpenTest, AFileReplacedOrRemovedWhileOpenIsReadOrToldOnceWhenAViewGetsTheFocus)
{
    const std::string path = WriteOrders("orders.csv", 200);
    ASSERT_TRUE(Start());
    Frame().resize(1280, 800);
    Frame().show();
    OpenDocument* document = OpenAndScan(path);
    ASSERT_NE(document, nullptr);
    CVantrelDoc& doc = document->Doc();
    DocumentGridSource& source = *document->Source();
    CVantrelView* view = manager.GridHost()->ActiveGridView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(CellText(source, 2, 200), "name 199");
    std::string edit = "edited";
    ASSERT_TRUE(doc.UpdateCellText(2, 3, edit));

    const auto focusView = [&] {
        doc.lastDiskCheck = CVantrelDoc::kLastDiskCheckInitial;  // the last check long past
        QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(view, &focusIn);
        // The check runs once the event that brought the focus has been handled.
        QApplication::processEvents();
    };
    const auto renameOver = [&](int rows) {
        const std::string fresh = path + ".new";
        {
            std::ofstream out(fresh, std::ios::binary);
            out << "code,qty,city\n";
            for (int r = 1; r < rows; ++r) {
                out << 'c' << r << ',' << r * 2 << ",town " << r << '\n';
            }
        }
        ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
    };

    renameOver(300);
    boxes.PushAnswer(platform::IDNO);
    focusView();
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText().rfind("orders.csv has been changed by another program.", 0), 0u) << boxes.LastText();
    focusView();
    EXPECT_EQ(boxes.CallCount(), 1u) << "asked again: " << boxes.LastText();
    EXPECT_EQ(CellText(source, 2, 3), "edited");

    renameOver(900);
    boxes.PushAnswer(platform::IDYES);
    focusView();
    ASSERT_EQ(boxes.CallCount(), 2u);
    ASSERT_TRUE(WaitFor([&] { return source.Snapshot().scanComplete && source.Snapshot().rowCount == 900; }))
        << source.Snapshot().rowCount;
    EXPECT_EQ(source.Snapshot().columnCount, 3);
    EXPECT_EQ(CellText(source, 1, 1), "code");
    EXPECT_EQ(CellText(source, 3, 1), "city");
    EXPECT_EQ(CellText(source, 2, 3), "4");
    EXPECT_EQ(CellText(source, 3, 900), "town 899");
    EXPECT_FALSE(doc.IsModified());

    ASSERT_EQ(::unlink(path.c_str()), 0);
    focusView();
    ASSERT_EQ(boxes.CallCount(), 3u);
    EXPECT_EQ(boxes.LastText().rfind("orders.csv has been deleted or moved by another program.", 0), 0u)
        << boxes.LastText();
    focusView();
    EXPECT_EQ(boxes.CallCount(), 3u) << "told again: " << boxes.LastText();
    EXPECT_EQ(CellText(source, 3, 900), "town 899");
}
