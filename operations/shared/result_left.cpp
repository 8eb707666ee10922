/*
 * Notes whether a result path exists before a run, and the identity of the file there. After a run
 * that did not complete, it clears the report's result path when the file there is unchanged, so
 * an old file, or none, is not offered as the result.
 */
#include "operations/shared/result_left.h"

#include "engine/document/operation_results.h"

ResultLeft::ResultLeft(const std::string& path) : path_(path)
{
    platform::FileStat status;
    existed_ = !path.empty() && platform::StatPath(path, status) && status.exists;
    if (existed_) {
        before_ = platform::FileIdentity::Of(status);
    }
}

void ResultLeft::Apply(Outcome& outcome) const
{
    if (outcome.kind == OutcomeKind::Completed) {
        return;
    }
    auto* report = dynamic_cast<FileOperationReport*>(outcome.report.get());
    if (report == nullptr || report->resultPath.empty()) {
        return;
    }
    platform::FileStat status;
    const bool exists = platform::StatPath(path_, status) && status.exists;
    // Unchanged means the file existed and still matches its noted identity, or it did not exist
    // and still does not; a new or replaced file keeps the path named.
    const bool unchanged = existed_ ? exists && before_.Matches(status) : !exists;
    if (report->resultPath == path_ && unchanged) {
        report->resultPath.clear();
    }
}
