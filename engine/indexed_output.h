// Writing rows to a new file while building that file's segment row index, so the written file opens
// without a scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/row_index.h"
#include "engine/tokenizer.h"

// Rows are appended whole (each with its line end); they are held until a segment's worth has gathered
// and then handed to `write` as one piece, with one closed segment of the new index per piece. Segment
// boundaries fall on row ends as a reader of the written file finds them (the carried-state row walker
// under the written rule's quote), so every segment holds exactly the rows its entry says. A segment
// closes once it holds `segmentBytes` or more; a single row longer than kMaxRowBytes fails the write.
// One thread uses it at a time.
class IndexedOutput {
public:
    // Receives the bytes to write in order; false fails the output (its text in `error`).
    using Writer = std::function<bool(std::string_view bytes, std::string& error)>;

    static constexpr size_t kDefaultSegmentBytes = size_t{1} << 21;  // 2 MB
    static constexpr size_t kMaxRowBytes = size_t{1} << 27;          // 128 MB

    // `startOffset`: the file offset of the first row written (bytes written before it, such as rows a
    // rule skips at the top, are the caller's). `rule`: the written file's rule (quote and splitting).
    IndexedOutput(Writer write, int64_t startOffset, const TokenizerRule& rule, char quote,
                  size_t segmentBytes = kDefaultSegmentBytes);

    // Appends one row with its line end. False after a failure (see Error()).
    bool AppendRow(std::string_view row);
    // Appends `rows` complete rows that form one segment as a reader of the written file finds it (a
    // segment of a source read under the same rule, each row with its line end), with that segment's
    // widest row and uniform flag: what is held is written first, then the block as a segment of its
    // own, without walking its bytes. False after a failure.
    bool AppendBlock(std::string_view bytes, int32_t rows, int32_t widestRow, bool uniform);
    // Writes what is held; a last row without a line end counts as a row. False on a failure.
    bool Finish();

    const RowIndex& Index() const { return index_; }
    RowIndex TakeIndex() { return std::move(index_); }
    // Data rows written (rows the index counts).
    int64_t RowsWritten() const { return rows_; }
    // File offset just past the last byte written.
    int64_t EndOffset() const { return offset_; }
    const std::string& Error() const { return error_; }

private:
    // Writes the complete rows held as one segment; with `final` everything held.
    bool CloseSegment(bool final);

    Writer write_;
    TokenizerRule rule_;
    char quote_;
    size_t segmentBytes_;
    std::string held_;
    RowIndex index_;
    int64_t offset_;
    int64_t rows_ = 0;
    bool failed_ = false;
    std::string error_;
};
