// The extract and convert body.
#include "operations/extract/extract_convert.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

#include "engine/document/operation_results.h"
#include "engine/document/thrown_failure.h"
#include "engine/reading/stored_rows.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/result_context.h"
#include "operations/shared/result_left.h"
#include "platform/file.h"
#include "platform/path.h"

const char* ExtractOperationName(const CFileExtractInfo& request)
{
    return request.kind == kExtractConvert ? "Convert" : "Extract";
}

std::string ConvertRequestRefusal(const CFileExtractInfo& request)
{
    // Only a convert whose output rule is not delimited can be refused; every other request
    // returns empty here without its columns being looked at.
    if (request.kind != kExtractConvert || request.rule.type != kRuleNotDelimited) {
        return {};
    }
    // The columns are summed over all ranges, so two ranges of 3 and 1 columns give 4 and refuse
    // the run; a total of one column (or none) has nothing to run together and passes.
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

// A bare report with only the operation's name and the result path; Ended falls back on it when an
// outcome carries no report, so every outcome leaves with one.
std::unique_ptr<FileOperationReport> NewReport(const CFileExtractInfo& request)
{
    auto report = std::make_unique<FileOperationReport>();
    report->operationName = ExtractOperationName(request);
    report->resultPath = request.resultPath;
    return report;
}

// The run's end with its report; after the memory watch stopped it, or a failed allocation, the user is
// told of the memory limit.
Outcome Ended(CFileExtractInfo& request, const OperationContext& context, Outcome outcome)
{
    // The context's memory flag is copied onto the request before the text is chosen, so a stop by
    // the memory watch and a failed allocation flagged by ExtractConvertRun both end with the
    // memory limit text; a completed run keeps its own text.
    if (context.OutOfMemory()) {
        request.outOfMemory = true;
    }
    if (outcome.kind != OutcomeKind::Completed && request.outOfMemory) {
        outcome.text = kMemoryLimitMessage;
    }
    if (!outcome.report) {
        outcome.report = NewReport(request);
    }
    return outcome;
}

// The result's side-car, from the index the writer built and the request's rule and view flags. False
// when it could not be written (the result then opens with a scan).
bool WriteSideCar(const CFileExtractInfo& request, const AppSettings& settings)
{
    ExtractResultContext context;
    context.file.path = request.resultPath;
    context.file.rowsWritten = request.writtenRows;
    context.file.lineEnding = request.lineEnding;
    // The column count is the widest row over every segment of the writer's index, so a ragged
    // result records its widest row; an empty index leaves the context's starting count.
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
    // Run ignores this result: a side-car that is not written leaves the run completed.
    return WriteResultContextExtract(request.document.columnWidths, settings, context);
}

// The report of a completed run: the filter summary, the preview's note and the preview setting.
std::unique_ptr<FileOperationReport> CompletedReport(const CFileExtractInfo& request)
{
    auto report = NewReport(request);
    report->message = request.GetFilterErrorSummary();
    report->setsLastPreviewPath = true;
    report->lastPreviewPath = request.preview ? request.sourcePath : std::string();
    // The note is only for a preview that stopped at its share rather than at its record limit;
    // the percentage is truncated, so a fraction of 0.125 prints 12%.
    if (request.preview && request.previewFractionReached && !request.previewRecordLimitReached) {
        char note[160];
        std::snprintf(note, sizeof note, "Finished scanning the first %d%% of the source file.\nPreviewing %d records.",
                      static_cast<int>(request.previewFraction * 100), request.writtenRows);
        report->note = note;
    }
    return report;
}

Outcome Run(CFileExtractInfo& request, const std::vector<FileReference>& fileReferences, RowSource& rowSource,
            OperationContext& context)
{
    const DocumentFacts& doc = request.document;
    // Read once from the context's settings and used alike by the document's rows, the file lists
    // and every pool lane's reader.
    const int replaceNullsWith = context.Settings().ReplaceNullsWith;
    // Both refusals come before any row is read or any file opened, so a refused run leaves
    // nothing behind.
    if (std::string refused = ConvertRequestRefusal(request); !refused.empty()) {
        return Outcome::Failed(std::move(refused));
    }
    if (std::string refused = CheckResultTarget(request.resultPath, context.Protected()); !refused.empty()) {
        return Outcome::Failed(std::move(refused));
    }
    StoredRows stored(rowSource.ReadView());
    DocumentSourceRows rows(stored, replaceNullsWith);
    if (!rows.IsOpen()) {
        return Outcome::Failed(rows.Error());
    }
    // Every file read, checked before the result is put in place.
    ReadSources read = doc.read;
    for (const FileReference& reference : fileReferences) {
        if (reference.document != nullptr) {
            read.Add(reference.document->facts.read);
        }
    }
    ExtractSource source;
    std::string error;
    // Reset before the lists load; the row loop adds listRows to both its done and total counts
    // when it posts progress.
    request.listRows = 0;
    if (!fileReferences.empty() && !LoadFileLists(request, source, fileReferences, replaceNullsWith, context, error)) {
        return Outcome::Failed(std::move(error));  // no result file is created
    }
    source.rule = doc.rule;
    source.columnCount = doc.Columns();
    // An empty line ending takes the document's; if that is empty as well, the row engine falls
    // back on CRLF.
    if (request.lineEnding.empty()) {
        request.lineEnding = doc.lineEnding;
    }

    ResultWriter writer(request.rule, context.FileCalls(), platform::ReplacingFile::kDefaultBufferSize);
    if (!writer.Open(request.resultPath)) {
        return Outcome::Failed(writer.ErrorText());
    }
    writer.ReadFrom(read);
    const DocumentReadView& view = rowSource.ReadView();
    // Each pool lane gets a fresh StoredRows over the same read view; with the document's index
    // the engine may cut the rows into pieces, but only when that index's scan is complete.
    const StoredRowReaders readers{[&view] { return std::make_unique<StoredRows>(view); }, doc.index, replaceNullsWith};
    Outcome extracted = ExtractRows(request, source, rows, writer, context, &readers);
    if (extracted.kind == OutcomeKind::Cancelled) {
        // A cancelled extraction still reports the filter summary of the rows examined so far.
        return Outcome::Cancelled(request.GetFilterErrorSummary());
    }
    if (extracted.kind != OutcomeKind::Completed) {
        return extracted;
    }
    // Commit puts the result in place only after every row was written; a stop during it is a
    // cancel, any other refusal a failure with the writer's text.
    if (!writer.Commit(context.StopToken())) {
        return writer.Stopped() ? Outcome::Cancelled() : Outcome::Failed(writer.ErrorText());
    }
    // The index is taken only after a successful commit, since WriteSideCar builds the side-car
    // from it.
    request.resultIndex = writer.TakeIndex();
    WriteSideCar(request, context.Settings());
    return Outcome::Completed(CompletedReport(request));
}

}  // namespace

Outcome ExtractConvertRun(CFileExtractInfo& request, const std::vector<FileReference>& references, RowSource& rows,
                          OperationContext& context)
{
    const ResultLeft left(request.resultPath);
    Thrown thrown = Thrown::kNothing;
    // Exceptions from the run are turned into a Failed outcome; an allocation failure is flagged
    // through `thrown`, so Ended replaces the text with the memory limit message.
    Outcome run = RunCatching([&] { return Run(request, references, rows, context); },
                              {kMemoryLimitMessage, "The operation failed."}, &thrown);
    if (thrown == Thrown::kMemory) {
        request.outOfMemory = true;
    }
    Outcome outcome = Ended(request, context, std::move(run));
    // The result left is given the final outcome, after Ended settled its text and report.
    left.Apply(outcome);
    return outcome;
}
