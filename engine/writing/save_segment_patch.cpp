// A source segment with a few edited rows written as copied runs and composed rows.
#include "engine/writing/save_segment_patch.h"

#include <algorithm>
#include <cstring>

#include "engine/reading/row_walker.h"
#include "engine/writing/result_writer.h"

bool RowEndsAre(std::string_view bytes, std::string_view lineEnding)
{
    if (lineEnding.empty() || bytes.size() < lineEnding.size() ||
        bytes.compare(bytes.size() - lineEnding.size(), lineEnding.size(), lineEnding) != 0) {
        return false;
    }
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    if (lineEnding == "\n") {
        return std::memchr(begin, '\r', bytes.size()) == nullptr;
    }
    if (lineEnding == "\r") {
        return std::memchr(begin, '\n', bytes.size()) == nullptr;
    }
    if (lineEnding != "\r\n") {
        return false;
    }
    // Every LF follows a CR and there are as many CRs as LFs: no CR stands alone either.
    size_t lineFeeds = 0;
    for (const char* p = begin;
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p) {
        if (p == begin || p[-1] != '\r') {
            return false;
        }
        ++lineFeeds;
    }
    return static_cast<size_t>(std::count(begin, end, '\r')) == lineFeeds;
}

void SegmentPatcher::CopyRows(const char* start, const char* end, std::string& out) const
{
    if (start == end) {
        return;
    }
    if (RowEndsAre(std::string_view(start, static_cast<size_t>(end - start)), lineEnding_)) {
        out.append(start, static_cast<size_t>(end - start));
        return;
    }
    // Some row ends differ: copy up to each of those, then the save's line ending in its place.
    const char* copyFrom = start;
    const char* p = start;
    while (p < end) {
        const char* const rowEnd = FindRowEnd(p, end, quote_);
        int length = 0;
        LineEndAt(rowEnd, end, length);
        if (std::string_view(rowEnd, static_cast<size_t>(length)) != lineEnding_) {
            const size_t rowAt = out.size() + static_cast<size_t>(p - copyFrom);
            out.append(copyFrom, static_cast<size_t>(rowEnd - copyFrom));
            AppendRowEnd(out, rowAt, rule_, lineEnding_, length == 0);
            copyFrom = rowEnd + length;
        }
        p = rowEnd + length;
    }
    out.append(copyFrom, static_cast<size_t>(end - copyFrom));
}

bool SegmentPatcher::Patch(std::string_view bytes, int32_t firstFileRow, int32_t rows,
                           const std::vector<int32_t>& editedRows, const ComposeRow& compose, std::string& out) const
{
    const size_t outStart = out.size();
    const char* const end = bytes.data() + bytes.size();
    const int64_t lastFileRow = int64_t{firstFileRow} + rows - 1;
    const char* pos = bytes.data();
    int64_t row = firstFileRow;  // the file row starting at pos
    auto edited = std::lower_bound(editedRows.begin(), editedRows.end(), firstFileRow);
    for (; edited != editedRows.end() && *edited <= lastFileRow; ++edited) {
        const char* const runStart = pos;
        int64_t skipped = 0;
        pos = SkipRows(pos, end, quote_, *edited - row, &skipped);
        if (skipped != *edited - row || pos == end) {
            out.resize(outStart);
            return false;
        }
        CopyRows(runStart, pos, out);
        const char* const rowEnd = FindRowEnd(pos, end, quote_);
        int length = 0;
        LineEndAt(rowEnd, end, length);
        compose(*edited, pos, rowEnd, out);
        pos = rowEnd + length;
        row = int64_t{*edited} + 1;
    }
    // The rows after the last edited one: they must fill the rest of the segment exactly.
    const int64_t left = lastFileRow - row + 1;
    int64_t skipped = 0;
    if (left < 0 || SkipRows(pos, end, quote_, left, &skipped) != end || skipped != left) {
        out.resize(outStart);
        return false;
    }
    CopyRows(pos, end, out);
    return true;
}
