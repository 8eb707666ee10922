#include "operations/sort_split/sort_split_body.h"

#include <utility>

#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "engine/side_cars/result_context.h"
#include "engine/writing/document_facts.h"
#include "operations/shared/file_op_records.h"
#include "operations/sort_split/sort_split.h"
#include "platform/path.h"

namespace {

// What the run reads of the document, taken on the UI thread at launch.
struct SortLaunch {
    DocumentFacts facts;
    DocumentReadView view;  // for the readers of the run pool's helpers
    std::vector<std::string> openPaths;
};

Outcome RunSortBody(std::unique_ptr<CFileSortInfo>& held, const SortLaunch& launch, RowSource& rows,
                    OperationContext& context)
{
    CFileSortInfo& info = *held;
    const DocumentFacts& facts = launch.facts;
    const std::vector<std::string>& openPaths = launch.openPaths;
    SortRequest request;
    request.info = &info;
    request.rowCount = facts.Rows();
    request.firstRowOffset = facts.index && !facts.index->segments.empty() ? facts.index->segments.front().offset : 0;
    // Counted or assumed alike (the result's side-car keeps which of the two it is).
    const ColumnConsistency consistency = facts.fileIndex != nullptr ? facts.fileIndex->ColumnConsistency()
                                                                     : ColumnConsistency::kNo;
    request.uniformRows = consistency == ColumnConsistency::kYes || consistency == ColumnConsistency::kAssumed;
    if (info.sourcePath == facts.path) {
        request.read.Add(facts.read);
    } else {
        request.read.Add(info.sourcePath);
    }
    ProtectedPaths protectedPaths{openPaths};
    protectedPaths.paths.push_back(info.sourcePath);
    context.SetProtected(std::move(protectedPaths));
    // One more reader of the document per helper of the run's pool.
    std::vector<std::unique_ptr<RowSource>> helpers;
    for (int32_t i = 1; i < context.Threads(); ++i) {
        helpers.push_back(std::make_unique<RowSource>(launch.view));
        request.helperRows.push_back(helpers.back().get());
    }
    if (info.splitOnValues) {
        Outcome outcome = SplitOnValuesRun(request, rows, context);
        auto* report = dynamic_cast<SplitReport*>(outcome.report.get());
        if (report != nullptr && report->partsToConfirm > 0) {
            // Asked on the UI thread; a yes runs the split again with this request, every part allowed.
            info.partsConfirmed = report->partsToConfirm;
            report->document = facts.id;
            auto again = std::make_shared<std::unique_ptr<CFileSortInfo>>(std::move(held));
            report->writeAllParts = [again, openPaths](CVantrelDoc& target, uint64_t completionWindow) {
                if (!*again) {
                    return false;
                }
                return target.LaunchOperation(OP_SORT, completionWindow,
                                              MakeSortBody(std::move(*again), target, openPaths));
            };
        }
        return outcome;
    }
    Outcome outcome = SortRun(request, rows, context);
    auto* report = dynamic_cast<SortReport*>(outcome.report.get());
    if (outcome.kind != OutcomeKind::Completed || report == nullptr) {
        return outcome;
    }
    SortResultContext side;
    side.file.path = info.resultPath;
    side.file.index = std::move(report->resultIndex);
    side.file.rowsWritten = report->writtenRows;
    side.file.columnCount = info.sourceColumns;
    side.file.lineEnding = info.lineEnding;
    side.rule = info.rule;
    side.ruleAssigned = info.ruleAssigned;
    side.freezeFirstRow = info.header;
    std::string failure;
    // Settings that keep no side-cars are no failure; a side-car that cannot be written is.
    if (!WriteResultContextSort(facts, context.Settings(), side, &failure) && !failure.empty()) {
        return Outcome::Failed(failure, std::move(outcome.report));
    }
    return outcome;
}

}  // namespace

OperationBody MakeSortBody(std::unique_ptr<CFileSortInfo> request, CVantrelDoc& doc, std::vector<std::string> openPaths)
{
    return [request = std::move(request), launch = SortLaunch{FactsOf(doc), doc.ReadView(), std::move(openPaths)},
            rows = std::make_unique<RowSource>(doc.ReadView())](OperationContext& context) mutable {
        return RunSortBody(request, launch, *rows, context);
    };
}
