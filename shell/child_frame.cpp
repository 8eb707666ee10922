// The child frame of one document: creates its splitter and first view and follows the activation.
#include "shell/child_frame.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "shell/child_frame_split.h"
#include "shell/grid_view_host.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"

// Each pane, the first and any split off later, is built by the factory passed to the splitter;
// the factory reads documentRef_ and settings_ when the pane is made, so later panes get the
// values set by SetDocumentRef and ApplyGridSettings since then.
CChildFrame::CChildFrame(GridDataSource* document, const AppSettings& settings, GridViewHost* host, QWidget* parent)
    : QWidget(parent), document_(document), host_(host), settings_(settings)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new CSplitOverride(
        [this](QWidget* paneParent) {
            auto* view = new CVantrelView(document_, settings_, host_, paneParent);
            view->SetDocumentRef(documentRef_);
            return view;
        },
        this);
    layout->addWidget(splitter_);
    // The first pane comes from the factory while documentRef_ is still null; SetDocumentRef later
    // hands it the reference.
    splitter_->CreateFirstPane();
    // The command keeps the address of documentRef_, not its value, so its update handler sees the
    // reference set later; the frame must outlive the command map's use.
    RegisterSplitWindowCommand(Commands(), *splitter_, documentRef_);
}

CChildFrame::~CChildFrame() = default;

CVantrelView* CChildFrame::FirstView() const
{
    return splitter_->Pane(0, 0);
}

ViewRef* CChildFrame::GetActiveView()
{
    return splitter_->ActivePane();
}

void CChildFrame::SetDocumentRef(DocumentRef* document)
{
    documentRef_ = document;
    for (int r = 0; r < splitter_->RowCount(); ++r) {
        for (int c = 0; c < splitter_->ColumnCount(); ++c) {
            // A grid position may hold no view; such positions are skipped.
            if (CVantrelView* view = splitter_->Pane(r, c)) {
                view->SetDocumentRef(document);
            }
        }
    }
}

void CChildFrame::ApplyGridSettings(const AppSettings& settings)
{
    settings_ = settings;
    for (int r = 0; r < splitter_->RowCount(); ++r) {
        for (int c = 0; c < splitter_->ColumnCount(); ++c) {
            if (CVantrelView* view = splitter_->Pane(r, c)) {
                view->ApplyGridSettings(settings_);
            }
        }
    }
}

void CChildFrame::FollowActivation(QMdiArea* area)
{
    // Seeded with the window active now, so the first signal compares against it; the QPointer
    // turns null when that sub-window is destroyed, which is how a closed window counts as no
    // deactivated one.
    lastActive_ = area->activeSubWindow();
    connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        QMdiSubWindow* mine = nullptr;
        // Looks for the nearest QMdiSubWindow among the ancestors at each signal; with none the
        // signal is ignored, though lastActive_ is still updated.
        for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* candidate = qobject_cast<QMdiSubWindow*>(w)) {
                mine = candidate;
                break;
            }
        }
        const QMdiSubWindow* previous = lastActive_.data();
        lastActive_ = sub;
        // Activating the window already active does nothing.
        if (mine == nullptr || previous == sub) {
            return;
        }
        if (sub == mine) {
            // Switching from another frame's window gives (true, true); the first window, or the
            // one left after a close, gives (true, false).
            OnMDIActivate(true, previous != nullptr);
        } else if (previous == mine) {
            OnMDIActivate(false, false);
        }
    });
}

void CChildFrame::OnMDIActivate(bool activate, bool anotherDeactivated)
{
    // Deactivation and a frame without a host or document change nothing.
    if (!activate || host_ == nullptr || document_ == nullptr) {
        return;
    }
    if (!anotherDeactivated) {
        // The first window, or the one left after the active one closed: nothing to skip any more.
        host_->ResetActivationSkip();
        if (host_->PropertiesDocument() != document_) {
            host_->ShowDocumentProperties(document_);
        }
        return;
    }
    // The activations that come with opening a document leave the panes alone.
    if (host_->ConsumeActivationSkip()) {
        return;
    }
    if (host_->PropertiesDocument() != document_) {
        host_->ShowDocumentProperties(document_);
    }
    // The pane is emptied first; the loop below makes each view give it its current cell again on
    // its next paint.
    host_->SetCellEditText(QString());
    // The next paint of this frame's views gives the pane their current cell again.
    for (int r = 0; r < splitter_->RowCount(); ++r) {
        for (int c = 0; c < splitter_->ColumnCount(); ++c) {
            if (CVantrelView* view = splitter_->Pane(r, c)) {
                view->ResetCellEditPane();
            }
        }
    }
}
