// The main window with a file open, as a user first sees it: the ribbon across the top, the cell pane
// under it, the grid with the file's first cells beside the properties pane and the status bar at the
// bottom, each where it belongs and each painted. Screenshots go to the build folder for a look.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QStatusBar>
#include <algorithm>
#include <map>

#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/ribbon_bar.h"
#include "shell/vantrel_view.h"
#include "tests/gui/document_app_fixture.h"

namespace {

class MainWindowScreenshot : public EngineAppTest {
protected:
    // Where `widget` lies in the frame's picture.
    QRect InFrame(const QWidget* widget) { return {widget->mapTo(&Frame(), QPoint(0, 0)), widget->size()}; }

    // A grid cell's inside (its border lines left out) in the frame's picture.
    QRect CellInFrame(const CVantrelView& view, int32_t column, int32_t row)
    {
        const GridRect cell = view.GetCellRect(column, row);
        const QPoint origin = view.mapTo(&Frame(), QPoint(0, 0));
        return QRect(QPoint(cell.left, cell.top) + origin, QPoint(cell.right - 1, cell.bottom - 1) + origin)
            .adjusted(2, 2, -2, -2);
    }

    static void SaveForALook(const QImage& image, const QString& name)
    {
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name));
    }
};

// The colours of `area` of `image` with their pixel counts.
std::map<QRgb, int> Colours(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> colours;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++colours[image.pixel(x, y)];
        }
    }
    return colours;
}

// Pixels of `area` far darker than its most common colour (its background): what text and icons leave.
int Ink(const QImage& image, const QRect& area)
{
    const std::map<QRgb, int> colours = Colours(image, area);
    if (colours.empty()) {
        return 0;
    }
    const QRgb background = std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                            })->first;
    int ink = 0;
    for (const auto& [colour, count] : colours) {
        if (qGray(background) - qGray(colour) > 80) {
            ink += count;
        }
    }
    return ink;
}

TEST_F(MainWindowScreenshot, ShowsRibbonPanesAndStatusBar)
{
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    EXPECT_EQ(frame.StatusText(), "Ready");
    frame.resize(1100, 720);
    frame.show();
    OpenDocument* document = OpenAndScan("sample.csv", "Name,Note,City\r\nZoe,,Oslo\r\nBob,,Rome\r\n");
    ASSERT_NE(document, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    CVantrelView* view = manager.GridHost()->ActiveGridView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(frame.CellEditPane()->windowTitle(), "Edit Cell Content");
    EXPECT_EQ(frame.PropertiesPane()->windowTitle(), "File Properties");
    EXPECT_EQ(frame.dockWidgetArea(frame.CellEditPane()), Qt::TopDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(frame.PropertiesPane()), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame.MdiArea()->viewMode(), QMdiArea::TabbedView);
    frame.UpdateCommandUI();
    QApplication::processEvents();
    const QImage shot = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), frame.size());
    SaveForALook(shot, "main_window.png");

    // Each part is shown inside the window, at a size it can be used at, and painted: more colours
    // than a blank background, and dark pixels of its labels, icons or text.
    const struct Part {
        const char* name;
        QWidget* widget;
        QSize least;
    } parts[] = {
        {"ribbon", frame.Ribbon(), {800, 80}},
        {"cell pane", frame.CellEditPane(), {600, 40}},
        {"grid", view, {400, 200}},
        {"properties pane", frame.PropertiesPane(), {150, 200}},
        {"status bar", frame.statusBar(), {800, 15}},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        const QRect area = InFrame(part.widget);
        EXPECT_TRUE(part.widget->isVisible());
        EXPECT_TRUE(shot.rect().contains(area))
            << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
        EXPECT_GE(area.width(), part.least.width());
        EXPECT_GE(area.height(), part.least.height());
        EXPECT_GE(Colours(shot, area).size(), 3u);
        EXPECT_GT(Ink(shot, area), 20);
    }

    // The ribbon spans the top, the cell pane lies under it, the grid under that beside the properties
    // pane, and the status bar closes the window at the bottom.
    const QRect ribbon = InFrame(frame.Ribbon());
    const QRect cellPane = InFrame(frame.CellEditPane());
    const QRect grid = InFrame(view);
    const QRect properties = InFrame(frame.PropertiesPane());
    const QRect status = InFrame(frame.statusBar());
    EXPECT_LE(ribbon.top(), 5);
    EXPECT_GE(ribbon.width(), shot.width() - 10);
    EXPECT_LE(ribbon.bottom(), cellPane.top());
    EXPECT_LE(cellPane.bottom(), grid.top());
    EXPECT_LE(grid.right(), properties.left());
    EXPECT_LE(cellPane.bottom(), properties.top());
    EXPECT_LE(grid.bottom(), status.top());
    EXPECT_LE(properties.bottom(), status.top());
    EXPECT_GE(status.bottom(), shot.height() - 5);

    // The grid shows the file's first cells: text where a cell holds some, none in the empty ones.
    const struct Cell {
        int32_t column;
        int32_t row;
        bool text;
    } cells[] = {{1, 1, true}, {2, 1, true}, {1, 2, true}, {2, 2, false}, {3, 2, true}, {2, 3, false}, {3, 3, true}};
    for (const Cell& cell : cells) {
        ASSERT_TRUE(view->IsCellFullyVisible({cell.column, cell.row})) << cell.column << "," << cell.row;
        const int ink = Ink(shot, CellInFrame(*view, cell.column, cell.row));
        if (cell.text) {
            EXPECT_GT(ink, 10) << cell.column << "," << cell.row;
        } else {
            EXPECT_EQ(ink, 0) << cell.column << "," << cell.row;
        }
    }

    // Every tab of the ribbon shows a picture of its own, with its panels painted.
    std::vector<QImage> tabs;
    for (int tab = 0; tab < frame.Ribbon()->Tabs()->count(); ++tab) {
        SCOPED_TRACE(tab);
        frame.Ribbon()->Tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
        const QImage picture = frame.Ribbon()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_GT(Ink(picture, picture.rect()), 200);
        for (const QImage& other : tabs) {
            EXPECT_NE(picture, other);
        }
        tabs.push_back(picture);
        SaveForALook(picture, QStringLiteral("ribbon_tab_%1.png").arg(tab));
    }
}

}  // namespace
