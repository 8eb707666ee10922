// Loading a side-car: its bytes read into a scratch record, every count, segment and value checked against
// the data file, and only then taken into the document.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/overlay/bookmarks.h"
#include "engine/reading/file_buffer.h"
#include "engine/reading/row_index.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/file_context.h"
#include "engine/side_cars/written_columns.h"
#include "platform/archive.h"
#include "platform/file.h"

namespace {

// Largest width or height a side-car may give a column or row, in pixels.
constexpr int32_t kMaxStoredSize = 65535;

// A side-car as read, before anything reaches the document: the record its writer stored (its rule,
// segments and bookmarks pointing at the members below, the segments and bookmarks only when stored),
// and what only a reader sees of it.
struct LoadedContext {
    LoadedContext() = default;
    LoadedContext(const LoadedContext&) = delete;
    LoadedContext& operator=(const LoadedContext&) = delete;

    ContextRecord record;
    int64_t modificationTime = 0;  // whole seconds, as field 5 holds them
    CParsingRule rule;
    RowIndex segments;
    CBookmarks bookmarks;
    // Widths and heights as stored pairs (row heights and spans of rows alike).
    bool hasWidths = false;
    std::vector<std::pair<int32_t, int32_t>> widths;
    bool hasHeights = false;
    std::vector<std::pair<int32_t, int32_t>> heights;
    bool hasExtra = false;       // the extra block was there: the finer identity fields hold it
    bool hasChangeTime = false;  // the extra block holds the change time
    bool holdingKnown = false;   // the extra block names the segments holding bytes a read replaces
};

// The segments' checks of an extra block of version 3 or later: one entry per stored segment. A flag
// other than 0 or 1, or a check without its flag, is not something the program writes.
bool ReadSegmentChecks(platform::ArchiveReader& r, RowIndex& segments)
{
    int32_t count = 0;
    if (!r.ReadCount(count, 5) || static_cast<size_t>(count) != segments.size()) {
        return false;
    }
    for (CSegmentOffset& s : segments) {
        uint8_t flag = 0;
        uint32_t check = 0;
        if (!r.ReadU8(flag) || !r.ReadU32(check) || flag > 1 || (flag == 0 && check != 0)) {
            return false;
        }
        if (flag != 0) {
            s.SetCheck(check);
        }
    }
    return true;
}

// Reads a block of (column or row, size) pairs whose keys lie in 0..maxKey; the program never stores
// two entries for one key, so more entries than keys is damage too.
bool ReadSizePairs(platform::ArchiveReader& r, int32_t maxKey, std::vector<std::pair<int32_t, int32_t>>& out)
{
    int32_t count = 0;
    if (!r.ReadCount(count, 8) || static_cast<int64_t>(count) > static_cast<int64_t>(maxKey) + 1) {
        return false;
    }
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        int32_t value = 0;
        if (!r.ReadI32(key) || !r.ReadI32(value)) {
            return false;
        }
        if (key < 0 || key > maxKey || value < 0 || value > kMaxStoredSize) {
            return false;
        }
        out.emplace_back(key, value);
    }
    return true;
}

// Fields 6 to 30 and the extra block. False on any damage.
bool ReadBody(platform::ArchiveReader& r, LoadedContext& c)
{
    ContextRecord& f = c.record;
    f.rule = &c.rule;
    if (!r.ReadI32(f.rows) || !r.ReadFlag(f.rowLimitReached) || !r.ReadI32(f.columns) ||
        !r.ReadFlag(f.columnLimitReached) || !r.ReadString(f.lineEnding) || !r.ReadFlag(f.ruleAssigned) ||
        !c.rule.Deserialize(r)) {
        return false;
    }
    int32_t presence = 0;
    if (!r.ReadI32(presence)) {
        return false;
    }
    if (presence != 0) {
        f.withIndex = true;
        f.segments = &c.segments;
        int32_t count = 0;
        if (!r.ReadFlag(f.complete) || !r.ReadCount(count, 24)) {
            return false;
        }
        c.segments.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            CSegmentOffset s;
            if (!r.ReadI32(s.firstRow) || !r.ReadI64(s.offset) || !r.ReadI32(s.lastRow) || !r.ReadI32(s.byteLength) ||
                !r.ReadI32(s.widestRow)) {
                return false;
            }
            s.uniform = true;
            c.segments.push_back(s);
        }
    }
    if (!r.ReadFlag(f.freezeFirstRow) || !r.ReadFlag(f.wrapText) || !r.ReadFlag(f.expandTabs) ||
        !r.ReadI32(f.columnConsistency) || !f.eolCounts.Load(r)) {
        return false;
    }
    if (!r.ReadI32(presence)) {
        return false;
    }
    if (presence != 0) {
        f.bookmarks = &c.bookmarks;
        if (!c.bookmarks.Load(r)) {
            return false;
        }
    }
    if (!r.ReadI32(presence)) {
        return false;
    }
    if (presence != 0) {
        c.hasWidths = true;
        if (!ReadSizePairs(r, kMaxColumns, c.widths)) {
            return false;
        }
    }
    if (!r.ReadI32(presence)) {
        return false;
    }
    if (presence != 0) {
        c.hasHeights = true;
        if (!ReadSizePairs(r, kMaxRows, c.heights)) {
            return false;
        }
    }
    if (r.AtEnd()) {
        // A side-car written without the extra block: any segment may hold anything.
        for (CSegmentOffset& s : c.segments) {
            s.holds = 0xFF;
        }
        return true;
    }
    int32_t tag = 0;
    int32_t extraVersion = 0;
    if (!r.ReadI32(tag) || tag != kContextExtraTag || !r.ReadI32(extraVersion) || extraVersion < 1 ||
        !r.ReadI64(f.modificationTimeNs) || !r.ReadU64(f.device) || !r.ReadU64(f.inode) ||
        !r.ReadI32(f.unsupportedCharsAnswer)) {
        return false;
    }
    c.hasExtra = true;
    if (extraVersion >= 2) {
        int32_t holding = 0;
        if (!r.ReadI64(f.changeTimeNs) || !r.ReadCount(holding, 4)) {
            return false;
        }
        c.hasChangeTime = true;
        c.holdingKnown = true;
        int32_t previous = -1;
        for (int32_t k = 0; k < holding; ++k) {
            int32_t i = 0;
            if (!r.ReadI32(i) || i <= previous || static_cast<size_t>(i) >= c.segments.size()) {
                return false;
            }
            c.segments[static_cast<size_t>(i)].SetHolds(CSegmentOffset::kHoldsUnsupportedBytes, true);
            previous = i;
        }
    }
    // Before version 3 no segment came with its check: each stays unchecked.
    if (extraVersion >= 3) {
        uint8_t verified = 0;
        if (!ReadSegmentChecks(r, c.segments) || !r.ReadU8(verified) || verified > 1) {
            return false;
        }
        c.record.bytesVerified = verified != 0;
    }
    if (!c.holdingKnown) {
        // Written before segments noted what they hold: any of them may hold anything.
        for (CSegmentOffset& s : c.segments) {
            s.holds = 0xFF;
        }
    }
    // A later extra version may add fields after these; versions 1 to 3 end here.
    return extraVersion > kContextExtraVersion || r.AtEnd();
}

// The record's own values and the bookmarks.
bool FieldsAreValid(const LoadedContext& c)
{
    const ContextRecord& f = c.record;
    if (f.rows < 0 || f.rows > kMaxRows || f.columns < 1 || f.columns > kMaxColumns) {
        return false;
    }
    if (f.lineEnding != "\r\n" && f.lineEnding != "\n" && f.lineEnding != "\r") {
        return false;
    }
    if (f.columnConsistency < 0 || f.columnConsistency > 3) {
        return false;
    }
    if (f.eolCounts.crlf < 0 || f.eolCounts.lf < 0 || f.eolCounts.cr < 0) {
        return false;
    }
    if (f.unsupportedCharsAnswer < 0 || f.unsupportedCharsAnswer > 2) {
        return false;
    }
    // A rule of a kind the program does not know would be read as one that does not split rows; a rule
    // that does not split them gives one column.
    const std::string& kind = c.rule.typeName;
    if (kind != kTypeNameNotDelimited && kind != kTypeNameCharDelimited && kind != kTypeNameTextDelimited &&
        kind != kTypeNameFixedWidths) {
        return false;
    }
    if (c.rule.type == kRuleNotDelimited && f.columns != 1) {
        return false;
    }
    for (int i = 0; i < c.bookmarks.Count(); ++i) {
        const CBookmark& b = c.bookmarks.At(i);
        if (b.row < 1 || b.row > kMaxRows || b.column < 1 || b.column > kMaxColumns) {
            return false;
        }
    }
    return true;
}

// Segment k of the stored index: within the file, following the one before it, and the last one ending
// the index as the record says it ends. A segment holds at most `longestSegment` bytes.
bool SegmentIsValid(const LoadedContext& c, size_t k, int64_t fileLength, int64_t firstOffsetMin,
                    int64_t longestSegment)
{
    const ContextRecord& f = c.record;
    const size_t n = c.segments.size();
    const CSegmentOffset& s = c.segments[k];
    const bool last = k + 1 == n;
    if (s.offset < 0 || s.offset > fileLength || s.widestRow < 0 || s.widestRow > f.columns ||
        s.byteLength > longestSegment) {
        return false;
    }
    if (k == 0) {
        if (s.firstRow != 1 || s.offset < firstOffsetMin) {
            return false;
        }
    } else {
        const CSegmentOffset& p = c.segments[k - 1];
        if (static_cast<int64_t>(s.firstRow) != static_cast<int64_t>(p.lastRow) + 1 ||
            s.offset != p.offset + p.byteLength) {
            return false;
        }
    }
    if (last && !f.complete) {
        // The open end of an incomplete index: where the next block is to be read. It holds no bytes
        // yet, so no check either.
        return s.IsOpen() && !s.checked && s.offset < fileLength && static_cast<int64_t>(f.rows) == s.firstRow - 1LL;
    }
    if (last && n == 1 && s.lastRow == 0 && s.byteLength == 0) {
        // A complete index of no rows (every row skipped).
        return f.rows == 0;
    }
    const int64_t rows = static_cast<int64_t>(s.lastRow) - s.firstRow + 1;
    if (s.lastRow > kMaxRows || rows < 1 || s.byteLength <= 0 || rows > s.byteLength ||
        s.offset + s.byteLength > fileLength) {
        return false;
    }
    if (last) {
        if (f.rows != s.lastRow) {
            return false;
        }
        // Complete: the index ends at the file's end, less the rows skipped at the bottom (or where
        // the row limit stopped it).
        if (c.rule.skipBottom == 0 && !f.rowLimitReached && s.offset + s.byteLength != fileLength) {
            return false;
        }
    }
    return true;
}

// Every value that reaches the document must be one the program could have written for this file.
bool Validate(const LoadedContext& c, int64_t fileLength, int64_t firstOffsetMin, const ReadSizes& sizes,
              bool checkIndex)
{
    if (!FieldsAreValid(c)) {
        return false;
    }
    if (!checkIndex || c.segments.empty()) {
        return true;
    }
    // One block read takes at most maxBlock bytes of whole rows, and one segment holds one block.
    const int64_t longestSegment = static_cast<int64_t>(sizes.maxBlock) + sizes.chunkSize;
    for (size_t k = 0; k < c.segments.size(); ++k) {
        if (!SegmentIsValid(c, k, fileLength, firstOffsetMin, longestSegment)) {
            return false;
        }
    }
    // The column count is the widest row the index measured, as every writer records it (the side-car is
    // not written while structural edits change the count); with no row measured there is no width to
    // compare.
    const int32_t widest = MeasuredColumnCount(c.segments);
    return widest == 0 || c.record.columns == widest;
}

// True when the byte before every segment's start (and before the end of a closed last segment) ends a
// row: LF, or CR not followed by LF. The first segment at the file's first byte has nothing before it.
// `segments` is not empty.
bool SegmentsStartAtRowEnds(const std::string& path, const RowIndex& segments, int64_t firstOffsetMin)
{
    platform::File file;
    if (!file.Open(path, platform::FileMode::Read)) {
        return false;
    }
    auto endsRowBefore = [&file](int64_t offset) {
        char pair[2] = {0, 0};
        const int64_t got = file.ReadAt(pair, 2, offset - 1);
        if (got < 1) {
            return false;
        }
        return pair[0] == '\n' || (pair[0] == '\r' && (got < 2 || pair[1] != '\n'));
    };
    for (size_t k = 0; k < segments.size(); ++k) {
        const CSegmentOffset& s = segments[k];
        if (!(k == 0 && s.offset <= firstOffsetMin) && !endsRowBefore(s.offset)) {
            return false;
        }
    }
    const CSegmentOffset& last = segments.back();
    return last.byteLength <= 0 || endsRowBefore(last.EndOffset()) || last.EndOffset() == file.Size();
}
}  // namespace

CFileContext::LoadResult CFileContext::Load(std::string_view bytes)
{
    matched = false;
    indexLoaded = false;
    if (document == nullptr) {
        return LoadResult::kOtherFile;
    }
    CVantrelDoc& d = *document;
    const AppSettings& s = settings != nullptr ? *settings : d.Settings();

    int32_t storedVersion = 0;
    if (!platform::ArchiveReader(bytes).ReadI32(storedVersion)) {
        return LoadResult::kDamaged;
    }
    if (storedVersion != kContextFormatVersion) {
        return LoadResult::kOtherVersion;
    }
    // Nothing of a side-car whose seal does not hold is read: any byte of it may be wrong.
    if (!ContextSealIsIntact(bytes)) {
        return LoadResult::kDamaged;
    }
    const std::string_view body = bytes.substr(0, bytes.size() - kContextSealBytes);
    platform::ArchiveReader r(body);
    r.Skip(sizeof storedVersion);
    LoadedContext c;
    ContextRecord& f = c.record;
    if (!r.ReadString(f.dataPath) || !r.ReadI64(f.dataLength) || !r.ReadTime(f.creationTime) ||
        !r.ReadTime(c.modificationTime)) {
        return LoadResult::kDamaged;
    }
    platform::FileStat status;
    std::string path;
    if (!CurrentStatus(status, path)) {
        return LoadResult::kOtherFile;
    }
    // Without a birth time the creation time is the change time, which a change of the file's status
    // moves: whether that is all that moved is known once the stored change time was read.
    const bool birthTimeKnown = status.birthOrChangeNs != status.changeTimeNs;
    const bool creationMoved = f.creationTime != WholeSecondsOf(status.birthOrChangeNs);
    if (f.dataPath != path || f.dataLength != status.size || (creationMoved && birthTimeKnown) ||
        c.modificationTime != WholeSecondsOf(status.mtimeNs)) {
        return LoadResult::kOtherFile;
    }
    c.bookmarks.keepOnLoad = true;
    if (!ReadBody(r, c)) {
        return creationMoved ? LoadResult::kOtherFile : LoadResult::kDamaged;
    }
    // A side-car that knows the file's finer identity matches only that very file: a rewrite within
    // the same second to the same size gives another time in nanoseconds or another inode.
    if (c.hasExtra &&
        (f.modificationTimeNs != status.mtimeNs || f.inode != status.inode || f.device != status.device)) {
        return LoadResult::kOtherFile;
    }
    // The change time moves on a rewrite in place that sets the modification time back, and on a change
    // of the file's mode, owner, access list or links. Either way the stored index may not fit the bytes
    // and goes, while what the user set for the file (the rule, the view, bookmarks and sizes) stays.
    const bool statusMoved = c.hasChangeTime && f.changeTimeNs != status.changeTimeNs;
    if (creationMoved && !(statusMoved && f.creationTime == WholeSecondsOf(f.changeTimeNs))) {
        return LoadResult::kOtherFile;
    }
    // An index whose every segment carries its check stays over a moved status: each read judges the bytes
    // it serves, and nothing goes out unread until the file is indexed again.
    const bool everySegmentChecked = std::all_of(c.segments.begin(), c.segments.end(), [](const CSegmentOffset& seg) {
        return seg.checked || seg.IsOpen() || seg.byteLength <= 0;
    });
    const bool useIndex = s.ContextUseRowIndex != 0 && f.withIndex && (!statusMoved || everySegmentChecked);
    const int64_t firstOffsetMin = d.encoding == FileEncoding::kUtf8 ? 3 : 0;
    if (!Validate(c, status.size, firstOffsetMin, d.readSizes, useIndex)) {
        return LoadResult::kDamaged;
    }
    // A sound index of another file's bytes (a file edited in place keeping its size, times and inode,
    // or an index whose open end lies inside a row) would split rows anywhere: every segment must start
    // right after a row end.
    if (useIndex && !c.segments.empty() && !SegmentsStartAtRowEnds(path, c.segments, firstOffsetMin)) {
        return LoadResult::kOtherFile;
    }

    // Everything is sound: take it.
    const bool takeIndex = useIndex && !c.segments.empty();
    int64_t trailing = 0;
    if (takeIndex && f.complete && c.rule.skipBottom > 0) {
        trailing = status.size - c.segments.back().EndOffset();
    }
    {
        d.overlay.RestoreViewState(f.bookmarks != nullptr && s.ContextUseBookmarks != 0 ? f.bookmarks : nullptr,
                                   c.hasWidths && s.ContextUseColumnWidths != 0 ? &c.widths : nullptr,
                                   c.hasHeights && s.ContextUseRowHeights != 0 ? &c.heights : nullptr);
        DocumentIndex::Writer index = d.fileIndex.Write();
        index->rowCount = f.rows;
        index->columnCount = f.columns;
        if (takeIndex) {
            index.Assign(std::move(c.segments));
            index->scanComplete = f.complete;
        }
        index->eolCounts = f.eolCounts;
        index->trailingBytes = trailing;
    }
    d.fileIndex.SetRowLimitReached(f.rowLimitReached);
    d.fileIndex.SetColumnLimitReached(f.columnLimitReached);
    d.lineEnding = f.lineEnding;
    d.ruleAssigned = f.ruleAssigned;
    d.rule = c.rule;
    d.viewState.freezeFirstRow = f.freezeFirstRow;
    d.viewState.wrapText = f.wrapText;
    d.viewState.expandTabs = f.expandTabs;
    d.fileIndex.SetColumnConsistency(static_cast<ColumnConsistency>(f.columnConsistency));  // checked by Validate
    d.unsupportedCharsAnswer = f.unsupportedCharsAnswer;
    if (f.unsupportedCharsAnswer == 2) {
        d.editingDisabled = true;
    }

    // The file as it was matched is the file this index belongs to.
    TakeStatus(path, status);
    bytesVerified = !takeIndex || (f.bytesVerified && !statusMoved);
    ++captures;
    matched = true;
    indexLoaded = takeIndex;
    changed = false;
    return LoadResult::kApplied;
}
