// The save's fast path: whole untouched source segments copied as byte blocks.
#include "engine/save_block_copy.h"

#include <algorithm>
#include <cstring>

#include "engine/document_save.h"
#include "engine/edit_overlay.h"
#include "engine/vantrel_doc.h"

bool SaveBlockCopier::Prepare(CVantrelDoc& doc, const SaveRequest& request, bool rebuild, bool outputRule)
{
    enabled_ = false;
    const int32_t kind = doc.rule.type;
    const bool separated = kind == kRuleNotDelimited || kind == kRuleCharDelimited || kind == kRuleTextDelimited;
    if (outputRule || rebuild || !separated || doc.rule.consecutive != 0 || request.lineEnding.empty()) {
        return false;
    }
    rowCount_ = request.rowCount;
    lineEnding_ = request.lineEnding;
    {
        std::lock_guard<std::mutex> guard(doc.lock);
        segments_.clear();
        for (const CSegmentOffset& segment : doc.rowIndex) {
            if (!segment.IsOpen() && segment.byteLength > 0) {
                segments_.push_back(segment);
            }
        }
    }
    {
        const EditOverlay::Reader edits = doc.overlay.Read();
        editedRows_.clear();
        for (const auto& [rowId, cells] : edits.Edits()) {
            if (!cells.empty()) {
                editedRows_.push_back(rowId);
            }
        }
        mapActive_ = edits.Map().active;
        rowMap_ = mapActive_ ? edits.Map().rowMap : RowRunMap();
    }
    std::sort(editedRows_.begin(), editedRows_.end());
    if (segments_.empty() || !source_.Open(request.sourcePath, platform::FileMode::Read)) {
        return false;
    }
    enabled_ = true;
    return true;
}

bool SaveBlockCopier::BlockAt(int32_t row, CSegmentOffset& segment, std::string& bytes)
{
    if (!enabled_ || row < 1 || row > rowCount_) {
        return false;
    }
    // The file row shown at `row`, and how many rows from there show consecutive file rows.
    int32_t fileRow = row;
    int64_t consecutive = int64_t{rowCount_} - row + 1;
    if (mapActive_) {
        const size_t run = rowMap_.RunIndexOf(row);
        if (run >= rowMap_.Runs().size()) {
            return false;
        }
        const RowRunMap::Run& r = rowMap_.Runs()[run];
        if (r.first < 0) {
            return false;  // inserted rows have no bytes
        }
        fileRow = r.IdentityAt(row - r.start);
        consecutive = std::min<int64_t>(consecutive, r.End() - row);
    }
    if (fileRow < 1) {
        return false;
    }
    const auto found = std::lower_bound(segments_.begin(), segments_.end(), fileRow,
                                        [](const CSegmentOffset& s, int32_t f) { return s.firstRow < f; });
    if (found == segments_.end() || found->firstRow != fileRow) {
        return false;  // blocks start where a source segment starts
    }
    const int64_t rows = int64_t{found->lastRow} - found->firstRow + 1;
    if (rows < 1 || rows > consecutive) {
        return false;
    }
    const auto edited = std::lower_bound(editedRows_.begin(), editedRows_.end(), found->firstRow);
    if (edited != editedRows_.end() && *edited <= found->lastRow) {
        return false;
    }
    bytes.resize(static_cast<size_t>(found->byteLength));
    if (source_.ReadAt(bytes.data(), bytes.size(), found->offset) != found->byteLength || !LineEndsMatch(bytes)) {
        return false;
    }
    segment = *found;
    return true;
}

bool SaveBlockCopier::LineEndsMatch(const std::string& bytes) const
{
    // Rows copied one by one end in the save's line ending; a block may only be copied when its bytes
    // already do. A line break inside a quoted cell of the other kind sends the block the slow way too,
    // which costs time, never bytes.
    if (bytes.size() < lineEnding_.size() ||
        bytes.compare(bytes.size() - lineEnding_.size(), lineEnding_.size(), lineEnding_) != 0) {
        return false;
    }
    if (lineEnding_ == "\n") {
        return std::memchr(bytes.data(), '\r', bytes.size()) == nullptr;
    }
    if (lineEnding_ == "\r") {
        return std::memchr(bytes.data(), '\n', bytes.size()) == nullptr;
    }
    if (lineEnding_ == "\r\n") {
        for (const char* p = bytes.data(); (p = static_cast<const char*>(std::memchr(
                                                p, '\n', static_cast<size_t>(bytes.data() + bytes.size() - p)))) !=
                                           nullptr;
             ++p) {
            if (p == bytes.data() || p[-1] != '\r') {
                return false;
            }
        }
        size_t carriageReturns = 0;
        size_t lineFeeds = 0;
        for (const char c : bytes) {
            carriageReturns += c == '\r';
            lineFeeds += c == '\n';
        }
        return carriageReturns == lineFeeds;
    }
    return false;
}
