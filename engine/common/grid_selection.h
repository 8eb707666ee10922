// A rectangle of grid cells (1-based columns left..right, rows top..bottom); all zero means none.
#pragma once

#include <algorithm>
#include <cstdint>

// A selection kept for the user is stored as dragged (left may exceed right, top may exceed bottom);
// request records store it normalised.
class CGridSelection {
public:
    CGridSelection() = default;
    CGridSelection(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    virtual ~CGridSelection() = default;
    CGridSelection(const CGridSelection&) = default;
    CGridSelection& operator=(const CGridSelection&) = default;

    friend bool operator==(const CGridSelection& a, const CGridSelection& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    bool IsEmpty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    void SetEmpty() { left = top = right = bottom = 0; }
    // Swaps the corners so that left <= right and top <= bottom.
    void Normalize()
    {
        if (left > right) {
            std::swap(left, right);
        }
        if (top > bottom) {
            std::swap(top, bottom);
        }
    }
    CGridSelection Normalized() const
    {
        CGridSelection s = *this;
        s.Normalize();
        return s;
    }
    // Width and height in cells of the normalised rectangle (64-bit: a full selection is huge).
    int64_t ColumnCount() const { return static_cast<int64_t>(std::max(left, right)) - std::min(left, right) + 1; }
    int64_t RowCount() const { return static_cast<int64_t>(std::max(top, bottom)) - std::min(top, bottom) + 1; }
    bool Contains(int32_t column, int32_t row) const
    {
        return column >= std::min(left, right) && column <= std::max(left, right) && row >= std::min(top, bottom) &&
               row <= std::max(top, bottom);
    }

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
