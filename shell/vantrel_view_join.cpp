// Join Files in its output's view: the start of the parked join and its completion.
#include "shell/vantrel_view_join.h"

#include <utility>

#include "engine/document/operation_launcher.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "operations/join_files/join_files_launch.h"
#include "platform/message_box.h"
#include "shell/document_grid_source.h"
#include "shell/vantrel_view.h"

ViewJoin::ViewJoin(CVantrelView& view) : view_(view)
{
}

CVantrelDoc* ViewJoin::Doc() const
{
    return view_.EngineDocument();
}

DocumentGridSource* ViewJoin::Source() const
{
    return dynamic_cast<DocumentGridSource*>(view_.Document());
}

bool ViewJoin::Pending() const
{
    const CVantrelDoc* doc = Doc();
    return doc != nullptr && doc->operationCode.load() == OP_JOIN_PENDING;
}

void ViewJoin::OnStartJoinFiles()
{
    CVantrelDoc* doc = Doc();
    DocumentGridSource* source = Source();
    ShellServices* shell = doc != nullptr ? doc->Shell() : nullptr;
    if (shell == nullptr || source == nullptr) {
        return;
    }
    // Only a document still waiting for its join takes one: a second start message, arriving while the
    // join runs, must neither stop it nor start another.
    std::shared_ptr<JoinFilesInfo> request = shell->TakePendingJoin(doc->GetPathName());
    if (!request) {
        return;
    }
    view_.setCursor(Qt::BusyCursor);
    source->SetStartedJoin(request);
    // The end goes to the main window, which hands it to this view, or to another view of the output
    // when this one closed meanwhile.
    awaiting_ = LaunchJoinFiles(*doc, request, shell->MainWindow());
    if (!awaiting_) {
        source->TakeStartedJoin();
        view_.unsetCursor();
        int32_t expected = OP_JOIN_PENDING;
        doc->operationCode.compare_exchange_strong(expected, OP_NONE);
        platform::MessageBox(std::string(kJoinFailedPrefix) + "The join could not be started.",
                             platform::MB_OK | platform::MB_ICONWARNING);
    }
}

void ViewJoin::OnJoinFilesDone(int64_t succeeded, std::unique_ptr<platform::MessagePayload> payload)
{
    view_.unsetCursor();
    awaiting_ = false;
    CVantrelDoc* doc = Doc();
    DocumentGridSource* source = Source();
    auto* completion = dynamic_cast<OperationCompletion*>(payload.get());
    JoinFilesReport* report = completion != nullptr ? completion->Report<JoinFilesReport>() : nullptr;
    // A run without a report (cancelled before the worker began it) still ends the join started on the
    // document: its output says the join failed, as after a cancel during the run.
    std::shared_ptr<JoinFilesInfo> started = source != nullptr ? source->TakeStartedJoin() : nullptr;
    std::shared_ptr<JoinFilesInfo> requestHeld = report != nullptr && report->request ? report->request : started;
    bool allRowsJoined = true;
    if (doc != nullptr && requestHeld) {
        JoinFilesInfo& request = *requestHeld;
        const OutcomeKind kind = completion != nullptr ? completion->outcome.kind : OutcomeKind::Failed;
        if (report == nullptr || !report->request) {
            SettleUnreportedJoin(request, kind);
        }
        const bool joined = succeeded != 0 && kind == OutcomeKind::Completed && report != nullptr;
        std::string problem;
        const bool adopted = FinishJoinFiles(*doc, request, joined, &problem);
        view_.SnapshotDocumentState();
        if (joined && adopted) {
            allRowsJoined = !JoinLeftRowsOut(request);
        } else {
            std::string reason = !request.message.empty() ? request.message
                                 : completion != nullptr  ? completion->outcome.text
                                                          : std::string();
            if (reason.empty()) {
                reason = kind == OutcomeKind::Cancelled ? kJoinCanceledText : problem;
            }
            platform::MessageBox(kJoinFailedPrefix + reason, platform::MB_OK | platform::MB_ICONWARNING);
        }
        if (ShellServices* shell = doc->Shell()) {
            shell->RefreshPropertiesPane(*doc);
        }
    }
    view_.UpdateScrollBars(1, 1, false);
    view_.update();
    if (!allRowsJoined) {
        platform::MessageBox(kNotAllRowsJoined, platform::MB_OK | platform::MB_ICONWARNING);
    }
}
