// The side-car context file: its layout, validated loading, storing, matching and naming.
#include "engine/side_cars/file_context.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "engine/common/crc32c.h"
#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/overlay/bookmarks.h"
#include "engine/reading/file_buffer.h"
#include "engine/reading/row_index.h"
#include "engine/reading/tokenizer.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/written_columns.h"
#include "platform/archive.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "platform/replacing_file.h"

namespace {

// Most bytes a file name may have on the file systems the program writes to.
constexpr size_t kMaxFileNameBytes = 255;
// The side-car is written through a buffer of this size.
constexpr size_t kContextArchiveBufferSize = 4096;
// Largest width or height a side-car may give a column or row, in pixels.
constexpr int32_t kMaxStoredSize = 65535;

int64_t WholeSeconds(int64_t nanoseconds)
{
    int64_t seconds = nanoseconds / 1000000000;
    if (nanoseconds % 1000000000 < 0) {
        --seconds;  // floor, for times before the epoch
    }
    return seconds;
}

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

bool CFileContext::CurrentStatus(platform::FileStat& status, std::string& path) const
{
    if (document == nullptr) {
        return false;
    }
    if (document->mainFile.IsOpen()) {
        if (!document->mainFile.Stat(status)) {
            return false;
        }
        const int64_t length = document->mainFile.Length();
        if (length < 0) {
            return false;
        }
        status.size = length;
        path = document->mainFile.Path();
        return true;
    }
    path = document->GetPathName();
    return !path.empty() && platform::StatPath(path, status) && !status.isDirectory;
}

bool CFileContext::ContextMatchesFileName() const
{
    platform::FileStat status;
    std::string path;
    return CurrentStatus(status, path) && path == dataPath;
}

bool CFileContext::ContextMatchesFileStatus() const
{
    platform::FileStat status;
    std::string path;
    return CurrentStatus(status, path) && status.size == dataLength &&
           WholeSeconds(status.birthOrChangeNs) == creationTime && WholeSeconds(status.mtimeNs) == modificationTime;
}

void CFileContext::TakeStatus(const std::string& path, const platform::FileStat& status)
{
    dataPath = path;
    dataLength = status.size;
    creationTime = WholeSeconds(status.birthOrChangeNs);
    modificationTime = WholeSeconds(status.mtimeNs);
    modificationTimeNs = status.mtimeNs;
    changeTimeNs = status.changeTimeNs;
    device = status.device;
    inode = status.inode;
    identityKnown = true;
}

void CFileContext::CaptureFileStatus()
{
    dataPath.clear();
    dataLength = 0;
    creationTime = 0;
    modificationTime = 0;
    modificationTimeNs = 0;
    changeTimeNs = 0;
    device = 0;
    inode = 0;
    identityKnown = false;
    bytesVerified = true;
    ++captures;
    platform::FileStat status;
    std::string path;
    if (CurrentStatus(status, path)) {
        TakeStatus(path, status);
    }
}

void CFileContext::TakeUncheckedStatus()
{
    platform::FileStat status;
    std::string path;
    if (CurrentStatus(status, path)) {
        TakeStatus(path, status);
        bytesVerified = false;
    }
}

bool CFileContext::TakeScannedStatus(const platform::FileIdentity& read, bool everyByteChecked)
{
    platform::FileStat status;
    std::string path;
    if (!CurrentStatus(status, path) || platform::FileIdentity::Of(status) != read) {
        return false;
    }
    TakeStatus(path, status);
    bytesVerified = bytesVerified && everyByteChecked;
    return true;
}

DiskChange ClassifyDiskChange(const platform::FileIdentity& indexed, const platform::FileStat& held,
                              const platform::FileStat& named)
{
    if (!named.exists) {
        return DiskChange::kGone;
    }
    // The file judged: the one held open, else the one under the name.
    const platform::FileStat& file = held.exists ? held : named;
    if (named.device != file.device || named.inode != file.inode || file.device != indexed.device ||
        file.inode != indexed.inode) {
        return DiskChange::kReplaced;
    }
    if (file.size < indexed.size) {
        return DiskChange::kRewritten;
    }
    if (file.size > indexed.size) {
        return DiskChange::kGrown;
    }
    return file.mtimeNs != indexed.mtimeNs || file.changeTimeNs != indexed.ctimeNs ? DiskChange::kStatusOnly
                                                                                   : DiskChange::kUnchanged;
}

DiskChange CFileContext::ChangeOnDisk() const
{
    platform::FileStat named;
    std::string path = dataPath;
    if (path.empty() && document != nullptr && document->mainFile.IsOpen()) {
        path = document->mainFile.Path();
    }
    if (path.empty() || !platform::StatPath(path, named)) {
        return DiskChange::kGone;
    }
    if (!identityKnown) {
        return DiskChange::kUnchanged;
    }
    platform::FileStat held;
    if (document != nullptr && document->mainFile.IsOpen() && !document->mainFile.Stat(held)) {
        held = platform::FileStat{};
    }
    return ClassifyDiskChange(Identity(), held, named);
}

bool CFileContext::SameFileOnDisk() const
{
    if (!identityKnown) {
        return false;
    }
    const DiskChange change = ChangeOnDisk();
    return change == DiskChange::kUnchanged || change == DiskChange::kStatusOnly || change == DiskChange::kGrown;
}

bool CFileContext::Store(platform::ArchiveWriter& archive)
{
    platform::FileStat status;
    std::string path;
    if (document == nullptr) {
        return false;
    }
    const bool statusKnown = CurrentStatus(status, path);
    if (!identityKnown && !statusKnown) {
        return false;
    }
    CVantrelDoc& d = *document;
    const AppSettings& s = settings != nullptr ? *settings : d.Settings();

    // The side-car names the file the document's index was built from (captured when it was indexed),
    // never the file as it is now: a file rewritten meanwhile must not be paired with the old index.
    // Nothing captured (a document that never indexed its file): the file as it is, without an index.
    const bool fileUnchanged = identityKnown && statusKnown && path == dataPath && status.size == dataLength &&
                               status.mtimeNs == modificationTimeNs && status.changeTimeNs == changeTimeNs &&
                               status.device == device && status.inode == inode;
    ContextRecord record;
    record.dataPath = identityKnown ? dataPath : path;
    record.dataLength = identityKnown ? dataLength : status.size;
    record.creationTime = identityKnown ? creationTime : WholeSeconds(status.birthOrChangeNs);
    record.modificationTimeNs = identityKnown ? modificationTimeNs : status.mtimeNs;
    record.changeTimeNs = identityKnown ? changeTimeNs : status.changeTimeNs;
    record.device = identityKnown ? device : status.device;
    record.inode = identityKnown ? inode : status.inode;
    // An index of a file whose status was taken without reading it is stored with that said: its segments'
    // checks still judge every read, but no range of the file may go out unread on its word.
    record.withIndex = fileUnchanged;
    record.bytesVerified = bytesVerified;
    RowIndex segments;
    {
        const DocumentIndex::SnapshotPtr index = d.fileIndex.Snap();
        record.eolCounts = index->eolCounts;
        record.rows = index->rowCount;
        record.columns = index->columnCount;
        record.complete = index->scanComplete;
        if (fileUnchanged && s.ContextSaveRowIndex != 0) {
            segments = index->segments.ToVector();
        }
    }
    record.segments = &segments;
    record.rowLimitReached = d.fileIndex.RowLimitReached();
    record.columnLimitReached = d.fileIndex.ColumnLimitReached();
    record.lineEnding = d.lineEnding;
    record.ruleAssigned = d.ruleAssigned;
    record.rule = &d.rule;
    record.freezeFirstRow = d.viewState.freezeFirstRow;
    record.wrapText = d.viewState.wrapText;
    record.expandTabs = d.viewState.expandTabs;
    record.columnConsistency = static_cast<int32_t>(d.fileIndex.ColumnConsistency());
    record.unsupportedCharsAnswer = d.unsupportedCharsAnswer;
    {
        const EditOverlay::Reader edits = d.overlay.Read();
        record.bookmarks = &edits.Bookmarks();
        record.columnWidths = &edits.ColumnWidths();
        record.rowHeights = &edits.RowHeights();
        record.rowSpans = &edits.RowSpans();
        StoreContextRecord(archive, record, s);
    }
    changed = false;
    return true;
}

void StoreContextRecord(platform::ArchiveWriter& archive, const ContextRecord& record, const AppSettings& settings)
{
    const size_t start = archive.Size();
    const int32_t indexPresence = record.withIndex ? settings.ContextSaveRowIndex : 0;
    archive.WriteI32(kContextFormatVersion);
    archive.WriteString(record.dataPath);
    archive.WriteI64(record.dataLength);
    archive.WriteTime(record.creationTime);
    archive.WriteTime(WholeSeconds(record.modificationTimeNs));

    archive.WriteI32(record.rows);
    archive.WriteFlag(record.rowLimitReached);
    archive.WriteI32(record.columns);
    archive.WriteFlag(record.columnLimitReached);
    archive.WriteString(record.lineEnding);
    archive.WriteFlag(record.ruleAssigned);
    (record.rule != nullptr ? *record.rule : CParsingRule()).Serialize(archive);

    archive.WriteI32(indexPresence);
    if (indexPresence != 0) {
        static const RowIndex kNoSegments;
        const RowIndex& segments = record.segments != nullptr ? *record.segments : kNoSegments;
        archive.WriteFlag(record.complete);
        archive.WriteI32(static_cast<int32_t>(segments.size()));
        for (const CSegmentOffset& seg : segments) {
            archive.WriteI32(seg.firstRow);
            archive.WriteI64(seg.offset);
            archive.WriteI32(seg.lastRow);
            archive.WriteI32(seg.byteLength);
            archive.WriteI32(seg.widestRow);
        }
    }
    archive.WriteFlag(record.freezeFirstRow);
    archive.WriteFlag(record.wrapText);
    archive.WriteFlag(record.expandTabs);
    archive.WriteI32(record.columnConsistency);
    record.eolCounts.Store(archive);

    static const CBookmarks kNoBookmarks;
    static const SizeMap kNoSizes;
    static const RowHeightSpans kNoSpans;
    const SizeMap& rowHeights = record.rowHeights != nullptr ? *record.rowHeights : kNoSizes;
    const RowHeightSpans& rowSpans = record.rowSpans != nullptr ? *record.rowSpans : kNoSpans;
    archive.WriteI32(settings.ContextSaveBookmarks);
    if (settings.ContextSaveBookmarks != 0) {
        (record.bookmarks != nullptr ? *record.bookmarks : kNoBookmarks).Store(archive);
    }
    archive.WriteI32(settings.ContextSaveColumnWidths);
    if (settings.ContextSaveColumnWidths != 0) {
        const SizeMap& widths = record.columnWidths != nullptr ? *record.columnWidths : kNoSizes;
        archive.WriteI32(static_cast<int32_t>(widths.size()));
        for (const auto& [column, width] : widths) {
            archive.WriteI32(column);
            archive.WriteI32(width);
        }
    }
    archive.WriteI32(settings.ContextSaveRowHeights);
    if (settings.ContextSaveRowHeights != 0) {
        int32_t count = 0;
        for (const auto& entry : rowHeights) {
            count += entry.first != 0 ? 1 : 0;
        }
        // Spans of rows go as one pair per row where no row entry wins; longer spans are not kept.
        const std::vector<std::pair<int32_t, int32_t>> spanPairs = rowSpans.AsPairs(RowHeightSpans::kMaxRowsInContext,
                                                                                    [&](int32_t row) {
                                                                                        return rowHeights.contains(row);
                                                                                    });
        count += static_cast<int32_t>(spanPairs.size());
        archive.WriteI32(count);
        for (const auto& [row, height] : rowHeights) {
            if (row != 0) {  // the column-header strip is never stored
                archive.WriteI32(row);
                archive.WriteI32(height);
            }
        }
        for (const auto& [row, height] : spanPairs) {
            archive.WriteI32(row);
            archive.WriteI32(height);
        }
    }

    archive.WriteI32(kContextExtraTag);
    archive.WriteI32(kContextExtraVersion);
    archive.WriteI64(record.modificationTimeNs);
    archive.WriteU64(record.device);
    archive.WriteU64(record.inode);
    archive.WriteI32(record.unsupportedCharsAnswer);
    archive.WriteI64(record.changeTimeNs);
    // The stored segments whose bytes the scan found holding 0x00, 0x1E or 0x1F, by their place.
    std::vector<int32_t> holding;
    if (indexPresence != 0 && record.segments != nullptr) {
        for (size_t i = 0; i < record.segments->size(); ++i) {
            if ((*record.segments)[i].Holds(CSegmentOffset::kHoldsUnsupportedBytes)) {
                holding.push_back(static_cast<int32_t>(i));
            }
        }
    }
    archive.WriteI32(static_cast<int32_t>(holding.size()));
    for (const int32_t i : holding) {
        archive.WriteI32(i);
    }
    // Every stored segment's check, so that the next open checks the bytes it serves as the scan did.
    const size_t stored = indexPresence != 0 && record.segments != nullptr ? record.segments->size() : 0;
    archive.WriteI32(static_cast<int32_t>(stored));
    for (size_t i = 0; i < stored; ++i) {
        const CSegmentOffset& seg = (*record.segments)[i];
        archive.WriteU8(seg.checked ? 1 : 0);
        archive.WriteU32(seg.checked ? seg.check : 0);
    }
    // Whether the index was taken from the file's bytes, or kept over a status taken unread since.
    archive.WriteU8(record.bytesVerified ? 1 : 0);

    archive.WriteU32(Crc32c(archive.Data().data() + start, archive.Size() - start));
}

std::string SealContextBytes(std::string_view body)
{
    platform::ArchiveWriter archive;
    archive.WriteBytes(body.data(), body.size());
    archive.WriteU32(Crc32c(body));
    return archive.Take();
}

bool ContextSealIsIntact(std::string_view bytes)
{
    if (bytes.size() < kContextSealBytes) {
        return false;
    }
    const std::string_view body = bytes.substr(0, bytes.size() - kContextSealBytes);
    platform::ArchiveReader seal(bytes.substr(body.size()));
    uint32_t stored = 0;
    return seal.ReadU32(stored) && stored == Crc32c(body);
}

bool ContextRecordOfFile(const std::string& path, ContextRecord& record)
{
    platform::FileStat status;
    if (path.empty() || !platform::StatPath(path, status) || !status.isRegular) {
        return false;
    }
    record.dataPath = path;
    record.dataLength = status.size;
    record.creationTime = WholeSeconds(status.birthOrChangeNs);
    record.modificationTimeNs = status.mtimeNs;
    record.changeTimeNs = status.changeTimeNs;
    record.device = status.device;
    record.inode = status.inode;
    record.withIndex = true;
    return true;
}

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
    const bool creationMoved = f.creationTime != WholeSeconds(status.birthOrChangeNs);
    if (f.dataPath != path || f.dataLength != status.size || (creationMoved && birthTimeKnown) ||
        c.modificationTime != WholeSeconds(status.mtimeNs)) {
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
    if (creationMoved && !(statusMoved && f.creationTime == WholeSeconds(f.changeTimeNs))) {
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

// ---- naming ----

std::string ContextFileCandidate(const std::string& contextFolder, const std::string& extension,
                                 const std::string& dataPath, int n)
{
    std::string title = platform::FileNamePart(dataPath);
    std::string suffix(1, '_');
    suffix += std::to_string(n);
    suffix += extension;
    // Room for the longest suffix any slot gets, so every slot of a title shortens it the same way.
    const size_t longestSuffix = 4 + extension.size();  // "_256" and the extension
    const size_t room = longestSuffix < kMaxFileNameBytes ? kMaxFileNameBytes - longestSuffix : 1;
    if (title.size() > room) {
        size_t cut = room;
        // Never end inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        title.resize(cut);
    }
    title += suffix;
    return platform::Combine(contextFolder, title);
}

std::string FindContextFileName(const std::string& contextFolder, const std::string& extension,
                                const std::string& dataPath)
{
    constexpr int kSlots = 256;
    for (int n = 1; n <= kSlots; ++n) {
        std::string candidate = ContextFileCandidate(contextFolder, extension, dataPath, n);
        // The slot is the folder's own entry: a link (whatever it leads to), a device, a pipe or a socket
        // there is someone else's and is neither read nor written through.
        struct stat entry {};
        if (::lstat(candidate.c_str(), &entry) != 0) {
            return candidate;  // a free slot (or one whose write will say why it cannot be had)
        }
        if (!S_ISREG(entry.st_mode)) {
            continue;
        }
        platform::File file;
        if (!file.Open(candidate, platform::FileMode::Read)) {
            return candidate;  // a regular file this process cannot read: reused
        }
        // The version word and the path's length prefix (at most 15 bytes) come first. A stored path
        // of another length is another file's, however long it is: only a slot whose head cannot be
        // read at all is taken as unreadable and reused.
        char head[4 + 15];
        const int64_t got = file.ReadAt(head, sizeof head, 0);
        if (got < 0) {
            return candidate;
        }
        platform::ArchiveReader r(head, static_cast<size_t>(got));
        int32_t storedVersion = 0;
        uint64_t storedLength = 0;
        if (!r.ReadI32(storedVersion) || !r.ReadStringLength(storedLength)) {
            return candidate;  // unreadable: this slot is reused
        }
        if (storedLength != dataPath.size()) {
            continue;
        }
        // The whole stored path; a file that ends inside it holds no complete path, so not this one.
        std::string storedPath(dataPath.size(), '\0');
        if (file.ReadExactAt(storedPath.data(), storedPath.size(), static_cast<int64_t>(r.Position())) &&
            storedPath == dataPath) {
            return candidate;
        }
    }
    return ContextFileCandidate(contextFolder, extension, dataPath, kSlots);
}

namespace {

// Makes the folder and any missing folders above it. 0 when the folder exists afterwards, else the
// errno of the step that failed (the folder's own cause, e.g. a parent that is a plain file or
// cannot be written).
int MakeFolders(const std::string& folder)
{
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        partial = folder.substr(0, pos);
        if (partial.empty()) {
            continue;
        }
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return platform::IsFolder(folder) ? 0 : ENOTDIR;
}

}  // namespace

// ---- the document's writer ----

namespace {

std::string ContextSaveFailure(const std::string& name, const std::string& cause)
{
    return "Unable to save file context information in :\n" + name + "\n\n" + cause;
}

}  // namespace

bool SaveContextArchive(const AppSettings& s, const std::string& dataPath,
                        const std::function<bool(platform::ArchiveWriter&)>& store, std::string* failureMessage)
{
    if (failureMessage != nullptr) {
        failureMessage->clear();
    }
    // The shell sets the folder at start-up; without one nothing is written.
    const std::string& folder = s.ContextFolder;
    if (folder.empty()) {
        return false;
    }
    const int folderError = MakeFolders(folder);
    const std::string name = FindContextFileName(folder, s.ContextFileExtension, dataPath);
    auto fail = [&](const std::string& cause) {
        if (failureMessage != nullptr) {
            *failureMessage = ContextSaveFailure(name, cause);
        }
        return false;
    };
    if (folderError != 0) {
        return fail(platform::ErrnoText(folderError));
    }
    platform::ArchiveWriter archive;
    if (!store(archive)) {
        return fail(platform::ErrnoText(ENOENT));
    }
    // The replacing file never leaves a short side-car: the old one stays whole until the new one is.
    platform::ReplacingFile file(kContextArchiveBufferSize);
    file.ReplaceWhateverIsThere();  // the context folder's slot is ours, whatever lies there (a link itself)
    if (!file.Open(name) || !file.Append(archive.Data()) || !file.Commit()) {
        return fail(file.ErrorText());
    }
    return true;
}

bool AnyContextSaved(const AppSettings& s)
{
    return s.ContextSaveRowIndex != 0 || s.ContextSaveColumnWidths != 0 || s.ContextSaveRowHeights != 0 ||
           s.ContextSaveBookmarks != 0;
}

bool CVantrelDoc::SaveContextFile(std::string* failureMessage)
{
    if (failureMessage != nullptr) {
        failureMessage->clear();
    }
    const AppSettings& s = Settings();
    if (!AnyContextSaved(s) || !context.changed || pathName_.empty()) {
        return false;
    }
    overlay.EraseRowHeight(0);
    const bool written = SaveContextArchive(
        s, pathName_,
        [&](platform::ArchiveWriter& archive) {
            context.Attach(&s, this);
            if (!context.Store(archive)) {
                return false;
            }
            // The changed flag stays set until the side-car is in place, so a later close tries again.
            context.SetChanged(true);
            return true;
        },
        failureMessage);
    if (written) {
        context.SetChanged(false);
    }
    return written;
}

UserPrompts CVantrelDoc::SaveContextFileOrWarn()
{
    std::string message;
    const bool written = SaveContextFile(&message);
    UserPrompts said(written ? 1 : 0);
    if (!written) {
        said.Tell(std::move(message), platform::MB_OK | platform::MB_ICONWARNING);
    }
    return said;
}
