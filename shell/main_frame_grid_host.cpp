// The main frame's answers to the grid views and child frames.
#include "shell/main_frame_grid_host.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "engine/document/worker_control.h"
#include "engine/settings/app_settings.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "shell/cell_edit_pane.h"
#include "shell/child_frame.h"
#include "shell/main_frame.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"

MainFrameGridHost::MainFrameGridHost(CMainFrame& frame, const AppSettings& settings)
    : frame_(frame), settings_(settings)
{
    if (CellEditBox* box = frame_.CellEditor()) {
        // Enter and Tab in the pane go to the active view of the active child frame.
        box->onCommit = [this](const QString& text, int key) {
            if (CVantrelView* view = ActiveGridView()) {
                view->CommitCellEdit(text, key);
                // The edit may be the document's first: Save is enabled now, not by the next idle update,
                // which a window still busy showing the next cell runs only after the keys pressed meanwhile.
                frame_.UpdateCommandUI();
            }
        };
        // The pane is read-only while the active view's document is busy, and says why in the status bar, as
        // it does for what the typing limit refuses.
        box->editRefusal = [this] {
            const CVantrelView* view = ActiveGridView();
            return view != nullptr ? view->CellEditRefusal() : QString();
        };
        box->onRefused = [this](const QString& reason) { frame_.SetStatusText(reason); };
    }
}

CVantrelView* MainFrameGridHost::ActiveGridView() const
{
    if (frame_.OpenGridViewCount == 0) {
        return nullptr;
    }
    QMdiArea* area = frame_.MdiArea();
    // While a sub-window is being destroyed the area still names it current, but its own part is gone
    // already: asked as a plain object it no longer answers to the sub-window type.
    QObject* current = area != nullptr ? area->currentSubWindow() : nullptr;
    auto* sub = qobject_cast<QMdiSubWindow*>(current);
    auto* child = sub != nullptr ? qobject_cast<CChildFrame*>(sub->widget()) : nullptr;
    return child != nullptr ? child->Splitter()->ActivePane() : nullptr;
}

bool MainFrameGridHost::IsActiveView(const CVantrelView* view) const
{
    return view != nullptr && ActiveGridView() == view;
}

bool MainFrameGridHost::IsActiveDocument(const GridDataSource* document) const
{
    const CVantrelView* active = ActiveGridView();
    return document != nullptr && active != nullptr && active->Document() == document;
}

void MainFrameGridHost::SetCellEditText(const QString& text)
{
    cellEditText_ = text;
    if (CellEditBox* box = frame_.CellEditor()) {
        box->SetCellEditText(text);
    }
    if (onCellEditText) {
        onCellEditText(text);
    }
}

void MainFrameGridHost::ShowCellEditStart(const QString& start)
{
    cellEditText_ = start;
    if (CellEditBox* box = frame_.CellEditor()) {
        box->ShowCellStart(start);
    }
    if (onCellEditText) {
        onCellEditText(start);
    }
}

void MainFrameGridHost::ShowCellEditUnread(const QString& edited)
{
    cellEditText_ = edited;
    if (CellEditBox* box = frame_.CellEditor()) {
        box->ShowUnreadCell(edited);
    }
    if (onCellEditText) {
        onCellEditText(cellEditText_);
    }
}

void MainFrameGridHost::ShowStatusText(const QString& text)
{
    frame_.SetStatusText(text);
}

void MainFrameGridHost::InsertCellEditText(const QString& text, bool focus)
{
    CellEditBox* box = frame_.CellEditor();
    if (box == nullptr) {
        return;
    }
    if (!frame_.CellEditPane()->isVisible()) {
        frame_.CellEditPane()->show();
    }
    box->InsertCellEditText(text, focus);
}

void MainFrameGridHost::FocusCellEditPane()
{
    CellEditBox* box = frame_.CellEditor();
    if (box == nullptr) {
        return;
    }
    if (!frame_.CellEditPane()->isVisible()) {
        frame_.CellEditPane()->show();
    }
    box->setFocus(Qt::OtherFocusReason);
    box->ensureCursorVisible();
}

void MainFrameGridHost::SelectCellEditText(int start, int end)
{
    if (CellEditBox* box = frame_.CellEditor()) {
        box->SelectPaneText(start, end);
    }
}

void MainFrameGridHost::CollapseCellEditSelection()
{
    if (CellEditBox* box = frame_.CellEditor()) {
        box->CollapseSelection();
    }
}

void MainFrameGridHost::RefreshProgress(GridDataSource* document)
{
    if (document == nullptr || document->DocumentId() == 0) {
        return;
    }
    platform::PostMessage(frame_.Handle(), ids::WM_REFRESH_PROGRESS, -1,
                          std::make_unique<DocumentIdPayload>(document->DocumentId()));
}

void MainFrameGridHost::ViewCreated(CVantrelView* view)
{
    (void)view;
    ++frame_.OpenGridViewCount;
}

void MainFrameGridHost::ViewDestroyed(CVantrelView* view)
{
    (void)view;
    if (frame_.OpenGridViewCount > 0 && --frame_.OpenGridViewCount == 0) {
        // The last grid view went: nothing is left to show in the panes and the status bar.
        SetCellEditText(QString());
        ShowDocumentProperties(nullptr);
        frame_.ResetStatusText();
        frame_.RemoveProgressElements();
    }
}

void MainFrameGridHost::ShowDocumentProperties(GridDataSource* document)
{
    propertiesDocument_ = document;
    if (onShowProperties) {
        onShowProperties(document);
    }
}

void MainFrameGridHost::ResetActivationSkip()
{
    frame_.ActivationSkipCount = 0;
}

bool MainFrameGridHost::ConsumeActivationSkip()
{
    if (frame_.ActivationSkipCount <= 0) {
        return false;
    }
    --frame_.ActivationSkipCount;
    return true;
}

void MainFrameGridHost::ShowScanStatus(GridDataSource* document, const QString& status)
{
    scanStatus_ = status;
    if (onScanStatus) {
        onScanStatus(document, status);
    }
}

void MainFrameGridHost::RefreshCounts(GridDataSource* document, const GridDocSnapshot& snapshot)
{
    // While a document opens, its reports do not refresh the pane (it is filled once afterwards).
    if (onCounts && frame_.ActivationSkipCount <= 0) {
        onCounts(document, snapshot);
    }
}

void MainFrameGridHost::ShowSelectionStatus(GridDataSource* document)
{
    if (document == nullptr) {
        return;
    }
    const GridCellArea s = document->Selection().Normalized();
    frame_.ShowSelectionStatus(s.left, s.top, s.right, s.bottom);
}

void MainFrameGridHost::ShowMessage(const QString& text, bool warning)
{
    platform::MessageBox(text.toStdString(), platform::MB_OK | (warning ? platform::MB_ICONWARNING : 0u));
}

void MainFrameGridHost::ShowInformation(const QString& text)
{
    platform::MessageBox(text.toStdString(), platform::MB_OK | platform::MB_ICONINFORMATION);
}

bool MainFrameGridHost::AutoStartFileScan() const
{
    return settings_.AutoStartFileScan != 0;
}
