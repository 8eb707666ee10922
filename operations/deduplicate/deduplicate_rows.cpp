#include "operations/deduplicate/deduplicate_rows.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>

#include "engine/common/run_pool.h"
#include "engine/common/spare_shelf.h"
#include "engine/document/operation_results.h"
#include "engine/document/thrown_failure.h"
#include "engine/reading/data_file.h"
#include "engine/reading/row_source.h"
#include "engine/reading/stored_rows.h"
#include "engine/reading/tokenizer.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/result_context.h"
#include "engine/writing/result_writer.h"
#include "operations/deduplicate/dedup_key_set.h"
#include "operations/shared/result_left.h"
#include "operations/sort_split/pass_rows.h"
#include "platform/path.h"

namespace {

constexpr const char* kUnableToOpenResult = "Unable to open result file.\n";
constexpr const char* kUnableToWriteDuplicates = "Unable to write the duplicates file.\n";
constexpr int64_t kRowsPerCheck = 65536;

// Cuts the key cells of a row and frames them (each cell's length, then its bytes, case-folded A to Z
// when asked), so that two rows have the same key exactly when their framed keys are the same bytes.
// Read-only once made: the pool's threads share one.
class KeyCutter {
public:
    // `keys`: the key columns, in column order; none for a key of every cell a row has (see Cut).
    KeyCutter(TokenizerRule rule, IntRangeList keys, bool foldCase)
        : rule_(std::move(rule)), keys_(std::move(keys)), everyCell_(keys_.empty()),
          first_(everyCell_ ? 1 : keys_.front().first), last_(everyCell_ ? INT32_MAX : LastKey(keys_)),
          foldCase_(foldCase)
    {
    }

    // Appends the framed key of the row `bytes` (without its line end, not empty) to `out` and gives its
    // hash in `hash`; false when the row has no key cell (it is then never a duplicate) and nothing is
    // appended. A key column the row lacks counts as an empty cell. A key of every cell is the row's cells
    // up to its last one that is not empty (so `a,b` and `a,b,` are one key: a missing cell counts as an
    // empty one there too), those past the document's counted columns and the text past the last width
    // of a fixed-width row included, led by their number.
    bool Cut(std::string_view bytes, std::vector<CellSpan>& spans, std::string& out, uint64_t& hash) const
    {
        const int32_t met = TokenizeRowSpans(bytes.data(), bytes.data() + bytes.size(), first_, last_, rule_, spans);
        if (met <= 0) {
            return false;
        }
        KeyHasher hasher;
        if (everyCell_) {
            size_t cells = spans.size();
            while (cells > 0 && spans[cells - 1].length == 0) {
                --cells;
            }
            // Keys of as many cells never begin one another; the count keeps that true of keys of any
            // number of cells (KeyConfirmer relies on it).
            const auto count = static_cast<uint32_t>(cells);
            out.append(reinterpret_cast<const char*>(&count), sizeof count);
            for (size_t i = 0; i < cells; ++i) {
                AddCell(bytes.substr(spans[i].offset, spans[i].length), hasher, out);
            }
            hash = hasher.Value();
            return true;
        }
        for (const IntRange& k : keys_) {
            for (int32_t c = k.first; c <= k.last; ++c) {
                const auto i = static_cast<size_t>(c - first_);
                AddCell(i < spans.size() && i < static_cast<size_t>(met)
                            ? bytes.substr(spans[i].offset, spans[i].length)
                            : std::string_view{},
                        hasher, out);
            }
        }
        hash = hasher.Value();
        return true;
    }

private:
    static int32_t LastKey(const IntRangeList& keys)
    {
        int32_t last = keys.front().first;
        for (const IntRange& k : keys) {
            last = std::max(last, k.last);
        }
        return last;
    }

    // One key cell into the hash and, framed by its length, into `out`.
    void AddCell(std::string_view cell, KeyHasher& hasher, std::string& out) const
    {
        hasher.AddCell(cell, foldCase_);
        const auto size = static_cast<uint32_t>(cell.size());
        out.append(reinterpret_cast<const char*>(&size), sizeof size);
        const size_t at = out.size();
        out.append(cell);
        if (foldCase_) {
            for (size_t j = at; j < out.size(); ++j) {
                const char ch = out[j];
                out[j] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
            }
        }
    }

    TokenizerRule rule_;
    IntRangeList keys_;
    bool everyCell_;
    int32_t first_;
    int32_t last_;
    bool foldCase_;
};

// A piece of the rows to de-duplicate: file rows first..last, read and their keys cut and hashed on a pool
// thread, decided in file order on the worker, then written out on the pool while the worker decides
// the next pieces. The piece holds the row source it was read with until it is written: its rows are
// served from that source's buffer, copied only where the piece runs past the segment held.
struct Piece {
    enum class Kind : uint8_t {
        kEmpty,  // no bytes before the line end: always a duplicate
        kNoKey,  // not even the first key cell: always kept
        kKeyed,
    };
    struct Row {
        uint64_t hash = 0;
        int64_t offset = 0;   // in the file
        int32_t length = 0;   // without the line end
        uint32_t end = 0;     // where the row with its line end ends in `bytes`
        uint32_t keyEnd = 0;  // where its framed key ends in `keys`
        Kind kind = Kind::kEmpty;
        bool duplicate = false;
    };

    int32_t first = 0;
    int32_t last = 0;
    // Taken from the shelf for the cut; handed back once the piece is written.
    std::optional<ReaderShelf<StoredRows>::Held> source;
    std::string_view bytes;  // the rows as read (the replacement applied), one after the other
    std::string keys;        // the framed keys of the keyed rows, one after the other
    std::vector<Row> rows;
    std::vector<std::vector<uint32_t>> byPart;  // the keyed rows of each part of the keys, in order
    std::string error;  // why the rows could not be read, or the write failed; empty when they were

    // Scratch of the threads that fill and write the piece.
    RowView view;
    std::vector<CellSpan> spans;
    std::vector<uint32_t> runEnds;
    std::string copied;  // the rows' bytes once the piece has run past the segment its source held

    std::string_view Key(size_t i) const
    {
        const uint32_t begin = i == 0 ? 0 : rows[i - 1].keyEnd;
        return std::string_view(keys).substr(begin, rows[i].keyEnd - begin);
    }
    size_t Expected() const { return static_cast<size_t>(int64_t{last} - first + 1); }
};

// Where a piece lies: file rows first..last, the first `held` of them in the segment of the first.
struct PieceRows {
    int32_t first = 0;
    int32_t last = 0;
    int32_t heldLast = 0;
};

// The part of the key set a key of hash `hash` belongs to, of `parts`.
size_t PartOf(uint64_t hash, size_t parts)
{
    return static_cast<size_t>(hash % parts);
}

// Reads `where` into `piece` with `piece.source`, cutting and hashing the rows' keys and listing the
// keyed rows of each of `parts` parts. Stops early (fewer rows) when `stop` is requested; a row that
// cannot be read leaves the error.
void CutPiece(const KeyCutter& cutter, uint64_t (*keyHash)(uint64_t), size_t parts, PieceRows where,
              const std::stop_token& stop, Piece& piece)
{
    piece.first = where.first;
    piece.last = where.last;
    piece.bytes = {};
    piece.keys.clear();
    piece.rows.clear();
    piece.error.clear();
    piece.copied.clear();
    piece.byPart.resize(parts);
    for (std::vector<uint32_t>& rows : piece.byPart) {
        rows.clear();
    }
    StoredRows& rows = **piece.source;
    rows.Seek(where.first);
    const char* begin = nullptr;
    const char* end = nullptr;
    bool copying = false;
    for (int32_t row = where.first; row <= where.last; ++row) {
        if ((row & 0xFFF) == 0 && stop.stop_requested()) {
            return;
        }
        if (!copying && row > where.heldLast) {
            // The source is about to read another segment over the bytes served so far.
            piece.copied.assign(begin, end);
            copying = true;
        }
        if (!rows.Next(piece.view)) {
            piece.error = "The source file no longer holds the rows it was indexed with.";
            return;
        }
        const RowView& view = piece.view;
        if (copying) {
            piece.copied.append(view.raw);
        } else if (begin == nullptr || view.raw.data() == end) {
            begin = begin == nullptr ? view.raw.data() : begin;
            end = view.raw.data() + view.raw.size();
        } else {
            piece.copied.assign(begin, end);
            piece.copied.append(view.raw);
            copying = true;
        }
        Piece::Row& held = piece.rows.emplace_back();
        held.offset = view.fileOffset;
        const std::string_view bytes = view.Bytes();
        held.length = static_cast<int32_t>(bytes.size());
        if (!bytes.empty()) {
            held.kind = Piece::Kind::kNoKey;
            if (cutter.Cut(bytes, piece.spans, piece.keys, held.hash)) {
                held.kind = Piece::Kind::kKeyed;
                if (keyHash != nullptr) {
                    held.hash = KeyHasher::NonZero(keyHash(held.hash));
                }
                piece.byPart[PartOf(held.hash, parts)].push_back(static_cast<uint32_t>(piece.rows.size() - 1));
            }
        }
        held.keyEnd = static_cast<uint32_t>(piece.keys.size());
        held.end = static_cast<uint32_t>(copying ? piece.copied.size() : static_cast<size_t>(end - begin));
    }
    piece.bytes = copying ? std::string_view(piece.copied) : std::string_view(begin, static_cast<size_t>(end - begin));
}

// Appends the piece's rows begin..end - 1 (one after the other in its bytes) to `out` as one run.
bool AppendRun(Piece& piece, size_t begin, size_t end, ResultWriter& out)
{
    const uint32_t from = begin == 0 ? 0 : piece.rows[begin - 1].end;
    piece.runEnds.clear();
    for (size_t i = begin; i < end; ++i) {
        piece.runEnds.push_back(piece.rows[i].end - from);
    }
    return out.AppendRowsEndingAt(piece.bytes.substr(from, piece.rows[end - 1].end - from), piece.runEnds);
}

// Writes the decided piece: its kept rows to the result and its duplicates to the duplicates file when
// one is open, each run of neighbouring rows going to the same file at once. False with the piece's
// error set on a failure.
bool WritePiece(Piece& piece, ResultWriter& result, ResultWriter& duplicates)
{
    for (size_t begin = 0; begin < piece.rows.size();) {
        const bool duplicate = piece.rows[begin].duplicate;
        size_t end = begin + 1;
        while (end < piece.rows.size() && piece.rows[end].duplicate == duplicate) {
            ++end;
        }
        if (!duplicate && !AppendRun(piece, begin, end, result)) {
            piece.error = kUnableToOpenResult + result.ErrorText();
            return false;
        }
        if (duplicate && duplicates.IsOpen() && !AppendRun(piece, begin, end, duplicates)) {
            piece.error = kUnableToWriteDuplicates + duplicates.ErrorText();
            return false;
        }
        begin = end;
    }
    return true;
}

// Tells whether a row's framed key is that of a key met before: from the key's text kept in the set or,
// when none was kept, from its first row read again from the file.
class KeyConfirmer {
public:
    KeyConfirmer(StoredRows& rows, const DedupKeySet& seen, const KeyCutter& cutter)
        : rows_(rows), seen_(seen), cutter_(cutter)
    {
    }

    bool Same(const DedupKeySet::FirstRow& earlier, std::string_view key)
    {
        if (earlier.text != DedupKeySet::kNoText) {
            // Framed keys never begin one another (those of a row's every cell lead with their number of
            // cells): the bytes from the kept text's start are the key's whole text exactly when they begin
            // with `key`.
            const std::string_view kept = seen_.Text().substr(earlier.text);
            return kept.size() >= key.size() && std::memcmp(kept.data(), key.data(), key.size()) == 0;
        }
        row_.resize(static_cast<size_t>(earlier.length) + 1);
        if (rows_.ReadAt(earlier.offset, row_.data(), static_cast<size_t>(earlier.length)) != earlier.length) {
            failed_ = true;
            return false;
        }
        earlierKey_.clear();
        uint64_t hash = 0;
        cutter_.Cut(std::string_view(row_.data(), static_cast<size_t>(earlier.length)), spans_, earlierKey_, hash);
        return earlierKey_ == key;
    }
    bool Failed() const { return failed_; }

private:
    StoredRows& rows_;
    const DedupKeySet& seen_;
    const KeyCutter& cutter_;
    std::vector<char> row_;
    std::vector<CellSpan> spans_;
    std::string earlierKey_;
    bool failed_ = false;
};

Outcome WriteSidecar(const AppSettings& settings, const CFileExtractInfo& request, const std::string& path,
                     RowIndex index, int64_t rows, bool duplicatesFile, int32_t columns)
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
    if (!WriteResultContextExtract(request.document.columnWidths, settings, context, &error)) {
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

// The keys whose hash falls in one part of the hashes, with the source their first rows are read back
// with. The parts are decided on several threads at once: a key's rows all fall in one part, and each
// part takes its rows in file order.
struct KeyPart {
    KeyPart(StoredRows& rows, const KeyCutter& cutter, size_t textBudget)
        : seen(textBudget), confirmer(rows, seen, cutter)
    {
    }

    DedupKeySet seen;
    KeyConfirmer confirmer;
};

// The one pass of a de-duplication: each row is a duplicate of a row met before it (its key cells equal,
// compared case-folded when asked) and goes to the duplicates file, or goes out to the result. An empty
// row is a duplicate at once, the first one included. The rows are read and their keys cut in pieces on
// the run's pool; the worker takes the pieces in file order and decides each one part of the keys at a
// time, or the parts side by side on the pool, every part in file order (so the first of equal rows is
// the one kept, whatever the threads); one pool unit at a time writes the pieces decided, in order,
// while the next are decided.
class DuplicatePass {
public:
    // `partRows`: a source for each part of the keys, to read first rows back with; `helpers`: the
    // sources the pieces are read with.
    DuplicatePass(const KeyCutter& cutter, const std::vector<StoredRows*>& partRows, std::vector<StoredRows*> helpers,
                  OperationContext& context, const DeduplicateTuning& tuning, int64_t total, DeduplicateReport& report)
        : cutter_(cutter), helpers_(std::move(helpers)), context_(context), tuning_(tuning), total_(total),
          report_(report)
    {
        for (StoredRows* rows : partRows) {
            parts_.push_back(std::make_unique<KeyPart>(*rows, cutter, tuning.keyTextBytes / partRows.size()));
        }
    }

    // Frees the keys met, once every row is decided.
    void ReleaseKeys()
    {
        for (const std::unique_ptr<KeyPart>& part : parts_) {
            part->seen.Clear();
        }
    }

    // Passes the file rows of `ranges` (each first <= last, inside the file) in order, writing to
    // `result` and `duplicates`; false when the run stops (TakeStopped() says how).
    bool Pass(const IntRangeList& ranges, const SegmentList& segments, ResultWriter& result, ResultWriter& duplicates)
    {
        RunPool pool(context_.Threads(), context_.StopToken());
        const std::stop_token stop = pool.StopToken();
        ReaderShelf<StoredRows> shelf(*helpers_.front(), {helpers_.begin() + 1, helpers_.end()});
        PieceCursor cursor{ranges, segments, std::max(1, tuning_.pieceRows)};
        // Each piece holds a source from its cut to the end of its write, and no more pieces are out than
        // sources: a cut never waits for one.
        const InOrderEnd end = RunInOrder<Piece>(
            pool, helpers_.size(),
            [&](size_t /*out*/) -> NextUnit<PieceRows> {
                if (!cursor.More()) {
                    return std::nullopt;
                }
                return cursor.Next();
            },
            [&](PieceRows where, Piece& piece) {
                piece.source.emplace(shelf.Take());
                CutPiece(cutter_, tuning_.keyHash, parts_.size(), where, stop, piece);
            },
            [&](Piece& piece) { return TakeCut(piece, pool); },
            AfterTake{[&](Piece& piece) {
                          WritePiece(piece, result, duplicates);
                          piece.source.reset();
                      },
                      [&](const Piece& piece) { return TakeWritten(piece); }});
        if (end == InOrderEnd::kStopped) {
            return Stop(Outcome::Cancelled());
        }
        return end == InOrderEnd::kDone;
    }
    Outcome TakeStopped() { return std::move(stopped_); }

private:
    // The pieces of the ranges in order: each within a segment of the index, or whole small segments
    // together, of about a segment's bytes and at most `pieceRows` rows.
    class PieceCursor {
    public:
        PieceCursor(const IntRangeList& ranges, const SegmentList& segments, int32_t pieceRows)
            : ranges_(ranges), segments_(segments), pieceRows_(pieceRows), next_(ranges.empty() ? 0 : ranges[0].first)
        {
        }
        bool More() const { return range_ < ranges_.size(); }
        PieceRows Next()
        {
            PieceRows piece{next_, next_, next_};
            const int32_t rangeLast = ranges_[range_].last;
            const int32_t most = static_cast<int32_t>(std::min<int64_t>(int64_t{next_} + pieceRows_ - 1, rangeLast));
            const int32_t found = FindSegmentOfRowIn(segments_, next_);
            if (found < 0) {
                piece.last = piece.heldLast = most;  // rows past the index: the read reports them
            } else {
                piece.heldLast = segments_[static_cast<size_t>(found)].lastRow;
                int64_t bytes = 0;
                for (auto s = static_cast<size_t>(found);
                     s < segments_.size() && piece.last < most && bytes < kPieceBytes; ++s) {
                    piece.last = segments_[s].lastRow;
                    bytes += segments_[s].byteLength;
                }
                piece.last = std::clamp(piece.last, next_, most);
            }
            if (piece.last == rangeLast) {
                ++range_;
                next_ = More() ? ranges_[range_].first : 0;
            } else {
                next_ = piece.last + 1;
            }
            return piece;
        }

    private:
        static constexpr int64_t kPieceBytes = int64_t{2} << 20;

        const IntRangeList& ranges_;
        const SegmentList& segments_;
        int32_t pieceRows_;
        size_t range_ = 0;
        int32_t next_;
    };

    bool Stop(Outcome ended)
    {
        stopped_ = std::move(ended);
        return false;
    }

    // A piece cut, taken back in file order: its rows decided. False when the run stops.
    bool TakeCut(Piece& piece, RunPool& pool)
    {
        if (context_.StopRequested()) {
            return Stop(Outcome::Cancelled());
        }
        if (!piece.error.empty()) {
            return Stop(Outcome::Failed(piece.error));
        }
        if (piece.rows.size() != piece.Expected()) {
            return Stop(Outcome::Cancelled());
        }
        return Decide(piece, pool);
    }

    // A piece written, taken back in file order; false when the run stops.
    bool TakeWritten(const Piece& piece)
    {
        if (context_.StopRequested()) {
            return Stop(Outcome::Cancelled());
        }
        if (!piece.error.empty()) {
            return Stop(Outcome::Failed(piece.error));
        }
        return true;
    }

    // Decides the piece's rows: the keyed ones part by part on the pool, each part's in file order (a key
    // not met before is entered); then, in order, the others, and the counts.
    bool Decide(Piece& piece, RunPool& pool)
    {
        const auto decide = [&](size_t p) { DecidePart(piece, *parts_[p], piece.byPart[p]); };
        size_t keys = 0;
        for (const std::unique_ptr<KeyPart>& part : parts_) {
            keys += part->seen.Size();
        }
        // Few keys stay in the cache and are decided here at once; many miss it on nearly every row, and
        // threads deciding parts side by side wait for more of those misses at a time.
        if (keys < tuning_.spreadKeys) {
            for (size_t p = 0; p < parts_.size(); ++p) {
                decide(p);
            }
        } else if (!pool.ForEach(parts_.size(), decide)) {
            return Stop(Outcome::Cancelled());
        }
        for (const std::unique_ptr<KeyPart>& part : parts_) {
            if (part->confirmer.Failed()) {
                return Stop(Outcome::Failed("The source file changed or could not be read."));
            }
        }
        for (Piece::Row& row : piece.rows) {
            if (row.kind != Piece::Kind::kKeyed) {
                row.duplicate = row.kind == Piece::Kind::kEmpty;
            }
            ++(row.duplicate ? report_.duplicateRows : report_.writtenRows);
            if (++visited_ % 4096 == 0 && !Check()) {
                return false;
            }
        }
        return true;
    }

    // Decides `rows` of the piece, keyed rows of `part`, in order. The slots of the rows a few ahead are
    // fetched while a row is decided.
    static void DecidePart(Piece& piece, KeyPart& part, const std::vector<uint32_t>& rows)
    {
        constexpr size_t kFetchAhead = 32;
        const size_t count = rows.size();
        for (size_t k = 0; k < std::min(count, kFetchAhead); ++k) {
            part.seen.Prefetch(piece.rows[rows[k]].hash);
        }
        for (size_t k = 0; k < count && !part.confirmer.Failed(); ++k) {
            if (k + kFetchAhead < count) {
                part.seen.Prefetch(piece.rows[rows[k + kFetchAhead]].hash);
            }
            Piece::Row& row = piece.rows[rows[k]];
            const std::string_view key = piece.Key(rows[k]);
            row.duplicate = part.seen.Contains(
                row.hash, [&](const DedupKeySet::FirstRow& earlier) { return part.confirmer.Same(earlier, key); },
                [&] {
                    return DedupKeySet::FirstRow{row.offset, row.length, part.seen.KeepText(key)};
                });
        }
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

    const KeyCutter& cutter_;
    std::vector<StoredRows*> helpers_;
    std::vector<std::unique_ptr<KeyPart>> parts_;
    OperationContext& context_;
    const DeduplicateTuning& tuning_;
    int64_t total_;
    DeduplicateReport& report_;
    int64_t visited_ = 0;
    Outcome stopped_;
};

Outcome Run(const CFileExtractInfo& request, RowSource& rowSource, OperationContext& context,
            const DeduplicateTuning& tuning, DeduplicateReport& report)
{
    const DocumentFacts& doc = request.document;
    const std::string source = request.sourcePath.empty() ? doc.path : request.sourcePath;
    if (std::string refused = RefusedTargets(request, source, context.Protected()); !refused.empty()) {
        return Outcome::Failed(refused);
    }
    int32_t columns = 1;
    const DocumentIndex::SnapshotPtr& index = doc.index;
    if (!index || !index->scanComplete) {
        return Outcome::Failed("The file is still being read.");
    }
    columns = index->columnCount;
    IntRangeList ranges;
    int64_t total = 0;
    for (const IntRange& range : request.rowRanges) {
        const int32_t first = std::min(range.first, range.last);
        const int32_t last = std::max(range.first, range.last);
        if (first < 1 || last > index->rowCount) {
            return Outcome::Failed("A row lies outside the file.");
        }
        ranges.push_back({first, last});
        total += int64_t{last} - first + 1;
    }

    ReadSources read;
    if (source == doc.path) {
        read = doc.read;
    } else {
        read.Add(source);
    }
    // The rows are read as stored. The pieces are read with sources of their own, a few more than the
    // threads that cut them, so that pieces waiting to be decided or written leave every thread one.
    std::vector<std::unique_ptr<StoredRows>> sources;
    const auto newSource = [&] {
        StoredRows* rows = sources.emplace_back(std::make_unique<StoredRows>(rowSource.ReadView())).get();
        rows->SetPath(source);
        return rows;
    };
    const int32_t helperCount = context.Threads() == 1 ? 1 : context.Threads() + 1;
    std::vector<StoredRows*> helpers;
    helpers.reserve(static_cast<size_t>(helperCount));
    for (int32_t i = 0; i < helperCount; ++i) {
        helpers.push_back(newSource());
    }
    // The keys in as many parts as the run has threads, each part reading back with a source of its own.
    StoredRows* const first = newSource();
    std::vector<StoredRows*> partRows{first};
    while (partRows.size() < static_cast<size_t>(context.Threads())) {
        partRows.push_back(newSource());
    }
    std::string error;
    if (!first->Open(&error)) {
        return Outcome::Failed("Unable to read the source file.\n" + error);
    }

    // Files that gather no more than a segment: each segment the writers close goes to the disk as it
    // stands, not copied into the file's buffer first.
    constexpr size_t kFileBuffer = size_t{2} << 20;
    std::string duplicatesPath = request.duplicatesPath;
    ResultWriter duplicates(request.rule, context.FileCalls(), kFileBuffer);
    if (!duplicatesPath.empty() && !duplicates.Open(duplicatesPath)) {
        duplicatesPath.clear();  // the run goes on without it, as if none had been asked for
    }
    ResultWriter result(request.rule, context.FileCalls(), kFileBuffer);
    if (!result.Open(request.resultPath)) {
        return Outcome::Failed(kUnableToOpenResult + result.ErrorText());
    }
    result.ReadFrom(read);
    duplicates.ReadFrom(read);

    const KeyCutter cutter(MakeTokenizerRule(doc.rule),
                           request.keyIsWholeRow ? IntRangeList{} : KeyRanges(request.filterColumns, columns),
                           request.ignoreCase);
    DuplicatePass pass(cutter, partRows, std::move(helpers), context, tuning, total, report);
    if (!pass.Pass(ranges, index->segments, result, duplicates)) {
        return pass.TakeStopped();
    }
    if (context.StopRequested()) {
        return Outcome::Cancelled();
    }
    pass.ReleaseKeys();
    if (!result.Commit(context.StopToken())) {
        return result.Stopped() ? Outcome::Cancelled() : Outcome::Failed(result.FailureText(kUnableToOpenResult));
    }
    if (duplicates.IsOpen() && !duplicates.Commit(context.StopToken())) {
        return duplicates.Stopped() ? Outcome::Cancelled()
                                    : Outcome::Failed(duplicates.FailureText(kUnableToWriteDuplicates));
    }
    const AppSettings& settings = context.Settings();
    Outcome sidecar = WriteSidecar(settings, request, request.resultPath, result.TakeIndex(), result.Rows(), false,
                                   columns);
    if (sidecar.kind != OutcomeKind::Completed) {
        return sidecar;
    }
    if (!duplicatesPath.empty()) {
        sidecar = WriteSidecar(settings, request, duplicatesPath, duplicates.TakeIndex(), duplicates.Rows(), true,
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

Outcome DeduplicateRun(const CFileExtractInfo& request, RowSource& rows, OperationContext& context,
                       const DeduplicateTuning& tuning)
{
    auto report = std::make_unique<DeduplicateReport>();
    report->operationName = kDeduplicateName;
    report->resultPath = request.resultPath;
    // The count of rows removed is news, not a warning.
    report->messageIcon = ResultMessageIcon::Information;
    const ResultLeft left(request.resultPath);
    Outcome outcome = RunCatching([&] { return Run(request, rows, context, tuning, *report); }, {kMemoryLimitMessage});
    outcome.report = std::move(report);
    left.Apply(outcome);
    return outcome;
}
