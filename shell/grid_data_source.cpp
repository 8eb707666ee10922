// Bounded copying of cell texts and the default column labels of the grid's data source.
#include "shell/grid_data_source.h"

#include <algorithm>
#include <cstring>

#include "engine/common/string_utils.h"

GridCellArea GridCellArea::Normalized() const
{
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

size_t CellTextBound::Capacity() const
{
    const size_t lines = static_cast<size_t>(std::max(maxLines, 1));
    const size_t perLine = static_cast<size_t>(std::max(maxBytesPerLine, 1));
    return lines * (perLine + 1);
}

void CopyVisibleCellText(std::string_view cell, const CellTextBound& bound, char* out, size_t capacity,
                         CellTextResult& result, size_t scanBudget)
{
    result.length = 0;
    result.multiline = false;
    result.truncated = false;
    const size_t lines = static_cast<size_t>(std::max(bound.maxLines, 1));
    const size_t perLine = static_cast<size_t>(std::max(bound.maxBytesPerLine, 1));

    if (bound.wrap) {
        // Every wrapped line holds at most perLine bytes, so this prefix fills every line that shows.
        const size_t take = std::min({cell.size(), lines * perLine, capacity});
        if (take > 0) {
            std::memcpy(out, cell.data(), take);
        }
        result.length = take;
        result.truncated = take < cell.size();
        result.multiline = take > 0 && std::memchr(cell.data(), '\n', take) != nullptr;
        return;
    }

    // Unwrapped: each line is clipped at the right, so keep the start of each line that shows.
    size_t pos = 0;
    size_t written = 0;
    for (size_t line = 0; line < lines && pos <= cell.size(); ++line) {
        const char* start = cell.data() + pos;
        const size_t left = cell.size() - pos;
        const size_t look = std::min(left, perLine);
        const void* lf = look > 0 ? std::memchr(start, '\n', look) : nullptr;
        size_t lineLen = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - start) : look;
        if (line > 0) {
            if (written >= capacity) {
                result.truncated = true;
                break;
            }
            out[written++] = '\n';
        }
        const size_t copy = std::min(lineLen, capacity - written);
        if (copy > 0) {
            std::memcpy(out + written, start, copy);
        }
        written += copy;
        if (copy < lineLen) {
            result.truncated = true;
            break;
        }
        if (lf != nullptr) {
            result.multiline = true;
            pos += lineLen + 1;
            if (pos == cell.size()) {
                break;  // a final line feed starts no further line worth a copy
            }
            continue;
        }
        if (pos + lineLen == cell.size()) {
            pos = cell.size() + 1;
            break;  // the text ended inside this line
        }
        // The line goes on past what can show; its next line starts after the next line feed.
        result.truncated = true;
        const char* rest = start + lineLen;
        const size_t restLen = std::min(left - lineLen, scanBudget);
        const void* next = std::memchr(rest, '\n', restLen);
        if (next == nullptr) {
            result.truncated = true;
            pos = cell.size() + 1;
            break;
        }
        result.multiline = true;
        pos = static_cast<size_t>(static_cast<const char*>(next) - cell.data()) + 1;
        if (pos == cell.size()) {
            break;
        }
    }
    if (pos < cell.size()) {
        result.truncated = true;
    }
    result.length = written;
}

std::string GridDataSource::ColumnHeaderText(int32_t column) const
{
    return FormatWithThousands(column);
}
