// The program's main window: ribbon, tabbed document area, docked panes, status bar with progress, and
// the handlers of the workers' progress and completion messages.
#pragma once

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "engine/in_grid/op_records.h"
#include "platform/message_box.h"
#include "platform/messaging.h"
#include "platform/settings_store.h"
#include "shell/command_actions.h"
#include "shell/command_target.h"
#include "shell/document_ref.h"
#include "shell/ribbon_bar.h"

// What the frame needs of the application object.
class MainFrameHost {
public:
    virtual ~MainFrameHost() = default;
    virtual CommandTarget* ApplicationCommands() = 0;
    virtual DocumentManager* Documents() = 0;
    virtual platform::SettingsStore& Store() = 0;
    virtual int RowColCoordinates() const = 0;
    virtual bool ContinueWhereILeftOff() const = 0;
    // Opens a file as a document (after its own message on failure); nullptr when it could not.
    virtual DocumentRef* OpenDocumentFile(const std::string& path) = 0;
    // Opens several files the way File Open does (at most 100, none starting its scan by itself when
    // there are several); false when the list was empty or too long.
    virtual bool OpenFiles(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths) {
            OpenDocumentFile(path);
        }
        return !paths.empty();
    }
    virtual void RememberFileFolder(const std::string& path) = 0;
    // The LastPreviewPath setting, which only the UI thread writes (from an extract's completion).
    virtual void SetLastPreviewPath(const std::string& path) { (void)path; }
    // True when a browser started with the address.
    virtual bool OpenUrlInBrowser(const std::string& url) = 0;
};

// What the frame needs of the File Properties pane; the pane itself comes with its own window.
class PropertiesPaneRef {
public:
    virtual ~PropertiesPaneRef() = default;
    virtual DocumentId ShownDocument() const = 0;
    virtual void RefreshRowColumnProperties(DocumentRef& document) = 0;
    virtual void RefreshRuleProperties(DocumentRef& document) = 0;
    virtual void RebuildBookmarkProperties(DocumentRef& document) = 0;  // rows rebuilt, group re-expanded
    virtual void SetFileSize(DocumentRef& document, std::uint64_t bytes) = 0;
};

// The element ids of the status bar, kept as object names of its widgets.
constexpr int kStatusPaneId = 120;
constexpr int kProgressBarId = 123;
constexpr int kProgressLabelId = 124;
constexpr int kCellEditPaneId = 161;
constexpr int kPropertiesPaneId = 162;

class CellEditBox;
class CPropertiesWnd;

class CMainFrame : public QMainWindow, public CommandTarget, public platform::MessageTarget {
    Q_OBJECT
public:
    explicit CMainFrame(MainFrameHost& host, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // --- members other parts use ---
    // The program's one cut/copy record (the documents reach it through their shell services).
    CCopyInfo cutCopy;
    int OpenGridViewCount = 0;
    int ActivationSkipCount = 0;
    bool ManualUpdateCheck = false;
    bool UpdateCheckRunning = false;

    platform::WindowHandle Handle() const { return handle_; }
    QMdiArea* MdiArea() const { return mdiArea_; }
    RibbonBar* Ribbon() const { return ribbon_; }
    CommandActions* Actions() const { return actions_; }
    QDockWidget* CellEditPane() const { return cellEditPane_; }
    CellEditBox* CellEditor() const { return cellEditBox_; }
    QDockWidget* PropertiesPane() const { return propertiesPane_; }
    void SetPropertiesPane(PropertiesPaneRef* pane) { properties_ = pane; }
    // File Properties pane: the list inside the dock, and the open documents it looks its document up in.
    CPropertiesWnd* PropertiesWnd() const { return propertiesWnd_; }
    DocumentManager* Documents() { return host_.Documents(); }

    // The command route of the moment: active view, its document, child frame, this frame, application.
    std::vector<CommandTarget*> CommandRoute();
    // The document of the active view of the active child frame, or nullptr.
    DocumentRef* ActiveDocument();
    // Runs the idle update of every command's state now.
    void UpdateCommandUI();

    // --- status bar ---
    void SetStatusText(const QString& text);
    QString StatusText() const;
    void ResetStatusText();
    void ShowSelectionStatus(int left, int top, int right, int bottom);
    void ShowOperationProgress(int percent);
    void RemoveProgressElements();
    QProgressBar* ProgressBar() const { return progressBar_; }
    QLabel* ProgressLabel() const { return progressLabel_; }

    // --- visual look ---
    int ApplicationLook() const { return applicationLook_; }
    // Applies a look and remembers it as "ApplicationLook" (the Style commands).
    void OnApplicationLook(int id);

    // --- progress and completion (UI thread) ---
    void HandleMessage(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> payload) override;
    void OnOperationProgress(int64_t percent, DocumentId document);
    bool OpenResultFile(const std::string& path);
    // Every completion message's payload: dispatched on the operation that ended, then handled with its
    // typed outcome and report.
    void OnOperationDone(std::unique_ptr<OperationCompletion> completion);
    // WM_SAVE_DONE, WM_FIND_DONE and WM_JOIN_FILES_DONE: handed to the document the completion names,
    // which shows it in whichever of its windows is left; dropped when the document has closed.
    void OnDocumentRunDone(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> payload);
    void OnFileOperationDone(const OperationCompletion& completion);
    void OnSplitDone(const OperationCompletion& completion);
    void OnClipboardDone(const OperationCompletion& completion);
    void OnFillDone(const OperationCompletion& completion);
    void OnPasteDone(const OperationCompletion& completion);
    void OnColumnOpDone(const OperationCompletion& completion);

    // --- main frame commands ---
    void ActivateDocumentFrame(DocumentRef* document);
    // Start-up: when no document window is active (the windows opened while the area was not yet
    // activating), the last one opened becomes the active one.
    void ActivateLastDocumentWindow();
    // Closes every document except `keep` (nullptr: all), asking about each modified one; true when all
    // of them closed.
    bool CloseDocuments(DocumentRef* keep);
    // Saves and restores the list of open document windows (Continue Where I Left Off).
    void SaveMDIState();
    void LoadMDIState();
    // The tab context menu (after a drop of a tab when `dropped`); the caller shows and deletes it.
    QMenu* BuildTabContextMenu(bool dropped);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ApplyLook(int id);
    // The window's size, position and pane layout, kept in the settings store between runs.
    void SaveWindowLayout();
    void RestoreWindowLayout();
    void CreateStatusBar();
    void CreateDockingWindows();
    void RegisterCommands();
    static std::string FailureText(const InGridOpReport& report, const std::string& name, bool withStopRow,
                                   const Outcome& outcome, unsigned& flags);
    void RefreshAfterStructureChange(DocumentRef& document);
    bool CloseWithoutLosingEdits(DocumentRef* document);
    void ShowWindowsDialog();

    MainFrameHost& host_;
    platform::WindowHandle handle_ = 0;
    CommandActions* actions_ = nullptr;
    RibbonBar* ribbon_ = nullptr;
    QMdiArea* mdiArea_ = nullptr;
    QLabel* statusPane_ = nullptr;
    QPointer<QProgressBar> progressBar_;
    QPointer<QLabel> progressLabel_;
    QDockWidget* cellEditPane_ = nullptr;
    CellEditBox* cellEditBox_ = nullptr;
    QDockWidget* propertiesPane_ = nullptr;
    PropertiesPaneRef* properties_ = nullptr;
    CPropertiesWnd* propertiesWnd_ = nullptr;  // File Properties pane
    QTimer idleTimer_;
    QMetaObject::Connection activeTitleConnection_;  // the active window's title changes, shown in ours
    int applicationLook_ = 215;
};

// The main frame of the running program (nullptr before it exists and after it is gone).
CMainFrame* MainFrame();

// Formats "%s %%"-style texts: "12 %".
QString PercentText(int percent);
