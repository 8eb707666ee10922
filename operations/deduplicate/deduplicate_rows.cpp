#include "operations/deduplicate/deduplicate_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>

#include "engine/document/operation_results.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/data_file.h"
#include "engine/reading/row_source.h"
#include "engine/reading/tokenizer.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/result_context.h"
#include "engine/writing/result_writer.h"
#include "operations/deduplicate/dedup_key_set.h"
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

// Tells whether the key cells of the row in hand are those of a key met before, from the key's text
// kept in the set or, when none was kept, from its first row read again from the file (both as a read
// of the file gives them: cleaned as the source's reads clean them); keeps the text of new keys.
class KeyConfirmer {
public:
    KeyConfirmer(RowSource& rows, DedupKeySet& seen, const TokenizerRule& rule, int32_t first, int32_t last,
                 const IntRangeList& keys, bool foldCase)
        : rows_(rows), seen_(seen), rule_(rule), first_(first), last_(last), keys_(keys), foldCase_(foldCase)
    {
    }

    // The first row of a new key at `offset`: its key cells kept as text (each framed by its length)
    // while the set's budget lasts.
    template <typename CellOf>
    DedupKeySet::FirstRow Enter(int64_t offset, int32_t length, CellOf&& cellOf)
    {
        DedupKeySet::FirstRow first{offset, length, seen_.BeginText()};
        if (first.text == DedupKeySet::kNoText) {
            return first;
        }
        for (const IntRange& range : keys_) {
            for (int32_t c = range.first; c <= range.last; ++c) {
                const std::string_view cell = cellOf(c);
                const auto size = static_cast<uint32_t>(cell.size());
                if (!seen_.AddText({reinterpret_cast<const char*>(&size), sizeof size}) || !seen_.AddText(cell)) {
                    seen_.DropText(first.text);
                    first.text = DedupKeySet::kNoText;
                    return first;
                }
            }
        }
        return first;
    }

    template <typename CellOf>
    bool Same(const DedupKeySet::FirstRow& earlier, CellOf&& cellOf)
    {
        if (earlier.text != DedupKeySet::kNoText) {
            return SameAsKept(seen_.Text().substr(earlier.text), cellOf);
        }
        row_.resize(static_cast<size_t>(earlier.length) + 1);
        if (rows_.ReadAt(earlier.offset, row_.data(), static_cast<size_t>(earlier.length)) != earlier.length) {
            failed_ = true;
            return false;
        }
        const std::string_view bytes(row_.data(), static_cast<size_t>(earlier.length));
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
    template <typename CellOf>
    bool SameAsKept(std::string_view kept, CellOf&& cellOf) const
    {
        size_t at = 0;
        for (const IntRange& range : keys_) {
            for (int32_t c = range.first; c <= range.last; ++c) {
                uint32_t size = 0;
                std::memcpy(&size, kept.data() + at, sizeof size);
                at += sizeof size;
                if (!EqualFolded(kept.substr(at, size), cellOf(c), foldCase_)) {
                    return false;
                }
                at += size;
            }
        }
        return true;
    }

    RowSource& rows_;
    DedupKeySet& seen_;
    const TokenizerRule& rule_;
    int32_t first_;
    int32_t last_;
    const IntRangeList& keys_;
    bool foldCase_;
    std::vector<char> row_;
    std::vector<CellSpan> spans_;
    bool failed_ = false;
};

Outcome WriteSidecar(CVantrelDoc& doc, const AppSettings& settings, const CFileExtractInfo& request,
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
        return Outcome::Failed(error);
    }
    return Outcome::Completed();
}

// Why the result or duplicates file cannot be written where the request names it; empty when they can.
std::string RefusedTargets(const CFileExtractInfo& request, const std::string& source, const ProtectedPaths& openPaths)
{
    std::vector<std::string> protectedPaths = openPaths.paths;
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
    DuplicatePass(const CFileExtractInfo& request, TokenizerRule rule, const IntRangeList& keys, RowSource& rows,
                  DedupKeySet& seen, OperationContext& context, uint64_t (*keyHash)(uint64_t), int64_t total,
                  DeduplicateReport& report)
        : rule_(std::move(rule)), keys_(keys), firstKey_(keys.front().first), lastKey_(LastKey(keys)), rows_(rows),
          seen_(seen), context_(context), keyHash_(keyHash), total_(total), foldCase_(request.ignoreCase),
          report_(report), confirmer_(rows, seen, rule_, firstKey_, lastKey_, keys_, foldCase_)
    {
    }

    // Passes file rows first..last; false when the run stops there (Stopped() says how). The rows are
    // taken in batches from the segment held: the keys of a batch are cut and hashed first, and the
    // table's slots fetched ahead, before the rows are decided in order.
    bool Pass(int32_t first, int32_t last, ResultWriter& result, ResultWriter& duplicates)
    {
        rows_.Seek(first);
        for (int32_t row = first; row <= last;) {
            size_t count = 0;
            do {
                if (!rows_.Next(view_)) {
                    return Stop(Outcome::Failed("The source file no longer holds the rows it was indexed with."));
                }
                Prepare(batch_[count++]);
                ++row;
            } while (count < batch_.size() && row <= last && rows_.NextInHeldSegment());
            for (size_t i = 0; i < count; ++i) {
                const BatchRow& held = batch_[i];
                const bool duplicate = IsDuplicate(held);
                if (confirmer_.Failed()) {
                    return Stop(Outcome::Failed("The source file changed or could not be read."));
                }
                if (duplicate) {
                    ++report_.duplicateRows;
                    if (duplicates.IsOpen() && !duplicates.AppendRow(held.raw)) {
                        return Stop(Outcome::Failed(kUnableToWriteDuplicates + duplicates.ErrorText()));
                    }
                } else {
                    ++report_.writtenRows;
                    if (!result.AppendRow(held.raw)) {
                        return Stop(Outcome::Failed(kUnableToOpenResult + result.ErrorText()));
                    }
                }
                if (++visited_ % 4096 == 0 && !Check()) {
                    return false;
                }
            }
        }
        return true;
    }
    Outcome TakeStopped() { return std::move(stopped_); }

private:
    static int32_t LastKey(const IntRangeList& keys)
    {
        int32_t last = keys.front().first;
        for (const IntRange& k : keys) {
            last = std::max(last, k.last);
        }
        return last;
    }

    bool Stop(Outcome ended)
    {
        stopped_ = std::move(ended);
        return false;
    }

    // A row of a batch: its bytes as stored (valid while its segment is held), its key cells and the
    // key's hash.
    struct BatchRow {
        std::string_view raw;
        int64_t offset = 0;
        int32_t length = 0;  // without the line end
        int32_t met = 0;     // what the tokenizer met; 0 or less: no key cell (the row is kept)
        uint64_t hash = 0;
        std::vector<CellSpan> spans;

        std::string_view Cell(int32_t column, int32_t firstKey) const
        {
            const auto i = static_cast<size_t>(column - firstKey);
            return i < spans.size() && i < static_cast<size_t>(met) ? raw.substr(spans[i].offset, spans[i].length)
                                                                    : std::string_view{};
        }
    };

    void Prepare(BatchRow& held)
    {
        held.raw = view_.raw;
        held.offset = view_.fileOffset;
        const std::string_view bytes = view_.Bytes();
        held.length = static_cast<int32_t>(bytes.size());
        held.met = 0;
        if (bytes.empty()) {
            return;
        }
        held.met = TokenizeRowSpans(bytes.data(), bytes.data() + bytes.size(), firstKey_, lastKey_, rule_, held.spans);
        if (held.met <= 0) {
            return;
        }
        KeyHasher hasher;
        for (const IntRange& k : keys_) {
            for (int32_t c = k.first; c <= k.last; ++c) {
                hasher.AddCell(held.Cell(c, firstKey_), foldCase_);
            }
        }
        held.hash = keyHash_ != nullptr ? KeyHasher::NonZero(keyHash_(hasher.Value())) : hasher.Value();
        seen_.Prefetch(held.hash);
    }

    // Whether the row's key was met in an earlier row (an empty row always counts as met; a row without
    // a key cell never does); a key not met is entered.
    bool IsDuplicate(const BatchRow& held)
    {
        if (held.length == 0) {
            return true;
        }
        if (held.met <= 0) {
            return false;
        }
        const auto cellOf = [&](int32_t c) { return held.Cell(c, firstKey_); };
        return seen_.Contains(
            held.hash, [&](const DedupKeySet::FirstRow& earlier) { return confirmer_.Same(earlier, cellOf); },
            [&] { return confirmer_.Enter(held.offset, held.length, cellOf); });
    }

    // Every 4096 rows: the stop request, and every kRowsPerCheck the progress and the memory bound.
    bool Check()
    {
        if (context_.StopRequested()) {
            return Stop(Outcome::Cancelled());
        }
        if (visited_ % kRowsPerCheck == 0) {
            context_.ReportProgress(visited_, total_);
            if (context_.CheckMemoryLimit() || context_.OutOfMemory()) {
                return Stop(Outcome::Cancelled(kMemoryLimitMessage));
            }
        }
        return true;
    }

    const TokenizerRule rule_;
    const IntRangeList& keys_;
    int32_t firstKey_;
    int32_t lastKey_;
    RowSource& rows_;
    DedupKeySet& seen_;
    OperationContext& context_;
    uint64_t (*keyHash_)(uint64_t);
    int64_t total_;
    bool foldCase_;
    DeduplicateReport& report_;
    KeyConfirmer confirmer_;
    RowView view_;
    std::array<BatchRow, 32> batch_;
    int64_t visited_ = 0;
    Outcome stopped_;
};

Outcome Run(const CFileExtractInfo& request, CVantrelDoc& doc, RowSource& rowSource, OperationContext& context,
            const DeduplicateTuning& tuning, DeduplicateReport& report)
{
    const std::string source = request.sourcePath.empty() ? doc.GetPathName() : request.sourcePath;
    if (std::string refused = RefusedTargets(request, source, context.Protected()); !refused.empty()) {
        return Outcome::Failed(refused);
    }
    int32_t rows = 0;
    int32_t columns = 1;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        if (!index->scanComplete) {
            return Outcome::Failed("The file is still being read.");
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
    rowSource.SetPath(source);
    rowSource.SetFileRows(true);
    std::string error;
    if (!rowSource.Open(&error)) {
        return Outcome::Failed("Unable to read the source file.\n" + error);
    }

    std::string duplicatesPath = request.duplicatesPath;
    ResultWriter duplicates(request.rule, context.FileCalls());
    if (!duplicatesPath.empty() && !duplicates.Open(duplicatesPath)) {
        duplicatesPath.clear();  // the run goes on without it, as if none had been asked for
    }
    ResultWriter result(request.rule, context.FileCalls());
    if (!result.Open(request.resultPath)) {
        return Outcome::Failed(kUnableToOpenResult + result.ErrorText());
    }
    result.ReadFrom(read);
    duplicates.ReadFrom(read);

    DedupKeySet seen(tuning.keyTextBytes);
    int64_t total = 0;
    for (const IntRange& r : request.rowRanges) {
        total += std::abs(int64_t{r.last} - r.first) + 1;
    }
    DuplicatePass pass(request, MakeTokenizerRule(doc.rule), keys, rowSource, seen, context, tuning.keyHash, total,
                       report);
    for (const IntRange& range : request.rowRanges) {
        const int32_t first = std::min(range.first, range.last);
        const int32_t last = std::max(range.first, range.last);
        if (first < 1 || last > rows) {
            return Outcome::Failed("A row lies outside the file.");
        }
        if (!pass.Pass(first, last, result, duplicates)) {
            return pass.TakeStopped();
        }
        if (context.StopRequested()) {
            return Outcome::Cancelled();
        }
    }
    seen.Clear();
    if (!result.Commit()) {
        return Outcome::Failed(kUnableToOpenResult + result.ErrorText());
    }
    if (duplicates.IsOpen() && !duplicates.Commit()) {
        return Outcome::Failed(kUnableToWriteDuplicates + duplicates.ErrorText());
    }
    const AppSettings& settings = context.Settings();
    Outcome sidecar = WriteSidecar(doc, settings, request, request.resultPath, result.TakeIndex(), result.Rows(), false,
                                   columns);
    if (sidecar.kind != OutcomeKind::Completed) {
        return sidecar;
    }
    if (!duplicatesPath.empty()) {
        sidecar = WriteSidecar(doc, settings, request, duplicatesPath, duplicates.TakeIndex(), duplicates.Rows(), true,
                               columns);
        if (sidecar.kind != OutcomeKind::Completed) {
            return sidecar;
        }
    }
    context.ReportProgress(total, total);
    report.message = DeduplicateSummary(static_cast<int32_t>(report.duplicateRows), !duplicatesPath.empty());
    report.secondResultPath = duplicatesPath;
    return Outcome::Completed();
}

}  // namespace

std::string DeduplicateSummary(int32_t duplicates, bool duplicatesWritten)
{
    return FormatStd("Duplicate rows removed: %d.%s", duplicates,
                     duplicatesWritten ? "\nDo you wish to see which rows were removed?" : "");
}

Outcome DeduplicateRun(const CFileExtractInfo& request, CVantrelDoc& doc, RowSource& rows, OperationContext& context,
                       const DeduplicateTuning& tuning)
{
    auto report = std::make_unique<DeduplicateReport>();
    report->operationName = kDeduplicateName;
    report->resultPath = request.resultPath;
    Outcome outcome;
    try {
        outcome = Run(request, doc, rows, context, tuning, *report);
    } catch (const std::bad_alloc&) {
        outcome = Outcome::Failed(kMemoryLimitMessage);
    } catch (const std::exception& e) {
        outcome = Outcome::Failed(e.what());
    }
    outcome.report = std::move(report);
    return outcome;
}
