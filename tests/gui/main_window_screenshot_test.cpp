// The main window shows its ribbon, panes and status bar; a screenshot goes to the build folder.
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include "tests/gui/shell_fixture.h"

namespace {

class MainWindowScreenshot : public ShellTest {};

TEST_F(MainWindowScreenshot, ShowsRibbonPanesAndStatusBar)
{
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(frame.Ribbon()->isVisible());
    EXPECT_EQ(frame.CellEditPane()->windowTitle(), "Edit Cell Content");
    EXPECT_EQ(frame.PropertiesPane()->windowTitle(), "File Properties");
    EXPECT_EQ(frame.dockWidgetArea(frame.CellEditPane()), Qt::TopDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(frame.PropertiesPane()), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame.MdiArea()->viewMode(), QMdiArea::TabbedView);
    EXPECT_EQ(frame.StatusText(), "Ready");

    documents.Add(Path("sample.csv"));
    frame.OpenGridViewCount = 1;
    frame.ShowOperationProgress(42);
    frame.ShowSelectionStatus(3, 5, 3, 5);
    frame.UpdateCommandUI();
    QCoreApplication::processEvents();

    const QPixmap shot = frame.grab();
    ASSERT_FALSE(shot.isNull());
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(QDir(folder).filePath("main_window.png")));
    // The other tabs of the ribbon, for a look at their panels.
    for (int tab = 1; tab < frame.Ribbon()->Tabs()->count(); ++tab) {
        frame.Ribbon()->Tabs()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame.Ribbon()->grab().save(QDir(folder).filePath(QStringLiteral("ribbon_tab_%1.png").arg(tab))));
    }
}

}  // namespace
