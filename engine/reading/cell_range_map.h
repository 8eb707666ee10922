// The cells of tokenized rows as ranges into a read buffer, keyed by column and then row.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

// A cell position as the tokenizer stores it: 1-based column, then the row number the caller gave.
struct CellKey {
    int32_t column = 0;
    int32_t row = 0;
    friend bool operator==(const CellKey&, const CellKey&) = default;
    friend bool operator<(const CellKey& a, const CellKey& b)
    {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    }
};

// A cell's bytes [start, end) inside a read buffer or the cached header line. Never includes the line
// end; a quoted field excludes its enclosing quotes but keeps doubled quotes inside as they are. Valid
// only while the buffer it points into holds the same segment.
struct CellRange {
    const char* start = nullptr;
    const char* end = nullptr;
    int32_t Length() const { return static_cast<int32_t>(end - start); }
    std::string_view View() const { return {start, static_cast<size_t>(end - start)}; }
};

using CellRangeMap = std::map<CellKey, CellRange>;
