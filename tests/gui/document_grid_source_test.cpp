// The grid over a real document: a generated file with a hand-made row index, read through the
// document's view reader across segment boundaries, with its edits, bookmarks, frozen header row,
// views list and scan state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/document/standalone_shell.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/op_records.h"
#include "engine/open_scan/rule_detection.h"
#include "platform/messaging.h"
#include "shell/child_frame.h"
#include "shell/document_grid_source.h"
#include "shell/grid_view_host.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"
#include "tests/core/platform_temp_dir.h"

namespace {

class PaneHost : public GridViewHost {
public:
    bool IsActiveView(const CVantrelView* /*view*/) const override { return true; }
    bool IsActiveDocument(const GridDataSource* /*document*/) const override { return true; }
    void SetCellEditText(const QString& text) override { paneTexts << text; }
    QStringList paneTexts;
};

void Drain()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        platform::DeliverPostedMessages();
    }
}

constexpr const char* kCommaRule = "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,";
constexpr int32_t kRows = 3000;
constexpr int32_t kRowsPerSegment = 500;

// A header row and data rows "r<row>c<column>"; every tenth row has two cells instead of three.
class DocumentGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Valid());
        std::string bytes = "name,value,extra\r\n";
        std::vector<CSegmentOffset> segments;
        int64_t segmentStart = 0;
        for (int32_t r = 1; r <= kRows; ++r) {
            if (r > 1) {
                bytes += "r" + std::to_string(r) + "c1,r" + std::to_string(r) + "c2";
                if (r % 10 != 0) {
                    bytes += ",r" + std::to_string(r) + "c3";
                }
                bytes += "\r\n";
            }
            if (r % kRowsPerSegment == 0 || r == kRows) {
                CSegmentOffset s(r - (r - 1) % kRowsPerSegment, segmentStart);
                s.lastRow = r;
                s.byteLength = static_cast<int32_t>(static_cast<int64_t>(bytes.size()) - segmentStart);
                segments.push_back(s);
                segmentStart = static_cast<int64_t>(bytes.size());
            }
        }
        path = dir.File("grid.csv");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        ASSERT_TRUE(doc.mainFile.Open(path));
        doc.rule = CParsingRule(std::string_view(kCommaRule));
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index.Assign(std::move(segments));
        index->rowCount = kRows;
        index->columnCount = 3;
        index->scanComplete = true;
    }

    testutil::ScopedTempDir dir;
    StandaloneShellServices shell;
    CVantrelDoc doc{&shell};
    std::string path;
};

}  // namespace

TEST_F(DocumentGridTest, CellsComeFromTheFileAcrossSegments)
{
    DocumentGridSource source(doc);
    PaneHost host;
    CChildFrame frame(&source, shell.settings, &host);
    frame.resize(700, 400);
    frame.show();
    Drain();
    CVantrelView* view = frame.FirstView();
    EXPECT_EQ(doc.Views().size(), 1u);
    EXPECT_EQ(view->Snapshot().rowCount, kRows);

    // Rows 490 to about 510 straddle the first segment boundary.
    view->UpdateScrollBars(1, 490, false);
    ASSERT_TRUE(view->SelectCell({2, 505}));
    view->RenderToImage();
    ASSERT_FALSE(host.paneTexts.isEmpty());
    EXPECT_EQ(host.paneTexts.last(), "r505c2");
    view->GoToCell({3, 2999});
    Drain();
    view->RenderToImage();
    EXPECT_EQ(host.paneTexts.last(), "r2999c3");
    EXPECT_TRUE(view->IsCellFullyVisible({3, 2999}));

    // Row 2990 has two cells: its third is a virtual cell.
    const QImage image = view->RenderToImage();
    const GridRect virtualCell = view->GetCellRect(3, 2990);
    ASSERT_TRUE(view->IsCellVisible({3, 2990}, false));
    EXPECT_EQ(image.pixelColor((virtualCell.left + virtualCell.right) / 2, virtualCell.bottom - 4),
              QColor(0xE0, 0xE0, 0xE0));
}

TEST_F(DocumentGridTest, EditsBookmarksAndTheFrozenHeaderRow)
{
    doc.StoreEditedCell(2, 12, "changed");
    doc.overlay.AddBookmark(13, 1);
    DocumentGridSource source(doc);
    PaneHost host;
    CVantrelView view(&source, shell.settings, &host);
    view.resize(500, 300);
    view.OnInitialUpdate();
    doc.viewState.selection = CGridSelection(2, 12, 2, 12);
    QImage image = view.RenderToImage();
    EXPECT_EQ(host.paneTexts.last(), "changed");
    const GridRect edited = view.GetCellRect(2, 12);
    EXPECT_EQ(image.pixelColor(edited.right - 4, edited.bottom - 4), QColor(0xFB, 0xF5, 0xE6));
    const GridRect marked = view.GetCellRect(1, 13);
    EXPECT_EQ(image.pixelColor(marked.left, (marked.top + marked.bottom) / 2), QColor(0x00, 0x00, 0xC0));

    // With the first row frozen, the slot of the first visible row shows the file's header line.
    doc.viewState.freezeFirstRow = true;
    view.UpdateScrollBars(1, 1500, false);
    doc.viewState.selection = CGridSelection(2, 1, 2, 1);
    view.RenderToImage();
    EXPECT_EQ(host.paneTexts.last(), "value");
    doc.viewState.selection = CGridSelection(2, 1501, 2, 1501);
    view.RenderToImage();
    EXPECT_EQ(host.paneTexts.last(), "r1501c2");

    // The file rewritten in place with the same lengths, then indexed again under a rule: the header
    // and the rows shown are the new ones while the view stays far from row 1.
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "NAME,VALUE,EXTRA", 16, 0), 16);
        ::close(fd);
    }
    ASSERT_EQ(RunPrompts(AssignParsingRule(doc, CParsingRule(std::string_view(kCommaRule))), platform::ShowMessageBox),
              3);
    doc.viewState.selection = CGridSelection(2, 1, 2, 1);
    view.RenderToImage();
    EXPECT_EQ(host.paneTexts.last(), "VALUE");
    doc.viewState.selection = CGridSelection(2, 1501, 2, 1501);
    view.RenderToImage();
    EXPECT_EQ(host.paneTexts.last(), "r1501c2");
}

TEST_F(DocumentGridTest, ASplitWhileTheScanRunsStartsNoScanAndWaitsForNone)
{
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index->scanComplete = false;
        index->scanState = SCAN_RUNNING;
    }
    // The state says a scan runs while no scan thread exists: a view that waited for one would hang.
    DocumentGridSource source(doc);
    CChildFrame frame(&source, shell.settings, nullptr);
    frame.resize(600, 400);
    frame.show();
    Drain();
    ASSERT_TRUE(frame.Splitter()->SplitRow(150));
    Drain();
    EXPECT_EQ(doc.Views().size(), 2u);
    EXPECT_FALSE(frame.Splitter()->SplitAllowed());
    frame.Splitter()->UnsplitRow(0);
    EXPECT_EQ(doc.Views().size(), 1u);
}

TEST_F(DocumentGridTest, ScreenshotOfAGeneratedFile)
{
    DocumentGridSource source(doc);
    CChildFrame frame(&source, shell.settings, nullptr);
    frame.resize(900, 500);
    frame.show();
    Drain();
    doc.viewState.selection = CGridSelection(2, 4, 2, 4);
    frame.FirstView()->update();
    Drain();
    const QString folder = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(frame.grab().toImage().save(folder + "/grid_file.png"));
}

TEST(DocumentGridCodec, Utf8CheckOfTheFirstRows)
{
    EXPECT_TRUE(LooksLikeUtf8("plain ascii"));
    EXPECT_TRUE(LooksLikeUtf8("caf\xC3\xA9"));
    EXPECT_TRUE(LooksLikeUtf8("cut \xE2\x82"));      // a character cut at the end of what was read
    EXPECT_FALSE(LooksLikeUtf8("caf\xE9 au lait"));  // Windows-1252 e acute
    EXPECT_FALSE(LooksLikeUtf8("\xC0\xAF"));         // overlong form
    // After runs of plain text of every length around the eight bytes looked at together.
    for (size_t run = 0; run <= 17; ++run) {
        SCOPED_TRACE("after " + std::to_string(run) + " plain bytes");
        const std::string plain(run, 'a');
        EXPECT_TRUE(
            LooksLikeUtf8(std::string(plain).append("caf\xC3\xA9").append(plain).append("\xE2\x82\xAC").append(plain)));
        EXPECT_FALSE(LooksLikeUtf8(std::string(plain).append("caf\xE9").append(plain).append("x")));
        EXPECT_FALSE(LooksLikeUtf8(std::string(plain).append("\xC3").append(plain).append("x")));
        EXPECT_TRUE(LooksLikeUtf8(plain + "cut \xE2\x82"));
    }
}
