// The save's fast path: whole untouched source segments copied as byte blocks.
#include "engine/writing/save_block_copy.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/overlay/edit_overlay.h"
#include "engine/reading/data_file.h"
#include "engine/writing/document_save.h"
#include "engine/writing/result_writer.h"
#include "engine/writing/save_segment_patch.h"

namespace {

// The most bytes of untouched segments appended as one range: each run is copied by the kernel in one
// go, and a busy disk copies 16 MB well within the tenth of a second a cancel may take.
constexpr int64_t kMostUnreadRunBytes = int64_t{16} << 20;

}  // namespace

bool SaveBlockCopier::Prepare(const DocumentFacts& doc, const SaveRequest& request, bool rebuild, bool outputRule,
                              bool qualifierAdded)
{
    enabled_ = false;
    const int32_t kind = doc.rule.type;
    const bool separated = kind == kRuleNotDelimited || kind == kRuleCharDelimited || kind == kRuleTextDelimited;
    readOnly_ = qualifierAdded && (kind == kRuleCharDelimited || kind == kRuleTextDelimited);
    if ((outputRule && !readOnly_) || rebuild || !separated || doc.rule.consecutive != 0 ||
        request.lineEnding.empty() || !doc.index || doc.overlay == nullptr) {
        return false;
    }
    rowCount_ = request.rowCount;
    lineEnding_ = request.lineEnding;
    replacement_ = doc.replacement;
    // Bytes copied unread must be the ones indexed: not after the file's status moved unread, and not once
    // it moved during the save (asked again before each run, AppendUnreadRunAt).
    unreadCopies_ = doc.bytesVerified;
    facts_ = &doc;
    lineEndsKnown_ = doc.index->scanComplete && doc.index->eolCounts.AllAre(request.lineEnding);
    segments_.clear();
    for (const CSegmentOffset& segment : doc.index->segments) {
        if (!segment.IsOpen() && segment.byteLength > 0) {
            segments_.push_back(segment);
        }
    }
    fileRows_ = segments_.empty() ? 0 : segments_.back().lastRow;
    {
        const EditOverlay::Reader edits = doc.overlay->Read();
        editedRows_ = edits.Cells().RowRanges();
        mapActive_ = edits.Map().active;
        rowMap_ = mapActive_ ? edits.Map().rowMap : RowRunMap();
    }
    if (segments_.empty() || !doc.OpenDataFile(source_)) {
        return false;
    }
    enabled_ = true;
    return true;
}

const CSegmentOffset* SaveBlockCopier::AlignedSegmentAt(int32_t row) const
{
    if (!enabled_ || row < 1 || row > rowCount_) {
        return nullptr;
    }
    // The file row shown at `row`, and how many rows from there show consecutive file rows.
    int32_t fileRow = row;
    int64_t consecutive = int64_t{rowCount_} - row + 1;
    if (mapActive_) {
        const size_t run = rowMap_.RunIndexOf(row);
        if (run >= rowMap_.Runs().size()) {
            return nullptr;
        }
        const RowRunMap::Run& r = rowMap_.Runs()[run];
        if (r.first < 0) {
            return nullptr;  // inserted rows have no bytes
        }
        fileRow = r.IdentityAt(row - r.start);
        consecutive = std::min<int64_t>(consecutive, r.End() - row);
    }
    if (fileRow < 1) {
        return nullptr;
    }
    const auto found = std::lower_bound(segments_.begin(), segments_.end(), fileRow,
                                        [](const CSegmentOffset& s, int32_t f) { return s.firstRow < f; });
    if (found == segments_.end() || found->firstRow != fileRow) {
        return nullptr;  // blocks start where a source segment starts
    }
    const int64_t rows = int64_t{found->lastRow} - found->firstRow + 1;
    if (rows < 1 || rows > consecutive) {
        return nullptr;
    }
    return &*found;
}

int32_t SaveBlockCopier::NextSegmentRow(int32_t row, int32_t limit) const
{
    if (!enabled_ || row > std::min(limit, rowCount_)) {
        return limit + 1;
    }
    limit = std::min(limit, rowCount_);
    const auto firstAtOrAfter = [this](int32_t fileRow) {
        return std::lower_bound(segments_.begin(), segments_.end(), fileRow,
                                [](const CSegmentOffset& s, int32_t f) { return s.firstRow < f; });
    };
    if (!mapActive_) {
        for (auto s = firstAtOrAfter(row); s != segments_.end() && s->firstRow <= limit; ++s) {
            if (AlignedSegmentAt(s->firstRow) != nullptr) {
                return s->firstRow;
            }
        }
        return limit + 1;
    }
    // A segment can only start at a grid row that shows its first file row: within each run of file rows
    // shown in order, the grid rows of the segments' first rows.
    const std::vector<RowRunMap::Run>& runs = rowMap_.Runs();
    for (size_t i = rowMap_.RunIndexOf(row); i < runs.size() && runs[i].start <= limit; ++i) {
        const RowRunMap::Run& run = runs[i];
        if (run.first < 0 || run.length <= 0) {
            continue;  // inserted rows
        }
        const int64_t from = std::max<int64_t>(row, run.start);
        const int64_t to = std::min<int64_t>(limit, run.End() - 1);
        for (auto s = firstAtOrAfter(run.IdentityAt(from - run.start)); s != segments_.end(); ++s) {
            const int64_t gridRow = run.start + (int64_t{s->firstRow} - run.first);
            if (gridRow > to) {
                break;
            }
            if (AlignedSegmentAt(static_cast<int32_t>(gridRow)) != nullptr) {
                return static_cast<int32_t>(gridRow);
            }
        }
    }
    return limit + 1;
}

bool SaveBlockCopier::Untouched(const CSegmentOffset& segment) const
{
    const auto edited = std::partition_point(editedRows_.begin(), editedRows_.end(),
                                             [&](const auto& range) { return range.second < segment.firstRow; });
    return edited == editedRows_.end() || edited->first > segment.lastRow;
}

bool SaveBlockCopier::UnreadRunAt(int32_t row, int64_t mostBytes, std::vector<CSegmentOffset>& run) const
{
    run.clear();
    if (!lineEndsKnown_ || readOnly_ || !unreadCopies_) {
        return false;
    }
    int64_t bytes = 0;
    // A segment holding a byte every read replaces goes through the reader (BlockAt), which replaces it.
    for (const CSegmentOffset* segment = AlignedSegmentAt(row);
         segment != nullptr && segment->lastRow < fileRows_ && Untouched(*segment) &&
         !segment->Holds(CSegmentOffset::kHoldsUnsupportedBytes);
         segment = AlignedSegmentAt(row)) {
        if (!run.empty() && (segment->offset != run.back().EndOffset() || bytes + segment->byteLength > mostBytes)) {
            break;
        }
        run.push_back(*segment);
        bytes += segment->byteLength;
        row += segment->lastRow - segment->firstRow + 1;
    }
    return !run.empty();
}

int32_t SaveBlockCopier::AppendUnreadRunAt(int32_t row, ResultWriter& writer, std::vector<CSegmentOffset>& run)
{
    if (!UnreadRunAt(row, kMostUnreadRunBytes, run) || facts_ == nullptr || !facts_->UnreadCopiesAllowed()) {
        run.clear();
        return 0;
    }
    if (!writer.AppendSourceSegments(source_, run)) {
        return -1;
    }
    return run.back().lastRow - run.front().firstRow + 1;
}

bool SaveBlockCopier::ReadAlikeWithQualifier(const std::string& bytes, int32_t rows, char quote, int32_t columns,
                                             const TokenizerRule& rule)
{
    if (bytes.find(quote) != std::string::npos) {
        return false;
    }
    // An empty row, which the column count passes over (rebuilt, it gains its separators): a line end
    // at the start, or one right after another (a CR LF ends in LF; a CR then LF would be one CR LF).
    if (!bytes.empty() && (bytes.front() == '\n' || bytes.front() == '\r')) {
        return false;
    }
    for (const std::string_view twice : {"\n\n", "\n\r", "\r\r"}) {
        if (bytes.find(twice) != std::string::npos) {
            return false;
        }
    }
    bool uniform = true;
    return CountMaxColumns(bytes.data(), bytes.size(), rows, rule, uniform) == columns && uniform;
}

bool SaveBlockCopier::BlockAt(int32_t row, CSegmentOffset& segment, std::string& bytes)
{
    std::vector<int32_t> edited;
    return SegmentAt(row, segment, bytes, edited) && edited.empty() && LineEndsMatch(bytes);
}

bool SaveBlockCopier::SegmentAt(int32_t row, CSegmentOffset& segment, std::string& bytes,
                                std::vector<int32_t>& editedRows)
{
    const CSegmentOffset* const found = AlignedSegmentAt(row);
    if (found == nullptr) {
        return false;
    }
    bytes.resize(static_cast<size_t>(found->byteLength));
    // Bytes that are not the ones indexed go no further: the rows are then read as any other, and that
    // read fails on them.
    if (source_.ReadAt(bytes.data(), bytes.size(), found->offset) != found->byteLength || !found->Fits(bytes.data())) {
        return false;
    }
    // The bytes as every reader of the document gets them: 0x00, 0x1E and 0x1F replaced.
    ReplaceUnsupportedBytes(bytes.data(), bytes.size(), replacement_);
    editedRows.clear();
    // The ranges of edited rows not ending before the segment, clipped to it.
    for (auto edited = std::partition_point(editedRows_.begin(), editedRows_.end(),
                                            [&](const auto& range) { return range.second < found->firstRow; });
         edited != editedRows_.end() && edited->first <= found->lastRow; ++edited) {
        const int32_t last = std::min(edited->second, found->lastRow);
        for (int32_t fileRow = std::max(edited->first, found->firstRow); fileRow <= last; ++fileRow) {
            editedRows.push_back(fileRow);
        }
    }
    segment = *found;
    return true;
}

bool SaveBlockCopier::LineEndsMatch(const std::string& bytes) const
{
    // Rows copied one by one end in the save's line ending; a block may only be copied when its bytes
    // already do.
    return RowEndsAre(bytes, lineEnding_);
}
