// Grid painting into images: pixel colours at the computed rectangles show the virtual-cell fill, the
// edited-cell background, the selection frame, bookmarks, multi-line texts and the dotted tail.
#include <gtest/gtest.h>

#include <QImage>

#include "shell/fake_grid_data_source.h"
#include "shell/vantrel_view.h"

namespace {

// Expected pixel colours; the paint must produce exactly these values.
const QColor kVirtual(0xE0, 0xE0, 0xE0);
const QColor kEdited(0xFB, 0xF5, 0xE6);
const QColor kSelection(0xFF, 0x80, 0x40);
const QColor kBookmark(0x00, 0x00, 0xC0);
const QColor kGridLine(0xC0, 0xC0, 0xC0);
const QColor kWhitePixel(0xFF, 0xFF, 0xFF);

QColor At(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// A paused, incomplete scan starts nothing and defers nothing, so the first paint shows the rows.
void PauseScan(FakeGridDataSource& source)
{
    // An incomplete scan, so the grid may still grow and the dotted tail can appear.
    source.snapshot.scanComplete = false;
    source.snapshot.scanState = GridScanState::Paused;
}

// The view is sized before OnInitialUpdate runs, and each test reads its geometry back from that
// view.
struct ViewFixture {
    explicit ViewFixture(FakeGridDataSource& source, int width = 400, int height = 200)
        : view(&source, AppSettings{}, nullptr)
    {
        view.resize(width, height);
        view.OnInitialUpdate();
    }
    CVantrelView view;
};

}  // namespace

// The source's maps are keyed {row, column}, while GetCellRect takes (column, row); the selection
// area reads left, top, right, bottom, so it is column 3 of row 4.
TEST(GridPaint, VirtualCellsEditedCellsSelectionAndBookmarks)
{
    FakeGridDataSource source(100, 5);
    source.shortRowEvery = 3;  // rows 3, 6, 9 ... have four cells
    source.edits[{2, 2}] = "changed";
    source.selection = {3, 4, 3, 4};
    source.bookmarks.insert({5, 4});
    ViewFixture f(source);
    const QImage image = f.view.RenderToImage();

    const GridRect virtualCell = f.view.GetCellRect(5, 3);
    // Row 3 has only four cells, so (5, 3) is virtual and its middle is filled.
    EXPECT_EQ(At(image, (virtualCell.left + virtualCell.right) / 2, (virtualCell.top + virtualCell.bottom) / 2),
              kVirtual);
    EXPECT_EQ(At(image, virtualCell.left + 2, virtualCell.top + 2), kVirtual);
    // The fill is inset: two pixels in it is grey, one pixel in stays white.
    EXPECT_EQ(At(image, virtualCell.left + 1, virtualCell.top + 1), kWhitePixel);  // one pixel stays clear
    const GridRect realCell = f.view.GetCellRect(5, 2);
    // The same column in a full row is a real cell and is not filled.
    EXPECT_EQ(At(image, realCell.right - 4, realCell.bottom - 4), kWhitePixel);

    const GridRect edited = f.view.GetCellRect(2, 2);
    EXPECT_EQ(At(image, edited.right - 4, edited.bottom - 4), kEdited);
    EXPECT_EQ(At(image, edited.left + 1, edited.bottom - 2), kEdited);
    const GridRect plain = f.view.GetCellRect(2, 1);
    EXPECT_EQ(At(image, plain.right - 4, plain.bottom - 4), kWhitePixel);

    const GridRect frame = f.view.GetSelectionRect(source.selection);
    ASSERT_FALSE(frame.IsEmpty());
    // Frame pixels on all four sides; right and bottom are one past the last drawn pixel.
    EXPECT_EQ(At(image, frame.left, frame.top + 5), kSelection);
    EXPECT_EQ(At(image, frame.right - 1, frame.top + 5), kSelection);
    EXPECT_EQ(At(image, frame.left + 5, frame.top), kSelection);
    EXPECT_EQ(At(image, frame.left + 5, frame.bottom - 1), kSelection);
    // The pixel at right - 3 and bottom - 3 sits inside the frame and stays white.
    EXPECT_EQ(At(image, frame.right - 3, frame.bottom - 3), kWhitePixel);  // the cell is framed, not filled

    const GridRect bookmark = f.view.GetCellRect(4, 5);
    const int midY = (bookmark.top + bookmark.bottom) / 2;
    // The bookmark in row 5, column 4 marks the cell's left and right edges at mid height, but not
    // its inside.
    EXPECT_EQ(At(image, bookmark.left, midY), kBookmark);
    EXPECT_EQ(At(image, bookmark.right - 1, midY), kBookmark);
    EXPECT_EQ(At(image, bookmark.right - 4, bookmark.bottom - 4), kWhitePixel);

    const GridRect first = f.view.GetCellRect(1, 1);
    // The midY taken from row 5 still crosses the vertical grid line at column 1's right edge,
    // because that line runs down through every row.
    EXPECT_EQ(At(image, first.right - 1, midY), kGridLine);
}

TEST(GridPaint, SingleColumnFileFillsTheWindow)
{
    FakeGridDataSource source(20, 1);
    ViewFixture f(source);
    // A one-column file stretches its column over the window.
    EXPECT_EQ(f.view.GetCellRect(1, 1).right, 400 - 4 + 1);
}

TEST(GridPaint, MultilineTextUsesItsOwnColour)
{
    FakeGridDataSource source(10, 3);
    // Row 1 is made 40 high, so both lines of the text can fit in it.
    source.rowHeights[1] = 40;
    source.texts[{1, 1}] = "line one\nline two";
    ViewFixture f(source);
    const QImage image = f.view.RenderToImage();
    // Counts strongly blue pixels inside a cell, skipping the pixels on its border.
    auto bluePixels = [&](const GridRect& r) {
        int count = 0;
        for (int y = r.top + 1; y < r.bottom - 1; ++y) {
            for (int x = r.left + 2; x < r.right - 1; ++x) {
                const QColor c = image.pixelColor(x, y);
                count += (c.blue() > 160 && c.red() < 110 && c.green() < 110) ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_GT(bluePixels(f.view.GetCellRect(1, 1)), 10);
    // Cell (2, 1) in the same row holds no multi-line text, so it has no such pixels.
    EXPECT_EQ(bluePixels(f.view.GetCellRect(2, 1)), 0);
}

TEST(GridPaint, DottedTailOnlyWhileMoreRowsMayFollow)
{
    FakeGridDataSource source(5, 3);
    PauseScan(source);
    ViewFixture f(source);
    // Walks down column 1's right edge, from the bottom of row 5 to the foot of the image,
    // counting grid-line pixels against all other pixels.
    auto tailPixels = [&](const QImage& image) {
        const GridRect last = f.view.GetCellRect(1, 5);
        const int x = last.right - 1;
        int line = 0;
        int gap = 0;
        for (int y = last.bottom; y < image.height(); ++y) {
            (image.pixelColor(x, y) == kGridLine ? line : gap) += 1;
        }
        return std::pair{line, gap};
    };
    auto [line, gap] = tailPixels(f.view.RenderToImage());
    EXPECT_TRUE(f.view.TailLinesDrawn());
    EXPECT_GT(line, 5);
    EXPECT_GT(gap, 5);  // dotted, not solid

    source.snapshot.scanComplete = true;
    source.snapshot.scanState = GridScanState::Idle;
    // The finished scan shows only after SnapshotDocumentState, so it must be called before the
    // next render.
    f.view.SnapshotDocumentState();
    std::tie(line, gap) = tailPixels(f.view.RenderToImage());
    EXPECT_FALSE(f.view.TailLinesDrawn());
    EXPECT_EQ(line, 0);

    // No new snapshot is taken here; the render alone draws the tail again.
    source.previewFile = true;  // the preview may hold more rows than it shows
    f.view.RenderToImage();
    EXPECT_TRUE(f.view.TailLinesDrawn());
}

TEST(GridPaint, NoTailWhenTheLastRowIsNotInView)
{
    // 5000 rows cannot all fit in a 200-pixel window, so row 5000 stays out of view even while the
    // scan is paused.
    FakeGridDataSource source(5000, 3);
    PauseScan(source);
    ViewFixture f(source);
    f.view.RenderToImage();
    EXPECT_FALSE(f.view.TailLinesDrawn());
}

TEST(GridPaint, FrozenRowCarriesItsBookmarksIntoTheSlot)
{
    FakeGridDataSource source(1000, 5);
    source.freezeFirstRow = true;
    // Row 1 column 2, and row 50 column 3.
    source.bookmarks.insert({1, 2});
    source.bookmarks.insert({50, 3});  // the slot's own row does not show
    ViewFixture f(source);
    // Scrolls the window to start at row 50, so row 1 takes row 50's place.
    f.view.UpdateScrollBars(1, 50, false);
    ASSERT_EQ(f.view.FirstVisibleRow(), 50);
    const QImage image = f.view.RenderToImage();
    const GridRect slot2 = f.view.GetCellRect(2, 1);
    const GridRect slot3 = f.view.GetCellRect(3, 50);
    // Row 1 is drawn at the top of row 50's place.
    EXPECT_EQ(slot2.top, f.view.GetCellRect(2, 50).top);
    EXPECT_EQ(At(image, slot2.left + 5, slot2.top), kBookmark);
    // Row 50's own bookmark is not drawn, because its place shows row 1.
    EXPECT_NE(At(image, slot3.left + 5, slot3.top), kBookmark);
}

TEST(GridPaint, AHugeCellIsReadOnlyAsFarAsItCanShow)
{
    FakeGridDataSource source(3, 1);
    source.ruleKind = GridDataSource::kRuleNotSplit;
    // 128 MiB of text with a space every 100 characters, so it can wrap.
    std::string huge(size_t{128} << 20, 'x');
    for (size_t i = 100; i < huge.size(); i += 100) {
        huge[i] = ' ';
    }
    source.texts[{1, 1}] = std::move(huge);
    source.rowHeights[1] = 150;
    ViewFixture f(source, 800, 300);
    const QImage image = f.view.RenderToImage();
    EXPECT_GT(source.cellsRead, 0);
    // Reads were made, but each one asked for less than 64 KiB, far below the size of the text.
    EXPECT_LT(source.largestCapacityAsked, size_t{64} << 10);
    // The cell shows several wrapped lines of its text.
    const GridRect cell = f.view.GetCellRect(1, 1);
    int dark = 0;
    // Starts 60 pixels below the cell's top, so only lines past the first few are counted.
    for (int y = cell.top + 60; y < cell.bottom - 2; ++y) {
        for (int x = cell.left + 3; x < cell.right - 2; ++x) {
            dark += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 50);
}

TEST(GridPaint, UnreadableRowsStayEmptyButHeadersAreDrawn)
{
    FakeGridDataSource source(100, 3);
    // Rows 3 and up fail to read, so the text set in row 4 column 1 must not appear.
    source.failFromRow = 3;
    source.texts[{4, 1}] = "MMMMMMMM";
    ViewFixture f(source);
    const QImage image = f.view.RenderToImage();
    const GridRect cell = f.view.GetCellRect(1, 4);
    int dark = 0;
    for (int y = cell.top + 1; y < cell.bottom - 1; ++y) {
        for (int x = cell.left + 2; x < cell.right - 2; ++x) {
            dark += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        }
    }
    EXPECT_EQ(dark, 0);
    const GridRect rowNumber = f.view.GetCellRect(0, 4);
    // The row-number background has the same value as the virtual-cell fill.
    EXPECT_EQ(At(image, rowNumber.left + 2, rowNumber.bottom - 3), kVirtual);  // header colour, same value
    // The first row that could not be read carries the note that says why, across the cells.
    const GridRect first = f.view.GetCellRect(1, 3);
    // Dark pixels across row 3, from column 1 nearly to the window's right edge.
    int noteText = 0;
    for (int y = first.top + 2; y < first.bottom - 2; ++y) {
        for (int x = first.left + 8; x < f.view.width() - 8; ++x) {
            noteText += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        }
    }
    EXPECT_GT(noteText, 50) << "no note over the rows that could not be read";
}

// The cells edited here still show in rows that could not be read, and the note over those rows goes to
// the first of them that holds none.
TEST(GridPaint, EditedCellsShowInRowsThatCouldNotBeRead)
{
    const auto darkIn = [](const QImage& image, const GridRect& r) {
        int dark = 0;
        for (int y = r.top + 2; y < r.bottom - 2; ++y) {
            for (int x = r.left + 2; x < r.right - 2; ++x) {
                dark += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
            }
        }
        return dark;
    };
    struct Case {
        int32_t editedRow;
        int32_t noteRow;
    };
    // An edit in row 5 leaves row 3 as the first failing row with no edit, so the note goes there;
    // an edit in row 3 pushes the note down to row 4.
    for (const Case c : {Case{5, 3}, Case{3, 4}}) {
        SCOPED_TRACE(c.editedRow);
        FakeGridDataSource source(100, 3);
        source.failFromRow = 3;
        source.texts[{6, 1}] = "MMMMMMMM";
        source.edits[{c.editedRow, 2}] = "WWWWWW";
        ViewFixture f(source);
        const QImage image = f.view.RenderToImage();
        EXPECT_GT(darkIn(image, f.view.GetCellRect(2, c.editedRow)), 10) << "the edit is not shown";
        EXPECT_EQ(darkIn(image, f.view.GetCellRect(1, 6)), 0) << "a cell of the file is shown";
        // The note starts one pixel below the top of its row's cell.
        EXPECT_EQ(f.view.UnreadNoteRect().top, f.view.GetCellRect(1, c.noteRow).top + 1);
    }
}

TEST(GridPaint, ColumnSelectorsNeedATallHeaderAndLoseTheirPicksWithoutOne)
{
    FakeGridDataSource source(100, 5);
    // Row 0 is the header; 40 is tall enough for the selector boxes.
    source.rowHeights[0] = 40;
    source.selectorOrder = {3};
    ViewFixture f(source);
    const QImage image = f.view.RenderToImage();
    const GridRect box = f.view.SelectorBoxRect();
    ASSERT_FALSE(box.IsEmpty());
    // The box's x values are read as offsets from the header label's left edge (header.left + 3),
    // while its y values are used as they are.
    auto darkInBox = [&](int32_t column) {
        const GridRect header = f.view.GetCellRect(column, 0);
        int dark = 0;
        for (int y = box.top + 2; y < box.bottom - 1; ++y) {
            for (int x = header.left + 3 + 2; x < header.left + 3 + box.right - 2; ++x) {
                dark += image.pixelColor(x, y).lightness() < 80 ? 1 : 0;
            }
        }
        return dark;
    };
    EXPECT_GT(darkInBox(3), 5);  // checked
    EXPECT_EQ(darkInBox(2), 0);
    // The pick is kept while the header stays tall.
    EXPECT_EQ(source.selectorOrder, std::vector<int32_t>{3});

    // At 18 pixels the header is too short, so the boxes go and the picks are cleared in the same
    // render.
    source.rowHeights[0] = 18;
    f.view.RenderToImage();
    EXPECT_TRUE(f.view.SelectorBoxRect().IsEmpty());
    EXPECT_TRUE(source.selectorOrder.empty());
}

TEST(GridPaint, FreezeIconSitsBesideRowOne)
{
    FakeGridDataSource source(100, 5);
    ViewFixture f(source);
    f.view.RenderToImage();
    const GridRect label = f.view.GetCellRect(0, 1);
    EXPECT_EQ(f.view.FreezeIconRect(),
              (GridRect{label.left + 1 + 5, label.top + 1 + 2, label.left + 20, label.top + 17}));
    // Once the window starts at row 50, row 1 is out of view and the icon has no rectangle.
    f.view.UpdateScrollBars(1, 50, false);
    f.view.RenderToImage();
    EXPECT_TRUE(f.view.FreezeIconRect().IsEmpty());
}

TEST(GridPaint, CutCopyMarkingIsADoubleDashedFrame)
{
    FakeGridDataSource source(100, 5);
    // Columns 2..3 of rows 2..4.
    source.cutCopy = {2, 2, 3, 4};
    ViewFixture f(source);
    const QImage image = f.view.RenderToImage();
    const GridRect r = f.view.GetSelectionRect(source.cutCopy);
    const QColor mark(0x21, 0x73, 0x46);
    int onTop = 0;
    int onLeft = 0;
    // Counts mark pixels one pixel inside the frame's top edge.
    for (int x = r.left; x < r.right; ++x) {
        onTop += image.pixelColor(x, r.top + 1) == mark ? 1 : 0;
    }
    for (int y = r.top + 1; y < r.bottom - 2; ++y) {
        onLeft += image.pixelColor(r.left + 1, y) == mark ? 1 : 0;
    }
    EXPECT_GT(onTop, (r.right - r.left) / 3);
    // Fewer marks than the frame is wide, so the line is broken.
    EXPECT_LT(onTop, r.right - r.left);  // dashed
    EXPECT_GT(onLeft, 5);
}

TEST(GridPaint, FixedWidthOverflowShowsInRedUntilTheFileIsModified)
{
    FakeGridDataSource source(10, 3);
    source.ruleKind = GridDataSource::kRuleFixedWidths;
    // Row 1 column 4 lies past the three columns, so its text overflows the fixed widths.
    source.texts[{1, 4}] = "MMMMMMMM";
    ViewFixture f(source, 600, 200);
    auto redPixels = [&](const QImage& image) {
        const GridRect last = f.view.GetCellRect(3, 1);
        int red = 0;
        for (int y = last.top; y < last.bottom; ++y) {
            // Looks in row 1, from 4 pixels right of column 3 to the window's edge.
            for (int x = last.right + 4; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += (c.red() > 180 && c.green() < 120 && c.blue() < 120) ? 1 : 0;
            }
        }
        return red;
    };
    EXPECT_GT(redPixels(f.view.RenderToImage()), 10);
    // Once the file is modified, the overflow is no longer painted.
    source.modified = true;
    EXPECT_EQ(redPixels(f.view.RenderToImage()), 0);
}

TEST(GridPaint, BackgroundAroundTheGridOnlyWhenItsColourDiffers)
{
    FakeGridDataSource source(3, 2);
    AppSettings settings;
    settings.ClrBackground = 0x00FF00;  // green, stored as 0x00BBGGRR
    CVantrelView view(&source, settings, nullptr);
    view.resize(400, 200);
    view.OnInitialUpdate();
    QImage image = view.RenderToImage();
    const GridRect last = view.GetCellRect(2, 3);
    // Green fills right of the grid and below it, while the cells stay white.
    EXPECT_EQ(image.pixelColor(last.right + 10, 5), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(10, last.bottom + 10), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(last.right - 4, last.bottom - 4), kWhitePixel);

    FakeGridDataSource same(3, 2);
    ViewFixture f(same);
    image = f.view.RenderToImage();
    // Reuses `last` from the first view: same size, same counts, so the same geometry. With
    // default settings the area beside the grid stays white.
    EXPECT_EQ(image.pixelColor(last.right + 10, 5), kWhitePixel);
}

TEST(GridPaint, PicksOfATooShortHeaderGoInTheLayoutStepEvenWhileThePaintWaits)
{
    // A scan that has not yet indexed a window's worth of rows defers the paint; the header is still
    // too short for the selectors, and the picks must not survive into the first real paint.
    FakeGridDataSource source(3, 5);
    source.snapshot.scanComplete = false;
    // Incomplete and idle, unlike the paused scan above.
    source.snapshot.scanState = GridScanState::Idle;
    source.selectorOrder = {2, 4};
    ViewFixture f(source);
    ASSERT_TRUE(f.view.PaintDeferred());
    f.view.RenderToImage();
    // The picks are cleared even though the first paint was deferred.
    EXPECT_TRUE(source.selectorOrder.empty());
}

TEST(GridPaint, BannerOverTheOneColumnOfAFileNobodySplit)
{
    struct Case {
        const char* name;
        int ruleKind;
        bool assigned;
        int32_t columns;
        bool banner;
    };
    const Case cases[] = {
        {"rule neither found nor assigned", GridDataSource::kRuleNotSplit, false, 1, true},
        {"not split by the user's choice", GridDataSource::kRuleNotSplit, true, 1, false},
        {"split by a rule found", GridDataSource::kRuleCharacter, false, 1, false},
        {"several columns", GridDataSource::kRuleNotSplit, false, 3, false},
    };
    for (const Case& c : cases) {
        FakeGridDataSource source(100, c.columns);
        source.ruleKind = c.ruleKind;
        source.ruleAssigned = c.assigned;
        // 900 pixels wide, so the label has room for the banner.
        ViewFixture f(source, 900, 200);
        const QImage image = f.view.RenderToImage();
        const GridRect banner = f.view.BannerRect();
        EXPECT_EQ(!banner.IsEmpty(), c.banner) << c.name;
        if (!c.banner) {
            continue;
        }
        // Centred in the header's label, whose column fills the window.
        const GridRect header = f.view.GetCellRect(1, 0);
        // The label is the header cell inset by 3 on the left and 1 on the other sides.
        const GridRect label{header.left + 3, header.top + 1, header.right - 1, header.bottom - 1};
        EXPECT_EQ(banner, BannerRectIn(label)) << c.name;
        EXPECT_EQ(banner.right - banner.left, kBannerWidth);
        // Centred to within one pixel, allowing for integer rounding.
        EXPECT_NEAR((banner.left + banner.right) / 2.0, (label.left + label.right) / 2.0, 1) << c.name;
        // Drawn: its pale fill shows inside the rectangle.
        EXPECT_EQ(image.pixelColor(banner.right - 4, (banner.top + banner.bottom) / 2), QColor(0xff, 0xf4, 0xc8));
    }
}
