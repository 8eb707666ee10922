/*
 * Writes each row of the requested row ranges whose key cells were not met in an earlier row to
 * the result file, and the others to an optional duplicates file. Run checks the output paths,
 * takes the row and column counts under the document lock, and normalises the key column ranges.
 * It then walks the rows from a mapping of the source file. Each row's key is hashed into a
 * DedupKeySet, and equal hashes are confirmed by KeyConfirmer, which reads the earlier row back
 * from the same mapping. Both writers are committed and given side-cars, and RunDeduplicate turns
 * exceptions into failed results.
 */
#include "operations/deduplicate_rows.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <new>

#include "engine/app_settings.h"
#include "engine/data_file.h"
#include "engine/dedup_key_set.h"
#include "engine/result_context.h"
#include "engine/result_writer.h"
#include "engine/row_source.h"
#include "engine/tokenizer.h"
#include "engine/vantrel_doc.h"
#include "operations/mapped_rows.h"
#include "platform/mapped_file.h"
#include "platform/path.h"

namespace {

constexpr const char* kUnableToOpenResult = "Unable to open result file.\n";
constexpr const char* kUnableToWriteDuplicates = "Unable to write the duplicates file.\n";
// Progress and the memory limit are checked every 65536 rows, and cancellation every 4096. Because
// 65536 is a multiple of 4096, the wider check only runs on rows where the narrower one also
// fires.
constexpr int64_t kRowsPerCheck = 65536;

// Case folding covers ASCII A–Z only, by adding 32, and every other byte is compared as it is. For
// example, "Abc" and "aBC" are equal when foldCase is set, but cells of different lengths never
// are.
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
// (both as a read of the file gives them: cleaned with `replacement`).
class KeyConfirmer {
public:
    // Keeps references to the map, the rule and the key list, so these must outlive the confirmer;
    // in Run they are locals declared before it.
    KeyConfirmer(const platform::MappedFile& map, char replacement, const TokenizerRule& rule, int32_t first,
                 int32_t last, const IntRangeList& keys, bool foldCase)
        : map_(map), replacement_(replacement), rule_(rule), first_(first), last_(last), keys_(keys),
          foldCase_(foldCase)
    {
    }

    // Locates the earlier row by its offset and length, cleans it into cleaned_, and tokenizes
    // columns first_..last_ into spans_; both buffers are reused between calls. Every key column
    // is compared, and a column past the spans counts as an empty cell, matching cellOf in Run. A
    // failed map read sets failed_ and returns false, so the caller must check Failed() to tell a
    // failed read from a mismatch.
    template <typename CellOf>
    bool Same(const DedupKeySet::FirstRow& earlier, CellOf&& cellOf)
    {
        std::string_view mapped;
        if (!map_.Range(earlier.offset, earlier.length, mapped)) {
            failed_ = true;
            return false;
        }
        const std::string_view bytes = CleanedBytes(mapped, replacement_, cleaned_);
        TokenizeRowSpans(bytes.data(), bytes.data() + bytes.size(), first_, last_, rule_, spans_);
        for (const IntRange& range : keys_) {
            for (int32_t c = range.first; c <= range.last; ++c) {
                // Spans start at column first_. For example, with first_ = 3, column 5 reads
                // spans_[2].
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
    // Once set, failed_ is never cleared.
    bool Failed() const { return failed_; }

private:
    const platform::MappedFile& map_;
    char replacement_;
    std::string cleaned_;
    const TokenizerRule& rule_;
    int32_t first_;
    int32_t last_;
    const IntRangeList& keys_;
    bool foldCase_;
    std::vector<CellSpan> spans_;
    bool failed_ = false;
};

// The row count is narrowed to int32. outputColumns is one range starting at column 1, and
// std::max makes a zero column count give {1,1}. A failure returns the writer's error text.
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

RunResult Run(CFileExtractInfo& request, CVantrelDoc& doc, const AppSettings& settings, const RunControl& control,
              const std::vector<std::string>& openPaths)
{
    // The source defaults to the document's own path. Neither output may be the source or any path
    // in openPaths.
    const std::string source = request.sourcePath.empty() ? doc.GetPathName() : request.sourcePath;
    std::vector<std::string> protectedPaths = openPaths;
    protectedPaths.push_back(source);
    if (std::string refused = CheckResultTarget(request.resultPath, protectedPaths); !refused.empty()) {
        return RunResult::Failed(refused);
    }
    if (!request.duplicatesPath.empty()) {
        if (std::string refused = CheckResultTarget(request.duplicatesPath, protectedPaths); !refused.empty()) {
            return RunResult::Failed(refused);
        }
    }
    // The result and duplicates outputs must name different files.
    if (SameResultFile(request.duplicatesPath, request.resultPath)) {
        return RunResult::Failed("Invalid duplicates file name.\nDuplicates file cannot be same as Result file.");
    }
    int32_t rows = 0;
    int32_t columns = 1;
    {
        std::lock_guard<std::mutex> guard(doc.lock);
        if (!doc.scanComplete) {
            return RunResult::Failed("The file is still being read.");
        }
        rows = doc.rowCount;
        columns = doc.columnCount;
    }
    // Empty filterColumns means the whole row (1..columns). Reversed ranges are swapped, starts
    // are clamped to 1, and ranges are sorted by start. lastKey is the largest end, which is not
    // always the last range's end. For example, {{5,3},{1,2}} becomes {{1,2},{3,5}} with firstKey
    // 1 and lastKey 5.
    IntRangeList keys = request.filterColumns;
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
    const int32_t firstKey = keys.front().first;
    int32_t lastKey = firstKey;
    for (const IntRange& k : keys) {
        lastKey = std::max(lastKey, k.last);
    }

    ReadSources read;
    if (source == doc.GetPathName()) {
        read.Add(doc);
    } else {
        read.Add(source);
    }
    // The second argument is false. This one mapping serves both the row walk and the confirmation
    // of earlier keys.
    platform::MappedFile map;
    std::string error;
    if (!map.Open(source, false, &error)) {
        return RunResult::Failed("Unable to read the source file.\n" + error);
    }

    // If the duplicates file cannot be opened, its path is cleared. Later writes are guarded by
    // IsOpen, and duplicatesWritten is taken from the path, so the summary and side-cars skip it.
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

    const TokenizerRule tokenizerRule = MakeTokenizerRule(doc.rule);
    const bool foldCase = request.ignoreCase;
    KeyConfirmer confirmer(map, doc.mainFile.Replacement(), tokenizerRule, firstKey, lastKey, keys, foldCase);
    DedupKeySet seen;

    // Ranges may be reversed. For example, {10,3} counts 8 rows. The total is only used for
    // progress.
    int64_t total = 0;
    for (const IntRange& r : request.rowRanges) {
        total += std::abs(int64_t{r.last} - r.first) + 1;
    }
    // The counters are reset so the report reflects this run alone.
    request.writtenRows = 0;
    request.duplicateRows = 0;
    request.resultColumns = columns;
    int64_t visited = 0;
    std::vector<CellSpan> spans;
    RunResult stopped;
    bool hasStopped = false;
    const char quote = QuoteCharOf(doc.rule);
    for (const IntRange& range : request.rowRanges) {
        const int32_t first = std::min(range.first, range.last);
        const int32_t last = std::max(range.first, range.last);
        // A range outside 1..rows fails the whole run, and nothing written so far is committed.
        if (first < 1 || last > rows) {
            return RunResult::Failed("A row lies outside the file.");
        }
        const MappedRowsStatus walked = ForEachMappedRow(
            doc, map, quote, first, last, [&](int32_t, int64_t offset, std::string_view bytes, std::string_view raw) {
                bool duplicate = false;
                if (bytes.empty()) {
                    duplicate = true;  // an empty row is a duplicate at once, the first one included
                } else {
                    // Only columns firstKey..lastKey are tokenized. When met is 0 the row stays
                    // non-duplicate: it goes to the result and never enters the key set.
                    const int32_t met = TokenizeRowSpans(bytes.data(), bytes.data() + bytes.size(), firstKey, lastKey,
                                                         tokenizerRule, spans);
                    if (met > 0) {
                        // Columns past the cells met read as empty. So a row lacking trailing key
                        // columns hashes and compares like one whose cells there are empty.
                        const auto cellOf = [&](int32_t c) {
                            const auto i = static_cast<size_t>(c - firstKey);
                            return i < spans.size() && i < static_cast<size_t>(met)
                                       ? bytes.substr(spans[i].offset, spans[i].length)
                                       : std::string_view{};
                        };
                        // The cells are fed in sorted range order, with foldCase, so keys
                        // differing only in ASCII case hash alike.
                        KeyHasher hasher;
                        for (const IntRange& k : keys) {
                            for (int32_t c = k.first; c <= k.last; ++c) {
                                hasher.AddCell(cellOf(c), foldCase);
                            }
                        }
                        // The row's offset and length are passed in the same form the confirmer
                        // later reads earlier rows from. Rows with an equal hash count as
                        // duplicates only when the lambda confirms their cells byte for byte.
                        duplicate = seen.Contains(hasher.Value(), {offset, static_cast<int32_t>(bytes.size())},
                                                  [&](const DedupKeySet::FirstRow& earlier) {
                                                      return confirmer.Same(earlier, cellOf);
                                                  });
                        // Returning false ends the walk. stopped and hasStopped carry the reason
                        // out of the callback.
                        if (confirmer.Failed()) {
                            stopped = RunResult::Failed("The source file changed or could not be read.");
                            hasStopped = true;
                            return false;
                        }
                    }
                }
                // duplicateRows grows even when there is no duplicates file. A failed result write
                // reuses the open-failure text.
                if (duplicate) {
                    ++request.duplicateRows;
                    if (duplicates.IsOpen() && !duplicates.AppendRow(raw)) {
                        stopped = RunResult::Failed(kUnableToWriteDuplicates + duplicates.ErrorText());
                        hasStopped = true;
                        return false;
                    }
                } else {
                    ++request.writtenRows;
                    if (!result.AppendRow(raw)) {
                        stopped = RunResult::Failed(kUnableToOpenResult + result.ErrorText());
                        hasStopped = true;
                        return false;
                    }
                }
                if (++visited % 4096 == 0) {
                    if (control.Stopped()) {
                        // The third field is the out-of-memory flag: false for a user stop and
                        // true when the memory limit is exceeded.
                        stopped = {RunStatus::kCancelled, {}, false};
                        hasStopped = true;
                        return false;
                    }
                    if (visited % kRowsPerCheck == 0) {
                        control.Progress(visited, total);
                        if (control.MemoryExceeded()) {
                            stopped = {RunStatus::kCancelled, {}, true};
                            hasStopped = true;
                            return false;
                        }
                    }
                }
                return true;
            });
        // A reason set inside the walk wins, then a row mismatch. The check between ranges catches
        // a stop raised after the last 4096-row check.
        if (hasStopped) {
            return stopped;
        }
        if (walked == MappedRowsStatus::kMismatch) {
            return RunResult::Failed("The source file no longer holds the rows it was indexed with.");
        }
        if (control.Stopped()) {
            return {RunStatus::kCancelled, {}, false};
        }
    }
    // The key set is emptied before the files are committed.
    seen.Clear();
    if (!result.Commit()) {
        return RunResult::Failed(kUnableToOpenResult + result.ErrorText());
    }
    if (duplicates.IsOpen() && !duplicates.Commit()) {
        return RunResult::Failed(kUnableToWriteDuplicates + duplicates.ErrorText());
    }
    const bool duplicatesWritten = !request.duplicatesPath.empty();
    // The result side-car is written first, and a failure there skips the duplicates side-car.
    // Files already committed stay in place.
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
    // Progress ends at total of total, whatever rows were visited.
    control.Progress(total, total);
    return {RunStatus::kCompleted, DeduplicateSummary(request.duplicateRows, duplicatesWritten), false};
}

}  // namespace

// For example, (3, true) gives "Duplicate rows removed: 3." followed by the line asking to see the
// removed rows.
std::string DeduplicateSummary(int32_t duplicates, bool duplicatesWritten)
{
    return FormatStd("Duplicate rows removed: %d.%s", duplicates,
                     duplicatesWritten ? "\nDo you wish to see which rows were removed?" : "");
}

// bad_alloc becomes a failure with the out-of-memory flag and no message, and other exceptions
// fail with what(). The flag is copied to the request whether it came from an exception or from
// the memory-limit stop.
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
