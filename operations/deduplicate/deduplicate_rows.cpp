#include "operations/deduplicate/deduplicate_rows.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <new>

#include "engine/document/dedup_key_set.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/data_file.h"
#include "engine/reading/row_source.h"
#include "engine/reading/tokenizer.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/result_context.h"
#include "engine/writing/result_writer.h"
#include "platform/path.h"

namespace {

constexpr const char* kUnableToOpenResult = "Unable to open result file.\n";
constexpr const char* kUnableToWriteDuplicates = "Unable to write the duplicates file.\n";
constexpr int64_t kRowsPerCheck = 65536;

bool EqualFolded(std::string_view a, std::string_view b, bool foldCase)
{
    if (a.size() != b.size()) {
        return false;
    }
    if (!foldCase) {
        return a == b;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        x = (x >= 'A' && x <= 'Z') ? static_cast<unsigned char>(x + 32) : x;
        y = (y >= 'A' && y <= 'Z') ? static_cast<unsigned char>(y + 32) : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Reads the key cells of a row met earlier again from the file and compares them with the row in hand
// (both as a read of the file gives them: cleaned as the source's reads clean them).
class KeyConfirmer {
public:
    KeyConfirmer(RowSource& rows, const TokenizerRule& rule, int32_t first, int32_t last, const IntRangeList& keys,
                 bool foldCase)
        : rows_(rows), rule_(rule), first_(first), last_(last), keys_(keys), foldCase_(foldCase)
    {
    }

    template <typename CellOf>
    bool Same(const DedupKeySet::FirstRow& earlier, CellOf&& cellOf)
    {
        std::string_view bytes;
        if (!rows_.StoredBytes(earlier.offset, earlier.length, bytes)) {
            failed_ = true;
            return false;
        }
        TokenizeRowSpans(bytes.data(), bytes.data() + bytes.size(), first_, last_, rule_, spans_);
        for (const IntRange& range : keys_) {
            for (int32_t c = range.first; c <= range.last; ++c) {
                const size_t i = static_cast<size_t>(c - first_);
                const std::string_view before = i < spans_.size() ? bytes.substr(spans_[i].offset, spans_[i].length)
                                                                  : std::string_view{};
                if (!EqualFolded(before, cellOf(c), foldCase_)) {
                    return false;
                }
            }
        }
        return true;
    }
    bool Failed() const { return failed_; }

private:
    RowSource& rows_;
    const TokenizerRule& rule_;
    int32_t first_;
    int32_t last_;
    const IntRangeList& keys_;
    bool foldCase_;
    std::vector<CellSpan> spans_;
    bool failed_ = false;
};

RunResult WriteSidecar(CVantrelDoc& doc, const AppSettings& settings, const CFileExtractInfo& request,
                       const std::string& path, RowIndex index, int64_t rows, bool duplicatesFile, int32_t columns)
{
    ExtractResultContext context;
    context.file.path = path;
    context.file.index = std::move(index);
    context.file.rowsWritten = static_cast<int32_t>(rows);
    context.file.columnCount = columns;
    context.file.lineEnding = request.lineEnding;
    context.rule = request.rule;
    context.ruleAssigned = request.ruleAssigned;
    context.duplicatesFile = duplicatesFile;
    context.freezeFirstRow = request.freezeFirstRow;
    context.wrapText = request.wrapText;
    context.expandTabs = request.expandTabs;
    context.keepColumnWidths = request.keepColumnWidths;
    context.outputColumns = {{1, std::max(1, columns)}};
    std::string error;
    if (!WriteResultContextExtract(doc, settings, context, &error)) {
        return RunResult::Failed(error);
    }
    return {};
}

// Why the result or duplicates file cannot be written where the request names it; empty when they can.
std::string RefusedTargets(const CFileExtractInfo& request, const std::string& source,
                           const std::vector<std::string>& openPaths)
{
    std::vector<std::string> protectedPaths = openPaths;
    protectedPaths.push_back(source);
    if (std::string refused = CheckResultTarget(request.resultPath, protectedPaths); !refused.empty()) {
        return refused;
    }
    if (!request.duplicatesPath.empty()) {
        if (std::string refused = CheckResultTarget(request.duplicatesPath, protectedPaths); !refused.empty()) {
            return refused;
        }
    }
    if (SameResultFile(request.duplicatesPath, request.resultPath)) {
        return "Invalid duplicates file name.\nDuplicates file cannot be same as Result file.";
    }
    return {};
}

// The key columns as the pass compares them: every column when none are named, each range forwards and
// from column 1 on, in column order.
IntRangeList KeyRanges(const IntRangeList& named, int32_t columns)
{
    IntRangeList keys = named;
    if (keys.empty()) {
        keys = {{1, columns}};
    }
    for (IntRange& k : keys) {
        if (k.first > k.last) {
            std::swap(k.first, k.last);
        }
        k.first = std::max(1, k.first);
    }
    std::sort(keys.begin(), keys.end(), [](const IntRange& a, const IntRange& b) { return a.first < b.first; });
    return keys;
}

// The one pass of a de-duplication: each row is a duplicate of a row met before it (its key cells equal,
// compared case-folded when asked) and goes to the duplicates file, or goes out to the result. An empty
// row is a duplicate at once, the first one included.
class DuplicatePass {
public:
    DuplicatePass(CFileExtractInfo& request, TokenizerRule rule, const IntRangeList& keys, RowSource& rows,
                  DedupKeySet& seen, const RunControl& control, int64_t total)
        : request_(request), rule_(std::move(rule)), keys_(keys), firstKey_(keys.front().first),
          lastKey_(LastKey(keys)), rows_(rows), seen_(seen), control_(control), total_(total),
          foldCase_(request.ignoreCase), confirmer_(rows, rule_, firstKey_, lastKey_, keys_, foldCase_)
    {
    }

    // Passes file rows first..last; false when the run stops there (Stopped() says how).
    bool Pass(int32_t first, int32_t last, ResultWriter& result, ResultWriter& duplicates)
    {
        rows_.Seek(first);
        for (int32_t row = first; row <= last; ++row) {
            if (!rows_.Next(view_)) {
                return Stop(RunResult::Failed("The source file no longer holds the rows it was indexed with."));
            }
            const bool duplicate = IsDuplicate(view_.Bytes(), view_.fileOffset);
            if (confirmer_.Failed()) {
                return Stop(RunResult::Failed("The source file changed or could not be read."));
            }
            if (duplicate) {
                ++request_.duplicateRows;
                if (duplicates.IsOpen() && !duplicates.AppendRow(view_.raw)) {
                    return Stop(RunResult::Failed(kUnableToWriteDuplicates + duplicates.ErrorText()));
                }
            } else {
                ++request_.writtenRows;
                if (!result.AppendRow(view_.raw)) {
                    return Stop(RunResult::Failed(kUnableToOpenResult + result.ErrorText()));
                }
            }
            if (++visited_ % 4096 == 0 && !Check()) {
                return false;
            }
        }
        return true;
    }
    const RunResult& Stopped() const { return stopped_; }

private:
    static int32_t LastKey(const IntRangeList& keys)
    {
        int32_t last = keys.front().first;
        for (const IntRange& k : keys) {
            last = std::max(last, k.last);
        }
        return last;
    }

    bool Stop(RunResult result)
    {
        stopped_ = std::move(result);
        return false;
    }

    bool IsDuplicate(std::string_view bytes, int64_t offset)
    {
        if (bytes.empty()) {
            return true;
        }
        const int32_t met = TokenizeRowSpans(bytes.data(), bytes.data() + bytes.size(), firstKey_, lastKey_, rule_,
                                             spans_);
        if (met <= 0) {
            return false;
        }
        const auto cellOf = [&](int32_t c) {
            const auto i = static_cast<size_t>(c - firstKey_);
            return i < spans_.size() && i < static_cast<size_t>(met) ? bytes.substr(spans_[i].offset, spans_[i].length)
                                                                     : std::string_view{};
        };
        KeyHasher hasher;
        for (const IntRange& k : keys_) {
            for (int32_t c = k.first; c <= k.last; ++c) {
                hasher.AddCell(cellOf(c), foldCase_);
            }
        }
        return seen_.Contains(hasher.Value(), {offset, static_cast<int32_t>(bytes.size())},
                              [&](const DedupKeySet::FirstRow& earlier) { return confirmer_.Same(earlier, cellOf); });
    }

    // Every 4096 rows: the stop request, and every kRowsPerCheck the progress and the memory bound.
    bool Check()
    {
        if (control_.Stopped()) {
            return Stop({RunStatus::kCancelled, {}, false});
        }
        if (visited_ % kRowsPerCheck == 0) {
            control_.Progress(visited_, total_);
            if (control_.MemoryExceeded()) {
                return Stop({RunStatus::kCancelled, {}, true});
            }
        }
        return true;
    }

    CFileExtractInfo& request_;
    const TokenizerRule rule_;
    const IntRangeList& keys_;
    int32_t firstKey_;
    int32_t lastKey_;
    RowSource& rows_;
    DedupKeySet& seen_;
    const RunControl& control_;
    int64_t total_;
    bool foldCase_;
    KeyConfirmer confirmer_;
    RowView view_;
    std::vector<CellSpan> spans_;
    int64_t visited_ = 0;
    RunResult stopped_;
};

RunResult Run(CFileExtractInfo& request, CVantrelDoc& doc, const AppSettings& settings, const RunControl& control,
              const std::vector<std::string>& openPaths)
{
    const std::string source = request.sourcePath.empty() ? doc.GetPathName() : request.sourcePath;
    if (std::string refused = RefusedTargets(request, source, openPaths); !refused.empty()) {
        return RunResult::Failed(refused);
    }
    int32_t rows = 0;
    int32_t columns = 1;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        if (!index->scanComplete) {
            return RunResult::Failed("The file is still being read.");
        }
        rows = index->rowCount;
        columns = index->columnCount;
    }
    const IntRangeList keys = KeyRanges(request.filterColumns, columns);

    ReadSources read;
    if (source == doc.GetPathName()) {
        read.Add(doc);
    } else {
        read.Add(source);
    }
    RowSource rowSource(doc);
    rowSource.SetPath(source);
    rowSource.SetFileRows(true);
    std::string error;
    if (!rowSource.Map(false, &error)) {
        return RunResult::Failed("Unable to read the source file.\n" + error);
    }

    ResultWriter duplicates(request.rule, control.fileCalls);
    if (!request.duplicatesPath.empty() && !duplicates.Open(request.duplicatesPath)) {
        request.duplicatesPath.clear();  // the run goes on without it, as if none had been asked for
    }
    ResultWriter result(request.rule, control.fileCalls);
    if (!result.Open(request.resultPath)) {
        return RunResult::Failed(kUnableToOpenResult + result.ErrorText());
    }
    result.ReadFrom(read);
    duplicates.ReadFrom(read);

    DedupKeySet seen;
    int64_t total = 0;
    for (const IntRange& r : request.rowRanges) {
        total += std::abs(int64_t{r.last} - r.first) + 1;
    }
    request.writtenRows = 0;
    request.duplicateRows = 0;
    request.resultColumns = columns;
    DuplicatePass pass(request, MakeTokenizerRule(doc.rule), keys, rowSource, seen, control, total);
    for (const IntRange& range : request.rowRanges) {
        const int32_t first = std::min(range.first, range.last);
        const int32_t last = std::max(range.first, range.last);
        if (first < 1 || last > rows) {
            return RunResult::Failed("A row lies outside the file.");
        }
        if (!pass.Pass(first, last, result, duplicates)) {
            return pass.Stopped();
        }
        if (control.Stopped()) {
            return {RunStatus::kCancelled, {}, false};
        }
    }
    seen.Clear();
    if (!result.Commit()) {
        return RunResult::Failed(kUnableToOpenResult + result.ErrorText());
    }
    if (duplicates.IsOpen() && !duplicates.Commit()) {
        return RunResult::Failed(kUnableToWriteDuplicates + duplicates.ErrorText());
    }
    const bool duplicatesWritten = !request.duplicatesPath.empty();
    RunResult sidecar = WriteSidecar(doc, settings, request, request.resultPath, result.TakeIndex(), result.Rows(),
                                     false, columns);
    if (sidecar.status != RunStatus::kCompleted) {
        return sidecar;
    }
    if (duplicatesWritten) {
        sidecar = WriteSidecar(doc, settings, request, request.duplicatesPath, duplicates.TakeIndex(),
                               duplicates.Rows(), true, columns);
        if (sidecar.status != RunStatus::kCompleted) {
            return sidecar;
        }
    }
    control.Progress(total, total);
    return {RunStatus::kCompleted, DeduplicateSummary(request.duplicateRows, duplicatesWritten), false};
}

}  // namespace

std::string DeduplicateSummary(int32_t duplicates, bool duplicatesWritten)
{
    return FormatStd("Duplicate rows removed: %d.%s", duplicates,
                     duplicatesWritten ? "\nDo you wish to see which rows were removed?" : "");
}

RunResult RunDeduplicate(CFileExtractInfo& request, CVantrelDoc& doc, const AppSettings& settings,
                         const RunControl& control, const std::vector<std::string>& openPaths)
{
    RunResult outcome;
    try {
        outcome = Run(request, doc, settings, control, openPaths);
    } catch (const std::bad_alloc&) {
        outcome = {RunStatus::kFailed, {}, true};
    } catch (const std::exception& e) {
        outcome = RunResult::Failed(e.what());
    }
    if (outcome.outOfMemory) {
        request.outOfMemory = true;
    }
    return outcome;
}
