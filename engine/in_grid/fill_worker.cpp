// Fill and clear on the document's worker.
#include "engine/in_grid/fill_worker.h"
#include "engine/document/thrown_failure.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/document/operation_results.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/op_records.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/settings/mem_status.h"

namespace {

// Cells stored per hold of the overlay's lock: small enough that painting never waits long, large
// enough that the lock costs nothing next to the stores.
constexpr int64_t kCellsPerBatch = 4096;

}  // namespace

Outcome FillRun(const CFillInfo& request, EditOverlay& overlay, OperationContext& context)
{
    auto report = std::make_unique<FillReport>();
    report->name = request.operationName;
    report->document = request.document;
    report->rect = request.area.Normalized();
    report->completesCut = request.completesCut;
    const CGridSelection area = report->rect;
    const int64_t total = area.IsEmpty() ? 0 : area.RowCount();
    const int64_t width = area.IsEmpty() ? 0 : area.ColumnCount();
    const bool showProgress = total > 1000;
    if (!showProgress) {
        context.SetQuiet();
    }
    // A row wider than a batch is stored in pieces of kCellsPerBatch columns; narrower rows go several
    // at a time.
    const int64_t rowsPerBatch = std::max<int64_t>(1, kCellsPerBatch / std::max<int64_t>(width, 1));
    const int64_t columnsPerPiece = std::min<int64_t>(std::max<int64_t>(width, 1), kCellsPerBatch);
    MemoryWatchCadence watch;
    int64_t done = 0;
    Thrown thrown = Thrown::kNothing;
    const Outcome filled = RunCatching(
        [&] {
            while (done < total) {
                if (watch.Due()) {
                    watch.Ran();
                    context.CheckMemoryLimit();
                }
                if (context.StopRequested()) {
                    break;
                }
                const int64_t rows = std::min({rowsPerBatch, total - done, watch.RowsLeft()});
                const auto top = static_cast<int32_t>(area.top + done);
                const auto bottom = static_cast<int32_t>(top + rows - 1);
                for (int64_t left = area.left; left <= area.right; left += columnsPerPiece) {
                    const auto right = static_cast<int32_t>(std::min<int64_t>(area.right, left + columnsPerPiece - 1));
                    overlay.FillCells(static_cast<int32_t>(left), top, right, bottom, request.fillText);
                }
                done += rows;
                watch.Count(rows, rows * width);
                report->rowsProcessed = done;
                if (showProgress) {
                    context.ReportProgress(done, total);
                }
            }
            return Outcome::Completed();
        },
        {}, &thrown);
    if (thrown != Thrown::kNothing) {
        // The overlay could not grow: the rows done so far keep their text.
        report->rowsProcessed = done;
        return Outcome::Failed(filled.text, std::move(report));
    }
    report->rowsProcessed = done;
    if (done == total) {
        return Outcome::Completed(std::move(report));
    }
    report->outOfMemory = context.OutOfMemory();
    report->stopRow = area.top + done;
    std::string text = report->outOfMemory ? kMemoryLimitReachedMessage : "";
    return Outcome::Cancelled(std::move(text), std::move(report));
}

bool StartFillWorker(CVantrelDoc& doc, const CGridSelection& selection, std::string text, std::string operationName,
                     CVantrelDoc* cutSource)
{
    ShellServices* shell = doc.Shell();
    // The launch would stop a run of the document's own, and the cells would change under one reading them.
    if (shell == nullptr || shell->MainWindow() == 0 || selection.IsEmpty() || doc.RefuseWhileBusy()) {
        return false;
    }
    CFillInfo request;
    request.document = doc.DocumentId();
    request.area = selection.Normalized();
    request.fillText = std::move(text);
    request.operationName = std::move(operationName);
    request.completesCut = cutSource != nullptr;
    request.totalRows = static_cast<int32_t>(std::min<int64_t>(request.area.RowCount(), INT32_MAX));
    shell->CutCopyRecord().inUse = true;
    EditOverlay& overlay = doc.overlay;
    // Taken after the document's own check: the cut cell may be one of its cells.
    std::shared_ptr<const void> cutSourceHold = cutSource != nullptr ? cutSource->HoldBusyUntilTaken() : nullptr;
    const bool started = doc.LaunchOperation(OP_FILL, shell->MainWindow(),
                                             [request = std::move(request), &overlay,
                                              hold = std::move(cutSourceHold)](OperationContext& context) mutable {
                                                 Outcome outcome = FillRun(request, overlay, context);
                                                 if (auto* report = dynamic_cast<FillReport*>(outcome.report.get())) {
                                                     report->cutSourceHold = std::move(hold);
                                                 }
                                                 return outcome;
                                             });
    if (!started) {
        shell->CutCopyRecord().inUse = false;
    }
    return started;
}

bool OnClearContents(CVantrelDoc& doc)
{
    return StartFillWorker(doc, doc.viewState.selection, std::string(), "Delete");
}
