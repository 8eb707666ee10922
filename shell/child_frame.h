// The window of one open document: a splitter of grid views, and what happens when it becomes active.
#pragma once

#include <QPointer>
#include <QWidget>

#include "engine/settings/app_settings.h"
#include "shell/document_ref.h"

class CSplitOverride;
class QMdiArea;
class QMdiSubWindow;
class CVantrelView;
class GridDataSource;
class GridViewHost;

// Hosted by the main frame's MDI area. Owns its splitter and, through it, its views; the document and
// the host are not owned and must outlive the frame (its views detach from both when destroyed).
// UI thread only.
class CChildFrame : public QWidget, public ChildFrameRef {
    Q_OBJECT
public:
    CChildFrame(GridDataSource* document, const AppSettings& settings, GridViewHost* host, QWidget* parent = nullptr);
    ~CChildFrame() override;

    GridDataSource* Document() const { return document_; }
    CSplitOverride* Splitter() const { return splitter_; }
    // The view of the first pane, created with the frame.
    CVantrelView* FirstView() const;
    // The pane that last had the focus: the view commands go to.
    ViewRef* GetActiveView() override;
    // The document as the command route sees it, given to every pane (also to panes split off later).
    void SetDocumentRef(DocumentRef* document);

    // The frame became active (activate) or inactive. anotherDeactivated: another child frame lost
    // the activation to this one (false for the first window, or when the active one was closed).
    // The File Properties pane follows the active document; switching between frames also empties
    // the Edit Cell Content pane. The pane is refreshed only when it shows another document. While the
    // host's activation-skip count is above 0 (a document is being opened), an activation that
    // deactivates another frame only lowers the count; one that deactivates none clears it.
    void OnMDIActivate(bool activate, bool anotherDeactivated);
    // Calls OnMDIActivate as the document area activates sub-windows: this frame must be the widget of
    // one of them. A window that was closed counts as no deactivated window.
    void FollowActivation(QMdiArea* area);

    // The grid settings changed: every pane, and every pane split off later, draws with them.
    void ApplyGridSettings(const AppSettings& settings);

private:
    GridDataSource* document_;
    GridViewHost* host_;
    AppSettings settings_;
    DocumentRef* documentRef_ = nullptr;
    QPointer<QMdiSubWindow> lastActive_;
    CSplitOverride* splitter_;
};
