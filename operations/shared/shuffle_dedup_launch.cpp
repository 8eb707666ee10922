/*
 * Starts shuffle/random-rows and de-duplication runs on a document's worker slot. Each launch
 * fills the request with the document's facts and makes a row source over its read view, both on
 * the calling thread. It then moves both into the closure the launcher runs, so they stay owned by
 * that closure for the whole run. De-duplication also gives the context its protected paths before
 * the body starts.
 */
#include "operations/shared/shuffle_dedup_launch.h"

#include "engine/document/operation_launcher.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "operations/deduplicate/deduplicate_rows.h"
#include "operations/shuffle/shuffle_rows.h"

bool LaunchShuffleOrRandomRows(CVantrelDoc& doc, std::unique_ptr<RandomRowsInfo> info,
                               platform::WindowHandle completionWindow)
{
    // A null request starts nothing, so the caller gets false.
    if (!info) {
        return false;
    }
    info->document = FactsOf(doc);
    auto rows = std::make_unique<RowSource>(doc.ReadView());
    return doc.LaunchOperation(OP_SHUFFLE, completionWindow,
                               [info = std::move(info), rows = std::move(rows)](OperationContext& context) {
                                   return ShuffleRun(*info, *rows, context);
                               });
}

bool LaunchDeduplicate(CVantrelDoc& doc, std::unique_ptr<CFileExtractInfo> request,
                       platform::WindowHandle completionWindow, std::vector<std::string> openPaths)
{
    if (!request) {
        return false;
    }
    request->document = FactsOf(doc);
    auto rows = std::make_unique<RowSource>(doc.ReadView());
    return doc.LaunchOperation(OP_DEDUPLICATE, completionWindow,
                               [request = std::move(request), rows = std::move(rows),
                                openPaths = ProtectedPaths{std::move(openPaths)}](OperationContext& context) {
                                   // This comes before DeduplicateRun, so the body already sees
                                   // the protected paths when it writes its result.
                                   context.SetProtected(openPaths);
                                   return DeduplicateRun(*request, *rows, context);
                               });
}
