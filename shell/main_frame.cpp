// The main window: creation, ribbon and status bar, visual looks, selection text, progress, the frame's
// commands and closing.
#include "shell/main_frame.h"

#include "shell/cell_edit_pane.h"
#include "shell/properties_pane.h"
#include "shell/properties_pane_link.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "dialogs/base_dlg.h"
#include "engine/common/string_utils.h"
#include "platform/file.h"
#include "platform/ids.h"
#include "shell/command_icons.h"
#include "shell/command_table.h"
#include "shell/look_palettes.h"
#include "shell/window_geometry.h"
#include "shell/windows_dialog.h"

namespace {

CMainFrame* gMainFrame = nullptr;

constexpr const char* kReady = "Ready";
constexpr const char* kWorkspaceSection = "Workspace";
constexpr const char* kMdiStateSection = "Workspace/MDIClientArea-0";

// Calls `closed` whenever one of the program's dialogs is hidden; watches the whole application while the
// frame that owns it lives.
class DialogCloseWatcher : public QObject {
public:
    DialogCloseWatcher(QObject* owner, std::function<void()> closed) : QObject(owner), closed_(std::move(closed))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType() && qobject_cast<CBaseDlg*>(watched) != nullptr &&
            static_cast<QWidget*>(watched)->isWindow()) {
            closed_();
        }
        return false;
    }

private:
    std::function<void()> closed_;
};

// A pane's float and close buttons in glyphs that stand out on its caption: the style's own are dark,
// lost on the caption of a dark look.
void TintPaneButtons(QDockWidget* pane, const QPalette& palette)
{
    const QString tone = palette.color(QPalette::Window).lightness() < 128 ? QStringLiteral("light")
                                                                           : QStringLiteral("dark");
    for (auto* button : pane->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->objectName() == QLatin1String("qt_dockwidget_closebutton")) {
            button->setIcon(QIcon(QStringLiteral(":/icons/pane-close-%1.svg").arg(tone)));
        } else if (button->objectName() == QLatin1String("qt_dockwidget_floatbutton")) {
            button->setIcon(QIcon(QStringLiteral(":/icons/pane-float-%1.svg").arg(tone)));
        }
    }
}

}  // namespace

CMainFrame* MainFrame()
{
    return gMainFrame;
}

QString PercentText(int percent)
{
    return QStringLiteral("%1 %").arg(percent);
}

CMainFrame::CMainFrame(MainFrameHost& host, QWidget* parent) : QMainWindow(parent), host_(host)
{
    gMainFrame = this;
    setObjectName("MainFrame");
    setWindowTitle("Vantrel");
    setWindowIcon(ApplicationIcon());
    applicationLook_ = host_.Store().GetInt(kWorkspaceSection, "ApplicationLook", ids::ID_VIEW_APPLOOK_OFF_2007_BLUE);

    actions_ = new CommandActions([this] { return CommandRoute(); }, this);
    for (const auto& [id, action] : actions_->All()) {
        addAction(action);  // shortcuts work wherever the focus is in the window
    }
    RegisterCommands();

    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName("MdiArea");
    mdiArea_->setViewMode(QMdiArea::TabbedView);
    mdiArea_->setTabsClosable(true);
    mdiArea_->setTabsMovable(true);
    mdiArea_->setDocumentMode(true);
    setCentralWidget(mdiArea_);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        // A tab always fills the document area. When the active tab closes, the one the area activates
        // next is not maximized by the area itself and would show as a small window inside it.
        if (sub != nullptr && mdiArea_->viewMode() == QMdiArea::TabbedView && !sub->isMaximized()) {
            sub->showMaximized();
        }
        // The document's name comes before the program's name in the title, and follows the active
        // window's title when a save renames the document or its modified mark comes or goes.
        disconnect(activeTitleConnection_);
        const auto showTitle = [this, sub] {
            setWindowTitle(sub != nullptr && !sub->windowTitle().isEmpty() ? sub->windowTitle() + " - Vantrel"
                                                                           : QStringLiteral("Vantrel"));
        };
        if (sub != nullptr) {
            activeTitleConnection_ = connect(sub, &QWidget::windowTitleChanged, this, showTitle);
        }
        showTitle();
        UpdateCommandUI();
    });
    if (auto* tabBar = mdiArea_->findChild<QTabBar*>()) {
        tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tabBar, &QWidget::customContextMenuRequested, this, [this, tabBar](const QPoint& point) {
            const int index = tabBar->tabAt(point);
            const auto windows = mdiArea_->subWindowList();
            if (index >= 0 && index < windows.size()) {
                mdiArea_->setActiveSubWindow(windows[index]);
            }
            QMenu* menu = BuildTabContextMenu(false);
            menu->exec(tabBar->mapToGlobal(point));
            delete menu;
        });
    }

    ribbon_ = new RibbonBar(MainRibbonLayout(), actions_, this);
    setMenuWidget(ribbon_);
    CreateStatusBar();
    CreateDockingWindows();
    // Only applied here: creating the window writes nothing, so a failed start-up leaves the store as it was.
    ApplyLook(applicationLook_);
    for (QDockWidget* pane : {cellEditPane_, propertiesPane_}) {
        // Floating or docking a pane gives its buttons the style's glyphs again.
        connect(pane, &QDockWidget::topLevelChanged, this, [this, pane] {
            QTimer::singleShot(0, pane, [this, pane] { TintPaneButtons(pane, LookPalette(applicationLook_)); });
        });
    }

    handle_ = platform::RegisterWindow(this);
    idleTimer_.setInterval(250);
    connect(&idleTimer_, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    idleTimer_.start();
    setAcceptDrops(true);
    RestoreWindowLayout();
    // When a dialog of the program closes, the user carries on in the grid, whatever had the keyboard
    // before: Esc right after a dialog started an operation then stops it.
    new DialogCloseWatcher(this, [this] {
        QMdiSubWindow* sub = mdiArea_ != nullptr ? mdiArea_->currentSubWindow() : nullptr;
        auto* child = sub != nullptr ? dynamic_cast<ChildFrameRef*>(sub->widget()) : nullptr;
        if (auto* view = child != nullptr ? dynamic_cast<QWidget*>(child->GetActiveView()) : nullptr) {
            // While the frame is inactive this names the widget that gets the keyboard on activation.
            view->setFocus(Qt::OtherFocusReason);
        }
    });
}

CMainFrame::~CMainFrame()
{
    // Windows still open go with the document area after this body: their activation changes must not
    // reach the frame's handlers any more.
    if (mdiArea_ != nullptr) {
        disconnect(mdiArea_, nullptr, this, nullptr);
    }
    platform::UnregisterWindow(handle_);
    if (gMainFrame == this) {
        gMainFrame = nullptr;
    }
}

void CMainFrame::CreateStatusBar()
{
    statusPane_ = new QLabel(kReady, this);
    statusPane_->setObjectName(QStringLiteral("StatusPane%1").arg(kStatusPaneId));
    statusPane_->setMinimumWidth(200);
    statusBar()->setObjectName("StatusBar");
    statusBar()->addWidget(statusPane_, 1);
    // A command's status tip takes the place of the pane's text while it shows. The status bar hides its
    // widgets only when they are visible, so a tip that came before the window showed would otherwise
    // be drawn over the text.
    connect(statusBar(), &QStatusBar::messageChanged, statusPane_,
            [this](const QString& message) { statusPane_->setVisible(message.isEmpty()); });
}

void CMainFrame::CreateDockingWindows()
{
    cellEditPane_ = new QDockWidget("Edit Cell Content", this);
    cellEditPane_->setObjectName(QStringLiteral("Pane%1").arg(kCellEditPaneId));
    cellEditPane_->setAllowedAreas(Qt::TopDockWidgetArea);
    cellEditPane_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable |
                               QDockWidget::DockWidgetMovable);
    cellEditBox_ = new CellEditBox(cellEditPane_);
    cellEditBox_->setObjectName(QStringLiteral("CellEditBox"));
    cellEditBox_->setMinimumHeight(26);
    cellEditBox_->hasGridView = [this] { return OpenGridViewCount > 0; };
    cellEditPane_->setWidget(cellEditBox_);
    addDockWidget(Qt::TopDockWidgetArea, cellEditPane_);

    propertiesPane_ = new QDockWidget("File Properties", this);
    propertiesPane_->setObjectName(QStringLiteral("Pane%1").arg(kPropertiesPaneId));
    propertiesPane_->setAllowedAreas(Qt::RightDockWidgetArea);
    propertiesPane_->setFeatures(QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetMovable);
    propertiesWnd_ = new CPropertiesWnd(
        [this](DocumentId id) { return EngineDocumentOf(host_.Documents()->FindById(id)); }, propertiesPane_);
    propertiesWnd_->setMinimumWidth(240);
    propertiesPane_->setWidget(propertiesWnd_);
    SetPropertiesPane(propertiesWnd_);
    addDockWidget(Qt::RightDockWidgetArea, propertiesPane_);
    // The cell's text needs a few lines, not a third of the window (a saved layout overrides this).
    resizeDocks({cellEditPane_}, {cellEditBox_->fontMetrics().lineSpacing() * 4 + 12}, Qt::Vertical);
}

std::vector<CommandTarget*> CMainFrame::CommandRoute()
{
    std::vector<CommandTarget*> route;
    if (QMdiSubWindow* sub = mdiArea_ != nullptr ? mdiArea_->currentSubWindow() : nullptr) {
        if (auto* child = dynamic_cast<ChildFrameRef*>(sub->widget())) {
            if (ViewRef* view = child->GetActiveView()) {
                route.push_back(view);
                if (DocumentRef* document = view->GetDocument()) {
                    route.push_back(document);
                }
            }
            route.push_back(child);
        }
    }
    route.push_back(this);
    route.push_back(host_.ApplicationCommands());
    return route;
}

DocumentRef* CMainFrame::ActiveDocument()
{
    QMdiSubWindow* sub = mdiArea_->currentSubWindow();
    auto* child = sub != nullptr ? dynamic_cast<ChildFrameRef*>(sub->widget()) : nullptr;
    ViewRef* view = child != nullptr ? child->GetActiveView() : nullptr;
    return view != nullptr ? view->GetDocument() : nullptr;
}

void CMainFrame::UpdateCommandUI()
{
    actions_->UpdateAll();
    // A run starting or ending on the active document makes the pane read-only or editable again.
    if (cellEditBox_ != nullptr) {
        cellEditBox_->RefreshReadOnly();
    }
}

// ---------------------------------------------------------------------------------------------------
// Status bar

void CMainFrame::SetStatusText(const QString& text)
{
    if (statusPane_ != nullptr && statusPane_->text() != text) {
        statusPane_->setText(text);
        statusPane_->repaint();
    }
}

QString CMainFrame::StatusText() const
{
    return statusPane_ != nullptr ? statusPane_->text() : QString();
}

void CMainFrame::ResetStatusText()
{
    SetStatusText(kReady);
}

void CMainFrame::ShowSelectionStatus(int left, int top, int right, int bottom)
{
    if (ActivationSkipCount > 0) {
        return;
    }
    std::string hint = "Esc to drop selection";
    if (left < 1 || top < 1) {
        DocumentRef* active = ActiveDocument();
        if (cutCopy.HasSource() && active != nullptr && active->Id() == cutCopy.sourceDocument) {
            left = cutCopy.sourceArea.left;
            top = cutCopy.sourceArea.top;
            right = cutCopy.sourceArea.right;
            bottom = cutCopy.sourceArea.bottom;
            hint = "Esc to drop cut/copy selection";
        } else {
            ResetStatusText();
            return;
        }
    }
    const int r1 = std::min(top, bottom);
    const int r2 = std::max(top, bottom);
    const int c1 = std::min(left, right);
    const int c2 = std::max(left, right);
    auto rangeText = [](int first, int last) {
        if (first == last) {
            return FormatWithThousands(first);
        }
        return FormatWithThousands(first) + ".." + FormatWithThousands(last) + " = " +
               FormatWithThousands(static_cast<int64_t>(last) - first + 1);
    };
    const std::string rows = rangeText(r1, r2);
    const std::string columns = rangeText(c1, c2);
    const char* rowPlural = r1 == r2 ? "" : "s";
    const char* columnPlural = c1 == c2 ? "" : "s";
    std::string text;
    if (host_.RowColCoordinates() != 0) {
        text = FormatStd("Selected row%s: %s , column%s: %s   (%s)", rowPlural, rows.c_str(), columnPlural,
                         columns.c_str(), hint.c_str());
    } else {
        text = FormatStd("Selected column%s: %s , row%s: %s   (%s)", columnPlural, columns.c_str(), rowPlural,
                         rows.c_str(), hint.c_str());
    }
    SetStatusText(QString::fromStdString(text));
}

void CMainFrame::ShowOperationProgress(int percent)
{
    if (OpenGridViewCount == 0) {
        return;
    }
    if (percent >= 100) {
        RemoveProgressElements();
        return;
    }
    const bool haveBar = !progressBar_.isNull();
    const bool haveLabel = !progressLabel_.isNull();
    if (haveBar != haveLabel) {
        return;
    }
    if (!haveBar) {
        progressBar_ = new QProgressBar(this);
        progressBar_->setObjectName(QStringLiteral("ProgressBar%1").arg(kProgressBarId));
        progressBar_->setRange(0, 99);
        progressBar_->setFixedSize(180, 22);
        progressBar_->setTextVisible(false);
        progressBar_->setAccessibleName("Progress Bar");
        statusBar()->addPermanentWidget(progressBar_);
        progressLabel_ = new QLabel(QString(11, ' '), this);
        progressLabel_->setObjectName(QStringLiteral("ProgressLabel%1").arg(kProgressLabelId));
        progressLabel_->setAccessibleName("Progress Label");
        progressLabel_->setMinimumWidth(progressLabel_->fontMetrics().horizontalAdvance("100 %  "));
        statusBar()->addPermanentWidget(progressLabel_);
        progressBar_->show();
        progressLabel_->show();
    }
    // 99 shows as a full bar reading 100 %: the last percent of an operation is its finishing work.
    if (percent == 99) {
        percent = 100;
    }
    percent = std::max(percent, 0);
    progressBar_->setValue(std::min(percent, 99));
    progressLabel_->setText(PercentText(percent));
    progressLabel_->repaint();
}

void CMainFrame::RemoveProgressElements()
{
    if (progressBar_.isNull() || progressLabel_.isNull()) {
        return;
    }
    statusBar()->removeWidget(progressBar_);
    statusBar()->removeWidget(progressLabel_);
    delete progressBar_.data();
    delete progressLabel_.data();
    statusBar()->update();
}

// ---------------------------------------------------------------------------------------------------
// Visual look

void CMainFrame::OnApplicationLook(int id)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ApplyLook(id);
    host_.Store().WriteInt(kWorkspaceSection, "ApplicationLook", id);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::ApplyLook(int id)
{
    applicationLook_ = id;
    const LookColors& look = LookFor(id);
    if (ribbon_ != nullptr) {
        ribbon_->SetAccentColors(look.tabRow, look.panel, look.text);
    }
    // A whole palette: captions, tabs and lists of a dark look must not keep another look's text colours.
    const QPalette palette = LookPalette(id);
    setPalette(palette);
    if (mdiArea_ != nullptr) {
        mdiArea_->setBackground(look.workspace);
    }
    for (QDockWidget* pane : {cellEditPane_, propertiesPane_}) {
        if (pane != nullptr) {
            TintPaneButtons(pane, palette);
        }
    }
    update();
}

// ---------------------------------------------------------------------------------------------------
// Commands of the frame

void CMainFrame::RegisterCommands()
{
    using namespace ids;
    CommandMap& map = Commands();
    map.On(ID_WINDOW_MANAGER, [this] { ShowWindowsDialog(); });
    map.OnRange(
        ID_VIEW_APPLOOK_WINDOWS_2000, ID_VIEW_APPLOOK_WINDOWS_7, [this](int id) { OnApplicationLook(id); },
        [this](int id, CommandUI& ui) {
            ui.Enable(true);
            ui.SetRadio(id == applicationLook_);
        });
    map.On(
        ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); },
        [this](CommandUI& ui) {
            ui.Enable(true);
            ui.SetCheck(statusBar()->isVisible() ? 1 : 0);
        });
    // Without an active document nothing else in the route answers these, so they show unchecked.
    for (int id : {ID_EXTRACTCOLS_SHOW, ID_WINDOW_FREEZE_1ST_ROW, ID_VIEW_WRAPTEXT, ID_VIEW_EXPANDTABS}) {
        map.OnUpdate(id, [](CommandUI& ui) { ui.SetCheck(0); });
    }
    struct Page {
        int id;
        const char* name;
        const char* address;
    };
    for (const Page& page : {Page{ID_CONTACT_SUPPORT, "ContactSupportPage", "https://www.vantrel.com/support"},
                             Page{ID_SHOW_HOWTO_VIDS, "HowToVideosPage", "https://www.vantrel.com/how-to"},
                             Page{ID_SHOW_FAQ, "FaqPage", "https://www.vantrel.com/faq"}}) {
        const std::string name = page.name;
        const std::string fallback = page.address;
        map.On(page.id,
               [this, name, fallback] { host_.OpenUrlInBrowser(host_.Store().GetString("Web", name, fallback)); });
    }
    map.On(ID_TABGROUP_CANCEL, [] {});
    map.On(ID_FILE_CLOSE, [this] {
        if (DocumentRef* document = ActiveDocument()) {
            CloseWithoutLosingEdits(document);
        }
    });
}

void CMainFrame::ShowWindowsDialog()
{
    // Modal for the user, but not a nested loop: the windows it closes go while it is open.
    auto* dialog = new WindowsDialog(
        mdiArea_,
        [](QMdiSubWindow* window) {
            auto* child = dynamic_cast<ChildFrameRef*>(window->widget());
            ViewRef* view = child != nullptr ? child->GetActiveView() : nullptr;
            DocumentRef* document = view != nullptr ? view->GetDocument() : nullptr;
            if (document != nullptr && RouteUpdate({document}, ids::ID_FILE_SAVE).enabled) {
                RouteCommand({document}, ids::ID_FILE_SAVE);
            }
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QMenu* CMainFrame::BuildTabContextMenu(bool dropped)
{
    // One tabbed area has no tab groups to create or move between, so the group items are left out.
    std::vector<MenuItemDef> items;
    for (const MenuItemDef& item : MenuLayout(dropped ? MenuResource::TabDropped : MenuResource::TabContext)) {
        const bool groupItem = item.id >= ids::ID_TABGROUP_NEW_HORIZONTAL && item.id <= ids::ID_TABGROUP_MOVE_PREVIOUS;
        if (!groupItem) {
            items.push_back(item);
        }
    }
    while (!items.empty() && items.back().IsSeparator()) {
        items.pop_back();
    }
    while (!items.empty() && items.front().IsSeparator()) {
        items.erase(items.begin());
    }
    QMenu* menu = actions_->BuildMenu(items, this);
    for (QAction* action : menu->actions()) {
        actions_->Update(action->data().toInt());
    }
    return menu;
}

void CMainFrame::ActivateDocumentFrame(DocumentRef* document)
{
    if (document == nullptr) {
        return;
    }
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        auto* child = dynamic_cast<ChildFrameRef*>(sub->widget());
        ViewRef* view = child != nullptr ? child->GetActiveView() : nullptr;
        if (view != nullptr && view->GetDocument() == document) {
            mdiArea_->setActiveSubWindow(sub);
            return;
        }
    }
}

void CMainFrame::ActivateLastDocumentWindow()
{
    if (mdiArea_->activeSubWindow() != nullptr) {
        return;
    }
    const auto windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) {
        return;
    }
    QMdiSubWindow* target = mdiArea_->currentSubWindow() != nullptr ? mdiArea_->currentSubWindow() : windows.back();
    // Setting the window the area already holds as current activates nothing: go through none first.
    mdiArea_->setActiveSubWindow(nullptr);
    mdiArea_->setActiveSubWindow(target);
}

bool CMainFrame::CloseWithoutLosingEdits(DocumentRef* document)
{
    const DocumentId id = document->Id();
    if (document->IsModified() && !document->SaveModified()) {
        return false;
    }
    // The question's event loop may have closed the document meanwhile.
    DocumentRef* again = host_.Documents()->FindById(id);
    return again == nullptr || again->OnCloseDocument();
}

bool CMainFrame::CloseDocuments(DocumentRef* keep)
{
    const DocumentId keepId = keep != nullptr ? keep->Id() : 0;
    std::vector<DocumentId> idsToClose;
    for (DocumentRef* document : host_.Documents()->Documents()) {
        if (document->Id() != keepId) {
            idsToClose.push_back(document->Id());
        }
    }
    bool allClosed = true;
    for (DocumentId id : idsToClose) {
        if (DocumentRef* document = host_.Documents()->FindById(id)) {
            allClosed = CloseWithoutLosingEdits(document) && allClosed;
        }
    }
    return allClosed;
}

void CMainFrame::SaveMDIState()
{
    platform::SettingsStore& store = host_.Store();
    store.DeleteSection(kMdiStateSection);
    int count = 0;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        auto* child = dynamic_cast<ChildFrameRef*>(sub->widget());
        ViewRef* view = child != nullptr ? child->GetActiveView() : nullptr;
        DocumentRef* document = view != nullptr ? view->GetDocument() : nullptr;
        if (document != nullptr && !document->PathName().empty()) {
            ++count;
            store.WriteString(kMdiStateSection, FormatStd("Document_%d", count), document->PathName());
        }
    }
    store.WriteInt(kMdiStateSection, "Count", count);
}

void CMainFrame::LoadMDIState()
{
    platform::SettingsStore& store = host_.Store();
    const int count = store.GetInt(kMdiStateSection, "Count", 0);
    std::vector<std::string> opened;
    // Only the entries that exist are visited, whatever the stored count says.
    for (int i : platform::NumberedNames(store.ValueNames(kMdiStateSection), "Document_", count)) {
        const std::string path = store.GetString(kMdiStateSection, FormatStd("Document_%d", i));
        if (path.empty()) {
            continue;
        }
        // Only files were ever saved here: a pipe, a device or a folder at that path now is skipped
        // without a word (it would stop every start-up before the window shows).
        platform::FileStat status;
        if (platform::StatPath(path, status) && !status.isRegular) {
            continue;
        }
        if (std::find(opened.begin(), opened.end(), path) == opened.end()) {
            // A file that cannot be opened gives no window; the rest of the layout is still restored.
            if (host_.OpenDocumentFile(path) != nullptr) {
                opened.push_back(path);
            }
            continue;
        }
        // A further window of a document already reopened.
        if (DocumentRef* document = host_.Documents()->FindOpenDocument(path)) {
            ActivateDocumentFrame(document);
        }
        actions_->Execute(ids::ID_WINDOW_NEW);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (cutCopy.HasSource() && cutCopy.inUse) {
        const int answer = platform::MessageBox(
            "Hold on, there are still some cut or copy related operations running!\n\nClose anyway?",
            platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
        if (answer != platform::IDYES) {
            event->ignore();
            return;
        }
        cutCopy.closeAnyway = true;
    }
    if (host_.ContinueWhereILeftOff()) {
        SaveMDIState();
    }
    // Every modified document is asked about; a document the user keeps keeps the program open.
    if (!CloseDocuments(nullptr)) {
        event->ignore();
        return;
    }
    SaveWindowLayout();
    event->accept();
}

void CMainFrame::SaveWindowLayout()
{
    platform::SettingsStore& store = host_.Store();
    store.WriteString(kWorkspaceSection, "MainWindowGeometry", saveGeometry().toBase64().toStdString());
    store.WriteString(kWorkspaceSection, "MainWindowState", saveState().toBase64().toStdString());
}

void CMainFrame::RestoreWindowLayout()
{
    const platform::SettingsStore& store = host_.Store();
    const std::string geometry = store.GetString(kWorkspaceSection, "MainWindowGeometry");
    const std::string state = store.GetString(kWorkspaceSection, "MainWindowState");
    // The first size fits the screen the window opens on: on a small screen the status bar and the panes
    // would otherwise lie beyond its edge.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    setGeometry(FirstWindowGeometry(kPreferredMainWindowSize, available, kAssumedFrameMargins));
    if (!geometry.empty()) {
        const QRect fitted = this->geometry();
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
        // A place saved on a larger or another screen is not taken.
        QList<QRect> areas;
        for (const QScreen* each : QGuiApplication::screens()) {
            areas.append(each->availableGeometry());
        }
        if (!isMaximized() && !GeometryFitsAScreen(frameGeometry(), areas) &&
            !GeometryFitsAScreen(this->geometry(), areas)) {
            setWindowState(Qt::WindowNoState);
            setGeometry(fitted);
        }
    }
    if (!state.empty()) {
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
    }
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    // Each dropped file opens on its own, as a file named on the command line does, and so starts its
    // scan; the list is taken first, since an opening's message box may run the event loop.
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    event->acceptProposedAction();
    for (const std::string& path : paths) {
        host_.OpenDocumentFile(path);
    }
}
