// The extract and convert body.
#include "operations/extract/extract_convert.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

#include "engine/document/vantrel_doc.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/result_context.h"
#include "platform/file.h"
#include "platform/path.h"

const char* ExtractOperationName(const CFileExtractInfo& request)
{
    return request.kind == kExtractConvert ? "Convert" : "Extract";
}

std::string ConvertRequestRefusal(const CFileExtractInfo& request)
{
    if (request.kind != kExtractConvert || request.rule.type != kRuleNotDelimited) {
        return {};
    }
    int64_t columns = 0;
    for (const IntRange& range : request.columnRanges) {
        columns += RangeCount(range);
    }
    if (columns <= 1) {
        return {};
    }
    return "The chosen delimitation rule has no delimiter: the columns of the file would run together and could "
           "not be read back.\n\nPlease choose a rule with a delimiter, or fixed column widths.";
}

namespace {

ExtractRunOutcome Run(CFileExtractInfo& request, CVantrelDoc& doc, const ProtectedPaths& protectedPaths,
                      const std::vector<FileReference>& fileReferences, const AppSettings& settings,
                      const std::atomic<bool>& stop, const std::function<void(int64_t, int64_t)>& progress,
                      platform::ReplacingFileCalls* calls)
{
    const int replaceNullsWith = settings.ReplaceNullsWith;
    ExtractRunOutcome outcome;
    outcome.status = ExtractStatus::kFailed;
    if (std::string refused = ConvertRequestRefusal(request); !refused.empty()) {
        outcome.message = std::move(refused);
        return outcome;
    }
    if (std::string refused = CheckResultTarget(request.resultPath, protectedPaths); !refused.empty()) {
        outcome.message = std::move(refused);
        return outcome;
    }
    DocumentSourceRows rows(doc, replaceNullsWith);
    if (!rows.IsOpen()) {
        outcome.message = rows.Error();
        return outcome;
    }
    // Every file read, checked before the result is put in place.
    ReadSources read;
    read.Add(doc);
    for (const FileReference& reference : fileReferences) {
        if (reference.document != nullptr) {
            read.Add(*reference.document);
        }
    }
    ExtractSource source;
    if (!fileReferences.empty() &&
        !LoadFileLists(request, source, fileReferences, replaceNullsWith, stop, outcome.message)) {
        return outcome;  // no result file is created
    }
    source.rule = doc.rule;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        source.columnCount = index->columnCount;
    }
    if (request.lineEnding.empty()) {
        request.lineEnding = doc.lineEnding;
    }

    ResultWriter writer(request.rule, calls, platform::ReplacingFile::kDefaultBufferSize);
    if (!writer.Open(request.resultPath)) {
        outcome.message = writer.ErrorText();
        return outcome;
    }
    writer.ReadFrom(read);
    const ExtractResult result = ExtractRows(request, source, rows, writer, stop, progress);
    outcome.rowsRead = result.rowsRead;
    if (result.status == ExtractStatus::kCompleted && !writer.Commit()) {
        outcome.message = writer.ErrorText();
        return outcome;
    }
    outcome.status = result.status;
    if (result.status == ExtractStatus::kFailed) {
        outcome.message = result.error;
        return outcome;
    }
    if (result.status == ExtractStatus::kCancelled) {
        outcome.message = request.GetFilterErrorSummary();
        return outcome;
    }
    request.resultIndex = writer.TakeIndex();
    outcome.message = request.GetFilterErrorSummary();

    ExtractResultContext context;
    context.file.path = request.resultPath;
    context.file.rowsWritten = request.writtenRows;
    context.file.lineEnding = request.lineEnding;
    for (const CSegmentOffset& segment : request.resultIndex) {
        context.file.columnCount = std::max(context.file.columnCount, segment.widestRow);
    }
    context.file.index = request.resultIndex;
    context.rule = request.rule;
    context.ruleAssigned = request.ruleAssigned;
    context.freezeFirstRow = request.freezeFirstRow;
    context.wrapText = request.wrapText;
    context.expandTabs = request.expandTabs;
    context.keepColumnWidths = request.keepColumnWidths;
    context.outputColumns = request.columnRanges;
    outcome.sideCarWritten = WriteResultContextExtract(doc, settings, context);
    outcome.updatesLastPreviewPath = true;
    outcome.lastPreviewPath = request.preview ? request.sourcePath : std::string();
    if (request.preview && request.previewFractionReached && !request.previewRecordLimitReached) {
        char note[160];
        std::snprintf(note, sizeof note, "Finished scanning the first %d%% of the source file.\nPreviewing %d records.",
                      static_cast<int>(request.previewFraction * 100), request.writtenRows);
        outcome.note = note;
    }
    return outcome;
}

}  // namespace

ExtractRunOutcome RunExtractConvert(CFileExtractInfo& request, CVantrelDoc& doc, const ProtectedPaths& protectedPaths,
                                    const std::vector<FileReference>& fileReferences, const AppSettings& settings,
                                    const std::atomic<bool>& stop,
                                    const std::function<void(int64_t, int64_t)>& progress,
                                    platform::ReplacingFileCalls* calls)
{
    try {
        return Run(request, doc, protectedPaths, fileReferences, settings, stop, progress, calls);
    } catch (const std::bad_alloc&) {
        ExtractRunOutcome outcome;
        outcome.status = ExtractStatus::kFailed;
        request.outOfMemory = true;
        outcome.message = "\nVantrel has reached its memory usage limit as set in: Settings, Memory Usage.\n\nEither "
                          "increase the limit in said Settings or add more memory to your system.";
        return outcome;
    } catch (const std::exception& e) {
        ExtractRunOutcome outcome;
        outcome.status = ExtractStatus::kFailed;
        outcome.message = e.what();
        return outcome;
    } catch (...) {
        ExtractRunOutcome outcome;
        outcome.status = ExtractStatus::kFailed;
        outcome.message = "The operation failed.";
        return outcome;
    }
}
