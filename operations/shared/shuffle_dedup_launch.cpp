#include "operations/shared/shuffle_dedup_launch.h"

#include "engine/document/operation_results.h"
#include "engine/document/vantrel_doc.h"
#include "operations/deduplicate/deduplicate_rows.h"
#include "operations/shuffle/shuffle_rows.h"

namespace {

constexpr const char* kShuffleName = "Randomize rows";
constexpr const char* kDeduplicateName = "Deduplicate";

Outcome OutcomeOf(const RunResult& result, std::unique_ptr<FileOperationReport> report)
{
    switch (result.status) {
    case RunStatus::kCompleted:
        return Outcome::Completed(std::move(report));
    case RunStatus::kCancelled:
        return Outcome::Cancelled(result.outOfMemory ? std::string(kMemoryLimitMessage) : result.message,
                                  std::move(report));
    case RunStatus::kFailed:
        break;
    }
    return Outcome::Failed(result.outOfMemory ? std::string(kMemoryLimitMessage) : result.message, std::move(report));
}

}  // namespace

RunControl ControlOf(OperationContext& context)
{
    RunControl control;
    control.stopToken = context.StopToken();
    control.progress = [&context](int64_t done, int64_t total) { context.ReportProgress(done, total); };
    control.memoryExceeded = [&context] { return context.CheckMemoryLimit() || context.OutOfMemory(); };
    return control;
}

Outcome ShuffleOutcome(const RandomRowsInfo& info, const RunResult& result)
{
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = kShuffleName;
    report->resultPath = info.resultPath;
    return OutcomeOf(result, std::move(report));
}

Outcome DeduplicateOutcome(const CFileExtractInfo& request, const RunResult& result)
{
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = kDeduplicateName;
    report->resultPath = request.resultPath;
    if (result.status == RunStatus::kCompleted) {
        report->message = result.message;
        report->secondResultPath = request.duplicatesPath;
    }
    return OutcomeOf(result, std::move(report));
}

bool LaunchShuffleOrRandomRows(CVantrelDoc& doc, std::unique_ptr<RandomRowsInfo> info,
                               platform::WindowHandle completionWindow)
{
    if (!info) {
        return false;
    }
    return doc.LaunchOperation(OP_SHUFFLE, completionWindow, [&doc, info = std::move(info)](OperationContext& context) {
        const RunResult result = RunShuffleOrRandomRows(*info, doc, context.Settings(), ControlOf(context));
        return ShuffleOutcome(*info, result);
    });
}

bool LaunchDeduplicate(CVantrelDoc& doc, std::unique_ptr<CFileExtractInfo> request,
                       platform::WindowHandle completionWindow, std::vector<std::string> openPaths)
{
    if (!request) {
        return false;
    }
    return doc.LaunchOperation(OP_DEDUPLICATE, completionWindow,
                               [&doc, request = std::move(request),
                                openPaths = std::move(openPaths)](OperationContext& context) {
                                   const RunResult result = RunDeduplicate(*request, doc, context.Settings(),
                                                                           ControlOf(context), openPaths);
                                   return DeduplicateOutcome(*request, result);
                               });
}
