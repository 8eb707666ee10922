// The save's middle path: a source segment that holds some edited rows (or rows whose line end is not
// the save's) is written as the untouched runs of its rows, copied as byte ranges, with only the other
// rows written one by one. Used by the save body on its thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/row_walker.h"
#include "engine/reading/tokenizer.h"

// True when every CR and LF in `bytes` belongs to a `lineEnding` (LF, CR or CR LF) and the bytes end
// with one: the bytes can be copied as they stand by a save that ends every row with `lineEnding`.
bool RowEndsAre(std::string_view bytes, std::string_view lineEnding);

class SegmentPatcher {
public:
    // Appends one edited row, [rowStart, rowEnd) being its bytes without the line end, to `out`
    // followed by the save's line ending.
    using ComposeRow = std::function<void(int32_t fileRow, const char* rowStart, const char* rowEnd, std::string& out)>;

    // `rule`: the document's rule (its quote is the row walk's).
    SegmentPatcher(TokenizerRule rule, std::string lineEnding)
        : rule_(std::move(rule)), quote_(RowQuoteChar(rule_.quote)), lineEnding_(std::move(lineEnding))
    {
    }

    // Appends to `out` the `rows` rows of `bytes` (whole rows of a source segment whose first row is
    // file row `firstFileRow`) as the row-by-row save writes them: a row of `editedRows` (file rows,
    // sorted; those outside the segment are ignored) through `compose`, any other row byte for byte,
    // its line end replaced by the save's when it differs (a last row without one gets it, as AppendRowEnd
    // writes it). Runs of
    // rows between edited rows are found by walking row ends only and copied as one range when their
    // line ends already are the save's. False, with `out` as it was, when the bytes do not hold `rows`
    // rows: the caller then writes them row by row through a reader that reports the mismatch.
    bool Patch(std::string_view bytes, int32_t firstFileRow, int32_t rows, const std::vector<int32_t>& editedRows,
               const ComposeRow& compose, std::string& out) const;

private:
    // Appends the whole rows of [start, end) with every row end made the save's.
    void CopyRows(const char* start, const char* end, std::string& out) const;

    TokenizerRule rule_;
    char quote_;
    std::string lineEnding_;
};
