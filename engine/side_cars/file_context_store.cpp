// Storing a side-car: the layout written from a document or from a result's record, and its seal.
#include <string>
#include <string_view>

#include "engine/common/crc32c.h"
#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/overlay/bookmarks.h"
#include "engine/reading/row_index.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/file_context.h"
#include "platform/archive.h"
#include "platform/file.h"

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
    record.creationTime = identityKnown ? creationTime : WholeSecondsOf(status.birthOrChangeNs);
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
    archive.WriteTime(WholeSecondsOf(record.modificationTimeNs));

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
    record.creationTime = WholeSecondsOf(status.birthOrChangeNs);
    record.modificationTimeNs = status.mtimeNs;
    record.changeTimeNs = status.changeTimeNs;
    record.device = status.device;
    record.inode = status.inode;
    record.withIndex = true;
    return true;
}
