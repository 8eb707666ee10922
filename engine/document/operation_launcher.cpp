// The operation context, outcomes and the table of operation messages.
#include "engine/document/operation_launcher.h"

#include "engine/settings/app_settings.h"
#include "engine/settings/mem_status.h"
#include "platform/ids.h"

Outcome Outcome::Completed(std::unique_ptr<OperationReport> report)
{
    // Completed carries no text; Cancelled and Failed move in the text the user is told.
    return Outcome{OutcomeKind::Completed, {}, std::move(report)};
}

Outcome Outcome::Cancelled(std::string text, std::unique_ptr<OperationReport> report)
{
    return Outcome{OutcomeKind::Cancelled, std::move(text), std::move(report)};
}

Outcome Outcome::Failed(std::string text, std::unique_ptr<OperationReport> report)
{
    return Outcome{OutcomeKind::Failed, std::move(text), std::move(report)};
}

int32_t ProgressPercent(int64_t done, int64_t total)
{
    // Zero for a non-positive total or done, and 100 for done at or past total. Otherwise the
    // floor: 1 of 3 gives 33, 299 of 300 gives 99.
    if (total <= 0 || done <= 0) {
        return 0;
    }
    if (done >= total) {
        return 100;
    }
    // done < total here; the product is taken in 128 bits, so the floor is exact up to the 64-bit limit
    // (a percent of 100 only when everything is done).
    __extension__ using Wide = __int128;
    // __int128 is a GCC and Clang extension; the __extension__ on its alias keeps pedantic builds
    // from warning.
    return static_cast<int32_t>(static_cast<Wide>(done) * 100 / total);
}

OperationContext::OperationContext(std::stop_token stop, const AppSettings& settings, CMemStatusMonitor& monitor,
                                   std::function<void()> requestStop, ProgressSink progress,
                                   std::function<bool(uint64_t&)> privateBytes)
    : stop_(std::move(stop)), settings_(settings), monitor_(monitor), requestStop_(std::move(requestStop)),
      progress_(std::move(progress)), privateBytes_(std::move(privateBytes))
{
}

bool OperationContext::ReportProgress(int64_t done, int64_t total)
{
    // A percent equal to the last one posted, or below the floor HoldProgress set, is dropped.
    // lastPercent_ starts at -1, so the first 0 posts. After HoldProgress at 40, both 35 and 40
    // are dropped and 41 posts. A percent counts as posted even with no sink.
    const int32_t percent = ProgressPercent(done, total);
    if (percent == lastPercent_ || percent < floor_) {
        return false;
    }
    lastPercent_ = percent;
    if (progress_) {
        progress_(percent);
    }
    return true;
}

bool OperationContext::CheckMemoryLimit()
{
    // The leading :: reaches the free CheckMemoryLimit, which this member's name hides. The stop
    // callback does nothing when no requestStop was given; outOfMemory_ is passed in by reference.
    return ::CheckMemoryLimit(
        settings_, monitor_, outOfMemory_,
        [this] {
            if (requestStop_) {
                requestStop_();
            }
        },
        privateBytes_);
}

uint64_t OperationContext::MemoryLeft() const
{
    return MemoryLeftUnderLimit(settings_, privateBytes_);
}

OperationMessages MessagesOf(OperationCode code)
{
    using namespace ids;
    // Join files and join rows share one progress message but end with different completions; Copy
    // and Copy to file likewise share WM_COPY_PROGRESS.
    switch (code) {
    case OP_FIND_REPLACE:
        return {WM_FIND_PROGRESS, WM_FIND_DONE, "Find"};
    case OP_SAVE:
        return {WM_SAVE_PROGRESS, WM_SAVE_DONE, "Save"};
    case OP_EXTRACT:
        return {WM_EXTRACT_PROGRESS, WM_EXTRACT_DONE, "Extract"};
    case OP_SPLIT_EQUALLY:
        return {WM_SPLIT_PROGRESS, WM_SPLIT_DONE, "Split"};
    case OP_SORT:
        return {WM_SORT_PROGRESS, WM_SORT_DONE, "Sort"};
    case OP_SHUFFLE:
        return {WM_SHUFFLE_PROGRESS, WM_SHUFFLE_DONE, "Randomize rows"};
    case OP_JOIN_FILES:
        return {WM_JOIN_PROGRESS, WM_JOIN_FILES_DONE, "Join files"};
    case OP_JOIN_ROWS:
        return {WM_JOIN_PROGRESS, WM_JOIN_ROWS_DONE, "Join matching rows of two files"};
    case OP_DEDUPLICATE:
        return {WM_DEDUP_PROGRESS, WM_DEDUP_DONE, "Deduplicate"};
    case OP_COPY_SOURCE:
        return {WM_COPY_PROGRESS, WM_CLIPBOARD_DONE, "Copy"};
    case OP_COPY_TO_FILE:
        return {WM_COPY_PROGRESS, WM_COPY_TO_FILE_DONE, "Copy to file"};
    case OP_PASTE:
        return {WM_EDIT_PROGRESS, WM_PASTE_DONE, "Paste"};
    case OP_FILL:
        return {WM_FILL_PROGRESS, WM_FILL_DONE, "Fill"};
    case OP_SPLIT_JOIN_COLUMN:
        return {WM_COLUMN_OP_PROGRESS, WM_COLUMN_OP_DONE, "Split column"};
    case OP_NONE:
    case OP_JOIN_PENDING:
        break;
    }
    return {};
}

namespace {

std::unique_ptr<OperationReport> EmptyReportOf(OperationCode code)
{
    // Each code gets the report type its completion handler reads with Report<T>(), so the empty
    // report is found there. The Copy and column-operation reports get no name; every code not
    // listed gets a FileOperationReport named by MessagesOf.
    const char* name = MessagesOf(code).name;
    switch (code) {
    case OP_SPLIT_EQUALLY: {
        auto report = std::make_unique<SplitReport>();
        report->sourceName = name;
        return report;
    }
    case OP_COPY_SOURCE:
        return std::make_unique<ClipboardFailureReport>();
    case OP_PASTE: {
        auto report = std::make_unique<PasteReport>();
        report->name = name;
        return report;
    }
    case OP_FILL: {
        auto report = std::make_unique<FillReport>();
        report->name = name;
        return report;
    }
    case OP_SPLIT_JOIN_COLUMN:
        return std::make_unique<ColumnOpReport>();
    default: {
        auto report = std::make_unique<FileOperationReport>();
        report->operationName = name;
        return report;
    }
    }
}

}  // namespace

Outcome NotAvailable(OperationCode code)
{
    return Outcome::Failed(kOperationNotAvailable, EmptyReportOf(code));
}
