// Source rows held in memory for the row extraction engine's tests: a small source without a document.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reading/row_walker.h"
#include "operations/extract/extract_rows.h"

namespace testutil {

// The bytes split into rows with the quote character, as a document's file would be.
class BufferSourceRows : public SourceRows {
public:
    // Each row is a view into bytes_ that ends where FindRowEnd stops, so a line ending inside a
    // quoted field stays in its row. The line ending after the row, whose length LineEndAt
    // reports, is left out of every view and stepped over. An empty buffer gives no rows.
    BufferSourceRows(std::string bytes, char quote) : quote_(RowQuoteChar(quote)), bytes_(std::move(bytes))
    {
        const char* p = bytes_.data();
        const char* end = p + bytes_.size();
        while (p < end) {
            const char* rowEnd = FindRowEnd(p, end, quote_);
            rows_.emplace_back(p, static_cast<size_t>(rowEnd - p));
            int length = 0;
            LineEndAt(rowEnd, end, length);
            p = rowEnd + length;
        }
    }

    // Row numbers start at 1. A row below 1 or past the last row puts the source at its end, so
    // the next Next returns false. With 3 rows, Seek(3) sets next_ to 2 and Seek(4) sets it to 3.
    bool Seek(int32_t row) override
    {
        if (row < 1 || static_cast<size_t>(row) > rows_.size()) {
            next_ = rows_.size();
            return false;
        }
        next_ = static_cast<size_t>(row - 1);
        return true;
    }

    bool Next(std::string_view& bytes) override
    {
        if (next_ >= rows_.size()) {
            return false;
        }
        // The view points into bytes_, so it stays valid only while this object lives.
        bytes = rows_[next_++];
        return true;
    }

    // Skips only from the current row, and never past the rows that are left. With 5 rows and
    // next_ at 3, maxRows of 10 becomes 2. The free function is given the rest of the buffer, and
    // next_ moves on by the count it reports.
    int64_t SkipRowsWithout(std::string_view needle, int64_t maxRows) override
    {
        if (next_ >= rows_.size()) {
            return 0;
        }
        maxRows = std::min<int64_t>(maxRows, static_cast<int64_t>(rows_.size() - next_));
        int64_t skipped = 0;
        ::SkipRowsWithout(rows_[next_].data(), bytes_.data() + bytes_.size(), quote_, needle, maxRows, skipped);
        next_ += static_cast<size_t>(skipped);
        return skipped;
    }

private:
    char quote_ = 0;
    std::string bytes_;
    std::vector<std::string_view> rows_;
    // next_ is the index of the row the next Next returns. rows_.size() means no rows are left. It
    // starts at 0, so reading without a Seek begins at row 1.
    size_t next_ = 0;
};

}  // namespace testutil
