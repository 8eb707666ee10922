// One cell position of the grid: column then row, 1-based; -1 for none, 0 for a header strip.
#pragma once

#include <cstdint>

class CGridCell {
public:
    CGridCell() = default;
    CGridCell(int32_t c, int32_t r) : column(c), row(r) {}
    virtual ~CGridCell() = default;
    CGridCell(const CGridCell&) = default;
    CGridCell& operator=(const CGridCell&) = default;
    friend bool operator==(const CGridCell& a, const CGridCell& b) { return a.column == b.column && a.row == b.row; }

    int32_t column = -1;
    int32_t row = -1;
};
