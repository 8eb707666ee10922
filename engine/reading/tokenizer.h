// The one row tokenizer: splits a row into cell ranges (no copies) under a parsing rule's kind and mode.
//
// The tokenizer works on a TokenizerRule, a flat form of the parsing rule prepared once (separator
// bytes, quote byte or none, consecutive flag, fixed widths and offsets), so that it can run per row
// without touching strings. It never fails: a row without separators is one field and an unterminated
// quoted field runs to the row end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/cell_range_map.h"

// Tokenizer modes.
enum class TokenizeMode {
    kCount = 0,     // count the fields only; nothing is stored
    kCells = 3,     // one range per field; fixed-width fields lose trailing blanks and tabs
    kCellsRaw = 4,  // as kCells, but fixed-width fields keep their trailing blanks
    kSpan = 5,      // one range from the first column wanted to the end of the last one met
};

// Most columns a row can hold; counting stops there and reports the limit.
inline constexpr int32_t kMaxColumns = 2000000;

struct TokenizerRule {
    int kind = kRuleNotDelimited;  // the parsing rule's kinds (kRule... of parsing_rule.h)
    std::string separator;         // kind 1: one byte; kind 2: the separating text; never empty for these kinds
    char quote = 0;                // the quote byte of kinds 1 and 2, 0 for none
    bool consecutive = false;
    std::vector<uint32_t> widths;   // kind 3: width of each column
    std::vector<uint32_t> offsets;  // kind 3: start of each column, then the total (widths.size() + 1)

    // Separated rule (kind 1 uses only the first byte of `separator`). An empty separator gives a rule
    // that does not split: it could never step past a field.
    static TokenizerRule Separated(int kind, std::string separator, char quote, bool consecutive);
    static TokenizerRule FixedWidths(const std::vector<uint32_t>& widths);
    static TokenizerRule NotSplit() { return {}; }
};

// The tokenizer's view of a parsing rule: its kind, separator (GetSeparator), quote character (the
// first byte of a qualifier other than "{none}" for kinds 1 and 2), consecutive flag and widths.
TokenizerRule MakeTokenizerRule(const CParsingRule& rule);

// The quote character readers use with a rule: the first byte of its qualifier for kinds 1 and 2 when
// the qualifier is not "{none}" (nor empty), else 0.
char QuoteCharOf(const CParsingRule& rule);

// Where a caller's earlier call stopped in the same row: the column and raw start (opening quote
// included) of the last field started; column -1 and no position before any. After the row's last field
// it keeps pointing at that field, so a later call for columns beyond the row re-reads one field only.
struct TokenizeResume {
    int32_t column = -1;
    const char* position = nullptr;
};

// Splits the row [rowStart, rowEnd) (no line end) for columns first..last (1-based, inclusive) and
// returns the number of fields met at column `first` and beyond. Keys stored are (column, row). In
// TokenizeMode::kCount the count stops at kMaxColumns and *columnLimitReached (when given) is set. With a
// resume record whose column lies in 1..first, the walk restarts there instead of at the row start.
int32_t TokenizeRow(int32_t row, const char* rowStart, int32_t first, int32_t last, const char* rowEnd,
                    const TokenizerRule& rule, CellRangeMap* cells, TokenizeMode mode, TokenizeResume* resume = nullptr,
                    bool* columnLimitReached = nullptr);

// One field of a row as the flat tokenizer output gives it: bytes [offset, offset + length) counted from
// the row start (0-based), without enclosing quotes (doubled quotes inside are kept as they are).
// `quoted` tells that the field opened with the quote character.
struct CellSpan {
    uint32_t offset = 0;
    uint32_t length = 0;
    bool quoted = false;
};

// As TokenizeRow, but the fields go into `spans` (emptied first; its storage is kept, so a reader that
// passes the same vector for every row allocates nothing once it has grown): spans[i] is column
// first + i. In TokenizeMode::kSpan mode spans[0] is the span. Returns what TokenizeRow returns.
int32_t TokenizeRowSpans(const char* rowStart, const char* rowEnd, int32_t first, int32_t last,
                         const TokenizerRule& rule, std::vector<CellSpan>& spans,
                         TokenizeMode mode = TokenizeMode::kCells, TokenizeResume* resume = nullptr,
                         bool* columnLimitReached = nullptr);

// The widest row, the narrowest and the uniform flag of rows measured one at a time (a count of 0: a row
// that is not measured, as an empty one); rows after one that reached the column limit are not measured.
// The rows are uniform when every measured row has the count of the first, a row of one column among
// wider ones included.
struct ColumnTally {
    int32_t widest = 1;
    int32_t narrowest = 0;  // the fewest columns of a row measured (0 before the first)
    bool uniform = true;
    bool columnLimitReached = false;

    void Add(int32_t columns, bool columnLimit)
    {
        if (columns == 0 || columnLimitReached) {
            return;
        }
        if (narrowest != 0 && (columns != narrowest || columns != widest)) {
            uniform = false;
        }
        widest = columns > widest ? columns : widest;
        narrowest = narrowest == 0 || columns < narrowest ? columns : narrowest;
        columnLimitReached = columnLimit;
    }
    // At least one row was measured.
    bool Measured() const { return narrowest > 0; }
};

// The column tally of the first `rowCount` rows of [data, data + length). Empty rows are not measured;
// the walk stops once a row reaches kMaxColumns. Fixed widths measure the first non-empty row as the
// number of widths (1 when none); a not-split rule measures nothing (widest 1).
ColumnTally TallyColumns(const char* data, size_t length, int64_t rowCount, const TokenizerRule& rule);

// TallyColumns' widest row, at least 1; `uniform` is cleared when the rows are not uniform and
// *columnLimitReached set when a row reached the limit.
int32_t CountMaxColumns(const char* data, size_t length, int64_t rowCount, const TokenizerRule& rule, bool& uniform,
                        bool* columnLimitReached = nullptr);
