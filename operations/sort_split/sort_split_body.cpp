#include "operations/sort_split/sort_split_body.h"

#include <utility>

#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "engine/side_cars/result_context.h"
#include "operations/shared/file_op_records.h"
#include "operations/sort_split/sort_split.h"
#include "platform/path.h"

namespace {

class ContextControl : public SortRunControl {
public:
    explicit ContextControl(OperationContext& context) : context_(context) {}
    bool StopRequested() const override { return context_.StopRequested(); }
    void ReportProgress(int64_t done, int64_t total) override { context_.ReportProgress(done, total); }
    bool CheckMemoryLimit() override { return context_.CheckMemoryLimit(); }
    bool OutOfMemory() const override { return context_.OutOfMemory(); }

private:
    OperationContext& context_;
};

Outcome RunSortBody(std::unique_ptr<CFileSortInfo>& held, CVantrelDoc& doc, RowSource& rows,
                    const std::vector<std::string>& openPaths, OperationContext& context)
{
    CFileSortInfo& request = *held;
    SortSource source;
    source.rows = &rows;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        source.rowCount = index->rowCount;
        source.firstRowOffset = index->segments.empty() ? 0 : index->segments.front().offset;
    }
    // Counted or assumed alike (the result's side-car keeps which of the two it is).
    const ColumnConsistency consistency = doc.fileIndex.ColumnConsistency();
    source.uniformRows = consistency == ColumnConsistency::kYes || consistency == ColumnConsistency::kAssumed;
    source.path = request.sourcePath;
    if (request.sourcePath == doc.GetPathName()) {
        source.read.Add(doc);
    }
    source.replacement = doc.mainFile.Replacement();
    source.protectedPaths = openPaths;
    source.protectedPaths.push_back(request.sourcePath);
    ContextControl control(context);
    SortRunResult result = request.splitOnValues ? SplitOnValuesRun(request, source, control)
                                                 : SortRun(request, source, control);
    if (request.splitOnValues) {
        auto report = std::make_unique<SplitReport>();
        report->sourceName = platform::FileNamePart(request.sourcePath);
        report->resultFolderPath = request.resultPath;
        report->partPaths = std::move(result.files);
        if (result.partsToConfirm > 0) {
            // Asked on the UI thread; a yes runs the split again with this request, every part allowed.
            request.partsConfirmed = result.partsToConfirm;
            report->partsToConfirm = result.partsToConfirm;
            report->document = doc.DocumentId();
            auto again = std::make_shared<std::unique_ptr<CFileSortInfo>>(std::move(held));
            report->writeAllParts = [again, openPaths](CVantrelDoc& target, uint64_t completionWindow) {
                if (!*again) {
                    return false;
                }
                return target.LaunchOperation(OP_SORT, completionWindow,
                                              MakeSortBody(std::move(*again), target, openPaths));
            };
            return Outcome::Cancelled({}, std::move(report));
        }
        switch (result.end) {
        case SortRunEnd::kCompleted:
            return Outcome::Completed(std::move(report));
        case SortRunEnd::kCancelled:
            return Outcome::Cancelled(result.text, std::move(report));
        case SortRunEnd::kFailed:
            return Outcome::Failed(result.text, std::move(report));
        }
    }
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = "Sort";
    report->resultPath = request.resultPath;
    if (result.end == SortRunEnd::kCancelled) {
        return Outcome::Cancelled(result.text, std::move(report));
    }
    if (result.end == SortRunEnd::kFailed) {
        return Outcome::Failed(result.text, std::move(report));
    }
    SortResultContext side;
    side.file.path = request.resultPath;
    side.file.index = std::move(request.resultIndex);
    side.file.rowsWritten = result.writtenRows;
    side.file.columnCount = request.sourceColumns;
    side.file.lineEnding = request.lineEnding;
    side.rule = request.rule;
    side.ruleAssigned = request.ruleAssigned;
    side.freezeFirstRow = request.header;
    std::string failure;
    // Settings that keep no side-cars are no failure; a side-car that cannot be written is.
    if (!WriteResultContextSort(doc, context.Settings(), side, &failure) && !failure.empty()) {
        return Outcome::Failed(failure, std::move(report));
    }
    return Outcome::Completed(std::move(report));
}

}  // namespace

OperationBody MakeSortBody(std::unique_ptr<CFileSortInfo> request, CVantrelDoc& doc, std::vector<std::string> openPaths)
{
    return [request = std::move(request), &doc, rows = std::make_unique<RowSource>(doc),
            openPaths = std::move(openPaths)](OperationContext& context) mutable {
        return RunSortBody(request, doc, *rows, openPaths, context);
    };
}
