// Save and Save As: rows composed through the output writer, written through a replacing file with the
// new row index built along, and the document taking the written file afterwards.
#include "engine/document_save.h"

#include <algorithm>
#include <mutex>

#include "engine/indexed_output.h"
#include "engine/output_row.h"
#include "engine/row_source.h"
#include "engine/row_walker.h"
#include "engine/save_block_copy.h"
#include "engine/save_segment_patch.h"
#include "engine/shell_services.h"
#include "engine/string_utils.h"
#include "engine/vantrel_doc.h"
#include "engine/vantrel_doc_structure.h"
#include "platform/file.h"
#include "platform/ids.h"
#include "platform/message_box.h"

namespace {

// 1 << 20 is 1,048,576 bytes, the most one read holds. A count of 2.5 MiB is copied as 1 MiB, 1
// MiB and then 0.5 MiB.
constexpr size_t kCopyChunk = size_t{1} << 20;

// Copies [from, from + count) of the source file to the output.
bool CopySourceBytes(platform::File& source, int64_t from, int64_t count, platform::ReplacingFile& out,
                     std::string& error)
{
    std::string chunk;
    // A count of zero copies nothing and returns true, so the source need not be open then.
    while (count > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(kCopyChunk)));
        chunk.resize(n);
        // On failure the bytes already appended stay in the output, and the caller abandons the
        // save.
        if (!source.ReadExactAt(chunk.data(), n, from)) {
            error = "The file could not be read.";
            return false;
        }
        if (!out.Append(chunk.data(), n)) {
            error = out.ErrorText();
            return false;
        }
        from += static_cast<int64_t>(n);
        count -= static_cast<int64_t>(n);
    }
    return true;
}

// The file columns a row is split for and whether every row must be rebuilt (columns moved or inserted,
// case transformations).
void FileColumnsOf(const CVantrelDoc& doc, int32_t columnCount, IntRangeList& columns, bool& rebuild)
{
    const EditOverlay::Reader edits = doc.overlay.Read();
    columns.clear();
    // Without an active map, grid columns are file columns 1..columnCount in one range. Only case
    // columns then force a rebuild.
    if (!edits.Map().active) {
        columns.push_back({1, columnCount});
        rebuild = !edits.CaseColumns().Empty();
        return;
    }
    std::vector<int32_t> fileColumns;
    rebuild = !edits.CaseColumns().Empty();
    for (int32_t c = 1; c <= columnCount; ++c) {
        // An identity of 0 or less is not a file column and is skipped. An identity that differs
        // from c means the grid no longer shows the file's column at that place, so every row is
        // rebuilt.
        const int32_t id = edits.ColumnIdentity(c);
        if (id != c) {
            rebuild = true;
        }
        if (id > 0) {
            fileColumns.push_back(id);
        }
    }
    // A map whose size is not columnCount + 1 no longer matches the grid's columns, which also
    // forces a rebuild.
    if (static_cast<int64_t>(edits.Map().columnMap.size()) != int64_t{columnCount} + 1) {
        rebuild = true;
    }
    // Sorted identities merge into runs of consecutive columns: 3, 1, 2, 7 becomes 1, 2, 3, 7 and
    // then the ranges {1,3} and {7,7}.
    std::sort(fileColumns.begin(), fileColumns.end());
    for (const int32_t c : fileColumns) {
        if (!columns.empty() && columns.back().last + 1 == c) {
            columns.back().last = c;
        } else {
            columns.push_back({c, c});
        }
    }
}

}  // namespace

SaveRequest MakeSaveRequest(CVantrelDoc& doc, const std::string& target, const CParsingRule* newRule)
{
    SaveRequest request;
    request.targetPath = target;
    // Saving to the document's own path leaves targetDiffers false, so FinishSave keeps the path
    // name and the recent-file list unchanged.
    request.targetDiffers = target != doc.GetPathName();
    request.lineEnding = doc.lineEnding;
    // A copy of `newRule` marked enabled is the only sign of a requested rule. Otherwise the flag
    // stays false, and ChooseOutputRule decides.
    if (newRule != nullptr) {
        request.newRule = *newRule;
        request.newRule.enabled = true;
    } else {
        request.newRule.enabled = false;
    }
    // The file the document actually reads is preferred as the source of the copied bytes.
    request.sourcePath = doc.mainFile.IsOpen() ? doc.mainFile.Path() : doc.GetPathName();
    if (doc.context.identityKnown) {
        request.sourceIdentity = doc.context.Identity();
        request.checkSource = true;
    }
    // The counts and byte extents are taken together under the lock, so they describe one moment
    // of the index. An empty index means no leading bytes are copied.
    std::lock_guard<std::mutex> guard(doc.lock);
    request.topBytes = doc.rowIndex.empty() ? 0 : doc.rowIndex.front().offset;
    request.trailingBytes = doc.trailingBytes;
    request.rowCount = doc.rowCount;
    request.columnCount = doc.columnCount;
    return request;
}

// A null result means the rows are written under doc.rule unchanged. A copy with a double-quote
// qualifier is made only when the edits need one.
std::unique_ptr<CParsingRule> ChooseOutputRule(const CVantrelDoc& doc, const SaveRequest& request)
{
    if (request.newRule.enabled) {
        return std::make_unique<CParsingRule>(request.newRule);
    }
    if (EditsNeedAddedQualifier(doc)) {
        auto rule = std::make_unique<CParsingRule>(doc.rule);
        rule->qualifier = "\"";
        return rule;
    }
    return nullptr;
}

namespace {

// Sets how the save ended and its message, then hands the same report back for returning.
std::unique_ptr<SaveReport> Ended(std::unique_ptr<SaveReport> report, SaveEnd end, std::string text = {})
{
    report->end = end;
    report->text = std::move(text);
    return report;
}

}  // namespace

std::unique_ptr<SaveReport> SaveRun(const SaveRequest& request, CVantrelDoc& doc, RowSource& rows, SaveControl& context)
{
    auto report = std::make_unique<SaveReport>();
    report->targetPath = request.targetPath;
    report->targetDiffers = request.targetDiffers;

    // The qualifier of the rule the source rows were read under; the composer uses it when it
    // splits rows to rebuild them.
    const char sourceQuote = QuoteCharOf(doc.rule);
    IntRangeList fileColumns;
    bool rebuild = false;
    FileColumnsOf(doc, request.columnCount, fileColumns, rebuild);
    std::unique_ptr<CParsingRule> outputRule = ChooseOutputRule(doc, request);
    OutputRowScratch scratch;
    std::string line;
    RowView view;
    rows.SetColumns(1, 1);  // the composer splits the rows it rebuilds itself

    // Each call overwrites the shared `line`. A row with fileRow 0 has no bytes in the file, so
    // null pointers are passed and the row is composed without source bytes.
    const auto compose = [&](int32_t row, const CParsingRule* rule) {
        line.clear();
        const std::string_view bytes = view.Bytes();
        const bool hasBytes = view.fileRow > 0;
        return ComposeOutputRow(doc, line, row, view.fileRow, 1, request.columnCount, fileColumns, rebuild,
                                hasBytes ? bytes.data() : nullptr, hasBytes ? bytes.data() + bytes.size() : nullptr,
                                sourceQuote, request.lineEnding, rule, scratch);
    };
    // Read failures are worded by the source's last status, so a file changed underneath is told
    // apart from a plain read error.
    const auto readFailure = [&rows]() {
        return std::string(rows.Last() == RowSource::Status::kIndexMismatch
                               ? "The file does not hold the rows its index says; it was changed by another program."
                               : "The file could not be read.");
    };

    // A rule without a qualifier that the rows are rebuilt under: whether any cell will need one is known
    // only from every cell, so a read-only pass decides it before the first byte is written.
    if (outputRule != nullptr && QuoteCharOf(*outputRule) == 0 &&
        (outputRule->type == kRuleCharDelimited || outputRule->type == kRuleTextDelimited)) {
        // The pre-pass stops at the first row that needs a quote. A cancel or read failure here
        // ends the save before the target is opened.
        rows.Seek(1);
        for (int32_t r = 1; r <= request.rowCount; ++r) {
            if (context.StopRequested()) {
                return Ended(std::move(report), SaveEnd::kCancelled);
            }
            if (!rows.Next(view)) {
                return Ended(std::move(report), SaveEnd::kFailed, readFailure());
            }
            if (compose(r, outputRule.get()).quoteAdded) {
                outputRule->qualifier = "\"";
                break;
            }
        }
    }
    // Every later step writes and counts columns under this one rule, which is the rule FinishSave
    // adopts when it changed.
    const CParsingRule& writtenRule = outputRule != nullptr ? *outputRule : doc.rule;

    platform::ReplacingFile out(platform::ReplacingFile::kDefaultBufferSize, request.calls);
    // When Open fails, the failed step tells whether the target itself was refused; only then is
    // its path put in the message.
    if (!out.Open(request.targetPath)) {
        // A target refused as it stands (read-only, not a regular file, a link to nothing) is named.
        const bool refused = out.FailedStep() == platform::ReplacingFile::Step::kTarget;
        return Ended(std::move(report), SaveEnd::kFailed,
                     refused ? "\"" + request.targetPath + "\": " + out.ErrorText() : out.ErrorText());
    }
    if (request.checkSource) {
        // Asks the replacing file to check the source's recorded identity; this is set only when
        // that identity was known.
        out.RequireUnchanged(request.sourcePath, request.sourceIdentity);
    }
    platform::File source;
    std::string error;
    // The source is opened only when leading or trailing bytes must be copied. Otherwise both
    // CopySourceBytes calls have a zero count and never read it.
    if ((request.topBytes > 0 || request.trailingBytes > 0) &&
        !source.Open(request.sourcePath, platform::FileMode::Read, &error)) {
        return Ended(std::move(report), SaveEnd::kFailed, error);
    }
    // The leading bytes go out first, and topBytes is also the writer's starting offset, so the
    // index offsets it builds point into the written file.
    if (!CopySourceBytes(source, 0, request.topBytes, out, error)) {
        return Ended(std::move(report), SaveEnd::kFailed, error);
    }

    IndexedOutput writer(
        [&out](std::string_view bytes, std::string& writeError) {
            if (!out.Append(bytes)) {
                writeError = out.ErrorText();
                return false;
            }
            return true;
        },
        request.topBytes, MakeTokenizerRule(writtenRule), QuoteCharOf(writtenRule),
        request.segmentBytes != 0 ? request.segmentBytes : IndexedOutput::kDefaultSegmentBytes);

    // Untouched source segments go out as byte blocks; a segment with edited rows (or rows of another
    // line end) as the byte runs between them with only those rows written one by one; the rows of
    // anything else (inserted rows, segments the map splits) one by one through the row source.
    SaveBlockCopier blocks;
    // Prepare is told whether the output rule differs from the document's own.
    blocks.Prepare(doc, request, rebuild, outputRule != nullptr);
    const SegmentPatcher patcher(RowQuoteChar(sourceQuote), request.lineEnding);
    const TokenizerRule countRule = MakeTokenizerRule(writtenRule);
    CSegmentOffset block;
    std::string blockBytes;
    std::string patched;
    std::vector<int32_t> editedInBlock;
    bool seekNeeded = true;
    // r advances by a whole segment after a block is written, or by one row after a single row.
    for (int32_t r = 1; r <= request.rowCount;) {
        if (context.StopRequested()) {
            return Ended(std::move(report), SaveEnd::kCancelled);
        }
        if (blocks.SegmentAt(r, block, blockBytes, editedInBlock)) {
            const int32_t count = block.lastRow - block.firstRow + 1;
            bool written = false;
            // An untouched segment with matching line ends is appended verbatim, keeping the
            // widths the scan counted.
            if (editedInBlock.empty() && blocks.LineEndsMatch(blockBytes)) {
                if (!writer.AppendBlock(blockBytes, count, block.widestRow, block.uniform)) {
                    return Ended(std::move(report), SaveEnd::kFailed, writer.Error());
                }
                report->rowsCopiedAsBlocks += count;
                written = true;
            } else {
                // The grid shows the segment's rows in order from grid row r on.
                const int32_t rowShift = r - block.firstRow;
                bool widthsDiffer = false;
                const auto composeEdited = [&](int32_t fileRow, const char* rowStart, const char* rowEnd,
                                               std::string& outBytes) {
                    // Each edited row's column count is compared with the segment's widest row;
                    // one mismatch is enough to recount the block.
                    const size_t before = outBytes.size();
                    ComposeOutputRow(doc, outBytes, fileRow + rowShift, fileRow, 1, request.columnCount, fileColumns,
                                     rebuild, rowStart, rowEnd, sourceQuote, request.lineEnding, nullptr, scratch);
                    bool uniform = true;
                    widthsDiffer = widthsDiffer || CountMaxColumns(outBytes.data() + before, outBytes.size() - before,
                                                                   1, countRule, uniform) != block.widestRow;
                };
                patched.clear();
                // When Patch returns false, nothing is written for the segment, and its rows fall
                // through to the row-by-row path below.
                if (patcher.Patch(blockBytes, block.firstRow, count, editedInBlock, composeEdited, patched)) {
                    // Untouched rows keep the widths the scan counted; only edited rows can change them.
                    bool uniform = block.uniform;
                    int32_t widest = block.widestRow;
                    // For example, a uniform segment with widest row 5 whose edited row now splits
                    // into 6 columns is recounted in full, so the index gets its new widest row
                    // and uniformity.
                    if (widthsDiffer || !uniform) {
                        uniform = true;
                        widest = CountMaxColumns(patched.data(), patched.size(), count, countRule, uniform);
                    }
                    if (!writer.AppendBlock(patched, count, widest, uniform)) {
                        return Ended(std::move(report), SaveEnd::kFailed, writer.Error());
                    }
                    // Only the untouched rows count as copied in runs; the edited rows were
                    // composed.
                    report->rowsCopiedInRuns += count - static_cast<int64_t>(editedInBlock.size());
                    written = true;
                }
            }
            if (written) {
                r += count;
                // After a block the row source no longer stands at r, so the next single row must
                // seek first. Progress reports the last row done.
                seekNeeded = true;
                context.ReportProgress(r - 1, request.rowCount);
                continue;
            }
        }
        // Consecutive single rows read on without seeking; only the first row and rows after a
        // block reposition the source.
        if (seekNeeded) {
            rows.Seek(r);
            seekNeeded = false;
        }
        if (!rows.Next(view)) {
            return Ended(std::move(report), SaveEnd::kFailed, readFailure());
        }
        // The composition result is ignored here because the pre-pass already settled the
        // qualifier.
        compose(r, outputRule.get());
        if (!writer.AppendRow(line)) {
            return Ended(std::move(report), SaveEnd::kFailed, writer.Error());
        }
        context.ReportProgress(r, request.rowCount);
        ++r;
    }
    // Finish completes the index before the trailing bytes, which stay outside the indexed rows.
    if (!writer.Finish()) {
        return Ended(std::move(report), SaveEnd::kFailed, writer.Error());
    }
    if (request.trailingBytes > 0) {
        const int64_t size = source.Size();
        // The trailing bytes are taken from the end of the source as it is now. A source shorter
        // than them fails, with the generic text when no error was set.
        if (size < request.trailingBytes ||
            !CopySourceBytes(source, size - request.trailingBytes, request.trailingBytes, out, error)) {
            return Ended(std::move(report), SaveEnd::kFailed, error.empty() ? "The file could not be read." : error);
        }
    }
    if (request.beforeCommit) {
        request.beforeCommit();
    }
    // Stop is checked after the hook, so a cancel arriving during it still prevents the commit.
    if (context.StopRequested()) {
        return Ended(std::move(report), SaveEnd::kCancelled);
    }
    if (!out.Commit()) {
        return Ended(std::move(report), SaveEnd::kFailed, out.ErrorText());
    }
    // The report carries the new index and rule for FinishSave to adopt on the UI thread.
    report->rowsWritten = writer.RowsWritten();
    report->writtenIndex = writer.TakeIndex();
    report->writtenRule = writtenRule;
    report->ruleChanged = outputRule != nullptr;
    return Ended(std::move(report), SaveEnd::kCompleted);
}

namespace {

// The launcher's stop token and throttled progress as the save body asks for them.
class ContextSaveControl : public SaveControl {
public:
    explicit ContextSaveControl(OperationContext& context) : context_(context) {}
    bool StopRequested() const override { return context_.StopRequested(); }
    void ReportProgress(int64_t done, int64_t total) override { context_.ReportProgress(done, total); }

private:
    OperationContext& context_;
};

}  // namespace

// The RowSource is built here, on the caller's thread, and moved into the body. `doc` is captured
// by reference and must outlive the run.
bool StartSaveWorker(CVantrelDoc& doc, SaveRequest request, platform::WindowHandle completionWindow)
{
    auto rows = std::make_unique<RowSource>(doc);
    return doc.LaunchOperation(OP_SAVE, completionWindow,
                               [request = std::move(request), rows = std::move(rows),
                                &doc](OperationContext& context) mutable {
                                   ContextSaveControl control(context);
                                   std::unique_ptr<SaveReport> report = SaveRun(request, doc, *rows, control);
                                   // The text is copied before `report` is moved into the outcome.
                                   // Cancelled and failed saves carry both the text and the
                                   // report.
                                   std::string text = report->text;
                                   switch (report->end) {
                                   case SaveEnd::kCompleted:
                                       return Outcome::Completed(std::move(report));
                                   case SaveEnd::kCancelled:
                                       return Outcome::Cancelled(std::move(text), std::move(report));
                                   case SaveEnd::kFailed:
                                       break;
                                   }
                                   return Outcome::Failed(std::move(text), std::move(report));
                               });
}

UserPrompts FinishSave(CVantrelDoc& doc, SaveReport& report)
{
    // The open handles still read the file that was replaced: the document now reads the written one.
    platform::File probe;
    std::string error;
    if (!probe.Open(report.targetPath, platform::FileMode::Read, &error)) {
        return UserPrompts(0).Tell("Save operation failed.\n" + error);
    }
    probe.Close();
    // Both handles are closed before reopening; on failure the main file is reopened on the
    // document's previous path.
    doc.mainFile.Close();
    doc.workerFile.Close();
    if (!doc.mainFile.Open(report.targetPath, &error)) {
        // Keep reading what the document showed; its edits stay and it stays modified.
        doc.mainFile.Open(doc.GetPathName());
        return UserPrompts(0).Tell("Save operation failed.\n" + error);
    }
    {
        // The new index and row count are swapped in under the lock together, so readers never see
        // one without the other.
        std::lock_guard<std::mutex> guard(doc.lock);
        doc.rowIndex = std::move(report.writtenIndex);
        doc.rowCount = static_cast<int32_t>(report.rowsWritten);
    }
    if (report.ruleChanged) {
        doc.rule = report.writtenRule;
    }
    // The widths text is read from the grid while the map is still active; ResetMap below must
    // come after it.
    if (doc.rule.type == kRuleFixedWidths && doc.overlay.MapActive()) {
        // The file now holds the grid's columns: inserted, deleted and moved ones included.
        int32_t columns = 0;
        {
            std::lock_guard<std::mutex> guard(doc.lock);
            columns = doc.columnCount;
        }
        doc.rule.SetFixedWidths(GetFixedWidthsText(doc, 1, columns));
    }
    doc.overlay.ResetMap();
    doc.overlay.ClearEdits();
    if (doc.overlay.HasTransformations()) {
        doc.overlay.ClearTransformations();
    }
    // The transformation state and the read buffer are cleared because the file they described has
    // been replaced.
    doc.transformationState.value = -1;
    doc.mainReadBuffer.Clear(false);
    doc.mainReadBuffer.loadedSegment = -1;
    // Every reader forgets the segments and the header row it held of the replaced file.
    doc.InvalidateRowSources();
    ShellServices* shell = doc.Shell();
    if (shell != nullptr) {
        // Labels typed in the pane belong to the saved file's side-car.
        shell->CommitBookmarkLabels(doc);
    }
    if (report.targetDiffers) {
        doc.SetPathName(report.targetPath);
        if (shell != nullptr) {
            shell->AddToRecentFileList(report.targetPath);
            shell->RememberFileFolder(report.targetPath);
        }
    }
    // The captured status makes the written file the one later change checks compare against.
    // SetChanged makes the side-car get written.
    doc.context.CaptureFileStatus();
    doc.context.SetChanged();
    // The document is marked saved once a warning about its side-car was read.
    return Then(doc.SaveContextFileOrWarn(), [&doc, shell](int) {
        doc.SetModifiedFlag(false);
        if (shell != nullptr) {
            shell->RefreshPropertiesPane(doc);
        }
        doc.UpdateAllViews(nullptr, ids::HINT_SAVED);
        return UserPrompts(1);
    });
}
