// The operation slot of a document: the launch and worker protocols, and the thread entry functions.
#include "engine/vantrel_doc.h"

#include "engine/app_settings.h"
#include "engine/mem_status.h"

bool CVantrelDoc::StopOperation()
{
    if (!StopWorkerThread(worker)) {
        return false;
    }
    // A worker stopped before its start never set a code; one stopped while running cleared its own.
    operationCode = OP_NONE;
    return true;
}

bool CVantrelDoc::LaunchOperation(int (*entry)(CVantrelDoc*), std::unique_ptr<OperationInfo> record,
                                  platform::WindowHandle completionWindow)
{
    StopOperation();
    // The worker reads through workerFile and workerReadBuffer, which the scan uses too: a scan still
    // running (its commands should have prevented this) stops after its block, one that ended is joined.
    StopScanThread();
    workerSettings_ = std::make_unique<AppSettings>(Settings());
    worker.completionWindow = completionWindow;
    operationInfo = std::move(record);
    if (!worker.Start([this, entry] {
            entry(this);
            worker.MarkEnded();
        })) {
        operationInfo.reset();
        return false;
    }
    return true;
}

const AppSettings& CVantrelDoc::WorkerSettings() const
{
    return workerSettings_ ? *workerSettings_ : Settings();
}

bool CVantrelDoc::CheckMemoryLimit(bool& outOfMemory)
{
    std::atomic<bool> flag{outOfMemory};
    const bool cancelled = ::CheckMemoryLimit(WorkerSettings(), memoryMonitor, flag, [this] { worker.RequestCancel(); });
    outOfMemory = flag;
    return cancelled;
}

void PostOperationProgress(CVantrelDoc& doc, uint32_t progressMessage, int32_t percent)
{
    doc.storedPercent = percent;
    platform::PostMessage(doc.worker.progressWindow, progressMessage, percent,
                          std::make_unique<DocumentIdPayload>(doc.DocumentId()));
}

bool PostProgressIfChanged(CVantrelDoc& doc, uint32_t progressMessage, int64_t done, int64_t total,
                           int32_t& lastPercent)
{
    int64_t percent = total > 0 ? done * 100 / total : 0;
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    if (percent == lastPercent) {
        return false;
    }
    lastPercent = static_cast<int32_t>(percent);
    PostOperationProgress(doc, progressMessage, lastPercent);
    return true;
}

void RunWorkerProtocol(CVantrelDoc& doc, OperationCode code, uint32_t progressMessage, uint32_t completionMessage,
                       const std::function<WorkerOutcome(CVantrelDoc&, std::unique_ptr<OperationInfo>&)>& body)
{
    WorkerThreadControl& control = doc.worker;
    std::unique_ptr<OperationInfo> record = std::move(doc.operationInfo);
    if (!record) {
        return;  // nothing to do; doneEvent stays signalled from the launch
    }
    control.startEvent.Wait();
    if (control.CancelRequested()) {
        // A stop came before the start: nothing was done and no code was set.
        record.reset();
        control.stoppedEvent.Set();
        return;
    }
    control.doneEvent.Reset();
    doc.memoryMonitor.excessCount = 0;
    doc.operationCode = code;
    const platform::WindowHandle completionWindow = control.completionWindow;

    WorkerOutcome outcome = body(doc, record);

    PostOperationProgress(doc, progressMessage, 100);
    // The slot is made idle before the completion is posted, so that the handler sees an idle slot.
    record.reset();
    doc.operationCode = OP_NONE;
    if (outcome.success) {
        control.doneEvent.Set();
    } else {
        control.stoppedEvent.Set();
    }
    platform::PostMessage(completionWindow, completionMessage, outcome.success ? 1 : 0,
                          std::move(outcome.completion));
}

namespace {

int RunEntry(CVantrelDoc* doc, void (*body)(CVantrelDoc&))
{
    if (doc != nullptr) {
        body(*doc);
    }
    return 0;
}

}  // namespace

int ScanThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, ScanWorker);
}

int FindReplaceThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, FindReplaceWorker);
}

int SaveThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, SaveWorker);
}

int ExtractConvertThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, ExtractConvertWorker);
}

int SplitEquallyThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, SplitEquallyWorker);
}

int JoinFilesThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, JoinFilesWorker);
}

int JoinMatchingRowsThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, JoinMatchingRowsWorker);
}

int SortThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, SortWorker);
}

int ShuffleThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, ShuffleWorker);
}

int DeduplicateThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, DeduplicateWorker);
}

int CopyToClipboardThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, CopyToClipboardWorker);
}

int CopyToFileThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, CopyToFileWorker);
}

int PasteThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, PasteWorker);
}

int FillThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, FillWorker);
}

int SplitOrJoinColumnThreadProc(CVantrelDoc* doc)
{
    return RunEntry(doc, SplitOrJoinColumnWorker);
}
