// The operation slot of a document: launching a body on the owned worker thread, the run around it, the
// stop, and the guard that keeps every change out while a run works on the document or reads it.
#include "engine/document/vantrel_doc.h"

#include <system_error>
#include <utility>

#include "engine/document/shell_services.h"
#include "engine/document/thrown_failure.h"
#include "engine/settings/app_settings.h"
#include "engine/settings/mem_status.h"

bool CVantrelDoc::StopOperation()
{
    // A stopped run made its slot idle itself before it ended.
    return StopWorkerThread(worker);
}

bool CVantrelDoc::LaunchOperation(OperationCode code, platform::WindowHandle completionWindow, OperationBody body)
{
    const OperationMessages messages = MessagesOf(code);
    if (messages.completion == 0 || !body) {
        return false;
    }
    StopOperation();
    // A run takes the index as it stands now, and a save replaces the file the scan reads: a scan still
    // running (its commands should have prevented this) stops after its block, one that ended is joined.
    StopScanThread();
    workerSettings_ = std::make_unique<AppSettings>(Settings());
    worker.completionWindow = completionWindow;
    // std::function needs a copyable callable: the move-only body travels in a shared holder that only
    // the worker thread uses.
    auto holder = std::make_shared<OperationBody>(std::move(body));
    // The document is busy from here, not from when the thread first runs: a command the UI thread takes
    // meanwhile (an edit) is refused as it is during the run, so the body sees the document it was
    // launched on.
    operationCode = code;
    if (!worker.Start([this, code, messages, holder] { RunOperation(code, messages, *holder); })) {
        operationCode = OP_NONE;
        return false;
    }
    return true;
}

void CVantrelDoc::RunOperation(OperationCode code, const OperationMessages& messages, OperationBody& body)
{
    const platform::WindowHandle completionWindow = worker.completionWindow;
    Outcome outcome;
    if (worker.CancelRequested()) {
        // Stopped before the body began: nothing was done.
        outcome.kind = OutcomeKind::Cancelled;
        operationCode = OP_NONE;
    } else {
        memoryMonitor.excessCount = 0;
        operationCode = code;
        bool quiet = false;
        // Nothing escapes the body: a throw ends the run as a failure with its words, and the slot is made
        // idle below whatever happened.
        outcome = RunCatching([&]() {
            OperationContext run(
                worker.StopToken(), *workerSettings_, memoryMonitor, [this] { worker.RequestCancel(); },
                [this, &messages](int32_t percent) { PostOperationProgress(messages.progress, percent); });
            Outcome ended = body(run);
            quiet = run.Quiet();
            return ended;
        });
        try {
            if (!quiet) {
                PostOperationProgress(messages.progress, 100);
            }
        } catch (...) {
            // A lost progress message changes nothing: the completion follows.
        }
        operationCode = OP_NONE;
    }
    // The body (its request and row source) is released on this thread before the slot is free.
    body.Reset();
    const int64_t succeeded = outcome.kind == OutcomeKind::Completed ? 1 : 0;
    std::unique_ptr<OperationCompletion> completion;
    try {
        completion = std::make_unique<OperationCompletion>();
        completion->operation = code;
        completion->document = DocumentId();
        completion->outcome = std::move(outcome);
    } catch (...) {
        completion.reset();  // the handler ignores an empty completion
    }
    // The slot is idle before the completion is posted, so that its handler may launch again at once.
    worker.MarkEnded();
    try {
        platform::PostMessage(completionWindow, messages.completion, succeeded, std::move(completion));
    } catch (...) {
        // Nothing more to tell anyone: the slot is already free.
    }
}

void CVantrelDoc::PostOperationProgress(uint32_t progressMessage, int32_t percent)
{
    fileIndex.SetStoredPercent(percent);
    platform::PostMessage(worker.progressWindow, progressMessage, percent,
                          std::make_unique<DocumentIdPayload>(DocumentId()));
}

const AppSettings& CVantrelDoc::WorkerSettings() const
{
    return workerSettings_ ? *workerSettings_ : Settings();
}

namespace {

// One hold of HoldBusyUntilTaken: counted while it lives.
class BusyHold {
public:
    explicit BusyHold(std::shared_ptr<std::atomic<int32_t>> count) : count_(std::move(count))
    {
        count_->fetch_add(1, std::memory_order_acq_rel);
    }
    ~BusyHold() { count_->fetch_sub(1, std::memory_order_acq_rel); }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

private:
    std::shared_ptr<std::atomic<int32_t>> count_;
};

}  // namespace

std::shared_ptr<const void> CVantrelDoc::HoldBusyUntilTaken()
{
    return std::make_shared<const BusyHold>(busyHolds_);
}

const char* CVantrelDoc::BusyReason() const
{
    if (operationCode.load() != OP_NONE || ResultPending()) {
        return kBusyWithOperationText;
    }
    if (sourceUses.load() > 0) {
        return kInUseAsSourceText;
    }
    return nullptr;
}

bool CVantrelDoc::RefuseWhileBusy()
{
    const char* reason = BusyReason();
    if (reason == nullptr) {
        return false;
    }
    if (shell_ != nullptr) {
        shell_->ShowStatusText(reason);
    }
    return true;
}
